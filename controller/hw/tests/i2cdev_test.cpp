/*
 * Exercises i2cDev, with 8-bit register numbers, and i2cDev16, with 16-bit memory addresses, on a
 * simulated bus and checks results, transfers, log lines and shared state. The objects share one
 * bus handle, one selected address, one object count and one trace file. An access selects its
 * device when the address differs from the last one, and the last object to go closes the bus.
 * Object lifetime therefore matters, and inner scopes end it where a test needs a closed bus.
 */
#include "../../sim/tests/boardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"

#include <cstring>
#include <fstream>
#include <thread>

using I2cDevTest = BoardTest;

TEST_F(I2cDevTest, BlockReadOfLengthZeroOrNegativeTouchesNoBus)
{
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    board->clearJournal();
    unsigned char buffer[4];
    // Length zero is an empty success; a negative length gives the same -11 as a bus failure.
    EXPECT_EQ(dev.read(16, buffer, 0, "test", 1), 0);
    EXPECT_EQ(dev.read(16, buffer, -1, "test", 2), -11);
    EXPECT_TRUE(board->journal().empty());
}

TEST_F(I2cDevTest, ByteBlockReadWrapsRegisterNumbers)
{
    // The XOR gives each register a value of its own, so a read from the wrong one shows. Register
    // 254 + 2 wraps to 0.
    for (unsigned r : {254u, 255u, 0u, 1u})
        board->setFpgaRegister(I2C_ADDR_CPU_FPGA, r, static_cast<uint8_t>(r ^ 0x5A));
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    unsigned char buffer[4] = {0};
    EXPECT_EQ(dev.read(254, buffer, 4, "test", 1), 4);
    EXPECT_EQ(buffer[0], 254 ^ 0x5A);
    EXPECT_EQ(buffer[1], 255 ^ 0x5A);
    EXPECT_EQ(buffer[2], 0 ^ 0x5A);
    EXPECT_EQ(buffer[3], 1 ^ 0x5A);
}

TEST_F(I2cDevTest, ByteBlockReadFailingPartWayIsAFailure)
{
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    // Two transfers pass before the fault, so bytes 0 and 1 arrive. The call still returns -11,
    // and the caller's buffer is by then partly overwritten.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 2);
    unsigned char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(dev.read(16, buffer, 4, "test", 1), -11);
    EXPECT_EQ(buffer[2], 0xFF); // the failing byte
    EXPECT_EQ(buffer[3], 4);    // not read
    EXPECT_TRUE(LogCapture::contains("3 read fail: "));
    // Register 16 is logged in hex, hence cmd=10.
    EXPECT_TRUE(LogCapture::contains("cmd=10 len=4"));
}

TEST_F(I2cDevTest, SixteenBitBlockReadIsSentInChunksOf64)
{
    std::vector<uint8_t> &memory = board->eeprom(I2C_ADDR_STATISTIC_EEPROM)->bytes();
    // The factor 7 makes the pattern repeat only after 256 bytes, so a shifted or restarted chunk
    // would fail the comparison.
    for (size_t i = 0; i < 300; ++i)
        memory[i] = static_cast<uint8_t>(i * 7);
    i2cDev16 dev(I2C_ADDR_STATISTIC_EEPROM);
    board->clearJournal();
    unsigned char buffer[150];
    // Success is 0 here, while i2cDev::read returns the number of bytes.
    EXPECT_EQ(dev.read(0x0105, buffer, 150, "test", 1), 0);
    EXPECT_EQ(std::memcmp(buffer, memory.data() + 0x105, 150), 0);

    // One address write, high byte first, serves the whole block; the reads of 64 + 64 + 22 = 150
    // bytes each continue where the one before ended.
    auto writes = transfersTo(I2C_ADDR_STATISTIC_EEPROM, SimTransfer::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{0x01, 0x05}));
    auto reads = transfersTo(I2C_ADDR_STATISTIC_EEPROM, SimTransfer::Read);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].data.size(), 64u);
    EXPECT_EQ(reads[1].data.size(), 64u);
    EXPECT_EQ(reads[2].data.size(), 22u);
}

