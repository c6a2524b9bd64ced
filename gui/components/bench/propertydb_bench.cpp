// Property database benchmark: 10,000 records.
//
//   propertydb_bench [records] [lookup rounds] [updates]
//
// 1. Memory per record (heap in use before and after filling the database).
// 2. Lookup by key and by id, beside a plain QHash of the same records
//    (key -> record and id -> record, no lock) in the same run: ns per
//    lookup and the ratio; target: within 3x the plain hash.
// 3. Update with delivery: each update's changed(id) reaches an observer in
//    a thread of its own before the next update is made; the time from the
//    update call to the observer's slot, median over all updates (target:
//    under 10 us). Measured for a writer in the event-loop thread (a screen)
//    and for a writer in a connector thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <malloc.h>

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include "propertydatabase.h"

namespace {

using Clock = std::chrono::steady_clock;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double nsSince(Clock::time_point start, long count)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(count);
}

GenericValueRecord sampleRecord(int i)
{
    GenericValueRecord r(QString::number(i * 7), ZQUi::Value, ZQUi::Changeable, ZQUi::VisibleToAll);
    r.label = QStringLiteral("Label %1").arg(i);
    r.minVal = QStringLiteral("0");
    r.maxVal = QStringLiteral("100000");
    return r;
}

struct Latencies {
    double median;
    double p90;
    double p99;
};

Latencies summarise(std::vector<double> &us)
{
    std::sort(us.begin(), us.end());
    auto at = [&us](double q) { return us[size_t(q * double(us.size() - 1))]; };
    return {at(0.5), at(0.9), at(0.99)};
}

// Receives changed(id) in its own thread and notes when each arrived.
class Observer
{
public:
    Observer(PropertyDatabase *db, size_t updates) : arrivals(updates)
    {
        context.moveToThread(&thread);
        QObject::connect(db, &PropertyDatabase::changed, &context, [this](int) {
            const long n = received.load(std::memory_order_relaxed);
            arrivals[size_t(n)] = Clock::now();
            received.store(n + 1, std::memory_order_release);
        });
        thread.start();
    }
    ~Observer()
    {
        thread.quit();
        thread.wait();
    }
    void waitFor(long n) const
    {
        while (received.load(std::memory_order_acquire) < n) {
        }
    }
    bool arrived(long n) const { return received.load(std::memory_order_acquire) >= n; }

    std::vector<Clock::time_point> arrivals;
    std::atomic<long> received{0};
    QThread thread;
    QObject context;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const long updates = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100000;

    // --- memory -----------------------------------------------------------
    QStringList keys;
    for (int i = 0; i < records; ++i)
        keys << QStringLiteral("group%1/key_%2").arg(i % 100).arg(i);
    auto *db = new PropertyDatabase;
    const size_t before = heapInUse();
    for (int i = 0; i < records; ++i) {
        GenericValueRecord r = sampleRecord(i);
        db->insert(keys[i], r);
    }
    const size_t after = heapInUse();
    std::printf("records: %d, sizeof(GenericValueRecord) %zu bytes\n", records, sizeof(GenericValueRecord));
    std::printf("memory per record (key, record, tables): %.0f bytes\n", double(after - before) / records);

    // --- lookups ----------------------------------------------------------
    QHash<QString, GenericValueRecord> plainByKey;
    QHash<int, GenericValueRecord> plainById;
    for (int i = 0; i < records; ++i) {
        const GenericValueRecord r = db->find(keys[i]);
        plainByKey.insert(keys[i], r);
        plainById.insert(r.id, r);
    }
    std::vector<int> order(size_t(records));
    for (int i = 0; i < records; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    const long lookups = long(records) * rounds;
    long check = 0;

    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i : order)
            check += plainByKey.value(keys[i]).id;
    const double plainKeyNs = nsSince(start, lookups);

    start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i : order)
            check += db->find(keys[i]).id;
    const double dbKeyNs = nsSince(start, lookups);

    start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i : order)
            check += plainById.value(i).id;
    const double plainIdNs = nsSince(start, lookups);

    start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i : order)
            check += db->find(i).id;
    const double dbIdNs = nsSince(start, lookups);

    std::printf("lookup by key: database %.1f ns, plain QHash %.1f ns, ratio %.2f (target <= 3)\n", dbKeyNs,
                plainKeyNs, dbKeyNs / plainKeyNs);
    std::printf("lookup by id:  database %.1f ns, plain QHash %.1f ns, ratio %.2f (target <= 3)\n", dbIdNs,
                plainIdNs, dbIdNs / plainIdNs);

    // --- update with delivery ----------------------------------------------
    const GenericValueRecord target = db->find(keys[records / 2]);
    std::vector<QString> values;
    values.reserve(size_t(updates));
    for (long i = 0; i < updates; ++i)
        values.push_back(QString::number(i % 2 == 0 ? i : -i));

    // A screen in the event-loop thread writes; the database's own thread
    // is the same, so this thread's event loop runs the announcement.
    std::vector<double> screenUs(size_t(updates));
    {
        Observer observer(db, size_t(updates));
        for (long i = 0; i < updates; ++i) {
            const Clock::time_point t0 = Clock::now();
            db->update(target, values[size_t(i)]);
            while (!observer.arrived(i + 1))
                QCoreApplication::processEvents();
            screenUs[size_t(i)] = std::chrono::duration<double, std::micro>(observer.arrivals[size_t(i)] - t0).count();
        }
    }

    // A connector thread writes while the event-loop thread runs its loop.
    std::vector<double> connectorUs(size_t(updates));
    {
        Observer observer(db, size_t(updates));
        std::thread writer([&] {
            for (long i = 0; i < updates; ++i) {
                const Clock::time_point t0 = Clock::now();
                db->update(target, values[size_t(i)] + QLatin1Char('c'));
                observer.waitFor(i + 1);
                connectorUs[size_t(i)] =
                    std::chrono::duration<double, std::micro>(observer.arrivals[size_t(i)] - t0).count();
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        writer.join();
    }

    const Latencies screen = summarise(screenUs);
    const Latencies connector = summarise(connectorUs);
    std::printf("update + changed delivered to an observer thread, %ld updates:\n", updates);
    std::printf("  writer in the event-loop thread: median %.2f us, p90 %.2f us, p99 %.2f us (target < 10)\n",
                screen.median, screen.p90, screen.p99);
    std::printf("  writer in a connector thread:    median %.2f us, p90 %.2f us, p99 %.2f us (target < 10)\n",
                connector.median, connector.p90, connector.p99);
    std::printf("(checksum %ld)\n", check);
    return 0;
}
