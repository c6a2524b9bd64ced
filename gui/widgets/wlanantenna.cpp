/*
 * Draws the arcs and the dot in one routine, shared by the widget's paint event and the off-screen
 * pixmap, so both show the same picture. The setters only store a changed value and ask for a
 * repaint. The drawing then derives the lit elements, the geometry and the pen width afresh from
 * the ring count, the value and the size.
 */
#include "wlanantenna.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

const QColor LitCentre(0x51, 0xdb, 0xff);
const QColor LitEdge(0x36, 0x92, 0xb8);
const QColor UnlitCentre(0xdc, 0xdc, 0xdc);
const QColor UnlitEdge(0xd2, 0xd2, 0xd2);

QRadialGradient elementGradient(const QPointF &centre, qreal radius, bool lit)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, lit ? LitCentre : UnlitCentre);
    gradient.setColorAt(1, lit ? LitEdge : UnlitEdge);
    return gradient;
}

} // namespace

WlanAntenna::WlanAntenna(QWidget *parent) : QWidget(parent) {}

void WlanAntenna::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void WlanAntenna::setNumOfRings(int rings)
{
    rings = std::clamp(rings, MinRings, MaxRings);
    if (rings == m_rings)
        return;
    m_rings = rings;
    update();
}

int WlanAntenna::litCount(int value, int rings)
{
    if (value < 0)
        return 0;
    const int elements = std::clamp(rings, MinRings, MaxRings) + 1;
    // With 3 rings a step is 100 / 4 = 25, so 50 gives 3. The clamp keeps the divisor at 1 or
    // more.
    return value / (100 / elements) + 1;
}

int WlanAntenna::penWidth(int height, int rings)
{
    return int(height / (2.5 * std::clamp(rings, MinRings, MaxRings)));
}

QPixmap WlanAntenna::pixmap(const QSize &size) const
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    // An empty size gives a null pixmap, which a painter cannot draw on.
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    draw(painter, size.width(), size.height());
    return picture;
}

void WlanAntenna::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter, width(), height());
}

void WlanAntenna::draw(QPainter &painter, int width, int height) const
{
    const int rings = m_rings;
    const double w = width;
    const double h = height;
    // Index of the first lit element, counted from the outermost ring. It may be negative, and
    // then everything is lit.
    const int unlit = rings + 1 - litCount(m_value, rings);
    const double k = 1.0 / (rings + 2);
    const double y0 = (1.0 - (rings / 2.0 + 2.0) * k) * h;
    const int pen = penWidth(height, rings);

    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i <= rings; ++i) {
        // All rectangles share one centre, and element i starts at i * k of the height: with 3
        // rings at 0, 0.2, 0.4 and 0.6.
        const double m = k * (i - rings / 2.0);
        QRectF rect(m * w, m * h + y0, (1.0 - 2.0 * m) * w, (1.0 - 2.0 * m) * h);
        const bool lit = i >= unlit;
        if (i < rings) {
            // Moves the stroke down, as half of the outermost one would otherwise lie above the
            // picture.
            rect.translate(0, pen / 2);
            const QPointF centre(rect.left() + rect.width() / 2 + pen / 2, rect.top());
            QPen arcPen(QBrush(elementGradient(centre, rect.width() / 4, lit)), pen, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(arcPen);
            painter.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree: the arc runs from 60 to 120 degrees, centred
            // on the top.
            painter.drawArc(rect, 60 * 16, 60 * 16);
        } else {
            rect = QRectF(rect.left() + pen / 4, rect.top() + pen / 2, rect.width() - pen / 2, rect.height() - pen / 2);
            const QPointF centre(rect.left() + rect.width() / 2 + rect.width() / 10,
                                 rect.top() + rect.height() / 2 + rect.width() / 10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(elementGradient(centre, rect.width() / 2, lit));
            painter.drawEllipse(rect);
        }
    }
}
