// The client interface against a small device on a loopback port.
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "dcpclient.h"
#include "sockpair.h"
#include "testdevice.h"
#include "testlog.h"

namespace {

// Tests the client calls at three levels. The ClientTest cases open a TestDevice over loopback and
// compare results, stored values and the raw requests the device received. The ClientInPlace cases
// use a SockPair instead, feeding hand-built answer bytes so that splits, order and early closes
// are under the test's control. The remaining cases cover port names, connect retries, null
// handles and the local device. Wire numbers are read big-endian, with the packet kind at offset
// 0.
uint16_t rd16(const std::vector<uint8_t> &h, int off)
{
    return (uint16_t)((h[off] << 8) | h[off + 1]);
}
// Assembles four bytes, highest first. The cast before the shift keeps a top byte of 0x80 or more
// out of the sign bit of an int.
uint32_t rd32(const std::vector<uint8_t> &h, int off)
{
    return ((uint32_t)h[off] << 24) | ((uint32_t)h[off + 1] << 16) | ((uint32_t)h[off + 2] << 8) | h[off + 3];
}

// Opens one connection to a fresh device for each test and closes it afterwards. A failed open
// leaves dev null, and TearDown then has nothing to close.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcDeviceOpen(device.url().c_str(), &dev), 0);
        // Room for the client's coalesced small writes (delayed acknowledgements
        // can hold the last slice of a write for tens of ms); the timeout
        // cases shorten it.
        dev->peer.recvtimeout_wait = 1000;
    }
    void TearDown() override
    {
        if (dev) {
            EXPECT_EQ(dcDeviceClose(dev), 0);
        }
    }

    // Finds a property by walking the root's children and asking each for its name, so it sends
    // several requests of its own. Used as an argument it runs before the call under test, which
    // keeps that call's request last in device.received(). An unknown name fails the test and
    // returns 0, the root's token.
    dctoken tokenOf(const std::string &name)
    {
        dctoken root = 0, t = 0, prev = 0;
        EXPECT_EQ(dcDevice_GetRoot(dev, &root), 0);
        // Passing the parent as the previous node asks for the first child.
        prev = root;
        while (dcProperty_Select(dev, root, prev, &t) == 0) {
            char buf[127];
            // Built anew for each child, because GetName overwrites len with the length of the
            // name, and the next call would then see too little room.
            DCValue v{};
            v.value.p = buf;
            v.len = sizeof buf;
            if (dcProperty_GetName(dev, t, &v) == 0 && name == buf)
                return t;
            prev = t;
        }
        ADD_FAILURE() << "no property " << name;
        return 0;
    }

    // Offers buf as room for an answer, or as the data of a write. The value only points into the
    // vector, which must stay alive and keep its size while the value is in use.
    DCValue bytesValue(std::vector<char> &buf)
    {
        DCValue v{};
        v.value.p = buf.data();
        v.len = (uint32_t)buf.size();
        return v;
    }

    LogCapture log;
    // Declared after log and so destroyed before it; the device still runs while TearDown closes
    // the connection.
    TestDevice device;
    DCDevice *dev = nullptr;
};

