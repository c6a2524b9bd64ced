// The 8-bit reduced images: buffer geometry, grey mapping, mirroring, the
// written files read back, and reduced images that fail.

#include "imagefixture.h"
#include "logcapture.h"
#include "pngcheck.h"

#include <sys/stat.h>

using namespace imgtest;

// The expected numbers fit a step of longer side / limit + 1 in whole numbers, with 400 as the
// limit for a thumbnail alone and the size passed in once small images are on. 2600 / 400 + 1
// gives 7, so 1500 x 2600 becomes 214 x 371; 6922 / 2000 + 1 gives 4, and 6922 / 4 drops its
// remainder to 1730.
TEST(Thumbnail, BufferGeometry)
{
    struct Case {
        int w, h;
        bool small;
        int step, bw, bh;
    };
    const std::vector<Case> cases = {
        {3000, 1200, false, 8, 375, 150},  {1500, 2600, false, 7, 214, 371}, // the height decides
        {400, 300, false, 2, 200, 150},                                      // a side equal to the limit halves
        {1000, 1000, true, 1, 1000, 1000}, {6922, 4000, true, 4, 1730, 1000},
    };
    for (const auto &c : cases) {
        ImageGenerator gen;
        gen.enableThumbnailCreation(true);
        if (c.small)
            gen.enableSmallImageCreation(true, 2000);
        gen.initThumbnailImage(c.w, c.h);
        EXPECT_EQ(gen.thumbStep(), c.step) << c.w << "x" << c.h;
        EXPECT_EQ(gen.thumbWidth(), c.bw) << c.w << "x" << c.h;
        EXPECT_EQ(gen.thumbHeight(), c.bh) << c.w << "x" << c.h;
    }
    struct Factor {
        bool on;
        int size, factor;
    };
    // The factor is what reduces the small image further to the thumbnail. Size 5000 gives the
    // same 5 as 2000, a size below 400 leaves the factor at 1, and so does switching small images
    // off, whatever the size.
    for (const Factor &f :
         {Factor{true, 5000, 5}, Factor{true, 2000, 5}, Factor{true, 300, 1}, Factor{false, 2000, 1}}) {
        ImageGenerator gen;
        gen.enableSmallImageCreation(f.on, f.size);
        EXPECT_EQ(gen.downsizeFactor(), f.factor) << f.on << " " << f.size;
    }
}

TEST(Thumbnail, GreyMappingOverTheRelevantRange)
{
    ImageGenerator gen;
    Json::Value rec = record(0, 1, 1, 0, "none", mode({{"MWindow_X", "100"}, {"MWindow_Y", "100"}}));
    gen.Init(rec);
    // Two samples are enough to set the range: its ends become 1000 and 2000, so one grey step
    // spans 1000 / 256, about 3.9 values.
    const uint16_t row[2] = {1000, 2000};
    gen.GetDoseValue(row, 2, 1, 0, 1);
    ASSERT_EQ(gen.smallestPixel(), 1000);
    ASSERT_EQ(gen.largestPixel(), 2000);
    struct Case {
        uint16_t v;
        int small;
    };
    gen.buildLookupTable(false);
    // The scaled value is cut, not rounded: 1996 gives 996 * 0.256 = 254.98 and so 254, while 1997
    // gives 255.23 and so 255. Values outside the range clamp to 0 or 255.
    const std::vector<Case> cases = {{0, 0}, {1000, 0}, {1500, 128}, {1996, 254}, {1997, 255}, {65535, 255}};
    for (const auto &c : cases)
        EXPECT_EQ(gen.lookup(c.v), c.small) << c.v;
    // Rebuilding replaces the table in the same generator. The inversion acts on the finished
    // grey, so 1996 becomes 255 - 254 = 1.
    gen.buildLookupTable(true);
    for (const auto &c : cases)
        EXPECT_EQ(gen.lookup(c.v), 255 - c.small) << c.v;

    // An empty range: everything above it white, the rest black.
    ImageGenerator flat;
    flat.Init(rec);
    // Equal samples make the range 0 wide, where a scale of 256 / width would divide by zero.
    const uint16_t same[2] = {1200, 1200};
    flat.GetDoseValue(same, 2, 1, 0, 1);
    flat.buildLookupTable(false);
    EXPECT_EQ(flat.lookup(1200), 0);
    EXPECT_EQ(flat.lookup(1201), 255);
}

