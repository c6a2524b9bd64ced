#include "fifo.h"
#include "imagefindconf.h"
#include "jsonconv.h"
#include "logcapture.h"
#include "platefinder.h"
#include "preview.h"
#include "samplestream.h"
#include "streamgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

using streamgen::Expected;
using streamgen::Options;
using streamgen::Plate;
using streamgen::SyntheticScan;

namespace {

// Runs the parser and the range passes without the thread.
class FinderProbe : public ImageFind3 {
public:
    using ImageFind3::GetImageInfo2Json;
    using ImageFind3::Range2Image;
    using ImageFind3::ReadFIFO;

    void feed(const std::vector<uint8_t> &bytes)
    {
        for (size_t at = 0; at < bytes.size(); at += 65536) {
            size_t n = std::min<size_t>(65536, bytes.size() - at);
            ASSERT_EQ(0, WriteFIFO(reinterpret_cast<const char *>(bytes.data() + at), static_cast<unsigned>(n)));
            parseAll();
        }
    }
    // Parses everything stored, then emits all ranges.
    void finish()
    {
        parseAll();
        Range2Image(true);
    }
    std::vector<Json::Value> records()
    {
        std::vector<Json::Value> out;
        while (!empty()) {
            out.push_back(*front());
            pop();
        }
        return out;
    }

    int lastInitLen = -1;
    std::string lastInitText;
    int Init(const char *text, int len) override
    {
        lastInitLen = len;
        lastInitText.assign(text, static_cast<size_t>(len));
        return ImageFind3::Init(text, len);
    }
    using ImageFind3::Init;

private:
    void parseAll()
    {
        for (;;) {
            int result = 0;
            ReadFIFO(&result);
            if (result == -1)
                return;
        }
    }
};

ImageFindConfInput input(int pixLine, double pitchMetres, std::vector<std::pair<std::string, std::string>> keys)
{
    ImageFindConfInput in;
    in.modeId = -0x7FFFFFFFL; // mode 0x80000001 as the signed 32-bit id
    in.section = "Mode-{80000001}";
    in.modeKeys = std::move(keys);
    in.modeKeys.insert(in.modeKeys.begin(), {"ModeName", "Standard"});
    in.pixLine = pixLine;
    in.slotCount = 3;
    in.samplePixSizeX = in.samplePixSizeY = pitchMetres;
    in.deviceId = "Vro Pemo 123456";
    in.firmwareName = "vroctrl";
    in.firmwareVersion = "1.0";
    in.format = "json";
    return in;
}

std::string configText(const ImageFindConfInput &in)
{
    std::string out;
    EXPECT_EQ(0, CreateImageFindConfig(in, out));
    return out;
}

const Json::Value &scanInfo(const Json::Value &r)
{
    return Json::member(r, "AdditionalScanInfo");
}
int si(const Json::Value &r, const char *key)
{
    return Json::asInt(Json::member(scanInfo(r), key));
}

// The record whose box starts at x, or null.
const Json::Value *recordAt(const std::vector<Json::Value> &records, int x)
{
    for (const Json::Value &r : records)
        if (si(r, "X_anf") == x)
            return &r;
    return nullptr;
}

void expectBox(const Json::Value &r, const Expected &e)
{
    EXPECT_EQ(e.xAnf, si(r, "X_anf"));
    EXPECT_EQ(e.yAnf, si(r, "Y_anf"));
    EXPECT_EQ(e.xEnd, si(r, "X_end"));
    EXPECT_EQ(e.yEnd, si(r, "Y_end"));
    EXPECT_EQ(e.filepos, Json::asInt64(Json::member(scanInfo(r), "Filepos")));
    EXPECT_EQ(e.xEnd - e.xAnf + 1, Json::asInt(Json::member(r, "Columns")));
    EXPECT_EQ(e.yEnd - e.yAnf + 1, Json::asInt(Json::member(r, "Rows")));
}

class FinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/acqfinderXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        std::string opt = root + "/opt";
        mkdir(opt.c_str(), 0755);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    std::string root;
    LogCapture log;
};

