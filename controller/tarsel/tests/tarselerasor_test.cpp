/*
 * Steps TarselErasor on the simulated board and compares three views of the same channels: lamp
 * state with its mask, the single FPGA output, and the statistic counters. start and stop change
 * state, mask and counters at once, while the output follows with the next execute, so the tests
 * step the module before they look at the board. The clock runs at 100 ticks a second, and on-time
 * is counted in whole seconds when a channel is stopped.
 */
#include "tarselfixture.h"

#include "i2cdevices.h"
#include "tarselerasor.h"
#include "tarselstatistic.h"

namespace {

// Reaches the lamp states that only a lamp fault brings about.
class TestErasor : public TarselErasor {
public:
    // Writes the state alone: mask, counters and output stay as they were, so a test that needs a
    // consistent lit channel has to set the mask bit as well.
    void setLampState(int n, long s) { lampState[n] = s; }
    void setLampBit(int n) { lampMask |= 1L << n; }
};

} // namespace

// When a test body begins, the channels have already left state 0 for LAMP_IDLE. Without that,
// start would return 0 and switch nothing on.
class TarselErasorTest : public CountingTest<TarselBoardTest, TarselStatistic, TestErasor> {
protected:
    void SetUp() override
    {
        CountingTest::SetUp();
        startModules();
    }
    // Counts writes instead of levels, which tells a repeated write of the same level from an
    // output that is simply held.
    unsigned outputWrites() { return board->eraserOutputWrites(); }
};

TEST_F(TarselErasorTest, ChannelsBecomeReadyAtTheFirstStepOutsideServiceMode)
{
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(erasor->getLampState(n), LAMP_IDLE) << n;
        EXPECT_NE(erasor->isEnabled(n), 0) << n;
        EXPECT_EQ(erasor->isBusy(n), 0) << n;
    }
    EXPECT_EQ(erasor->getCondition()->entity[1], 0xC0);
    EXPECT_EQ(outputWrites(), 0u); // nothing on, nothing written
    EXPECT_EQ(erasor->getMultiLamp(), 1);

    // In service mode the channels stay unready until the mode changes.
    TarselErasor service;
    // The mode has to be set before the first execute, because one step outside service mode would
    // already make the channels idle.
    service.setOpmode(1);
    for (int i = 0; i < 3; ++i)
        service.execute();
    EXPECT_EQ(service.getLampState(2), 0);
    // A return of 0 says that the channel number is valid, not that the lamp went on; isOn has to
    // be asked for that.
    EXPECT_EQ(service.start(2), 0);
    EXPECT_FALSE(service.isOn(2));
    service.setOpmode(0);
    service.execute();
    EXPECT_EQ(service.getLampState(2), LAMP_IDLE);
}

TEST_F(TarselErasorTest, TheOutputIsOnWhileAnyChannelIsOn)
{
    // Both bits are in the mask before the step, so the two starts share one write.
    ASSERT_EQ(erasor->start(0), 0);
    ASSERT_EQ(erasor->start(1), 0);
    EXPECT_FALSE(tarsel().eraserOn()); // reaches the FPGA with the next step
    run({erasor.get()}, 1);
    EXPECT_TRUE(tarsel().eraserOn());
    EXPECT_EQ(board->eraserOutput(), 1);
    EXPECT_EQ(outputWrites(), 1u);
    run({erasor.get()}, 20);
    EXPECT_EQ(outputWrites(), 1u); // once per change

    // Channel 1 still holds bit 1, mask 2, and that keeps the common output on.
    erasor->stop(0);
    run({erasor.get()}, 5);
    EXPECT_TRUE(tarsel().eraserOn());
    EXPECT_EQ(board->eraserOutput(), 1);
    int lamps = 0;
    ASSERT_EQ(erasor->getProperty("lamps", &lamps), 0);
    EXPECT_EQ(lamps, 2);
    erasor->stop(1);
    run({erasor.get()}, 5);
    EXPECT_FALSE(tarsel().eraserOn());
    EXPECT_EQ(board->eraserOutput(), 0);
    // The two stops add two writes although the level falls just once: the change from mask 3 to 2
    // is written too, with the output still at 1.
    EXPECT_EQ(outputWrites(), 3u);
}

