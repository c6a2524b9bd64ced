// Fuzz target for the packet parser, the TCP framing and the exchange engine.
//
// Input: byte 0 selects the entry, bytes 1-3 are parameters, the rest is the
// byte stream that arrives from the peer. The stream is written into one end
// of a socket pair and read through the real TCP transport on the other.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "dcpclient.h"
#include "dcpproto.h"

namespace {

// Drives the protocol code with one input per call, in a way chosen by the first byte modulo 6.
// Mode 4 parses the bytes directly in memory; the others queue them in a socket pair before any
// reading starts and run the engine on a DCDevice built by hand at the other end. Modes 0 and 1
// act as the client that reads or sets a value, 2 and 3 as the server with and without kHooks, and
// 5 reads STATUS packets. What the engine sends is discarded by drain where a mode sends
// repeatedly, and the hooks share g_setbuf and g_setroom. Log output is swallowed by this
// function.
void quiet_log(int, const char *, ...) {}

// Hooks that hand out a fixed receive buffer, so that writes reach the slices.
unsigned char g_setbuf[512];
uint32_t g_setroom = 0;
const char *g_text = "fuzz text";

// Refuses byte values longer than g_setroom, otherwise offers g_setbuf with the whole room rather
// than the incoming length. Other types need no buffer and are accepted as they are.
int fz_set(DCDevice *, dctoken, DCValue *v)
{
    if (dc_type_is_bytes(v->type)) {
        if (v->len > g_setroom)
            return DCERR_PROPERTY_SIZE_MATCH;
        v->value.p = g_setbuf;
        v->len = g_setroom;
    }
    return 0;
}

int fz_get(DCDevice *, dctoken t, DCValue *v)
{
    if (v->type == DC_COMMAND)
        return 0;
    // The lowest token bit picks the answer's type, so the input can reach both the text and the
    // number path.
    if (t & 1) {
        v->type = DC_STRING;
        v->value.p = const_cast<char *>(g_text);
        v->len = (uint32_t)std::strlen(g_text) + 1;
    } else {
        v->type = DC_INT;
        v->value.i = (int32_t)t;
    }
    return 0;
}

dctoken fz_parsename(DCDevice *, dctoken, const char *name)
{
    // The token is the name's length: "abc" gives 3, and an empty name counts as not found.
    return name[0] ? (dctoken)std::strlen(name) : DC_TOKEN_NONE;
}

int fz_select(DCDevice *, dctoken parent, dctoken prev, dctoken *child)
{
    *child = prev + 1;
    // A parent has four children: for parent 10 they are 11 to 14, and asking for the one after 14
    // gives the warning.
    return (prev - parent) > 3 ? DCWARN_PROPERTY_NIL : 0;
}

int fz_getdesc(DCDevice *, dctoken t, DCValue *v)
{
    v->type = (t & 1) ? DC_STRING : DC_INT;
    // 10 is the size of g_text with its NUL; number tokens report the same length.
    v->len = 10;
    return 0;
}

const char *fz_getname(DCDevice *, dctoken t)
{
    // Even tokens have no name, which exercises the null result.
    return (t & 1) ? "name" : nullptr;
}

dctoken fz_root(DCDevice *)
{
    return 0;
}

// Filled by position, so the order must follow the members of DCDeviceHooks.
const DCDeviceHooks kHooks = {fz_set, fz_get, fz_parsename, fz_select, fz_getdesc, fz_getname, fz_root};

void drain(int fd)
{
    char buf[4096];
    // MSG_DONTWAIT ends the loop once the queue is empty, instead of waiting for more.
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

// Indexed by a parameter byte modulo 8, so the entry count and that divisor must change together.
const PropertyType kTypes[] = {DC_INT, DC_FLOAT, DC_BOOL, DC_MODE, DC_STRING, DC_BUFFER, DC_COMMAND, DC_INVALID};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The lower limit covers the selector and three parameters, and keeps size - 4 from wrapping.
    if (size < 4 || size > 200000)
        return 0;
    dcSetLogFunc(quiet_log);
    uint8_t mode = data[0] % 6;
    uint8_t p1 = data[1], p2 = data[2], p3 = data[3];
    const uint8_t *stream = data + 4;
    size_t n = size - 4;

    if (mode == 4) {
        // Datagram checks and direct slice parsing of the raw bytes.
        udp_check_datagram(stream, (long)n, DCP_UDP_BUFSIZE);
        std::vector<unsigned char> buf((size_t)p1 * 4);
        DCValue v;
        std::memset(&v, 0, sizeof v);
        // With p1 zero the parser gets a null buffer and no room; the largest buffer is 255 * 4 =
        // 1020 bytes.
        v.value.p = buf.empty() ? nullptr : buf.data();
        DCSliceState s;
        dc_slice_init(&s, (uint32_t)buf.size());
        size_t pos = 0;
        while (pos + DCP_HEADER_SIZE <= n) {
            const PropertyPacketHdr *h = reinterpret_cast<const PropertyPacketHdr *>(stream + pos);
            size_t len = get_packet_length_dialect(h, p2 & 1);
            // Cuts a claimed length to the bytes that are left; the loop condition ensures that
            // the subtraction cannot wrap.
            if (len > n - pos - DCP_HEADER_SIZE)
                len = n - pos - DCP_HEADER_SIZE;
            PropertyPacketHdr copy[1 + 2000 / sizeof(PropertyPacketHdr)];
            // At most 1900 payload bytes are copied, to fit the local array, yet pos advances by
            // the full length so that the next header is found where the packet ends.
            size_t take = DCP_HEADER_SIZE + (len < 1900 ? len : 1900);
            std::memcpy(copy, stream + pos, take);
            debug_pktype(copy);
            v.value.p = buf.empty() ? nullptr : buf.data();
            // A rejected packet starts a new slice sequence, so the packets after it are still
            // parsed with a fresh state.
            if (parse_property_packet(copy, &v, (int)take, &s) < 0)
                dc_slice_init(&s, (uint32_t)buf.size());
            pos += DCP_HEADER_SIZE + len;
        }
        return 0;
    }

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0)
        return 0;
    // Feed the stream, then close the writing direction: the reader sees the
    // peer hang up when the bytes run out.
    int fl = fcntl(sv[1], F_GETFL);
    // Nothing reads the other end yet, so a blocking send would hang once the buffer is full; here
    // the rest of the stream is dropped instead.
    fcntl(sv[1], F_SETFL, fl | O_NONBLOCK);
    int sz = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
    size_t off = 0;
    while (off < n) {
        ssize_t w = ::send(sv[1], stream + off, n - off, MSG_NOSIGNAL);
        if (w <= 0)
            break;
        off += (size_t)w;
    }
    ::shutdown(sv[1], SHUT_WR);

