/*
 * Tests the counters that the statistic module keeps in an EEPROM, where two banks hold the same
 * set so that a damaged or half-written one can be replaced by the other. Events change the
 * counters in memory, Backup() writes the changes to one bank and then the header, taking the
 * banks in turn, and Restore() loads the bank that the header names if its checksum fits. The
 * tests prepare or inspect the memory through Image and check the order of writes in the board's
 * transfer journal. Ticks decide when the on-time is due, while a separate wall clock decides how
 * much is added.
 */
#include "../../sim/tests/boardfixture.h"

#include "i2cdevices.h"
#include "ini2.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

std::atomic<unsigned long> ticks{7000};
unsigned long fakeTicks()
{
    return ticks.load();
}

// The module as a model sets it up: counter names and the EEPROM at 0x50.
class TestStatistic : public VROStatistic {
public:
    TestStatistic()
    {
        // This name is the key under which report() lists counter 18.
        names[18] = "LastService_SystemOnTime_s";
        setEepromDevice(new i2cDev16(I2C_ADDR_STATISTIC_EEPROM));
        // Puts the stamp on the same fake clock as wallClock(), so that the first interval is a
        // plain difference: 1000250 - 1000000 = 250 s.
        lastStamp = clock;
    }
    time_t clock = 1000000;

protected:
    time_t wallClock() override { return clock; }
    void writePause() override {}
};

// Mirrors the 256 bytes of the EEPROM: a four-byte index, two checksums of two bytes each, then
// bank 0 at 8 and bank 1 at 132. A bank has 31 counters of four bytes, 124 bytes in all, so bank 1
// ends exactly at 256.
struct Image {
    uint8_t bytes[256];

