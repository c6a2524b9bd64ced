// The duty-cycle test "S6 ED Test" of the model add-ons (the scanning chain
// on for a share of a 10-minute cycle, off for the rest): its state and its
// screen lines, one for every model. Each add-on runs the phases with its
// own drives and speeds and keeps them here; EDEnduranceScreen shows them.
//
// The state is only touched in the console pass, while threadMutex is held.
#ifndef CONTROLLER_CONSOLE_EDENDURANCE_H
#define CONTROLLER_CONSOLE_EDENDURANCE_H

#include <cstdint>

// Ticks of one percent of the 10-minute cycle (a cycle of 60000 ticks).
const uint32_t kEDTicksPerPercent = 600;

struct EDTestState {
    int level = 25; // on share of the cycle in percent
    int stage = 0;  // 0 on phase, 1 off phase
    int loops = 0;  // completed cycles
    int oldLaserPower = 0;
    unsigned long testTime = 0;             // start of the phase, ticks
    unsigned long transportRestartTime = 0; // last (re)start of the transport
};
extern EDTestState edTest;

// Ticks since a stamp of the controller's clock.
uint32_t edTicksSince(unsigned long start);
// The level from a line input: a decimal 0..100 becomes the level, anything
// else keeps it.
void edTakeLevel(const char* text);

// The scanning chain of the test: the polygon mirror at rpm, the laser at
// power step 8 (the power before is kept), the photomultiplier at 1250 V
// and the eraser lamps on; the phase, the loops and both stamps start now.
void edBeginTest(int rpm);
// Mirror, photomultiplier and eraser lamps off, the laser power back.
void edEndTest();
// Mirror, photomultiplier (one step of the inputs and outputs) and eraser
// lamps for the on or the off phase.
void edScanningChain(bool on);
// The transport start of the test: action 201, the restart time renewed.
void edStartTransport();
// The transport is started again when its last start is more than
// restartTicks ago (in the on phase only).
void edRenewTransport(uint32_t restartTicks);
// The phase changes of one pass: the on phase ends after level percent of
// the cycle (chain off, transport stopped), the off phase after the rest (a
// loop counted, chain on, the transport started by startTransport).
void edPhaseStep(void (*startTransport)());

// Line 13 "State:   OFF" in the off phase, else "State:    ON"; line 14
// "Loops: %5d"; line 15 the minutes and seconds since the phase started and
// the level. Other lines 0.
int EDEnduranceScreen(int line, char* row);

#endif
