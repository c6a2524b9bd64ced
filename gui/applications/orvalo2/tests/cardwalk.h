// CardWalkScreen, a start screen of the program tests: browsing the card of
// a real controller by patient, as a user would. It registers the mirror
// "GlobalDcp" and the command layer "Command" for the controller's URL
// ("test/controller"), has "StoragePath" polled, reports success and, once
// the card is there, walks:
//   "ScannerWorkflowImagePatient" opened by name; the patient rows logged
//   ("walk patients <row>|<row>...") and the first patient of two images
//   ("test/patient") tapped;
//   the processor's thumbnail tapped: after the wait message the image
//   editor opens; its tools panel, brightness, one step up, and a second
//   later Save on its control panel;
//   the image's metadata read back from the controller
//   ("walk meta rc <rc> states <types> brightness <the user's>");
//   Delete and Yes (No to a dose question): "walk deleted <id> card <ids>
//   processor <count>";
//   the card pulled (the monitor path sys/block/mmcblk1 below
//   "test/controller_root" removed): "walk nocard <text> stack <names>",
//   then OK: "walk back <names>".
// Each screen is saved as "card_<step>.png" in the folder of "test/grabs"
// and its texts checked as by ScreenWalkScreen ("walk fault <step>: ..."),
// but for the editor's, which its own walk checks.
// Then "walk done", and every screen closes, which ends the program. The
// steps run as MenuWalkScreen's, each within 60 s (the connectors come
// from the application folder's list, not from MenuWalkScreen).
#pragma once

#include "menuwalk.h"

class CardWalkScreen : public MenuWalkScreen {
    Q_OBJECT

public:
    explicit CardWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

private:
    void connectController();
    // The picture of the active screen and, with `check`, its texts.
    void look(const char *step, bool check = true);

    int m_image = -1;
};
