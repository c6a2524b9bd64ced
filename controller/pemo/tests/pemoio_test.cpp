/*
 * Checks PemoIo against the simulated Pemo board. A test sets a condition on the board, such as a
 * temperature, a supply voltage or a silent device, calls PemoIo and compares its return codes and
 * readings with what the board recorded in registers, converter words and bus transfers. Only the
 * start-up test goes through start() and the module clock; the others call the methods directly,
 * so they decide exactly how many samples and writes take place. Supply voltages are averaged over
 * eight samples, which explains the loops of eight and seven. A device that does not answer gives
 * -11, a refused argument -2.
 */
#include "pemofixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "pemoio.h"

#include <cmath>
#include <memory>
#include <string>

class PemoIoTest : public PemoTest {
protected:
    void SetUp() override
    {
        // The base creates the board, so it must run before the lines that use it.
        PemoTest::SetUp();
        // With slew 0 the high voltage is at its new value at once, so a test can measure right
        // after setPmtVoltage() without running the clock.
        board->setHighVoltageSlew(0);
        io.reset(new QuickIo<PemoIo>(board.get()));
    }
    void TearDown() override
    {
        // The module goes before its board: its destructor still switches the fan and the laser
        // off there. A test that has already reset io loses nothing, as resetting an empty pointer
        // does nothing.
        io.reset();
        PemoTest::TearDown();
    }
    // Start-up as the application runs it: two steps.
    void start()
    {
        io->execute();
        io->execute();
    }
    std::unique_ptr<PemoIo> io;
};

// The divider works out as 10,000,000 / 17 x 0.0005 = 294, which does not fit the register and is
// held at 255.
TEST_F(PemoIoTest, StartUpConfiguresTheMainFpgaAndMeasuresEverySecond)
{
    start();
    EXPECT_EQ(io->getState(), 1);
    // 10 MHz / 17 x 0.5 ms is above the divider's range.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_SPI_DIVIDER), 255);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_SPI_BYTES), 2);
    // The CPU FPGA has the same register; its 0 shows that the set-up went to the main FPGA's
    // address only.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_SPI_BYTES), 0);

    // Different values for the two sensors, so that a mix-up of their addresses would show.
    board->setTemperature(I2C_ADDR_FM75_MAIN, 41.5);
    board->setTemperature(I2C_ADDR_FM75_ERASER, 47.25);
    board->setSupplyVoltage(3, 23.0);
    // A sample at every time-out, 101 ticks apart.
    run({io.get()}, 101 * 7);
    EXPECT_FALSE(io->areVoltagesValid()); // seven samples
    EXPECT_FLOAT_EQ(io->getSystemTemp(), 41.5f);
    EXPECT_FLOAT_EQ(io->getEraserTemp(), 47.25f);
    EXPECT_FLOAT_EQ(io->getLaserTemp(), 0.0f); // no laser sensor
    // The record holds whole degrees: 47.25 becomes 47.
    EXPECT_EQ(io->eraserTempRecord().is, 47);
    // One more time-out brings the eighth sample, and only then do the voltages count as valid.
    run({io.get()}, 101);
    ASSERT_TRUE(io->areVoltagesValid());
    // The expected value goes through monitorVolts() with the channel's divider ratio, because the
    // measuring path does not return the nominal voltage exactly: 3.3 V reads as 3.29.
    EXPECT_NEAR(io->getVoltage(1), monitorVolts(3.3, 0.49383), 1e-4);
    EXPECT_NEAR(io->getVoltage(2), monitorVolts(5.0, 0.32787), 1e-4);
    EXPECT_NEAR(io->getVoltage(3), monitorVolts(23.0, 0.075188), 1e-4);
    EXPECT_FLOAT_EQ(io->getVoltage(4), 0.0f);
    // The record is in millivolts, so 23.0 V is 23000.
    EXPECT_NEAR(io->voltageRecord(3).is, 23000, 60);
    // Nothing on the other boards' devices.
    EXPECT_TRUE(transfersTo(I2C_ADDR_ANALOG_IO, SimTransfer::SmbusRead).empty());
    EXPECT_TRUE(transfersTo(I2C_ADDR_FM75_LASER, SimTransfer::SmbusRead).empty());
}

