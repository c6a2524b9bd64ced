/*
 * Draws the layers, axes and legend of a plotter whose view mirrors y. Points given to plot() go
 * straight into an off-screen image, and the curve and the bar later only copy that image to the
 * screen, so a repaint does not replay the points. The curve keeps one painter open on its image
 * between points, which finishDrawing() has to end before the image is used. Scale engines supply
 * the pixel offsets, which can be as large as INT_MAX, so the bar code bounds its sums and loops.
 * Axes and legend turn their text upright again with transforms of their own.
 */
#include "plotteritems.h"
#include "paintedtext.h"

#include <algorithm>
#include <climits>

#include <QFontMetrics>

namespace {

// a + b, stopping at the limits of int (for points mapped far outside).
int clampedSum(int a, int b)
{
    // One operand is widened first, so the sum is formed in 64 bits and INT_MAX + 1 stays INT_MAX
    // instead of wrapping.
    return int(std::clamp<long long>(static_cast<long long>(a) + b, INT_MIN, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------
// PlotterItem

void PlotterItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void PlotterItem::setBoundingRect(int width, int height)
{
    // The scene has to hear of the change while boundingRect() still returns the old rectangle, or
    // its index and the area to erase go stale.
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    update(boundingRect());
}

// Fractions of the size are dropped, so a width of 10.9 becomes 10. The position changes as well:
// a caller that is only after a new size overwrites an earlier setPos().
void PlotterItem::setBoundingRect(QRectF rect)
{
    prepareGeometryChange();
    setPos(rect.topLeft());
    m_width = int(rect.width());
    m_height = int(rect.height());
    update();
}

// ---------------------------------------------------------------------------
// PlotArea

PlotArea::PlotArea(QSize size, QGraphicsItem *parent) : PlotterItem(parent), m_image(size, QImage::Format_ARGB32)
{
    m_width = size.width();
    m_height = size.height();
    // A new QImage holds undefined pixels; 0 is fully transparent in ARGB32, so the layers below
    // show through.
    m_image.fill(0);
}

void PlotArea::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(m_brush);
    painter->setPen(m_pen);
    painter->drawRect(boundingRect());
}

void PlotArea::plot(int, int) {}

// Const so that image() can call it, which is why m_painter is mutable. The check matters because
// ending an idle painter makes Qt print a warning.
void PlotArea::finishDrawing() const
{
    if (m_painter.isActive())
        m_painter.end();
}

// PlotCurve replaces this with a real wipe. PlotReferenceBar inherits the empty body, so its
// hatching and the x where its next stretch starts survive a clear.
void PlotArea::clear() {}

void PlotArea::clearArea() {}

// ---------------------------------------------------------------------------
// PlotCurve

PlotCurve::PlotCurve(QSize size, QGraphicsItem *parent) : PlotArea(size, parent)
{
    m_brush = Qt::NoBrush;
}

void PlotCurve::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    finishDrawing();
    painter->drawImage(boundingRect(), m_image);
}

// With (5, 5), (9, 7), (0, 0), the first point draws nothing, the second draws one segment, and
// the third still draws a segment to the origin before it ends the line. Nothing here calls
// update(), so new segments appear with the next repaint.
void PlotCurve::plot(int x, int y)
{
    m_current = QPoint(x, y);
    if (m_last != QPoint(0, 0)) {
        // One painter for the whole line: it stays open on the image until
        // the image is shown, read or cleared.
        if (!m_painter.isActive()) {
            m_painter.begin(&m_image);
            m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        }
        // Set for each segment, because the pen or brush may have changed while the painter stayed
        // open.
        m_painter.setBrush(m_brush);
        m_painter.setPen(m_pen);
        m_painter.drawLine(m_last, m_current);
    }
    m_last = m_current;
}

void PlotCurve::clear()
{
    // The open painter has to let go of the image before its pixels are overwritten.
    finishDrawing();
    m_image.fill(0);
    m_last = QPoint(0, 0);
    m_current = QPoint(0, 0);
}

void PlotCurve::clearArea()
{
    clear();
}

void PlotCurve::drawLegendIcon(QPainter *painter, QRectF box)
{
    const int y = int(box.y() + box.height() - 3);
    painter->drawLine(int(box.x() + 2), y, int(box.x() + box.width() - 2), y);
}

// ---------------------------------------------------------------------------
// PlotReferenceBar

PlotReferenceBar::PlotReferenceBar(QSize size, QGraphicsItem *parent) : PlotArea(size, parent) {}

void PlotReferenceBar::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->drawImage(QPointF(0, 0), m_image);
}

// Hatches from the end of the previous bar, or from x = 0 at first, to the start of this one. With
// barWidth 4 and x = 50 the lines stop at 48 and the next stretch starts at 52. A negative y draws
// no line but still moves the start on.
void PlotReferenceBar::plot(int x, int y)
{
    m_current = QPoint(clampedSum(x, -(barWidth / 2)), y);
    // A step of at least one pixel, and no lines above the image: a value
    // mapped far outside (the largest int of an engine without range) ends
    // at the image's top instead of looping on.
    const int step = std::max(m_pen.width() + gap, 1);
    const int top = std::min(y, m_image.height());
    // The default square cap would lengthen each line by half the pen width and eat into the gap
    // around the bar.
    m_pen.setCapStyle(Qt::FlatCap);
    // With a pen width of 1 and a gap of 3 the step is 4, so y = 10 gives lines at 2, 6 and 10.
    // The painter is ended after each line, which is why paint() can use the image without
    // finishDrawing().
    for (int h = step / 2; h <= top; h += step) {
        m_painter.begin(&m_image);
        m_painter.setBrush(m_brush);
        m_painter.setPen(m_pen);
        m_painter.drawLine(m_last.x(), h, m_current.x(), h);
        m_painter.end();
    }
    m_last.setX(clampedSum(m_current.x(), barWidth));
}

// Two lines, 3 and 6 pixels above the bottom of the box, hint at the hatching where the curve's
// icon has one.
void PlotReferenceBar::drawLegendIcon(QPainter *painter, QRectF box)
{
    const int left = int(box.x() + 2);
    const int right = int(box.x() + box.width() - 2);
    const int y = int(box.y() + box.height() - 3);
    painter->drawLine(left, y, right, y);
    const int above = int(box.y() + box.height() - 6);
    painter->drawLine(left, above, right, above);
}

// ---------------------------------------------------------------------------
// AxisNeedle

AxisNeedle::AxisNeedle(QGraphicsItem *parent) : PlotterItem(parent)
{
    m_width = m_needleWidth;
    m_height = m_needleHeight;
}

void AxisNeedle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(m_brush);
    painter->setPen(Qt::NoPen);
    painter->drawConvexPolygon(m_triangle, 3);
}

