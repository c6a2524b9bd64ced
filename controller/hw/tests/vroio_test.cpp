/*
 * Drives the board I/O module against a simulated board: a test sets a voltage, temperature, ramp
 * or fault on the board, calls the module, and then compares the module's records with the
 * registers, words and clock requests that arrived in the simulation. Time is faked twice, by a
 * tick counter for the module and by the board's manual clock, and the two have to move together
 * for periodic measuring to match the simulated ramps. A fault makes one device stop answering,
 * which is how the -11 paths are reached. Tests that need the running state call start() first;
 * the others use the methods directly.
 */
#include "../../sim/tests/boardfixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "vroglobals.h"
#include "vroio.h"
#include "zqtools.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Shared by the tests of this file and not reset between them, so tests may rely on differences
// only. One tick corresponds to 10 ms: timeout() adds 101 ticks for 1010 ms of board time.
std::atomic<unsigned long> ticks{5000};
unsigned long fakeTicks()
{
    return ticks.load();
}

// The module with the Pemo drivers; its high-voltage wait moves the board's
// manual clock instead of sleeping.
class TestIo : public VROIo {
public:
    // Either driver can be left out to test its absence: without the polygon the module ends in
    // state 200, without the clock chip setSystemDate() still succeeds.
    TestIo(SimBoard *board, bool withPolygon = true, bool withClock = true) : VROIo(16, 10000000, 0.0005f), board(board)
    {
        laser.reset(new LaserPemoView());
        if (withPolygon)
            penta.reset(new PentaPrismaView());
        if (withClock)
            rtc.reset(new Isl12057Rtc());
    }
    int passes = 0;

protected:
    // The ramp of the simulated high voltage advances only through this call while the module is
    // waiting. The number of passes shows whether the wait ended early or ran to its limit of 100.
    void waitMs(unsigned ms) override
    {
        ++passes;
        board->advance(ms);
    }

private:
    SimBoard *board;
};

// Formats local time, which equals GMT here only because SetUp() has put the process into UTC.
std::string rfc1123(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    char text[32];
    format_rfc1123_time(text, &local);
    return text;
}

} // namespace

class VROIoTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // Without a fixed zone the date tests would depend on where they run. The call to tzset()
        // makes the changed variable take effect.
        setenv("TZ", "UTC", 1);
        tzset();
        setClockSource(fakeTicks);
        board->useManualClock(true);
    }
    void TearDown() override
    {
        setClockSource(nullptr);
        BoardTest::TearDown();
    }
    // Runs the module through its start-up into the running state.
    void start(VROIo &io)
    {
        io.execute();
        io.execute();
    }
    // Lets slightly more than one second pass, so that the one-second measurement is due. Both
    // clocks move by the same span; moving one alone would measure at the wrong point of a ramp.
    // The second execute() is needed because the next timeout is only noticed in DO.
    void timeout(VROIo &io)
    {
        ticks += 101;
        board->advance(1010);
        io.execute(); // the timeout step
        io.execute(); // back to DO
    }
};

