#include "tarselboardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "pentaprisma.h"

#include <cstdint>
#include <vector>

namespace {

struct Step {
    uint16_t divider;
    int32_t target;
    uint8_t action;
};

// The register accesses of the controller's transport, as it makes them.
class Sequencer {
public:
    void load(const std::vector<Step> &steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(fpga.writeb(TARSEL_FPGA_STEP_INDEX, static_cast<unsigned char>(i), "test", 1), 0);
            ASSERT_EQ(fpga.writew(TARSEL_FPGA_STEP_DIVIDER, steps[i].divider, "test", 2), 0);
            writeLong(TARSEL_FPGA_STEP_TARGET, steps[i].target);
            ASSERT_EQ(fpga.writeb(TARSEL_FPGA_STEP_ACTION, steps[i].action, "test", 3), 0);
        }
    }
    void writeLong(unsigned reg, int32_t v)
    {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
        ASSERT_EQ(fpga.write(reg, b, 4, "test", 4), 4);
    }
    // Position 0, sequence from step `from`, then the motor mode.
    void start(unsigned char modeByte, unsigned char from = 0)
    {
        writeLong(TARSEL_FPGA_MOTOR_POSITION, 0);
        ASSERT_EQ(fpga.writeb(TARSEL_FPGA_STEP_INDEX, from, "test", 5), 0);
        ASSERT_EQ(fpga.writeb(TARSEL_FPGA_MOTOR_SEQUENCE, TARSEL_SEQUENCE_RUN, "test", 6), 0);
        mode(modeByte);
    }
    void mode(unsigned char b) { ASSERT_EQ(fpga.writeb(TARSEL_FPGA_MOTOR_MODE, b, "test", 7), 0); }
    void sequence(unsigned char b) { ASSERT_EQ(fpga.writeb(TARSEL_FPGA_MOTOR_SEQUENCE, b, "test", 8), 0); }
    // -11 when the read fails.
    long position()
    {
        unsigned char b[4] = {0, 0, 0, 0};
        if (fpga.read(TARSEL_FPGA_MOTOR_POSITION, b, 4, "test", 9) != 4)
            return -11;
        return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    int status()
    {
        unsigned char s = 0;
        return fpga.readb(TARSEL_FPGA_MOTOR_SEQUENCE, &s, "test", 10) == 0 ? s : -11;
    }
    int barriers()
    {
        unsigned char s = 0;
        return fpga.readb(TARSEL_FPGA_LIGHT_BARRIERS, &s, "test", 11) == 0 ? s : -11;
    }

    i2cDev fpga{I2C_ADDR_MAIN_FPGA};
};

class SimTarselMotionTest : public TarselBoardTest {
protected:
    void SetUp() override
    {
        TarselBoardTest::SetUp();
        board->useManualClock(true);
    }
    void ms(unsigned n) { board->advance(n); }
    Sequencer seq;
};

} // namespace

