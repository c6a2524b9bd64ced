// Who may change the Pemo build's vroctrl -sim, tried as a client on the
// network would: the device's own panel connects from 127.0.0.1, a network
// host from 127.0.0.2 (the rest of the loopback range counts as the
// network). Nobody but the connected client, or the panel while nobody is
// connected, changes the scanner; the settings that decide who reaches the
// device change only from the panel; each connection reads its own files and
// selections; no client file is reached through a link; no patient name
// reaches a log; a flood of connections leaves the panel and the connected
// client their places; uploads are bounded; a whole update runs the
// simulation's update script only for a package signed with its key.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "consolelogin.h"
#include "dcptypes.h"
#include "packagetestkit.h"
#include "pemoviewctrl.h"
#include "programrun.h"
#include "protocolclient.h"

using dezureva::test::DcpClient;
using dezureva::test::RawClient;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 1;
constexpr int kConnected = 2;
constexpr int kCapturing = 4;
constexpr int kCaptureIdle = 6;
constexpr int kRefused = DCERR_PROPERTY_ACCESS;
const char* const kNetworkHost = "127.0.0.2";

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A network host's address of this test process (tests of other processes
// on the machine take others): while it is the connected client, the
// controller sends its log there.
std::string ownNetworkHost()
{
    const int pid = static_cast<int>(getpid());
    return "127.49." + std::to_string((pid >> 8) & 255) + "." + std::to_string((pid & 127) + 2);
}

// The log receiver of a network host: the datagrams sent to its UDP port
// 514 while it lives.
class LogReceiver {
public:
    explicit LogReceiver(const std::string& host)
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(514);
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
        timeval tv{0, 50000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        bound = true;
        thread = std::thread([this] {
            char buf[4096];
            while (!stop) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n > 0) {
                    std::lock_guard<std::mutex> g(lock);
                    received.append(buf, static_cast<size_t>(n)).append("\n");
                }
            }
        });
    }
    ~LogReceiver()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            close(fd);
    }
    bool ok() const { return bound; }
    std::string text()
    {
        std::lock_guard<std::mutex> g(lock);
        return received;
    }
    // Waits until the text holds what (the datagrams come a moment later;
    // the time only bounds a controller that never sends it).
    bool waitFor(const std::string& what)
    {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramWaitMs);
             std::chrono::steady_clock::now() < until;) {
            if (text().find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    int fd = -1;
    bool bound = false;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex lock;
    std::string received;
};

bool isLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pemoaccess-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        char other[] = "/tmp/pemoaccess-outside-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(other));
        outside = other;
        plantSettings();
        if (!shippedSettings().empty()) {
            ASSERT_TRUE(plantShippedSettings(root, shippedSettings()));
        }
        ctrl = launchController({program(), "-sim"}, root, root + "/out.txt", &port);
        ASSERT_GT(ctrl, 0);
        ASSERT_GT(port, 0) << "the controller's output is in " << root << "/out.txt";
        url = "TCP:127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(waitForState(kIdle, 60000)) << "the controller's output is in " << root << "/out.txt";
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
        std::filesystem::remove_all(outside, ec);
        if (!HasFailure())
            std::filesystem::remove_all(root, ec);
    }
    // Settings written before the controller starts (it installs the
    // shipped ones when there are none).
    virtual void plantSettings() {}
    virtual const char* program() const { return VROCTRL_PEMO_PROGRAM; }
    // The build's settings, planted with short simulated times where the
    // test planted none (empty: the program installs its own).
    virtual std::string shippedSettings() const { return kPemoDeviceIni; }

    dctoken tok(const std::string& name)
    {
        const auto it = tokens.find(name);
        return it == tokens.end() ? DC_TOKEN_NONE : it->second;
    }

    // The time only bounds a controller that never reaches the state.
    bool waitForState(int s, int timeoutMs = kProgramWaitMs)
    {
        return dezureva::test::waitForSystemState(url, s, timeoutMs);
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

    // Every log file below the root, with its name.
    std::map<std::string, std::string> logFiles()
    {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/opt/log", ec))
            if (e.is_regular_file())
                out[e.path().string()] = readFile(e.path().string());
        return out;
    }
    std::string logText()
    {
        std::string all;
        for (const auto& f : logFiles())
            all += f.second;
        return all;
    }

    // The first block of the transfer file, or the code.
    static int readBlock(DcpClient& c, uint32_t room, std::string* out)
    {
        std::vector<uint8_t> block;
        const int r = c.getBytes(c.token("FileData"), &block, room);
        out->assign(block.begin(), block.end());
        return r;
    }
    static int readWhole(DcpClient& c, const std::string& fixed, std::string* out)
    {
        out->clear();
        int r = c.setText("FileName", fixed);
        if (r == 0)
            r = c.command("FileOpen", 0);
        if (r != 0)
            return r;
        for (std::string block; (r = readBlock(c, 65536, &block)) == 0 && !block.empty();)
            *out += block;
        c.command("FileClose");
        return r;
    }

    std::string root;
    std::string outside;
    std::string url;
    int port = -1;
    pid_t ctrl = -1;
    std::map<std::string, dctoken> tokens;
};

TEST_F(AccessTest, WhileNobodyIsConnectedOnlyThePanelChangesAndAccessSettingsStayWithIt)
{
    const std::string ini = root + "/opt/device.ini";
    const std::string shipped = readFile(ini);
    ASSERT_FALSE(shipped.empty());

    // Without Connect a network host changes nothing, but reads.
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    RawClient net(port, host.c_str());
    ASSERT_TRUE(net.ok());
    const std::string hostile = "[Console]\nListenAddress=0.0.0.0\nPasswordHash=pbkdf2-sha256$1000$00$00\n"
                                "[Update]\nPublicKey=/tmp/mallory.pem\n[Storage]\nPath=/opt\n";
    EXPECT_EQ(kRefused, net.setText(tok("DeviceConfig"), hostile));
    EXPECT_EQ(kRefused, net.setText(tok("DeviceConfig"), "[UserSettings]\nMaintenanceInterval=4321\n"));
    EXPECT_EQ(kRefused, net.setInt(tok("Mode"), 0x31));
    EXPECT_EQ(kRefused, net.setText(tok("UserId"), "Mallory^Wrong"));
    EXPECT_EQ(shipped, readFile(ini));
    int32_t state = -1;
    ASSERT_EQ(0, net.getInt(tok("SystemState"), &state));
    EXPECT_EQ(kIdle, state);
    EXPECT_NE(std::string::npos, logText().find("DeviceConfig refused for " + host));

    // Connected, it changes the settings, but never who reaches the device
    // or where its files are: such a text is refused whole.
    ASSERT_EQ(0, net.command(tok("Connect")));
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"[UserSettings]\nMaintenanceInterval=4321\n", 0},
        {"[UserSettings]\nMaintenanceInterval=1234\n[Console]\nListenAddress=0.0.0.0\n", kRefused},
        {"[console]\nport=2099\n", kRefused},
        {"[Update]\nPublicKey=/tmp/mallory.pem\n", kRefused},
        {"[Storage]\nPath=/mnt/other\n", kRefused},
        {"[Storage]\nMonitorPoint=/sys/block/mmcblk0\n", kRefused},
        {"[Log]\nLogDestination=192.168.1.66\n", kRefused},
        // Access settings as they stand pass with the rest.
        {"[Storage]\nPath=/mnt/card\nTempPath=/mnt/SD1/\n[UserSettings]\nMaintenanceInterval=4322\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, net.setText(tok("DeviceConfig"), c.text)) << c.text;
    const std::string merged = readFile(ini);
    EXPECT_NE(std::string::npos, merged.find("MaintenanceInterval=4322"));
    for (const char* absent : {"1234", "0.0.0.0", "2099", "mallory", "/mnt/other", "mmcblk0\n", "192.168.1.66"})
        EXPECT_EQ(std::string::npos, merged.find(absent)) << absent;
    // While it is connected the log goes to it.
    EXPECT_TRUE(receiver.waitFor("refused, [Console] ListenAddress changes only from the panel"));
    ASSERT_EQ(0, net.command(tok("Disconnect")));
    ASSERT_TRUE(waitForState(net, kIdle));

    // The panel sets them; a storage folder outside the storage mounts is
    // refused even from it.
    DcpClient panel(url);
    EXPECT_EQ(0, panel.setText("DeviceConfig", "[Console]\nPort=2099\n"));
    EXPECT_NE(0, panel.setText("DeviceConfig", "[Storage]\nPath=/opt\n"));
    EXPECT_NE(0, panel.setText("DeviceConfig", "[Storage]\nMonitorPoint=/opt/message\n"));
    const std::string after = readFile(ini);
    EXPECT_NE(std::string::npos, after.find("Port=2099"));
    EXPECT_EQ(std::string::npos, after.find("Path=/opt"));
    EXPECT_EQ(std::string::npos, after.find("MonitorPoint=/opt"));
}

// The settings file itself names folders outside their places.
class PlantedSettingsTest : public AccessTest {
protected:
    void plantSettings() override
    {
        std::string ini = withSetting(kPemoDeviceIni, "Path", "/opt");
        ini = withSetting(withSetting(ini, "TempPath", "/etc"), "MonitorPoint", "/opt/device.ini");
        writeFile(root + "/opt/device.ini", ini);
    }
};

