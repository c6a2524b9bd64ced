// The service console over TCP against the demo controller on the
// simulated board: the controller runs its main loop in the test process
// (the console inline, no terminal), a client on the loopback address gets
// the greeting and the screens, sets a high voltage through the console and
// the board receives the converter's byte, starts and stops the transport
// endurance test of the Pemo add-on, and is told goodbye by the main menu's
// back key.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "../../console/tests/tcpclient.h"
#include "demoapp.h"
#include "demofiles.h"
#include "console.h"
#include "demomodel.h"
#include "i2cdevices.h"
#include "pemoconsole.h"
#include "simboard.h"
#include "testtool.h"
#include "vroglobals.h"
#include "zqtools.h"

using consoletest::screenDone;
using consoletest::TcpClient;

namespace {

// The demo controller without the local terminal's keys.
class LoopApp : public DemoApp {
protected:
    int pollKey() override { return -1; }
};

class DemoConsoleTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vrodemo-tcp-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        // The console listens on a port the kernel picks and reports it.
        setenv("SCANNER_CONSOLE_PORT_FILE", (root + "/console.port").c_str(), 1);
        ASSERT_EQ(0, mkdir_ex((root + "/opt").c_str()));
        std::ofstream(root + "/opt/device.ini")
            << kDemoDeviceIni << "\n[Console]\nPort=2005\n[Network]\nInterface=lo\nSecondInterface=lo\n";
    }
    void TearDown() override
    {
        stopSimulatedBoard();
        remove_ex_recursive(root.c_str());
        unsetenv("SCANNER_ROOT");
        unsetenv("SCANNER_CONSOLE_PORT_FILE");
    }

    // A key, and the screen in which the console has handled it: a key
    // holds the next screen for 300 ms, so a screen that comes sooner was
    // already on its way.
    std::string press(TcpClient& c, char key)
    {
        c.readFor(10);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.sendText(std::string(1, key)));
        std::string text;
        EXPECT_TRUE(c.readUntil(&text, [&](const std::string& t) {
            return screenDone(t) && std::chrono::steady_clock::now() - sent > std::chrono::milliseconds(150);
        })) << key;
        return text;
    }
    template <class T> T locked(const std::function<T()>& f)
    {
        pthread_mutex_lock(&threadMutex);
        const T v = f();
        pthread_mutex_unlock(&threadMutex);
        return v;
    }

    std::string root;
    int port = -1;
};

} // namespace

TEST_F(DemoConsoleTcp, GreetingValueEnduranceTestAndGoodbye)
{
    LoopApp app;
    DemoModel model;
    TestTool tool;
    TCon = &tool;
    app.setModel(&model);
    app.setConsole(&tool);
    app.setTestToolAddOn(reinterpret_cast<void*>(addPemoScanTest));
    std::atomic<int> rc{-1};
    std::thread loop([&] {
        char name[] = "vrodemo";
        char* argv[] = {name, nullptr};
        rc = app.main(1, argv);
    });

    // The listener opens with the first main-loop step.
    TcpClient c;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(std::ifstream(root + "/console.port") >> port) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(c.connectTo(port)) << port;
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, screenDone, 30)) << text;
    EXPECT_EQ(0u, text.find("Welcome at HALVIK VRO\n\r\33[1;1H\33[1;1H\33[0J\33[1;1HHALVIK vrodemo Test-Tool v  1.0    "
                            " Menu: Main Menu"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Mechanics      POS"));
    EXPECT_NE(std::string::npos, text.find("IP    : 127.0.0.1"));

    // 900 V through the high-voltage menu: the converter's set-point byte
    // (900 V in steps of 4.883 V) and the enable register.
    SimBoard* board = model.board();
    ASSERT_NE(nullptr, board);
    press(c, 's');
    press(c, 'v');
    board->clearJournal();
    board->enableJournal(true);
    for (char k : std::string("900"))
        press(c, k);
    press(c, '\r');
    EXPECT_EQ("Scanner Menu", locked<std::string>([] { return std::string(getMenuName()); }));
    board->enableJournal(false);
    bool setpoint = false, enabled = false;
    for (const SimTransfer& t : board->journal()) {
        if (t.kind == SimTransfer::SmbusWrite && t.address == I2C_ADDR_ANALOG_IO && t.command == ANALOG_IO_SETPOINT &&
            !t.data.empty())
            setpoint = setpoint || t.data.back() == 184;
        if (t.kind == SimTransfer::SmbusWrite && t.address == I2C_ADDR_CPU_FPGA && t.command == FPGA_HV_ENABLE &&
            !t.data.empty())
            enabled = enabled || t.data.back() == 1;
    }
    EXPECT_TRUE(setpoint);
    EXPECT_TRUE(enabled);
    EXPECT_NEAR(900.0, board->highVoltageSetpoint(), 5.0);

    // The transport endurance test of the Pemo add-on: started by entering
    // its menu, stopped by leaving it.
    press(c, 'q');
    press(c, 'm');
    press(c, 't');
    const double before = locked<double>([&] { return model.transport().getSpeed(); });
    press(c, 't');
    EXPECT_EQ("Transport Endurance Test", locked<std::string>([] { return std::string(getMenuName()); }));
    EXPECT_EQ(11, locked<int>([&] { return model.system().getOpmode(); }));
    EXPECT_DOUBLE_EQ(8931.322398, locked<double>([&] { return model.transport().getSpeed(); }));
    press(c, 'q');
    EXPECT_EQ(0, locked<int>([&] { return model.system().getOpmode(); }));
    EXPECT_DOUBLE_EQ(before, locked<double>([&] { return model.transport().getSpeed(); }));

    // Back to the main menu; its back key says goodbye and closes.
    press(c, 'q');
    press(c, 'q');
    c.readFor(10);
    EXPECT_TRUE(c.sendText("q"));
    text.clear();
    ASSERT_TRUE(c.readToEnd(&text));
    EXPECT_EQ("Bye, have a nice day.\n\r", text);

    // The controller runs on.
    EXPECT_TRUE(loop.joinable());
    app.requestStop();
    loop.join();
    EXPECT_EQ(0, rc.load());
}