TEST_F(VROIoTest, StartUpConfiguresTheBoardAndMeasuresEverySecond)
{
    TestIo io(board.get());
    start(io);
    EXPECT_EQ(io.getState(), 1);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_SPI_DIVIDER), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_SPI_BYTES), 2);

    board->setTemperature(I2C_ADDR_FM75_MAIN, 41.75);
    board->setTemperature(I2C_ADDR_FM75_LASER, -3.5);
    // 23.0 V is low for channel 3 but still above its warning limit of 22799 mV, so the tolerance
    // check below has to return 0.
    board->setSupplyVoltage(3, 23.0);
    // Voltages become valid with the eighth measurement. Seven rounds check that they are not
    // released too early.
    for (int i = 0; i < 7; ++i)
        timeout(io);
    EXPECT_FALSE(io.areVoltagesValid());
    timeout(io);
    ASSERT_TRUE(io.areVoltagesValid());
    EXPECT_FLOAT_EQ(io.getSystemTemp(), 41.75f);
    EXPECT_FLOAT_EQ(io.getLaserTemp(), -3.5f);
    // The records hold whole degrees cut toward zero, so 41.75 becomes 41 and -3.5 becomes -3, not
    // -4.
    EXPECT_EQ(io.systemTempRecord().is, 41);
    EXPECT_EQ(io.laserTempRecord().is, -3);
    EXPECT_NEAR(io.voltageRecord(1).is, 3300, 10);
    EXPECT_NEAR(io.voltageRecord(2).is, 5000, 15);
    EXPECT_NEAR(io.voltageRecord(3).is, 23000, 60);
    EXPECT_EQ(io.voltageRecord(0).is, 0);
    EXPECT_EQ(io.checkVoltageTolerance(), 0);

    board->setSupplyVoltage(2, 4.5);
    // The changed level gets as many measurements as the first valid result needed. 4.5 V is below
    // both lower bounds of channel 2, 4875 and 4750 mV.
    for (int i = 0; i < 8; ++i)
        timeout(io);
    EXPECT_EQ(io.checkVoltageTolerance(), -10009);

    // In service mode the polygon is watched as well.
    board->setPolygonRamp(0);
    io.setOpmode(1);
    ASSERT_EQ(io.startPenta(1), 0);
    timeout(io);
    EXPECT_EQ(io.getPentaLocked(), 1);
    EXPECT_EQ(io.pentaRpmRecord().is, 4000);

    // A service stop leaves service mode; the readings follow the mirror
    // down to standstill and then rest.
    board->setPolygonRamp(2000);
    ASSERT_EQ(io.stopPenta(), 0);
    io.setOpmode(0);
    // One step of 1010 ms ends about halfway down the ramp of 2000, so the speed must lie strictly
    // between 0 and 4000. The three further steps go past its end.
    timeout(io);
    EXPECT_EQ(io.getPentaLocked(), 0);
    EXPECT_GT(io.pentaRpmRecord().is, 0);
    EXPECT_LT(io.pentaRpmRecord().is, 4000);
    for (int i = 0; i < 3; ++i)
        timeout(io);
    EXPECT_EQ(io.getPentaLocked(), 0);
    EXPECT_EQ(io.pentaRpmRecord().is, 0);
}

TEST_F(VROIoTest, MissingDriverMakesTheModuleUseless)
{
    // Only the polygon driver is missing; a laser driver alone is not enough to reach state 1.
    TestIo io(board.get(), false);
    testing::internal::CaptureStdout();
    start(io);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(io.getState(), 200);
    EXPECT_NE(out.find("Driver for Laser or PentaPrisma is not given, not operatable!"), std::string::npos);
}

TEST_F(VROIoTest, VoltageLimitsOfTheSupplyChannels)
{
    TestIo io(board.get());
    io.configureVoltageLimits();
    // Each row holds set value, lower and upper limit, lower and upper warning in millivolts.
    // Channels 1 and 2 use 5 % for limits and 2.5 % for warnings; channel 3 uses -10 % and +30 %,
    // with warnings at -5 % and +15 %. Values are cut, not rounded, which explains the last
    // digits: 3.3 V is stored as 3299, and 3.3 * 1.05 = 3.465 V as 3464.
    const long expected[3][5] = {
        {3299, 3134, 3464, 3217, 3382}, {5000, 4750, 5250, 4875, 5125}, {24000, 21600, 31200, 22799, 27600}};
    for (int ch = 1; ch <= 3; ++ch) {
        const PropInfo &p = io.voltageRecord(ch);
        EXPECT_EQ(p.set, expected[ch - 1][0]) << ch;
        EXPECT_EQ(p.limitlo, expected[ch - 1][1]) << ch;
        EXPECT_EQ(p.limithi, expected[ch - 1][2]) << ch;
        EXPECT_EQ(p.warnlo, expected[ch - 1][3]) << ch;
        EXPECT_EQ(p.warnhi, expected[ch - 1][4]) << ch;
    }
    // Index 9 is no supply channel; the call answers with the photomultiplier voltage instead of
    // an error.
    EXPECT_FLOAT_EQ(io.getVoltage(9), io.getPmtVoltage());
}

