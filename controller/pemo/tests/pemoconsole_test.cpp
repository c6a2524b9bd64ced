// The service console of the Pemo controller over TCP on the simulated Pemo
// board: the controller boots, a client on the loopback address gets the
// greeting and the Pemo's main page, sets the photomultiplier voltage (the
// board's high-voltage converter receives its bytes), starts and stops the
// transport endurance test, and is told goodbye by the main menu's back
// key. The main loop runs pass by pass on the bench's clock; the console
// object is stepped by it as in the program.
#include "scannerfixture.h"

#include "../../console/tests/tcpclient.h"
#include "console.h"
#include "consolemenus.h"
#include "pemoconsole.h"
#include "testtool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using consoletest::readable;
using consoletest::screenDone;
using consoletest::TcpClient;

namespace {

class PemoConsoleTest : public PemoScannerTest {
protected:
    void SetUp() override
    {
        PemoScannerTest::SetUp();
        ConsoleNetSettings any;
        any.port = 0;
        ASSERT_TRUE(tool.listen(any));
        // The foil last seen now, on the bench's clock.
        resetPemoTests();
        TCon = &tool;
        app->setConsole(&tool);
        app->setTestToolAddOn(reinterpret_cast<void *>(addPemoScanTest));
        ASSERT_EQ(0, app->startTestTool());
    }
    void TearDown() override
    {
        TCon = nullptr;
        app->setConsole(nullptr);
        TRANSPORTMENU.cmds = cmdNotImplemented;
        ENTRYMENU.cmds = cmdNotImplemented;
        TESTMENU.cmds = cmdNotImplemented;
        vroscan.screen = nullptr;
        vroscan.data = nullptr;
        vroscan.update = nullptr;
        PemoScannerTest::TearDown();
    }

    // A key: once the console's side has it, the passes up to the screen
    // in which the console has handled it.
    std::string press(TcpClient &c, char key)
    {
        // The screens of the passes before.
        c.readFor(10);
        EXPECT_TRUE(c.sendText(std::string(1, key)));
        EXPECT_TRUE(readable(tool.clientDescriptor(), 5000));
        ticks(32);
        std::string text;
        EXPECT_TRUE(c.readUntil(&text, screenDone)) << key;
        return text;
    }
    void type(TcpClient &c, const std::string &keys)
    {
        for (char k : keys)
            press(c, k);
    }

    TestTool tool;
};

} // namespace

