#include "squeezelabel.h"

#include <QDebug>
#include <QFontMetrics>

SqueezeLabel::SqueezeLabel(QWidget *parent) : QLabel(parent) {}

SqueezeLabel::SqueezeLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode) {}

SqueezeLabel::Fit SqueezeLabel::fit(QString *elided) const
{
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(text()) <= room)
        return Fits;
    // Elided for the whole width; a frame or margin can leave it too wide.
    *elided = metrics.elidedText(text(), m_mode, width());
    return metrics.horizontalAdvance(*elided) > room ? NeverFits : Shortened;
}

QString SqueezeLabel::displayedText() const
{
    QString elided;
    return fit(&elided) == Shortened ? elided : text();
}

void SqueezeLabel::paintEvent(QPaintEvent *event)
{
    QString elided;
    switch (fit(&elided)) {
    case Fits:
        QLabel::paintEvent(event);
        break;
    case NeverFits:
        qWarning() << "SqueezeLabel::paintEvent: error in QFontMetrics::elidedText. text does still not fit!";
        QLabel::paintEvent(event); // clipped
        break;
    case Shortened:
        // The new text schedules the repaint that shows it.
        setText(elided);
        break;
    }
}
