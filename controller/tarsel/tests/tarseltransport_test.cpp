/*
 * Checks the transport's motor control against a simulated board: speeds turned into step
 * dividers, ramps and motion sequences, slots that share one motor, start conditions, faults and
 * maintenance warnings. Each test calls the transport directly, lets the state machine advance
 * with tick() and compares the transport's own view with the simulated motor, the log or the
 * stored counters. The fixture leaves the transport in IDLE with a known distance and speed, so a
 * test needs only start() and ticks to reach RUN. Many expected values are whole motor steps of
 * 5.815e-07 m or dividers of 1,000,000 steps/s, so a change of rounding shows up here.
 */
#include "tarselmodel.h"

#include "i2cdevices.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row of a motion sequence as the transport stores it: the divider sets the speed (1,000,000 /
// divider steps/s), the target is a signed position in motor steps, and bit 0x80 of the action
// marks the last step.
struct ExpectedStep {
    uint16_t divider;
    int32_t target;
    uint8_t action;
};

} // namespace

// The transport on its own with the inputs and the counters.
class TarselTransportTest : public TarselModelTest {
protected:
    void SetUp() override
    {
        TarselModelTest::SetUp();
        st->execute();
        st->execute();
        transport->setDistance(kDistance);
        transport->setSpeed(kSpeed);
        // The pool has to be filled before the tick below, which takes the transport from INIT to
        // IDLE. A failed assertion here ends SetUp and GoogleTest then skips the test body.
        pool = {st.get(), io.get(), transport.get()};
        tick(); // INIT
        ASSERT_EQ(transport->getState(), TarselTransport::IDLE);
    }
    void expectSteps(const std::vector<ExpectedStep> &expected, const char *what)
    {
        // The count is asserted first so that the loop never asks for a step beyond the sequence.
        // A failure leaves only this helper; the calling test goes on with its next case.
        ASSERT_EQ(transport->stepCount(), static_cast<int>(expected.size())) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            const TarselTransport::Step s = transport->step(static_cast<int>(i));
            EXPECT_EQ(s.divider, expected[i].divider) << what << " step " << i;
            EXPECT_EQ(s.target, expected[i].target) << what << " step " << i;
            EXPECT_EQ(s.action, expected[i].action) << what << " step " << i;
        }
    }
    // Counts matches in the whole log text. The search resumes one character after each hit, so
    // overlapping matches would count too. Callers compare the number before and after a call,
    // because the log keeps the lines of earlier cases.
    size_t occurrences(const std::string &part) const
    {
        const std::string text = logText();
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    int speedIs()
    {
        int v = 0;
        transport->getProperty("Speed", &v);
        return v;
    }
};

