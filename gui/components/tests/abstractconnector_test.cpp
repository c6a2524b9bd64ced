#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <QElapsedTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "abstractconnector.h"
#include "gate.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "threadhandoff.h"
#include "waitfor.h"

namespace {

using namespace ZQUi;

// Runs functions in the thread it lives in. The event that carries a
// function is made before the hand-over is marked, so ThreadSanitizer sees
// the function's data handed over.
class Runner : public QObject {
public:
    static constexpr QEvent::Type RunType = QEvent::Type(QEvent::User + 1);
    struct RunEvent : QEvent {
        explicit RunEvent(std::function<void()> f) : QEvent(RunType), function(std::move(f)) {}
        std::function<void()> function;
    };
    void post(std::function<void()> f)
    {
        auto *event = new RunEvent(std::move(f));
        threadHandoffRelease();
        QCoreApplication::postEvent(this, event);
    }
    bool event(QEvent *e) override
    {
        if (e->type() != RunType)
            return QObject::event(e);
        static_cast<RunEvent *>(e)->function();
        return true;
    }
};

// A connector over a fixed list of names: each name is one database key
// "<prefix>/<name>" whose value counts the polls of its item. Every poll is
// recorded with the tick it fell on.
class TestConnector : public AbstractConnector {
public:
    struct Item {
        QString name;
        int id = -1;
        int polls = 0; // connector thread only
    };
    struct Poll {
        int tick;
        QString name;
        qint64 msecs;
    };

    TestConnector(const QString &prefix, const QStringList &names, int interval = 100)
        : m_prefix(prefix), m_names(names)
    {
        tickInterval = interval;
        m_clock.start();
        m_runner.moveToThread(&connectorThread);
    }
    ~TestConnector() override
    {
        stopConnectorThread();
        qDeleteAll(m_items);
    }

    // Runs a function in the connector thread and waits for it.
    void inThread(const std::function<void()> &f)
    {
        auto done = std::make_shared<Gate>();
        post([f, done] {
            f();
            done->open();
        });
        done->wait();
    }
    // Runs a function in the connector thread, later.
    void post(std::function<void()> f) { m_runner.post(std::move(f)); }
    // Posts n timer events, then waits until the thread has handled them.
    void ticks(int n)
    {
        threadHandoffRelease();
        for (int i = 0; i < n; ++i)
            QCoreApplication::postEvent(this, new QTimerEvent(4711));
        inThread([] {});
    }
    // The polls recorded so far (taken in the connector thread), and a
    // fresh record.
    QList<Poll> takePolls()
    {
        QList<Poll> polls;
        inThread([&] { polls.swap(m_polls); });
        return polls;
    }
    int currentTick()
    {
        int tick = 0;
        inThread([&] { tick = tickCounter; });
        return tick;
    }
    QThread *ownThread() { return &connectorThread; }

    bool connectionOk = true;
    bool propertiesOk = true;
    std::function<void()> duringConnection; // connector thread
    std::function<void(Item *)> duringPoll; // connector thread
    std::function<void(bool)> onReset;      // connector thread
    std::atomic<int> connectionCalls{0};
    std::atomic<int> propertyCalls{0};
    std::atomic<QThread *> initThread{nullptr};

protected:
    bool initConnection() override
    {
        ++connectionCalls;
        initThread = QThread::currentThread();
        if (duringConnection)
            duringConnection();
        return connectionOk;
    }
    bool initProperties() override
    {
        ++propertyCalls;
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &name : m_names) {
            auto *item = new Item;
            item->name = name;
            GenericValueRecord r(QStringLiteral("0"), Value, Changeable, VisibleToAll);
            db->insert(m_prefix + QLatin1Char('/') + name, r);
            item->id = r.id;
            m_items.append(item);
            internalStructures.insert(name, item);
        }
        return propertiesOk;
    }
    void pollPropertyValue(void *handle) override
    {
        auto *item = static_cast<Item *>(handle);
        ++item->polls;
        m_polls.append({tickCounter, item->name, m_clock.elapsed()});
        GenericValueRecord r;
        r.id = item->id;
        PropertyDatabase::getInstance()->update(r, QString::number(item->polls));
        (void)name(); // the registry's lock inside the poll lock
        if (duringPoll)
            duringPoll(item);
    }
    void resetConnector(bool reset) override
    {
        AbstractConnector::resetConnector(reset);
        if (onReset)
            onReset(reset);
    }

private:
    QString m_prefix;
    QStringList m_names;
    QList<Item *> m_items;
    QList<Poll> m_polls;
    QElapsedTimer m_clock;
    Runner m_runner;
};

