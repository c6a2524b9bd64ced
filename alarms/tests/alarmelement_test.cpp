/*
 * Checks how a descriptor packs its keys into one signature, and how an element built on it is
 * serialized, confirmed, compared, cloned and printed. An element refers to its descriptor instead
 * of copying it, so each test declares the descriptor first and lets it outlive the element.
 * Creation times are set by hand where the expected text depends on them.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "alarmelement.h"

namespace {

TEST(AlarmDescriptor, SignaturePacksTheThreeKeys)
{
    struct Case {
        int importance, facility, problem;
        unsigned signature;
    } cases[] = {
        {3, 100, -1153, 0x3064FB7Fu},     {4, 0x101, 3, 0x41010003u},
        {15, 0xFFF, 0xFFFF, 0xFFFFFFFFu}, {0x13, 0, 1, 0x30000001u}, // importance keeps its low 4 bits
        {1, 0x1234, 1, 0x12340001u},                                 // facility keeps its low 12 bits
        {1, 0, 0x12345, 0x10002345u},                                // problem keeps its low 16 bits
        {1, -1, 0, 0x1FFF0000u},
    };
    for (const Case& c : cases) {
        // For the first case, importance 3 fills bits 28-31, facility 100 (0x64) bits 16-27, and
        // problem -1153 the low 16 bits as 0x10000 - 1153 = 0xFB7F, which gives 0x3064FB7F.
        BasicAlarmDescriptor d(c.importance, c.facility, c.problem, "x", 0, 0);
        EXPECT_EQ(d.getSignature(), c.signature) << c.importance << "/" << c.facility << "/" << c.problem;
        EXPECT_EQ(d.version, 1);
    }
}

TEST(AlarmElement, SerializesTheRecordAndReportsWhetherItFitted)
{
    BasicAlarmDescriptor d(3, 100, -1153, "boom", 0, 0);
    BasicAlarmElement e(d, 0);
    e.setCreationTime(16);

    char buf[64];
    unsigned written = 99;
    // The record has 25 characters, so 26 bytes is the smallest size that holds it with its NUL.
    // The count leaves the NUL out.
    ASSERT_TRUE(e.serialize(buf, 26, &written));
    EXPECT_STREQ(buf, "Ae(1,3064FB7F,0,0,0,10,0)");
    EXPECT_EQ(written, 25u);

    std::memset(buf, 'z', sizeof buf);
    // One byte less costs the closing parenthesis, but the text still ends in a NUL. The count is
    // now the size passed in, 25, and not the 24 characters stored, so it is a text length only
    // after a true result.
    EXPECT_FALSE(e.serialize(buf, 25, &written));
    EXPECT_STREQ(buf, "Ae(1,3064FB7F,0,0,0,10,0");
    EXPECT_EQ(written, 25u);

    std::memset(buf, 'z', sizeof buf);
    // Size 0 has no room even for the NUL, so the buffer must stay untouched.
    EXPECT_FALSE(e.serialize(buf, 0, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_FALSE(e.serialize(nullptr, 10, &written));
    EXPECT_EQ(written, 0u);
}

TEST(AlarmElement, NegativeFieldsAreWrittenAsTheir32BitForm)
{
    BasicAlarmDescriptor d(4, 7, 5, "w", -1, -2);
    BasicAlarmElement e(d, -3);
    e.setCreationTime(0x5F5E100);
    e.setConfirmTime(0x5F5E1FF);
    char buf[128];
    unsigned written = 0;
    ASSERT_TRUE(e.serialize(buf, sizeof buf, &written));
    EXPECT_STREQ(buf, "Ae(1,40070005,FFFFFFFD,FFFFFFFF,FFFFFFFE,5F5E100,5F5E1FF)");
    EXPECT_EQ(written, std::strlen(buf));

    // The times too, also where long has 64 bits.
    e.setCreationTime(-16);
    e.setConfirmTime(-1);
    ASSERT_TRUE(e.serialize(buf, sizeof buf, &written));
    EXPECT_STREQ(buf, "Ae(1,40070005,FFFFFFFD,FFFFFFFF,FFFFFFFE,FFFFFFF0,FFFFFFFF)");

    // The signed form of the call gives the same.
    int n = 0;
    ASSERT_TRUE(e.serialize(buf, static_cast<int>(sizeof buf), &n));
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    EXPECT_FALSE(e.serialize(buf, 10, &n));
    EXPECT_EQ(n, 10);
    // A negative size counts as 0 and must not turn into a huge unsigned one.
    EXPECT_FALSE(e.serialize(buf, -5, &n));
    EXPECT_EQ(n, 0);
}

TEST(AlarmElement, ConfirmOnlyChangesUnconfirmedConfirmableAlarms)
{
    struct Case {
        int action;
        bool confirms;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    // Bit 0 of the action decides: 1 and 3 can be confirmed, 0 and 2 cannot.
    for (const Case& c : cases) {
        BasicAlarmDescriptor d(4, 1, 1, "w", c.action, 0);
        BasicAlarmElement e(d, 0);
        EXPECT_FALSE(e.isConfirmed());
        EXPECT_EQ(e.confirm(), c.confirms) << "action " << c.action;
        EXPECT_EQ(e.isConfirmed(), c.confirms);
        EXPECT_EQ(e.getConfirmTime() != 0, c.confirms);
    }

    BasicAlarmDescriptor d(4, 1, 1, "w", 1, 0);
    BasicAlarmElement e(d, 0);
    // A confirmation time set directly already makes the alarm confirmed, so confirm() refuses and
    // must keep the 1234.
    e.setConfirmTime(1234);
    EXPECT_TRUE(e.isConfirmed());
    EXPECT_FALSE(e.confirm());
    EXPECT_EQ(e.getConfirmTime(), 1234);
}

TEST(AlarmElement, IdentityIsTheDescriptorObjectAndTheFacilityNumber)
{
    BasicAlarmDescriptor d(3, 5, -7, "a", 0, 0);
    BasicAlarmDescriptor equal(3, 5, -7, "a", 0, 0);
    BasicAlarmElement e(d, 2);
    EXPECT_TRUE(e.IsIdentical(d, 2));
    // -1 matches whatever facility number the element has. The descriptor is compared by address,
    // so an equal one elsewhere fails even with -1.
    EXPECT_TRUE(e.IsIdentical(d, -1));
    EXPECT_FALSE(e.IsIdentical(d, 3));
    EXPECT_FALSE(e.IsIdentical(equal, 2));
    EXPECT_FALSE(e.IsIdentical(equal, -1));
}

TEST(AlarmElement, CloneSharesTheDescriptorAndKeepsBothTimes)
{
    BasicAlarmDescriptor d(4, 9, 11, "text", 1, 6);
    BasicAlarmElement e(d, 4);
    e.setCreationTime(100);
    ASSERT_TRUE(e.confirm());
    // The clone is a separate object that the caller deletes; only the descriptor is shared.
    IAlarmElement* c = e.clone();
    EXPECT_EQ(c->getAlarmDescriptor(), &d);
    EXPECT_EQ(c->getFacilityNo(), 4);
    EXPECT_EQ(c->getCreationTime(), 100);
    EXPECT_EQ(c->getConfirmTime(), e.getConfirmTime());
    EXPECT_EQ(c->getSound(), 6);
    EXPECT_STREQ(c->getMsg(), "text");
    EXPECT_TRUE(c->IsIdentical(d, 4));
    delete c;
}

TEST(AlarmElement, PrintsSignatureFacilityNumberTextAndTime)
{
    BasicAlarmDescriptor d(3, 100, -1153, "Motor stalled", 0, 0);
    BasicAlarmElement e(d, 2);
    e.setCreationTime(0);
    testing::internal::CaptureStdout();
    e.print();
    std::string out = testing::internal::GetCapturedStdout();
    // rfind at position 0 is a starts-with test; the time after the text is left unchecked.
    EXPECT_EQ(out.rfind("3064FB7F-2 Motor stalled ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');

    // A null text prints as nothing, which leaves two blanks in a row.
    BasicAlarmDescriptor noText(3, 1, 1, nullptr, 0, 0);
    BasicAlarmElement silent(noText, 0);
    EXPECT_EQ(silent.getMsg(), nullptr);
    testing::internal::CaptureStdout();
    silent.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("30010001-0  ", 0), 0u);
}

} // namespace
