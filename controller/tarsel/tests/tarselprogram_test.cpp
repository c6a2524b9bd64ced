// The Tarsel build's vroctrl as a program on its simulated four-entry board:
// the client pemoscan drives whole scans over TCP while the simulation's
// plate script puts plates at the entries of the device settings, and the
// image sets land on the simulated card; the connection rule of the
// property server keeps the repair actions to the connected client; a
// technician's client drives the service console on the loopback address;
// sessions that stop at random moments of a plate's way each get their image
// and end.
// The test's settings make a plate short and its way to the scan line and
// beyond it short, so that a plate passes in about a second.
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "../../console/tests/tcpclient.h"
#include "../../console/tests/terminal.h"
#include "dcptypes.h"
#include "pngcheck.h"
#include "programrun.h"
#include "protocolclient.h"
#include "simphantom.h"
#include "tarselctrl.h"

using consoletest::TcpClient;
using consoletest::Terminal;
using dezureva::test::DcpClient;
using dezureva::test::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 1;
constexpr int kConnected = 2;

class TarselProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarselprogram-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        std::filesystem::create_directories(root + "/opt");
        // The simulated user puts plates at entries 1 and 3 only, and waits
        // long enough for the client to see the scanner wait for the next
        // plate (one plate a session). A plate is 4.7 mm long (8000 motor
        // steps), the scan line 5 mm behind the slot barriers, and the
        // transport's run after the barrier (8 mm) takes the plate past it:
        // at the mode's 10 mm/s the transport runs 1.3 s for a plate.
        std::string ini = withSetting(kTarselDeviceIni, "PlateEntries", "1,3");
        ini = withSetting(withSetting(ini, "PlateDelay", plateDelay()), "PlateLength", "8000");
        ini = withSetting(withSetting(ini, "DistToScan", "0.005"), "Length", "0.008");
        const std::string extra = simulationSettings();
        if (!extra.empty())
            ini.replace(ini.find("[Simulation]\n") + 13, 0, extra);
        std::ofstream(root + "/opt/device.ini") << ini;
        // The service console on a port the kernel picks.
        ctrl = launchController({VROCTRL_TARSEL_PROGRAM, "-sim"}, root, root + "/out.txt", &port, 60000,
                                {"PATH=/usr/bin:/bin", consoleEnv(root)});
        ASSERT_GT(ctrl, 0);
        consolePort = waitListeningPort(consolePortFileOf(root), ctrl, 60000);
        ASSERT_GT(consolePort, 0) << "the controller's output is in " << root << "/out.txt";
        ASSERT_GT(port, 0) << "the controller's output is in " << root << "/out.txt";
        url = "TCP:127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(waitForState(kIdle, 40000)) << "the controller's output is in " << root << "/out.txt";
    }
    void TearDown() override
    {
        if (ctrl > 0) {
            kill(ctrl, SIGTERM);
            waitExit(ctrl, 5000);
        }
        std::error_code ec;
        if (!HasFailure())
            std::filesystem::remove_all(root, ec);
    }

    // Lines added to [Simulation] of the shipped settings.
    virtual std::string simulationSettings() { return ""; }
    // The simulated user's pause before the next plate, in seconds.
    virtual std::string plateDelay() { return "1"; }

    // Polls SystemState over a connection of its own until it is s (the time
    // only bounds a controller that never gets there).
    bool waitForState(int s, int timeoutMs = kProgramWaitMs)
    {
        return dezureva::test::waitForSystemState(url, s, timeoutMs);
    }

    // One whole scan session driven by pemoscan: its exit code.
    int scanSession(int session, const char *mode = "0x31")
    {
        const std::string out = root + "/client" + std::to_string(session) + ".txt";
        const pid_t client = launch({PEMOSCAN_PROGRAM, url, mode, "45"}, {"PATH=/usr/bin:/bin"}, out);
        return client > 0 ? waitExit(client, 55000) : -1;
    }

    // The slot masks of the image sets on the card.
    std::multiset<int> slotMasks()
    {
        std::multiset<int> masks;
        std::error_code ec;
        for (const auto &e : std::filesystem::recursive_directory_iterator(root + "/mnt/card", ec)) {
            if (e.path().extension() != ".json")
                continue;
            std::ifstream f(e.path());
            Json::Value doc;
            Json::CharReaderBuilder b;
            std::string errors;
            if (Json::parseFromStream(b, f, &doc, &errors))
                masks.insert(doc["AdditionalScanInfo"]["SlotMask"].asInt());
        }
        return masks;
    }

    std::string root;
    std::string url;
    int port = -1;
    int consolePort = -1;
    pid_t ctrl = -1;
};