// Feeds a stream through the filter in frames, waiting for room in the
// finder FIFO like a steady capture would.
void pushFrames(StreamFilter &filter, ImageFind3 &finder, const std::vector<uint8_t> &bytes, size_t frame)
{
    std::vector<uint8_t> buf;
    for (size_t at = 0; at < bytes.size(); at += frame) {
        size_t n = std::min(frame, bytes.size() - at);
        buf.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        ASSERT_TRUE(streamgen::waitFor([&] { return finder.fifo().fill() + n + 64 < finder.fifo().size(); }));
        ASSERT_EQ(0, filter.preProcessFrame(buf.data(), static_cast<ssize_t>(n)));
    }
}

} // namespace

// Plates side by side and one after another, with fillers, sequence
// numbers, holes and noise, through the filter into the running finder.
TEST_F(FinderTest, ThreadFindsEveryPlateOfASyntheticScan)
{
    Options o;
    o.pixLine = 600;
    o.fillerRate = 0.01;
    o.seqnoEvery = 7;
    o.holes = true;
    o.specks = 3;
    SyntheticScan scan(o);
    // 0.1 mm pixels: 20 mm2 are 2000 pixels.
    ImageFindConfInput in = input(600, 0.0001, {{"MaxImageRatio", "10"}, {"MinImageArea", "20"}, {"Pentaspd", "4000"}});
    std::string cfg = configText(in);
    scan.config(cfg);
    std::vector<Plate> plates = {{20, 5, 150, 100}, {300, 8, 120, 90}, {100, 130, 200, 60}};
    scan.scan(plates, 200);
    scan.emptyLines(3);
    scan.token(STK_EOT, 2);

    Fifo raw;
    ASSERT_EQ(0, raw.init(1u << 22, 1, false));
    ImageFind3 finder;
    ImagePreviewData preview;
    preview.setPrescanlength(100);
    preview.setMaxPrescanLines(50);
    finder.connect(&preview);
    finder.setFileName("/tmp/raw_0001.tmp");
    StreamFilter filter;
    filter.connect(&raw, &finder);
    ASSERT_EQ(0, finder.start());
    pushFrames(filter, finder, scan.bytes(), 2048);
    ASSERT_TRUE(streamgen::waitFor([&] { return finder.queueSize() >= 3 && !finder.IsBusy(); }));
    finder.stop();
    EXPECT_EQ(0, finder.running());

    std::vector<Json::Value> records;
    while (!finder.empty()) {
        records.push_back(*finder.front());
        finder.pop();
    }
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(3, finder.imageCount());
    std::vector<Expected> expected = scan.expected();
    const int masks[] = {1, 6, 3}; // three slots of 200 columns
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(i);
        const Json::Value *r = recordAt(records, plates[i].x);
        ASSERT_NE(nullptr, r);
        expectBox(*r, expected[i]);
        EXPECT_EQ(masks[i], si(*r, "SlotMask"));
        EXPECT_EQ(plates[i].h * 15, si(*r, "ProcessTime")); // 60000 / 4000 ms per line
        EXPECT_EQ("/tmp/raw_0001.tmp", Json::asString(Json::member(scanInfo(*r), "PathTempfile")));
        EXPECT_EQ(600, si(*r, "PixLine"));
        EXPECT_EQ("Standard", Json::asString(Json::member(Json::member(*r, "AcquisitionModeContent"), "ModeName")));
        EXPECT_EQ(1.0, Json::asDouble(Json::member(*r, "EstimatedRadiographicMagnificationFactor")));
    }

    // The raw FIFO holds the filtered stream, so every Filepos points at the
    // line start of the plate's first line in the raw file.
    std::string rawBytes;
    for (;;) {
        char *p = nullptr;
        unsigned got = 0;
        raw.read(&p, 1u << 22, &got);
        if (!got)
            break;
        rawBytes.append(p, got);
        raw.release(&p);
    }
    ASSERT_EQ(std::string(scan.filtered().begin(), scan.filtered().end()), rawBytes);
    for (const Expected &e : expected)
        EXPECT_EQ("\xFE\xFF", rawBytes.substr(static_cast<size_t>(e.filepos), 2));

    EXPECT_TRUE(LogCapture::has("range(s) removed (too small)", 5));
    EXPECT_TRUE(LogCapture::has("ConfigMode finished", 5));
    EXPECT_TRUE(LogCapture::has("End of Transmission Token detectet", 5));
    // The configuration reached the preview and the meta file.
    EXPECT_TRUE(preview.isActive());
    std::ifstream meta(root + "/opt/if3.meta");
    std::stringstream ss;
    ss << meta.rdbuf();
    EXPECT_EQ(cfg, std::string(ss.str().c_str()));
}

