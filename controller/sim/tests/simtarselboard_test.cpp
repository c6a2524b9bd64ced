/*
 * Checks the simulated Tarsel board's registers, converters, faults and counter EEPROM without
 * moving its transport. Values go in through bus transfers or through the setters of tarsel() and
 * board, and are then checked on the other side. One fixture variant keeps the EEPROM in a file,
 * to show that its content outlives a restart of the board. Successful transfers return 0, except
 * block writes, which return the number of bytes.
 */
#include "tarselboardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "scannerpath.h"

#include <cmath>
#include <filesystem>

using SimTarselBoardTest = TarselBoardTest;

namespace {

// Returns the register's value, 0 to 255, or the negative error of the transfer, so a caller can
// tell an answer from a failure by its sign.
int readByte(int address, unsigned reg)
{
    i2cDev dev(address);
    unsigned char v = 0;
    const int r = dev.readb(reg, &v, "test", 1);
    return r == 0 ? v : r;
}

} // namespace

TEST_F(SimTarselBoardTest, AnswersExactlyTheTarselDevices)
{
    expectFitted({
        {I2C_ADDR_CPU_FPGA, true},
        {I2C_ADDR_MAIN_FPGA, true},
        {I2C_ADDR_MONITOR_ADC, true},
        {I2C_ADDR_FM75_MAIN, true},
        {I2C_ADDR_HV_DAC, true},
        {I2C_ADDR_LASER_DAC, true},
        {I2C_ADDR_TARSEL_IO_EXPANDER, true},
        {I2C_ADDR_RTC, true},
        {I2C_ADDR_ANALOG_IO, false},
        {I2C_ADDR_FM75_LASER, false},
        {I2C_ADDR_FM75_ERASER, false},
        {I2C_ADDR_PEMO_LED, false},
    });
    for (int address : {I2C_ADDR_STATISTIC_EEPROM, I2C_ADDR_FOCUS_EEPROM}) {
        i2cDev16 eeprom(address);
        unsigned char bytes[2];
        EXPECT_EQ(eeprom.read(0, bytes, 2, "test", 2), 0) << std::hex << address;
    }
    // The version is split into thousands and rest: 1022 is 1 in the high register and 22 in the
    // low one.
    EXPECT_EQ(readByte(I2C_ADDR_CPU_FPGA, FPGA_VERSION_HI) * 1000 + readByte(I2C_ADDR_CPU_FPGA, FPGA_VERSION_LO), 1022);
    EXPECT_EQ(readByte(I2C_ADDR_MAIN_FPGA, FPGA_VERSION_HI) * 1000 + readByte(I2C_ADDR_MAIN_FPGA, FPGA_VERSION_LO),
              2041);
}

TEST_F(SimTarselBoardTest, LightBarriersInRegister21)
{
    EXPECT_EQ(readByte(I2C_ADDR_MAIN_FPGA, TARSEL_FPGA_LIGHT_BARRIERS), 0);
    struct Step {
        // A pointer to the setter lets one table mix slot and size barriers.
        void (SimTarselBoard::*set)(int, bool);
        int index;
        bool plate;
        // The whole byte after this step, with the earlier steps still in force. Slot barriers 0
        // to 3 are bits 0 to 3 and size barriers 0 to 2 are bits 4 to 6, so size barrier 2 adds
        // 0x40 to 0x09. The last three steps have indexes out of range and must leave 0x58 alone.
        int byte;
    } steps[] = {
        {&SimTarselBoard::setSlotBarrier, 0, true, 0x01},  {&SimTarselBoard::setSlotBarrier, 3, true, 0x09},
        {&SimTarselBoard::setSizeBarrier, 2, true, 0x49},  {&SimTarselBoard::setSizeBarrier, 0, true, 0x59},
        {&SimTarselBoard::setSlotBarrier, 0, false, 0x58}, {&SimTarselBoard::setSlotBarrier, 4, true, 0x58},
        {&SimTarselBoard::setSizeBarrier, 3, true, 0x58},  {&SimTarselBoard::setSizeBarrier, -1, true, 0x58},
    };
    for (const Step &s : steps) {
        (tarsel().*s.set)(s.index, s.plate);
        EXPECT_EQ(readByte(I2C_ADDR_MAIN_FPGA, TARSEL_FPGA_LIGHT_BARRIERS), s.byte) << s.index << " " << s.plate;
    }
    // Replaces the whole byte: the 0x58 is gone, and bit 7, which belongs to no single barrier
    // above, can be set too.
    tarsel().setLightBarriers(0x80);
    EXPECT_EQ(tarsel().lightBarriers(), 0x80);
    EXPECT_EQ(readByte(I2C_ADDR_MAIN_FPGA, TARSEL_FPGA_LIGHT_BARRIERS), 0x80);
}