TEST_F(ClientTest, WalksTheTreeWithNamesAndTypes)
{
    struct Expect {
        const char *name;
        int type;
        uint32_t size;
    };
    // In the order the device lists its properties, since the loop below compares by position.
    // BigData's 196567 bytes make three full slices and a fourth of one byte.
    const Expect expect[] = {{"SystemState", DC_INT, 0},   {"PMT_HV", DC_FLOAT, 0},
                             {"Enabled", DC_BOOL, 0},      {"ScanMode", DC_MODE, 0},
                             {"DeviceId", DC_STRING, 11},  {"ImageList", DC_BUFFER, 5},
                             {"Start", DC_COMMAND, 0},     {"BigData", DC_BUFFER, 3 * 65522 + 1},
                             {"Counter", DC_INT32_EXT, 0}, {"File", DC_STRUCT, 0}};
    // Starts at a value that is no valid result here, so the zero expected below must come from
    // the call.
    dctoken root = 99;
    ASSERT_EQ(dcDevice_GetRoot(dev, &root), 0);
    EXPECT_EQ(root, 0u);
    std::vector<dctoken> children;
    dctoken prev = root, t = 0;
    int r;
    while ((r = dcProperty_Select(dev, root, prev, &t)) == 0) {
        children.push_back(t);
        prev = t;
    }
    EXPECT_EQ(r, DCWARN_PROPERTY_NIL);
    // Stops the test on a differing count, because the loop indexes expect by the number of
    // children found.
    ASSERT_EQ(children.size(), sizeof expect / sizeof expect[0]);
    for (size_t k = 0; k < children.size(); k++) {
        char name[127];
        DCValue v{};
        v.value.p = name;
        v.len = sizeof name;
        ASSERT_EQ(dcProperty_GetName(dev, children[k], &v), 0);
        EXPECT_STREQ(name, expect[k].name);
        // The length counts the terminator: "PMT_HV" gives 7.
        EXPECT_EQ(v.len, std::strlen(expect[k].name) + 1);
        DCValue d{};
        ASSERT_EQ(dcProperty_GetProto(dev, children[k], &d), 0);
        EXPECT_EQ(d.type, expect[k].type) << expect[k].name;
        EXPECT_EQ(d.len, expect[k].size) << expect[k].name;
    }
    // The user interface asks for the name with the record of the descriptor
    // request: its number type must not take the room of the name buffer.
    DCValue reused{};
    ASSERT_EQ(dcProperty_GetProto(dev, children[0], &reused), 0);
    ASSERT_EQ(reused.type, DC_INT);
    char first[127] = "";
    reused.value.p = first;
    reused.len = sizeof first;
    reused.flags = 0;
    ASSERT_EQ(dcProperty_GetName(dev, children[0], &reused), 0);
    EXPECT_STREQ(first, "SystemState");
    EXPECT_EQ(reused.type, DC_STRING);

    // A nested node has its own children.
    ASSERT_EQ(dcProperty_Select(dev, children.back(), children.back(), &t), 0);
    // The last child is File, the only struct in the table.
    char name[127];
    DCValue v{};
    v.value.p = name;
    v.len = sizeof name;
    ASSERT_EQ(dcProperty_GetName(dev, t, &v), 0);
    EXPECT_STREQ(name, "test");
    EXPECT_EQ(dcProperty_Select(dev, children.back(), t, &t), DCWARN_PROPERTY_NIL);

    // The requests as they went out: ROOT, then SELECT with parent and previous.
    auto rx = device.received();
    ASSERT_GE(rx.size(), 2u);
    EXPECT_EQ(rd16(rx[0], 0), 0x0001);
    EXPECT_EQ(rd16(rx[1], 0), 0x0002);
    // The first SELECT passed the root as both parent and previous, so offsets 4 and 8 are both
    // zero.
    EXPECT_EQ(rd32(rx[1], 4), 0u);
    EXPECT_EQ(rd32(rx[1], 8), 0u);
}

TEST_F(ClientTest, ReadsEveryValueType)
{
    // The value is cleared before each read, so that type and number can only come from the answer
    // just received.
    DCValue v{};
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("SystemState"), &v), 0);
    EXPECT_EQ(v.type, DC_INT);
    EXPECT_EQ(v.value.i, 42);

    v = {};
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("PMT_HV"), &v), 0);
    EXPECT_EQ(v.type, DC_FLOAT);
    EXPECT_EQ(v.value.f, 1.0f);

    v = {};
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("Enabled"), &v), 0);
    EXPECT_EQ(v.type, DC_BOOL);
    EXPECT_EQ(v.value.i, 1);

    v = {};
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("ScanMode"), &v), 0);
    EXPECT_EQ(v.type, DC_MODE);
    EXPECT_EQ(v.value.i, 0x1234);

    v = {};
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("Counter"), &v), 0);
    EXPECT_EQ(v.type, DC_INT32_EXT);
    EXPECT_EQ(v.value.i, -5);

    // Filled with a letter rather than zeros, so the string comparison below passes only if a
    // terminator was really written.
    std::vector<char> buf(64, 'x');
    v = bytesValue(buf);
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("DeviceId"), &v), 0);
    EXPECT_EQ(v.type, DC_STRING);
    EXPECT_EQ(v.len, 11u);
    EXPECT_STREQ(buf.data(), "unknown id");
    EXPECT_EQ(v.value.p, buf.data());

    v = bytesValue(buf);
    ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("ImageList"), &v), 0);
    EXPECT_EQ(v.type, DC_BUFFER);
    ASSERT_EQ(v.len, 5u);
    EXPECT_EQ(std::memcmp(buf.data(), "\1\2\3\4\5", 5), 0);

    // The GET carries the caller's room.
    auto rx = device.received();
    // The last request is the GET for ImageList, of kind 0x0010. Offset 8 holds 64, the size of
    // buf, not the 5 bytes that came back.
    EXPECT_EQ(rd16(rx.back(), 0), 0x0010);
    EXPECT_EQ(rd32(rx.back(), 8), 64u);
}

