// The Pemo slot with the Pemo's entry, transport, eraser, LEDs and inputs
// and outputs on the simulated board: the scan sequence and its LED bits,
// stop, suspend and resume, a plate that does not go in, errors of the
// modules it drives.
#include "pemofixture.h"

#include "pemodisplay.h"
#include "pemoentry.h"
#include "pemoerasor.h"
#include "pemoio.h"
#include "pemoslot.h"
#include "pemostatistic.h"
#include "pemotransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An eraser that records which lamps the slot starts and stops.
class RecordingErasor : public PemoErasor {
public:
    // Lamp numbers in call order, noted before the call goes on to PemoErasor, so a start is
    // recorded whatever the eraser makes of it.
    std::vector<int> starts, stops;
    int start(int n) override
    {
        starts.push_back(n);
        return PemoErasor::start(n);
    }
    int stop(int n) override
    {
        stops.push_back(n);
        return PemoErasor::stop(n);
    }
};

// Wires a slot to its real entry, transport, display and I/O on the simulated board; only the
// eraser is replaced, by the recording one. The to...() helpers build on each other: toRunning()
// goes through toWaitForPlate(), which goes through toIdle().
class PemoSlotTest : public PemoTest {
protected:
    void SetUp() override
    {
        PemoTest::SetUp();
        // Without a ramp the mirror is at speed after the three ticks that end SetUp(), so a
        // started slot leaves SLOT_WAITSLOTISSETUP on its first tick.
        board->setPolygonRamp(0);
        board->setHighVoltageSlew(0);
        stat.reset(new PemoStatistic());
        io.reset(new PemoIo());
        display.reset(new PemoDisplay());
        entry.reset(new PemoEntry());
        transport.reset(new PemoTransport());
        erasor.reset(new RecordingErasor());
        slot.reset(new PemoSlot(instance()));
        entry->connect(stat.get());
        transport->connect(stat.get());
        erasor->connect(stat.get());
        slot->connect(display.get(), stat.get(), io.get(), erasor.get(), entry.get(), transport.get());
        transport->setSpeed(27000);
        transport->setDistanceToScan(0.02);
        io->setPentaRPM(6000);
        io->startPenta(1);
        step(3);
    }
    void TearDown() override
    {
        // The modules were handed to each other as raw pointers, so they go in reverse order of
        // creation: the slot first, the statistic last, and the board's own TearDown() after them.
        slot.reset();
        erasor.reset();
        transport.reset();
        entry.reset();
        display.reset();
        io.reset();
        stat.reset();
        PemoTest::TearDown();
    }
    // SetUp() calls this when the object is fully built, so a derived fixture can choose another
    // slot by overriding it. With 255 the slot works lamp 0.
    virtual int instance() const { return 255; }
    void step(int ticks)
    {
        run({stat.get(), io.get(), display.get(), entry.get(), slot.get(), transport.get(), erasor.get()}, ticks);
    }
    // The condition is tested before each tick and once more at the end: one that already holds
    // costs no tick, and one met by the last allowed tick still counts. It may be called again
    // after it was true, so side effects in it must bear repeating.
    bool stepUntil(const std::function<bool()> &cond, int limit)
    {
        for (int i = 0; i < limit && !cond(); ++i)
            step(1);
        return cond();
    }
    bool reach(int state, int limit)
    {
        return stepUntil([&] { return slot->getState() == state; }, limit);
    }
    unsigned leds() const { return display->getSlot(0) & 0xFF; }
    // A failed ASSERT leaves only this helper; the calling test runs on, and its later failures
    // may just follow from this one.
    void toIdle()
    {
        ASSERT_EQ(0, slot->Init(0));
        ASSERT_TRUE(reach(SLOT_IDLE, 1500)) << slot->getStateName(-1);
    }
    void toWaitForPlate()
    {
        toIdle();
        ASSERT_EQ(0, slot->start());
        ASSERT_TRUE(reach(SLOT_WAITFORIP, 20));
        // The slot reports SLOT_WAITFORIP while the slider is still on its way. A plate put in
        // before it is at the back is not taken, so wait for the position too.
        ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));
    }
    void toRunning()
    {
        toWaitForPlate();
        pemo().insertPlate();
        ASSERT_TRUE(reach(SLOT_RUNNING, 200)) << slot->getStateName(-1);
    }

    std::unique_ptr<PemoStatistic> stat;
    std::unique_ptr<PemoIo> io;
    std::unique_ptr<PemoDisplay> display;
    std::unique_ptr<PemoEntry> entry;
    std::unique_ptr<PemoTransport> transport;
    std::unique_ptr<RecordingErasor> erasor;
    std::unique_ptr<PemoSlot> slot;
};

