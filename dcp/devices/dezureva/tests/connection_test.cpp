// Connection, scan control and watchdog handlers as clients see them over
// TCP: the demo controller on the simulated board in this process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controllerservertest.h"
#include "demoapp.h"
#include "demomodel.h"
#include "handlers.h"
#include "log.h"
#include "simboard.h"
#include "sockpair.h"
#include "vroglobals.h"
#include "vrosystem.h"
#include "zqtools.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

using Clock = std::chrono::steady_clock;

// Tokens of the controller's table.
const dctoken kConnect = 9, kDeviceConfig = 13, kDiagAction = 15, kDisconnect = 17, kMode = 39, kPmtHv = 43,
              kStart = 69, kStop = 71, kStopRequest = 72, kSystemDate = 74, kSystemState = 75;

// The system state as the client reads it, until it is s.
bool waitForState(DcpClient& c, int s, std::vector<int>* seen = nullptr, int timeoutMs = kEventWaitMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        int32_t now = -1;
        if (c.getInt(kSystemState, &now) != 0)
            return false;
        if (seen && (seen->empty() || seen->back() != now))
            seen->push_back(now);
        if (now == s)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The images of the running session whose files are all on the card.
size_t completeSessionImages(ControllerUnderTest& controller)
{
    pthread_mutex_lock(&threadMutex);
    const VROImagePool::ImageList images = controller.model().imagePool().getSessionImages();
    pthread_mutex_unlock(&threadMutex);
    size_t n = 0;
    for (const auto& image : images) {
        const std::string side = image.second;
        const std::string png = side.substr(0, side.size() - 5) + ".png";
        if (exists(side.c_str()) && exists(png.c_str()))
            ++n;
    }
    return n;
}

// The system module's states from the controller's log (every generation,
// oldest first), from the one it became ready in: each transition is
// logged, however short the state, where a client polling the state may
// miss one on a busy machine.
std::vector<int> loggedWalk(const ControllerUnderTest& controller)
{
    const std::map<std::string, int> states = {{"IDLE", SYS_IDLE},           {"CONNECTED", SYS_CONNECTED},
                                               {"STARTUP", SYS_STARTUP},     {"CAPTURE_IDLE", SYS_CAPTURE_IDLE},
                                               {"CAPTURING", SYS_CAPTURING}, {"STOPPING", SYS_STOPPING}};
    std::string text;
    for (int generation = 10; generation >= 1; --generation) {
        char name[32];
        std::snprintf(name, sizeof name, "/opt/log/vro.log.%03d", generation);
        std::ifstream f(controller.root() + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        text += ss.str();
    }
    const std::string marker = "[SYSTEM] stateTransition: ";
    std::vector<int> walk;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        const size_t arrow = at == std::string::npos ? at : line.find(" -> ", at);
        if (arrow == std::string::npos)
            continue;
        const std::string to = line.substr(arrow + 4);
        if (walk.empty() && to != "IDLE")
            continue;
        const auto known = states.find(to);
        walk.push_back(known == states.end() ? -1 : known->second);
    }
    return walk;
}

bool connectLogIsStandard()
{
    pthread_mutex_lock(&threadMutex);
    const bool standard = connectlog == nullptr || connectlog == stdlog;
    pthread_mutex_unlock(&threadMutex);
    return standard;
}

class Connection : public ControllerServerTest {
protected:
    void SetUp() override
    {
        ControllerServerTest::SetUp();
        ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE, 20000)) << "the scanner did not become ready";
    }
};