// Writes through the client and then looks at what the device stored, so that an error in encoding
// cannot be hidden by the same error in reading back.
TEST_F(ClientTest, WritesEveryValueType)
{
    DCValue v{};
    v.type = DC_INT;
    v.value.i = -7;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("SystemState"), &v), 0);
    EXPECT_EQ(device.prop("SystemState").i, -7);

    v = {};
    v.type = DC_FLOAT;
    v.value.f = 2.5f;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("PMT_HV"), &v), 0);
    float f;
    // The device keeps a float as its raw 32 bits; copying them into a float undoes that without
    // converting the number.
    uint32_t fb = device.prop("PMT_HV").fbits;
    std::memcpy(&f, &fb, 4);
    EXPECT_EQ(f, 2.5f);

    v = {};
    v.type = DC_BOOL;
    v.value.i = 0x10000; // only the low 16 bits travel
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("Enabled"), &v), 0);
    EXPECT_EQ(device.prop("Enabled").i, 0);

    v = {};
    v.type = DC_COMMAND;
    v.value.i = 1;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("Start"), &v), 0);
    EXPECT_EQ(device.prop("Start").i, 1);

    v = {};
    v.type = DC_INT32_EXT;
    v.value.i = 123456;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("Counter"), &v), 0);
    EXPECT_EQ(device.prop("Counter").i, 123456);

    // A string goes with its NUL whatever len the caller passed; the device's
    // warning comes back as the result.
    char abc[] = "abc";
    v = {};
    v.type = DC_STRING;
    v.value.p = abc;
    v.len = 99;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("DeviceId"), &v), DCWARN_PROPERTY_MODIFIED);
    // The length is corrected in the caller's value as well: "abc" and its NUL make 4, in place of
    // the 99 passed in.
    EXPECT_EQ(v.len, 4u);
    auto rx = device.received();
    EXPECT_EQ(rd16(rx.back(), 0), 0x0011);
    EXPECT_EQ(rd32(rx.back(), 8), 4u);
    EXPECT_EQ(rd16(rx.back(), 12), DC_STRING);
    EXPECT_EQ(device.prop("DeviceId").bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0}));

    // A long buffer goes in slices and arrives whole.
    std::vector<char> big(2 * 65522 + 10);
    for (size_t k = 0; k < big.size(); k++)
        big[k] = (char)(k % 251);
    v = bytesValue(big);
    v.type = DC_BUFFER;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("ImageList"), &v), 0);
    EXPECT_EQ(device.prop("ImageList").bytes, std::vector<uint8_t>(big.begin(), big.end()));

    // The device refuses a write of the wrong type.
    v = {};
    v.type = DC_INT;
    EXPECT_EQ(dcDevice_SetProperty(dev, tokenOf("PMT_HV"), &v), DCERR_PROPERTY_TYPE_MATCH);
}

TEST_F(ClientTest, ReadsValueOfSeveralSlices)
{
    const uint32_t size = 3 * 65522 + 1;
    dctoken big = tokenOf("BigData");
    // Exactly as large as the value, so this also checks that no spare byte is needed for a
    // buffer.
    std::vector<char> buf(size);
    DCValue v = bytesValue(buf);
    ASSERT_EQ(dcDevice_GetProperty(dev, big, &v), 0);
    EXPECT_EQ(v.len, size);
    auto want = device.prop("BigData").bytes;
    EXPECT_EQ(std::memcmp(buf.data(), want.data(), size), 0);

    // One byte short: the device answers with the size it needs.
    std::vector<char> small(size - 1);
    v = bytesValue(small);
    // The refusal still fills in len and type, so a caller can allocate 196567 bytes and ask
    // again.
    EXPECT_EQ(dcDevice_GetProperty(dev, big, &v), DCERR_PROPERTY_SIZE_MATCH);
    EXPECT_EQ(v.len, size);
    EXPECT_EQ(v.type, DC_BUFFER);

    // A number reader offers no buffer, whatever its len says.
    v = {};
    // With a number type there is no buffer behind the value. Were the len of 1000 believed, the
    // five bytes of ImageList would count as fitting and the call would not be refused.
    v.type = DC_INT;
    v.value.i = 5;
    v.len = 1000;
    EXPECT_EQ(dcDevice_GetProperty(dev, tokenOf("ImageList"), &v), DCERR_PROPERTY_SIZE_MATCH);
}

