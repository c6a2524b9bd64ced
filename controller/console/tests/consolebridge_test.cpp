// The bridge to the controller: commands reaching the modules, value entry
// with its limits (and the high-voltage converter's bytes on the simulated
// Pemo board), the eraser and laser toggles, the SOL measurement on the
// simulated board, the module state list, the mode list and the control
// and laser lines; in the screen thread every module call is made while
// threadMutex is held.
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../sim/tests/modelfixture.h"
#include "bridgedoubles.h"
#include "consolebridge.h"
#include "consolefixture.h"
#include "consolemenus.h"
#include "pemoio.h"
#include "scannerpath.h"
#include "simpemoboard.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "zqtools.h"

using namespace consoletest;

namespace {

// Drives the console by typed keys and checks what reaches the modules and the screen. The fixture
// puts recording doubles behind the controller's global pointers; restart then brings the console
// to a known menu with an empty call list, so a case sees only the calls of its own keys. Screen
// rows are fetched directly through screenLine and in places compared with the drawn view as well.
// Most tests call the console from their own thread; the last one starts the screen thread and has
// to share threadMutex with it.
std::string screenLine(int (*fn)(int, char*), int line, int* result = nullptr)
{
    char row[CONSOLE_ROW_BYTES];
    // Cleared first, so a row that the function leaves alone comes back as an empty text. To tell
    // that from a row written empty, look at the result.
    memset(row, 0, sizeof row);
    const int r = fn(line, row);
    if (result)
        *result = r;
    return row;
}

class ConsoleBridge : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The list is static and would otherwise still hold the calls of the test before.
        calls().clear();
        // Built anew for each test, so its mode starts at 0 again.
        sys.reset(new RecordingSystem());
        sysctrl = sys.get();
        slot = &recordingSlot;
        sampler = &recordingSampler;
        eraser = &recordingEraser;
        mio = &io;
    }
    void TearDown() override
    {
        sysctrl = nullptr;
        slot = nullptr;
        sampler = nullptr;
        eraser = nullptr;
        mio = nullptr;
        // The state list test points this at an array on its own stack, which is gone by now, so
        // the pointer must not stay.
        objpool = nullptr;
        objpoolsize = 0;
        sys.reset();
        ConsoleTest::TearDown();
    }
    // A fresh console in the main menu.
    void restart()
    {
        resetGUI();
        setGUIUseConsole(0);
        initGUI();
        // Cleared last, so calls made while the console starts do not count as calls of the test.
        calls().clear();
    }

    std::unique_ptr<RecordingSystem> sys;
    RecordingSlot recordingSlot;
    RecordingSampler recordingSampler;
    RecordingEraser recordingEraser;
    RecordingIo io;
};

} // namespace

TEST_F(ConsoleBridge, CommandsReachTheirModules)
{
    struct Case {
        int code;
        const char* call;
    };
    const std::vector<Case> cases = {
        {200, "connectDevice"},
        {201, "disconnectDevice"},
        {202, "start"},
        {203, "stopRequest"},
        {204, "stop"},
        {205, "recover"},
        {206, "setErasorState 1"},
        {207, "setErasorState 0"},
        {300, "slot prepare"},
        {301, "slot off"},
        {302, "slot reject"},
        {303, "slot start"},
        {304, "slot stop"},
        {305, "slot suspend"},
        {306, "slot resume"},
        {400, "sampler start"},
        {401, "sampler stop"},
    };
    for (const Case& c : cases) {
        calls().clear();
        EXPECT_EQ(0, VroCommand(c.code)) << c.code;
        // Comparing the whole list shows that the code makes exactly this one call and no other.
        EXPECT_EQ(std::vector<std::string>{c.call}, calls()) << c.code;
    }
    calls().clear();
    // An unknown code is not an error: it returns 0 and reaches no module.
    EXPECT_EQ(0, VroCommand(250));
    EXPECT_TRUE(calls().empty());

    // Reject in the control menu asks for an action the system does not
    // know: -21 and nothing else happens.
    restart();
    type("cr");
    EXPECT_EQ(std::vector<std::string>{"action 4"}, calls());
    // VRO_Action hands on the -21 that the base class gives for action 4, since the double passes
    // this number to the base.
    EXPECT_EQ(-21, VRO_Action(4));

    // Without the module: -11.
    sysctrl = nullptr;
    slot = nullptr;
    // 200 and action 1 need the system, 303 needs the slot; each reports the missing module by
    // itself.
    EXPECT_EQ(-11, VroCommand(200));
    EXPECT_EQ(-11, VroCommand(303));
    EXPECT_EQ(-11, VRO_Action(1));
}

