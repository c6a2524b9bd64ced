// The round progress indicators: pie sectors at known angles for values
// below, inside and above the range, the alternate sector and the marker
// lines of the alternate border list, the delta inset, further bars drawn
// by a circle with their own range and palette, and both needle
// decorators. Every brush comes from the palettes set here, so each sector
// has a colour of its own; the pictures are judged by probes only.
#include <cmath>

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include "pieprogress.h"
#include "progressdecorator.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QColor backdrop(250, 250, 250);
const QColor fullRange(128, 128, 128);   // Inactive WindowText
const QColor progressColour(0, 0, 255);  // Active WindowText
const QColor alternateColour(0, 200, 0); // Disabled WindowText
const QColor markerColour(255, 0, 0);    // Active AlternateBase

// White shadows, so the multiplied WindowText brushes show as they are.
QPalette piePalette(const QColor &progress = progressColour, const QColor &full = fullRange)
{
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Shadow, Qt::white);
        palette.setColor(group, QPalette::Window, backdrop);
        palette.setColor(group, QPalette::AlternateBase, full);
    }
    palette.setColor(QPalette::Active, QPalette::AlternateBase, markerColour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, full);
    palette.setColor(QPalette::Active, QPalette::WindowText, progress);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, alternateColour);
    return palette;
}

// The point at radius r, degrees clockwise from twelve o'clock.
QPoint at(QPointF centre, qreal r, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return QPointF(centre.x() + r * std::sin(a), centre.y() - r * std::cos(a)).toPoint();
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

struct Probe {
    qreal degrees;
    qreal radius;
    QColor colour;
};

void expectProbes(const QImage &image, QPointF centre, const std::vector<Probe> &probes)
{
    for (const Probe &p : probes) {
        const QPoint point = at(centre, p.radius, p.degrees);
        const QColor seen = image.pixelColor(point);
        EXPECT_TRUE(near(seen, p.colour)) << "at " << p.degrees << " degrees, radius " << p.radius << ": "
                                          << qPrintable(seen.name()) << " instead of " << qPrintable(p.colour.name());
    }
}

class ProgressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(str(GUI_TEST_OUTPUT)); }

    template <typename Bar> static void setUp(Bar &bar)
    {
        bar.setRange(0, 360);
        bar.setPalette(piePalette());
        bar.setAutoFillBackground(true);
        bar.resize(200, 200);
        bar.show();
        settle();
    }

    static QImage grab(QWidget &widget, const char *name)
    {
        const QImage image = widget.grab().toImage();
        EXPECT_TRUE(image.save(str(GUI_TEST_OUTPUT "/") + str(name)));
        return image;
    }

    const QPointF centre{100, 100};
};

