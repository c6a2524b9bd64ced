/*
 * Checks the value record from its kind to its display text. The kind, put through
 * initAnnouncement(), decides the number type and for some kinds the unit and bounds; validation
 * and the limit check then read the text according to that type. The constructors that take a kind
 * run this step themselves, but after assigning the kind or a selection pattern directly it has to
 * be called. The display tests install a translator first, because labels and on-screen date
 * formats come from translations.
 */
#include <QCoreApplication>
#include <QTranslator>
#include <QVariant>

#include <gtest/gtest.h>

#include "genericvaluerecord.h"

namespace {

using namespace ZQUi;

TEST(GenericValueRecord, DefaultRecord)
{
    const GenericValueRecord r;
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.numberType, 0);
    EXPECT_EQ(r.announcement, Unspecified);
    EXPECT_EQ(r.modifier, Changeable);
    EXPECT_FALSE(r.confidential);
    EXPECT_TRUE(r.value.isEmpty() && r.unit.isEmpty() && r.minVal.isEmpty() && r.pattern.isEmpty());
    EXPECT_EQ(r.range(), 0);
    // With neither pattern nor bounds even a null string is accepted.
    EXPECT_TRUE(r.isValueValid(QString()));
}

TEST(GenericValueRecord, InitAnnouncementSetsTypeUnitAndRange)
{
    // Expected fields after initAnnouncement(). The number type is 0 for text, 1 for whole numbers
    // and 2 for real numbers; a kind outside the enumeration, such as 77, ends up as text.
    struct Row {
        Announcement kind;
        int numberType;
        const char *unit;
        const char *minVal;
        const char *maxVal;
    };
    // "keep" marks a field that the kind leaves as it was.
    const Row rows[] = {
        {Unspecified, 0, "keep", "keep", "keep"},
        {Value, 1, "keep", "keep", "keep"},
        {Textstring, 0, "keep", "keep", "keep"},
        {Date, 0, "keep", "keep", "keep"},
        {Time, 0, "keep", "keep", "keep"},
        {Temperature, 2,
         "\xb0"
         "C",
         "keep", "keep"},
        {Pressure, 2, "keep", "keep", "keep"},
        {Distance, 2, "m", "keep", "keep"},
        {Speed, 2, "m/s", "keep", "keep"},
        {DoseProduct, 2, "mGy/sm\xb2", "keep", "keep"},
        {Angle, 1, "\xb0", "keep", "keep"},
        {Duration, 1, "ms", "keep", "keep"},
        {Percentage, 1, "%", "0", "100"},
        {Lamp, 1, "keep", "keep", "keep"},
        {Switch, 1, "keep", "keep", "keep"},
        {IP, 0, "keep", "keep", "keep"},
        {Port, 1, "keep", "0", "65535"},
        {Number, 0, "keep", "keep", "keep"},
        {ValueSpinBox, 1, "keep", "keep", "keep"},
        {DateTime, 0, "keep", "keep", "keep"},
        {Announcement(77), 0, "keep", "keep", "keep"},
    };
    // Turns "keep" into the "old" that each record is filled with beforehand. The texts are read
    // as Latin-1 because the degree sign and the superscript two are single bytes above 127.
    auto expectField = [](const QString &field, const char *expected, const char *kind) {
        EXPECT_EQ(field, QString::fromLatin1(strcmp(expected, "keep") == 0 ? "old" : expected)) << kind;
    };
    for (const Row &row : rows) {
        GenericValueRecord r;
        // No kind yields 9, so a type that was left unwritten shows up even where 0 is expected.
        r.numberType = 9;
        r.unit = r.minVal = r.maxVal = QStringLiteral("old");
        r.announcement = row.kind;
        // Fixed does not stop initAnnouncement from writing the bounds.
        r.modifier = Fixed;
        r.initAnnouncement();
        const char *kind = announcementName(row.kind);
        EXPECT_EQ(r.numberType, row.numberType) << kind;
        expectField(r.unit, row.unit, kind);
        expectField(r.minVal, row.minVal, kind);
        expectField(r.maxVal, row.maxVal, kind);
    }

    // The selection list in the pattern changes the type from 1 to 0, since the stored values need
    // not be numbers.
    GenericValueRecord spin;
    spin.announcement = ValueSpinBox;
    spin.pattern = QStringLiteral("$SELECTION:LOW=0,HIGH=1");
    spin.initAnnouncement();
    EXPECT_EQ(spin.numberType, 0);

    // No call of initAnnouncement() is needed here: the constructor has already set the type and
    // the range.
    const GenericValueRecord viaConstructor(QStringLiteral("5"), Percentage, Changeable, Visibility(2));
    EXPECT_EQ(viaConstructor.numberType, 1);
    EXPECT_EQ(viaConstructor.maxVal, QStringLiteral("100"));
    EXPECT_EQ(viaConstructor.visibility, 2);
    EXPECT_EQ(viaConstructor.id, -1);
}