TEST_F(PemoIoTest, VoltagesChangeOnlyEveryEighthSampleAndAreSupervised)
{
    // Eight reads complete the first average and leave the next one to start with the first case
    // below.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(io->readVoltage(), 0);
    EXPECT_EQ(io->checkVoltageTolerance(), 0);
    // Within 24 V - 2.413 ... 24 V + 7.213 only.
    struct Case {
        int channel;
        double volts;
        int result;
    } cases[] = {
        {3, 21.4, -10009}, {3, 31.0, 0}, {3, 31.5, -10009}, {1, 3.1, -10009}, {2, 5.2, 0}, {2, 5.4, -10009},
    };
    for (const Case &c : cases) {
        // All three supplies return to nominal first; otherwise the fault of the case before would
        // still decide the result.
        board->setSupplyVoltage(1, 3.3);
        board->setSupplyVoltage(2, 5.0);
        board->setSupplyVoltage(3, 24.0);
        board->setSupplyVoltage(c.channel, c.volts);
        const float before = io->getVoltage(c.channel);
        // Each case takes exactly 7 + 1 reads, so it begins on a fresh group of eight and its
        // average holds no sample of the case before.
        for (int i = 0; i < 7; ++i)
            io->readVoltage();
        EXPECT_EQ(io->getVoltage(c.channel), before) << "before the eighth sample";
        io->readVoltage();
        EXPECT_NEAR(io->getVoltage(c.channel),
                    monitorVolts(c.volts, c.channel == 1   ? 0.49383
                                          : c.channel == 2 ? 0.32787
                                                           : 0.075188),
                    1e-4);
        EXPECT_EQ(io->checkVoltageTolerance(), c.result) << c.channel << " " << c.volts;
    }
}

TEST_F(PemoIoTest, OneFailedConverterReadKeepsTheAverage)
{
    for (int i = 0; i < 8; ++i)
        io->readVoltage();
    const float before = io->getVoltage(3);
    board->setFault(I2C_ADDR_MONITOR_ADC, SimFault::NoAnswer, 3, 1); // channel 3 of the first sample
    EXPECT_EQ(io->readVoltage(), -11);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(io->readVoltage(), 0);
    // A failed sample counted as 0 V would pull 24 V down to 7/8 of it, 21 V, and the tolerance
    // check would then answer -10009.
    EXPECT_FLOAT_EQ(io->getVoltage(3), before);
    EXPECT_EQ(io->checkVoltageTolerance(), 0);
    EXPECT_TRUE(logged("readVoltage Error: "));
}

TEST_F(PemoIoTest, TemperaturesOfBothSensors)
{
    struct Case {
        double celsius;
        // The values are multiples of 1/16 degree, which a float holds exactly; -0.5 covers the
        // sign.
        float expected;
    } cases[] = {{25.5, 25.5f}, {-0.5, -0.5f}, {61.0625, 61.0625f}};
    for (const Case &c : cases) {
        board->setTemperature(I2C_ADDR_FM75_MAIN, c.celsius);
        board->setTemperature(I2C_ADDR_FM75_ERASER, c.celsius + 10);
        ASSERT_EQ(io->readTemperature(), 0);
        EXPECT_FLOAT_EQ(io->getSystemTemp(), c.expected);
        EXPECT_FLOAT_EQ(io->getEraserTemp(), c.expected + 10);
    }
    // The main-board sensor silent: the eraser sensor is not read.
    board->clearJournal();
    // A new value that must not arrive: the eraser reading stays at 61.0625 + 10 from the last
    // case.
    board->setTemperature(I2C_ADDR_FM75_ERASER, 20.0);
    board->setFault(I2C_ADDR_FM75_MAIN, SimFault::NoAnswer);
    EXPECT_EQ(io->readTemperature(), -11);
    EXPECT_TRUE(transfersTo(I2C_ADDR_FM75_ERASER, SimTransfer::SmbusRead).empty());
    EXPECT_FLOAT_EQ(io->getEraserTemp(), 71.0625f);
    EXPECT_TRUE(logged("readTemperature Error: FM75-main: -11"));
    // Without this the main-board sensor would fail first again and the eraser sensor would never
    // be reached.
    board->clearFaults();
    board->setFault(I2C_ADDR_FM75_ERASER, SimFault::NoAnswer);
    EXPECT_EQ(io->readTemperature(), -11);
    EXPECT_TRUE(logged("readTemperature Error: FM75-eraser: -11"));
}

TEST_F(PemoIoTest, TemperatureAlarms)
{
    // As the system module sets them up from the device settings.
    io->addSensor(VRO_HW_SENSOR_MAINBOARD, INT_MAX, 60, INT_MAX, 60);
    io->addSensor(VRO_HW_SENSOR_LASER, INT_MAX, 50, INT_MAX, 60);
    io->addSensor(VRO_HW_SENSOR_ERASER, INT_MAX, 50, INT_MAX, 60);
    // An eraser at 55 lies between its limits 50 and 60 and gives -10008; at 61 it gives -1150.
    // The main board at 61 gives -1010 whatever the eraser reads, so its alarm comes first.
    struct Case {
        double main, eraser;
        int result;
    } cases[] = {
        {35, 32, 0}, {35, 55, -10008}, {35, 61, -1150}, {61, 32, -1010}, {61, 55, -1010}, {61, 61, -1010},
    };
    for (const Case &c : cases) {
        board->setTemperature(I2C_ADDR_FM75_MAIN, c.main);
        board->setTemperature(I2C_ADDR_FM75_ERASER, c.eraser);
        ASSERT_EQ(io->readTemperature(), 0);
        io->updateProperties();
        EXPECT_EQ(io->checkTemperatures(), c.result) << c.main << " " << c.eraser;
    }
}