TEST_F(ProgressTest, PieShowsProgressClockwiseFromTwelve)
{
    struct Case {
        const char *what;
        int value; // -1: never set (the bar's reset state, below the range)
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"below the range: no progress sector", -1, {{10, 60, fullRange}, {180, 60, fullRange}, {350, 60, fullRange}}},
        {"a quarter from twelve to three o'clock",
         90,
         {{10, 60, progressColour}, {80, 90, progressColour}, {100, 60, fullRange}, {270, 60, fullRange}}},
        {"the full range", 360, {{10, 60, progressColour}, {180, 60, progressColour}, {350, 60, progressColour}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PieProgress pie(nullptr);
        setUp(pie);
        if (c.value >= 0)
            pie.setValue(c.value);
        settle();
        const QImage image = grab(pie, "pieprogress.png");
        expectProbes(image, centre, c.probes);
        // Outside the pie the background stays.
        EXPECT_EQ(image.pixelColor(3, 3), backdrop);
    }

    // A value above the range is refused and the last value stays.
    PieProgress pie(nullptr);
    setUp(pie);
    pie.setValue(90);
    pie.setValue(400);
    EXPECT_EQ(pie.value(), 90);
}

TEST_F(ProgressTest, AlternateSectorReachesTheLastBorderBelowTheValue)
{
    PieProgress pie(nullptr);
    setUp(pie);
    pie.setAltBorderList({60, 120, 240});
    pie.setValue(130);
    settle();
    const QImage image = grab(pie, "pieprogress_alternate.png");
    expectProbes(
        image, centre,
        {{30, 60, alternateColour}, {110, 60, alternateColour}, {126, 60, progressColour}, {200, 60, fullRange}});

    // Before the first border there is no alternate sector.
    pie.setValue(50);
    settle();
    expectProbes(grab(pie, "pieprogress_alternate.png"), centre, {{30, 60, progressColour}});
}

TEST_F(ProgressTest, DeltaInsetsThePieButNotTheCirclesOwn)
{
    // Pen width 1: radius 99 without delta, 89 with delta 5.
    PieProgress pie(nullptr);
    setUp(pie);
    pie.setValue(360);
    settle();
    expectProbes(grab(pie, "pieprogress_delta.png"), centre, {{45, 94, progressColour}});
    pie.setDelta(5);
    pie.update();
    settle();
    const QImage inset = grab(pie, "pieprogress_delta.png");
    expectProbes(inset, centre, {{45, 94, backdrop}, {45, 86, progressColour}});

    CircleProgress circle(nullptr);
    setUp(circle);
    circle.setDelta(5);
    circle.setValue(360);
    settle();
    expectProbes(grab(circle, "circleprogress_delta.png"), centre, {{45, 94, progressColour}});
}

TEST_F(ProgressTest, CircleDrawsMarkersAndFurtherBarsWithTheirRangeAndPalette)
{
    CircleProgress circle(nullptr);
    setUp(circle);
    circle.setBorderWidth(6);
    circle.setAltBorderList({60, 120, 240});
    circle.setValue(30);
    settle();
    // The marker lines stand whatever the value.
    QImage image = grab(circle, "circleprogress_markers.png");
    expectProbes(image, centre,
                 {{60, 50, markerColour},
                  {120, 50, markerColour},
                  {240, 50, markerColour},
                  {90, 50, fullRange},
                  {15, 50, progressColour}});

    // Two further bars: one whose range the value exceeds (full sector in
    // its colour) and one whose range lies above the value (no progress).
    const QColor aboveColour(200, 0, 200);
    const QColor belowColour(0, 180, 180);
    PieProgress above(nullptr);
    above.setRange(0, 90);
    above.setPalette(piePalette(aboveColour));
    PieProgress below(nullptr);
    below.setRange(200, 360);
    below.setPalette(piePalette(progressColour, belowColour));
    CircleProgress ring(nullptr);
    setUp(ring);
    ring.addFurtherBar(&above);
    ring.addFurtherBar(&below);
    ring.setValue(180);
    settle();
    image = grab(ring, "circleprogress_further.png");
    expectProbes(image, centre, {{45, 60, aboveColour}, {135, 60, progressColour}, {270, 60, belowColour}});
}

class NeedleTest : public ProgressTest {
protected:
    void SetUp() override
    {
        host.resize(250, 250);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        circle = new CircleProgress(&host);
        circle->setRange(0, 360);
        circle->setPalette(piePalette());
        circle->setGeometry(20, 20, 210, 210);
        needle = new NeedleProgressDecorator2(&host);
        needle->setProgressObject(circle);
        needle->setGeometry(0, 0, 250, 250);
        host.show();
        settle();
    }

    bool dark(const QImage &image, QPoint p) { return qGray(image.pixel(p)) < 90; }

    QWidget host;
    CircleProgress *circle = nullptr;
    NeedleProgressDecorator2 *needle = nullptr;
};

TEST_F(NeedleTest, DecoratorTakesTheRangeAndMirrorsTheValue)
{
    EXPECT_EQ(needle->minimum(), 0);
    EXPECT_EQ(needle->maximum(), 360);
    EXPECT_EQ(needle->lineWidth(), 2);
    needle->setValue(90);
    EXPECT_EQ(circle->value(), 90);
    EXPECT_EQ(needle->value(), 90);
    needle->setValue(361);
    EXPECT_EQ(circle->value(), 90);
    EXPECT_EQ(needle->value(), 90);
    needle->setDelta(4);
    EXPECT_EQ(circle->delta(), 4);
}

TEST_F(NeedleTest, PointerAndArcFollowTheValue)
{
    // Circle centre (124, 124) for the pointer, (125, 125) for the arc of
    // radius 120; the pointer lies 111 to 128 pixels out.
    needle->setValue(0);
    settle();
    QImage image = host.grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/needle2_0.png")));
    EXPECT_TRUE(dark(image, {126, 6})) << "pointer at twelve o'clock";
    EXPECT_TRUE(dark(image, {125, 12})) << "line beyond the rim";
    EXPECT_FALSE(dark(image, {242, 126})) << "no pointer at three o'clock";
    EXPECT_FALSE(dark(image, {245, 125})) << "no arc at three o'clock";

    needle->setValue(180);
    settle();
    image = host.grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/needle2_180.png")));
    EXPECT_TRUE(dark(image, {244, 125}) || dark(image, {245, 125})) << "arc at three o'clock";
    EXPECT_TRUE(dark(image, {125, 244}) || dark(image, {125, 245})) << "arc at six o'clock";
    EXPECT_FALSE(dark(image, {5, 125})) << "no arc at nine o'clock";
    // Pointer at six o'clock: local (2, -118) turned by 180 degrees.
    EXPECT_TRUE(dark(image, {122, 242}));
    EXPECT_FALSE(dark(image, {126, 6}));
}

TEST(NeedleDecoratorTest, FirstNeedlePointsAtTheCentreFromOutside)
{
    QWidget host;
    host.resize(250, 250);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto *circle = new CircleProgress(&host);
    circle->setRange(0, 360);
    circle->setPalette(piePalette());
    circle->setGeometry(25, 25, 200, 200);
    auto *needle = new NeedleProgressDecorator(&host);
    needle->setProgressObject(circle);
    needle->setGeometry(0, 0, 250, 250);
    host.show();
    needle->setValue(90);
    settle();
    const QImage image = host.grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/needle1_90.png")));
    // Centre (125, 125); turned to three o'clock the yellow triangle lies
    // 100 to 110 pixels to the right.
    const QColor seen = image.pixelColor(125 + 107, 125);
    EXPECT_EQ(seen, QColor(Qt::yellow)) << qPrintable(seen.name());
    EXPECT_NE(image.pixelColor(125, 125 - 107), QColor(Qt::yellow));
}

} // namespace