TEST_F(SimTarselMotionTest, TheSequenceMovesAtEachStepsSpeedAndRunsOnAfterTheTable)
{
    // 4000 steps/s to 1000, 10000 steps/s to 3000, no last step.
    seq.load({{250, 1000, 0x06}, {100, 3000, 0x06}});
    ASSERT_EQ(tarsel().motionStepCount(), 2);
    EXPECT_EQ(tarsel().motionStep(1).divider, 100);
    EXPECT_EQ(tarsel().motionStep(1).target, 3000);
    EXPECT_EQ(tarsel().motionStep(1).action, 0x06);

    seq.start(0); // sequence armed, motor off: nothing moves
    ms(500);
    EXPECT_EQ(seq.position(), 0);
    EXPECT_EQ(seq.status(), TARSEL_SEQUENCE_RUN);
    seq.mode(TARSEL_MOTOR_ON | 0x58);
    struct Point {
        unsigned after;
        long position;
        int step;
        bool running;
        double speed;
    } points[] = {
        {100, 400, 0, true, 4000},                                 // first step
        {150, 1000, 1, true, 10000},                               // its target reached at 250 ms
        {50, 1500, 1, true, 10000},  {150, 3000, 2, false, 10000}, // the table ends at 450 ms
        {50, 3500, 2, false, 10000},                               // and the motor runs on
    };
    for (const Point &p : points) {
        ms(p.after);
        EXPECT_EQ(seq.position(), p.position) << p.after;
        EXPECT_EQ(tarsel().sequenceStep(), p.step) << p.position;
        EXPECT_EQ(tarsel().sequenceRunning(), p.running) << p.position;
        EXPECT_DOUBLE_EQ(tarsel().motorSpeed(), p.speed) << p.position;
        EXPECT_EQ(seq.status(), (p.running ? TARSEL_SEQUENCE_RUN : 0) | TARSEL_MOTOR_STATUS_MOVING) << p.position;
    }
    seq.mode(0x58); // motor off
    ms(1000);
    EXPECT_EQ(seq.position(), 3500);
    EXPECT_EQ(tarsel().motorSpeed(), 0.0);
    // Writing the counter sets it.
    seq.writeLong(TARSEL_FPGA_MOTOR_POSITION, -77);
    EXPECT_EQ(seq.position(), -77);
    EXPECT_EQ(tarsel().motorPosition(), -77);
}

TEST_F(SimTarselMotionTest, ReverseRunsDownAndALastStepStopsAtItsTarget)
{
    seq.load({{200, -500, TARSEL_STEP_REVERSE}, {100, -2000, TARSEL_STEP_REVERSE | TARSEL_STEP_LAST}});
    seq.start(TARSEL_MOTOR_ON | TARSEL_MOTOR_REVERSE);
    EXPECT_TRUE(tarsel().motorReverse());
    ms(100);
    EXPECT_EQ(seq.position(), -500); // 5000 steps/s for 100 ms
    ms(1000);
    EXPECT_EQ(seq.position(), -2000);
    EXPECT_FALSE(tarsel().sequenceRunning());
    EXPECT_EQ(tarsel().motorSpeed(), 0.0);
    EXPECT_EQ(seq.status(), 0); // on, but standing at the last step

    // A new start runs the table again; a target already passed in the
    // direction of travel ends its step at once.
    seq.load({{100, 5000, 0}, {50, -100, 0}});
    seq.start(TARSEL_MOTOR_ON);
    ms(100);
    EXPECT_EQ(seq.position(), 1000);
    ms(400);
    EXPECT_EQ(seq.position(), 5000);
    ms(100);
    EXPECT_EQ(seq.position(), 7000); // step 1 passed at once: free run at 20000 steps/s
}

TEST_F(SimTarselMotionTest, ClearingTheSequenceBitKeepsTheSpeedAndAStartWithoutSequenceUsesTheIndexedStep)
{
    seq.load({{500, 100000, 0}, {100, 200000, 0}});
    seq.start(TARSEL_MOTOR_ON);
    ms(1000);
    EXPECT_EQ(seq.position(), 2000);
    seq.sequence(0);
    EXPECT_FALSE(tarsel().sequenceRunning());
    ms(1000);
    EXPECT_EQ(seq.position(), 4000); // free run at step 0's speed
    seq.mode(0);
    ms(1000);
    EXPECT_EQ(seq.position(), 4000);

    // A fresh board: motor on without any sequence runs at the speed of the
    // step the index register names.
    restartBoard();
    board->useManualClock(true);
    Sequencer again;
    again.load({{250, 10, 0}, {125, 20, 0}});
    ASSERT_EQ(again.fpga.writeb(TARSEL_FPGA_STEP_INDEX, 1, "test", 1), 0);
    again.mode(TARSEL_MOTOR_ON | 0x78);
    ms(1000);
    EXPECT_EQ(again.position(), 8000);
    EXPECT_EQ(again.status(), TARSEL_MOTOR_STATUS_MOVING);
}

