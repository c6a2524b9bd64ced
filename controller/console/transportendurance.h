// The transport endurance test of the model add-ons: the transport runs at
// the test speed in the stress mode (opmode 11); after every restart
// distance it stops, stands for a pause counted in main-loop ticks (the main
// loop runs on meanwhile) and starts again, its way added up in kilometres.
// A band (the endless plate) that its sensors have not seen for the band
// time-out stops the test, once per run of the program. Each model gives its
// speed, distances, band sensors and texts.
//
// The state is only touched in the console pass, while threadMutex is held.
#ifndef CONTROLLER_CONSOLE_TRANSPORTENDURANCE_H
#define CONTROLLER_CONSOLE_TRANSPORTENDURANCE_H

#include <cstdint>

class VROTransport;

struct TransportEnduranceSetup {
    double speed;              // the transport's test speed
    double restartMetres;      // way after which the transport restarts
    uint32_t pauseTicks;       // stand-still of a restart
    uint32_t bandTimeoutTicks; // the band unseen this long: broken
    bool (*bandSeen)();        // the band is at its sensors now
    const char* restartText;   // level 5, with the kilometres ("%lf")
    const char* brokenText;    // level 3
    const char* stoppedText;   // level 4
};

struct TransportEnduranceState {
    double kilometres = 0.0;
    bool bandBroken = false;
    unsigned long bandTimer = 0; // the band last seen (or the test started)
    bool restartPending = false;
    unsigned long restartStamp = 0;
    double oldSpeed = 0.0; // the transport's speed before the test
};
extern TransportEnduranceState transportEndurance;

// The pool's transport, or null.
VROTransport* enduranceTransport();
// Entering the test: opmode 11, the speed saved and the test speed set,
// action 201, "Set Speed of transport unit" (level 5), the band timer now.
void transportEnduranceStart(const TransportEnduranceSetup& setup);
// Leaving it: the saved speed, opmode 0, action 200.
void transportEnduranceStop();
// One pass of the test.
void transportEnduranceStep(const TransportEnduranceSetup& setup);
// Back to the state at program start (the band last seen now).
void transportEnduranceReset();

#endif