// A connector whose ticks come only from the test.
constexpr int Never = 3600 * 1000;

struct InitResult {
    std::atomic<int> count{0};
    std::atomic<bool> success{false};
    std::atomic<QThread *> thread{nullptr};
};

void watchInit(TestConnector &c, InitResult &result)
{
    QObject::connect(&c, &AbstractConnector::initDone, QCoreApplication::instance(), [&result](bool ok) {
        result.success = ok;
        result.thread = QThread::currentThread();
        ++result.count;
    });
}

QStringList names(const QList<TestConnector::Poll> &polls, int tick)
{
    QStringList n;
    for (const auto &p : polls)
        if (p.tick == tick)
            n << p.name;
    n.sort();
    return n;
}

TEST(AbstractConnector, RealThreadWithItsHundredMillisecondTick)
{
    TestConnector c(QStringLiteral("rt"), {QStringLiteral("fast"), QStringLiteral("slow")});
    InitResult init;
    watchInit(c, init);
    PropertyDatabase *db = PropertyDatabase::getInstance();
    QList<int> changedIds;
    QObject context;
    QObject::connect(db, &PropertyDatabase::changed, &context, [&](int id) { changedIds << id; });

    c.start();
    // Initialised on the first tick, in the connector's own thread;
    // initDone reaches the event-loop thread queued.
    ASSERT_TRUE(waitFor([&] { return init.count == 1; }));
    EXPECT_TRUE(init.success);
    EXPECT_EQ(init.thread, QThread::currentThread());
    EXPECT_EQ(c.initThread, c.ownThread());
    EXPECT_NE(c.ownThread(), QThread::currentThread());

    const int fastId = db->id(QStringLiteral("rt/fast"));
    ASSERT_GE(fastId, 0);
    c.registerProperty(QStringLiteral("fast"), Poll100ms);
    c.registerProperty(QStringLiteral("slow"), Poll30s);
    // Read at once on registration, then every tick.
    ASSERT_TRUE(waitFor([&] { return db->find(fastId).value.toInt() >= 7; }));
    const QList<TestConnector::Poll> polls = c.takePolls();
    QList<qint64> fast;
    int slow = 0;
    for (const auto &p : polls) {
        if (p.name == QStringLiteral("fast"))
            fast << p.msecs;
        else
            ++slow;
    }
    EXPECT_EQ(slow, 1); // the read at registration only
    ASSERT_GE(fast.size(), 7);
    // The last five polls are scheduled ones on consecutive ticks: four
    // tick intervals (coarse timers may fire some 5 % early, and times
    // are whole milliseconds).
    const qsizetype last = fast.size() - 1;
    EXPECT_GE(fast[last] - fast[last - 4], 4 * 90);
    // The connector thread's updates reach the observer here.
    ASSERT_TRUE(waitFor([&] { return changedIds.count(fastId) >= 6; }));
}