TEST_F(Connection, WholeScanOverTcpWithASecondClientRefused)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(c.connected());
    std::vector<int> walk;
    ASSERT_TRUE(waitForState(c, SYS_IDLE, &walk));
    ASSERT_EQ(0, c.command("Connect"));
    ASSERT_TRUE(waitForState(c, SYS_CONNECTED, &walk));
    int32_t i = -1;
    ASSERT_EQ(0, c.getInt("ConnectionEstablished", &i));
    EXPECT_EQ(1, i);
    // The client at 127.0.0.1 keeps the controller's log where it is.
    EXPECT_TRUE(connectLogIsStandard());

    // A second client is refused and gets no clean-up.
    {
        DcpClient other(controller->url());
        EXPECT_EQ(-7, other.command("Connect"));
        EXPECT_EQ(-7, c.command("Connect"));
    }
    ASSERT_TRUE(waitForState(c, SYS_CONNECTED, &walk));

    // The controller makes the images itself; the demo plate's mode.
    ASSERT_EQ(0, c.setInt("CreateImage", 1));
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("Mode", "33"));
    ASSERT_EQ(0, c.setInt("Mode", DemoScan::kDefaultMode));
    ASSERT_EQ(0, c.getInt("Mode", &i));
    EXPECT_EQ(DemoScan::kDefaultMode, i);

    ASSERT_EQ(0, c.command("Start"));
    // The plate passes; the scanner waits for the next one once its image
    // set is on the card.
    const auto until = Clock::now() + std::chrono::seconds(60);
    int32_t state = -1;
    while (Clock::now() < until) {
        ASSERT_EQ(0, c.getInt(kSystemState, &state));
        if (walk.back() != state)
            walk.push_back(state);
        ASSERT_LT(state, SYS_ERROR) << "the scan failed";
        if (state == SYS_CAPTURE_IDLE && completeSessionImages(*controller) >= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(SYS_CAPTURE_IDLE, state);
    EXPECT_EQ(1, controller->model().slot().platesPassed());

    ASSERT_EQ(0, c.command("StopRequest"));
    ASSERT_TRUE(waitForState(c, SYS_CONNECTED, &walk));
    ASSERT_EQ(0, c.command("Disconnect"));
    ASSERT_TRUE(waitForState(c, SYS_IDLE, &walk));
    ASSERT_EQ(0, c.getInt("ConnectionEstablished", &i));
    EXPECT_EQ(0, i);

    const std::vector<int> expected = {SYS_IDLE,         SYS_CONNECTED, SYS_STARTUP,   SYS_CAPTURE_IDLE, SYS_CAPTURING,
                                       SYS_CAPTURE_IDLE, SYS_STOPPING,  SYS_CONNECTED, SYS_IDLE};
    EXPECT_EQ(expected, loggedWalk(*controller)) << "polled: " << ::testing::PrintToString(walk);
    pthread_mutex_lock(&threadMutex);
    const size_t stored = controller->model().imagePool().getImages().size();
    pthread_mutex_unlock(&threadMutex);
    EXPECT_EQ(1u, stored) << "the plate's image set on the card";
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST_F(Connection, CommandsAnswerTheModulesCodes)
{
    DcpClient c(controller->url());
    // Without a connection the scanner refuses to start; a stop is harmless.
    EXPECT_EQ(-1020, c.command("Start"));
    EXPECT_EQ(0, c.command("Stop"));
    EXPECT_EQ(0, c.command("StopRequest"));
    // A disconnect from a client that never connected still switches the
    // watchdog off.
    ASSERT_EQ(0, c.setInt("WatchdogEnable", 1));
    int32_t i = -1;
    ASSERT_EQ(0, c.getInt("WatchdogEnable", &i));
    EXPECT_EQ(1, i);
    EXPECT_EQ(-1020, c.command("Disconnect"));
    ASSERT_EQ(0, c.getInt("WatchdogEnable", &i));
    EXPECT_EQ(0, i);
    ASSERT_EQ(0, c.getInt("WatchdogTimeout", &i));
    EXPECT_EQ(60, i);

    // Connected: a start without a mode, a mode the scanner lacks.
    ASSERT_EQ(0, c.command("Connect"));
    ASSERT_TRUE(waitForState(c, SYS_CONNECTED));
    EXPECT_EQ(-2006, c.command("Start"));
    EXPECT_EQ(-1026, c.setInt("Mode", 0x7777));
    ASSERT_EQ(0, c.getInt("Mode", &i));
    EXPECT_EQ(0, i);

    // Polling: a Connect over TCP means the client takes the images as they
    // are sent; the client may say otherwise.
    ASSERT_EQ(0, c.getInt("PollingOnly", &i));
    EXPECT_EQ(0, i);
    ASSERT_EQ(0, c.setInt("PollingOnly", 1));
    ASSERT_EQ(0, c.getInt("PollingOnly", &i));
    EXPECT_EQ(1, i);
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("PollingOnly", "0"));
    EXPECT_EQ(DCERR_PROPERTY_TYPE_MATCH, c.setText("WatchdogEnable", "1"));
    ASSERT_EQ(0, c.setInt("PollingOnly", 0));

    ASSERT_EQ(0, c.command("Disconnect"));
    ASSERT_TRUE(waitForState(c, SYS_IDLE));
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST_F(Connection, AClientThatGoesAwayIsDisconnectedByItsCleanUp)
{
    {
        DcpClient c(controller->url());
        ASSERT_EQ(0, c.command("Connect"));
        ASSERT_TRUE(waitForState(c, SYS_CONNECTED));
    }
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    const char* const line = "doCleanup: connection closed while device still connected, disconnecting now";
    EXPECT_TRUE(controller->waitForLog(line));
    // The next client connects as usual.
    DcpClient next(controller->url());
    EXPECT_EQ(0, next.command("Connect"));
    EXPECT_EQ(0, next.command("Disconnect"));
}

TEST_F(Connection, ClientAtAnotherAddressMayReadButNotChange)
{
    RawClient foreign(controller->port(), "127.0.0.2");
    ASSERT_TRUE(foreign.ok());
    // While nobody is connected only the panel's connections (127.0.0.1)
    // act; another address must connect first.
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(kMode, DemoScan::kDefaultMode));

    DcpClient c(controller->url());
    ASSERT_EQ(0, c.command("Connect"));
    ASSERT_TRUE(waitForState(c, SYS_CONNECTED));
    int32_t state = -1;
    ASSERT_EQ(0, foreign.getInt(kSystemState, &state));
    EXPECT_EQ(SYS_CONNECTED, state);
    EXPECT_EQ(-7, foreign.command(kConnect));
    for (dctoken t : {kDisconnect, kStart, kStop, kStopRequest})
        EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.command(t)) << t;
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(kMode, DemoScan::kDefaultMode));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(kDiagAction, 20));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setFloat(kPmtHv, 700.0f));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setText(kDeviceConfig, "[UserSettings]\nFrom=elsewhere\n"));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setText(kSystemDate, "Tue, 01 Jan 2030 00:00:00 GMT"));
    EXPECT_TRUE(controller->model().board()->clockRequests().empty());
    std::string config;
    ASSERT_EQ(0, c.getText("DeviceConfig", &config));
    EXPECT_EQ(std::string::npos, config.find("From=elsewhere"));
    ASSERT_EQ(0, foreign.getInt(kSystemState, &state));
    EXPECT_EQ(SYS_CONNECTED, state);

    // The client's second connection (same address) acts for it.
    {
        DcpClient second(controller->url());
        EXPECT_EQ(0, second.setInt("Mode", DemoScan::kDefaultMode));
        EXPECT_EQ(0, second.setInt("DiagAction", 20));
    }
    ASSERT_EQ(0, c.command("Disconnect"));
    ASSERT_TRUE(waitForState(c, SYS_IDLE));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(kMode, DemoScan::kDefaultMode));

    // A client from another address that connects: the log follows it while
    // it is connected and falls back when it goes.
    EXPECT_EQ(0, foreign.command(kConnect));
    EXPECT_FALSE(connectLogIsStandard());
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setInt("Mode", DemoScan::kDefaultMode));
    EXPECT_EQ(0, foreign.command(kDisconnect));
    EXPECT_TRUE(connectLogIsStandard());
    EXPECT_EQ(0, c.setInt("Mode", DemoScan::kDefaultMode));
}