TEST_F(TarselTransportTest, SetSpeedGivesTheDividerAndTheStoredSpeed)
{
    // The divider is 1,000,000 / speed rounded to a whole number, and the stored speed is
    // calculated back from it: 3000 gives 333.33, so 333, and getSpeed() returns 3003.003. The
    // default 5761 gives 173.58, so 174. In the rows with motorOff the stored value is not
    // compared, as the speed set before stays.
    struct Case {
        double speed;
        unsigned divider;
        double stored;
        bool reverse;
        bool motorOff;
        bool rangeLogged;
    } cases[] = {
        {3000, 333, 1000000.0 / 333, false, false, false},
        {-3000, 333, -1000000.0 / 333, true, false, false},
        {50000, 174, 1000000.0 / 174, false, false, true},  // default 5761
        {-50000, 174, -1000000.0 / 174, true, false, true}, // out of range in reverse as well
        {40000, 25, 40000, false, false, false},
        // Slow speeds are held at the largest divider instead of wrapping.
        {10, 65535, 1000000.0 / 65535, false, false, false},
        {0.1, 65535, 1000000.0 / 65535, false, false, false},
        // Below 0.1 steps/s the motor goes off; the speed stays.
        {0.05, 0, 1000000.0 / 65535, false, true, false},
        {-0.05, 0, 1000000.0 / 65535, true, true, false},
    };
    for (const Case &c : cases) {
        // Puts each case on the same footing: divider 200, exactly 5000 steps/s, forward. The
        // motor-off rows rely on it, since they expect getSpeed() to return this 5000 still.
        ASSERT_EQ(transport->setSpeed(5000), 0);
        const size_t before = occurrences("out of range");
        ASSERT_EQ(transport->setSpeed(c.speed), 0) << c.speed;
        EXPECT_EQ(transport->speedDivider(), c.divider) << c.speed;
        EXPECT_NEAR(transport->getSpeed(), c.motorOff ? 5000.0 : c.stored, 1e-9) << c.speed;
        EXPECT_EQ((transport->modeByte() & TARSEL_MOTOR_REVERSE) != 0, c.reverse) << c.speed;
        EXPECT_EQ(occurrences("out of range"), before + (c.rangeLogged ? 1 : 0)) << c.speed;
        if (c.rangeLogged) {
            char line[96];
            std::snprintf(line, sizeof line, "setSpeed Speed (%.2lf) out of range. Set to default speed (5761.00)",
                          c.speed);
            EXPECT_TRUE(logged(line)) << line;
        }
    }
    // Below 0.1 the motor-on bit of the mode byte goes.
    transport->setSpeed(5000);
    transport->start(0);
    tick();
    ASSERT_EQ(transport->modeByte() & TARSEL_MOTOR_ON, TARSEL_MOTOR_ON);
    transport->setSpeed(0.05);
    EXPECT_EQ(transport->modeByte() & TARSEL_MOTOR_ON, 0);
    EXPECT_DOUBLE_EQ(transport->getSpeed(), 5000);
    transport->halt();
    // The record: set speed, 90/110 % limits, 99/101 % warnings, the lower
    // one the lower number also in reverse.
    transport->setSpeed(-3000);
    // Held by reference, so the checks after setSpeed(3000) read the updated record. The limits
    // derive from the stored speed and lose their fraction towards zero: -3003.003 * 0.9 = -2702.7
    // becomes -2702, and * 1.1 = -3303.3 becomes -3303.
    const PropInfo &r = transport->speedRecord();
    EXPECT_EQ(r.set, -3003);
    EXPECT_EQ(r.limitlo, -3303);
    EXPECT_EQ(r.limithi, -2702);
    EXPECT_EQ(r.warnlo, -3033);
    EXPECT_EQ(r.warnhi, -2972);
    transport->setSpeed(3000);
    EXPECT_EQ(r.limitlo, 2702);
    EXPECT_EQ(r.limithi, 3303);
    EXPECT_EQ(r.warnlo, 2972);
    EXPECT_EQ(r.warnhi, 3033);
    // Through the property: the speed setter.
    const int i = transport->getPropNameIdx("Speed");
    ASSERT_GE(i, 0);
    ASSERT_EQ(transport->setProperty(i, 4000), 0);
    EXPECT_DOUBLE_EQ(transport->getSpeed(), 4000);
}

