// The Pemo transport on the simulated board: speed and divider (held within
// the register's range), the ramp, the sequence in the FPGA, run, run-out
// and halt, the counters and the faults.
#include "pemofixture.h"

#include "pemostatistic.h"
#include "pemotransport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PemoTransportTest : public PemoTest {
protected:
    void SetUp() override
    {
        PemoTest::SetUp();
        stat.reset(new PemoStatistic());
        transport.reset(new PemoTransport());
        transport->connect(stat.get());
        run({stat.get(), transport.get()}, 3); // the counters are restored
    }
    void TearDown() override
    {
        transport.reset();
        stat.reset();
        PemoTest::TearDown();
    }
    void step(int ticks) { run({stat.get(), transport.get()}, ticks); }

    std::unique_ptr<PemoStatistic> stat;
    std::unique_ptr<PemoTransport> transport;
};

TEST_F(PemoTransportTest, SpeedGivesTheDividerWithinTheRegistersRange)
{
    struct Case {
        double asked;
        uint16_t divider;
        double speed;
    };
    const Case cases[] = {
        {17000, 59, 16949.15}, {36001, 59, 16949.15}, // out of range: the default speed
        {-1000, 1000, -1000},                         // reverse
        {10, 65535, 15.259},                          // 100000 would wrap to 34464 in 16 bits
        {15, 65535, 15.259},   {16, 62500, 16.0},
    };
    for (const Case &c : cases) {
        PemoTransport t;
        ASSERT_EQ(0, t.setSpeed(c.asked)) << c.asked;
        EXPECT_EQ(c.divider, t.getDivider()) << c.asked;
        EXPECT_NEAR(c.speed, t.getSpeed(), 0.01) << c.asked;
    }
    EXPECT_TRUE(logged("Speed (36001.00) out of range. Set to default speed (17000.00)"));
    EXPECT_EQ(1, PemoTransport::stepDivider(5e6)) << "faster than the FPGA can step: the shortest divider";
    EXPECT_EQ(65535, PemoTransport::stepDivider(0)) << "no speed: the longest, never a division by 0";
    EXPECT_EQ(65535, PemoTransport::stepDivider(std::nan("")));

    // A speed too small to run switches the motor off and keeps the speed.
    ASSERT_EQ(0, transport->setSpeed(17000));
    const PropInfo &p = transport->speedRecord();
    EXPECT_EQ(16949, p.set);
    EXPECT_EQ(16779, p.warnlo);
    EXPECT_EQ(17118, p.warnhi);
    EXPECT_EQ(15254, p.limitlo);
    EXPECT_EQ(18644, p.limithi);
    ASSERT_EQ(0, transport->setSpeed(0.05));
    EXPECT_EQ(0, transport->getMotorMode() & 1);
    EXPECT_NEAR(16949.15, transport->getSpeed(), 0.01);
    EXPECT_EQ(0, transport->getDivider());
}

TEST_F(PemoTransportTest, RampAddsOnlyTheStepsWhoseDividerChangesAndAlwaysTheTenth)
{
    transport->setMotorPara(1e-6, 1);
    ASSERT_EQ(0, transport->CalcRampe(0.01, 30000, 36000, 0, 1, 0));
    // Dividers 33, 32, 31, 31, 30, 30, 29, 29, 28, 28: steps 1, 2, 3, 5, 7,
    // 9 and the tenth, which is flagged.
    ASSERT_EQ(7, transport->getStepCount());
    const uint16_t want[7] = {33, 32, 31, 30, 29, 28, 28};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(want[i], transport->getStep(i).divider) << i;
    EXPECT_EQ(0x80, transport->getStep(6).action & 0x80);
    EXPECT_EQ(0, transport->getStep(5).action & 0x80);
    // The ramp covers 1.1 times its distance (the sum of ten speed steps).
    EXPECT_NEAR(0.111 * 1e6, transport->getStep(6).position, 2);

    // The same position again: skipped unless flagged; flagged, it replaces
    // the last step.
    const int count = transport->getStepCount();
    transport->addSequenceStep(transport->getStep(6).position * 1e-6, 1000, 0x04, 0);
    EXPECT_EQ(count, transport->getStepCount());
    EXPECT_TRUE(logged("same position as before"));
    transport->addSequenceStep(transport->getStep(6).position * 1e-6, 1000, 0x04, 1);
    EXPECT_EQ(count, transport->getStepCount());
    EXPECT_EQ(1000, transport->getStep(count - 1).divider);
    EXPECT_EQ(0x84, transport->getStep(count - 1).action);
}