TEST_F(I2cDevTest, SixteenBitBlockReadFailsWhenAnyChunkFails)
{
    i2cDev16 dev(I2C_ADDR_STATISTIC_EEPROM);
    unsigned char buffer[150];
    // Address write and first chunk pass, the second chunk is not answered.
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer, 2);
    EXPECT_EQ(dev.read(0, buffer, 150, "test", 1), -11);
    // A chunk that arrives only in part.
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::ShortRead, 1);
    // The address write is the one transfer that passes, so the fault hits the only chunk.
    EXPECT_EQ(dev.read(0, buffer, 10, "test", 2), -11);
    board->clearFaults();
    EXPECT_EQ(dev.read(0, buffer, 10, "test", 3), 0);
}

TEST_F(I2cDevTest, AddressIsSelectedOnlyWhenItChanges)
{
    i2cDev a(I2C_ADDR_CPU_FPGA);
    i2cDev b(I2C_ADDR_MAIN_FPGA);
    board->clearJournal();
    unsigned char v;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(a.readb(FPGA_VERSION_HI, &v, "test", i), 0);
    EXPECT_EQ(board->selectCount(), 1);
    // Each round switches to b and back to a, which costs two selects: 1 + 4 * 2 = 9. Device a is
    // the one left selected.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(b.readb(FPGA_VERSION_HI, &v, "test", i), 0);
        ASSERT_EQ(a.readb(FPGA_VERSION_HI, &v, "test", i), 0);
    }
    EXPECT_EQ(board->selectCount(), 9);
    EXPECT_EQ(i2cDev::i2cActualAddr, I2C_ADDR_CPU_FPGA);
    // The loop index was passed as the line, so the last read leaves 3.
    EXPECT_STREQ(a.getCaller(), "test");
    EXPECT_EQ(a.getLine(), 3);
    ASSERT_EQ(a.writeb(FPGA_GPIO, 0), 0); // no access site given
    EXPECT_STREQ(a.getCaller(), "top level");
    EXPECT_EQ(a.getLine(), 0);
}

TEST_F(I2cDevTest, LastObjectClosesTheBusAndTheNextReopensIt)
{
    {
        i2cDev a(I2C_ADDR_CPU_FPGA);
        i2cDev16 e(I2C_ADDR_STATISTIC_EEPROM);
        unsigned char v;
        ASSERT_EQ(a.readb(FPGA_VERSION_HI, &v, "test", 1), 0);
        EXPECT_GE(i2cDev::i2cFP, 0);
        // Both classes share this counter, so the handle stays open until the second of the two
        // objects is gone.
        EXPECT_EQ(i2cDev::i2cObjectCount, 2);
    }
    EXPECT_EQ(i2cDev::i2cFP, -1);
    EXPECT_EQ(i2cDev::i2cActualAddr, -1);
    EXPECT_EQ(i2cDev::i2cObjectCount, 0);
    i2cDev again(I2C_ADDR_CPU_FPGA);
    EXPECT_GE(i2cDev::i2cFP, 0);
    // One open served the pair above, the other this object.
    EXPECT_EQ(board->openCount(), 2);
}

TEST_F(I2cDevTest, MissingBusIsLoggedAtEachAccessOnly)
{
    board->setBusMissing(true);
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    // Building an object on a missing bus logs nothing; the accesses below report it.
    EXPECT_TRUE(LogCapture::lines().empty());
    unsigned char v;
    unsigned short w;
    EXPECT_EQ(dev.readb(FPGA_VERSION_HI, &v, "test", 1), -11);
    EXPECT_EQ(dev.readw(FPGA_ADC_MEAN, &w, "test", 2), -11);
    EXPECT_EQ(dev.writeb(FPGA_GPIO, 1, "test", 3), -11);
    EXPECT_EQ(dev.writew(FPGA_POLYGON_SPEED, 1, "test", 4), -11);
    EXPECT_TRUE(LogCapture::contains("3 i2c: open of /dev/i2c-0 failed"));

    // The bus appears: the next access opens it.
    board->setBusMissing(false);
    EXPECT_EQ(dev.readb(FPGA_VERSION_HI, &v, "test", 5), 0);
    EXPECT_EQ(v, 3);
}

