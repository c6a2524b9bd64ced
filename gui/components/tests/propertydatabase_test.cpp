/*
 * Exercises the property database through its public calls: records go in under "group/name" keys
 * and are then looked up, updated and removed by key or by the id that insert() writes back into
 * the caller's record. The tests of changed() rest on one fact: update() stores the value at once
 * but leaves the signal to the event loop of the thread owning the database. They therefore call
 * update() first and then waitFor(), which lets that loop run until the expected number of signals
 * has come. ThreadObserver receives them in a second thread, and the fixture loads the key
 * descriptions that insert() merges into new records.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include "genericvalueinfomanager.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

using namespace ZQUi;

// Builds a record that is not stored yet, so its id is still -1 until insert() sets it. It is
// Changeable because update() leaves the value of a Fixed record alone.
GenericValueRecord textRecord(const char *value)
{
    return GenericValueRecord(QString::fromLatin1(value), Textstring, Changeable, VisibleToAll);
}

// An observer of changed() in a thread of its own: what it received, in
// which thread, and the value find() showed at that moment.
class ThreadObserver {
public:
    // The context object moves to the thread before the connection is made and the thread starts,
    // so the lambda runs in m_thread, whichever thread emits the signal. The database must outlive
    // the observer, because the lambda calls find() on it.
    explicit ThreadObserver(PropertyDatabase *db) : m_db(db)
    {
        m_context.moveToThread(&m_thread);
        QObject::connect(db, &PropertyDatabase::changed, &m_context, [this](int id) {
            // One lock covers all three lists, so a reader who sees count() == n also finds n
            // values and n threads. find() is called with the lock held and must not wait for a
            // thread that needs this mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ids.append(id);
            m_values.append(m_db->find(id).value);
            m_threads.append(QThread::currentThread());
        });
        m_thread.start();
    }
    // quit() ends the thread's event loop and wait() lets a running lambda finish. Without both,
    // the lists could be destroyed while in use, and Qt aborts when a running QThread is
    // destroyed.
    ~ThreadObserver()
    {
        m_thread.quit();
        m_thread.wait();
    }
    // Serves as the condition for waitFor(), called from the test's thread while the observer
    // thread may be appending; hence the lock. The other getters return copies for the same
    // reason.
    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_ids.size());
    }
    QList<int> ids() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }
    QStringList values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    QList<QThread *> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    QThread *thread() { return &m_thread; }

private:
    PropertyDatabase *m_db;
    QThread m_thread;
    // Does nothing itself: its thread is what decides where the lambda runs.
    QObject m_context;
    mutable std::mutex m_mutex;
    QList<int> m_ids;
    QStringList m_values;
    QList<QThread *> m_threads;
};

// An id is separate from the record's position, which getIndex() tells. Removing id 1 moves id 2
// to position 1, while its id and its key stay valid.
TEST(PropertyDatabase, IdsInInsertionOrderNeverReused)
{
    PropertyDatabase db;
    GenericValueRecord a = textRecord("1"), b = textRecord("2"), c = textRecord("3");
    ASSERT_TRUE(db.insert(QStringLiteral("t/a"), a));
    ASSERT_TRUE(db.insert(QStringLiteral("t/b"), b));
    ASSERT_TRUE(db.insert(QStringLiteral("t/c"), c));
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(c.id, 2);

    // A key inserted twice: false, first record kept, no id used up.
    GenericValueRecord again = textRecord("other");
    EXPECT_FALSE(db.insert(QStringLiteral("t/a"), again));
    EXPECT_EQ(again.id, -1);
    EXPECT_EQ(db.find(QStringLiteral("t/a")).value, QStringLiteral("1"));

    EXPECT_TRUE(db.remove(1));
    EXPECT_FALSE(db.remove(1));
    EXPECT_EQ(db.find(1).id, -1);
    EXPECT_EQ(db.id(QStringLiteral("t/b")), -1);
    EXPECT_TRUE(db.keyFromId(1).isEmpty());
    EXPECT_EQ(db.find(2).value, QStringLiteral("3"));
    EXPECT_EQ(db.find(QStringLiteral("t/c")).id, 2);
    EXPECT_EQ(db.getIndex(2), 1); // moved up one place

    // Two records are stored now, yet the new id is 3, one more than the highest given out. Its
    // position is 2, at the end.
    GenericValueRecord d = textRecord("4");
    ASSERT_TRUE(db.insert(QStringLiteral("t/d"), d));
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(db.keyFromId(3), QStringLiteral("t/d"));
    EXPECT_EQ(db.getIndex(3), 2);
    EXPECT_EQ(db.getIndex(1), -1);
    // Lookups by key and updates still reach the right records after the
    // records moved up.
    EXPECT_EQ(db.find(QStringLiteral("t/a")).value, QStringLiteral("1"));
    EXPECT_EQ(db.find(QStringLiteral("t/d")).value, QStringLiteral("4"));
    // The records now lie as t/a, t/c, t/d at positions 0, 1, 2. Taking c's id 2 for a position
    // would change t/d, so that record is checked as well.
    db.update(c, QStringLiteral("33"));
    EXPECT_EQ(db.find(QStringLiteral("t/c")).value, QStringLiteral("33"));
    EXPECT_EQ(db.find(QStringLiteral("t/d")).value, QStringLiteral("4"));
    // Removing the first record shifts both remaining ones, so the stored positions of keys and
    // ids must follow again.
    EXPECT_TRUE(db.remove(0));
    EXPECT_EQ(db.find(QStringLiteral("t/c")).id, 2);
    EXPECT_EQ(db.find(QStringLiteral("t/d")).id, 3);
    EXPECT_EQ(db.allKeys().size(), 2);

    // Unknown ids and keys.
    EXPECT_EQ(db.find(99).id, -1);
    EXPECT_EQ(db.find(QStringLiteral("t/zz")).id, -1);
    EXPECT_TRUE(db.find(QStringLiteral("t/zz")).value.isEmpty());
    EXPECT_EQ(db.id(QStringLiteral("T/a")), -1); // case matters
}

TEST(PropertyDatabase, GroupsAndKeyListings)
{
    PropertyDatabase db;
    // "ab/z" shows that group "a" is matched as a whole name and not as a prefix; "x" has no slash
    // and so belongs to the empty group.
    for (const char *key : {"a/b", "a/c", "x", "b/a", "ab/z"}) {
        GenericValueRecord r;
        db.insert(QString::fromLatin1(key), r);
    }
    const QStringList all = db.allKeys();
    ASSERT_EQ(all.size(), 5);
    // The order of allKeys() is not laid down here, so expectations are sorted by what it
    // returned; only the agreement between the listings is tested.
    auto inOrder = [&all](QStringList keys) {
        // The expected keys in the order of allKeys().
        QStringList ordered;
        for (const QString &k : all)
            if (keys.contains(k))
                ordered << k;
        return ordered;
    };
    EXPECT_EQ(db.allKeys(QStringLiteral("a")), inOrder({QStringLiteral("a/b"), QStringLiteral("a/c")}));
    // A null group name selects the keys without a slash. Below, "x" asked for as a group gives
    // the key "x" itself.
    EXPECT_EQ(db.allKeys(QString()), QStringList{QStringLiteral("x")});
    EXPECT_EQ(db.allKeys(QStringLiteral("x")), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(db.allKeys(QStringLiteral("q")).isEmpty());

    QStringList groups;
    for (const QString &k : all) {
        // The group is the text before the first slash: "b/a" gives "b" and "x" gives an empty
        // string. Collecting each group when first met gives the order allGroups() must have.
        const QString g = k.contains(QLatin1Char('/')) ? k.section(QLatin1Char('/'), 0, 0) : QString();
        if (!groups.contains(g))
            groups << g;
    }
    EXPECT_EQ(db.allGroups(), groups);
    EXPECT_EQ(groups.size(), 4); // a, the empty group, b, ab
    EXPECT_EQ(db.keyFromId(db.id(QStringLiteral("b/a"))), QStringLiteral("b/a"));
}

// The signal takes two steps: this thread's event loop has to run before it is emitted, and then
// it is queued to the observer's thread.
TEST(PropertyDatabase, ChangedReachesAnObserverThreadAfterTheCallReturned)
{
    PropertyDatabase db; // owned by this (the main) thread
    ThreadObserver observer(&db);
    GenericValueRecord r = textRecord("old");
    ASSERT_TRUE(db.insert(QStringLiteral("c/value"), r));

    r.value = QStringLiteral("new");
    db.update(r);
    // Nothing can have arrived: the announcement waits for this thread's
    // event loop.
    EXPECT_EQ(observer.count(), 0);
    // The new value can be read before anybody has been told of it.
    EXPECT_EQ(db.find(r.id).value, QStringLiteral("new"));
    ASSERT_TRUE(waitFor([&] { return observer.count() == 1; }));
    EXPECT_EQ(observer.ids(), QList<int>{r.id});
    EXPECT_EQ(observer.threads().first(), observer.thread());
    EXPECT_EQ(observer.values().first(), QStringLiteral("new"));

    // Same text: nothing; two changes: two signals, in order. The last
    // update shows that nothing else was queued before it.
    db.update(r, QStringLiteral("new"));
    db.update(r, QStringLiteral("v2"));
    db.update(r, QStringLiteral("v3"));
    ASSERT_TRUE(waitFor([&] { return observer.count() == 3; }));
    EXPECT_EQ(observer.ids(), (QList<int>{r.id, r.id, r.id}));

    // Updates of unknown or negative ids change nothing and say nothing.
    GenericValueRecord unknown = textRecord("x");
    unknown.id = 4711;
    db.update(unknown);
    // Starts after the update with id 4711, so only the two updates of the record with id -1 are
    // in the captured messages.
    MessageCapture log;
    GenericValueRecord unstored = textRecord("x");
    db.update(unstored);
    db.update(unstored, QStringLiteral("y"));
    const QStringList notes = log.containing(
        QStringLiteral("NOTE: cannot insert new items with update(GenericValueRecord&)"));
    ASSERT_EQ(notes.size(), 2);
    // The leading letter is the message's level. update() with a record alone logs at D and shows
    // the value; the form with a separate value logs at W.
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("D ")));
    EXPECT_TRUE(notes[0].contains(QStringLiteral("\"x\"")));
    EXPECT_TRUE(notes[1].startsWith(QStringLiteral("W ")));
    // A valid update after the refused ones: had one of them queued a signal, the fourth to arrive
    // would not carry r.id.
    db.update(r, QStringLiteral("v4"));
    ASSERT_TRUE(waitFor([&] { return observer.count() == 4; }));
    EXPECT_EQ(observer.ids().last(), r.id);
}

TEST(PropertyDatabase, WriterThreadToObserverInTheEventLoopThread)
{
    PropertyDatabase db;
    GenericValueRecord r = textRecord("0");
    ASSERT_TRUE(db.insert(QStringLiteral("w/value"), r));
    QList<int> seen;
    QList<QThread *> threads;
    QStringList values;
    QObject context; // main thread
    // The lists have no lock because the lambda runs in the main thread alone, which the loop over
    // threads confirms.
    QObject::connect(&db, &PropertyDatabase::changed, &context, [&](int id) {
        seen << id;
        threads << QThread::currentThread();
        values << db.find(id).value;
    });
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        for (int i = 1; i <= 50; ++i)
            db.update(r, QString::number(i));
        returned = true;
    });
    // join() blocks the main thread without running its event loop. An update() that waited for
    // its signal to be delivered would hang here.
    writer.join();
    // Each number differs from the one before, starting from the stored "0", so no update is
    // dropped as unchanged and 50 signals must come, none merged.
    ASSERT_TRUE(waitFor([&] { return seen.size() == 50; }));
    EXPECT_TRUE(returned);
    for (QThread *t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    // The value is read on delivery and not carried by the signal. As the writer was done before
    // the first delivery, find() already shows "50" then.
    EXPECT_EQ(values.last(), QStringLiteral("50"));
}

// A Fixed record refuses the new value but changed() is still emitted, so a receiver must read the
// value again and not assume that it differs.
TEST(PropertyDatabase, FixedValueKeptButChangeAnnounced)
{
    PropertyDatabase db;
    GenericValueRecord r(QStringLiteral("1"), Value, Fixed, VisibleToAll);
    ASSERT_TRUE(db.insert(QStringLiteral("f/value"), r));
    int announced = 0;
    QObject::connect(&db, &PropertyDatabase::changed, &db, [&](int) { ++announced; });
    db.update(r, QStringLiteral("2"));
    EXPECT_EQ(announced, 0);
    ASSERT_TRUE(waitFor([&] { return announced == 1; }));
    EXPECT_EQ(db.find(r.id).value, QStringLiteral("1"));
    // update() takes only the value: every other field stays as inserted.
    GenericValueRecord changed = r;
    changed.label = QStringLiteral("other");
    changed.modifier = Changeable;
    changed.value = QStringLiteral("3");
    db.update(changed);
    EXPECT_TRUE(db.find(r.id).label.isEmpty());
    EXPECT_EQ(db.find(r.id).value, QStringLiteral("1"));
}

class MetaInformationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is named by a relative path, hence the step into the data folder. The
        // current directory belongs to the whole process, so it is put back at once.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(GUI_TEST_DATA));
        GenericValueInfoManager::getInstance()->init(QStringLiteral("propinfo.cfg"));
        QDir::setCurrent(saved);
    }
};

// insert() completes the caller's record as well as the stored one, so most checks read the record
// that was passed in.
TEST_F(MetaInformationTest, InsertMergesTheKeysDescription)
{
    PropertyDatabase db;
    // Announcement 0: the kind of the meta-information and its
    // initAnnouncement(), which overwrites the range taken before.
    GenericValueRecord plain(QStringLiteral("50"), Unspecified, Changeable, VisibleToAll);
    ASSERT_TRUE(db.insert(QStringLiteral("db/percent"), plain));
    EXPECT_EQ(plain.announcement, Percentage);
    EXPECT_EQ(plain.numberType, 1);
    EXPECT_EQ(plain.unit, QStringLiteral("%"));
    EXPECT_EQ(plain.minVal, QStringLiteral("0"));
    EXPECT_EQ(plain.maxVal, QStringLiteral("100"));
    EXPECT_EQ(plain.label, QStringLiteral("Percent"));
    EXPECT_EQ(db.find(plain.id).maxVal, QStringLiteral("100"));

    // The kind already set: the meta-information's range is kept.
    PropertyDatabase db2;
    // A second database, since the key is taken in the first. The same description gives 0 to 100
    // for an Unspecified record and 10 to 90 for one already set to Percentage.
    GenericValueRecord typed(QStringLiteral("50"), Percentage, Changeable, VisibleToAll);
    ASSERT_TRUE(db2.insert(QStringLiteral("db/percent"), typed));
    EXPECT_EQ(typed.minVal, QStringLiteral("10"));
    EXPECT_EQ(typed.maxVal, QStringLiteral("90"));

    // Fixed records keep their bounds; the record's own unit stays; the
    // default value is not copied; visibility and confidentiality always.
    GenericValueRecord fixed(QStringLiteral("02.03.2024"), Textstring, Fixed, Visibility(1));
    fixed.unit = QStringLiteral("own");
    fixed.minVal = QStringLiteral("a");
    ASSERT_TRUE(db.insert(QStringLiteral("db/date"), fixed));
    EXPECT_EQ(fixed.minVal, QStringLiteral("a"));
    EXPECT_TRUE(fixed.maxVal.isEmpty());
    EXPECT_EQ(fixed.unit, QStringLiteral("own"));
    EXPECT_EQ(fixed.format, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(fixed.icon, QStringLiteral("cal.png"));
    EXPECT_EQ(fixed.pattern, QStringLiteral("[0-9.]+"));
    EXPECT_EQ(fixed.announcement, Textstring);
    EXPECT_EQ(fixed.visibility, 0);
    EXPECT_EQ(fixed.value, QStringLiteral("02.03.2024"));

    // A numbered key answered by a template.
    GenericValueRecord item;
    // The number in the key ends up in the label: "h/item_4" gives "Item 4".
    ASSERT_TRUE(db.insert(QStringLiteral("h/item_4"), item));
    EXPECT_EQ(item.label, QStringLiteral("Item 4"));
    EXPECT_TRUE(item.value.isEmpty());
    EXPECT_EQ(item.visibility, 2);
}

TEST_F(MetaInformationTest, InsertLogsShortenedOrMaskedValues)
{
    PropertyDatabase db;
    MessageCapture log;
    GenericValueRecord longValue(QString(150, QLatin1Char('v')), Textstring, Changeable, VisibleToAll);
    ASSERT_TRUE(db.insert(QStringLiteral("log/long"), longValue));
    // The record is passed in without the confidential flag. insert() must take the flag from the
    // description before it logs, or the value would appear in clear text.
    GenericValueRecord secret(QStringLiteral("hunter2"), Textstring, Changeable, VisibleToAll);
    ASSERT_TRUE(db.insert(QStringLiteral("db/secret"), secret));
    EXPECT_TRUE(secret.confidential);
    GenericValueRecord again(QStringLiteral("hunter3"), Textstring, Changeable, VisibleToAll);
    again.confidential = true;
    db.update(again); // id -1: the note shows the value
    // A patient's value is masked in the log too, and kept as it is.
    GenericValueRecord patient(QStringLiteral("Mallory^hunter"), Textstring, Changeable, VisibleToAll);
    ASSERT_TRUE(db.insert(QStringLiteral("imagedata/PatientName"), patient));
    EXPECT_FALSE(patient.confidential);
    EXPECT_TRUE(patient.personal);
    EXPECT_EQ(db.find(QStringLiteral("imagedata/PatientName")).loggedValue(), QStringLiteral("****"));
    EXPECT_EQ(db.find(QStringLiteral("imagedata/PatientName")).value, QStringLiteral("Mallory^hunter"));

    const QStringList lines = log.containing(QStringLiteral("New Property(id="));
    ASSERT_EQ(lines.size(), 3);
    // The quotes fix the length: exactly 100 of the 150 characters stand between them. The stored
    // value keeps its full length, as checked further down.
    EXPECT_TRUE(lines[0].contains(QLatin1Char('"') + QString(100, QLatin1Char('v')) + QLatin1Char('"')));
    EXPECT_FALSE(lines[0].contains(QString(101, QLatin1Char('v'))));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"log/long\"")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"****\"")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"****\"")));
    // "hunter" is part of all three hidden values, so one search through every captured message
    // covers both inserts and the refused update.
    for (const QString &line : log.all()) {
        EXPECT_FALSE(line.contains(QStringLiteral("hunter"))) << line.toStdString();
    }
    EXPECT_EQ(db.find(secret.id).value, QStringLiteral("hunter2"));
    EXPECT_EQ(db.find(longValue.id).value.size(), 150);

    // Inserting an existing key says so.
    GenericValueRecord dup;
    EXPECT_FALSE(db.insert(QStringLiteral("log/long"), dup));
    EXPECT_EQ(log.containing(QStringLiteral("already exists in database.")).size(), 1);
}

// The first call comes from a plain thread that ends at once. An object left living there would
// have no event loop to deliver its queued signals.
TEST(PropertyDatabase, SingletonLivesInTheApplicationThread)
{
    PropertyDatabase *fromThread = nullptr;
    std::thread first([&] { fromThread = PropertyDatabase::getInstance(); });
    first.join();
    EXPECT_EQ(fromThread, PropertyDatabase::getInstance());
    EXPECT_EQ(fromThread->thread(), QCoreApplication::instance()->thread());
}

TEST(Property, FiveIntegers)
{
    // The two arguments go to the second and third value; the first stays 0.
    Property p(7, 9);
    EXPECT_EQ(p.m_value1, 0);
    EXPECT_EQ(p.m_value2, 7);
    EXPECT_EQ(p.m_value3, 9);
    p.clear();
    EXPECT_EQ(p.m_value2, 0);
}

} // namespace
