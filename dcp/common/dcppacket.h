/* Property protocol: the 14-byte packet header, value encodings, slicing
 * state and the packet functions over a connection.
 *
 * Every multi-byte header field is big-endian. The header is kept as raw
 * bytes and read and written through the accessors below, so a header that
 * points into a receive buffer needs no alignment. */
#ifndef DCP_PACKET_H
#define DCP_PACKET_H

#include <stddef.h>
#include <stdint.h>

#include "dcptypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DCP_HEADER_SIZE 14
#define DCP_TCP_PACKETSIZE 65522u /* 0xFFF2: header and payload fill 65536 bytes */
#define DCP_TCP_BUFSIZE 65536u

/* Packet kinds (low byte of the type field) and flags. */
enum DCPacketKind {
    PP_STATUS = 0x00,
    PP_ROOT = 0x01,
    PP_SELECT = 0x02,
    PP_NAME = 0x03,
    PP_BULK = 0x08,
    PP_GET = 0x10,
    PP_SET = 0x11
};
#define PP_MORE 0x0100u /* more slices follow */
#define PP_DESC 0x0200u /* descriptor request or reply */
#define PP_KIND_MASK 0x00FFu

typedef struct PropertyPacketHdr {
    unsigned char b[DCP_HEADER_SIZE];
} PropertyPacketHdr;

/* Raw big-endian field access at a byte offset. */
static inline uint16_t pkt_get16(const PropertyPacketHdr *h, int off)
{
    return (uint16_t)((h->b[off] << 8) | h->b[off + 1]);
}
static inline uint32_t pkt_get32(const PropertyPacketHdr *h, int off)
{
    return ((uint32_t)h->b[off] << 24) | ((uint32_t)h->b[off + 1] << 16) | ((uint32_t)h->b[off + 2] << 8) |
           (uint32_t)h->b[off + 3];
}
static inline void pkt_set16(PropertyPacketHdr *h, int off, uint16_t v)
{
    h->b[off] = (unsigned char)(v >> 8);
    h->b[off + 1] = (unsigned char)v;
}
static inline void pkt_set32(PropertyPacketHdr *h, int off, uint32_t v)
{
    h->b[off] = (unsigned char)(v >> 24);
    h->b[off + 1] = (unsigned char)(v >> 16);
    h->b[off + 2] = (unsigned char)(v >> 8);
    h->b[off + 3] = (unsigned char)v;
}

/* Named fields. */
static inline uint16_t pkthdr_type(const PropertyPacketHdr *h)
{
    return pkt_get16(h, 0);
}
static inline uint16_t pkthdr_kind(const PropertyPacketHdr *h)
{
    return pkt_get16(h, 0) & PP_KIND_MASK;
}
static inline uint16_t pkthdr_id(const PropertyPacketHdr *h)
{
    return pkt_get16(h, 2);
}
static inline uint32_t pkthdr_token(const PropertyPacketHdr *h)
{
    return pkt_get32(h, 4);
}
static inline int16_t pkthdr_code(const PropertyPacketHdr *h)
{
    return (int16_t)pkt_get16(h, 8);
}
static inline uint32_t pkthdr_len(const PropertyPacketHdr *h)
{
    return pkt_get32(h, 8);
}
static inline uint16_t pkthdr_vtype(const PropertyPacketHdr *h)
{
    return pkt_get16(h, 12);
}
static inline uint32_t pkthdr_parent(const PropertyPacketHdr *h)
{
    return pkt_get32(h, 4);
}
static inline uint32_t pkthdr_prev(const PropertyPacketHdr *h)
{
    return pkt_get32(h, 8);
}

/* Header builders: clear the header, then set the kind's fields. */
void pkthdr_clear(PropertyPacketHdr *h, uint16_t type);
void pkthdr_status(PropertyPacketHdr *h, dctoken token, int16_t code);
void pkthdr_get(PropertyPacketHdr *h, uint16_t type, dctoken token, uint32_t len);
void pkthdr_set(PropertyPacketHdr *h, uint16_t type, dctoken token, uint32_t len, uint16_t vtype);
void pkthdr_select(PropertyPacketHdr *h, dctoken parent, dctoken prev);
void pkthdr_name(PropertyPacketHdr *h, uint16_t type, dctoken token, uint16_t len); /* name form */
void pkthdr_parse(PropertyPacketHdr *h, uint16_t len);                              /* parse form */

