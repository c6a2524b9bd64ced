// The value of "group/key" as an INI file on disk holds it now: read from
// the file's bytes, not through QSettings, whose objects in one process
// share what a writer has set but not yet written. "<none>" when absent.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

inline QString iniValueOnDisk(const QString &path, const QString &groupAndKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    // A key without a group stands in QSettings' section "General".
    const bool grouped = groupAndKey.contains(QLatin1Char('/'));
    const QString group = grouped ? groupAndKey.section(QLatin1Char('/'), 0, 0) : QStringLiteral("General");
    const QString key = grouped ? groupAndKey.section(QLatin1Char('/'), 1) : groupAndKey;
    QString current;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && current == group && line.left(equals).trimmed() == key) {
            QString value = line.mid(equals + 1).trimmed();
            // A value with a comma (or other special characters) is written
            // in double quotes, with \" and \\ inside.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
                value = value.mid(1, value.size() - 2);
                value.replace(QLatin1String("\\\""), QLatin1String("\""))
                    .replace(QLatin1String("\\\\"), QLatin1String("\\"));
            }
            return value;
        }
    }
    return QStringLiteral("<none>");
}