TEST_F(PemoIoTest, HighVoltageSetPointIsHeldInTheConverterRange)
{
    // The word is the 8-bit code shifted left by four, at 4.883 V a step with the fraction
    // dropped: 1000 / 4.883 = 204.8 gives 204 = 0xCC, hence 0x0CC0. 1300 V would be code 266 and
    // is held at 255; a negative voltage becomes 0.
    struct Case {
        float volts;
        uint16_t word;
    } cases[] = {
        {1000.0f, 0x0CC0}, {0.0f, 0x0000},    {4.9f, 0x0010},   {1245.0f, 0x0FE0},
        {1250.0f, 0x0FF0}, {1300.0f, 0x0FF0}, {-20.0f, 0x0000},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the comparison also proves that one call writes exactly one
        // word.
        pemo().clearHighVoltageWords();
        ASSERT_EQ(io->setHVSetpoint(c.volts), 0);
        EXPECT_EQ(pemo().highVoltageWords(), std::vector<uint16_t>{c.word}) << c.volts;
    }
    board->setFault(I2C_ADDR_HV_DAC, SimFault::NoAnswer);
    EXPECT_EQ(io->setHVSetpoint(800.0f), -11);
}

TEST_F(PemoIoTest, PhotomultiplierVoltageIsSwitchedAndMeasured)
{
    ASSERT_EQ(io->setPmtVoltage(1000.0f), 0);
    EXPECT_TRUE(board->highVoltageEnabled());
    EXPECT_EQ(pemo().highVoltageCode(), 204);
    // Code 204 stands for 204 x 4.883 = 996.1 V, so the measurement is compared with that and not
    // with the requested 1000.
    EXPECT_NEAR(io->getPmtVoltage(), monitorVolts(204 * 4.883, 0.002599), 1e-3);
    EXPECT_EQ(io->voltageRecord(0).set, 1000);
    // The upper warning limit lies 25 V above the set value.
    EXPECT_EQ(io->voltageRecord(0).warnhi, 1025);
    ASSERT_EQ(io->stopPmt(), 0);
    EXPECT_FALSE(board->highVoltageEnabled());
    // Stopping switches the output off but leaves the set value in the record.
    EXPECT_EQ(io->voltageRecord(0).set, 1000);
}

TEST_F(PemoIoTest, FanLevels)
{
    // Level 0 right after start writes nothing.
    EXPECT_EQ(io->setFanSpeed(0), 0);
    EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusWrite, FPGA_GPIO), 0u);
    EXPECT_EQ(io->setFanSpeed(1), 0);
    EXPECT_EQ(pemo().fanLevel(), 1);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_GPIO), 0x10);
    // The level is already 1, so the write count below stays at one.
    EXPECT_EQ(io->setFanSpeed(1), 0);
    EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusWrite, FPGA_GPIO), 1u);

    // An illegal level keeps the old one and writes nothing.
    for (int level : {2, -1, 16}) {
        EXPECT_EQ(io->setFanSpeed(level), -2);
        EXPECT_EQ(io->getFanSpeed(), 1);
    }
    EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusWrite, FPGA_GPIO), 1u);
    EXPECT_TRUE(logged("setFanSpeed called with illegal parameter 2"));
    EXPECT_EQ(pemo().fanLevel(), 1);

    // A failed write keeps the level, so the next call writes again.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 0, 1);
    // The fault covers a single access, which is why the repeated call below succeeds without
    // clearFaults().
    EXPECT_NE(io->setFanSpeed(0), 0);
    EXPECT_EQ(io->getFanSpeed(), 1);
    EXPECT_TRUE(logged("setFanSpeed failed with err="));
    EXPECT_EQ(io->setFanSpeed(0), 0);
    EXPECT_EQ(pemo().fanLevel(), 0);
    EXPECT_EQ(io->getFanSpeed(), 0);
}

