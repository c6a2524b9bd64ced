/*
 * Puts the simulated board into a known state through its own setters or through register writes,
 * then checks the other side: what an I2C device object reads, or what the board reports.
 * BoardTest installs a new board as the bus before the test body runs, so an i2cDev made there
 * talks to that board. Register results are compared as raw bytes, with the scaling worked out in
 * the test. Where a board is restarted or stopped, the device objects live in an inner scope that
 * ends first.
 */
#include "boardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "systemclock.h"

#include <cmath>
#include <cstdio>

using SimBoardTest = BoardTest;

// Rebuilds the temperature from the raw register word. A failed read is only an EXPECT, because
// gtest's ASSERT macros need a function returning void; the word then stays 0 unless the read
// changed it.
static double readFm75(int address)
{
    i2cDev sensor(address);
    unsigned short word = 0;
    EXPECT_EQ(sensor.readw(0, &word, "test", 1), 0);
    // The SMBus word arrives low byte first; the sensor sends MSB first.
    int16_t value = static_cast<int16_t>(static_cast<uint16_t>(word << 8 | word >> 8));
    // The low byte holds the fraction, so one degree is 256 counts: 0xF5C0 is -2624 as a signed
    // value, which gives -10.25.
    return value / 256.0;
}

TEST_F(SimBoardTest, TemperatureSensorsSendTwosComplementMsbFirst)
{
    // The values are exact in binary (61.0625 is 0x3D10), which lets the test compare without a
    // tolerance; the negative one covers the sign.
    struct Case {
        int address;
        double celsius;
    } cases[] = {
        {I2C_ADDR_FM75_MAIN, 25.5},
        {I2C_ADDR_FM75_LASER, -10.25},
        {I2C_ADDR_FM75_ERASER, 61.0625},
    };
    for (const Case &c : cases) {
        board->setTemperature(c.address, c.celsius);
        EXPECT_DOUBLE_EQ(readFm75(c.address), c.celsius);
    }
}

TEST_F(SimBoardTest, MonitorChannelsOfTheAnalogConverter)
{
    board->setSupplyVoltage(1, 3.3);
    board->setSupplyVoltage(3, 20.0);
    i2cDev adc(I2C_ADDR_ANALOG_IO);
    unsigned char raw = 0;
    ASSERT_EQ(adc.readb(ANALOG_IO_MONITOR0 + 1, &raw, "test", 1), 0);
    // The sample is the divided voltage in 256ths of 2.511 V: 3.3 V halved is 1.65 V, which rounds
    // to 168.
    EXPECT_EQ(raw, std::lround(3.3 * 0.5 * 256 / 2.511));
    ASSERT_EQ(adc.readb(ANALOG_IO_MONITOR0 + 3, &raw, "test", 2), 0);
    EXPECT_EQ(raw, std::lround(20.0 * 0.075 * 256 / 2.511));
    ASSERT_EQ(adc.readb(ANALOG_IO_MONITOR0, &raw, "test", 3), 0);
    EXPECT_EQ(raw, 0); // high voltage off

    // The Pemo monitor: channel c at command 0x10 << c, result in bits 4-11.
    i2cDev pemo(I2C_ADDR_MONITOR_ADC);
    unsigned short word = 0;
    ASSERT_EQ(pemo.readw(32, &word, "test", 4), 0);
    // The first byte sent, the word's low byte, carries the upper four result bits in its low
    // nibble; the lower four are in the top nibble of the second. A sample of 126 (0x7E) thus
    // arrives as 0xE007.
    int sample = ((word << 4) & 0xF0) | ((word >> 12) & 0x0F);
    EXPECT_EQ(sample, std::lround(3.3 * 0.49383 * 256 / 3.3));
}

