// What docs/protocol.md tells a PC programmer, tried against the Pemo
// build's vroctrl -sim as such a client meets it: every status code that an
// exchange answers is listed for that exchange on the page (its table
// "Status codes by exchange" is read here), and the page's statements on
// descriptors, names, the two streams and a Start that a StopRequest
// follows at once hold.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dcptypes.h"
#include "programrun.h"
#include "protocolclient.h"

using dezureva::test::DcpClient;
using dezureva::test::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 1;
constexpr int kConnected = 2;
constexpr int kCaptureIdle = 6;
const char* const kPanel = "127.0.0.1";
const char* const kPc = "127.0.0.2";
const char* const kStranger = "127.0.0.3";

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The page's table "Status codes by exchange": for each exchange (its first
// cell without the backticks) the codes of its rows.
std::map<std::string, std::set<int>> listedCodes(const std::string& page)
{
    std::map<std::string, std::set<int>> out;
    std::istringstream in(page);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Status codes by exchange";
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream row(line.substr(1));
        while (std::getline(row, cell, '|'))
            cells.push_back(trim(cell));
        if (cells.size() < 3 || cells[0] == "exchange" || cells[0].rfind("---", 0) == 0)
            continue;
        std::string exchange;
        for (char c : cells[0])
            if (c != '`')
                exchange += c;
        std::istringstream codes(cells[1]);
        for (std::string code; std::getline(codes, code, ',');)
            out[exchange].insert(std::stoi(trim(code)));
    }
    return out;
}

class ProtocolPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/protocolpage-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        ASSERT_TRUE(plantShippedSettings(root, readFile(PEMO_DEVICE_INI)));
        ctrl = launchController({VROCTRL_PEMO_PROGRAM, "-sim"}, root, root + "/out.txt", &port);
        ASSERT_GT(ctrl, 0);
        ASSERT_GT(port, 0) << readFile(root + "/out.txt");
        url = "TCP:127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(dezureva::test::waitForSystemState(url, kIdle, 60000)) << readFile(root + "/out.txt");
        DcpClient c(url);
        ASSERT_TRUE(c.connected());
        for (dctoken t : c.children(0))
            tokens[c.name(t)] = t;
        ASSERT_GT(tokens.size(), 90u);
    }
    void TearDown() override
    {
        if (ctrl > 0) {
            kill(ctrl, SIGTERM);
            waitExit(ctrl, 10000);
        }
        std::error_code ec;
        if (!HasFailure())
            std::filesystem::remove_all(root, ec);
    }

    dctoken tok(const std::string& name)
    {
        const auto it = tokens.find(name);
        return it == tokens.end() ? DC_TOKEN_NONE : it->second;
    }
    bool waitForState(RawClient& c, int s, int timeoutMs = kProgramWaitMs)
    {
        for (const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs); Clock::now() < until;) {
            int32_t state = -1;
            if (c.getInt(tok("SystemState"), &state) == 0 && state == s)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string root;
    std::string url;
    int port = -1;
    pid_t ctrl = -1;
    std::map<std::string, dctoken> tokens;
};

