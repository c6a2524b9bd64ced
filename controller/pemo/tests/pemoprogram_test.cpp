// The Pemo build's vroctrl as a program: with -sim it installs its settings
// below SCANNER_ROOT, boots on the simulated board and serves the property
// protocol; a client reads its state over TCP. Without a SCANNER_ROOT the
// simulation is refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../console/tests/tcpclient.h"
#include "consolelogin.h"
#include "dcpclient.h"
#include "pngcheck.h"
#include "programrun.h"

namespace {

class PemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pemoprogram-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    // vroctrl -sim, its output in out.txt of its root (the test's root
    // unless another is given), with more of the environment, once it
    // listens: its pid, `port` its server's port (-1, and the program ended,
    // when it did not listen).
    pid_t startController(int &port, const std::vector<std::string> &more = {}, std::string in = "",
                          bool planted = true)
    {
        if (in.empty())
            in = root;
        std::ifstream shipped(PEMO_DEVICE_INI, std::ios::binary);
        if (planted && !plantShippedSettings(
                           in, std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>())))
            return -1;
        std::vector<std::string> extra = {"PATH=/usr/bin:/bin"};
        extra.insert(extra.end(), more.begin(), more.end());
        port = -1;
        const pid_t pid = launchController({VROCTRL_PEMO_PROGRAM, "-sim"}, in, in + "/out.txt", &port, 60000, extra);
        if (pid > 0 && port <= 0) {
            kill(pid, SIGTERM);
            waitExit(pid, 5000);
            return -1;
        }
        return pid;
    }
    // SystemState of the controller on the port once it is 1 (IDLE), or
    // the last one read when the time ran out (-1: none).
    static int stateOnceIdle(int port, int seconds = 40)
    {
        const std::string url = "TCP:127.0.0.1:" + std::to_string(port);
        DCDevice *dev = nullptr;
        int state = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (!dev && dcDeviceOpen(url.c_str(), &dev) < 0)
                dev = nullptr;
            if (dev) {
                dctoken t = 0;
                DCValue v{};
                v.type = DC_INT;
                if (dcProperty_ParseName(dev, "SystemState", &t) == 0 && dcDevice_GetProperty(dev, t, &v) >= 0)
                    state = v.value.i;
                if (state == 1)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (dev)
            dcDeviceClose(dev);
        return state;
    }
    // Every log file of a root, one after the other.
    static std::string logs(const std::string &in)
    {
        std::string text;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(in + "/opt/log", ec)) {
            std::ifstream f(e.path());
            text += std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        return text;
    }
    std::string root;
};

TEST_F(PemoProgramTest, SimulatedScannerBootsAndServesItsStateOverTcp)
{
    int port = -1;
    const pid_t pid = startController(port, {}, "", false); // it installs its own settings
    ASSERT_GT(pid, 0);
    const int state = stateOnceIdle(port);
    kill(pid, SIGTERM);
    waitExit(pid, 5000);
    EXPECT_EQ(1, state) << "the scanner reached IDLE on the simulated board";
    struct stat st;
    EXPECT_EQ(0, stat((root + "/opt/device.ini").c_str(), &st)) << "the simulation's settings are installed";
    EXPECT_EQ(0, stat((root + "/mnt/card").c_str(), &st));
}

// Two controllers on one machine: the second names its own ports in its
// environment, the console's with SCANNER_CONSOLE_PORT as the server's with
// SCANNER_DCP_PORT (the shipped settings have no [Console]); where its
// console's port is taken it says so and runs on without the console.
TEST_F(PemoProgramTest, ASecondControllerTakesTheConsolePortOfItsEnvironment)
{
    int port = -1, secondPort = -1;
    char pattern[] = "/tmp/pemoprogram-second-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string second = pattern;
    // The first one's console on a port the kernel picks; the second names it.
    const pid_t first = startController(port, {consoleEnv(root)});
    ASSERT_GT(first, 0);
    const int console = waitListeningPort(consolePortFileOf(root), first, 60000);
    ASSERT_GT(console, 0) << "the console's port file: " << root << "/out.txt";
    EXPECT_EQ(1, stateOnceIdle(port));
    const std::string named = "SCANNER_CONSOLE_PORT=" + std::to_string(console);
    const pid_t other = startController(secondPort, {named}, second);
    ASSERT_GT(other, 0);
    EXPECT_EQ(1, stateOnceIdle(secondPort)) << "the second runs on: " << second << "/out.txt";

    consoletest::TcpClient c;
    ASSERT_TRUE(c.connectTo(console));
    std::string text;
    EXPECT_TRUE(c.readUntil(&text, consoletest::screenDone));
    EXPECT_EQ(0u, text.find("Welcome at HALVIK VRO")) << text.substr(0, 200);
    c.disconnect();
    kill(other, SIGTERM);
    kill(first, SIGTERM);
    waitExit(other, 5000);
    waitExit(first, 5000);
    EXPECT_EQ(std::string::npos, logs(root).find("cannot listen"));
    const std::string secondLog = logs(second);
    EXPECT_NE(std::string::npos,
              secondLog.find("service console: port " + std::to_string(console) + " of SCANNER_CONSOLE_PORT"));
    EXPECT_NE(std::string::npos,
              secondLog.find("cannot listen on 127.0.0.1 port " + std::to_string(console) + ", no TCP console"));
    std::error_code ec;
    if (!HasFailure())
        std::filesystem::remove_all(second, ec);
}