TEST(AbstractConnector, FivePollingRatesByTick)
{
    const QStringList all{QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"),
                          QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("odd")};
    TestConnector c(QStringLiteral("rates"), all, Never);
    c.start();
    EXPECT_EQ(c.currentTick(), -1);
    c.ticks(1); // the first tick initialises
    EXPECT_EQ(c.connectionCalls, 1);
    EXPECT_EQ(c.currentTick(), 0);

    for (int p = 0; p <= 4; ++p)
        c.registerProperty(all[p], PropertyPollPriority(p));
    c.registerProperty(QStringLiteral("odd"), PropertyPollPriority(7));
    c.registerProperty(QStringLiteral("unknown"), Poll100ms);
    c.ticks(0);
    // One read each at registration (tick 0); nothing for the unknown name.
    EXPECT_EQ(c.takePolls().size(), 6);

    c.ticks(300);
    const QList<TestConnector::Poll> polls = c.takePolls();
    QMap<QString, int> counts;
    for (const auto &p : polls)
        ++counts[p.name];
    EXPECT_EQ(counts.value(QStringLiteral("p0")), 300);
    EXPECT_EQ(counts.value(QStringLiteral("p1")), 60);
    EXPECT_EQ(counts.value(QStringLiteral("p2")), 30);
    EXPECT_EQ(counts.value(QStringLiteral("p3")), 6);
    EXPECT_EQ(counts.value(QStringLiteral("p4")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("odd")), 0);
    EXPECT_EQ(names(polls, 300), (QStringList{"p0", "p1", "p2", "p3", "p4"}));
    EXPECT_EQ(names(polls, 150), (QStringList{"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(names(polls, 10), (QStringList{"p0", "p1", "p2"}));
    EXPECT_EQ(names(polls, 5), (QStringList{"p0", "p1"}));
    EXPECT_EQ(names(polls, 7), (QStringList{"p0"}));
    // After tick 300 the numbering starts again at 1.
    EXPECT_EQ(c.currentTick(), 0);
    c.ticks(1);
    const QList<TestConnector::Poll> next = c.takePolls();
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.first().tick, 1);

    // A second registration keeps one entry with the new rate and reads
    // again at once.
    c.registerProperty(QStringLiteral("p4"), Poll100ms);
    c.ticks(1);
    QStringList p4;
    for (const auto &p : c.takePolls())
        if (p.name == QStringLiteral("p4"))
            p4 << QString::number(p.tick);
    EXPECT_EQ(p4, (QStringList{"1", "2"})); // immediate read, then tick 2

    // updateProperty reads once, registered or not.
    c.unregisterProperty(QStringLiteral("p4"));
    c.updateProperty(QStringLiteral("p4"));
    c.updateProperty(QStringLiteral("unknown"));
    c.ticks(0);
    const QList<TestConnector::Poll> once = c.takePolls();
    ASSERT_EQ(once.size(), 1);
    EXPECT_EQ(once.first().name, QStringLiteral("p4"));
}

TEST(AbstractConnector, EmptyTableHoldsTheTickNumbering)
{
    TestConnector c(QStringLiteral("hold"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, Never);
    std::atomic<int> errors{0};
    QObject::connect(
        &c, &AbstractConnector::errorCommunication, &c, [&] { ++errors; }, Qt::DirectConnection);
    c.start();
    c.ticks(1);
    c.registerProperty(QStringLiteral("a"), Poll100ms);
    c.ticks(4);
    EXPECT_EQ(c.currentTick(), 4);
    c.unregisterProperty(QStringLiteral("a"));
    c.unregisterProperty(QStringLiteral("a")); // not in the table: no fault
    c.ticks(20);
    EXPECT_EQ(c.currentTick(), 4);

    // connectionLost from inside a poll ends the cycle after that poll.
    for (const char *n : {"a", "b", "c"})
        c.registerProperty(QString::fromLatin1(n), Poll100ms);
    c.ticks(0);
    c.takePolls();
    c.duringPoll = [&c](TestConnector::Item *) { c.connectionLost(); };
    c.ticks(1);
    c.duringPoll = nullptr;
    const QList<TestConnector::Poll> polls = c.takePolls();
    ASSERT_EQ(polls.size(), 1);
    EXPECT_EQ(polls.first().tick, 5);
    EXPECT_EQ(errors, 1);
    c.ticks(10);
    EXPECT_TRUE(c.takePolls().isEmpty());
    EXPECT_EQ(c.currentTick(), 5);

    // connectionLost from another thread, then a new registration: the
    // numbering goes on where it stopped.
    c.connectionLost();
    EXPECT_EQ(errors, 2);
    c.registerProperty(QStringLiteral("b"), Poll100ms);
    c.ticks(1);
    const QList<TestConnector::Poll> after = c.takePolls();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.last().tick, 6);
}

TEST(AbstractConnector, FailedInitialisationIsReportedOnce)
{
    struct Row {
        bool connection;
        bool properties;
        int propertyCalls;
        const char *critical;
    };
    const Row rows[] = {
        {false, true, 0, "AbstractConnector::run(): initialization of connection failed."},
        {true, false, 1, "AbstractConnector::run(): initialization of proporties failed."},
    };
    for (const Row &row : rows) {
        MessageCapture log;
        TestConnector c(QStringLiteral("fail%1").arg(row.propertyCalls), {QStringLiteral("a")}, Never);
        c.connectionOk = row.connection;
        c.propertiesOk = row.properties;
        InitResult init;
        watchInit(c, init);
        c.start();
        c.ticks(3);
        ASSERT_TRUE(waitFor([&] { return init.count == 1; }));
        EXPECT_FALSE(init.success);
        EXPECT_EQ(c.connectionCalls, 1); // no retry
        EXPECT_EQ(c.propertyCalls, row.propertyCalls);
        const QStringList critical = log.containing(QString::fromLatin1(row.critical));
        ASSERT_EQ(critical.size(), 1);
        EXPECT_TRUE(critical.first().startsWith(QStringLiteral("C ")));
        EXPECT_EQ(log.containing(QStringLiteral("AbstractConnector::startPolling()")).size(), 1);
        EXPECT_EQ(log.containing(QStringLiteral("AbstractConnector::initConnector()")).size(), 1);
    }
}

TEST(AbstractConnector, WaitForInitializedSeesNoWakeUpWhenLate)
{
    TestConnector c(QStringLiteral("wait"), {QStringLiteral("a")}, Never);
    Gate entered, release;
    c.duringConnection = [&] {
        entered.open();
        release.wait();
    };
    c.start();
    threadHandoffRelease();
    QCoreApplication::postEvent(&c, new QTimerEvent(1));
    entered.wait(); // the first tick is initialising now
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = c.waitForInitialized(100) ? 1 : 0; });
    release.open();
    waiter.join();
    EXPECT_EQ(result, 0);
    // Begun after the end: waits the whole time, false.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.waitForInitialized(100));
    EXPECT_GE(t.elapsed(), 95);
}

