// The Tarsel model's console add-on: the Tarsel page lines of the main
// screen (transport position, the light barriers, the eraser), the table of
// "Transport Menu" (start, stop, reverse) and that of "Test Sequence Menu"
// with three tests: the laser focus drive ("Laser SMOT Test", with an
// endurance loop), the duty-cycle test "S6 ED Test" (the scanning chain on
// for ED_Level percent of a 10-minute cycle) and the transport endurance
// test with an endless plate through the two middle slots. The entry menu
// keeps its default table.
//
// The application registers addTarselScanTest (vroctrl::setTestToolAddOn);
// the console object calls it once before the console starts. The add-on
// works on the model's modules through the application's globals: sysctrl,
// mio (the Tarsel's inputs and outputs), statistic, eraser, the entries
// entry1 to entry4 and the pool's transport (entity TRANSPORT).
//
// Every function runs in the console pass while threadMutex is held. None
// waits: the pauses of the focus endurance loop (3.2 s after each move) and
// of the transport's restart (0.5 s) are steps of the cyclic functions,
// timed in ticks of the controller's clock.
#pragma once

#include <cstdint>

#include "console.h"

class TestTool;
class TarselIo;
class VROTransport;

// The add-on's part of the snapshot (vroscan.data).
struct tarsel_data {
    int32_t transportPos = 0;
    double transportRealPos = 0.0;
    // slot barrier 1, size barrier 1, slot barrier 2, slot barrier 3,
    // size barrier 2, slot barrier 4
    int barriers[6] = {0, 0, 0, 0, 0, 0};
};
extern tarsel_data tarselData;

void addTarselScanTest(TestTool *console);

namespace tarsel {

void addTarselScanTestMenues();
int updateTarselScanStates(ConsoleState *state);
int TarselScreen(int line, char *row, ConsoleState *state);

// Laser focus drive: registers of the main FPGA, the I/O expander of the
// focus drive and the laser power converter.
int startLaserSMOTTest();
int startLaserSMOTEndurance();
int toggleLaser(void *unused = nullptr);
int changeStepps(void *text);
int changePower(void *text);
int runSMOTopen(void *unused = nullptr);
int runSMOTclose(void *unused = nullptr);
int runLaserSMOTEndurance(void *unused = nullptr);
int LaserSMOTTestScreen(int line, char *row);
int LaserSMOTEnduranceScreen(int line, char *row);

// Duty-cycle test (its screen is the shared EDEnduranceScreen).
int startEDEndurance();
int stopEDEndurance();
int runEDEndurance(void *unused = nullptr);
int setEDlevel(void *text);

// Transport endurance test.
int startTransportEndurance();
int stopTransportEndurance();
int runTransportEndurance(void *unused = nullptr);
int TransportEnduranceScreen(int line, char *row);

extern ConsoleMenu LASERSMOTTESTMENU;
extern ConsoleMenu SMOTSTEPPSMENU;
extern ConsoleMenu SMOTLASERPOWERMENU;
extern ConsoleMenu SMOTLASERENDURANCE;
extern ConsoleMenu EDENDURANCEMENU;
extern ConsoleMenu EDMENU;
extern ConsoleMenu TRANSPORTENDURANCEMENU;
extern ConsoleCommand cmdTransport[];
extern ConsoleCommand cmdTestSequences[];
extern ConsoleCommand cmdLaserSmotTest[];
extern ConsoleCommand cmdSetLaserSMOTStepps[];
extern ConsoleCommand cmdSetSMOTLaserPower[];
extern ConsoleCommand cmdSetED[];
extern ConsoleCommand cmdLaserSMOTEndurance[];
extern ConsoleCommand cmdEDEndurance[];
extern ConsoleCommand cmdTransportEndurance[];

// Ticks of the steps the cyclic functions wait.
constexpr uint32_t kSmotSettleTicks = 320;        // after each focus move
constexpr uint32_t kTransportPauseTicks = 50;     // between stop and restart
constexpr uint32_t kTransportRestartTicks = 2500; // the duty-cycle test's transport restart
constexpr uint32_t kBandTimeoutTicks = 6000;      // the endless plate unseen

// The state of the tests, for tests of the add-on.
struct TestState {
    int smotSteps;
    int laserPower;
    int laserOn;
    int smotEnduranceCount;
    int smotStage; // 0 close next, 1 open next, 2 the cycle ends next
    double kilometres;
    bool bandBroken;
    unsigned long bandTimer;
    bool restartPending; // the transport waits for its restart
    double oldSpeed;
};
TestState getTestState();
// Back to the state at program start (the counter values taken again).
void resetTests();

// The pool's transport and the Tarsel's inputs and outputs, or null.
VROTransport *transportModule();
TarselIo *tarselIo();

} // namespace tarsel