TEST_F(TarselTransportTest, RampsOnTheSpeedsMagnitudeInUpToFiveSteps)
{
    // Positions in motor steps of 5.815e-07 m, dS = 0.0006 m.
    const double dS = 0.0006;
    // The speed changes in five equal parts, and the distance of each step grows with its speed.
    // From 0 to 20000 the speeds are 4000, 8000 and so on up to 20000, and the steps end at 0.1,
    // 0.3, 0.6, 1.0 and 1.5 times dS. With dS = 1031.8 motor steps that gives 103, 309, 619, 1031
    // and 1547, fractions cut off. The divider is rounded instead: 62.5 becomes 63.
    struct Case {
        const char *what;
        double vStart, vEnd, startPos;
        int last, reverse;
        std::vector<ExpectedStep> steps;
    } cases[] = {
        {"from standstill",
         0,
         20000,
         0,
         0,
         0,
         {{250, 103, 0}, {125, 309, 0}, {83, 619, 0}, {63, 1031, 0}, {50, 1547, 0}}},
        {"last step marked",
         0,
         20000,
         0,
         1,
         0,
         {{250, 103, 0}, {125, 309, 0}, {83, 619, 0}, {63, 1031, 0}, {50, 1547, 0x80}}},
        {"reverse", 0, 20000, 0, 0, 1, {{250, -103, 1}, {125, -309, 1}, {83, -619, 1}, {63, -1031, 1}, {50, -1547, 1}}},
        {"negative end speed ramps on its magnitude",
         0,
         -20000,
         0,
         0,
         1,
         {{250, -103, 1}, {125, -309, 1}, {83, -619, 1}, {63, -1031, 1}, {50, -1547, 1}}},
        {"constant speed: one step", 3000, 3000, 0.001, 1, 0, {{333, 2751, 0x80}}},
        {"equal dividers: the intermediate steps are left out",
         20000,
         20010,
         0,
         0,
         0,
         {{50, 1031917, 0}, {50, 5160619, 0}}},
        // The fifth step (speed 0) lies where the fourth does: left out.
        {"down to standstill", 20000, 0, 0, 0, 0, {{63, 412, 0}, {83, 722, 0}, {125, 928, 0}, {250, 1031, 0}}},
    };
    for (const Case &c : cases) {
        // Starts the table afresh; without it the steps of the previous case would still count and
        // the sizes would not match.
        transport->SetNextSeqNo(0);
        ASSERT_EQ(transport->CalcRampe(dS, c.vStart, c.vEnd, c.startPos, c.last, c.reverse), 0) << c.what;
        expectSteps(c.steps, c.what);
    }
}

TEST_F(TarselTransportTest, AStepAtTheSamePositionIsSkippedUnlessItIsTheLast)
{
    // 0.001 m is 1719.7 motor steps, stored as 1719. The second call has the same target and is
    // dropped, although its divider differs (500 instead of 250). With the last flag set, the step
    // overwrites the one already there, since the end mark must not get lost: the action 0x04
    // becomes 0x84 and the count stays 1.
    transport->SetNextSeqNo(0);
    transport->addSequenceStep(0.001, 4000, 0x06, 0);
    transport->addSequenceStep(0.001, 2000, 0x06, 0);
    EXPECT_TRUE(logged("skipping step at POS=1719 (DIV=01F4, AKTION=06), same position as before"));
    expectSteps({{250, 1719, 0x06}}, "skipped");
    transport->addSequenceStep(0.001, 2000, 0x04, 1);
    expectSteps({{500, 1719, 0x84}}, "replaced by the last");
    transport->addSequenceStep(0.002, 0, 0x04, 0);
    expectSteps({{500, 1719, 0x84}, {65535, 3439, 0x04}}, "speed 0 at the largest divider");
}

