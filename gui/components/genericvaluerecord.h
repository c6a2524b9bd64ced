// The typed value record of the user interface: one value, held as text
// whatever its kind, with what screens need to show, edit and judge it.
//
// Records are plain values: they are copied freely between threads (the
// property database hands out copies, connectors build records in their own
// threads). Nothing here throws or logs.
#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

namespace ZQUi {

// The kind of a value. The meta-information file names kinds by the texts
// below (strUnspecified ... strDateTime), which equal the enumerators' names.
enum Announcement : int {
    Unspecified = 0,
    Value = 1,
    Textstring = 2,
    Date = 3,
    Time = 4,
    Temperature = 5,
    Pressure = 6,
    Distance = 7,
    Speed = 8,
    DoseProduct = 9,
    Angle = 10,
    Duration = 11,
    Percentage = 12,
    Lamp = 13,
    Switch = 14,
    IP = 15,
    Port = 16,
    Number = 17,
    ValueSpinBox = 18,
    DateTime = 19
};

inline constexpr const char *strUnspecified = "Unspecified";
inline constexpr const char *strValue = "Value";
inline constexpr const char *strTextstring = "Textstring";
inline constexpr const char *strDate = "Date";
inline constexpr const char *strTime = "Time";
inline constexpr const char *strTemperature = "Temperature";
inline constexpr const char *strPressure = "Pressure";
inline constexpr const char *strDistance = "Distance";
inline constexpr const char *strSpeed = "Speed";
inline constexpr const char *strDoseProduct = "DoseProduct";
inline constexpr const char *strAngle = "Angle";
inline constexpr const char *strDuration = "Duration";
inline constexpr const char *strPercentage = "Percentage";
inline constexpr const char *strLamp = "Lamp";
inline constexpr const char *strSwitch = "Switch";
inline constexpr const char *strIP = "IP";
inline constexpr const char *strPort = "Port";
inline constexpr const char *strNumber = "Number";
inline constexpr const char *strValueSpinBox = "ValueSpinBox";
inline constexpr const char *strDateTime = "DateTime";

// The kind named by a text (exact, case-sensitive); Unspecified for an
// unknown name.
Announcement announcementFromName(const QString &name);
// The name of a kind; strUnspecified for a value outside the enumeration.
const char *announcementName(Announcement announcement);

// Whether a value may change: a Fixed record keeps its value in the property
// database's update, and its value and bound setters do nothing.
enum Modifier : int { Changeable = 0, Fixed = 1 };

// The lowest user level that sees a record (0 everybody).
enum Visibility : int { VisibleToAll = 0 };

} // namespace ZQUi

class GenericValueRecord {
public:
    // Prefix of a pattern that is a selection list instead of a regular
    // expression: "$SELECTION:LOW=0,HIGH=1".
    static const QString SelectionPrefix;

    // id -1, empty texts, every number 0, not confidential.
    GenericValueRecord();
    // id -1, the given kind and modifier, visibility 0; then initAnnouncement().
    GenericValueRecord(ZQUi::Announcement announcement, ZQUi::Modifier modifier);
    // The same with a value and a visibility.
    GenericValueRecord(const QString &value, ZQUi::Announcement announcement, ZQUi::Modifier modifier,
                       ZQUi::Visibility visibility);
    GenericValueRecord(const GenericValueRecord &) = default;
    GenericValueRecord &operator=(const GenericValueRecord &) = default;
    virtual ~GenericValueRecord();

    // Sets numberType, and for some kinds unit, minVal and maxVal, from the
    // announcement and the pattern (past the modifier).
    void initAnnouncement();

    // Whether the record's value (or the given text) is acceptable: matches
    // the pattern as a whole, converts and lies within the bounds, or passes
    // the kind's own check.
    bool isValueValid() const;
    bool isValueValid(const QString &text) const;

    // Where the value lies against the warning and alarm limits:
    // 0 no limit set, 1 inside, 2 beyond a warning limit, 3 beyond an alarm
    // limit, 4 the value is not a number. A limit that is not a number
    // counts as not set.
    int range() const;

    // Display conversion: the text shown for a stored value, and the value
    // stored for a shown text (event-loop thread only; uses the languages).
    static QString valueToText(const GenericValueRecord &record, const QString &text);
    static QString textToValue(const GenericValueRecord &record, const QString &text);

    // The kind-specific checks (all read dates and times in `format`).
    bool testDate(const QString &text) const;
    bool testTime(const QString &text) const;
    bool testDateTime(const QString &text) const;
    bool testNetworkData(const QString &text) const;
    // True when the text converts as an unsigned decimal integer.
    bool testNumber(const QString &text) const;

    // Setters that respect the modifier: a Fixed record keeps these fields.
    void setValue(const QString &text);
    void setMinVal(const QString &text);
    void setMaxVal(const QString &text);
    // Set a pair of limits; an empty text leaves that limit as it was.
    void setWarnLimits(const QString &low, const QString &high);
    void setAlarmLimits(const QString &low, const QString &high);

    // Whether the pattern is a selection list, and its entries in order as
    // (label, value) pairs; an entry without "=" has its label as value.
    bool hasSelection() const;
    QList<QPair<QString, QString>> selectionEntries() const;

    // The value as a log line may show it: "****" for a confidential or a
    // personal record.
    QString loggedValue() const;
    QString loggedValue(const QString &text) const;

    int id = -1;
    QString value;
    QString label;
    QString icon;
    ZQUi::Announcement announcement = ZQUi::Unspecified;
    // 0 text, 1 integer, 2 real number.
    int numberType = 0;
    ZQUi::Modifier modifier = ZQUi::Changeable;
    ZQUi::Visibility visibility = ZQUi::VisibleToAll;
    bool confidential = false;
    // A patient's value (the group "imagedata"): shown on screen like any
    // other, but never written to a log.
    bool personal = false;
    QString format;
    QString pattern;
    QString maxVal;
    QString minVal;
    QString warnLow;
    QString alarmLow;
    QString warnHigh;
    QString alarmHigh;
    QString unit;
};

// The text a log line shows for a value that may be secret.
inline constexpr const char *MaskedValue = "****";

Q_DECLARE_METATYPE(GenericValueRecord)
Q_DECLARE_METATYPE(QList<GenericValueRecord>)
