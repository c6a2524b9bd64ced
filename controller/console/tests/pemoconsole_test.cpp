// The Pemo console add-on: the menus it fills, the page lines, the entry
// moves and the three endurance tests as cyclic functions of their menus.
// The controller's tick clock is the test's; the tests jump it forward
// instead of waiting.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridgedoubles.h"
#include "consolefixture.h"
#include "consolemenus.h"
#include "log.h"
#include "pemoconsole.h"
#include "scannerpath.h"
#include "vroctrl.h"
#include "vroglobals.h"

using namespace consoletest;

namespace {

unsigned long ticks = 700000;
unsigned long tickClock()
{
    return ticks;
}

class PemoConsole : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        setClockSource(tickClock);
        stdlog = new Log("file:///opt/log/vro.log", 9, "VRO", "test");
        pool[0] = &entry;
        pool[1] = &transport;
        pool[2] = sys.get();
        objpool = pool;
        objpoolsize = 3;
        sysctrl = sys.get();
        mio = &io;
        eraser = &lamps;
        statistic = &stat;
        resetPemoTests();
        addPemoScanTest(nullptr);
        setGUIUseConsole(0);
        initGUI();
        calls().clear();
    }
    void TearDown() override
    {
        TRANSPORTMENU.cmds = cmdNotImplemented;
        ENTRYMENU.cmds = cmdNotImplemented;
        TESTMENU.cmds = cmdNotImplemented;
        resetPemoTests();
        objpool = nullptr;
        objpoolsize = 0;
        sysctrl = nullptr;
        mio = nullptr;
        eraser = nullptr;
        statistic = nullptr;
        delete exchangeStandardLog(nullptr);
        setClockSource(nullptr);
        ConsoleTest::TearDown();
    }
    // One console pass without a key (the menu's cyclic function), the
    // controller's clock moved by ticks first.
    std::vector<std::string> pass(unsigned long advance = 1)
    {
        ticks += advance;
        calls().clear();
        executeGUI();
        return calls();
    }
    std::vector<std::string> keys(const std::string& k)
    {
        calls().clear();
        type(k);
        return calls();
    }
    std::string line(int (*fn)(int, char*), int n)
    {
        char row[CONSOLE_ROW_BYTES] = "";
        fn(n, row);
        return row;
    }
    std::string pageLine(int n)
    {
        char row[CONSOLE_ROW_BYTES] = "";
        MainScreen(n, row);
        return row;
    }
    bool logged(const std::string& part)
    {
        std::ifstream in(scannerPath("/opt/log/vro.log.001"));
        std::stringstream all;
        all << in.rdbuf();
        return all.str().find(part) != std::string::npos;
    }

    FakeEntry entry;
    FakeTransport transport;
    std::unique_ptr<RecordingSystem> sys{new RecordingSystem()};
    RecordingIo io;
    RecordingEraser lamps;
    FakeStatistic stat;
    VROBase* pool[3];
};

} // namespace

TEST_F(PemoConsole, TheAddOnFillsTheModelsMenus)
{
    EXPECT_EQ(&pemoData, vroscan.data);
    EXPECT_EQ(PemoScreen, vroscan.screen);
    EXPECT_EQ(updatePemoScanStates, vroscan.update);
    struct Case {
        std::string keys;
        const char* menu;
        const char* commandLine;
    };
    const std::vector<Case> walk = {
        {"t", "Transport Menu", "Quit  Start  sTop  "},
        {"qy", "Entry Menu", "Quit  toHome  toOpen  toClean  "},
        {"qmt", "Test Sequence Menu", "Quit  Injectionendurancetest  Transportendurancetest  ED-Test  "},
        {"i", "Injection Endurance Test", "Quit  "},
        {"qt", "Transport Endurance Test", "Quit  "},
        {"qe", "S6 ED Test", "Quit  ED_Level  "},
        {"l", "ED Config Menu", "New ED level [%]:   "},
    };
    for (const Case& c : walk) {
        type(c.keys);
        EXPECT_STREQ(c.menu, getMenuName()) << c.keys;
        EXPECT_STREQ(c.commandLine, getCommandLine(0)) << c.keys;
    }
    EXPECT_STREQ("             (range: 0% ... 100%)", getCommandLine(1));

    // Without the add-on the transport menu offers only Quit.
    TRANSPORTMENU.cmds = cmdNotImplemented;
    changeMenu(&TRANSPORTMENU);
    EXPECT_STREQ("Quit  ", getCommandLine(0));
}