// A scan stopped right after its last bytes were written: stop() lets the
// thread take in the end of the stream first, so the last plates are kept.
TEST_F(FinderTest, StopRightAfterTheEndOfTheStreamKeepsTheLastPlates)
{
    Options o;
    o.pixLine = 600;
    SyntheticScan scan(o);
    ImageFindConfInput in = input(600, 0.0001, {{"MaxImageRatio", "10"}, {"MinImageArea", "20"}, {"Pentaspd", "4000"}});
    scan.config(configText(in));
    std::vector<Plate> plates = {{20, 5, 150, 100}, {300, 8, 120, 90}};
    scan.scan(plates, 120);
    scan.token(STK_EOT, 2);

    Fifo raw;
    ASSERT_EQ(0, raw.init(1u << 22, 1, false));
    // The scanner's bound on the drain is a second; a busy machine may need
    // longer to take in the scan, and what is tested is that stop() takes
    // it in at all.
    struct PatientFinder : ImageFind3 {
        int stopDrainMs() const override { return 600000; }
    } finder;
    StreamFilter filter;
    filter.connect(&raw, &finder);
    ASSERT_EQ(0, finder.start());
    // The whole scan fits the finder FIFO: one write, then stop at once.
    ASSERT_LT(scan.bytes().size() + 64, static_cast<size_t>(ImageFind3::kFifoBlockSize) * ImageFind3::kFifoBlocks);
    std::vector<uint8_t> all = scan.bytes();
    ASSERT_EQ(0, filter.preProcessFrame(all.data(), static_cast<ssize_t>(all.size())));
    finder.stop();
    EXPECT_EQ(2u, finder.queueSize());
}

// An empty line closes the plates above it without an end-of-transmission
// token; lines keep counting across plates of one run.
TEST_F(FinderTest, EmptyLineEmitsPlatesWhileRunning)
{
    Options o;
    o.pixLine = 400;
    SyntheticScan cfg(o), a(o), gap(o);
    ImageFindConfInput in = input(400, 0.0001, {{"MinImageArea", "1"}, {"MaxImageRatio", "10"}});
    cfg.config(configText(in));
    a.scan({{10, 1, 100, 60}}, 60);
    gap.emptyLines(1);

    ImageFind3 finder;
    ASSERT_EQ(0, finder.start());
    EXPECT_EQ(0, finder.start());
    EXPECT_TRUE(LogCapture::has("start image_find_thread exists - nothing to do", 7));
    auto write = [&](const std::vector<uint8_t> &b) {
        ASSERT_EQ(0, finder.WriteFIFO(reinterpret_cast<const char *>(b.data()), static_cast<unsigned>(b.size())));
        ASSERT_TRUE(streamgen::waitFor([&] { return finder.fifo().fill() == 0; }));
    };
    write(cfg.bytes());
    for (size_t at = 0; at < a.bytes().size(); at += 4096)
        write(std::vector<uint8_t>(a.bytes().begin() + static_cast<long>(at),
                                   a.bytes().begin() + static_cast<long>(std::min(at + 4096, a.bytes().size()))));
    EXPECT_TRUE(streamgen::waitFor([&] { return finder.IsBusy() == 1; }));
    write(gap.bytes());
    ASSERT_TRUE(streamgen::waitFor([&] { return finder.queueSize() == 1; }));
    EXPECT_TRUE(streamgen::waitFor([&] { return finder.IsBusy() == 0; }));
    EXPECT_TRUE(LogCapture::has("cleaning Tempfile EL=1", 7));
    EXPECT_EQ(1, si(*finder.front(), "Y_anf"));
    EXPECT_EQ(60, si(*finder.front(), "Y_end"));
    finder.stop();
    // stop() leaves the records for the consumer.
    EXPECT_EQ(1u, finder.queueSize());
    finder.clear();
    EXPECT_TRUE(finder.empty());
    EXPECT_EQ(nullptr, finder.front());
    finder.pop();
}