TEST_F(TarselTransportTest, TheSequenceOfAStartIsWrittenToTheBoard)
{
    // Both cases share the ramp positions and differ in the dividers: 20000 steps/s ends at 50,
    // 5000 at 200. The ramp targets are negative in reverse. The mode bytes 0x59 and 0x5D differ
    // only in the reverse bit, 0x04. The target 34393 is 0.02 m in motor steps.
    struct Case {
        const char *what;
        double speed;
        int reverse;
        uint8_t mode;
        std::vector<ExpectedStep> steps;
    } cases[] = {
        {"fast, forward",
         20000,
         0,
         0x59,
         {{250, 103, 6}, {125, 309, 6}, {83, 619, 6}, {63, 1031, 6}, {50, 1547, 6}, {50, 34393, 6}, {50, 0, 6}}},
        {"slow, reverse",
         5000,
         1,
         0x5D,
         {{1000, -103, 7},
          {500, -309, 7},
          {333, -619, 7},
          {250, -1031, 7},
          {200, -1547, 7},
          {200, 34393, 5},
          {200, 0, 5}}},
    };
    for (const Case &c : cases) {
        // The case before leaves the transport in RUN, so it has to be halted before the next
        // speed, direction and start can take effect from standstill.
        transport->halt();
        transport->setSpeed(c.speed);
        transport->prepare(0, c.reverse, 0);
        board->clearJournal();
        ASSERT_EQ(transport->start(0), 0);
        tick();
        ASSERT_EQ(transport->getState(), TarselTransport::RUN) << c.what;
        // The module's count went back to 0 with the start; its table and
        // the board's hold the sequence.
        EXPECT_EQ(transport->stepCount(), 0);
        ASSERT_EQ(tarsel().motionStepCount(), static_cast<int>(c.steps.size())) << c.what;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const SimMotionStep s = tarsel().motionStep(static_cast<int>(i));
            EXPECT_EQ(s.divider, c.steps[i].divider) << c.what << " " << i;
            EXPECT_EQ(s.target, c.steps[i].target) << c.what << " " << i;
            EXPECT_EQ(s.action, c.steps[i].action) << c.what << " " << i;
            // The steps stay readable through step() although stepCount() is 0 again: the start
            // resets only the count, not the table contents.
            EXPECT_EQ(transport->step(static_cast<int>(i)).target, c.steps[i].target) << c.what << " " << i;
        }
        EXPECT_EQ(transport->modeByte(), c.mode) << c.what;
        EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, TARSEL_FPGA_MOTOR_MODE), c.mode) << c.what;
        EXPECT_EQ(transport->sequenceModeByte(), TARSEL_SEQUENCE_RUN) << c.what;
        EXPECT_TRUE(tarsel().motorOn()) << c.what;
        EXPECT_EQ(tarsel().motorReverse(), c.reverse == 1) << c.what;
        // Logged before the motor-on bit is set.
        EXPECT_TRUE(
            logged("Start Transport MotorMode:0x" + std::string(c.mode == 0x59 ? "58" : "5C") + ", SeqMode:0x80"))
            << c.what;
    }
}

TEST_F(TarselTransportTest, ARunFollowsThePositionAndEndsARunLengthAfterTheLastSlotLetGo)
{
    ASSERT_EQ(transport->start(0), 0);
    EXPECT_EQ(transport->runLength(), kRunLength);
    EXPECT_EQ(transport->isRunning(0), 1);
    // start() only books the slot, so isRunning(0) is 1 at once, while isBusy() waits for the tick
    // that enters RUN. isBusy() answers for the transport as a whole: slot 3 was never started and
    // still reads 1 after that tick.
    EXPECT_EQ(transport->isBusy(3), 0);
    tick();
    EXPECT_EQ(transport->isBusy(3), 1);
    tick(50); // 0.5 s, past the ramp
    // Read every tenth tick: at most 11 ticks behind.
    EXPECT_NEAR(transport->getPos(), tarsel().motorPosition(), kSpeed * 0.11);
    EXPECT_NEAR(speedIs(), kSpeed, 10);
    int mm = 0;
    ASSERT_EQ(transport->getProperty("Distance", &mm), 0);
    EXPECT_EQ(mm, static_cast<int>(transport->getPos() * 5.815e-07 * 1000));

    // A second slot takes it, both let go; the transport stops a run length
    // after the later stop.
    ASSERT_EQ(transport->start(2), 0);
    tick(10);
    ASSERT_EQ(transport->stop(0), 0);
    tick(30);
    ASSERT_EQ(transport->stop(2), 0);
    // Saved before the transport comes to rest, because the distance check at the end needs the
    // position at which the later slot let go.
    const int lastStop = transport->stopPosition(2);
    EXPECT_EQ(transport->slotState(2), TarselTransport::SLOT_STOP_REQUESTED);
    const int ticks = tickUntil([&] { return transport->getState() == TarselTransport::IDLE; }, 500);
    ASSERT_GT(ticks, 0);
    // 0.86 s of run length from the stop position, which was read up to 10
    // ticks before the stop; polled every 11 ticks.
    EXPECT_GE(ticks, 76);
    EXPECT_LE(ticks, 98);
    EXPECT_FALSE(tarsel().motorOn());
    EXPECT_EQ(tarsel().motorPosition(), 0);
    EXPECT_EQ(transport->getPos(), 0);
    EXPECT_EQ(transport->runningMask(), 0u);
    EXPECT_GT(lastStop, 0);
    // The distance run, in millimetres.
    EXPECT_NEAR(static_cast<double>(counter(STAT_TRANSPORT_RUN)), (lastStop + kRunLength) * 5.815e-07 * 1000, 2);
    EXPECT_TRUE(logged("slot 2 stop pos="));
}

