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
#include "programrun.h"

namespace {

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
    EXPECT_GE(imageSetsOnCard(root + "/mnt/card"), 1) << "an image set on the card";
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
