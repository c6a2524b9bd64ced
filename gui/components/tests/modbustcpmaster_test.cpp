/*
 * Checks the Modbus TCP master at three levels: the frame class and word helpers on fixed bytes, a
 * master without a connection, and a master talking to a server in the test process. In the server
 * tests the registers, properties or a hook are prepared first, then the connection is made, and
 * the blocking calls are compared with the bytes the server recorded. Hooks stand in for servers
 * that answer oddly, late or not at all. The last server test uses the signals instead of the
 * blocking calls. Without libmodbus a single skipped test takes the place of the server tests.
 */
#include <atomic>
#include <thread>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "messagecapture.h"
#include "modbustcpmaster.h"
#include "modbustestserver.h"
#include "waitfor.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Covers both directions: building frames from fields and reading fields from bytes, including
// frames that are too short or whose length field does not fit.
TEST(ModbusTcpRequestTest, FramesOnTheWire)
{
    const ModbusTcpRequest read(FunctionCode::ReadHoldingRegisters, 1, 255, hex("000A0002"));
    EXPECT_EQ(read.toByteArray(), hex("000100000006FF03000A0002"));
    // The length field counts what follows it: one byte for the unit, one for the function and
    // four of payload.
    EXPECT_EQ(read.length(), 6);

    // A default request has no valid function, and its frame is eight zero bytes, with the length
    // field at zero too.
    const ModbusTcpRequest none;
    EXPECT_EQ(none.functionCode(), FunctionCode::Invalid);
    EXPECT_EQ(none.toByteArray(), hex("0000000000000000"));

    ModbusTcpRequest changed(FunctionCode::ReadPropertyName, 7, 1, hex("0A00"));
    // The length must follow the payload: it was 4 with two bytes and becomes 6 with four.
    changed.setPayload(hex("01020304"));
    EXPECT_EQ(changed.length(), 6);
    EXPECT_EQ(changed.toByteArray(), hex("000700000006016401020304"));

    // Length 5 leaves three payload bytes after unit and function, so the final EE is ignored.
    // Function 0x83 is 0x03 with the high bit set, which marks an exception in Modbus.
    const ModbusTcpRequest back = ModbusTcpRequest::fromByteArray(hex("12340000000511830201FFEE"));
    EXPECT_EQ(back.transactionId(), 0x1234);
    EXPECT_EQ(back.length(), 5);
    EXPECT_EQ(back.unitId(), 0x11);
    EXPECT_EQ(int(back.functionCode()), 0x83);
    EXPECT_TRUE(back.isException());
    // The payload is as long as the length field says, and no longer than
    // what is there.
    EXPECT_EQ(back.payload(), hex("0201FF"));
    // The length 0x10 promises 14 payload bytes but two are there, so these two are the payload.
    // The next frame ends before its function byte and is therefore Invalid.
    EXPECT_EQ(ModbusTcpRequest::fromByteArray(hex("000100000010FF030102")).payload(), hex("0102"));
    EXPECT_EQ(ModbusTcpRequest::fromByteArray(hex("000100000006FF")).functionCode(), FunctionCode::Invalid);

    // The size is six header bytes plus the length field, as 6 + 6 = 12. Zero means that the
    // length field is not complete yet, and -1 that the length is impossible: 1 has no room for
    // unit and function, and 255 exceeds the largest frame of 6 + 254 = 260 bytes.
    const struct {
        const char *bytes;
        int size;
    } sizes[] = {
        {"", 0},
        {"0001000000", 0},
        {"000100000006", 12},
        {"000100000001", -1},
        {"0001000000FF", -1},
        {"0001000000FE", 260},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(ModbusTcpRequest::announcedFrameSize(hex(s.bytes)), s.size) << s.bytes;
}

TEST(ModbusTcpRequestTest, HexadecimalTextAndWords)
{
    EXPECT_EQ(RawDataHelper::formatHexadecimal(hex("001FA0")), QStringLiteral("0x0 0x1F 0xA0"));
    EXPECT_EQ(RawDataHelper::formatHexadecimal(QByteArray()), QString());
    // Takes the low byte of each argument, the first one on top: 0x12 and 0x56 give 0x1256, and
    // the upper byte of 0x3456 is dropped.
    EXPECT_EQ(composeDWord(0x12, 0x3456), 0x1256);
    EXPECT_EQ(composeDWord(0x1FF, 0x01), 0xFF01);
    // Here the order is the reverse of composeDWord(): the first argument is the low word, so
    // 0x0000 and 0x3F80 give 0x3F800000.
    EXPECT_EQ(composeQWord(0x0000, 0x3F80), 0x3F800000u);
    EXPECT_EQ(composeQWord(0xFFFF, 0xFFFF), 0xFFFFFFFFu);
}

// Each kind of call reports the failure in its own way: an empty list or string, an invalid
// QVariant, or code 1 from a write.
TEST(ModbusTcpMasterTest, WithoutConnectionEveryOperationFails)
{
    MessageCapture messages;
    ModbusTcpMaster master;
    EXPECT_TRUE(master.waitForReadHoldingRegisters(0, 2).isEmpty());
    EXPECT_TRUE(master.waitForReadPropertyName(0).isEmpty());
    EXPECT_FALSE(master.waitForReadPropertyValue(0).isValid());
    quint8 code = 0;
    master.waitForWriteSingleRegister(1, 2, &code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(messages
                     .containing(QStringLiteral("ModbutTcpMaster::checkConnection(): Connection was not "
                                                "initialized."))
                     .isEmpty());
    // Disconnecting must also be possible when no connection was ever made.
    master.disconnectFromSlave();
}

#ifdef HAVE_LIBMODBUS

// The server is declared before the master and so destroyed after it: the master goes while its
// peer still exists.
class ModbusServerTest : public ::testing::Test {
protected:
    // Called by the tests after they have filled in registers, properties or a hook, since the
    // server begins to run here. It returns void because the ASSERT macros need that.
    void connectMaster()
    {
        server.start();
        ASSERT_NE(server.port(), 0);
        ASSERT_TRUE(master.waitForConnectToSlave(QStringLiteral("127.0.0.1"), server.port()));
    }

    ModbusTestServer server;
    ModbusTcpMaster master;
};

TEST_F(ModbusServerTest, StandardFunctionsByteForByte)
{
    server.mapping->tab_registers[10] = 0x1234;
    server.mapping->tab_registers[11] = 0xABCD;
    connectMaster();

    // Starts at a value that is neither success nor failure, so the 0 below must have been written
    // by the call.
    quint8 code = 0xEE;
    EXPECT_EQ(master.waitForReadHoldingRegisters(10, 2, &code), (QVector<quint16>{0x1234, 0xABCD}));
    EXPECT_EQ(code, 0);
    master.waitForWriteSingleRegister(20, 0xBEEF, &code);
    EXPECT_EQ(code, 0);
    // The code pointer is left out here; the read of registers 30 to 32 shows that the write
    // arrived.
    master.waitForWriteMultipleRegisters(30, {1, 2, 0xFFFF});
    EXPECT_EQ(master.waitForReadHoldingRegisters(20, 1), QVector<quint16>{0xBEEF});
    EXPECT_EQ(master.waitForReadHoldingRegisters(30, 3), (QVector<quint16>{1, 2, 0xFFFF}));

    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests.at(0), hex("000100000006FF03000A0002"));
    EXPECT_EQ(requests.at(1), hex("000100000006FF060014BEEF"));
    // Three registers from address 0x1E, which is 30. The length 0x0D is seven bytes up to the
    // byte count plus six bytes of data.
    EXPECT_EQ(requests.at(2), hex("00010000000DFF10001E000306"
                                  "00010002FFFF"));

    // An exception answer gives no values and its code.
    MessageCapture messages;
    // Address 9000 is refused by the server, so this request does go out and is the sixth one
    // recorded.
    EXPECT_TRUE(master.waitForReadHoldingRegisters(9000, 2, &code).isEmpty());
    EXPECT_EQ(code, ExceptionCode::IllegalDataAddress);

    // More values than one request may carry are refused unsent.
    master.waitForWriteMultipleRegisters(0, QVector<quint16>(124, 7));
    EXPECT_EQ(server.requests().size(), 6);
    EXPECT_FALSE(messages.containing(QStringLiteral("at most 123 registers")).isEmpty());
    master.waitForWriteMultipleRegisters(0, QVector<quint16>(123, 7));
    ASSERT_TRUE(server.waitForRequests(7));
    // The last of the 123 values written from address 0, so the largest permitted write arrived in
    // full.
    EXPECT_EQ(server.mapping->tab_registers[122], 7);
}

TEST_F(ModbusServerTest, PropertyFunctions)
{
    // Makes the indices up to 6 valid; those not filled in below stay empty entries.
    server.properties.resize(7);
    server.properties[5] = {"Speed", "f:m/s", "float", "12.5", true};
    server.properties[6] = {"Counter", "d", "uint32", "305419896", false};
    server.properties[2] = {"AB\0C", "s", "text", "x", false};
    // Set again with an explicit length, because a string built from the plain literal ends at the
    // first zero byte. The master must cut the received name there and return "AB".
    server.properties[2].name = std::string("AB\0C", 4);
    // Property 5 has its value in registers 10 and 11, low word first: 0x3F800000 is the float
    // 1.0. The value text says 12.5, so the test can tell which of the two was read.
    server.mapping->tab_registers[10] = 0x0000;
    server.mapping->tab_registers[11] = 0x3F80;
    server.mapping->tab_registers[12] = 0x5678;
    server.mapping->tab_registers[13] = 0x1234;
    // Register 4 belongs to property 2. Its value is not zero, yet the read must be invalid
    // because the meta-information "s" names a text.
    server.mapping->tab_registers[4] = 1;
    connectMaster();

    EXPECT_EQ(master.waitForReadPropertyName(5), QStringLiteral("Speed"));
    EXPECT_EQ(master.waitForReadPropertyMetaInformation(5), QStringLiteral("f:m/s"));
    EXPECT_EQ(master.waitForReadPropertyType(5), QStringLiteral("float"));
    EXPECT_EQ(master.waitForReadPropertyString(5), QStringLiteral("12.5"));
    EXPECT_EQ(master.waitForReadPropertyString(6), QStringLiteral("305419896"));
    EXPECT_EQ(master.waitForReadPropertyName(2), QStringLiteral("AB"));
    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 6);
    // Functions 0x64 to 0x67 read name, meta-information, type and value text. The doubled index
    // goes low byte first, 5 as 0A00, unlike the register address 000A of a standard read.
    EXPECT_EQ(requests.at(0), hex("000100000004FF640A00"));
    EXPECT_EQ(requests.at(1), hex("000100000004FF650A00"));
    EXPECT_EQ(requests.at(2), hex("000100000004FF660A00"));
    EXPECT_EQ(requests.at(3), hex("000100000004FF670A00"));
    EXPECT_EQ(requests.at(4), hex("000100000004FF670C00"));

    // Takes two requests: the meta-information decides the type, "f:m/s" for a float and "d" for
    // an unsigned number, then the registers give the value.
    const QVariant speed = master.waitForReadPropertyValue(5);
    ASSERT_EQ(speed.typeId(), QMetaType::Float);
    EXPECT_EQ(speed.toFloat(), 1.0f);
    const QVariant counter = master.waitForReadPropertyValue(6);
    ASSERT_EQ(counter.typeId(), QMetaType::UInt);
    EXPECT_EQ(counter.toUInt(), 0x12345678u);
    EXPECT_FALSE(master.waitForReadPropertyValue(2).isValid());
    // Meta-information, then the two registers at twice the index.
    EXPECT_EQ(server.requests().at(7), hex("000100000006FF03000A0002"));
    // The index whose registers lie beyond 16 bits is not asked for.
    EXPECT_TRUE(master.waitForReadPropertyName(0x8000).isEmpty());
}

