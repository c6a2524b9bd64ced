// Packet header, value encodings and the packet functions of a connection.
#include "dcppacket.h"

#include <cstdio>
#include <cstring>

#include "dcpport.h"

extern "C" {

// Builds and reads the packets that carry property values, names and statuses between two peers.
// The pkthdr_ functions fill a header, the send_ functions add an encoded value and pass both to
// send_packet, and the parse_ functions check a received packet and store its value. A byte value
// may arrive in several slices; a DCSliceState, prepared by dc_slice_init, carries the progress
// from one call to the next and must stay with the same DCValue until dc_slice_complete holds.
void pkthdr_clear(PropertyPacketHdr *h, uint16_t type)
{
    std::memset(h->b, 0, sizeof h->b);
    pkt_set16(h, 0, type);
}

void pkthdr_status(PropertyPacketHdr *h, dctoken token, int16_t code)
{
    pkthdr_clear(h, PP_STATUS);
    pkt_set32(h, 4, token);
    pkt_set16(h, 8, (uint16_t)code);
}

void pkthdr_get(PropertyPacketHdr *h, uint16_t type, dctoken token, uint32_t len)
{
    pkthdr_clear(h, type);
    pkt_set32(h, 4, token);
    pkt_set32(h, 8, len);
}

void pkthdr_set(PropertyPacketHdr *h, uint16_t type, dctoken token, uint32_t len, uint16_t vtype)
{
    pkthdr_clear(h, type);
    pkt_set32(h, 4, token);
    pkt_set32(h, 8, len);
    pkt_set16(h, 12, vtype);
}

void pkthdr_select(PropertyPacketHdr *h, dctoken parent, dctoken prev)
{
    pkthdr_clear(h, PP_SELECT);
    pkt_set32(h, 4, parent);
    pkt_set32(h, 8, prev);
}

void pkthdr_name(PropertyPacketHdr *h, uint16_t type, dctoken token, uint16_t len)
{
    pkthdr_clear(h, type);
    pkt_set32(h, 4, token);
    pkt_set16(h, 8, len);
}

// A lookup by name has no token yet, so the length takes offset 4, where the other headers hold
// the token.
void pkthdr_parse(PropertyPacketHdr *h, uint16_t len)
{
    pkthdr_clear(h, PP_NAME);
    pkt_set16(h, 4, len);
}

// Gives the payload length a header announces. For a sliced value that is everything from this
// slice to the value's end, which can be more than this packet holds.
uint32_t get_packet_length_dialect(const PropertyPacketHdr *h, int dialect)
{
    uint16_t type = pkthdr_type(h);
    // A description fills in the length field but has no payload, so it must be caught before the
    // PP_SET case reads that field.
    if (type & PP_DESC)
        return 0;
    switch (type & PP_KIND_MASK) {
    case PP_SET:
        return pkthdr_len(h);
    case PP_NAME:
        // The two directions keep the name length in different places. A pkthdr_parse header for 9
        // bytes reads as 9 in the device dialect, but as 0 in the client dialect, because offset 8
        // was cleared.
        return dialect == DCP_DIALECT_DEVICE ? pkt_get16(h, 4) : pkt_get16(h, 8);
    default:
        return 0;
    }
}

uint32_t get_packet_length(const PropertyPacketHdr *h)
{
    return get_packet_length_dialect(h, DCP_DIALECT_CLIENT);
}

const char *debug_pktype(const PropertyPacketHdr *h)
{
    // One buffer per thread: the next call on the same thread overwrites the text, so use or copy
    // it first.
    static thread_local char text[32];
    const char *name;
    switch (pkthdr_type(h)) {
    case PP_STATUS:
        name = "STQ";
        break;
    case PP_ROOT:
        name = "ROO";
        break;
    case PP_SELECT:
        name = "SEL";
        break;
    case PP_NAME:
        name = "NAM";
        break;
    case PP_BULK:
        name = "BLK";
        break;
    case PP_GET:
        name = "GET";
        break;
    case PP_SET:
        name = "SET";
        break;
    default:
        name = "invalid";
        break;
    }
    std::snprintf(text, sizeof text, "%s %08x", name, (unsigned)pkthdr_token(h));
    return text;
}

int dc_type_is_bytes(int type)
{
    return type == DC_STRING || type == DC_BUFFER;
}

// Wire size of a number, with 0 meaning "not a number"; dc_decode_scalar and dc_type_carried both
// rely on that 0.
static int scalar_size(int type)
{
    switch (type) {
    case DC_INT:
    case DC_INT32_EXT:
    case DC_FLOAT:
        return 4;
    case DC_BOOL:
    case DC_MODE:
    case DC_COMMAND:
        return 2;
    default:
        return 0;
    }
}

int dc_type_carried(int type)
{
    return scalar_size(type) != 0 || dc_type_is_bytes(type);
}

// Returns the bytes written or a negative code. Integers go most significant byte first, so 258
// becomes 00 01 in two bytes and 00 00 01 02 in four, while the float 1.0 (0x3F800000) becomes 00
// 00 80 3F.
int dc_encode_scalar(const DCValue *v, unsigned char out[4])
{
    uint32_t u;
    switch (v->type) {
    case DC_INT:
    case DC_INT32_EXT:
        u = (uint32_t)v->value.i;
        out[0] = (unsigned char)(u >> 24);
        out[1] = (unsigned char)(u >> 16);
        out[2] = (unsigned char)(u >> 8);
        out[3] = (unsigned char)u;
        return 4;
    case DC_FLOAT:
        // Least significant byte first, as the float lies in a little-endian memory.
        std::memcpy(&u, &v->value.f, 4);
        out[0] = (unsigned char)u;
        out[1] = (unsigned char)(u >> 8);
        out[2] = (unsigned char)(u >> 16);
        out[3] = (unsigned char)(u >> 24);
        return 4;
    case DC_BOOL:
    case DC_MODE:
    case DC_COMMAND:
        // Just the low 16 bits travel, so values from 0 to 65535 come back unchanged.
        u = (uint32_t)v->value.i;
        out[0] = (unsigned char)(u >> 8);
        out[1] = (unsigned char)u;
        return 2;
    default:
        return DCERR_PROPERTY_HANDLER;
    }
}

// The caller sets v->type first, since it selects size and byte order. Bytes beyond the needed
// size are ignored.
int dc_decode_scalar(DCValue *v, const unsigned char *p, uint32_t n)
{
    int need = scalar_size(v->type);
    if (need == 0)
        return DCERR_PROPERTY_HANDLER;
    if (n < (uint32_t)need)
        return DCERR_COMM_FRAME;
    uint32_t u;
    switch (v->type) {
    case DC_FLOAT:
        u = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
        std::memcpy(&v->value.f, &u, 4);
        break;
    case DC_BOOL:
    case DC_MODE:
    case DC_COMMAND:
        v->value.i = (int32_t)(((uint32_t)p[0] << 8) | p[1]);
        break;
    default:
        u = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
        v->value.i = (int32_t)u;
        break;
    }
    return 0;
}

void dc_slice_init(DCSliceState *s, uint32_t capacity)
{
    s->id = 0;
    s->capacity = capacity;
    s->total = 0;
    s->received = 0;
    s->started = 0;
    s->type = DC_INVALID;
}

// The started flag tells an empty value that has arrived (0 of 0 bytes) from one still awaited. A
// decoded number also counts as complete, as both its counts stay 0.
int dc_slice_complete(const DCSliceState *s)
{
    return s->started && s->received == s->total;
}

int parse_property_packet(const PropertyPacketHdr *h, DCValue *v, int n, DCSliceState *s)
{
    if (n < DCP_HEADER_SIZE) {
        uint16_t type = pkthdr_type(h);
        return (type & PP_KIND_MASK) != PP_SET || (type & PP_DESC) ? DCERR_COMM_RET : DCERR_COMM_FRAME;
    }
    return parse_property_slice(h, h->b + DCP_HEADER_SIZE, (uint32_t)(n - DCP_HEADER_SIZE), v, s);
}

// Takes one slice. For 10 bytes sent as 4, 4 and 2, the headers announce 10, 6 and 2, the ids run
// 0, 1, 2, and PP_MORE is set on the first two.
int parse_property_slice(const PropertyPacketHdr *h, const unsigned char *payload, uint32_t plen, DCValue *v,
                         DCSliceState *s)
{
    uint16_t type = pkthdr_type(h);
    if ((type & PP_KIND_MASK) != PP_SET || (type & PP_DESC)) {
        dcp_log(DCLOG_DEBUG, "Bad packet");
        return DCERR_COMM_RET;
    }
    uint16_t vtype = pkthdr_vtype(h);

    int ptype = vtype & 0xFF;
    if (s->started && ptype != s->type) {
        // A later slice of another type would write through a number.
        dcp_log(DCLOG_DEBUG, "Slice type mismatch: %d - %d", s->type, ptype);
        return DCERR_COMM_FRAME;
    }
    v->type = (PropertyType)ptype;
    v->flags = (uint16_t)(vtype & 0xFF00);

    if (!dc_type_is_bytes(v->type)) {
        if (s->started)
            return DCERR_COMM_FRAME; // numbers are never sliced
        int r = dc_decode_scalar(v, payload, plen);
        if (r == 0) {
            s->started = 1;
            s->type = ptype;
        }
        return r;
    }

    uint32_t setlen = pkthdr_len(h);
    // Stored before the pointer check, so a caller without a buffer still learns the full length
    // along with DCERR_BADPTR. Later slices leave it alone, as they announce just the rest.
    if (!s->started) {
        v->len = setlen;
    }
    if (v->value.p == nullptr) {
        dcp_log(DCLOG_DEBUG, "Uninitialized pointer proxy passed");
        return DCERR_BADPTR;
    }
    if (pkthdr_id(h) != s->id) {
        dcp_log(DCLOG_DEBUG, "ID mismatch: %d - %d", (int)s->id, (int)pkthdr_id(h));
        dcp_log(DCLOG_DEBUG, "Possibly lost packet %d", (int)s->id);
        return DCERR_COMM_FRAME;
    }
    if (!s->started) {
        s->total = setlen;
        s->started = 1;
        s->type = ptype;
    } else if (setlen != s->total - s->received) {
        // Every later slice announces the bytes from itself to the end.
        dcp_log(DCLOG_DEBUG, "Slice length mismatch: %u - %u", (unsigned)(s->total - s->received), (unsigned)setlen);
        return DCERR_COMM_FRAME;
    }
    uint32_t remaining = s->total - s->received;
    int more = (type & PP_MORE) != 0;
    // An empty slice that promises more would bring no progress, so it is refused; an empty final
    // one is fine for an empty value.
    if (plen > remaining || (more && plen == 0)) {
        return DCERR_COMM_FRAME;
    }
    // Room is checked slice by slice, so a value too large for the buffer fails at the slice that
    // would overflow it, after earlier ones were stored.
    uint32_t room = s->capacity > s->received ? s->capacity - s->received : 0;
    if (plen > room)
        return DCERR_PROPERTY_SIZE_MATCH;
    if (!more && plen != remaining) {
        dcp_log(DCLOG_DEBUG, "Value ends %u bytes short", (unsigned)(remaining - plen));
        return DCERR_COMM_FRAME;
    }
    unsigned char *dest = (unsigned char *)v->value.p + s->received;
    // The payload may already lie at its destination; then there is nothing to copy, and memcpy
    // must not get overlapping ranges.
    if (plen && dest != payload)
        std::memcpy(dest, payload, plen);
    s->received += plen;
    s->id++;
    return 0;
}

// Adds the device's conditions before the common parsing: the expected token, no flag bits and a
// buffer for byte types. A missing buffer therefore gives DCERR_PROPERTY_RANGE here, not
// DCERR_BADPTR.
int parse_property_packet_device(const PropertyPacketHdr *h, dctoken token, DCValue *v, int n, DCSliceState *s)
{
    uint16_t type = pkthdr_type(h);
    if ((type & PP_KIND_MASK) != PP_SET || (type & PP_DESC)) {
        dcp_log(DCLOG_DEBUG, "Bad packet");
        return DCERR_COMM_RET;
    }
    if (pkthdr_token(h) != token)
        return DCERR_PROPERTY_TYPE_MATCH;
    uint16_t vtype = pkthdr_vtype(h);
    if (vtype & 0xFF00)
        return DCERR_PROPERTY_HANDLER;
    if (dc_type_is_bytes(vtype) && v->value.p == nullptr)
        return DCERR_PROPERTY_RANGE;
    return parse_property_packet(h, v, n, s);
}

int send_property_packet(Peer *peer, dctoken token, const DCValue *v)
{
    PropertyPacketHdr h;
    uint16_t vtype = (uint16_t)(((unsigned)v->type & 0xFFu) | (v->flags & 0xFF00u));
    if (dc_type_is_bytes(v->type)) {
        const void *data = v->value.p;
        uint32_t len = v->len;
        // A null buffer goes out as an empty value, whatever v->len says, so the announced length
        // matches the bytes sent.
        if (data == nullptr) {
            dcp_log(DCLOG_DEBUG, "Handler returned NULL buffer");
            len = 0;
        }
        pkthdr_set(&h, PP_SET, token, len, vtype);
        return send_packet(peer, &h, data, len);
    }
    unsigned char buf[4];
    int n = dc_encode_scalar(v, buf);
    // The header keeps just the low byte of the type, so a larger one would reach the peer as a
    // different type.
    if (n < 0 || (unsigned)v->type > 0xFF) {
        dcp_log(DCLOG_ERROR, "%s: unhandled type", "send_property_packet");
        return DCERR_PROPERTY_HANDLER;
    }
    pkthdr_set(&h, PP_SET, token, (uint32_t)n, vtype);
    return send_packet(peer, &h, buf, (uint32_t)n);
}

int send_desc_packet(Peer *peer, dctoken token, const DCValue *v)
{
    PropertyPacketHdr h;
    uint16_t vtype = (uint16_t)(((unsigned)v->type & 0xFFu) | (v->flags & 0xFF00u));
    pkthdr_set(&h, PP_SET | PP_DESC, token, v->len, vtype);
    return send_packet(peer, &h, nullptr, 0);
}

int send_status_packet(Peer *peer, dctoken token, int code)
{
    PropertyPacketHdr h;
    pkthdr_status(&h, token, (int16_t)code);
    return send_packet(peer, &h, nullptr, 0);
}

// Waits for one packet and returns the peer's code. Local failures use the same return value, and
// *token is written only when a status packet came.
int get_status_packet(Peer *peer, dctoken *token)
{
    PropertyPacketHdr *h = nullptr;
    int r = poll_packet(peer, &h, POLL_WAIT);
    if (r < 0) {
        dcp_log(DCLOG_ERROR, "Polling error");
        return DCERR_COMM_TIMEOUT;
    }
    if (r == 0 || h == nullptr) {
        dcp_log(DCLOG_ERROR, "Receiving Status packet:");
        return DCERR_COMM_TIMEOUT;
    }
    if (pkthdr_type(h) != PP_STATUS) {
        dcp_log(DCLOG_DEBUG, "Did not get a status packet! [%d]", (int)pkthdr_type(h));
        return DCERR_COMM_RET;
    }
    if (token)
        *token = pkthdr_token(h);
    return pkthdr_code(h);
}

} // extern "C"
