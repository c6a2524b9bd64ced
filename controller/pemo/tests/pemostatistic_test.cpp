/*
 * Checks that the statistic's counters are published, kept over a restart, and given up when their
 * EEPROM does not answer. Counts come in two ways: from the eraser while it runs on the same
 * simulated board, and from direct calls of Event() and Memorize(). startModules() has to come
 * first, and a fault must be set before it; restart() then brings the modules up again, so that
 * what getEvent() returns afterwards came from storage.
 */
#include "pemofixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "pemoerasor.h"
#include "pemostatistic.h"

#include <memory>
#include <set>
#include <string>

namespace {

// These names are expected both as properties and as report entries. Keep the array size equal to
// the number of names: a missing one would leave a null pointer, which the lookups below cannot
// take.
const char *const kNames[13] = {
    "SystemOnTime_s",
    "TransportRun_mm",
    "SystemStart",
    "ImageCount",
    "EntryFeeds",
    "EraseStarts",
    "EraseRun_s",
    "ErrorCnt_TransportTimeout",
    "ErrorCnt_Erasor",
    "ErrorCnt_EntryBlocked",
    "LastService_SystemOnTime_s",
    "LastService_TransportRun_mm",
    "LastService_Date",
};

} // namespace

using PemoStatisticTest = CountingTest<PemoBoardTest, PemoStatistic, PemoErasor>;

TEST_F(PemoStatisticTest, OnePropertyAndReportEntryPerName)
{
    startModules();
    ASSERT_EQ(stat->getState(), 1);
    ASSERT_EQ(stat->getPropCount(), 14); // opmode and the thirteen counters
    std::set<std::string> names;
    for (int i = 0; i < stat->getPropCount(); ++i)
        names.insert(stat->getPropName(i));
    for (const char *name : kNames)
        EXPECT_EQ(names.count(name), 1u) << name;
    char text[256];
    // Property 3 is the third counter name, after opmode. Its value is 1 because this is the
    // board's first start.
    stat->serializeProperty(3, text, sizeof text, false);
    EXPECT_STREQ(text, "VroProp(STATISTIC.SystemStart,is=1)");

    // 7300 s are 2.03 hours, which the report gives as a whole 2 in SystemOnTime_h.
    stat->Memorize(STAT_SYSTEM_ON_TIME, 7300);
    stat->Memorize(static_cast<VROSTAT>(5), 44); // kept, but not published
    for (int type : {5, 9}) {
        ini2 report;
        ASSERT_EQ(stat->report(&report, 0, type), 0);
        long v = -1;
        EXPECT_EQ(report.get("STATISTIC", "SystemOnTime_h", &v, -1L), 0);
        EXPECT_EQ(v, 2);
        for (const char *name : kNames)
            EXPECT_TRUE(report.find("STATISTIC", name)) << name << " " << type;
        EXPECT_FALSE(report.find("STATISTIC", "EntryFeeds_2"));
    }
    ini2 brief;
    ASSERT_EQ(stat->report(&brief, 0, 4), 0);
    EXPECT_FALSE(brief.find("STATISTIC", "SystemStart"));
}

TEST_F(PemoStatisticTest, CountersSurviveARestart)
{
    startModules();
    EXPECT_EQ(stat->getEvent(STAT_SYSTEM_START), 1u);
    erasor->start(0);
    // 250 ticks count as 2 full seconds of erasing; the 100 ticks after the restart add one more,
    // which makes the 3 at the end.
    run({stat.get(), erasor.get()}, 250);
    erasor->stop(0);
    stat->Event(STAT_ENTRY_FEEDS_1, 3, 0);
    stat->Event(STAT_ERROR_ENTRY_BLOCKED, 1, -1116); // stored at once
    stat->Memorize(static_cast<VROSTAT>(20), 1767225600);
    uint32_t stored = 0;
    // Read from the board before the restart, to show that an error count does not wait for a
    // later save.
    ASSERT_TRUE(board->storedCounter(STAT_ERROR_ENTRY_BLOCKED, &stored));
    EXPECT_EQ(stored, 1u);

    restart();
    EXPECT_EQ(stat->getEvent(STAT_SYSTEM_START), 2u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_1), 1u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_RUN_1), 2u);
    EXPECT_EQ(stat->getEvent(STAT_ENTRY_FEEDS_1), 3u);
    EXPECT_EQ(stat->getEvent(STAT_ERROR_ENTRY_BLOCKED), 1u);
    EXPECT_EQ(stat->getEvent(static_cast<VROSTAT>(20)), 1767225600u);
    int v = 0;
    // The published name without a number reads the same counter as STAT_ERASE_STARTS_1.
    ASSERT_EQ(stat->getProperty("EraseStarts", &v), 0);
    EXPECT_EQ(v, 1);

    // Another erase after the restart adds to the kept counters.
    erasor->start(0);
    run({stat.get(), erasor.get()}, 100);
    erasor->stop(0);
    restart();
    EXPECT_EQ(stat->getEvent(STAT_SYSTEM_START), 3u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_1), 2u);
    EXPECT_EQ(stat->getEvent(STAT_ERASE_RUN_1), 3u);
}

TEST_F(PemoStatisticTest, AnEepromThatDoesNotAnswerLeavesTheModuleWithoutCounters)
{
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer);
    startModules();
    EXPECT_EQ(stat->getState(), STATE_USELESS);
    EXPECT_EQ(stat->getError(), -1007);
    EXPECT_EQ(stat->getPropCount(), 1); // opmode only
    // The eraser works on; its counts go nowhere.
    erasor->start(0);
    run({stat.get(), erasor.get()}, 1);
    // Asks the board, not the eraser, so the lamp is really lit although the count stays at 0.
    EXPECT_TRUE(pemo().lampLit(0));
    EXPECT_EQ(stat->getEvent(STAT_ERASE_STARTS_1), 0u);
}