TEST_F(ModbusServerTest, OddSplitAndDifferingAnswers)
{
    // The address picks the odd answer: 100 a wrong byte count, 101 a split frame, 102 a false
    // echo. Others, such as 103, get the server's normal answer.
    server.hook = [](const QByteArray &request, modbus_t *ctx, int socket) {
        const int function = quint8(request.at(7));
        const int address = (quint8(request.at(8)) << 8) | quint8(request.at(9));
        if (function == 3 && address == 100) {
            // Three data bytes cannot be a whole number of registers, so the master must return
            // nothing rather than 0x1234 alone.
            const uint8_t raw[] = {uint8_t(request.at(6)), 3, 3, 0x12, 0x34, 0xAB};
            modbus_send_raw_request(ctx, raw, sizeof raw);
            return true;
        }
        if (function == 3 && address == 101) {
            // The answer comes in two pieces.
            const QByteArray frame = hex("000100000007FF0304BEEFCAFE");
            ::send(socket, frame.constData(), 5, 0);
            // The pause keeps TCP from delivering both pieces together. The first five bytes end
            // inside the length field, so the master cannot yet know the size of the frame and has
            // to go on reading.
            QThread::msleep(50);
            ::send(socket, frame.constData() + 5, size_t(frame.size() - 5), 0);
            return true;
        }
        if (function == 6 && address == 102) {
            // A write is confirmed by repeating address and value. This answer repeats 0 where 5
            // was written, which must give code 1.
            const uint8_t raw[] = {uint8_t(request.at(6)), 6, 0, 102, 0, 0};
            modbus_send_raw_request(ctx, raw, sizeof raw);
            return true;
        }
        return false;
    };
    connectMaster();
    MessageCapture messages;
    EXPECT_TRUE(master.waitForReadHoldingRegisters(100, 2).isEmpty());
    EXPECT_FALSE(messages
                     .containing(QStringLiteral("ModbusTcpMaster::waitforReadHoldingRegister(): Response data "
                                                "seems to be invalid."))
                     .isEmpty());
    EXPECT_EQ(master.waitForReadHoldingRegisters(101, 2), (QVector<quint16>{0xBEEF, 0xCAFE}));
    quint8 code = 0;
    master.waitForWriteSingleRegister(102, 5, &code);
    EXPECT_EQ(code, 1);
    // An ordinary write on the same connection succeeds, so the odd answers before it have left
    // nothing behind that disturbs the next exchange.
    master.waitForWriteSingleRegister(103, 5, &code);
    EXPECT_EQ(code, 0);
}