// A new start() during the run-out turns the pending stop back into a running slot. The restart
// comes 20 ticks after the stop, well within the 86 ticks of the run length, and the motor keeps
// turning on the old sequence: the step index register is not written again.
TEST_F(TarselTransportTest, ASlotThatStartsAgainWhileItsStopIsPendingKeepsTheTransport)
{
    transport->start(1);
    tick(40);
    transport->stop(1);
    tick(20);
    board->clearJournal();
    ASSERT_EQ(transport->start(1), 0);
    EXPECT_EQ(transport->slotState(1), TarselTransport::SLOT_RUNNING);
    tick(300); // far past the run length after the stop
    EXPECT_EQ(transport->getState(), TarselTransport::RUN);
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusWrite, TARSEL_FPGA_STEP_INDEX), 0u); // no new sequence
    EXPECT_TRUE(tarsel().motorOn());
    transport->stop(1);
    EXPECT_GT(tickUntil([&] { return !transport->isBusy(1); }, 200), 0);
}

// Slots are numbered 0 to 5. Any index tried outside that range returns -11 from start() and
// stop() and leaves the running mask at 0, so the following ticks find no reason to leave IDLE.
TEST_F(TarselTransportTest, BadSlotIndicesChangeNothing)
{
    EXPECT_EQ(transport->start(6), -11);
    EXPECT_EQ(transport->start(-1), -11);
    EXPECT_EQ(transport->stop(-1), -11);
    EXPECT_EQ(transport->stop(6), -11);
    EXPECT_EQ(transport->isRunning(6), 0);
    EXPECT_EQ(transport->runningMask(), 0u);
    tick(5);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    // A stop while the transport stands lets the slot go at once.
    transport->start(5);
    transport->stop(5);
    EXPECT_EQ(transport->runningMask(), 0u);
    tick(5);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
}

TEST_F(TarselTransportTest, StartConditionsOnTheLightBarriers)
{
    // Barrier byte: slot barriers in bits 0..3, size barriers in 4..6.
    struct Case {
        // Condition 0 wants at least one slot barrier covered and bits 4 and 5 free; bit 6 does
        // not matter, so 0x41 complies and 0x11 does not. Condition 1 wants all bits of 0x36: 0x76
        // complies, 0x32 lacks 0x04, 0x16 lacks 0x20. Condition 10 ignores the barriers.
        int condition;
        uint8_t barriers;
        int complied;
    } cases[] = {
        {0, 0x00, 0}, {0, 0x01, 1}, {0, 0x08, 1}, {0, 0x41, 1},  {0, 0x11, 0},  {0, 0x21, 0},
        {0, 0x30, 0}, {1, 0x36, 1}, {1, 0x76, 1}, {1, 0x32, 0},  {1, 0x16, 0},  {1, 0x26, 0},
        {1, 0x06, 0}, {2, 0x36, 1}, {2, 0x39, 0}, {10, 0x00, 1}, {10, 0x7F, 1},
    };
    for (const Case &c : cases) {
        tarsel().setLightBarriers(c.barriers);
        pass(10);
        // conditionsComplied() works on the inputs as last read, so the simulated barriers have to
        // pass through io before the check. The cast in the message below prints the byte as a
        // number, not as a character.
        io->execute();
        transport->setStartCondition(static_cast<TRANSPORT_CONDITIONS>(c.condition));
        EXPECT_EQ(transport->conditionsComplied(), c.complied) << c.condition << " " << int(c.barriers);
    }
}