TEST(AbstractConnector, RestartRunsTheResetLaterInTheConnectorThread)
{
    TestConnector c(QStringLiteral("reset"), {}, Never);
    std::atomic<int> resets{0};
    std::atomic<bool> resetArgument{false};
    std::atomic<QThread *> resetThread{nullptr};
    c.onReset = [&](bool reset) {
        resetArgument = reset;
        resetThread = QThread::currentThread();
        ++resets;
    };
    Gate busy, release;
    // Keep the connector thread busy, so the reset cannot run yet.
    c.post([&] {
        busy.open();
        release.wait();
    });
    busy.wait();
    MessageCapture log;
    c.restartConnector(true);
    EXPECT_EQ(resets, 0);
    release.open();
    ASSERT_TRUE(waitFor([&] { return resets == 1; }));
    EXPECT_TRUE(resetArgument);
    EXPECT_EQ(resetThread, c.ownThread());
    EXPECT_EQ(log.containing(QStringLiteral("invokeMethod return  true")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("resetConnectorInvoker")).size(), 1);
}

TEST(AbstractConnector, Registry)
{
    TestConnector first(QStringLiteral("reg1"), {}, Never);
    TestConnector second(QStringLiteral("reg2"), {}, Never);
    MessageCapture log;
    EXPECT_EQ(first.name(), QStringLiteral("no connector"));
    AbstractConnector::appendConnector(QStringLiteral("RegistryTest"), &first);
    AbstractConnector::appendConnector(QStringLiteral("RegistryTest"), &second);
    EXPECT_EQ(log.containing(QStringLiteral("already existing.")).size(), 1);
    EXPECT_EQ(AbstractConnector::instance(QStringLiteral("RegistryTest")), &first);
    EXPECT_EQ(first.name(), QStringLiteral("RegistryTest"));
    EXPECT_EQ(second.name(), QStringLiteral("no connector"));

    // A second name of one connector: the first in name order is its name.
    AbstractConnector::appendConnector(QStringLiteral("ARegistryTest"), &first);
    EXPECT_EQ(first.name(), QStringLiteral("ARegistryTest"));
    AbstractConnector::removeConnector(QStringLiteral("ARegistryTest"));

    AbstractConnector::removeConnector(QStringLiteral("RegistryTest"));
    EXPECT_EQ(AbstractConnector::instance(QStringLiteral("RegistryTest")), nullptr);
    const QStringList critical = log.containing(QStringLiteral("is not registered."));
    ASSERT_EQ(critical.size(), 1);
    EXPECT_TRUE(critical.first().startsWith(QStringLiteral("C ")));
    EXPECT_EQ(first.name(), QStringLiteral("no connector"));
    AbstractConnector::removeConnector(QStringLiteral("RegistryTest"));
    EXPECT_EQ(log.containing(QStringLiteral("not found.")).size(), 1);
}