TEST_F(PlantedSettingsTest, StorageFoldersOutsideTheStorageMountsAreNotTakenFromTheFile)
{
    const std::string log = logText();
    for (const char* line : {"[Storage] Path=/opt is not", "[Storage] TempPath=/etc is not",
                             "[Storage] MonitorPoint=/opt/device.ini is not"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    DcpClient panel(url);
    std::string storage;
    ASSERT_EQ(0, panel.getText("StoragePath", &storage));
    EXPECT_EQ("/mnt/card", storage) << "the default storage folder is used";
}

// The service console's password hash is in the settings file: only the
// panel reads it, whatever the path; every other host gets the rest of the
// settings as they stand.
class ConsolePasswordTest : public AccessTest {
protected:
    void plantSettings() override
    {
        // (No TCP console: the hash is only stored here.)
        writeFile(root + "/opt/device.ini", std::string(kPemoDeviceIni) + "[Console]\nPort=0\nPasswordHash=" + hash +
                                                "\n; PasswordHash=" + oldHash +
                                                "\n[Components]\nBoard=7\nOldPassword=" + oldHash + "\n");
    }
    // Lines of the text that name the hash or hold one.
    static std::string withoutHashLines(const std::string& text)
    {
        std::istringstream in(text);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.find("PasswordHash") == std::string::npos && line.find("pbkdf2") == std::string::npos)
                out += line + "\n";
        return out;
    }
    static bool holdsAHash(const std::string& text)
    {
        return text.find("pbkdf2") != std::string::npos || text.find("PasswordHash") != std::string::npos;
    }
    const std::string hash = consolelogin::makePasswordHash("4711", 1000);
    const std::string oldHash = consolelogin::makePasswordHash("0815", 1000);
};

TEST_F(ConsolePasswordTest, NoHostButThePanelReadsTheConsolesPasswordHash)
{
    const std::string file = readFile(root + "/opt/device.ini");
    ASSERT_NE(std::string::npos, file.find(hash));
    DcpClient panel(url);
    ASSERT_EQ(0, panel.setInt("Verbosity", 9)) << "every log line there is";
    std::string full;
    ASSERT_EQ(0, panel.getText("DeviceConfig", &full));
    EXPECT_NE(std::string::npos, full.find("PasswordHash=" + hash));
    std::string whole;
    ASSERT_EQ(0, readWhole(panel, "/opt/device.ini", &whole));
    EXPECT_EQ(file, whole);

    // A stranger, and then the connected client, read all but the hash.
    RawClient net(port, kNetworkHost);
    ASSERT_TRUE(net.ok());
    const auto readsOfTheHost = [&](const char* who) {
        SCOPED_TRACE(who);
        std::string config;
        ASSERT_EQ(0, net.getText(tok("DeviceConfig"), &config));
        EXPECT_FALSE(holdsAHash(config)) << config;
        EXPECT_EQ(withoutHashLines(full), config);
        ASSERT_EQ(0, net.setText(tok("FileName"), "/opt/device.ini"));
        int32_t size = -1;
        ASSERT_EQ(0, net.getInt(tok("FileSize"), &size));
        ASSERT_EQ(0, net.command(tok("FileOpen")));
        std::string fetched;
        for (Bytes block; net.getBytes(tok("FileData"), &block, 1000) == 0 && !block.empty();)
            fetched.append(block.begin(), block.end());
        EXPECT_EQ(0, net.command(tok("FileClose")));
        EXPECT_EQ(withoutHashLines(file), fetched);
        EXPECT_EQ(static_cast<int32_t>(fetched.size()), size) << "the size of what it reads";
        std::string report;
        ASSERT_EQ(0, net.getText(tok("Report"), &report));
        EXPECT_FALSE(holdsAHash(report));
    };
    readsOfTheHost("stranger");
    ASSERT_EQ(0, net.command(tok("Connect")));
    ASSERT_TRUE(waitForState(net, kConnected));
    readsOfTheHost("connected client");
    // The settings it read go back as they are, with a change: the hash
    // stays in the file.
    std::string config;
    ASSERT_EQ(0, net.getText(tok("DeviceConfig"), &config));
    EXPECT_EQ(0, net.setText(tok("DeviceConfig"), withSetting(config, "MaintenanceInterval", "4321")));
    EXPECT_NE(std::string::npos, readFile(root + "/opt/device.ini").find("PasswordHash=" + hash));
    EXPECT_NE(std::string::npos, readFile(root + "/opt/device.ini").find("MaintenanceInterval=4321"));
    ASSERT_EQ(0, net.command(tok("Disconnect")));
    ASSERT_TRUE(waitForState(net, kIdle));

    // The panel sets a new one; no log line shows a hash.
    const std::string next = consolelogin::makePasswordHash("1234", 1000);
    ASSERT_EQ(0, panel.setText("DeviceConfig", "[Console]\nPasswordHash=" + next + "\n"));
    EXPECT_NE(std::string::npos, readFile(root + "/opt/device.ini").find("PasswordHash=" + next));
    std::string report;
    ASSERT_EQ(0, panel.getText("Report", &report));
    EXPECT_FALSE(holdsAHash(report));
    EXPECT_NE(std::string::npos, report.find("Board=7")) << "the report's copy of the components";
    ASSERT_FALSE(logFiles().empty());
    for (const auto& f : logFiles())
        EXPECT_FALSE(holdsAHash(f.second)) << f.first;
}

TEST_F(AccessTest, AnotherAddressNeitherChangesNorSeesTheConnectedClientsSession)
{
    // Every property a client may set. Open: each connection has its own
    // state behind it, or its handler decides (connecting, the scan-job
    // list, opening a file to read); every other one is the connected
    // client's (a block written to a file too).
    struct Entry {
        const char* name;
        int type;
        bool open;
    };
    const Entry table[] = {
        {"ActionQualifier", DC_INT, false},
        {"AppId", DC_STRING, false},
        {"BeamDeflectorTimeout", DC_INT, false},
        {"Connect", DC_COMMAND, true},
        {"CreateImage", DC_INT, false},
        {"DemoMode", DC_INT, false},
        {"DeviceConfig", DC_STRING, false},
        {"DiagAction", DC_STRING, false},
        {"Disconnect", DC_COMMAND, false},
        {"DisplayText", DC_STRING, false},
        {"Erasor", DC_INT, false},
        {"ExtHeader", DC_BUFFER, false},
        {"FileClose", DC_COMMAND, true},
        {"FileData", DC_BUFFER, false},
        {"FileName", DC_STRING, true},
        {"FileOpen", DC_COMMAND, true},
        {"FuPerform", DC_STRING, false},
        {"FuSendFile", DC_STRING, false},
        {"GuiVersion", DC_STRING, false},
        {"ImageId", DC_STRING, false},
        {"ImageMetaData", DC_STRING, false},
        {"ImmediateSystemDate", DC_INT, false},
        {"Language", DC_STRING, false},
        {"Mode", DC_INT, false},
        {"ModeList", DC_STRING, false},
        {"ModeRemove", DC_INT, false},
        {"PMT_HV", DC_FLOAT, false},
        {"PmtVoltage", DC_INT, false},
        {"PollingOnly", DC_INT, false},
        {"PreviewHeight", DC_INT, false},
        {"PreviewLength", DC_INT, false},
        {"PreviewMirrored", DC_INT, false},
        {"PreviewScale", DC_INT, false},
        {"RfidData", DC_STRING, false},
        {"SaImageMetaData", DC_STRING, false},
        {"SaImageRemove", DC_COMMAND, false},
        {"SaSelectImage", DC_INT, true},
        {"ServiceHintEnabled", DC_INT, false},
        {"ServiceInterval", DC_INT, false},
        {"SmActiveJob", DC_STRING, false},
        {"SmEnabled", DC_INT, false},
        {"SmJobAdd", DC_STRING, true},
        {"SmJobRemove", DC_STRING, true},
        {"SmJobState", DC_STRING, true},
        {"Start", DC_COMMAND, false},
        {"StatisticCounter", DC_INT, false},
        {"Stop", DC_COMMAND, false},
        {"StopRequest", DC_COMMAND, false},
        {"SystemDate", DC_STRING, false},
        {"UserId", DC_STRING, false},
        {"Verbosity", DC_INT, false},
        {"WatchdogEnable", DC_INT, false},
        {"objPropSelect", DC_INT, true},
        {"objPropSelectByName", DC_STRING, true},
        {"objProperty", DC_INT, false},
        {"objSelect", DC_INT, true},
    };
    RawClient net(port, kNetworkHost);
    ASSERT_TRUE(net.ok());
    const auto tryAll = [&](bool connectToo) {
        for (const Entry& e : table) {
            if (!connectToo && std::string(e.name) == "Connect")
                continue;
            SCOPED_TRACE(e.name);
            const dctoken t = tok(e.name);
            ASSERT_NE(DC_TOKEN_NONE, t);
            int r;
            switch (e.type) {
            case DC_INT:
                r = net.setInt(t, 77);
                break;
            case DC_FLOAT:
                r = net.setFloat(t, 77.0f);
                break;
            case DC_STRING:
                r = net.setText(t, "Mallory^Wrong");
                break;
            case DC_BUFFER:
                r = net.setBytes(t, Bytes{'M', 'a', 'l'});
                break;
            default:
                r = net.command(t);
                break;
            }
            if (e.open)
                EXPECT_NE(kRefused, r);
            else
                EXPECT_EQ(kRefused, r);
        }
    };
    // Nobody connected: the network host must connect first.
    tryAll(false);

    // The panel's client connects and sets up its session: every session
    // write of its own passes.
    DcpClient owner(url);
    ASSERT_EQ(0, owner.command("Connect"));
    ASSERT_TRUE(waitForState(kConnected));
    ASSERT_EQ(0, owner.setText("UserId", "Owner"));
    ASSERT_EQ(0, owner.setText("AppId", "OwnerApp"));
    ASSERT_EQ(0, owner.setText("ImageId", "Image-1"));
    ASSERT_EQ(0, owner.setText("ImageMetaData", R"({"Patient":{"Name":"Alice"}})"));
    ASSERT_EQ(0, owner.setBytes(owner.token("ExtHeader"), {1, 2, 3}));
    ASSERT_EQ(0, owner.setInt("CreateImage", 1));
    ASSERT_EQ(0, owner.setInt("ActionQualifier", 3));
    ASSERT_EQ(0, owner.setInt("Mode", 0x31));
    ASSERT_EQ(0, owner.setInt("ImmediateSystemDate", 0));
    for (const char* preview : {"PreviewHeight", "PreviewLength", "PreviewMirrored", "PreviewScale"})
        EXPECT_NE(kRefused, owner.setInt(preview, 8)) << preview;
    EXPECT_NE(kRefused, owner.setText("SmActiveJob", "job-1"));
    ASSERT_EQ(0, owner.setInt("objSelect", 0));
    ASSERT_EQ(0, owner.setText("FileName", "/opt/device.ini"));

    const auto session = [&] {
        std::map<std::string, std::string> s;
        for (const char* name : {"UserId", "AppId", "ImageId", "ImageMetaData", "Language", "GuiVersion",
                                 "DeviceConfig", "ModeList", "FileName", "SmActiveJob"}) {
            std::string text;
            const int r = owner.getText(name, &text);
            s[name] = std::to_string(r) + ":" + text;
        }
        std::vector<uint8_t> header;
        s["ExtHeader"] = std::to_string(owner.getBytes(owner.token("ExtHeader"), &header, 256)) + ":" +
                         std::string(header.begin(), header.end());
        for (const char* name :
             {"CreateImage", "ActionQualifier", "Mode", "PollingOnly", "WatchdogEnable", "Verbosity", "SmEnabled",
              "ServiceInterval", "ServiceHintEnabled", "BeamDeflectorTimeout", "DemoMode", "PmtVoltage", "objSelect",
              "objPropSelect", "SystemState", "ConnectionEstablished"}) {
            int32_t n = 0;
            const int r = owner.getInt(name, &n);
            s[name] = std::to_string(r) + ":" + std::to_string(n);
        }
        return s;
    };
    const auto before = session();
    EXPECT_EQ("0:" + std::to_string(kConnected), before.at("SystemState"));
    tryAll(true);
    const auto after = session();
    for (const auto& kv : before)
        EXPECT_EQ(kv.second, after.at(kv.first)) << kv.first;

    // Each connection reads its own transfer file and its own module.
    const std::string deviceIni = readFile(root + "/opt/device.ini");
    const std::string modes = readFile(root + "/opt/modes.ini");
    ASSERT_GT(deviceIni.size(), 200u);
    ASSERT_GT(modes.size(), 10u);
    ASSERT_EQ(0, owner.command("FileOpen", 0));
    std::string first, second;
    ASSERT_EQ(0, readBlock(owner, 100, &first));
    ASSERT_EQ(0, net.setText(tok("FileName"), "/opt/modes.ini"));
    ASSERT_EQ(0, net.command(tok("FileOpen")));
    Bytes theirs;
    ASSERT_EQ(0, net.getBytes(tok("FileData"), &theirs, 10));
    EXPECT_EQ(modes.substr(0, 10), std::string(theirs.begin(), theirs.end()));
    ASSERT_EQ(0, readBlock(owner, 100, &second));
    EXPECT_EQ(deviceIni.substr(0, 200), first + second) << "the owner's file went on where it stood";
    EXPECT_EQ(0, net.command(tok("FileClose")));
    EXPECT_EQ(0, owner.command("FileClose"));

    std::string ownModule, otherModule;
    ASSERT_EQ(0, owner.getText("objType", &ownModule));
    ASSERT_EQ(0, net.setInt(tok("objSelect"), 1));
    ASSERT_EQ(0, net.getText(tok("objType"), &otherModule));
    EXPECT_NE(ownModule, otherModule);
    std::string still;
    ASSERT_EQ(0, owner.getText("objType", &still));
    EXPECT_EQ(ownModule, still);
    EXPECT_EQ(0, owner.command("Disconnect"));
}

TEST_F(AccessTest, NoFileOutsideItsPlaceIsReadOrWrittenThroughALink)
{
    writeFile(outside + "/secret", "OUTSIDE");
    writeFile(outside + "/dir/f.txt", "OUTSIDE");
    const std::string secret = outside + "/secret";
    struct Planted {
        const char* fixed; // the link, where a client names a file
        bool folder;       // the link stands for a folder on the way
        bool writable;     // the place takes files
    } planted[] = {
        {"/opt/message", false, true},          {"/etc/network.conf", false, true},
        {"/opt/log/vro.report.9", false, true}, {"/tmp/pkg_app-update.tgz", false, true},
        {"/opt/log/old.log", false, false},     {"/mnt/card/KF000001.png", false, false},
        {"/mnt/card/sub", true, false},         {"/mnt/SD1/sub", true, false},
        {"/opt/log/sub", true, false},          {"/opt/diagnostic.json", false, false},
    };
    for (const Planted& p : planted) {
        const std::string link = root + p.fixed;
        std::filesystem::create_directories(std::filesystem::path(link).parent_path());
        std::filesystem::remove(link);
        ASSERT_EQ(0, symlink(p.folder ? (outside + "/dir").c_str() : secret.c_str(), link.c_str())) << link;
    }
    DcpClient panel(url);
    for (const Planted& p : planted) {
        const std::string fixed = std::string(p.fixed) + (p.folder ? "/f.txt" : "");
        SCOPED_TRACE(fixed);
        std::string text;
        EXPECT_EQ(-2192, readWhole(panel, fixed, &text));
        EXPECT_EQ("", text);
        if (p.writable) {
            ASSERT_EQ(0, panel.setText("FileName", fixed));
            EXPECT_EQ(-2192, panel.command("FileOpen", 1));
        }
        EXPECT_TRUE(isLink(root + p.fixed));
    }
    EXPECT_EQ("OUTSIDE", readFile(secret));
    EXPECT_EQ("OUTSIDE", readFile(outside + "/dir/f.txt"));

    // A folder swapped for a link to the outside and back, all the time,
    // while the client reads a file in it: never the outside file.
    const std::string race = root + "/mnt/card/race";
    const std::string swap = root + "/mnt/card/race.swap";
    writeFile(race + "/f.txt", "inside");
    ASSERT_EQ(0, symlink((outside + "/dir").c_str(), swap.c_str()));
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (renameat2(AT_FDCWD, race.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int inside = 0;
    int outsideReads = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        if (readWhole(panel, "/mnt/card/race/f.txt", &text) == 0 && text == "inside")
            ++inside;
        else if (text == "OUTSIDE")
            ++outsideReads;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(0, outsideReads);
    EXPECT_GT(inside, 0);
    EXPECT_GT(swaps.load(), 100);
    EXPECT_EQ("OUTSIDE", readFile(outside + "/dir/f.txt"));
}

TEST_F(AccessTest, NoPatientNameReachesALog)
{
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    const std::string marker = "Zyx^Marker";
    const std::string metadata = R"({"Patient":{"Name":"Zyx^Marker","BirthDate":"19700101"},)"
                                 R"("00100010":{"vr":"PN","Value":[{"Alphabetic":"Zyx^Marker"}]},)"
                                 R"("patient_name":"Zyx^Marker","PatientName":"Zyx^Marker",)"
                                 R"("StudyDescription":"left molar of Zyx^Marker"})";
    RawClient net(port, host.c_str());
    ASSERT_TRUE(net.ok());
    ASSERT_EQ(0, net.command(tok("Connect")));
    ASSERT_TRUE(waitForState(net, kConnected));
    ASSERT_EQ(0, net.setText(tok("UserId"), marker));
    ASSERT_EQ(0, net.setText(tok("ImageMetaData"), metadata));
    ASSERT_EQ(0, net.setInt(tok("CreateImage"), 1));
    ASSERT_EQ(0, net.setInt(tok("Mode"), 0x31));
    ASSERT_EQ(0, net.command(tok("Start")));
    ASSERT_TRUE(waitForState(net, kCapturing, 60000));
    ASSERT_TRUE(waitForState(net, kCaptureIdle, 60000));
    ASSERT_EQ(0, net.command(tok("StopRequest")));
    ASSERT_TRUE(waitForState(net, kConnected, 60000));
    // A scan job that carries the name, and its removal.
    ASSERT_EQ(0, net.setInt(tok("SmEnabled"), 1));
    EXPECT_EQ(0, net.setText(tok("SmJobAdd"), R"({"AcquisitionJobUID":"job-Zyx^Marker","PatientName":"Zyx^Marker"})"));
    EXPECT_EQ(0, net.setText(tok("SmJobRemove"), "job-Zyx^Marker"));
    ASSERT_EQ(0, net.setInt(tok("SmEnabled"), 0));
    ASSERT_EQ(0, net.command(tok("Disconnect")));
    ASSERT_TRUE(waitForState(net, kIdle));
    EXPECT_TRUE(receiver.waitFor("setSessionMetadata data: ")) << "the metadata line went to the connected host";
    const std::string datagrams = receiver.text();

    // The name is in the image's metadata on the card, and nowhere else.
    ASSERT_GE(imageSetsOnCard(root + "/mnt/card"), 1);
    bool stored = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/mnt/card", ec))
        if (e.path().extension() == ".json" && readFile(e.path().string()).find(marker) != std::string::npos)
            stored = true;
    EXPECT_TRUE(stored);
    EXPECT_EQ(std::string::npos, datagrams.find("Zyx")) << datagrams;
    const auto files = logFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& f : files)
        EXPECT_EQ(std::string::npos, f.second.find("Zyx")) << f.first;
}

TEST_F(AccessTest, AFloodOfConnectionsEvictsNeitherThePanelNorTheConnectedClient)
{
    // The panel's mirror polls without Connect; the connected client is a
    // network host.
    DcpClient mirror(url);
    int32_t state = -1;
    ASSERT_EQ(0, mirror.getInt("SystemState", &state));
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    RawClient owner(port, host.c_str());
    ASSERT_EQ(0, owner.command(tok("Connect")));
    // The scanner takes a moment to enter the connected state.
    ASSERT_TRUE(waitForState(owner, kConnected));
    // The connected client's second connection (its own mirror) falls
    // silent before the flood.
    RawClient ownerMirror(port, host.c_str());
    ASSERT_EQ(0, ownerMirror.getInt(tok("SystemState"), &state));
    std::vector<std::unique_ptr<RawClient>> flood;
    int served = 0;
    for (int i = 0; i < 24; ++i) {
        flood.push_back(std::make_unique<RawClient>(port, "127.0.0.3"));
        int32_t s = -1;
        if (flood.back()->ok() && flood.back()->getInt(tok("SystemState"), &s) == 0)
            ++served;
    }
    EXPECT_GT(served, 0);
    EXPECT_TRUE(receiver.waitFor("Peer list full")) << "the flood filled the list";
    ASSERT_EQ(0, mirror.getInt("SystemState", &state)) << "the panel's mirror keeps its place";
    EXPECT_EQ(kConnected, state);
    int32_t established = 0;
    ASSERT_EQ(0, owner.getInt(tok("ConnectionEstablished"), &established));
    EXPECT_EQ(1, established);
    EXPECT_EQ(0, ownerMirror.getInt(tok("SystemState"), &state)) << "the connected client's other connection stays";
    EXPECT_EQ(0, owner.command(tok("Disconnect")));
}

TEST_F(AccessTest, AnUploadToTheUpdateFolderIsBounded)
{
    std::filesystem::create_directories(root + "/tmp");
    DcpClient panel(url);
    ASSERT_EQ(0, panel.setText("FileName", "/tmp/big_app-update.tgz"));
    ASSERT_EQ(0, panel.command("FileOpen", 1));
    const std::vector<uint8_t> block(16u << 20, 0x5a);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, panel.setBytes(panel.token("FileData"), block)) << i;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, panel.setBytes(panel.token("FileData"), {1})) << "past 64 MiB";
    EXPECT_EQ(-2191, panel.command("FileClose"));
    EXPECT_FALSE(std::filesystem::exists(root + "/tmp/big_app-update.tgz"));
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "/tmp", ec))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("big_app-update")) << e.path();
}

