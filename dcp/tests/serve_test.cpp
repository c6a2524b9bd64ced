// The serving side: the slave branch of the engine and TCP serving.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>

#include "dcpproto.h"
#include "sockpair.h"
#include "testlog.h"

namespace {

// A tiny tree: 1 "Alpha" INT, 2 "Text" STRING, 3 "Blob" BUFFER.
struct Tree {
    int32_t alpha = 5;
    Bytes blob;
    // Landing area lent to the engine for a Blob write. Its size is the limit of what t_set()
    // accepts: 70000 bytes fit, 150000 are refused.
    Bytes rx = Bytes(100000);
    // Counts the DC_COMMAND calls to t_get(), by which the engine gives a value back after sending
    // it.
    int releases = 0;
    int commits = 0;
} g_tree;

// A Blob write takes two calls. The first carries the announced length and gets the buffer to
// fill; the second, typed DC_COMMAND, comes once the data is complete and commits it. Alpha is
// stored in a single call, and Text is refused as read-only.
int t_set(DCDevice *, dctoken t, DCValue *v)
{
    if (t == 1) {
        g_tree.alpha = v->value.i;
        return 0;
    }
    if (t != 3)
        return DCERR_PROPERTY_ACCESS;
    if (v->type == DC_COMMAND) {
        g_tree.commits++;
        // On the commit v->len is the number of bytes that arrived, not the capacity handed out
        // before, so just that part of rx is copied.
        g_tree.blob.assign(g_tree.rx.begin(), g_tree.rx.begin() + v->len);
        return 0;
    }
    // The refusal goes back to the writer as status -2398.
    if (v->len > g_tree.rx.size())
        return DCERR_MALLOC;
    v->value.p = g_tree.rx.data();
    // The length is replaced by the room really available, 100000 bytes, whatever the writer
    // announced.
    v->len = (uint32_t)g_tree.rx.size();
    return 0;
}

int t_get(DCDevice *, dctoken t, DCValue *v)
{
    if (v->type == DC_COMMAND) {
        g_tree.releases++;
        return 0;
    }
    if (t == 1) {
        v->type = DC_INT;
        v->value.i = g_tree.alpha;
        return 0;
    }
    if (t == 2) {
        v->type = DC_STRING;
        // v->len comes in as the room the reader offers and goes out as the size needed. With room
        // 3 it becomes 6, five letters and the NUL, and the engine puts that 6 in the descriptor
        // sent before the error.
        if (v->len < 6) {
            v->len = 6;
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        v->value.p = const_cast<char *>("hello");
        v->len = 6;
        return 0;
    }
    return DCERR_PROPERTY_UNKNOWN;
}

// Indexed by token; the empty entry 0 stands for the root, so the searches start at 1.
const char *kNames[] = {"", "Alpha", "Text", "Blob"};

dctoken t_parse(DCDevice *, dctoken, const char *name)
{
    for (dctoken k = 1; k <= 3; k++)
        if (std::string(name) == kNames[k])
            return k;
    return DC_TOKEN_NONE;
}

// A previous token equal to the parent starts the walk. Below root 0 the steps are 0 to 1, 1 to 2,
// 2 to 3, and then 4 is past the end: the child is set to 0 and the warning goes out as code 128.
int t_select(DCDevice *, dctoken parent, dctoken prev, dctoken *child)
{
    dctoken next = prev == parent ? 1 : prev + 1;
    if (parent != 0 || next > 3) {
        *child = 0;
        return DCWARN_PROPERTY_NIL;
    }
    *child = next;
    return 0;
}

int t_desc(DCDevice *, dctoken t, DCValue *v)
{
    v->type = t == 1 ? DC_INT : t == 2 ? DC_STRING : DC_BUFFER;
    v->len = t == 2 ? 6 : 0;
    return 0;
}

const char *t_name(DCDevice *, dctoken t)
{
    // A null name for an unknown token makes the engine answer with an empty string value and then
    // -2350.
    return t >= 1 && t <= 3 ? kNames[t] : nullptr;
}

dctoken t_root(DCDevice *)
{
    return 0;
}

// The initialisers are positional, so their order has to follow the members of DCDeviceHooks.
const DCDeviceHooks kTree = {t_set, t_get, t_parse, t_select, t_desc, t_name, t_root};

// Installs the tree as the process-wide device hooks and puts the previous ones back afterwards,
// which the stub test below relies on. The tree is rebuilt for each test, so its counters start at
// 0.
struct Slave : ::testing::Test {
    void SetUp() override
    {
        g_tree = Tree();
        prev = dcSetDeviceHooks(&kTree);
    }
    void TearDown() override { dcSetDeviceHooks(prev); }

    // Feeds a request, serves it, and returns what went back.
    Bytes serve(const Bytes &request, int expect = 0)
    {
        // The whole request is queued before the handler runs, since both ends live on this
        // thread. One handler call serves one request, with its slices; bytes beyond it stay
        // queued for the next call.
        sp.feed(request);
        EXPECT_EQ(slave_handler(&sp.dev), expect);
        return sp.sent();
    }

    const DCDeviceHooks *prev = nullptr;
    LogCapture log;
    SockPair sp;
};

Bytes strValue(dctoken t, const std::string &s)
{
    // The length on the wire counts the terminating NUL, so "Text" is sent as 5 bytes.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return hdr(0x11, 0, t, (uint32_t)b.size(), DC_STRING) + b;
}

TEST_F(Slave, AnswersTreeRequests)
{
    EXPECT_EQ(slave_handler(&sp.dev), 0); // idle
    // Type 0x01 asks for the root. Type 0x02 asks for the child after a previous token: 0 under
    // root 0 gives token 1, and 3 gives the end code 128.
    EXPECT_EQ(serve(hdr(0x01, 0, 0, 0, 0)), statusPkt(0, 0));
    EXPECT_EQ(serve(hdr(0x02, 0, 0, 0, 0)), statusPkt(1, 0));
    EXPECT_EQ(serve(hdr(0x02, 0, 0, 3, 0)), statusPkt(0, 128));
    EXPECT_EQ(serve(hdr(0x02, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0)), statusPkt(0, 0));
    EXPECT_EQ(serve(hdr(0x203, 0, 2, 0, 0)), strValue(2, "Text") + statusPkt(2, 0));
    EXPECT_EQ(serve(hdr(0x203, 0, 9, 0, 0)), strValue(9, "") + statusPkt(9, -2350));
    Bytes name{'B', 'l', 'o', 'b', 0};
    // The name's length is the 16-bit field at offset 8, so 5 is written as 0x00050000 in the
    // 32-bit word there.
    EXPECT_EQ(serve(hdr(0x03, 0, 0xFFFFFFFF, 0x00050000, 0) + name), statusPkt(3, 0));
    Bytes unknown{'N', 'o', 'p', 'e', 0};
    EXPECT_EQ(serve(hdr(0x03, 0, 0xFFFFFFFF, 0x00050000, 0) + unknown), statusPkt(0xFFFFFFFF, -2350));
    // A name without its NUL is read only as far as the payload goes.
    EXPECT_EQ(serve(hdr(0x03, 0, 0xFFFFFFFF, 0x00040000, 0) + Bytes{'T', 'e', 'x', 't'} + hdr(0x01, 0, 0, 0, 0)),
              statusPkt(2, 0));
    // Nothing is fed here: this serves the root request left behind the unterminated name, and it
    // is answered correctly only if the name took exactly its 4 bytes.
    EXPECT_EQ(serve(Bytes()), statusPkt(0, 0));
    EXPECT_EQ(serve(hdr(0x210, 0, 2, 0, 0)), hdr(0x211, 0, 2, 6, DC_STRING) + statusPkt(2, 0));
}

TEST_F(Slave, ControllerDialectReadsTheNameLengthAtOffsetFour)
{
    SockPair dev(DCP_DIALECT_DEVICE);
    // Here the length 4 is the upper half of the word at offset 4, where the other dialect carries
    // a token.
    dev.feed(hdr(0x03, 0, 0x00040000, 0, 0) + Bytes{'T', 'e', 'x', 't'});
    EXPECT_EQ(slave_handler(&dev.dev), 0);
    EXPECT_EQ(dev.sent(), statusPkt(2, 0));
}

TEST_F(Slave, ServesReads)
{
    // Integers travel with the high byte first, and the value is followed by a status packet that
    // closes the answer.
    Bytes four = hdr(0x11, 0, 1, 4, DC_INT) + Bytes{0, 0, 0, 5} + statusPkt(1, 0);
    EXPECT_EQ(serve(hdr(0x10, 0, 1, 0, 0)), four);
    EXPECT_EQ(serve(hdr(0x10, 0, 2, 100, 0)), strValue(2, "hello") + statusPkt(2, 0));
    EXPECT_EQ(g_tree.releases, 1);
    // A read that fails: descriptor with the size it needs, then the error.
    EXPECT_EQ(serve(hdr(0x10, 0, 2, 3, 0)), hdr(0x211, 0, 2, 6, DC_STRING) + statusPkt(2, -2347));
    // Still 1: a read that failed handed out no value, so there is nothing to release.
    EXPECT_EQ(g_tree.releases, 1);
}

TEST_F(Slave, ServesWritesWholeAndSliced)
{
    Bytes nine = hdr(0x11, 0, 1, 4, DC_INT) + Bytes{0, 0, 0, 9};
    EXPECT_EQ(serve(nine), statusPkt(1, 0));
    EXPECT_EQ(g_tree.alpha, 9);

    Bytes data = fill(70000);
    // The bit 0x100 says that more slices follow, and the length field counts all bytes still to
    // come, this slice included: 70000 in slice 0, then 70000 - 65522 = 4478 in slice 1.
    Bytes first = hdr(0x111, 0, 3, 70000, DC_BUFFER) + Bytes(data.begin(), data.begin() + 65522);
    Bytes second = hdr(0x11, 1, 3, 70000 - 65522, DC_BUFFER) + Bytes(data.begin() + 65522, data.end());
    // One status and one commit answer the whole write, not each slice.
    EXPECT_EQ(serve(first + second), statusPkt(3, 0));
    EXPECT_EQ(g_tree.blob, data);
    EXPECT_EQ(g_tree.commits, 1);

    // A slice out of order ends the write with an error, never a success.
    Bytes bad = hdr(0x11, 2, 3, 70000 - 65522, DC_BUFFER) + Bytes(data.begin() + 65522, data.end());
    EXPECT_EQ(serve(first + bad), statusPkt(3, -2493));
    EXPECT_EQ(g_tree.commits, 1);

    // A refused buffer: the error at once, the rest of the slices swallowed.
    Bytes huge = hdr(0x111, 0, 3, 150000, DC_BUFFER) + fill(65522);
    // The lengths left are 84478 in slice 1 and 18956 in slice 2, which is the last one and so
    // lacks the 0x100 bit.
    Bytes rest = hdr(0x111, 1, 3, 150000 - 65522, DC_BUFFER) + fill(65522) +
                 hdr(0x11, 2, 3, 150000 - 2 * 65522, DC_BUFFER) + fill(150000 - 2 * 65522);
    EXPECT_EQ(serve(huge + rest), statusPkt(3, -2398));
    EXPECT_EQ(serve(hdr(0x01, 0, 0, 0, 0)), statusPkt(0, 0)); // in step again

    // A writer that falls silent in the middle is dropped, not waited for.
    EXPECT_EQ(serve(first, DCERR_COMM_TIMEOUT), Bytes());
}

TEST_F(Slave, StatusRequestsAndBadPackets)
{
    // In a type 0 packet the token field selects the request: 0 is answered with 1, 99 is refused
    // with -2498, and 17 is acknowledged before the handler reports a disconnect.
    EXPECT_EQ(serve(statusPkt(0, 0)), statusPkt(1, 0));
    EXPECT_EQ(serve(statusPkt(99, 0)), statusPkt(99, -2498));
    EXPECT_EQ(serve(statusPkt(17, 0), DCERR_COMM_DISCONNECT), statusPkt(0, 0));
    // An unknown packet type gets no answer and leaves a log line, while the handler still returns
    // 0.
    EXPECT_EQ(serve(hdr(0x7777, 0, 1, 0, 0)), Bytes());
    EXPECT_TRUE(LogCapture::contains("Bad dcp packet header type"));
    sp.hangUp();
    EXPECT_EQ(slave_handler(&sp.dev), DCERR_COMM_DISCONNECT);
}

// Runs outside the Slave fixture, so no tree is installed and the library's default hooks answer.
TEST(SlaveStubs, StubHooksAnswerWithErrors)
{
    LogCapture log;
    SockPair sp;
    sp.feed(hdr(0x210, 0, 4, 0, 0));
    EXPECT_EQ(slave_handler(&sp.dev), 0);
    EXPECT_EQ(sp.sent(), hdr(0x211, 0, 4, 0, 0) + statusPkt(4, -2345));
    EXPECT_TRUE(LogCapture::contains("Not implemented on master side"));
    sp.feed(hdr(0x02, 0, 0, 0, 0));
    EXPECT_EQ(slave_handler(&sp.dev), 0);
    EXPECT_EQ(sp.sent(), statusPkt(0, 128));
    // A read that the stubs leave without a value type: an error answer, and
    // the peer stays connected.
    sp.feed(hdr(0x10, 0, 4, 10, 0));
    EXPECT_EQ(slave_handler(&sp.dev), 0);
    // The 10 in the descriptor is the room the reader asked for, which the stubs left unchanged.
    EXPECT_EQ(sp.sent(), hdr(0x211, 0, 4, 10, 0) + statusPkt(4, -2345));
    sp.feed(hdr(0x01, 0, 0, 0, 0));
    EXPECT_EQ(slave_handler(&sp.dev), 0);
    EXPECT_EQ(sp.sent(), statusPkt(0, 0));
}

TEST(TcpServer, AcceptsServesAndDropsPeers)
{
    LogCapture log;
    ASSERT_EQ(serverports_init(), 0);
    ASSERT_EQ(ports_init(), 0);
    DCServerContext ctx{};
    // Port 0 lets the system pick a free port, which server_port() then reports.
    ASSERT_EQ(tcp_server_init(0, &ctx), 0);
    int port = server_port(&ctx);
    ASSERT_GT(port, 0);
    DynPropertyDesc *serv = desc_fromtoken(ctx.serv_hub);
    ASSERT_NE(serv, nullptr);
    EXPECT_STREQ(serv->name, "TCPserv");
    EXPECT_STREQ(portdesc_getname(DCP_NODE_TOKEN(DCP_TOKEN_POOL(serv->u.hub.ports), 0)),
                 (":" + std::to_string(port)).c_str());

    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons((uint16_t)port);
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    // connect() succeeds as soon as the system has queued the connection, before the server
    // accepts it, so the server is polled for a bounded number of passes.
    for (int k = 0; k < 100 && ctx.usercount == 0; k++)
        ASSERT_EQ(tcp_listen_incoming(&ctx), 0);
    EXPECT_EQ(ctx.usercount, 1);
    EXPECT_TRUE(LogCapture::contains("Add remote client 127.0.0.1:"));

    Bytes root = hdr(0x01, 0, 0, 0, 0);
    ASSERT_EQ(::send(c, root.data(), root.size(), 0), 14);
    EXPECT_EQ(net_serve_users(&ctx), 1);
    uint8_t ans[14];
    ASSERT_EQ(::recv(c, ans, 14, MSG_WAITALL), 14);
    EXPECT_EQ(Bytes(ans, ans + 14), statusPkt(0, 0));

    ::close(c);
    // The server learns of the closed connection while serving it, so this same pass drops the
    // peer.
    EXPECT_EQ(net_serve_users(&ctx), 0);
    EXPECT_EQ(ctx.usercount, 0);
    EXPECT_TRUE(LogCapture::contains("Disconnect 127.0.0.1:"));
    EXPECT_TRUE(LogCapture::contains("Peer has disconnected"));
    tcp_server_exit(&ctx);
    // The server's hub has to be gone while the registry is still up, so this is checked before
    // ports_exit().
    EXPECT_EQ(hub_fromname("TCPserv"), DC_TOKEN_NONE);
    ports_exit();
    serverports_exit();
    EXPECT_EQ(g_ports.refcount, 0);
}

// A serving program's peers: its own timeouts and dialect, and the "TCP" hub
// of the registry, whose name the connection's handlers ask for.
int controllerPeer(Peer *peer)
{
    // The last argument becomes recvtimeout_check, verified below as 20. Dialect and hub are set
    // after peer_init(), in the same order as in SockPair.
    int r = peer_init(peer, DCP_TCP_BUFSIZE, 0x10000, 30000, 20);
    peer->dialect = DCP_DIALECT_DEVICE;
    peer->hub = desc_fromtoken(hub_fromname("TCP"));
    return r;
}

TEST(TcpServer, PeerInitChoosesTheHubOfServedPeers)
{
    LogCapture log;
    ASSERT_EQ(ports_init(), 0);
    DCServerContext ctx{};
    // Set before any client connects, because the hook prepares the peer of each accepted
    // connection.
    ctx.peer_init = controllerPeer;
    ASSERT_EQ(tcp_server_init(0, &ctx), 0);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons((uint16_t)server_port(&ctx));
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    for (int k = 0; k < 100 && ctx.usercount == 0; k++)
        ASSERT_EQ(tcp_listen_incoming(&ctx), 0);
    ASSERT_EQ(ctx.usercount, 1);
    // Follows the peer hub to its port list and takes the first node, whose descriptor points to
    // the device of the one connected client.
    DlistPool *peers = portbay_fromtoken(desc_fromtoken(ctx.peer_hub)->u.hub.ports);
    DCDevice *served = peers->base[peers->first].u.device.dev;
    const char *hub = nullptr;
    EXPECT_EQ(dcDevice_GetHubName(served, &hub), 0);
    EXPECT_STREQ(hub, "TCP");
    EXPECT_EQ(served->peer.recvtimeout_check, 20);

    // The peer is served through the operations of that hub.
    Bytes root = hdr(0x01, 0, 0, 0, 0);
    ASSERT_EQ(::send(c, root.data(), root.size(), 0), 14);
    EXPECT_EQ(tcp_serve_users(&ctx), 0);
    uint8_t ans[14];
    ASSERT_EQ(::recv(c, ans, 14, MSG_WAITALL), 14);
    EXPECT_EQ(Bytes(ans, ans + 14), statusPkt(0, 0));

    // A writer that falls silent after its first slice is dropped by the pass,
    // with the controller's wording of the error.
    served->peer.recvtimeout_wait = 20;
    // The header announces 70000 bytes but 65522 follow, so the server waits for 4478 that do not
    // come.
    Bytes first = hdr(0x111, 0, 3, 70000, DC_BUFFER) + fill(65522);
    ASSERT_EQ(::send(c, first.data(), first.size(), 0), (ssize_t)first.size());
    for (int k = 0; k < 100 && ctx.usercount == 1; k++)
        EXPECT_EQ(tcp_serve_users(&ctx), 0);
    EXPECT_EQ(ctx.usercount, 0);
    EXPECT_TRUE(LogCapture::contains("Error -2494 in Slave handler: 'Communication timeout'")) << LogCapture::all();
    ::close(c);
    tcp_server_exit(&ctx);
    ports_exit();
}

} // namespace
