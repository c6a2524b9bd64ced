/*
 * Paints the dial as stacked graphics items that share one 120 by 120 square. Setting a value
 * picks the arc's colour, turns the value into whole degrees and stores that one number for both
 * needle and arc, whose paint methods read it at the next repaint. Qt takes arcs in sixteenths of
 * a degree, counter-clockwise from three o'clock, but rotates a painter clockwise.
 */
#include "gaugeinstrument.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor background(224, 240, 246);
const QColor darkBlue(50, 115, 138);
const QColor lightBlue(101, 176, 202);
const QColor needleFill(46, 106, 130);

void smooth(QPainter *painter)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

} // namespace

// ---------------------------------------------------------------------------
// Items

void ZeigerVerlauf::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    static const QPointF zeiger[3] = {QPointF(-10, 5), QPointF(-10, -5), QPointF(14, 0)};
    painter->save();
    smooth(painter);
    painter->setPen(QPen(Qt::white));
    painter->setBrush(QBrush(needleFill, Qt::SolidPattern));
    // The origin moves to the centre before the rotation, so the needle turns about the dial's
    // middle.
    painter->translate(boundingRect().center());
    painter->rotate(angle);
    painter->drawConvexPolygon(zeiger, 3);
    painter->restore();
}

void DisplayVerlauf::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    smooth(painter);
    painter->setPen(QPen(QBrush(color), 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    // Both angles are negative, so the arc starts 130 degrees clockwise of three o'clock, at the
    // lower left, and grows clockwise. For value 90 it ends at -220, the same direction as the
    // needle's rotation by -230 + 90 = -140.
    painter->drawArc(QRectF(7, 7, 106, 106), direction * startAngle * 16, direction * value * 16);

    // The ring underneath is a full circle; this strip cuts it and the arc off flat at y 101.
    // Painted after the end marks, it would cover part of them.
    painter->fillRect(QRectF(0, 101, 120, 19), background);

    painter->setPen(QPen(QBrush(darkBlue), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPointF(19, 99), QPointF(30, 99));
    painter->drawLine(QPointF(90, 99), QPointF(101, 99));
    painter->setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPointF(17, 101), QPointF(38, 101));
    painter->drawLine(QPointF(82, 101), QPointF(103, 101));
    painter->restore();
}

void RahmenVerlauf::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    smooth(painter);
    painter->setPen(QPen(QBrush(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);

    // A range from 0 to 100 starts at -25 instead, so span is 125. One from 200 to 260 is carried
    // on to 292 and spans 92.
    int effectiveLow = low;
    if (low <= 5) {
        effectiveLow = extendedLow;
        painter->drawLine(QPointF(18, 103), QPointF(45, 103));
    }
    span = high - effectiveLow;
    if (high >= 260) {
        span = high + highExtension - effectiveLow;
        painter->drawLine(QPointF(75, 103), QPointF(102, 103));
    }
    const int start = -(startAngle + effectiveLow) * 16;
    painter->drawPie(QRectF(-1, -1, 122, 122), start, -span * 16);
    painter->drawArc(QRectF(15, 15, 90, 90), start, -span * 16);

    // The pie also draws its two radii to the centre. A filled disc slightly smaller than the
    // inner arc wipes them out there, leaving just the closed ends of the band.
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawEllipse(QRectF(16, 16, 88, 88));
    painter->fillRect(QRectF(0, 104, 120, 19), background);
    painter->restore();
}

void DisplayBgr::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    smooth(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRect(QRectF(0, 0, 120, 120));

    // Two units wider than the blue ring drawn over it, which leaves a white rim on either side.
    painter->setPen(QPen(QBrush(Qt::white), 14, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawEllipse(QRectF(7, 7, 106, 106));

    QLinearGradient gradient(QPointF(100, 100), QPointF(100, 0));
    gradient.setColorAt(0.3, darkBlue);
    gradient.setColorAt(1.0, lightBlue);
    painter->setPen(QPen(QBrush(gradient), 12, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(7, 7, 106, 106));
    painter->restore();
}

// ---------------------------------------------------------------------------
// GaugeInstrument

GaugeInstrument::GaugeInstrument(QGraphicsItem *parent)
    : InstrumentObject(parent), m_needle(nullptr), m_arc(nullptr), m_background(new DisplayBgr(this))
{
    // Stacking from the bottom: background, value arc with its frames,
    // needle.
    m_arc = new DisplayVerlauf(this);
    m_warningFrame = new RahmenVerlauf(Qt::yellow, m_arc);
    m_normalFrame = new RahmenVerlauf(Qt::green, m_arc);
    m_criticalFrame = new RahmenVerlauf(Qt::red, m_arc);
    // Siblings are painted in order of creation and the frames fill the dial's middle, so a needle
    // created before the arc would vanish under them.
    m_needle = new ZeigerVerlauf(this);

    setActualValue(0);
    setRangeWarn(0, 0);
    setRangeNorm(0, 0);
    setRangeCrit(0, 0);
}

void GaugeInstrument::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void GaugeInstrument::setActualValue(float value)
{
    // The critical threshold is tested first, so it wins when both are exceeded; a value equal to
    // a threshold is not above it.
    if (value > m_criticalThreshold)
        m_arc->color = m_criticalColor;
    else if (value > m_warningThreshold)
        m_arc->color = m_warningColor;
    else
        m_arc->color = Qt::white;
    m_arc->update();
    setZeigerValue(value);
}

void GaugeInstrument::setZeigerValue(float value)
{
    const int d = truncatedDegrees(value);
    m_needle->angle = m_needle->baseAngle + d;
    m_arc->value = d;
    m_arc->update();
    m_needle->update();
    update();
}
