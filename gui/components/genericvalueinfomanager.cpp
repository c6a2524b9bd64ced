/*
 * Loads property meta-information from a JSON file into a table by key and answers lookups with
 * copies of its records. init() has to fill the table first; until then every lookup finds
 * nothing. A lookup tries the exact key and then a template whose name ends in "#" in place of the
 * key's trailing digits. The list queries build on this: a group is resolved to its keys by the
 * property database, and each key goes through getDefaultRecord(). The table is read and written
 * here without a lock.
 */
#include "genericvalueinfomanager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include "fileinclude.h"
#include "propertydatabase.h"

GenericValueInfoManager *GenericValueInfoManager::m_pInstance = nullptr;

GenericValueInfoManager::GenericValueInfoManager() : QObject(nullptr) {}

GenericValueInfoManager *GenericValueInfoManager::getInstance()
{
    // A function-local static is made once, also when two threads ask at
    // the same time.
    static GenericValueInfoManager *const instance = [] {
        m_pInstance = new GenericValueInfoManager;
        return m_pInstance;
    }();
    return instance;
}

// Unknown members are ignored, and absent ones leave the record's initial values. The name order
// also means that the default value is set before both limits, and the upper limit before the
// lower. The key goes out separately and is empty when the entry has none.
GenericValueRecord GenericValueInfoManager::recordFromEntry(const QVariantMap &entry, QString *key)
{
    GenericValueRecord record;
    QString entryKey;
    // The members take effect in the order of their names (the map's
    // order): "announce" before "maxVal"/"minVal" before "pattern" before
    // "unit", which decides what the two initAnnouncement() runs leave.
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        const QString &name = it.key();
        const QVariant &v = it.value();
        if (name == QLatin1String("announce")) {
            record.announcement = ZQUi::announcementFromName(v.toString());
            record.initAnnouncement();
        } else if (name == QLatin1String("confidential")) {
            record.confidential = v.toBool();
        } else if (name == QLatin1String("defaultVal")) {
            record.setValue(v.toString());
        } else if (name == QLatin1String("format")) {
            record.format = v.toString();
        } else if (name == QLatin1String("icon")) {
            record.icon = v.toString();
        } else if (name == QLatin1String("key")) {
            entryKey = v.toString();
        } else if (name == QLatin1String("label")) {
            record.label = v.toString();
        } else if (name == QLatin1String("maxVal")) {
            record.setMaxVal(v.toString());
        } else if (name == QLatin1String("minVal")) {
            record.setMinVal(v.toString());
        } else if (name == QLatin1String("pattern")) {
            record.pattern = v.toString();
            record.initAnnouncement();
        } else if (name == QLatin1String("unit")) {
            record.unit = v.toString();
        } else if (name == QLatin1String("visibility")) {
            record.visibility = ZQUi::Visibility(v.toInt());
        }
    }
    if (key)
        *key = entryKey;
    return record;
}

// Adds to the table and does not clear it: a key that occurs again, in the same file or a later
// one, replaces the earlier record.
void GenericValueInfoManager::init(const QString &path)
{
    // The null argument drops the result of the expansion, so a file with a failed directive is
    // still parsed, with that directive left in its text. An empty file ends in the same warning
    // as a missing one.
    const QByteArray data = FileInclude::read(path, nullptr);
    if (data.isEmpty()) {
        qWarning() << "init"
                   << "Could not open " << path;
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Text that is not valid JSON gives an empty object here, so the loop has nothing to do and
    // the table stays as it was.
    const QVariantMap top = doc.object().toVariantMap();
    const QVariantList infos = top.value(QStringLiteral("infos")).toList();
    for (const QVariant &item : infos) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        QString key;
        const GenericValueRecord record = recordFromEntry(item.toMap(), &key);
        if (!key.isEmpty())
            m_infos.insert(key, record);
    }
}

// An exact entry wins and is returned unchanged, even with a "#" in its label.
std::optional<GenericValueRecord> GenericValueInfoManager::getDefaultRecord(const QString &key) const
{
    const auto own = m_infos.constFind(key);
    if (own != m_infos.constEnd())
        return own.value();

    // Walks back over the trailing ASCII digits only: "A1/B12" stops behind "B" and looks for
    // "A1/B#". A key without trailing digits, or one made of digits alone, has no template.
    int start = int(key.size());
    while (start > 0 && key.at(start - 1) >= QLatin1Char('0') && key.at(start - 1) <= QLatin1Char('9'))
        --start;
    if (start == int(key.size()) || start == 0)
        return std::nullopt;

    const auto tmpl = m_infos.constFind(key.left(start) + QLatin1Char('#'));
    if (tmpl == m_infos.constEnd())
        return std::nullopt;
    // The label is changed in a copy, so the template keeps its "#" for the next key. Leading
    // zeros are lost on the way through the number: "B007" turns the label "Pump #" into "Pump 7".
    // Digits too large for an int give 0.
    GenericValueRecord record = tmpl.value();
    if (record.label.contains(QLatin1Char('#'))) {
        bool ok = false;
        int number = key.mid(start).toInt(&ok, 10);
        if (!ok)
            number = 0;
        record.label.replace(QLatin1Char('#'), QString::number(number));
    }
    return record;
}

// Keys without a record are left out, so the result can be shorter than the list of keys and
// positions need not match.
QList<GenericValueRecord> GenericValueInfoManager::getKeyInfos(const QStringList &keys) const
{
    QList<GenericValueRecord> result;
    for (const QString &key : keys) {
        if (const auto record = getDefaultRecord(key))
            result.append(*record);
    }
    return result;
}

// The results follow the order of the groups, and a group named twice contributes its records
// twice.
QList<GenericValueRecord> GenericValueInfoManager::getGroupInfos(const QStringList &groups) const
{
    QList<GenericValueRecord> result;
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (const QString &group : groups)
        result += getKeyInfos(db->allKeys(group));
    return result;
}
