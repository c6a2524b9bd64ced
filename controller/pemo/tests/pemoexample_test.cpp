// The protocol page's example session (docs/examples/session.py, plain
// Python over a socket) against the Pemo build's vroctrl -sim: it connects,
// scans one plate, reads the image's metadata and fetches its PNG file
// through the file-transfer properties; the fetched file is the one on the
// simulated card, byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "programrun.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(PemoExampleSession, ScansAndFetchesTheImageOverTheProtocol)
{
    char pattern[] = "/tmp/pemoexample-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    const std::string fetched = root + "/fetched";
    ASSERT_EQ(0, mkdir(fetched.c_str(), 0755));

    ASSERT_TRUE(plantShippedSettings(root, readFile(PEMO_DEVICE_INI)));
    int port = -1;
    const pid_t ctrl = launchController({VROCTRL_PEMO_PROGRAM, "-sim"}, root, root + "/out.txt", &port);
    ASSERT_GT(ctrl, 0);
    ASSERT_GT(port, 0) << readFile(root + "/out.txt");
    const pid_t client = launch(
        {"/usr/bin/env", "python3", EXAMPLE_SESSION, "127.0.0.1:" + std::to_string(port), fetched},
        {"PATH=/usr/bin:/bin"}, root + "/session.txt");
    ASSERT_GT(client, 0);
    const int rc = waitExit(client, 120000);
    kill(ctrl, SIGTERM);
    waitExit(ctrl, 5000);

    const std::string said = readFile(root + "/session.txt");
    EXPECT_EQ(0, rc) << said;
    EXPECT_NE(std::string::npos, said.find("session done")) << said;
    const std::string card = root + "/mnt/card/PM000815/KF000000.png";
    const std::string copy = fetched + "/KF000000.png";
    ASSERT_TRUE(std::filesystem::exists(copy)) << said;
    const std::string original = readFile(card);
    EXPECT_GT(original.size(), 1000u);
    EXPECT_TRUE(original == readFile(copy)) << "the fetched file is the card's";

    if (!HasFailure()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
}

} // namespace
