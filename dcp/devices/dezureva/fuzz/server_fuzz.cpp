// Fuzz target of the controller's property server: the serving pass, the
// device side of the protocol and the table engine, on the controller's
// real table with stand-in handlers (every handler entry keeps its name,
// type and access; its functions are replaced by generic ones that hand out
// and receive texts, buffers and numbers as the handler conventions say).
//
// Input: byte 0 selects the entry, byte 1 is reserved, the rest is data.
//   mode 0: the data is the byte stream of one client, served by passes of
//           the server loop until the client is gone;
//   mode 1: the data is a list of pieces [client 0-2][length, 16 bits][bytes]
//           that make up the streams of three clients, served together, so
//           that their requests and sliced writes interleave;
//   mode 2: the data is a list of engine calls (lookups, child listing,
//           reads and writes of random tokens and types).
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devproto.h"
#include "handlers.h"
#include "propengine.h"

using namespace dezureva;

// No model: the framework's module pointers stay null (the stand-in
// handlers reach no module).
namespace {

void quietLog(int, const char*, ...) {}

// Stand-in handlers.
std::vector<char> g_big(70000, 'b');

int fuzzGet(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v))
        return 0;
    switch (v->type) {
    case DC_STRING:
        return replyText(dev, v, "fuzz text");
    case DC_BUFFER:
        return replyBytes(dev, v, g_big.data(), v->len < g_big.size() ? v->len / 2 + 1 : 100);
    case DC_FLOAT:
        v->value.f = 1.5f;
        return 0;
    default:
        v->value.i = 7;
        return 0;
    }
}

int fuzzSet(RemoteDevice* dev, DCValue* v)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->len > 300000)
            return DCERR_MALLOC;
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        size_t n = 0;
        const char* text = receivedText(dev, v, &n);
        return text && n && text[0] == 'E' ? -11 : 0;
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return v->type == DC_INT ? 0 : DCERR_PROPERTY_TYPE_MATCH;
    }
}

PropertyDesc g_table[kControllerEntries];
DeviceDesc g_device[1];
DynPropertyDesc g_hub;
DCServerContext g_ctx;

int fuzzPeer(Peer* peer)
{
    int r = peer_init(peer, DCP_TCP_BUFSIZE, 0x10000, 5, 0);
    peer->dialect = DCP_DIALECT_DEVICE;
    peer->hub = &g_hub;
    return r;
}

bool setUp()
{
    dcSetLogFunc(quietLog);
    std::memcpy(g_table, g_props_vro, sizeof g_table);
    for (PropertyDesc& e : g_table) {
        if (e.where != DC_HANDLER)
            continue;
        if (e.access.get)
            e.access.get = fuzzGet;
        if (e.access.set)
            e.access.set = fuzzSet;
    }
    g_device[0] = g_devices[0];
    g_device[0].root = g_table;
    register_proplist(g_device, 1);

    std::strcpy(g_hub.name, "TCP");
    g_hub.type = DC_HUB;
    g_hub.inuse = 1;
    g_hub.u.hub.methods = &tcp_methods;
    serverports_init();
    std::memset(&g_ctx, 0, sizeof g_ctx);
    g_ctx.flags = DCP_SERVER_STREAM | DCP_SERVER_NAME_BY_ADDRESS;
    g_ctx.listener = -1;
    g_ctx.peer_init = fuzzPeer;
    g_ctx.slave_handler = slave_handler;
    g_ctx.peer_exit = slave_peer_exit;
    g_ctx.serv_hub = Hub(0, "FZserv", &tcp_methods);
    g_ctx.peer_hub = Hub(0, "FZpeers", nullptr);
    return desc_fromtoken(g_ctx.peer_hub) != nullptr;
}

void drain(int fd)
{
    char buf[65536];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

void serveClients(const std::vector<std::vector<uint8_t>>& streams)
{
    std::vector<int> raw;
    for (size_t k = 0; k < streams.size(); ++k) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0)
            break;
        int sz = 1 << 20;
        setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
        setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
        setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
        setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
        fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
        size_t off = 0;
        while (off < streams[k].size()) {
            ssize_t w = ::send(sv[1], streams[k].data() + off, streams[k].size() - off, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            off += static_cast<size_t>(w);
        }
        ::shutdown(sv[1], SHUT_WR);
        PeerAddr addr = {htonl(0x7F000001u), htons(static_cast<uint16_t>(1000 + k)), 0};
        if (remotedevice_add(&g_ctx, sv[0], &addr) < 0) {
            ::close(sv[1]);
            continue;
        }
        raw.push_back(sv[1]);
    }
    for (int pass = 0; pass < 400 && g_ctx.usercount > 0; ++pass) {
        tcp_serve_users(&g_ctx);
        for (int fd : raw)
            drain(fd);
    }
    net_disconnect_users(&g_ctx);
    for (int fd : raw)
        ::close(fd);
}

uint32_t rd32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void engineCalls(const uint8_t* data, size_t n)
{
    // The first text: a path.
    std::string path(reinterpret_cast<const char*>(data),
                     strnlen(reinterpret_cast<const char*>(data), n < 200 ? n : 200));
    property_parsename(nullptr, path.c_str());
    findProperty_ByName(0, path.c_str());
    static const PropertyType kTypes[] = {DC_INVALID, DC_INT,    DC_FLOAT,   DC_BOOL,   DC_MODE,
                                          DC_STRING,  DC_BUFFER, DC_COMMAND, DC_STRUCT, DC_ROOT};
    for (size_t pos = 0; pos + 10 <= n; pos += 10) {
        const uint8_t op = data[pos] % 4;
        const dctoken token = rd32(data + pos + 1);
        const PropertyType type = kTypes[data[pos + 5] % 10];
        const uint32_t len = rd32(data + pos + 6) % 5000;
        DCValue v;
        std::memset(&v, 0, sizeof v);
        v.type = type;
        v.len = len;
        switch (op) {
        case 0:
            property_select(token, rd32(data + pos + 6));
            property_getname(token);
            break;
        case 1:
            if (property_get(nullptr, token, &v) >= 0 && dc_type_is_bytes(v.type) && v.value.p && v.len) {
                volatile char last = static_cast<const char*>(v.value.p)[v.len - 1];
                (void)last;
                v.type = DC_COMMAND;
                property_get(nullptr, token, &v);
            }
            break;
        case 2:
            if (property_set(nullptr, token, &v) >= 0 && dc_type_is_bytes(type) && v.value.p) {
                std::memset(v.value.p, 'x', len);
                v.type = DC_COMMAND;
                v.len = len;
                if (data[pos + 9] & 1)
                    v.flags = DCV_ABORTED;
                property_set(nullptr, token, &v);
            }
            break;
        default:
            property_getdesc(nullptr, token, &v);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    if (!ready || size < 2 || size > 300000)
        return 0;
    const uint8_t mode = data[0] % 3;
    // data[1] is kept for later entries.
    const uint8_t* rest = data + 2;
    const size_t n = size - 2;
    if (mode == 2) {
        engineCalls(rest, n);
        return 0;
    }
    std::vector<std::vector<uint8_t>> streams;
    if (mode == 0) {
        streams.emplace_back(rest, rest + n);
    } else {
        streams.resize(3);
        for (size_t off = 0; off + 3 <= n;) {
            const size_t client = rest[off] % 3;
            size_t len = (static_cast<size_t>(rest[off + 1]) << 8) | rest[off + 2];
            off += 3;
            if (len > n - off)
                len = n - off;
            streams[client].insert(streams[client].end(), rest + off, rest + off + len);
            off += len;
        }
    }
    serveClients(streams);
    return 0;
}