TEST_F(VROIoTest, HighVoltageSetPointIsClampedToTheConverter)
{
    TestIo io(board.get());
    // One converter step is 4.883 V and the nearest step is taken: 800 / 4.883 = 163.8 gives 164.
    // 1250 V would need step 256 and is held at 255, and negative voltages are held at 0.
    struct Case {
        float volts;
        uint8_t steps;
    } cases[] = {{800, 164}, {1000, 205}, {1245, 255}, {1250, 255}, {5000, 255}, {0, 0}, {-20, 0}};
    i2cDev converter(I2C_ADDR_ANALOG_IO);
    for (const Case &c : cases) {
        ASSERT_EQ(io.setHVSetpoint(c.volts), 0);
        EXPECT_NEAR(board->highVoltageSetpoint(), c.steps * 4.883, 0.001) << c.volts;
    }
    board->setFault(I2C_ADDR_ANALOG_IO, SimFault::NoAnswer);
    EXPECT_EQ(io.setHVSetpoint(800), -11);
}

TEST_F(VROIoTest, PhotomultiplierVoltageIsSwitchedAndAwaited)
{
    board->setHighVoltageSlew(4000.0);
    TestIo io(board.get());
    ASSERT_EQ(io.setPmtVoltage(800), 0);
    EXPECT_TRUE(board->highVoltageEnabled());
    EXPECT_NEAR(io.getPmtVoltage(), 800, 100);
    EXPECT_EQ(io.voltageRecord(0).set, 800);
    // Around the set value the limits are 50 V and the warnings 25 V away: 800 gives 750 for the
    // lower limit and 825 for the upper warning.
    EXPECT_EQ(io.voltageRecord(0).limitlo, 750);
    EXPECT_EQ(io.voltageRecord(0).warnhi, 825);
    EXPECT_GT(io.passes, 0);
    // 100 passes is where the wait gives up, so fewer means that the voltage was really reached.
    EXPECT_LT(io.passes, 100);

    // Outside the limits nothing is written; 0 always switches it off.
    io.setPmtLimits(600, 1000);
    // Here a value out of range is refused, unlike in setHVSetpoint(), which clamps it: 1200 is
    // above 1000, 400 is below 600, and -1 does not count as switching off.
    for (float volts : {1200.0f, 400.0f, -1.0f})
        EXPECT_EQ(io.setPmtVoltage(volts), -2344) << volts;
    EXPECT_EQ(io.voltageRecord(0).set, 800);
    EXPECT_NEAR(board->highVoltageSetpoint(), 800, 5);
    // Opened again for the last step of this test: 500 V would otherwise be refused with -2344 and
    // never show the bus error.
    io.setPmtLimits(0, 1250);

    // Switching off moves the limits around 0 V but keeps the set value, which startPmt() uses
    // again below.
    ASSERT_EQ(io.stopPmt(), 0);
    EXPECT_FALSE(board->highVoltageEnabled());
    EXPECT_EQ(io.voltageRecord(0).set, 800); // the set value stays
    EXPECT_EQ(io.voltageRecord(0).limitlo, -50);
    EXPECT_EQ(io.voltageRecord(0).limithi, 50);
    EXPECT_EQ(io.voltageRecord(0).warnlo, -25);
    EXPECT_EQ(io.voltageRecord(0).warnhi, 25);
    EXPECT_LE(io.getPmtVoltage(), 100);

    // A converter that never gets there.
    board->setHighVoltageSlew(1.0);
    // The passes of the earlier switching are still counted and would spoil the exact comparison
    // with 100.
    io.passes = 0;
    EXPECT_EQ(io.startPmt(), -11);
    EXPECT_EQ(io.passes, 100);

    // This time the CPU FPGA fails, not the converter; the call depends on both devices and
    // returns -11 for either.
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    EXPECT_EQ(io.setPmtVoltage(500), -11);
}