// A short watchdog: 30 ticks (0.3 s).
class Watchdog : public Connection {
protected:
    ControllerOptions options() const override
    {
        ControllerOptions o;
        o.watchdogTicks = 30;
        return o;
    }
};

TEST_F(Watchdog, DropsTheSilentClientAndNobodyAfterIt)
{
    DcpClient c(controller->url());
    ASSERT_EQ(0, c.command("Connect"));
    ASSERT_EQ(0, c.setInt("WatchdogEnable", 1));
    // Reads of SystemState keep it alive well past the timeout.
    const auto alive = Clock::now() + std::chrono::milliseconds(700);
    int32_t state = -1;
    while (Clock::now() < alive) {
        ASSERT_EQ(0, c.getInt(kSystemState, &state));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(SYS_CONNECTED, state);

    // Then it falls silent; a second client that was refused reads the
    // state, which feeds no watchdog.
    DcpClient other(controller->url());
    EXPECT_EQ(-7, other.command("Connect"));
    const auto until = Clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (Clock::now() < until && controller->systemState() != SYS_IDLE) {
        ASSERT_EQ(0, other.getInt(kSystemState, &state));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(SYS_IDLE, controller->systemState());
    int32_t i = 0;
    EXPECT_LT(c.getInt(kSystemState, &i), 0) << "the silent client's connection is closed";
    const std::string log = controller->logText();
    EXPECT_NE(std::string::npos, log.find("due to communication timeout")) << log;

    // The watchdog that fired is off: a client that connects now stays,
    // silent or not.
    ASSERT_EQ(0, other.getInt("WatchdogEnable", &i));
    EXPECT_EQ(0, i);
    ASSERT_EQ(0, other.command("Connect"));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_EQ(0, other.getInt(kSystemState, &state));
    EXPECT_EQ(SYS_CONNECTED, state);
    EXPECT_EQ(0, other.command("Disconnect"));
    EXPECT_EQ(0, lockRuleBreaches());
}

TEST(IntermediateBuffer, GrowthRuleAndAFailedGrowth)
{
    TempBuffer b;
    EXPECT_EQ(0, b.adjust(0));
    EXPECT_EQ(1024u, b.size()) << "never empty once asked for";
    EXPECT_EQ(0, b.adjust(1024));
    EXPECT_EQ(1024u, b.size()) << "big enough: it stays";
    EXPECT_EQ(0, b.adjust(1025));
    EXPECT_EQ(2050u, b.size());
    // A growth that cannot be made leaves nothing behind, not the old buffer.
    EXPECT_EQ(DCERR_MALLOC, b.adjust(std::numeric_limits<size_t>::max() / 2 + 1));
    EXPECT_EQ(0u, b.size());
    EXPECT_EQ(nullptr, b.data());
    EXPECT_EQ(0, b.adjust(10));
    EXPECT_EQ(1024u, b.size());
}

} // namespace
