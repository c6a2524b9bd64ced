// A plot set up as the oscilloscope of the scan screens sets up its
// plotter: white background, a hatched reference bar over the whole area,
// three curves (samples, minimum, maximum), both axes from 0 to the plot's
// width and height with ticks and number labels, x over 0..100 and y over
// 0..1000, and a legend above the plot. Shared by the plotter test and the
// plot benchmark.
#pragma once

#include <QFont>
#include <QList>
#include <QSize>

#include "plotteritems.h"
#include "plotterwidget.h"

struct OscilloscopePlot {
    explicit OscilloscopePlot(QSize size = QSize(400, 200), int yMax = 1000)
    {
        XYPlotter *plotter = widget.plotter();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        const QPen black(QBrush(Qt::black), 1);

        xAxis = new PlotterAxis(Qt::Horizontal, 0, size.width(), black, QBrush(Qt::black));
        yAxis = new PlotterAxis(Qt::Vertical, 0, size.height(), black, QBrush(Qt::black));
        QList<AxisTick> xTicks;
        for (int value = 0; value <= 100; value += 20)
            xTicks.append(tick(value * size.width() / 100, QString::number(value), -5, -20, font));
        xAxis->setTicks(xTicks);
        QList<AxisTick> yTicks;
        for (int value = 0; value <= yMax; value += yMax / 4)
            yTicks.append(tick(value * size.height() / yMax, QString::number(value), -4, -35, font));
        yAxis->setTicks(yTicks);
        xEngine = new LinearScaleEngine(0, 100);
        yEngine = new LinearScaleEngine(0, yMax);
        plotter->setAxis(xAxis, yAxis, xEngine, yEngine);

        auto *white = new PlotArea(size);
        white->setBrush(QBrush(Qt::white));
        white->setPen(QPen(Qt::NoPen));
        background = plotter->addPlotItem(white);

        auto *bar = new PlotReferenceBar(size);
        bar->setPen(QPen(QBrush(hatchColour), 1));
        bar->gap = 3;
        bar->barWidth = 3;
        reference = plotter->addPlotItem(bar);
        plotter->plot(reference, 100, yMax);

        QList<LegendItem> legendItems;
        const char *names[] = {"Signal", "Min", "Max"};
        const QColor colours[] = {sampleColour, minimumColour, maximumColour};
        int *numbers[] = {&samples, &minimum, &maximum};
        for (int i = 0; i < 3; ++i) {
            curves[i] = new PlotCurve(size);
            curves[i]->setPen(QPen(QBrush(colours[i]), 1));
            *numbers[i] = plotter->addPlotItem(curves[i]);
            LegendItem item(curves[i], QSize(20, 12), QString::fromLatin1(names[i]), Qt::black, curves[i]->pen(),
                            QBrush(Qt::white));
            item.font = font;
            legendItems.append(item);
        }
        legend = new PlotterLegend(QRect(0, size.height() + 12, size.width(), 16), legendItems, 10, 4);
        plotter->setLegend(legend);

        widget.resize(size.width() + 60, size.height() + 70);
    }

    static AxisTick tick(int position, const QString &text, int along, int across, const QFont &font)
    {
        AxisTick t;
        t.position = position;
        t.width = 1;
        t.length = 8;
        t.text = text;
        t.textAlong = along;
        t.textAcross = across;
        t.font = font;
        t.color = Qt::black;
        return t;
    }

    // One preview line: the three curves cleared, sample i of n at
    // x = i * 100 / (n - 1), minimum and maximum as lines from 0 to 100.
    void showLine(const QList<int> &line, int low, int high)
    {
        widget.clearLayer(samples);
        widget.clearLayer(minimum);
        widget.clearLayer(maximum);
        const int n = int(line.size());
        for (int i = 0; i < n; ++i)
            widget.plot(samples, n > 1 ? i * 100 / (n - 1) : 0, line[i]);
        widget.plot(minimum, 0, low);
        widget.plot(minimum, 100, low);
        widget.plot(maximum, 0, high);
        widget.plot(maximum, 100, high);
    }

    static inline const QColor hatchColour = QColor(170, 170, 170);
    static inline const QColor sampleColour = QColor(0, 0, 255);
    static inline const QColor minimumColour = QColor(0, 160, 0);
    static inline const QColor maximumColour = QColor(255, 0, 0);

    PlotterWidget widget;
    PlotterAxis *xAxis = nullptr;
    PlotterAxis *yAxis = nullptr;
    LinearScaleEngine *xEngine = nullptr;
    LinearScaleEngine *yEngine = nullptr;
    PlotterLegend *legend = nullptr;
    PlotCurve *curves[3] = {};
    int background = -1;
    int reference = -1;
    int samples = -1;
    int minimum = -1;
    int maximum = -1;
};
