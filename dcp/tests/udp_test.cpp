// UDP transport and device discovery, on loopback only.
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <thread>

#include "dcpclient.h"
#include "sockpair.h"
#include "testlog.h"

namespace {

// A raw UDP socket on 127.0.0.1 with an ephemeral port.
struct RawUdp {
    int fd;
    uint16_t port;
    RawUdp()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        // The bind above asks for port 0, since `sa` starts zeroed, so the system picks a free
        // port and getsockname has to read it back.
        socklen_t sl = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &sl);
        port = ntohs(sa.sin_port);
    }
    ~RawUdp() { ::close(fd); }
    // Waits up to ms for one datagram; returns its bytes (empty if none).
    Bytes recv(sockaddr_in *from, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return {};
        uint8_t buf[2000];
        socklen_t sl = sizeof *from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(from), &sl);
        // An empty datagram and a failed read look the same to the caller as a timeout: empty
        // bytes.
        return n > 0 ? Bytes(buf, buf + n) : Bytes();
    }
    void send(const Bytes &b, const sockaddr_in &to)
    {
        ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    void sendTo(const Bytes &b, uint16_t p)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(p);
        send(b, to);
    }
};

struct Udp : ::testing::Test {
    void SetUp() override { ASSERT_EQ(ports_init(), 0); }
    void TearDown() override
    {
        // Gives back every reference, SetUp's and those a failed test left behind, so that the
        // next test starts without ports.
        while (g_ports.refcount > 0)
            ports_exit();
        // Discovery settings outlive a test, so the defaults are put back after one that
        // redirected them.
        net_set_discovery(nullptr, DCP_DISCOVERY_PORT, DCP_DISCOVERY_LISTEN_PORT);
    }
    LogCapture log;
};

TEST_F(Udp, DiscoveryAddsTheAnsweringDevices)
{
    RawUdp device;
    net_set_discovery("127.0.0.1", device.port, 0);
    Bytes query;
    // net_probe runs on the test's own thread, so the answer has to come from another one. `query`
    // is written there and read only after the join.
    std::thread answer([&] {
        sockaddr_in from{};
        query = device.recv(&from, 2000);
        // The port sits in the upper half of the word at byte 8: 2006 is 0x07D6, so bytes 8 and 9
        // are 07 D6.
        Bytes a = hdr(0, 0, 0xDEADFACE, 2006u << 16, 0);
        device.send(a, from);
        device.send(a, from); // a repeated answer is listed once
    });
    DynPropertyDesc *tcp = desc_fromtoken(hub_fromname("TCP"));
    EXPECT_EQ(net_probe(tcp), 0);
    answer.join();
    EXPECT_EQ(query, (Bytes{0, 0, 0, 0, 0x26, 0x08, 0x72, 0x23, 0, 1, 0, 0, 0, 0}));

    dctoken t = portid_fromname("TCP:127.0.0.1:2006");
    EXPECT_EQ(t, DCP_NODE_TOKEN(DCP_TOKEN_POOL(tcp->u.hub.ports), 0));
    dctoken next;
    // Node 0 is the device found; the warning says that no second node follows it, so the repeated
    // answer made no entry.
    EXPECT_EQ(port_select(hub_fromname("TCP"), t, &next), DCWARN_PROPERTY_NIL);
    // The probe's own hubs are gone again.
    EXPECT_EQ(hub_fromname("UDPserv"), DC_TOKEN_NONE);
    EXPECT_EQ(hub_fromname("UDPpeers"), DC_TOKEN_NONE);
}

