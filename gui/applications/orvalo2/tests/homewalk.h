// HomeWalkScreen, a start screen of the program tests that brings up the
// home screen "ScannerStartScreen" against a controller (vroctrl -sim at
// the URL of "test/url") and uses it as a user and a PC would.
//
// It registers the mirror "GlobalDcp" (polling SystemState, UserId, AppId
// and StoragePath) and the command layer "Command" for the URL, and a test
// client of its own beside them ("PcMirror" on a database of its own, and
// a command object over it), which acts as the PC. It loads the workflow
// registry from the "Workflows" keys of the settings, reports success and
// opens the home screen with the marker "home". The workflows and the
// alarm screen are recording stand-ins of this file ("HomeTestWorkflow<n>",
// "ScannerWorkflowPc", "ScannerWorkflowMC", "ScannerWorkflowServiceMenu",
// "ScannerWorkflowCleaning", and the name of "config/alarmscreen"): each
// logs its opening with what the controller reports at that moment.
//
// "test/walk" names the walk:
//   "home"     the buttons and pages, a workflow with a capture, the wait
//              message and the stop, an unregistered workflow, the service
//              menu and the user level, a PC taking the scanner, jobs
//              posted by it, a refused connect, configuration changes with
//              home shown and covered, alarms with and without cleaning and
//              service menu, and at last the controller stopped (its pid in
//              "test/controllerpid");
//   "states"   only waits for the alarm screen that the controller's state
//              brings up at the start.
// Pictures go into the folder of "test/grabs". Each step logs one line
// "homewalk <step> ..." with what the user sees; a step whose event does
// not come logs "homewalk fault <what>" and ends the program with exit code
// 4. At the end every screen closes, which ends the program.
#pragma once

#include "baseinitscreen.h"

class HomeWalkScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit HomeWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;

private:
    void start();
    bool walkHome();
    bool walkStates();
};
