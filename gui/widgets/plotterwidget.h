// The view of an x/y plotter, with y mirrored so that plot y points up; it
// owns its plotter scene.
#pragma once

#include <QGraphicsView>

#include "xyplotter.h"

class PlotterWidget : public QGraphicsView {
    Q_OBJECT

public:
    explicit PlotterWidget(QWidget *parent = nullptr);
    ~PlotterWidget() override;

    XYPlotter *plotter() { return &m_plotter; }

public slots:
    void clearLayer(int layer) { m_plotter.clearLayer(layer); }
    // The point, unchanged, to the plotter.
    virtual void plot(int layer, int x, int y) { m_plotter.plot(layer, x, y); }

private:
    XYPlotter m_plotter;
};
