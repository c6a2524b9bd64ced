/*
 * Paints the whole dial in one paintEvent from shapes computed anew each time out of the widget's
 * size and a few fixed widths. The setters only store a number and request a repaint. sweepAngle
 * turns the value into one angle that both the band and the needle use, so they stay together.
 * Rings are made by subtracting a smaller circle from a larger one, and a strip is cut off at the
 * bottom.
 */
#include "tachowidget.h"
#include "paintedtext.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The dial is drawn this far below the title and value texts.
constexpr int DialShift = 55;

QPainterPath circle(float corner, float side)
{
    QPainterPath path;
    path.addEllipse(QRectF(corner, corner, side, side));
    return path;
}

QPainterPath box(float x, float y, float width, float height)
{
    QPainterPath path;
    path.addRect(QRectF(x, y, width, height));
    return path;
}

QLinearGradient ringGradient()
{
    // Runs upwards from y = 100 to y = 0 in painter coordinates and does not scale with the
    // widget. Everything from y = 70 downwards has the darker colour.
    QLinearGradient gradient(QPointF(100, 100), QPointF(100, 0));
    gradient.setColorAt(0.3, QColor(50, 115, 138));
    gradient.setColorAt(1.0, QColor(101, 176, 202));
    return gradient;
}

QFont arial(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TachoWidget::TachoWidget(QWidget *parent)
    : QWidget(parent), m_frameBrush(Qt::white), m_valueBrush(Qt::white), m_title(QString::fromUtf8("Druck")),
      m_unit(QString::fromUtf8(" bar"))
{
    update();
    resize(140, 140);
}

void TachoWidget::setValue(qreal val)
{
    m_value = float(val);
    update();
}

void TachoWidget::setMinimum(qreal min)
{
    m_minimum = float(min);
    update();
}

void TachoWidget::setMaximum(qreal max)
{
    m_maximum = float(max);
    update();
}

qreal TachoWidget::sweepAngle() const
{
    // An empty scale has no turn per unit: everything at the minimum.
    if (m_maximum == m_minimum)
        return 22.5;
    // The defaults, 70 on a scale of 0 to 100, give 22.5 + 252 = 274.5 degrees. The differences
    // are taken in double although the fields are float.
    return 22.5 + 360.0 * (double(m_value) - m_minimum) / (double(m_maximum) - m_minimum);
}

QString TachoWidget::numberText(float number) const
{
    // Six digits also hide the float rounding: 0.1 stored as float still prints as 0.1. From
    // 1000000 on this format switches to an exponent, as in 1e+06.
    return QString::number(double(number), 'g', 6) + m_unit;
}

void TachoWidget::paintEvent(QPaintEvent *)
{
    const float s = float(std::min(width(), height()));
    const float margin = float(m_margin);
    const float border = float(m_borderWidth);
    const float gap = float(m_bandGap);
    const float ring = float(m_ringWidth);
    const float d = s - 2 * margin;
    const float c = 0.1583f * d;
    // Upper edge of the strip cut off at the bottom. At 140 x 140, d is 120, c about 19 and yc
    // about 111.
    const float yc = margin + d - c;
    const qreal a = sweepAngle();

    const QPainterPath cut = box(0, yc, s, c);
    const QPainterPath frameCut = box(0, yc + border, s, c - border);
    const QPainterPath scaleRing = circle(margin + border, d - 2 * border)
                                       .subtracted(circle(margin + 2 * border + ring, d - 4 * border - 2 * ring))
                                       .subtracted(cut);
    // Painted first and one border wider than the scale ring on each side: radii 60 to 45 against
    // 59 to 46 at the default size. What stays uncovered is the white outline, also along the cut,
    // where frameCut starts one border lower.
    const QPainterPath frame = circle(margin, d)
                                   .subtracted(circle(margin + 3 * border + ring, d - 6 * border - 2 * ring))
                                   .subtracted(frameCut);

    const float bandCorner = margin + border + gap;
    const float bandSide = d - 2 * border - 2 * gap;
    QPainterPath band;
    band.moveTo(margin + d / 2 + gap, margin + d / 2 + gap);
    // Qt counts arc angles counter-clockwise from three o'clock, so -90 is straight down and the
    // negative sweep runs clockwise. This makes a pie slice; subtracting the inner circle, which
    // contains its tip, leaves the band.
    band.arcTo(QRectF(bandCorner, bandCorner, bandSide, bandSide), -90, -a);
    band = band.subtracted(circle(margin + 2 * border + ring - gap, d - 4 * border - 2 * ring + 2 * gap))
               .subtracted(box(0, yc - gap, s, c + gap));

    const float r = (d - 2 * border - 2 * gap) / 2;
    const float q = margin + border + gap;
    const float pi = 3.14159265f;
    const QPointF arcStart(int(q - 4 + r * (1 + std::cos(pi))), int(q - 4 + r * (1 + std::sin(pi))));
    QPainterPath marks;
    marks.moveTo(arcStart);
    // arcTo first draws a straight line from the current point to the start of the arc, so both
    // arcs begin with a short line from arcStart. The sweep of -80 runs clockwise from nine
    // o'clock almost to the top.
    marks.arcTo(QRectF(q - 4, q - 4, 2 * r + 8, 2 * r + 8), 180, -80);
    marks.moveTo(arcStart);
    marks.arcTo(QRectF(q + 14, q + 14, 2 * r - 28, 2 * r - 28), 180, -80);

    const QPolygonF needleOutline({QPointF(-6, 12), QPointF(6, 12), QPointF(0, -12)});
    const QPolygonF needleInner({QPointF(-5, 11), QPointF(5, 11), QPointF(0, -11)});

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0, DialShift);
    painter.fillPath(frame, m_frameBrush);
    painter.fillPath(scaleRing, ringGradient());
    painter.fillPath(band, m_valueBrush);

    painter.setPen(QPen(QBrush(QColor(255, 0, 0)), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(marks);

    painter.save();
    painter.translate(margin + d / 2 + gap, margin + d / 2 + gap - 4);
    painter.rotate(-180);
    // The needle's outline points up, so turning it by a - 180 makes a = 0 point straight down. At
    // 274.5 the turn is 94.5, a little below three o'clock.
    painter.rotate(a);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(needleOutline);
    painter.setBrush(ringGradient());
    painter.drawPolygon(needleInner);
    painter.restore();

    painter.setPen(QColor(85, 122, 137));
    painter.setFont(arial(16));
    const int k = int(s / 10);
    paintedtext::draw(painter, QPointF(k, int(s - k)), minimumText());
    paintedtext::draw(painter, QPointF(int(s - 4 * k), int(s - k)), maximumText());

    // Takes back the shift of the dial; the two text rows below count from the widget's top edge.
    painter.translate(0, -DialShift);
    painter.setFont(arial(24));
    paintedtext::draw(painter, QRectF(0, 0, int(s), 30), Qt::AlignHCenter, titleText());
    painter.setFont(arial(18));
    paintedtext::draw(painter, QRectF(0, 30, int(s), 30), Qt::AlignHCenter, valueText());
}