TEST_F(SimTarselMotionTest, ADriveFaultHoldsTheMotorAndShowsInTheStatus)
{
    seq.load({{100, 1000000, 0}});
    seq.start(TARSEL_MOTOR_ON);
    ms(100);
    tarsel().setDriveFault(true);
    EXPECT_EQ(seq.status() & TARSEL_MOTOR_STATUS_DRIVE_FAULT, TARSEL_MOTOR_STATUS_DRIVE_FAULT);
    ms(500);
    EXPECT_EQ(seq.position(), 1000);
    tarsel().setDriveFault(false);
    EXPECT_EQ(seq.status(), TARSEL_SEQUENCE_RUN | TARSEL_MOTOR_STATUS_MOVING);
    ms(100);
    EXPECT_EQ(seq.position(), 2000);
}

TEST_F(SimTarselMotionTest, PositionReadsFailAsTheTestSays)
{
    seq.writeLong(TARSEL_FPGA_MOTOR_POSITION, 1234);
    tarsel().setPositionReadFault(true, 1, 2);
    const long expected[] = {1234, -11, -11, 1234, 1234};
    for (long e : expected)
        EXPECT_EQ(seq.position(), e);
    // Other registers of the FPGA answer on.
    tarsel().setPositionReadFault(true);
    EXPECT_GE(seq.status(), 0);
    EXPECT_GE(seq.barriers(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seq.position(), -11);
    tarsel().setPositionReadFault(false);
    EXPECT_EQ(seq.position(), 1234);
}

TEST_F(SimTarselMotionTest, APlateBlocksItsBarriersUntilTheTransportHasCarriedItThrough)
{
    tarsel().setSlotBarrier(3, true); // set by the test, stays
    tarsel().putPlate(1, 0x03, 3000);
    tarsel().putPlate(2, 0, 5000);
    tarsel().leavePlate(0);
    tarsel().putPlate(4, 0x07); // no such entry
    EXPECT_EQ(seq.barriers(), 0x08 | 0x02 | 0x30 | 0x04 | 0x01);
    EXPECT_EQ(tarsel().platesInEntry(1), 1);
    ms(1000);
    EXPECT_EQ(seq.barriers(), 0x3F); // nothing moves without the motor

    seq.load({{100, 100000, 0}}); // 10000 steps/s
    seq.start(TARSEL_MOTOR_ON);
    ms(200);
    EXPECT_DOUBLE_EQ(tarsel().plateTravel(1), 2000.0);
    EXPECT_EQ(seq.barriers(), 0x3F);
    ms(100); // 3000 steps: the plate of entry 1 has passed
    EXPECT_EQ(seq.barriers(), 0x08 | 0x04 | 0x01);
    EXPECT_EQ(tarsel().platesThrough(1), 1u);
    EXPECT_EQ(tarsel().platesInEntry(1), 0);
    ms(200);
    EXPECT_EQ(seq.barriers(), 0x08 | 0x01); // the lying plate stays
    EXPECT_EQ(tarsel().platesThrough(2), 1u);
    EXPECT_EQ(tarsel().platesThrough(0), 0u);
    EXPECT_EQ(tarsel().lightBarriers(), 0x09);
    tarsel().removePlates(0);
    EXPECT_EQ(seq.barriers(), 0x08);
    EXPECT_EQ(tarsel().platesThrough(0), 0u);

    // A reverse run carries plates as well.
    seq.mode(TARSEL_MOTOR_ON | TARSEL_MOTOR_REVERSE);
    tarsel().putPlate(0);
    ms(1999);
    EXPECT_EQ(seq.barriers(), 0x09);
    ms(1);
    EXPECT_EQ(seq.barriers(), 0x08);
    EXPECT_EQ(tarsel().platesThrough(0), 1u);
}

// The simulated user's plate that the scan does not take goes out again
// after a while, and a Kanvo plate across the two middle entries (both size
// barriers) goes in; the next plates are Kanvo plates.
TEST_F(SimTarselMotionTest, APlateTheScanDoesNotTakeIsSwappedForAKanvoPlate)
{
    board->setHighVoltageSlew(0);
    board->setHighVoltageSetpoint(800);
    board->setHighVoltageEnabled(true);
    tarsel().setPlateScript({0}, 2, 100, 3000);
    EXPECT_EQ(seq.barriers(), 0); // the user sees the scanner ready
    ms(100);
    EXPECT_EQ(seq.barriers(), 0x01);
    ms(SimTarselBoard::kTakeBackMs - 1);
    EXPECT_EQ(seq.barriers(), 0x01);
    ms(1);
    EXPECT_EQ(seq.barriers(), 0x02 | 0x04 | 0x30);
    EXPECT_EQ(tarsel().scriptPlatesPut(), 1u);

    // Taken: carried through, and the next plate of the script is a Kanvo
    // plate at once.
    seq.load({{100, 100000, 0}}); // 10000 steps/s
    seq.start(TARSEL_MOTOR_ON);
    ms(300);
    EXPECT_EQ(seq.barriers(), 0);
    EXPECT_EQ(tarsel().platesThrough(1), 1u);
    seq.mode(0);
    EXPECT_EQ(seq.barriers(), 0);
    ms(100);
    EXPECT_EQ(seq.barriers(), 0x02 | 0x04 | 0x30);
    EXPECT_EQ(tarsel().scriptPlatesPut(), 2u);
}

// The plates' faces carry the phantom when the board is told so, scaled to
// the plate's length; the gradient otherwise.
TEST_F(SimTarselMotionTest, APlateFaceShowsThePhantomWhenTold)
{
    tarsel().setScanGeometry(1e-6, 0.02);
    tarsel().putPlate(2, 0, 5000);
    seq.load({{100, 1000000, 0}});
    seq.start(TARSEL_MOTOR_ON);
    tarsel().setPlateContent(SimPlateContent::Phantom);
    std::vector<SimScanLinePlate> under;
    ms(2100);
    tarsel().scanLinePlates(under);
    ASSERT_EQ(under.size(), 1u);
    ASSERT_TRUE(under[0].value);
    EXPECT_EQ(under[0].value(0.01, 0.001), simPhantomValue(0.01, 0.001, SimTarselBoard::kPlateWidth, 0.005));
    tarsel().setPlateContent(SimPlateContent::Gradient);
    tarsel().scanLinePlates(under);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0].value(0.01, 0.001), simDefaultPlateValue(0.01, 0.001));
}