TEST(Thumbnail, ReducedFilesReadBackMirrored)
{
    TempDir dir;
    // 12 x 10 plate, value 1000 + 100 * row + column.
    Stream s;
    // Twelve columns stay below the row step of 100, so no two pixels share a value and a swapped
    // row or column shows in the full image.
    std::vector<std::vector<uint16_t>> rows(10, std::vector<uint16_t>(12));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            rows[y][x] = static_cast<uint16_t>(1000 + 100 * y + x);
    s.rows(rows).sol().eot();
    s.writeTo(dir / "scan.tmp");

    ImageGenerator gen;
    gen.enableThumbnailCreation(true);
    gen.enableSmallImageCreation(true, 2000);
    // The second argument is the last column, inclusive, so 0 to 11 makes the width 12; the third
    // is the number of rows.
    Json::Value rec = record(0, 11, 10, 0, dir / "scan.tmp",
                             mode({{"Deflash", "0"}, {"Mirror", "1"}, {"MWindow_X", "100"}, {"MWindow_Y", "100"}}));
    gen.Init(rec);
    const std::string base = dir / "KF000001";
    ASSERT_EQ(gen.generateImage(base.c_str()), 0);

    // The full image is not mirrored.
    pngcheck::Image full = pngcheck::read(base + ".png");
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.pixels, flat(rows));

    // Mapping of the relevant range 1000 .. 1911.
    ASSERT_EQ(gen.smallestPixel(), 1000);
    ASSERT_EQ(gen.largestPixel(), 1911);
    // Works out the expected grey apart from the generator's table. The comparisons are exact, so
    // a different rounding fails: 1011, the first pixel after mirroring, gives 11 * 0.281 = 3.09
    // and so 3.
    auto grey = [](uint16_t v) {
        float f = (v - 1000) * (256.0f / 911.0f);
        return static_cast<int>(std::min(255.0f, std::max(0.0f, f)));
    };

    pngcheck::Image small = pngcheck::read(base + "_small.png");
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.bitDepth, 8);
    EXPECT_EQ(small.colorType, PNG_COLOR_TYPE_GRAY);
    // Both sides are far below 2000, so the step is 1 and the small image keeps the plate's size.
    ASSERT_EQ(small.width, 12);
    ASSERT_EQ(small.height, 10);
    EXPECT_TRUE(small.texts.empty());
    EXPECT_FALSE(small.hasPhys);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(small.pixels[y * 12 + x], grey(rows[y][11 - x])) << x << "," << y;

    // The thumbnail takes every fifth row and column of the buffer, inverted.
    pngcheck::Image thumb = pngcheck::read(base + "_thumb.png");
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(thumb.bitDepth, 8);
    // 12 / 5 and 10 / 5 both give 2; the columns left over are dropped.
    ASSERT_EQ(thumb.width, 2);
    ASSERT_EQ(thumb.height, 2);
    // The buffer is already mirrored, so its columns 0 and 5 are plate columns 11 and 6. The last
    // pixel comes from rows[5][6] = 1506: grey 142, inverted 113.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(thumb.pixels[r * 2 + c], 255 - grey(rows[5 * r][11 - 5 * c])) << r << "," << c;
    for (const char *f : {".png", "_small.png", "_thumb.png"})
        for (const auto &ch : pngcheck::chunks(base + f))
            EXPECT_TRUE(ch.crcOk) << f << " " << ch.type;

    Json::Value side = parseFile(base + ".json");
    // The record holds a slash and the file name, without the temporary folder.
    EXPECT_EQ(side["AdditionalScanInfo"]["PathImageThumb"].asString(), "/KF000001_thumb.png");
    EXPECT_EQ(side["AdditionalScanInfo"]["PathImageSmall"].asString(), "/KF000001_small.png");
}

