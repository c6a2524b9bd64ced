// The device side of the protocol on a socket pair: what the controller sends
// for each request, in its dialect, and how sliced writes are received.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "devproto.h"
#include "handlers.h"
#include "propengine.h"
#include "sockpair.h"
#include "testlog.h"

using namespace dezureva;

namespace {

struct Record {
    int32_t num = 0;
    std::string text;
    Bytes big;
    int commits = 0;
    int aborts = 0;
    int releases = 0;
} rec;

Bytes bigValue;

int numGet(RemoteDevice*, DCValue* v)
{
    v->value.i = rec.num;
    return 0;
}
int numSet(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    rec.num = v->value.i;
    return 0;
}

int textGet(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v)) {
        ++rec.releases;
        return 0;
    }
    return replyText(dev, v, "hello");
}

int bytesSet(RemoteDevice* dev, DCValue* v, bool text)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        ++rec.commits;
        size_t n = 0;
        const char* bytes = receivedText(dev, v, &n, !text);
        if (text)
            rec.text.assign(bytes, n);
        else
            rec.big.assign(bytes, bytes + n);
        return 0;
    }
    case RX_ABORT:
        ++rec.aborts;
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_TYPE_MATCH;
    }
}
int textSet(RemoteDevice* dev, DCValue* v)
{
    return bytesSet(dev, v, true);
}
int bigSet(RemoteDevice* dev, DCValue* v)
{
    return bytesSet(dev, v, false);
}
int bigGet(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v)) {
        ++rec.releases;
        return 0;
    }
    return replyBytes(dev, v, bigValue.data(), bigValue.size());
}
int failSet(RemoteDevice*, DCValue*)
{
    return DCERR_MALLOC;
}

enum { ROOT, NUM, TEXT, BIG, WO, FAIL, END };
const PROPINDEX kRoot[] = {NUM, TEXT, BIG, WO, FAIL, kPropEnd};
const PropertyDesc kTable[] = {
    {"Dev", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), kRoot},
    {"Num", DC_INT, 0, DC_HANDLER, handlerAccess(numGet, numSet), nullptr},
    {"Text", DC_STRING, 0, DC_HANDLER, handlerAccess(textGet, textSet), nullptr},
    {"Big", DC_BUFFER, 0, DC_HANDLER, handlerAccess(bigGet, bigSet), nullptr},
    {"Wo", DC_INT, DCF_WRITEONLY, DC_HANDLER, handlerAccess(numGet, numSet), nullptr},
    {"Fail", DC_BUFFER, 0, DC_HANDLER, handlerAccess(nullptr, failSet), nullptr},
    {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr},
};
const DeviceDesc kDevice[] = {{kTable, 0, 0, END}};

const uint32_t P = DCP_TCP_PACKETSIZE;