// Past its barrier a plate moves on to the scan line and lies under it, in
// the stretch of its entry, for its length; then it has left the scanner.
TEST_F(SimTarselMotionTest, APlatePassesTheScanLineAsTheMotorStepsCarryIt)
{
    tarsel().setScanGeometry(1e-6, 0.02); // the line 20000 steps behind the barrier
    tarsel().putPlate(2, 0, 5000);        // 5 mm long
    seq.load({{100, 1000000, 0}});        // 10000 steps/s
    seq.start(TARSEL_MOTOR_ON);
    std::vector<SimScanLinePlate> under;
    ms(1999);
    tarsel().scanLinePlates(under);
    EXPECT_TRUE(under.empty()) << "not yet at the scan line";
    EXPECT_EQ(tarsel().platesThrough(2), 1u);
    EXPECT_EQ(seq.barriers(), 0);
    ms(101); // 21000 steps: 1 mm of the plate under the line
    tarsel().scanLinePlates(under);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_NEAR(under[0].y, 0.001, 1e-6);
    EXPECT_DOUBLE_EQ(under[0].leftDeg, SimTarselBoard::entryLeftDeg(2));
    EXPECT_DOUBLE_EQ(under[0].width, SimTarselBoard::kPlateWidth);
    EXPECT_EQ(under[0].value(0.01, 0.001), simDefaultPlateValue(0.01, 0.001));
    EXPECT_LT(SimTarselBoard::entryLeftDeg(1), SimTarselBoard::entryLeftDeg(2));
    ms(401); // 25010 steps: its back edge has passed
    tarsel().scanLinePlates(under);
    EXPECT_TRUE(under.empty());
    // The scan waits for the next plate: none is left inside.
    EXPECT_EQ(tarsel().platesInEntry(2), 0);
}

