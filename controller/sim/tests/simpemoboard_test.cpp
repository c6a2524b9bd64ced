#include "pemoboardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vrostatistic.h"

#include <cmath>
#include <cstring>
#include <filesystem>

using SimPemoBoardTest = PemoBoardTest;

TEST_F(SimPemoBoardTest, AnswersExactlyThePemoDevices)
{
    expectFitted({
        {I2C_ADDR_CPU_FPGA, true},  {I2C_ADDR_MAIN_FPGA, true},  {I2C_ADDR_HV_DAC, true},
        {I2C_ADDR_MONITOR_ADC, true},  {I2C_ADDR_FM75_MAIN, true},  {I2C_ADDR_FM75_ERASER, true},
        {I2C_ADDR_PEMO_LED, true},  {I2C_ADDR_RTC, true},        {I2C_ADDR_ANALOG_IO, false},
        {I2C_ADDR_FM75_LASER, false}, {I2C_ADDR_LASER_DAC, false}, {I2C_ADDR_TARSEL_IO_EXPANDER, false},
    });
    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    unsigned char bytes[2];
    EXPECT_EQ(eeprom.read(0, bytes, 2, "test", 2), 0);
    i2cDev16 focus(I2C_ADDR_FOCUS_EEPROM);
    EXPECT_EQ(focus.read(0, bytes, 2, "test", 3), -11);
}

TEST_F(SimPemoBoardTest, EraserRegisterSwitchesTheLampAndReportsABrokenLitLamp)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    unsigned char v = 0xFF;
    ASSERT_EQ(main.writeb(PEMO_FPGA_ERASER, 1, "test", 1), 0);
    EXPECT_EQ(pemo().lampMask(), 1);
    EXPECT_TRUE(pemo().lampLit(0));
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 2), 0);
    EXPECT_EQ(v, 0);

    pemo().setLampBroken(0, true);
    EXPECT_FALSE(pemo().lampLit(0));
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 3), 0);
    EXPECT_EQ(v, PEMO_ERASER_LAMP_FAULT);
    // Switched off, a broken lamp shows nothing.
    ASSERT_EQ(main.writeb(PEMO_FPGA_ERASER, 0, "test", 4), 0);
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 5), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(pemo().lampMaskWrites(), 2u);
}

TEST_F(SimPemoBoardTest, EntryInputsAndDriveCommand)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    unsigned char v = 0;
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_INPUTS, &v, "test", 1), 0);
    EXPECT_EQ(v, PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER);
    pemo().setCoverInPlace(false);
    pemo().setTopFoil(true);
    pemo().setSliderAtCenter(false);
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_INPUTS, &v, "test", 2), 0);
    EXPECT_EQ(v, PEMO_ENTRY_COVER_MISSING | PEMO_ENTRY_FOIL_TOP | PEMO_ENTRY_EXCENTER);
    pemo().setEntryStatus(7 << 2);
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_STATUS, &v, "test", 3), 0);
    EXPECT_EQ(v, 7 << 2);
    ASSERT_EQ(main.writeb(PEMO_FPGA_ENTRY_DRIVE, 3, "test", 4), 0);
    EXPECT_EQ(pemo().entryDriveCommand(), 3);
}

TEST_F(SimPemoBoardTest, CpuFpgaFanKeyStartOfLineFaultAndAdcMean)
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    ASSERT_EQ(cpu.writeb(FPGA_GPIO, 0x10, "test", 1), 0);
    EXPECT_EQ(pemo().fanLevel(), 1);
    pemo().setSpinDownKey(true);
    unsigned char v = 0;
    ASSERT_EQ(cpu.readb(FPGA_GPIO, &v, "test", 2), 0);
    EXPECT_EQ(v, 0x12);

    board->setPolygonRamp(0);
    ASSERT_EQ(cpu.writew(FPGA_POLYGON_SPEED, 2723, "test", 3), 0);
    unsigned char sol[4];
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(cpu.readb(FPGA_SOL_COUNT + i, &sol[i], "test", 4), 0);
    EXPECT_EQ(sol[3], 0);
    pemo().setStartOfLineFault(true);
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(cpu.readb(FPGA_SOL_COUNT + i, &sol[i], "test", 5), 0);
    EXPECT_EQ(sol[3], 0x80);

    pemo().setAdcMean(0xFF38);
    unsigned short mean = 0;
    ASSERT_EQ(cpu.readw(FPGA_ADC_MEAN, &mean, "test", 6), 0);
    EXPECT_EQ(mean, 0xFF38);
}

