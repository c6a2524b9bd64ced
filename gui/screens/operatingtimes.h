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

} // namespace OperatingTimes
