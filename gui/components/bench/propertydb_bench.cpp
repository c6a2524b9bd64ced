// Property database benchmark: 10,000 records.
//
//   propertydb_bench [records] [lookup passes] [updates] [onecpu]
//
// "onecpu" pins every thread to one CPU, as on the single-core board: a
// delivery then is a switch between threads on that CPU, and the waiting
// side yields the CPU instead of spinning.
//
// 1. Memory per record (heap in use before and after filling the database).
// 2. Lookup by key and by id, beside a plain QHash of the same records
//    (key -> record and id -> record, no lock) in the same run: ns per
//    lookup and the ratio; target: within 3x the plain hash.
// 3. Update with delivery: each update's changed(id) reaches an observer in
//    another thread before the next update is made; the time from the
//    update call to the observer's slot, median over all updates (target:
//    under 10 us). Measured both ways: a connector thread writes and a
//    screen in the event-loop thread observes, and a screen writes and a
//    connector thread observes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sched.h>

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include "propertydatabase.h"

namespace {

using Clock = std::chrono::steady_clock;

bool oneCpu = false;

// A waiting side's turn: give the CPU away when all threads share one.
void relax()
{
    if (oneCpu)
        std::this_thread::yield();
}

// Pins the process to the first CPU it may run on; threads made later
// inherit it.
void pinToOneCpu()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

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

// When each delivery of a run arrived.
struct Arrivals {
    explicit Arrivals(size_t count) : at(count) {}
    void arrive()
    {
        const long n = received.load(std::memory_order_relaxed);
        at[size_t(n)] = Clock::now();
        received.store(n + 1, std::memory_order_release);
    }
    bool has(long n) const { return received.load(std::memory_order_acquire) >= n; }

