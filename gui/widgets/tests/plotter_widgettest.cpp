// The x/y plotter: the scale engine's mapping, curves that start, join and
// break at (0, 0), the hatched reference bar, layer numbers that are
// ignored, points before the axes, replacing axes and legend; and an
// oscilloscope-like plot (white background, hatching, three curves, both
// axes with ticks and upright labels, a legend) judged by pixel probes.
#include <climits>
#include <cmath>
#include <vector>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "oscilloscopeplot.h"
#include "plotteritems.h"
#include "plotterwidget.h"
#include "screensetup.h"
#include "xyplotter.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Pixels of the layer image that are not transparent.
int inked(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}

bool inkedNear(const QImage &image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.rect().contains(x + dx, y + dy) && qAlpha(image.pixel(x + dx, y + dy)) != 0)
                return true;
    return false;
}

TEST(ScaleEngineTest, MapsLinearlyFromTheAxisOrigin)
{
    PlotterAxis axis(Qt::Horizontal, 0, 400, QPen(), QBrush());
    LinearScaleEngine engine(0, 100);
    struct Case {
        int value;
        int mapped;
    };
    for (const Case &c : {Case{50, 200}, Case{33, 132}, Case{-1, -4}, Case{0, 0}, Case{100, 400}, Case{101, 404}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(engine.mapToAxis(&axis, c.value), c.mapped);
    }
    // The axis begin counts for the length only.
    PlotterAxis shifted(Qt::Horizontal, 100, 500, QPen(), QBrush());
    EXPECT_EQ(engine.mapToAxis(&shifted, 50), 200);
    // A range without width maps everything far outside.
    engine.setRange(7, 7);
    for (int value : {0, 7, -100})
        EXPECT_EQ(engine.mapToAxis(&axis, value), INT_MAX);
    // Products beyond int neither overflow nor wrap.
    LinearScaleEngine wide(0, 1);
    EXPECT_EQ(wide.mapToAxis(&axis, INT_MAX), INT_MAX);
    EXPECT_EQ(wide.mapToAxis(&axis, INT_MIN), INT_MIN);
    LinearScaleEngine large(-2000000000, 2000000000);
    EXPECT_EQ(large.mapToAxis(&axis, 0), 200);
}

TEST(PlotCurveTest, StartsJoinsAndBreaksAtTheOrigin)
{
    PlotCurve curve(QSize(100, 100));
    curve.setPen(QPen(QBrush(Qt::blue), 1));
    // The first point only starts the line.
    curve.plot(10, 10);
    EXPECT_EQ(inked(curve.image()), 0);
    curve.plot(50, 10);
    EXPECT_TRUE(inkedNear(curve.image(), 30, 10));
    const int oneSegment = inked(curve.image());

    // Through (0, 0): the segment to it is drawn, the next point starts anew.
    curve.plot(0, 0);
    const int toOrigin = inked(curve.image());
    EXPECT_GT(toOrigin, oneSegment);
    curve.plot(90, 90);
    EXPECT_EQ(inked(curve.image()), toOrigin);
    EXPECT_FALSE(inkedNear(curve.image(), 45, 45));
    curve.plot(90, 50);
    EXPECT_TRUE(inkedNear(curve.image(), 90, 70));

    // Clearing empties the image and starts again.
    curve.clear();
    EXPECT_EQ(inked(curve.image()), 0);
    EXPECT_EQ(curve.lastPoint(), QPoint(0, 0));
    curve.plot(20, 20);
    EXPECT_EQ(inked(curve.image()), 0);

    // Points mapped far outside: the segment towards them leaves the image,
    // one between them draws nothing in it.
    curve.clear();
    curve.plot(20, 20);
    curve.plot(INT_MAX, INT_MAX);
    EXPECT_TRUE(inkedNear(curve.image(), 50, 50));
    const int towards = inked(curve.image());
    curve.plot(INT_MAX, 5);
    EXPECT_EQ(inked(curve.image()), towards);
}

// A whole line drawn with one painter is the same image, pixel for pixel,
// as each segment drawn with a painter of its own; a pen changed between
// points and a look at the image halfway take effect as before.
TEST(PlotCurveTest, OnePainterPerLineDrawsAsOnePerSegment)
{
    const QSize size(300, 120);
    std::vector<QPoint> points;
    for (int x = 1; x < 300; x += 2)
        points.emplace_back(x, 60 + int(50 * std::sin(x * 0.07)) + (x % 7) - 3);
    const QPen thin(QBrush(QColor(117, 209, 255)), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen red(QBrush(Qt::red), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(0);
    for (size_t i = 1; i < points.size(); ++i) {
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setPen(i < points.size() / 2 ? thin : red);
        painter.drawLine(points[i - 1], points[i]);
    }

    PlotCurve curve(size);
    curve.setPen(thin);
    QImage halfway;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == points.size() / 2) {
            halfway = curve.image().copy();
            curve.setPen(red);
        }
        curve.plot(points[i].x(), points[i].y());
    }
    EXPECT_TRUE(curve.image() == expected);
    EXPECT_GT(inked(halfway), 0);
    EXPECT_LT(inked(halfway), inked(curve.image()));
    curve.clear();
    EXPECT_EQ(inked(curve.image()), 0);
}

TEST(PlotReferenceBarTest, HatchesUpToTheValueWithGaps)
{
    PlotReferenceBar bar(QSize(500, 300));
    bar.setPen(QPen(QBrush(Qt::black), 1));
    bar.gap = 3;
    bar.barWidth = 3;
    bar.plot(400, 250);
    const QImage &image = bar.image();
    for (int y = 0; y < 260; ++y) {
        SCOPED_TRACE(y);
        const bool line = y >= 2 && y <= 250 && (y - 2) % 4 == 0;
        EXPECT_EQ(qAlpha(image.pixel(0, y)) != 0, line);
        EXPECT_EQ(qAlpha(image.pixel(398, y)) != 0, line);
        EXPECT_EQ(qAlpha(image.pixel(401, y)), 0);
    }
    EXPECT_EQ(bar.pen().capStyle(), Qt::FlatCap);

    // The next stretch starts at x 402.
    bar.plot(480, 6);
    EXPECT_EQ(qAlpha(bar.image().pixel(400, 2)), 0);
    EXPECT_NE(qAlpha(bar.image().pixel(402, 2)), 0);
    EXPECT_NE(qAlpha(bar.image().pixel(478, 6)), 0);
    EXPECT_EQ(qAlpha(bar.image().pixel(402, 10)), 0);

    // Clearing keeps the hatching; a value far outside ends at the image
    // top without hanging, also with a zero step.
    bar.clear();
    EXPECT_GT(inked(bar.image()), 0);
    PlotReferenceBar flat(QSize(50, 40));
    flat.setPen(QPen(QBrush(Qt::black), 0));
    flat.gap = 0;
    flat.plot(INT_MAX, INT_MAX);
    EXPECT_NE(qAlpha(flat.image().pixel(10, 39)), 0);

    // A value below the first line draws nothing.
    PlotReferenceBar low(QSize(50, 40));
    low.setPen(QPen(QBrush(Qt::black), 1));
    low.plot(30, 1);
    EXPECT_EQ(inked(low.image()), 0);
}

class PlotterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(str(GUI_TEST_OUTPUT)); }
};