TEST(GenericValueRecord, AnnouncementNamesRoundTrip)
{
    // The loop ends at DateTime, so a kind numbered above it would not be covered.
    for (int i = 0; i <= int(DateTime); ++i)
        EXPECT_EQ(announcementFromName(QString::fromLatin1(announcementName(Announcement(i)))), Announcement(i));
    // The round trip would also pass with a changed name; this pins one spelling.
    EXPECT_STREQ(strDoseProduct, "DoseProduct");
    // Names are compared with their case, and an unknown one falls back to Unspecified instead of
    // failing.
    EXPECT_EQ(announcementFromName(QStringLiteral("percentage")), Unspecified);
    EXPECT_EQ(announcementFromName(QStringLiteral("Bogus")), Unspecified);
}

TEST(GenericValueRecord, ValidationOfNumbersPatternsDatesAndAddresses)
{
    // The constructor sets the bounds 0 and 100, and both belong to the valid range. Whole numbers
    // may be written in hexadecimal: 0x10 is 16 and passes, while 12.5 is no whole number.
    const GenericValueRecord percent(Percentage, Changeable);
    // With both bounds at 8 only that value passes, which shows the octal reading: "010" is 8, but
    // "10" is ten and fails.
    GenericValueRecord octal(Value, Changeable);
    octal.minVal = octal.maxVal = QStringLiteral("8");
    // Real numbers need a decimal point; "1,5" is refused although 1.5 lies within the bounds.
    GenericValueRecord real(Pressure, Changeable);
    real.minVal = QStringLiteral("-1.5");
    real.maxVal = QStringLiteral("2.5");
    // The pattern has to match the whole text: "abc1" fails although its start matches.
    GenericValueRecord word(Textstring, Changeable);
    word.pattern = QStringLiteral("[a-z]+");
    GenericValueRecord badBound(Value, Changeable);
    badBound.minVal = QStringLiteral("x"); // counts as 0
    // Dates have to exist in the calendar and lie in the years 1890 to 2100, both included.
    GenericValueRecord date(Date, Changeable);
    date.format = QStringLiteral("dd.MM.yyyy");
    // The text is read with the whole format, so a Date record whose format also has a time
    // accepts a text with a time.
    GenericValueRecord dateFromDateTime(Date, Changeable);
    dateFromDateTime.format = QStringLiteral("dd.MM.yyyy hh:mm");
    GenericValueRecord time(Time, Changeable);
    time.format = QStringLiteral("hh:mm");
    GenericValueRecord dateTime(DateTime, Changeable);
    dateTime.format = QStringLiteral("yyyy-MM-dd hh:mm");
    // An address needs exactly four parts, none of them empty or above 255.
    const GenericValueRecord ip(IP, Changeable);
    // The kind Number has the text type, so isValueValid() accepts any text here; the check for
    // digits is testNumber(), which is called separately below.
    const GenericValueRecord number(Number, Changeable);
    // A type other than 0, 1 or 2 makes every text invalid, even "1".
    GenericValueRecord oddType;
    oddType.numberType = 3;

    // The rows point to the records above instead of copying them, so the records must be complete
    // before the loop runs.
    struct Row {
        const GenericValueRecord *record;
        const char *text;
        bool valid;
    };
    const Row rows[] = {
        {&percent, "0", true},
        {&percent, "100", true},
        {&percent, "101", false},
        {&percent, "-1", false},
        {&percent, "12.5", false},
        {&percent, "0x10", true},
        {&octal, "010", true},
        {&octal, "8", true},
        {&octal, "10", false},
        {&real, "-1.5", true},
        {&real, "2.5", true},
        {&real, "2.51", false},
        {&real, "1,5", false},
        {&word, "abc", true},
        {&word, "abc1", false},
        {&word, "", false},
        {&badBound, "0", true},
        {&badBound, "-1", false},
        {&date, "31.12.2100", true},
        {&date, "01.01.1890", true},
        {&date, "01.01.1889", false},
        {&date, "01.01.2101", false},
        {&date, "32.01.2000", false},
        {&dateFromDateTime, "05.03.2024 14:07", true},
        {&time, "23:59", true},
        {&time, "24:00", false},
        {&dateTime, "2024-03-05 14:07", true},
        {&dateTime, "2024-03-05", false},
        {&ip, "192.168.0.1", true},
        {&ip, "0.0.0.0", true},
        {&ip, "256.1.1.1", false},
        {&ip, "1.2.3", false},
        {&ip, "1.2.3.4.5", false},
        {&ip, "1..3.4", false},
        {&number, "anything", true},
        {&oddType, "1", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.record->isValueValid(QString::fromLatin1(row.text)), row.valid)
            << announcementName(row.record->announcement) << " " << row.text;

    // Only plain decimal digits pass: neither a sign nor a hexadecimal prefix is taken.
    EXPECT_TRUE(number.testNumber(QStringLiteral("42")));
    EXPECT_FALSE(number.testNumber(QStringLiteral("-4")));
    EXPECT_FALSE(number.testNumber(QStringLiteral("0x4")));

    // A selection list is no regular expression, and values are not
    // checked against its entries.
    GenericValueRecord selection(Textstring, Changeable);
    selection.pattern = QStringLiteral("$SELECTION:A=1,B=2");
    EXPECT_TRUE(selection.isValueValid(QStringLiteral("7")));
}

// range() answers 0 without any limit, 1 inside the limits, 2 outside the warning limits, 3
// outside the alarm limits and 4 for a value that is no number. A limit itself still counts as
// inside: with warnings at 10 and 20 and alarms at 5 and 30, 10 gives 1, 5 gives 2 and 4 gives 3.
TEST(GenericValueRecord, RangeAgainstWarningAndAlarmLimits)
{
    for (int type : {1, 2}) {
        GenericValueRecord r;
        r.numberType = type;
        r.setWarnLimits(QStringLiteral("10"), QStringLiteral("20"));
        r.setAlarmLimits(QStringLiteral("5"), QStringLiteral("30"));
        const std::pair<const char *, int> rows[] = {{"4", 3},  {"5", 2},  {"7", 2},  {"10", 1}, {"20", 1},
                                                     {"25", 2}, {"30", 2}, {"31", 3}, {"abc", 4}};
        for (const auto &row : rows) {
            r.value = QString::fromLatin1(row.first);
            EXPECT_EQ(r.range(), row.second) << type << " " << row.first;
        }
    }
    // One limit alone is enough: 1.6 lies above 1.5, and the missing ones are not taken as 0.
    GenericValueRecord real;
    real.numberType = 2;
    real.warnHigh = QStringLiteral("1.5");
    real.value = QStringLiteral("1.6");
    EXPECT_EQ(real.range(), 2);
    // A record of text type is not compared: with a limit set it gives 1, although "abc" is no
    // number.
    GenericValueRecord text;
    text.warnLow = QStringLiteral("1");
    text.value = QStringLiteral("abc");
    EXPECT_EQ(text.range(), 1);
    // A limit that is not a number is no limit, not a limit at 0.
    struct Limits {
        const char *warnLow, *warnHigh, *alarmLow, *alarmHigh, *value;
        int range;
    };
    const Limits limits[] = {
        {"", "high", "", "", "5", 0},     {"-", "10", "", "", "-3", 1}, {"-", "10", "", "", "11", 2},
        {"0x", "1e", "n", "?", "abc", 0}, {"10", "", "", "x", "40", 1}, {"10", "", "", "x", "abc", 4},
    };
    for (const Limits &l : limits) {
        GenericValueRecord r;
        r.numberType = 1;
        r.warnLow = QString::fromLatin1(l.warnLow);
        r.warnHigh = QString::fromLatin1(l.warnHigh);
        r.alarmLow = QString::fromLatin1(l.alarmLow);
        r.alarmHigh = QString::fromLatin1(l.alarmHigh);
        r.value = QString::fromLatin1(l.value);
        EXPECT_EQ(r.range(), l.range) << l.warnLow << " " << l.warnHigh << " " << l.alarmLow << " " << l.alarmHigh
                                      << " " << l.value;
    }
}

TEST(GenericValueRecord, FixedRecordsKeepValueAndBounds)
{
    // The constructor stores the value although the record is Fixed; it is the setters that then
    // leave value and bounds alone without reporting anything.
    GenericValueRecord r(QStringLiteral("1"), Value, Fixed, VisibleToAll);
    r.setValue(QStringLiteral("2"));
    r.setMinVal(QStringLiteral("0"));
    r.setMaxVal(QStringLiteral("9"));
    EXPECT_EQ(r.value, QStringLiteral("1"));
    EXPECT_TRUE(r.minVal.isEmpty() && r.maxVal.isEmpty());

    r.setWarnLimits(QStringLiteral("1"), QStringLiteral("8"));
    // Warning limits can be set on a Fixed record too. An empty argument leaves its limit as it
    // was, so the low one stays at 1 while the high one moves to 7.
    r.setWarnLimits(QString(), QStringLiteral("7"));
    EXPECT_EQ(r.warnLow, QStringLiteral("1"));
    EXPECT_EQ(r.warnHigh, QStringLiteral("7"));

    // Copies take every field, the id and the modifier included.
    r.id = 12;
    const GenericValueRecord copy = r;
    EXPECT_EQ(copy.id, 12);
    EXPECT_EQ(copy.modifier, Fixed);
    EXPECT_EQ(copy.warnHigh, QStringLiteral("7"));
}

TEST(GenericValueRecord, TravelsInsideVariants)
{
    // Lookup by name finds registered types only. Both checks stand before the variant below, so
    // its use of the types cannot help them.
    EXPECT_TRUE(QMetaType::fromName("GenericValueRecord").isValid());
    EXPECT_TRUE(QMetaType::fromName("QList<GenericValueRecord>").isValid());
    GenericValueRecord r(QStringLiteral("3"), Port, Changeable, VisibleToAll);
    const QVariant v = QVariant::fromValue(QList<GenericValueRecord>{r});
    const auto back = v.value<QList<GenericValueRecord>>();
    ASSERT_EQ(back.size(), 1);
    // This bound was set by the kind Port, not by the test, so it shows that derived fields
    // survive the trip as well.
    EXPECT_EQ(back.first().maxVal, QStringLiteral("65535"));
}

// Translations of the display conversion: a small table in place of the
// translation files.
class TableTranslator : public QTranslator {
public:
    // Looks up context and source joined by a bar; the disambiguation and the plural number are
    // ignored.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        const QByteArray key = QByteArray(context) + '|' + source;
        if (key == "TransCommon|HIGH")
            return QStringLiteral("Hoch");
        if (key == "TransCommon|LOW")
            return QStringLiteral("Niedrig");
        if (key == "TransTechnical|TXT_ONSCREEN_DATE_FORMAT")
            return QStringLiteral("d/M/yyyy");
        if (key == "TransTechnical|TXT_ONSCREEN_TIME_FORMAT")
            return QStringLiteral("hh.mm");
        // A null string tells Qt that there is no translation, so the source text is used: "MID"
        // is shown as "MID".
        return QString();
    }
    // A QTranslator that has loaded no file reports itself as empty, which would not be true of
    // this table.
    bool isEmpty() const override { return false; }
};

