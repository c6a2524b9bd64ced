// Throughput of the stream road: stream filter -> finder FIFO (and raw FIFO)
// -> plate finder with preview lines, on a synthetic scan.
//
//   acq_stream_bench [megabytes]      (default 256 MiB, at least 200 for the record)
//   acq_stream_bench megabytes threads|inline   (that road alone, for a profiler)
//
// The scan is one segment of about 14 MiB (four plates of dental sizes at
// the default geometry of 6922 pixels per line, with fillers, sequence
// numbers, holes and dust), copied into one buffer that is at least twice
// the last-level cache, and that buffer is sent again and again behind one
// configuration block, in capture frames of 20480 bytes. So neither the road
// nor a baseline reads its bytes from the cache; memory stays at the buffer
// plus the FIFOs whatever the scan's length; the peak resident size is
// printed. The program checks every record against the plates it sent and
// exits with 2 when one is missing or wrong.
//
// Measured: the threaded road (capture thread, finder thread, raw-FIFO
// drain thread) and filter, FIFO and finder in one thread on one core, and
// three baselines over the same bytes: a word sum, memcpy into a second
// buffer of the same size, and memchr over the very buffer the road reads,
// for a byte that never occurs in it (the synthetic samples are made
// without it). That buffer lies in memory asked for in 2 MiB pages; memchr
// over the same bytes in 4 KiB pages beside it, with the huge pages and
// page faults, shows what the placement costs (memchr ran at half speed
// here before). Everything runs once to warm up, then in five
// rounds, each in another order; each figure is the median of its runs,
// with the slowest and fastest beside it. Printed: each road as MB/s, as a
// multiple of the scanner's data rate at the default settings (2 bytes x
// 6922 pixels x 4000 rpm / 60) and as a fraction of each baseline, in one
// line, the machine's load, and the rows of the benchmark table.
#include "acqlog.h"
#include "fifo.h"
#include "imagefindconf.h"
#include "jsonconv.h"
#include "loadaverage.h"
#include "platefinder.h"
#include "preview.h"
#include "samplestream.h"
#include "streamgen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kPixLine = 6922;
const int kRpm = 4000;
const double kScannerRate = 2.0 * kPixLine * kRpm / 60.0; // bytes per second
const size_t kFrame = 20480;

std::atomic<int> g_errors{0};
void quietSink(int level, const char *text)
{
    if (level <= 3) {
        ++g_errors;
        std::fprintf(stderr, "log %d: %s\n", level, text);
    }
}

// The finder's parser and range passes, run by the caller's thread.
class InlineFinder : public ImageFind3 {
public:
    void drain()
    {
        for (;;) {
            int result = 0;
            ReadFIFO(&result);
            if (result == -1)
                return;
            if (result == -2) {
                Range2Image(true);
                InitTempFifo();
                m_passes = 0;
            } else if (result == 0 && m_passes++ > 50) {
                Range2Image(false);
                m_passes = 0;
            }
        }
    }

private:
    int m_passes = 0;
};

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

long peakRssKb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

std::string config()
{
    ImageFindConfInput in;
    in.modeId = static_cast<long>(static_cast<int>(0x80000001u));
    in.modeKeys = {{"ModeName", "Standard"}, {"Pentaspd", std::to_string(kRpm)}};
    in.pixLine = kPixLine;
    in.slotCount = 2;
    in.samplePixSizeX = 23.75e-6;
    in.samplePixSizeY = 25e-6;
    in.deviceId = "Vro Pemo 000001";
    in.firmwareName = "vroctrl";
    in.firmwareVersion = "bench";
    in.format = "ini2";
    std::string text;
    CreateImageFindConfig(in, text);
    return text;
}

struct Result {
    double secs;
    size_t records;
    size_t expected;
    int mismatches;
};