// A value and its STATUS in one segment come in one read: the STATUS read
// with it answers that exchange, and nothing of it is left for the next.
TEST_F(ClientTest, ValueAndStatusInOneSegment)
{
    // Set before the token lookups, so their answers come in this form too.
    device.setCorked(true);
    const dctoken state = tokenOf("SystemState"), big = tokenOf("BigData");
    std::vector<char> text(64), buf(3 * 65522 + 1);
    // Repeated because a STATUS left over from one exchange would only show up as a wrong answer
    // in the next. Each round mixes a number, a string and a value of several slices.
    for (int round = 0; round < 3; ++round) {
        DCValue v{};
        ASSERT_EQ(dcDevice_GetProperty(dev, state, &v), 0);
        EXPECT_EQ(v.value.i, 42);
        v = bytesValue(text);
        ASSERT_EQ(dcDevice_GetProperty(dev, tokenOf("DeviceId"), &v), 0);
        EXPECT_STREQ(text.data(), "unknown id");
        v = bytesValue(buf);
        ASSERT_EQ(dcDevice_GetProperty(dev, big, &v), 0);
        ASSERT_EQ(v.len, buf.size());
        EXPECT_EQ(std::memcmp(buf.data(), device.prop("BigData").bytes.data(), buf.size()), 0);
    }
    // An error's STATUS behind the descriptor, then a plain read again.
    std::vector<char> small(10);
    DCValue v = bytesValue(small);
    EXPECT_EQ(dcDevice_GetProperty(dev, big, &v), DCERR_PROPERTY_SIZE_MATCH);
    v = {};
    ASSERT_EQ(dcDevice_GetProperty(dev, state, &v), 0);
    EXPECT_EQ(v.value.i, 42);
}

TEST_F(ClientTest, MalformedAnswersEndTheExchangeWithAnError)
{
    struct Case {
        TestDevice::Fault fault;
        int expect;
        bool inStep; // the answer was read to its end
    };
    // WrongKind has to stay last: its answer is not read to the end, so no later case could use
    // the connection.
    const Case cases[] = {
        {TestDevice::BadSliceId, DCERR_COMM_FRAME, true},
        {TestDevice::WrongSliceToken, DCERR_COMM_FRAME, true},
        {TestDevice::StatusMidValue, DCERR_COMM_FRAME, true},
        {TestDevice::WrongKind, DCERR_COMM_RET, false},
    };
    // Both tokens are fetched before the first fault is set, so the lookups meet a device that
    // answers properly.
    dctoken big = tokenOf("BigData");
    dctoken state = tokenOf("SystemState");
    for (const Case &c : cases) {
        device.setFault(c.fault);
        std::vector<char> buf(3 * 65522 + 1, 0);
        DCValue v = bytesValue(buf);
        EXPECT_EQ(dcDevice_GetProperty(dev, big, &v), c.expect) << c.fault;
        // The fault is switched off before the follow-up read, which is there to test the
        // connection and not the fault.
        device.setFault(TestDevice::None);
        if (!c.inStep)
            continue;
        // The connection stays in step: the next exchange works.
        DCValue n{};
        EXPECT_EQ(dcDevice_GetProperty(dev, state, &n), 0) << c.fault;
        EXPECT_EQ(n.value.i, 42);
    }
}

// The device sends the 10 letters of "unknown id" without a NUL. With 64 bytes of room the client
// adds one; with 10 the text alone would fit but its terminator would not, so the read is refused
// and len asks for 11.
TEST_F(ClientTest, TextWithoutTerminatorIsTerminatedOrRefused)
{
    device.setFault(TestDevice::NoTerminator);
    dctoken id = tokenOf("DeviceId");
    std::vector<char> buf(64, 'x');
    DCValue v = bytesValue(buf);
    ASSERT_EQ(dcDevice_GetProperty(dev, id, &v), 0);
    EXPECT_STREQ(buf.data(), "unknown id");

    std::vector<char> exact(10, 'x');
    v = bytesValue(exact);
    EXPECT_EQ(dcDevice_GetProperty(dev, id, &v), DCERR_PROPERTY_SIZE_MATCH);
    EXPECT_EQ(v.len, 11u);
}

TEST_F(ClientTest, PeerThatDisconnects)
{
    // Looked up first, since after the disconnect no request can be answered.
    dctoken state = tokenOf("SystemState");
    device.setFault(TestDevice::Disconnect);
    DCValue v{};
    EXPECT_EQ(dcDevice_GetProperty(dev, state, &v), DCERR_COMM_DISCONNECT);
    // A write after the loss must report the disconnect as well, rather than wait for an answer.
    v = {};
    v.type = DC_INT;
    int r = dcDevice_SetProperty(dev, state, &v);
    EXPECT_TRUE(r == DCERR_COMM_DISCONNECT) << r;
}