TEST_F(AccessTest, TheUpdateFolderIsBoundedAsAWhole)
{
    // Each file within its own bound, the third past the folder's.
    DcpClient panel(url);
    const std::vector<uint8_t> block(16u << 20, 0x5a);
    const auto upload = [&](const std::string& name, int blocks) {
        EXPECT_EQ(0, panel.setText("FileName", "/tmp/" + name));
        EXPECT_EQ(0, panel.command("FileOpen", 1));
        int r = 0;
        for (int i = 0; i < blocks && r == 0; ++i)
            r = panel.setBytes(panel.token("FileData"), block);
        const int closed = panel.command("FileClose");
        return r != 0 ? r : closed;
    };
    EXPECT_EQ(0, upload("one_app-update.tgz", 3));
    EXPECT_EQ(0, upload("two_app-update.tgz", 3));
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, upload("three_app-update.tgz", 3));
    EXPECT_FALSE(std::filesystem::exists(root + "/tmp/three_app-update.tgz"));
    // A file replaced counts once: the first one again fits.
    EXPECT_EQ(0, upload("one_app-update.tgz", 3));
    uintmax_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "/tmp", ec))
        if (e.is_regular_file())
            total += e.file_size();
    EXPECT_EQ(96u << 20, total);
}

// A block past the bound of its file or of its folder, sent by the
// connected client, whose log goes to its own host: the refusal is in the
// device's file too.
TEST_F(AccessTest, UploadBoundsRefusedForTheConnectedClientAreLoggedOnTheDevice)
{
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    RawClient net(port, host.c_str());
    ASSERT_EQ(0, net.command(tok("Connect")));
    ASSERT_TRUE(waitForState(net, kConnected));
    // The update folder nearly full already (a sparse file).
    std::filesystem::create_directories(root + "/tmp");
    {
        std::ofstream(root + "/tmp/held_app-update.tgz");
    }
    std::filesystem::resize_file(root + "/tmp/held_app-update.tgz", (96u << 20) - 30000);
    const auto open = [&](const std::string& fixed) {
        EXPECT_EQ(0, net.setText(tok("FileName"), fixed));
        return net.setInt(tok("FileOpen"), 1);
    };
    // Blocks of 60000 bytes (one packet each) until one is refused: its code.
    const auto writeUntilRefused = [&] {
        int r = 0;
        for (int i = 0; i < 20 && r == 0; ++i)
            r = net.setBytes(tok("FileData"), Bytes(60000, 'x'));
        return r;
    };
    ASSERT_EQ(0, open("/opt/message"));
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, writeUntilRefused());
    EXPECT_NE(0, net.command(tok("FileClose")));
    ASSERT_EQ(0, open("/tmp/next_app-update.tgz"));
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, writeUntilRefused());
    EXPECT_NE(0, net.command(tok("FileClose")));
    EXPECT_TRUE(receiver.waitFor("/opt/message refused")) << "the host got them as well";
    ASSERT_EQ(0, net.command(tok("Disconnect")));
    const std::string all = logText();
    for (const char* line : {"/opt/message refused: it would grow past 1048576 bytes",
                             "/tmp/next_app-update.tgz refused: the files of its folder would pass 100663296 bytes"})
        EXPECT_NE(std::string::npos, all.find(line)) << line;
}