TEST_F(TarselProgramTest, TwoScanSessionsWriteImageSetsOfThePlatesAtTheScriptedEntries)
{
    // The start line names the build's version.
    std::string log;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(root + "/opt/log", ec)) {
        std::ifstream f(e.path());
        log += std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(std::string::npos, log.find("version 1.2.2.1950 from TarselView_R1.2.2")) << log.substr(0, 2000);

    EXPECT_EQ(0, scanSession(1)) << "pemoscan's output is in " << root << "/client1.txt";
    const int first = imageSetsOnCard(root + "/mnt/card");
    EXPECT_GE(first, 1) << "an image set after the first session";
    ASSERT_TRUE(waitForState(kIdle));

    EXPECT_EQ(0, scanSession(2)) << "pemoscan's output is in " << root << "/client2.txt";
    EXPECT_GT(imageSetsOnCard(root + "/mnt/card"), first) << "more image sets after the second session";

    // The plates came from entries 1 and 3 only (slot masks 1 and 4), in turn.
    const std::multiset<int> masks = slotMasks();
    EXPECT_EQ(static_cast<int>(masks.size()), imageSetsOnCard(root + "/mnt/card"));
    EXPECT_GE(masks.count(1), 1u);
    EXPECT_GE(masks.count(4), 1u);
    EXPECT_EQ(masks.count(1) + masks.count(4), masks.size());

    // Each plate carries the phantom: its unexposed rim and filling, and
    // the soft tissue around the crowns.
    std::error_code walk;
    int images = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root + "/mnt/card", walk)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("KF", 0) != 0 || name.size() != 12 || e.path().extension() != ".png")
            continue;
        const pngcheck::Image png = pngcheck::read(e.path().string());
        ASSERT_TRUE(png.ok) << name;
        size_t unexposed = 0, softTissue = 0;
        for (uint16_t v : png.pixels) {
            unexposed += v < SimPhantomLevel::Unexposed * 1.2;
            softTissue += v > SimPhantomLevel::SoftTissue * 0.85 && v < SimPhantomLevel::SoftTissue * 1.15;
        }
        EXPECT_GT(unexposed, png.pixels.size() / 50) << name;
        EXPECT_GT(softTissue, png.pixels.size() / 20) << name;
        ++images;
    }
    EXPECT_EQ(images, imageSetsOnCard(root + "/mnt/card"));
}

// The Kanvo mode starts its transport only on a plate across the two middle
// entries: the simulated user takes out the intraoral plate it put first
// and puts in a Kanvo plate, whose image set lands on the card.
TEST_F(TarselProgramTest, AKanvoSessionGetsAPlateItCanTake)
{
    EXPECT_EQ(0, scanSession(1, "0x41")) << "pemoscan's output is in " << root << "/client1.txt";
    EXPECT_GE(imageSetsOnCard(root + "/mnt/card"), 1) << "an image set of the Kanvo plate";
}

TEST_F(TarselProgramTest, RepairActionFromAnotherAddressIsRefusedWhileAClientIsConnected)
{
    DcpClient owner(url);
    ASSERT_TRUE(owner.connected());
    const dctoken diagAction = owner.token("DiagAction");
    ASSERT_NE(DC_TOKEN_NONE, diagAction);
    ASSERT_EQ(0, owner.command("Connect"));
    ASSERT_TRUE(waitForState(kConnected));

    RawClient foreign(port, "127.0.0.2");
    ASSERT_TRUE(foreign.ok());
    for (int action : {601, 602, 603, 201, 40})
        EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(diagAction, action)) << action;
    int32_t state = -1;
    ASSERT_EQ(0, foreign.getInt(owner.token("SystemState"), &state));
    EXPECT_EQ(kConnected, state) << "reading stays open to every address";

    // The connected client itself moves the transport and repairs: seen in
    // the transport's position and the transport counter.
    const auto diagnostic = [&](const char *name) {
        int32_t value = -1;
        if (owner.setText("objPropSelectByName", name) != 0 || owner.getInt("objProperty", &value) != 0)
            return -1;
        return static_cast<int>(value);
    };
    const auto until = [&](const std::function<bool()> &cond) {
        for (auto end = Clock::now() + std::chrono::milliseconds(kProgramWaitMs); !cond() && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return cond();
    };
    ASSERT_EQ(0, owner.setInt(diagAction, 201));
    EXPECT_TRUE(until([&] { return diagnostic("TRANSPORT.pos") > 4000; })) << diagnostic("TRANSPORT.pos");
    ASSERT_EQ(0, owner.setInt(diagAction, 200));
    EXPECT_EQ(0, diagnostic("TRANSPORT.pos"));
    EXPECT_GT(diagnostic("STATISTIC.TransportRun_mm"), 0) << "the run is counted";
    EXPECT_EQ(0, owner.setInt(diagAction, 601));
    EXPECT_EQ(0, diagnostic("STATISTIC.TransportRun_mm"));
    ASSERT_EQ(0, owner.command("Disconnect"));
    ASSERT_TRUE(waitForState(kIdle));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, foreign.setInt(diagAction, 601))
        << "with nobody connected only the panel acts, another address connects first";
    EXPECT_EQ(0, owner.setInt(diagAction, 601)) << "the panel's address acts while nobody is connected";
}