TEST_F(ClientTest, PeerThatStopsAnswering)
{
    dctoken state = tokenOf("SystemState");
    dctoken big = tokenOf("BigData");
    // Each of the four silent calls below waits out this time, so 40 ms keeps them to a fraction
    // of a second instead of about four seconds.
    dev->peer.recvtimeout_wait = 40;
    device.setFault(TestDevice::Silent);
    DCValue v{};
    EXPECT_EQ(dcDevice_GetProperty(dev, state, &v), DCERR_COMM_TIMEOUT);
    v = {};
    v.type = DC_INT;
    EXPECT_EQ(dcDevice_SetProperty(dev, state, &v), DCERR_COMM_TIMEOUT);
    // An arbitrary mark that shows whether a failed call writes to its output.
    dctoken t = 77;
    EXPECT_EQ(dcDevice_GetRoot(dev, &t), DCERR_COMM_TIMEOUT);
    EXPECT_EQ(t, 77u); // no answer, no token
    EXPECT_EQ(dcProperty_Select(dev, 0, 0, &t), DCERR_COMM_TIMEOUT);
    EXPECT_TRUE(LogCapture::contains("Protocol Timeout"));

    // A device that stops in the middle of a packet does not hold the caller.
    device.setFault(TestDevice::Truncated);
    std::vector<char> buf(3 * 65522 + 1);
    DCValue b = bytesValue(buf);
    EXPECT_EQ(dcDevice_GetProperty(dev, big, &b), DCERR_COMM_DISCONNECT);
}

TEST_F(ClientTest, ParsesNamesAndReportsTheHub)
{
    dctoken t = 0;
    EXPECT_EQ(dcProperty_ParseName(dev, "ImageList", &t), 0);
    // Tokens follow the device's list order: ImageList is sixth. Token 10, used below, is File,
    // the node that owns "test".
    EXPECT_EQ(t, 6u);
    auto rx = device.received();
    EXPECT_EQ(rd16(rx.back(), 0), 0x0003);
    // "ImageList" has nine letters, so the 10 includes the NUL.
    EXPECT_EQ(rd16(rx.back(), 4), 10u); // parse form: length at offset 4
    // Here t is an input too: it names the node from which the relative name ".test" is resolved.
    t = 10;
    EXPECT_EQ(dcProperty_ParseName(dev, ".test", &t), 0);
    // Fetched again, because the earlier copy was taken before this request went out.
    rx = device.received();
    EXPECT_EQ(rd32(rx.back(), 4), 10u); // name form: node at 4, length at 8
    EXPECT_EQ(rd16(rx.back(), 8), 5u);
    EXPECT_EQ(dcProperty_ParseName(dev, "Nothing", &t), DCERR_PROPERTY_UNKNOWN);
    // An unknown name overwrites the token with all ones, so the earlier valid one cannot be used
    // by mistake.
    EXPECT_EQ(t, 0xFFFFFFFFu);

    const char *hub = nullptr;
    EXPECT_EQ(dcDevice_GetHubName(dev, &hub), 0);
    EXPECT_STREQ(hub, "TCP");
}

// ---- large values received straight into the caller's buffer ----

// The wire bytes of a buffer value of token t as a device sends them (slices
// of at most 65522 bytes, each announcing the bytes from itself on), then
// its STATUS.
Bytes bufferAnswer(uint32_t t, const Bytes &payload)
{
    Bytes out;
    size_t at = 0;
    uint16_t id = 0;
    // The loop body runs at least once, so an empty payload still gets a header. For 65523 bytes
    // the first header has id 0, PP_MORE and length 65523; the second has id 1, no PP_MORE and
    // length 1.
    do {
        const size_t n = std::min<size_t>(DCP_TCP_PACKETSIZE, payload.size() - at);
        const bool more = at + n < payload.size();
        out = out + hdr((uint16_t)(PP_SET | (more ? PP_MORE : 0)), id++, t, (uint32_t)(payload.size() - at), DC_BUFFER);
        out.insert(out.end(), payload.begin() + (long)at, payload.begin() + (long)(at + n));
        at += n;
    } while (at < payload.size());
    return out + statusPkt(t, 0);
}

// Like bytesValue, but for unsigned bytes and with the type already set to DC_BUFFER. It borrows
// buf in the same way.
DCValue roomIn(std::vector<uint8_t> &buf)
{
    DCValue v{};
    v.type = DC_BUFFER;
    v.value.p = buf.data();
    v.len = (uint32_t)buf.size();
    return v;
}

// Takes the answer to one GET into buf and checks that it is `value`.
void expectAnswer(SockPair &sp, const Bytes &value, std::vector<uint8_t> &buf)
{
    DCValue v = roomIn(buf);
    ASSERT_EQ(dcDevice_TakeProperty(&sp.dev, 9, &v), 0);
    // The length is settled before the comparison, which reads value.size() bytes from buf. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(v.len, value.size());
    EXPECT_TRUE(std::equal(value.begin(), value.end(), buf.begin()));
}