// Checks the records against the plates of every repetition.
int check(ImageFind3 &finder, const std::vector<streamgen::Expected> &plates, int segLines, int64_t segBytes,
          int64_t head, size_t *count)
{
    int bad = 0;
    *count = 0;
    while (!finder.empty()) {
        const Json::Value &r = *finder.front();
        const Json::Value &s = Json::member(r, "AdditionalScanInfo");
        int y = Json::asInt(Json::member(s, "Y_anf"));
        int x = Json::asInt(Json::member(s, "X_anf"));
        bool ok = false;
        for (const auto &e : plates) {
            int rep = (y - e.yAnf) / segLines;
            if (x == e.xAnf && y == e.yAnf + rep * segLines &&
                Json::asInt(Json::member(s, "Y_end")) == e.yEnd + rep * segLines &&
                Json::asInt(Json::member(s, "X_end")) == e.xEnd &&
                Json::asInt64(Json::member(s, "Filepos")) == head + rep * segBytes + e.filepos)
                ok = true;
        }
        if (!ok && bad < 5)
            std::fprintf(stderr, "unexpected record: x %d..%d y %d..%d pos %lld\n", x,
                         Json::asInt(Json::member(s, "X_end")), y, Json::asInt(Json::member(s, "Y_end")),
                         static_cast<long long>(Json::asInt64(Json::member(s, "Filepos"))));
        bad += ok ? 0 : 1;
        ++*count;
        finder.pop();
    }
    return bad;
}

// Size of the last-level cache in bytes, as the kernel describes the caches
// of CPU 0 (the C library's figure, which some virtual machines get wrong,
// only when that cannot be read; 32 MiB when neither can).
size_t lastLevelCache()
{
    long best = 0;
    int bestLevel = 0;
    for (int index = 0; index < 10; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        FILE *lf = std::fopen((dir + "level").c_str(), "r");
        FILE *sf = std::fopen((dir + "size").c_str(), "r");
        int level = 0;
        long v = 0;
        char unit = 0;
        if (lf && sf && std::fscanf(lf, "%d", &level) == 1 && std::fscanf(sf, "%ld%c", &v, &unit) >= 1 &&
            level >= bestLevel) {
            bestLevel = level;
            best = unit == 'M' ? v << 20 : unit == 'K' ? v << 10 : v;
        }
        if (lf)
            std::fclose(lf);
        if (sf)
            std::fclose(sf);
    }
#ifdef _SC_LEVEL3_CACHE_SIZE
    if (best <= 0)
        best = sysconf(_SC_LEVEL3_CACHE_SIZE);
#endif
    return best > 0 ? static_cast<size_t>(best) : size_t(32) << 20;
}

// The kilobytes of an address's mapping that lie in huge pages
// (AnonHugePages of /proc/self/smaps), -1 when unknown.
long hugePagesKb(const void *address)
{
    FILE *f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return -1;
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line, "%lx%c%lx", &from, &dash, &to) == 3 && dash == '-')
            inside = at >= from && at < to;
        else if (inside && std::strncmp(line, "AnonHugePages:", 14) == 0)
            kb = std::atol(line + 14);
    }
    std::fclose(f);
    return kb;
}

// A copy of the bytes in memory aligned to 2 MiB and asked for in huge
// pages.
struct HugeCopy {
    explicit HugeCopy(const std::vector<uint8_t> &bytes)
    {
        const size_t page = size_t(2) << 20;
        const size_t size = (bytes.size() + page - 1) / page * page;
        data = static_cast<uint8_t *>(std::aligned_alloc(page, size));
        if (!data)
            return;
#ifdef MADV_HUGEPAGE
        madvise(data, size, MADV_HUGEPAGE);
#endif
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~HugeCopy()
    {
        std::free(data);
    }
    HugeCopy(const HugeCopy &) = delete;
    HugeCopy &operator=(const HugeCopy &) = delete;
    uint8_t *data = nullptr;
};

long minorFaults()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

} // namespace

