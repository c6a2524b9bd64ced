// The Pemo model's console add-on: menus, page lines, endurance tests.
#include "pemoconsole.h"

#include <cstdio>
#include <cstdlib>

#include "consolebridge.h"
#include "consolemenus.h"
#include "edendurance.h"
#include "testtool.h"
#include "transportendurance.h"
#include "vroctrl.h"
#include "vroio.h"
#include "vroport.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

// Connects the Pemo pages, menu tables and endurance tests to the console. addPemoScanTest gives
// vroscan the snapshot, the function that refreshes it and the function that prints it, then hangs
// the key tables into the shared menus. updatePemoScanStates writes pemoData and PemoScreen
// formats it, so a page shows the state of the last refresh. The tests are small state machines
// moved on by one step per cyclic call; their progress lives in file-level variables and in the
// shared transportEndurance and edTest, so the start function has to run before the first step.
// The duty-cycle test reuses the start, stop and step functions of the injection test.
pemo_data pemoData;

namespace {

const double kTestSpeed = 8931.322398; // the transport's speed unit
const int kTestRpm = 8000;
const uint32_t kTransportRestartTicks = 2500;

// Injection test.
int injectionEnduranceStage = 0;
// Taken from the statistic's feed counter in stage 0 and then counted here, so it is not read
// again during a run.
int injectionEnduranceLoopCounter = 0;
// Starting the test does not clear this one; it adds up over repeated runs until resetPemoTests.
int injectionEnduranceLoopCounter_sinceStart = 0;
// Duty-cycle test: edTest (level 25 at start).

// The entry's sensor byte (0 without an entry).
int entrySensors()
{
    VROPort* e = pemoEntry();
    int input = 0;
    // A missing entry or a failed read looks like eight inactive sensors, so the injection test
    // simply waits in its stage.
    if (!e || e->getProperty("input", &input) != 0)
        return 0;
    return input & 0xff;
}

bool sensor(int bits, int bit)
{
    return ((bits >> bit) & 1) != 0;
}

} // namespace

VROTransport* pemoTransport()
{
    // The cast gives null when the lookup finds nothing or a module of another class, so callers
    // have to test the result.
    return dynamic_cast<VROTransport*>(vroctrl::getSystemObject(ENTITY_TRANSPORT));
}

VROPort* pemoEntry()
{
    return dynamic_cast<VROPort*>(vroctrl::getSystemObject(ENTITY_ENTRY));
}

// ---------------------------------------------------------------------------
// Tables and menus
// ---------------------------------------------------------------------------

namespace {
// The pointer is not an address but a number packed by consoleNumber; it must be unpacked and
// never dereferenced.
int moveEntryFn(void* target)
{
    return moveEntry(consoleNumberOf(target));
}
int actionFn(void* id)
{
    return VRO_Action(consoleNumberOf(id));
}
const ConsoleCommand kBack = {'q', "Quit", changeMenu, nullptr};
// The menus hold their tables as bare pointers without a length, so each table has to finish with
// this row.
const ConsoleCommand kEnd = {CONSOLE_END, nullptr, nullptr, nullptr};
} // namespace

// These codes go to VRO_Action, whose numbers are separate from those of VroCommand: 200 stops the
// transport here, while VroCommand(200) connects the device.
ConsoleCommand cmdTransport[] = {
    kBack,
    {'s', "Start", actionFn, consoleNumber(201)},
    {'t', "sTop", actionFn, consoleNumber(200)},
    kEnd,
};

ConsoleCommand cmdEntry[] = {
    kBack,
    {'h', "toHome", moveEntryFn, consoleNumber(2)},
    {'o', "toOpen", moveEntryFn, consoleNumber(3)},
    {'c', "toClean", moveEntryFn, consoleNumber(1)},
    kEnd,
};