TEST_F(VROIoTest, PhotomultiplierWithoutASetValueStaysOff)
{
    TestIo io(board.get());
    EXPECT_EQ(io.getPmtSetVoltage(), 0.0f);
    // With a set value of 0 there is nothing to switch on, and this is reported as success, not as
    // an error.
    EXPECT_EQ(io.startPmt(), 0);
    EXPECT_FALSE(board->highVoltageEnabled());
}

TEST_F(VROIoTest, LaserPowerModeAndGate)
{
    TestIo io(board.get());
    // No power step given yet: switching on keeps the gate closed.
    io.setLaser(1);
    // In this register 8 is the closed gate and 0 the open one.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE), 8);
    EXPECT_EQ(io.isLaserOn(), 0);

    io.setLaserControlMode(1);
    // The power step opens the gate without another call to setLaser(). Step 3 arrives in the
    // register as 2, so register and getLaserPower() must not be compared directly.
    ASSERT_EQ(io.setLaserPower(3), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_POWER), 2);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 7);
    EXPECT_EQ(io.getLaserPower(), 3);
    EXPECT_EQ(io.isLaserOn(), 0); // the level shown changes with setLaser only

    io.setLaser(1);
    EXPECT_EQ(io.laserLevelRecord().is, 3);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 5);
    io.setLaser(0);
    EXPECT_EQ(io.laserLevelRecord().is, 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE), 8);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 4);

    EXPECT_EQ(io.setLaserTimeConstant(7), 0);
    EXPECT_EQ(io.getLaserTimeConstant(), 7);
    // As with the power, the getter returns the value passed in, 7, while the register holds 2.
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_TIMECONST), 2);

    EXPECT_EQ(io.getLaserError(), 0);
    board->setLaserError(true);
    EXPECT_EQ(io.getLaserError(), -11);
    VROIo generic; // LaserFpga has no status
    EXPECT_EQ(generic.getLaserError(), -11);
}

TEST_F(VROIoTest, TemperatureCheckReportsTheMostSevereFinding)
{
    TestIo io(board.get());
    // INT_MAX in the lower bounds means that there is none; taken literally, a normal 40 degrees
    // would already be a finding. The mainboard warns above 60 and fails above 70, the laser and
    // the eraser at 50 and 60.
    io.addSensor(VRO_HW_SENSOR_MAINBOARD, INT_MAX, 60, INT_MAX, 70);
    io.addSensor(VRO_HW_SENSOR_LASER, INT_MAX, 50, INT_MAX, 60);
    io.addSensor(VRO_HW_SENSOR_ERASER, INT_MAX, 50, INT_MAX, 60);
    // An error outranks warnings wherever it is found. In {40, 75, 55} the mainboard is above 70
    // and the laser only above 50, so the result is -1010 and not the warning -10008. An eraser
    // error has its own code, -1150.
    struct Case {
        long eraser, mainboard, laser;
        int expected;
    } cases[] = {
        {40, 40, 40, 0},     {55, 40, 40, -10008},
        {65, 40, 40, -1150}, {65, 65, 40, -1150}, // a later warning does not hide the error
        {65, 65, 55, -1150}, {40, 75, 55, -1010},
        {55, 40, 65, -1010}, {40, 65, 40, -10008},
    };
    for (const Case &c : cases) {
        io.eraserTempRecord().is = c.eraser;
        io.systemTempRecord().is = c.mainboard;
        io.laserTempRecord().is = c.laser;
        EXPECT_EQ(io.checkTemperatures(), c.expected) << c.eraser << " " << c.mainboard << " " << c.laser;
    }
}

