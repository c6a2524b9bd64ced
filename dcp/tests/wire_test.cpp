// Packet header, value encodings, slicing and status codes.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <linux/sockios.h>

#include <chrono>
#include <thread>

#include "dcppacket.h"
#include "dcpproto.h"
#include "sockpair.h"
#include "testlog.h"

namespace {

// Checks the wire format from single headers up to whole exchanges, mostly by comparing bytes
// written out by hand with what the library builds or accepts. The later tests run the library on
// one end of a SockPair: a test feeds the peer's bytes in, calls a reader or a request, then looks
// at the result and at what was sent. Answers are usually fed before the call that reads them, so
// that one thread is enough; the test with a packet in pieces needs a second one.
Bytes raw(const PropertyPacketHdr &h)
{
    return Bytes(h.b, h.b + 14);
}

// A view, not a copy: the bytes must outlive the pointer and hold at least the 14 of a header. A
// temporary passed in lives to the end of the full expression, which is enough for the calls
// below.
const PropertyPacketHdr *asHdr(const Bytes &b)
{
    return reinterpret_cast<const PropertyPacketHdr *>(b.data());
}

uint32_t rd32(const Bytes &b, int off)
{
    return ((uint32_t)b[off] << 24) | ((uint32_t)b[off + 1] << 16) | ((uint32_t)b[off + 2] << 8) | b[off + 3];
}

// In each expected row bytes 0-1 are the type, 2-3 the slice id and 4-7 the token, except in the
// parse form. What follows from byte 8 depends on the type.
TEST(Wire, HeaderLayoutsAreBigEndian)
{
    PropertyPacketHdr h;
    pkthdr_status(&h, 0x12345678, -2350);
    // The code is a signed 16-bit number in bytes 8-9: -2350 is 65536 - 2350 = 63186, or F6 D2.
    EXPECT_EQ(raw(h), (Bytes{0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0xF6, 0xD2, 0, 0, 0, 0}));
    pkthdr_get(&h, PP_GET | PP_DESC, 5, 70000);
    // The descriptor bit 0x0200 is added to GET, 0x0010. The length takes four bytes: 70000 is
    // 0x00011170.
    EXPECT_EQ(raw(h), (Bytes{0x02, 0x10, 0, 0, 0, 0, 0, 5, 0, 0x01, 0x11, 0x70, 0, 0}));
    pkthdr_set(&h, PP_SET, 0xA0B0C0D0, 11, 0x0307);
    EXPECT_EQ(raw(h), (Bytes{0, 0x11, 0, 0, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 11, 0x03, 0x07}));
    pkthdr_select(&h, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(raw(h), (Bytes{0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    pkthdr_name(&h, PP_NAME, 9, 6);
    EXPECT_EQ(raw(h), (Bytes{0, 3, 0, 0, 0, 0, 0, 9, 0, 6, 0, 0, 0, 0}));
    // The parse form has the same type 3 as the name form but no token: its length moves from
    // bytes 8-9 to bytes 4-5.
    pkthdr_parse(&h, 6);
    EXPECT_EQ(raw(h), (Bytes{0, 3, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pkthdr_code(asHdr(statusPkt(1, 128))), 128);
    EXPECT_EQ(pkthdr_code(asHdr(statusPkt(1, -2350))), -2350);
}

TEST(Wire, PayloadLengthFromTheHeaderAlone)
{
    // `client` is the payload length in the default reading, `device` the one in the device
    // dialect. They differ only for type 3, where the direction decides which field holds the
    // length.
    struct Case {
        Bytes h;
        uint32_t client, device;
    };
    // In the name form row the client takes bytes 8-9 and gets 5, while the device takes bytes 4-5
    // of the same header and gets 0xFFFF.
    const Case cases[] = {
        {hdr(0x0011, 0, 1, 100, 8), 100, 100},
        {hdr(0x0111, 0, 1, 100000, 8), 100000, 100000},
        {hdr(0x0211, 0, 1, 0xFFFFFFFF, 8), 0, 0},               // descriptor reply: no payload
        {hdr(0x0010, 0, 1, 500, 0), 0, 0},                      // GET: no payload whatever its length
        {hdr(0x0003, 0, 0x00060000, 0, 0), 0, 6},               // parse form: length at 4
        {hdr(0x0003, 0, 0xFFFFFFFF, 0x00050000, 0), 5, 0xFFFF}, // name form: length at 8
        {hdr(0x0203, 0, 7, 0x00050000, 0), 0, 0},
        {statusPkt(5, 3), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(get_packet_length(asHdr(c.h)), c.client);
        EXPECT_EQ(get_packet_length_dialect(asHdr(c.h), DCP_DIALECT_DEVICE), c.device);
    }
    EXPECT_STREQ(debug_pktype(asHdr(hdr(0x10, 0, 5, 0, 0))), "GET 00000005");
    // With the descriptor bit set the type is no longer named, but the token is still printed.
    EXPECT_STREQ(debug_pktype(asHdr(hdr(0x210, 0, 5, 0, 0))), "invalid 00000005");
    EXPECT_STREQ(debug_pktype(asHdr(hdr(0x11, 0, 0xABCDEF01, 0, 0))), "SET abcdef01");
}

TEST(Wire, ScalarEncodings)
{
    // `back` is what decoding gives. It differs from `i` where the type has only two bytes on the
    // wire: 0x12345 is cut to 0x2345.
    struct Case {
        PropertyType type;
        int32_t i;
        float f;
        Bytes bytes;
        int32_t back;
    };
    // Integers go high byte first, but a float goes low byte first: 1.0f is 0x3F800000 and travels
    // as 00 00 80 3F.
    const Case cases[] = {
        {DC_INT, 1, 0, {0, 0, 0, 1}, 1},
        {DC_INT, -2, 0, {0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {DC_INT32_EXT, 0x01020304, 0, {1, 2, 3, 4}, 0x01020304},
        {DC_FLOAT, 0, 1.0f, {0x00, 0x00, 0x80, 0x3F}, 0},
        {DC_BOOL, 1, 0, {0, 1}, 1},
        {DC_MODE, 0x12345, 0, {0x23, 0x45}, 0x2345},
        {DC_COMMAND, -1, 0, {0xFF, 0xFF}, 0xFFFF}, // read back zero-extended
    };
    for (const Case &c : cases) {
        DCValue v{};
        v.type = c.type;
        if (c.type == DC_FLOAT)
            v.value.f = c.f;
        else
            v.value.i = c.i;
        unsigned char out[4];
        int n = dc_encode_scalar(&v, out);
        ASSERT_EQ(n, (int)c.bytes.size()) << c.type;
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.type;
        DCValue back{};
        back.type = c.type;
        ASSERT_EQ(dc_decode_scalar(&back, c.bytes.data(), (uint32_t)c.bytes.size()), 0);
        if (c.type == DC_FLOAT)
            EXPECT_EQ(back.value.f, c.f);
        else
            EXPECT_EQ(back.value.i, c.back) << c.type;
        // One byte less than the type needs is a frame error, not a shorter number.
        EXPECT_EQ(dc_decode_scalar(&back, c.bytes.data(), (uint32_t)c.bytes.size() - 1), DCERR_COMM_FRAME);
    }
    DCValue v{};
    v.type = DC_STRUCT;
    unsigned char out[4];
    // A struct has no scalar form, so the encoder returns an error instead of a byte count.
    EXPECT_EQ(dc_encode_scalar(&v, out), DCERR_PROPERTY_HANDLER);
}

TEST(Wire, StatusTexts)
{
    // Two codes share one text, so a text cannot be turned back into its code.
    EXPECT_STREQ(dcGetErrorString(-2495), dcGetErrorString(-2494));
    EXPECT_STREQ(dcGetErrorString(-2494), "Communication timeout");
    // Codes without an entry, 0 among them, get a fallback text rather than a null pointer.
    EXPECT_STREQ(dcGetErrorString(1), "Unknown Error code");
    EXPECT_STREQ(dcGetErrorString(0), "Unknown Error code");
    EXPECT_STREQ(dcGetErrorString(128), "Last property in list reached");
    EXPECT_STREQ(dcGetErrorString(-2490), "Peer has disconnected");
    EXPECT_STREQ(dcGetErrorString(-2347), "Property size mismatch (buffer or register size)");
    EXPECT_STREQ(dcGetErrorString(-2493), "Communication frame error (Parity, word length, ...)");
    EXPECT_STREQ(dcGetErrorString(-2299), "This revision is not supported, please update your software");
}

TEST(Wire, ValuesAreSlicedAtThePacketSize)
{
    const uint32_t P = DCP_TCP_PACKETSIZE;
    struct Case {
        uint32_t size;
        std::vector<uint32_t> lens; // set.len of each slice
    };
    // Each slice announces the bytes still to come, its own included: P + 1 bytes give P + 1 =
    // 65523, then 1. An empty value still takes one packet.
    const Case cases[] = {
        {P, {P}},
        {P + 1, {P + 1, 1}},
        {3 * P + 1, {3 * P + 1, 2 * P + 1, P + 1, 1}},
        {0, {0}},
    };
    for (const Case &c : cases) {
        SockPair sp;
        Bytes data = fill(c.size);
        DCValue v{};
        v.type = DC_BUFFER;
        v.value.p = data.data();
        v.len = c.size;
        ASSERT_EQ(send_property_packet(sp.peer(), 0x42, &v), 0);
        Bytes stream = sp.sent();
        auto pk = SockPair::packets(stream);
        ASSERT_EQ(pk.size(), c.lens.size()) << c.size;
        Bytes joined;
        for (size_t k = 0; k < pk.size(); k++) {
            bool last = k + 1 == pk.size();
            const PropertyPacketHdr *h = asHdr(pk[k]);
            // The bit 0x0100 means that another slice follows, so the last slice lacks it.
            EXPECT_EQ(pkthdr_type(h), last ? 0x0011 : 0x0111);
            EXPECT_EQ(pkthdr_id(h), k);
            EXPECT_EQ(pkthdr_len(h), c.lens[k]);
            EXPECT_EQ(pkthdr_vtype(h), DC_BUFFER);
            EXPECT_EQ(pk[k].size() - 14, last ? c.lens[k] : P);
            joined.insert(joined.end(), pk[k].begin() + 14, pk[k].end());
        }
        EXPECT_EQ(joined, data);
        if (c.size == P) {
            // A full slice is 65522 bytes of payload and 14 of header, 65536 together.
            EXPECT_EQ(stream.size(), 65536u);
        }

        // A receiver with exactly that room takes every slice.
        Bytes into(c.size + 1, 0xEE);
        DCValue r{};
        r.value.p = into.data();
        DCSliceState s;
        dc_slice_init(&s, c.size);
        // `s` carries the progress from slice to slice, so the packets must go through the same
        // state in their order.
        for (auto &p : pk)
            ASSERT_EQ(parse_property_packet(asHdr(p), &r, (int)p.size(), &s), 0);
        EXPECT_EQ(r.len, c.size);
        EXPECT_TRUE(dc_slice_complete(&s));
        EXPECT_EQ(Bytes(into.begin(), into.end() - 1), data);
        // The spare byte behind the room would show a write past the end.
        EXPECT_EQ(into.back(), 0xEE);
    }
}

// A value and its STATUS as a served peer sends them (its slices leave
// together, what its socket does not take waits in its queue), read while
// the queue is flushed.
Bytes servedValueAndStatus(const Bytes &data, int sndbuf)
{
    SockPair sp;
    // A small send buffer makes the socket take only part of the value, which forces the rest into
    // the peer's queue.
    setsockopt(sp.dev.peer.fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    // This gives the peer its output queue. The reference client in the test below does without
    // this call.
    EXPECT_EQ(peer_output_init(sp.peer()), 0);
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = const_cast<uint8_t *>(data.data());
    v.len = (uint32_t)data.size();
    // MSG_MORE tells the socket that more data follows. It is cleared before the STATUS, which
    // ends the answer and must not be held back.
    sp.dev.peer.sendflags = MSG_MORE;
    EXPECT_EQ(send_property_packet(sp.peer(), 0x42, &v), 0);
    sp.dev.peer.sendflags = 0;
    EXPECT_EQ(send_status_packet(sp.peer(), 0x42, 0), 0);
    Bytes out;
    for (;;) {
        const Bytes got = sp.sent();
        out.insert(out.end(), got.begin(), got.end());
        // Both conditions are needed: an empty read alone may only mean that the rest still waits
        // in the queue, and an empty queue that the bytes just read were not the last.
        if (got.empty() && peer_output_pending(sp.peer()) == 0)
            return out;
        EXPECT_EQ(peer_output_flush(sp.peer()), 0);
    }
}

TEST(Wire, AServedPeerSendsTheBytesOfAClientWhateverItsSocketTakes)
{
    const uint32_t P = DCP_TCP_PACKETSIZE;
    // The sizes cover an empty value, one that fits easily, exactly one full slice, four slices,
    // and 41 slices (2620887 bytes), far more than the smaller send buffer.
    for (uint32_t size : {0u, 100u, P, 3 * P + 1, 40 * P + 7}) {
        const Bytes data = fill(size, 9);
        // The reference: a client's sends, slice by slice.
        SockPair client;
        DCValue v{};
        v.type = DC_BUFFER;
        v.value.p = const_cast<uint8_t *>(data.data());
        v.len = size;
        ASSERT_EQ(send_property_packet(client.peer(), 0x42, &v), 0);
        ASSERT_EQ(send_status_packet(client.peer(), 0x42, 0), 0);
        const Bytes expected = client.sent();
        // The reference is checked first, as two equally wrong streams would compare equal.
        ASSERT_EQ(SockPair::packets(expected).back(), statusPkt(0x42, 0));
        for (int sndbuf : {4 << 20, 16384}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, send buffer " + std::to_string(sndbuf));
            EXPECT_EQ(servedValueAndStatus(data, sndbuf), expected);
        }
    }
}

TEST(Wire, SlicesNeverOutgrowTheSendBuffer)
{
    SockPair sp;
    sp.dev.peer.packetsize = 0x10000; // the serving side's figure
    Bytes data = fill(65523);
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = data.data();
    v.len = 65523;
    ASSERT_EQ(send_property_packet(sp.peer(), 1, &v), 0);
    auto pk = SockPair::packets(sp.sent());
    ASSERT_EQ(pk.size(), 2u);
    // The peer allows 65536, yet a slice still stops at 65522 bytes of payload, so that header and
    // payload together fill 65536. The last of the 65523 bytes goes into a second packet.
    EXPECT_EQ(pk[0].size(), 65536u);
    EXPECT_EQ(pkthdr_len(asHdr(pk[1])), 1u);
}

TEST(Wire, TextAndOtherValuePackets)
{
    LogCapture log;
    SockPair sp;
    char text[] = "0123456789";
    DCValue v{};
    v.type = DC_STRING;
    v.value.p = text;
    // Ten digits and the NUL, which is counted and sent.
    v.len = 11;
    v.flags = 0x5A00;
    ASSERT_EQ(send_property_packet(sp.peer(), 3, &v), 0);
    Bytes s = sp.sent();
    ASSERT_EQ(s.size(), 14u + 11u);
    EXPECT_EQ(rd32(s, 8), 11u);
    EXPECT_EQ(s[12], 0x5A); // the flags byte travels in the high byte of the type
    EXPECT_EQ(s[13], DC_STRING);
    EXPECT_EQ(s.back(), 0);

    // `len` still says 11, but without a buffer the value is sent as empty, with length 0. The
    // call succeeds and only logs, so the receiver still gets an answer.
    v.value.p = nullptr;
    ASSERT_EQ(send_property_packet(sp.peer(), 3, &v), 0);
    EXPECT_EQ(sp.sent(), hdr(0x11, 0, 3, 0, 0x5A07));
    EXPECT_TRUE(LogCapture::contains("Handler returned NULL buffer"));

    v.type = DC_STRUCT;
    // The type is refused before anything is written; half a packet would put the receiver out of
    // step.
    EXPECT_EQ(send_property_packet(sp.peer(), 3, &v), DCERR_PROPERTY_HANDLER);
    EXPECT_TRUE(LogCapture::contains("send_property_packet: unhandled type"));
    EXPECT_TRUE(sp.sent().empty());

    // `value.p` is still null here: a descriptor needs only the type, the flags and the length.
    v.type = DC_BUFFER;
    v.len = 5000;
    ASSERT_EQ(send_desc_packet(sp.peer(), 3, &v), 0);
    EXPECT_EQ(sp.sent(), hdr(0x211, 0, 3, 5000, 0x5A08));
}

TEST(Wire, MalformedSlicesAreRefused)
{
    struct Case {
        const char *what;
        std::vector<Bytes> packets; // the last one is the one that fails
        uint32_t room;
        int expect;
    };
    // Together they make the 150 bytes that most first slices below announce.
    Bytes a = fill(100), b = fill(50, 1);
    // Each row breaks one rule. With room for 120, 20 bytes are left after the first slice and the
    // second brings 50. In the row with the contradicting length, 150 - 100 leaves 50, but the
    // second slice claims 70.
    const Case cases[] = {
        {"id out of order", {hdr(0x111, 0, 1, 150, 8) + a, hdr(0x11, 2, 1, 50, 8) + b}, 150, DCERR_COMM_FRAME},
        {"first id not 0", {hdr(0x11, 1, 1, 100, 8) + a}, 150, DCERR_COMM_FRAME},
        {"too big for the room",
         {hdr(0x111, 0, 1, 150, 8) + a, hdr(0x11, 1, 1, 50, 8) + b},
         120,
         DCERR_PROPERTY_SIZE_MATCH},
        {"type changes", {hdr(0x111, 0, 1, 150, 8) + a, hdr(0x11, 1, 1, 50, 7) + b}, 150, DCERR_COMM_FRAME},
        {"length contradicts", {hdr(0x111, 0, 1, 150, 8) + a, hdr(0x11, 1, 1, 70, 8) + b}, 150, DCERR_COMM_FRAME},
        {"last slice short", {hdr(0x11, 0, 1, 150, 8) + a}, 150, DCERR_COMM_FRAME},
        {"sliced number",
         {hdr(0x111, 0, 1, 4, 2) + Bytes{0, 0, 0, 1}, hdr(0x11, 1, 1, 100, 8) + a},
         150,
         DCERR_COMM_FRAME},
        {"short number", {hdr(0x11, 0, 1, 4, 2) + Bytes{0, 1}}, 150, DCERR_COMM_FRAME},
        {"not a value", {hdr(0x10, 0, 1, 4, 2)}, 150, DCERR_COMM_RET},
        {"type not carried", {hdr(0x11, 0, 1, 4, 12) + Bytes{0, 0, 0, 1}}, 150, DCERR_PROPERTY_HANDLER},
    };
    for (const Case &c : cases) {
        Bytes into(200, 0xEE);
        DCValue v{};
        v.value.p = into.data();
        DCSliceState s;
        dc_slice_init(&s, c.room);
        // The packets before the last must be accepted, so that the error can only come from the
        // last one.
        for (size_t k = 0; k + 1 < c.packets.size(); k++)
            ASSERT_EQ(parse_property_packet(asHdr(c.packets[k]), &v, (int)c.packets[k].size(), &s), 0) << c.what;
        // An earlier packet may have stored a number in `value`, as in the sliced number row, so
        // the buffer is set again for the last call.
        v.value.p = into.data();
        const Bytes &last = c.packets.back();
        EXPECT_EQ(parse_property_packet(asHdr(last), &v, (int)last.size(), &s), c.expect) << c.what;
        // Nothing of the refused slice is stored.
        size_t stored = c.packets.size() > 1 && dc_type_is_bytes(pkthdr_vtype(asHdr(c.packets[0])) & 0xFF) ? 100 : 0;
        // The buffer was filled with 0xEE. The first 100 bytes are left out only when an accepted
        // slice of text or buffer type wrote them; a number does not go into the buffer.
        for (size_t k = stored; k < into.size(); k++)
            ASSERT_EQ(into[k], 0xEE) << c.what << " at " << k;
    }
    DCValue v{};
    DCSliceState s;
    dc_slice_init(&s, 100);
    Bytes p = hdr(0x11, 0, 1, 5, 8) + fill(5);
    // There is room for 100 bytes but no buffer: the null pointer is reported as an error instead
    // of being written through.
    EXPECT_EQ(parse_property_packet(asHdr(p), &v, (int)p.size(), &s), DCERR_BADPTR);
}

TEST(Wire, ControllerReadingOfWrites)
{
    struct Case {
        const char *what;
        Bytes packet;
        // Whether the value gets a receive buffer. The room is 8 bytes either way, so the range
        // error comes from the missing pointer and not from the size.
        bool buffer;
        int expect;
    };
    // The calls expect token 7. A packet for token 8 is refused although its value is well formed,
    // and so is an int with a flags byte above its type.
    const Case cases[] = {
        {"int of the request's token", hdr(0x11, 0, 7, 4, DC_INT) + Bytes{0, 0, 0, 9}, false, 0},
        {"slice of another token", hdr(0x11, 0, 8, 4, DC_INT) + Bytes{0, 0, 0, 9}, false, DCERR_PROPERTY_TYPE_MATCH},
        {"flags byte in the type", hdr(0x11, 0, 7, 4, 0x0102) + Bytes{0, 0, 0, 9}, false, DCERR_PROPERTY_HANDLER},
        {"buffer without receive buffer", hdr(0x11, 0, 7, 3, DC_BUFFER) + Bytes{1, 2, 3}, false, DCERR_PROPERTY_RANGE},
        {"buffer", hdr(0x11, 0, 7, 3, DC_BUFFER) + Bytes{1, 2, 3}, true, 0},
        {"descriptor", hdr(0x211, 0, 7, 3, DC_BUFFER), true, DCERR_COMM_RET},
    };
    for (const Case &c : cases) {
        Bytes into(8, 0);
        DCValue v{};
        if (c.buffer)
            v.value.p = into.data();
        DCSliceState s;
        dc_slice_init(&s, (uint32_t)into.size());
        EXPECT_EQ(parse_property_packet_device(asHdr(c.packet), 7, &v, (int)c.packet.size(), &s), c.expect) << c.what;
    }
    // The dialect chooses the wording of the same code, so both sides are compared for -2400.
    EXPECT_STREQ(dcGetErrorStringDialect(-2400, DCP_DIALECT_DEVICE), "Module loader: could not load DLL");
    EXPECT_STREQ(dcGetErrorStringDialect(-2399, DCP_DIALECT_DEVICE), "Module loader: could not find symbol in DLL");
    EXPECT_STREQ(dcGetErrorStringDialect(-2400, DCP_DIALECT_CLIENT), "Module loader: could not load module (DLL)");
    EXPECT_STREQ(dcGetErrorStringDialect(-2345, DCP_DIALECT_DEVICE), "Property Handler missing");
}

TEST(Wire, TcpReaderFramesPacketsByTheirHeader)
{
    SockPair sp;
    // A descriptor reply with a large length carries no payload.
    sp.feed(hdr(0x211, 0, 1, 0xFFFFFFFF, 8) + statusPkt(1, -2347));
    PropertyPacketHdr *h = nullptr;
    // The announced 0xFFFFFFFF bytes are not waited for: the reader returns the header alone and
    // finds the STATUS right behind it.
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), 14);
    EXPECT_EQ(pkthdr_type(h), 0x211);
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), 14);
    EXPECT_EQ(pkthdr_code(h), -2347);
    // A length beyond the packet size is capped: the buffer never overflows.
    sp.feed(hdr(0x111, 0, 1, 0x7FFFFFFF, 8) + fill(DCP_TCP_PACKETSIZE) + statusPkt(2, 0));
    // The return value counts header and payload: 14 + 65522. As exactly that much was taken, the
    // next call starts at the STATUS.
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), 65536);
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), 14);
    EXPECT_EQ(pkthdr_token(h), 2u);
    // Silence between packets gives 0, while silence inside a packet, tested next, is a timeout
    // error.
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 5), 0); // nothing waiting
    // A packet cut short: the rest never comes, the reader gives up in time.
    sp.feed(hdr(0x11, 0, 1, 100, 8) + fill(10));
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), DCERR_COMM_TIMEOUT);
    sp.hangUp();
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), DCERR_COMM_DISCONNECT);
}

