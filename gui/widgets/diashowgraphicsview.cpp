/*
 * A left press starts one timer, and whichever comes first, the release or the timeout, stops it
 * and emits its own signal. Clearing m_pressTimer before the signal makes a press yield at most
 * one of clicked() and exit().
 */
#include "diashowgraphicsview.h"

#include <QMouseEvent>
#include <QTimerEvent>

namespace {

const int HoldMs = 2000;

} // namespace

DiashowGraphicsView::DiashowGraphicsView(QWidget *parent) : QGraphicsView(parent) {}

DiashowGraphicsView::~DiashowGraphicsView() = default;

void DiashowGraphicsView::stopPressTimer()
{
    killTimer(m_pressTimer);
    m_pressTimer = 0;
}

void DiashowGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A second press without a release starts the hold anew.
    if (m_pressTimer != 0)
        stopPressTimer();
    m_pressTimer = startTimer(HoldMs);
}

void DiashowGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressTimer == 0)
        return;
    stopPressTimer();
    emit clicked();
}

void DiashowGraphicsView::timerEvent(QTimerEvent *event)
{
    // Other timers of this object arrive here too, so they are passed on.
    if (event->timerId() != m_pressTimer || m_pressTimer == 0) {
        QGraphicsView::timerEvent(event);
        return;
    }
    stopPressTimer();
    emit exit();
}