    Image() { std::memset(bytes, 0, sizeof bytes); }
    uint32_t counter(int bank, int k) const
    {
        const uint8_t *b = bytes + (bank ? 132 : 8) + 4 * k;
        // Counters are stored low byte first. The top byte is widened to unsigned before the
        // shift, as a value from 0x80 up would otherwise run into the sign bit of an int.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    void setCounter(int bank, int k, uint32_t v)
    {
        uint8_t *b = bytes + (bank ? 132 : 8) + 4 * k;
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    int index() const { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24; }
    // Sets the lowest byte only, which is enough for small values because the constructor has
    // cleared the others.
    void setIndex(int v) { bytes[0] = static_cast<uint8_t>(v); }
    unsigned storedCrc(int bank) const { return bytes[4 + 2 * bank] | bytes[5 + 2 * bank] << 8; }
    unsigned crc(int bank) const { return statisticCrc7(bytes + (bank ? 132 : 8), 124); }
    // Has to come after the last setCounter() of the bank, or the checksum will not fit. The
    // checksum has seven bits, so the high byte can stay zero.
    void sealBank(int bank) { bytes[4 + 2 * bank] = static_cast<uint8_t>(crc(bank)); }
};

} // namespace

class StatisticTest : public BoardTest {
protected:
    // Keeps the EEPROM contents in a file, which restartBoard() needs to bring them back.
    bool persistent() const override { return true; }
    void SetUp() override
    {
        BoardTest::SetUp();
        setClockSource(fakeTicks);
    }
    void TearDown() override
    {
        setClockSource(nullptr);
        BoardTest::TearDown();
    }
    std::vector<uint8_t> &memory() { return board->eeprom(I2C_ADDR_STATISTIC_EEPROM)->bytes(); }
    // Returns a copy; take a new one after each backup to see what was written.
    Image eepromImage()
    {
        Image image;
        std::memcpy(image.bytes, memory().data(), 256);
        return image;
    }
    void load(const Image &image) { std::memcpy(memory().data(), image.bytes, 256); }
    // Addresses of the EEPROM writes since the journal was cleared.
    std::vector<unsigned> writeAddresses()
    {
        std::vector<unsigned> out;
        // A transfer of two bytes carries just the address for a following read and stores
        // nothing, so it is left out. The address is sent high byte first.
        for (const auto &t : transfersTo(I2C_ADDR_STATISTIC_EEPROM, SimTransfer::Write))
            if (t.data.size() > 2)
                out.push_back(static_cast<unsigned>(t.data[0] << 8 | t.data[1]));
        return out;
    }
    void start(VROStatistic &s)
    {
        s.execute(); // restore
        s.execute(); // ENTRY of the running state has run; back to DO
    }
};

TEST(StatisticCrc, IsTheCrc7OfMemoryCards)
{
    // 0x75 is the published check value of this CRC for the digits 1 to 9.
    EXPECT_EQ(statisticCrc7(reinterpret_cast<const uint8_t *>("123456789"), 9), 0x75);
    const uint8_t zeros[124] = {0};
    // A cleared bank with checksum 0 is therefore consistent, which is the state a new Image
    // starts in.
    EXPECT_EQ(statisticCrc7(zeros, sizeof zeros), 0);
}

TEST_F(StatisticTest, CountersSurviveARestart)
{
    {
        TestStatistic s;
        start(s);
        ASSERT_EQ(s.getState(), 1);
        EXPECT_EQ(s.getEvent(STAT_SYSTEM_START), 1u);
        s.Event(STAT_IMAGE_COUNT, 5, 0); // counted, saved by the destructor
        // One property exists even without counters, as the test with the erased EEPROM shows; the
        // other 15 appear with them.
        EXPECT_EQ(s.getPropCount(), 1 + 15);
    }
    restartBoard(); // a new board reads the EEPROM file again
    TestStatistic s;
    start(s);
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_START), 2u);
    EXPECT_EQ(s.getEvent(STAT_IMAGE_COUNT), 5u);
    int value = 0;
    EXPECT_EQ(s.getProperty("ImageCount", &value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(s.setProperty(0, 9), -2);
}

TEST_F(StatisticTest, CorruptBankFallsBackToTheOtherBank)
{
    Image image;
    // The index names bank 0, so the module has to try it, reject it and only then take the 99
    // from bank 1.
    image.setIndex(0);
    image.setCounter(0, 3, 111); // bank 0: wrong CRC
    image.setCounter(1, 3, 99);
    image.sealBank(1);
    load(image);
    TestStatistic s;
    ASSERT_EQ(s.Restore(), 0);
    EXPECT_EQ(s.getEvent(STAT_IMAGE_COUNT), 99u);

    board->clearJournal();
    s.Event(STAT_IMAGE_COUNT, 1, 0);
    ASSERT_EQ(s.Backup(), 0); // the bank that was loaded
    // Counter 3 lies 3 * 4 = 12 bytes into its bank. Only the changed counter is written, and the
    // header at address 0 comes last, so an interrupted backup leaves the header as it was.
    EXPECT_EQ(writeAddresses(), (std::vector<unsigned>{132 + 12, 0}));
    EXPECT_EQ(eepromImage().index(), 1);
    board->clearJournal();
    ASSERT_EQ(s.Backup(), 0); // then the other one
    // Bank 0 still holds the bad 111, which differs from the current 100, so this counter is
    // repaired by the normal comparison.
    EXPECT_EQ(writeAddresses(), (std::vector<unsigned>{8 + 12, 0}));
    Image after = eepromImage();
    EXPECT_EQ(after.index(), 0);
    EXPECT_EQ(after.counter(0, 3), 100u);
    EXPECT_EQ(after.storedCrc(0), after.crc(0));
    EXPECT_EQ(after.storedCrc(1), after.crc(1));
}

TEST_F(StatisticTest, InvalidIndexAssumesBankZero)
{
    Image image;
    image.setIndex(7);
    // Both banks are valid but differ, so that the value read back tells which one was taken.
    image.setCounter(0, 1, 10);
    image.setCounter(1, 1, 20);
    image.sealBank(0);
    image.sealBank(1);
    load(image);
    TestStatistic s;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.Restore(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("index not valid, assume 0"), std::string::npos);
    EXPECT_EQ(s.getEvent(STAT_TRANSPORT_RUN), 10u);
}

TEST_F(StatisticTest, ErasedEepromMakesTheModuleUseless)
{
    // With every byte 0xFF the stored checksums read 0xFFFF, which a seven-bit checksum can never
    // equal, so both banks are rejected.
    std::memset(memory().data(), 0xFF, 256);
    TestStatistic s;
    board->clearJournal();
    start(s);
    EXPECT_EQ(s.getState(), 200);
    EXPECT_EQ(s.getError(), -200);
    EXPECT_FALSE(s.hasCounters());
    EXPECT_EQ(s.getPropCount(), 1);
    // Without counters an event is neither counted nor written, even when it carries a negative
    // code.
    s.Event(STAT_IMAGE_COUNT, 1, -1);
    EXPECT_EQ(s.getEvent(STAT_IMAGE_COUNT), 0u);
    EXPECT_TRUE(writeAddresses().empty());

    // Clearing the counters writes a clean image that restores again.
    s.StatClear();
    EXPECT_TRUE(s.hasCounters());
    // A second instance reads the memory itself and so proves that StatClear() wrote it and did
    // not just clear its own counters.
    TestStatistic again;
    EXPECT_EQ(again.Restore(), 0);
    EXPECT_EQ(again.getEvent(STAT_SYSTEM_ON_TIME), 0u);
}

TEST_F(StatisticTest, UnreadableEepromAtStart)
{
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer);
    TestStatistic s;
    start(s);
    EXPECT_EQ(s.getState(), 200);
    // -1007 means that the memory could not be read, as opposed to -200, where it was read but
    // held no valid bank.
    EXPECT_EQ(s.getError(), -1007);
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_START), 0u);
}