// ---------------------------------------------------------------------------
// PlotterAxis

PlotterAxis::PlotterAxis(Qt::Orientation orientation) : m_needle(new AxisNeedle(this))
{
    m_width = m_end;
    m_height = 1;
    setBrush(QBrush(Qt::black, Qt::SolidPattern));
    setPen(QPen(QColor(Qt::black)));
    setOrientation(orientation);
    placeNeedle();
}

PlotterAxis::PlotterAxis(Qt::Orientation orientation, int begin, int end, QPen pen, QBrush brush)
    : m_begin(begin), m_end(end), m_needle(new AxisNeedle(this))
{
    // The needle already exists here, made in the initializer list, because setBrush() and
    // setPen() pass their values on to it.
    setBrush(brush);
    setPen(pen);
    m_width = end;
    m_height = 1;
    update();
    setOrientation(orientation);
    placeNeedle();
}

// Reaches from v = -height up to 0, since ticks and their labels lie on the negative side of the
// axis line.
QRectF PlotterAxis::boundingRect() const
{
    return QRectF(m_begin, -m_height, m_width, m_height);
}

void PlotterAxis::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    draw(painter);
}

void PlotterAxis::setBrush(QBrush brush)
{
    m_brush = brush;
    m_needle->setBrush(brush);
}

void PlotterAxis::setPen(QPen pen)
{
    m_pen = pen;
    m_needle->setPen(pen);
}

void PlotterAxis::setBegin(int begin)
{
    prepareGeometryChange();
    m_begin = begin;
    update();
}