// Nothing is made through a link that stands for the storage mounts before
// the start: the controller runs without that storage.
class LinkedMountsTest : public AccessTest {
protected:
    void plantSettings() override
    {
        std::filesystem::create_directories(outside + "/mnt");
        ASSERT_EQ(0, symlink((outside + "/mnt").c_str(), (root + "/mnt").c_str()));
    }
};

TEST_F(LinkedMountsTest, TheStartUpMakesNoFolderThroughALink)
{
    EXPECT_TRUE(isLink(root + "/mnt"));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(outside + "/mnt", ec)) << "nothing in the link's target";
    EXPECT_NE(std::string::npos,
              readFile(root + "/out.txt").find("cannot make the folder /mnt/SD1 (a link on its way)"));
    DcpClient panel(url);
    int32_t state = -1;
    EXPECT_EQ(0, panel.getInt("SystemState", &state));
    EXPECT_EQ(kIdle, state);
    EXPECT_TRUE(std::filesystem::is_empty(outside + "/mnt", ec));
}

// A place folder that is itself a link, or lies behind one, is refused as a
// link below it is: nothing outside is read or written.
TEST_F(AccessTest, APlaceFolderThatIsALinkIsNotFollowed)
{
    writeFile(outside + "/f.txt", "OUTSIDE");
    writeFile(outside + "/network.conf", "dhcp=on\n");
    writeFile(root + "/mnt/card/KF000001.json", "{}");
    for (const char* place : {"/mnt/SD1", "/tmp", "/opt/log", "/etc"}) {
        const std::string folder = root + place;
        std::filesystem::rename(folder, folder + ".away");
        ASSERT_EQ(0, symlink(outside.c_str(), folder.c_str())) << folder;
    }
    DcpClient panel(url);
    const auto refused = [&](const char* fixed) {
        SCOPED_TRACE(fixed);
        std::string text;
        EXPECT_EQ(-2192, readWhole(panel, fixed, &text));
        EXPECT_EQ("", text);
        int32_t size = -1;
        ASSERT_EQ(0, panel.setText("FileName", fixed));
        EXPECT_EQ(-2192, panel.getInt("FileSize", &size));
    };
    for (const char* fixed : {"/mnt/SD1/f.txt", "/opt/log/f.txt", "/etc/network.conf"})
        refused(fixed);
    std::string card;
    EXPECT_EQ(0, readWhole(panel, "/mnt/card/KF000001.json", &card)) << "a place beside them";
    EXPECT_EQ("{}", card);
    // A link on the way to the place: the card folder's parent.
    std::filesystem::rename(root + "/mnt", root + "/mnt.away");
    ASSERT_EQ(0, symlink((root + "/mnt.away").c_str(), (root + "/mnt").c_str()));
    refused("/mnt/card/KF000001.json");
    ASSERT_EQ(0, panel.setText("FileName", "/tmp/x_app-update.tgz"));
    EXPECT_EQ(-2192, panel.command("FileOpen", 1));
    EXPECT_FALSE(std::filesystem::exists(outside + "/x_app-update.tgz"));
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(outside, ec))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("x_app-update")) << e.path();
}