TEST_F(PemoSlotTest, OnePlateThroughTheSequenceWithItsLedBits)
{
    EXPECT_STREQ("SYSTEM STARTUP", slot->getStateName(-1));
    ASSERT_EQ(0, slot->Init(0));
    step(1);
    EXPECT_EQ(SLOT_STARTUP, slot->getState());
    EXPECT_EQ(1, slot->isBusy()) << "the start-up clears the transport path";
    EXPECT_EQ(1, transport->isRunning(0));
    EXPECT_TRUE(erasor->isOn(0));
    ASSERT_TRUE(reach(SLOT_IDLE, 1500));
    EXPECT_FALSE(erasor->isOn(0));
    EXPECT_EQ(0, erasor->isEnabled(0));
    EXPECT_EQ(0u, leds());

    // The mirror turns at its speed: the entry opens at once.
    ASSERT_EQ(0, slot->start());
    // start() changes the state and the LED itself, with no tick in between; the next step belongs
    // to the tick below.
    EXPECT_EQ(SLOT_WAITSLOTISSETUP, slot->getState());
    EXPECT_EQ(unsigned(SLOT_LED_WAIT_POLYGON), leds());
    step(1);
    EXPECT_EQ(SLOT_WAITFORIP, slot->getState());
    EXPECT_EQ(unsigned(SLOT_LED_READY), leds());
    ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));

    // The start-up left the lamp disabled, as checked above; without this call the lamp check
    // during the scan would not hold.
    erasor->enable(0, 1); // the mode's set-up enables the lamp for scans
    pemo().insertPlate();
    ASSERT_TRUE(reach(SLOT_FEEDIP, 10));
    EXPECT_EQ(unsigned(SLOT_LED_FEEDING), leds());
    ASSERT_TRUE(reach(SLOT_RUNNING, 200));
    EXPECT_EQ(1, slot->isBusy());
    EXPECT_EQ(1, transport->isRunning(0));
    EXPECT_TRUE(erasor->isOn(0));
    // The slot goes through SLOT_WAITFORIPREMOVE after a good scan as well, not just after a plate
    // that was given back.
    ASSERT_TRUE(reach(SLOT_WAITFORIPREMOVE, 1500)) << "the plate ran through";
    EXPECT_FALSE(erasor->isOn(0));
    EXPECT_EQ(1, pemo().platesThrough());
    ASSERT_TRUE(reach(SLOT_WAITFORIP, 100));
    EXPECT_EQ(unsigned(SLOT_LED_READY), leds());
    EXPECT_EQ(0, slot->getWarning());
}

TEST_F(PemoSlotTest, StopWhileRunningLetsThePlateFinish)
{
    toRunning();
    // stop() is only a request here: the slot stays in SLOT_RUNNING until the plate is through,
    // and then goes to SLOT_IDLE instead of waiting for the next plate.
    ASSERT_EQ(0, slot->stop());
    step(100);
    EXPECT_EQ(SLOT_RUNNING, slot->getState());
    ASSERT_TRUE(reach(SLOT_IDLE, 1500)) << slot->getStateName(-1);
    EXPECT_EQ(1, pemo().platesThrough());
    step(1);
    EXPECT_EQ(0, slot->isStopRequested());
    // The closed entry is read (and commanded) every 200 ticks.
    EXPECT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Center; }, 400))
        << "the entry is closed";
}

