// The instrument panel with its gauge as the network-performance screen
// sets it up (range, unit, normal and critical bounds as texts): the form,
// the conversion of texts into dial degrees, the frames, value arc and
// needle at known angles for a few values, the thresholds, a panel without
// instrument and a range without width; the tank for one value. Pictures
// are judged by probes only.
#include <cmath>

#include <QDir>
#include <QGraphicsView>
#include <QLabel>

#include <gtest/gtest.h>

#include "gaugeinstrument.h"
#include "instrumentwidget.h"
#include "screensetup.h"
#include "tankinstrument.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

bool whiteish(const QColor &c)
{
    return c.red() > 225 && c.green() > 225 && c.blue() > 225;
}
bool ringBlue(const QColor &c)
{
    return c.blue() > c.red() + 60 && c.red() < 140;
}
bool greenish(const QColor &c)
{
    return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}
bool reddish(const QColor &c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}
bool needleColoured(const QColor &c)
{
    return c.red() < 120 && c.blue() > c.red();
}
const QColor dialBackground(224, 240, 246);

class InstrumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(str(GUI_TEST_OUTPUT)); }

    // The data-rate gauge of the network-performance screen.
    void SetUp() override
    {
        gauge = new GaugeInstrument;
        panel.setName(str("Datenrate"));
        panel.setGraphicObject(gauge);
        panel.setLabelVisibility(true, true, Qt::Horizontal);
        panel.setValueRange(str("0"), str("10000"));
        panel.setMeasurementUnit(str("kB/s"));
        panel.setRangeNorm_LowValue(str("0"));
        panel.setRangeNorm_HightValue(str("1540.0"));
        panel.setRangeCrit_LowValue(str("5400.0"));
        panel.setRangeCrit_HightValue(str("10000.0"));
        panel.setValue(str("1000"));
        panel.show();
        settle();
    }

    QLabel *label(const char *name) { return panel.findChild<QLabel *>(str(name)); }

    QImage grab(const char *name)
    {
        settle();
        const QImage image = panel.grab().toImage();
        EXPECT_TRUE(image.save(str(GUI_TEST_OUTPUT "/") + str(name)));
        return image;
    }

    // The pixel at radius r around the dial's centre, phi degrees clockwise
    // from three o'clock.
    QColor dial(const QImage &image, qreal r, qreal phi)
    {
        const qreal a = qDegreesToRadians(phi);
        const QPointF scenePoint(60 + r * std::cos(a), 60 + r * std::sin(a));
        QGraphicsView *view = panel.graphicsView();
        const QPoint p = view->viewport()->mapTo(&panel, view->mapFromScene(scenePoint));
        return image.pixelColor(p);
    }

    // A dial value t lies 130 + t degrees clockwise from three o'clock.
    QColor onArc(const QImage &image, qreal t) { return dial(image, 53, 130 + t); }

    InstrumentWidget panel;
    GaugeInstrument *gauge = nullptr;
};