// While a network host is connected and scanning, another one takes nothing
// of its image and preview streams and reads none of its patient values;
// the panel reads them, but takes the streams only while nobody is
// connected. Every refusal is in the device's own log file, though the log
// goes to the connected host.
TEST_F(AccessTest, AStrangerNeitherTakesTheSessionsStreamsNorReadsItsPatientValues)
{
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    RawClient client(port, host.c_str());
    RawClient stranger(port, "127.0.0.3");
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(stranger.ok());
    ASSERT_EQ(0, client.command(tok("Connect")));
    ASSERT_TRUE(waitForState(client, kConnected));
    ASSERT_EQ(0, client.setText(tok("UserId"), "Operator-7"));
    ASSERT_EQ(0, client.setText(tok("ImageMetaData"), R"({"Patient":{"Name":"Qwv^Marker"}})"));
    ASSERT_EQ(0, client.setInt(tok("PollingOnly"), 1));
    ASSERT_EQ(0, client.setInt(tok("CreateImage"), 0));
    ASSERT_EQ(0, client.setInt(tok("Mode"), 0x31));
    ASSERT_EQ(0, client.command(tok("Start")));

    // Both read the streams in turn while the plate passes.
    size_t clientImage = 0, clientPreview = 0, strangerBytes = 0;
    int strangerAnswers = 0, strangerRefusals = 0;
    const auto readStreams = [&] {
        for (const char* stream : {"ImageData", "PreviewData"}) {
            Bytes block;
            if (client.getBytes(tok(stream), &block, 65536) == 0)
                (std::string(stream) == "ImageData" ? clientImage : clientPreview) += block.size();
            Bytes theirs;
            const int r = stranger.getBytes(tok(stream), &theirs, 65536);
            ++strangerAnswers;
            strangerRefusals += r == kRefused;
            strangerBytes += theirs.size();
        }
    };
    int32_t state = -1;
    bool captured = false;
    for (const auto until = Clock::now() + std::chrono::seconds(90); Clock::now() < until;) {
        readStreams();
        if (client.getInt(tok("SystemState"), &state) != 0)
            break;
        captured = captured || state == kCapturing;
        if (captured && state == kCaptureIdle)
            break;
    }
    ASSERT_TRUE(captured);
    ASSERT_EQ(kCaptureIdle, state);
    for (int i = 0; i < 50; ++i)
        readStreams();
    EXPECT_GT(clientImage, 0u) << "the client got the plate's image stream";
    EXPECT_EQ(0u, strangerBytes);
    EXPECT_EQ(strangerAnswers, strangerRefusals);

    // Patient and operator values: the stranger gets none, the panel does.
    // Values that name no patient stay open to every host.
    DcpClient panel(url);
    for (const char* name : {"ImageMetaData", "UserId", "AppId", "ImageId", "SaImageMetaData", "SmJobList", "FuInfo"}) {
        std::string text;
        EXPECT_EQ(kRefused, stranger.getText(tok(name), &text)) << name;
        EXPECT_EQ("", text) << name;
    }
    Bytes header;
    EXPECT_EQ(kRefused, stranger.getBytes(tok("ExtHeader"), &header));
    std::string own;
    EXPECT_EQ(0, client.getText(tok("ImageMetaData"), &own));
    EXPECT_NE(std::string::npos, own.find("Qwv^Marker"));
    std::string seen;
    EXPECT_EQ(0, panel.getText("UserId", &seen));
    EXPECT_EQ("Operator-7", seen) << "the panel shows who is connected";
    Bytes panelPreview;
    EXPECT_EQ(0, panel.getBytes(panel.token("PreviewData"), &panelPreview, 65536))
        << "the panel shows the preview of any session";
    for (const char* open : {"SystemState", "SmJobCount", "ConnectionEstablished"}) {
        int32_t n = 0;
        EXPECT_EQ(0, stranger.getInt(tok(open), &n)) << open;
    }
    std::string device;
    EXPECT_EQ(0, stranger.getText(tok("DeviceId"), &device));

    ASSERT_EQ(0, client.command(tok("StopRequest")));
    ASSERT_TRUE(waitForState(client, kConnected, 60000));

    // Files: the card's images and the logs only for the panel and the
    // connected client; the settings for every host.
    const std::string image = "/mnt/card/KF000042.json";
    writeFile(root + image, R"({"Patient":{"Name":"Qwv^Marker"}})");
    const auto logs = logFiles();
    ASSERT_FALSE(logs.empty());
    const std::string logFile = logs.begin()->first.substr(root.size());
    const auto openFor = [&](RawClient& c, const std::string& fixed) {
        EXPECT_EQ(0, c.setText(tok("FileName"), fixed));
        const int r = c.command(tok("FileOpen"));
        Bytes block;
        const int read = r == 0 ? c.getBytes(tok("FileData"), &block, 4096) : r;
        c.command(tok("FileClose"));
        return read;
    };
    EXPECT_EQ(kRefused, openFor(stranger, image));
    EXPECT_EQ(kRefused, openFor(stranger, logFile));
    // A file that is not there gets the same answer: the stranger learns
    // nothing of what the guarded places hold.
    EXPECT_EQ(kRefused, openFor(stranger, "/mnt/card/KF999999.json"));
    EXPECT_EQ(kRefused, openFor(stranger, "/opt/log/none.log"));
    EXPECT_EQ(-2195, openFor(client, "/mnt/card/KF999999.json"));
    EXPECT_EQ(0, openFor(stranger, "/opt/device.ini"));
    EXPECT_EQ(0, openFor(client, image));
    EXPECT_EQ(0, openFor(client, logFile));
    // A transfer opened while connected is not read on after the
    // disconnect.
    ASSERT_EQ(0, client.setText(tok("FileName"), image));
    ASSERT_EQ(0, client.command(tok("FileOpen")));
    ASSERT_EQ(0, client.command(tok("Disconnect")));
    ASSERT_TRUE(waitForState(client, kIdle));
    Bytes late;
    EXPECT_EQ(kRefused, client.getBytes(tok("FileData"), &late, 4096));
    EXPECT_TRUE(late.empty());
    client.command(tok("FileClose"));
    std::string after;
    EXPECT_EQ(kRefused, stranger.getText(tok("SaImageMetaData"), &after)) << "nobody connected: only the panel";
    EXPECT_EQ(0, panel.getBytes(panel.token("PreviewData"), &panelPreview, 65536)) << "nobody connected";

    // The refusals are in the device's file; the connected host got them
    // too while it was connected.
    const std::string all = logText();
    for (const char* line : {"ImageData read refused for 127.0.0.3", "PreviewData read refused for 127.0.0.3",
                             "ImageMetaData read refused for 127.0.0.3", "refused for 127.0.0.3: images and logs"})
        EXPECT_NE(std::string::npos, all.find(line)) << line;
    EXPECT_TRUE(receiver.waitFor("ImageData read refused for 127.0.0.3"));
    EXPECT_EQ(std::string::npos, all.find("Qwv")) << "no patient value in a refusal";
}

