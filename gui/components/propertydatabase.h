// The user interface's one store of values: a GenericValueRecord per key.
//
// Keys are paths separated by "/" whose first component is the value's
// group ("config/startscreen"). Ids are given out 0, 1, 2, ... in insertion
// order and never again, also after a removal. Lookups hand out copies; an
// unknown id or key gives a copy of the default record (id -1).
//
// Threads: connectors insert and update from their own threads, screens
// read and write from the event-loop thread. One plain mutex (PropDbMutex)
// guards the tables; no operation calls another locking one while holding
// it. A connector that holds its poll lock may call in here; nothing in
// here takes a poll lock or the connector registry's lock.
//
// Every update that brings a new text is announced by changed(id), which is
// emitted only after the writing call has returned: update() emits
// intern_changed, which reaches changed() through a queued connection in
// the thread that owns the database. Observers in other threads receive
// changed() queued into their own threads. The database therefore lives in
// a thread that runs its event loop for the life of the program (the
// application's main thread, see getInstance()).
#pragma once

#include <mutex>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "genericvaluerecord.h"

class PropertyDatabase : public QObject {
    Q_OBJECT

public:
    // The singleton, made once also when two threads ask at the same time.
    // It is moved into the thread of the application object when one exists,
    // so that changed() keeps being delivered whichever thread asked first.
    static PropertyDatabase *getInstance();

    // A database of its own (the program uses the singleton).
    PropertyDatabase();
    ~PropertyDatabase() override;

    // Files a new key: the record receives the new id and the merged
    // meta-information of the key, and a copy is stored. False, and nothing
    // changed, when the key exists. Emits nothing.
    bool insert(const QString &key, GenericValueRecord &record);

    // Stores the record's value (or the given text) as the value of the
    // stored record with the record's id; a Fixed record keeps its value.
    // Emits intern_changed (and so, later, changed) when the text differs.
    void update(const GenericValueRecord &record);
    void update(const GenericValueRecord &record, const QString &value);

    GenericValueRecord find(int id) const;
    GenericValueRecord find(const QString &key) const;
    // The key's id, or -1.
    int id(const QString &key) const;
    // The key of an id, or an empty text.
    QString keyFromId(int id) const;
    // Removes a key and its record; false when the id is not stored.
    bool remove(int id);

    // Every key, in the key table's order.
    QStringList allKeys() const;
    // The keys whose first component is the group; for an empty group, the
    // keys without "/".
    QStringList allKeys(QString group) const;
    // The distinct first components, in order of first appearance.
    QStringList allGroups() const;

    // The position of an id's record in the record list, or -1.
    int getIndex(int id) const;

signals:
    void changed(int id);
    void intern_changed(int id);

private:
    // A key's id, and the position of its record, so that a lookup by key
    // needs no second table.
    struct KeyEntry {
        int id;
        int position;
    };

    int generateId(const QString &key);

    QList<GenericValueRecord> m_records;
    QHash<int, int> m_idTable;
    QHash<QString, KeyEntry> m_keyTable;
    int m_nextId = 0;
    GenericValueRecord m_defaultRecord;

    static std::mutex *PropDbMutex;
    static PropertyDatabase *m_pInstance;
};

// A small record beside the database: five integers. Nothing in the user
// interface creates one.
class Property {
public:
    Property();
    Property(int a, int b);
    virtual ~Property();

    void clear();

    int m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;
    int m_value4 = 0;
    int m_value5 = 0;
};