TEST_F(PemoSlotTest, StartOutsideIdleOnlyClearsTheStopRequest)
{
    toWaitForPlate();
    ASSERT_EQ(0, slot->stop());
    // No tick runs between stop() and start(), so the request is withdrawn before the slot can act
    // on it. The 20 ticks after it show that nothing of the stop is left over.
    ASSERT_EQ(0, slot->start());
    EXPECT_EQ(0, slot->isStopRequested());
    step(20);
    EXPECT_EQ(SLOT_WAITFORIP, slot->getState());
}

TEST_F(PemoSlotTest, PlateThatDoesNotGoInIsGivenBack)
{
    toIdle();
    ASSERT_EQ(0, slot->start());
    ASSERT_TRUE(reach(SLOT_WAITFORIP, 20));
    // Put in while the slider still moves: closing does not take it.
    step(10);
    pemo().insertPlate();
    ASSERT_TRUE(reach(SLOT_FEEDIP, 20));
    // Brackets the feed timeout: still feeding after 990 ticks, given up by tick 1010 at the
    // latest. Changing the timeout means moving both numbers.
    step(990);
    EXPECT_EQ(SLOT_FEEDIP, slot->getState());
    ASSERT_TRUE(reach(SLOT_WAITFORIPREMOVE, 20));
    EXPECT_EQ(ENTRY_WAITFOR_REMOVEIP, entry->getState()) << "the entry gives the plate back";
    step(100);
    pemo().removePlates();
    ASSERT_TRUE(reach(SLOT_WAITFORIP, 400)) << slot->getStateName(-1);
}

// A plate put in during the start-up, with a run-out short enough to end
// before a plate has passed: the plate comes once the entry is in the given
// state (opening: with the slider at the back); the user takes out a plate
// the entry gives back. The slot gets to IDLE with no plate in the path.
class StartUpPlateTest : public PemoSlotTest {
protected:
    void startUpWithPlate(int entryState)
    {
        // Has to be set before Init(), whose start-up run uses this distance.
        transport->setDistance(0.025);
        ASSERT_EQ(0, slot->Init(0));
        ASSERT_TRUE(stepUntil(
            [&] {
                // For ENTRY_INITIALIZING the state alone is enough, as the first half of the inner
                // condition is then true. For ENTRY_MOVETO_INITIALIZING the state begins before
                // the slider has arrived, so its position is asked for as well.
                return entry->getState() == entryState && (entryState != ENTRY_MOVETO_INITIALIZING ||
                                                           pemo().sliderPosition() == SimPemoBoard::Slider::Back);
            },
            400))
            << entry->getStateName(-1);
        pemo().insertPlate();
        ASSERT_TRUE(stepUntil(
            [&] {
                const SimPemoBoard::Slider at = pemo().sliderPosition();
                // Plays the user, before every tick. A plate on top is taken out only with the
                // slider at the centre or front; at the back it is left for the entry to deal
                // with.
                if (pemo().platesAtTop() > 0 &&
                    (at == SimPemoBoard::Slider::Center || at == SimPemoBoard::Slider::Front))
                    pemo().removePlates();
                return slot->getState() == SLOT_IDLE;
            },
            3000))
            << slot->getStateName(-1) << " / " << entry->getStateName(-1);
        EXPECT_EQ(0, entry->isFoilIn());
        EXPECT_EQ(0, transport->isRunning(0));
    }
};

TEST_F(StartUpPlateTest, APlatePutIntoTheOpeningEntryIsGivenBack)
{
    startUpWithPlate(ENTRY_MOVETO_INITIALIZING);
    EXPECT_TRUE(logged("given back"));
    // The sum counts a plate that was pulled in, whether it is still inside or already out, so 0
    // means it never entered.
    EXPECT_EQ(0, pemo().platesInside() + pemo().platesThrough()) << "not pulled in unscanned";
}