// What the controller holds for values and jobs that hosts send, and who
// may remove a job.
class HeldMemoryTest : public AccessTest {
protected:
    // The controller's resident memory in kB (0 when it cannot be read).
    long residentKb()
    {
        std::ifstream status("/proc/" + std::to_string(ctrl) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }
    static std::string job(const std::string& id, size_t padding = 0)
    {
        return R"({"AcquisitionJobUID":")" + id + R"(","Note":")" + std::string(padding, 'x') + R"("})";
    }
    int32_t jobCount(RawClient& c)
    {
        int32_t n = -1;
        EXPECT_EQ(0, c.getInt(tok("SmJobCount"), &n));
        return n;
    }

    // Every sliced value is measured against its property before anything
    // is taken for it, the stranger's and the panel's alike.
    void announcementsPastTheirPropertyAreRefusedAtOnce()
    {
        const long before = residentKb();
        ASSERT_GT(before, 0);
        RawClient stranger(port, "127.0.0.3");
        RawClient panel(port, "127.0.0.1");
        ASSERT_TRUE(stranger.ok());
        ASSERT_TRUE(panel.ok());
        struct Case {
            RawClient* who;
            const char* property;
            uint16_t type;
            uint32_t total;
            int code;
        } cases[] = {
            {&stranger, "SmJobAdd", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "SmJobAdd", DC_STRING, 4000000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "SmJobRemove", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "SmJobState", DC_STRING, 256000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "SmJobRemove", DC_STRING, 300u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "FileName", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "objPropSelectByName", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&stranger, "UserId", DC_STRING, 300000000u, kRefused},
            {&panel, "UserId", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&panel, "ImageId", DC_STRING, 70000u, DCERR_PROPERTY_SIZE_MATCH},
            {&panel, "ExtHeader", DC_BUFFER, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&panel, "ImageMetaData", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
            {&panel, "DeviceConfig", DC_STRING, 300000000u, DCERR_PROPERTY_SIZE_MATCH},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.code, c.who->announce(tok(c.property), c.type, c.total))
                << c.property << " " << c.total << " from " << (c.who == &panel ? "the panel" : "a stranger");
        // Values within their bounds are still taken.
        ASSERT_EQ(0, panel.setInt(tok("SmEnabled"), 1));
        EXPECT_EQ(0, stranger.setText(tok("SmJobAdd"), job("fits", 60000)));
        EXPECT_EQ(0, stranger.setText(tok("SmJobRemove"), "fits"));
        const long after = residentKb();
        EXPECT_LT(after - before, 64 * 1024) << "kB grown: " << before << " -> " << after;
        EXPECT_NE(std::string::npos,
                  logText().find("SmJobAdd refused for 127.0.0.3: 300000000 bytes announced, at most 65536 taken"));
    }

    // Posting is open to every host; a job is removed only by the host that
    // posted it, the panel or the connected client; the queue is bounded.
    void jobsAreBoundedAndRemovedOnlyByTheirPosterThePanelOrTheClient()
    {
        RawClient panel(port, "127.0.0.1");
        RawClient poster(port, "127.0.0.3");
        RawClient stranger(port, "127.0.0.4");
        ASSERT_TRUE(panel.ok() && poster.ok() && stranger.ok());
        ASSERT_EQ(0, panel.setInt(tok("SmEnabled"), 1));

        ASSERT_EQ(0, poster.setText(tok("SmJobAdd"), job("a-1")));
        EXPECT_EQ(kRefused, stranger.setText(tok("SmJobRemove"), "a-1"));
        EXPECT_EQ(0, stranger.setText(tok("SmJobState"), "a-1")) << "still waiting";
        EXPECT_EQ(1, jobCount(stranger));
        EXPECT_EQ(0, poster.setText(tok("SmJobRemove"), "a-1"));
        EXPECT_EQ(2, stranger.setText(tok("SmJobState"), "a-1")) << "gone";
        EXPECT_EQ(0, stranger.setText(tok("SmJobRemove"), "never-posted")) << "an unknown id is no one's";

        ASSERT_EQ(0, poster.setText(tok("SmJobAdd"), job("a-2")));
        EXPECT_EQ(0, panel.setText(tok("SmJobRemove"), "a-2"));
        ASSERT_EQ(0, poster.setText(tok("SmJobAdd"), job("a-3")));
        RawClient client(port, "127.0.0.5");
        ASSERT_EQ(0, client.command(tok("Connect")));
        ASSERT_TRUE(waitForState(client, kConnected));
        EXPECT_EQ(kRefused, stranger.setText(tok("SmJobRemove"), "a-3")) << "a stranger still is not";
        EXPECT_EQ(0, client.setText(tok("SmJobRemove"), "a-3"));
        EXPECT_EQ(2, stranger.setText(tok("SmJobState"), "a-3"));
        ASSERT_EQ(0, client.command(tok("Disconnect")));
        EXPECT_EQ(0, jobCount(stranger));
        EXPECT_EQ(-2, poster.setText(tok("SmJobAdd"), job(std::string(300, 'i')))) << "an id longer than 254 bytes";

        // Large jobs fill the bytes, small ones the count.
        int taken = 0, code = 0;
        for (int i = 0; i < 300 && code == 0; ++i)
            if ((code = poster.setText(tok("SmJobAdd"), job("big-" + std::to_string(i), 60000))) == 0)
                ++taken;
        EXPECT_EQ(-3302, code) << "full after " << taken << " jobs";
        EXPECT_GE(taken, 60);
        EXPECT_LE(taken * 60000, 4 << 20);
        EXPECT_EQ(taken, jobCount(stranger));
        for (int i = 0; i < taken; ++i)
            ASSERT_EQ(0, poster.setText(tok("SmJobRemove"), "big-" + std::to_string(i)));
        EXPECT_EQ(0, jobCount(stranger));
        code = 0;
        taken = 0;
        for (int i = 0; i < 300 && code == 0; ++i)
            if ((code = stranger.setText(tok("SmJobAdd"), job("small-" + std::to_string(i)))) == 0)
                ++taken;
        EXPECT_EQ(-3302, code);
        EXPECT_EQ(256, taken);
        EXPECT_EQ(0, panel.setText(tok("SmJobRemove"), "small-7"));
        EXPECT_EQ(0, poster.setText(tok("SmJobAdd"), job("one-more"))) << "room again";
        EXPECT_NE(std::string::npos,
                  logText().find("SmJobAdd refused for 127.0.0.4: the job queue is full (at most 256 jobs"));
        EXPECT_NE(std::string::npos,
                  logText().find("SmJobRemove refused for 127.0.0.4: the job was posted by another host"));
    }
};

TEST_F(HeldMemoryTest, ASlicedValueIsBoundedByItsPropertyBeforeAnythingIsTaken)
{
    announcementsPastTheirPropertyAreRefusedAtOnce();
}

TEST_F(HeldMemoryTest, TheJobQueueIsBoundedAndAJobIsRemovedByItsPosterThePanelOrTheClient)
{
    jobsAreBoundedAndRemovedOnlyByTheirPosterThePanelOrTheClient();
}

// What one host's unfinished values hold together is bounded: the panel's
// three file blocks of 16 MiB at once, the third refused.
TEST_F(HeldMemoryTest, TheUnfinishedValuesOfOneHostAreBoundedTogether)
{
    std::filesystem::create_directories(root + "/tmp");
    std::vector<std::unique_ptr<RawClient>> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(std::make_unique<RawClient>(port, "127.0.0.1"));
        RawClient& c = *blocks.back();
        ASSERT_EQ(0, c.setText(tok("FileName"), "/tmp/block" + std::to_string(i)));
        ASSERT_EQ(0, c.setInt(tok("FileOpen"), 1));
    }
    const uint32_t block = 16u << 20;
    ASSERT_EQ(0, blocks[0]->announce(tok("FileData"), DC_BUFFER, block, false));
    ASSERT_EQ(0, blocks[1]->announce(tok("FileData"), DC_BUFFER, block, false));
    EXPECT_EQ(DCERR_MALLOC, blocks[2]->announce(tok("FileData"), DC_BUFFER, block));
    // Another host is not held up by them.
    RawClient stranger(port, "127.0.0.3");
    EXPECT_EQ(-3300, stranger.setText(tok("SmJobState"), "any")) << "answered: scan-job mode is off";
    EXPECT_NE(std::string::npos, logText().find("bytes announced by 127.0.0.1 refused: its unfinished values would"));
}

// The Tarsel build shares the server and the scan manager.
class TarselHeldMemoryTest : public HeldMemoryTest {
protected:
    const char* program() const override { return VROCTRL_TARSEL_PROGRAM; }
    std::string shippedSettings() const override { return std::string(); }
};

TEST_F(TarselHeldMemoryTest, SlicedValuesAndTheJobQueueAreBoundedAndJobsRemovedOnlyByTheirPosterThePanelOrTheClient)
{
    announcementsPastTheirPropertyAreRefusedAtOnce();
    jobsAreBoundedAndRemovedOnlyByTheirPosterThePanelOrTheClient();
}

// The panel shows the preview of a scan that a PC drives: in a view of its
// own, at the size it asked for and from lines of its own, while the PC
// reads its lines at its own size; the panel's sizes never change the PC's.
// A stranger gets nothing.
TEST_F(AccessTest, ThePanelSeesThePreviewOfAScanThatAnotherHostDrives)
{
    DcpClient panel(url);
    // The home screen tells its size at start, while nobody is connected.
    ASSERT_EQ(0, panel.setInt("PreviewLength", 333));
    ASSERT_EQ(0, panel.setInt("PreviewHeight", 90));
    RawClient pc(port, kNetworkHost);
    RawClient stranger(port, "127.0.0.3");
    ASSERT_EQ(0, pc.command(tok("Connect")));
    ASSERT_TRUE(waitForState(pc, kConnected));
    ASSERT_EQ(0, pc.setInt(tok("PreviewLength"), 640));
    ASSERT_EQ(0, pc.setInt(tok("PreviewHeight"), 200));
    ASSERT_EQ(0, pc.setInt(tok("CreateImage"), 1));
    ASSERT_EQ(0, pc.setInt(tok("Mode"), 0x31));
    // The scanning step tells the size again while the PC drives: taken for
    // the panel's view only.
    EXPECT_EQ(0, panel.setInt("PreviewLength", 333));
    EXPECT_EQ(0, panel.setInt("PreviewHeight", 90));
    EXPECT_EQ(kRefused, panel.setInt("PreviewScale", 16)) << "the session's depth stays the PC's";
    EXPECT_EQ(kRefused, stranger.setInt(tok("PreviewLength"), 50));
    EXPECT_EQ(kRefused, stranger.setInt(tok("PreviewHeight"), 50));
    ASSERT_EQ(0, pc.command(tok("Start")));

    size_t pcBytes = 0, panelBytes = 0, strangerBytes = 0;
    std::vector<size_t> pcBlocks, panelBlocks;
    int strangerCodes = 0;
    const auto readPreviews = [&] {
        Bytes block;
        if (pc.getBytes(tok("PreviewData"), &block, 65536) == 0 && !block.empty()) {
            pcBytes += block.size();
            pcBlocks.push_back(block.size());
        }
        std::vector<uint8_t> seen;
        if (panel.getBytes(panel.token("PreviewData"), &seen, 65536) == 0 && !seen.empty()) {
            panelBytes += seen.size();
            panelBlocks.push_back(seen.size());
        }
        Bytes theirs;
        strangerCodes += stranger.getBytes(tok("PreviewData"), &theirs, 65536) == kRefused ? 0 : 1;
        strangerBytes += theirs.size();
    };
    int32_t state = -1;
    bool captured = false;
    for (const auto until = Clock::now() + std::chrono::seconds(90); Clock::now() < until;) {
        readPreviews();
        if (pc.getInt(tok("SystemState"), &state) != 0)
            break;
        captured = captured || state == kCapturing;
        if (captured && state == kCaptureIdle)
            break;
    }
    ASSERT_TRUE(captured);
    for (int i = 0; i < 20; ++i)
        readPreviews();
    ASSERT_EQ(0, pc.command(tok("StopRequest")));
    ASSERT_TRUE(waitForState(pc, kConnected, 60000));
    EXPECT_EQ(0, pc.command(tok("Disconnect")));

    EXPECT_GT(pcBytes, 0u) << "the PC got its preview";
    EXPECT_GT(panelBytes, 0u) << "the panel got its view";
    for (size_t n : pcBlocks)
        EXPECT_EQ(0u, n % 640) << "whole lines of the PC's width: " << n;
    for (size_t n : panelBlocks)
        EXPECT_EQ(0u, n % 333) << "whole lines of the panel's width: " << n;
    EXPECT_EQ(0u, strangerBytes);
    EXPECT_EQ(0, strangerCodes) << "every read of the stranger refused";
}

// The connected host's DeviceConfig texts that are refused leave lines in
// the device's own file, though its log goes to the host.
TEST_F(AccessTest, ARefusalIsLoggedOnTheDeviceWhereverTheLogGoes)
{
    const std::string host = ownNetworkHost();
    LogReceiver receiver(host);
    ASSERT_TRUE(receiver.ok()) << "needs the right to bind port 514";
    RawClient net(port, host.c_str());
    ASSERT_EQ(0, net.command(tok("Connect")));
    ASSERT_TRUE(waitForState(net, kConnected));
    EXPECT_EQ(kRefused, net.setText(tok("DeviceConfig"), "[Update]\nPublicKey=/tmp/mallory.pem\n"));
    EXPECT_EQ(kRefused, net.setText(tok("DeviceConfig"), "[PMT]\nVoltageMax=5000\n"));
    EXPECT_TRUE(receiver.waitFor("[Update] PublicKey changes only from the panel"));
    EXPECT_EQ(0, net.command(tok("Disconnect")));
    const std::string all = logText();
    for (const char* line :
         {"[Update] PublicKey changes only from the panel", "[PMT] VoltageMax changes only from the panel"})
        EXPECT_NE(std::string::npos, all.find(line)) << line;
}

// The high voltage keeps to [PMT] VoltageMin and VoltageMax whatever the
// path: the properties, a mode's setting, the module's set value.
TEST_F(AccessTest, HighVoltageOutsideItsLimitsIsRefusedWhateverThePath)
{
    DcpClient panel(url);
    const dctoken hv = panel.token("PMT_HV");
    EXPECT_EQ(0, panel.setFloat(hv, 900.0f));
    for (float volts : {5000.0f, 1250.5f, -5.0f})
        EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setFloat(hv, volts)) << volts;
    EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setInt("PmtVoltage", 2000));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setInt("PMT_HV", 1300)) << "whole volts as the user interface sends them";
    EXPECT_EQ(0, panel.setInt("PMT_HV", 0)) << "off";

    const std::string modes = readFile(root + "/opt/modes.ini");
    EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setText("ModeList", "[Mode-{00000031}]\nPMT_HV=5000\n"));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setText("ModeList", "[Mode-{00000077}]\nModeName=X\nPMT_HV=high\n"));
    EXPECT_EQ(modes, readFile(root + "/opt/modes.ini"));
    EXPECT_EQ(0, panel.setText("ModeList", "[Mode-{00000031}]\nPMT_HV=860\n"));

    // The module's set value, as the service screens write it.
    int32_t modules = 0;
    ASSERT_EQ(0, panel.getInt("objCnt", &modules));
    bool found = false;
    for (int32_t m = 0; m < modules && !found; ++m) {
        ASSERT_EQ(0, panel.setInt("objSelect", m));
        int32_t count = 0;
        panel.getInt("objPropCnt", &count);
        for (int32_t i = 0; i < count && !found; ++i) {
            ASSERT_EQ(0, panel.setInt("objPropSelect", i));
            std::string name;
            panel.getText("objPropertyType", &name);
            if (name != "VoltagePmt")
                continue;
            found = true;
            std::string module, info;
            ASSERT_EQ(0, panel.getText("objType", &module));
            ASSERT_EQ(0, panel.setText("objPropSelectByName", module + ".VoltagePmt"));
            EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.setInt("objProperty", 5000));
            panel.getText("objPropertyInfo", &info);
            EXPECT_EQ(std::string::npos, info.find("set=5000")) << info;
            EXPECT_EQ(0, panel.setInt("objProperty", 1000));
            panel.getText("objPropertyInfo", &info);
            EXPECT_NE(std::string::npos, info.find("set=1000")) << info;
        }
    }
    EXPECT_TRUE(found) << "a module has VoltagePmt";
    EXPECT_NE(std::string::npos, logText().find("refused: outside")) << "the refusals are logged";
}

