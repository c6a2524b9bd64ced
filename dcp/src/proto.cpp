// The exchange engine: one state machine for the client (master) and the
// serving (slave) side of every property protocol exchange.
#include <cstring>

#include "dcpproto.h"

// Carries out one property exchange per call, as the asking or the answering end of a connection.
// The client side either waits for the answer to a request that has already been sent, or sends a
// value itself; both ways end with a STATUS packet whose code becomes the result. The serving side
// polls for one packet, answers short requests on the spot and passes through further states for
// reads and for values that arrive in slices, while the device hooks do the actual property work.
// In both loops the slice state counts the bytes received so far, and the first error is kept
// while the rest of the value is read off.
extern "C" const DCDeviceHooks *dc_device_hooks(void);

namespace {

// Types for which run_master sets the receive capacity to 0, so a len left over in the caller's
// value is not taken for buffer room. Any type not listed, an unset one included, counts as having
// a buffer of len bytes.
bool is_scalar_type(int type)
{
    switch (type) {
    case DC_INT:
    case DC_INT32_EXT:
    case DC_FLOAT:
    case DC_BOOL:
    case DC_MODE:
    case DC_COMMAND:
        return true;
    default:
        return false;
    }
}

// Compares the whole type word, unlike the tests below that mask it: a STATUS with any extra flag
// bit is not recognised.
bool is_status(const PropertyPacketHdr *h)
{
    return pkthdr_type(h) == PP_STATUS;
}

// PP_MORE is masked out, so a middle slice and a last slice both pass; has_more tells them apart.
bool is_value(const PropertyPacketHdr *h)
{
    return (pkthdr_type(h) & (PP_KIND_MASK | PP_DESC)) == PP_SET;
}

bool is_desc_reply(const PropertyPacketHdr *h)
{
    return (pkthdr_type(h) & (PP_KIND_MASK | PP_DESC)) == (PP_SET | PP_DESC);
}

bool has_more(const PropertyPacketHdr *h)
{
    return (pkthdr_type(h) & PP_MORE) != 0;
}

// A received value slice into w: its payload lies behind its header or,
// received in place, in the caller's buffer.
int take_slice(const Peer *peer, const PropertyPacketHdr *h, int n, DCValue *w, DCSliceState *s)
{
    // n counts the header too, so the payload length handed to the slice parser is n less
    // DCP_HEADER_SIZE.
    if (!peer->recvpayload)
        return parse_property_packet(h, w, n, s);
    return parse_property_slice(h, peer->recvpayload, (uint32_t)(n - DCP_HEADER_SIZE), w, s);
}

// Client side of one exchange.
int run_master(DCDevice *d, int state, dctoken token, DCValue *val)
{
    Peer *peer = &d->peer;
    // Slices are parsed into this copy, so the caller's value changes just where the code below
    // writes it back.
    DCValue w = *val;
    int result = 0;
    DCSliceState s;
    // A caller that asked for a number offers no buffer, whatever its len says.
    dc_slice_init(&s, is_scalar_type(val->type) ? 0 : val->len);

    for (;;) {
        PropertyPacketHdr *h = nullptr;
        int n = 0;
        // S_SEND is left out because it has nothing to receive: h stays null there and must not be
        // read.
        if (state == S_REQUEST || state == S_RECEIVE || state == S_WAIT_ACK) {
            // The next slice of a text or buffer may be received straight
            // into the caller's buffer.
            if (state != S_WAIT_ACK && result >= 0 && val->value.p && s.capacity > s.received) {
                // The offer moves on with each slice: with a capacity of 10000 and 4096 bytes
                // received, the next payload may land at offset 4096 with room for 5904. After an
                // error no place is offered, so the remaining slices leave the buffer alone.
                peer->recvinto = static_cast<unsigned char *>(val->value.p) + s.received;
                peer->recvintoroom = s.capacity - s.received;
            }
            // take_slice chooses its parser by this pointer, so one left from an earlier packet
            // would make it read the wrong payload.
            peer->recvpayload = nullptr;
            n = poll_packet(peer, &h, POLL_WAIT);
            // The offer is withdrawn after each poll, since the buffer belongs to the caller and
            // may be gone when the peer is next polled.
            peer->recvinto = nullptr;
            peer->recvintoroom = 0;
            if (n == 0 || (n > 0 && !h)) {
                dcp_log(DCLOG_DEBUG, "Protocol Timeout");
                return DCERR_COMM_TIMEOUT;
            }
            // Every negative poll code becomes DCERR_COMM_DISCONNECT here, a framing error or an
            // incomplete packet included.
            if (n < 0)
                return DCERR_COMM_DISCONNECT;
        }
        switch (state) {
        case S_REQUEST:
            // A STATUS ahead of any value ends the exchange with DCERR_COMM_GENERIC, even if its
            // code is 0; the code itself just reaches the log. This is why run_slave sends a
            // descriptor or a value before the STATUS of a read.
            if (is_status(h)) {
                dcp_log(DCLOG_DEBUG, "Early error %d", (int)pkthdr_code(h));
                return DCERR_COMM_GENERIC;
            }
            if (is_desc_reply(h) || is_value(h)) {
                // The answer's token replaces the caller's, and later slices are checked against
                // it.
                token = pkthdr_token(h);
                s.id = 0;
                if (is_desc_reply(h)) {
                    // The low byte is the type and the high byte holds the flags: 0x0305 splits
                    // into type 0x05 and flags 0x0300.
                    uint16_t vt = pkthdr_vtype(h);
                    w.type = (PropertyType)(vt & 0xFF);
                    w.flags = (uint16_t)(vt & 0xFF00);
                    w.len = pkthdr_len(h);
                    val->type = w.type;
                    val->flags = w.flags;
                } else {
                    // A failed slice doesn't end the exchange. The remaining slices and the STATUS
                    // are still read, or they would be taken for the answer to the next request.
                    int r = take_slice(peer, h, n, &w, &s);
                    if (r < 0)
                        result = r;
                }
                state = has_more(h) ? S_RECEIVE : S_WAIT_ACK;
                // For a text or buffer just the length and type go back, so the caller keeps its
                // own pointer; a number is copied whole, value included.
                if (dc_type_is_bytes(w.type)) {
                    val->len = w.len;
                    val->type = w.type;
                } else {
                    *val = w;
                }
            } else {
                state = S_INVALID;
            }
            break;
        case S_RECEIVE:
            if (is_status(h)) {
                int code = pkthdr_code(h);
                dcp_log(DCLOG_ERROR, "Got status packet in RECEIVE, code: %d", code);
                // The value stopped before its last slice: never a success.
                if (result >= 0)
                    result = code < 0 ? code : DCERR_COMM_FRAME;
                return result;
            }
            if (is_value(h)) {
                // A slice of another token is not stored. The error is kept and the loop reads on
                // to the last slice.
                if (result >= 0 && pkthdr_token(h) != token) {
                    dcp_log(DCLOG_DEBUG, "Slice of token %08x in exchange of %08x", (unsigned)pkthdr_token(h),
                            (unsigned)token);
                    result = DCERR_COMM_FRAME;
                }
                if (result >= 0) {
                    int r = take_slice(peer, h, n, &w, &s);
                    if (r < 0)
                        result = r;
                }
                if (!has_more(h))
                    state = S_WAIT_ACK;
            } else {
                state = S_INVALID;
            }
            break;
        case S_SEND: {
            int r = send_property_packet(peer, token, val);
            if (r < 0)
                return r;
            state = S_WAIT_ACK;
            break;
        }
        case S_WAIT_ACK:
            if (is_status(h)) {
                // An error found while receiving outranks the STATUS, which may well report
                // success for a value that did not fit or parse here.
                if (result >= 0)
                    result = pkthdr_code(h);
                state = S_READY;
            } else {
                state = S_INVALID;
            }
            break;
        default:
            dcp_log(DCLOG_ERROR, "Illegal State %d", state);
            return DCERR_COMM_NAK;
        }
        if (state == S_INVALID) {
            dcp_log(DCLOG_DEBUG, "Invalid state");
            // An answer of the wrong kind is no answer.
            return result < 0 ? result : DCERR_COMM_RET;
        }
        if (state == S_READY)
            break;
    }

    // A text must be terminated inside the caller's buffer.
    if (result >= 0 && s.started && val->type == DC_STRING && val->value.p) {
        char *buf = static_cast<char *>(val->value.p);
        // With 5 bytes received, no zero at the end and a capacity of 8, buf[5] becomes the
        // terminator. With 8 of 8 received there is no room, so len is set to 9, the size needed,
        // and the call fails. Testing for 0 bytes first avoids reading before the buffer.
        if (s.received == 0 || buf[s.received - 1] != 0) {
            if (s.received < s.capacity) {
                buf[s.received] = 0;
            } else {
                val->len = s.received + 1;
                result = DCERR_PROPERTY_SIZE_MATCH;
            }
        }
    }
    return result;
}

// Completes a received write: commits strings and buffers, hands over
// numbers, and answers with STATUS.
int finish_write(DCDevice *d, const DCDeviceHooks *hk, dctoken token, DCValue *w, int result)
{
    // After a receive error the device is not called and the client just gets the code.
    if (result >= 0) {
        // Bytes already lie in the buffer the device supplied on the first property_set; this
        // second call, typed DC_COMMAND, marks them complete. A number is handed over in this one
        // call.
        if (dc_type_is_bytes(w->type)) {
            w->type = DC_COMMAND;
            result = hk->property_set(d, token, w);
        } else {
            result = hk->property_set(d, token, w);
        }
    }
    // The return value tells whether the STATUS could be sent, not whether the write succeeded, so
    // a refused write doesn't cost the peer its connection.
    return send_status_packet(&d->peer, token, result);
}

// Serving side: at most one request of a connected peer.
int run_slave(DCDevice *d)
{
    Peer *peer = &d->peer;
    const DCDeviceHooks *hk = dc_device_hooks();
    int state = S_READY;
    dctoken token = 0;
    DCValue w;
    // A failed read sends a descriptor built from w even if the device filled in nothing, so w
    // must start out zeroed.
    std::memset(&w, 0, sizeof w);
    int result = 0;
    DCSliceState s;
    dc_slice_init(&s, 0);

    // Leaving with 0 keeps the peer; with a negative code serve_pass removes it. Property errors
    // therefore travel in the STATUS, and negative returns are mostly left to the connection.
    for (;;) {
        PropertyPacketHdr *h = nullptr;
        int n = 0;
        if (state == S_READY) {
            // An idle peer is left after the short check, while a value once begun is waited for
            // with POLL_WAIT.
            n = poll_packet(peer, &h, POLL_CHECK);
            if (n == 0)
                return 0;
        } else if (state == S_RECEIVE || state == S_CANCEL) {
            n = poll_packet(peer, &h, POLL_WAIT);
            if (n == 0) {
                // A peer that stops in the middle of a value is dropped.
                dcp_log(DCLOG_ERROR, "Timeout waiting for slice %d", (int)s.id);
                return DCERR_COMM_TIMEOUT;
            }
        }
        if (n < 0)
            return n;
        if (state != S_SEND && !h)
            return DCERR_COMM_GENERIC;

        switch (state) {
        case S_READY: {
            uint16_t type = pkthdr_type(h);
            uint16_t kind = type & PP_KIND_MASK;
            token = pkthdr_token(h);
            // The counterpart of protocol_request, with the request number in the token field: 0
            // is answered with 1, DCP_UDP_DISCONNECT with 0 before the peer is dropped, and
            // anything else with its own token and DCERR_COMM_NAK.
            if (type == PP_STATUS) {
                if (token == 0) {
                    send_status_packet(peer, 1, 0);
                } else if (token == DCP_UDP_DISCONNECT) {
                    send_status_packet(peer, 0, 0);
                    return DCERR_COMM_DISCONNECT;
                } else {
                    dcp_log(DCLOG_VERBOSE, "Request not acknowledged");
                    send_status_packet(peer, token, DCERR_COMM_NAK);
                }
                return 0;
            }
            if (kind == PP_ROOT && !(type & PP_DESC)) {
                return send_status_packet(peer, hk->local_getroot(d), 0);
            }
            if (kind == PP_SELECT && !(type & PP_DESC)) {
                dctoken parent = pkthdr_parent(h), prev = pkthdr_prev(h), child = 0;
                int code;
                // With neither a parent nor a previous node given, the walk starts at the root and
                // property_select is not asked. The node found travels in the token field of the
                // STATUS.
                if (parent == DC_TOKEN_NONE && prev == DC_TOKEN_NONE) {
                    child = hk->local_getroot(d);
                    code = 0;
                } else {
                    code = hk->property_select(d, parent, prev, &child);
                }
                if (code < 0)
                    dcp_log(DCLOG_ERROR, "Error %d", code);
                return send_status_packet(peer, child, code);
            }
            // With PP_DESC the token is turned into a name; without it the payload is a name to be
            // turned into a token.
            if (kind == PP_NAME) {
                if (type & PP_DESC) {
                    const char *name = hk->property_getname(d, token);
                    DCValue nv;
                    std::memset(&nv, 0, sizeof nv);
                    nv.type = DC_STRING;
                    nv.value.p = const_cast<char *>(name ? name : "");
                    // The length includes the closing zero. An unknown token still sends an empty
                    // text of length 1, so that the client has its value before the STATUS with
                    // the error.
                    nv.len = (uint32_t)std::strlen(static_cast<const char *>(nv.value.p)) + 1;
                    int r = send_property_packet(peer, token, &nv);
                    if (r < 0)
                        return r;
                    return send_status_packet(peer, token, name ? 0 : DCERR_PROPERTY_UNKNOWN);
                }
                char name[DCP_TCP_PACKETSIZE > 256 ? 256 : DCP_TCP_PACKETSIZE];
                uint32_t plen = (uint32_t)(n - DCP_HEADER_SIZE);
                uint32_t k = 0;
                const unsigned char *payload = h->b + DCP_HEADER_SIZE;
                // The payload need not be terminated: copying stops at its end, at a zero byte or
                // one short of the buffer. In a 256-byte buffer at most 255 characters are kept
                // and name[255] can take the zero; a longer name is cut, not refused.
                while (k < plen && k + 1 < sizeof name && payload[k]) {
                    name[k] = (char)payload[k];
                    k++;
                }
                name[k] = 0;
                dctoken node = peer->dialect == DCP_DIALECT_DEVICE ? DC_TOKEN_NONE : pkthdr_token(h);
                dctoken t = hk->property_parsename(d, node, name);
                if (t == DC_TOKEN_NONE)
                    return send_status_packet(peer, DC_TOKEN_NONE, DCERR_PROPERTY_UNKNOWN);
                return send_status_packet(peer, t, 0);
            }
            if (kind == PP_GET) {
                if (type & PP_DESC) {
                    int code = hk->property_getdesc(d, token, &w);
                    int r = send_desc_packet(peer, token, &w);
                    if (r < 0)
                        return r;
                    return send_status_packet(peer, token, code);
                }
                // The length in the request is passed to the device in w.len before it is asked
                // for the value.
                w.len = pkthdr_len(h);
                result = hk->property_get(d, token, &w);
                state = S_SEND;
                break;
            }
            if (is_value(h)) {
                uint16_t vt = pkthdr_vtype(h);
                w.type = (PropertyType)(vt & 0xFF);
                w.flags = (uint16_t)(vt & 0xFF00);
                s.id = 0;
                // The first of two property_set calls: the device sees the announced length and a
                // null pointer, and may refuse or supply the buffer in w.value.p. Without a buffer
                // the capacity is 0.
                if (dc_type_is_bytes(w.type)) {
                    w.len = pkthdr_len(h);
                    w.value.p = nullptr;
                    int r = hk->property_set(d, token, &w);
                    if (r < 0) {
                        send_status_packet(peer, token, r);
                        // The refusal has already been answered, but slices still on their way
                        // must be read off in S_CANCEL, or each would be handled as a new write.
                        if (has_more(h)) {
                            state = S_CANCEL;
                            break;
                        }
                        return 0;
                    }
                    dc_slice_init(&s, w.value.p ? w.len : 0);
                }
                int r = parse_property_packet(h, &w, n, &s);
                if (r < 0)
                    result = r;
                if (has_more(h)) {
                    state = S_RECEIVE;
                    break;
                }
                // The commit reports the bytes that really arrived rather than the announced
                // length.
                if (dc_type_is_bytes(w.type))
                    w.len = s.received;
                r = finish_write(d, hk, token, &w, result);
                return r < 0 ? r : 0;
            }
            dcp_log(DCLOG_ERROR, "Bad dcp packet header type");
            return result;
        }
        case S_RECEIVE:
            // A STATUS in the middle of a value ends the write without the DC_COMMAND commit; a
            // negative code also drops the peer.
            if (is_status(h)) {
                int code = pkthdr_code(h);
                dcp_log(DCLOG_ERROR, "Got status packet in RECEIVE, code: %d", code);
                return code;
            }
            if (!is_value(h))
                return result;
            if (result >= 0) {
                // As on the client side, the first error sticks and further slices are read
                // without being stored.
                int r = pkthdr_token(h) == token ? parse_property_packet(h, &w, n, &s) : DCERR_COMM_FRAME;
                if (r < 0)
                    result = r;
            }
            if (!has_more(h)) {
                PropertyType original = w.type;
                w.len = s.received;
                int r;
                // Any failure of this commit is reported as DCERR_PROPERTY_HANDLER, whereas a
                // write that came in one packet goes through finish_write and returns the device's
                // own code.
                if (result >= 0 && dc_type_is_bytes(original)) {
                    w.type = DC_COMMAND;
                    r = hk->property_set(d, token, &w);
                    if (r < 0)
                        r = DCERR_PROPERTY_HANDLER;
                    r = send_status_packet(peer, token, r);
                } else {
                    r = finish_write(d, hk, token, &w, result);
                }
                return r < 0 ? r : 0;
            }
            break;
        case S_SEND: {
            // A value of a type that does not travel (a device that left the
            // type unset, a node) is a failed read, not a broken connection.
            if (result >= 0 && !dc_type_carried(w.type)) {
                dcp_log(DCLOG_DEBUG, "No value of token %08x to send (type %d)", (unsigned)token, (int)w.type);
                result = DCERR_PROPERTY_HANDLER;
            }
            // The descriptor goes first because run_master turns a bare STATUS into
            // DCERR_COMM_GENERIC; after a descriptor it waits in S_WAIT_ACK and gets the real
            // code.
            if (result < 0) {
                int r = send_desc_packet(peer, token, &w);
                if (r < 0)
                    return r;
                r = send_status_packet(peer, token, result);
                return r < 0 ? r : 0;
            }
            int r = send_property_packet(peer, token, &w);
            if (r < 0)
                return r;
            // A second property_get, typed DC_COMMAND, tells the device that its bytes have been
            // sent. It must follow the send, which still reads from the device's buffer, and its
            // result becomes the STATUS code.
            if (dc_type_is_bytes(w.type)) {
                w.type = DC_COMMAND;
                result = hk->property_get(d, token, &w);
            }
            r = send_status_packet(peer, token, result);
            return r < 0 ? r : 0;
        }
        case S_CANCEL:
            // No answer is sent here, since the refusal went out with the first slice; the last
            // slice simply ends the call.
            if (!has_more(h))
                return 0;
            break;
        default:
            dcp_log(DCLOG_ERROR, "Illegal State %d", state);
            return DCERR_COMM_NAK;
        }
    }
}

} // namespace