// Resets the width to the end alone and so drops the room that setTextPosition() added for the
// title; set the title position afterwards.
void PlotterAxis::setEnd(int end)
{
    prepareGeometryChange();
    m_end = end;
    m_width = end;
    placeNeedle();
    update();
}

void PlotterAxis::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    if (orientation == Qt::Vertical) {
        QTransform transform;
        // Together the two rotations swap the coordinates, (u, v) to (v, u): the end (100, 0)
        // lands at (0, 100), and a tick tip at (30, -5) lands at (-5, 30), left of the axis.
        transform.rotate(180, Qt::YAxis);
        transform.rotate(90, Qt::ZAxis);
        setTransform(transform);
    } else {
        setTransform(QTransform());
    }
}

void PlotterAxis::setText(QString title)
{
    m_title = title;
    update();
}

// Widens the rectangle to hold arrow head and title, so font, text and end must be set before. For
// a horizontal axis with end 100, needle 7, x = 4 and a text 30 wide, the width becomes 100 + 7 +
// 4 + 30 + 2 = 143.
void PlotterAxis::setTextPosition(int x, int y)
{
    m_titleX = x;
    m_titleY = y;
    const QFontMetrics metrics(m_titleFont);
    const int extent = m_orientation == Qt::Vertical ? y + metrics.ascent() - metrics.descent()
                                                     : x + metrics.boundingRect(m_title).width() + 2;
    const QRectF united = QRectF(0, 0, m_width, m_height)
                              .united(QRectF(0, 0, m_end + m_needle->needleWidth() + extent, m_height).normalized());
    setBoundingRect(united);
}

// Grows the height to the longest tick or the farthest label: length 5 and textAcross -12 give 1 +
// 12 = 13. It starts from the present size, so shorter ticks set later do not shrink it.
// setBoundingRect() also moves the axis to the corner of the rectangle, so place the axis after
// this call.
void PlotterAxis::setTicks(QList<AxisTick> ticks)
{
    m_ticks = std::move(ticks);
    QRectF extent(0, 0, m_width, m_height);
    for (const AxisTick &tick : std::as_const(m_ticks)) {
        extent = extent.united(QRectF(0, 0, m_width, tick.length).normalized());
        extent = extent.united(QRectF(0, 0, m_width, 1 - tick.textAcross).normalized());
        extent = extent.united(QRectF(0, 0, m_width, 1 - tick.text2Across).normalized());
    }
    setBoundingRect(extent);
}

void PlotterAxis::placeNeedle()
{
    // Lifts the 6 pixel high triangle by 3, so that its tip at (7, 3) lies on the axis line at
    // (end + 7, 0).
    m_needle->setPos(m_end, -m_needle->needleHeight() * 0.5);
}

void PlotterAxis::draw(QPainter *painter)
{
    painter->setBrush(m_brush);
    painter->setPen(m_pen);
    painter->drawLine(m_begin, 0, m_end, 0);
    placeNeedle();

    const bool horizontal = m_orientation == Qt::Horizontal;
    if (!m_title.isEmpty()) {
        painter->save();
        painter->setFont(m_titleFont);
        QTransform transform = painter->transform();
        transform.translate(m_end + m_needle->needleWidth(), 0);
        if (horizontal) {
            // Undoes the y mirroring of the view, without which the title would stand upside down.
            // From here y points down, so a positive m_titleY moves the title below the axis.
            transform.rotate(180, Qt::XAxis);
            painter->setTransform(transform);
            paintedtext::draw(*painter, QPointF(m_titleX, m_titleY), m_title);
        } else {
            transform.rotate(90, Qt::ZAxis);
            painter->setTransform(transform);
            paintedtext::draw(*painter, QPointF(m_titleX, -m_titleY), m_title);
        }
        painter->restore();
    }

    for (const AxisTick &tick : std::as_const(m_ticks)) {
        // Each tick starts again from the axis frame; without save and restore the shifts and
        // rotations would add up.
        painter->save();
        QPen pen = m_pen;
        pen.setWidth(tick.width);
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        painter->drawLine(tick.position, tick.offset, tick.position, tick.offset - tick.length);

        QTransform transform = painter->transform();
        transform.translate(tick.position, tick.offset);
        if (horizontal) {
            transform.rotate(180, Qt::XAxis);
            painter->setTransform(transform);
            if (!tick.text.isEmpty()) {
                painter->setFont(tick.font);
                painter->setPen(tick.color);
                paintedtext::draw(*painter, QPointF(tick.textAlong, -tick.textAcross), tick.text);
            }
            if (!tick.text2.isEmpty()) {
                painter->setPen(tick.color2);
                painter->setFont(tick.font2);
                paintedtext::draw(*painter, QPointF(tick.text2Along, -tick.text2Across), tick.text2);
            }
        } else {
            // Turns the text level against the upright axis. The text point (textAcross,
            // -textAlong) comes out at u = textAlong and v = textAcross, hence the swapped
            // arguments.
            transform.rotate(90, Qt::ZAxis);
            painter->setTransform(transform);
            if (!tick.text.isEmpty()) {
                painter->setPen(tick.color);
                painter->setFont(tick.font);
                paintedtext::draw(*painter, QPointF(tick.textAcross, -tick.textAlong), tick.text);
            }
            if (!tick.text2.isEmpty()) {
                painter->setPen(tick.color2);
                painter->setFont(tick.font2);
                paintedtext::draw(*painter, QPointF(tick.text2Across, -tick.text2Along), tick.text2);
            }
        }
        painter->restore();
    }
}

