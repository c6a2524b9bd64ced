// The Pemo's system module: the generic system module with six service
// actions of its own (transport, eraser counters, entry slider), the Pemo's
// maintenance and repair counters, service mode with the Pemo's LEDs and
// keys, the spin-down while button 1 is held, the eraser and main-board
// temperatures, the laser current watch while plates are captured (with an
// optional automatic lowering of the laser power limit) and the clamping of
// a mode's laser power to that limit before the mode is set up. Its
// application id is "PemoCTRL".
#pragma once

#include "pemoentry.h"
#include "vrosystem.h"

class PemoSystem : public VROSystem {
public:
    PemoSystem();
    ~PemoSystem() override;

    int do_regularTasks() override;
    int do_IDLE(StateAction a) override;
    int do_CONNECTED(StateAction a) override;
    int do_STARTUP(StateAction a) override;
    int do_CAPTURE_IDLE(StateAction a) override;
    int do_CAPTURING(StateAction a) override;
    int do_ERROR(StateAction a) override;
    int do_SERVICE(StateAction a) override;
    // -1150 eraser overtemperature, -10008 eraser warm, -1010 main board
    // overtemperature (before an eraser finding); fan level 1 on an error,
    // 0 when all is well.
    int checkTemperatures() override;
    // Clamps the mode's laser power to [Laser] PowerStepLimit when
    // [UserSettings] LaserPowerAutomatic is set, then the base's set-up.
    int setup(int modeId, int calibrate, long widthMm, long heightMm) override;
    int action(int id) override;
    using VROSystem::connect;
    // 0, or -11 for a laser current fault that lowering the power limit
    // cannot take away.
    virtual int automaticLaserPowerControl(int enabled);

    // The entry the slider actions move.
    void connect(PemoEntry *entry) { entryActions.setEntry(entry); }

    long getLaserPowerAutomatic() const { return laserPowerAutomatic; }

    // Ticks between two laser current checks while capturing.
    static constexpr unsigned long kLaserCheckTicks = 100;
    // The lowest limit the automatic reduction reaches.
    static constexpr long kLowestPowerStepLimit = 4;

private:
    PemoActions entryActions;
    long laserPowerAutomatic = 0;
    unsigned long lastLaserCheck = 0;
};