TEST_F(InstrumentTest, FormHasItsLabelsAndSets)
{
    EXPECT_EQ(panel.size(), QSize(141, 198));
    EXPECT_EQ(panel.objectName(), str("Widget"));
    EXPECT_EQ(panel.graphicsView()->objectName(), str("graphicsView"));
    EXPECT_EQ(panel.graphicsView()->geometry(), QRect(0, 47, 141, 151));
    EXPECT_EQ(panel.getGraphicObject(), gauge);

    struct Row {
        const char *name;
        QRect geometry;
        const char *text;
        bool horizontal; // shown in the horizontal set
    };
    const Row rows[] = {
        {"label_name", {0, 0, 141, 21}, "Datenrate", true},
        {"label_wert", {40, 30, 31, 21}, "1000", true},
        {"label_wert_von", {0, 167, 31, 21}, "0", true},
        {"label_wert_bis", {70, 167, 41, 21}, "10000", true},
        {"label_wert_einh", {72, 30, 31, 21}, "kB/s", true},
        {"label_wert_alt_von", {40, 167, 31, 21}, "0", false},
        {"label_wert_alt_bis", {40, 70, 41, 21}, "10000", false},
        {"label_alt_wert_bis_einh", {82, 70, 31, 21}, "kB/s", false},
        {"label_wert_von_einh", {33, 167, 31, 21}, "kB/s", true},
        {"label_alt_wert_von_einh", {73, 167, 31, 21}, "kB/s", false},
        {"label_wert_bis_einh", {113, 170, 31, 16}, "kB/s", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QLabel *l = label(row.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->geometry(), row.geometry);
        EXPECT_EQ(l->text(), str(row.text));
        EXPECT_EQ(l->isVisible(), row.horizontal);
    }

    // The vertical set instead, and no value label.
    panel.setLabelVisibility(false, true, Qt::Vertical);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const bool value = QByteArray(row.name).startsWith("label_wert_einh") || QByteArray(row.name) == "label_wert";
        const bool shown = QByteArray(row.name) == "label_name" || (!value && !row.horizontal);
        EXPECT_EQ(label(row.name)->isVisible(), shown);
    }

    // An empty minimum: no minimum text nor its units; the maximum's stay.
    panel.setValueRange(QString(), str("50"));
    EXPECT_EQ(panel.minimum(), 0.0f);
    EXPECT_EQ(panel.maximum(), 50.0f);
    EXPECT_EQ(label("label_wert_von")->text(), QString());
    EXPECT_EQ(label("label_wert_von_einh")->text(), QString());
    EXPECT_EQ(label("label_alt_wert_von_einh")->text(), QString());
    EXPECT_EQ(label("label_wert_bis_einh")->text(), str("kB/s"));
}

TEST_F(InstrumentTest, TextsBecomeDialDegrees)
{
    EXPECT_FLOAT_EQ(panel.scale(), 0.026f);
    // Normal range up to 40.04, truncated; critical from 140 to 260.
    EXPECT_EQ(gauge->normalFrame()->low, 0);
    EXPECT_EQ(gauge->normalFrame()->high, 40);
    EXPECT_TRUE(gauge->normalFrame()->isVisible());
    EXPECT_EQ(gauge->criticalFrame()->low, 140);
    EXPECT_EQ(gauge->criticalFrame()->high, 260);
    EXPECT_TRUE(gauge->criticalFrame()->isVisible());
    // No warning range was given: its frame stays hidden.
    EXPECT_FALSE(gauge->warningFrame()->isVisible());
    // 1000 is 26 degrees: the needle turns to 26 - 230.
    EXPECT_EQ(gauge->valueArc()->value, 26);
    EXPECT_EQ(gauge->needle()->angle, -204);
    // With the default thresholds the arc stays white.
    EXPECT_EQ(gauge->valueArc()->color, QColor(Qt::white));

    grab("gauge_frames.png");
    // The frames' spans are computed when drawn.
    EXPECT_EQ(gauge->normalFrame()->span, 65);
    EXPECT_EQ(gauge->criticalFrame()->span, 152);

    // Single precision: 2.6 x 90 is 233.99998.
    panel.setValueRange(str("0"), str("100"));
    panel.setRangeCrit_LowValue(str("90.0"));
    EXPECT_EQ(gauge->criticalFrame()->low, 233);

    // A warning bound alone reaches the dial only at the next reset.
    panel.setRangeWarn_LowValue(str("10"));
    panel.setRangeWarn_HightValue(str("20"));
    EXPECT_FALSE(gauge->warningFrame()->isVisible());
    panel.setRangeNorm_LowValue(str("0"));
    EXPECT_TRUE(gauge->warningFrame()->isVisible());
    EXPECT_EQ(gauge->warningFrame()->low, 26);
    EXPECT_EQ(gauge->warningFrame()->high, 52);

    // A range with both bounds 0 keeps its frame hidden; texts that are no
    // numbers count as 0.
    panel.setRangeCrit_LowValue(str("0"));
    panel.setRangeCrit_HightValue(str("none"));
    EXPECT_FALSE(gauge->criticalFrame()->isVisible());
    panel.setValue(str("abc"));
    EXPECT_EQ(label("label_wert")->text(), str("abc"));
    EXPECT_EQ(gauge->needle()->angle, -230);

    // A value text with markup is shown as plain text.
    panel.setValue(str("<img src=\"/etc/passwd\">"));
    EXPECT_EQ(label("label_wert")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label("label_wert")->text(), str("<img src=\"/etc/passwd\">"));
}

