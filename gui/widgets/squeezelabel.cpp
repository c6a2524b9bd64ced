#include "squeezelabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

SqueezeLabel::SqueezeLabel(QWidget *parent) : QLabel(parent) {}

SqueezeLabel::SqueezeLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode) {}

namespace {

// Where the label puts its text: the contents rectangle inside the margin.
QRect textRoom(const QLabel &label)
{
    const int m = label.margin();
    return label.contentsRect().adjusted(m, m, -m, -m);
}

} // namespace

QString SqueezeLabel::displayedText() const
{
    const QFontMetrics metrics(font());
    const int room = textRoom(*this).width();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    return metrics.elidedText(text(), m_mode, room);
}

void SqueezeLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = displayedText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRoom(*this), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