TEST_F(ProtocolPageTest, EveryCodeAnExchangeAnswersIsListedForItOnThePage)
{
    const auto listed = listedCodes(readFile(PROTOCOL_PAGE));
    ASSERT_FALSE(listed.empty()) << "docs/protocol.md has no table \"Status codes by exchange\"";

    // What the controller answered, exchange by exchange, and in which step.
    std::map<std::string, std::map<int, std::string>> met;
    std::string step;
    const auto seen = [&](const std::string& exchange, int code) {
        met[exchange].emplace(code, step);
        return code;
    };

    RawClient panel(port, kPanel);
    RawClient pc(port, kPc);
    RawClient stranger(port, kStranger);
    ASSERT_TRUE(panel.ok() && pc.ok() && stranger.ok());
    Bytes block;
    const Bytes some(16, 'x');

    // File transfer while nobody is connected: the panel.
    step = "the panel reads device.ini";
    seen("FileName", panel.setText(tok("FileName"), "/opt/device.ini"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 0));
    seen("FileSize", panel.request(hdr(PP_GET, 0, tok("FileSize"), 4, 0)));
    seen("FileData read", panel.getBytes(tok("FileData"), &block, 0));
    seen("FileData read", panel.getBytes(tok("FileData"), &block, 4096));
    seen("FileData write", panel.setBytes(tok("FileData"), some));
    seen("FileClose", panel.command(tok("FileClose")));
    step = "nothing open";
    seen("FileClose", panel.command(tok("FileClose")));
    seen("FileData read", panel.getBytes(tok("FileData"), &block, 4096));
    seen("FileData write", panel.setBytes(tok("FileData"), some));
    step = "a name too long";
    seen("FileName", panel.setText(tok("FileName"), "/tmp/" + std::string(600, 'a')));
    step = "a place no client reaches";
    seen("FileName", panel.setText(tok("FileName"), "/etc/shadow"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 0));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 1));
    seen("FileSize", panel.request(hdr(PP_GET, 0, tok("FileSize"), 4, 0)));
    step = "a missing file in an allowed place";
    seen("FileName", panel.setText(tok("FileName"), "/mnt/card/none.png"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 0));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 3));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 2));
    seen("FileSize", panel.request(hdr(PP_GET, 0, tok("FileSize"), 4, 0)));
    step = "FileOpen given a text";
    seen("FileOpen", panel.setText(tok("FileOpen"), "0"));
    step = "an unsigned script run";
    seen("FileName", panel.setText(tok("FileName"), "/tmp/run.sh"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 1));
    seen("FileData write", panel.setBytes(tok("FileData"), Bytes{'e', 'x', 'i', 't', '\n'}));
    seen("FileClose", panel.command(tok("FileClose")));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 2));
    step = "a bad network.conf";
    seen("FileName", panel.setText(tok("FileName"), "/etc/network.conf"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 1));
    seen("FileData write", panel.setBytes(tok("FileData"), Bytes{'r', 'm', ' ', '-', 'r', '\n'}));
    seen("FileData read", panel.getBytes(tok("FileData"), &block, 4096));
    seen("FileClose", panel.command(tok("FileClose")));
    step = "a file larger than its place takes";
    {
        // In slices, as the client library sends a long value.
        DcpClient sliced(url);
        ASSERT_TRUE(sliced.connected());
        seen("FileName", sliced.setText("FileName", "/opt/message"));
        seen("FileOpen", sliced.command("FileOpen", 1));
        seen("FileData write", sliced.setBytes(sliced.token("FileData"), std::vector<uint8_t>((1u << 20) + 1, 'm')));
        seen("FileClose", sliced.command("FileClose"));
    }

    // The session while nobody is connected.
    step = "the panel, nobody connected";
    seen("Start", panel.command(tok("Start")));
    seen("StopRequest", panel.command(tok("StopRequest")));
    seen("Stop", panel.command(tok("Stop")));
    seen("Disconnect", panel.command(tok("Disconnect")));
    seen("Mode", panel.setInt(tok("Mode"), 0x12345));
    seen("Mode", panel.setText(tok("Mode"), "49"));
    step = "a stranger, nobody connected";
    seen("other writes", stranger.setInt(tok("Verbosity"), 5));
    seen("other writes", stranger.setInt(tok("SystemState"), 1));
    seen("Mode", stranger.setInt(tok("Mode"), 0x31));
    seen("FileName", stranger.setText(tok("FileName"), "/opt/log/vro.log"));
    seen("FileOpen", stranger.setInt(tok("FileOpen"), 0));
    seen("FileData read", stranger.getBytes(tok("FileData"), &block, 4096));
    seen("FileName", stranger.setText(tok("FileName"), "/opt/log/none.log"));
    seen("FileOpen", stranger.setInt(tok("FileOpen"), 0));
    seen("FileName", stranger.setText(tok("FileName"), "/tmp/s.txt"));
    seen("FileOpen", stranger.setInt(tok("FileOpen"), 1));

    // A PC connects and scans; the others meet it.
    step = "a PC connects";
    ASSERT_EQ(0, seen("Connect", pc.command(tok("Connect"))));
    ASSERT_TRUE(waitForState(pc, kConnected));
    step = "others while a PC is connected";
    seen("Connect", stranger.command(tok("Connect")));
    seen("Connect", panel.command(tok("Connect")));
    seen("Start", stranger.command(tok("Start")));
    seen("StopRequest", panel.command(tok("StopRequest")));
    seen("Stop", stranger.command(tok("Stop")));
    seen("Disconnect", stranger.command(tok("Disconnect")));
    seen("Mode", panel.setInt(tok("Mode"), 0x31));
    seen("other writes", stranger.setInt(tok("CreateImage"), 1));
    seen("FileName", panel.setText(tok("FileName"), "/tmp/p.txt"));
    seen("FileOpen", panel.setInt(tok("FileOpen"), 1));
    step = "the PC's scan";
    seen("Start", pc.command(tok("Start")));
    ASSERT_EQ(0, pc.setInt(tok("CreateImage"), 1));
    seen("Mode", pc.setInt(tok("Mode"), 0x31));
    seen("Start", pc.command(tok("Start")));
    seen("Start", pc.command(tok("Start")));
    ASSERT_TRUE(waitForState(pc, kCaptureIdle));
    seen("Start", pc.command(tok("Start")));
    seen("Connect", pc.command(tok("Connect")));
    step = "a disconnect while the scan runs";
    seen("Disconnect", pc.command(tok("Disconnect")));
    ASSERT_TRUE(waitForState(pc, kIdle));
    step = "a PC connects and stops at once";
    ASSERT_EQ(0, seen("Connect", pc.command(tok("Connect"))));
    ASSERT_TRUE(waitForState(pc, kConnected));
    seen("Mode", pc.setInt(tok("Mode"), 0x31));
    seen("Start", pc.command(tok("Start")));
    seen("StopRequest", pc.command(tok("StopRequest")));
    seen("StopRequest", pc.command(tok("StopRequest")));
    seen("Stop", pc.command(tok("Stop")));
    seen("Disconnect", pc.command(tok("Disconnect")));
    seen("Disconnect", pc.command(tok("Disconnect")));

    for (const auto& exchange : met) {
        const auto it = listed.find(exchange.first);
        ASSERT_NE(listed.end(), it) << "the page lists no codes for " << exchange.first;
        for (const auto& code : exchange.second)
            EXPECT_EQ(1u, it->second.count(code.first)) << exchange.first << " answered " << code.first << " ("
                                                        << code.second << "), which the page does not list for it";
    }
    // A refused request answered nothing but a status: the connections are
    // still in step.
    int32_t state = -1;
    EXPECT_EQ(0, stranger.getInt(tok("SystemState"), &state));
    EXPECT_EQ(0, panel.getInt(tok("SystemState"), &state));
}