TEST_F(SimTarselBoardTest, EraserOutputAndLaserControlSelectionAreRecorded)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    EXPECT_FALSE(tarsel().eraserOn());
    ASSERT_EQ(main.writeb(TARSEL_FPGA_ERASER, 1, "test", 1), 0);
    EXPECT_TRUE(tarsel().eraserOn());
    ASSERT_EQ(main.writeb(TARSEL_FPGA_ERASER, 0, "test", 2), 0);
    EXPECT_FALSE(tarsel().eraserOn());
    EXPECT_EQ(board->eraserOutputWrites(), 2u);
    // Only the main FPGA has the eraser output.
    ASSERT_EQ(cpu.writeb(FPGA_ERASER_OUTPUT, 1, "test", 3), 0);
    // The CPU FPGA accepted the write with result 0, yet the count stays at the two writes made to
    // the main FPGA.
    EXPECT_EQ(board->eraserOutputWrites(), 2u);

    EXPECT_EQ(tarsel().laserControlSelection(), 0);
    ASSERT_EQ(cpu.writeb(TARSEL_CPU_LASER_SELECT, 1, "test", 4), 0);
    EXPECT_EQ(tarsel().laserControlSelection(), 1);
}

TEST_F(SimTarselBoardTest, StartOfLineCounterOfTheSecondFpgaWithItsFaultBit)
{
    board->setPolygonRamp(0);
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    // The speed is written to the main FPGA, while the counter is read from the CPU FPGA.
    ASSERT_EQ(main.writew(FPGA_POLYGON_SPEED, 2723, "test", 1), 0); // 4000 rpm
    auto count = [] {
        int b[4];
        for (unsigned i = 0; i < 4; ++i)
            b[i] = readByte(I2C_ADDR_CPU_FPGA, FPGA_SOL_COUNT + i);
        // The four registers hold the count with the lowest byte first.
        return b[3] << 24 | b[2] << 16 | b[1] << 8 | b[0];
    };
    EXPECT_EQ(count(), 150000);
    board->setStartOfLineFault(true);
    // The fault sets the top bit and leaves the count below it untouched. The literal is unsigned,
    // so the negative int from count() is compared as the same 32-bit pattern.
    EXPECT_EQ(count(), 0x80000000 | 150000);
    board->setStartOfLineFault(false);
    EXPECT_EQ(count(), 150000);
}

TEST_F(SimTarselBoardTest, ConvertersRecordTheirWordsAndTheMonitorMeasures)
{
    board->setHighVoltageSlew(0);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    i2cDev hv(I2C_ADDR_HV_DAC);
    i2cDev power(I2C_ADDR_LASER_DAC);
    ASSERT_EQ(cpu.writeb(FPGA_HV_ENABLE, 1, "test", 1), 0);
    // As a word this is 0x07A0, and 0x07A0 >> 4 = 122 is the code expected below.
    ASSERT_EQ(hv.writeb(0x07, 0xA0, "test", 2), 0);
    ASSERT_EQ(power.writeb(0x0C, 0x80, "test", 3), 0);
    ASSERT_EQ(power.writeb(0x01, 0x00, "test", 4), 0);
    EXPECT_EQ(board->highVoltageWords(), std::vector<uint16_t>{0x07A0});
    EXPECT_EQ(board->highVoltageCode(), 122);
    EXPECT_EQ(tarsel().laserPowerWords(), (std::vector<uint16_t>{0x0C80, 0x0100}));
    // The last word counts: 0x0100 >> 4 = 16.
    EXPECT_EQ(tarsel().laserPowerValue(), 16);
    EXPECT_NEAR(board->highVoltage(), 122 * 4.883, 0.01);

    // Channel c at command 0x10 << c: the sample's high nibble in the low
    // nibble of the first byte, its low nibble in the high one of the second.
    board->setSupplyVoltage(3, 22.0);
    struct Case {
        unsigned command;
        double volts;
        double divider;
    } cases[] = {
        {0x10, 122 * 4.883, 0.002599},
        {0x20, 3.3, 0.49383},
        {0x40, 5.0, 0.32787},
        {0x80, 22.0, 0.075188},
    };
    i2cDev adc(I2C_ADDR_MONITOR_ADC);
    for (const Case &c : cases) {
        unsigned short word = 0;
        ASSERT_EQ(adc.readw(c.command, &word, "test", 5), 0);
        // The eight bits between the two nibbles must be 0. Channel 1, for example, gives 3.3 *
        // 0.49383 * 256 / 3.3 = 126 = 0x7E, which arrives as 0xE007.
        EXPECT_EQ(word & 0x0FF0, 0) << c.command;
        const long sample = ((word & 0x000F) << 4) | ((word & 0xF000) >> 12);
        EXPECT_EQ(sample, std::lround(c.volts * c.divider * 256 / 3.3)) << c.command;
    }
}