// A number field takes a number in its range and nothing else: a mode's
// high voltage, the high voltage's limits and the console's port in the
// device settings, from the panel as well.
TEST_F(AccessTest, NumberFieldsTakeOnlyNumbersInTheirRange)
{
    DcpClient panel(url);
    const std::string modes = readFile(root + "/opt/modes.ini");
    for (const char* volts : {"850abc", "0x352", "8.5e2", "inf", "nan", "", "850 900", "-"})
        EXPECT_EQ(DCERR_PROPERTY_RANGE,
                  panel.setText("ModeList", std::string("[Mode-{00000031}]\nPMT_HV=") + volts + "\n"))
            << volts;
    EXPECT_EQ(modes, readFile(root + "/opt/modes.ini"));
    for (const char* volts : {"850", "850.5", " 900 "})
        EXPECT_EQ(0, panel.setText("ModeList", std::string("[Mode-{00000031}]\nPMT_HV=") + volts + "\n")) << volts;

    const std::string ini = root + "/opt/device.ini";
    const std::string before = readFile(ini);
    for (const char* text :
         {"[PMT]\nVoltageMax=abc\n", "[PMT]\nVoltageMax=-100\n", "[PMT]\nVoltageMax=1e9\n",
          "[PMT]\nVoltageMax=1000000000\n", "[PMT]\nVoltageMax=1251\n", "[PMT]\nVoltageMax=0x4E2\n",
          "[PMT]\nVoltageMax=0100\n", "[PMT]\nVoltageMin=900.5\n", "[PMT]\nVoltageMin=1000\nVoltageMax=900\n",
          "[PMT]\nVoltageMin=1300\n", "[Console]\nPort=70000\n", "[Console]\nPort=20x5\n"})
        EXPECT_NE(0, panel.setText("DeviceConfig", text)) << text;
    EXPECT_EQ(before, readFile(ini));
    EXPECT_NE(std::string::npos, logText().find("[PMT] VoltageMax=abc is not a whole number of volts from 0 to 1250"));
    EXPECT_EQ(0, panel.setText("DeviceConfig", "[PMT]\nVoltageMin=100\nVoltageMax=1200\n"));
    EXPECT_NE(std::string::npos, readFile(ini).find("VoltageMax=1200"));
}

