#include "logcapture.h"
#include "preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Feeds scan lines first..last; every sample holds its line number in the
// high byte and its column in the low byte.
void feed(ImagePreviewData &pv, int first, int last, int columns)
{
    for (int line = first; line <= last; ++line) {
        pv.startPrescanLine(line);
        for (int c = 0; c < columns; ++c)
            pv.addPixelValue(static_cast<unsigned short>(((line & 0xFF) << 8) | (c & 0xFF)), c);
    }
}

std::string readLines(ImagePreviewData &pv, unsigned want)
{
    char *p = nullptr;
    unsigned got = 0;
    EXPECT_EQ(0, pv.FifoReadPrescanlines(&p, want, &got));
    std::string s(p ? p : "", got);
    EXPECT_EQ(0, pv.FifoReleasePrescanlines(&p));
    return s;
}

struct Geometry {
    int scanLine = 2000, width = 400, lines = 150, scale = 8, binX = 1, binY = 1;
};

void configure(ImagePreviewData &pv, const Geometry &s)
{
    pv.setPrescanlength(s.width);
    pv.setMaxPrescanLines(s.lines);
    pv.setPixelScale(s.scale);
    pv.setScanLineLength(s.scanLine);
    pv.setBinning(s.binX, s.binY);
}

// Every scan line of 400 samples is a preview line.
void configureWholeLines(ImagePreviewData &pv)
{
    Geometry s;
    s.scanLine = 400;
    configure(pv, s);
}

// Lines 0 and 1 fed to a collector of whole lines, so line 0 is finished,
// and a read of it held in *p and *got.
void holdReadOfFirstLine(ImagePreviewData &pv, char **p, unsigned *got)
{
    configureWholeLines(pv);
    ASSERT_EQ(0, pv.Init());
    feed(pv, 0, 1, 400);
    ASSERT_EQ(0, pv.FifoReadPrescanlines(p, 400, got));
}

} // namespace

TEST(Preview, TakesEveryFifthColumnAndLine)
{
    ImagePreviewData pv;
    Geometry s;
    s.scale = 16;
    configure(pv, s);
    ASSERT_EQ(0, pv.Init());
    EXPECT_EQ(800, pv.lineBytes());
    feed(pv, 0, 11, 2000);
    pv.startPrescanLine(12); // ends line 10
    std::string all = readLines(pv, 100000);
    ASSERT_EQ(3u * 800u, all.size()); // lines 0, 5, 10
    for (int i = 0; i < 3; ++i) {
        const unsigned char *l = reinterpret_cast<const unsigned char *>(all.data()) + i * 800;
        EXPECT_EQ(5 * i, l[1]) << "line of preview row " << i;
        for (int c : {0, 1, 2, 399})
            EXPECT_EQ((5 * c) & 0xFF, l[2 * c]) << "column " << c;
    }
}

// Fewer than 2.5 scan columns a preview column (a short scan line, a wide
// preview): every preview column still takes a sample, none stays black.
TEST(Preview, EveryPreviewColumnTakesASampleAtAnyStep)
{
    for (const int scanLine : {401, 500, 700, 999, 1000, 2000, 6922}) {
        SCOPED_TRACE(scanLine);
        for (const bool runs : {false, true}) {
            ImagePreviewData pv;
            Geometry s;
            s.scanLine = scanLine;
            s.width = 400;
            s.lines = 20;
            s.scale = 16;
            configure(pv, s);
            ASSERT_EQ(0, pv.Init());
            pv.startPrescanLine(0);
            std::vector<unsigned char> b;
            for (int c = 0; c < scanLine; ++c) {
                const unsigned short v = static_cast<unsigned short>(0x8000 | c);
                if (runs) {
                    b.push_back(static_cast<unsigned char>(v & 0xFF));
                    b.push_back(static_cast<unsigned char>(v >> 8));
                } else {
                    pv.addPixelValue(v, c);
                }
            }
            if (runs)
                pv.addPixelValues(b.data(), static_cast<size_t>(scanLine), 0);
            pv.startPrescanLine(1000000); // ends line 0
            const std::string line = readLines(pv, 800);
            ASSERT_EQ(line.size(), 800u);
            int black = 0;
            for (int c = 0; c < 400; ++c)
                black += static_cast<unsigned char>(line[2 * c + 1]) == 0 ? 1 : 0;
            EXPECT_EQ(black, 0) << (runs ? "runs" : "single samples");
        }
    }
}

