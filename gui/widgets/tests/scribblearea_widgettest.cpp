// The drawing pad: strokes made with the mouse give the compressed path
// (straight runs, corners, turning back, taps, two strokes, the shift of
// getPath), the painted pixels follow the strokes, and the picture is saved
// as PNG.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "scribblearea.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

using Path = QList<QPoint>;

// The points from one to the other, one pixel apart (straight or diagonal).
std::vector<QPoint> line(QPoint from, QPoint to)
{
    std::vector<QPoint> points;
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    for (QPoint p = from; p != to; p += step)
        points.push_back(p);
    points.push_back(to);
    return points;
}

// Two runs that meet at b's first point.
std::vector<QPoint> join(std::vector<QPoint> a, const std::vector<QPoint> &b)
{
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

class ScribbleAreaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(str(GUI_TEST_OUTPUT)); }

    void SetUp() override
    {
        pad.resize(200, 120);
        pad.show();
        settle();
    }

    // A stroke through the points, one move event per point, released at
    // the last one.
    void stroke(const std::vector<QPoint> &points)
    {
        QTest::mousePress(&pad, Qt::LeftButton, Qt::NoModifier, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(&pad, points[i]);
        QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, points.back());
    }

    ScribbleArea pad;
};

TEST(LineToCompressionTest, CompressesRunsCornersAndTurns)
{
    struct Case {
        const char *what;
        std::vector<QPoint> points; // the first opens, the last ends
        Path path;                  // unshifted
    };
    const Case cases[] = {
        {"a straight run keeps its ends", line({10, 10}, {50, 10}), {{10, 10}, {50, 10}}},
        {"a corner commits the last point of the run",
         join(line({10, 10}, {50, 10}), line({50, 10}, {50, 40})),
         {{10, 10}, {50, 11}, {50, 40}}},
        {"turning back commits the turning point",
         join(line({10, 10}, {30, 10}), line({30, 10}, {20, 10})),
         {{10, 10}, {30, 10}, {20, 10}}},
        {"a tap leaves a one-pixel dot", {{7, 7}, {7, 7}}, {{7, 7}, {8, 7}}},
        {"a slope within a pixel is one run", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {6, 3}}, {{0, 0}, {6, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LineToCompression compression;
        compression.moveTo(c.points.front());
        for (size_t i = 1; i + 1 < c.points.size(); ++i)
            compression.lineTo(c.points[i]);
        compression.endTo(c.points.back());
        // The minimum of these strokes is not 0: compare the shifted path.
        Path expected;
        int minX = 1 << 30, minY = 1 << 30;
        for (const QPoint &p : c.points) {
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
        }
        for (const QPoint &p : c.path)
            expected.append(p - QPoint(minX, minY));
        EXPECT_EQ(compression.getPath(), expected);
    }

    // End without an open stroke: nothing; the commit results.
    LineToCompression compression;
    EXPECT_EQ(compression.endTo({3, 3}), nullptr);
    EXPECT_EQ(*compression.moveTo({3, 3}), QPoint(3, 3));
    EXPECT_EQ(compression.lineTo({4, 3}), nullptr);
    EXPECT_EQ(compression.lineTo({5, 3}), nullptr);
    EXPECT_EQ(*compression.endTo({5, 3}), QPoint(5, 3));

    // A point at -1 counts as unset: the next point sets the minimum.
    LineToCompression minus;
    minus.moveTo({-1, 5});
    minus.endTo({4, 9});
    EXPECT_EQ(minus.getPath(), (Path{{-5, 0}, {0, 4}}));
    // Below -1: no shift.
    LineToCompression negative;
    negative.moveTo({-3, 5});
    negative.endTo({4, 9});
    EXPECT_EQ(negative.getPath(), (Path{{-3, 5}, {4, 9}}));
}

TEST_F(ScribbleAreaTest, TwoStrokesShiftedByTheCommonMinimum)
{
    stroke(line({20, 30}, {30, 30}));
    stroke(line({40, 5}, {40, 15}));
    EXPECT_EQ(pad.getPath(), (Path{{0, 25}, {10, 25}, {-1, -1}, {20, 0}, {20, 10}}));
    EXPECT_TRUE(pad.isModified());

    pad.clearImage();
    EXPECT_TRUE(pad.getPath().isEmpty());
    stroke(join(line({10, 10}, {50, 10}), line({50, 10}, {50, 40})));
    EXPECT_EQ(pad.getPath(), (Path{{0, 0}, {40, 1}, {40, 30}}));
}

TEST_F(ScribbleAreaTest, PaintsTheStrokesAndSavesThem)
{
    pad.setPenWidth(4);
    stroke(line({10, 60}, {150, 60}));
    stroke({{100, 100}, {100, 100}});
    settle();
    const QImage shown = pad.grab().toImage();
    ASSERT_TRUE(shown.save(str(GUI_TEST_OUTPUT "/scribblearea.png")));
    const QColor blue(0, 0, 255);
    EXPECT_EQ(shown.pixelColor(80, 60), blue);
    EXPECT_EQ(shown.pixelColor(10, 60), blue);
    EXPECT_EQ(shown.pixelColor(100, 100), blue);
    EXPECT_EQ(shown.pixelColor(80, 70), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(160, 60), QColor(255, 255, 255));

    // The image keeps 128 pixels of reserve and never shrinks.
    EXPECT_EQ(pad.image().size(), QSize(328, 248));
    pad.resize(100, 50);
    EXPECT_EQ(pad.image().size(), QSize(328, 248));
    EXPECT_EQ(pad.visibleImage().size(), QSize(100, 50));

    QTemporaryDir dir;
    const QString file = dir.filePath(str("pad.png"));
    ASSERT_TRUE(pad.saveImage(file));
    EXPECT_FALSE(pad.isModified());
    const QImage saved(file);
    ASSERT_EQ(saved.size(), QSize(100, 50));
    EXPECT_EQ(saved.pixelColor(80, 49), QColor(255, 255, 255));
    EXPECT_EQ(QColor(saved.pixel(50, 10)), QColor(255, 255, 255));
    EXPECT_FALSE(pad.saveImage(dir.filePath(str("missing/pad.png"))));

    pad.clearImage();
    settle();
    EXPECT_EQ(pad.image().pixelColor(80, 60), QColor(255, 255, 255));
    EXPECT_EQ(pad.grab().toImage().pixelColor(80, 30), QColor(255, 255, 255));
}

TEST_F(ScribbleAreaTest, MovesWithoutAPressDrawNothing)
{
    QTest::mouseMove(&pad, {20, 20});
    QTest::mouseMove(&pad, {60, 20});
    QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, {60, 20});
    EXPECT_TRUE(pad.getPath().isEmpty());
    EXPECT_FALSE(pad.isModified());
    // The right button does not draw either.
    QTest::mousePress(&pad, Qt::RightButton, Qt::NoModifier, {20, 20});
    QTest::mouseRelease(&pad, Qt::RightButton, Qt::NoModifier, {60, 20});
    EXPECT_TRUE(pad.getPath().isEmpty());
}

} // namespace