TEST_F(I2cDevTest, OpenFailuresOfAnUnusableBus)
{
    // This bus opens but lacks a needed function. Unlike a missing bus it is reported by the
    // constructor already, and the handle is given up, so accesses fail.
    board->setBusWithoutQuick(true);
    {
        i2cDev dev(I2C_ADDR_CPU_FPGA);
        EXPECT_TRUE(LogCapture::contains("Can't use SMBus Quick Write command on this bus (ISA bus?)"));
        EXPECT_EQ(i2cDev::i2cFP, -1);
        unsigned char v;
        EXPECT_EQ(dev.readb(FPGA_VERSION_HI, &v, "test", 1), -11);
    }
    board->setBusWithoutQuick(false);
    // The object above has gone with its scope, so this one opens the bus anew.
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    EXPECT_TRUE(LogCapture::contains("7 i2c: I2C open ok, chipaddr 0x70, functionality: "));
}

TEST_F(I2cDevTest, BusyDeviceKeepsThePreviousSelection)
{
    i2cDev a(I2C_ADDR_CPU_FPGA);
    i2cDev b(I2C_ADDR_MAIN_FPGA);
    unsigned char v;
    ASSERT_EQ(a.readb(FPGA_VERSION_HI, &v, "test", 1), 0);
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::Busy);
    EXPECT_EQ(b.readb(FPGA_VERSION_HI, &v, "test", 2), -11);
    EXPECT_EQ(b.writeb(FPGA_GPIO, 0, "test", 3), -11);
    EXPECT_TRUE(LogCapture::contains("3 i2c: device is busy"));
    // The remembered address may change only after a successful select. If it already held b's
    // address, the next access through b would skip the select and reach the device of a.
    EXPECT_EQ(i2cDev::i2cActualAddr, I2C_ADDR_CPU_FPGA);
}

TEST_F(I2cDevTest, TransfersOfBothKinds)
{
    i2cDev fpga(I2C_ADDR_CPU_FPGA);
    // Words go low byte first.
    EXPECT_EQ(fpga.writew(FPGA_POLYGON_SPEED, 0x0AA3, "test", 1), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, 96), 0xA3);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, 97), 0x0A);
    unsigned short w = 0;
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN, 0x34);
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN + 1, 0x12);
    EXPECT_EQ(fpga.readw(FPGA_ADC_MEAN, &w, "test", 2), 0);
    EXPECT_EQ(w, 0x1234);
    // A block is one plain write that starts with the register.
    const unsigned char events[3] = {9, 8, 7};
    board->clearJournal();
    // The result counts the 3 data bytes, without the register number 128 that leads the transfer.
    EXPECT_EQ(fpga.write(FPGA_SAMPLER_EVENTS, events, 3, "test", 3), 3);
    auto writes = transfersTo(I2C_ADDR_CPU_FPGA, SimTransfer::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{128, 9, 8, 7}));

    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    EXPECT_EQ(eeprom.writew(0x0123, 0xBEEF, "test", 4), 0);
    // The word fills 0x123 and 0x124; this byte lands right behind it and must leave it intact.
    EXPECT_EQ(eeprom.writeb(0x0125, 0x42, "test", 5), 0);
    std::vector<uint8_t> &memory = board->eeprom(I2C_ADDR_STATISTIC_EEPROM)->bytes();
    EXPECT_EQ(memory[0x123], 0xEF);
    EXPECT_EQ(memory[0x124], 0xBE);
    EXPECT_EQ(memory[0x125], 0x42);
    unsigned char b = 0;
    EXPECT_EQ(eeprom.readw(0x0123, &w, "test", 6), 0);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(eeprom.readb(0x0125, &b, "test", 7), 0);
    EXPECT_EQ(b, 0x42);
}

TEST_F(I2cDevTest, WriteFailuresOfBothKinds)
{
    i2cDev fpga(I2C_ADDR_CPU_FPGA);
    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer);
    const unsigned char data[2] = {1, 2};
    EXPECT_EQ(fpga.writeb(FPGA_GPIO, 1, "test", 1), -1); // SMBus result
    // The 16-bit kind reports -11 where the 8-bit writeb gives -1, so only the sign is common to
    // both.
    EXPECT_EQ(eeprom.writeb(0, 1, "test", 2), -11);
    EXPECT_EQ(fpga.write(FPGA_SAMPLER_EVENTS, data, 2, "test", 3), -11);
    EXPECT_TRUE(LogCapture::contains("3 int i2cDev::write(unsigned int, const void*, int, const char*, int) fail: "));
    unsigned char v = 0;
    EXPECT_EQ(fpga.readb(FPGA_GPIO, &v, "test", 4), -11);
    // A failed byte read replaces the earlier 0 with 0xFF, so the value alone does not tell a
    // failure from a real 0xFF.
    EXPECT_EQ(v, 0xFF);
}

