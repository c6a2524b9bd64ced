// QuickScanWalkScreen, a start screen of the program tests: a quick scan as
// the user makes it from the home screen, against the controller at the URL
// of "test/firmware_url". It registers "PropConnector" (as MenuWalkScreen),
// then the mirror "GlobalDcp" and the command layer "Command" with the
// controller properties the scan screens follow, loads the scan modes,
// connects the scanner (as the home screen does before a workflow) and
// opens the workflow of "test/workflow":
//   the mode choice ("walk modes ..."), the mode of "test/mode" chosen;
//   the waiting view ("walk waiting ..."), the live view once the preview
//   shows lines ("walk live ..."), the waiting view after the plate with
//   "Beenden", tapped once; the image browser, a recording stand-in
//   registered here under "ImageProcessorScreen" ("walk browser ..."),
//   closed; the workflow's end, the scanner disconnected;
//   a second start of the workflow ("walk second ..."), aborted.
// With "test/problem" set, "Problembehebung" is tapped in the live view
// instead, and the transport buttons are used once each: backwards pressed
// and released, forwards, stop, then "Zurueck" ("walk problem ...").
// After each phase the screen is saved into the folder of "test/grabs"
// ("quick_<phase>.png"). "walk done" ends it; a step that does not come
// about in time logs "walk: timed out at <step>" and ends with exit code 4.
//
// Beside it, a hook installed at the program's start walks the same quick
// scan from the real start when "test/quickhome" is "1": once the home
// screen "ScannerStartScreen" is idle it taps its quick-scan button
// ("TXT_WORKFLOW_QUICK_ALL") at its centre, chooses 0x31, waits for the
// live view and for "Beenden", taps it, closes the real image browser with
// its "ButtonOk", waits for home with the scanner disconnected, then taps
// the button again and aborts what it opens. Each step logs "quickhome
// <step> ..."; pictures "quick_home_<phase>.png" go into "test/grabs"; a
// step that does not come logs "quickhome fault <what>" and ends with exit
// code 4, else every screen closes.
//
// A second hook walks the full scan from the real start when
// "test/fullhome" is "1": the home screen's "TXT_WORKFLOW_SCAN" tapped; on
// the patient screen (empty, with its restore button) last name, first
// name and id typed on the keyboard screen key by key; the intraoral
// object and its front teeth; the mode "Pemo-Platte 100µm"; the second
// X-ray station; its values; the waiting view with the patient line, the
// live view, "Beenden"; the real image browser with the session's image
// closed with its "ButtonOk"; home, disconnected. Each step logs
// "fullhome <step> ..." without a patient value; pictures
// "quick_full_<phase>.png" go into "test/grabs"; a step that does not come
// logs "fullhome fault <what>" and ends with exit code 4.
#pragma once

#include "menuwalk.h"

class QuickScanWalkScreen : public MenuWalkScreen {
    Q_OBJECT

public:
    explicit QuickScanWalkScreen(QWidget *parent);

private:
    void walk() override;
    void connectController();

    bool m_controllerReady = false;
};