TEST_F(ModbusServerTest, ALateAnswerIsNotTakenForTheNextOne)
{
    server.mapping->tab_registers[10] = 42;
    std::atomic<bool> lateSent{false};
    server.hook = [&](const QByteArray &request, modbus_t *ctx, int) {
        if (quint8(request.at(9)) != 50)
            return false;
        // Three times the master's timeout of 100 ms, so the answer is sent after the master has
        // given up.
        QThread::msleep(300);
        const uint8_t raw[] = {uint8_t(request.at(6)), 3, 2, 0x99, 0x99};
        modbus_send_raw_request(ctx, raw, sizeof raw);
        lateSent = true;
        return true;
    };
    connectMaster();
    master.setTimeout(100);
    MessageCapture messages;
    EXPECT_TRUE(master.waitForReadHoldingRegisters(50, 1).isEmpty());
    EXPECT_FALSE(messages.containing(QStringLiteral("Timeout while receiving")).isEmpty());
    // The next read starts only once the late answer is on its way. Without this wait the test
    // could pass before there was anything to confuse.
    ASSERT_TRUE(waitFor([&] { return lateSent.load(); }));
    // A long timeout again, so that a slow machine does not fail the read. The result must be 42
    // and not the late 0x9999.
    master.setTimeout(5000);
    EXPECT_EQ(master.waitForReadHoldingRegisters(10, 1), QVector<quint16>{42});
}