    std::vector<Clock::time_point> at;
    std::atomic<long> received{0};
};

// A receiver in the event-loop thread, or in a thread of its own.
class Receiver {
public:
    explicit Receiver(bool ownThread)
    {
        if (ownThread) {
            context.moveToThread(&thread);
            thread.start();
        }
    }
    ~Receiver()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject context;
};

// `count` deliveries, each started by send(i) in a worker thread and
// received in the event-loop thread, which sleeps in its loop meanwhile.
template <typename Send>
void fromWorker(QCoreApplication &app, long count, Send send, Arrivals &arrivals, std::vector<double> &us)
{
    std::thread writer([&] {
        for (long i = 0; i < count; ++i) {
            const Clock::time_point t0 = Clock::now();
            send(i);
            while (!arrivals.has(i + 1))
                relax();
            us.push_back(std::chrono::duration<double, std::micro>(arrivals.at[size_t(i)] - t0).count());
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    writer.join();
}

// `count` deliveries, each started by send(i) in the event-loop thread,
// which then runs its loop once (as a screen's slot returns to it), and
// received in another thread.
template <typename Send> void fromLoop(long count, Send send, Arrivals &arrivals, std::vector<double> &us)
{
    for (long i = 0; i < count; ++i) {
        const Clock::time_point t0 = Clock::now();
        send(i);
        QCoreApplication::processEvents();
        while (!arrivals.has(i + 1))
            relax();
        us.push_back(std::chrono::duration<double, std::micro>(arrivals.at[size_t(i)] - t0).count());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    std::vector<int> numbers;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "onecpu") == 0)
            oneCpu = true;
        else
            numbers.push_back(std::max(1, std::atoi(argv[a])));
    }
    const int records = numbers.size() > 0 ? numbers[0] : 10000;
    const int rounds = numbers.size() > 1 ? numbers[1] : 100;
    const long updates = numbers.size() > 2 ? numbers[2] : 100000;
    if (oneCpu)
        pinToOneCpu();
    std::printf("%s\n", oneCpu ? "all threads on one CPU" : "threads on any CPU");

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
    std::vector<int> order(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    long check = 0;
    // The four kinds of lookup take turns in blocks of passes over all
    // records, so that a busy machine slows them alike; the first pass of a
    // block warms the caches and is not counted. Each figure is the median
    // pass.
    std::vector<double> plainKey, dbKey, plainId, dbId;
    constexpr int PassesPerBlock = 5;
    auto block = [&](std::vector<double> &times, auto lookup) {
        for (int p = 0; p <= PassesPerBlock; ++p) {
            const Clock::time_point start = Clock::now();
            for (int i : order)
                check += lookup(i);
            if (p > 0)
                times.push_back(nsSince(start, records));
        }
    };
    for (int r = 0; r < (rounds + PassesPerBlock - 1) / PassesPerBlock; ++r) {
        block(plainKey, [&](int i) { return plainByKey.value(keys[i]).id; });
        block(dbKey, [&](int i) { return db->find(keys[i]).id; });
        block(plainId, [&](int i) { return plainById.value(i).id; });
        block(dbId, [&](int i) { return db->find(i).id; });
    }
    auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plainKeyNs = median(plainKey), dbKeyNs = median(dbKey);
    const double plainIdNs = median(plainId), dbIdNs = median(dbId);

    std::printf("lookup by key: database %.1f ns, plain QHash %.1f ns, ratio %.2f (target <= 3)\n", dbKeyNs, plainKeyNs,
                dbKeyNs / plainKeyNs);
    std::printf("lookup by id:  database %.1f ns, plain QHash %.1f ns, ratio %.2f (target <= 3)\n", dbIdNs, plainIdNs,
                dbIdNs / plainIdNs);

    // --- update with delivery ----------------------------------------------
    const GenericValueRecord target = db->find(keys[records / 2]);
    std::vector<QString> values;
    values.reserve(size_t(updates));
    for (long i = 0; i < updates; ++i)
        values.push_back(QString::number(i % 2 == 0 ? i : -i));
    // Each update brings a new text: neighbouring values always differ.

    // Two ways: a connector thread writes and a screen in the event-loop
    // thread (the database's thread) observes; a screen writes and a
    // connector observes in its own thread (the write-back path). Beside
    // each, a bare queued call between the same threads is the platform's
    // floor. The four take turns in chunks, so that a busy machine slows
    // them alike.
    constexpr int Chunks = 10;
    const long perChunk = std::max(1L, updates / Chunks);
    std::vector<double> toScreenUs, toConnectorUs, bareToScreenUs, bareToConnectorUs;
    long sent = 0;
    for (int chunk = 0; chunk < Chunks; ++chunk) {
        {
            Receiver screen(false);
            Arrivals arrivals(static_cast<size_t>(perChunk));
            QObject::connect(db, &PropertyDatabase::changed, &screen.context, [&arrivals](int) { arrivals.arrive(); });
            fromWorker(
                app, perChunk, [&](long) { db->update(target, values[size_t(sent++ % updates)]); }, arrivals,
                toScreenUs);
        }
        {
            Receiver screen(false);
            Arrivals arrivals(static_cast<size_t>(perChunk));
            fromWorker(
                app, perChunk,
                [&](long) {
                    QMetaObject::invokeMethod(
                        &screen.context, [&arrivals] { arrivals.arrive(); }, Qt::QueuedConnection);
                },
                arrivals, bareToScreenUs);
        }
        {
            Receiver connector(true);
            Arrivals arrivals(static_cast<size_t>(perChunk));
            QObject::connect(db, &PropertyDatabase::changed, &connector.context,
                             [&arrivals](int) { arrivals.arrive(); });
            fromLoop(
                perChunk, [&](long) { db->update(target, values[size_t(sent++ % updates)]); }, arrivals, toConnectorUs);
        }
        {
            Receiver connector(true);
            Arrivals arrivals(static_cast<size_t>(perChunk));
            fromLoop(
                perChunk,
                [&](long) {
                    QMetaObject::invokeMethod(
                        &connector.context, [&arrivals] { arrivals.arrive(); }, Qt::QueuedConnection);
                },
                arrivals, bareToConnectorUs);
        }
    }

    const Latencies bareToScreen = summarise(bareToScreenUs);
    const Latencies bareToConnector = summarise(bareToConnectorUs);

    const Latencies toScreen = summarise(toScreenUs);
    const Latencies toConnector = summarise(toConnectorUs);
    std::printf("update + changed delivered to an observer in another thread, %ld updates each way:\n",
                perChunk * Chunks);
    std::printf(
        "  connector thread -> screen (event-loop thread): median %.2f us, p90 %.2f us, p99 %.2f us (target < 10)\n",
        toScreen.median, toScreen.p90, toScreen.p99);
    std::printf(
        "  screen -> connector thread:                     median %.2f us, p90 %.2f us, p99 %.2f us (target < 10)\n",
        toConnector.median, toConnector.p90, toConnector.p99);
    std::printf("  floor, a bare queued call: connector -> screen median %.2f us, screen -> connector median %.2f us\n",
                bareToScreen.median, bareToConnector.median);
    std::printf("(checksum %ld)\n", check);
    // The rows of the benchmark table (./dev.sh bench).
    const char *placement = oneCpu ? "one CPU" : "any CPU";
    std::printf("TABLE|property database, screen to connector, %s|%.2f us|bare queued call %.2f us|%.3f|<= 10 us|%s\n",
                placement, toConnector.median, bareToConnector.median, toConnector.median / bareToConnector.median,
                toConnector.median <= 10 ? "met" : "MISSED");
    std::printf("TABLE|property database, connector to screen, %s|%.2f us|bare queued call %.2f us|%.3f|<= 10 us|%s\n",
                placement, toScreen.median, bareToScreen.median, toScreen.median / bareToScreen.median,
                toScreen.median <= 10 ? "met" : "MISSED");
    return 0;
}
