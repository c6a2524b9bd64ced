/*
 * Checks the text form of alarms in both directions: elements are serialized, parsed back and
 * compared field by field, and whole lists are written from a manager and read again. Malformed
 * and unusual texts are given to the parser to pin down what it rejects, what it tolerates and
 * what it leaves untouched. The list tests also fix the exact buffer sizes at which a record still
 * fits.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "alarmrecord.h"

namespace {

// Gives the record text of one element. It uses EXPECT because the ASSERT macros only work in
// functions that return void.
std::string recordOf(const IAlarmElement& e)
{
    char buf[128];
    unsigned n = 0;
    EXPECT_TRUE(e.serialize(buf, sizeof buf, &n));
    return std::string(buf, n);
}

TEST(AlarmRecord, WrittenAndReadBackGivesTheSameAlarm)
{
    BasicAlarmDescriptor error(3, 100, -1153, "error", 0, 0);
    BasicAlarmDescriptor warning(4, 0xFFF, -10001, "warning", 1, 7);
    BasicAlarmDescriptor odd(15, 1, 0x7FFF, "odd", 3, -1);

    struct Case {
        const BasicAlarmDescriptor* d;
        int facilityNo;
        long created, confirmed;
    } cases[] = {
        {&error, 0, 16, 0},
        {&warning, 4, 1766325600, 1766325700},
        {&odd, -1, static_cast<long>(0xFFFFFFFFu), 1},
    };
    for (const Case& c : cases) {
        BasicAlarmElement e(*c.d, c.facilityNo);
        e.setCreationTime(c.created);
        e.setConfirmTime(c.confirmed);
        std::string text = recordOf(e);

        AlarmRecord r;
        ASSERT_TRUE(parseAlarmRecord(text.data(), text.size(), &r)) << text;
        EXPECT_EQ(r, AlarmRecord::fromElement(e)) << text;
        EXPECT_EQ(r.format, 1u);
        EXPECT_EQ(r.importance(), c.d->getImportance());
        EXPECT_EQ(r.facility(), c.d->getFacility());
        // The record carries just the low 16 bits, so -1153 comes back as 64383 (0xFB7F) without
        // its sign.
        EXPECT_EQ(r.problem(), c.d->getProblem() & 0xFFFF);
        EXPECT_EQ(r.facilityNo, c.facilityNo);
        EXPECT_EQ(r.creationTime, c.created);
        EXPECT_EQ(r.confirmTime, c.confirmed);

        // The element made from the record writes the very same record.
        BasicAlarmElement* back = r.createElement(*c.d);
        // createElement() takes the keys, action and sound from the descriptor passed in, so the
        // texts agree because it is the one the record was written from.
        EXPECT_EQ(recordOf(*back), text);
        EXPECT_EQ(back->isConfirmed(), c.confirmed != 0);
        delete back;
    }
}

TEST(AlarmRecord, MalformedRecordsAreRejectedAndLeaveTheOutputAlone)
{
    // Apart from the blank and bare entries, each text is a valid record with one thing changed,
    // so a wrong acceptance points to a single rule.
    const char* bad[] = {
        "",
        "   ",
        "Ae(",
        "Ae()",
        "ae(1,3064FB7F,0,0,0,10,0)", // prefix is case-sensitive
        "AE(1,3064FB7F,0,0,0,10,0)",
        "Ae(1,3064FB7F,0,0,0,10,0", // no closing parenthesis
        "Ae(1,3064FB7F,0,0,0,10,0)x",
        "xAe(1,3064FB7F,0,0,0,10,0)",
        "Ae(1,3064FB7F,0,0,0,10)",  // six fields
        "Ae(1,3064FB7F,0,0,0,10,)", // empty field
        "Ae(1,,0,0,0,10,0)",
        "Ae(1,3064FB7G,0,0,0,10,0)", // not hexadecimal
        "Ae(1,3064FB7F,-1,0,0,10,0)",
        "Ae(1,3064FB7F,0x1,0,0,10,0)",
        "Ae(1, 3064FB7F,0,0,0,10,0)",
        "Ae(1,13064FB7F,0,0,0,10,0)", // signature wider than 32 bits
        "Ae(1,3064FB7F,100000000,0,0,10,0)",
        "Ae(1,3064FB7F,0,0,0,10000000000000000,0)", // time wider than 64 bits
        "Ae(1,0064FB7F,0,0,0,10,0)",                // importance 0
        "Ae(1,30640000,0,0,0,10,0)",                // problem 0
    };
    for (const char* text : bad) {
        AlarmRecord r;
        // Values that differ from the defaults reveal a parser that clears or partly fills the
        // output before it fails.
        r.format = 77;
        r.signature = 0xABCD;
        AlarmRecord before = r;
        EXPECT_FALSE(parseAlarmRecord(text, std::strlen(text), &r)) << '"' << text << '"';
        EXPECT_EQ(r, before) << text;
    }
    EXPECT_FALSE(parseAlarmRecord(nullptr, 10, nullptr));
}

TEST(AlarmRecord, ToleratesBlanksLeadingZerosLowerCaseAndExtraFields)
{
    // Width is judged by value, not by digit count: the 12-digit signature and the 19-digit time
    // pass because the extra digits are leading zeros. The format number is read but not
    // restricted to 1, and a field after the seventh need not be hexadecimal.
    struct Case {
        const char* text;
        unsigned signature;
        long created;
    } good[] = {
        {"  Ae(1,3064FB7F,0,0,0,10,0)\t\n", 0x3064FB7Fu, 16},
        {"Ae(1,3064fb7f,0,0,0,a,0)", 0x3064FB7Fu, 10},
        {"Ae(1,00003064FB7F,0,0,0,0000000000000000010,0)", 0x3064FB7Fu, 16},
        {"Ae(1,3064FB7F,0,0,0,10,0,8,whatever)", 0x3064FB7Fu, 16},
        {"Ae(2,3064FB7F,0,0,0,10,0)", 0x3064FB7Fu, 16},
    };
    for (const Case& c : good) {
        AlarmRecord r;
        ASSERT_TRUE(parseAlarmRecord(c.text, std::strlen(c.text), &r)) << c.text;
        EXPECT_EQ(r.signature, c.signature);
        EXPECT_EQ(r.creationTime, c.created);
    }
    // Only the given length is read.
    const char* longer = "Ae(1,3064FB7F,0,0,0,10,0)|Ae(junk";
    AlarmRecord r;
    // 25 characters end exactly at the closing parenthesis; 24 cut it off, and the parser must not
    // look beyond them to find it.
    EXPECT_TRUE(parseAlarmRecord(longer, 25, &r));
    EXPECT_FALSE(parseAlarmRecord(longer, 24, &r));
}

// The descriptors stand before the manager so that they are destroyed after it.
class AlarmListTest : public ::testing::Test {
protected:
    BasicAlarmDescriptor error{3, 100, -1153, "error", 0, 0};
    BasicAlarmDescriptor warning{4, 101, 3, "warning", 1, 0};
    AlarmManager manager;

    void raise(const BasicAlarmDescriptor& d, int facilityNo, long created)
    {
        BasicAlarmElement e(d, facilityNo);
        e.setCreationTime(created);
        ASSERT_TRUE(manager.insert(&e));
    }
};

TEST_F(AlarmListTest, ListIsTheRecordsInContainerOrderJoinedByBars)
{
    char buf[640];
    EXPECT_EQ(writeAlarmList(manager, buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");

    // The error is raised second but sorts to the front by importance; the two warnings follow by
    // age, 0x20 before 0x30.
    raise(warning, 1, 0x20);
    raise(error, 0, 0x10);
    raise(warning, 2, 0x30);
    unsigned n = writeAlarmList(manager, buf, sizeof buf);
    const std::string expected = "Ae(1,3064FB7F,0,0,0,10,0)|Ae(1,40650003,1,1,0,20,0)|Ae(1,40650003,2,1,0,30,0)";
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(n, expected.size());

    std::vector<AlarmRecord> records;
    // Starts at 99 so that the 0 checked below must have been stored by the call.
    size_t rejected = 99;
    EXPECT_EQ(parseAlarmList(buf, &records, &rejected), 3u);
    EXPECT_EQ(rejected, 0u);
    ASSERT_EQ(records.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(records[i], AlarmRecord::fromElement(*manager.at(i))) << i;
}

TEST_F(AlarmListTest, RecordsThatDoNotFitWholeEndTheList)
{
    raise(error, 0, 0x10);      // 25 characters
    raise(warning, 0x10, 0x20); // 26 characters
    char buf[64];
    // Filled with a visible character, so that a missing NUL is not hidden by zeros already in the
    // buffer.
    std::memset(buf, 'z', sizeof buf);
    // 25 + "|" + 26 + NUL = 53 bytes.
    EXPECT_EQ(writeAlarmList(manager, buf, 53), 52u);
    EXPECT_EQ(std::strlen(buf), 52u);
    std::memset(buf, 'z', sizeof buf);
    // With one byte less the second record is left out whole, together with its separator, so the
    // text has no trailing bar.
    EXPECT_EQ(writeAlarmList(manager, buf, 52), 25u);
    EXPECT_STREQ(buf, "Ae(1,3064FB7F,0,0,0,10,0)");
    // The first record needs 26 bytes with its NUL, so 25 give an empty list and not a shortened
    // record.
    EXPECT_EQ(writeAlarmList(manager, buf, 25), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(writeAlarmList(manager, buf, 0), 0u);
}

TEST(AlarmListParse, KeepsGoodRecordsAndCountsBadOnes)
{
    // Split at the bars this gives seven parts: three good records, two rejected ones (a
    // lower-case prefix and one with six fields), a blank part and an empty part. The last two
    // count as neither.
    const char* text = " Ae(1,3064FB7F,0,0,0,10,0) | |ae(1,3064FB7F,0,0,0,10,0)|Ae(1,40650003,1,1,0,20,0)|"
                       "Ae(1,40650003,1,1,0,20)||Ae(1,40650003,2,1,0,30,5) ";
    std::vector<AlarmRecord> records;
    size_t rejected = 0;
    EXPECT_EQ(parseAlarmList(text, &records, &rejected), 3u);
    EXPECT_EQ(rejected, 2u);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].signature, 0x3064FB7Fu);
    EXPECT_EQ(records[1].facilityNo, 1);
    EXPECT_EQ(records[2].confirmTime, 5);

    // The parser appends, so the earlier records have to be cleared for the final check on an
    // empty vector.
    records.clear();
    EXPECT_EQ(parseAlarmList("", &records, &rejected), 0u);
    // The count is set anew by each call; the 2 from before does not carry over.
    EXPECT_EQ(rejected, 0u);
    EXPECT_EQ(parseAlarmList("  ", &records, &rejected), 0u);
    EXPECT_EQ(parseAlarmList(nullptr, &records, &rejected), 0u);
    EXPECT_TRUE(records.empty());
}

} // namespace
