// The Pemo entry on the simulated board's slider drive: the start-up walk,
// loading and closing, a plate left in the entry, the faults and their
// recovery, the cleaning position in service mode.
#include "pemofixture.h"

#include "pemoentry.h"
#include "pemostatistic.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the entry and its statistic by hand, without the rest of the controller. Nothing advances
// unless a test steps, so every limit below is a number of ticks. 200 ticks are 2 s, so one tick
// is 10 ms.
class PemoEntryTest : public PemoTest {
protected:
    void SetUp() override
    {
        PemoTest::SetUp();
        stat.reset(new PemoStatistic());
        entry.reset(new PemoEntry());
        entry->connect(stat.get());
        step(3); // the counters are restored
    }
    void TearDown() override
    {
        // The entry holds the plain pointer given to connect(), so it goes before the statistic,
        // and both go before the base class tears down.
        entry.reset();
        stat.reset();
        PemoTest::TearDown();
    }
    void step(int ticks) { run({stat.get(), entry.get()}, ticks); }
    // The condition is checked before the first step, so one that already holds costs no tick, and
    // again after the last step. It can run twice without a step in between, so it must not change
    // anything.
    bool stepUntil(const std::function<bool()> &cond, int limit)
    {
        for (int i = 0; i < limit && !cond(); ++i)
            step(1);
        return cond();
    }
    bool reach(int state, int limit)
    {
        return stepUntil([&] { return entry->getState() == state; }, limit);
    }
    // A failed ASSERT here leaves only this helper. The calling test goes on with an entry that is
    // not idle, and its later failures follow from that.
    void startUp()
    {
        ASSERT_EQ(0, entry->Init(0));
        ASSERT_TRUE(reach(ENTRY_IDLE, 400)) << entry->getStateName(-1);
    }

    std::unique_ptr<PemoStatistic> stat;
    std::unique_ptr<PemoEntry> entry;
};

TEST_F(PemoEntryTest, StartUpOpensAndClosesTheSlider)
{
    EXPECT_STREQ("INIT", entry->getStateName(-1));
    ASSERT_EQ(0, entry->Init(0));
    EXPECT_STREQ("INIT_WAIT", entry->getStateName(-1));
    // The walk is INIT_WAIT, opening, closing, IDLE. Opening is only a trial: the slider turns
    // round before it is fully back, which is why the board reports Between at the next stage.
    ASSERT_TRUE(reach(ENTRY_MOVETO_INITIALIZING, 100));
    EXPECT_EQ(ENTRY_CMD_OPEN, entry->getCommand());
    ASSERT_TRUE(reach(ENTRY_INITIALIZING, 200));
    EXPECT_EQ(ENTRY_CMD_CLOSE, pemo().entryDriveCommand()) << "the closing goes out with the decision";
    EXPECT_EQ(SimPemoBoard::Slider::Between, pemo().sliderPosition());
    ASSERT_TRUE(reach(ENTRY_IDLE, 200));
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition());
    EXPECT_EQ(ENTRY_CMD_CLOSE, pemo().entryDriveCommand());
    EXPECT_EQ(1, entry->isHome());
    EXPECT_EQ(0, entry->getError());
    step(1);
    EXPECT_EQ(200u, entry->getReadInterval()) << "an idle closed entry is read every 2 s";

    // The sensor properties show the inputs.
    int value = -1;
    ASSERT_EQ(0, entry->getProperty("SliderCenter", &value));
    EXPECT_EQ(1, value);
    ASSERT_EQ(0, entry->getProperty("Excenter", &value));
    EXPECT_EQ(1, value);
    ASSERT_EQ(0, entry->getProperty("input", &value));
    // Compared as a whole word, so any further input bit that is set would fail here too.
    EXPECT_EQ(PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER, value);
    EXPECT_EQ(103u, entry->getEntity() >> 24);
}

TEST_F(PemoEntryTest, PlateHeldAtTheTopDuringStartUpIsAnObjectInTheEntry)
{
    pemo().setTopFoil(true);
    step(25); // read before the start-up begins
    ASSERT_EQ(0, entry->Init(0));
    // Brackets the wait: after 990 ticks the entry still waits, and within 20 more it gives up, so
    // the limit is about 10 s.
    step(990);
    EXPECT_EQ(ENTRY_INIT_WAIT, entry->getState());
    ASSERT_TRUE(reach(ENTRY_ERROR, 20));
    // The same code and the same counter serve a blocked drive. Only the log line tells the two
    // causes apart.
    EXPECT_EQ(-1116, entry->getError());
    EXPECT_TRUE(logged("Object in Entry"));
    EXPECT_EQ(1u, stat->getEvent(STAT_ERROR_ENTRY_BLOCKED));
}

