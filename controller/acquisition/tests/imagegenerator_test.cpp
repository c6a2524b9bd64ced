// Image assembly from the raw stream: cutting the plate's columns, padding,
// de-flash, binning, relevant-pixel statistics, and the bounded wait for
// rows that have not arrived.

#include "imagefixture.h"
#include "logcapture.h"
#include "pngcheck.h"

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace imgtest;

namespace {

const uint16_t kDef = 7; // DefPixelValue in these tests

Json::Value noFlash(std::initializer_list<std::pair<const char *, const char *>> extra = {})
{
    Json::Value m = mode({{"Deflash", "0"}, {"DefPixelValue", "7"}});
    for (const auto &p : extra)
        m[p.first] = p.second;
    return m;
}

bool noneOf(const std::string &base)
{
    struct stat st;
    for (const char *s : {".png", "_thumb.png", "_small.png", ".json"})
        if (lstat((base + s).c_str(), &st) == 0)
            return false;
    return true;
}

// Generates from a stream file; returns the result and the PNG read back.
int generate(const TempDir &dir, const Stream &s, Json::Value rec, pngcheck::Image *img = nullptr,
             ImageGenerator *g = nullptr)
{
    s.writeTo(dir / "scan.tmp");
    ImageGenerator local;
    ImageGenerator &gen = g ? *g : local;
    gen.setRowTimeout(200);
    gen.Init(rec);
    int r = gen.generateImage((dir / "KF000001").c_str());
    if (img)
        *img = pngcheck::read(dir / "KF000001.png");
    return r;
}

} // namespace

TEST(ImageAssembly, CutsColumnsAndFillsColumnsWithoutData)
{
    TempDir dir;
    // Stream columns 5..12 (8 wide) of five lines, after a leading block
    // that belongs to an earlier plate. Filepos points at line 1's start.
    Stream s;
    s.sol().run(20, 900);
    const int64_t filepos = s.bytePos();
    s.sol(10).pixels({10, 11, 12, 13, 14, 15});                             // data from column 10
    s.sol().pixels({0, 1, 2, 3, 4, 5, 6, 7, 8});                            // short: ends in column 8
    s.sol().pixels({0, 1, 2, 3, 4, 5}).rlez(3).pixels({9, 10, 11, 12, 13}); // empty run of 3
    s.sol()
        .pixels({0, 1, 2, 3})
        .put({STK_FILLER, STK_DBG_SEQNO, 0xFFFE - 1, 4, 5})
        .put({STK_CFG, 0, 0xAAAA})
        .pixels({6, 7, 8, 9, 10, 11, 12}); // filler, seqno, empty config
    s.sol(30);                             // no sample of the plate
    s.sol().run(40, 3).eot();

    pngcheck::Image img;
    ASSERT_EQ(generate(dir, s, record(5, 12, 5, filepos, dir / "scan.tmp", noFlash()), &img), 0);
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 5);
    const std::vector<std::vector<uint16_t>> want = {
        {kDef, kDef, kDef, kDef, kDef, 10, 11, 12},
        {5, 6, 7, 8, kDef, kDef, kDef, kDef},
        {5, kDef, kDef, kDef, 9, 10, 11, 12},
        {5, 6, 7, 8, 9, 10, 11, 12},
        {kDef, kDef, kDef, kDef, kDef, kDef, kDef, kDef},
    };
    EXPECT_EQ(img.pixels, flat(want));
}

TEST(ImageAssembly, DeflashCorrectsSingleRowSpikesOnly)
{
    struct Case {
        const char *threshold;
        std::vector<uint16_t> column; // one column, rows top to bottom
        std::vector<uint16_t> want;
    };
    const std::vector<Case> cases = {
        {"100", {1000, 5000, 1200, 1200, 9000}, {1000, 1100, 1200, 1200, 9000}}, // last row never corrected
        {"100", {9000, 1000, 1000}, {9000, 1000, 1000}},                         // first row never corrected
        {"100", {1000, 1100, 1000}, {1000, 1100, 1000}},                         // not above the threshold
        {"0", {1000, 5000, 1200}, {1000, 5000, 1200}},                           // off
        {"100", {1000, 5000, 5000, 1000}, {1000, 3000, 2000, 1000}},             // uses the corrected row above
        // the ends of the sample range (0xFFF8 is the largest sample): no
        // wrap in the rise or in the mean
        {"1", {5000, 1000, 1200}, {5000, 1000, 1200}},         // below the pixel above
        {"100", {65000, 65528, 65528}, {65000, 65264, 65528}}, // mean of two large values
        {"65527", {0, 65528, 65528}, {0, 32764, 65528}},       // the largest rise there is
        {"65528", {0, 65528, 65528}, {0, 65528, 65528}},       // a threshold nothing passes
        {"-1", {1000, 1000, 3000}, {1000, 2000, 3000}},        // a negative threshold: not above counts
    };
    for (const auto &c : cases) {
        TempDir dir;
        Stream s;
        for (uint16_t v : c.column)
            s.sol().pixels({v, v});
        s.sol().eot();
        pngcheck::Image img;
        Json::Value m = mode({{"Deflash", c.threshold}});
        ASSERT_EQ(generate(dir, s, record(0, 1, static_cast<int>(c.column.size()), 0, dir / "scan.tmp", m), &img), 0);
        ASSERT_TRUE(img.ok);
        std::vector<uint16_t> got;
        for (int y = 0; y < img.height; ++y)
            got.push_back(img.pixels[y * 2]);
        EXPECT_EQ(got, c.want) << "threshold " << c.threshold;
    }
}