TEST_F(I2cDevTest, TraceLines)
{
    char *text = nullptr;
    size_t size = 0;
    // The stream sets text and size when it is flushed or closed. They are used only after the
    // inner scope, whose end closes it, and the buffer is then freed here.
    FILE *stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    {
        i2cDev dev(I2C_ADDR_CPU_FPGA);
        i2cDev::setTrace(stream);
        unsigned char v;
        ASSERT_EQ(dev.readb(FPGA_VERSION_HI, &v, "test", 1), 0);
        ASSERT_EQ(dev.writeb(FPGA_GPIO, 0x10, "test", 2), 0);
        board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
        dev.readb(FPGA_VERSION_LO, &v, "test", 3);
    } // the last object closes the bus and the trace
    EXPECT_EQ(i2cDev::i2cLogfile, nullptr);
    std::string trace(text, size);
    free(text);
    EXPECT_NE(trace.find("Device changed to 70\n"), std::string::npos);
    // Address and register are in hex, with < for a read and > for a write: this is 3 read from
    // register 0x10 of device 0x70.
    EXPECT_NE(trace.find("0 A70_C10 < 03\n"), std::string::npos);
    EXPECT_NE(trace.find("0 A70_C14 > 10\n"), std::string::npos);
    EXPECT_NE(trace.find("0 A70_C11 < FF----- Error -----\n"), std::string::npos);
    EXPECT_NE(trace.find("Logfile closed @"), std::string::npos);
}

TEST_F(I2cDevTest, ConcurrentAccessesNeverMixDevices)
{
    board->setFpgaVersion(I2C_ADDR_CPU_FPGA, 11, 0);
    board->setFpgaVersion(I2C_ADDR_MAIN_FPGA, 22, 0);
    // Each thread has its own object, but the selected address is shared. Select and transfer must
    // form one step, or the other thread could switch the device in between and the wrong version
    // byte would come back.
    auto reader = [](int address, unsigned char expected, int *wrong) {
        i2cDev dev(address);
        for (int i = 0; i < 300; ++i) {
            unsigned char v = 0;
            if (dev.readb(FPGA_VERSION_HI, &v, "thread", i) != 0 || v != expected)
                ++*wrong;
        }
    };
    // Each thread counts in its own variable, read only after join, so no lock is needed.
    int wrongA = 0, wrongB = 0;
    std::thread a(reader, I2C_ADDR_CPU_FPGA, 11, &wrongA);
    std::thread b(reader, I2C_ADDR_MAIN_FPGA, 22, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

// The Linux back-end, on a root without an I2C device: the open fails
// quietly, or the functionality query fails on a file that is no adapter.
TEST_F(I2cDevTest, RealBusOpensTheDeviceBelowTheRoot)
{
    // Takes the simulated bus away, so that the open reaches the file system.
    board->uninstall();
    {
        i2cDev dev(I2C_ADDR_CPU_FPGA);
        EXPECT_TRUE(LogCapture::lines().empty());
        unsigned char v;
        EXPECT_EQ(dev.readb(FPGA_VERSION_HI, &v, "test", 1), -11);
        EXPECT_TRUE(LogCapture::contains("i2c: open of /dev/i2c-0 failed"));
    }
    std::filesystem::create_directories(root + "/dev");
    std::ofstream(root + "/dev/i2c-0") << "";
    // Drops the earlier messages, so that the match below belongs to the new object.
    LogCapture::clear();
    i2cDev dev(I2C_ADDR_CPU_FPGA);
    EXPECT_TRUE(LogCapture::contains("i2c: I2C open: Could not get the adapter functionality matrix: "));
    EXPECT_EQ(i2cDev::i2cFP, -1);
}