// The flag is set from a second thread because the read blocks this one. It is checked during the
// wait, so the call returns empty without an answer.
TEST_F(ModbusServerTest, AStopFlagCutsAWaitShort)
{
    server.hook = [](const QByteArray &, modbus_t *, int) { return true; }; // never answers
    connectMaster();
    std::atomic<bool> stop{false};
    master.setStopFlag(&stop);
    std::thread stopper([&] {
        QThread::msleep(100);
        stop = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(master.waitForReadPropertyName(1).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    // A std::thread must be joined before it is destroyed, and the flag it writes to is a local
    // variable of this test.
    stopper.join();
}

// The first read finds the connection closed and gets an empty packet at once, without waiting for
// a timeout. The second is refused by the connection check, with a different log line.
TEST_F(ModbusServerTest, AServerThatHangsUpGivesAnEmptyAnswer)
{
    server.hook = [](const QByteArray &, modbus_t *, int socket) {
        ::shutdown(socket, SHUT_RDWR);
        return true;
    };
    connectMaster();
    MessageCapture messages;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(master.waitForReadHoldingRegisters(0, 1).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(messages.containing(QStringLiteral("Received empty packet.")).isEmpty());
    EXPECT_TRUE(master.waitForReadHoldingRegisters(0, 1).isEmpty());
    EXPECT_FALSE(messages.containing(QStringLiteral("Connection is not valid.")).isEmpty());
}

TEST_F(ModbusServerTest, ReadWithoutWaitingReportsTheRegisters)
{
    server.mapping->tab_registers[3] = 0x0102;
    server.start();
    QVector<quint16> values;
    quint16 start = 0;
    bool connected = false;
    // Both signals are connected before connectToSlave(), so neither can be missed.
    QObject::connect(&master, &ModbusTcpMaster::connected, [&] { connected = true; });
    QObject::connect(&master, &ModbusTcpMaster::holdingRegisterRead,
                     [&](quint16 s, quint16, QVector<quint16> v, quint8, ExceptionCode::ExceptionCode) {
                         // The start address is stored before the values, as the wait below ends
                         // when the values are no longer empty.
                         start = s;
                         values = v;
                     });
    master.connectToSlave(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(waitFor([&] { return connected; }));
    // Returns without the values. They come with the signal, while waitFor() keeps checking.
    master.readHoldingRegisters(3, 1);
    ASSERT_TRUE(waitFor([&] { return !values.isEmpty(); }));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(values, QVector<quint16>{0x0102});
    master.disconnectFromSlave();
}

#else

// Can use the fixture's name because the class is not compiled in this branch. The skip keeps the
// gap visible in the test report.
TEST(ModbusServerTest, NeedsLibmodbus)
{
    GTEST_SKIP() << "libmodbus (Debian package libmodbus-dev) is not installed: Modbus server tests skipped";
}

#endif

} // namespace
