/*
 * Lays value displays over a CircleProgress that they do not own. A value enters through
 * setValue(), goes to the circle and then to the progress bar base, whose value() the needle
 * classes read as degrees when they paint. They find the circle afresh on each paint, so it may
 * move or change size, and without a circle they paint nothing.
 */
#include "progressdecorator.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "pieprogress.h"

// ---------------------------------------------------------------------------
// ProgressDecorator

ProgressDecorator::ProgressDecorator(QWidget *parent) : QProgressBar(parent) {}

// The range is copied once, so a later change of the circle's range needs another call. Null
// detaches the circle and keeps the range.
void ProgressDecorator::setProgressObject(CircleProgress *circle)
{
    m_circle = circle;
    if (circle)
        setRange(circle->minimum(), circle->maximum());
}

// Hides the non-virtual QProgressBar::setValue(); a call through a QProgressBar pointer would
// leave the circle behind.
void ProgressDecorator::setValue(int value)
{
    if (m_circle)
        m_circle->setValue(value);
    QProgressBar::setValue(value);
}

bool ProgressDecorator::event(QEvent *event)
{
    // Skips QProgressBar's own event handling on purpose of the call to QWidget.
    return QWidget::event(event);
}

void ProgressDecorator::paintEvent(QPaintEvent *) {}

QPoint ProgressDecorator::circlePosition() const
{
    if (!m_circle)
        return {};
    // Going through global coordinates works whatever parents the two widgets have. The result is
    // the circle's top left corner, to which the painting code adds half the size.
    return mapFromGlobal(m_circle->mapToGlobal(QPoint(0, 0)));
}

// ---------------------------------------------------------------------------
// NeedleProgressDecorator

NeedleProgressDecorator::NeedleProgressDecorator(QWidget *parent) : ProgressDecorator(parent) {}

void NeedleProgressDecorator::setDelta(int delta)
{
    if (progressObject())
        progressObject()->setDelta(delta);
}

bool NeedleProgressDecorator::event(QEvent *event)
{
    return ProgressDecorator::event(event);
}

void NeedleProgressDecorator::paintEvent(QPaintEvent *)
{
    static const QPoint needle[3] = {QPoint(0, -100), QPoint(-10, -110), QPoint(10, -110)};
    CircleProgress *circle = progressObject();
    if (!circle)
        return;
    QPainter painter(this);
    painter.setBrush(QBrush(Qt::yellow, Qt::SolidPattern));
    painter.setPen(QPen(QBrush(Qt::red), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPoint position = circlePosition();
    painter.translate(position.x() + circle->width() / 2, position.y() + circle->height() / 2);
    // Positive angles turn clockwise, so 0 is at the top and 90 puts the tip at (100, 0), right of
    // the centre.
    painter.rotate(value());
    painter.drawConvexPolygon(needle, 3);
}

// ---------------------------------------------------------------------------
// NeedleProgressDecorator2

NeedleProgressDecorator2::NeedleProgressDecorator2(QWidget *parent) : ProgressDecorator(parent) {}

void NeedleProgressDecorator2::setDelta(int delta)
{
    if (progressObject())
        progressObject()->setDelta(delta);
}

bool NeedleProgressDecorator2::event(QEvent *event)
{
    return ProgressDecorator::event(event);
}

void NeedleProgressDecorator2::paintEvent(QPaintEvent *)
{
    CircleProgress *circle = progressObject();
    if (!circle)
        return;
    const int w = circle->width();
    const int h = circle->height();
    const QPoint position = circlePosition();
    const int halfH = h / 2;

    QPainter painter(this);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setPen(QPen(Qt::white));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    // The pointer just outside the rim.
    painter.save();
    painter.translate((w - 1) / 2, (h - 1) / 2);
    painter.translate(position.x(), position.y());
    painter.rotate(value());
    // For a circle 210 high the tip is at (18, -120), level with the arc 15 pixels outside the
    // rim, and points clockwise.
    const QPoint pointer[3] = {QPoint(-6, -halfH - 23), QPoint(-6, -halfH - 6), QPoint(18, -halfH - 15)};
    painter.drawConvexPolygon(pointer, 3);

    // The dashed radius from the centre to the rim.
    painter.setBrush(Qt::NoBrush);
    QPen dashed(QBrush(Qt::black), lineWidth(), Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    // Dash lengths count in pen widths: a width of 2 gives 6 pixels on and 10 off, before the
    // square caps lengthen each dash.
    dashed.setDashPattern({3, 5});
    painter.setPen(dashed);
    painter.drawLine(QPoint(0, 0), QPoint(0, -halfH));
    painter.restore();

    // From the centre up to 15 pixels beyond the rim, then clockwise on that
    // circle over the value.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::black), lineWidth(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRectF outer(-15, -15, w + 30, h + 30);
    QPainterPath path(QPointF(w / 2.0, h / 2.0));
    // arcTo() first joins the centre to the top of the arc with a line. A negative sweep runs
    // clockwise. A bar without a value yet reports -1, which unclamped would sweep one degree
    // backwards.
    path.arcTo(outer, 90, -std::max(value(), 0));
    path.translate(position);
    painter.drawPath(path);
}
