// The property server as a client sees it: the controller (demo model on the
// simulated board) in this process, the project's client library as peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "controllerservertest.h"
#include "demoapp.h"
#include "handlers.h"
#include "log.h"
#include "propengine.h"
#include "sockpair.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A raw connection to the server.
int rawConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void rawSend(int fd, const Bytes& b)
{
    ASSERT_EQ(static_cast<ssize_t>(b.size()), ::send(fd, b.data(), b.size(), MSG_NOSIGNAL));
}

// True when the server has closed the connection (the time only bounds a
// server that never does).
bool closedByServer(int fd, int timeoutMs = kEventWaitMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN))
                return true;
        }
    }
    return false;
}

// A second device served beside the controller's tree: a large buffer that
// can be written and read back, with its commits and releases counted.
struct BigRecord {
    std::vector<uint8_t> bytes;
    std::atomic<int> commits{0};
    std::atomic<int> aborts{0};
    std::mutex mutex;
    std::condition_variable changed;
    void countAbort()
    {
        std::lock_guard<std::mutex> g(mutex);
        ++aborts;
        changed.notify_all();
    }
    // True once n writes have been aborted (the time is only a bound for a
    // server that never aborts them).
    bool waitForAborts(int n)
    {
        std::unique_lock<std::mutex> g(mutex);
        return changed.wait_for(g, std::chrono::seconds(30), [&] { return aborts.load() >= n; });
    }
} big;

int bigGet(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v))
        return 0;
    return replyBytes(dev, v, big.bytes.data(), big.bytes.size());
}
int bigSet(RemoteDevice* dev, DCValue* v)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        size_t n = 0;
        const char* b = receivedText(dev, v, &n, true);
        big.bytes.assign(b, b + n);
        ++big.commits;
        return 0;
    }
    case RX_ABORT:
        big.countAbort();
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_TYPE_MATCH;
    }
}
// Numbers of the other types.
float gain = 0.5f;
int8_t flag = 0;
int16_t level = 0;
int32_t lastCommand = -1;
int gainGet(RemoteDevice*, DCValue* v)
{
    v->value.f = gain;
    return 0;
}
int gainSet(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_FLOAT)
        return DCERR_PROPERTY_TYPE_MATCH;
    gain = v->value.f;
    return 0;
}
int commandSet(RemoteDevice*, DCValue* v)
{
    lastCommand = v->type == DC_COMMAND ? v->value.i : -2;
    return 0;
}
const PROPINDEX kBigRoot[] = {1, 2, 3, 4, 5, kPropEnd};
const PropertyDesc kBigTable[] = {
    {"Side", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), kBigRoot},
    {"Big", DC_BUFFER, 0, DC_HANDLER, handlerAccess(bigGet, bigSet), nullptr},
    {"Gain", DC_FLOAT, 0, DC_HANDLER, handlerAccess(gainGet, gainSet), nullptr},
    {"Flag", DC_BOOL, 0, DC_VAR, varAccess(&flag), nullptr},
    {"Level", DC_MODE, 0, DC_VAR, varAccess(&level), nullptr},
    {"Go", DC_COMMAND, DCF_WRITEONLY, DC_HANDLER, handlerAccess(nullptr, commandSet), nullptr},
    {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr},
};
const DeviceDesc kTwoDevices[] = {{g_props_vro, 0, 0, 94}, {kBigTable, 0, 0, 6}};
const dctoken kBig = 0x10000001u;

class Server : public ControllerServerTest {
protected:
    ControllerOptions options() const override
    {
        ControllerOptions o;
        o.receiveTimeoutMs = 500;
        o.devices = kTwoDevices;
        o.ndevices = 2;
        return o;
    }
};