ConsoleCommand cmdTestSequences[] = {
    kBack,
    {'i', "Injectionendurancetest", changeMenu, &INJECTIONENDURANCEMENU},
    {'t', "Transportendurancetest", changeMenu, &TRANSPORTENDURANCEMENU},
    {'e', "ED-Test", changeMenu, &EDENDURANCEMENU},
    kEnd,
};

ConsoleCommand cmdInjectionEndurance[] = {kBack, {CONSOLE_CYCLIC, nullptr, runInjectionEndurance, nullptr}, kEnd};
ConsoleCommand cmdTransportEndurance[] = {kBack, {CONSOLE_CYCLIC, nullptr, runTransportEndurance, nullptr}, kEnd};
ConsoleCommand cmdEDEndurance[] = {
    kBack,
    {'l', "ED_Level", changeMenu, &EDMENU},
    {CONSOLE_CYCLIC, nullptr, runEDEndurance, nullptr},
    kEnd,
};
ConsoleCommand cmdSetED[] = {{CONSOLE_LINE_INPUT, "New ED level [%]: ", setEDlevel, nullptr}, kEnd};

ConsoleMenu INJECTIONENDURANCEMENU = {
    "Injection Endurance Test", "", cmdInjectionEndurance, nullptr, startInjectionEndurance, stopInjectionEndurance,
    InjectionEnduranceScreen};
ConsoleMenu TRANSPORTENDURANCEMENU = {
    "Transport Endurance Test", "",     cmdTransportEndurance, nullptr, startTransportEndurance,
    stopTransportEndurance,     nullptr};
ConsoleMenu EDENDURANCEMENU = {"S6 ED Test",     "", cmdEDEndurance, nullptr, startEDEndurance, stopEDEndurance,
                               EDEnduranceScreen};
ConsoleMenu EDMENU = {"ED Config Menu", "             (range: 0% ... 100%)", cmdSetED, nullptr, nullptr, nullptr,
                      nullptr};

void addPemoScanTest(TestTool*)
{
    vroscan.data = &pemoData;
    vroscan.update = updatePemoScanStates;
    vroscan.screen = PemoScreen;
    addPemoScanTestMenues();
}

void addPemoScanTestMenues()
{
    // Only pointers are stored, so the tables need to live as long as the menus.
    TRANSPORTMENU.cmds = cmdTransport;
    ENTRYMENU.cmds = cmdEntry;
    TESTMENU.cmds = cmdTestSequences;
}

// ---------------------------------------------------------------------------
// Snapshot and page lines
// ---------------------------------------------------------------------------

int updatePemoScanStates(ConsoleState* state)
{
    // Without a transport the result stays 0 and the two positions keep their last values, while
    // the sensors are still refreshed.
    int busy = 0;
    if (VROTransport* t = pemoTransport()) {
        pemoData.transportPos = t->getPos();
        pemoData.transportRealPos = t->getRealPos();
        busy = t->isBusy(0);
        // The SOL count shows while the transport runs.
        if (busy && state)
            state->laserOn = 1;
    }
    // The byte is read once so that all eight fields belong to the same moment. For example 0x84
    // has bits 7 and 2 set, which gives eccentric = 1, rear = 1 and 0 for the rest.
    const int bits = entrySensors();
    pemoData.top = sensor(bits, PEMO_SENSOR_TOP);
    pemoData.front = sensor(bits, PEMO_SENSOR_FRONT);
    pemoData.middle = sensor(bits, PEMO_SENSOR_MIDDLE);
    pemoData.rear = sensor(bits, PEMO_SENSOR_REAR);
    pemoData.left = sensor(bits, PEMO_SENSOR_LEFT);
    pemoData.right = sensor(bits, PEMO_SENSOR_RIGHT);
    pemoData.cover = sensor(bits, PEMO_SENSOR_COVER);
    pemoData.eccentric = sensor(bits, PEMO_SENSOR_ECCENTRIC);
    return busy;
}

