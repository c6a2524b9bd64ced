#include "tarselmodel.h"

// The four entries with the inputs and the counters, driven by the test as
// their slots would drive them.
class TarselEntryTest : public TarselModelTest {
protected:
    void SetUp() override
    {
        TarselModelTest::SetUp();
        pool = {st.get(), io.get()};
        for (auto &e : entries)
            pool.push_back(e.get());
        tick(2);
    }
    TarselEntry &entry(int i) { return *entries[i]; }
    // Init, and the ticks until the barrier is seen free.
    void initAll()
    {
        for (auto &e : entries)
            e->Init(0);
        tick();
    }
};

TEST_F(TarselEntryTest, IdentityPropertiesAndStateNames)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry(i).getEntityId(), ENTITY_ENTRY);
        EXPECT_EQ(entry(i).getInstance(), i);
        EXPECT_EQ(entry(i).getCondition()->entity[1], 1);
        ASSERT_EQ(entry(i).getPropCount(), 2);
        EXPECT_STREQ(entry(i).getPropName(0), "opmode");
        EXPECT_STREQ(entry(i).getPropName(1), "slotnum");
        int n = -1;
        ASSERT_EQ(entry(i).getProperty("slotnum", &n), 0);
        EXPECT_EQ(n, i);
        EXPECT_EQ(entry(i).getOpmode(), 0);
    }
    EXPECT_STREQ(entry(2).getEntityName(), "ENTRY_3");
    TarselEntry shared(255);
    EXPECT_EQ(shared.getIndex(), 0);
    const char *names[] = {"INIT", "INIT_WAIT", "IDLE", "WAITFORIP", "IPINSIDE", "WAITFOR_IPMOVEOUT"};
    for (int s = 0; s < 6; ++s)
        EXPECT_STREQ(shared.getStateName(s), names[s]);
    EXPECT_STREQ(shared.getStateName(201), "SERVICE");
    EXPECT_STREQ(shared.getStateName(7), "7");
}

TEST_F(TarselEntryTest, APlateIsPreparedForFedInAndMovesOut)
{
    initAll();
    for (auto &e : entries)
        EXPECT_EQ(e->getState(), TarselEntry::IDLE);
    struct Query {
        int state;
        int home, prepared, busy, foilIn;
    } queries[] = {
        {TarselEntry::INIT_WAIT, 0, 0, 0, 1},         {TarselEntry::IDLE, 1, 0, 0, 0},
        {TarselEntry::WAITFORIP, 0, 1, 0, 0},         {TarselEntry::IPINSIDE, 0, 0, 1, 1},
        {TarselEntry::WAITFOR_IPMOVEOUT, 0, 0, 1, 0},
    };
    for (const Query &q : queries) {
        entry(3).stateInit(q.state);
        EXPECT_EQ(entry(3).isHome(), q.home) << q.state;
        EXPECT_EQ(entry(3).isPrepared(), q.prepared) << q.state;
        EXPECT_EQ(entry(3).isBusy(), q.busy) << q.state;
        EXPECT_EQ(entry(3).isFoilIn(), q.foilIn) << q.state;
    }

    // Only a prepared entry feeds in, sends home or rejects.
    TarselEntry &e = entry(2);
    EXPECT_EQ(e.feedIn(), -11);
    EXPECT_EQ(e.home(), -11);
    EXPECT_EQ(e.off(), -11);
    EXPECT_EQ(e.reject(), -11);
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_3), 0u);
    ASSERT_EQ(e.prepare(), 0);
    tarsel().putPlate(2);
    ASSERT_GT(tickUntil([&] { return e.isPending() == 1; }, 10), 0);
    EXPECT_EQ(entry(1).isPending(), 0);
    ASSERT_EQ(e.feedIn(), 0);
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_3), 1u);
    EXPECT_EQ(e.getState(), TarselEntry::IPINSIDE);
    EXPECT_EQ(e.feedIn(), -11); // not prepared any more
    tick(30);
    EXPECT_EQ(e.getState(), TarselEntry::IPINSIDE);
    tarsel().removePlates(2); // the plate has passed the barrier
    ASSERT_GT(tickUntil([&] { return e.getState() == TarselEntry::WAITFOR_IPMOVEOUT; }, 10), 0);
    ASSERT_EQ(e.prepare(), 0);
    ASSERT_EQ(e.off(), 0);
    EXPECT_EQ(e.getState(), TarselEntry::IDLE);
    ASSERT_EQ(e.prepare(), 0);
    ASSERT_EQ(e.reject(), 0);
    EXPECT_EQ(e.getState(), TarselEntry::WAITFOR_IPMOVEOUT);

    // Each entry counts in its own counter.
    const VROSTAT feeds[4] = {STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4};
    for (int i = 0; i < 4; ++i) {
        const unsigned long before = counter(feeds[i]);
        entry(i).prepare();
        ASSERT_EQ(entry(i).feedIn(), 0);
        EXPECT_EQ(counter(feeds[i]), before + 1) << i;
    }
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_3), 2u);
}