TEST_F(ConsoleBridge, ValueEntryKeepsItsLimits)
{
    struct Case {
        const char* keys;
        std::vector<std::string> calls;
        const char* menuAfter;
    };
    // Two kinds of limit are covered. Voltage, motor speed and focus are held at the nearest
    // limit: 1500 V becomes 1200, and 100 rpm becomes 2000. Laser power 9 and fan level 3 fall
    // back to 0 instead. Speed 0 only stops the motor, an empty entry makes no call, and modes are
    // read as hexadecimal: read as decimal, 21 would be recorded as 15.
    const std::vector<Case> cases = {
        {"sv1500\n", {"setPmtVoltage 1200"}, "Scanner Menu"},
        {"sv900\n", {"setPmtVoltage 900"}, "Scanner Menu"},
        {"sv\n", {}, "Scanner Menu"},
        {"ss0\n", {"startPenta 0"}, "Scanner Menu"},
        {"ss100\n", {"setPentaRPM 2000", "startPenta 1"}, "Scanner Menu"},
        {"ss6500\n", {"setPentaRPM 6500", "startPenta 1"}, "Scanner Menu"},
        {"ss9000\n", {"setPentaRPM 8000", "startPenta 1"}, "Scanner Menu"},
        {"ss-5\n", {"setPentaRPM 2000", "startPenta 1"}, "Scanner Menu"},
        {"sp9\n", {"setLaserPower 0"}, "Scanner Menu"},
        {"sp8\n", {"setLaserPower 8"}, "Scanner Menu"},
        {"sf-4\n", {"setLaserFocus 0"}, "Scanner Menu"},
        {"sf120\n", {"setLaserFocus 120"}, "Scanner Menu"},
        {"mf3\n", {"setFanSpeed 0"}, "Main Menu 2"},
        {"mf2\n", {"setFanSpeed 2"}, "Main Menu 2"},
        {"cm80000001\n", {"setMode 80000001"}, "Manual Control Menu"},
        {"cm21\n", {"setMode 21"}, "Manual Control Menu"},
        // A number too long for an int is held at the largest one.
        {"sv99999999999\n", {"setPmtVoltage 1200"}, "Scanner Menu"},
    };
    for (const Case& c : cases) {
        // Each row starts from the main menu, because the rows before it end in different menus.
        restart();
        type(c.keys);
        EXPECT_EQ(c.calls, calls()) << c.keys;
        EXPECT_STREQ(c.menuAfter, getMenuName()) << c.keys;
    }
}

TEST_F(ConsoleBridge, EraserAndLaserToggles)
{
    restart();
    type("s");
    // The eraser: enable and start on the first toggle, stop on the second.
    type("e");
    // The extra parentheses keep the macro from taking the commas inside the braces as separate
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"eraser enable 0 1", "eraser start 0"}), calls());
    EXPECT_EQ(1, vro_data.eraserOn);
    calls().clear();
    type("e");
    EXPECT_EQ(std::vector<std::string>{"eraser stop 0"}, calls());
    EXPECT_EQ(0, vro_data.eraserOn);

    // The laser by the snapshot's state; a new power reaches a laser that
    // is on; leaving the scanner menu switches it off.
    calls().clear();
    // The toggle goes by the snapshot, and the double's setLaser only records, so the test sets
    // the laser state by hand before each key.
    vro_data.laserOn = 0;
    type("l");
    vro_data.laserOn = 1;
    type("l");
    EXPECT_EQ((std::vector<std::string>{"setLaser 1", "setLaser 0"}), calls());
    calls().clear();
    vro_data.laserOn = 1;
    type("p5\n");
    // With the laser on, the new power is followed by another switch-on. The value table above
    // runs with it off and sees setLaserPower alone.
    EXPECT_EQ((std::vector<std::string>{"setLaserPower 5", "setLaser 1"}), calls());
    calls().clear();
    type("q");
    EXPECT_EQ(std::vector<std::string>{"setLaser 0"}, calls());
    EXPECT_STREQ("Main Menu", getMenuName());
}