TEST_F(PlotterTest, LayersAxesAndLegendPassToThePlotter)
{
    XYPlotter plotter;
    ASSERT_NE(plotter.baseArea(), nullptr);
    EXPECT_EQ(plotter.baseArea()->boundingRect(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(plotter.baseArea()->pen().style(), Qt::NoPen);
    EXPECT_EQ(plotter.xAxis(), nullptr);

    auto *area = new PlotArea(QSize(200, 100));
    auto *curve = new PlotCurve(QSize(200, 100));
    auto *bar = new PlotReferenceBar(QSize(200, 100));
    EXPECT_EQ(plotter.addPlotItem(area), 0);
    EXPECT_EQ(plotter.addPlotItem(curve), 1);
    EXPECT_EQ(plotter.addPlotItem(bar), 2);
    EXPECT_EQ(curve->parentItem(), plotter.baseArea());
    EXPECT_EQ(curve->scene(), &plotter);

    // Before the axes are set nothing is plotted.
    plotter.plot(1, 10, 10);
    plotter.plot(1, 50, 50);
    EXPECT_EQ(inked(curve->image()), 0);

    auto *x = new PlotterAxis(Qt::Horizontal, 0, 200, QPen(Qt::black), QBrush(Qt::black));
    auto *y = new PlotterAxis(Qt::Vertical, 0, 100, QPen(Qt::black), QBrush(Qt::black));
    plotter.setAxis(x, y);
    EXPECT_EQ(plotter.xAxis(), x);
    EXPECT_EQ(x->scene(), &plotter);
    // The default engines run over 0..100.
    plotter.plot(1, 10, 10);
    plotter.plot(1, 50, 50);
    EXPECT_TRUE(inkedNear(curve->image(), 60, 30));

    // Layer numbers beyond the layers are ignored.
    const QImage kept = curve->image();
    for (int layer : {3, 5, -1}) {
        plotter.plot(layer, 90, 90);
        plotter.clearLayer(layer);
    }
    EXPECT_EQ(curve->image(), kept);
    // Clearing a reference bar or a plain area changes nothing.
    plotter.plot(2, 100, 50);
    const QImage hatched = bar->image();
    plotter.clearLayer(2);
    plotter.clearLayer(0);
    EXPECT_EQ(bar->image(), hatched);
    plotter.clearLayer(1);
    EXPECT_EQ(inked(curve->image()), 0);

    // Engines, axes and legend replaced: the old ones go (the sanitizer
    // watches), the new ones are kept.
    auto *xs = new LinearScaleEngine(0, 10);
    auto *ys = new LinearScaleEngine(0, 10);
    plotter.setAxis(new PlotterAxis(Qt::Horizontal), new PlotterAxis(Qt::Vertical), xs, ys);
    EXPECT_EQ(plotter.xScale(), xs);
    EXPECT_EQ(plotter.items().count(x), 0);
    plotter.setLegend(new PlotterLegend(QRect(0, 110, 100, 10), {}, 2, 2));
    auto *legend = new PlotterLegend(QRect(0, 110, 100, 10), {}, 2, 2);
    plotter.setLegend(legend);
    EXPECT_EQ(plotter.legend(), legend);
    // The base area with its layers stacks below the legend.
    const QList<QGraphicsItem *> bottomFirst = plotter.items(Qt::AscendingOrder);
    EXPECT_LT(bottomFirst.indexOf(plotter.baseArea()), bottomFirst.indexOf(legend));

    // Sizes: every layer, not the base area; axis ends.
    plotter.setPlotterArea(300, 150);
    EXPECT_EQ(curve->boundingRect(), QRectF(0, 0, 300, 150));
    EXPECT_EQ(plotter.baseArea()->boundingRect(), QRectF(0, 0, 100, 100));
    plotter.setXAxis(5, 250);
    EXPECT_EQ(plotter.xAxis()->begin(), 5);
    EXPECT_EQ(plotter.xAxis()->end(), 250);
}

TEST_F(PlotterTest, AxisExtentFollowsTicksAndTitle)
{
    PlotterAxis axis(Qt::Horizontal, 0, 400, QPen(Qt::black), QBrush(Qt::black));
    EXPECT_EQ(axis.boundingRect(), QRectF(0, -1, 400, 1));
    EXPECT_EQ(axis.needle()->pos(), QPointF(400, -3));
    AxisTick tick;
    tick.length = 8;
    tick.textAcross = -20;
    tick.text2Across = 1;
    axis.setTicks({tick});
    EXPECT_EQ(axis.pos(), QPointF(0, 0));
    EXPECT_EQ(axis.boundingRect(), QRectF(0, -21, 400, 21));
    // A label beyond the plot side moves the axis to the union's corner.
    tick.text2Across = 3;
    axis.setTicks({tick});
    EXPECT_EQ(axis.pos(), QPointF(0, -2));
    EXPECT_EQ(axis.boundingRect(), QRectF(0, -23, 400, 23));

    QFont font(str("DejaVu Sans"));
    font.setPixelSize(10);
    axis.setFont(font);
    axis.setText(str("t"));
    axis.setTextPosition(4, 12);
    const int titleWidth = QFontMetrics(font).boundingRect(str("t")).width();
    EXPECT_EQ(axis.boundingRect().width(), 400 + 7 + 4 + titleWidth + 2);

    PlotterAxis vertical(Qt::Vertical);
    EXPECT_EQ(vertical.transform().map(QPointF(30, 5)), QPointF(5, 30));
}

// Ink of an upright "L" in the rectangle of the picture: a full left
// stroke, a full bottom stroke, little at the top right.
void expectUprightL(const QImage &image, const QRect &area, const char *what)
{
    SCOPED_TRACE(what);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                box |= QRect(x, y, 1, 1);
    ASSERT_GE(box.height(), 5) << "no label found";
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 110; };
    int bottom = 0, top = 0, left = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
        bottom += dark(x, box.bottom());
        top += dark(x, box.top());
    }
    for (int y = box.top(); y <= box.bottom(); ++y)
        left += dark(box.left(), y);
    EXPECT_GE(bottom, box.width() * 6 / 10);
    EXPECT_LE(top, box.width() * 4 / 10 + 1);
    EXPECT_GE(left, box.height() * 8 / 10);
}

