/*
 * Checks how the eraser lamps are switched, watched for faults and counted on the simulated board.
 * start(), stop() and enable() change only the module's own lamp state; the next step carries the
 * resulting mask to the FPGA, so a test must run at least one tick before it looks at the board.
 * The same step reads the lamp faults, but only every 200 ticks, which explains the tick numbers
 * around the fault tests. Starts, lit seconds and errors go to the connected statistic.
 */
#include "pemofixture.h"

#include "i2cdevices.h"
#include "pemoerasor.h"
#include "pemostatistic.h"

#include <memory>

// startModules() has already taken the first step when a test begins, so its lamps are ready. The
// tests then pass only the eraser to run(); the statistic is not stepped along with it.
class PemoErasorTest : public CountingTest<PemoBoardTest, PemoStatistic, PemoErasor> {
protected:
    void SetUp() override
    {
        CountingTest::SetUp();
        startModules();
    }
    unsigned maskWrites() { return transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusWrite, PEMO_FPGA_ERASER); }
    // The third byte of the condition's entity word.
    int lampByte() { return erasor->getCondition()->entity[1]; }
};

TEST_F(PemoErasorTest, LampsBecomeReadyAtTheFirstStepOutsideServiceMode)
{
    EXPECT_EQ(erasor->getLampState(0), LAMP_IDLE);
    EXPECT_EQ(erasor->getLampState(5), LAMP_IDLE);
    EXPECT_EQ(lampByte(), 0xC0);
    EXPECT_EQ(maskWrites(), 0u); // nothing lit, nothing written

    PemoErasor service;
    service.setOpmode(1);
    service.execute();
    EXPECT_EQ(service.getLampState(0), 0);
    // A return of 0 does not mean that the lamp is lit. In service mode the first step leaves the
    // lamps unready, and starting one has no effect.
    EXPECT_EQ(service.start(0), 0);
    EXPECT_FALSE(service.isOn(0));
}

TEST_F(PemoErasorTest, StartAndStopSwitchTheLampAndCount)
{
    // maskWrites() counts from the journal, so it is emptied before the writes that matter here.
    board->clearJournal();
    ASSERT_EQ(erasor->start(0), 0);
    EXPECT_TRUE(erasor->isOn(0));
    EXPECT_EQ(erasor->getLampMask(), 1);
    EXPECT_FALSE(pemo().lampLit(0)); // reaches the FPGA with the next step
    run({erasor.get()}, 1);
    EXPECT_TRUE(pemo().lampLit(0));
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 1u);
    int on = 0;
    ASSERT_EQ(erasor->getProperty("LampOn", &on), 0);
    EXPECT_EQ(on, 1);

    // Started again after 5 s: one more start, the lit time still from the first.
    run({erasor.get()}, 499);
    ASSERT_EQ(erasor->start(0), 0);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 2u);
    // 1 + 499 + 735 ticks make 1235, or 12.35 s, counted as 12. Timed from the second start it
    // would have been 7.
    run({erasor.get()}, 735);
    ASSERT_EQ(erasor->stop(0), 0);
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 12u); // 1235 ticks, whole seconds
    run({erasor.get()}, 1);
    EXPECT_FALSE(pemo().lampLit(0));
    // One write for on and one for off. The second start left the mask as it was, so it caused
    // none.
    EXPECT_EQ(maskWrites(), 2u); // once per change
    ASSERT_EQ(erasor->getProperty("LampOn", &on), 0);
    EXPECT_EQ(on, 0);

    // Stopping a lamp that is off changes and counts nothing.
    ASSERT_EQ(erasor->stop(0), 0);
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 12u);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 2u);
}

TEST_F(PemoErasorTest, OnlyLampZeroCanBeEnabled)
{
    for (int n = 1; n < 6; ++n) {
        // Enabling these lamps is accepted with 0 but has no effect, and so is starting them.
        EXPECT_EQ(erasor->enable(n, 1), 0);
        EXPECT_EQ(erasor->isEnabled(n), 0) << n;
        EXPECT_EQ(erasor->start(n), 0);
        EXPECT_FALSE(erasor->isOn(n));
    }
    run({erasor.get()}, 10);
    for (int id = 7; id <= 13; ++id)
        EXPECT_EQ(counter(static_cast<VROSTAT>(id)), 0u) << id;
    EXPECT_EQ(erasor->getLampMask(), 0);

    // Only an index outside 0 to 5 gives an error; a disabled lamp is passed over with 0.
    EXPECT_EQ(erasor->start(6), -11);
    EXPECT_EQ(erasor->stop(-1), -11);
    erasor->enable(0, 0);
    EXPECT_EQ(erasor->start(0), 0);
    EXPECT_FALSE(erasor->isOn(0));
    erasor->enable(0, 1);
    erasor->start(0);
    EXPECT_TRUE(erasor->isOn(0));
}

