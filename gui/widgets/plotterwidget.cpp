/*
 * Shows its own plotter scene through a y-mirroring transform and detaches from it before that
 * member is destroyed.
 */
#include "plotterwidget.h"

PlotterWidget::PlotterWidget(QWidget *parent) : QGraphicsView(parent)
{
    setTransform(QTransform().rotate(180, Qt::XAxis));
    setScene(&m_plotter);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

PlotterWidget::~PlotterWidget()
{
    setScene(nullptr);
}