TEST(Preview, BinningDoublesTheLineStep)
{
    ImagePreviewData pv;
    Geometry s;
    s.binX = 2;
    configure(pv, s);
    ASSERT_EQ(0, pv.Init());
    feed(pv, 0, 21, 2000);
    pv.startPrescanLine(22);
    std::string all = readLines(pv, 100000);
    ASSERT_EQ(3u * 400u, all.size()); // lines 0, 10, 20
    EXPECT_EQ(10, static_cast<unsigned char>(all[400]));
    EXPECT_EQ(20, static_cast<unsigned char>(all[800]));
}

TEST(Preview, FifoKeepsTheNewestWholeLines)
{
    ImagePreviewData pv;
    configureWholeLines(pv);
    ASSERT_EQ(0, pv.Init());
    feed(pv, 0, 151, 400);
    pv.startPrescanLine(152);                    // 152 lines finished: 0..151, the FIFO holds 150
    EXPECT_EQ(800u, readLines(pv, 1000).size()); // two whole lines
    EXPECT_TRUE(readLines(pv, 399).empty());
    std::string rest = readLines(pv, 1000000);
    ASSERT_EQ(148u * 400u, rest.size());
    // Lines 0 and 1 were pushed out; the two read were 2 and 3.
    EXPECT_EQ(4, static_cast<unsigned char>(rest[0]));
    EXPECT_EQ(151 & 0xFF, static_cast<unsigned char>(rest[rest.size() - 400]));
}

TEST(Preview, OscilloscopeReadsOneLine)
{
    ImagePreviewData pv;
    Geometry s;
    s.scanLine = 100;
    s.width = 100;
    s.lines = 20;
    s.scale = 16;
    configure(pv, s);
    pv.setOsziMode(true);
    ASSERT_EQ(0, pv.Init());
    feed(pv, 0, 3, 100);
    pv.startPrescanLine(4);
    EXPECT_EQ(200u, readLines(pv, 7).size());
    EXPECT_EQ(200u, readLines(pv, 100000).size());
}

TEST(Preview, LineFinishedDuringAReadIsDropped)
{
    ImagePreviewData pv;
    char *p = nullptr;
    unsigned got = 0;
    ASSERT_NO_FATAL_FAILURE(holdReadOfFirstLine(pv, &p, &got));
    ASSERT_EQ(400u, got);
    pv.startPrescanLine(2); // finishes line 1 while the read is held
    EXPECT_EQ(0, pv.FifoReleasePrescanlines(&p));
    EXPECT_TRUE(readLines(pv, 100000).empty());
}

// A release with a null or foreign pointer still ends the read, so that
// later lines are queued and read again.
TEST(Preview, ReleaseWithoutTheReadPointerEndsTheRead)
{
    LogCapture log;
    char foreign[4];
    for (char *given : {static_cast<char *>(nullptr), foreign}) {
        SCOPED_TRACE(given ? "foreign" : "null");
        ImagePreviewData pv;
        char *p = nullptr;
        unsigned got = 0;
        ASSERT_NO_FATAL_FAILURE(holdReadOfFirstLine(pv, &p, &got));
        ASSERT_EQ(400u, got);
        char *q = given;
        EXPECT_EQ(given ? -1 : 0, pv.FifoReleasePrescanlines(&q));
        feed(pv, 2, 2, 400); // finishes line 1
        pv.startPrescanLine(3);
        std::string l = readLines(pv, 100000);
        ASSERT_EQ(800u, l.size());
        EXPECT_EQ(1, static_cast<unsigned char>(l[0]));
        EXPECT_EQ(2, static_cast<unsigned char>(l[400]));
    }
}

