// The Pemo model's console add-on: the tables of "Transport Menu", "Entry
// Menu" and "Test Sequence Menu", the Pemo page lines (transport position,
// light barriers and hall sensors of the entry, eraser) and three endurance
// tests that run as the cyclic functions of their menus: the injection test
// of the plate entry, the transport test with an endless foil band and the
// duty-cycle test "S6 ED Test" (drives on for ED_Level percent of a
// 10-minute cycle).
//
// The application registers addPemoScanTest (vroctrl::setTestToolAddOn);
// the console object calls it once before the console starts. The add-on
// works on the pooled modules of the model: the transport and the entry are
// the pool's modules of entity TRANSPORT and ENTRY, looked up when used; the
// entry's eight sensor bits are its property "input" (bits 0 to 7). The
// other modules are the application's sysctrl, mio, eraser and statistic.
//
// Every function runs in the console pass while threadMutex is held.
#ifndef CONTROLLER_CONSOLE_PEMOCONSOLE_H
#define CONTROLLER_CONSOLE_PEMOCONSOLE_H

#include <cstdint>

#include "console.h"
#include "edendurance.h"

class TestTool;
class VROPort;
class VROTransport;

// The add-on's part of the snapshot (vroscan.data).
struct pemo_data {
    int32_t transportPos;
    double transportRealPos;
    unsigned char top, front, middle, rear, left, right; // light barriers
    unsigned char cover, eccentric;                      // hall sensors
};
extern pemo_data pemoData;

// Bits of the entry's sensor byte.
enum {
    PEMO_SENSOR_FRONT = 0,
    PEMO_SENSOR_MIDDLE = 1,
    PEMO_SENSOR_REAR = 2,
    PEMO_SENSOR_LEFT = 3,
    PEMO_SENSOR_RIGHT = 4,
    PEMO_SENSOR_TOP = 5,
    PEMO_SENSOR_COVER = 6,
    PEMO_SENSOR_ECCENTRIC = 7,
};

void addPemoScanTest(TestTool* console);
void addPemoScanTestMenues();
int updatePemoScanStates(ConsoleState* state);
int PemoScreen(int line, char* row, ConsoleState* state);
// 1 cleaning position (operating mode 1), 2 home (mode 0, off), 3 open
// (mode 0, prepare).
int moveEntry(int target);

// Injection endurance test.
int startInjectionEndurance();
int stopInjectionEndurance();
int runInjectionEndurance(void* unused = nullptr);
int InjectionEnduranceScreen(int line, char* row);
// Transport endurance test.
int startTransportEndurance();
int stopTransportEndurance();
int runTransportEndurance(void* unused = nullptr);
// Duty-cycle test.
int startEDEndurance();
int stopEDEndurance();
int runEDEndurance(void* unused = nullptr);
int setEDlevel(void* text);

extern ConsoleMenu INJECTIONENDURANCEMENU;
extern ConsoleMenu TRANSPORTENDURANCEMENU;
extern ConsoleMenu EDENDURANCEMENU;
extern ConsoleMenu EDMENU;
extern ConsoleCommand cmdTransport[];
extern ConsoleCommand cmdEntry[];
extern ConsoleCommand cmdTestSequences[];
extern ConsoleCommand cmdInjectionEndurance[];
extern ConsoleCommand cmdTransportEndurance[];
extern ConsoleCommand cmdEDEndurance[];
extern ConsoleCommand cmdSetED[];

// The state of the tests, for tests of the add-on.
struct PemoTestState {
    int injectionStage;
    int injectionLoops;           // loops of the unit (feed counter)
    int injectionLoopsSinceStart; // since the program started
    double oldSpeed;
    double kilometres;
    bool bandBroken;
    unsigned long lastFoilTime;
    int edLevel;
    int edStage;
    int edLoops;
    int oldLaserPower;
    unsigned long testTime;
    unsigned long transportRestartTime;
};
PemoTestState getPemoTestState();
// Back to the state at program start (the foil last seen now).
void resetPemoTests();

// The pool's transport and entry, or null.
VROTransport* pemoTransport();
VROPort* pemoEntry();

#endif