TEST_F(TarselErasorTest, ARestartCountsAStartButTheSecondsRunFromTheFirst)
{
    erasor->start(0);
    // 499 ticks before the restart and 736 after it separate the two start times: 1235 ticks from
    // the first start give 12 s, whereas 736 from the second would give 7.
    run({erasor.get()}, 499);
    unsigned long end = 0;
    erasor->start(0); // renews the lamp start
    ASSERT_EQ(erasor->endTime(&end, 0), 0);
    // The end moves with the restart; reckoned from the first start it would lie 499 ticks
    // earlier.
    EXPECT_EQ(end, modelClock() + 1200);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 2u);
    run({erasor.get()}, 736);
    erasor->stop(0);
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 12u); // 1235 ticks, whole seconds
    // Stopping a channel that is off changes and counts nothing.
    erasor->stop(0);
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 12u);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 2u);
}

TEST_F(TarselErasorTest, EveryChannelCountsIntoTheEraserCountersOnly)
{
    // Channel 0 in EraseStarts (6) and EraseRun_s (8), channel 1 in 7 and 9;
    // the others in 6 and 8, never in the counters from 10 on.
    struct Case {
        int lamp;
        int starts;
        int seconds;
    } cases[] = {
        {0, 6, 8}, {1, 7, 9}, {2, 6, 8}, {3, 6, 8}, {4, 6, 8}, {5, 6, 8},
    };
    for (const Case &c : cases) {
        // Differences are compared because channels 2 to 5 share the counters of channel 0, which
        // are no longer zero after the first row.
        const unsigned long starts = counter(c.starts);
        const unsigned long seconds = counter(c.seconds);
        ASSERT_EQ(erasor->start(c.lamp), 0);
        EXPECT_TRUE(erasor->isOn(c.lamp));
        run({erasor.get()}, 300);
        ASSERT_EQ(erasor->stop(c.lamp), 0);
        EXPECT_EQ(counter(c.starts), starts + 1) << c.lamp;
        EXPECT_EQ(counter(c.seconds), seconds + 3) << c.lamp;
    }
    // Five channels (0, 2, 3, 4 and 5) started once make 5, and their 3 s each make 15.
    EXPECT_EQ(counter(6), 5u);
    EXPECT_EQ(counter(8), 15u);
    for (int id = 10; id <= 13; ++id)
        EXPECT_EQ(counter(id), 0u) << id;
}

TEST_F(TarselErasorTest, ChannelsOutsideTheRangeOrDisabledChangeNothing)
{
    // 6 is the first number past the channels 0 to 5. start and stop refuse it with -11, hasError
    // with -2.
    EXPECT_EQ(erasor->start(6), -11);
    EXPECT_EQ(erasor->start(-1), -11);
    EXPECT_EQ(erasor->stop(6), -11);
    EXPECT_EQ(erasor->stop(-1), -11);
    EXPECT_EQ(erasor->hasError(6), -2);
    erasor->enable(3, 0);
    // A disabled channel is no error to the caller: start returns 0, but leaves state, output and
    // counter alone.
    EXPECT_EQ(erasor->start(3), 0);
    EXPECT_FALSE(erasor->isOn(3));
    run({erasor.get()}, 2);
    EXPECT_EQ(outputWrites(), 0u);
    EXPECT_EQ(counter(STAT_ERASE_STARTS_1), 0u);
}

TEST_F(TarselErasorTest, StartAndStopFromEveryState)
{
    // The channel is taken to have its bit in the mask before a stop.
    struct Case {
        // In the stop rows the bit is cleared from kLampPending, LAMP_ON and kLampFailedLit, while
        // LAMP_IDLE and LAMP_FAILED leave it as found. State and mask therefore agree only as long
        // as both are moved together.
        long from;
        bool start;
        long to;
        unsigned long starts;
        bool bit;
    } cases[] = {
        {0, true, 0, 0, false},
        {LAMP_IDLE, true, LAMP_ON, 1, true},
        {TarselErasor::kLampPending, true, LAMP_ON, 1, true},
        {LAMP_ON, true, LAMP_ON, 1, true},
        {LAMP_FAILED, true, LAMP_FAILED, 0, false},
        {TarselErasor::kLampFailedLit, true, TarselErasor::kLampFailedLit, 0, false},
        {STATE_USELESS, true, STATE_USELESS, 0, false},
        {LAMP_IDLE, false, LAMP_IDLE, 0, true},
        {TarselErasor::kLampPending, false, LAMP_IDLE, 0, false},
        {LAMP_ON, false, LAMP_IDLE, 0, false},
        {LAMP_FAILED, false, LAMP_FAILED, 0, true},
        {TarselErasor::kLampFailedLit, false, LAMP_FAILED, 0, false},
    };
    for (const Case &c : cases) {
        // A new object for each row starts with an empty mask. The statistic lives on across the
        // rows, hence the difference taken below.
        erasor.reset(new TestErasor());
        erasor->connect(stat.get());
        erasor->setLampState(4, c.from);
        if (!c.start)
            erasor->setLampBit(4);
        const unsigned long starts = counter(STAT_ERASE_STARTS_1);
        ASSERT_EQ(c.start ? erasor->start(4) : erasor->stop(4), 0);
        EXPECT_EQ(erasor->getLampState(4), c.to) << c.from << (c.start ? " start" : " stop");
        EXPECT_EQ(counter(STAT_ERASE_STARTS_1) - starts, c.starts) << c.from;
        EXPECT_EQ((erasor->getLampMask() >> 4) & 1, c.bit ? 1 : 0) << c.from << (c.start ? " start" : " stop");
    }
}