TEST_F(PemoConsoleTest, GreetingHighVoltageEnduranceTestAndGoodbye)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << sys().getStateName(-1);
    TcpClient c;
    ASSERT_TRUE(c.connectTo(tool.listeningPort()));
    tick();
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, screenDone)) << text;
    EXPECT_EQ(0u, text.find("Welcome at HALVIK VRO\n\r\33[1;1H\33[1;1H\33[0J\33[1;1HHALVIK ")) << text;
    EXPECT_NE(std::string::npos, text.find("Menu: Main Menu"));
    EXPECT_NE(std::string::npos, text.find("Lichtschranken:   oben links rechts vorne mitte hinten"));
    EXPECT_NE(std::string::npos, text.find("Hallsensoren:   Deckel Exzenter"));
    // The entry's sensors as the console read them at its start.
    const unsigned bits = model->entry().getInput();
    const auto bit = [&](int b) { return static_cast<int>((bits >> b) & 1); };
    char barriers[80];
    snprintf(barriers, sizeof barriers, "                   %d     %d     %d      %d     %d     %d", bit(5), bit(3),
             bit(4), bit(0), bit(1), bit(2));
    EXPECT_NE(std::string::npos, text.find(std::string("\33[11;1H") + barriers + "\33[K")) << text;

    // The voltage, within the console's limit of 1200 V, reaches the
    // converter at 0x0C as its command and data byte (4.883 V a step).
    struct Case {
        const char *volts;
        uint16_t word;
    };
    for (const Case &v : {Case{"900", 0x0B80}, Case{"1500", 0x0F50}}) {
        type(c, "sv");
        board->clearHighVoltageWords();
        type(c, std::string(v.volts) + "\r");
        EXPECT_STREQ("Scanner Menu", getMenuName());
        EXPECT_EQ(std::vector<uint16_t>{v.word}, board->highVoltageWords()) << v.volts;
        EXPECT_TRUE(board->highVoltageEnabled());
        press(c, 'q');
    }
    EXPECT_STREQ("Main Menu", getMenuName());

    // The transport endurance test runs while its menu is current.
    const double speed = model->transport().getSpeed();
    type(c, "mtt");
    ASSERT_STREQ("Transport Endurance Test", getMenuName());
    EXPECT_EQ(11, sys().getOpmode());
    // (The transport takes the nearest speed its motor can run.)
    EXPECT_NEAR(8931.322398, model->transport().getSpeed(), 10.0);
    ticks(100);
    EXPECT_TRUE(model->transport().isBusy(0)) << model->transport().getStateName(-1);
    press(c, 'q');
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
    EXPECT_EQ(0, sys().getOpmode());
    EXPECT_DOUBLE_EQ(speed, model->transport().getSpeed());
    ticks(100);
    EXPECT_FALSE(model->transport().isBusy(0)) << model->transport().getStateName(-1);

    // Back to the main menu, whose back key says goodbye.
    type(c, "qq");
    EXPECT_STREQ("Main Menu", getMenuName());
    c.readFor(10);
    ASSERT_TRUE(c.sendText("q"));
    ASSERT_TRUE(readable(tool.clientDescriptor(), 5000));
    tick();
    text.clear();
    ASSERT_TRUE(c.readToEnd(&text));
    EXPECT_EQ("Bye, have a nice day.\n\r", text);
    EXPECT_FALSE(tool.hasClient());
    EXPECT_FALSE(isGUIExitRequested());
}

// The injection endurance test on the simulated entry: the eccentric, the
// open entry and the feed follow each other, each feed counted by the
// entry. The counters reach the EEPROM on the statistic's own five-minute
// write, as in any run, not once a cycle.
TEST_F(PemoConsoleTest, InjectionEnduranceTestCountsItsFeedsAndStoresThemAtTheStatisticsRate)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << sys().getStateName(-1);
    model->statistic().Memorize(STAT_ENTRY_FEEDS_1, 41);
    TcpClient c;
    ASSERT_TRUE(c.connectTo(tool.listeningPort()));
    tick();
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, screenDone)) << text;
    const auto feeds = [&] { return model->statistic().getEvent(STAT_ENTRY_FEEDS_1); };
    const auto stored = [&] {
        uint32_t value = 0;
        return board->storedCounter(STAT_ENTRY_FEEDS_1, &value) ? value : 0u;
    };
    // The main loop with the screens the console sends meanwhile.
    const auto run = [&](int n) {
        for (int done = 0; done < n; done += 100) {
            ticks(std::min(100, n - done));
            c.readFor(10);
        }
    };
    type(c, "mti");
    ASSERT_STREQ("Injection Endurance Test", getMenuName());
    ASSERT_TRUE(tickUntil([&] { return feeds() >= 43; }, 3000)) << model->entry().getStateName(-1);
    EXPECT_GE(getPemoTestState().injectionLoops, 43) << "the loops go on from the stored count";
    EXPECT_EQ(41u, stored()) << "a feed is not written at once";

    // Five minutes of cycles: the stored count moves once, to the feeds
    // counted by then.
    std::vector<uint32_t> writes;
    for (int t = 0; t < 30000 + 500; t += 100) {
        run(100);
        if (stored() != (writes.empty() ? 41u : writes.back()))
            writes.push_back(stored());
    }
    ASSERT_EQ(1u, writes.size()) << "one write of the count in five minutes";
    EXPECT_GT(writes[0], 43u);
    EXPECT_LE(writes[0], feeds());
    EXPECT_GT(feeds(), writes[0]) << "the cycles went on";
    press(c, 'q');
    EXPECT_STREQ("Test Sequence Menu", getMenuName());
}