TEST_F(ConsoleBridge, HighVoltageEntryWritesTheConvertersBytes)
{
    // The Pemo's inputs and outputs on the simulated Pemo board.
    board->uninstall();
    // The fixture's board is taken out first, so only one simulated board is installed at a time.
    board.reset(new SimPemoBoard(false));
    board->install();
    board->useManualClock(true);
    QuickIo<PemoIo> pemoIo(board.get());
    mio = &pemoIo;
    struct Case {
        const char* volts;
        uint16_t word; // converter command and data byte
        double setpoint;
    };
    // 1500 is typed but the bytes for 1200 are expected, so the limit is checked down to the
    // converter.
    for (const Case& c : std::vector<Case>{{"1500", 0x0F50, 1200}, {"900", 0x0B80, 900}}) {
        restart();
        // Cleared after the restart, so exactly one word per entry can be demanded.
        board->clearHighVoltageWords();
        type(std::string("sv") + c.volts + "\n");
        EXPECT_EQ(std::vector<uint16_t>{c.word}, board->highVoltageWords()) << c.volts;
        EXPECT_NEAR(c.setpoint, board->highVoltageSetpoint(), 5.0) << c.volts;
        EXPECT_TRUE(board->highVoltageEnabled()) << c.volts;
    }
}

TEST_F(ConsoleBridge, SolMeasurementCountsTheReadings)
{
    restart();
    // Polygon motor off: the counter reads 0, counted in the first free
    // slot, which stays free.
    type("sm");
    ASSERT_STREQ("SOL Measurement Menu", getMenuName());
    // The minimum starts at a high value, so the first reading, here 0, replaces it.
    EXPECT_EQ(1048576, getSolStatistics().min);
    executeGUI();
    SolStatistics s = getSolStatistics();
    EXPECT_EQ(0, s.min);
    EXPECT_EQ(0, s.value[0]);
    // One pass takes 100 readings. A slot with value 0 still counts as free, although its count
    // has already grown.
    EXPECT_EQ(100, s.count[0]);
    int written = -1;
    screenLine(SOLMeasurementScreen, 7, &written);
    EXPECT_EQ(0, written);

    // At a steady speed the count takes that slot and its counts grow.
    board->setPolygonRamp(0);
    board->setPolygonWord(4223 - 1000);
    // The count falls as the motor gets faster: 6000 rpm would give 600000000 / 6000 = 100000. It
    // is rounded to the nearest whole number.
    const int32_t count = static_cast<int32_t>(std::round(600000000.0 / board->polygonRpm()));
    executeGUI();
    executeGUI();
    s = getSolStatistics();
    EXPECT_EQ(count, s.value[0]);
    // The 100 zero readings stay in the slot's count when the real value takes it over: 100 + 2 *
    // 100 = 300.
    EXPECT_EQ(300, s.count[0]);
    EXPECT_EQ(0, s.value[1]);
    EXPECT_EQ(count, s.max);
    EXPECT_EQ("SOL Measurements:", screenLine(SOLMeasurementScreen, 5));
    // MIN still shows the reading with the motor off, while MEAN already equals the steady count.
    EXPECT_EQ("MIN: 0  MEAN: " + std::to_string(count) + "  MAX: " + std::to_string(count),
              screenLine(SOLMeasurementScreen, 6));
    EXPECT_EQ("SOL " + std::to_string(count) + ": 300 Counts", screenLine(SOLMeasurementScreen, 7));

    // Unreadable registers are not counted.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    executeGUI();
    board->clearFaults();
    // The pass with the fault would have made this 400.
    EXPECT_EQ(300, getSolStatistics().count[0]);

    // Entering the menu again starts afresh; with a steady count MIN and
    // MAX agree.
    type("qm");
    executeGUI();
    s = getSolStatistics();
    EXPECT_EQ(count, s.min);
    EXPECT_EQ(count, s.max);
    // A single pass after the new entry; the 300 from before are gone.
    EXPECT_EQ(100, s.count[0]);
}