TEST_F(VROIoTest, AdcOffsetAndMean)
{
    TestIo io(board.get());
    // Offsets are clamped to 32000 in both directions and written as 16-bit two's complement:
    // -40000 becomes -32000, which is 65536 - 32000 = 0x8300.
    struct Case {
        int offset;
        uint16_t word;
    } cases[] = {{40000, 32000}, {-40000, 0x8300}, {-1, 0xFFFF}};
    for (const Case &c : cases) {
        ASSERT_EQ(io.setADCOffset(c.offset), 0);
        EXPECT_EQ(board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_ADC_OFFSET), c.word) << c.offset;
    }
    // The low byte lies at the lower address. The same word 0xFC18 is 64536 unsigned and 64536 -
    // 65536 = -1000 once the signed mode is on.
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN, 0x18);
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_ADC_MEAN + 1, 0xFC);
    EXPECT_EQ(io.getADCMeanValue(), 0xFC18);
    io.setADCisSigned(1);
    EXPECT_EQ(io.getADCMeanValue(), -1000);
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    EXPECT_EQ(io.getADCMeanValue(), -11);
    EXPECT_EQ(io.setADCOffset(5), -11);
}

TEST_F(VROIoTest, PolygonSpeedFromTheStartOfLineCounter)
{
    board->setPolygonRamp(0);
    TestIo io(board.get());
    EXPECT_EQ(io.getSOLcount(), -11); // motor stands
    // Without a valid count the mirror is taken as standing, so the speed is 0 and not an error
    // code. The bus fault at the end of this test gives the same result.
    EXPECT_EQ(io.getActualPentaRPM(), 0);
    ASSERT_EQ(io.startPenta(1), 0); // no speed set: 4000
    EXPECT_EQ(board->fpgaWord(I2C_ADDR_MAIN_FPGA, FPGA_POLYGON_SPEED), 2723);
    // Count times speed is 600000000, which is 60 times the 10000000 passed to the constructor:
    // 4000 rpm gives 150000 and 12000 rpm gives 50000.
    EXPECT_EQ(io.getSOLcount(), 150000);
    EXPECT_EQ(io.getActualPentaRPM(), 4000);
    EXPECT_EQ(io.isPentaRPMReached(), 1);

    io.setPentaRPM(12000);
    EXPECT_EQ(io.pentaRpmRecord().warnlo, 11900);
    EXPECT_EQ(io.pentaRpmRecord().limithi, 13000);
    ASSERT_EQ(io.startPenta(1), 0);
    EXPECT_EQ(io.getSOLcount(), 50000);
    // Return value and record differ here: the call answers -11 while the record takes the speed
    // of 12000, so the record is the place to read the speed from.
    EXPECT_EQ(io.getActualPentaRPM(), -11);
    EXPECT_EQ(io.pentaRpmRecord().is, 12000);

    ASSERT_EQ(io.stopPenta(), 0);
    EXPECT_EQ(board->fpgaWord(I2C_ADDR_MAIN_FPGA, FPGA_POLYGON_SPEED), (3723 | 0x1000));
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    EXPECT_EQ(io.getSOLcount(), -11); // failed bytes read as 0xFF: not valid
    EXPECT_EQ(io.getActualPentaRPM(), 0);
}

TEST_F(VROIoTest, SystemDateIsSetWhenFarEnoughOrForced)
{
    TestIo io(board.get());
    const time_t now = time(nullptr);
    // Twenty minutes off is too little to touch the clock without force. The call still returns 0,
    // and neither the system clock nor the clock chip is written.
    std::string near = rfc1123(now + 20 * 60);
    EXPECT_EQ(io.setSystemDate(&near[0], false), 0);
    EXPECT_TRUE(board->clockRequests().empty());
    EXPECT_TRUE(board->rtcRegisters() == std::vector<uint8_t>(7, 0));

    EXPECT_EQ(io.setSystemDate(&near[0], true), 0);
    ASSERT_EQ(board->clockRequests().size(), 1u);
    EXPECT_NEAR(static_cast<double>(board->clockRequests()[0].tv_sec), static_cast<double>(now + 20 * 60), 1.0);
    EXPECT_EQ(board->clockRequests()[0].tv_usec, 0);

    std::string far = "Mon, 05 Jan 2026 14:07:09 GMT";
    EXPECT_EQ(io.setSystemDate(&far[0], false), 0);
    ASSERT_EQ(board->clockRequests().size(), 2u);
    // The registers are in BCD: seconds 09, minutes 07, hours 14, weekday 2 for Monday, day 05,
    // then January with the century bit 0x80 set, and year 26.
    EXPECT_EQ(board->rtcRegisters(), (std::vector<uint8_t>{0x09, 0x07, 0x14, 0x02, 0x05, 0x81, 0x26}));
}