TEST(Wire, WaitingReaderGathersAPacketThatComesInPieces)
{
    SockPair sp;
    sp.peer()->recvtimeout_wait = 10000; // ends the test only if the pieces never come
    const Bytes packet = hdr(0x11, 0, 3, 8, 8) + fill(8);
    // The cuts fall inside the header, at 5, and three bytes into the payload, at 17. The last
    // piece also holds the next packet, which the reader must leave for the following call.
    const Bytes pieces[] = {Bytes(packet.begin(), packet.begin() + 5), Bytes(packet.begin() + 5, packet.begin() + 17),
                            Bytes(packet.begin() + 17, packet.end()) + statusPkt(3, 0)};
    // Each piece is sent once the reader has taken the one before, so that
    // one wait brings part of the packet and the reader must wait again.
    std::thread feeder([&] {
        for (const Bytes &piece : pieces) {
            sp.feed(piece);
            // SIOCOUTQ reports how much of the piece is still untaken. Starting at 1 makes the
            // loop ask at least once; it ends at 0, when the ioctl fails, or after ten seconds.
            int unread = 1;
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 unread > 0 && std::chrono::steady_clock::now() < until;)
                if (::ioctl(sp.raw, SIOCOUTQ, &unread) != 0)
                    break;
                else
                    std::this_thread::yield();
        }
    });
    PropertyPacketHdr *h = nullptr;
    // 14 bytes of header and 8 of payload; the STATUS that came with the last piece is not
    // counted.
    ASSERT_EQ(tcp_poll_packet(sp.peer(), &h, 10000), 22);
    EXPECT_EQ(Bytes(h->b, h->b + 22), packet);
    ASSERT_EQ(tcp_poll_packet(sp.peer(), &h, 10000), 14);
    EXPECT_EQ(pkthdr_token(h), 3u);
    // The feeder uses the same pair, so it must be done before the pair is hung up below.
    feeder.join();
    // With a shorter wait time a silent peer ends the wait with nothing, then
    // a hang-up ends the connection.
    sp.peer()->recvtimeout_wait = 40;
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), 0);
    sp.hangUp();
    EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 40), DCERR_COMM_DISCONNECT);
}