Bytes text(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

struct DeviceSide : ::testing::Test {
    void SetUp() override
    {
        rec = Record();
        register_proplist(kDevice, 1);
    }
    void TearDown() override
    {
        slave_peer_exit(&sp.dev);
        register_proplist(g_devices, g_ndevices);
    }
    Bytes serve(const Bytes& request, int expect = 0) { return serve(sp, request, expect); }
    static Bytes serve(SockPair& pair, const Bytes& request, int expect = 0)
    {
        pair.feed(request);
        EXPECT_EQ(expect, slave_handler(&pair.dev));
        return pair.sent();
    }
    // The two slices of a write of data (first with the continuation bit).
    static Bytes firstSlice(dctoken t, const Bytes& data)
    {
        return hdr(0x111, 0, t, (uint32_t)data.size(), DC_BUFFER) + Bytes(data.begin(), data.begin() + P);
    }
    static Bytes lastSlice(dctoken t, const Bytes& data, uint16_t id = 1)
    {
        return hdr(0x11, id, t, (uint32_t)data.size() - P, DC_BUFFER) + Bytes(data.begin() + P, data.end());
    }

    LogCapture log;
    SockPair sp{DCP_DIALECT_DEVICE};
};

TEST_F(DeviceSide, TreeRequestsInTheControllerDialect)
{
    EXPECT_EQ(0, slave_handler(&sp.dev)); // idle
    EXPECT_EQ(statusPkt(0, 0), serve(hdr(0x01, 0, 0, 0, 0)));
    EXPECT_EQ(statusPkt(NUM, 0), serve(hdr(0x02, 0, 0, 0, 0)));
    EXPECT_EQ(statusPkt(TEXT, 0), serve(hdr(0x02, 0, 0, NUM, 0)));
    EXPECT_EQ(statusPkt(0, 128), serve(hdr(0x02, 0, 0, FAIL, 0))); // past the last child
    EXPECT_EQ(hdr(0x11, 0, BIG, 4, DC_STRING) + text("Big") + statusPkt(BIG, 0), serve(hdr(0x203, 0, BIG, 0, 0)));
    // The name's length at offset 4, the name looked up from the root.
    EXPECT_EQ(statusPkt(TEXT, 0), serve(hdr(0x03, 0, 0x00050000, 0, 0) + text("text")));
    EXPECT_EQ(statusPkt(0xFFFFFFFF, -2350), serve(hdr(0x03, 0, 0x00050000, 0, 0) + text("None")));
    // Never read past the payload, even without the zero byte.
    const Bytes num{'N', 'u', 'm'};
    EXPECT_EQ(statusPkt(NUM, 0), serve(hdr(0x03, 0, 0x00030000, 0, 0) + num));
    // A STATUS packet from the client is no request: nothing goes back.
    EXPECT_EQ(Bytes(), serve(statusPkt(0, 0)));
    EXPECT_TRUE(LogCapture::contains("Bad dcp packet header type"));
    EXPECT_EQ(hdr(0x211, 0, TEXT, 0, DC_STRING) + statusPkt(TEXT, 0), serve(hdr(0x210, 0, TEXT, 0, 0)));
}

TEST_F(DeviceSide, ReadsAnswerTheValueOrTheDescriptorAndTheError)
{
    rec.num = -7;
    const Bytes minusSeven{0xFF, 0xFF, 0xFF, 0xF9};
    EXPECT_EQ(hdr(0x11, 0, NUM, 4, DC_INT) + minusSeven + statusPkt(NUM, 0), serve(hdr(0x10, 0, NUM, 0, 0)));
    EXPECT_EQ(hdr(0x11, 0, TEXT, 6, DC_STRING) + text("hello") + statusPkt(TEXT, 0), serve(hdr(0x10, 0, TEXT, 6, 0)));
    EXPECT_EQ(1, rec.releases);
    // One byte short: the length needed, the error, and no release.
    EXPECT_EQ(hdr(0x211, 0, TEXT, 6, DC_STRING) + statusPkt(TEXT, -2347), serve(hdr(0x10, 0, TEXT, 5, 0)));
    EXPECT_EQ(1, rec.releases);
    EXPECT_EQ(hdr(0x211, 0, WO, 4, DC_INT) + statusPkt(WO, -2349), serve(hdr(0x10, 0, WO, 4, 0)));
    // A read of a large value goes out in slices.
    bigValue = fill(P + 1);
    Bytes sent = serve(hdr(0x10, 0, BIG, 1000000, 0));
    auto packets = SockPair::packets(sent);
    ASSERT_EQ(3u, packets.size());
    EXPECT_EQ(hdr(0x111, 0, BIG, P + 1, DC_BUFFER), Bytes(packets[0].begin(), packets[0].begin() + 14));
    const Bytes last{bigValue.back()};
    EXPECT_EQ(hdr(0x11, 1, BIG, 1, DC_BUFFER) + last, packets[1]);
    EXPECT_EQ(statusPkt(BIG, 0), packets[2]);
}

TEST_F(DeviceSide, ReadsSentAtOnceAreAnsweredOnePerCallInTheirOrder)
{
    rec.num = 5;
    const Bytes five{0, 0, 0, 5};
    const Bytes numAnswer = hdr(0x11, 0, NUM, 4, DC_INT) + five + statusPkt(NUM, 0);
    const Bytes textAnswer = hdr(0x11, 0, TEXT, 6, DC_STRING) + text("hello") + statusPkt(TEXT, 0);
    // Each call of the handler is one connection's turn in a pass: the
    // requests behind the first wait in the socket for the next turns.
    EXPECT_EQ(numAnswer, serve(hdr(0x10, 0, NUM, 0, 0) + hdr(0x10, 0, TEXT, 6, 0) + hdr(0x10, 0, NUM, 0, 0)));
    EXPECT_EQ(textAnswer, serve(Bytes()));
    EXPECT_EQ(numAnswer, serve(Bytes()));
    EXPECT_EQ(Bytes(), serve(Bytes()));
}

TEST_F(DeviceSide, WritesWholeAndSliced)
{
    const Bytes four{0, 0, 1, 2}, two{0, 1};
    EXPECT_EQ(statusPkt(NUM, 0), serve(hdr(0x11, 0, NUM, 4, DC_INT) + four));
    EXPECT_EQ(0x102, rec.num);
    EXPECT_EQ(statusPkt(NUM, -2348), serve(hdr(0x11, 0, NUM, 2, DC_BOOL) + two));
    EXPECT_EQ(statusPkt(TEXT, 0), serve(hdr(0x11, 0, TEXT, 6, DC_STRING) + text("abcde")));
    EXPECT_EQ("abcde", rec.text);

    // 100 000 bytes in two slices: the STATUS only after the second.
    Bytes data = fill(100000);
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data)));
    EXPECT_EQ(0, rec.commits - 1);
    EXPECT_EQ(statusPkt(BIG, 0), serve(lastSlice(BIG, data)));
    EXPECT_EQ(data, rec.big);
    EXPECT_EQ(2, rec.commits);
}

