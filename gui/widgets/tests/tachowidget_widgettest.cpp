// The pressure dial: the white value band and the needle at the minimum,
// the middle and the maximum by pixel probes (also with maximum equal to
// the minimum), the dial drawn 55 pixels below the texts, the red marking
// arcs, and the title, value and limit texts with the unit.
#include <QDir>
#include <QImage>
#include <QtMath>

#include <gtest/gtest.h>

#include "screensetup.h"
#include "tachowidget.h"

namespace {

enum class Seen { Background, White, Blue, Red, Other };

Seen classify(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (r < 10 && g < 10 && b < 10)
        return Seen::Background;
    if (r > 245 && g > 245 && b > 245)
        return Seen::White;
    if (b > r + 50 && g > r + 30)
        return Seen::Blue;
    if (r > 200 && g < 60 && b < 60)
        return Seen::Red;
    return Seen::Other;
}

const char *name(Seen seen)
{
    switch (seen) {
    case Seen::Background:
        return "background";
    case Seen::White:
        return "white";
    case Seen::Blue:
        return "blue";
    case Seen::Red:
        return "red";
    default:
        return "other";
    }
}

// A dial of 140 px (the default width) high enough to show the whole
// dial, rendered on black.
QImage render(TachoWidget &dial, const char *file = nullptr)
{
    dial.resize(140, 260);
    QImage image(dial.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    dial.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (file) {
        QDir().mkpath(QString::fromUtf8(GUI_TEST_OUTPUT));
        image.save(QString::fromUtf8(GUI_TEST_OUTPUT) + QLatin1Char('/') + QString::fromUtf8(file));
    }
    return image;
}

// With s 140: the dial's centre lies at (70, 70) before the shift of 55;
// the band runs between radius 48 and 57 over the blue scale ring (46 to
// 59). A point at radius 52, clockwise from straight down by angle.
QPoint onBand(double angle)
{
    const double rad = qDegreesToRadians(angle);
    return QPoint(qRound(70 - 52 * std::sin(rad)), qRound(125 + 52 * std::cos(rad)));
}

// The needle turns about (72, 68 + 55); its base lies opposite its tip. A
// point on its axis 7 px from the pivot towards the base, where the blue
// inner triangle is 8 px wide.
QPoint needleBase(double angle)
{
    const double rad = qDegreesToRadians(angle);
    return QPoint(qRound(72 + 7 * std::sin(rad)), qRound(123 - 7 * std::cos(rad)));
}

TEST(TachoWidgetTest, StartsAsThePressureDial)
{
    TachoWidget dial;
    EXPECT_EQ(dial.size(), QSize(140, 140));
    EXPECT_EQ(dial.minimum(), 0);
    EXPECT_EQ(dial.maximum(), 100);
    EXPECT_EQ(dial.value(), 70);
    EXPECT_EQ(dial.titleText(), QString::fromUtf8("Druck"));
    EXPECT_EQ(dial.valueText(), QString::fromUtf8("70 bar"));
    EXPECT_EQ(dial.minimumText(), QString::fromUtf8("0 bar"));
    EXPECT_EQ(dial.maximumText(), QString::fromUtf8("100 bar"));
    dial.setMinimum(-0.5);
    dial.setMaximum(1234567);
    dial.setValue(2.25);
    EXPECT_EQ(dial.minimumText(), QString::fromUtf8("-0.5 bar"));
    EXPECT_EQ(dial.maximumText(), QString::fromUtf8("1.23457e+06 bar"));
    EXPECT_EQ(dial.valueText(), QString::fromUtf8("2.25 bar"));
}

TEST(TachoWidgetTest, BandAndNeedleFollowTheValue)
{
    struct Case {
        const char *what;
        qreal minimum, maximum, value;
        double sweep;
        Seen left, top, right; // the band at 90, 180 and 270 degrees
    };
    const Case cases[] = {
        {"minimum", 0, 100, 0, 22.5, Seen::Blue, Seen::Blue, Seen::Blue},
        {"middle", 0, 100, 50, 202.5, Seen::White, Seen::White, Seen::Blue},
        {"maximum", 0, 100, 100, 382.5, Seen::White, Seen::White, Seen::White},
        {"maximum equal to minimum", 5, 5, 7, 22.5, Seen::Blue, Seen::Blue, Seen::Blue},
        // turns the other way, up the right side
        {"below the minimum", 10, 20, 5, -157.5, Seen::Blue, Seen::Blue, Seen::White},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TachoWidget dial;
        dial.setMinimum(c.minimum);
        dial.setMaximum(c.maximum);
        dial.setValue(c.value);
        EXPECT_DOUBLE_EQ(dial.sweepAngle(), c.sweep);
        const QImage image = render(dial, (std::string("tacho_") + c.what + ".png").c_str());
        EXPECT_STREQ(name(classify(image.pixel(onBand(90)))), name(c.left));
        EXPECT_STREQ(name(classify(image.pixel(onBand(180)))), name(c.top));
        EXPECT_STREQ(name(classify(image.pixel(onBand(270)))), name(c.right));
        // The needle's base, and nothing where it would stand a quarter
        // turn further either way.
        EXPECT_STREQ(name(classify(image.pixel(needleBase(c.sweep)))), "blue");
        EXPECT_STREQ(name(classify(image.pixel(needleBase(c.sweep + 90)))), "background");
        EXPECT_STREQ(name(classify(image.pixel(needleBase(c.sweep - 90)))), "background");
    }
}

TEST(TachoWidgetTest, DialLiesBelowTheTextsAndIsCutAtTheBottom)
{
    TachoWidget dial;
    const QImage image = render(dial, "tacho_default.png");
    // The frame's top (its outer pixel row, above the ring) is white at
    // y 10 + 55, and nothing of the dial lies higher.
    EXPECT_STREQ(name(classify(image.pixel(70, 65))), "white");
    EXPECT_STREQ(name(classify(image.pixel(70, 67))), "blue");
    for (int x = 0; x < 140; ++x)
        EXPECT_NE(classify(image.pixel(x, 62)), Seen::White) << x;
    // The cut: no ring below y 111 + 55 under the centre.
    EXPECT_STREQ(name(classify(image.pixel(70, 168))), "background");
    // The ring shows on the left half-way up.
    EXPECT_STREQ(name(classify(image.pixel(onBand(135)))), "white");
    // The marking arcs: red at 45 degrees up the left, on radius 61 and
    // on radius 43 around (70, 125).
    const double s45 = std::sqrt(0.5);
    // A 2 px line: red somewhere in the 3 x 3 pixels around the point.
    auto redNear = [&](double x, double y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (classify(image.pixel(qRound(x) + dx, qRound(y) + dy)) == Seen::Red)
                    return true;
        return false;
    };
    EXPECT_TRUE(redNear(70 - 61 * s45, 125 - 61 * s45));
    EXPECT_TRUE(redNear(70 - 43 * s45, 125 - 43 * s45));
    // Not on the right half.
    EXPECT_FALSE(redNear(70 + 61 * s45, 125 - 61 * s45));
    EXPECT_FALSE(redNear(70 + 43 * s45, 125 - 43 * s45));
}

TEST(TachoWidgetTest, AtItsDefaultSizeTheDialRunsPastTheBottomEdge)
{
    TachoWidget dial;
    ASSERT_EQ(dial.size(), QSize(140, 140));
    QImage image(dial.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    dial.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The last row still crosses the dial on both sides (the centre lies at
    // y 125, the frame's radius is 60, the cut starts at y 166): the band
    // of the value 70 on the left, the bare ring on the right.
    int left = 0, right = 0;
    for (int x = 0; x < 40; ++x) {
        left += classify(image.pixel(x, 139)) == Seen::White;
        right += classify(image.pixel(139 - x, 139)) == Seen::Blue;
    }
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
}

TEST(TachoWidgetTest, TextsStandAboveAndBelowTheDial)
{
    TachoWidget dial;
    const QImage image = render(dial);
    // Text pixels in the title band (y 0 to 29), the value band (30 to 59)
    // and around the limits' baseline at 126 + 55; none between the dial's
    // top and the limits' texts in the left column.
    auto inked = [&](QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (classify(image.pixel(x, y)) != Seen::Background)
                    ++count;
        return count;
    };
    EXPECT_GT(inked(QRect(30, 0, 80, 30)), 20);
    EXPECT_GT(inked(QRect(20, 30, 100, 30)), 20);
    EXPECT_GT(inked(QRect(14, 168, 40, 14)), 10); // minimum at x 14
    EXPECT_GT(inked(QRect(84, 168, 56, 14)), 10); // maximum at x 84
    EXPECT_EQ(inked(QRect(0, 183, 140, 60)), 0);  // nothing below the baselines
    EXPECT_EQ(inked(QRect(0, 0, 20, 30)), 0);     // the title is centred
}

} // namespace