TEST_F(PemoEntryTest, PlateIsPulledInAndTheEntryClosed)
{
    startUp();
    ASSERT_EQ(0, entry->prepare());
    // The step sits inside the lambda because the new interval shows only after the entry has run
    // once more. It drops from 200 ticks to 5.
    EXPECT_EQ(5u, [&] {
        step(1);
        return entry->getReadInterval();
    }()) << "a prepared entry is read often";
    ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));
    pemo().insertPlate();
    // Ten ticks are two reads at the prepared interval. A plate that is merely pending does not
    // yet count as foil in.
    ASSERT_TRUE(stepUntil([&] { return entry->isPending() == 1; }, 10));
    EXPECT_EQ(0, entry->isFoilIn());
    ASSERT_EQ(0, entry->feedIn());
    // The feed is counted when the command is accepted, not when the plate has arrived.
    EXPECT_EQ(1u, stat->getEvent(STAT_ENTRY_FEEDS_1));
    EXPECT_EQ(1, entry->isBusy());
    ASSERT_TRUE(reach(ENTRY_LOCK, 120));
    EXPECT_EQ(2, entry->isFoilIn());
    EXPECT_EQ(0, entry->isPending());
    EXPECT_EQ(0, entry->isBusy());
    EXPECT_EQ(1, pemo().platesInside());

    ASSERT_EQ(0, entry->off());
    EXPECT_EQ(ENTRY_MOVE, entry->getState());
    // off() passes through ENTRY_MOVE even with the slider at the centre, but 30 ticks are enough
    // then. A fully open entry gets 300 in the next test.
    ASSERT_TRUE(reach(ENTRY_IDLE, 30)) << "already closed";
    EXPECT_EQ(0, entry->isPreparedFlag());
}

TEST_F(PemoEntryTest, AnOpenEntryClosesAndSaysSoOnce)
{
    startUp();
    ASSERT_EQ(0, entry->prepare());
    ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));
    ASSERT_EQ(0, entry->off());
    EXPECT_EQ(ENTRY_MOVE, entry->getState());
    ASSERT_TRUE(reach(ENTRY_IDLE, 300));
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition());
    // The drive closes for many passes; the line comes once.
    const std::string log = logText();
    size_t lines = 0;
    for (size_t at = log.find("CLOSE COMMAND IS THERE"); at != std::string::npos;
         at = log.find("CLOSE COMMAND IS THERE", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << log;
}

TEST_F(PemoEntryTest, PlateLeftInTheEntryIsGivenBackBeforeItOpens)
{
    startUp();
    pemo().setTopFoil(true);
    // An idle closed entry reads its inputs every 200 ticks, so 210 make sure the foil has been
    // seen before prepare().
    step(210);
    // prepare() returns 0 although the entry does not open yet. It first drives forward to hand
    // the plate back, and opens by itself once the foil is gone.
    ASSERT_EQ(0, entry->prepare());
    EXPECT_EQ(ENTRY_WAITFOR_REMOVEIP, entry->getState());
    EXPECT_EQ(ENTRY_CMD_FORWARD, entry->getCommand());
    EXPECT_TRUE(logged("Es befindet sich noch eine Folie im Entry"));
    step(100);
    EXPECT_EQ(ENTRY_WAITFOR_REMOVEIP, entry->getState());
    pemo().setTopFoil(false);
    ASSERT_TRUE(reach(ENTRY_ES_OPENFOR_REMOVEIP, 30));
    step(195);
    EXPECT_EQ(ENTRY_ES_OPENFOR_REMOVEIP, entry->getState()) << "opens only 200 ticks after the plate is gone";
    ASSERT_TRUE(reach(ENTRY_IDLE, 10));
    // ENTRY_IDLE does not mean closed: here the entry is idle with the open command standing.
    EXPECT_EQ(ENTRY_CMD_OPEN, entry->getCommand());
}

TEST_F(PemoEntryTest, CommandsAreRefusedInErrorButInAStressRun)
{
    startUp();
    pemo().setEntryBlocked(true);
    ASSERT_TRUE(reach(ENTRY_ERROR, 210));
    EXPECT_EQ(-1116, entry->getError());
    // Taken before the refused calls, to show that a feed refused with -11 is not counted.
    const unsigned long feeds = stat->getEvent(STAT_ENTRY_FEEDS_1);
    EXPECT_EQ(-11, entry->feedIn());
    EXPECT_EQ(-11, entry->prepare());
    EXPECT_EQ(-11, entry->off());
    EXPECT_EQ(-11, entry->home());
    EXPECT_EQ(-11, entry->reject());
    EXPECT_EQ(feeds, stat->getEvent(STAT_ENTRY_FEEDS_1));
    EXPECT_EQ(ENTRY_ERROR, entry->getState());
    // Mode 11 lifts the refusal: the same feedIn() now leads straight from ENTRY_ERROR to
    // ENTRY_RUN, with the drive still blocked.
    entry->setOpmode(11);
    EXPECT_EQ(0, entry->feedIn());
    EXPECT_EQ(ENTRY_RUN, entry->getState());
    step(50);
    EXPECT_NE(ENTRY_ERROR, entry->getState()) << "a stress run ignores the blocked drive";
}

TEST_F(PemoEntryTest, MissingCoverIsAnErrorInEveryStateButTheErrorAndCleaningStates)
{
    startUp();
    step(200);
    pemo().setCoverInPlace(false);
    // Called directly, because the loop below runs execute() alone and never steps.
    entry->translateio();
    entry->setOpmode(1); // the cleaning states wait for the end of service mode
    const int states[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100, 101, 200, 201, 202};
    // State and error are set afresh in each round, so an error from the round before cannot pass
    // for a new one. State 7, for example, must end in ENTRY_ERROR with -1118, while state 200
    // must keep error 0.
    for (int s : states) {
        entry->setState(s);
        entry->setError(0, 0);
        entry->execute();
        const bool exempt = s >= 100;
        EXPECT_EQ(exempt ? 0 : -1118, entry->getError()) << entry->getStateName(s);
        if (!exempt) {
            EXPECT_EQ(ENTRY_ERROR, entry->getState()) << entry->getStateName(s);
        }
    }
}

TEST_F(PemoEntryTest, BlockedDriveRecoversOnceItMovesAgain)
{
    startUp();
    pemo().setEntryBlocked(true);
    ASSERT_TRUE(reach(ENTRY_ERROR, 210));
    EXPECT_EQ(ENTRY_CMD_STOP, entry->getCommand());
    // recover() returns 0 even while the drive is blocked. Whether it worked shows only in the
    // state reached later, and a failed attempt does not bar a second one.
    ASSERT_EQ(0, entry->recover());
    EXPECT_EQ(ENTRY_RECOVER, entry->getState());
    step(100);
    EXPECT_EQ(ENTRY_ERROR, entry->getState()) << "still blocked: back to the error";
    pemo().setEntryBlocked(false);
    step(250);
    ASSERT_EQ(0, entry->recover());
    ASSERT_TRUE(reach(ENTRY_IDLE, 300)) << entry->getStateName(-1);
    EXPECT_EQ(0, entry->getError());
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition());
}