// An image ends at the empty line or configuration block itself, not at the
// end of the chunk that holds it: samples behind it in the same chunk start
// the next image.
TEST_F(FinderTest, ImageEndsAtTheWordThatEndsIt)
{
    Options o;
    o.pixLine = 400;
    SyntheticScan scan(o);
    scan.config(configText(input(400, 0.0001, {{"MinImageArea", "1"}})));
    scan.scan({{10, 1, 100, 50}}, 50);
    scan.emptyLines(1);
    scan.scan({{200, 52, 80, 40}}, 100);
    // A new configuration with a larger smallest area: the plate before it
    // is still judged by the old one.
    scan.config(configText(input(400, 0.0001, {{"MinImageArea", "10000"}})));
    scan.scan({{20, 102, 90, 30}}, 140);
    scan.emptyLines(1);
    FinderProbe f;
    const std::vector<uint8_t> &b = scan.bytes();
    ASSERT_LT(b.size(), static_cast<size_t>(ImageFind3::kChunk)); // all in one chunk
    f.feed(b);
    std::vector<Json::Value> r = f.records();
    ASSERT_EQ(2u, r.size());
    expectBox(r[0], scan.expected()[0]);
    expectBox(r[1], scan.expected()[1]);
    EXPECT_TRUE(LogCapture::has("1 range(s) removed (too small), max area size = 2700 pixel", 5));
}

// The INI form with the default settings: 20 mm2 at 23.75 x 25 um pixels
// are about 33,700 pixels, so plates are found and dust is not.
TEST_F(FinderTest, DefaultSettingsInIniFormFindPlates)
{
    ImageFindConfInput in = input(2000, 0, {{"Pentaspd", "4000"}});
    in.samplePixSizeX = 23.75e-6;
    in.samplePixSizeY = 25e-6;
    in.format = "ini2";
    Options o;
    o.pixLine = 2000;
    SyntheticScan scan(o);
    scan.config(configText(in));
    scan.scan({{100, 1, 300, 200}, {800, 1, 150, 150}}, 210);
    FinderProbe f;
    f.feed(scan.bytes());
    f.finish();
    EXPECT_EQ(static_cast<int>(20.0 / (0.02375 * 0.025)), f.minImageArea());
    EXPECT_EQ(10.0, f.maxImageRatio());
    std::vector<Json::Value> r = f.records();
    ASSERT_EQ(1u, r.size());
    expectBox(r[0], scan.expected()[0]);
    EXPECT_TRUE(LogCapture::has("1 range(s) removed (too small), max area size = 22500 pixel", 5));
    EXPECT_TRUE(LogCapture::has("found JSON data inside ini2, using JSON data only!", 8));
}

TEST_F(FinderTest, RangeRejections)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> keys;
        int columns; // samples per line from column 0
        int lines;
        int records;
        const char *log;
        int xEnd;
    } cases[] = {
        {"too small", {{"MinImageArea", "1"}}, 10, 5, 0, "1 range(s) removed (too small), max area size = 50 pixel", 0},
        {"bad ratio",
         {{"MinImageArea", "1"}, {"MaxImageRatio", "2"}},
         100,
         20,
         0,
         "remove range with bad X/Y ratio, ratio:  5.00",
         0},
        {"ratio limit 0",
         {{"MinImageArea", "1"}, {"MaxImageRatio", "0"}},
         50,
         50,
         0,
         "remove range with bad X/Y ratio",
         0},
        {"too wide", {{"MinImageArea", "1"}}, 102, 30, 0, "remove range (too wide)", 0},
        {"clamped", {{"MinImageArea", "1"}}, 106, 30, 1, "Block length terminate at End 105,1", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::clearLines();
        SyntheticScan scan;
        scan.config(configText(input(100, 0.0001, c.keys)));
        for (int l = 0; l < c.lines; ++l) {
            scan.words({STK_SOL, 0});
            scan.words(std::vector<uint16_t>(static_cast<size_t>(c.columns), 0x4000));
        }
        scan.words({STK_SOL, 100});
        FinderProbe f;
        f.feed(scan.bytes());
        f.finish();
        std::vector<Json::Value> r = f.records();
        ASSERT_EQ(static_cast<size_t>(c.records), r.size());
        if (c.records) {
            EXPECT_EQ(c.xEnd, si(r[0], "X_end"));
        }
        EXPECT_TRUE(LogCapture::has(c.log)) << c.log;
    }
}

