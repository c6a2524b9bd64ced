/*
 * Shows a dial value as a filled bar built from graphics items. TankInstrument paints nothing
 * itself: setActualValue chooses the colour by threshold and passes level and colour to its fill
 * item, which paints the bar. The range outlines are children of that fill item and so share its
 * coordinates.
 */
#include "tankinstrument.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor darkBlue(50, 115, 138);
const QColor lightBlue(101, 176, 202);

// The shine picture with every pixel that is not fully transparent in the
// fill colour.
QImage shine(const QColor &color)
{
    static const QImage picture = QImage(QStringLiteral(":/img/amalgam_weis")).convertToFormat(QImage::Format_ARGB32);
    // Each call recolours a copy; the picture itself is loaded and converted only once.
    QImage image = picture.copy();
    const QRgb fill = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != 0)
                line[x] = fill;
        }
    }
    return image;
}

} // namespace

void FuellstandAnzeige::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bar(0, 0, 68, 100);
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    gradient.setColorAt(0, darkBlue);
    gradient.setColorAt(1, lightBlue);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bar);
    painter->fillRect(bar, gradient);

    // y grows downwards, so a higher level gives a smaller top: level 50 starts from 50 and, less
    // 3, gives 47.
    const int top = truncatedDegrees(float(bar.height() / 100 * (100 - level))) - 3;
    const QRectF levelRect(QPointF(3, top), QPointF(65, 97));
    painter->setPen(Qt::NoPen);
    // From 97 on the rectangle would be empty or upside down. The shine is still drawn.
    if (top < 97)
        painter->fillRect(levelRect, color);
    painter->drawImage(QRectF(3, top - 15, levelRect.width(), 15), shine(color));
    painter->restore();
}

void RahmenFuellstandAnzeige::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setPen(QPen(QBrush(color), 2));
    painter->setBrush(Qt::NoBrush);
    const qreal bottom = boundingRect().height();
    // The limits are measured from the bottom: low 20 and high 60 give an outline from y = 40 to y
    // = 80.
    painter->drawRect(QRectF(QPointF(-2, bottom - high), QPointF(70, bottom - low)));
    painter->restore();
}

TankInstrument::TankInstrument(QGraphicsItem *parent) : InstrumentObject(parent), m_fill(new FuellstandAnzeige(this))
{
    m_normalFrame = new RahmenFuellstandAnzeige(Qt::green, m_fill);
    m_criticalFrame = new RahmenFuellstandAnzeige(Qt::red, m_fill);
    setActualValue(0);
    setRangeNorm(0, 0);
    setRangeCrit(0, 0);
}

void TankInstrument::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void TankInstrument::setActualValue(float value)
{
    QColor color = Qt::white;
    // The critical threshold is tested first, so it wins when both are reached. A value equal to a
    // threshold already counts.
    if (value >= m_criticalThreshold)
        color = m_criticalColor;
    else if (value >= m_warningThreshold)
        color = m_warningColor;
    setFuellstColor(color);
    setFuellstValue(value);
}

void TankInstrument::setFuellstValue(float value)
{
    // Dial degrees to percent: 300 degrees fill the bar, 150 fill half of it.
    m_fill->level = value / 3;
    m_fill->update();
}

void TankInstrument::setFuellstColor(QColor color)
{
    m_fill->color = color;
    m_fill->update();
}
