/*
 * Gives the value record its behaviour: its kind decides how the text is read, checked, graded
 * against limits and converted between stored and shown form. initAnnouncement() turns the kind
 * into numberType, which then selects the integer, real or text path in isValueValid() and
 * range(), so it must be right before either is asked. Both numeric paths take the same converters
 * as template arguments, so checking and grading read a number alike. The pattern is either a
 * regular expression or a selection list, and hasSelection() tells validation and display which
 * one it is.
 */
#include "genericvaluerecord.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include "languagemanager.h"

const QString GenericValueRecord::SelectionPrefix = QStringLiteral("$SELECTION:");

namespace {

// Indexed by the enumerator's number, so the order must stay that of Announcement: index 16 is
// "Port" and Port is 16. A kind inserted in one place but not the other would shift the names
// after it.
const char *const AnnouncementNames[] = {
    ZQUi::strUnspecified, ZQUi::strValue,    ZQUi::strTextstring, ZQUi::strDate,         ZQUi::strTime,
    ZQUi::strTemperature, ZQUi::strPressure, ZQUi::strDistance,   ZQUi::strSpeed,        ZQUi::strDoseProduct,
    ZQUi::strAngle,       ZQUi::strDuration, ZQUi::strPercentage, ZQUi::strLamp,         ZQUi::strSwitch,
    ZQUi::strIP,          ZQUi::strPort,     ZQUi::strNumber,     ZQUi::strValueSpinBox, ZQUi::strDateTime,
};
constexpr int AnnouncementCount = int(sizeof(AnnouncementNames) / sizeof(AnnouncementNames[0]));

// Integers are read with base 0 (0x hexadecimal, leading 0 octal), real
// numbers in the C locale; a bound that does not convert counts as 0.
qlonglong toInteger(const QString &text, bool *ok)
{
    // Base 0 also applies to what a user types: "0x10" reads as 16 and "010" as 8.
    return text.toLongLong(ok, 0);
}

double toReal(const QString &text, bool *ok)
{
    return text.toDouble(ok);
}

// Used for minVal and maxVal. A maximum that is set but unreadable still applies as 0 and turns
// away 5, whereas rangeOf() drops an unreadable limit.
qlonglong boundInteger(const QString &text)
{
    bool ok = false;
    const qlonglong v = toInteger(text, &ok);
    return ok ? v : 0;
}

double boundReal(const QString &text)
{
    bool ok = false;
    const double v = toReal(text, &ok);
    return ok ? v : 0.0;
}

// Where the text lies against the four limits, compared in the fixed
// order alarm low, warning low, alarm high, warning high (the codes of
// range()). A limit that is not a number is no limit: read as 0 it would
// put every value beyond it.
template <typename Convert> int rangeOf(const QString &text, const GenericValueRecord &r, Convert convert)
{
    using Number = decltype(convert(text, nullptr));
    // Refers to the record's own text instead of copying it, which holds because the table does
    // not outlive the call. The flag below says on which side of the limit a value is out of
    // range.
    struct Limit {
        const QString &text;
        bool below;
        int code;
    };
    const Limit limits[] = {
        {r.alarmLow, true, 3}, {r.warnLow, true, 2}, {r.alarmHigh, false, 3}, {r.warnHigh, false, 2}};
    QList<std::pair<const Limit *, Number>> usable;
    for (const Limit &limit : limits) {
        bool ok = false;
        const Number bound = convert(limit.text, &ok);
        if (ok)
            usable.append({&limit, bound});
    }
    // Decided before the value is read: without a usable limit, a value that is no number still
    // gives 0 and not 4.
    if (usable.isEmpty())
        return 0;
    bool ok = false;
    const Number v = convert(text, &ok);
    if (!ok)
        return 4;
    // The comparisons are strict, so a value equal to a limit is inside. With alarm low 10 and
    // warning low 20, the value 5 meets the alarm entry first and gives 3, 15 gives 2 and 20 gives
    // 1. With the warning tested first, 5 would give 2.
    for (const auto &[limit, bound] : usable)
        if (limit->below ? v < bound : v > bound)
            return limit->code;
    return 1;
}

// Whether the text converts and lies within the record's bounds (each
// only when set).
template <typename Convert, typename Read>
bool withinBounds(const QString &text, const GenericValueRecord &r, Convert convert, Read read)
{
    bool ok = false;
    const auto v = convert(text, &ok);
    if (!ok)
        return false;
    // Bounds are inclusive: a Percentage with 0 and 100 accepts both ends and refuses 101. The
    // emptiness test is needed because read() would turn an unset bound into 0.
    if (!r.minVal.isEmpty() && v < read(r.minVal))
        return false;
    if (!r.maxVal.isEmpty() && v > read(r.maxVal))
        return false;
    return true;
}

// The call hangs on a constant so that it runs during static initialisation, and queued signals
// can then carry records between threads. The default constructor mentions the constant to keep it
// in use.
const int RegisteredRecordTypes = [] {
    qRegisterMetaType<GenericValueRecord>("GenericValueRecord");
    qRegisterMetaType<QList<GenericValueRecord>>("QList<GenericValueRecord>");
    return 0;
}();

} // namespace