extern "C" {

// The serving side ignores entrystate, token and val and starts at S_READY, so val may be null
// there; the client side needs it for input and output.
int proto_handler(DCDevice *d, int master, int entrystate, dctoken token, DCValue *val)
{
    if (!d)
        return DCERR_BADPTR;
    if (master) {
        if (!val)
            return DCERR_BADPTR;
        return run_master(d, entrystate, token, val);
    }
    return run_slave(d);
}

// Sends nothing itself: the request packet must have left before this call, which begins by
// waiting for the answer.
int handle_request(DCDevice *d, dctoken token, DCValue *val)
{
    return proto_handler(d, 1, S_REQUEST, token, val);
}

// Sends val first, then waits for the STATUS, whose code is returned.
int handle_setproperty(DCDevice *d, dctoken token, DCValue *val)
{
    return proto_handler(d, 1, S_SEND, token, val);
}

int slave_handler(DCDevice *d)
{
    return proto_handler(d, 0, S_READY, 0, nullptr);
}

// Discards packets until a full wait brings none or the poll fails, so even on a quiet connection
// it takes one POLL_WAIT.
void flush_packets(Peer *peer)
{
    PropertyPacketHdr *h = nullptr;
    while (poll_packet(peer, &h, POLL_WAIT) > 0) {
    }
}

} // extern "C"

// Sends the request number in the token field of a STATUS with code 0. A negative code in the
// reply is returned as the error, otherwise the reply's token is the answer; run_slave answers
// request 0 with 1.
extern "C" int protocol_request(DCDevice *d, uint32_t request)
{
    if (!d)
        return DCERR_BADPTR;
    int r = send_status_packet(&d->peer, request, 0);
    if (r < 0)
        return r;
    dctoken answer = 0;
    r = get_status_packet(&d->peer, &answer);
    if (r < 0)
        return r;
    return (int)answer;
}