// Returns 1 for a row it has written and 0 for a row it leaves alone; it fills rows 5 to 11.
int PemoScreen(int line, char* row, ConsoleState* state)
{
    const pemo_data& d = pemoData;
    switch (line) {
    case 5:
        if (state && state->scanning)
            putRow(row, "Mechanics      POS                                 SCANNING %dKB/s", state->throughput);
        else
            putRow(row, "Mechanics      POS");
        return 1;
    case 6:
        putRow(row, "Transport: %7ld (% 1.3fm)", static_cast<long>(d.transportPos), d.transportRealPos);
        return 1;
    case 7:
        putRow(row, "Lichtschranken:   oben links rechts vorne mitte hinten");
        return 1;
    // The values follow the German headings of row 7 (top, left, right, front, middle, rear), not
    // the order of the sensor bits; change both rows together.
    case 8:
        putRow(row, "                   %d     %d     %d      %d     %d     %d", d.top, d.left, d.right, d.front,
               d.middle, d.rear);
        return 1;
    case 9:
        putRow(row, "Hallsensoren:   Deckel Exzenter");
        return 1;
    case 10:
        putRow(row, "                   %d       %d", d.cover, d.eccentric);
        return 1;
    case 11:
        // The eraser is asked directly and is not part of pemoData; without one the row shows 0.
        putRow(row, "Eraser logisch:    %d", eraser ? eraser->isOn(0) : 0);
        return 1;
    default:
        return 0;
    }
}

