// The start screen's progress pie: the ring, the inner pie and the needle
// layer with their sizes, positions, ranges and widths; the ring's colours
// at known angles for a few values and with separator marks; values
// outside 0 to 360; a record's value text; the needle shown and hidden at
// the current value. Pictures are judged by probes only.
#include <cmath>

#include <QDir>

#include <gtest/gtest.h>

#include "pieprogress.h"
#include "pieprogressfassade.h"
#include "progressdecorator.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

GenericValueRecord record(const char *value)
{
    return GenericValueRecord(str(value), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
}

// Filled with the blue gradient, the green one, or the grey shine.
bool blue(const QColor &c)
{
    return c.blue() > c.red() + 40 && c.green() > c.red() + 20;
}
bool green(const QColor &c)
{
    return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}
bool grey(const QColor &c)
{
    return std::abs(c.red() - c.blue()) < 16 && std::abs(c.red() - c.green()) < 16 && c.red() > 120;
}
bool dark(const QColor &c)
{
    return qGray(c.rgb()) < 90;
}

class PieProgressFassadeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(str(GUI_TEST_OUTPUT)); }

    void SetUp() override
    {
        host.resize(300, 300);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        pie = new PieProgressFassade(&host);
        host.show();
        settle();
    }

    QImage grab(const char *name)
    {
        settle();
        const QImage image = host.grab().toImage();
        EXPECT_TRUE(image.save(str(GUI_TEST_OUTPUT "/") + str(name)));
        return image;
    }

    // The ring's centre is (125, 125) in the facade (at the host's origin);
    // degrees clockwise from twelve o'clock.
    static QColor ring(const QImage &image, qreal r, qreal degrees)
    {
        const qreal a = qDegreesToRadians(degrees);
        return image.pixelColor(QPointF(125 + r * std::sin(a), 125 - r * std::cos(a)).toPoint());
    }

    QWidget host;
    PieProgressFassade *pie = nullptr;
};

TEST_F(PieProgressFassadeTest, AssemblesRingPieAndNeedle)
{
    CircleProgress *circle = pie->circle();
    NeedleProgressDecorator2 *needle = pie->needle();
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(needle, nullptr);
    EXPECT_EQ(circle->parentWidget(), pie);
    EXPECT_EQ(needle->parentWidget(), pie);
    EXPECT_EQ(circle->geometry(), QRect(20, 20, 210, 210));
    EXPECT_EQ(needle->geometry(), QRect(0, 0, 250, 250));
    // Shown as a child without layout, the facade takes its children's size.
    EXPECT_EQ(pie->geometry(), QRect(0, 0, 250, 250));
    EXPECT_TRUE(circle->isVisible());
    EXPECT_FALSE(needle->isVisible());

    for (QProgressBar *bar : {static_cast<QProgressBar *>(circle), static_cast<QProgressBar *>(needle),
                              static_cast<QProgressBar *>(pie->innerPie())}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 360);
    }
    EXPECT_EQ(circle->value(), 0);
    EXPECT_EQ(pie->value(), 0);
    EXPECT_EQ(circle->penWidth(), 1);
    EXPECT_EQ(circle->borderWidth(), 6);
    EXPECT_EQ(needle->lineWidth(), 2);
    EXPECT_EQ(circle->furtherBars(), QList<PieProgress *>{pie->innerPie()});
    EXPECT_EQ(pie->innerPie()->parent(), nullptr);
    EXPECT_EQ(circle->palette().color(QPalette::Active, QPalette::AlternateBase), QColor(0xf4, 0xf4, 0xf4));
    EXPECT_EQ(pie->innerPie()->palette().color(QPalette::Active, QPalette::AlternateBase), QColor(0x99, 0xb5, 0xc0));
}

TEST_F(PieProgressFassadeTest, RingFillsWithTheValue)
{
    QImage image = grab("pieprogressfassade_0.png");
    for (qreal a : {10.0, 100.0, 200.0, 300.0})
        EXPECT_TRUE(grey(ring(image, 60, a))) << a << " " << qPrintable(ring(image, 60, a).name());
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));

    pie->setValue(90);
    image = grab("pieprogressfassade_90.png");
    EXPECT_TRUE(blue(ring(image, 60, 45))) << qPrintable(ring(image, 60, 45).name());
    EXPECT_TRUE(grey(ring(image, 60, 135)));
    EXPECT_TRUE(grey(ring(image, 60, 300)));

    pie->setValue(360);
    image = grab("pieprogressfassade_360.png");
    for (qreal a : {10.0, 100.0, 200.0, 300.0})
        EXPECT_TRUE(blue(ring(image, 60, a))) << a;

    // Outside 0 to 360: nothing changes on ring or layer.
    for (int value : {361, -1}) {
        pie->setValue(value);
        EXPECT_EQ(pie->circle()->value(), 360);
        EXPECT_EQ(pie->value(), 360);
    }
}

TEST_F(PieProgressFassadeTest, SeparatorMarksAndTheReachedSector)
{
    pie->setValue(300);
    pie->setAltBorderList({120, 240});
    EXPECT_EQ(pie->circle()->altBorderList(), (QList<int>{120, 240}));
    const QImage image = grab("pieprogressfassade_marks.png");
    // Up to the last mark reached the sector is green, then blue to the
    // value, then the empty ring; the marks are light lines.
    EXPECT_TRUE(green(ring(image, 60, 60)));
    EXPECT_TRUE(green(ring(image, 60, 180)));
    EXPECT_TRUE(blue(ring(image, 60, 270)));
    EXPECT_TRUE(grey(ring(image, 60, 330)));
    for (qreal a : {120.0, 240.0}) {
        const QColor mark = ring(image, 60, a);
        EXPECT_TRUE(qGray(mark.rgb()) > 200 && !green(mark) && !blue(mark)) << a << " " << qPrintable(mark.name());
    }
}

TEST_F(PieProgressFassadeTest, RecordValues)
{
    pie->setValue(record("90"));
    EXPECT_EQ(pie->value(), 90);
    EXPECT_EQ(pie->circle()->value(), 90);
    pie->setValue(record("abc"));
    EXPECT_EQ(pie->value(), 0);
    EXPECT_EQ(pie->circle()->value(), 0);
    pie->setValue(record("400"));
    EXPECT_EQ(pie->value(), 0);
}

TEST_F(PieProgressFassadeTest, NeedleShownAtTheCurrentValue)
{
    pie->showNeedle();
    pie->hideNeedle();
    pie->setValue(90);
    QImage image = grab("pieprogressfassade_noneedle.png");
    // The pointer would lie just outside the rim at three o'clock.
    EXPECT_FALSE(dark(image.pixelColor(242, 126)));

    pie->showNeedle();
    EXPECT_TRUE(pie->needle()->isVisible());
    EXPECT_TRUE(pie->circle()->isVisible());
    image = grab("pieprogressfassade_needle.png");
    EXPECT_TRUE(dark(image.pixelColor(242, 126)));
    EXPECT_FALSE(dark(image.pixelColor(126, 6))) << "no pointer at twelve o'clock";
    // The ring is still drawn under the layer.
    EXPECT_TRUE(blue(ring(image, 60, 45)));
}

} // namespace
