/*
 * Stores the program's properties in one list of records, reached through two tables: key to id
 * and position, and id to position. insert() fills all three, remove() closes the gap in all
 * three, and one mutex guards them, so they agree whenever it is free. Lookups hand out copies,
 * and a changed value goes back in through update(), which stores it under the lock and then
 * announces the id through a queued signal.
 */
#include "propertydatabase.h"

#include <mutex>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "genericvalueinfomanager.h"
#include "threadhandoff.h"

// Created by the constructor, so every member function can rely on it.
std::mutex *PropertyDatabase::PropDbMutex = nullptr;
PropertyDatabase *PropertyDatabase::m_pInstance = nullptr;

namespace {

constexpr int LoggedValueLength = 100;

// The group of a key: its text before the first "/", the whole key when it
// has none.
QStringView groupOf(const QString &key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    // For "wlan/ssid" this is "wlan". The view points into the key's own characters and must not
    // outlive it.
    return slash < 0 ? QStringView(key) : QStringView(key).left(slash);
}

} // namespace

PropertyDatabase *PropertyDatabase::getInstance()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait for it and get the same object.
    static PropertyDatabase *const instance = [] {
        auto *db = new PropertyDatabase;
        // The first caller may be a connector thread that ends before the
        // program does; the queued announcement needs a thread whose event
        // loop runs to the end, which is the application's.
        QCoreApplication *app = QCoreApplication::instance();
        // An object can be moved only from the thread it currently belongs to, so this has to
        // happen here, where it was just made.
        if (app && app->thread() != QThread::currentThread())
            db->moveToThread(app->thread());
        m_pInstance = db;
        return db;
    }();
    return instance;
}

PropertyDatabase::PropertyDatabase() : QObject(nullptr)
{
    static std::once_flag made;
    std::call_once(made, [] { PropDbMutex = new std::mutex; });
    // The queued connection makes the announcement arrive later, in the event loop of this
    // object's thread, whichever thread called update(). Only the id travels, so the stored value
    // may have changed again by then.
    connect(this, &PropertyDatabase::intern_changed, this, &PropertyDatabase::changed, Qt::QueuedConnection);
}

PropertyDatabase::~PropertyDatabase() = default;

int PropertyDatabase::generateId(const QString &)
{
    // The key plays no part. insert() calls this with the lock held, which protects the counter,
    // and an id is not given out again after remove().
    return m_nextId++;
}

// Completes the caller's record in place, with its id and the meta-information, before storing a
// copy. A key that already exists leaves both the record and the database untouched.
bool PropertyDatabase::insert(const QString &key, GenericValueRecord &record)
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    if (m_keyTable.contains(key)) {
        qDebug() << "db::insert: Property" << key << "already exists in database.";
        return false;
    }
    const int newId = generateId(key);
    record.id = newId;
    // Patient values are never logged, whatever the meta-information says;
    // nor is the controller's scan-job list, which holds patients' names,
    // nor are the session's texts of the controller: the operator's and the
    // application's identifiers and what goes into the image's metadata.
    static const char *const SessionKeys[] = {"SmJobList",     "UserId",          "AppId",    "ImageId",
                                              "ImageMetaData", "SaImageMetaData", "ExtHeader"};
    bool session = false;
    for (const char *name : SessionKeys)
        session = session || key == QLatin1String(name);
    // The mark is only ever added, never taken away, and is set before the record is logged below.
    // The group is matched in any case, the session keys exactly and as whole keys.
    record.personal = record.personal || key.startsWith(QLatin1String("imagedata/"), Qt::CaseInsensitive) || session;

    // The lock is held during this call and is not recursive, so getDefaultRecord() must not call
    // back into the database.
    if (const auto info = GenericValueInfoManager::getInstance()->getDefaultRecord(key)) {
        const GenericValueRecord &m = *info;
        // These two are taken over unconditionally, while the texts below replace the record's own
        // only when they are not empty.
        record.visibility = m.visibility;
        record.confidential = m.confidential;
        if (!m.label.isEmpty())
            record.label = m.label;
        if (!m.icon.isEmpty())
            record.icon = m.icon;
        if (!m.format.isEmpty())
            record.format = m.format;
        if (!m.pattern.isEmpty()) {
            record.pattern = m.pattern;
            record.initAnnouncement();
        }
        // A fixed record keeps the limits it came with.
        if (!m.minVal.isEmpty() && record.modifier != ZQUi::Fixed)
            record.minVal = m.minVal;
        if (!m.maxVal.isEmpty() && record.modifier != ZQUi::Fixed)
            record.maxVal = m.maxVal;
        if (record.announcement == ZQUi::Unspecified) {
            record.announcement = m.announcement;
            record.initAnnouncement();
        }
        // Here the record's own text wins, the reverse of the label: a record with unit "mA" keeps
        // it whatever the meta-information says.
        if (record.unit.isEmpty())
            record.unit = m.unit;
    }

    // The size before appending is the index the record will get: with three records stored, the
    // new one is at 3.
    const int position = int(m_records.size());
    m_keyTable.insert(key, KeyEntry{newId, position});
    m_idTable.insert(newId, position);
    m_records.append(record);

    qDebug() << "New Property(id=" << newId << "): " << key
             << "     Value: " << record.loggedValue(record.value.left(LoggedValueLength));
    return true;
}

