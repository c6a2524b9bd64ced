// The WLAN antenna: which elements a value lights (across each step
// boundary, with no value and with 100), the picture's colours where each
// element lies, the transparent background of its pixmap, the pen width of
// a small pixmap, the bounds of the ring count, and no repaint when a value
// is set again.
#include <QDir>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

#include "screensetup.h"
#include "wlanantenna.h"

namespace {

enum class Seen { Lit, Unlit, Clear, Other };

Seen classify(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel), a = qAlpha(pixel);
    if (a == 0)
        return Seen::Clear;
    if (a == 255 && b > r + 60 && g > r)
        return Seen::Lit;
    if (a == 255 && r > 190 && std::abs(r - g) < 8 && std::abs(g - b) < 8)
        return Seen::Unlit;
    return Seen::Other;
}

// Where the elements of a 100 x 100 picture with 3 rings lie: the top of
// each ring's arc (its rectangle's top moved down by half the pen, 13 px)
// and the middle of the dot; element 0 is the outermost ring.
const QPoint ElementProbe[4] = {{50, 6}, {50, 26}, {50, 46}, {50, 83}};

// Counts the paints the antenna receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(WlanAntennaTest, LightsTheDotFirstAndTheOutermostRingLast)
{
    struct Case {
        int value;
        int lit; // elements lit from the dot outwards
    };
    const Case cases[] = {{-1, 0}, {0, 1}, {24, 1}, {25, 2}, {49, 2}, {50, 3}, {74, 3}, {75, 4}, {99, 4}, {100, 4}};
    WlanAntenna antenna;
    EXPECT_EQ(antenna.value(), -1);
    EXPECT_EQ(antenna.numOfRings(), 3);
    QDir().mkpath(QString::fromUtf8(GUI_TEST_OUTPUT));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        antenna.setValue(c.value);
        EXPECT_EQ(antenna.value(), c.value);
        EXPECT_EQ(std::min(WlanAntenna::litCount(c.value, 3), 4), c.lit);
        const QImage picture = antenna.pixmap(QSize(100, 100)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int element = 0; element < 4; ++element) {
            SCOPED_TRACE(element);
            const bool lit = element >= 4 - c.lit;
            EXPECT_EQ(classify(picture.pixel(ElementProbe[element])), lit ? Seen::Lit : Seen::Unlit);
        }
        if (c.value == 50)
            picture.save(QString::fromUtf8(GUI_TEST_OUTPUT "/wlanantenna_50.png"));
    }
    // 100 with one ring: both elements; 100 / 2 is 50 a step.
    EXPECT_EQ(WlanAntenna::litCount(49, 1), 1);
    EXPECT_EQ(WlanAntenna::litCount(50, 1), 2);
}

TEST(WlanAntennaTest, PixmapIsTransparentOutsideTheElements)
{
    WlanAntenna antenna;
    antenna.setValue(100);
    const QImage picture = antenna.pixmap(QSize(100, 100)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(100, 100));
    // The corners, beside the dot, between the innermost arc and the dot,
    // and under the arcs' ends.
    for (QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99), QPoint(20, 85), QPoint(80, 85),
                     QPoint(50, 60), QPoint(50, 15), QPoint(50, 35)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(qAlpha(picture.pixel(p)), 0);
    }
    // Nothing but the blue of lit elements, their antialiased edges and
    // clear pixels.
    int opaque = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb px = picture.pixel(x, y);
            if (qAlpha(px) == 255) {
                ++opaque;
                EXPECT_EQ(classify(px), Seen::Lit) << x << "," << y;
            }
        }
    EXPECT_GT(opaque, 1000);
}

TEST(WlanAntennaTest, PenWidthFollowsTheHeight)
{
    EXPECT_EQ(WlanAntenna::penWidth(40, 3), 5);
    EXPECT_EQ(WlanAntenna::penWidth(100, 3), 13);
    // On the 40 px picture the innermost arc is 5 px thick at its top: its
    // rectangle starts at 0.4 H = 16, moved down by 2.
    WlanAntenna antenna;
    antenna.setValue(100);
    const QImage picture = antenna.pixmap(QSize(40, 40)).toImage().convertToFormat(QImage::Format_ARGB32);
    int thick = 0;
    for (int y = 0; y < 24; ++y)
        if (qAlpha(picture.pixel(20, y)) > 128 && y >= 14)
            ++thick;
    EXPECT_EQ(thick, 5);
}

TEST(WlanAntennaTest, RingCountStaysWithinBounds)
{
    WlanAntenna antenna;
    antenna.setNumOfRings(0);
    EXPECT_EQ(antenna.numOfRings(), 1);
    antenna.setNumOfRings(-5);
    EXPECT_EQ(antenna.numOfRings(), 1);
    antenna.setNumOfRings(100);
    EXPECT_EQ(antenna.numOfRings(), 99);
    antenna.setNumOfRings(1000);
    EXPECT_EQ(antenna.numOfRings(), 99);
    // 99 rings: one value a step; all 100 elements lit at 99.
    EXPECT_EQ(WlanAntenna::litCount(99, 99), 100);
    EXPECT_EQ(WlanAntenna::litCount(100, 1000), 101);
    EXPECT_EQ(WlanAntenna::penWidth(40, 0), 16);
    antenna.setValue(60);
    EXPECT_FALSE(antenna.pixmap(QSize(60, 60)).isNull());
    EXPECT_TRUE(antenna.pixmap(QSize(0, 0)).isNull());
}

TEST(WlanAntennaTest, SettingTheSameValueOrRingCountDoesNotRepaint)
{
    WlanAntenna antenna;
    antenna.resize(60, 60);
    PaintCounter counter;
    antenna.installEventFilter(&counter);
    antenna.show();
    settle();
    antenna.setValue(30);
    settle();
    ASSERT_GE(counter.paints, 1);
    counter.paints = 0;
    antenna.setValue(30);
    antenna.setNumOfRings(3);
    settle();
    EXPECT_EQ(counter.paints, 0);
    antenna.setNumOfRings(4);
    settle();
    EXPECT_GE(counter.paints, 1);
}

} // namespace