TEST_F(VROIoTest, SystemDateReportsItsFailures)
{
    TestIo io(board.get());
    std::string bad = "yesterday";
    // Text that cannot be parsed and a null pointer are both refused as bad parameters, with a
    // code different from the -11 of a failing device.
    EXPECT_EQ(io.setSystemDate(&bad[0], true), -2344);
    EXPECT_EQ(io.setSystemDate(nullptr, true), -2344);
    std::string date = "Mon, 05 Jan 2026 14:07:09 GMT";
    board->setClockSetFails(true);
    EXPECT_EQ(io.setSystemDate(&date[0], true), -11);
    board->setClockSetFails(false);
    board->setFault(I2C_ADDR_RTC, SimFault::NoAnswer);
    EXPECT_EQ(io.setSystemDate(&date[0], true), -11);
    // The two calls that got past parsing left one clock request between them.
    EXPECT_TRUE(board->clockRequests().size() == 1u);

    // A missing clock chip is no failure, in contrast to one that does not answer.
    TestIo withoutClock(board.get(), true, false);
    EXPECT_EQ(withoutClock.setSystemDate(&date[0], true), 0);
}

TEST_F(VROIoTest, ReportHoldsVersionVoltagesAndTemperatures)
{
    TestIo io(board.get());
    board->setTemperature(I2C_ADDR_FM75_MAIN, 36.5);
    io.readTemperature();
    ini2 doc;
    // The module's own entries start at verbosity 5; at 4 the document stays without them.
    EXPECT_EQ(io.report(&doc, 1, 4), 0);
    EXPECT_EQ(doc.find("Software", "FPGAVersion"), 0);
    EXPECT_EQ(io.report(&doc, 1, 5), 0);
    long version = 0;
    EXPECT_EQ(doc.get("Software", "FPGAVersion", &version, 0L), 0);
    EXPECT_EQ(version, 3012);
    char text[1024] = "";
    EXPECT_EQ(doc.get("HWIO", "SystemTemp", text), 0);
    EXPECT_STREQ(text, "36.50");
    EXPECT_EQ(doc.get("HWIO", "PMTVoltageSet", text), 0);
    EXPECT_STREQ(text, "0.00");
    EXPECT_EQ(doc.find("HWIO", "Voltage[1]"), 1);
    EXPECT_EQ(doc.find("HWIO", "Voltage[3]"), 1);
    // Channel 0 is the photomultiplier and is reported under its own names, so the numbered list
    // starts at 1.
    EXPECT_EQ(doc.find("HWIO", "Voltage[0]"), 0);
    EXPECT_EQ(io.report(nullptr, 1, 5), -2);
}

TEST_F(VROIoTest, FailedSensorReadsKeepTheLastValues)
{
    TestIo io(board.get());
    board->setTemperature(I2C_ADDR_FM75_MAIN, 30.0);
    ASSERT_EQ(io.readTemperature(), 0);
    // The board gets a new temperature before the fault, so a reading of 30 proves that the old
    // value was kept and not read again.
    board->setTemperature(I2C_ADDR_FM75_MAIN, 50.0);
    board->setFault(I2C_ADDR_FM75_MAIN, SimFault::NoAnswer);
    EXPECT_EQ(io.readTemperature(), -11);
    EXPECT_FLOAT_EQ(io.getSystemTemp(), 30.0f);
    board->clearFaults();
    board->setFault(I2C_ADDR_ANALOG_IO, SimFault::NoAnswer);
    EXPECT_EQ(io.readVoltage(), -11);
}