TEST_F(StartUpPlateTest, APlateTheClosingEntryPullsInIsCarriedOutOfThePath)
{
    startUpWithPlate(ENTRY_INITIALIZING);
    EXPECT_FALSE(logged("given back"));
    // One plate went in; the sum leaves open whether it has dropped out by the time the slot is
    // idle.
    EXPECT_EQ(1, pemo().platesInside() + pemo().platesThrough());
}

TEST_F(PemoSlotTest, SuspendParksBetweenPlatesAndResumeGoesOn)
{
    toRunning();
    // Like stop(), this waits for the running plate, hence the long limit for reaching
    // SLOT_SUSPENDED.
    ASSERT_EQ(0, slot->suspend());
    ASSERT_TRUE(reach(SLOT_SUSPENDED, 1500));
    EXPECT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Center; }, 400));
    // resume() outside SUSPENDED only clears the request: here it resumes.
    ASSERT_EQ(0, slot->resume());
    EXPECT_EQ(SLOT_WAITFORIP, slot->getState());
    EXPECT_EQ(0, slot->isSuspendRequested());
    EXPECT_EQ(unsigned(SLOT_LED_READY), leds() & SLOT_LED_READY);
    // Suspend and resume without a tick between them: the request is cleared before it takes
    // effect and the slot never leaves SLOT_WAITFORIP.
    ASSERT_EQ(0, slot->suspend());
    ASSERT_EQ(0, slot->resume());
    EXPECT_EQ(SLOT_WAITFORIP, slot->getState());
    EXPECT_EQ(0, slot->isSuspendRequested());
}

TEST_F(PemoSlotTest, ModuleErrorStopsTheSequenceAndClearsWithIt)
{
    toWaitForPlate();
    pemo().setCoverInPlace(false);
    ASSERT_TRUE(reach(SLOT_ERROR, 30));
    // Two codes are in play: getError() gives the slot's own -1153, while the condition carries
    // -1118 from the entry that caused it.
    EXPECT_EQ(-1153, slot->getError());
    EXPECT_EQ(unsigned(SLOT_LED_ERROR), leds() & SLOT_LED_ERROR);
    EXPECT_EQ(-1118, slot->getCondition()->code) << "the slot shows the entry's code";
    pemo().setCoverInPlace(true);
    step(210);
    // Only the entry is told to recover. The slot follows by itself and ends in SLOT_IDLE, so it
    // needs a new start() before it takes plates again.
    entry->recover();
    ASSERT_TRUE(reach(SLOT_IDLE, 400)) << entry->getStateName(-1);
}

// The mend: the lamp the slot starts is the lamp it stops.
class SecondSlotTest : public PemoSlotTest {
protected:
    int instance() const override { return 1; }
};

TEST_F(SecondSlotTest, StartsAndStopsTheSameLamp)
{
    EXPECT_EQ(1, slot->getSlotIndex());
    ASSERT_EQ(0, slot->Init(0));
    ASSERT_TRUE(reach(SLOT_IDLE, 1500));
    ASSERT_EQ(0, slot->start());
    ASSERT_TRUE(reach(SLOT_WAITFORIP, 20));
    ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));
    pemo().insertPlate();
    ASSERT_TRUE(reach(SLOT_RUNNING, 200));
    ASSERT_TRUE(reach(SLOT_WAITFORIPREMOVE, 1500));
    // One start for the start-up and one for the scan, both on lamp 1. A slot that mixed up its
    // lamps would show another number in one of the lists, such as {1, 0}.
    EXPECT_EQ((std::vector<int>{1, 1}), erasor->starts);
    EXPECT_EQ((std::vector<int>{1, 1}), erasor->stops);
}

} // namespace
