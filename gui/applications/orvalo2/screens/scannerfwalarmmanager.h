// The scanner's firmware alarm bridge: the controller's alarm list mirrored
// into the user interface's alarms (FwAlarmManager); a controller alarm
// that the user confirms makes the controller confirm its warnings
// (service action 20).
//
// Event-loop thread only.
#pragma once

#include "fwalarmmanager.h"

class ScannerFwAlarmManager : public FwAlarmManager {
    Q_OBJECT

public:
    ScannerFwAlarmManager() = default;

    void confirmAlarm(const IAlarmElement *alarm) override;
};