namespace ZQUi {

Announcement announcementFromName(const QString &name)
{
    for (int i = 0; i < AnnouncementCount; ++i) {
        if (name == QLatin1String(AnnouncementNames[i]))
            return Announcement(i);
    }
    return Unspecified;
}

// The check guards the table index, since a number cast to the enumeration, such as -1 or 20, need
// not name a kind.
const char *announcementName(Announcement announcement)
{
    const int i = int(announcement);
    return i >= 0 && i < AnnouncementCount ? AnnouncementNames[i] : strUnspecified;
}

} // namespace ZQUi

GenericValueRecord::GenericValueRecord()
{
    (void)RegisteredRecordTypes;
}

// The pattern is still empty here, so a ValueSpinBox starts out as an integer. After a selection
// pattern is assigned, initAnnouncement() has to run again to bring numberType to 0, or
// isValueValid() would go on demanding an integer.
GenericValueRecord::GenericValueRecord(ZQUi::Announcement announcement, ZQUi::Modifier modifier)
    : announcement(announcement), modifier(modifier)
{
    initAnnouncement();
}

GenericValueRecord::GenericValueRecord(const QString &value, ZQUi::Announcement announcement, ZQUi::Modifier modifier,
                                       ZQUi::Visibility visibility)
    : value(value), announcement(announcement), modifier(modifier), visibility(visibility)
{
    initAnnouncement();
}

GenericValueRecord::~GenericValueRecord() = default;

// numberType is set anew on each run, but unit and bounds change only where the kind names them. A
// record switched from Percentage to Angle therefore gets the degree sign and keeps the bounds 0
// and 100.
void GenericValueRecord::initAnnouncement()
{
    // What each kind sets; null leaves the field as it is. The units are
    // Latin-1: the degree sign (176) and the superscript two (178).
    struct KindFields {
        ZQUi::Announcement kind;
        int numberType;
        const char *unit;
        const char *minVal;
        const char *maxVal;
    };
    // The Temperature unit is written as two literals because C is a hexadecimal digit: in one
    // literal the escape would swallow it.
    static const KindFields kinds[] = {
        {ZQUi::Value, 1, nullptr, nullptr, nullptr},
        {ZQUi::Lamp, 1, nullptr, nullptr, nullptr},
        {ZQUi::Switch, 1, nullptr, nullptr, nullptr},
        {ZQUi::Temperature, 2,
         "\xb0"
         "C",
         nullptr, nullptr},
        {ZQUi::Pressure, 2, nullptr, nullptr, nullptr},
        {ZQUi::Distance, 2, "m", nullptr, nullptr},
        {ZQUi::Speed, 2, "m/s", nullptr, nullptr},
        {ZQUi::DoseProduct, 2, "mGy/sm\xb2", nullptr, nullptr},
        {ZQUi::Angle, 1, "\xb0", nullptr, nullptr},
        {ZQUi::Duration, 1, "ms", nullptr, nullptr},
        {ZQUi::Percentage, 1, "%", "0", "100"},
        {ZQUi::Port, 1, nullptr, "0", "65535"},
    };
    // The one kind whose number type depends on the pattern: selection values may be any text,
    // while a plain spin box holds an integer.
    if (announcement == ZQUi::ValueSpinBox) {
        numberType = hasSelection() ? 0 : 1;
        return;
    }
    // Kinds missing from the table, such as Date and IP, stay at 0, which sends isValueValid() to
    // the checks by kind.
    numberType = 0;
    for (const KindFields &k : kinds) {
        if (k.kind != announcement)
            continue;
        numberType = k.numberType;
        if (k.unit)
            unit = QString::fromLatin1(k.unit);
        if (k.minVal)
            minVal = QString::fromLatin1(k.minVal);
        if (k.maxVal)
            maxVal = QString::fromLatin1(k.maxVal);
        break;
    }
}

