#include "tarselfixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "tarselerasor.h"
#include "tarselstatistic.h"

#include <memory>
#include <string>

namespace {

class TestStatistic : public TarselStatistic
{
protected:
    void writePause() override {}
};

struct Named { int id; const char *name; };
const Named kNames[17] = {
    {0, "SystemOnTime_s"}, {1, "TransportRun_mm"}, {2, "SystemStart"}, {3, "ImageCount"},
    {4, "Entry1Feeds"}, {5, "Entry2Feeds"}, {6, "EraseStarts"}, {8, "EraseRun_s"},
    {10, "ErrorCnt_TransportTimeout"}, {11, "LaserSMOT_Endurancecounter"}, {12, "ErrorCnt_Erasor"},
    {13, "ErrorCnt_EntryBlocked"}, {16, "Entry3Feeds"}, {17, "Entry4Feeds"},
    {18, "LastService_SystemOnTime_s"}, {19, "LastService_TransportRun_mm"}, {20, "LastService_Date"},
};

} // namespace

class TarselStatisticTest : public TarselTest
{
protected:
    bool persistent() const override { return true; }
    void TearDown() override
    {
        erasor.reset();
        stat.reset();
        TarselTest::TearDown();
    }
    // Start-up of the counter module and the eraser that counts into it.
    void startModules()
    {
        stat.reset(new TestStatistic());
        stat->execute();
        stat->execute();
        erasor.reset(new TarselErasor());
        erasor->connect(stat.get());
        erasor->execute();
    }
    // Everything goes, then the board comes back with its EEPROM file.
    void restart()
    {
        erasor.reset();
        stat.reset();
        restartBoard();
        startModules();
    }

    std::unique_ptr<TestStatistic> stat;
    std::unique_ptr<TarselErasor> erasor;
};

TEST_F(TarselStatisticTest, NamedCountersArePropertiesAndReportKeysInIndexOrder)
{
    startModules();
    ASSERT_EQ(stat->getState(), 1);
    ASSERT_EQ(stat->getPropCount(), 18);   // opmode and the seventeen counters
    for (int i = 0; i < 17; ++i) {
        EXPECT_STREQ(stat->getPropName(i + 1), kNames[i].name);
        stat->Memorize(static_cast<VROSTAT>(kNames[i].id), 100 + kNames[i].id);
    }
    stat->Memorize(static_cast<VROSTAT>(7), 44);   // kept, but not published
    for (int i = 0; i < 17; ++i) {
        int v = 0;
        ASSERT_EQ(stat->getProperty(kNames[i].name, &v), 0);
        EXPECT_EQ(v, 100 + kNames[i].id) << kNames[i].name;
    }
    char text[256];
    stat->serializeProperty(10, text, sizeof text, false);
    EXPECT_STREQ(text, "VroProp(STATISTIC.LaserSMOT_Endurancecounter,is=111)");

    for (int type : {5, 9}) {
        ini2 report;
        ASSERT_EQ(stat->report(&report, 0, type), 0);
        for (const Named &n : kNames) {
            long v = -1;
            EXPECT_EQ(report.get("STATISTIC", n.name, &v, -1L), 0) << n.name << " " << type;
            EXPECT_EQ(v, 100 + n.id) << n.name;
        }
        for (const char *other : {"EntryFeeds", "EraseStarts_2", "ErrorCnt_ExitBlocked"})
            EXPECT_FALSE(report.find("STATISTIC", other)) << other;
    }
    ini2 brief;
    ASSERT_EQ(stat->report(&brief, 0, 4), 0);
    EXPECT_FALSE(brief.find("STATISTIC", "Entry4Feeds"));
}

TEST_F(TarselStatisticTest, CountersSurviveARestart)
{
    startModules();
    EXPECT_EQ(stat->getEvent(STAT_SYSTEM_START), 1u);
    erasor->start(0);
    erasor->start(3);
    run({stat.get(), erasor.get()}, 250);
    erasor->stop(0);
    erasor->stop(3);
    stat->Event(STAT_ENTRY_FEEDS_4, 3, 0);
    stat->Event(STAT_ERROR_ENTRY_BLOCKED, 1, -1116);   // stored at once
    stat->Memorize(STAT_LAST_SERVICE_DATE, 1767225600);
    stat->Memorize(STAT_LASER_SMOT_ENDURANCE, 16384);
    uint32_t stored = 0;
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_ENTRY_BLOCKED, &stored));
    EXPECT_EQ(stored, 1u);

    restart();
    struct Case { VROSTAT id; unsigned long value; } kept[] = {
        {STAT_SYSTEM_START, 2}, {STAT_ERASE_STARTS_1, 2}, {STAT_ERASE_RUN_1, 4}, {STAT_ENTRY_FEEDS_4, 3},
        {STAT_ERROR_ENTRY_BLOCKED, 1}, {STAT_LAST_SERVICE_DATE, 1767225600}, {STAT_LASER_SMOT_ENDURANCE, 16384},
        {STAT_ERROR_TRANSPORT_TIMEOUT, 0},
    };
    for (const Case &c : kept)
        EXPECT_EQ(stat->getEvent(c.id), c.value) << c.id;
    int v = 0;
    ASSERT_EQ(stat->getProperty("Entry4Feeds", &v), 0);
    EXPECT_EQ(v, 3);

    // Another erase after the restart adds to the kept counters.
    erasor->start(1);
    run({stat.get(), erasor.get()}, 100);
    erasor->stop(1);
    restart();
    EXPECT_EQ(stat->getEvent(STAT_SYSTEM_START), 3u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_2), 1u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_RUN_2), 1u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_1), 2u);
}

TEST_F(TarselStatisticTest, AnEepromThatDoesNotAnswerLeavesTheModuleWithoutCounters)
{
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer);
    startModules();
    EXPECT_EQ(stat->getState(), STATE_USELESS);
    EXPECT_EQ(stat->getError(), -1007);
    EXPECT_EQ(stat->getPropCount(), 1);   // opmode only
    // The eraser works on; its counts go nowhere.
    erasor->start(2);
    run({stat.get(), erasor.get()}, 1);
    EXPECT_TRUE(tarsel().eraserOn());
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_1), 0u);
}