TEST(ImageAssembly, BinningAndRowRepetition)
{
    struct Case {
        const char *binning, *interpolate;
        int rows;
        std::vector<uint16_t> want;
    };
    const std::vector<Case> cases = {
        {"2", "1", 5, {150, 350}},           // pairs averaged, fifth row dropped
        {"2", "2", 5, {150, 150, 350, 350}}, // each average twice
        {"1", "2", 2, {100, 100, 200, 200}},
        {"2", "1", 3, {150}}, // 3 rows, binning 2: height 1
    };
    for (const auto &c : cases) {
        TempDir dir;
        Stream s;
        for (int y = 0; y < c.rows; ++y)
            s.sol().pixels({static_cast<uint16_t>(100 * (y + 1)), 1});
        s.sol().eot();
        ImageGenerator gen;
        gen.enableThumbnailCreation(true);
        pngcheck::Image img;
        Json::Value m = noFlash({{"Binning", c.binning}, {"Interpolate_y", c.interpolate}});
        ASSERT_EQ(generate(dir, s, record(0, 1, c.rows, 0, dir / "scan.tmp", m), &img, &gen), 0);
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(gen.imageHeight(), static_cast<int>(c.want.size()));
        std::vector<uint16_t> got;
        for (int y = 0; y < img.height; ++y)
            got.push_back(img.pixels[y * 2]);
        EXPECT_EQ(got, c.want) << c.binning << "/" << c.interpolate;
        EXPECT_EQ(gen.rowsWritten(), static_cast<int>(c.want.size()));
        Json::Value side = parseFile(dir / "KF000001.json");
        EXPECT_EQ(side["AdditionalScanInfo"]["PathImage"].asString(), "/KF000001.png"); // the system's own path
    }
}

TEST(ImageAssembly, RelevantPixelValuesFromCentredWindow)
{
    // Width 1000, ten rows: the default window measures columns 100..899
    // and the rows with y from 1 to 9 (y counts down from 9 to 0).
    TempDir dir;
    Stream s;
    for (int y = 0; y < 10; ++y) {
        std::vector<uint16_t> row(1000, 1000);
        row[99] = 60000;                                             // left of the window
        row[900] = 60000;                                            // right of it
        row[100] = 0;                                                // zero: not the smallest
        row[101] = kDef;                                             // no data: not the smallest
        row[500] = static_cast<uint16_t>(y == 0 ? 50000 : 2000 + y); // row with y 9 ... row with y 0
        row[600] = static_cast<uint16_t>(y == 9 ? 100 : 1000);       // row with y 0: outside
        s.sol().pixels(row);
    }
    s.sol().eot();
    ImageGenerator gen;
    ASSERT_EQ(generate(dir, s, record(0, 999, 10, 0, dir / "scan.tmp", noFlash()), nullptr, &gen), 0);
    EXPECT_EQ(gen.largestPixel(), 50000);
    EXPECT_EQ(gen.smallestPixel(), 1000);
    Json::Value side = parseFile(dir / "KF000001.json");
    EXPECT_EQ(side["LargestRelevantPixelValue"].asInt(), 50000);
    EXPECT_EQ(side["SmallestRelevantPixelValue"].asInt(), 1000);
    EXPECT_GT(side["AverageRelevantPixelValue"].asInt(), 1000);

    // A window of nothing but zeros and no-data values: smallest = largest.
    TempDir dir2;
    Stream z;
    for (int y = 0; y < 4; ++y)
        z.sol().pixels({0, kDef, 0, kDef});
    z.sol().eot();
    ImageGenerator gen2;
    ASSERT_EQ(generate(dir2, z, record(0, 3, 4, 0, dir2 / "scan.tmp", noFlash()), nullptr, &gen2), 0);
    EXPECT_EQ(gen2.smallestPixel(), gen2.largestPixel());
}