TEST_F(Server, TreeWalkFromTheRoot)
{
    DcpClient c(controller->url());
    ASSERT_TRUE(c.connected());
    dctoken root = 99;
    ASSERT_EQ(0, dcDevice_GetRoot(c.device(), &root));
    EXPECT_EQ(0u, root);
    EXPECT_EQ("VRO Firmware", c.name(root));
    std::vector<dctoken> top = c.children(root);
    ASSERT_EQ(92u, top.size());
    EXPECT_EQ("AWBId", c.name(top.front()));
    EXPECT_EQ("systemCondition", c.name(top[90]));
    EXPECT_EQ("File", c.name(top.back()));
    // Every child with the name, type and children of its table entry.
    for (dctoken t : top) {
        DCValue d;
        ASSERT_EQ(0, c.describe(t, &d));
        const PropertyDesc& e = g_props_vro[t];
        EXPECT_EQ(e.name, c.name(t));
        EXPECT_EQ(e.type, d.type) << e.name;
    }
    std::vector<dctoken> file = c.children(21);
    ASSERT_EQ(1u, file.size());
    EXPECT_EQ("test", c.name(file[0]));
    EXPECT_TRUE(c.children(75).empty());
    // Text variables describe their present length.
    DCValue d;
    ASSERT_EQ(0, c.describe(c.token("Version"), &d));
    EXPECT_EQ(DC_STRING, d.type);
    EXPECT_EQ(std::strlen(gFwVersion) + 1, d.len);
}

TEST_F(Server, LookupsAndTheirErrors)
{
    DcpClient c(controller->url());
    EXPECT_EQ(75u, c.token("systemstate"));
    EXPECT_EQ(75u, c.token("SYSTEMSTATE"));
    EXPECT_EQ(93u, c.token("File.test"));
    dctoken t = 0;
    EXPECT_EQ(DCERR_PROPERTY_UNKNOWN, c.parseName("Nothing", &t));
    EXPECT_EQ(0xFFFFFFFFu, t);
    EXPECT_EQ(DCERR_PROPERTY_UNKNOWN, c.parseName("File.nothing", &t));
    // An unknown token addresses the root, which has no value.
    int32_t i = 0;
    EXPECT_EQ(DCERR_PROPERTY_TYPE_UNKNOWN, c.getInt(static_cast<dctoken>(500), &i));
    EXPECT_EQ(DCERR_PROPERTY_HANDLER, c.getInt(static_cast<dctoken>(21), &i)); // the File node
    // Read-only and write-only entries.
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setText("Version", "9.9"));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.setInt("ConfigurationChangeCount", 3));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.getInt("Connect", &i));
    EXPECT_EQ(DCERR_PROPERTY_ACCESS, c.getInt("ImmediateSystemDate", &i));
}

TEST_F(Server, VariablesOverTheWire)
{
    DcpClient c(controller->url());
    std::string text;
    ASSERT_EQ(0, c.getText("Version", &text));
    EXPECT_EQ(gFwVersion, text);
    // The size query: one byte short of the text and its zero byte.
    uint32_t needed = 0;
    const uint32_t length = static_cast<uint32_t>(text.size()) + 1;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.getText("Version", &text, length - 1, &needed));
    EXPECT_EQ(length, needed);
    ASSERT_EQ(0, c.getText("Version", &text, length));

    ASSERT_EQ(0, c.setText("GuiVersion", "GUI 4.2"));
    ASSERT_EQ(0, c.getText("guiversion", &text));
    EXPECT_EQ("GUI 4.2", text);
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, c.setText("GuiVersion", std::string(300, 'g')));
    ASSERT_EQ(0, c.getText("GuiVersion", &text));
    EXPECT_EQ("GUI 4.2", text);
    ASSERT_EQ(0, c.setText("FileName", "/opt/log/vro.log"));
    ASSERT_EQ(0, c.getText("FileName", &text));
    EXPECT_EQ("/opt/log/vro.log", text);

    int32_t i = -1;
    ASSERT_EQ(0, c.setInt("CreateImage", 3));
    ASSERT_EQ(0, c.getInt("CreateImage", &i));
    EXPECT_EQ(3, i);
    ASSERT_EQ(0, c.getInt("ConnectionEstablished", &i));
    EXPECT_EQ(0, i);
    // The state over the wire is the module's: compared once it stands
    // (the scanner may still be starting up).
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE));
    ASSERT_EQ(0, c.getInt("SystemState", &i));
    EXPECT_EQ(controller->systemState(), i);
    ASSERT_EQ(0, c.setInt("objSelect", 4));
    ASSERT_EQ(0, c.getInt("objSelect", &i));
    EXPECT_EQ(4, i);
}