TEST_F(Udp, ServerAnswersQueriesForItsPorts)
{
    DCServerContext ctx{};
    ASSERT_EQ(udp_server_init(0, &ctx), 0);
    // The server was opened on port 0, so its real port has to be asked for.
    int uport = server_port(&ctx);
    dctoken tcpserv = Hub(0, "TCPserv", &tcp_methods);
    for (const char *name : {":2006", ":7208"}) {
        dctoken p = Port(tcpserv, name, nullptr, nullptr);
        portbay_append((int)DCP_TOKEN_POOL(desc_fromtoken(tcpserv)->u.hub.ports), p);
    }
    RawUdp client;
    sockaddr_in from{};
    // The upper half of the word at byte 8 says which kind of server is sought: 1 finds the TCP
    // port 2006, 0 finds this UDP server itself, and 5 is refused.
    client.sendTo(hdr(0, 0, 0x26087223, 1u << 16, 0), (uint16_t)uport);
    EXPECT_EQ(udp_listen_incoming(&ctx, 200), 0);
    EXPECT_EQ(client.recv(&from, 200), hdr(0, 0, 0xDEADFACE, 2006u << 16, 0));
    EXPECT_TRUE(client.recv(&from, 20).empty()); // 7208 is never advertised

    client.sendTo(hdr(0, 0, 0x26087223, 0, 0), (uint16_t)uport);
    EXPECT_EQ(udp_listen_incoming(&ctx, 200), 0);
    EXPECT_EQ(client.recv(&from, 200), hdr(0, 0, 0xDEADFACE, (uint32_t)uport << 16, 0));

    client.sendTo(hdr(0, 0, 0x26087223, 5u << 16, 0), (uint16_t)uport);
    EXPECT_EQ(udp_listen_incoming(&ctx, 200), 0);
    EXPECT_TRUE(LogCapture::contains("Wrong server code received"));

    // A short datagram is dropped; the server keeps listening.
    client.sendTo(Bytes{1, 2, 3}, (uint16_t)uport);
    EXPECT_EQ(udp_listen_incoming(&ctx, 200), 0);
    EXPECT_TRUE(LogCapture::contains("Packet size mismatch: 3 < 14"));

    // A connect request is acknowledged and makes a served peer.
    client.sendTo(hdr(0, 0, 16, 0, 0), (uint16_t)uport);
    EXPECT_EQ(udp_listen_incoming(&ctx, 200), 0);
    EXPECT_EQ(client.recv(&from, 200), hdr(0, 0, 16, 0, 0));
    EXPECT_EQ(ctx.usercount, 1);
    client.sendTo(hdr(1, 0, 0, 0, 0), (uint16_t)uport); // ROOT
    // The answer may need several turns of udp_serve. The loop allows 50 of them with a wait of up
    // to 5 ms each, so it cannot hang.
    for (int k = 0; k < 50 && udp_serve(&ctx) == 1; k++) {
        Bytes got = client.recv(&from, 5);
        if (!got.empty()) {
            EXPECT_EQ(got, statusPkt(0, 0));
            break;
        }
    }
    client.sendTo(hdr(0, 0, 17, 0, 0), (uint16_t)uport); // disconnect
    for (int k = 0; k < 50 && ctx.usercount > 0; k++)
        udp_serve(&ctx);
    EXPECT_EQ(ctx.usercount, 0);
    portdesc_free(tcpserv);
    udp_server_exit(&ctx);
}

// A UDP device: acknowledges connect and disconnect, answers a GET of a
// 1451-byte buffer in two datagrams, acknowledges writes after their last
// datagram, and records the size of every datagram it receives.
struct UdpDevice {
    RawUdp sock;
    // Filled by the device's thread without a lock, so a test may read it only after joining `th`.
    std::vector<size_t> sizes;
    std::atomic<bool> stop{false};
    // A plain bool that the thread reads: set it before start().
    bool answerConnect = true;
    std::thread th;
    void start()
    {
        th = std::thread([this] {
            while (!stop) {
                sockaddr_in from{};
                // The short wait bounds how long a join takes after `stop` is set, about 10 ms.
                Bytes d = sock.recv(&from, 10);
                if (d.empty())
                    continue;
                sizes.push_back(d.size());
                uint16_t type = (uint16_t)(d[0] << 8 | d[1]);
                uint32_t token = (uint32_t)d[4] << 24 | (uint32_t)d[5] << 16 | (uint32_t)d[6] << 8 | d[7];
                if (type == 0 && answerConnect) {
                    // Connect (token 16) and disconnect (token 17) both have type 0, and both are
                    // acknowledged by sending their token back with code 0.
                    sock.send(hdr(0, 0, token, 0, 0), from);
                } else if (type == 0x10) {
                    Bytes v = fill(1451);
                    // The first datagram announces all 1451 bytes and carries 1450, which makes
                    // 1464 with the header. The second has id 1, announces the 1 byte left and is
                    // 15 bytes long.
                    sock.send(hdr(0x111, 0, token, 1451, 8) + Bytes(v.begin(), v.begin() + 1450), from);
                    sock.send(hdr(0x11, 1, token, 1, 8) + Bytes(v.begin() + 1450, v.end()), from);
                    sock.send(statusPkt(token, 0), from);
                } else if (type == 0x11) {
                    // Only the last slice of a write has type 0x11. Earlier ones are 0x111 and
                    // match no branch, so a sliced write gets a single STATUS.
                    sock.send(statusPkt(token, 0), from);
                }
            }
        });
    }
    ~UdpDevice()
    {
        stop = true;
        // A test may have joined the thread already, and joining it twice would throw.
        if (th.joinable())
            th.join();
    }
};