TEST_F(InstrumentTest, DialShowsFramesArcAndNeedle)
{
    struct Case {
        const char *value;
        int degrees;
    };
    for (const Case &c : {Case{"0", 0}, Case{"1000", 26}, Case{"5000", 130}, Case{"10000", 260}}) {
        SCOPED_TRACE(c.value);
        panel.setValue(str(c.value));
        const QImage image = grab((std::string("gauge_") + c.value + ".png").c_str());
        // The arc is lit up to the value and the ring blue beyond it (off
        // the end marks of the scale at the bottom).
        for (int t : {15, 60, 120, 200, 245}) {
            SCOPED_TRACE(t);
            if (t < c.degrees - 3) {
                EXPECT_TRUE(whiteish(onArc(image, t))) << qPrintable(onArc(image, t).name());
            } else if (t > c.degrees + 3) {
                EXPECT_TRUE(ringBlue(onArc(image, t))) << qPrintable(onArc(image, t).name());
            }
        }
        // The needle points at the value from the centre.
        const qreal phi = 130 + c.degrees;
        EXPECT_TRUE(needleColoured(dial(image, 3, phi)));
        EXPECT_EQ(dial(image, 9, phi + 90), dialBackground);
        EXPECT_EQ(dial(image, 9, phi - 90), dialBackground);
        // The normal band from the bottom line up to 177 degrees, the
        // critical band from 277 degrees round to the bottom line.
        EXPECT_TRUE(greenish(dial(image, 45, 150)));
        EXPECT_TRUE(greenish(dial(image, 61.5, 150)));
        EXPECT_TRUE(reddish(dial(image, 45, 350)));
        EXPECT_TRUE(reddish(dial(image, 61.5, 30)));
        EXPECT_EQ(dial(image, 45, 230), dialBackground);
    }
}

TEST_F(InstrumentTest, ThresholdsColourTheArcFromTheNextValue)
{
    // The shown value (26 degrees) lies above both new thresholds, yet the
    // arc stays white on screen until the next value arrives.
    gauge->setThreshold_Warn(10, Qt::yellow);
    gauge->setThreshold_Crit(20, Qt::red);
    EXPECT_EQ(gauge->warningThreshold(), 10.0f);
    EXPECT_EQ(gauge->criticalColor(), QColor(Qt::red));
    EXPECT_EQ(gauge->valueArc()->color, QColor(Qt::white));
    EXPECT_TRUE(whiteish(onArc(grab("gauge_threshold_set.png"), 13)));
    panel.setValue(str("1000"));
    EXPECT_TRUE(reddish(onArc(grab("gauge_threshold_value.png"), 13)));

    gauge->setThreshold_Warn(50, Qt::yellow);
    gauge->setThreshold_Crit(100, Qt::red);

    struct Case {
        const char *value;
        QColor colour;
    };
    for (const Case &c :
         {Case{"1000", Qt::white}, Case{"2000", Qt::yellow}, Case{"3846", Qt::yellow}, Case{"3847", Qt::red}}) {
        SCOPED_TRACE(c.value);
        panel.setValue(str(c.value));
        EXPECT_EQ(gauge->valueArc()->color, c.colour);
    }
    const QImage image = grab("gauge_critical.png");
    EXPECT_TRUE(reddish(onArc(image, 50)));

    // Through the panel the threshold is scaled without the minimum.
    panel.setValueRange(str("100"), str("200"));
    panel.setThreshold_Crit(50, Qt::red);
    EXPECT_FLOAT_EQ(gauge->criticalThreshold(), 130.0f);
}