TEST_F(StatisticTest, EventsCountAndErrorsBackUpAtOnce)
{
    TestStatistic s;
    start(s);
    ASSERT_EQ(s.Backup(), 0); // both banks now hold the same counters
    const unsigned long before = s.getEvent(STAT_SYSTEM_START);
    board->clearJournal();
    // Valid counters are 0 to 30; 31 and -1 lie just outside and must be ignored without touching
    // a neighbour.
    s.Event(static_cast<VROSTAT>(31), 1, 0);
    s.Event(static_cast<VROSTAT>(-1), 1, 0);
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_START), before);
    s.Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -10005); // a warning: no backup
    EXPECT_TRUE(writeAddresses().empty());
    // Has to be read before the event, because the backup it triggers moves on to the other bank.
    const int bank = s.getNextBank();
    s.Event(STAT_ERROR_TRANSPORT_TIMEOUT, 1, -1153); // an error: backup now
    EXPECT_EQ(s.getEvent(STAT_ERROR_TRANSPORT_TIMEOUT), 2u);
    // Counter 10 lies at 10 * 4 = 40. Both events are counted, but only the second one caused
    // these writes.
    EXPECT_EQ(writeAddresses(), (std::vector<unsigned>{(bank ? 132u : 8u) + 40u, 0u}));
    ASSERT_EQ(s.Backup(), 0);
    board->clearJournal();
    ASSERT_EQ(s.Backup(), 0); // nothing changed for this bank: header only
    auto writes = transfersTo(I2C_ADDR_STATISTIC_EEPROM, SimTransfer::Write);
    ASSERT_EQ(writes.size(), 1u);
    // Two address bytes and the eight header bytes: index and both checksums.
    EXPECT_EQ(writes[0].data.size(), 2u + 8u);
}

TEST_F(StatisticTest, MemorizeWritesBothBanks)
{
    TestStatistic s;
    start(s);
    const int first = s.getNextBank();
    ASSERT_EQ(s.Memorize(static_cast<VROSTAT>(18), 5), 0);
    Image image = eepromImage();
    EXPECT_EQ(image.counter(0, 18), 5u);
    EXPECT_EQ(image.counter(1, 18), 5u);
    EXPECT_EQ(image.storedCrc(0), image.crc(0));
    EXPECT_EQ(image.storedCrc(1), image.crc(1));
    // Two backups run, first into the bank that was next and then into the other one, so the index
    // ends on the latter.
    EXPECT_EQ(image.index(), first ^ 1);
    ASSERT_EQ(s.clearMemory(static_cast<VROSTAT>(18)), 0);
    EXPECT_EQ(eepromImage().counter(0, 18), 0u);
    EXPECT_EQ(eepromImage().counter(1, 18), 0u);
}

