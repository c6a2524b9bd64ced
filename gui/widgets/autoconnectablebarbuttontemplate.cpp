/*
 * Puts the buttons of a bar into the places that a template line gives them. init() loads the
 * lines; sortEntries() collects the bar's ids, asks match() for the first fitting line and then
 * fills that line's places with the entries. A leading "!" is cut from a bar's id before it is
 * compared, so template lines name ids without it.
 */
#include "autoconnectablebarbuttontemplate.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fileinclude.h"

AutoConnectableBarButtonTemplate *AutoConnectableBarButtonTemplate::m_pInstance = nullptr;

namespace {

QString withoutExclamation(const QString &id)
{
    return id.startsWith(QLatin1Char('!')) ? id.mid(1) : id;
}

bool isNumbered(const QString &part)
{
    bool ok = false;
    part.toInt(&ok, 10);
    return ok;
}

} // namespace

AutoConnectableBarButtonTemplate *AutoConnectableBarButtonTemplate::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new AutoConnectableBarButtonTemplate;
    return m_pInstance;
}

void AutoConnectableBarButtonTemplate::init(const QString &path)
{
    const QByteArray data = FileInclude::read(path, nullptr);
    if (data.isEmpty()) {
        qDebug().noquote() << "AutoConnectableBarButtonTemplate: no button template in" << path;
        return;
    }
    m_lines.clear();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (!json.isObject()) {
        qWarning().noquote() << "AutoConnectableBarButtonTemplate: " + path + " is no JSON object"
                             << (error.error != QJsonParseError::NoError ? error.errorString() : QString());
        return;
    }
    const QJsonValue tab = json.object().value(QStringLiteral("tab"));
    if (!tab.isArray()) {
        qWarning().noquote() << "AutoConnectableBarButtonTemplate: " + path + " has no list \"tab\"";
        return;
    }
    const QJsonArray lines = tab.toArray();
    for (const QJsonValue &line : lines)
        m_lines.append(line.toVariant().toString());
}

QStringList AutoConnectableBarButtonTemplate::match(const QStringList &ids) const
{
    for (const QString &line : m_lines) {
        // Empty parts are kept because a part's index is its place in the bar; without them, later
        // buttons would move left.
        const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        bool numbered = false;
        bool rejected = false;
        int named = 0;
        for (const QString &part : parts) {
            if (part.isEmpty())
                continue;
            if (isNumbered(part)) {
                numbered = true;
                continue;
            }
            ++named;
            if (!ids.contains(part)) {
                rejected = true;
                break;
            }
        }
        // A numbered place can take buttons that the line does not name; without one the counts
        // must agree, or an unnamed button would have no place. For the ids a, b, c the line "a,b"
        // fails and "a,0,1" fits.
        if (!rejected && (numbered || named == ids.size()))
            return parts;
    }
    return QStringList();
}

QList<MenuEntry> AutoConnectableBarButtonTemplate::sortEntries(const QList<MenuEntry> &entries) const
{
    QStringList ids;
    for (const MenuEntry &entry : entries)
        if (!entry.id.isEmpty())
            ids.append(withoutExclamation(entry.id));
    const QStringList positions = match(ids);
    if (positions.isEmpty())
        return entries;

    QList<MenuEntry> result(positions.size());
    int n = 0;
    for (const MenuEntry &entry : entries) {
        const QString key = withoutExclamation(entry.id);
        qsizetype place = positions.indexOf(key);
        if (place < 0) {
            // n advances for an unnamed button even when the line lacks that number. With the line
            // "a,,1,0" the bar x, a, y becomes a, an empty entry, y, x.
            place = positions.indexOf(QString::number(n));
            ++n;
        }
        if (place >= 0)
            result[place] = entry;
    }
    return result;
}