TEST(Preview, MirroredAndInverted)
{
    ImagePreviewData pv;
    configureWholeLines(pv);
    pv.setPreviewLineMirrored(true);
    pv.setPreviewLineInverted(true);
    ASSERT_EQ(0, pv.Init());
    pv.startPrescanLine(0);
    pv.addPixelValue(0x1234, 0);
    pv.addPixelValue(0, 1);
    pv.addPixelValue(0x0100, 399);
    pv.startPrescanLine(1);
    std::string l = readLines(pv, 400);
    ASSERT_EQ(400u, l.size());
    EXPECT_EQ(0xED, static_cast<unsigned char>(l[399])); // column 0, complemented high byte
    EXPECT_EQ(0, static_cast<unsigned char>(l[398]));    // sample 0 stays 0
    EXPECT_EQ(0xFE, static_cast<unsigned char>(l[0]));   // column 399
}

// The finder hands over runs of samples between the tokens of a line: a
// run takes the same samples as one call per sample, also across gaps of
// columns without data and for line lengths that are no multiple of the
// preview width.
TEST(Preview, RunsTakeTheSamplesOfSingleCalls)
{
    struct Case {
        int scanLine, width;
        bool mirrored;
    } cases[] = {{6922, 400, false}, {2000, 400, false}, {1000, 300, true}, {400, 400, false}, {1001, 7, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanLine);
        ImagePreviewData single, runs;
        for (ImagePreviewData *pv : {&single, &runs}) {
            Geometry g;
            g.scanLine = c.scanLine;
            g.width = c.width;
            g.lines = 20;
            g.scale = 16;
            configure(*pv, g);
            pv->setPreviewLineMirrored(c.mirrored);
            ASSERT_EQ(0, pv->Init());
        }
        unsigned seed = 1;
        auto rnd = [&](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        for (int line = 0; line < 40; ++line) {
            single.startPrescanLine(line);
            runs.startPrescanLine(line);
            int column = 0;
            while (column < c.scanLine) {
                // A run, then a gap of columns without data.
                const int n = std::min<int>(1 + static_cast<int>(rnd(900)), c.scanLine - column);
                std::vector<unsigned char> b;
                for (int k = 0; k < n; ++k) {
                    const unsigned short v = static_cast<unsigned short>((line << 12) + column + k);
                    single.addPixelValue(v, column + k);
                    b.push_back(static_cast<unsigned char>(v & 0xFF));
                    b.push_back(static_cast<unsigned char>(v >> 8));
                }
                runs.addPixelValues(b.data(), static_cast<size_t>(n), column);
                column += n + static_cast<int>(rnd(4) == 0 ? rnd(30) : 0);
            }
        }
        single.startPrescanLine(40);
        runs.startPrescanLine(40);
        const std::string want = readLines(single, 1u << 20);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(want, readLines(runs, 1u << 20));
    }
}

TEST(Preview, MissingSizeDeactivates)
{
    LogCapture log;
    ImagePreviewData pv;
    Geometry s;
    s.width = 0;
    configure(pv, s);
    EXPECT_EQ(-3, pv.Init());
    EXPECT_TRUE(LogCapture::has("virtual int ImagePreviewData::Init(): Preview deactivated", 5));
    feed(pv, 0, 10, 100);
    EXPECT_TRUE(readLines(pv, 100000).empty());

    // A setter makes an active collector inactive until the next Init().
    s.width = 400;
    configure(pv, s);
    ASSERT_EQ(0, pv.Init());
    pv.setMaxPrescanLines(10);
    EXPECT_FALSE(pv.isActive());
}

TEST(Preview, InitWaitsForAReadToEnd)
{
    ImagePreviewData pv;
    char *p = nullptr;
    unsigned got = 0;
    ASSERT_NO_FATAL_FAILURE(holdReadOfFirstLine(pv, &p, &got));
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string copy(p, got); // still valid: Init() waits for the release
        EXPECT_EQ(0, pv.FifoReleasePrescanlines(&p));
    });
    EXPECT_EQ(0, pv.Init());
    reader.join();
}

TEST(Preview, RateLimit)
{
    EXPECT_EQ(2L * 6922 * 66, ImagePreviewData::estimatedDataRate(6922, 4000));
    EXPECT_EQ(0, ImagePreviewData::estimatedDataRate(6922, 59));
    long limit = static_cast<long>(1.5 * 1048576);
    EXPECT_TRUE(ImagePreviewData::rateAllowsPreview(ImagePreviewData::estimatedDataRate(6922, 4000), limit));
    EXPECT_FALSE(ImagePreviewData::rateAllowsPreview(ImagePreviewData::estimatedDataRate(6922, 8000), limit));
}