TEST_F(PlotterTest, OscilloscopePlotShowsItsLayersAxesAndLegend)
{
    OscilloscopePlot plot;
    // One tick labelled "L" on each axis, to see which way labels read.
    QFont font(str("DejaVu Sans"));
    font.setPixelSize(12);
    QList<AxisTick> xTicks = plot.xAxis->ticks();
    xTicks.append(OscilloscopePlot::tick(300, str("L"), -3, -22, font));
    plot.xAxis->setTicks(xTicks);
    QList<AxisTick> yTicks = plot.yAxis->ticks();
    yTicks.append(OscilloscopePlot::tick(175, str("L"), -4, -30, font));
    plot.yAxis->setTicks(yTicks);

    // A ramp from 100 to 900 over 201 samples; minimum 200, maximum 800.
    QList<int> line;
    for (int i = 0; i <= 200; ++i)
        line.append(100 + 4 * i);
    plot.showLine(line, 200, 800);
    plot.widget.show();
    settle();
    const QImage image = plot.widget.grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/plotter_oscilloscope.png")));

    // Screen pixel of the plot point (x, y).
    auto screen = [&](qreal x, qreal y) {
        return plot.widget.viewport()->mapTo(&plot.widget, plot.widget.mapFromScene(QPointF(x, y)));
    };
    auto colourNear = [&](qreal x, qreal y, auto test) {
        const QPoint p = screen(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test(image.pixelColor(p + QPoint(dx, dy))))
                    return true;
        return false;
    };
    auto isBlack = [](const QColor &c) { return qGray(c.rgb()) < 60; };

    // Hatching every 4 pixels over the white background, in a column
    // away from the curves.
    QList<int> hatchRows;
    const QPoint top = screen(30.5, 150.5);
    for (int y = top.y(); y < top.y() + 60; ++y) {
        const QColor c = image.pixelColor(top.x(), y);
        if (c == OscilloscopePlot::hatchColour)
            hatchRows.append(y);
        else
            EXPECT_EQ(c, QColor(Qt::white)) << "row " << y;
    }
    ASSERT_GE(hatchRows.size(), 14);
    for (int i = 1; i < hatchRows.size(); ++i)
        EXPECT_EQ(hatchRows[i] - hatchRows[i - 1], 4);

    // The ramp: sample i at x 2i, y (100 + 4i) / 5; minimum and maximum
    // across the plot.
    for (int i : {10, 60, 150, 190}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(
            colourNear(2 * i, (100 + 4 * i) / 5.0, [](const QColor &c) { return c.blue() > 200 && c.red() < 140; }));
    }
    for (qreal x : {20.0, 200.0, 380.0}) {
        EXPECT_TRUE(colourNear(x, 40, [](const QColor &c) { return c.green() > c.red() + 60; }));
        EXPECT_TRUE(colourNear(x, 160, [](const QColor &c) { return c.red() > c.green() + 60; }));
    }

    // Axes: lines, arrows along +x and up, ticks below and to the left.
    EXPECT_TRUE(colourNear(200, -0.5, isBlack));
    EXPECT_TRUE(colourNear(-0.5, 100, isBlack));
    EXPECT_TRUE(isBlack(image.pixelColor(screen(403, 0))));
    EXPECT_TRUE(isBlack(image.pixelColor(screen(0, 203))));
    EXPECT_TRUE(colourNear(160, -5, isBlack)) << "x tick below the axis";
    EXPECT_FALSE(colourNear(160, 6, isBlack)) << "no x tick above the axis";
    EXPECT_TRUE(colourNear(-5, 100, isBlack)) << "y tick left of the axis";
    EXPECT_FALSE(colourNear(6, 100, isBlack)) << "no y tick right of the axis";

    // The labels read upright: baseline start at (300 - 3, -22) and at
    // (-30, 175 - 4).
    const QPoint xLabel = screen(297, -22);
    expectUprightL(image, QRect(xLabel.x() - 2, xLabel.y() - 12, 14, 14), "x axis label");
    const QPoint yLabel = screen(-30, 171);
    expectUprightL(image, QRect(yLabel.x() - 2, yLabel.y() - 12, 14, 14), "y axis label");

    // The legend: each item's curve symbol in its colour, its text beside.
    PlotterLegend *legend = plot.legend;
    auto legendPixel = [&](qreal x, qreal y) {
        const QPointF scenePoint = legend->mapToScene(QPointF(x, y));
        return screen(scenePoint.x(), scenePoint.y());
    };
    bool symbol = false;
    for (qreal y : {12.5, 13.5, 14.5})
        symbol |= image.pixelColor(legendPixel(10, y)) == OscilloscopePlot::sampleColour;
    EXPECT_TRUE(symbol) << "signal symbol";
    int textInk = 0;
    for (int x = 24; x < 56; ++x)
        for (int y = 5; y < 16; ++y)
            textInk += qGray(image.pixel(legendPixel(x + 0.5, y + 0.5))) < 110;
    EXPECT_GT(textInk, 10) << "signal text";
}

TEST_F(PlotterTest, NewRangeMapsOnlyLaterPoints)
{
    OscilloscopePlot plot;
    plot.widget.plot(plot.samples, 0, 500);
    plot.widget.plot(plot.samples, 50, 500);
    const QImage &image = plot.curves[0]->image();
    EXPECT_TRUE(inkedNear(image, 100, 100));
    plot.yEngine->setRange(0, 500);
    plot.widget.plot(plot.samples, 100, 500);
    // The first segment keeps its pixels; the new one climbs to y 200.
    EXPECT_TRUE(inkedNear(image, 100, 100));
    EXPECT_TRUE(inkedNear(image, 300, 150));

    // The widget forwards clearing as well.
    QSignalSpy changed(plot.widget.plotter(), &QGraphicsScene::changed);
    plot.widget.clearLayer(plot.samples);
    EXPECT_EQ(inked(image), 0);
    EXPECT_TRUE(changed.wait(1000));
}

} // namespace