TEST_F(ConsoleBridge, StateListOfThePooledModules)
{
    struct Module : VROBase {
        Module(IMDA_ENTITIES e, int error, int conditionCode) : error(error)
        {
            setEntity(e);
            cond.code = conditionCode;
        }
        int getError() override { return error; }
        COND_STRUCT* getCondition() override { return &cond; }
        int error;
        COND_STRUCT cond = {0, {0, 255, 255, 0}};
    };
    const IMDA_ENTITIES kinds[12] = {ENTITY_STATISTIC, ENTITY_HWIO,      ENTITY_DISPLAY,     ENTITY_ENTRY,
                                     ENTITY_SLOT,      ENTITY_TRANSPORT, ENTITY_ERASE,       ENTITY_IMAGER,
                                     ENTITY_KEYBOARD,  ENTITY_IMAGEPOOL, ENTITY_SCANMANAGER, ENTITY_SYSTEM};
    std::vector<std::unique_ptr<Module>> modules;
    VROBase* pool[12];
    for (int i = 0; i < 12; ++i) {
        // A warning whose condition was confirmed is marked "c".
        const int error = i == 1 ? -10011 : (i == 2 ? -10011 : (i == 3 ? -1116 : 0));
        // Modules 1 and 2 carry the same warning. Module 1 has condition code 0, so its warning
        // counts as confirmed and gets the "c"; the condition of module 2 still holds -10011, so
        // it does not. Module 3 also has code 0 but stays unmarked with its error -1116.
        modules.emplace_back(new Module(kinds[i], error, i == 2 ? -10011 : 0));
        pool[i] = modules.back().get();
    }
    // The pool holds bare pointers; the vector owns the modules and has to outlive every use of
    // the list.
    objpool = pool;
    objpoolsize = 12;
    restart();
    type("cos");
    ASSERT_STREQ("State Information Menu", getMenuName());

    EXPECT_EQ("Module:     Error:  Busy:  OPM:  State:", screenLine(showStates, 0));
    char expected[128];
    for (int line = 1; line <= 12; ++line) {
        VROBase* m = pool[line - 1];
        snprintf(expected, sizeof expected, "%-10s %6d%c  %4d  %4d   %s", m->getEntityName(), m->getError(),
                 line == 2 ? 'c' : ' ', 0, 0, m->getStateName(-1));
        EXPECT_EQ(expected, screenLine(showStates, line)) << line;
        // The list begins at row 2 of the view, hence the offset.
        EXPECT_EQ(expected, viewRow(2 + line)) << line;
    }
    // The row after the last module is written as a blank; the one after that is not written at
    // all.
    EXPECT_EQ(" ", screenLine(showStates, 13));
    int written = -1;
    screenLine(showStates, 14, &written);
    EXPECT_EQ(0, written);
    EXPECT_EQ(0u, viewRow(2 + 14).find(std::string(27, ' ') + "MAC ID: "));

    // One line down: the second module first.
    type("d");
    EXPECT_EQ(0u, screenLine(showStates, 1).find(pool[1]->getEntityName()));
    EXPECT_EQ(" ", screenLine(showStates, 12));
    screenLine(showStates, 13, &written);
    EXPECT_EQ(0, written);
}

TEST_F(ConsoleBridge, ModeListAndModeEntry)
{
    mkdir_ex(scannerPath("/opt").c_str());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the console reads it.
    std::ofstream(scannerPath("/opt/modes.ini")) << "[Mode-00000021]\nModeName=Demo plate\n"
                                                 << "[Other]\nModeName=not a mode\n"
                                                 << "[Mode-00000010]\nModeName=Ten\n"
                                                 << "[Mode-80000001]\nLaser=8\n";
    restart();
    type("cm");
    ASSERT_STREQ("Enter Mode Menu", getMenuName());
    // The list comes out sorted, although the file has 21 before 10. A section that is not a mode
    // and a mode without a name are both left out.
    const std::vector<std::string> rows = {" 1) Mode-00000010: Ten", " 2) Mode-00000021: Demo plate", " ", " "};
    for (size_t line = 0; line < rows.size(); ++line) {
        EXPECT_EQ(rows[line], screenLine(showModi, static_cast<int>(line))) << line;
        EXPECT_EQ(rows[line], viewRow(2 + static_cast<int>(line))) << line;
    }
    // The mode without a name is missing from the list but can still be entered.
    type("80000001\n");
    EXPECT_EQ(std::vector<std::string>{"setMode 80000001"}, calls());
    EXPECT_STREQ("Manual Control Menu", getMenuName());
}

