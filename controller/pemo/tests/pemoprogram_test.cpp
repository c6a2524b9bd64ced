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

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dcpclient.h"

namespace {

// A loopback port that is free now.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = -1;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Starts the program with the arguments and environment; its output goes
// to the file.
pid_t launch(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &out)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int in = open("/dev/null", O_RDONLY);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || log < 0)
        _exit(127);
    dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

int waitExit(pid_t pid, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PemoProgramTest : public ::testing::Test
{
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
    std::string root;
};

TEST_F(PemoProgramTest, SimulatedScannerBootsAndServesItsStateOverTcp)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    const pid_t pid = launch({VROCTRL_PEMO_PROGRAM, "-sim"},
                             {"SCANNER_ROOT=" + root, "SCANNER_DCP_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"},
                             root + "/out.txt");
    ASSERT_GT(pid, 0);
    const std::string url = "TCP:127.0.0.1:" + std::to_string(port);
    DCDevice *dev = nullptr;
    int state = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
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
    kill(pid, SIGTERM);
    waitExit(pid, 5000);
    EXPECT_EQ(1, state) << "the scanner reached IDLE on the simulated board";
    struct stat st;
    EXPECT_EQ(0, stat((root + "/opt/device.ini").c_str(), &st)) << "the simulation's settings are installed";
    EXPECT_EQ(0, stat((root + "/mnt/card").c_str(), &st));
}

// The demo's road: the real program on the simulation and the client
// pemoscan drive one whole scan over TCP; a plate of the simulation's plate
// script passes and its image set lands on the simulated card.
TEST_F(PemoProgramTest, ClientDrivesAWholeScanOverTcp)
{
    const int port = freePort();
    ASSERT_GT(port, 0);
    const pid_t ctrl = launch({VROCTRL_PEMO_PROGRAM, "-sim"},
                              {"SCANNER_ROOT=" + root, "SCANNER_DCP_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"},
                              root + "/out.txt");
    ASSERT_GT(ctrl, 0);
    const pid_t client = launch({PEMOSCAN_PROGRAM, "TCP:127.0.0.1:" + std::to_string(port), "0x31", "60"},
                                {"PATH=/usr/bin:/bin"}, root + "/client.txt");
    ASSERT_GT(client, 0);
    const int rc = waitExit(client, 70000);
    kill(ctrl, SIGTERM);
    waitExit(ctrl, 5000);
    EXPECT_EQ(0, rc) << "pemoscan's output is in " << root << "/client.txt";
    int pngs = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root + "/mnt/card", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("KF", 0) == 0 && name.size() == 12 && e.path().extension() == ".png") {
            ++pngs;
            EXPECT_TRUE(std::filesystem::exists(e.path().parent_path() / (e.path().stem().string() + ".json")));
        }
    }
    EXPECT_GE(pngs, 1) << "an image set on the card";
    if (HasFailure())
        root.clear(); // keep the files for a look
}

TEST_F(PemoProgramTest, SimulationWithoutScannerRootIsRefused)
{
    const pid_t pid = launch({VROCTRL_PEMO_PROGRAM, "-sim"}, {"PATH=/usr/bin:/bin"}, root + "/out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(2, waitExit(pid, 10000));
}

} // namespace