void PropertyDatabase::update(const GenericValueRecord &record)
{
    if (record.id < 0) {
        qDebug() << "NOTE: cannot insert new items with update(GenericValueRecord&)" << record.loggedValue();
        return;
    }
    // Only the value is carried over; other fields changed in the caller's copy are ignored.
    update(record, record.value);
}

void PropertyDatabase::update(const GenericValueRecord &record, const QString &value)
{
    const int recordId = record.id;
    if (recordId < 0) {
        qWarning() << "NOTE: cannot insert new items with update(GenericValueRecord&)";
        return;
    }
    {
        std::lock_guard<std::mutex> lock(*PropDbMutex);
        const auto pos = m_idTable.constFind(recordId);
        if (pos == m_idTable.constEnd())
            return;
        GenericValueRecord &stored = m_records[pos.value()];
        // An equal value ends here without an announcement, which also stops receivers that write
        // back what they were told from looping.
        if (stored.value == value)
            return;
        // A fixed record keeps its value, yet the attempt is still announced, so an announcement
        // does not prove that the value differs.
        if (stored.modifier != ZQUi::Fixed)
            stored.value = value;
    }
    // The lock is released by now, so a slot connected directly to the signal may call find()
    // without blocking itself.
    threadHandoffRelease();
    emit intern_changed(recordId);
}

GenericValueRecord PropertyDatabase::find(int id) const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    const auto pos = m_idTable.constFind(id);
    // An unknown id yields a copy of the default record instead of an error.
    if (pos == m_idTable.constEnd())
        return m_defaultRecord;
    return m_records.at(pos.value());
}

GenericValueRecord PropertyDatabase::find(const QString &key) const
{
    // One lookup under one hold of the lock: the key's entry leads straight
    // to the record.
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    const auto it = m_keyTable.constFind(key);
    if (it == m_keyTable.constEnd())
        return m_defaultRecord;
    return m_records.at(it.value().position);
}

int PropertyDatabase::id(const QString &key) const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    const auto it = m_keyTable.constFind(key);
    return it == m_keyTable.constEnd() ? -1 : it.value().id;
}

QString PropertyDatabase::keyFromId(int id) const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    // No table leads from id to key, so this walks the keys one by one, unlike the lookups by key.
    for (auto it = m_keyTable.constBegin(); it != m_keyTable.constEnd(); ++it) {
        if (it.value().id == id)
            return it.key();
    }
    return QString();
}

bool PropertyDatabase::remove(int id)
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    const auto found = m_idTable.constFind(id);
    if (found == m_idTable.constEnd())
        return false;
    // Copied out because the iterator is no longer valid once the id's entry is removed below,
    // while the position is still needed.
    const int pos = found.value();
    for (auto it = m_keyTable.begin(); it != m_keyTable.end(); ++it) {
        if (it.value().id == id) {
            m_keyTable.erase(it);
            break;
        }
    }
    // With A, B and C at 0, 1 and 2, removing B puts C at 1. Both tables must follow before the
    // lock is released, or find() would return the wrong record.
    if (pos >= 0 && pos < m_records.size())
        m_records.removeAt(pos);
    m_idTable.remove(id);
    // The records behind the removed one moved up by one place.
    for (auto it = m_idTable.begin(); it != m_idTable.end(); ++it) {
        if (it.value() > pos)
            --it.value();
    }
    for (auto it = m_keyTable.begin(); it != m_keyTable.end(); ++it) {
        if (it.value().position > pos)
            --it.value().position;
    }
    return true;
}

QStringList PropertyDatabase::allKeys() const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    return m_keyTable.keys();
}

QStringList PropertyDatabase::allKeys(QString group) const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    QStringList keys;
    for (auto it = m_keyTable.constBegin(); it != m_keyTable.constEnd(); ++it) {
        const QString &key = it.key();
        // An empty group selects the keys without "/". A key without "/" also counts as its own
        // group, so "Standby" would list a key "Standby" along with "Standby/...".
        if (group.isEmpty() ? !key.contains(QLatin1Char('/')) : groupOf(key) == group)
            keys.append(key);
    }
    return keys;
}

QStringList PropertyDatabase::allGroups() const
{
    QStringList groups;
    // allKeys() takes the lock itself, so it must not be held here. Keys without "/" appear as one
    // empty group name, which allKeys(group) understands.
    const QStringList keys = allKeys();
    for (const QString &key : keys) {
        const int slash = key.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : key.left(slash);
        if (!groups.contains(group))
            groups.append(group);
    }
    return groups;
}

int PropertyDatabase::getIndex(int id) const
{
    std::lock_guard<std::mutex> lock(*PropDbMutex);
    // The position holds only until the next remove(), which may shift it; -1 means the id is
    // unknown.
    return m_idTable.value(id, -1);
}

Property::Property()
{
    clear();
}

Property::Property(int a, int b)
{
    // Clearing first leaves the values not given at 0: Property(3, 7) sets m_value2 to 3 and
    // m_value3 to 7.
    clear();
    m_value2 = a;
    m_value3 = b;
}

Property::~Property() = default;

void Property::clear()
{
    m_value1 = m_value2 = m_value3 = m_value4 = m_value5 = 0;
}
