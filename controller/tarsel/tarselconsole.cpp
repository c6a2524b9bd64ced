// The Tarsel model's console add-on: menus, page lines, focus drive and
// endurance tests.
#include "tarselconsole.h"

#include <cstdlib>

#include "consolebridge.h"
#include "consolemenus.h"
#include "edendurance.h"
#include "i2cdev.h"
#include "i2cdevices.h"
#include "tarselio.h"
#include "tarselmodel.h"
#include "testtool.h"
#include "transportendurance.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroport.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

// Puts the focus drive, laser, duty-cycle and transport endurance tests of this scanner behind the
// service console. addTarselScanTest hooks the snapshot and page functions into vroscan and swaps
// the command tables of two shared menus; the console then reaches the other functions through
// those tables. Entry functions prepare a test, cyclic rows advance it by one short step per call,
// and the screen functions write their rows from the state kept here and in the shared endurance
// modules. The focus drive and the laser are driven by direct register writes over I2C.
tarsel_data tarselData;

namespace tarsel {

namespace {

const double kEDSpeed = 2892.894491;        // steps/s of the duty-cycle test
const double kEnduranceSpeed = 5785.788981; // steps/s of the transport endurance test
const int kTestRpm = 4000;
const int kSmotStart = 16384;
const int kLaserOnValue = 1;

// Focus drive.
int smotSteps = 0;
int laserPower = 0;
int laserOn = 0;
// Continues from the stored statistic counter once takeCounterValues has run, and is then counted
// up here in parallel with the statistic.
int smotEnduranceCount = 0;
// 0: the close move is due; 1: waiting after the close; 2: waiting after the open.
int smotStage = 0;
unsigned long smotStamp = 0;
// Saved on entering the duty-cycle test.
double oldSpeed = 0.0;
// The start values from the counters are taken once the counters are
// loaded.
bool countersTaken = false;

uint32_t since(unsigned long start)
{
    return edTicksSince(start);
}

// A decimal number from a line input; false when the text holds none.
bool decimal(const void *text, long *value)
{
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "12ab" gives 12. For "ab" strtol leaves end at the start of the text and the
    // result is false. With a null text *value is not written.
    const char *s = static_cast<const char *>(text);
    char *end = nullptr;
    if (!s)
        return false;
    *value = strtol(s, &end, 10);
    return end != s;
}

void fpga(unsigned reg, unsigned char value)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    main.writeb(reg, value, __func__, __LINE__);
}

// Registers first .. first + count - 1 of the main FPGA, one byte each.
void fpga(unsigned first, const unsigned char *bytes, int count)
{
    // Each byte is a separate write through the single-register overload, lowest register first.
    for (int i = 0; i < count; ++i)
        fpga(first + static_cast<unsigned>(i), bytes[i]);
}

// The steps as four bytes, least significant first.
void stepBytes(unsigned char *out)
{
    // The unsigned copy keeps the shifts free of the sign. Example: 16384 is 0x00004000 and goes
    // out as 00 40 00 00.
    const uint32_t steps = static_cast<uint32_t>(smotSteps);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(steps >> (8 * i));
}

// The move list is loaded: the drive runs it.
void runMoveList()
{
    // These two bytes go to the first two registers of the block that also took the move list, so
    // the list must be written before this call: a list written afterwards would overwrite the
    // start bytes. FPGA_FOCUS_RUN comes last, as both moves set it to 0 before they load anything.
    const unsigned char start[2] = {1, 0x81};
    fpga(FPGA_FOCUS_CMD, start, 2);
    fpga(FPGA_FOCUS_CMD, 0);
    fpga(FPGA_FOCUS_RUN, 128);
}

// Called on every snapshot, it does nothing until the statistic has its counters, and then works
// once. Without the flag each later snapshot would overwrite the values that the running tests
// count up themselves.
void takeCounterValues()
{
    if (countersTaken || !statistic || !statistic->hasCounters())
        return;
    countersTaken = true;
    smotEnduranceCount = static_cast<int>(statistic->getEvent(STAT_LASER_SMOT_ENDURANCE));
    // The transport counter is in millimetres: 2,500,000 becomes 2.5 km.
    transportEndurance.kilometres = static_cast<double>(statistic->getEvent(STAT_TRANSPORT_RUN)) / 1000000.0;
}

void setSpeed(double v)
{
    if (VROTransport *t = transportModule())
        t->setSpeed(v);
}

// Without a transport module the saved speed is 0.0; setSpeed then does nothing either, so the
// pair can be used without a check.
double saveSpeed()
{
    VROTransport *t = transportModule();
    return t ? t->getSpeed() : 0.0;
}

void setOpmode(int mode)
{
    if (sysctrl)
        sysctrl->setOpmode(mode);
}

// One function serves all action rows: the action id travels in the row's pointer argument and is
// unpacked here.
int actionFn(void *id)
{
    return VRO_Action(consoleNumberOf(id));
}
// kBack and kEnd stand before the tables because the tables copy them while they are initialised,
// in the order of definition.
const ConsoleCommand kBack = {'q', "Quit", changeMenu, nullptr};
const ConsoleCommand kEnd = {CONSOLE_END, "", nullptr, nullptr};

} // namespace

