// Throughput of the stream road: stream filter -> finder FIFO (and raw FIFO)
// -> plate finder with preview lines, on a synthetic scan.
//
//   acq_stream_bench [megabytes]      (default 256, at least 200 for the record)
//
// The scan is one segment of about 14 MB (four plates of dental sizes at the
// default geometry of 6922 pixels per line, with fillers, sequence numbers,
// holes and dust) sent again and again behind one configuration block, in
// capture frames of 20480 bytes. Memory therefore stays at the segment plus
// the FIFOs whatever the scan's length; the peak resident size is printed.
// The program checks every record against the plates it sent and exits
// with 2 when one is missing or wrong.
//
// Printed: the throughput of the threaded road (capture thread, finder
// thread, raw-FIFO drain thread) and of filter, FIFO and finder in one
// thread on one core, each as MB/s, as a multiple of the scanner's data rate
// at the default settings (2 bytes x 6922 pixels x 4000 rpm / 60), and as a
// fraction of a plain pass (a word sum) over the same memory.
#include "acqlog.h"
#include "fifo.h"
#include "imagefindconf.h"
#include "jsonconv.h"
#include "platefinder.h"
#include "preview.h"
#include "samplestream.h"
#include "streamgen.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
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

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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
    const size_t reps = static_cast<size_t>((megabytes << 20) / segment.size() + 1);
    const double totalBytes = static_cast<double>(segment.size()) * static_cast<double>(reps);
    const std::string cfg = config();
    const std::string cfgBlock = makeConfigBlock(cfg.c_str());
    const size_t expectedRecords = plates.size() * reps;
    std::printf("scan: %zu x %.1f MB segment = %.1f MB, %d lines of %d pixels per segment, %zu plates\n", reps,
                segment.size() / 1048576.0, totalBytes / 1048576.0, segLines, kPixLine, expectedRecords);

    // Plain pass over the same memory.
    auto t0 = Clock::now();
    uint64_t sum = 0;
    for (size_t r = 0; r < reps; ++r) {
        const uint8_t *p = segment.data();
        for (size_t i = 0; i + 1 < segment.size(); i += 2)
            sum += static_cast<uint64_t>(p[i] | (p[i + 1] << 8));
    }
    double plainSecs = seconds(t0, Clock::now());
    volatile uint64_t sink = sum;
    (void)sink;

    std::vector<uint8_t> frame(kFrame);
    auto pushFrame = [&](StreamFilter &filter, const uint8_t *src, size_t n) {
        std::memcpy(frame.data(), src, n);
        return filter.preProcessFrame(frame.data(), static_cast<ssize_t>(n));
    };

    // 1. Threaded road.
    Result threaded{};
    {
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
        for (size_t r = 0; r < reps; ++r) {
            for (size_t at = 0; at < segment.size(); at += kFrame) {
                size_t n = std::min(kFrame, segment.size() - at);
                while (finder.fifo().fill() + n + 64 >= finder.fifo().size() || raw.fill() + n + 16 >= raw.size())
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (pushFrame(filter, segment.data() + at, n) != 0)
                    ++g_errors;
            }
        }
        filter.sendToken(STK_EOT);
        streamgen::waitFor([&] { return finder.queueSize() >= expectedRecords && finder.fifo().fill() == 0; },
                           600000);
        threaded.secs = seconds(start, Clock::now());
        finder.stop();
        draining = false;
        drain.join();
        threaded.mismatches = check(finder, seg.expected(), segLines, segFiltered,
                                    static_cast<int64_t>(cfgBlock.size()), &threaded.records);
    }

    // 2. Filter, FIFO and finder in one thread (one core).
    Result inlineRun{};
    {
        InlineFinder finder;
        ImagePreviewData preview;
        preview.setPrescanlength(400);
        preview.setMaxPrescanLines(150);
        finder.connect(&preview);
        StreamFilter filter;
        filter.connect(nullptr, &finder);
        filter.sendConfig(cfg.c_str());
        auto start = Clock::now();
        for (size_t r = 0; r < reps; ++r) {
            for (size_t at = 0; at < segment.size(); at += kFrame) {
                size_t n = std::min(kFrame, segment.size() - at);
                if (finder.fifo().fill() + n + 64 >= finder.fifo().size())
                    finder.drain();
                pushFrame(filter, segment.data() + at, n);
            }
        }
        filter.sendToken(STK_EOT);
        finder.drain();
        inlineRun.secs = seconds(start, Clock::now());
        inlineRun.mismatches = check(finder, seg.expected(), segLines, segFiltered,
                                     static_cast<int64_t>(cfgBlock.size()), &inlineRun.records);
    }

    const double mb = totalBytes / 1e6;
    const double plainRate = mb / plainSecs;
    std::printf("scanner data rate at the defaults: %.3f MB/s (2 x %d pixels x %d rpm / 60)\n", kScannerRate / 1e6,
                kPixLine, kRpm);
    std::printf("plain pass (word sum):            %8.1f MB/s\n", plainRate);
    auto line = [&](const char *name, const Result &r) {
        double rate = mb / r.secs;
        std::printf("%-33s %8.1f MB/s  = %6.0f x scanner rate  = %.2f x plain pass   records %zu/%zu, mismatches %d\n",
                    name, rate, rate * 1e6 / kScannerRate, rate / plainRate, r.records, expectedRecords,
                    r.mismatches);
    };
    line("threads (filter | finder | drain):", threaded);
    line("one core (filter+FIFO+finder):", inlineRun);
    std::printf("peak resident memory: %.1f MB (generator 2 x %.1f MB, FIFOs 4 + 16 MB, finder tables 2 MB)\n",
                peakRssKb() / 1024.0, segment.size() / 1048576.0);
    std::printf("errors logged: %d\n", g_errors.load());

    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    (void)std::system(cmd.c_str());
    bool ok = threaded.records == expectedRecords && inlineRun.records == expectedRecords && !threaded.mismatches &&
              !inlineRun.mismatches && g_errors.load() == 0;
    return ok ? 0 : 2;
}
