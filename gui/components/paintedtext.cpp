/*
 * Draws text through QPainter and, while a listener is set, reports what was drawn. Both draw
 * functions paint first and hand tell() the text's rectangle in painter coordinates; tell() maps
 * it to the device and calls the one listener that all callers share.
 */
#include "paintedtext.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace paintedtext {
namespace {

Listener &listener()
{
    static Listener l;
    return l;
}

void tell(const QPainter &painter, const QRectF &logical, const QString &text)
{
    if (!listener() || text.trimmed().isEmpty())
        return;
    const QTransform t = painter.combinedTransform();
    // A rotation or mirroring keeps the size; a scaling scales it.
    const double scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    Text told;
    told.widget = dynamic_cast<const QWidget *>(painter.device());
    told.text = text;
    told.area = t.mapRect(logical).toAlignedRect();
    // A 12 pixel font under a painter scaled by 1.5 is told as 18.
    told.pixelSize = int(std::lround(painter.fontInfo().pixelSize() * scale));
    listener()(told);
}

} // namespace

void setListener(Listener l)
{
    listener() = std::move(l);
}

void draw(QPainter &painter, const QPointF &baseline, const QString &text)
{
    painter.drawText(baseline, text);
    // The metrics measure from the origin, so the rectangle is moved to the baseline.
    if (listener())
        tell(painter, QFontMetricsF(painter.font(), painter.device()).tightBoundingRect(text).translated(baseline),
             text);
}

void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    QRectF used;
    painter.drawText(rect, flags, text, &used);
    if (listener())
        tell(painter, used, text);
}

} // namespace paintedtext