TEST_F(TarselProgramTest, ConsoleOnTheLoopbackAddressShowsTheTarselLinesAndMovesTheTransport)
{
    TcpClient c;
    ASSERT_TRUE(c.connectTo(consolePort));
    std::string text;
    ASSERT_TRUE(c.readUntil(&text, consoletest::screenDone)) << text;
    ASSERT_EQ(0u, text.find("Welcome at HALVIK VRO\n\r")) << text;
    Terminal screen;
    screen.feed(text);
    EXPECT_NE(std::string::npos, screen.row(0).find("Menu: Main Menu")) << screen.row(0);
    EXPECT_EQ("Mechanics      POS", screen.page(5));
    EXPECT_EQ("Transport:       0 ( 0.000m)", screen.page(6));
    EXPECT_EQ("Lichtschranken:   slot1 size1 slot2 slot3 size2 slot4", screen.page(7));
    EXPECT_EQ("                    0     0     0     0     0     0", screen.page(8));

    // A key, then the screens until the condition holds (the time only
    // bounds a console that never shows it).
    const auto press = [&](char key, const std::function<bool()> &until) {
        EXPECT_TRUE(c.sendText(std::string(1, key)));
        const auto end = Clock::now() + std::chrono::milliseconds(kProgramWaitMs);
        std::string more;
        while (!until() && Clock::now() < end && c.readOnce(500, &more)) {
            screen.feed(more);
            more.clear();
        }
        return until();
    };
    const auto menu = [&](const char *name) {
        return [&screen, name] { return screen.row(0).find(std::string("Menu: ") + name) != std::string::npos; };
    };
    ASSERT_TRUE(press('t', menu("Transport Menu"))) << screen.row(0);
    EXPECT_EQ("Quit  Start  sTop  Down", screen.row(19));
    // Start: the position on line 6 grows.
    long steps = 0;
    const auto moved = [&] { return sscanf(screen.page(6).c_str(), "Transport: %ld", &steps) == 1 && steps > 1000; };
    EXPECT_TRUE(press('s', moved)) << screen.page(6);
    // Stop: the position goes back to 0.
    EXPECT_TRUE(press('t', [&] { return screen.page(6) == "Transport:       0 ( 0.000m)"; })) << screen.page(6);
    ASSERT_TRUE(press('q', menu("Main Menu"))) << screen.row(0);

    // The main menu's back key says goodbye; the controller runs on.
    ASSERT_TRUE(c.sendText("q"));
    std::string bye;
    ASSERT_TRUE(c.readToEnd(&bye));
    EXPECT_NE(std::string::npos, bye.find("Bye, have a nice day.\n\r")) << bye;
    EXPECT_TRUE(waitForState(kIdle));
}

// The transport's position does not answer once while it carries the first
// plate: -1117 puts the scanner into its error, and Recover (action 101, the
// alarm screen's "Recover") brings it back; the plate left in the entry is
// scanned by the next start.
class TarselTransportFaultTest : public TarselProgramTest {
protected:
    std::string simulationSettings() override { return "PositionFaultPlate=1\n"; }
};

TEST_F(TarselTransportFaultTest, RecoverBringsTheScannerOutOfATransportError)
{
    constexpr int kError = 100;
    DcpClient panel(url);
    ASSERT_TRUE(panel.connected());
    const auto startScan = [&] {
        return panel.setInt("CreateImage", 1) == 0 && panel.setInt("Mode", 0x31) == 0 && panel.command("Start") == 0;
    };
    const auto counter = [&](const char *name) {
        int32_t value = -1;
        if (panel.setText("objPropSelectByName", name) != 0 || panel.getInt("objProperty", &value) != 0)
            return -1;
        return static_cast<int>(value);
    };
    ASSERT_EQ(0, panel.command("Connect"));
    ASSERT_TRUE(waitForState(kConnected));
    ASSERT_TRUE(startScan());
    ASSERT_TRUE(waitForState(kError, 30000)) << "the controller's log is below " << root << "/opt/log";
    EXPECT_EQ(1, counter("STATISTIC.ErrorCnt_TransportTimeout"));

    ASSERT_EQ(0, panel.setInt("DiagAction", 101));
    ASSERT_TRUE(waitForState(kConnected)) << "Recover leaves the error";
    ASSERT_TRUE(startScan());
    bool scanned = false;
    for (auto end = Clock::now() + std::chrono::seconds(30); !scanned && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        scanned = imageSetsOnCard(root + "/mnt/card") >= 1;
    }
    EXPECT_TRUE(scanned) << "the plate is scanned after the recovery";
    int32_t state = -1;
    EXPECT_EQ(0, panel.getInt("SystemState", &state));
    EXPECT_LT(state, kError);
    EXPECT_EQ(0, panel.command("StopRequest"));
    EXPECT_TRUE(waitForState(kConnected));
    EXPECT_EQ(0, panel.command("Disconnect"));
}