TEST_F(TarselTransportTest, ConditionZeroWaitsMoreThanAHundredTicksAndConditionTenNone)
{
    transport->setStartCondition(TRANSPORT_CONDITION_0);
    transport->start(0);
    tick(50);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    EXPECT_EQ(transport->startCount(), 0); // nothing at the barriers
    tarsel().setSlotBarrier(0, true);
    const int first = tickUntil([&] { return transport->startCount() > 0; }, 20);
    ASSERT_GT(first, 0); // once the inputs are read
    // The tick that ended the wait above already counted as the first with the condition met, so
    // 100 more make 101. The count returns to 0 when the transport starts.
    const int ticks = tickUntil([&] { return transport->isBusy(0) != 0; }, 300);
    EXPECT_EQ(ticks, 100); // the 101st tick with the condition met starts
    EXPECT_EQ(transport->startCount(), 0);
    transport->halt();

    // Condition 10: the first IDLE tick with a slot holding the transport.
    tarsel().setSlotBarrier(0, false);
    transport->setStartCondition(TRANSPORT_CONDITION_10);
    transport->start(3);
    tick();
    EXPECT_EQ(transport->isBusy(0), 1);
    transport->halt();
    // Condition 1 waits until the plate covers the size and middle barriers.
    transport->setStartCondition(TRANSPORT_CONDITION_1);
    transport->start(1);
    tick(30);
    EXPECT_EQ(transport->isBusy(0), 0);
    tarsel().setLightBarriers(0x36);
    // Eleven ticks leave time to read the inputs but none for a wait of a hundred ticks as under
    // condition 0.
    EXPECT_GT(tickUntil([&] { return transport->isBusy(0) != 0; }, 11), 0);
}

// The start condition matters during the run too: under condition 0 a covered size barrier clears
// the run bit of the sequence mode byte, while the motor mode keeps its bits and the motor turns
// on.
TEST_F(TarselTransportTest, ASizeBarrierStopsTheSequenceUnderConditionZero)
{
    transport->setStartCondition(TRANSPORT_CONDITION_0);
    tarsel().setSlotBarrier(0, true);
    transport->start(0);
    ASSERT_GT(tickUntil([&] { return transport->isBusy(0) != 0; }, 200), 0);
    tick(20);
    EXPECT_TRUE(tarsel().sequenceRunning());
    tarsel().setSizeBarrier(1, true);
    EXPECT_GT(tickUntil([&] { return !tarsel().sequenceRunning(); }, 30), 0);
    EXPECT_EQ(transport->sequenceModeByte() & TARSEL_SEQUENCE_RUN, 0);
    EXPECT_TRUE(tarsel().motorOn()); // the motor runs on
    EXPECT_EQ(transport->modeByte() & 0x18, 0x18);
}

TEST_F(TarselTransportTest, AReverseRunReadsANegativeSpeedAndCountsItsDistance)
{
    transport->prepare(0, 1, 0);
    transport->start(0);
    tick(60);
    EXPECT_LT(tarsel().motorPosition(), -5000);
    EXPECT_NEAR(speedIs(), -kSpeed, 10); // not a huge unsigned number
    transport->stop(0);
    const int stopAt = transport->stopPosition(0);
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0);
    // The stop position is negative in reverse, so its sign is turned before the run length is
    // added: the distance counter grows in either direction. The reverse flag falls back to 0 once
    // the run has ended.
    EXPECT_NEAR(static_cast<double>(counter(STAT_TRANSPORT_RUN)), (-stopAt + kRunLength) * 5.815e-07 * 1000, 2);
    EXPECT_EQ(transport->isReverse(), 0);
}

