// The x/y plotter: a graphics scene with two axes and their scale engines,
// an optional legend, and numbered layers that stack in the order added on
// a base area. Points sent to a layer are mapped through the engines and
// drawn into that layer's image at once; the scene repaints later.
#pragma once

#include <QGraphicsScene>
#include <QList>

class PlotArea;
class PlotterAxis;
class PlotterItem;
class PlotterLegend;
class ScaleEngine;

class XYPlotter : public QGraphicsScene {
    Q_OBJECT

public:
    explicit XYPlotter(QObject *parent = nullptr);
    ~XYPlotter() override;

    // Appends the layer (which passes to the plotter) on the base area and
    // returns its number.
    int addPlotItem(PlotArea *item);
    // The previous axes, engines and legend are deleted; the new ones pass
    // to the plotter.
    void setAxis(PlotterAxis *x, PlotterAxis *y);
    void setAxis(PlotterAxis *x, PlotterAxis *y, ScaleEngine *xs, ScaleEngine *ys);
    void setLegend(PlotterLegend *legend);
    void setXAxis(int begin, int end);
    void setYAxis(int begin, int end);
    // The size of every layer (not of the base area).
    void setPlotterArea(int width, int height);

    PlotterAxis *xAxis() const { return m_xAxis; }
    PlotterAxis *yAxis() const { return m_yAxis; }
    PlotterLegend *legend() const { return m_legend; }
    PlotArea *baseArea() const { return m_baseArea; }
    const QList<PlotterItem *> &layers() const { return m_layers; }
    ScaleEngine *xScale() const { return m_xScale; }
    ScaleEngine *yScale() const { return m_yScale; }

public slots:
    // Layer numbers outside 0..count - 1 are ignored; so is a point before
    // the axes are set.
    virtual void clearLayer(int layer);
    virtual void plot(int layer, int x, int y);

private:
    void initPlotter();
    PlotArea *layer(int number) const;

    PlotterAxis *m_xAxis = nullptr;
    PlotterAxis *m_yAxis = nullptr;
    PlotterLegend *m_legend = nullptr;
    PlotArea *m_baseArea = nullptr;
    QList<PlotterItem *> m_layers;
    ScaleEngine *m_xScale = nullptr;
    ScaleEngine *m_yScale = nullptr;
};