TEST_F(SimBoardTest, HighVoltageFollowsItsSetPointWithADelay)
{
    board->useManualClock(true);
    // At 8000 V per second, 50 ms bring 400 V. The next 100 ms would reach 1200 V, but the voltage
    // stops at the set point.
    board->setHighVoltageSlew(8000.0);
    i2cDev adc(I2C_ADDR_ANALOG_IO);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    ASSERT_EQ(adc.writeb(ANALOG_IO_SETPOINT, 164, "test", 1), 0); // 164 x 4.883 V
    EXPECT_NEAR(board->highVoltageSetpoint(), 800.8, 0.1);
    EXPECT_EQ(board->highVoltage(), 0.0); // not switched on
    ASSERT_EQ(cpu.writeb(FPGA_HV_ENABLE, 1, "test", 2), 0);
    board->advance(50);
    EXPECT_NEAR(board->highVoltage(), 400.0, 1.0);
    board->advance(100);
    EXPECT_NEAR(board->highVoltage(), 800.8, 0.1);
    ASSERT_EQ(cpu.writeb(FPGA_HV_ENABLE, 0, "test", 3), 0);
    board->advance(200);
    EXPECT_EQ(board->highVoltage(), 0.0);

    // The Pemo converter at 0x0C sets the same high voltage.
    i2cDev dac(I2C_ADDR_HV_DAC);
    // The 8-bit value is split over the command and data bytes: 204 (0xCC) goes out as command
    // 0x0C with data 0xC0.
    ASSERT_EQ(dac.writeb(204 >> 4, (204 << 4) & 0xF0, "test", 4), 0);
    EXPECT_NEAR(board->highVoltageSetpoint(), 204 * 4.883, 0.01);
}

TEST_F(SimBoardTest, StartOfLineCounterFollowsThePolygon)
{
    // Without a ramp the new speed must show on the next read, since the test never advances the
    // clock.
    board->setPolygonRamp(0.0);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    auto sol = [&cpu](unsigned char out[4]) {
        for (unsigned i = 0; i < 4; ++i)
            ASSERT_EQ(cpu.readb(FPGA_SOL_COUNT + i, &out[i], "test", 1), 0);
    };
    unsigned char b[4];
    sol(b);
    EXPECT_TRUE(b[3] & 0x80); // motor stands: not valid
    ASSERT_EQ(cpu.writew(FPGA_POLYGON_SPEED, 2723, "test", 2), 0);
    sol(b);
    EXPECT_EQ(b[3], 0);
    // One turn at 4000 rpm takes 15 ms, so 150000 counts make each count 100 ns.
    EXPECT_EQ(b[2] * 65536 + b[1] * 256 + b[0], 150000); // 4000 rpm
    unsigned char status = 0;
    ASSERT_EQ(cpu.readb(FPGA_POLYGON_STATUS, &status, "test", 3), 0);
    EXPECT_EQ(status & 1, 1);
    // With bit 12 added to the same speed word the count must become invalid again.
    ASSERT_EQ(cpu.writew(FPGA_POLYGON_SPEED, 2723 | 0x1000, "test", 4), 0);
    sol(b);
    EXPECT_TRUE(b[3] & 0x80);
}

TEST_F(SimBoardTest, GpioCarriesTheFanOutputAndTheKeyInput)
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    ASSERT_EQ(cpu.writeb(FPGA_GPIO, 16, "test", 1), 0);
    EXPECT_TRUE(board->fanOn());
    unsigned char v = 0;
    board->setKeyInput(true);
    ASSERT_EQ(cpu.readb(FPGA_GPIO, &v, "test", 2), 0);
    // Bit 4 is the fan output read back, bit 1 the key input; both share the register.
    EXPECT_EQ(v, 16 | 2);
    ASSERT_EQ(cpu.writeb(FPGA_GPIO, 0, "test", 3), 0);
    board->setKeyInput(false);
    ASSERT_EQ(cpu.readb(FPGA_GPIO, &v, "test", 4), 0);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(board->fanOn());
}