int main(int argc, char **argv)
{
    long megabytes = argc > 1 ? std::atol(argv[1]) : 256;
    if (megabytes < 1)
        megabytes = 256;
    char tmpl[] = "/tmp/acqbenchXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    setenv("SCANNER_ROOT", tmpl, 1);
    std::string opt = std::string(tmpl) + "/opt";
    mkdir(opt.c_str(), 0755);
    acqSetLogSink(quietSink);
    acqSetLogVerbosity(6);

    // One segment: two plates side by side, a gap, two more.
    streamgen::Options o;
    o.pixLine = kPixLine;
    o.fillerRate = 0.0005;
    o.seqnoEvery = 64;
    o.holes = true;
    o.specks = 2;
    // No sample holds this byte, so that memchr can run over the very
    // bytes the road reads without a hit.
    o.absentByte = 0xEE;
    streamgen::SyntheticScan seg(o);
    std::vector<streamgen::Plate> plates = {
        {200, 11, 1240, 1640}, {3000, 21, 1240, 1640}, {800, 1741, 1600, 1200}, {4500, 1751, 900, 1200}};
    seg.scan(plates, 1720);
    seg.emptyLines(20);
    seg.scan({}, 2980);
    seg.emptyLines(20);
    const std::vector<uint8_t> &segment = seg.bytes();
    const int segLines = seg.lines();
    const int64_t segFiltered = static_cast<int64_t>(seg.filtered().size());

    // The buffer: whole segments, at least twice the last-level cache.
    const size_t cache = lastLevelCache();
    const size_t copies = std::max<size_t>(1, (2 * cache + segment.size() - 1) / segment.size());
    std::vector<uint8_t> buffer;
    buffer.reserve(copies * segment.size());
    for (size_t c = 0; c < copies; ++c)
        buffer.insert(buffer.end(), segment.begin(), segment.end());
    const size_t reps = std::max<size_t>(1, (static_cast<size_t>(megabytes << 20) + buffer.size() - 1) / buffer.size());
    const double totalBytes = static_cast<double>(buffer.size()) * static_cast<double>(reps);
    const std::string cfg = config();
    const std::string cfgBlock = makeConfigBlock(cfg.c_str());
    std::printf("scan: %zu x %.1f MiB buffer (%zu segments of %.1f MiB, last-level cache %.0f MiB) = %.1f MiB, "
                "%d lines of %d pixels per segment, %zu plates\n",
                reps, buffer.size() / 1048576.0, copies, segment.size() / 1048576.0, cache / 1048576.0,
                totalBytes / 1048576.0, segLines, kPixLine, plates.size() * copies * reps);

    // The bytes every road and baseline reads: the buffer's copy in memory
    // asked for in 2 MiB pages (the machine gives huge pages only on
    // request), so that no run pays for page walks the others do not;
    // the buffer itself, in 4 KiB pages, shows what that placement costs
    // memchr.
    HugeCopy huge(buffer);
    const uint8_t *bytes = huge.data ? huge.data : buffer.data();

    std::vector<uint8_t> frame(kFrame);
    auto pushFrame = [&](StreamFilter &filter, const uint8_t *src, size_t n) {
        std::memcpy(frame.data(), src, n);
        return filter.preProcessFrame(frame.data(), static_cast<ssize_t>(n));
    };

    // --- baselines over the same bytes ---
    auto wordSum = [&](size_t passes) {
        auto t0 = Clock::now();
        uint64_t sum = 0;
        for (size_t r = 0; r < passes; ++r) {
            const uint8_t *p = bytes;
            for (size_t i = 0; i + 1 < buffer.size(); i += 2)
                sum += static_cast<uint64_t>(p[i] | (p[i + 1] << 8));
        }
        volatile uint64_t sink = sum;
        (void)sink;
        return seconds(t0, Clock::now());
    };
    std::vector<uint8_t> copyTarget(buffer.size());
    auto copyPass = [&](size_t passes) {
        auto t0 = Clock::now();
        for (size_t r = 0; r < passes; ++r) {
            std::memcpy(copyTarget.data(), bytes, buffer.size());
            // Keeps the copy from being dropped as unused.
            volatile uint8_t sink = copyTarget[r % copyTarget.size()];
            (void)sink;
        }
        return seconds(t0, Clock::now());
    };
    // memchr for a byte that never occurs, over the buffer the road reads:
    // the samples never hold 0xEE; when a token, count or text of the scan
    // does, another byte that the buffer lacks is searched.
    int absent = -1;
    {
        size_t counts[256] = {};
        for (uint8_t b : buffer)
            ++counts[b];
        absent = counts[o.absentByte] == 0 ? o.absentByte : -1;
        for (int b = 255; absent < 0 && b >= 0; --b)
            if (counts[b] == 0)
                absent = b;
    }
    if (absent < 0) {
        std::fprintf(stderr, "every byte value occurs in the scan: memchr cannot run without a hit\n");
        return 1;
    }
    bool memchrOk = true;
    auto searchIn = [&](const uint8_t *bytes, size_t passes) {
        auto t0 = Clock::now();
        for (size_t r = 0; r < passes; ++r)
            memchrOk = memchrOk && std::memchr(bytes, absent, buffer.size()) == nullptr;
        return seconds(t0, Clock::now());
    };
    auto searchPass = [&](size_t passes) { return searchIn(bytes, passes); };
    // The same bytes in 4 KiB pages, searched the same way.
    auto searchSmall = [&](size_t passes) { return searchIn(buffer.data(), passes); };

    // --- the roads ---
    auto threadedRoad = [&](size_t passes) {
        Result res{};
        const size_t expected = plates.size() * copies * passes;
        Fifo raw;
        raw.init(16777200, 1, false);
        ImageFind3 finder;
        ImagePreviewData preview;
        preview.setPrescanlength(400);
        preview.setMaxPrescanLines(150);
        finder.connect(&preview);
        StreamFilter filter;
        filter.connect(&raw, &finder);
        std::atomic<bool> draining{true};
        std::thread drain([&] {
            while (draining.load() || raw.fill()) {
                char *p = nullptr;
                unsigned got = 0;
                raw.read(&p, 1u << 20, &got);
                raw.release(&p);
                if (!got)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        filter.sendConfig(cfg.c_str());
        finder.start();
        auto start = Clock::now();
        for (size_t r = 0; r < passes; ++r) {
            for (size_t at = 0; at < buffer.size(); at += kFrame) {
                size_t n = std::min(kFrame, buffer.size() - at);
                while (finder.fifo().fill() + n + 64 >= finder.fifo().size() || raw.fill() + n + 16 >= raw.size())
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (pushFrame(filter, bytes + at, n) != 0)
                    ++g_errors;
            }
        }
        filter.sendToken(STK_EOT);
        streamgen::waitFor([&] { return finder.queueSize() >= expected && finder.fifo().fill() == 0; }, 600000);
        res.secs = seconds(start, Clock::now());
        finder.stop();
        draining = false;
        drain.join();
        res.mismatches = check(finder, seg.expected(), segLines, segFiltered, static_cast<int64_t>(cfgBlock.size()),
                               &res.records);
        res.expected = expected;
        return res;
    };
    auto inlineRoad = [&](size_t passes) {
        Result res{};
        InlineFinder finder;
        ImagePreviewData preview;
        preview.setPrescanlength(400);
        preview.setMaxPrescanLines(150);
        finder.connect(&preview);
        StreamFilter filter;
        filter.connect(nullptr, &finder);
        filter.sendConfig(cfg.c_str());
        auto start = Clock::now();
        for (size_t r = 0; r < passes; ++r) {
            for (size_t at = 0; at < buffer.size(); at += kFrame) {
                size_t n = std::min(kFrame, buffer.size() - at);
                if (finder.fifo().fill() + n + 64 >= finder.fifo().size())
                    finder.drain();
                pushFrame(filter, bytes + at, n);
            }
        }
        filter.sendToken(STK_EOT);
        finder.drain();
        res.secs = seconds(start, Clock::now());
        res.mismatches = check(finder, seg.expected(), segLines, segFiltered, static_cast<int64_t>(cfgBlock.size()),
                               &res.records);
        res.expected = plates.size() * copies * passes;
        return res;
    };

    // One road alone, without baselines, for a profiler.
    const std::string only = argc > 2 ? argv[2] : "";
    if (only == "threads" || only == "inline") {
        const Result r = only == "threads" ? threadedRoad(reps) : inlineRoad(reps);
        std::printf("%s: %.1f MB/s, records %zu/%zu, mismatches %d\n", only.c_str(), totalBytes / 1e6 / r.secs,
                    r.records, r.expected, r.mismatches);
        std::string cmd = std::string("rm -rf '") + tmpl + "'";
        (void)std::system(cmd.c_str());
        return r.records == r.expected && r.mismatches == 0 && g_errors.load() == 0 ? 0 : 2;
    }

    // Warm-up: one pass over the buffer each (page faults, frequency).
    wordSum(1);
    copyPass(1);
    searchPass(1);
    searchSmall(1);
    bool recordsOk = true;
    for (const Result &r : {threadedRoad(1), inlineRoad(1)})
        recordsOk = recordsOk && r.records == r.expected && r.mismatches == 0;

    // Five measured rounds, each in another order; the median run of each
    // counts.
    std::vector<double> tSums, tCopies, tSearches, tSmall, tThreaded, tInlined;
    long searchFaults = 0;
    Result threaded{}, inlined{};
    auto keep = [&](Result &last, std::vector<double> &times, const Result &r) {
        recordsOk = recordsOk && r.records == r.expected && r.mismatches == 0;
        times.push_back(r.secs);
        last = r;
    };
    const int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::function<void()>> runs = {
            [&] { tSums.push_back(wordSum(reps)); },
            [&] { tCopies.push_back(copyPass(reps)); },
            [&] {
                const long before = minorFaults();
                tSearches.push_back(searchPass(reps));
                searchFaults += minorFaults() - before;
            },
            [&] { tSmall.push_back(searchSmall(reps)); },
            [&] { keep(threaded, tThreaded, threadedRoad(reps)); },
            [&] { keep(inlined, tInlined, inlineRoad(reps)); },
        };
        std::rotate(runs.begin(), runs.begin() + round % runs.size(), runs.end());
        for (auto &run : runs)
            run();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double tSum = median(tSums), tCopy = median(tCopies), tSearch = median(tSearches);
    threaded.secs = median(tThreaded);
    inlined.secs = median(tInlined);

    const double mb = totalBytes / 1e6;
    // Rates of the fastest and the slowest run.
    auto spread = [mb](const std::vector<double> &t) {
        const auto [least, most] = std::minmax_element(t.begin(), t.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f", mb / *most, mb / *least);
        return std::string(text);
    };
    const double sumRate = mb / tSum, copyRate = mb / tCopy, searchRate = mb / tSearch;
    const double smallRate = mb / median(tSmall);
    std::printf("scanner data rate at the defaults: %.3f MB/s (2 x %d pixels x %d rpm / 60)\n", kScannerRate / 1e6,
                kPixLine, kRpm);
    std::printf("baselines over the same bytes:     word sum %.1f MB/s, memcpy %.1f MB/s, memchr %.1f MB/s (%s)%s\n",
                sumRate, copyRate, searchRate, spread(tSearches).c_str(), memchrOk ? "" : " (memchr count WRONG)");
    std::printf("memchr over the road's bytes (%ld kB of them in huge pages, %ld page faults in %d rounds): %.1f MB/s; "
                "over the same bytes in 4 KiB pages: %.1f MB/s (%s), %.2f x as fast\n",
                huge.data ? hugePagesKb(huge.data) : 0L, searchFaults, kRounds, searchRate, smallRate,
                spread(tSmall).c_str(), searchRate > 0 ? smallRate / searchRate : 0.0);
    auto line = [&](const char *name, const Result &r) {
        double rate = mb / r.secs;
        std::printf("%-34s %8.1f MB/s = %6.0f x scanner rate = %.2f x word sum, %.3f x memcpy, %.3f x memchr   "
                    "records %zu/%zu, mismatches %d\n",
                    name, rate, rate * 1e6 / kScannerRate, rate / sumRate, rate / copyRate, rate / searchRate,
                    r.records, r.expected, r.mismatches);
    };
    line("threads (filter | finder | drain):", threaded);
    line("one core (filter+FIFO+finder):", inlined);
    const double load = loadAverage();
    std::printf("median of %d interleaved rounds, load %.1f on %u CPUs; memchr for byte 0x%02X, which the road's "
                "buffer never holds\n",
                kRounds, load, std::thread::hardware_concurrency(), absent);
    // The ratio to memchr over the very bytes the road reads, beside the
    // multiple of the scanner's data rate, which is what the road must
    // keep up with.
    auto row = [&](const char *what, const Result &r, const std::vector<double> &runs) {
        const double rate = mb / r.secs, ratio = rate / searchRate, scanners = rate * 1e6 / kScannerRate;
        std::printf("TABLE|%s|%.0f MB/s (%s) = %.0f x scanner rate|memchr over the same buffer %.0f MB/s (%s)|%.3f|"
                    ">= 100 x scanner rate|%s\n",
                    what, rate, spread(runs).c_str(), scanners, searchRate, spread(tSearches).c_str(), ratio,
                    scanners >= 100 ? "met" : "MISSED");
    };
    row("plate finder, threaded road", threaded, tThreaded);
    row("plate finder, one core", inlined, tInlined);
    std::printf("peak resident memory: %.1f MiB (buffer, its copy and its copy in huge pages 3 x %.1f MiB, generator 2 "
                "x %.1f MiB, "
                "FIFOs 4 + 16 MiB, finder tables 2 MiB)\n",
                peakRssKb() / 1024.0, buffer.size() / 1048576.0, segment.size() / 1048576.0);
    std::printf("errors logged: %d\n", g_errors.load());

    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    (void)std::system(cmd.c_str());
    bool ok = recordsOk && memchrOk && g_errors.load() == 0;
    return ok ? 0 : 2;
}
