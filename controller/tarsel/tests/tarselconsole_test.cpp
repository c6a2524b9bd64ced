// The Tarsel console add-on in the whole Tarsel controller on its simulated
// four-entry board, driven as a technician drives it: a client on the
// loopback address gets the screens over TCP (they are put together here as
// a terminal would show them) and types the keys; the test moves the clock
// and checks the screen and what the commands wrote to the board: the
// transport menu's actions, the focus drive registers and the laser power
// converter, the duty-cycle and the transport endurance test. Minutes of
// the tests pass by moving the clocks: nothing waits in real time.
#include "tarselscanner.h"

#include "../../console/tests/tcpclient.h"
#include "../../console/tests/terminal.h"
#include "console.h"
#include "consoleinput.h"
#include "consolemenus.h"
#include "edendurance.h"
#include "i2cdevices.h"
#include "tarselconsole.h"
#include "testtool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using consoletest::readable;
using consoletest::screenDone;
using consoletest::TcpClient;
using consoletest::Terminal;

namespace {

// The console's clock is the bench's: a tick is 10 ms.
void benchTime(struct timeval *now)
{
    const unsigned long ms = modelClock() * 10;
    now->tv_sec = static_cast<time_t>(ms / 1000);
    now->tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
}

class TarselConsoleTest : public TarselScannerTest {
protected:
    void SetUp() override
    {
        TarselScannerTest::SetUp();
        setConsoleTimeSource(benchTime);
        resetGUI();
        tarsel::resetTests();
        ConsoleNetSettings any;
        any.port = 0;
        ASSERT_TRUE(tool.listen(any));
        TCon = &tool;
        app->setConsole(&tool);
        app->setTestToolAddOn(reinterpret_cast<void *>(addTarselScanTest));
        ASSERT_EQ(0, app->startTestTool());
        ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << where();
    }
    void TearDown() override
    {
        client.disconnect();
        TCon = nullptr;
        app->setConsole(nullptr);
        TRANSPORTMENU.cmds = cmdNotImplemented;
        TESTMENU.cmds = cmdNotImplemented;
        vroscan.screen = nullptr;
        vroscan.data = nullptr;
        vroscan.update = nullptr;
        tarsel::resetTests();
        resetGUI();
        setConsoleTimeSource(nullptr);
        TarselScannerTest::TearDown();
    }

    // Connects and takes the greeting and the first screen.
    void connectClient()
    {
        ASSERT_TRUE(client.connectTo(tool.listeningPort()));
        tick();
        std::string text;
        ASSERT_TRUE(client.readUntil(&text, screenDone)) << text;
        ASSERT_EQ(0u, text.find("Welcome at HALVIK VRO\n\r")) << text;
        terminal.feed(text.substr(strlen("Welcome at HALVIK VRO\n\r")));
    }
    // The screens of the console passes of the ticks that have gone by.
    void takeScreens() { terminal.feed(client.readFor(10)); }
    // A key: once the console's side has it, the passes up to the screen in
    // which the console has handled it (a pass shows its page before it
    // runs the command; a new menu shows at once), and the next screen,
    // which shows what the command did.
    void press(char key)
    {
        takeScreens();
        ASSERT_TRUE(client.sendText(std::string(1, key)));
        ASSERT_TRUE(readable(tool.clientDescriptor(), 5000));
        ticks(32);
        std::string text;
        ASSERT_TRUE(client.readUntil(&text, screenDone)) << key;
        terminal.feed(text);
        refresh();
    }
    void type(const std::string &keys)
    {
        for (char k : keys)
            press(k);
    }
    // Ticks with the screens the console sends meanwhile.
    void run(int n)
    {
        for (int done = 0; done < n; done += 100) {
            ticks(n - done < 100 ? n - done : 100);
            takeScreens();
        }
    }
    // The screens of two more console passes: at least one of them shows
    // the page anew (every 300 ms of the console's clock, which counts in
    // tenths of a second).
    void refresh()
    {
        ticks(64);
        std::string text = client.readFor(20);
        ASSERT_TRUE(screenDone(text)) << text;
        terminal.feed(text);
    }

