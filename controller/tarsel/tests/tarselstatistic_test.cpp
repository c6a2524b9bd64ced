/*
 * Checks the Tarsel's counters from three sides: as properties, as report keys and as values kept
 * over a restart. One table of ids and names drives both tests. Each counter is seeded with a base
 * plus its id, so a value that lands under the wrong name shows up. The second test also runs the
 * eraser together with the statistic, then restarts and compares every named counter except the
 * system's on-time.
 */
#include "tarselfixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "tarselerasor.h"
#include "tarselstatistic.h"

#include <string>

namespace {

struct Named {
    int id;
    const char *name;
};
// The order matters as well as the content: row i must be property i + 1, because opmode is
// property 0. Ids have gaps, so a row number is not an id: row 9 holds id 11.
const Named kNames[17] = {
    {0, "SystemOnTime_s"},
    {1, "TransportRun_mm"},
    {2, "SystemStart"},
    {3, "ImageCount"},
    {4, "Entry1Feeds"},
    {5, "Entry2Feeds"},
    {6, "EraseStarts"},
    {8, "EraseRun_s"},
    {10, "ErrorCnt_TransportTimeout"},
    {11, "LaserSMOT_Endurancecounter"},
    {12, "ErrorCnt_Erasor"},
    {13, "ErrorCnt_EntryBlocked"},
    {16, "Entry3Feeds"},
    {17, "Entry4Feeds"},
    {18, "LastService_SystemOnTime_s"},
    {19, "LastService_TransportRun_mm"},
    {20, "LastService_Date"},
};

} // namespace

using TarselStatisticTest = CountingTest<TarselBoardTest, TarselStatistic, TarselErasor>;

TEST_F(TarselStatisticTest, NamedCountersArePropertiesAndReportKeysInIndexOrder)
{
    startModules();
    ASSERT_EQ(stat->getState(), 1);
    ASSERT_EQ(stat->getPropCount(), 18); // opmode and the seventeen counters
    for (int i = 0; i < 17; ++i) {
        EXPECT_STREQ(stat->getPropName(i + 1), kNames[i].name);
        stat->Memorize(static_cast<VROSTAT>(kNames[i].id), 100 + kNames[i].id);
    }
    stat->Memorize(static_cast<VROSTAT>(7), 44); // kept, but not published
    for (int i = 0; i < 17; ++i) {
        int v = 0;
        ASSERT_EQ(stat->getProperty(kNames[i].name, &v), 0);
        EXPECT_EQ(v, 100 + kNames[i].id) << kNames[i].name;
    }
    char text[256];
    // Property 10 is row 9, id 11, hence 100 + 11 = 111.
    stat->serializeProperty(10, text, sizeof text, false);
    EXPECT_STREQ(text, "VroProp(STATISTIC.LaserSMOT_Endurancecounter,is=111)");

    for (int type : {5, 9}) {
        ini2 report;
        ASSERT_EQ(stat->report(&report, 0, type), 0);
        for (const Named &n : kNames) {
            // The preset and the default are both -1, which no seeded counter can equal, so a
            // missing key cannot pass as a value.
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
    for (const Named &n : kNames)
        if (n.id != STAT_SYSTEM_ON_TIME)
            stat->Memorize(static_cast<VROSTAT>(n.id), 1000 + n.id);
    // Channels 0 and 3 erase for 2.5 s: both into EraseStarts and EraseRun_s.
    erasor->start(0);
    erasor->start(3);
    run({stat.get(), erasor.get()}, 250);
    erasor->stop(0);
    erasor->stop(3);
    // An error count is saved at once.
    stat->Event(STAT_ERROR_ENTRY_BLOCKED, 1, -1116);
    uint32_t stored = 0;
    // Read before the restart, so the value can't come from a save made there: 1000 + 13 + 1 =
    // 1014.
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_ENTRY_BLOCKED, &stored));
    EXPECT_EQ(stored, 1014u);

    restart();
    for (const Named &n : kNames) {
        if (n.id == STAT_SYSTEM_ON_TIME)
            continue;
        // Start from the seeded value and add what happened since. The two channels ran 2.5 s
        // each, yet add 4 and not 5: two whole seconds per channel.
        unsigned long expected = 1000 + n.id;
        if (n.id == STAT_SYSTEM_START)
            expected += 1; // this start
        else if (n.id == STAT_ERASE_STARTS_1)
            expected += 2;
        else if (n.id == STAT_ERASE_RUN_1)
            expected += 4;
        else if (n.id == STAT_ERROR_ENTRY_BLOCKED)
            expected += 1;
        EXPECT_EQ(stat->getEvent(static_cast<VROSTAT>(n.id)), expected) << n.name;
        int v = 0;
        ASSERT_EQ(stat->getProperty(n.name, &v), 0);
        EXPECT_EQ(static_cast<unsigned long>(v), expected) << n.name;
    }
    // The unnamed counters between them are kept too.
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_2), 0u);
    // This counter was only seeded, never counted up, so the board must hold 1000 + 17.
    ASSERT_TRUE(board->storedCounter(STAT_ENTRY_FEEDS_4, &stored));
    EXPECT_EQ(stored, 1017u);
}
