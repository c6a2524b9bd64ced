// CardWalkScreen, a start screen of the program tests: browsing the card of
// a real controller by patient, as a user would. It registers the mirror
// "GlobalDcp" and the command layer "Command" for the controller's URL
// ("test/controller"), has "StoragePath" polled, reports success and, once
// the card is there, walks:
//   "ScannerWorkflowImagePatient" opened by name; the patient rows logged
//   ("walk patients <row>|<row>...") and the first patient of two images
//   ("test/patient") tapped;
//   the processor's thumbnail tapped: after the wait message the image
//   editor opens; without an editor of the program a stand-in of this walk
//   takes its place and saves a brightness change at once (the real editor
//   gets its brightness slider moved and Save tapped);
//   the image's metadata read back from the controller
//   ("walk meta USER <json>");
//   Delete and Yes (No to a dose question): "walk deleted <id> card <ids>
//   processor <count>";
//   the card pulled (the monitor path sys/block/mmcblk1 below
//   "test/controller_root" removed): "walk nocard <text> stack <names>",
//   then OK: "walk back <names>".
// Each screen is saved as "card_<step>.png" in the folder of "test/grabs"
// and its texts checked as by ScreenWalkScreen ("walk fault <step>: ...").
// Then "walk done", and every screen closes, which ends the program. The
// steps run as MenuWalkScreen's, each within 60 s (the connectors come
// from the application folder's list, not from MenuWalkScreen).
#pragma once

#include "menuwalk.h"

class CardWalkScreen : public MenuWalkScreen
{
    Q_OBJECT

public:
    explicit CardWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

private:
    void connectController();
    void look(const char *step);

    int m_image = -1;
};