TEST_F(SimPemoBoardTest, HighVoltageConverterRecordsItsWordsAndTheVoltageFollows)
{
    board->setHighVoltageSlew(0);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    i2cDev dac(I2C_ADDR_HV_DAC);
    ASSERT_EQ(cpu.writeb(FPGA_HV_ENABLE, 1, "test", 1), 0);
    ASSERT_EQ(dac.writeb(0x0C, 0xC0, "test", 2), 0);
    ASSERT_EQ(dac.writeb(0x00, 0x00, "test", 3), 0);
    ASSERT_EQ(dac.writeb(0x0C, 0xC0, "test", 4), 0);
    EXPECT_EQ(pemo().highVoltageWords(), (std::vector<uint16_t>{0x0CC0, 0x0000, 0x0CC0}));
    EXPECT_EQ(pemo().highVoltageCode(), 204);
    EXPECT_NEAR(board->highVoltage(), 204 * 4.883, 0.01);

    // The monitor's channel 0 sees it, in the converter's bit order.
    i2cDev adc(I2C_ADDR_MONITOR_ADC);
    unsigned short word = 0;
    ASSERT_EQ(adc.readw(0x10, &word, "test", 5), 0);
    const unsigned sample = ((word & 0x000F) << 4) | ((word & 0xF000) >> 12);
    EXPECT_EQ(sample, std::lround(204 * 4.883 * 0.002599 * 256 / 3.3));
    pemo().clearHighVoltageWords();
    EXPECT_TRUE(pemo().highVoltageWords().empty());
}

TEST_F(SimPemoBoardTest, AFaultCanLastForAGivenNumberOfTransfers)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    unsigned char v;
    struct Case { int after, times; std::vector<int> results; } cases[] = {
        {0, 1, {-11, 0, 0}},
        {1, 2, {0, -11, -11, 0}},
        {0, 0, {-11, -11, -11}},
    };
    for (const Case &c : cases) {
        board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, c.after, c.times);
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 1), c.results[i]) << c.after << "/" << c.times << " #" << i;
        board->clearFaults();
    }
}

TEST_F(SimPemoBoardTest, StoredCounterReadsTheValidBank)
{
    std::vector<uint8_t> &rom = board->eeprom(I2C_ADDR_STATISTIC_EEPROM)->bytes();
    uint32_t value = 0;
    EXPECT_TRUE(board->storedCounter(6, &value));   // all zero: valid, 0
    EXPECT_EQ(value, 0u);
    // Bank 1 named by the header but broken: bank 0 is read.
    rom[0] = 1;
    rom[8 + 4 * 6] = 9;
    rom[4] = statisticCrc7(rom.data() + 8, 124);
    rom[132 + 4 * 6] = 5;   // CRC of bank 1 stays 0: wrong
    EXPECT_TRUE(board->storedCounter(6, &value));
    EXPECT_EQ(value, 9u);
    rom[6] = statisticCrc7(rom.data() + 132, 124);
    EXPECT_TRUE(board->storedCounter(6, &value));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(board->storedCounter(31, &value));
    std::memset(rom.data(), 0xFF, 256);
    EXPECT_FALSE(board->storedCounter(6, &value));
}

TEST(PemoDemoBoard, IsTheProcessBoardOnlyWhenNoOtherRuns)
{
    expectProcessWideVariant(&startSimulatedPemoBoard);
}