// /etc/network.conf is sourced by /bin/netsetup: the controller takes and
// applies only a file of the network settings in their own forms. The
// simulation's set-up program sources it as the device's does.
TEST_F(AccessTest, TheNetworkFileIsCheckedBeforeItIsTakenOrApplied)
{
    ASSERT_FALSE(readFile(root + "/bin/netsetup").empty()) << "-sim installs the set-up program";
    const std::string good = "# network.conf of the scanner\nlocation=\"Praxis S\xfc"
                             "d\"\ninterface=\"eth0\"\n"
                             "dhcp=\"off\"\naddr1=\"192.168.7.20\"\nmask1=255.255.255.0\ngateway=\"192.168.7.1\"\n"
                             "mac=\"00:11:22:33:44:55\"\n";
    const std::string ran = root + "/opt/log/simulated-netsetup.txt";
    const std::string marker = root + "/pwned";
    DcpClient panel(url);
    const auto upload = [&](const std::string& text) {
        EXPECT_EQ(0, panel.setText("FileName", "/etc/network.conf"));
        EXPECT_EQ(0, panel.command("FileOpen", 1));
        if (!text.empty()) {
            EXPECT_EQ(0, panel.setBytes(panel.token("FileData"), std::vector<uint8_t>(text.begin(), text.end())));
        }
        return panel.command("FileClose");
    };
    const auto apply = [&] {
        EXPECT_EQ(0, panel.setText("FileName", "/bin/netsetup"));
        return panel.command("FileOpen", 2);
    };
    ASSERT_EQ(0, upload(good));
    ASSERT_EQ(0, apply());
    EXPECT_NE(std::string::npos, readFile(ran).find("interface=[eth0] dhcp=[off] addr1=[192.168.7.20]"))
        << readFile(ran);

    const std::string touch = "$(touch " + marker + ")";
    const std::string bad[] = {
        "addr1=\"" + touch + "\"\n",
        "location=\"x`touch " + marker + "`\"\n",
        "location=\"a\\\"; touch " + marker + "; b=\"\n",
        "gateway=192.168.7.1; touch " + marker + "\n",
        "interface=eth0 touch\n",
        "touch " + marker + "\n",
        "PATH=/tmp\n",
        "addr1 = \"10.0.0.1\"\n",
        "dhcp=\"yes\"\n",
        "mask1=\"255.0.255.0\"\n",
        "addr1=\"10.0.0.256\"\n",
        "mac=\"00:11:22:33:44\"\n",
        "addr1=\"10.0.0.1\"\naddr1=\"10.0.0.2\"\n",
        "dhcp=\"on\"\r\n",
        "; " + touch + "\n",
        "[section]\n",
        // Without what the set-up program applies.
        "",
        "# nothing but a comment\n\n",
        "interface=\"eth0\"\n",
        "interface=\"eth0\"\ndhcp=\"off\"\naddr1=\"192.168.7.20\"\n",
        "interface=\"\"\ndhcp=\"on\"\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DCERR_PROPERTY_RANGE, upload(text));
        EXPECT_EQ(good, readFile(root + "/etc/network.conf")) << "the old file stays";
    }
    // A bad file that reached the place otherwise is not applied.
    writeFile(root + "/etc/network.conf", "addr1=\"" + touch + "\"\n");
    const std::string before = readFile(ran);
    EXPECT_EQ(DCERR_PROPERTY_RANGE, apply());
    EXPECT_EQ(before, readFile(ran)) << "the set-up program did not run";
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove(root + "/etc/network.conf");
    EXPECT_NE(0, apply()) << "no settings, nothing applied";
    EXPECT_EQ(before, readFile(ran));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_NE(std::string::npos, logText().find("/etc/network.conf refused: line 1: addr1 is not of its form"));
    EXPECT_NE(std::string::npos, logText().find("/etc/network.conf refused: without interface, dhcp"));
    // A file with what the program needs and nothing else is taken.
    ASSERT_EQ(0, upload("interface=eth0\ndhcp=on\n"));
    ASSERT_EQ(0, apply());
    EXPECT_NE(std::string::npos, readFile(ran).find("interface=[eth0] dhcp=[on] addr1=[]")) << readFile(ran);
}

// The Tarsel build shares the server: its reads and writes are guarded the
// same way.
class TarselAccessTest : public AccessTest {
protected:
    const char* program() const override { return VROCTRL_TARSEL_PROGRAM; }
    std::string shippedSettings() const override { return std::string(); }
};

TEST_F(TarselAccessTest, StrangersReadNoPatientValuesAndTakeNoStreamAndTheHighVoltageKeepsItsLimits)
{
    RawClient client(port, kNetworkHost);
    RawClient stranger(port, "127.0.0.3");
    ASSERT_EQ(0, client.command(tok("Connect")));
    ASSERT_TRUE(waitForState(client, kConnected));
    ASSERT_EQ(0, client.setText(tok("ImageMetaData"), R"({"Patient":{"Name":"Qwv^Marker"}})"));
    for (const char* name : {"ImageMetaData", "UserId", "SaImageMetaData", "SmJobList", "FuInfo"}) {
        std::string text;
        EXPECT_EQ(kRefused, stranger.getText(tok(name), &text)) << name;
    }
    for (const char* stream : {"ImageData", "PreviewData"}) {
        Bytes block;
        EXPECT_EQ(kRefused, stranger.getBytes(tok(stream), &block, 65536)) << stream;
        EXPECT_EQ(0, client.getBytes(tok(stream), &block, 65536)) << stream;
    }
    std::string own;
    EXPECT_EQ(0, client.getText(tok("ImageMetaData"), &own));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, client.setFloat(tok("PMT_HV"), 5000.0f));
    EXPECT_EQ(0, client.setFloat(tok("PMT_HV"), 900.0f));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, client.setText(tok("ModeList"), "[Mode-{00000031}]\nPMT_HV=-1\n"));
    EXPECT_EQ(0, client.command(tok("Disconnect")));
    EXPECT_NE(std::string::npos, logText().find("ImageData read refused for 127.0.0.3"));

    // The network file as on the Pemo build.
    DcpClient panel(url);
    ASSERT_EQ(0, panel.setText("FileName", "/etc/network.conf"));
    ASSERT_EQ(0, panel.command("FileOpen", 1));
    const std::string bad = "addr1=\"$(touch " + root + "/pwned)\"\n";
    ASSERT_EQ(0, panel.setBytes(panel.token("FileData"), std::vector<uint8_t>(bad.begin(), bad.end())));
    EXPECT_EQ(DCERR_PROPERTY_RANGE, panel.command("FileClose"));
    EXPECT_FALSE(std::filesystem::exists(root + "/etc/network.conf"));
}

// A whole update over TCP with the update script and key that -sim installs:
// only a package signed with the build's key runs the script, and only a
// client that may change the scanner gets that far.
TEST_F(AccessTest, OnlyASignedUpdateRunsTheSimulatedUpdateScript)
{
    ASSERT_FALSE(readFile(root + "/opt/update").empty());
    ASSERT_FALSE(readFile(root + "/opt/update-key.pem").empty());
    const std::string keys = outside + "/keys";
    packagetest::writeFile(keys + "/payload/opt/newfile.txt", "installed by the update\n");
    const std::string package = packagetest::makePackage(SIM_UPDATE_PRIVATE_KEY, "9.1.0.7 from PemoView_R9",
                                                         "vroctrl-9.1", keys, keys + "/payload");
    ASSERT_FALSE(package.empty());
    const std::string bytes = readFile(package);
    const std::string sig = readFile(package + ".sig");
    std::string tampered = bytes;
    tampered[tampered.size() / 2] ^= 0x40;
    const std::string record = root + "/opt/log/simulated-update.txt";

    DcpClient panel(url);
    std::string folder;
    ASSERT_EQ(0, panel.getText("FuFilePath", &folder));
    // FuSendFile, the package and (when given) its signature into the update
    // folder, then FuInfo: its code and text.
    auto offer = [&](const std::string& body, const std::string* signature, std::string* info) {
        const std::string name = "vroctrl-9.1_app-update.tgz";
        EXPECT_EQ(0, panel.setText("FuSendFile", name));
        const std::pair<std::string, const std::string*> files[] = {{name, &body}, {name + ".sig", signature}};
        for (const auto& f : files) {
            if (!f.second)
                continue;
            EXPECT_EQ(0, panel.setText("FileName", folder + f.first));
            EXPECT_EQ(0, panel.command("FileOpen", 1));
            EXPECT_EQ(
                0, panel.setBytes(panel.token("FileData"), std::vector<uint8_t>(f.second->begin(), f.second->end())));
            EXPECT_EQ(0, panel.command("FileClose"));
        }
        return panel.getText("FuInfo", info);
    };

    std::string info;
    EXPECT_EQ(-1, offer(bytes, nullptr, &info)) << "unsigned";
    EXPECT_EQ(-2349, panel.command("FuPerform", 1));
    EXPECT_EQ(-1, offer(tampered, &sig, &info)) << "tampered";
    EXPECT_EQ(-2349, panel.command("FuPerform", 1));

    ASSERT_EQ(0, offer(bytes, &sig, &info));
    EXPECT_NE(std::string::npos, info.find("\"NewVersion\":\"9.1.0.7 from PemoView_R9\"")) << info;
    // A network host that is not the connected client neither checks nor
    // replaces the package that the panel offered.
    RawClient net(port, kNetworkHost);
    ASSERT_TRUE(net.ok());
    std::string refused;
    EXPECT_NE(0, net.getText(tok("FuInfo"), &refused));
    EXPECT_EQ(kRefused, net.setText(tok("FuSendFile"), "other_app-update.tgz"));

    ASSERT_EQ(0, panel.command("FuPerform", 1));
    const std::string installed = "args=[] version=[9.1.0.7 from PemoView_R9]\n";
    for (const auto until = Clock::now() + std::chrono::seconds(60);
         readFile(record).find(installed) == std::string::npos && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string calls = readFile(record);
    EXPECT_NE(std::string::npos, calls.find(installed)) << calls;
    // The script ran for the installation only once, for the signed package:
    // the refused ones never reached it past the clearing of the folder.
    EXPECT_EQ(calls.find("args=[]"), calls.rfind("args=[]")) << calls;
    EXPECT_EQ(calls.find("args=[-u]"), calls.rfind("args=[-u]")) << calls;
    EXPECT_FALSE(std::filesystem::exists(root + "/opt/newfile.txt")) << "the simulation installs nothing";
}

} // namespace
