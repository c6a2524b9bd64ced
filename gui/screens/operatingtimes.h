// The weekly operating times of the device, as the property database holds
// them in the group "operating_time":
//
//   operating_time/index      the number of the next entry (decimal text);
//                             only ever counted up
//   operating_time/time_<n>   one entry: days "." times, e.g.
//                             1:2:3:4:5.07-30:18-00 = Monday to Friday,
//                             on at 07:30, off at 18:00
//
// Days are Qt's weekday numbers 1 (Monday) to 7 (Sunday), one digit each,
// ascending, joined by ":"; each time is "HH-mm", the two joined by ":".
// Entries are created and destroyed through the settings-file connector
// "PropConnector", which keeps them in its user settings file.
//
// Three screens work on them: OperatingTimeOwerViewer (the week as seven
// bars), OperatingTimeOwerSetter (one box per weekday of every entry,
// deleting weekdays) and OperatingTimeConfigScreen (one new entry).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include "menuentry.h"

namespace OperatingTimes {

inline const QString &group()
{
    static const QString text = QStringLiteral("operating_time");
    return text;
}

inline const QString &indexKey()
{
    static const QString text = QStringLiteral("operating_time/index");
    return text;
}

inline const QString &entryKeyPrefix()
{
    static const QString text = QStringLiteral("operating_time/time_");
    return text;
}

inline const QString &connectorName()
{
    static const QString text = QStringLiteral("PropConnector");
    return text;
}

// The initial time of a new entry, and a cleared form.
inline const QString &zeroTime()
{
    static const QString text = QStringLiteral("00-00");
    return text;
}

// The QDateTime format of one time of an entry.
inline const QString &timeFormat()
{
    static const QString text = QStringLiteral("HH-mm");
    return text;
}

// The number of real buttons of a menu-bar list (entries with an id; an
// empty id holds a place only).
inline int countButtons(const QList<MenuEntry> &entries)
{
    int n = 0;
    for (const MenuEntry &entry : entries)
        n += !entry.id.isEmpty();
    return n;
}

// One stored entry, read: its weekdays (1 to 7, as stored; a text that is
// no weekday is left out and named in problem), its times, and whether it
// can be drawn and listed as an operating interval (two real times, the
// end after the start on the same day).
struct Entry {
    QList<int> days;
    QTime on;
    QTime off;
    bool timesValid = false;
    // Why the entry is damaged, for the log; empty for a sound entry.
    QString problem;
};

// A time "HH-mm" of an entry; an invalid QTime for anything else.
inline QTime parseTime(const QString &text)
{
    if (text.size() != 5 || text.at(2) != QLatin1Char('-'))
        return QTime();
    bool okHour = false;
    bool okMinute = false;
    const int hour = text.left(2).toInt(&okHour, 10);
    const int minute = text.mid(3, 2).toInt(&okMinute, 10);
    if (!okHour || !okMinute || !text.at(0).isDigit() || !text.at(3).isDigit())
        return QTime();
    return QTime(hour, minute); // invalid for hours above 23, minutes above 59
}

inline Entry parseEntry(const QString &value)
{
    Entry entry;
    const qsizetype point = value.indexOf(QLatin1Char('.'));
    if (point < 0) {
        entry.problem = QStringLiteral("no times");
        return entry;
    }
    const QStringList days = value.left(point).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    for (const QString &text : days) {
        bool ok = false;
        const int day = text.toInt(&ok, 10);
        if (!ok || text.size() != 1 || day < 1 || day > 7) {
            entry.problem = QStringLiteral("weekday \"%1\" is none").arg(text);
            continue;
        }
        entry.days.append(day);
    }
    const QStringList times = value.mid(point + 1).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (times.size() != 2) {
        entry.problem = QStringLiteral("times not as \"HH-mm:HH-mm\"");
        return entry;
    }
    entry.on = parseTime(times.at(0));
    entry.off = parseTime(times.at(1));
    if (!entry.on.isValid() || !entry.off.isValid()) {
        entry.problem = QStringLiteral("a time is no time of day");
        return entry;
    }
    if (entry.off <= entry.on) {
        entry.problem = QStringLiteral("the end is not after the start");
        return entry;
    }
    entry.timesValid = true;
    return entry;
}

// The times as the screens show them: "07:30–18:00"; the stored text
// itself when it holds no two times.
inline QString shownTimes(const QString &stored)
{
    const QStringList times = stored.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (times.size() != 2)
        return stored;
    const QTime on = parseTime(times.at(0));
    const QTime off = parseTime(times.at(1));
    if (!on.isValid() || !off.isValid())
        return stored;
    return on.toString(QStringLiteral("HH:mm")) + QChar(0x2013) + off.toString(QStringLiteral("HH:mm"));
}

} // namespace OperatingTimes