TEST_F(SimBoardTest, FaultsStartAfterTheGivenTransfers)
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    unsigned char v;
    // The count is of transfers that still succeed, so the third read is the first to fail.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 2);
    EXPECT_EQ(cpu.readb(FPGA_VERSION_HI, &v, "test", 1), 0);
    EXPECT_EQ(cpu.readb(FPGA_VERSION_HI, &v, "test", 2), 0);
    EXPECT_EQ(cpu.readb(FPGA_VERSION_HI, &v, "test", 3), -11);
    board->clearFaults();
    EXPECT_EQ(cpu.readb(FPGA_VERSION_HI, &v, "test", 4), 0);

    // An address where nothing answers.
    i2cDev nothing(0x33);
    EXPECT_EQ(nothing.readb(0, &v, "test", 5), -11);
    board->removeDevice(I2C_ADDR_RTC);
    i2cDev rtc(I2C_ADDR_RTC);
    // A failed write gives -1, whereas the failed reads above give -11.
    EXPECT_EQ(rtc.writeb(0, 0, "test", 6), -1);
}

class PersistentBoardTest : public BoardTest {
protected:
    bool persistent() const override { return true; }
};

TEST_F(PersistentBoardTest, CounterEepromSurvivesARestartInAFileBelowTheRoot)
{
    {
        i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
        const unsigned char data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        ASSERT_EQ(eeprom.write(0x0084, data, 4, "test", 1), 4);
    }
    FILE *f = std::fopen((root + SimBoard::counterEepromPath()).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    restartBoard();
    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    unsigned char back[6] = {0};
    // Reading starts one byte before the data, so back[1] to back[4] hold addresses 0x0084 to
    // 0x0087.
    ASSERT_EQ(eeprom.read(0x0083, back, 6, "test", 2), 0);
    EXPECT_EQ(back[0], 0); // a fresh EEPROM holds zeros
    EXPECT_EQ(back[1], 0xDE);
    EXPECT_EQ(back[4], 0xEF);
}

TEST_F(SimBoardTest, ClockRequestsAreRecordedNotApplied)
{
    struct timeval tv = {1767225600, 0};
    EXPECT_EQ(setSystemClock(&tv), 0);
    ASSERT_EQ(board->clockRequests().size(), 1u);
    EXPECT_EQ(board->clockRequests()[0].tv_sec, 1767225600);
    board->setClockSetFails(true);
    EXPECT_EQ(setSystemClock(&tv), -1);
    // The refused request is not recorded, so the list keeps its single entry.
    EXPECT_EQ(board->clockRequests().size(), 1u);
}

TEST_F(SimBoardTest, UninstalledBoardGivesTheBusBack)
{
    {
        i2cDev cpu(I2C_ADDR_CPU_FPGA);
        unsigned char v;
        ASSERT_EQ(cpu.readb(FPGA_VERSION_HI, &v, "test", 1), 0);
        board->uninstall();
        EXPECT_EQ(i2cDev::i2cFP, -1); // the board's descriptor was closed
        EXPECT_EQ(&i2cBackend(), &linuxI2cBackend());
    }
    board->install();
    EXPECT_EQ(&i2cBackend(), board.get());
}

TEST(DemoBoard, IsStartedOnceAndStopped)
{
    char pattern[] = "/tmp/simdemo-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // Set before the start, so that the board's EEPROM file lands below this directory.
    setenv("SCANNER_ROOT", dir.c_str(), 1);
    SimBoard *first = startSimulatedBoard();
    EXPECT_EQ(startSimulatedBoard(), first);
    EXPECT_EQ(&i2cBackend(), first);
    {
        i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
        EXPECT_EQ(eeprom.writeb(0x10, 0x5A, "test", 1), 0);
    }
    stopSimulatedBoard();
    EXPECT_EQ(&i2cBackend(), &linuxI2cBackend());
    EXPECT_TRUE(std::filesystem::exists(dir + SimBoard::counterEepromPath()));
    std::filesystem::remove_all(dir);
    unsetenv("SCANNER_ROOT");
}