TEST(ImageAssembly, StatisticsKnownAverage)
{
    ImageGenerator gen;
    Json::Value rec = record(0, 9, 10, 0, "none", noFlash());
    gen.Init(rec);
    std::vector<uint16_t> row(10, 1000);
    for (int y = 9; y >= 0; --y)
        ASSERT_EQ(gen.GetDoseValue(row.data(), 10, 10, y, 0), 0);
    ASSERT_EQ(gen.GetDoseValue(row.data(), 10, 10, -1, 1), 0);
    // Window columns 1..8, rows y 1..9 summed, divided by 8 x 8.
    EXPECT_EQ(gen.averagePixel(), 9 * 8 * 1000 / 64);
    EXPECT_EQ(gen.GetDoseValue(nullptr, 10, 10, 0, 0), -50);
}

TEST(ImageAssembly, IncompleteStreamIsAnErrorAndLeavesNoFiles)
{
    struct Case {
        const char *name;
        bool eot;
    };
    for (const Case &c : {Case{"end of transmission", true}, Case{"end of file", false}}) {
        TempDir dir;
        Stream s;
        s.sol().pixels({1, 2}).sol().pixels({3, 4});
        if (c.eot)
            s.eot();
        s.writeTo(dir / "scan.tmp");
        ImageGenerator gen;
        gen.enableThumbnailCreation(true);
        gen.setEndOfStream([] { return true; });
        Json::Value rec = record(0, 1, 4, 0, dir / "scan.tmp", noFlash());
        gen.Init(rec);
        LogCapture log;
        EXPECT_EQ(gen.generateImage((dir / "KF000001").c_str()), -11) << c.name;
        EXPECT_TRUE(noneOf(dir / "KF000001")) << c.name;
    }

    // A file that ends inside the image's last row (a scan cut short by a
    // crash, whose record the finder made from what the file holds): the
    // row ends where the data does, padded, and the image is whole.
    TempDir dir;
    Stream s;
    s.sol().pixels({1, 2, 3}).sol().pixels({4, 5, 6}).sol().pixels({7});
    s.writeTo(dir / "scan.tmp");
    ImageGenerator gen;
    gen.setEndOfStream([] { return true; });
    Json::Value rec = record(0, 2, 3, 0, dir / "scan.tmp", mode({{"Deflash", "0"}, {"DefPixelValue", "9"}}));
    gen.Init(rec);
    LogCapture log;
    ASSERT_EQ(gen.generateImage((dir / "KF000001").c_str()), 0);
    pngcheck::Image img = pngcheck::read(dir / "KF000001.png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.pixels, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 9, 9}));
}

TEST(ImageAssembly, WaitForRowsIsBounded)
{
    using clock = std::chrono::steady_clock;
    // Nothing more ever arrives: the row timeout ends the wait.
    {
        TempDir dir;
        auto src = std::make_unique<MemorySource>();
        Stream s;
        s.sol().pixels({1, 2});
        src->words = s.words;
        src->available = s.words.size();
        ImageGenerator gen;
        gen.setRowTimeout(50);
        gen.setWordSource(std::move(src));
        Json::Value rec = record(0, 1, 3, 0, "unused", noFlash());
        gen.Init(rec);
        auto t0 = clock::now();
        EXPECT_EQ(gen.generateImage((dir / "KF000001").c_str()), -11);
        EXPECT_LT(clock::now() - t0, std::chrono::seconds(2));
        EXPECT_TRUE(noneOf(dir / "KF000001"));
    }
    // The scan is stopping: the abort check ends the wait at once.
    {
        TempDir dir;
        auto src = std::make_unique<MemorySource>();
        MemorySource *raw = src.get();
        src->onWait = [](MemorySource &) { return RawWordSource::kPending; };
        ImageGenerator gen;
        std::atomic<bool> stop{false};
        gen.setAbort([&] { return stop.load(); });
        gen.setRowTimeout(60000);
        gen.setWordSource(std::move(src));
        raw->onWait = [&](MemorySource &) {
            stop = true;
            return RawWordSource::kPending;
        };
        Json::Value rec = record(0, 1, 3, 0, "unused", noFlash());
        gen.Init(rec);
        auto t0 = clock::now();
        EXPECT_EQ(gen.generateImage((dir / "KF000001").c_str()), -11);
        EXPECT_LT(clock::now() - t0, std::chrono::seconds(2));
        EXPECT_TRUE(noneOf(dir / "KF000001"));
    }
}

TEST(ImageAssembly, RowsArrivingLateCompleteTheImage)
{
    TempDir dir;
    Stream s;
    const std::vector<std::vector<uint16_t>> rows = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    s.rows(rows).sol().eot();
    auto src = std::make_unique<MemorySource>();
    MemorySource *raw = src.get();
    src->words = s.words;
    src->available = 5; // the first row only
    src->onWait = [](MemorySource &m) {
        m.available = std::min(m.words.size(), m.available + 4); // a few words per wait
        return RawWordSource::kData;
    };
    ImageGenerator gen;
    gen.setWordSource(std::move(src));
    Json::Value rec = record(0, 1, 4, 0, "unused", noFlash());
    gen.Init(rec);
    ASSERT_EQ(gen.generateImage((dir / "KF000001").c_str()), 0);
    EXPECT_GT(raw->waits, 2);
    pngcheck::Image img = pngcheck::read(dir / "KF000001.png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.pixels, flat(rows));
}

TEST(ImageAssembly, FollowsAGrowingTempFile)
{
    TempDir dir;
    Stream first, second;
    first.sol().pixels({1, 2}).sol().pixels({3, 4});
    second.sol().pixels({5, 6}).sol().eot();
    first.writeTo(dir / "scan.tmp");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        FILE *f = std::fopen((dir / "scan.tmp").c_str(), "ab");
        std::fwrite(second.words.data(), 2, second.words.size(), f);
        std::fclose(f);
        done = true;
    });
    ImageGenerator gen;
    gen.setEndOfStream([&] { return done.load(); });
    gen.setRowTimeout(5000);
    Json::Value rec = record(0, 1, 3, 0, dir / "scan.tmp", noFlash());
    gen.Init(rec);
    int r = gen.generateImage((dir / "KF000001").c_str());
    writer.join();
    ASSERT_EQ(r, 0);
    pngcheck::Image img = pngcheck::read(dir / "KF000001.png");
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.pixels, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ImageAssembly, RefusesWhatCannotBeAnImage)
{
    TempDir dir;
    // Missing temporary file: -1 and no file of the set.
    {
        ImageGenerator gen;
        Json::Value rec = record(0, 1, 2, 0, dir / "missing.tmp", noFlash());
        gen.Init(rec);
        EXPECT_EQ(gen.generateImage((dir / "KF000001").c_str()), -1);
        EXPECT_TRUE(noneOf(dir / "KF000001"));
    }
    // Unusable binning, row repetition or geometry.
    struct Case {
        const char *binning, *interpolate;
        int xEnd, rows;
    };
    for (const Case &c : {Case{"3", "1", 1, 4}, Case{"0", "1", 1, 4}, Case{"1", "0", 1, 4}, Case{"1", "1", -1, 4},
                          Case{"2", "1", 1, 1}}) {
        ImageGenerator gen;
        Json::Value rec = record(0, c.xEnd, c.rows, 0, dir / "missing.tmp",
                                 noFlash({{"Binning", c.binning}, {"Interpolate_y", c.interpolate}}));
        gen.Init(rec);
        EXPECT_EQ(gen.generateImage((dir / "KF000002").c_str()), -50) << c.binning << c.interpolate << c.xEnd;
        EXPECT_TRUE(noneOf(dir / "KF000002"));
    }
    ImageGenerator gen;
    EXPECT_EQ(gen.generateImage(nullptr), -50);
}

TEST(ImageAssembly, InitDefaultsAndLimits)
{
    ImageGenerator gen;
    Json::Value bare(Json::objectValue);
    EXPECT_EQ(gen.Init(bare), 0);
    EXPECT_EQ(gen.binning(), 1);
    EXPECT_EQ(gen.interpolateY(), 1);
    EXPECT_EQ(gen.deflash(), 5000);
    EXPECT_EQ(gen.defPixelValue(), 0);
    EXPECT_EQ(gen.windowX(), 80);
    EXPECT_TRUE(gen.metadata().isMember("AcquisitionModeContent"));
    EXPECT_TRUE(gen.metadata()["AcquisitionModeContent"].isNull());
    EXPECT_TRUE(gen.metadata().isMember("AdditionalScanInfo"));

    Json::Value rec = record(0, 1, 2, 0, "x",
                             mode({{"MWindow_X", "150"}, {"MWindow_Y", "-5"}, {"DefPixelValue", "70000"}}));
    gen.Init(rec);
    EXPECT_EQ(gen.windowX(), 100);
    EXPECT_EQ(gen.windowY(), 0);
    EXPECT_EQ(gen.defPixelValue(), static_cast<uint16_t>(70000));
}