TEST_F(TarselEntryTest, APlateLeftInTheEntryIsErrorMinus1116AfterThirtySeconds)
{
    tarsel().leavePlate(1);
    tick(10);
    initAll();
    TarselEntry &e = entry(1);
    EXPECT_EQ(e.getState(), TarselEntry::INIT_WAIT);
    EXPECT_EQ(entry(0).getState(), TarselEntry::IDLE);
    const int ticks = tickUntil([&] { return e.getState() == TarselEntry::ERROR; }, 4000);
    EXPECT_EQ(ticks, 3000);
    EXPECT_EQ(e.hasError(), -1116);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 1u);
    uint32_t stored = 0;
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_ENTRY_BLOCKED, &stored));
    EXPECT_EQ(stored, 1u);
    EXPECT_TRUE(logged("[ENTRY_2] virtual void TarselEntry::execute() Object in Entry"));
    // An entry with an error refuses, except in the stress test.
    EXPECT_EQ(e.prepare(), -11);
    e.setOpmode(11);
    EXPECT_EQ(e.prepare(), 0);
    e.setOpmode(0);
    e.stateInit(TarselEntry::ERROR);

    // Recovery checks the barrier again with a fresh 30 s.
    EXPECT_EQ(entry(0).recover(), 0); // not in ERROR: nothing
    EXPECT_EQ(entry(0).getState(), TarselEntry::IDLE);
    ASSERT_EQ(e.recover(), 0);
    EXPECT_EQ(e.getState(), TarselEntry::RECOVER);
    EXPECT_EQ(e.getError(), 0);
    tick();
    EXPECT_EQ(e.getState(), TarselEntry::INIT_WAIT);
    // The 30 s run from the RECOVER step, one tick after the call.
    EXPECT_EQ(tickUntil([&] { return e.getState() == TarselEntry::ERROR; }, 4000), 3001);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 2u);
    e.recover();
    tarsel().removePlates(1);
    EXPECT_GT(tickUntil([&] { return e.getState() == TarselEntry::IDLE; }, 12), 0);
    EXPECT_EQ(e.hasError(), 0);

    // Without a recovery: the error stays while the barrier is blocked and
    // goes as soon as it is free (the cause is gone), counted once.
    tarsel().leavePlate(1);
    tick(10);
    e.Init(0);
    ASSERT_EQ(tickUntil([&] { return e.getState() == TarselEntry::ERROR; }, 4000), 3001);
    tick(500);
    EXPECT_EQ(e.hasError(), -1116);
    tarsel().removePlates(1);
    EXPECT_GT(tickUntil([&] { return e.getState() == TarselEntry::IDLE; }, 12), 0);
    EXPECT_EQ(e.hasError(), 0);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 3u);
    EXPECT_TRUE(logged("[ENTRY_2] virtual void TarselEntry::execute() barrier free again: error -1116 cleared"));
    EXPECT_EQ(e.prepare(), 0);
}

TEST_F(TarselEntryTest, ServiceAndUnknownStates)
{
    initAll();
    TarselEntry &e = entry(0);
    e.setOpmode(1);
    tick();
    EXPECT_EQ(e.getState(), TarselEntry::SERVICE);
    tick(5);
    EXPECT_EQ(e.getState(), TarselEntry::SERVICE);
    tarsel().leavePlate(0);
    e.setOpmode(0);
    tick();
    EXPECT_EQ(e.getState(), TarselEntry::INIT_WAIT); // the barrier is checked again
    EXPECT_EQ(tickUntil([&] { return e.hasError() == -1116; }, 3100), 3001);
    tarsel().removePlates(0);

    // A state the entry does not know is an error of its own, counted.
    TarselEntry &other = entry(3);
    for (int s : {static_cast<int>(TarselEntry::USELESS), 42}) {
        const unsigned long before = counter(STAT_ERROR_ENTRY_BLOCKED);
        other.setState(s);
        tick();
        EXPECT_EQ(other.getState(), TarselEntry::ERROR) << s;
        EXPECT_EQ(other.hasError(), -14) << s;
        EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), before + 1) << s;
        other.recover();
        tick(2);
        EXPECT_EQ(other.getState(), TarselEntry::IDLE) << s;
    }
}