class DisplayConversion : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::installTranslator(&translator); }
    // Taken out after each test, so that the tests outside this fixture see untranslated texts.
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }
    TableTranslator translator;
};

TEST_F(DisplayConversion, SelectionListsInBothDirections)
{
    GenericValueRecord spin(ValueSpinBox, Changeable);
    // Each entry is a label with its stored value; MID has no "=" and stands for both.
    spin.pattern = QStringLiteral("$SELECTION:LOW=0,HIGH=1,MID");
    spin.initAnnouncement();
    // A value is matched as text or as a number, so 0x1 finds HIGH=1. One that matches nothing,
    // such as 7 or the lower-case "mid", shows the first entry.
    const std::pair<const char *, const char *> shown[] = {{"1", "Hoch"},    {"0x1", "Hoch"}, {"0", "Niedrig"},
                                                           {"7", "Niedrig"}, {"MID", "MID"},  {"mid", "Niedrig"}};
    for (const auto &row : shown)
        EXPECT_EQ(GenericValueRecord::valueToText(spin, QString::fromLatin1(row.first)),
                  QString::fromLatin1(row.second))
            << row.first;
    // The way back accepts the label itself as well as its translation, and an unknown text gives
    // the value of the first entry, here 0.
    const std::pair<const char *, const char *> stored[] = {
        {"HIGH", "1"}, {"Hoch", "1"}, {"Niedrig", "0"}, {"MID", "MID"}, {"unknown", "0"}};
    for (const auto &row : stored)
        EXPECT_EQ(GenericValueRecord::textToValue(spin, QString::fromLatin1(row.first)),
                  QString::fromLatin1(row.second))
            << row.first;

    // Only a ValueSpinBox shows labels; textToValue maps for any kind.
    GenericValueRecord text(Textstring, Changeable);
    text.pattern = spin.pattern;
    EXPECT_EQ(GenericValueRecord::valueToText(text, QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(GenericValueRecord::textToValue(text, QStringLiteral("Hoch")), QStringLiteral("1"));
    // Without a selection list both directions keep the text.
    const GenericValueRecord plainSpin(ValueSpinBox, Changeable);
    EXPECT_EQ(GenericValueRecord::valueToText(plainSpin, QStringLiteral("HIGH")), QStringLiteral("HIGH"));
    EXPECT_EQ(GenericValueRecord::textToValue(plainSpin, QStringLiteral("HIGH")), QStringLiteral("HIGH"));
}

TEST_F(DisplayConversion, DatesAndTimesInTheOnScreenFormat)
{
    // The text is parsed with the record's own format and written in the translated one:
    // 05.03.2024 becomes 5/3/2024 under d/M/yyyy.
    GenericValueRecord date(Date, Changeable);
    date.format = QStringLiteral("dd.MM.yyyy");
    EXPECT_EQ(GenericValueRecord::valueToText(date, QStringLiteral("05.03.2024")), QStringLiteral("5/3/2024"));
    GenericValueRecord time(Time, Changeable);
    // The on-screen format has no seconds, so the 09 is dropped.
    time.format = QStringLiteral("hh:mm:ss");
    EXPECT_EQ(GenericValueRecord::valueToText(time, QStringLiteral("14:07:09")), QStringLiteral("14.07"));
    // There is no translated format for both parts together: the date and the time format are
    // joined by a blank.
    GenericValueRecord dateTime(DateTime, Changeable);
    dateTime.format = QStringLiteral("yyyyMMddhhmm");
    EXPECT_EQ(GenericValueRecord::valueToText(dateTime, QStringLiteral("202403051407")),
              QStringLiteral("5/3/2024 14.07"));
    // Shown texts are not converted back.
    EXPECT_EQ(GenericValueRecord::textToValue(date, QStringLiteral("5/3/2024")), QStringLiteral("5/3/2024"));
}

TEST(GenericValueRecord, LoggedValueMasksConfidentialRecords)
{
    GenericValueRecord r;
    r.value = QStringLiteral("secret");
    EXPECT_EQ(r.loggedValue(), QStringLiteral("secret"));
    r.confidential = true;
    // The mask has a fixed length, so it does not reveal how long the value is.
    EXPECT_EQ(r.loggedValue(), QStringLiteral("****"));
    // A text passed in, such as a value not yet stored, is masked by the same flag.
    EXPECT_EQ(r.loggedValue(QStringLiteral("other")), QStringLiteral("****"));
}

} // namespace