bool GenericValueRecord::isValueValid() const
{
    return isValueValid(value);
}

bool GenericValueRecord::isValueValid(const QString &text) const
{
    // A selection list must not reach the regular expression: its leading "$" would demand the end
    // of the text before the first letter. A pattern that does not compile refuses any text.
    if (!pattern.isEmpty() && !hasSelection()) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        if (!re.isValid() || !re.match(text).hasMatch())
            return false;
    }
    switch (numberType) {
    case 1:
        return withinBounds(text, *this, toInteger, boundInteger);
    case 2:
        return withinBounds(text, *this, toReal, boundReal);
    case 0:
        switch (announcement) {
        case ZQUi::Date:
            return testDate(text);
        case ZQUi::Time:
            return testTime(text);
        case ZQUi::IP:
            return testNetworkData(text);
        case ZQUi::DateTime:
            return testDateTime(text);
        default:
            return true;
        }
    // numberType is a public field, so a number outside 0 to 2 can be assigned; such a record
    // accepts nothing.
    default:
        return false;
    }
}

int GenericValueRecord::range() const
{
    if (warnLow.isEmpty() && alarmLow.isEmpty() && warnHigh.isEmpty() && alarmHigh.isEmpty())
        return 0;
    if (numberType == 1)
        return rangeOf(value, *this, toInteger);
    if (numberType == 2)
        return rangeOf(value, *this, toReal);
    // Limits are set, but the kind is not numeric, so there is nothing to compare and the value
    // counts as inside.
    return 1;
}

// The second attempt serves formats that also carry a time of day, from which the date part is
// taken. The year must lie in 1890 to 2100, both included.
bool GenericValueRecord::testDate(const QString &text) const
{
    QDate date = QDate::fromString(text, format);
    if (!date.isValid())
        date = QDateTime::fromString(text, format).date();
    if (!date.isValid())
        return false;
    return date.year() >= 1890 && date.year() <= 2100;
}

bool GenericValueRecord::testTime(const QString &text) const
{
    return QTime::fromString(text, format).isValid() || QDateTime::fromString(text, format).isValid();
}

bool GenericValueRecord::testDateTime(const QString &text) const
{
    return QDateTime::fromString(text, format).isValid();
}

// The split keeps empty parts, so "1..2.3" has four parts and fails on the empty one, while
// "1.2.3" fails on the count. Base 10 is given explicitly, so "010" means 10 here.
bool GenericValueRecord::testNetworkData(const QString &text) const
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 10);
        if (!ok || v > 255)
            return false;
    }
    return true;
}

bool GenericValueRecord::testNumber(const QString &text) const
{
    bool ok = false;
    text.toULongLong(&ok, 10);
    return ok;
}

void GenericValueRecord::setValue(const QString &text)
{
    if (modifier != ZQUi::Fixed)
        value = text;
}

void GenericValueRecord::setMinVal(const QString &text)
{
    if (modifier != ZQUi::Fixed)
        minVal = text;
}

void GenericValueRecord::setMaxVal(const QString &text)
{
    if (modifier != ZQUi::Fixed)
        maxVal = text;
}

