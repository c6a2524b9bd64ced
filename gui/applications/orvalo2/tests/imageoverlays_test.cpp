// The image editor's two overlays on their own: the histogram overlay's
// groups, window lines and curves, and the profile square on a plain view
// of a small gradient image: where it may go, what it samples, which
// touches move it. Painted into pictures and probed.
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "imagegraylinewidget.h"
#include "imagelutwidget.h"
#include "screensetup.h"

namespace {

QImage paint(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int count(const QImage &image, const QColor &colour, QRect box = QRect())
{
    if (box.isNull())
        box = image.rect();
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

const QColor Frame(54, 146, 184), Window(50, 100, 200), Green(0, 255, 0), Red(255, 0, 0), Blue(0, 0, 255);

class OverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, QString()); }
};

TEST_F(OverlayTest, TheHistogramIsGroupedBy256InPerMilleOfTheLargestGroup)
{
    struct Case {
        const char *name;
        int bins;
        unsigned int value; // every bin
        int largeGroup;     // this group's bins three times the value (-1: none)
        int groups;
        unsigned int ordinary; // an ordinary group afterwards
        unsigned int large;
    } cases[] = {
        {"full", 65536, 1, 10, 256, 333, 1000},
        // A run of fewer than 256 at the end is dropped.
        {"short tail", 767, 1, -1, 2, 1000, 1000},
        // The maximum counts as 10 at least.
        {"empty", 65536, 0, -1, 256, 0, 0},
        {"sparse", 512, 0, 1, 2, 0, 0},
        // Groups beyond 32 bits.
        {"huge", 65536, 20000000, 3, 256, 333, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<unsigned int> histogram(c.bins, c.value);
        if (c.largeGroup >= 0)
            for (int i = 0; i < 256; ++i)
                histogram[c.largeGroup * 256 + i] = c.value ? 3 * c.value : (i == 0 ? 3 : 0);
        ImageLutWidget lut(nullptr);
        lut.setHistogram(histogram, 100, 60000);
        const QVector<uint32_t> &groups = lut.getGroupedHistogram();
        ASSERT_EQ(groups.size(), c.groups);
        EXPECT_EQ(groups[0], c.ordinary);
        if (c.largeGroup >= 0) {
            EXPECT_EQ(groups[c.largeGroup], c.value ? c.large : 300u);
        }
        EXPECT_EQ(lut.getWindowLow(), 100);
        EXPECT_EQ(lut.getWindowHigh(), 60000);
    }
}

TEST_F(OverlayTest, TheHistogramOverlayDrawsFrameWindowHistogramAndLut)
{
    ImageLutWidget lut(nullptr);
    lut.resize(80, 80);
    // Window lines on both edges; no curves yet.
    lut.setHistogram(QVector<unsigned int>(65536, 0u), 0, 65535);
    QImage image = paint(lut);
    EXPECT_EQ(image.pixelColor(40, 0), Frame);
    EXPECT_EQ(image.pixelColor(0, 40), Window);
    EXPECT_EQ(image.pixelColor(79, 40), Window);
    // The empty histogram: a flat line along the bottom edge.
    EXPECT_EQ(count(image, Green, QRect(1, 79, 78, 1)), 78);
    EXPECT_EQ(count(image, Green), count(image, Green, QRect(0, 79, 80, 1)));

    // Two groups draw no curve; the LUT (sample / 256) rises from the
    // bottom left to the top right; the window in the middle.
    lut.setHistogram(QVector<unsigned int>(600, 5u), 32768, 49151);
    QVector<unsigned char> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<unsigned char>(i >> 8);
    lut.setLut(table);
    image = paint(lut);
    EXPECT_EQ(count(image, Green), 0);
    EXPECT_EQ(image.pixelColor(32768 * 79 / 65535, 10), Window);
    EXPECT_EQ(image.pixelColor(49151 * 79 / 65535, 10), Window);
    EXPECT_EQ(image.pixelColor(0, 40), Frame);
    EXPECT_EQ(image.pixelColor(0, 79), Red);
    EXPECT_EQ(image.pixelColor(79, 0), Red);
    EXPECT_EQ(image.pixelColor(40, 40), Red);
    // No background of its own: inside, away from the lines, the black.
    EXPECT_EQ(image.pixelColor(60, 10), QColor(Qt::black));
}

// A plain view of a raw 16-bit image (sample 1000 + 250 x + 90 y) at 1:1,
// the profile square a child of the view.
struct ProfileView {
    explicit ProfileView(QSize imageSize, QSize viewSize = QSize(300, 200))
        : image(imageSize, QImage::Format_RGB16), view(&scene), profile(&view)
    {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<unsigned short *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = static_cast<unsigned short>(1000 + 250 * x + 90 * y);
        }
        QPixmap picture(imageSize);
        picture.fill(Qt::gray);
        scene.addPixmap(picture);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(viewSize);
        view.show();
        settle();
        profile.resize(40, 40);
        profile.setImage(&image);
        profile.setGraphicsView(&view);
    }
    QImage image;
    QGraphicsScene scene;
    QGraphicsView view;
    ImageGrayLineWidget profile;
};

