/*
 * Turns mouse, wheel and key input into changes of the view's transform. A left press stores a
 * reference point, and each move is measured from it: move mode shifts the centre, zoom mode makes
 * a step once the slide is long enough. Steps through zoomIn and zoomOut respect the range and
 * update the counted factor, while the wheel and the keys change only the transform.
 */
#include "zoomgraphicsview.h"

#include <cmath>

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// To the nearest whole pixel, halves upward.
int roundPixel(double value)
{
    // Flooring also sends negative halves upward: 2.5 becomes 3 and -2.5 becomes -2.
    return int(std::floor(value + 0.5));
}

QPoint roundPoint(const QPointF &point)
{
    return QPoint(roundPixel(point.x()), roundPixel(point.y()));
}

} // namespace

ZoomGraphicsView::ZoomGraphicsView(QWidget *parent) : QGraphicsView(parent) {}

ZoomGraphicsView::~ZoomGraphicsView() = default;

void ZoomGraphicsView::setMoveOnSlide()
{
    m_moveOnSlide = true;
    m_zoomOnSlide = false;
}

void ZoomGraphicsView::setZoomOnSlide()
{
    m_zoomOnSlide = true;
    m_moveOnSlide = false;
}

void ZoomGraphicsView::setZoomFactor(float factor)
{
    qDebug() << Q_FUNC_INFO << "zoom: " << factor;
    m_zoomFactor = factor;
    scale(factor, factor);
    emit zoomChanged();
}

void ZoomGraphicsView::setZoomRange(float low, float high)
{
    qDebug() << Q_FUNC_INFO << low << " < zoom < " << high;
    m_lowestZoom = float(double(low) - 0.01);
    m_highestZoom = float(double(high) + 0.01);
    qDebug() << Q_FUNC_INFO << "rounded set range value: " << m_lowestZoom << " < zoom < " << m_highestZoom;
}

void ZoomGraphicsView::setZoomStep(float step)
{
    qDebug() << Q_FUNC_INFO << "zoom step: " << step;
    m_zoomInStep = step;
    m_zoomOutStep = 1 / step;
}

void ZoomGraphicsView::zoomIn()
{
    const float factor = m_zoomInStep * m_zoomFactor;
    // A negative limit means that none is set, so every step passes.
    if (!(factor < m_highestZoom || m_highestZoom < 0))
        return;
    scale(m_zoomInStep, m_zoomInStep);
    m_zoomFactor = factor;
    emit zoomChanged();
}

void ZoomGraphicsView::zoomOut()
{
    const float factor = m_zoomOutStep * m_zoomFactor;
    if (!(factor > m_lowestZoom || m_lowestZoom < 0))
        return;
    scale(m_zoomOutStep, m_zoomOutStep);
    m_zoomFactor = factor;
    emit zoomChanged();
}

void ZoomGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressX = float(event->position().x());
    m_pressY = float(event->position().y());
}

void ZoomGraphicsView::mouseReleaseEvent(QMouseEvent *) {}

void ZoomGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    centerOn(mapToScene(roundPoint(event->position())));
}

void ZoomGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    // Compares the whole set of held buttons, so a second button held with the left one stops the
    // slide.
    if (event->buttons() != Qt::LeftButton)
        return;
    const float x = float(event->position().x());
    const float y = float(event->position().y());
    const float dx = m_pressX - x;
    const float dy = m_pressY - y;
    if (m_moveOnSlide) {
        const QRect frame = frameRect();
        const QPointF centre(frame.left() + frame.width() * 0.5, frame.top() + frame.height() * 0.5);
        // A finger moving 10 pixels right gives dx = -10, so the point 10 pixels left of the
        // middle becomes the new centre.
        centerOn(mapToScene(roundPoint(centre + QPointF(dx, dy))));
        // The next move counts from here; otherwise the distance already covered would be applied
        // again.
        m_pressX = x;
        m_pressY = y;
        emit positionChanged();
    } else if (m_zoomOnSlide) {
        const int threshold = width() / 10;
        if (dx > threshold) {
            // The reference point moves before the step, even if the range then refuses it, so a
            // further step needs another full slide.
            m_pressX = x;
            m_pressY = y;
            zoomOut();
        } else if (dx < -threshold) {
            m_pressX = x;
            m_pressY = y;
            zoomIn();
        }
    }
}

void ZoomGraphicsView::wheelEvent(QWheelEvent *event)
{
    // Only the vertical wheel counts.
    const int delta = event->angleDelta().y();
    // Without this return a purely horizontal turn would count as a step out.
    if (delta == 0)
        return;
    const float step = delta < 0 ? m_zoomInStep : m_zoomOutStep;
    scale(step, step);
}

// Other keys end here and are not passed to the base class, so the arrow keys do not scroll.
void ZoomGraphicsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Plus)
        scale(m_zoomInStep, m_zoomInStep);
    else if (event->key() == Qt::Key_Minus)
        scale(m_zoomOutStep, m_zoomOutStep);
}