// Returns -11 without an entry. An unknown target also returns 0 without moving anything, so 0
// alone does not prove a movement.
int moveEntry(int target)
{
    VROPort* e = pemoEntry();
    if (!e)
        return -11;
    switch (target) {
    case 1:
        return e->setOpmode(1);
    case 2:
        // Mode 0 comes first so that a cleaning mode set by target 1 is left before the movement;
        // its result is dropped and the caller gets that of off().
        e->setOpmode(0);
        return e->off();
    case 3:
        e->setOpmode(0);
        return e->prepare();
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Injection endurance test
// ---------------------------------------------------------------------------

int startInjectionEndurance()
{
    // Stage 0 makes the next step initialise the entry and reload the feed counter.
    injectionEnduranceStage = 0;
    return 0;
}

int stopInjectionEndurance()
{
    VROPort* e = pemoEntry();
    // Error recovery during the run sets mode 11; this puts the entry back to mode 0.
    return e ? e->setOpmode(0) : -11;
}

int runInjectionEndurance(void*)
{
    VROPort* e = pemoEntry();
    // Each stage starts a movement and returns at once. Waiting here until the entry is idle keeps
    // the next stage, and the error handling below, from cutting into a movement.
    if (!e || e->isBusy())
        return 0;
    if (e->hasError()) {
        // The entry recovers; the test goes on at the stage it had.
        e->setOpmode(11);
        e->recover();
        return 0;
    }
    // Traced with 500 feeds in the statistic: stage 0 loads 500; in stage 1 the eccentric bit
    // makes it 501 and starts prepare; in stage 2 the rear bit starts feedIn and leads back to
    // stage 1. While a bit is missing the stage stays and the next pass looks again.
    switch (injectionEnduranceStage) {
    case 0:
        e->Init(0);
        injectionEnduranceLoopCounter = statistic ? static_cast<int>(statistic->getEvent(STAT_ENTRY_FEEDS_1)) : 0;
        injectionEnduranceStage = 1;
        break;
    case 1:
        if (sensor(entrySensors(), PEMO_SENSOR_ECCENTRIC)) {
            ++injectionEnduranceLoopCounter;
            ++injectionEnduranceLoopCounter_sinceStart;
            e->prepare();
            injectionEnduranceStage = 2;
        }
        break;
    case 2:
        if (sensor(entrySensors(), PEMO_SENSOR_REAR)) {
            // The feed is counted by the entry; the statistic writes the
            // counters to the EEPROM on its own timer as in any run, not
            // once a cycle (thousands of writes of the same words a day).
            e->feedIn();
            injectionEnduranceStage = 1;
        }
        break;
    default:
        injectionEnduranceStage = 0;
        break;
    }
    return 0;
}

int InjectionEnduranceScreen(int line, char* row)
{
    VROPort* e = pemoEntry();
    switch (line) {
    case 13:
        putRow(row, "Entry:        State: %s", e ? e->getStateName(-1) : "");
        return 1;
    case 14:
        putRow(row, "Stage: %d      Loops: %5d", injectionEnduranceStage, injectionEnduranceLoopCounter_sinceStart);
        return 1;
    case 15:
        putRow(row, "Whole loops of unit: %5d", injectionEnduranceLoopCounter);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Transport endurance test
// ---------------------------------------------------------------------------

// The foil (the endless plate of the test) is in the entry.
bool foilSeen()
{
    VROPort* e = pemoEntry();
    return e && e->isFoilIn();
}

const TransportEnduranceSetup kTransportTest = {kTestSpeed,
                                                2.0,
                                                50,   // half a second
                                                6000, // 60 s without a foil
                                                foilSeen,
                                                "Neustart des Transports nach %lf km",
                                                "BAND GERISSEN!!",
                                                "Transporteinheit gestoppt"};

int startTransportEndurance()
{
    transportEnduranceStart(kTransportTest);
    return 0;
}

int stopTransportEndurance()
{
    transportEnduranceStop();
    return 0;
}

int runTransportEndurance(void*)
{
    transportEnduranceStep(kTransportTest);
    return 0;
}

// ---------------------------------------------------------------------------
// Duty-cycle test
// ---------------------------------------------------------------------------

int startEDEndurance()
{
    startTransportEndurance();
    startInjectionEndurance();
    edBeginTest(kTestRpm);
    return 0;
}

int stopEDEndurance()
{
    stopTransportEndurance();
    stopInjectionEndurance();
    edEndTest();
    return 0;
}

int runEDEndurance(void*)
{
    // Stage 0 is the on-phase. Outside it the injection test is not stepped but keeps its own
    // stage, so it goes on where it paused.
    if (edTest.stage == 0)
        runInjectionEndurance();
    edRenewTransport(kTransportRestartTicks);
    edPhaseStep(edStartTransport);
    return 0;
}

int setEDlevel(void* text)
{
    edTakeLevel(static_cast<const char*>(text));
    // The on-phase starts again in any case.
    edTest.stage = 0;
    // Without the I/O module only the motor start is left out; the other steps still run.
    if (mio)
        mio->startPenta(1);
    VRO_Action(301);
    edStartTransport();
    // Taken last, so the new on-phase is timed from after the start calls.
    edTest.testTime = vroGetTime();
    return 0;
}

// ---------------------------------------------------------------------------
// For tests
// ---------------------------------------------------------------------------

PemoTestState getPemoTestState()
{
    // The values are matched to the fields by position, and neighbours of the same type could be
    // swapped without a compile error. bandTimer fills lastFoilTime.
    return {injectionEnduranceStage,
            injectionEnduranceLoopCounter,
            injectionEnduranceLoopCounter_sinceStart,
            transportEndurance.oldSpeed,
            transportEndurance.kilometres,
            transportEndurance.bandBroken,
            transportEndurance.bandTimer,
            edTest.level,
            edTest.stage,
            edTest.loops,
            edTest.oldLaserPower,
            edTest.testTime,
            edTest.transportRestartTime};
}

void resetPemoTests()
{
    injectionEnduranceStage = 0;
    injectionEnduranceLoopCounter = 0;
    injectionEnduranceLoopCounter_sinceStart = 0;
    transportEnduranceReset();
    edTest = EDTestState();
    // The empty parentheses set every field to 0, as the struct has no initial values of its own.
    pemoData = pemo_data();
}