TEST_F(Server, ValuesOfSeveralSlicesBothWays)
{
    DcpClient c(controller->url());
    std::vector<uint8_t> data = fill(3 * DCP_TCP_PACKETSIZE + 17);
    ASSERT_EQ(0, c.setBytes(kBig, data));
    EXPECT_EQ(1, big.commits.load());
    std::vector<uint8_t> back;
    ASSERT_EQ(0, c.getBytes(kBig, &back, static_cast<uint32_t>(data.size())));
    EXPECT_EQ(data, back);
    // A buffer too short learns the length.
    DCValue v{};
    std::vector<uint8_t> small(10);
    v.type = DC_BUFFER;
    v.value.p = small.data();
    v.len = 10;
    EXPECT_EQ(DCERR_PROPERTY_SIZE_MATCH, dcDevice_GetProperty(c.device(), kBig, &v));
    EXPECT_EQ(data.size(), v.len);
}

TEST_F(Server, NumbersOfEveryType)
{
    DcpClient c(controller->url());
    ASSERT_EQ(0, c.setFloat(0x10000002u, 700.25f));
    float f = 0;
    ASSERT_EQ(0, c.getFloat(0x10000002u, &f));
    EXPECT_FLOAT_EQ(700.25f, f);
    struct Case {
        dctoken token;
        PropertyType type;
        int32_t value;
        int32_t back;
    } cases[] = {{0x10000003u, DC_BOOL, 1, 1},
                 {0x10000004u, DC_MODE, -2, 0xFFFE} /* 16 bits, zero-extended */,
                 {0x10000004u, DC_MODE, 0x7FFF, 0x7FFF}};
    for (const Case& k : cases) {
        DCValue v{};
        v.type = k.type;
        v.value.i = k.value;
        ASSERT_EQ(0, dcDevice_SetProperty(c.device(), k.token, &v));
        DCValue r{};
        r.type = k.type;
        ASSERT_EQ(0, dcDevice_GetProperty(c.device(), k.token, &r));
        EXPECT_EQ(k.back, r.value.i) << k.token;
        EXPECT_EQ(k.type, r.type);
    }
    DCValue v{};
    v.type = DC_COMMAND;
    v.value.i = 3;
    ASSERT_EQ(0, dcDevice_SetProperty(c.device(), 0x10000005u, &v));
    EXPECT_EQ(3, lastCommand);
}

TEST_F(Server, ClientsThatLeaveOrStopMidSlice)
{
    DcpClient a(controller->url()), b(controller->url());
    int32_t i = 0;
    ASSERT_EQ(0, a.getInt("SystemState", &i));
    ASSERT_EQ(0, b.getInt("SystemState", &i));
    const int commits = big.commits.load();
    {
        // A writer that stops after its first slice is dropped after the
        // receive timeout, and nothing of it is committed.
        int fd = rawConnect(controller->port());
        ASSERT_GE(fd, 0);
        rawSend(fd, hdr(0x111, 0, kBig, 100000, DC_BUFFER) + fill(DCP_TCP_PACKETSIZE));
        ASSERT_EQ(0, a.getInt("SystemState", &i)); // served meanwhile
        EXPECT_TRUE(closedByServer(fd));
        ::close(fd);
        EXPECT_EQ(1, big.aborts.load());
    }
    {
        // One that disconnects mid-write likewise.
        int fd = rawConnect(controller->port());
        rawSend(fd, hdr(0x111, 0, kBig, 100000, DC_BUFFER) + fill(DCP_TCP_PACKETSIZE));
        ASSERT_EQ(0, b.getInt("SystemState", &i));
        ::close(fd);
        EXPECT_TRUE(big.waitForAborts(2));
        EXPECT_EQ(2, big.aborts.load());
    }
    EXPECT_EQ(commits, big.commits.load());
    // A client that connects and leaves at once.
    {
        DcpClient gone(controller->url());
    }
    EXPECT_TRUE(waitServerClientCount(2, 30000)) << serverClientCount();
    ASSERT_EQ(0, a.getInt("SystemState", &i));
    ASSERT_EQ(0, b.getInt("SystemState", &i));
}