// ---------------------------------------------------------------------------
// LinearScaleEngine

int LinearScaleEngine::mapToAxis(PlotterAxis *axis, int value)
{
    // An empty range would divide by zero.
    if (m_max == m_min)
        return INT_MAX;
    // Without an axis the length is 0, and so is the result. With an axis from 10 to 110 and a
    // range of 0 to 200, the value 50 gives 50 * 100 / 200 = 25, counted from the axis begin.
    const int length = axis ? axis->end() - axis->begin() : 0;
    // Formed in 64 bits, so a product beyond int overflows nothing; results
    // beyond int stop at its limits.
    const long long mapped = (static_cast<long long>(value) - m_min) * length / (static_cast<long long>(m_max) - m_min);
    return int(std::clamp<long long>(mapped, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------------------
// Legend

LegendItem::LegendItem(LegendIconDrawer *drawer) : drawer(drawer) {}

LegendItem::LegendItem(LegendIconDrawer *drawer, QSize iconSize, QString text, QColor textColor, QPen pen, QBrush brush)
    : pen(pen), brush(brush), text(text), iconWidth(iconSize.width()), iconHeight(iconSize.height()),
      textColor(textColor), drawer(drawer)
{}

PlotterLegend::PlotterLegend(QRect rect, QList<LegendItem> items, int itemSpacing, int textSpacing,
                             QGraphicsItem *parent)
    : PlotterItem(parent), m_items(std::move(items)), m_itemSpacing(itemSpacing), m_textSpacing(textSpacing)
{
    QTransform transform;
    transform.rotate(180, Qt::XAxis);
    // Mirrors the legend within its own height, y to height - y, so icons and text stand upright
    // in the mirrored view and still fill the given rectangle.
    transform.translate(0, -rect.height());
    setTransform(transform);
    setPos(rect.left(), rect.top());
    m_width = rect.width();
    m_height = rect.height();
    update();
}

void PlotterLegend::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(m_pen);
    painter->setBrush(m_brush);
    qreal x = 0;
    for (const LegendItem &item : std::as_const(m_items)) {
        const QRectF box(x, m_height - item.iconHeight, item.iconWidth, item.iconHeight);
        painter->fillRect(box, item.brush);
        painter->setBrush(item.brush);
        painter->setPen(item.pen);
        // Without a drawer the entry keeps just its filled box. The drawer draws with the pen and
        // brush set above.
        if (item.drawer)
            item.drawer->drawLegendIcon(painter, box);
        painter->setFont(item.font);
        painter->setPen(item.textColor);
        paintedtext::draw(*painter, QPointF(box.right() + m_textSpacing, box.bottom()), item.text);
        const int textWidth = QFontMetrics(item.font).boundingRect(item.text).width();
        // The text is measured in the font it was drawn in. Icon 10, text spacing 5, text 30 and
        // item spacing 15 put the next entry 60 pixels further right.
        x = int(x + item.iconWidth + m_textSpacing + textWidth + m_itemSpacing);
    }
}