TEST_F(TarselTransportTest, HaltStopsEverythingAtOnce)
{
    transport->start(0);
    transport->start(4);
    tick(40);
    // Taken before halt(), which sets the position to 0. The counter must hold exactly this
    // distance in whole millimetres, without a run length, since halt() does not let the plate run
    // out.
    const int position = transport->getPos();
    ASSERT_GT(position, 0);
    ASSERT_NE(transport->speedRecord().is, 0);
    ASSERT_EQ(transport->halt(), 0);
    // The measured speed of the standing motor: 0, not the last reading.
    EXPECT_EQ(transport->speedRecord().is, 0);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    EXPECT_EQ(transport->runningMask(), 0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(transport->slotState(i), TarselTransport::SLOT_HALTED) << i;
    EXPECT_FALSE(tarsel().motorOn());
    EXPECT_FALSE(tarsel().sequenceRunning());
    EXPECT_EQ(tarsel().motorPosition(), 0);
    EXPECT_EQ(transport->getPos(), 0);
    EXPECT_EQ(counter(STAT_TRANSPORT_RUN), static_cast<unsigned long>(position * 5.815e-07 * 1000));
    tick(20);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    // A halted slot takes the transport again with start.
    transport->start(0);
    tick();
    EXPECT_EQ(transport->isBusy(0), 1);
}

TEST_F(TarselTransportTest, ADriveFaultAtStartIsErrorMinus1120UntilHalt)
{
    tarsel().setDriveFault(true);
    // Init() returns to the INIT state, where the next tick checks the drive. The error then holds
    // against start() and recover(); only halt() with the fault gone makes the transport usable
    // again.
    transport->Init();
    tick();
    EXPECT_EQ(transport->getState(), TarselTransport::ERROR);
    EXPECT_EQ(transport->hasError(), -1120);
    EXPECT_EQ(counter(STAT_ERROR_TRANSPORT_TIMEOUT), 1u);
    uint32_t stored = 0;
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_TRANSPORT_TIMEOUT, &stored)); // backed up at once
    EXPECT_EQ(stored, 1u);
    transport->start(0);
    tick(20);
    EXPECT_EQ(transport->getState(), TarselTransport::ERROR);
    EXPECT_FALSE(tarsel().motorOn());
    transport->recover(); // clears the code only
    EXPECT_EQ(transport->getState(), TarselTransport::ERROR);
    tarsel().setDriveFault(false);
    transport->halt();
    EXPECT_EQ(transport->hasError(), 0);
    transport->start(0);
    tick();
    EXPECT_EQ(transport->isBusy(0), 1);

    // An unreadable status counts as a drive fault.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer);
    transport->Init();
    tick();
    board->clearFaults();
    EXPECT_EQ(transport->hasError(), -1120);
}

TEST_F(TarselTransportTest, AnUnreadablePositionIsErrorMinus1117AndStopsTheMotor)
{
    transport->start(0);
    tick(30);
    ASSERT_TRUE(tarsel().motorOn());
    tarsel().setPositionReadFault(true, 0, 1);
    // The position is read every tenth tick, so the error has to show within 11. It shares its
    // counter with the drive fault at start but has its own code. The position stays where the
    // motor stopped until halt() resets it to 0.
    ASSERT_GT(tickUntil([&] { return transport->getState() == TarselTransport::ERROR; }, 11), 0);
    EXPECT_EQ(transport->hasError(), -1117);
    EXPECT_EQ(counter(STAT_ERROR_TRANSPORT_TIMEOUT), 1u);
    EXPECT_FALSE(tarsel().motorOn());
    EXPECT_EQ(transport->isBusy(0), 0);
    const int32_t where = tarsel().motorPosition();
    tick(100);
    EXPECT_EQ(tarsel().motorPosition(), where);
    transport->halt();
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    EXPECT_EQ(transport->hasError(), 0);
    EXPECT_EQ(tarsel().motorPosition(), 0);
}

TEST_F(TarselTransportTest, TheMaintenanceDistanceRaisesItsWarning)
{
    // The counter is in millimetres, the maintenance distance in metres: 4,999,999 mm is one short
    // of 5000 m, so no warning. With 4000 m the same counter is above the limit. The warning is
    // set by start() itself, so no tick is needed.
    ASSERT_EQ(st->Memorize(STAT_TRANSPORT_RUN, 4999999), 0);
    transport->start(0);
    EXPECT_EQ(transport->getWarning(), 0);
    transport->halt();
    transport->setMaintenanceTransport(4000);
    int v = 0;
    ASSERT_EQ(transport->getProperty("MaintenanceDistance", &v), 0);
    EXPECT_EQ(v, 4000);
    transport->start(0);
    EXPECT_EQ(transport->getWarning(), -10011);
}