TEST_F(Server, SeveralClientsAtOnce)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            DcpClient c(controller->url());
            if (!c.connected()) {
                ++failures;
                return;
            }
            std::string text;
            for (int n = 0; n < 50; ++n) {
                int32_t i = 0;
                const int r1 = c.getInt("SystemState", &i);
                const int r2 = r1 == 0 ? c.getText("DeviceId", &text) : 0;
                const int r3 = k == 0 ? c.setText("Language", "de_DE") : 0;
                if (r1 != 0 || r2 != 0 || r3 != 0) {
                    fprintf(stderr, "client %d round %d: %d %d %d\n", k, n, r1, r2, r3);
                    ++failures;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
}

// The normal client's GET while another client misbehaves.
double slowestGet(DcpClient& c, int rounds)
{
    double worst = 0;
    for (int k = 0; k < rounds; ++k) {
        int32_t i = 0;
        const auto t0 = Clock::now();
        EXPECT_EQ(0, c.getInt("SystemState", &i));
        worst = std::max(worst, msSince(t0));
    }
    return worst;
}

TEST_F(Server, NoClientStallsTheOthers)
{
    // Measured once the controller has booted (its start-up steps hold
    // threadMutex for longer).
    ASSERT_TRUE(controller->waitForSystemState(1, 20000));
    DcpClient c(controller->url());
    ASSERT_TRUE(c.connected());
    {
        // A client that sends its request one byte at a time.
        int fd = rawConnect(controller->port());
        Bytes request = hdr(0x10, 0, 75, 4, 0);
        for (size_t k = 0; k < 6; ++k) {
            rawSend(fd, Bytes{request[k]});
            EXPECT_LT(slowestGet(c, 3), 100.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // ... and never completes it: dropped after the receive timeout.
        EXPECT_TRUE(closedByServer(fd));
        ::close(fd);
    }
    {
        // A value longer than a slice without the continuation bit: a frame
        // error that drops the sender, whose bytes are not taken as requests.
        int fd = rawConnect(controller->port());
        rawSend(fd, hdr(0x11, 0, kBig, 0x20000, DC_BUFFER) + hdr(0x01, 0, 0, 0, 0));
        EXPECT_TRUE(closedByServer(fd));
        ::close(fd);
        for (int k = 0; k < 3; ++k) {
            int32_t i = 0;
            const auto t0 = Clock::now();
            EXPECT_EQ(0, c.getInt("SystemState", &i));
            EXPECT_LT(msSince(t0), 100.0) << k;
        }
    }
    {
        // A flood of idle connections, more than the peer list holds, while
        // the normal client goes on polling: the idle ones make room for
        // each other and for a late client.
        std::atomic<bool> flooding{true};
        std::atomic<int> failures{0};
        std::atomic<int> worstMs{0};
        std::thread poller([&] {
            while (flooding) {
                int32_t i = 0;
                const auto t0 = Clock::now();
                if (c.getInt("SystemState", &i) != 0)
                    ++failures;
                worstMs = std::max(worstMs.load(), static_cast<int>(msSince(t0)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::vector<int> idle;
        for (int k = 0; k < 12; ++k) {
            idle.push_back(rawConnect(controller->port()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        DcpClient late(controller->url());
        ASSERT_TRUE(late.connected());
        int32_t i = 0;
        const auto t0 = Clock::now();
        EXPECT_EQ(0, late.getInt("SystemState", &i));
        EXPECT_LT(msSince(t0), 100.0);
        flooding = false;
        poller.join();
        EXPECT_EQ(0, failures.load());
        EXPECT_LT(worstMs.load(), 100);
        for (int fd : idle)
            ::close(fd);
    }
    EXPECT_TRUE(controller->logText().find("Peer list full: dropping") != std::string::npos) << controller->logText();
}

// A server with a receive timeout longer than the measurement: a send that
// waited for a peer that has stopped reading would hold the others that long.
class PatientServer : public Server {
protected:
    ControllerOptions options() const override
    {
        ControllerOptions o = Server::options();
        o.receiveTimeoutMs = 3000;
        return o;
    }
};

TEST_F(PatientServer, AClientThatStopsReadingStallsNoOne)
{
    ASSERT_TRUE(controller->waitForSystemState(1, 20000));
    big.bytes.assign(1u << 20, 0x5A);
    DcpClient c(controller->url());
    ASSERT_TRUE(c.connected());
    // Reads of the large value asked for again and again, none of the
    // answers taken: the answers wait in the server, the others are served.
    int fd = rawConnect(controller->port());
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const Bytes request = hdr(0x10, 0, kBig, static_cast<uint32_t>(big.bytes.size()), DC_BUFFER);
    for (int k = 0; k < 12; ++k)
        rawSend(fd, request);
    // The first passes make the answers the socket still takes.
    slowestGet(c, 3);
    EXPECT_LT(slowestGet(c, 20), 100.0);
    // A sliced value still reaches a reader whole meanwhile.
    DCValue v{};
    std::vector<uint8_t> back(big.bytes.size());
    v.type = DC_BUFFER;
    v.value.p = back.data();
    v.len = static_cast<uint32_t>(back.size());
    EXPECT_EQ(0, dcDevice_GetProperty(c.device(), kBig, &v));
    EXPECT_EQ(big.bytes, back);
    // Nothing taken for the receive timeout: dropped, and the log says so.
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (controller->logText().find("peer dropped") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(std::string::npos, controller->logText().find("has taken none of")) << controller->logText();
    // What the socket had taken still comes, then the end.
    bool closed = false;
    std::vector<char> sink(1 << 16);
    while (!closed && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t r = ::recv(fd, sink.data(), sink.size(), 0);
            closed = r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR);
        }
    }
    EXPECT_TRUE(closed) << controller->logText();
    ::close(fd);
    EXPECT_LT(slowestGet(c, 3), 100.0);
}

// With the peer list full, the connection that makes room is one whose
// answers wait unread, never a client that reads them, even one that has
// been silent longer (the panel's mirror polls at its own pace).
TEST_F(PatientServer, AFullPeerListDropsTheClientThatDoesNotRead)
{
    ASSERT_TRUE(controller->waitForSystemState(1, 20000));
    big.bytes.assign(1u << 20, 0x5A);
    DcpClient reader(controller->url());
    ASSERT_TRUE(reader.connected());
    int32_t i = 0;
    ASSERT_EQ(0, reader.getInt("SystemState", &i));
    int hog = rawConnect(controller->port());
    const int small = 4096;
    setsockopt(hog, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const Bytes request = hdr(0x10, 0, kBig, static_cast<uint32_t>(big.bytes.size()), DC_BUFFER);
    for (int k = 0; k < 12; ++k)
        rawSend(hog, request);
    // Six more connections fill the list of eight; then all are quiet.
    std::vector<int> quiet;
    for (int k = 0; k < 6; ++k)
        quiet.push_back(rawConnect(controller->port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DcpClient late(controller->url());
    ASSERT_TRUE(late.connected());
    EXPECT_EQ(0, late.getInt("SystemState", &i));
    EXPECT_TRUE(closedByServer(hog)) << controller->logText();
    EXPECT_EQ(0, reader.getInt("SystemState", &i)) << "the reading client keeps its place";
    EXPECT_NE(std::string::npos, controller->logText().find("its answers wait unread")) << controller->logText();
    ::close(hog);
    for (int fd : quiet)
        ::close(fd);
}

TEST_F(Server, LogHookPrefixAndVersion)
{
    // The server's lines reach the controller log with the prefix: errors at
    // level 3; verbose lines at level 7, which the default verbosity drops.
    int fd = rawConnect(controller->port());
    rawSend(fd, hdr(0x11, 0, kBig, 0x20000, DC_BUFFER));
    EXPECT_TRUE(closedByServer(fd));
    ::close(fd);
    const char* const line = "[DCP] Value of 131072 bytes in one packet (at most 65522)";
    EXPECT_TRUE(controller->waitForLog(line)) << controller->logText();
    // Verbose lines at level 7: dropped below that verbosity, written at it.
    // The settings set the verbosity as the scanner starts: it is set here
    // once they are loaded.
    ASSERT_TRUE(controller->waitForSystemState(SYS_IDLE, 20000));
    for (const int verbosity : {6, 7}) {
        pthread_mutex_lock(&threadMutex);
        stdlog->setVerbosity(verbosity);
        pthread_mutex_unlock(&threadMutex);
        log_dcp(DCLOG_VERBOSE, "verbose line at verbosity %d", verbosity);
    }
    const std::string log = controller->logText();
    EXPECT_EQ(std::string::npos, log.find("[DCP] verbose line at verbosity 6")) << log;
    EXPECT_NE(std::string::npos, log.find(std::string(prioritynames[7]) + " ")) << log;
    const size_t at7 = log.find("[DCP] verbose line at verbosity 7");
    ASSERT_NE(std::string::npos, at7) << log;
    EXPECT_EQ(0u, log.rfind(prioritynames[7], at7) - log.rfind('\n', at7) - 1) << "written at level 7";
    // The report names the protocol version.
    pthread_mutex_lock(&threadMutex);
    char* text = nullptr;
    int length = 0;
    controller->app().getReport(&text, &length);
    const std::string report = text ? text : "";
    pthread_mutex_unlock(&threadMutex);
    EXPECT_NE(std::string::npos, report.find("dcp=231 from 'R1.13'")) << report;
    EXPECT_EQ(0, lockRuleBreaches());
}

// A socket listening on a loopback port, as another program's would.
struct HeldPort {
    HeldPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof sa;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n) == 0)
            port = ntohs(sa.sin_port);
    }
    ~HeldPort() { release(); }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    int port = -1;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The port is held by another program: every try is logged, then the
// server gives up and the controller ends with its own exit code.
TEST(ServerPort, APortThatStaysTakenEndsTheControllerAfterItsTries)
{
    HeldPort held;
    ASSERT_GT(held.port, 0);
    ControllerOptions o;
    o.port = held.port;
    o.listenTries = 3;
    o.listenRetryMs = 20;
    ControllerUnderTest controller(o);
    EXPECT_FALSE(controller.started());
    EXPECT_EQ(vroctrl::kServerCannotListen, controller.waitForExit(20000));
    const std::string log = controller.logText();
    EXPECT_EQ(3u, count(log, "[DCP] dcp_server: Error initializing socket for Dcp-TCP: err=")) << log;
    EXPECT_EQ(1u, count(log, "not available (try 1 of 3), trying again")) << log;
    EXPECT_EQ(1u, count(log, "not available (try 2 of 3), trying again")) << log;
    EXPECT_EQ(1u, count(log, "cannot listen on port " + std::to_string(held.port) + " after 3 tries, giving up"))
        << log;
}

// A port that comes free while the server tries is taken; the port the
// server listens on is written to the port file for its launcher.
TEST(ServerPort, APortThatComesFreeIsTakenAndReportedInThePortFile)
{
    HeldPort held;
    ASSERT_GT(held.port, 0);
    char pattern[] = "/tmp/dezureva-portfile-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string file = std::string(pattern) + "/dcp.port";
    ControllerOptions o;
    o.port = held.port;
    o.listenTries = 1000;
    o.listenRetryMs = 20;
    o.portFile = file;
    o.waitForServer = false;
    ControllerUnderTest controller(o);
    // The holder lets go once the first failed try is in the log.
    bool tried = false;
    for (int k = 0; k < 4000 && !tried; ++k) {
        tried = controller.logText().find("(try 1 of 1000)") != std::string::npos;
        if (!tried)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(tried) << controller.logText();
    held.release();
    ASSERT_TRUE(controller.waitListening(20000)) << controller.logText();
    EXPECT_EQ(held.port, controller.port());
    std::ifstream f(file);
    int reported = -1;
    f >> reported;
    EXPECT_EQ(controller.port(), reported);
    EXPECT_FALSE(std::ifstream(file + ".tmp").good());
    std::remove(file.c_str());
    rmdir(pattern);
}

TEST(LogHook, NeverWaitsForThreadMutexAndCountsALineUnderIt)
{
    register_proplist(g_devices, g_ndevices);
    setVariableLock(VariableLock{lockModules, unlockModules});
    dcp_log_init(nullptr);
    const int verbosity = gLogVerbosity;
    gLogVerbosity = 8;
    // The server loop's lines do not wait for the main loop's hold of the
    // modules: written while another thread holds threadMutex.
    pthread_mutex_lock(&threadMutex);
    std::future<void> other = std::async(std::launch::async, [] { dcp_log(DCLOG_ERROR, "from another thread"); });
    const bool written = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    pthread_mutex_unlock(&threadMutex);
    other.get();
    EXPECT_TRUE(written) << "the line waited for threadMutex";
    // A line under the module lock of this thread breaks the handlers' rule:
    // it is written and counted.
    const long before = lockRuleBreaches();
    {
        ModuleLock lock;
        dcp_log(DCLOG_ERROR, "under the lock");
        // An engine read of a variable under the lock does not wait for it.
        DCValue v{};
        v.len = 255;
        EXPECT_EQ(0, property_get(nullptr, 78, &v)); // Version
    }
    EXPECT_EQ(before + 1, lockRuleBreaches());
    EXPECT_FALSE(holdsModuleLock());
    gLogVerbosity = verbosity;
    dcSetLogFunc(nullptr);
    setVariableLock(VariableLock());
}

} // namespace