TEST_F(FinderTest, BlocksJoinOnlyWhenTheyTouch)
{
    SyntheticScan scan;
    scan.config(configText(input(100, 0.0001, {{"MinImageArea", "0"}, {"MaxImageRatio", "1000"}})));
    std::vector<uint16_t> run(10, 0x1000);
    // Samples before the first line start belong to no line.
    scan.words(run);
    // Line 1: two runs with one empty column between them: two ranges.
    scan.words({STK_SOL, 10});
    scan.words(run); // 10..19
    scan.words({STK_RLEZ, 1});
    scan.words(run); // 21..30
    // Line 2: 31..40 touches 21..30 only at the corner: joins that range.
    scan.words({STK_SOL, 31});
    scan.words(run);
    // Line 3: 60..69 touches nothing: a range of its own.
    scan.words({STK_SOL, 60});
    scan.words(run);
    scan.words({STK_SOL, 100});
    FinderProbe f;
    f.feed(scan.bytes());
    f.finish();
    std::vector<Json::Value> r = f.records();
    ASSERT_EQ(3u, r.size());
    const Json::Value *a = recordAt(r, 10), *b = recordAt(r, 21), *c = recordAt(r, 60);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(19, si(*a, "X_end"));
    EXPECT_EQ(40, si(*b, "X_end"));
    EXPECT_EQ(2, si(*b, "Y_end"));
    EXPECT_EQ(3, si(*c, "Y_anf"));
}

TEST_F(FinderTest, StreamGrammar)
{
    // Token values inside a configuration are data; a configuration of odd
    // length gives Init exactly its L bytes.
    {
        FinderProbe f;
        f.feed({0xFC, 0xFF, 4, 0, 0xFE, 0xFF, 0xFB, 0xFF});
        EXPECT_EQ(std::string("\xFE\xFF\xFB\xFF"), f.lastInitText);
        EXPECT_FALSE(LogCapture::has("End of Transmission"));
        f.feed({0xFC, 0xFF, 5, 0, '{', ' ', ' ', '}', '\n', 0x77});
        EXPECT_EQ(5, f.lastInitLen);
        EXPECT_EQ("{  }\n", f.lastInitText);
        EXPECT_TRUE(LogCapture::has("Start ConfigMode with 5 Bytes", 5));
    }
    // The end of transmission closes the image at the token; what follows
    // it in the same chunk is the next image's, not dropped or added to the
    // line before the token.
    {
        FinderProbe f;
        SyntheticScan scan;
        scan.config(configText(input(100, 0.0001, {{"MinImageArea", "0"}})));
        scan.words({STK_SOL, 0, 5, 5, 5, STK_EOT, STK_EOT, 5, 5, STK_SOL, 50, 5, 5, STK_EOT});
        f.feed(scan.bytes());
        std::vector<Json::Value> r = f.records();
        ASSERT_EQ(2u, r.size());
        EXPECT_EQ(0, si(r[0], "X_anf"));
        EXPECT_EQ(2, si(r[0], "X_end"));
        EXPECT_EQ(1, si(r[0], "Y_end"));
        EXPECT_EQ(50, si(r[1], "X_anf"));
        EXPECT_EQ(51, si(r[1], "X_end"));
        EXPECT_EQ(2, si(r[1], "Y_anf"));
    }
    // Odd bytes split between two chunks are joined again.
    {
        FinderProbe f;
        SyntheticScan scan;
        scan.config(configText(input(100, 0.0001, {{"MinImageArea", "0"}})));
        scan.words({STK_SOL, 3, 7, 7, 7, 7, STK_EOT});
        std::vector<uint8_t> b = scan.bytes();
        size_t cut = b.size() - 3;
        f.feed(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(cut)));
        f.feed(std::vector<uint8_t>(b.begin() + static_cast<long>(cut), b.end()));
        f.finish();
        std::vector<Json::Value> r = f.records();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(6, si(r[0], "X_end"));
    }
}