// Null when the module is absent or of another type, so each caller tests the result.
VROTransport *transportModule()
{
    return dynamic_cast<VROTransport *>(vroctrl::getSystemObject(ENTITY_TRANSPORT));
}

TarselIo *tarselIo()
{
    return dynamic_cast<TarselIo *>(mio);
}

// ---------------------------------------------------------------------------
// Tables and menus
// ---------------------------------------------------------------------------

ConsoleCommand cmdTransport[] = {
    kBack,
    {'s', "Start", actionFn, consoleNumber(201)},
    {'t', "sTop", actionFn, consoleNumber(200)},
    {'d', "Down", actionFn, consoleNumber(202)},
    kEnd,
};

// Only the addresses of the menus are taken here, so it does no harm that they are defined further
// down.
ConsoleCommand cmdTestSequences[] = {
    kBack,
    {'l', "LaserSmotTest", changeMenu, &LASERSMOTTESTMENU},
    {'e', "ED-Test", changeMenu, &EDENDURANCEMENU},
    {'t', "Transportendurancetest", changeMenu, &TRANSPORTENDURANCEMENU},
    kEnd,
};

ConsoleCommand cmdLaserSmotTest[] = {
    kBack,
    {'c', "Close(30um)", runSMOTclose, nullptr},
    {'o', "Open(15um)", runSMOTopen, nullptr},
    {'s', "stepps", changeMenu, &SMOTSTEPPSMENU},
    {'l', "LaserOn", toggleLaser, nullptr},
    {'p', "laserPower", changeMenu, &SMOTLASERPOWERMENU},
    {'e', "Endurancetest", changeMenu, &SMOTLASERENDURANCE},
    kEnd,
};

// A line-input row hands the typed text to its function, which has to cope with an empty or
// senseless entry itself.
ConsoleCommand cmdSetLaserSMOTStepps[] = {{CONSOLE_LINE_INPUT, "New SMOT Stepps: ", changeStepps, nullptr}, kEnd};
ConsoleCommand cmdSetSMOTLaserPower[] = {{CONSOLE_LINE_INPUT, "New Laser Power [0-255]: ", changePower, nullptr}, kEnd};
ConsoleCommand cmdSetED[] = {{CONSOLE_LINE_INPUT, "New ED level [%]: ", setEDlevel, nullptr}, kEnd};
ConsoleCommand cmdLaserSMOTEndurance[] = {kBack, {CONSOLE_CYCLIC, "", runLaserSMOTEndurance, nullptr}, kEnd};
ConsoleCommand cmdEDEndurance[] = {
    kBack,
    {'l', "ED_Level", changeMenu, &EDMENU},
    {CONSOLE_CYCLIC, "", runEDEndurance, nullptr},
    kEnd,
};
ConsoleCommand cmdTransportEndurance[] = {kBack, {CONSOLE_CYCLIC, "", runTransportEndurance, nullptr}, kEnd};