TEST_F(ProtocolPageTest, DescriptorsNamesStreamsAndAStartStoppedAtOnceAreAsThePageSays)
{
    DcpClient c(url);
    ASSERT_TRUE(c.connected());
    // A descriptor's size: a text the controller holds itself is its length
    // with the NUL; a value a handler makes has no size before it is read.
    DCValue d{};
    ASSERT_EQ(0, c.describe(c.token("Version"), &d));
    std::string version;
    ASSERT_EQ(0, c.getText("Version", &version));
    EXPECT_EQ(version.size() + 1, d.len);
    for (const char* handled : {"SystemState", "ModeList", "FileData", "ImageList"}) {
        DCValue h{};
        ASSERT_EQ(0, c.describe(c.token(handled), &h)) << handled;
        EXPECT_EQ(0u, h.len) << handled;
    }
    DCValue file{};
    ASSERT_EQ(0, c.describe(c.token("File"), &file));
    EXPECT_EQ(9, file.type & 0xFF) << "File is a node (type 9)";

    // Names: "File.test" reaches the member, "test" alone does not; the
    // length field may count the closing NUL or not.
    RawClient raw(port, kPanel);
    ASSERT_TRUE(raw.ok());
    const auto name = [&](const std::string& n, bool withNul) {
        Bytes payload(n.begin(), n.end());
        if (withNul)
            payload.push_back(0);
        return raw.request(hdr(PP_NAME, 0, static_cast<uint32_t>(payload.size()) << 16, 0, 0) + payload);
    };
    EXPECT_EQ(0, name("File.test", true));
    EXPECT_EQ(DCERR_PROPERTY_UNKNOWN, name("test", true));
    EXPECT_EQ(0, name("Version", true));
    EXPECT_EQ(0, name("Version", false));

    // A Start that a StopRequest follows before the main loop took it: both
    // answer 0, the state never leaves 2 and the session has no image.
    RawClient pc(port, kPc);
    ASSERT_TRUE(pc.ok());
    ASSERT_EQ(0, pc.command(tok("Connect")));
    ASSERT_TRUE(waitForState(pc, kConnected));
    ASSERT_EQ(0, pc.setInt(tok("CreateImage"), 1));
    ASSERT_EQ(0, pc.setInt(tok("Mode"), 0x31));
    // Both in one write: between two requests of their own the main loop
    // (every 10 ms) may well take the Start on a busy machine.
    EXPECT_EQ((std::vector<int>{0, 0}),
              pc.requests({RawClient::commandPacket(tok("Start")), RawClient::commandPacket(tok("StopRequest"))}));
    // The main loop runs every 10 ms: 300 reads span many of its passes.
    for (int i = 0; i < 300; ++i) {
        int32_t state = -1;
        ASSERT_EQ(0, pc.getInt(tok("SystemState"), &state));
        ASSERT_EQ(kConnected, state) << "read " << i;
    }

    // The two streams of one plate: the raw stream only with PollingOnly 1
    // (and CreateImage 0); preview lines of PreviewLength pixels, two bytes
    // a pixel above a PreviewScale of 8.
    ASSERT_EQ(0, pc.setInt(tok("CreateImage"), 0));
    ASSERT_EQ(0, pc.setInt(tok("PollingOnly"), 1));
    ASSERT_EQ(0, pc.setInt(tok("PreviewLength"), 100));
    ASSERT_EQ(0, pc.setInt(tok("PreviewHeight"), 50));
    ASSERT_EQ(0, pc.setInt(tok("PreviewScale"), 16));
    ASSERT_EQ(0, pc.command(tok("Start")));
    Bytes raw0, block;
    size_t previewBytes = 0;
    bool passed = false;
    int32_t state = -1;
    for (const auto until = Clock::now() + std::chrono::seconds(90); Clock::now() < until;) {
        ASSERT_EQ(0, pc.getInt(tok("SystemState"), &state));
        passed = passed || state == 4;
        ASSERT_EQ(0, pc.getBytes(tok("ImageData"), &block, 1u << 20));
        raw0.insert(raw0.end(), block.begin(), block.end());
        ASSERT_EQ(0, pc.getBytes(tok("PreviewData"), &block, 200 * 50 + 1));
        EXPECT_EQ(0u, block.size() % 200) << "whole lines of 100 pixels, 2 bytes each";
        previewBytes += block.size();
        if (passed && state == kCaptureIdle && block.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(passed && state == kCaptureIdle);
    EXPECT_GT(previewBytes, 0u);
    ASSERT_GT(raw0.size(), 4u);
    // The raw stream opens with the configuration block: 0xFFFC, its even
    // length, then the image-find configuration text.
    EXPECT_EQ(0xFC, raw0[0]);
    EXPECT_EQ(0xFF, raw0[1]);
    const size_t n = raw0[2] | (raw0[3] << 8);
    EXPECT_EQ(0u, n % 2);
    ASSERT_GT(raw0.size(), 4 + n);
    EXPECT_EQ("[Mode]", std::string(raw0.begin() + 4, raw0.begin() + 10));
    ASSERT_EQ(0, pc.command(tok("StopRequest")));
    ASSERT_TRUE(waitForState(pc, kConnected));
    ASSERT_EQ(0, pc.command(tok("Disconnect")));
}

} // namespace