TEST(Wire, TcpReaderGathersAPacketOverCallsThatDoNotWait)
{
    LogCapture log;
    SockPair sp;
    PropertyPacketHdr *h = nullptr;
    Bytes packet = hdr(0x11, 0, 3, 8, 8) + fill(8);
    // Pieces of one packet: each call takes what has come and returns at once.
    sp.feed(Bytes(packet.begin(), packet.begin() + 5));
    // 0 means not complete yet. The peer keeps the 5 bytes, and later calls add to them: after 17
    // bytes the header is whole but 5 bytes of payload are missing.
    EXPECT_EQ(poll_packet(sp.peer(), &h, POLL_NOWAIT), 0);
    sp.feed(Bytes(packet.begin() + 5, packet.begin() + 17));
    EXPECT_EQ(poll_packet(sp.peer(), &h, POLL_NOWAIT), 0);
    sp.feed(Bytes(packet.begin() + 17, packet.end()) + statusPkt(4, 0));
    ASSERT_EQ(poll_packet(sp.peer(), &h, POLL_NOWAIT), 22);
    EXPECT_EQ(Bytes(h->b, h->b + 22), packet);
    ASSERT_EQ(poll_packet(sp.peer(), &h, POLL_NOWAIT), 14); // the next packet stayed in the socket
    EXPECT_EQ(pkthdr_token(h), 4u);
    // A value longer than a slice without the continuation bit is a frame error.
    sp.feed(hdr(0x11, 0, 1, DCP_TCP_PACKETSIZE + 1, 8));
    // Only the header was fed, so the refusal comes from its length alone, 65523 against 65522,
    // without waiting for payload.
    EXPECT_EQ(poll_packet(sp.peer(), &h, POLL_NOWAIT), DCERR_COMM_FRAME);
    EXPECT_TRUE(LogCapture::contains("Value of 65523 bytes in one packet (at most 65522)"));
}