// The modifier is not consulted, so a Fixed record takes new limits too. As an empty text means
// "leave as is", this method cannot clear a limit.
void GenericValueRecord::setWarnLimits(const QString &low, const QString &high)
{
    if (!low.isEmpty())
        warnLow = low;
    if (!high.isEmpty())
        warnHigh = high;
}

void GenericValueRecord::setAlarmLimits(const QString &low, const QString &high)
{
    if (!low.isEmpty())
        alarmLow = low;
    if (!high.isEmpty())
        alarmHigh = high;
}

bool GenericValueRecord::hasSelection() const
{
    return pattern.startsWith(SelectionPrefix);
}

// "$SELECTION:LOW=0,HIGH=1" gives (LOW, 0) and (HIGH, 1). The cut is at the first "=", so "A=B=C"
// gives the value "B=C"; a comma cannot be part of a label or value.
QList<QPair<QString, QString>> GenericValueRecord::selectionEntries() const
{
    QList<QPair<QString, QString>> entries;
    if (!hasSelection())
        return entries;
    const QStringList items = pattern.mid(SelectionPrefix.size()).split(QLatin1Char(','));
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            entries.append({item, item});
        else
            entries.append({item.left(eq), item.mid(eq + 1)});
    }
    return entries;
}

QString GenericValueRecord::loggedValue() const
{
    return loggedValue(value);
}

QString GenericValueRecord::loggedValue(const QString &text) const
{
    return confidential || personal ? QString::fromLatin1(MaskedValue) : text;
}

// Date and time kinds are parsed in the record's format and handed to the language manager; a
// selection shows the translated label of the matching entry. Other kinds, and a spin box without
// a selection, show the text unchanged.
QString GenericValueRecord::valueToText(const GenericValueRecord &record, const QString &text)
{
    LanguageManager *lm = LanguageManager::getInstance();
    switch (record.announcement) {
    case ZQUi::Date:
        return lm->translateDate(QDateTime::fromString(text, record.format), LanguageManager::DATETIME_NORMAL);
    case ZQUi::Time:
        return lm->translateTime(QDateTime::fromString(text, record.format), LanguageManager::DATETIME_NORMAL);
    case ZQUi::DateTime: {
        const QDateTime dt = QDateTime::fromString(text, record.format);
        return lm->translateDate(dt, LanguageManager::DATETIME_NORMAL) + QLatin1Char(' ') +
               lm->translateTime(dt, LanguageManager::DATETIME_NORMAL);
    }
    case ZQUi::ValueSpinBox: {
        const QList<QPair<QString, QString>> entries = record.selectionEntries();
        if (entries.isEmpty())
            return text;
        // An integer is compared by number, so a stored "0x1" finds the entry "HIGH=1", which a
        // text comparison would miss. Any other text must equal the entry's value exactly.
        bool isInteger = false;
        const qlonglong n = toInteger(text, &isInteger);
        for (const auto &entry : entries) {
            bool match;
            if (isInteger) {
                bool ok = false;
                const qlonglong v = toInteger(entry.second, &ok);
                match = ok && v == n;
            } else {
                match = entry.second == text;
            }
            if (match)
                return lm->translateCommon(entry.first);
        }
        // Without a match the first entry stands in: with LOW=0 and HIGH=1, a stored 5 is shown as
        // LOW.
        return lm->translateCommon(entries.first().first);
    }
    default:
        return text;
    }
}

// The reverse of valueToText() for selections; without a selection list the text is returned as it
// is, dates included.
QString GenericValueRecord::textToValue(const GenericValueRecord &record, const QString &text)
{
    const QList<QPair<QString, QString>> entries = record.selectionEntries();
    if (entries.isEmpty())
        return text;
    LanguageManager *lm = LanguageManager::getInstance();
    for (const auto &entry : entries) {
        // The raw label is accepted beside the translated one, so a caller may pass either.
        if (text == entry.first || text == lm->translateCommon(entry.first))
            return entry.second;
    }
    // An unknown label yields the first entry's value, the same fallback valueToText() uses.
    return entries.first().second;
}