TEST(Thumbnail, SwitchesAndFailuresDecideWhatIsRecorded)
{
    struct Case {
        const char *name;
        bool thumb, small;
        const char *blockThumb; // what stands in the way of the thumbnail file
        const char *blockSmall;
        const char *thumbPath; // expected "PathImageThumb", null: absent
        const char *smallPath; // expected "PathImageSmall", null: absent
    };
    // An empty thumbnail path differs from an absent one: it is recorded when both switches are
    // off or the thumbnail could not be written, but left out when just the small image is wanted.
    // A small image that is off or fails leaves no member.
    const std::vector<Case> cases = {
        {"neither", false, false, nullptr, nullptr, "", nullptr},
        {"small only", false, true, nullptr, nullptr, nullptr, "/KF000001_small.png"},
        {"thumb only", true, false, nullptr, nullptr, "/KF000001_thumb.png", nullptr},
        {"thumb on a full medium", true, true, "full", nullptr, "", "/KF000001_small.png"},
        {"small blocked", true, true, nullptr, "dir", "/KF000001_thumb.png", nullptr},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string base = dir / "KF000001";
        Stream s;
        for (int y = 0; y < 6; ++y)
            s.sol().pixels({1000, 1500, 2000, 2500, 3000, 3500});
        s.sol().eot();
        s.writeTo(dir / "scan.tmp");
        std::string full;
        // "full" just notes the path for the generator, so both calls must precede its
        // construction; "dir" puts a folder where the file should go. A failed ASSERT in here
        // leaves the lambda, not the test.
        auto block = [&full](const char *how, const std::string &path) {
            if (!how)
                return;
            if (std::string(how) == "full")
                full = path;
            else
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        };
        block(c.blockThumb, base + "_thumb.png");
        block(c.blockSmall, base + "_small.png");

        FullMediumGenerator gen(full);
        gen.enableThumbnailCreation(c.thumb);
        if (c.small)
            gen.enableSmallImageCreation(true, 2000);
        Json::Value rec = record(0, 5, 6, 0, dir / "scan.tmp");
        gen.Init(rec);
        LogCapture log;
        // A reduced image that cannot be written does not fail the whole: the result stays 0.
        ASSERT_EQ(gen.generateImage(base.c_str()), 0) << c.name;
        Json::Value info = parseFile(base + ".json")["AdditionalScanInfo"];
        if (c.thumbPath) {
            // Compared as Json::Value because asString() would turn a missing member, which reads
            // as null, into the empty string expected in some cases.
            EXPECT_EQ(info["PathImageThumb"], Json::Value(c.thumbPath)) << c.name;
        } else {
            EXPECT_FALSE(info.isMember("PathImageThumb")) << c.name;
        }
        if (c.smallPath) {
            EXPECT_EQ(info["PathImageSmall"], Json::Value(c.smallPath)) << c.name;
        } else {
            EXPECT_FALSE(info.isMember("PathImageSmall")) << c.name;
        }
        // A reduced file exists exactly when it is recorded, and then reads.
        struct stat st;
        // The folder used as an obstacle also exists under this name, so the type is checked too;
        // st is read only after lstat succeeded.
        bool thumbFile = lstat((base + "_thumb.png").c_str(), &st) == 0 && S_ISREG(st.st_mode);
        bool smallFile = lstat((base + "_small.png").c_str(), &st) == 0 && S_ISREG(st.st_mode);
        EXPECT_EQ(thumbFile, c.thumbPath && *c.thumbPath) << c.name;
        EXPECT_EQ(smallFile, c.smallPath != nullptr) << c.name;
        if (thumbFile) {
            EXPECT_TRUE(pngcheck::read(base + "_thumb.png").ok) << c.name;
        }
        if (smallFile) {
            EXPECT_TRUE(pngcheck::read(base + "_small.png").ok) << c.name;
        }
        EXPECT_TRUE(pngcheck::read(base + ".png").ok) << c.name;
    }
}

TEST(Thumbnail, WriterErrors)
{
    TempDir dir;
    ImageGenerator gen;
    EXPECT_EQ(gen.generatePngThumbnail(nullptr, 1), -50);
    gen.enableThumbnailCreation(true);
    gen.initThumbnailImage(10, 10);
    // A folder of that name keeps the file from being opened.
    ASSERT_EQ(mkdir((dir / "t.png").c_str(), 0755), 0);
    EXPECT_EQ(gen.generatePngThumbnail((dir / "t.png").c_str(), 1), -16);
    // A step that leaves no pixel makes no file.
    EXPECT_EQ(gen.generatePngThumbnail((dir / "u.png").c_str(), 20), -16);
    EXPECT_FALSE(pngcheck::exists(dir / "u.png"));
}