// The service console with a service password (it listens on every
// address; the test's client comes from the loopback address): a client
// that never gives the password is closed after the prompt's few seconds,
// and whoever logs in next starts at the console's first screen, with
// nothing of the session before (its menu, its line editor).
TEST_F(PemoProgramTest, TheConsolesPasswordPromptGivesUpSoonAndEachLoginStartsAtTheFirstScreen)
{
    const char *const prompt = "Service password: ";
    std::filesystem::create_directories(root + "/opt");
    {
        std::ifstream shipped(PEMO_DEVICE_INI, std::ios::binary);
        std::ofstream(root + "/opt/device.ini")
            << std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>())
            << "[Console]\nListenAddress=0.0.0.0\nPasswordHash=" << consolelogin::makePasswordHash("4711", 1000)
            << "\n";
    }
    int port = -1;
    const pid_t ctrl = startController(port, {consoleEnv(root)});
    ASSERT_GT(ctrl, 0);
    const int console = waitListeningPort(consolePortFileOf(root), ctrl, 60000);
    ASSERT_GT(console, 0) << root << "/out.txt";

    consoletest::TcpClient silent;
    ASSERT_TRUE(silent.connectTo(console));
    std::string text;
    ASSERT_TRUE(silent.readUntilContains(&text, prompt));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(silent.readToEnd(&text, 60)) << "the prompt gave up";
    const auto held = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(std::string(prompt) + "Access denied.\n\r", text.substr(text.find(prompt)));
    EXPECT_LT(held, std::chrono::seconds(20)) << "not the half minute it was";

    // Logs in, goes to the high voltage's line editor and types.
    const auto logIn = [&](consoletest::TcpClient &c) {
        std::string seen;
        EXPECT_TRUE(c.connectTo(console));
        EXPECT_TRUE(c.readUntilContains(&seen, prompt)) << seen;
        EXPECT_TRUE(c.sendText("4711\r"));
        seen.clear();
        EXPECT_TRUE(c.readUntil(&seen, consoletest::screenDone)) << seen;
        return seen;
    };
    const auto key = [](consoletest::TcpClient &c, char k, const std::string &shows) {
        std::string seen;
        EXPECT_TRUE(c.sendText(std::string(1, k)));
        EXPECT_TRUE(c.readUntilContains(&seen, shows)) << k << ": " << seen;
    };
    consoletest::TcpClient first;
    std::string screen = logIn(first);
    EXPECT_NE(std::string::npos, screen.find("\33[0J\33[1;1HHALVIK ")) << screen;
    EXPECT_NE(std::string::npos, screen.find("Menu: Main Menu"));
    key(first, 's', "Scanner Menu");
    key(first, 'v', "New PMT voltage [V]:   \33[K");
    key(first, '9', "9\33[K");
    // It leaves; once the console has closed its side, the next one comes.
    ::shutdown(first.descriptor(), SHUT_WR);
    std::string rest;
    ASSERT_TRUE(first.readToEnd(&rest)) << "the console let the client go";

    consoletest::TcpClient second;
    screen = logIn(second);
    EXPECT_NE(std::string::npos, screen.find("\33[0J\33[1;1HHALVIK ")) << "drawn whole";
    EXPECT_NE(std::string::npos, screen.find("Menu: Main Menu")) << screen;
    EXPECT_NE(std::string::npos, screen.find("Quit  Help  Scanner")) << screen;
    key(second, 's', "Scanner Menu");
    key(second, 'v', "New PMT voltage [V]:   \33[K");
    second.disconnect();
    kill(ctrl, SIGTERM);
    waitExit(ctrl, 5000);
    const std::string log = logs(root);
    EXPECT_NE(std::string::npos, log.find("no service password given in time from 127.0.0.1"));
    EXPECT_EQ(std::string::npos, log.find("4711"));
}

// The demo's road: the real program on the simulation and the client
// pemoscan drive one whole scan over TCP; a plate of the simulation's plate
// script passes and its image set lands on the simulated card.
TEST_F(PemoProgramTest, ClientDrivesAWholeScanOverTcp)
{
    int port = -1;
    const pid_t ctrl = startController(port);
    ASSERT_GT(ctrl, 0);
    const pid_t client = launch({PEMOSCAN_PROGRAM, "TCP:127.0.0.1:" + std::to_string(port), "0x31", "60"},
                                {"PATH=/usr/bin:/bin"}, root + "/client.txt");
    ASSERT_GT(client, 0);
    const int rc = waitExit(client, 70000);
    kill(ctrl, SIGTERM);
    waitExit(ctrl, 5000);
    EXPECT_EQ(0, rc) << "pemoscan's output is in " << root << "/client.txt";
    EXPECT_GE(imageSetsOnCard(root + "/mnt/card"), 1) << "an image set on the card";
    if (HasFailure())
        root.clear(); // keep the files for a look
}

