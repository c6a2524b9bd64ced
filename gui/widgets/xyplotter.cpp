/*
 * Keeps the axes, engines, legend and layers of a plot and routes each point to its layer. A point
 * passes through the scale engine of each axis, which turns it into a position for the layer to
 * draw. Axes must be set before points arrive, while default engines exist from construction on.
 */
#include "xyplotter.h"

#include "plotteritems.h"

XYPlotter::XYPlotter(QObject *parent) : QGraphicsScene(parent)
{
    initPlotter();
}

XYPlotter::~XYPlotter()
{
    // The scene deletes the items; the engines are the plotter's.
    delete m_xScale;
    delete m_yScale;
}

void XYPlotter::initPlotter()
{
    m_xScale = new LinearScaleEngine(0, 100);
    m_yScale = new LinearScaleEngine(0, 100);
    m_baseArea = new PlotArea(QSize(100, 100));
    m_baseArea->setPos(0, 0);
    m_baseArea->setPen(QPen(Qt::NoPen));
    m_baseArea->setBrush(Qt::NoBrush);
    addItem(m_baseArea);
}

int XYPlotter::addPlotItem(PlotArea *item)
{
    m_layers.append(item);
    // As a child of the base area the layer joins the scene and is deleted with its parent.
    item->setParentItem(m_baseArea);
    return int(m_layers.indexOf(item));
}

PlotArea *XYPlotter::layer(int number) const
{
    if (number < 0 || number >= m_layers.size())
        return nullptr;
    // The cast holds because addPlotItem, which takes only a PlotArea, is the one place that fills
    // the list.
    return static_cast<PlotArea *>(m_layers.at(number));
}

void XYPlotter::plot(int number, int x, int y)
{
    PlotArea *area = layer(number);
    if (!area || !m_xAxis || !m_yAxis)
        return;
    const int px = m_xScale->mapToAxis(m_xAxis, x);
    const int py = m_yScale->mapToAxis(m_yAxis, y);
    area->plot(px, py);
    update();
}

void XYPlotter::clearLayer(int number)
{
    PlotArea *area = layer(number);
    if (!area)
        return;
    area->clear();
    update();
}

void XYPlotter::setAxis(PlotterAxis *x, PlotterAxis *y)
{
    // Passing the current axis again must not delete it, since it is stored and used below.
    if (m_xAxis != x)
        delete m_xAxis;
    if (m_yAxis != y)
        delete m_yAxis;
    m_xAxis = x;
    m_yAxis = y;
    if (x && x->scene() != this)
        addItem(x);
    if (y && y->scene() != this)
        addItem(y);
}

void XYPlotter::setAxis(PlotterAxis *x, PlotterAxis *y, ScaleEngine *xs, ScaleEngine *ys)
{
    setAxis(x, y);
    // A null engine keeps the current one, so plot() always has an engine to map with.
    if (xs && xs != m_xScale) {
        delete m_xScale;
        m_xScale = xs;
    }
    if (ys && ys != m_yScale) {
        delete m_yScale;
        m_yScale = ys;
    }
}

void XYPlotter::setLegend(PlotterLegend *legend)
{
    if (m_legend != legend)
        delete m_legend;
    m_legend = legend;
    if (!legend)
        return;
    if (legend->scene() != this)
        addItem(legend);
    // Puts the base area, and its layers with it, beneath the legend.
    m_baseArea->stackBefore(legend);
}

void XYPlotter::setXAxis(int begin, int end)
{
    if (!m_xAxis)
        return;
    m_xAxis->setBegin(begin);
    m_xAxis->setEnd(end);
}

void XYPlotter::setYAxis(int begin, int end)
{
    if (!m_yAxis)
        return;
    m_yAxis->setBegin(begin);
    m_yAxis->setEnd(end);
}

void XYPlotter::setPlotterArea(int width, int height)
{
    for (PlotterItem *item : std::as_const(m_layers))
        item->setBoundingRect(width, height);
}