TEST(ClientInPlace, BlocksOfEverySizeArriveWholeHoweverTheReadsSplitThem)
{
    // Below and above the size that is received in place, one slice and
    // several, with a last slice of one byte; written in pieces that cut
    // headers and payloads anywhere, and all at once.
    for (size_t size : {size_t(100), size_t(4095), size_t(4096), size_t(65522), size_t(65523), size_t(3 * 65522 + 1)}) {
        // Zero stands for everything in one write. Pieces of 7 bytes are shorter than a 14-byte
        // header, so every header arrives in parts.
        for (size_t piece : {size_t(0), size_t(7), size_t(1000), size_t(65536)}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
            SockPair sp;
            sp.dev.peer.recvtimeout_wait = 5000;
            const Bytes payload = fill(size, 3);
            const Bytes wire = bufferAnswer(9, payload) + bufferAnswer(9, payload);
            // Written from a second thread so that reading can go on at the same time: the largest
            // case is over 393000 bytes, more than a socket may hold before the writer has to
            // wait.
            std::thread writer([&] {
                if (piece == 0)
                    sp.feed(wire);
                // The end of the last piece is limited to the end of the data, which is seldom a
                // multiple of the piece size.
                for (size_t at = 0; piece && at < wire.size(); at += piece)
                    sp.feed(Bytes(wire.begin() + (long)at, wire.begin() + (long)std::min(wire.size(), at + piece)));
            });
            // Two answers back to back: the second one's first bytes may come
            // with the first one's last read.
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(k);
                // Ten bytes more than the value, filled with 0xEE; the first of them is checked
                // afterwards to catch a write past the end.
                std::vector<uint8_t> buf(size + 10, 0xEE);
                expectAnswer(sp, payload, buf);
                EXPECT_EQ(buf[size], 0xEE) << "written past the value";
            }
            // The thread uses sp and wire by reference, so it must finish before they go out of
            // scope.
            writer.join();
        }
    }
}

TEST(ClientInPlace, ASecondRequestBeforeTheFirstAnswerIsAnsweredInOrder)
{
    SockPair sp;
    sp.dev.peer.recvtimeout_wait = 5000;
    // RequestProperty only sends the GET; the answer is collected later by TakeProperty. Two can
    // therefore be under way at once, even for the same token.
    ASSERT_EQ(dcDevice_RequestProperty(&sp.dev, 9, 200000), 0);
    ASSERT_EQ(dcDevice_RequestProperty(&sp.dev, 9, 200000), 0);
    // Both GETs left, with the room each offers.
    const auto sent = SockPair::packets(sp.sent());
    ASSERT_EQ(sent.size(), 2u);
    for (const Bytes &p : sent) {
        EXPECT_EQ(rd16(p, 0), PP_GET);
        EXPECT_EQ(rd32(p, 4), 9u);
        EXPECT_EQ(rd32(p, 8), 200000u);
    }
    // Different sizes and fill patterns, so an exchanged order would be noticed. The first takes
    // three slices and the second two, and both are waiting before the first is read.
    const Bytes first = fill(150000, 1), second = fill(70000, 2);
    sp.feed(bufferAnswer(9, first) + bufferAnswer(9, second));
    std::vector<uint8_t> buf(200000);
    expectAnswer(sp, first, buf);
    expectAnswer(sp, second, buf);
}

TEST(ClientInPlace, AnAnswerLargerThanTheRoomIsRefusedAndTheConnectionStaysInStep)
{
    SockPair sp;
    sp.dev.peer.recvtimeout_wait = 5000;
    // The 100000 bytes come as slices of 65522 and 34478. The first fits in the room of 80000 and
    // the second would end 20000 bytes beyond it, so the last 14478 bytes of the room must stay
    // untouched.
    const Bytes big = fill(100000, 4), next = fill(5000, 5);
    sp.feed(bufferAnswer(9, big) + bufferAnswer(9, next));
    std::vector<uint8_t> buf(80000, 0xEE);
    DCValue v = roomIn(buf);
    EXPECT_EQ(dcDevice_TakeProperty(&sp.dev, 9, &v), DCERR_PROPERTY_SIZE_MATCH);
    // The slice that fits went in, nothing past the room.
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 65522, buf.begin()));
    EXPECT_TRUE(std::all_of(buf.begin() + 65522, buf.end(), [](uint8_t b) { return b == 0xEE; }));
    // The refused answer, its STATUS included, must have been read off the connection, or this
    // read would start in the middle of it.
    expectAnswer(sp, next, buf);
}