TEST_F(PemoErasorTest, ABrokenLampFailsForGoodAndIsCountedAtOnce)
{
    erasor->start(0);
    run({erasor.get()}, 1);
    pemo().setLampBroken(0, true);
    run({erasor.get()}, 150);
    EXPECT_TRUE(erasor->isOn(0)); // the next fault read is 200 ticks after the last
    // 150 + 60 ticks take the eraser past its next fault read, which is when the broken lamp is
    // noticed.
    run({erasor.get()}, 60);
    EXPECT_EQ(erasor->getLampState(0), LAMP_FAILED);
    EXPECT_EQ(erasor->hasError(0), -1104);
    EXPECT_EQ(erasor->getError(), -1104);
    EXPECT_EQ(lampByte(), 0xC1);
    EXPECT_EQ(erasor->getLampErrors(), PEMO_ERASER_LAMP_FAULT);
    EXPECT_EQ(counter(STAT_ERROR_ERASOR), 1u);
    // Looks into the board's storage, not the statistic's memory. The statistic is never stepped
    // here, so the error must have been stored as it was counted.
    uint32_t stored = 0;
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_ERASOR, &stored));
    EXPECT_EQ(stored, 1u);
    run({erasor.get()}, 1);
    EXPECT_EQ(pemo().lampMask(), 0);

    // A failed lamp stays failed after repair, stop and start. The start is not counted, and the
    // 300 ticks span another fault read without a second error.
    pemo().setLampBroken(0, false);
    erasor->stop(0);
    erasor->start(0);
    run({erasor.get()}, 300);
    EXPECT_EQ(erasor->getLampState(0), LAMP_FAILED);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 1u);
    EXPECT_EQ(counter(STAT_ERROR_ERASOR), 1u);
}

TEST_F(PemoErasorTest, OnlyAFaultReadThatFailsAgainFailsTheLamp)
{
    // A failed read is tried once more: one lost answer is made good by the repeat, two in a row
    // fail the lamp.
    struct Case {
        int failures;
        bool failed;
    } cases[] = {{1, false}, {2, true}};
    for (const Case &c : cases) {
        // A new eraser for each case, since a failed lamp would not recover. The statistic stays,
        // so the final count of 1 covers both cases.
        erasor.reset(new PemoErasor());
        erasor->connect(stat.get());
        // Makes the lamps ready; the start that follows depends on it.
        erasor->execute();
        erasor->start(0);
        run({erasor.get()}, 1);
        run({erasor.get()}, 180);
        // The glitch hits the next fault read.
        board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, 0, c.failures);
        run({erasor.get()}, 40);
        EXPECT_EQ(erasor->getLampState(0) == LAMP_FAILED, c.failed) << c.failures;
        // -1 stands for faults that could not be read, as opposed to a fault bit from the board.
        EXPECT_EQ(erasor->getLampErrors(), c.failed ? -1 : 0);
        board->clearFaults();
    }
    EXPECT_EQ(counter(STAT_ERROR_ERASOR), 1u);
    EXPECT_TRUE(logged("[ERASE] readLampFaults "));
}

TEST_F(PemoErasorTest, ServiceModeSwitchesWithoutFaultHandling)
{
    erasor->setOpmode(1);
    pemo().setLampBroken(0, true);
    erasor->start(0);
    run({erasor.get()}, 500);
    EXPECT_TRUE(erasor->isOn(0));
    // The fault is still read and reported in service mode, but it neither switches the lamp off
    // nor sets an error.
    EXPECT_EQ(erasor->getLampErrors(), PEMO_ERASER_LAMP_FAULT);
    EXPECT_EQ(erasor->getError(), 0);
    erasor->stop(0);
    run({erasor.get()}, 1);
    EXPECT_EQ(pemo().lampMask(), 0);
}

TEST_F(PemoErasorTest, ALostMaskWriteIsRepeated)
{
    // The step reads the lamp fault first, then writes the mask: the write
    // is lost.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, 1, 1);
    erasor->start(0);
    run({erasor.get()}, 1);
    EXPECT_FALSE(pemo().lampLit(0));
    run({erasor.get()}, 1);
    EXPECT_TRUE(pemo().lampLit(0));
    erasor->stop(0);
    // Three transfers in a row fail, so the switch-off needs the fourth step.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, 0, 3);
    run({erasor.get()}, 4);
    EXPECT_FALSE(pemo().lampLit(0));
    // One log line per series of failures.
    const std::string log = logText();
    size_t lines = 0;
    for (size_t at = log.find("[ERASE] writeMask "); at != std::string::npos;
         at = log.find("[ERASE] writeMask ", at + 1))
        ++lines;
    // One line for the single lost write and one for the series of three: a write that succeeds
    // ends a series.
    EXPECT_EQ(lines, 2u);
}

TEST_F(PemoErasorTest, PropertiesAndShutdown)
{
    const char *names[] = {"opmode", "lamps", "lamperrors", "lampstate", "LampOn"};
    ASSERT_EQ(erasor->getPropCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(erasor->getPropName(i), names[i]);
    erasor->start(0);
    int v = 0;
    // The properties follow start() at once, before the mask has reached the board.
    ASSERT_EQ(erasor->getProperty("lamps", &v), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(erasor->getProperty("lampstate", &v), 0);
    EXPECT_EQ(v, LAMP_ON);
    run({erasor.get()}, 1);
    ASSERT_TRUE(pemo().lampLit(0));
    run({erasor.get()}, 300);
    erasor.reset(); // switches the lamp off on its way out
    EXPECT_FALSE(pemo().lampLit(0));
    // 301 ticks give 3 whole seconds. The destructor books the lit time too, so the statistic has
    // to outlive the eraser.
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 3u);
}