    // A hub built on the stack gives the device the TCP methods without opening a port or touching
    // the registry.
    DynPropertyDesc hub;
    std::memset(&hub, 0, sizeof hub);
    hub.type = DC_HUB;
    hub.u.hub.methods = &tcp_methods;
    std::strcpy(hub.name, "TCP");
    DCDevice dev;
    std::memset(&dev, 0, sizeof dev);
    if (peer_init(&dev.peer, DCP_TCP_BUFSIZE, DCP_TCP_PACKETSIZE, 5, 0) < 0) {
        ::close(sv[0]);
        ::close(sv[1]);
        return 0;
    }
    dev.peer.fd = sv[0];
    dev.peer.hub = &hub;
    // p3 serves several purposes: its top bit sets the dialect, its lowest bit may place a number
    // in the value, and the whole byte is the token.
    dev.peer.dialect = (p3 & 0x80) ? DCP_DIALECT_DEVICE : DCP_DIALECT_CLIENT;

    uint32_t room = (uint32_t)p1 * 8;
    // At least one byte is allocated, so the pointer passed with room 0 comes from a non-empty
    // buffer.
    std::vector<unsigned char> buf(room ? room : 1);
    DCValue v;
    std::memset(&v, 0, sizeof v);
    v.type = kTypes[p2 % 8];
    v.len = room;
    v.value.p = buf.data();
    // A caller that reads a number may leave a number in the union.
    if (v.type != DC_INVALID && !dc_type_is_bytes(v.type) && (p3 & 1))
        v.value.i = 7;

    switch (mode) {
    case 0:
        for (int k = 0; k < 4; k++) {
            int r = handle_request(&dev, (dctoken)p3, &v);
            if (r == DCERR_COMM_DISCONNECT || r == DCERR_COMM_TIMEOUT)
                break;
            // An answer may change pointer and length, so both are restored; the type is kept and
            // carries over to the next round.
            v.value.p = buf.data();
            v.len = room;
        }
        break;
    case 1: {
        static const char text[] = "value";
        DCValue w;
        std::memset(&w, 0, sizeof w);
        w.type = kTypes[p2 % 8];
        if (dc_type_is_bytes(w.type)) {
            w.value.p = const_cast<char *>(text);
            w.len = sizeof text;
        }
        // The answer is already queued before the request goes out, so the call does not depend on
        // a live peer. The STATUS read below then works on whatever bytes remain.
        handle_setproperty(&dev, (dctoken)p3, &w);
        drain(sv[1]);
        dctoken t = 0;
        get_status_packet(&dev.peer, &t);
        break;
    }
    case 2:
    case 3: {
        // p1 = 255 gives 510, which stays within the 512 bytes of g_setbuf.
        g_setroom = (uint32_t)p1 * 2 < sizeof g_setbuf ? (uint32_t)p1 * 2 : sizeof g_setbuf;
        // The hooks are process-wide, so the previous set is put back after the loop and does not
        // leak into the next input.
        const DCDeviceHooks *prev = dcSetDeviceHooks(mode == 2 ? &kHooks : nullptr);
        for (int k = 0; k < 64; k++) {
            int r = slave_handler(&dev);
            // Empties the replies after each request, so that they do not fill the socket buffer
            // and stall the handler.
            drain(sv[1]);
            if (r < 0)
                break;
        }
        dcSetDeviceHooks(prev);
        break;
    }
    // Only mode 5 arrives here, since mode 4 has returned. Errors other than a timeout do not stop
    // the loop, so reading after a failure is tried too, for at most 8 calls.
    default: {
        dctoken t = 0;
        for (int k = 0; k < 8; k++) {
            int r = get_status_packet(&dev.peer, &t);
            if (r == DCERR_COMM_TIMEOUT)
                break;
        }
        break;
    }
    }

    peer_free(&dev.peer);
    ::close(sv[0]);
    ::close(sv[1]);
    return 0;
}