// With 6,000,000 mm run and the service (action 40) at 6,000,000 mm the
// next start warns no more; the warning comes back 5000 m later.
TEST_F(TarselTransportTest, TheMaintenanceWarningCountsFromTheLastService)
{
    ASSERT_EQ(st->Memorize(STAT_TRANSPORT_RUN, 6000000), 0);
    transport->start(0);
    EXPECT_EQ(transport->getWarning(), -10011);
    transport->halt();
    ASSERT_EQ(st->Memorize(STAT_LAST_SERVICE_TRANSPORT_RUN, 6000000), 0);
    transport->start(0);
    EXPECT_EQ(transport->getWarning(), 0) << "the service answered the warning";
    transport->halt();
    // 11,000,000 - 6,000,000 = 5,000,000 mm, exactly the limit of 5000 m: reaching it is enough
    // for the warning.
    ASSERT_EQ(st->Memorize(STAT_TRANSPORT_RUN, 11000000), 0);
    transport->start(0);
    EXPECT_EQ(transport->getWarning(), -10011);
}

TEST_F(TarselTransportTest, StressModeRunsAtOnceWithoutASequence)
{
    // In opmode 11 start() enters RUN itself, without waiting for a tick, and builds no sequence.
    // stop() does not end this run, so the test has to halt the transport before it goes back to
    // opmode 0.
    transport->setOpmode(11);
    transport->setSpeed(5785.788981);
    transport->start(0);
    EXPECT_EQ(transport->getState(), TarselTransport::RUN);
    EXPECT_EQ(transport->modeByte() & 0x7D, 0x79);
    EXPECT_EQ(transport->stepCount(), 0);
    EXPECT_TRUE(tarsel().motorOn());
    // At the programmed speed (the divider of 5785.8 steps/s).
    EXPECT_NEAR(tarsel().motorSpeed(), 1000000.0 / 173, 0.5);
    const int32_t from = tarsel().motorPosition();
    tick(100);
    EXPECT_GT(tarsel().motorPosition(), from);
    transport->stop(0);
    tick(300);
    EXPECT_EQ(transport->getState(), TarselTransport::RUN); // slots are not let go in the stress test
    transport->halt();
    transport->setOpmode(0);
}

TEST_F(TarselTransportTest, InitBringsBackTheValuesOfANewTransport)
{
    // Distance, condition and slot are moved away from their defaults first, so that the checks
    // after Init() prove a reset and not merely untouched values.
    transport->setDistance(0.5);
    transport->setStartCondition(TRANSPORT_CONDITION_1);
    transport->start(1);
    transport->Init();
    EXPECT_EQ(transport->getState(), TarselTransport::INIT);
    EXPECT_DOUBLE_EQ(transport->getDistance(), 0.105);
    EXPECT_DOUBLE_EQ(transport->getMotorFactor(), 5.815e-07);
    EXPECT_DOUBLE_EQ(transport->getDistanceToScan(), 0.03);
    EXPECT_EQ(transport->getMaintenanceTransport(), 5000);
    EXPECT_EQ(transport->getStartCondition(), TRANSPORT_CONDITION_10);
    EXPECT_EQ(transport->runningMask(), 0u);
    EXPECT_EQ(transport->getSpeed(), 0.0);
    const char *names[] = {"opmode", "pos", "Speed", "Distance", "MaintenanceDistance"};
    // Asserted before the loop so that getPropName() is asked only for existing indices. The order
    // of the names counts as well, since properties are set by index.
    ASSERT_EQ(transport->getPropCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(transport->getPropName(i), names[i]);
    EXPECT_STREQ(transport->getStateName(2), "RUN");
    EXPECT_STREQ(transport->getEntityName(), "TRANSPORT");
}