    // The single-byte writes to registers first..last of a device, as
    // (register, value).
    std::vector<std::pair<int, int>> writesTo(int address, int first = 0, int last = 255)
    {
        std::vector<std::pair<int, int>> out;
        for (const SimTransfer &t : transfersTo(address, SimTransfer::SmbusWrite))
            if (t.data.size() == 1 && t.command >= first && t.command <= last)
                out.emplace_back(t.command, t.data[0]);
        return out;
    }
    // The writes of the laser switch and of the focus drive.
    std::vector<std::pair<int, int>> laserWrites()
    {
        return writesTo(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE, FPGA_LASER_MODE);
    }
    std::vector<std::pair<int, int>> focusWrites() { return writesTo(I2C_ADDR_MAIN_FPGA, FPGA_FOCUS_RUN, 95); }
    // How often the log has the text.
    int logCount(const std::string &part) const
    {
        const std::string all = logText();
        int n = 0;
        for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            ++n;
        return n;
    }

    TestTool tool;
    TcpClient client;
    Terminal terminal;
};

using Writes = std::vector<std::pair<int, int>>;

TEST_F(TarselConsoleTest, MainScreenShowsTheTarselLines)
{
    // A plate lies at entry 2, one covers size barrier 1 at entry 4.
    tarsel().leavePlate(1);
    tarsel().leavePlate(3, 0x01);
    ticks(20);
    connectClient();
    EXPECT_EQ(0u, terminal.row(0).find("HALVIK ")) << terminal.row(0);
    EXPECT_NE(std::string::npos, terminal.row(0).find("Menu: Main Menu"));
    EXPECT_EQ("Mechanics      POS", terminal.page(5));
    EXPECT_EQ("Transport:       0 ( 0.000m)", terminal.page(6));
    EXPECT_EQ("Lichtschranken:   slot1 size1 slot2 slot3 size2 slot4", terminal.page(7));
    EXPECT_EQ("                    0     1     1     0     0     1", terminal.page(8));
    EXPECT_EQ("Eraser logisch:     0", terminal.page(10));
    // While a scan runs line 5 shows the measured throughput; line 9 is
    // the console's own.
    ConsoleState state{};
    state.scanning = 1;
    state.throughput = 512;
    char row[80] = "";
    ASSERT_EQ(1, tarsel::TarselScreen(5, row, &state));
    EXPECT_STREQ("Mechanics      POS                                 SCANNING 512KB/s", row);
    EXPECT_EQ(0, tarsel::TarselScreen(9, row, &state));

    // The transport moved by the transport menu shows on line 6.
    type("ts");
    EXPECT_NE(std::string::npos, terminal.row(0).find("Menu: Transport Menu"));
    EXPECT_EQ("Quit  Start  sTop  Down", terminal.row(19));
    run(300);
    refresh();
    long steps = 0;
    double metres = 0;
    ASSERT_EQ(2, sscanf(terminal.page(6).c_str(), "Transport: %ld (%lfm)", &steps, &metres)) << terminal.page(6);
    EXPECT_GT(steps, 1000);
    EXPECT_NEAR(steps * 5.8152e-07, metres, 0.001);
}

TEST_F(TarselConsoleTest, TransportMenuStartsReversesAndStopsTheTransport)
{
    connectClient();
    type("t");
    ASSERT_STREQ("Transport Menu", getMenuName());
    press('s');
    EXPECT_EQ(1, transport().isRunning(0));
    EXPECT_EQ(TRANSPORT_CONDITION_10, transport().getStartCondition());
    ASSERT_TRUE(tickUntil([&] { return transport().isBusy(0) == 1; }, 50));
    ticks(10);
    EXPECT_TRUE(tarsel().motorOn());
    EXPECT_FALSE(tarsel().motorReverse());

    press('d');
    EXPECT_EQ(1, transport().isReverse());
    ticks(40);
    EXPECT_TRUE(tarsel().motorReverse());
    EXPECT_TRUE(tarsel().motorOn());

    press('t');
    EXPECT_EQ(0, transport().isBusy(0));
    ticks(5);
    EXPECT_FALSE(tarsel().motorOn());

    // Back to the main menu, whose back key says goodbye.
    press('q');
    EXPECT_STREQ("Main Menu", getMenuName());
    takeScreens();
    ASSERT_TRUE(client.sendText("q"));
    ASSERT_TRUE(readable(tool.clientDescriptor(), 5000));
    tick();
    std::string text;
    ASSERT_TRUE(client.readToEnd(&text));
    EXPECT_EQ("Bye, have a nice day.\n\r", text);
    EXPECT_FALSE(tool.hasClient());
}

TEST_F(TarselConsoleTest, FocusDriveTestWritesItsRegistersAndTheLaserPower)
{
    connectClient();
    board->clearJournal();
    type("mtl");
    ASSERT_STREQ("Laser SMOT Test", getMenuName());
    EXPECT_EQ("Quit  Close(30um)  Open(15um)  stepps  LaserOn  laserPower  Endurancetest", terminal.row(19));
    // Entering switches the laser off and sets up the expander.
    EXPECT_EQ((Writes{{FPGA_LASER_MODE, 0}}), laserWrites());
    EXPECT_EQ((Writes{{6, 225}, {2, 0}}), writesTo(I2C_ADDR_TARSEL_IO_EXPANDER));
    EXPECT_EQ("Stepps: 16384", terminal.page(8));
    EXPECT_EQ("Laser: OFF", terminal.page(9));
    EXPECT_EQ("LaserPWR: 0", terminal.page(10));

    board->clearJournal();
    press('l');
    EXPECT_EQ("Laser: ON", terminal.page(9));
    press('l');
    EXPECT_EQ("Laser: OFF", terminal.page(9));
    EXPECT_EQ((Writes{{FPGA_LASER_MODE, 1}, {FPGA_LASER_MODE, 0}}), laserWrites());

    // Laser power: the converter's register and data from the value; out
    // of range is 0.
    for (const auto &c :
         {std::make_pair("171", 0x0AB0), std::make_pair("300", 0x0000), std::make_pair("255", 0x0FF0)}) {
        tarsel().clearDacWords(I2C_ADDR_LASER_DAC);
        type(std::string("p") + c.first + "\r");
        EXPECT_STREQ("Laser SMOT Test", getMenuName());
        EXPECT_EQ(std::vector<uint16_t>{static_cast<uint16_t>(c.second)}, tarsel().laserPowerWords()) << c.first;
    }
    EXPECT_EQ("LaserPWR: 255", terminal.page(10));

    // Steps, then the two moves as their register sequences.
    type("s1000\r");
    EXPECT_EQ("Stepps: 1000", terminal.page(8));
    board->clearJournal();
    press('c');
    const Writes close = {{81, 0}, {84, 0xE8}, {85, 0x03}, {86, 0}, {87, 0}, {88, 0},    {89, 1}, {90, 0x80}, {91, 0},
                          {92, 0}, {93, 0},    {94, 0},    {95, 0}, {88, 1}, {89, 0x81}, {88, 0}, {81, 128}};
    EXPECT_EQ(close, focusWrites());
    board->clearJournal();
    press('o');
    const Writes open = {{81, 0},    {84, 0},    {85, 0}, {86, 0}, {87, 0}, {88, 0},    {89, 0}, {90, 0x80}, {91, 0},
                         {92, 0xE8}, {93, 0x03}, {94, 0}, {95, 0}, {88, 1}, {89, 0x81}, {88, 0}, {81, 128}};
    EXPECT_EQ(open, focusWrites());
    type("s-5\r");
    EXPECT_EQ("Stepps: 0", terminal.page(8)) << "negative steps are 0";
}

TEST_F(TarselConsoleTest, FocusEnduranceLoopStepsThroughItsWaitsInTicks)
{
    model->statistic().Memorize(STAT_LASER_SMOT_ENDURANCE, 41);
    connectClient();
    type("mtl");
    type("s1000\r");
    // The first pass of the endurance menu closes the drive.
    press('e');
    ASSERT_STREQ("Laser SMOT Endurance Menu", getMenuName());
    EXPECT_EQ("ENDURANCE TEST: 41", terminal.page(7)) << "the stored count goes on";
    EXPECT_EQ("Stepps: 1000", terminal.page(8));
    const auto closed = [&] { return tarsel().fpgaRegister(I2C_ADDR_MAIN_FPGA, 84) == 0xE8; };
    ASSERT_TRUE(closed());

    // Open not before 3.2 s; the main loop runs on meanwhile.
    const unsigned long start = modelClock();
    int ticked = 0;
    while (closed() && ticked < 1000) {
        tick();
        ++ticked;
    }
    EXPECT_GE(modelClock() - start, 320u - 32u) << "the close move's wait (the key's screen came 32 ticks on)";
    EXPECT_LE(ticked, 320 + 40);
    EXPECT_EQ(41u, counter(STAT_LASER_SMOT_ENDURANCE));

    // 3.2 s later the cycle is counted; the next one closes.
    ticked = 0;
    while (counter(STAT_LASER_SMOT_ENDURANCE) == 41 && ticked < 1000) {
        tick();
        ++ticked;
    }
    EXPECT_GE(ticked, 320 - 40);
    EXPECT_LE(ticked, 320 + 40);
    EXPECT_EQ(42u, counter(STAT_LASER_SMOT_ENDURANCE));
    EXPECT_TRUE(tickUntil(closed, 40));
    run(100);
    refresh();
    EXPECT_EQ("ENDURANCE TEST: 42", terminal.page(7));

    // The counters reach the EEPROM on the statistic's own five-minute
    // write, as in any run, not once a cycle: within five minutes of
    // cycles the stored count moves once, to the cycles counted by then.
    const auto stored = [&] {
        uint32_t value = 0;
        return board->storedCounter(STAT_LASER_SMOT_ENDURANCE, &value) ? value : 0u;
    };
    EXPECT_EQ(41u, stored()) << "the cycle is not written at once";
    std::vector<uint32_t> writes;
    for (int t = 0; t < 30000 + 500; t += 100) {
        run(100);
        if (writes.empty() ? stored() != 41u : stored() != writes.back())
            writes.push_back(stored());
    }
    ASSERT_EQ(1u, writes.size()) << "one write of the count in five minutes";
    EXPECT_GT(writes[0], 42u);
    EXPECT_LE(writes[0], counter(STAT_LASER_SMOT_ENDURANCE));
}

TEST_F(TarselConsoleTest, DutyCycleTestRunsItsPhasesAndRestartsTheTransportEvery25Seconds)
{
    connectClient();
    const double speed = transport().getSpeed();
    const int power = model->io().getLaserPower();
    type("mte");
    ASSERT_STREQ("S6 ED Test", getMenuName());
    EXPECT_EQ(11, sys().getOpmode());
    EXPECT_NEAR(2892.894491, transport().getSpeed(), 10.0);
    EXPECT_EQ(8, model->io().getLaserPower());
    EXPECT_TRUE(board->highVoltageEnabled());
    EXPECT_NEAR(4000.0, board->polygonTargetRpm(), 1.0);
    ASSERT_TRUE(tickUntil([&] { return transport().isBusy(0) == 1; }, 50));
    ticks(10);
    EXPECT_TRUE(tarsel().eraserOn());
    refresh();
    EXPECT_EQ("State:    ON", terminal.page(13));
    EXPECT_EQ("Loops:     0", terminal.page(14));
    EXPECT_EQ("Time:  min:0 sec:", terminal.page(15).substr(0, 17));
    EXPECT_NE(std::string::npos, terminal.page(15).find("Level: 100 Prozent"));

    // Level 100: on all the time; the transport is started again every 25 s,
    // not on every pass once 25 s have gone.
    const int starts = logCount(": start image transport");
    run(6000);
    EXPECT_EQ(starts + 2, logCount(": start image transport"));
    EXPECT_EQ(1, transport().isBusy(0));
    refresh();
    EXPECT_EQ("State:    ON", terminal.page(13));
    EXPECT_EQ("Time:  min:1 sec:", terminal.page(15).substr(0, 17));

    // Level 1: 6 s on, then 594 s off.
    type("l1\r");
    ASSERT_STREQ("S6 ED Test", getMenuName());
    EXPECT_EQ(1, edTest.level);
    run(650);
    refresh();
    EXPECT_EQ("State:   OFF", terminal.page(13));
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_FALSE(board->highVoltageEnabled());
    EXPECT_FALSE(tarsel().eraserOn());
    // An out-of-range level keeps the level and starts the on phase again.
    type("l150\r");
    EXPECT_EQ(1, edTest.level);
    EXPECT_EQ(0, edTest.stage);
    run(650);
    EXPECT_EQ(1, edTest.stage);
    // The off phase ends after 59400 ticks: the clocks jump to just before.
    pass(59000);
    run(300);
    EXPECT_EQ(1, edTest.stage);
    run(200);
    refresh();
    EXPECT_EQ("State:    ON", terminal.page(13));
    EXPECT_EQ("Loops:     1", terminal.page(14));
    EXPECT_TRUE(board->highVoltageEnabled());
    EXPECT_TRUE(tickUntil([&] { return transport().isBusy(0) == 1; }, 50));

    // Leaving puts everything back.
    press('q');
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
    EXPECT_EQ(0, sys().getOpmode());
    EXPECT_DOUBLE_EQ(speed, transport().getSpeed());
    EXPECT_EQ(power, model->io().getLaserPower());
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_FALSE(board->highVoltageEnabled());
    ticks(5);
    EXPECT_FALSE(tarsel().eraserOn());
    EXPECT_FALSE(tarsel().motorOn());
}

TEST_F(TarselConsoleTest, TransportEnduranceTestRestartsAfterFiveMetresAndStopsOnABrokenBand)
{
    model->statistic().Memorize(STAT_TRANSPORT_RUN, 2500000);
    // The endless plate lies in the two middle slots.
    tarsel().leavePlate(1);
    tarsel().leavePlate(2);
    connectClient();
    // In the stress test the motor runs without a sequence, at the speed of
    // the step the sequencer points at: a run from the transport menu
    // loads the table first.
    type("ts");
    ticks(100);
    type("tq");
    const double speed = transport().getSpeed();
    type("mtt");
    ASSERT_STREQ("Transport Endurance Test", getMenuName());
    EXPECT_EQ(11, sys().getOpmode());
    EXPECT_NEAR(5785.788981, transport().getSpeed(), 20.0);
    EXPECT_TRUE(logged("Set Speed of transport unit"));
    EXPECT_EQ("Transport run(+-2m): 2.500km", terminal.page(7)) << "the stored way goes on";
    ASSERT_TRUE(tickUntil([&] { return transport().isBusy(0) == 1; }, 50));

    // After 5 m the transport stops, waits half a second and runs again;
    // the main loop runs on meanwhile.
    for (int i = 0; i < 2000 && tarsel().motorPosition() * SimTarselBoard::kMetresPerStep < 5.01; ++i)
        pass(10000);
    ASSERT_TRUE(tickUntil([] { return tarsel::getTestState().restartPending; }, 40))
        << transport().getRealPos() << " m " << tarsel().motorSpeed() << " steps/s " << transport().getStateName(-1)
        << where();
    EXPECT_TRUE(logged("Restart transport unit after 2.50"));
    EXPECT_EQ(0, transport().isBusy(0));
    const unsigned long stopped = modelClock();
    ASSERT_TRUE(tickUntil([&] { return transport().isRunning(0) == 1; }, 100));
    EXPECT_GE(modelClock() - stopped, 50u);
    EXPECT_TRUE(tickUntil([&] { return transport().isBusy(0) == 1; }, 50));
    EXPECT_NEAR(5785.788981, transport().getSpeed(), 20.0);
    refresh();
    double km = 0;
    ASSERT_EQ(1, sscanf(terminal.page(7).c_str(), "Transport run(+-2m): %lfkm", &km)) << terminal.page(7);
    EXPECT_NEAR(2.505, km, 0.001);

    // With the band in both barriers it never counts as broken.
    run(7000);
    EXPECT_FALSE(tarsel::getTestState().bandBroken);
    EXPECT_EQ(1, transport().isBusy(0));

    // Without it for 60 s the transport stops, once.
    tarsel().removePlates(2);
    run(5900);
    EXPECT_FALSE(tarsel::getTestState().bandBroken);
    run(200);
    EXPECT_TRUE(tarsel::getTestState().bandBroken);
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_EQ(1, logCount("Infinite image plate is broken!!"));
    EXPECT_EQ(1, logCount("Transport unit stopped"));
    run(7000);
    EXPECT_EQ(1, logCount("Infinite image plate is broken!!"));

    press('q');
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
    EXPECT_EQ(0, sys().getOpmode());
    EXPECT_DOUBLE_EQ(speed, transport().getSpeed());
    EXPECT_EQ(0, transport().isBusy(0));
}

} // namespace