TEST_F(SimTarselBoardTest, AnyDeviceCanStopAnswering)
{
    const int devices[] = {I2C_ADDR_CPU_FPGA,           I2C_ADDR_MAIN_FPGA,       I2C_ADDR_MONITOR_ADC,
                           I2C_ADDR_FM75_MAIN,          I2C_ADDR_HV_DAC,          I2C_ADDR_LASER_DAC,
                           I2C_ADDR_TARSEL_IO_EXPANDER, I2C_ADDR_STATISTIC_EEPROM};
    for (int address : devices) {
        // Without counts the fault lasts until clearFaults(), so both the write and the read below
        // fail.
        board->setFault(address, SimFault::NoAnswer);
        i2cDev dev(address);
        unsigned char v = 0;
        EXPECT_LT(dev.writeb(0, 0, "test", 1), 0) << std::hex << address;
        EXPECT_LT(dev.readb(0, &v, "test", 2), 0) << std::hex << address;
        // The others answer on.
        EXPECT_GE(readByte(address == I2C_ADDR_CPU_FPGA ? I2C_ADDR_MAIN_FPGA : I2C_ADDR_CPU_FPGA, 0), 0);
        board->clearFaults();
        // The same i2cDev object works again; it need not be opened anew after a failure.
        EXPECT_EQ(dev.readb(0, &v, "test", 2), 0) << std::hex << address;
    }
    // A glitch of a given length.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, 1, 2);
    const bool answers[] = {true, false, false, true};
    for (bool a : answers)
        EXPECT_EQ(readByte(I2C_ADDR_MAIN_FPGA, TARSEL_FPGA_LIGHT_BARRIERS) >= 0, a);
}

class PersistentTarselBoardTest : public TarselBoardTest {
protected:
    // Makes the fixture keep the counter EEPROM in a file below root, which restartBoard() then
    // reads back.
    bool persistent() const override { return true; }
};

TEST_F(PersistentTarselBoardTest, CounterEepromIsKeptInAFileBelowTheRoot)
{
    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    const unsigned char bytes[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(eeprom.write(0x0104, bytes, 3, "test", 1), 3);
    const std::string file = scannerPath(SimBoard::counterEepromPath());
    // rfind with start 0 looks at the beginning alone, so this holds when the path starts with
    // root.
    EXPECT_EQ(file.rfind(root, 0), 0u) << file;
    // The file has the full size of the EEPROM although just three bytes were written.
    EXPECT_EQ(std::filesystem::file_size(file), 8192u);
    // No temporary file is left beside it.
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    // The new board has to get the bytes from the file. The buffer below starts at 0, so they
    // cannot be left over from the write.
    restartBoard();
    unsigned char back[3] = {0, 0, 0};
    i2cDev16 again(I2C_ADDR_STATISTIC_EEPROM);
    ASSERT_EQ(again.read(0x0104, back, 3, "test", 2), 0);
    EXPECT_EQ(back[0], 0x11);
    EXPECT_EQ(back[2], 0x33);
}

// A plain TEST, so no fixture with a board of its own is in the way when the start function is
// tried.
TEST(TarselDemoBoard, IsTheProcessBoardOnlyWhenNoOtherRuns)
{
    expectProcessWideVariant(&startSimulatedTarselBoard);
}