TEST(ClientInPlace, APeerThatClosesMidSliceLeavesNoHalfPacketForTheNextCall)
{
    SockPair sp;
    sp.dev.peer.recvtimeout_wait = 5000;
    const Bytes wire = bufferAnswer(9, fill(100000, 6));
    // Cuts inside the first slice: after its header of 14 bytes, 29986 of its 65522 payload bytes
    // arrive.
    sp.feed(Bytes(wire.begin(), wire.begin() + 30000));
    sp.hangUp();
    std::vector<uint8_t> buf(100000);
    DCValue v = roomIn(buf);
    EXPECT_EQ(dcDevice_TakeProperty(&sp.dev, 9, &v), DCERR_COMM_DISCONNECT);
    // The caller's buffer is its own again.
    EXPECT_EQ(sp.dev.peer.recvdest, nullptr);
    // A pointer left here would let a later receive write into a buffer the caller may already
    // have freed, and a fill count left above zero would join old bytes to a new packet.
    EXPECT_EQ(sp.dev.peer.recvinto, nullptr);
    EXPECT_EQ(sp.dev.peer.recvfill, 0u);
}

TEST(ClientOpen, PortNamesThatDoNotParse)
{
    LogCapture log;
    struct Case {
        std::string name;
        const char *message;
    };
    // The port must be a whole number from 1 to 65535. The long digit string covers a number too
    // big for an int, and 70000 one that fits an int but not a port. The last name fails on its
    // length of 63, before any lookup of the host.
    const Case cases[] = {
        {"TCP:127.0.0.1:0", "Invalid Port specification"},
        {"TCP:127.0.0.1:abc", "Invalid Port specification"},
        {"TCP:127.0.0.1:", "Invalid Port specification"},
        {"TCP:127.0.0.1:123456789012345", "Invalid Port specification"},
        {"TCP:127.0.0.1:70000", "Invalid Port specification"},
        {"TCP:127.0.0.1:-5", "Invalid Port specification"},
        {std::string(63, 'h'), "Invalid hostname"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, since most expect the same message and an earlier one would
        // satisfy the check.
        LogCapture::clear();
        // A non-null mark that is never followed as a pointer; it shows that a failed open leaves
        // the caller's handle as it was.
        DCDevice *dev = reinterpret_cast<DCDevice *>(0x1);
        EXPECT_EQ(dcDeviceOpen(c.name.c_str(), &dev), DCERR_COMM_INIT) << c.name;
        EXPECT_EQ(dev, reinterpret_cast<DCDevice *>(0x1)) << c.name;
        EXPECT_TRUE(LogCapture::contains(c.message)) << c.name << "\n" << LogCapture::all();
    }
    // Nothing is left open: the registry has no users.
    EXPECT_EQ(g_ports.refcount, 0);
}

TEST(ClientOpen, NamesWithAndWithoutHubWord)
{
    LogCapture log;
    TestDevice device;
    // Has no hub word, so the open falls back to TCP and says so in the log. The lower-case "tcp:"
    // below shows that the hub word is matched without regard to case.
    std::string bare = "127.0.0.1:" + std::to_string(device.port());
    DCDevice *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(dcDeviceOpen(bare.c_str(), &a), 0);
    EXPECT_TRUE(LogCapture::contains("Port not found, trying TCP..."));
    const char *hub = nullptr;
    EXPECT_EQ(dcDevice_GetHubName(a, &hub), 0);
    EXPECT_STREQ(hub, "TCP");

    ASSERT_EQ(dcDeviceOpen(("tcp:" + bare).c_str(), &b), 0);
    // Taken before the third open and compared after it: opening a known address again must find
    // the existing node, not add a second.
    dctoken first = portid_fromname(("TCP:" + bare).c_str());
    ASSERT_EQ(dcDeviceOpen(("TCP:" + bare).c_str(), &c), 0);
    EXPECT_EQ(portid_fromname(("TCP:" + bare).c_str()), first); // the node is reused
    EXPECT_STREQ(portdesc_getname(first), bare.c_str());
    dctoken root = 1;
    EXPECT_EQ(dcDevice_GetRoot(c, &root), 0);
    EXPECT_EQ(device.connections(), 3);
    EXPECT_EQ(dcDeviceClose(a), 0);
    EXPECT_EQ(dcDeviceClose(b), 0);
    EXPECT_EQ(dcDeviceClose(c), 0);
    EXPECT_EQ(g_ports.refcount, 0);
}

TEST(ClientOpen, RefusedConnectLeavesNothingBehind)
{
    LogCapture log;
    // The inner block starts a device only to learn a free port and then destroys it, so nothing
    // listens there when the client connects.
    uint16_t port;
    {
        TestDevice gone;
        port = gone.port();
    }
    DCDevice *dev = nullptr;
    EXPECT_EQ(dcDeviceOpen(("TCP:127.0.0.1:" + std::to_string(port)).c_str(), &dev), DCERR_COMM_GENERIC);
    EXPECT_EQ(dev, nullptr);
    EXPECT_TRUE(LogCapture::contains("connecting to socket"));
    EXPECT_EQ(g_ports.refcount, 0);
}

// The connect callbacks are plain functions with no context argument, so they report through these
// globals. A test has to reset the counter before it counts.
int g_connects = 0;
PeerAddr g_seen;
// Succeeds without making a socket and records the address that net_openbyname worked out from the
// text.
int fakeConnect(Peer *peer, int bufsize)
{
    g_connects++;
    g_seen = peer->ip;
    EXPECT_EQ(bufsize, 0x80000);
    return 0;
}
// Reports busy each time, to drive the retry loop. The local port must lie from 1024 to 17407.
int busyConnect(Peer *peer, int)
{
    g_connects++;
    EXPECT_GE(peer->ip.sport, 1024);
    EXPECT_LT(peer->ip.sport, 1024 + 0x4000);
    return DCERR_COMM_BUSY;
}

TEST(NetOpen, HostAndPortText)
{
    DCDevice dev{};
    g_connects = 0;
    EXPECT_EQ(net_openbyname(&dev, "127.0.0.1", fakeConnect), 0);
    // Without a port in the text the default of 2008 is used. The address and port are kept in
    // network order, hence the conversions.
    EXPECT_EQ(ntohs(g_seen.dport), 2008);
    EXPECT_EQ(g_seen.ipaddr, htonl(INADDR_LOOPBACK));
    // Anything after a second colon is ignored, so this still opens port 2006.
    EXPECT_EQ(net_openbyname(&dev, "localhost:2006:ignored", fakeConnect), 0);
    EXPECT_EQ(ntohs(g_seen.dport), 2006);
    EXPECT_EQ(g_seen.ipaddr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(net_openbyname(&dev, (std::string(63, 'h') + ":5").c_str(), fakeConnect), DCERR_COMM_INIT);
    // Two and not three: the name with the overlong host was refused before the callback was
    // called.
    EXPECT_EQ(g_connects, 2);

    // A busy connect is retried from new local ports, at most 200 times.
    g_connects = 0;
    EXPECT_EQ(net_openbyname(&dev, "127.0.0.1:5", busyConnect), DCERR_COMM_BUSY);
    EXPECT_EQ(g_connects, 200);

    char text[32];
    // 0xC0A80007 is the bytes 192, 168, 0 and 7. The function takes both address and port in
    // network order, which is why both are converted here.
    str_fromip(text, htonl(0xC0A80007), htons(2006));
    EXPECT_STREQ(text, "192.168.0.7:2006");
}

TEST(ClientApi, NullHandleLocalDeviceAndVersion)
{
    DCValue v{};
    dctoken t = 5;
    const char *name;
    EXPECT_EQ(dcDeviceClose(nullptr), DCERR_BADPTR);
    EXPECT_EQ(dcDevice_GetRoot(nullptr, &t), DCERR_BADPTR);
    EXPECT_EQ(dcProperty_Select(nullptr, 0, 0, &t), DCERR_BADPTR);
    EXPECT_EQ(dcProperty_GetProto(nullptr, 0, &v), DCERR_BADPTR);
    EXPECT_EQ(dcProperty_GetName(nullptr, 0, &v), DCERR_BADPTR);
    EXPECT_EQ(dcDevice_GetProperty(nullptr, 0, &v), DCERR_BADPTR);
    EXPECT_EQ(dcDevice_SetProperty(nullptr, 0, &v), DCERR_BADPTR);
    EXPECT_EQ(dcDevice_GetHubName(nullptr, &name), DCERR_BADPTR);

    // DC_LOCAL_DEVICE is a special handle with no connection behind it. It has a root, described
    // as a struct, but reading, writing and name parsing give DCERR_PROPERTY_HANDLER.
    EXPECT_EQ(dcDevice_GetRoot(DC_LOCAL_DEVICE, &t), 0);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(dcDevice_GetProperty(DC_LOCAL_DEVICE, 0, &v), DCERR_PROPERTY_HANDLER);
    EXPECT_EQ(dcDevice_SetProperty(DC_LOCAL_DEVICE, 0, &v), DCERR_PROPERTY_HANDLER);
    EXPECT_EQ(dcProperty_ParseName(DC_LOCAL_DEVICE, "x", &t), DCERR_PROPERTY_HANDLER);
    EXPECT_EQ(dcProperty_GetProto(DC_LOCAL_DEVICE, 0, &v), 0);
    EXPECT_EQ(v.type, DC_STRUCT);

    EXPECT_STREQ(get_dcp_version(), "226M from 'test0.3R1.0'");
    // The setter returns the function it replaces. Getting the default one back shows that no
    // earlier test left its own log capture installed.
    dc_log_func prev = dcSetLogFunc(nullptr);
    EXPECT_EQ(prev, &dc_default_log);
}

} // namespace
