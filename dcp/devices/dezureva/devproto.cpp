// The device side of the protocol handler.
#include "devproto.h"

#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "dcppacket.h"
#include "handlers.h"
#include "propengine.h"

namespace dezureva {

namespace {

// What the handler keeps for one connection: the exchange in progress and
// the buffers of the handlers.
struct PeerSession {
    int state = S_READY;
    dctoken token = 0;
    DCValue value{};
    DCSliceState slices{};
    int result = 0;
    int64_t lastSlice = 0;
    std::vector<char> variableStage;
    TempBuffer temp;
    TempBuffer reply;
    ConnectionState own;
    unsigned long long serial = nextSerial();

    static unsigned long long nextSerial()
    {
        static std::atomic<unsigned long long> last{0};
        return ++last;
    }
};

PeerSession* session(RemoteDevice* dev, bool make = true)
{
    if (!dev)
        return nullptr;
    if (!dev->localdata && make) {
        PeerSession* s = new (std::nothrow) PeerSession();
        // What a host's connections hold for values still coming in is
        // bounded for the host as a whole.
        if (s)
            s->temp.chargeTo(dev->peer.ip.ipaddr);
        dev->localdata = s;
    }
    return static_cast<PeerSession*>(dev->localdata);
}

void* variableStage(RemoteDevice* dev, uint32_t n)
{
    PeerSession* s = session(dev);
    static std::vector<char> shared;
    std::vector<char>& stage = s ? s->variableStage : shared;
    try {
        if (stage.size() < static_cast<size_t>(n) + 1)
            stage.resize(static_cast<size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return stage.data();
}

constexpr int kSlicesPerCall = 16;

bool isValue(uint16_t type)
{
    return (type & (PP_KIND_MASK | PP_DESC)) == PP_SET;
}
bool hasMore(uint16_t type)
{
    return (type & PP_MORE) != 0;
}

int sendStatus(Peer* peer, dctoken token, int code)
{
    int r = send_status_packet(peer, token, code);
    if (r < 0)
        dcp_log(DCLOG_ERROR, "Error %d", r);
    return r;
}

// A write that cannot complete: the setter releases its receive buffer and
// acts on nothing.
void abortWrite(RemoteDevice* dev, PeerSession* s)
{
    if (dc_type_is_bytes(s->slices.type) || dc_type_is_bytes(s->value.type)) {
        DCValue release;
        std::memset(&release, 0, sizeof release);
        release.type = DC_COMMAND;
        release.flags = DCV_ABORTED;
        property_set(dev, s->token, &release);
    }
    s->state = S_READY;
}

void resetExchange(PeerSession* s)
{
    s->state = S_READY;
    s->token = 0;
    std::memset(&s->value, 0, sizeof s->value);
    dc_slice_init(&s->slices, 0);
    s->result = 0;
}

// The end of a write: commit the bytes (or take the number) and answer.
int finishWrite(RemoteDevice* dev, PeerSession* s, bool bytes)
{
    int code = s->result;
    if (code < 0) {
        if (bytes)
            abortWrite(dev, s);
    } else if (bytes) {
        s->value.type = DC_COMMAND;
        s->value.len = s->slices.received;
        code = property_set(dev, s->token, &s->value);
    } else {
        code = property_set(dev, s->token, &s->value);
    }
    noteClientWrite();
    s->state = S_READY;
    int r = sendStatus(&dev->peer, s->token, code);
    return r < 0 ? r : 0;
}

// A GET: the value, or the descriptor and the error; then STATUS.
int answerGet(RemoteDevice* dev, PeerSession* s)
{
    Peer* peer = &dev->peer;
    DCValue& v = s->value;
    int result = s->result;
    // A value of a type that does not travel is a failed read, not a broken
    // connection.
    if (result >= 0 && !dc_type_carried(v.type))
        result = DCERR_PROPERTY_HANDLER;
    if (result < 0) {
        // The descriptor tells the property's type and the length left by
        // the engine or handler (the length needed for -2347).
        if (v.type == DC_INVALID || v.type == DC_COMMAND)
            v.type = getProperty_ByToken(s->token)->type;
        int r = send_desc_packet(peer, s->token, &v);
        if (r < 0)
            return r;
        r = sendStatus(peer, s->token, result);
        return r < 0 ? r : 0;
    }
    // The value and its STATUS leave in one segment.
    peer->sendflags = MSG_MORE;
    int r = send_property_packet(peer, s->token, &v);
    peer->sendflags = 0;
    if (r < 0)
        return r;
    if (dc_type_is_bytes(v.type)) {
        v.type = DC_COMMAND;
        result = property_get(dev, s->token, &v);
    }
    r = sendStatus(peer, s->token, result);
    return r < 0 ? r : 0;
}

int serveRequest(RemoteDevice* dev, PeerSession* s, const PropertyPacketHdr* h, int n)
{
    Peer* peer = &dev->peer;
    const uint16_t type = pkthdr_type(h);
    const uint16_t kind = type & PP_KIND_MASK;
    resetExchange(s);
    s->token = pkthdr_token(h);
    switch (kind) {
    case PP_ROOT: {
        int r = sendStatus(peer, local_getroot(), 0);
        return r < 0 ? r : 0;
    }
    case PP_SELECT: {
        dctoken child = property_select(pkthdr_parent(h), pkthdr_prev(h));
        int r = child != kNoToken ? sendStatus(peer, child, 0) : sendStatus(peer, 0, DCWARN_PROPERTY_NIL);
        return r < 0 ? r : 0;
    }
    case PP_NAME: {
        if (type & PP_DESC) {
            const char* name = property_getname(s->token);
            DCValue nv;
            std::memset(&nv, 0, sizeof nv);
            nv.type = DC_STRING;
            nv.value.p = const_cast<char*>(name);
            nv.len = static_cast<uint32_t>(std::strlen(name)) + 1;
            int r = send_property_packet(peer, s->token, &nv);
            if (r < 0)
                return r;
            r = sendStatus(peer, s->token, 0);
            return r < 0 ? r : 0;
        }
        // The path is read up to its zero byte and never past the payload.
        char path[DCP_TCP_PACKETSIZE + 1];
        const uint32_t plen = n > DCP_HEADER_SIZE ? static_cast<uint32_t>(n - DCP_HEADER_SIZE) : 0;
        const unsigned char* payload = h->b + DCP_HEADER_SIZE;
        uint32_t k = 0;
        while (k < plen && k < DCP_TCP_PACKETSIZE && payload[k]) {
            path[k] = static_cast<char>(payload[k]);
            ++k;
        }
        path[k] = 0;
        dctoken t = property_parsename(dev, path);
        int r = t == kNoToken ? sendStatus(peer, kNoToken, DCERR_PROPERTY_UNKNOWN) : sendStatus(peer, t, 0);
        return r < 0 ? r : 0;
    }
    case PP_GET: {
        if (type & PP_DESC) {
            property_getdesc(dev, s->token, &s->value);
            int r = send_desc_packet(peer, s->token, &s->value);
            if (r < 0)
                return r;
            r = sendStatus(peer, s->token, 0);
            return r < 0 ? r : 0;
        }
        s->value.len = pkthdr_len(h);
        s->result = property_get(dev, s->token, &s->value);
        s->state = S_SEND;
        const int r = answerGet(dev, s);
        // Answered: the next request waits for the next pass.
        s->state = S_READY;
        return r;
    }
    default:
        break;
    }
    if (!isValue(type)) {
        dcp_log(DCLOG_ERROR, "Bad dcp packet header type\n");
        return 0;
    }
    // A write.
    DCValue& v = s->value;
    // The whole 16 bits are the type: one with a flags byte is refused by
    // the decoding below (-2345).
    const uint16_t vtype = pkthdr_vtype(h);
    v.type = (vtype & 0xFF00) ? DC_INVALID : static_cast<PropertyType>(vtype);
    const bool bytes = dc_type_is_bytes(vtype);
    if (bytes) {
        v.len = pkthdr_len(h);
        v.value.p = nullptr;
        int r = property_set(dev, s->token, &v);
        if (r < 0) {
            int w = sendStatus(peer, s->token, r);
            if (w < 0)
                return w;
            if (hasMore(type)) {
                s->state = S_CANCEL;
                s->lastSlice = dc_monotonic_ms();
            }
            return 0;
        }
        // Room granted by the setter: at most the announced length.
        dc_slice_init(&s->slices, v.value.p ? v.len : 0);
    }
    int r = parse_property_packet_device(h, s->token, &v, n, &s->slices);
    if (r < 0)
        s->result = r;
    if (hasMore(type)) {
        s->state = S_RECEIVE;
        s->lastSlice = dc_monotonic_ms();
        if (bytes && s->slices.type == DC_INVALID)
            s->slices.type = v.type;
        return 0;
    }
    return finishWrite(dev, s, bytes);
}

// A further slice of a write, or what came instead.
int continueWrite(RemoteDevice* dev, PeerSession* s, const PropertyPacketHdr* h, int n)
{
    const uint16_t type = pkthdr_type(h);
    s->lastSlice = dc_monotonic_ms();
    if (s->state == S_CANCEL) {
        if (!hasMore(type))
            s->state = S_READY;
        return 0;
    }
    const bool bytes = dc_type_is_bytes(s->slices.type) || dc_type_is_bytes(s->value.type);
    if (type == PP_STATUS) {
        const int code = pkthdr_code(h);
        dcp_log(DCLOG_ERROR, "Got status packet in RECEIVE, code: %d\n", code);
        abortWrite(dev, s);
        return code;
    }
    if (!isValue(type)) {
        // The write is abandoned without an answer.
        const int result = s->result;
        abortWrite(dev, s);
        return result;
    }
    if (s->result >= 0) {
        int r = parse_property_packet_device(h, s->token, &s->value, n, &s->slices);
        if (r < 0)
            s->result = r;
    }
    if (hasMore(type))
        return 0;
    return finishWrite(dev, s, bytes);
}

} // namespace

int slave_handler(DCDevice* dev)
{
    if (!dev)
        return DCERR_BADPTR;
    PeerSession* s = session(dev);
    if (!s)
        return DCERR_MALLOC;
    setVariableStage(variableStage);
    setVariableOfConnection(connectionVariable);
    Peer* peer = &dev->peer;
    // The slices of a write are taken as long as they are there, but a
    // bounded number per call, so that the other connections get their turn.
    for (int packets = 0; packets < kSlicesPerCall; ++packets) {
        PropertyPacketHdr* h = nullptr;
        const int n = poll_packet(peer, &h, POLL_NOWAIT);
        if (n < 0) {
            if (n != DCERR_COMM_DISCONNECT)
                dcp_log(DCLOG_ERROR, "%s Error %d", "proto_handler", n);
            if (s->state == S_RECEIVE || s->state == S_CANCEL)
                abortWrite(dev, s);
            return n;
        }
        if (n == 0 || !h) {
            if ((s->state == S_RECEIVE || s->state == S_CANCEL) &&
                dc_monotonic_ms() - s->lastSlice >= peer->recvtimeout_wait) {
                dcp_log(DCLOG_ERROR, "Timeout waiting for slice %d", static_cast<int>(s->slices.id));
                abortWrite(dev, s);
                return DCERR_COMM_TIMEOUT;
            }
            return 0;
        }
        int r;
        if (s->state == S_RECEIVE || s->state == S_CANCEL) {
            r = continueWrite(dev, s, h, n);
        } else {
            r = serveRequest(dev, s, h, n);
            // One request per call.
            if (r == 0 && s->state == S_READY)
                return 0;
        }
        if (r != 0 || s->state == S_READY)
            return r;
    }
    return 0;
}

void slave_peer_exit(DCDevice* dev)
{
    PeerSession* s = session(dev, false);
    if (!s)
        return;
    if (s->state == S_RECEIVE || s->state == S_CANCEL)
        abortWrite(dev, s);
    endTransfer(s->own.transfer);
    delete s;
    dev->localdata = nullptr;
}

TempBuffer* sessionTempBuffer(RemoteDevice* dev)
{
    PeerSession* s = session(dev);
    return s ? &s->temp : nullptr;
}

TempBuffer* sessionReplyBuffer(RemoteDevice* dev)
{
    PeerSession* s = session(dev);
    return s ? &s->reply : nullptr;
}

ConnectionState* sessionConnectionState(RemoteDevice* dev)
{
    PeerSession* s = session(dev);
    return s ? &s->own : nullptr;
}

unsigned long long sessionSerial(RemoteDevice* dev)
{
    PeerSession* s = session(dev);
    return s ? s->serial : 0;
}

} // namespace dezureva