TEST(Wire, StatusPacketReader)
{
    LogCapture log;
    SockPair sp;
    dctoken t = 0;
    sp.feed(statusPkt(7, -2350) + statusPkt(8, 128) + hdr(0x11, 0, 9, 4, 2) + Bytes{0, 0, 0, 1});
    EXPECT_EQ(get_status_packet(sp.peer(), &t), -2350);
    EXPECT_EQ(t, 7u);
    EXPECT_EQ(get_status_packet(sp.peer(), &t), 128);
    EXPECT_EQ(t, 8u);
    // A packet of another type gives an error and leaves the token at its last value, 8. The log
    // shows the type in decimal: 0x11 is 17.
    EXPECT_EQ(get_status_packet(sp.peer(), &t), DCERR_COMM_RET);
    EXPECT_EQ(t, 8u);
    EXPECT_TRUE(LogCapture::contains("Did not get a status packet! [17]"));
    // A timeout, not a second complaint: the wrong packet was taken off the stream together with
    // its payload.
    EXPECT_EQ(get_status_packet(sp.peer(), &t), DCERR_COMM_TIMEOUT);
    EXPECT_TRUE(LogCapture::contains("Receiving Status packet:"));
}

TEST(Engine, MasterExchanges)
{
    // `room` is the capacity offered in `len` before the request; `type` and `len` are what the
    // value must hold afterwards.
    struct Case {
        const char *what;
        Bytes answer;
        uint32_t room;
        int expect;
        int type;
        uint32_t len;
    };
    // When the second slice does not fit, the local size error wins over the STATUS 0 that
    // follows, and `len` reports the 70000 bytes needed. A STATUS before any value gives a general
    // error, not its own code, and leaves `len` at the 10 offered.
    const Case cases[] = {
        {"int", hdr(0x11, 0, 5, 4, 2) + Bytes{0, 0, 0, 0x2A} + statusPkt(5, 0), 0, 0, DC_INT, 0},
        {"descriptor and error", hdr(0x211, 0, 5, 5000, 8) + statusPkt(5, -2347), 10, -2347, DC_BUFFER, 5000},
        {"two slices",
         hdr(0x111, 0, 5, 70000, 8) + fill(65522) + hdr(0x11, 1, 5, 4478, 8) + fill(4478) + statusPkt(5, 0), 70000, 0,
         DC_BUFFER, 70000},
        {"second slice does not fit",
         hdr(0x111, 0, 5, 70000, 8) + fill(65522) + hdr(0x11, 1, 5, 4478, 8) + fill(4478) + statusPkt(5, 0), 69999,
         -2347, DC_BUFFER, 70000},
        {"early status", statusPkt(5, -2350), 10, DCERR_COMM_GENERIC, DC_INVALID, 10},
        {"status in receive", hdr(0x111, 0, 5, 70000, 8) + fill(65522) + statusPkt(5, -2349), 70000, -2349, DC_BUFFER,
         70000},
        {"warning", hdr(0x11, 0, 5, 2, 4) + Bytes{0, 1} + statusPkt(5, 7), 0, 7, DC_BOOL, 0},
    };
    for (const Case &c : cases) {
        LogCapture log;
        SockPair sp;
        sp.feed(c.answer);
        // One byte more than the room, so that the pointer is not null when the room is 0.
        Bytes buf(c.room + 1);
        DCValue v{};
        v.value.p = buf.data();
        v.len = c.room;
        EXPECT_EQ(handle_request(&sp.dev, 5, &v), c.expect) << c.what;
        EXPECT_EQ(v.type, c.type) << c.what;
        EXPECT_EQ(v.len, c.len) << c.what;
        if (c.type == DC_INT) {
            EXPECT_EQ(v.value.i, 42);
        }
        // The exchange was read to its end.
        PropertyPacketHdr *h;
        // A leftover packet would be taken for the answer to the next request, so this must hold
        // after failed requests too.
        EXPECT_EQ(tcp_poll_packet(sp.peer(), &h, 1), 0) << c.what;
    }
}