TEST_F(PemoTransportTest, RunWritesTheSequenceRunsOutAfterStopAndCountsTheDistance)
{
    transport->setDistance(0.01); // run length 10 mm
    transport->setDistanceToScan(0.02);
    ASSERT_EQ(0, transport->setSpeed(20000));
    ASSERT_EQ(0, transport->start(0));
    EXPECT_EQ(TRANSPORT_RUN, transport->getState());
    EXPECT_EQ(1, transport->isRunning(0));
    EXPECT_EQ(1, transport->isBusy(0));
    EXPECT_EQ(0, transport->isRunning(1));
    EXPECT_EQ(26652, transport->getRunLengthSteps());

    // The FPGA holds the module's sequence: the ramp to the speed, the
    // marked steps, then the end (the step number is back at 0).
    const auto steps = pemo().sequencerSteps();
    EXPECT_EQ(0, transport->getStepCount());
    ASSERT_EQ(13u, steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(transport->getStep(static_cast<int>(i)).divider, steps[i].divider) << i;
        EXPECT_EQ(transport->getStep(static_cast<int>(i)).position, steps[i].target) << i;
        EXPECT_EQ(transport->getStep(static_cast<int>(i)).action, steps[i].action) << i;
    }
    EXPECT_EQ(50, steps.back().divider);
    EXPECT_EQ(0, steps.back().target);
    EXPECT_EQ(0x59, pemo().motorModeRegister()) << "motor on, sequence run";
    EXPECT_TRUE(pemo().sequencerOn());

    // Running: the motor reaches the speed; the sequencer goes off once the
    // run length is passed.
    step(100);
    EXPECT_NEAR(20000, pemo().motorRate(), 1);
    EXPECT_GT(transport->getPos(), 10000);
    EXPECT_NEAR(transport->getPos() * 3.752e-4, transport->distanceRecord().is, 1);
    EXPECT_NEAR(20000, transport->speedRecord().is, 600);
    step(100);
    EXPECT_FALSE(pemo().sequencerOn());
    EXPECT_EQ(TRANSPORT_RUN, transport->getState()) << "without stop() the motor runs on";

    // stop(): the run ends a run length later by itself.
    ASSERT_EQ(0, transport->stop(0));
    const int from = transport->getPos();
    step(100);
    EXPECT_EQ(TRANSPORT_RUN, transport->getState());
    ASSERT_TRUE([&] {
        for (int i = 0; i < 100; ++i, step(1))
            if (transport->getState() == TRANSPORT_IDLE)
                return true;
        return false;
    }());
    EXPECT_EQ(0, pemo().motorModeRegister() & 1);
    EXPECT_EQ(0, transport->getPos());
    EXPECT_NEAR(0.0, pemo().motorPosition(), 0.5) << "the position register is set back";
    EXPECT_EQ(0, transport->isRunning(0));
    // The distance run, in whole millimetres.
    const double mm = (from + 26652) * 3.752e-4;
    EXPECT_NEAR(mm, static_cast<double>(stat->getEvent(STAT_TRANSPORT_RUN)), 3);
}

TEST_F(PemoTransportTest, StartBeforeTheRunOutContinuesWithoutANewSequence)
{
    ASSERT_EQ(0, transport->setSpeed(20000));
    ASSERT_EQ(0, transport->start(0));
    step(20);
    ASSERT_EQ(0, transport->stop(0));
    EXPECT_EQ(TRANSPORT_CMD_RUN_OUT, transport->getRunCommand());
    board->clearJournal();
    ASSERT_EQ(0, transport->start(0));
    EXPECT_EQ(TRANSPORT_CMD_RUN, transport->getRunCommand());
    EXPECT_EQ(0u, transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusWrite, 120)) << "no sequence written";
    step(2000);
    EXPECT_EQ(TRANSPORT_RUN, transport->getState()) << "the run goes on";

    // Slot numbers outside 0..5 change nothing.
    EXPECT_EQ(-11, transport->start(6));
    EXPECT_EQ(-11, transport->stop(-1));
    EXPECT_EQ(TRANSPORT_CMD_RUN, transport->getRunCommand());

    // halt() ends any run at once.
    ASSERT_EQ(0, transport->halt());
    EXPECT_EQ(TRANSPORT_IDLE, transport->getState());
    EXPECT_EQ(0, transport->getRunningMask());
    EXPECT_FALSE(pemo().sequencerOn());
    EXPECT_EQ(0, pemo().motorModeRegister() & 1);
}

TEST_F(PemoTransportTest, MaintenanceDistanceReachedWarnsAtEveryStart)
{
    ASSERT_EQ(0, stat->Memorize(STAT_TRANSPORT_RUN, 5000000));
    ASSERT_EQ(5000000u, stat->getEvent(STAT_TRANSPORT_RUN));
    ASSERT_EQ(0, transport->start(0));
    EXPECT_EQ(-10011, transport->getWarning());
    ASSERT_EQ(0, transport->halt());
    transport->setWarning(0);
    ASSERT_EQ(0, transport->start(0));
    EXPECT_EQ(-10011, transport->getWarning());
}

TEST_F(PemoTransportTest, PositionThatCannotBeReadWhileRunningIsAnError)
{
    ASSERT_EQ(0, transport->setSpeed(20000));
    ASSERT_EQ(0, transport->start(0));
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer);
    step(12);
    EXPECT_EQ(TRANSPORT_ERROR, transport->getState());
    EXPECT_EQ(-1117, transport->getError());
    EXPECT_EQ(1u, stat->getEvent(STAT_ERROR_TRANSPORT_TIMEOUT));
    board->clearFaults();
    // Halt brings it back.
    ASSERT_EQ(0, transport->halt());
    EXPECT_EQ(TRANSPORT_IDLE, transport->getState());
    EXPECT_EQ(0, transport->getError());
}

TEST_F(PemoTransportTest, StressRunHasNoSequenceAndEndsOnlyByHalt)
{
    transport->setOpmode(11);
    transport->setDistance(0.001);
    ASSERT_EQ(0, transport->start(0));
    EXPECT_EQ(0x79, transport->getMotorMode());
    EXPECT_FALSE(pemo().sequencerOn());
    step(100);
    EXPECT_EQ(0x61, transport->getMotorMode()) << "past 5000 steps the sequence bits go";
    ASSERT_EQ(0, transport->stop(0));
    step(200);
    EXPECT_EQ(TRANSPORT_RUN, transport->getState());
    ASSERT_EQ(0, transport->halt());
    EXPECT_EQ(TRANSPORT_IDLE, transport->getState());
}

} // namespace