TEST_F(PemoEntryTest, ServiceModeMovesTheSliderToTheCleaningPositionAndBack)
{
    startUp();
    // The mode change alone moves nothing; the entry acts on it at its next step.
    entry->setOpmode(1);
    step(1);
    EXPECT_EQ(ENTRY_MOVETO_CLEAN, entry->getState());
    ASSERT_TRUE(reach(ENTRY_SERVICE_CLEAN, 300)) << entry->getStateName(-1);
    EXPECT_EQ(ENTRY_CMD_FORWARD, entry->getCommand());
    // The board reports Center here just as for a closed entry. The standing FORWARD command is
    // what marks the cleaning position.
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition());
    EXPECT_STREQ("SERVICE (CLEAN)", entry->getStateName(-1));
    // Without the cover the cleaning state stays.
    pemo().setCoverInPlace(false);
    step(30);
    EXPECT_EQ(ENTRY_SERVICE_CLEAN, entry->getState());
    pemo().setCoverInPlace(true);
    step(30);
    entry->setOpmode(0);
    ASSERT_TRUE(reach(ENTRY_IDLE, 400)) << entry->getStateName(-1);
    EXPECT_EQ(0, entry->getError());
}

TEST_F(PemoEntryTest, SliderActions)
{
    startUp();
    PemoActions actions(entry.get());
    // Service mode is not set, so the cleaning move is refused and the state is left alone.
    EXPECT_EQ(-13, actions.moveEntryClean());
    EXPECT_EQ(ENTRY_IDLE, entry->getState());
    EXPECT_EQ(0, actions.moveEntryOpen());
    ASSERT_TRUE(stepUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 100));
    EXPECT_EQ(0, actions.moveEntryClose());
    ASSERT_TRUE(reach(ENTRY_IDLE, 120));
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition());
    EXPECT_EQ(-11, PemoActions().moveEntryOpen()) << "no entry";
}

} // namespace