/* Where a receiver reads the payload length of a NAME packet without the
 * descriptor flag: the client library reads offset 8, the controller 4. */
enum DCDialect { DCP_DIALECT_CLIENT = 0, DCP_DIALECT_DEVICE = 1 };

/* Text of a status code as one side words it: the controller's texts for
 * -2400 and -2399 are "Module loader: could not load DLL" and "Module
 * loader: could not find symbol in DLL"; every other text is that of
 * dcGetErrorString. */
const char *dcGetErrorStringDialect(int code, int dialect);

/* Payload length announced by a header (before capping at a packet size). */
uint32_t get_packet_length(const PropertyPacketHdr *h);
uint32_t get_packet_length_dialect(const PropertyPacketHdr *h, int dialect);

/* "%s %08x": short name of the whole 16-bit type and the header's token.
 * A flagged type prints as "invalid". Static buffer. */
const char *debug_pktype(const PropertyPacketHdr *h);

/* True for the type codes that travel in a value packet. */
int dc_type_carried(int type);
/* True for DC_STRING and DC_BUFFER. */
int dc_type_is_bytes(int type);

/* Payload of a scalar value (types INT, FLOAT, BOOL, MODE, COMMAND, 130) into
 * out[4]; returns its length (4 or 2), or -2345 for any other type. */
int dc_encode_scalar(const DCValue *v, unsigned char out[4]);
/* Reads a scalar payload of n bytes into v->value (type in v->type); returns
 * 0, -2345 for a type that is no scalar, -2493 for a payload that is short. */
int dc_decode_scalar(DCValue *v, const unsigned char *payload, uint32_t n);

/* Receive state of one value: expected slice id, caller's room, announced
 * length and bytes stored so far. */
typedef struct DCSliceState {
    uint16_t id;
    uint32_t capacity;
    uint32_t total;
    uint32_t received;
    int started; /* the first slice has been taken */
    int type;    /* type code of the first slice */
} DCSliceState;

void dc_slice_init(DCSliceState *s, uint32_t capacity);

struct Peer;

/* Packet functions over a connection (transport in the peer's hub). */
int send_property_packet(struct Peer *peer, dctoken token, const DCValue *value);
int send_desc_packet(struct Peer *peer, dctoken token, const DCValue *value);
int send_status_packet(struct Peer *peer, dctoken token, int code);
/* Waits (wait mode) for a STATUS packet; stores its token, returns its code. */
int get_status_packet(struct Peer *peer, dctoken *token);

/* Takes one received value packet of n bytes (header included) into value.
 * Scalars are decoded in place. Strings and buffers are appended to value.p
 * at s->received; value.len gets the announced length of the first slice.
 * Results: 0; -2497 not a value packet; -2345 type not carried; -2397 no
 * buffer; -2493 slice out of order, a type or length that contradicts the
 * slices before it, a sliced number, or a short scalar; -2347 does not fit
 * the caller's buffer. */
int parse_property_packet(const PropertyPacketHdr *h, DCValue *value, int n, DCSliceState *s);
/* The same for a packet whose plen payload bytes lie at payload rather than
 * behind its header; a payload that was received in place (payload is
 * value.p + s->received) is not copied. */
int parse_property_slice(const PropertyPacketHdr *h, const unsigned char *payload, uint32_t plen, DCValue *value,
                         DCSliceState *s);

/* The controller's reading of a value packet of a write: -2497 for a packet
 * that is no value, -2348 for a slice of another token than the request's,
 * -2345 for a type field with a flags byte (the controller takes the whole
 * 16 bits as the type), -2344 for a string or buffer without a receive
 * buffer; otherwise the result of parse_property_packet. */
int parse_property_packet_device(const PropertyPacketHdr *h, dctoken token, DCValue *value, int n, DCSliceState *s);

/* True when the value's bytes are all received (no further slice expected). */
int dc_slice_complete(const DCSliceState *s);

#ifdef __cplusplus
}
#endif

#endif