TEST(AbstractConnector, BaseRefusesToCreateAndDestroyKeys)
{
    TestConnector c(QStringLiteral("base"), {}, Never);
    AbstractConnector::appendConnector(QStringLiteral("BaseTest"), &c);
    MessageCapture log;
    EXPECT_FALSE(c.createNewProperty(QStringLiteral("base/new"), QStringLiteral("v")));
    EXPECT_FALSE(c.destroyProperty(3));
    EXPECT_EQ(log.containing(QStringLiteral("does not support manual inserting")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("does not support manual deletion")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("\"BaseTest\"")).size(), 2);
    EXPECT_EQ(log.containing(QStringLiteral("new:  \"base/new\" = \"v\"")).size(), 1);

    // A confidential key's value is never logged in clear.
    GenericValueRecord secret(QStringLiteral("pw"), Textstring, Changeable, VisibleToAll);
    secret.confidential = true;
    PropertyDatabase::getInstance()->insert(QStringLiteral("base/secret"), secret);
    c.createNewProperty(QStringLiteral("base/secret"), QStringLiteral("hunter2"));
    EXPECT_EQ(log.containing(QStringLiteral("hunter2")).size(), 0);
    EXPECT_EQ(log.containing(QStringLiteral("new:  \"base/secret\" = \"****\"")).size(), 1);
    AbstractConnector::removeConnector(QStringLiteral("BaseTest"));
}

// The event-loop thread registers, unregisters, reads the database and the
// registry while the connector thread polls every millisecond: the lock
// order holds (ThreadSanitizer reports an inversion) and nothing is lost.
TEST(AbstractConnector, ConcurrentUseKeepsTheLockOrder)
{
    QStringList itemNames;
    for (int i = 0; i < 8; ++i)
        itemNames << QStringLiteral("i%1").arg(i);
    auto *c = new TestConnector(QStringLiteral("stress"), itemNames, 1);
    InitResult init;
    watchInit(*c, init);
    AbstractConnector::appendConnector(QStringLiteral("StressTest"), c);
    c->start();
    ASSERT_TRUE(waitFor([&] { return init.count == 1; }));
    PropertyDatabase *db = PropertyDatabase::getInstance();
    int seen = 0;
    QObject context;
    QObject::connect(db, &PropertyDatabase::changed, &context, [&](int) { ++seen; });

    for (int round = 0; round < 300; ++round) {
        const QString n = itemNames[round % itemNames.size()];
        c->registerProperty(n, PropertyPollPriority(round % 3));
        (void)db->find(QStringLiteral("stress/") + n);
        EXPECT_EQ(AbstractConnector::instance(QStringLiteral("StressTest")), c);
        if (round % 4 == 0)
            c->unregisterProperty(n);
        if (round % 50 == 0)
            c->updateProperty(n);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return seen > 100; }));
    AbstractConnector::removeConnector(QStringLiteral("StressTest"));
    // Destroyed from this thread while it polls: the thread ends first.
    delete c;
}

} // namespace
