// The start screen of the program tests of the event history and the touch
// calibration, "EventsWalkScreen", in the library of the test screens. It
// reports a successful start and then walks as a user would, tapping
// through the self-test hook clickButton, the walk named by the property
// "test/walk":
//
//   "history"      registers "PropConnector" over prop.ini and prop_user.ini
//                  of the application folder (as the scanner's start screen
//                  does), raises one alarm, opens "EventScreen" by name, taps
//                  the second row (alarm screen, OK), filters out the faults
//                  and back, and deletes the history with "ButtonYes";
//   "calibration"  installs a scripted touch device with five good points
//                  and a recording restart hook, opens "TSCalibratorScreen"
//                  by name, presses each target until it reports and saves
//                  with "ButtonOk";
//   "nodevice"     opens "TSCalibratorScreen" on tslib itself (the test
//                  names a device that fails to open or to configure),
//                  answers the message and leaves with "ButtonAbort";
//   "alarms"       raises a fault and two warnings, taps "ButtonMessages"
//                  on a message and pages the alarm screen on top, sees a
//                  notice to confirm arrive, confirms it, sees an internal
//                  error reported by a worker thread and closes;
//   "spinbox"      edits a property by key ("OK" stores it), by record (a
//                  value above the maximum, "OK" stores nothing) and leaves
//                  with "Abbrechen";
//   "language"     answers the start's message about the missing language,
//                  then switches "UI/locale" to "test/locale" and answers
//                  that message.
// Pictures go into the folder of "test/grabs" when it is set.
//
// Each step is logged as "walk <step> ..." with what the user sees; at the
// end every screen closes, which ends the program. A walk that stalls for
// 10 s ends the program with exit code 4.
#pragma once

#include "baseinitscreen.h"

class AbstractConnector;

class EventsWalkScreen : public BaseInitScreen {
    Q_OBJECT

public:
    explicit EventsWalkScreen(QWidget *parent);
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

private:
    void start();
    void walkHistory();
    void walkCalibration();
    void walkWithoutDevice();
    void startPropConnector();
    void walkAlarms();
    void walkSpinBox();
    void walkLanguage();
    void pressTargets(int left);
    void finish();
};