// A line the pixel stream makes late (its thread had no turn while the
// transport ran on) sees the plate where it lay at the line's time, even
// once the plate has left the scanner.
TEST_F(SimTarselMotionTest, ALateLineSeesThePlateWhereItLayAtTheLinesTime)
{
    tarsel().setScanGeometry(1e-6, 0.02);
    tarsel().putPlate(2, 0, 5000);
    seq.load({{100, 1000000, 0}}); // 10000 steps/s
    seq.start(TARSEL_MOTOR_ON);
    std::vector<SimScanLinePlate> under;
    ms(2000); // the front edge at the line
    tarsel().scanLinePlates(under);
    const uint64_t t0 = board->nowMs();
    ms(400);
    EXPECT_EQ(seq.barriers(), 0); // the controller reads on meanwhile
    ms(400);
    tarsel().scanLinePlates(under);
    ASSERT_TRUE(under.empty()) << "the plate has gone by now";
    const struct {
        uint64_t at;
        double y; // < 0: no plate under the line
    } cases[] = {{t0 + 100, 0.001}, {t0 + 399, 0.00399}, {t0 + 450, 0.0045}, {t0 + 510, -1}, {t0 + 800, -1}};
    for (const auto &c : cases) {
        tarsel().scanLinePlatesAt(under, c.at);
        if (c.y < 0) {
            EXPECT_TRUE(under.empty()) << c.at - t0;
            continue;
        }
        ASSERT_EQ(under.size(), 1u) << c.at - t0;
        EXPECT_NEAR(under[0].y, c.y, 1e-6) << c.at - t0;
        EXPECT_DOUBLE_EQ(under[0].leftDeg, SimTarselBoard::entryLeftDeg(2));
    }
    // While the motor stands the plates stay where it left them.
    tarsel().putPlate(1, 0, 5000);
    seq.mode(0);
    ms(300);
    tarsel().scanLinePlatesAt(under, board->nowMs() - 100);
    EXPECT_TRUE(under.empty());
}

TEST_F(SimTarselMotionTest, ThePolygonReachesItsSpeedAfterTheDelayOrNever)
{
    PentaPrismaView polygon;
    board->setPolygonRamp(100); // the ramp alone would take 40 s
    tarsel().setPolygonReachDelay(1500);
    ASSERT_EQ(polygon.setRpm(1, 4000), 0);
    ms(1499);
    EXPECT_EQ(polygon.isRpmReached(), 0);
    ms(1);
    EXPECT_EQ(polygon.isRpmReached(), 1);
    // A new speed starts the delay again; the motor off never reaches.
    ASSERT_EQ(polygon.setRpm(1, 5000), 0);
    EXPECT_EQ(polygon.isRpmReached(), 0);
    ms(1500);
    EXPECT_EQ(polygon.isRpmReached(), 1);
    ASSERT_EQ(polygon.setRpm(0, 0), 0);
    ms(5000);
    EXPECT_EQ(polygon.isRpmReached(), 0);

    tarsel().setPolygonReachDelay(SimTarselBoard::kPolygonNever);
    ASSERT_EQ(polygon.setRpm(1, 4000), 0);
    ms(100000);
    EXPECT_EQ(polygon.isRpmReached(), 0);
    EXPECT_TRUE(board->polygonReached()); // the motor itself is at speed
    tarsel().usePolygonRamp();
    EXPECT_EQ(polygon.isRpmReached(), 1);
}