ConsoleMenu LASERSMOTTESTMENU = {"Laser SMOT Test",  "",      cmdLaserSmotTest,   nullptr,
                                 startLaserSMOTTest, nullptr, LaserSMOTTestScreen};
ConsoleMenu SMOTSTEPPSMENU = {"Laser SMOT Stepps Menu", "", cmdSetLaserSMOTStepps, nullptr, nullptr, nullptr,
                              LaserSMOTTestScreen};
ConsoleMenu SMOTLASERPOWERMENU = {"Laser SMOT Stepps Menu", "", cmdSetSMOTLaserPower, nullptr, nullptr, nullptr,
                                  LaserSMOTTestScreen};
// Entering it begins a cycle with the close move.
ConsoleMenu SMOTLASERENDURANCE = {"Laser SMOT Endurance Menu", "",      cmdLaserSMOTEndurance,   nullptr,
                                  startLaserSMOTEndurance,     nullptr, LaserSMOTEnduranceScreen};
ConsoleMenu EDENDURANCEMENU = {"S6 ED Test",     "", cmdEDEndurance, nullptr, startEDEndurance, stopEDEndurance,
                               EDEnduranceScreen};
ConsoleMenu EDMENU = {"ED Config Menu", "             (range: 0% ... 100%)", cmdSetED, nullptr, nullptr, nullptr,
                      nullptr};
ConsoleMenu TRANSPORTENDURANCEMENU = {
    "Transport Endurance Test", "", cmdTransportEndurance, nullptr, startTransportEndurance, stopTransportEndurance,
    TransportEnduranceScreen};

// The shared menus keep pointers to these arrays, which therefore have to live as long as the
// program.
void addTarselScanTestMenues()
{
    TRANSPORTMENU.cmds = cmdTransport;
    TESTMENU.cmds = cmdTestSequences;
}

// ---------------------------------------------------------------------------
// Snapshot and page lines
// ---------------------------------------------------------------------------

int updateTarselScanStates(ConsoleState *state)
{
    takeCounterValues();
    int busy = 0;
    // Without a transport the positions keep their last values and the result is 0, not busy.
    if (VROTransport *t = transportModule()) {
        tarselData.transportPos = t->getPos();
        tarselData.transportRealPos = t->getRealPos();
        busy = t->isBusy(0);
        // The SOL count shows while the transport runs.
        if (busy && state)
            state->laserOn = kLaserOnValue;
    }
    if (TarselIo *io = tarselIo()) {
        int *b = tarselData.barriers;
        b[0] = io->getLS_Slot_State(0);
        b[1] = io->getLS_Size_State(0);
        b[2] = io->getLS_Slot_State(1);
        b[3] = io->getLS_Slot_State(2);
        b[4] = io->getLS_Size_State(1);
        b[5] = io->getLS_Slot_State(3);
    }
    return busy;
}