// Sessions as a client runs them: Connect, Start, one image, a pause the
// client chooses, StopRequest, Disconnect, and a pause before the next
// session in which the transport stands still. The first pause ends at any
// moment of the next plate's way: before it is put, while it waits at its
// barrier for the transport, while it passes. Each session has its image
// and ends; a plate that is still in its entry at the stop is scanned by the
// next session, and no stop waits for ever. The pauses are the test's input,
// drawn from a seeded generator (TARSEL_SESSION_SEED repeats a run's
// pauses); the seed is logged.
class TarselStopTest : public TarselProgramTest {
protected:
    // The simulated user's short pause: the next plate comes 0.2 s after the
    // transport stopped, and waits 1 s at its barrier for the transport.
    std::string plateDelay() override { return "0.2"; }
};

TEST_F(TarselStopTest, EverySessionOfRandomStopsHasItsImageAndEnds)
{
    constexpr int kError = 100;
    constexpr int kSessions = 8;
    unsigned seed = std::random_device{}();
    if (const char *given = getenv("TARSEL_SESSION_SEED"))
        seed = static_cast<unsigned>(strtoul(given, nullptr, 0));
    RecordProperty("seed", std::to_string(seed));
    std::cout << "session pauses from seed " << seed << " (TARSEL_SESSION_SEED repeats them)" << std::endl;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseMs(0, 1500);
    std::uniform_int_distribution<int> idlePauseMs(0, 3000);

    DcpClient panel(url);
    ASSERT_TRUE(panel.connected());
    int32_t state = -1;
    // Polls until the condition holds, the scanner reports an error or the
    // time runs out.
    const auto until = [&](const std::function<bool()> &cond, int timeoutMs) {
        for (auto end = Clock::now() + std::chrono::milliseconds(timeoutMs); Clock::now() < end;) {
            if (cond())
                return true;
            if (panel.getInt("SystemState", &state) == 0 && state >= kError)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return cond();
    };
    const auto transportPosition = [&] {
        int32_t value = -1;
        if (panel.setText("objPropSelectByName", "TRANSPORT.pos") != 0 || panel.getInt("objProperty", &value) != 0)
            return -1;
        return static_cast<int>(value);
    };
    const auto inState = [&](int s) {
        return [&, s] { return panel.getInt("SystemState", &state) == 0 && state == s; };
    };
    for (int session = 1; session <= kSessions; ++session) {
        SCOPED_TRACE("session " + std::to_string(session) + " of seed " + std::to_string(seed) +
                     ", the controller's log is below " + root + "/opt/log");
        const int images = imageSetsOnCard(root + "/mnt/card");
        ASSERT_EQ(0, panel.command("Connect"));
        ASSERT_TRUE(until(inState(kConnected), kProgramWaitMs)) << "state " << state;
        ASSERT_EQ(0, panel.setInt("CreateImage", 1));
        ASSERT_EQ(0, panel.setInt("Mode", 0x31));
        ASSERT_EQ(0, panel.command("Start"));
        ASSERT_TRUE(until([&] { return imageSetsOnCard(root + "/mnt/card") > images; }, 30000))
            << "no image, state " << state;
        const int pause = pauseMs(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        ASSERT_EQ(0, panel.command("StopRequest"));
        ASSERT_TRUE(until(inState(kConnected), 30000))
            << "the stop " << pause << " ms after the image, state " << state;
        ASSERT_EQ(0, panel.command("Disconnect"));
        ASSERT_TRUE(until(inState(kIdle), kProgramWaitMs)) << "state " << state;
        // The client's pause before its next session: the transport stands
        // while nobody scans.
        const int idlePause = idlePauseMs(random);
        EXPECT_FALSE(until([&] { return transportPosition() != 0; }, idlePause))
            << "the transport runs while the scanner is idle (" << transportPosition() << " steps, " << idlePause
            << " ms pause after a stop " << pause << " ms after the image)";
        EXPECT_LT(state, kError);
        if (HasFailure())
            break;
    }
}

} // namespace