TEST_F(DeviceSide, BrokenWritesAreReleasedNeverCommitted)
{
    Bytes data = fill(100000);
    // A slice out of order: the error after the last slice, and no commit of
    // the bytes received before it.
    EXPECT_EQ(statusPkt(BIG, -2493), serve(firstSlice(BIG, data) + lastSlice(BIG, data, 2)));
    EXPECT_TRUE(LogCapture::contains("ID mismatch: 1 - 2"));
    EXPECT_EQ(0, rec.commits);
    EXPECT_EQ(1, rec.aborts);
    // The client breaks off with a STATUS: its code is the result, no commit.
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data) + statusPkt(0, -5), -5));
    EXPECT_TRUE(LogCapture::contains("Got status packet in RECEIVE, code: -5"));
    EXPECT_EQ(0, rec.commits);
    EXPECT_EQ(2, rec.aborts);
    // Another request in the middle abandons the write without an answer.
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data) + hdr(0x01, 0, 0, 0, 0)));
    EXPECT_EQ(3, rec.aborts);
    EXPECT_EQ(statusPkt(0, 0), serve(hdr(0x01, 0, 0, 0, 0)));
    // A first call that fails answers at once and swallows the slices.
    EXPECT_EQ(statusPkt(FAIL, -2398), serve(firstSlice(FAIL, data) + lastSlice(FAIL, data)));
    EXPECT_EQ(statusPkt(0, 0), serve(hdr(0x01, 0, 0, 0, 0)));
    // A connection that goes away mid-write is released.
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data)));
    slave_peer_exit(&sp.dev);
    EXPECT_EQ(4, rec.aborts);
    EXPECT_EQ(0, rec.commits);
}

TEST_F(DeviceSide, ASilentWriterIsDroppedAfterTheReceiveTimeout)
{
    Bytes data = fill(100000);
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data)));
    int r = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (r == 0 && std::chrono::steady_clock::now() < until) {
        r = slave_handler(&sp.dev);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(DCERR_COMM_TIMEOUT, r);
    EXPECT_EQ(1, rec.aborts);
    EXPECT_EQ(0, rec.commits);
}

TEST_F(DeviceSide, AValueLongerThanASliceWithoutContinuationIsAFrameError)
{
    sp.feed(hdr(0x11, 0, BIG, P + 1, DC_BUFFER) + fill(P + 1));
    EXPECT_EQ(DCERR_COMM_FRAME, slave_handler(&sp.dev));
    EXPECT_EQ(Bytes(), sp.sent());
}

TEST_F(DeviceSide, OtherConnectionsAreServedBetweenTheSlicesOfAWrite)
{
    SockPair other(DCP_DIALECT_DEVICE);
    Bytes data = fill(100000), second = fill(70000, 9);
    EXPECT_EQ(Bytes(), serve(firstSlice(BIG, data)));
    // The other connection reads, then writes with a buffer of its own.
    EXPECT_EQ(hdr(0x11, 0, TEXT, 6, DC_STRING) + text("hello") + statusPkt(TEXT, 0),
              serve(other, hdr(0x10, 0, TEXT, 100, 0)));
    EXPECT_EQ(Bytes(), serve(other, firstSlice(BIG, second)));
    EXPECT_EQ(statusPkt(BIG, 0), serve(lastSlice(BIG, data)));
    EXPECT_EQ(data, rec.big);
    EXPECT_EQ(statusPkt(BIG, 0), serve(other, lastSlice(BIG, second)));
    EXPECT_EQ(second, rec.big);
    slave_peer_exit(&other.dev);
}

} // namespace