// The result is 1 when the row was written and 0 for a line that this page does not fill, such as
// 9.
int TarselScreen(int line, char *row, ConsoleState *state)
{
    const tarsel_data &d = tarselData;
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
        putRow(row, "Lichtschranken:   slot1 size1 slot2 slot3 size2 slot4");
        return 1;
    case 8:
        putRow(row, "                    %d     %d     %d     %d     %d     %d", d.barriers[0], d.barriers[1],
               d.barriers[2], d.barriers[3], d.barriers[4], d.barriers[5]);
        return 1;
    case 10:
        putRow(row, "Eraser logisch:     %d", eraser ? eraser->isOn(0) : 0);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Laser focus drive
// ---------------------------------------------------------------------------

int startLaserSMOTTest()
{
    // The laser goes off together with its flag, so that the screen and the next toggle agree with
    // the register. The laser power is left as it was, both in laserPower and in the DAC.
    fpga(FPGA_LASER_MODE, 0);
    laserOn = 0;
    i2cDev expander(I2C_ADDR_TARSEL_IO_EXPANDER);
    expander.writeb(6, 225, __func__, __LINE__);
    expander.writeb(2, 0, __func__, __LINE__);
    smotSteps = kSmotStart;
    return 0;
}

int startLaserSMOTEndurance()
{
    // A test left in the middle keeps its stage. Without this reset, entering again at stage 2
    // could count a cycle whose close move belonged to the earlier run.
    smotStage = 0;
    return 0;
}

int toggleLaser(void *)
{
    laserOn = laserOn == 1 ? 0 : 1;
    fpga(FPGA_LASER_MODE, static_cast<unsigned char>(laserOn));
    return 0;
}

// Only stores the number; the drive gets it with the next open or close. Senseless or negative
// text gives 0, and a value beyond the int range is held at 2147483647, as long may be wider than
// int.
int changeStepps(void *text)
{
    long v = 0;
    if (!decimal(text, &v) || v < 0)
        v = 0;
    smotSteps = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
    return 0;
}

int changePower(void *text)
{
    // A value out of range becomes 0 and is not limited to the nearest end: 300 gives 0, not 255.
    long v = 0;
    if (!decimal(text, &v) || v < 0 || v > 255)
        v = 0;
    laserPower = static_cast<int>(v);
    i2cDev dac(I2C_ADDR_LASER_DAC);
    // The value is split over the register argument and the data byte, four bits each, the lower
    // four in the upper half of the data byte. Example: 171 (0xAB) gives 0x0A and 0xB0.
    dac.writeb(static_cast<unsigned>((v >> 4) & 0x0F), static_cast<unsigned char>((v << 4) & 0xF0), __func__, __LINE__);
    return 0;
}

// Stops the drive, declares its present position to be 0 and loads smotSteps into bytes 4 to 7 of
// the move list, so the count runs from 0 to smotSteps. The position is set, not measured.
int runSMOTopen(void *)
{
    fpga(FPGA_FOCUS_RUN, 0);
    const unsigned char position[4] = {0, 0, 0, 0};
    fpga(FPGA_FOCUS_POS, position, 4);
    unsigned char moves[8] = {0, 0, 0x80, 0, 0, 0, 0, 0};
    stepBytes(moves + 4);
    fpga(FPGA_FOCUS_CMD, moves, 8);
    runMoveList();
    return 0;
}

// The reverse of runSMOTopen: the position is declared to be smotSteps, bytes 4 to 7 of the list
// stay 0 and byte 1 is 1. Both moves read smotSteps afresh, so a change between them makes their
// lengths differ.
int runSMOTclose(void *)
{
    fpga(FPGA_FOCUS_RUN, 0);
    unsigned char position[4];
    stepBytes(position);
    fpga(FPGA_FOCUS_POS, position, 4);
    const unsigned char moves[8] = {0, 1, 0x80, 0, 0, 0, 0, 0};
    fpga(FPGA_FOCUS_CMD, moves, 8);
    runMoveList();
    return 0;
}

// Close, 3.2 s, open, 3.2 s, one more cycle counted: each step on the first
// pass after its wait.
int runLaserSMOTEndurance(void *)
{
    // No stage waits in here: a pass whose time has not come returns at once and leaves the
    // console free.
    switch (smotStage) {
    case 0:
        runSMOTclose();
        smotStamp = vroGetTime();
        smotStage = 1;
        break;
    case 1:
        if (since(smotStamp) >= kSmotSettleTicks) {
            runSMOTopen();
            smotStamp = vroGetTime();
            smotStage = 2;
        }
        break;
    default:
        if (since(smotStamp) >= kSmotSettleTicks) {
            ++smotEnduranceCount;
            // Counted only: the statistic writes its counters to the EEPROM
            // on its own timer as in any run, not once a cycle (some 13,500
            // writes of the same words a day).
            if (statistic)
                statistic->Event(STAT_LASER_SMOT_ENDURANCE, 1, 0);
            // The next close move starts on the following pass, not on this one.
            smotStage = 0;
        }
        break;
    }
    return 0;
}

int LaserSMOTTestScreen(int line, char *row)
{
    switch (line) {
    case 8:
        putRow(row, "Stepps: %d", smotSteps);
        return 1;
    case 9:
        putRow(row, "Laser: %s", laserOn ? "ON" : "OFF");
        return 1;
    case 10:
        putRow(row, "LaserPWR: %i", laserPower);
        return 1;
    default:
        return 0;
    }
}

int LaserSMOTEnduranceScreen(int line, char *row)
{
    if (line == 7) {
        putRow(row, "ENDURANCE TEST: %d", smotEnduranceCount);
        return 1;
    }
    return LaserSMOTTestScreen(line, row);
}

// ---------------------------------------------------------------------------
// Duty-cycle test
// ---------------------------------------------------------------------------

int startEDEndurance()
{
    setOpmode(11);
    // The speed has to be saved before the test speed is set, or leaving the test would restore
    // the test speed.
    oldSpeed = saveSpeed();
    setSpeed(kEDSpeed);
    VRO_Action(201);
    edBeginTest(kTestRpm);
    return 0;
}

int stopEDEndurance()
{
    // Undoes startEDEndurance: the saved speed comes back, the opmode returns to 0 and action 200
    // stops the transport that action 201 started.
    setSpeed(oldSpeed);
    setOpmode(0);
    VRO_Action(200);
    edEndTest();
    return 0;
}

int runEDEndurance(void *)
{
    edRenewTransport(kTransportRestartTicks);
    edPhaseStep(edStartTransport);
    return 0;
}

int setEDlevel(void *text)
{
    edTakeLevel(static_cast<const char *>(text));
    // The on phase starts again in any case.
    edTest.stage = 0;
    edScanningChain(true);
    edStartTransport();
    // The stamp is taken last, so the new on phase is timed from the moment when the chain and the
    // transport have been started.
    edTest.testTime = vroGetTime();
    return 0;
}

// ---------------------------------------------------------------------------
// Transport endurance test
// ---------------------------------------------------------------------------

// The endless plate of the test lies in the barriers of entries 2 and 3.
bool bandSeen()
{
    // Both entries must exist and both must report a plate; a missing entry counts as no band.
    return entry2 && entry3 && entry2->isPending() && entry3->isPending();
}

// Start and step get this same setup, so a changed speed or time holds for the whole test.
const TransportEnduranceSetup kTransportTest = {kEnduranceSpeed,
                                                5.0,
                                                kTransportPauseTicks,
                                                kBandTimeoutTicks,
                                                bandSeen,
                                                "Restart transport unit after %lf km",
                                                "Infinite image plate is broken!!",
                                                "Transport unit stopped"};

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

int runTransportEndurance(void *)
{
    transportEnduranceStep(kTransportTest);
    return 0;
}

int TransportEnduranceScreen(int line, char *row)
{
    // The kilometres start from the stored transport counter, not from 0 at the start of the test.
    if (line != 7)
        return 0;
    putRow(row, "Transport run(+-2m): %.3lfkm", transportEndurance.kilometres);
    return 1;
}

// ---------------------------------------------------------------------------
// For tests
// ---------------------------------------------------------------------------

TestState getTestState()
{
    const TransportEnduranceState &t = transportEndurance;
    // Filled by position: the order has to follow the members of TestState.
    return {smotSteps,    laserPower,   laserOn,     smotEnduranceCount, smotStage,
            t.kilometres, t.bandBroken, t.bandTimer, t.restartPending,   oldSpeed};
}

void resetTests()
{
    smotSteps = 0;
    laserPower = 0;
    laserOn = 0;
    smotEnduranceCount = 0;
    smotStage = 0;
    smotStamp = 0;
    transportEnduranceReset();
    oldSpeed = 0.0;
    // Lets the next snapshot take the stored counters again, which then replace the zeros set
    // above.
    countersTaken = false;
    edTest = EDTestState();
    // Has to follow the assignment of the fresh state, which overwrites the level as well.
    edTest.level = 100;
    tarselData = tarsel_data();
}

} // namespace tarsel

void addTarselScanTest(TestTool *)
{
    // vroscan keeps a pointer to the static snapshot, which updateTarselScanStates fills and
    // TarselScreen reads.
    vroscan.data = &tarselData;
    vroscan.update = tarsel::updateTarselScanStates;
    vroscan.screen = tarsel::TarselScreen;
    // The Tarsel's duty-cycle test runs the whole cycle on by default.
    edTest.level = 100;
    tarsel::addTarselScanTestMenues();
}