TEST_F(Udp, TransportSlicesAtDatagramSize)
{
    UdpDevice device;
    device.start();
    DCDevice *dev = nullptr;
    ASSERT_EQ(dcDeviceOpen(("UDP:127.0.0.1:" + std::to_string(device.sock.port)).c_str(), &dev), 0);
    const char *hub = nullptr;
    EXPECT_EQ(dcDevice_GetHubName(dev, &hub), 0);
    EXPECT_STREQ(hub, "UDP");
    EXPECT_EQ(dev->peer.recvtimeout_wait, 50);
    EXPECT_EQ(dev->peer.packetsize, 1450u);
    // Set after the open, which has just been checked to leave 50 ms here.
    dev->peer.recvtimeout_wait = 1000; // the device is a thread of a busy test machine

    Bytes data = fill(1451);
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = data.data();
    v.len = 1451;
    EXPECT_EQ(dcDevice_SetProperty(dev, 4, &v), 0);

    Bytes in(2000);
    DCValue r{};
    r.value.p = in.data();
    r.len = (uint32_t)in.size();
    EXPECT_EQ(dcDevice_GetProperty(dev, 4, &r), 0);
    EXPECT_EQ(r.len, 1451u);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 1451), data);
    EXPECT_EQ(dcDeviceClose(dev), 0);
    // Joined here, ahead of the destructor, because `sizes` is read next.
    device.stop = true;
    device.th.join();
    // connect, two slices of the write, the GET, disconnect
    EXPECT_EQ(device.sizes, (std::vector<size_t>{14, 1464, 15, 14, 14}));
}

TEST_F(Udp, DeviceThatDoesNotAnswerTheConnect)
{
    UdpDevice device;
    device.answerConnect = false;
    device.start();
    DCDevice *dev = nullptr;
    // The lower-case prefix reaches the UDP transport too: the open fails on the missing
    // acknowledgement, not on the name.
    EXPECT_EQ(dcDeviceOpen(("udp:127.0.0.1:" + std::to_string(device.sock.port)).c_str(), &dev), DCERR_COMM_TIMEOUT);
    EXPECT_EQ(dev, nullptr);
}

TEST(UdpDatagram, SizeChecks)
{
    LogCapture log;
    struct Case {
        Bytes d;
        int expect;
    };
    // The header fixes the size of a datagram exactly: 13 bytes are less than a header, a STATUS
    // takes no payload, and a 4-byte number takes neither more nor less than 4.
    const Case cases[] = {
        {Bytes(13), DCERR_COMM_GENERIC},
        {statusPkt(1, 0), 0},
        {statusPkt(1, 0) + Bytes(4), DCERR_COMM_GENERIC},
        {hdr(0x11, 0, 1, 4, 2) + Bytes(4), 0},
        {hdr(0x11, 0, 1, 4, 2) + Bytes(5), DCERR_COMM_GENERIC},
        {hdr(0x11, 0, 1, 5000, 8) + Bytes(1451), DCERR_COMM_GENERIC}, // beyond the buffer
    };
    for (const Case &c : cases)
        EXPECT_EQ(udp_check_datagram(c.d.data(), (long)c.d.size(), DCP_UDP_BUFSIZE), c.expect) << c.d.size();
    // Logged for the STATUS with 4 spare bytes: 4 came where its header allows 0.
    EXPECT_TRUE(LogCapture::contains("Packet size mismatch: payload 4 < 0"));
}

} // namespace