std::string readText(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The shipped mode 0x31 under another id, with one key set to another value
// and the eraser lamp on for a second only.
std::string modeVariant(const std::string &modes, const char *id, const std::string &key, const std::string &value)
{
    const std::string head = "[Mode-{00000031}]";
    const size_t from = modes.find(head);
    const size_t to = modes.find("\n[", from + 1);
    std::string section = modes.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
    section.replace(0, head.size(), std::string("[Mode-{") + id + "}]");
    for (const auto &kv : {std::make_pair(key, value), std::make_pair(std::string("LampOnTime"), std::string("1"))}) {
        const size_t at = section.find("\n" + kv.first + "=");
        const size_t end = section.find('\n', at + 1);
        section.replace(at + 1, end - at - 1, kv.first + "=" + kv.second);
    }
    return "\n" + section;
}

// The image follows the set-up: plates scanned at rising photomultiplier
// voltages give images whose mean rises in the same order; with the laser
// off the plate leaves no image, and pemoscan says so and fails.
TEST_F(PemoProgramTest, ImagesFollowTheVoltageAndAScanWithoutImageFails)
{
    std::string modes = readText(PEMO_MODES);
    ASSERT_NE(std::string::npos, modes.find("[Mode-{00000031}]"));
    const char *const ids[] = {"00000032", "00000033", "00000034"};
    const char *const volts[] = {"780", "820", "850"};
    for (int k = 0; k < 3; ++k)
        modes += modeVariant(modes, ids[k], "PMT_HV", volts[k]);
    modes += modeVariant(modes, "00000035", "Laser", "0");
    std::filesystem::create_directories(root + "/opt");
    std::ofstream(root + "/opt/modes.default", std::ios::binary) << modes;
    // Short plates that follow each other quickly.
    std::string device = readText(PEMO_DEVICE_INI);
    for (const auto &kv : {std::make_pair("PlateDelay=1.0", "PlateDelay=0.2"),
                           std::make_pair("PlateLength=0.04", "PlateLength=0.015")}) {
        const size_t at = device.find(kv.first);
        ASSERT_NE(std::string::npos, at) << kv.first;
        device.replace(at, std::strlen(kv.first), kv.second);
    }
    std::ofstream(root + "/opt/device.ini", std::ios::binary) << device;

    int port = -1;
    const pid_t ctrl = startController(port);
    ASSERT_GT(ctrl, 0);
    const std::string url = "TCP:127.0.0.1:" + std::to_string(port);
    auto scan = [&](const char *mode, int n) {
        const std::string out = root + "/client" + std::to_string(n) + ".txt";
        const pid_t client = launch({PEMOSCAN_PROGRAM, url, std::string("0x") + mode, "60"}, {"PATH=/usr/bin:/bin"},
                                    out);
        return client > 0 ? waitExit(client, 70000) : -1;
    };
    int rc[4];
    for (int k = 0; k < 3; ++k)
        rc[k] = scan(ids[k], k);
    rc[3] = scan("00000035", 3);
    kill(ctrl, SIGTERM);
    waitExit(ctrl, 5000);

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(0, rc[k]) << "pemoscan's output is in " << root << "/client" << k << ".txt";
    EXPECT_NE(0, rc[3]);
    EXPECT_NE(std::string::npos, readText(root + "/client3.txt").find("the session wrote no image"))
        << readText(root + "/client3.txt");
    // The images in the order they were made.
    std::vector<std::string> pngs;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root + "/mnt/card", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("KF", 0) == 0 && name.size() == 12 && e.path().extension() == ".png")
            pngs.push_back(e.path().string());
    }
    std::sort(pngs.begin(), pngs.end());
    ASSERT_EQ(3u, pngs.size());
    double means[3];
    for (int k = 0; k < 3; ++k) {
        const pngcheck::Image png = pngcheck::read(pngs[k]);
        ASSERT_TRUE(png.ok) << pngs[k];
        double sum = 0;
        for (uint16_t v : png.pixels)
            sum += v;
        means[k] = sum / static_cast<double>(png.pixels.size());
    }
    EXPECT_LT(means[0], means[1]);
    EXPECT_LT(means[1], means[2]);
    if (HasFailure())
        root.clear(); // keep the files for a look
}

TEST_F(PemoProgramTest, SimulationWithoutScannerRootIsRefused)
{
    const pid_t pid = launch({VROCTRL_PEMO_PROGRAM, "-sim"}, {"PATH=/usr/bin:/bin"}, root + "/out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(2, waitExit(pid, kProgramWaitMs));
}

} // namespace