TEST_F(ConsoleBridge, ControlLinesAndTheBlinkingLaserWarning)
{
    restart();
    // Set directly on the double, so no setMode call is recorded; the row shows it in hexadecimal.
    sys->mode = 0x21;
    EXPECT_EQ("System: Mode:       21  State: " + std::string(sys->getStateName(-1)),
              screenLine(getAppControlLine, 13));
    EXPECT_EQ("Slot  :                 State: " + std::string(recordingSlot.getStateName(-1)),
              screenLine(getAppControlLine, 14));
    EXPECT_EQ(" ", screenLine(getAppControlLine, 15));
    int written = -1;
    screenLine(getAppControlLine, 12, &written);
    EXPECT_EQ(0, written);

    const std::string blanks(19, ' ');
    const std::string on = blanks + "    Laser is ON    " + blanks;
    const std::string alert = "  **** ALERT ****  " + blanks + "  **** ALERT ****  ";
    vro_data.laserOn = 1;
    const std::string first = screenLine(LaserScreen, 15);
    // Which of the two texts comes first depends on the clock, so either is accepted and the later
    // checks are relative to it.
    ASSERT_TRUE(first == on || first == alert) << first;
    advanceMs(300);
    // Checked at 0, 300, 600 and 1200 ms: the same text twice, then the other one, then the first
    // again.
    EXPECT_EQ(first, screenLine(LaserScreen, 15));
    advanceMs(300);
    const std::string second = screenLine(LaserScreen, 15);
    EXPECT_EQ(first == on ? alert : on, second);
    advanceMs(600);
    EXPECT_EQ(first, screenLine(LaserScreen, 15));
    screenLine(LaserScreen, 14, &written);
    EXPECT_EQ(0, written);
    vro_data.laserOn = 0;
    screenLine(LaserScreen, 15, &written);
    EXPECT_EQ(0, written);
}

TEST_F(ConsoleBridge, TheScreenThreadCallsTheModulesUnderThreadMutex)
{
    struct CheckingIo : RecordingIo {
        int setPmtVoltage(float v) override
        {
            // trylock reports EBUSY while the mutex is locked, even when the calling thread holds
            // it itself. This relies on a mutex that is not recursive.
            held = pthread_mutex_trylock(&threadMutex) == EBUSY;
            return RecordingIo::setPmtVoltage(v);
        }
        bool held = false;
    };
    CheckingIo checking;
    mio = &checking;
    resetGUI();
    setGUIUseConsole(0);
    ASSERT_EQ(0, startGUIThread(&threadMutex));
    // Held over the whole text, so the screen thread cannot run a pass in the middle of the entry.
    pthread_mutex_lock(&threadMutex);
    for (char c : std::string("sv900\n"))
        pipeInput(c);
    pthread_mutex_unlock(&threadMutex);
    // One deadline covers both wait loops, so a console that hangs fails the test instead of
    // blocking it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pthread_mutex_lock(&threadMutex);
        // The screen thread appends to this list, so it is read only with the mutex held.
        done = !calls().empty();
        pthread_mutex_unlock(&threadMutex);
    }
    stopGUIThread();
    // checking is local to this test and the screen thread calls it through mio, so the thread
    // must have ended before the test returns.
    while (isGUIRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(isGUIRunning());
    // Read without the mutex, which is possible because the thread has ended by now.
    EXPECT_EQ(std::vector<std::string>{"setPmtVoltage 900"}, calls());
    EXPECT_TRUE(checking.held);
}