TEST_F(FinderTest, ConfigurationChecksDivisors)
{
    struct Case {
        const char *name;
        const char *json;
        int rc;
    } cases[] = {
        {"no pixels per line", R"({"AdditionalScanInfo":{"PixLine":0,"SlotCount":1},"ImagerPixelSpacing":[0.1,0.1]})",
         -11},
        {"no slots", R"({"AdditionalScanInfo":{"PixLine":100,"SlotCount":0},"ImagerPixelSpacing":[0.1,0.1]})", -11},
        {"no spacing", R"({"AdditionalScanInfo":{"PixLine":100,"SlotCount":1}})", -11},
        {"zero spacing", R"({"AdditionalScanInfo":{"PixLine":100,"SlotCount":1},"ImagerPixelSpacing":[0,0.1]})", -11},
        {"zero interpolation",
         R"({"AdditionalScanInfo":{"PixLine":100,"SlotCount":1},"ImagerPixelSpacing":[0.1,0.1],
             "AcquisitionModeContent":{"Interpolate_y":"0"}})",
         -11},
        {"not an object", R"([1,2,3])", -11},
        {"no mirror speed, binning 0",
         R"({"AdditionalScanInfo":{"PixLine":"100","SlotCount":"1"},"ImagerPixelSpacing":[0.1,0.1],
             "AcquisitionModeContent":{"Binning":"0"}})",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::clearLines();
        FinderProbe f;
        std::string text = c.json;
        EXPECT_EQ(c.rc, f.Init(text.c_str(), static_cast<int>(text.size() + 1)));
        if (c.rc != 0) {
            EXPECT_EQ(1, f.pixLine()); // settings kept
            EXPECT_TRUE(LogCapture::has("invalid configuration", 3));
        } else {
            EXPECT_EQ(100, f.pixLine());
            Json::Value info;
            f.GetImageInfo2Json(ImageFind3::Range{0, 1, 9, 20, 0}, info);
            EXPECT_EQ(0, si(info, "ProcessTime"));
            EXPECT_EQ(20, Json::asInt(Json::member(info, "Rows")));
            EXPECT_TRUE(LogCapture::has("no mirror speed", 4));
        }
    }
    // Through the stream: the error is logged and the finder goes on.
    FinderProbe f;
    std::string bad = R"({"AdditionalScanInfo":{"PixLine":0}})";
    SyntheticScan scan;
    scan.config(bad);
    f.feed(scan.bytes());
    EXPECT_TRUE(LogCapture::has("ConfigMode finished with error -11", 3));
    // An INI text without the JSON section is refused.
    std::string ini = "[Mode]\nModeName=x\n";
    EXPECT_EQ(-11, f.Init(ini.c_str(), static_cast<int>(ini.size())));
    EXPECT_TRUE(LogCapture::has("found ini2 data only. Aborting since it is not supported anymore!", 3));
}

TEST_F(FinderTest, RecordKeys)
{
    struct Case {
        int pixLine, slots, xStart, xEnd, mask;
    } cases[] = {
        {3000, 3, 900, 2100, 7},
        {3000, 3, 1000, 1999, 2},
        {800, 8, 0, 799, 63}, // slots beyond six are not reported
        {600, 1, 10, 20, 1},
    };
    for (const Case &c : cases) {
        FinderProbe f;
        std::string cfg = configText([&] {
            ImageFindConfInput in = input(
                c.pixLine, 0.0001, {{"Binning", "2"}, {"Interpolate_y", "3"}, {"Pentaspd", "6000"}, {"Scale", "1.5"}});
            in.slotCount = c.slots;
            return in;
        }());
        ASSERT_EQ(0, f.Init(cfg.c_str(), static_cast<int>(cfg.size())));
        Json::Value info;
        f.setFileName(std::string(100, 'n').c_str());
        f.GetImageInfo2Json(ImageFind3::Range{c.xStart, 4, c.xEnd, 104, 1234}, info);
        EXPECT_EQ(c.mask, si(info, "SlotMask")) << c.xStart << ".." << c.xEnd;
        EXPECT_EQ((101 / 2) * 3, Json::asInt(Json::member(info, "Rows")));
        EXPECT_EQ(static_cast<int>(60000.0 / 6000 * 150 / 3), si(info, "ProcessTime"));
        EXPECT_EQ(1.5, Json::asDouble(Json::member(info, "EstimatedRadiographicMagnificationFactor")));
        EXPECT_EQ(c.xStart, si(info, "Offset_X"));
        EXPECT_EQ(1234, si(info, "Filepos"));
        EXPECT_EQ(63u, Json::asString(Json::member(scanInfo(info), "PathTempfile")).size());
    }
}