TEST(Engine, MasterWrite)
{
    SockPair sp;
    // The acknowledgement is queued before the write, because the request waits for it in this
    // same thread.
    sp.feed(statusPkt(9, -2349));
    DCValue v{};
    v.type = DC_INT;
    v.value.i = 0x01020304;
    EXPECT_EQ(handle_setproperty(&sp.dev, 9, &v), -2349);
    Bytes want = hdr(0x11, 0, 9, 4, 2) + Bytes{1, 2, 3, 4};
    EXPECT_EQ(sp.sent(), want);
    // A peer that stops reading: the write gives up in time.
    {
        SockPair stuck;
        // 16 MiB, meant to be more than the socket takes while nobody reads the other end.
        Bytes big = fill(16u << 20);
        DCValue b{};
        b.type = DC_BUFFER;
        b.value.p = big.data();
        b.len = (uint32_t)big.size();
        EXPECT_EQ(handle_setproperty(&stuck.dev, 9, &b), DCERR_COMM_TIMEOUT);
    }
    // No acknowledgement: timeout; a peer that left: disconnect.
    EXPECT_EQ(handle_setproperty(&sp.dev, 9, &v), DCERR_COMM_TIMEOUT);
    sp.hangUp();
    EXPECT_EQ(handle_setproperty(&sp.dev, 9, &v), DCERR_COMM_DISCONNECT);
}

} // namespace