TEST_F(PemoIoTest, LaserAndPolygonOnTheMainFpga)
{
    // With no ramp the polygon is at speed at once, so isPentaRPMReached() can be asked right
    // after startPenta().
    board->setPolygonRamp(0);
    io->setLaserPower(3);
    EXPECT_TRUE(pemo().laserReleased());
    // Power 3 arrives in the register as 2, one less than the argument.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_POWER), 2);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_POWER), 0);
    board->setLaserError(true);
    EXPECT_EQ(io->getLaserError(), -11);
    io->setPentaRPM(4000);
    ASSERT_EQ(io->startPenta(1), 0);
    EXPECT_EQ(board->fpgaWord(I2C_ADDR_MAIN_FPGA, FPGA_POLYGON_SPEED), 2723);
    EXPECT_EQ(io->isPentaRPMReached(), 1);
    EXPECT_EQ(io->getSOLcount(), 150000);
    pemo().setStartOfLineFault(true);
    EXPECT_EQ(io->getSOLcount(), -11);
    pemo().setAdcMean(0xFFF6);
    io->setADCisSigned(1);
    // 0xFFF6 is 65526 unsigned; read as a signed 16-bit number it is 65526 - 65536 = -10.
    EXPECT_EQ(io->getADCMeanValue(), -10);
}

TEST_F(PemoIoTest, ReportTexts)
{
    // Destroyed in a step of its own: reset(new ...) alone would build the new module first, and
    // the old one's shutdown would then act on the board after the new one's construction.
    io.reset();
    io.reset(new PemoIo()); // the report names the class
    board->setTemperature(I2C_ADDR_FM75_MAIN, 35.5);
    ASSERT_EQ(io->setPmtVoltage(1000.0f), 0); // at once: no wait
    io->readTemperature();
    ini2 doc;
    ASSERT_EQ(io->report(&doc, 0, 7), 0);
    EXPECT_EQ(reportValue(doc, "Software", "CPU FPGAVersion"), "2005");
    EXPECT_EQ(reportValue(doc, "Software", "Main FPGAVersion"), "3014");
    // The blank at the end belongs to the key. The set value is printed without the leading blank
    // that the measured values carry.
    EXPECT_EQ(reportValue(doc, "HWIO", "PMTVoltageSet "), "1000.00");
    char expected[32];
    std::snprintf(expected, sizeof expected, " %4.2f", monitorVolts(204 * 4.883, 0.002599));
    EXPECT_EQ(reportValue(doc, "HWIO", "Spannung HV "), expected);
    std::snprintf(expected, sizeof expected, " %4.2f", monitorVolts(3.3, 0.49383));
    EXPECT_EQ(reportValue(doc, "HWIO", "Spannung 3,3V "), expected);
    std::snprintf(expected, sizeof expected, " %4.2f", monitorVolts(5.0, 0.32787));
    EXPECT_EQ(reportValue(doc, "HWIO", "Spannung 5V "), expected);
    std::snprintf(expected, sizeof expected, " %4.2f", monitorVolts(24.0, 0.075188));
    EXPECT_EQ(reportValue(doc, "HWIO", "Spannung 24V "), expected);
    EXPECT_EQ(reportValue(doc, "HWIO", "SystemTemp "), " 35.50");
    EXPECT_EQ(reportValue(doc, "HWIO", "type"), "PemoIo"); // the common entries at 7
    EXPECT_EQ(reportValue(doc, "HWIO", "Voltage[1]"), "(missing)");
    const std::string text = doc.getBuffer();
    EXPECT_NE(text.find("Spannung 3,3V = 3.29"), std::string::npos) << text;
    EXPECT_NE(text.find("PMTVoltageSet =1000.00"), std::string::npos) << text;

    // Type 4: only what the module base reports (nothing without an error).
    ini2 brief;
    ASSERT_EQ(io->report(&brief, 0, 4), 0);
    EXPECT_FALSE(brief.find("Software"));
    EXPECT_FALSE(brief.find("HWIO"));
    // Type 5: the values without the common entries.
    ini2 values;
    ASSERT_EQ(io->report(&values, 0, 5), 0);
    EXPECT_EQ(reportValue(values, "HWIO", "SystemTemp "), " 35.50");
    EXPECT_EQ(reportValue(values, "HWIO", "type"), "(missing)");
    EXPECT_EQ(io->report(nullptr, 0, 7), -2);
}

TEST_F(PemoIoTest, ShutdownSwitchesFanAndLaserOff)
{
    io->setFanSpeed(1);
    io->setLaserPower(2);
    io->setLaser(1);
    // Makes sure that the laser is on, so that its being off below is the destructor's work.
    ASSERT_TRUE(pemo().laserReleased());
    io.reset();
    EXPECT_EQ(pemo().fanLevel(), 0);
    EXPECT_FALSE(pemo().laserReleased());
}