TEST_F(OverlayTest, TheProfileSquareStaysOnTheImageShownAndSamplesUnderItsLines)
{
    ProfileView v(QSize(200, 150));
    const QPoint origin = v.view.mapFromScene(QPointF(0, 0));
    // In the middle of the image: placed with its centre there.
    v.profile.moveGrayLineWidget(origin + QPoint(100, 75));
    EXPECT_EQ(v.profile.pos(), origin + QPoint(80, 55));
    ASSERT_EQ(v.profile.getHorizontalValues().size(), 41);
    EXPECT_EQ(v.profile.getHorizontalValues().first(), 1000 + 250 * 80 + 90 * 75);
    EXPECT_EQ(v.profile.getHorizontalValues().last(), 1000 + 250 * 120 + 90 * 75);
    EXPECT_EQ(v.profile.getVerticalValues().first(), 1000 + 250 * 100 + 90 * 55);
    EXPECT_EQ(v.profile.getCenterValue(), 1000 + 250 * 100 + 90 * 75);
    // A refresh leaves it where it is.
    v.profile.refreshGrayLineWidget();
    EXPECT_EQ(v.profile.pos(), origin + QPoint(80, 55));

    // Pushed back inside the image, two pixels from its edges.
    const struct {
        QPoint centre;
        QPoint placed;
    } edges[] = {
        {QPoint(0, 0), QPoint(2, 2)},
        {QPoint(199, 149), QPoint(199 - 2 - 39, 149 - 2 - 39)},
        {QPoint(-50, 100), QPoint(2, 80)},
    };
    for (const auto &e : edges) {
        v.profile.moveGrayLineWidget(origin + e.centre);
        EXPECT_EQ(v.profile.pos(), origin + e.placed) << e.centre.x() << "," << e.centre.y();
    }

    // The painted profile: frame, cross lines, both curves and the number.
    v.profile.setLineValues({0, 0, 0}, {65535, 65535, 65535});
    const QImage image = paint(v.profile);
    EXPECT_EQ(image.pixelColor(0, 10), Frame);
    EXPECT_EQ(image.pixelColor(10, 20), Frame);
    EXPECT_EQ(image.pixelColor(20, 30), Frame);
    // The darkest samples along the bottom, the brightest on the right.
    EXPECT_EQ(image.pixelColor(10, 39), Green);
    EXPECT_EQ(image.pixelColor(39, 30), Red);
    int number = 0;
    for (int y = 0; y < 40 / 3; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor c = image.pixelColor(x, y);
            number += c.red() == 0 && c.green() == 0 && c.blue() > 100;
        }
    EXPECT_GT(number, 3);
    EXPECT_EQ(v.profile.getCenterValue(), 0);
    v.profile.setLineValues({5, 30000, 7}, {});
    EXPECT_EQ(v.profile.getCenterValue(), 30000);
    // An empty first profile keeps the number.
    v.profile.setLineValues({}, {1, 2, 3});
    EXPECT_EQ(v.profile.getCenterValue(), 30000);
}

TEST_F(OverlayTest, WhereTheImageShownIsTooSmallTheSquareStays)
{
    const struct {
        const char *name;
        QSize image;
    } cases[] = {
        {"10 wide", QSize(10, 100)},
        {"10 high", QSize(100, 10)},
        // Less than the square and four pixels.
        {"43 shown", QSize(43, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileView v(c.image);
        v.profile.move(5, 5);
        v.profile.moveGrayLineWidget(v.view.rect().center());
        EXPECT_EQ(v.profile.pos(), QPoint(5, 5));
        EXPECT_TRUE(v.profile.getHorizontalValues().isEmpty());
    }
    // 44 fits exactly.
    ProfileView fits(QSize(44, 100));
    fits.profile.moveGrayLineWidget(fits.view.rect().center());
    EXPECT_EQ(fits.profile.getHorizontalValues().size(), 41);
    // Without image, view or parent nothing happens.
    ImageGrayLineWidget alone(nullptr);
    alone.resize(40, 40);
    alone.setImage(&fits.image);
    alone.setGraphicsView(&fits.view);
    alone.moveGrayLineWidget(QPoint(100, 100));
    EXPECT_EQ(alone.pos(), QPoint(0, 0));
}

TEST_F(OverlayTest, OnlyTheLeftButtonAloneDragsTheSquare)
{
    ProfileView v(QSize(200, 150));
    const QPoint origin = v.view.mapFromScene(QPointF(0, 0));
    v.profile.moveGrayLineWidget(origin + QPoint(100, 75));
    const QPoint start = v.profile.pos();
    auto send = [&v](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), v.profile.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&v.profile, &event);
    };
    const struct {
        const char *name;
        Qt::MouseButton press;
        Qt::MouseButtons held;
        bool moves;
    } cases[] = {
        {"left", Qt::LeftButton, Qt::LeftButton, true},
        {"right", Qt::RightButton, Qt::RightButton, false},
        {"both", Qt::LeftButton, Qt::LeftButton | Qt::RightButton, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        v.profile.move(start);
        // Grabbed off its centre: the grabbed point stays under the finger.
        send(QEvent::MouseButtonPress, QPoint(10, 30), c.press, c.press);
        send(QEvent::MouseMove, QPoint(25, 20), Qt::NoButton, c.held);
        EXPECT_EQ(v.profile.pos(), c.moves ? start + QPoint(15, -10) : start);
        send(QEvent::MouseButtonRelease, QPoint(25, 20), Qt::RightButton, Qt::NoButton);
        EXPECT_FALSE(v.profile.isDragging());
    }
    // After the release a move does nothing.
    const QPoint placed = v.profile.pos();
    send(QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(v.profile.pos(), placed);
}

} // namespace