// Maintenance counts from the last service (action 40 keeps the counters in
// 18 and 19); a repair that set a counter back below it counts it whole.
TEST_F(StatisticTest, WhatWasCountedSinceTheLastService)
{
    TestStatistic s;
    start(s);
    // The distance is given in metres while the counter is 1000 times finer, so 5000 becomes
    // 5000000 and maintenance is due as soon as it is reached. In the last case a plain unsigned
    // 1000 - 6000000 would wrap to a huge value and report maintenance as due.
    struct Case {
        unsigned long run, lastService, since;
        bool due; // at a maintenance distance of 5000 m
    } cases[] = {
        {4999999, 0, 4999999, false},        {5000000, 0, 5000000, true},
        {6000000, 6000000, 0, false}, // right after the service
        {10999999, 6000000, 4999999, false}, {11000000, 6000000, 5000000, true},
        {1000, 6000000, 1000, false}, // the transport counter repaired (601)
    };
    for (const Case &c : cases) {
        s.Memorize(STAT_TRANSPORT_RUN, c.run);
        s.Memorize(STAT_LAST_SERVICE_TRANSPORT_RUN, c.lastService);
        EXPECT_EQ(c.since, s.sinceLastService(STAT_TRANSPORT_RUN)) << c.run << " " << c.lastService;
        EXPECT_EQ(c.due, s.transportMaintenanceDue(5000)) << c.run << " " << c.lastService;
    }
    s.Memorize(STAT_SYSTEM_ON_TIME, 7200);
    s.Memorize(STAT_LAST_SERVICE_ON_TIME, 3600);
    EXPECT_EQ(3600u, s.sinceLastService(STAT_SYSTEM_ON_TIME));
    EXPECT_EQ(s.getEvent(STAT_IMAGE_COUNT), s.sinceLastService(STAT_IMAGE_COUNT)) << "no last-service value";
}

TEST_F(StatisticTest, FailedBackupStopsCountingAndACutBankIsSkipped)
{
    TestStatistic s;
    start(s);
    s.Memorize(STAT_IMAGE_COUNT, 40); // both banks hold 40
    s.Event(STAT_IMAGE_COUNT, 2, 0);
    s.Event(STAT_TRANSPORT_RUN, 7, 0);
    // The first counter write goes through, the second and the header do not.
    board->setFault(I2C_ADDR_STATISTIC_EEPROM, SimFault::NoAnswer, 1);
    EXPECT_EQ(s.Backup(), -1007);
    // A failed backup ends in state 100, while a failed start ends in 200; counting stops in both.
    EXPECT_EQ(s.getState(), 100);
    EXPECT_FALSE(s.hasCounters());
    s.Event(STAT_IMAGE_COUNT, 1, 0);
    EXPECT_EQ(s.getEvent(STAT_IMAGE_COUNT), 0u);

    board->clearFaults();
    TestStatistic again;
    ASSERT_EQ(again.Restore(), 0);
    // The header still names the bank that Memorize() wrote last, while the broken backup went
    // into the other one. The two images counted since are lost.
    EXPECT_EQ(again.getEvent(STAT_IMAGE_COUNT), 40u); // the untouched bank
}

TEST_F(StatisticTest, OnTimeIsCountedEveryFiveMinutes)
{
    TestStatistic s;
    start(s);
    // The amount comes from the wall clock and not from the timer: 30001 ticks are just over five
    // minutes, yet 250 s are added.
    s.clock += 250;
    ticks += 30001;
    s.execute();
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_ON_TIME), 250u);
    // Returns to DO; without this step the next timeout would not be handled.
    s.execute();
    s.clock += 300;
    ticks += 30001;
    s.execute();
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_ON_TIME), 550u);
    // The on-time is also saved at once: the index names the bank just written, and counter 0
    // there holds the new value.
    EXPECT_EQ(eepromImage().counter(eepromImage().index(), 0), 550u);

    // A clock that was set back takes nothing off (and never wraps the
    // counter); the next interval counts from the new stamp.
    s.execute();
    s.clock -= 3600;
    ticks += 30001;
    s.execute();
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_ON_TIME), 550u);
    s.execute();
    s.clock += 300;
    ticks += 30001;
    s.execute();
    // 550 + 300: the step back of an hour moved only the stamp.
    EXPECT_EQ(s.getEvent(STAT_SYSTEM_ON_TIME), 850u);
}

TEST_F(StatisticTest, ReportListsTheCounters)
{
    TestStatistic s;
    start(s);
    s.Memorize(STAT_SYSTEM_ON_TIME, 7300);
    ini2 doc;
    ASSERT_EQ(s.report(&doc, 0, 5), 0);
    long value = 0;
    EXPECT_EQ(doc.get("STATISTIC", "SystemOnTime_h", &value, 0L), 0);
    // Reported in whole hours, cut down: 7300 / 3600 = 2.03 gives 2.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(doc.get("STATISTIC", "SystemStart", &value, 0L), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(doc.get("STATISTIC", "LastService_SystemOnTime_s", &value, 0L), 0);
    EXPECT_EQ(s.report(nullptr, 0, 5), -2);
}