TEST_F(PemoConsole, TransportAndEntryCommands)
{
    struct Case {
        std::string keys;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"ts", {"action 201"}},
        {"t", {"action 200"}},
        {"qyh", {"entry opmode 0", "entry off"}},
        {"o", {"entry opmode 0", "entry prepare"}},
        {"c", {"entry opmode 1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.calls, keys(c.keys)) << c.keys;
}

TEST_F(PemoConsole, PageLinesShowTransportSensorsAndEraser)
{
    entry.setSensor(PEMO_SENSOR_TOP, true);
    entry.setSensor(PEMO_SENSOR_LEFT, true);
    entry.setSensor(PEMO_SENSOR_REAR, true);
    entry.setSensor(PEMO_SENSOR_ECCENTRIC, true);
    transport.position = 12345;
    transport.metres = 1.25;
    lamps.on = 1;
    updateVroState();
    const std::vector<std::string> expected = {
        "Mechanics      POS",
        "Transport:   12345 ( 1.250m)",
        "Lichtschranken:   oben links rechts vorne mitte hinten",
        "                   1     1     0      0     0     1",
        "Hallsensoren:   Deckel Exzenter",
        "                   0       1",
        "Eraser logisch:    1",
    };
    for (int n = 5; n <= 11; ++n)
        EXPECT_EQ(expected[n - 5], pageLine(n)) << n;
    EXPECT_EQ(0u, pageLine(0).find("Power Supply:"));
    EXPECT_EQ(0u, pageLine(13).find("Mainboard:"));

    // The light barriers in the order top, left, right, front, middle, rear.
    entry.input = 0;
    entry.setSensor(PEMO_SENSOR_RIGHT, true);
    entry.setSensor(PEMO_SENSOR_FRONT, true);
    entry.setSensor(PEMO_SENSOR_MIDDLE, true);
    entry.setSensor(PEMO_SENSOR_COVER, true);
    // While the transport runs the laser counts as on.
    transport.running = 1;
    vro_data.laserOn = 0;
    EXPECT_EQ(1, updatePemoScanStates(&vro_data));
    EXPECT_EQ(1, vro_data.laserOn);
    EXPECT_EQ("                   0     0     1      1     1     0", pageLine(8));
    EXPECT_EQ("                   1       0", pageLine(10));
    vro_data.scanning = 1;
    vro_data.throughput = 880;
    EXPECT_EQ("Mechanics      POS                                 SCANNING 880KB/s", pageLine(5));
}

TEST_F(PemoConsole, InjectionEnduranceTest)
{
    stat.feeds = 41;
    type("mti");
    ASSERT_STREQ("Injection Endurance Test", getMenuName());
    EXPECT_EQ(std::vector<std::string>{"entry Init 0"}, pass());
    EXPECT_EQ(41, getPemoTestState().injectionLoops);
    // Stage 1 waits for the eccentric.
    EXPECT_TRUE(pass().empty());
    entry.setSensor(PEMO_SENSOR_ECCENTRIC, true);
    EXPECT_EQ(std::vector<std::string>{"entry prepare"}, pass());
    EXPECT_EQ(42, getPemoTestState().injectionLoops);
    EXPECT_EQ(1, getPemoTestState().injectionLoopsSinceStart);
    // Stage 2 waits for the plate at the rear; nothing while the entry is
    // busy; an error makes the entry recover and the stage stays.
    EXPECT_TRUE(pass().empty());
    entry.busy = 1;
    entry.setSensor(PEMO_SENSOR_REAR, true);
    EXPECT_TRUE(pass().empty());
    entry.busy = 0;
    entry.error = -1116;
    EXPECT_EQ((std::vector<std::string>{"entry opmode 11", "entry recover"}), pass());
    EXPECT_EQ(2, getPemoTestState().injectionStage);
    // The feed is not written to the EEPROM at once.
    EXPECT_EQ(std::vector<std::string>{"entry feedIn"}, pass());
    EXPECT_EQ(1, getPemoTestState().injectionStage);

    EXPECT_EQ("Entry:        State: " + std::string(entry.getStateName(-1)), line(InjectionEnduranceScreen, 13));
    EXPECT_EQ("Stage: 1      Loops:     1", line(InjectionEnduranceScreen, 14));
    EXPECT_EQ("Whole loops of unit:    42", line(InjectionEnduranceScreen, 15));
    EXPECT_EQ(0u, viewRow(2 + 14).find("Stage: "));

    // Leaving the menu stops the test; the since-start count persists.
    EXPECT_EQ(std::vector<std::string>{"entry opmode 0"}, keys("q"));
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
    type("i");
    pass();
    EXPECT_EQ(1, getPemoTestState().injectionLoopsSinceStart);
}

TEST_F(PemoConsole, TransportEnduranceTestWithABrokenBand)
{
    transport.speed = 1234.5;
    EXPECT_EQ((std::vector<std::string>{"system opmode 11", "transport speed 8931.322398", "action 201"}), keys("mtt"));
    EXPECT_TRUE(logged("Set Speed of transport unit"));
    // No foil for more than 60 s since the test started.
    EXPECT_TRUE(pass(6000).empty());
    EXPECT_EQ((std::vector<std::string>{"statistic Backup", "action 200"}), pass());
    EXPECT_TRUE(logged("BAND GERISSEN!!"));
    EXPECT_TRUE(logged("Transporteinheit gestoppt"));
    EXPECT_TRUE(getPemoTestState().bandBroken);
    // Reported once.
    EXPECT_TRUE(pass(7000).empty());

    // Two metres run: the transport stops, the distance adds up, and half a
    // second of main-loop passes later it runs again; the passes go on
    // meanwhile.
    transport.metres = 2.5;
    EXPECT_EQ(std::vector<std::string>{"action 200"}, pass());
    EXPECT_DOUBLE_EQ(0.0025, getPemoTestState().kilometres);
    EXPECT_TRUE(logged("Neustart des Transports nach 0.002500 km"));
    transport.metres = 0.5;
    for (int k = 0; k < 49; ++k)
        ASSERT_TRUE(pass().empty()) << k;
    EXPECT_EQ((std::vector<std::string>{"transport speed 8931.322398", "statistic Backup", "action 201"}), pass());

    EXPECT_EQ((std::vector<std::string>{"transport speed 1234.500000", "system opmode 0", "action 200"}), keys("q"));
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
}

TEST_F(PemoConsole, TransportEnduranceTestSeesTheBand)
{
    entry.foil = 1;
    keys("mtt");
    ticks += 6001;
    EXPECT_TRUE(pass().empty());
    EXPECT_FALSE(getPemoTestState().bandBroken);
    EXPECT_EQ(ticks, getPemoTestState().lastFoilTime);
    // The band gone for a minute: stopped.
    entry.foil = 0;
    EXPECT_TRUE(pass(6000).empty());
    EXPECT_EQ((std::vector<std::string>{"statistic Backup", "action 200"}), pass(1));
}

TEST_F(PemoConsole, DutyCycleTestSwitchesTheDrivesInItsCycle)
{
    io.power = 3;
    const std::vector<std::string> start = {
        "system opmode 11", "transport speed 8931.322398", "action 201", "setLaserPower 8", "setPentaRPM 8000",
        "startPenta 1",     "setPmtVoltage 1250",          "io execute", "action 301"};
    EXPECT_EQ(start, keys("mte"));
    ASSERT_STREQ("S6 ED Test", getMenuName());
    EXPECT_EQ("State:    ON", line(EDEnduranceScreen, 13));
    EXPECT_EQ("Loops:     0", line(EDEnduranceScreen, 14));
    EXPECT_EQ("Time:  min:0 sec: 0     Level:  25 Prozent", line(EDEnduranceScreen, 15));

    // On for 25 % of the 10-minute cycle; the transport is started again
    // 25 s after its last start.
    EXPECT_EQ(std::vector<std::string>{"entry Init 0"}, pass());
    EXPECT_TRUE(pass(2499).empty());
    EXPECT_EQ(std::vector<std::string>{"action 201"}, pass(1));
    EXPECT_TRUE(pass(2500).empty());
    EXPECT_EQ(std::vector<std::string>{"action 201"}, pass(1));
    ticks += 6149 - 5001;
    EXPECT_EQ("Time:  min:1 sec: 1     Level:  25 Prozent", line(EDEnduranceScreen, 15));
    EXPECT_EQ(std::vector<std::string>{"action 201"}, pass(15000 - 6150));
    const std::vector<std::string> off = {"startPenta 0", "setPmtVoltage 0", "io execute", "action 300", "action 200"};
    EXPECT_EQ(off, pass(1));
    EXPECT_EQ("State:   OFF", line(EDEnduranceScreen, 13));
    // Off for the other 75 %.
    EXPECT_TRUE(pass(45000).empty());
    const std::vector<std::string> on = {"startPenta 1", "setPmtVoltage 1250", "io execute", "action 301",
                                         "action 201"};
    EXPECT_EQ(on, pass(1));
    EXPECT_EQ(1, getPemoTestState().edLoops);
    EXPECT_EQ("Loops:     1", line(EDEnduranceScreen, 14));

    // The level sub-menu: the test's cyclic function rests there; a level
    // outside 0..100 is not taken, the on-phase starts again in any case.
    type("l");
    ASSERT_STREQ("ED Config Menu", getMenuName());
    EXPECT_TRUE(pass(100000).empty());
    const std::vector<std::string> restart = {"startPenta 1", "action 301", "action 201"};
    EXPECT_EQ(restart, keys("150\n"));
    EXPECT_STREQ("S6 ED Test", getMenuName());
    EXPECT_EQ(25, getPemoTestState().edLevel);
    EXPECT_EQ(ticks, getPemoTestState().testTime);
    type("l");
    EXPECT_EQ(restart, keys("0\n"));
    EXPECT_EQ(0, getPemoTestState().edLevel);
    // Level 0: the on-phase ends at the first pass after its start.
    EXPECT_EQ(off, pass(1));
    type("l");
    keys("100\n");
    EXPECT_EQ(100, getPemoTestState().edLevel);
    pass(60001);
    EXPECT_EQ(1, getPemoTestState().edStage);
    // Level 100: the off-phase ends at the first pass after its start.
    EXPECT_EQ(on, pass(1));

    const std::vector<std::string> stop = {"transport speed 0.000000", "system opmode 0", "action 200",
                                           "entry opmode 0",           "startPenta 0",    "setPmtVoltage 0",
                                           "setLaserPower 3",          "action 300"};
    EXPECT_EQ(stop, keys("q"));
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
}