TEST_F(TarselErasorTest, AFailedChannelEndsAsUnusableAfterTheLampTimeOut)
{
    erasor->setup(1200, 300);
    erasor->start(2);
    run({erasor.get()}, 1);
    erasor->setLampState(2, TarselErasor::kLampFailedLit);
    // The two checks fall 251 and 311 ticks after the start and so enclose the time-out of 300
    // given to setup.
    run({erasor.get()}, 250);
    EXPECT_EQ(erasor->getLampState(2), TarselErasor::kLampFailedLit);
    run({erasor.get()}, 60);
    EXPECT_EQ(erasor->getLampState(2), STATE_USELESS);

    // Stopped before the time-out: failed, switched off, nothing counted.
    erasor->start(3);
    run({erasor.get()}, 1);
    erasor->setLampState(3, TarselErasor::kLampFailedLit);
    const unsigned long seconds = counter(STAT_ERASE_RUN_1);
    erasor->stop(3);
    EXPECT_EQ(erasor->getLampState(3), LAMP_FAILED);
    EXPECT_EQ(erasor->hasError(3), -1104);
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), seconds);
    erasor->stop(2); // unusable stays unusable
    EXPECT_EQ(erasor->getLampState(2), STATE_USELESS);
}

TEST_F(TarselErasorTest, ALostOutputWriteIsRepeatedAndLoggedOnce)
{
    // Three transfers fail, one for each of the next three steps; the change stays pending until
    // the fourth step gets it through.
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, 0, 3);
    erasor->start(0);
    run({erasor.get()}, 3);
    EXPECT_FALSE(tarsel().eraserOn());
    run({erasor.get()}, 1);
    EXPECT_TRUE(tarsel().eraserOn());
    const std::string log = logText();
    const std::string line = "[ERASE] virtual void TarselErasor::execute() No such device or address";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searching again from one character past the first hit proves that the line occurs once for
    // the three failures.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_TRUE(erasor->isOn(0));
}

TEST_F(TarselErasorTest, PropertiesAndShutdown)
{
    const char *names[] = {"opmode", "lamps", "lampstate", "LampOn"};
    ASSERT_EQ(erasor->getPropCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(erasor->getPropName(i), names[i]);
    erasor->start(0);
    erasor->start(2);
    run({erasor.get()}, 1);
    int v = 0;
    ASSERT_EQ(erasor->getProperty("lamps", &v), 0);
    // Channels 0 and 2 are bits 1 and 4 of the mask.
    EXPECT_EQ(v, 5);
    ASSERT_EQ(erasor->getProperty("lampstate", &v), 0);
    EXPECT_EQ(v, LAMP_ON);
    ASSERT_EQ(erasor->getProperty("LampOn", &v), 0);
    EXPECT_EQ(v, 1);
    erasor->stop(2);
    run({erasor.get()}, 300);
    ASSERT_TRUE(tarsel().eraserOn());
    // Destruction stops channel 0 after 301 ticks, which adds its 3 s, so the statistic has to
    // outlive the module.
    erasor.reset(); // channel 0 off on its way out
    EXPECT_FALSE(tarsel().eraserOn());
    EXPECT_EQ(counter(STAT_ERASE_RUN_1), 3u); // channel 2 was on for less than a second
}