TEST(InstrumentPanelTest, WithoutInstrumentOrRangeWidthNothingBreaks)
{
    // No instrument yet: the panel keeps its labels and bounds.
    InstrumentWidget panel;
    panel.setValueRange(str("0"), str("10000"));
    panel.setRangeNorm_LowValue(str("0"));
    panel.setRangeNorm_HightValue(str("1540.0"));
    panel.setThreshold_Warn(10, Qt::yellow);
    panel.setValue(str("1000"));
    EXPECT_EQ(panel.findChild<QLabel *>(str("label_wert"))->text(), str("1000"));
    EXPECT_EQ(panel.getGraphicObject(), nullptr);

    // Given one later, it gets everything at the next reset.
    auto *gauge = new GaugeInstrument;
    panel.setGraphicObject(gauge);
    panel.setRangeCrit_LowValue(str("0"));
    EXPECT_EQ(gauge->normalFrame()->high, 40);
    EXPECT_EQ(gauge->valueArc()->value, 26);

    // A range without width has the scale 0: every value at the start.
    panel.setValueRange(str("500"), str("500"));
    EXPECT_EQ(panel.scale(), 0.0f);
    panel.setValue(str("700"));
    EXPECT_EQ(gauge->needle()->angle, -230);
    EXPECT_FALSE(gauge->normalFrame()->isVisible());

    // Values far off the dial stop at its limit.
    panel.setValueRange(str("0"), str("100"));
    panel.setValue(str("1e30"));
    EXPECT_EQ(gauge->valueArc()->value, 16777216);
    panel.setValue(str("-1e30"));
    EXPECT_EQ(gauge->valueArc()->value, -16777216);
    panel.show();
    settle();
    EXPECT_FALSE(panel.grab().isNull());

    // A new instrument replaces the old one with its scene.
    auto *second = new GaugeInstrument;
    panel.setGraphicObject(second);
    EXPECT_EQ(panel.getGraphicObject(), second);
    EXPECT_EQ(panel.scene()->items().count(second), 1);
}

TEST(TankTest, FillsToTheValue)
{
    QDir().mkpath(str(GUI_TEST_OUTPUT));
    InstrumentWidget panel;
    auto *tank = new TankInstrument;
    panel.setGraphicObject(tank);
    panel.setValueRange(str("0"), str("100"));
    panel.setRangeNorm_LowValue(str("0"));
    panel.setRangeNorm_HightValue(str("20"));
    panel.setValue(str("50"));
    panel.show();
    settle();
    // 50 of 100 is 130 dial degrees, a level of 43.3 %: the white fill
    // reaches up to y 53 of the 100-pixel bar.
    EXPECT_FLOAT_EQ(tank->fillDisplay()->level, 130.0f / 3);
    EXPECT_EQ(tank->normalFrame()->high, 52);
    EXPECT_TRUE(tank->normalFrame()->isVisible());
    EXPECT_FALSE(tank->criticalFrame()->isVisible());
    const QImage image = panel.grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/tank_50.png")));
    QGraphicsView *view = panel.graphicsView();
    auto pixel = [&](qreal x, qreal y) {
        return image.pixelColor(view->viewport()->mapTo(&panel, view->mapFromScene(QPointF(x, y))));
    };
    EXPECT_TRUE(whiteish(pixel(34, 80)));
    EXPECT_TRUE(whiteish(pixel(34, 60)));
    EXPECT_TRUE(ringBlue(pixel(34, 20)));
    EXPECT_TRUE(ringBlue(pixel(1.5, 80))) << "the bar's edge beside the fill";
    // The normal frame, 2 pixels wide, beside the bar up to 52 pixels
    // above its bottom.
    EXPECT_TRUE(greenish(pixel(-2, 70)));
    EXPECT_FALSE(greenish(pixel(-2, 30)));
}

} // namespace
