/*
 * Paints progress values as sectors in which one unit of value is one degree, so a range of 0 to
 * 360 makes a full circle and 0 to 100 only a sector of 100 degrees. A paint event fills a style
 * option; paintPieWithDelta turns value, range and markers into sweeps, and drawPie lays three
 * sectors over one another. CircleProgress runs the same steps for itself and again with the
 * option of each further bar, then draws the marker lines on top.
 */
#include "pieprogress.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionProgressBar>

namespace {

// Fills the path with the first brush, then multiplies the second over it.
void fillTwice(QPainter &painter, const QPainterPath &path, const QBrush &first, const QBrush &multiplied)
{
    // save and restore keep the multiply mode from leaking into what is drawn next with the same
    // painter.
    painter.save();
    painter.fillPath(path, first);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillPath(path, multiplied);
    painter.restore();
}

void outline(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    painter.save();
    painter.setPen(pen);
    // drawPath also fills with the painter's brush, which would cover the sector just filled.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------------------
// PieProgress

PieProgress::PieProgress(QWidget *parent) : QProgressBar(parent) {}

void PieProgress::setAltBorderList(QList<int> borders)
{
    m_altBorders = std::move(borders);
    update();
}

void PieProgress::initStyleOption(QStyleOptionProgressBar *option) const
{
    QProgressBar::initStyleOption(option);
}

bool PieProgress::event(QEvent *event)
{
    return QProgressBar::event(event);
}

void PieProgress::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPie(&option, painter);
}

void PieProgress::paintPie(QStyleOptionProgressBar *option, QPainter &painter)
{
    paintPieWithDelta(option, painter, m_delta);
}

void PieProgress::paintPieWithDelta(QStyleOptionProgressBar *option, QPainter &painter, int delta)
{
    QRectF rect = QRectF(option->rect.normalized());
    const int v = value();
    const int minimum = option->minimum;
    const int maximum = option->maximum;
    const int span = maximum - minimum;

    // The last marker that the value has reached.
    int border = 0;
    // The last match in list order wins, not the largest, so the list must ascend: for value 100,
    // {45, 90, 180} gives 90 but {90, 45} gives 45.
    for (int entry : m_altBorders) {
        if (entry <= v)
            border = entry;
    }

    // A value below the range, as after a reset, sweeps 0. The inner max keeps the upper bound
    // from falling below the lower one, for which std::clamp is undefined.
    const int progress = std::clamp(v - minimum, 0, std::max(span, 0));
    int alternate = border - minimum;
    if (border <= minimum)
        alternate = 0;
    else if (border > maximum)
        alternate = span;

    drawPie(minimum, span, progress, alternate, delta, painter, painter, rect, option);
}

void PieProgress::drawPie(int start, int span, int progress, int alternate, int delta, QPainter &painter,
                          QPainter &progressPainter, QRectF &rect, QStyleOptionProgressBar *option)
{
    const QPalette &palette = option->palette;
    const int pw = m_penWidth;
    // The pie keeps 2 * delta + pw free on each side: a width of 200 with delta 5 and pen 1 leaves
    // 178, which is 11 per side.
    const qreal width = rect.width() - 4 * delta - 2 * pw;
    const qreal height = rect.height() - 4 * delta - 2 * pw;
    QRectF ellipse(0, 0, width, height);
    ellipse.moveCenter(rect.center());
    // Qt counts angles counter-clockwise from three o'clock, so 90 is twelve o'clock and the
    // negative sweep in sector runs clockwise. A minimum of 30 starts at one o'clock; value 90
    // then sweeps 60 and ends at 90 degrees, where paintBorder puts the marker of 90.
    const qreal startAngle = 90 - start;

    auto pen = [pw](const QBrush &brush) { return QPen(brush, pw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); };
    auto sector = [&](int sweep, bool closed) {
        QPainterPath path(ellipse.center());
        path.arcTo(ellipse, startAngle, -sweep);
        // Only the outline depends on this: an open path leaves out the radius from the end of the
        // arc back to the centre, while filling closes the path by itself.
        if (closed)
            path.closeSubpath();
        return path;
    };

    const QPainterPath full = sector(span, true);
    // QPalette::Current follows the state of the bar being drawn; the other brushes here name a
    // fixed group and stay the same when it is disabled or its window loses the focus.
    fillTwice(painter, full, palette.brush(QPalette::Current, QPalette::Shadow),
              palette.brush(QPalette::Inactive, QPalette::WindowText));
    outline(painter, full, pen(palette.brush(QPalette::Inactive, QPalette::AlternateBase)));

    const QPen activePen = pen(palette.brush(QPalette::Active, QPalette::AlternateBase));
    const QPainterPath progressPath = sector(progress, progress == span);
    fillTwice(progressPainter, progressPath, palette.brush(QPalette::Active, QPalette::Shadow),
              palette.brush(QPalette::Active, QPalette::WindowText));
    outline(progressPainter, progressPath, activePen);

    // Drawn last, it lies over the beginning of the progress sector: with value 100 and marker 90,
    // the first 90 degrees take the Disabled brush and the last 10 keep the Active one.
    const QPainterPath alternatePath = sector(alternate, alternate == span);
    fillTwice(progressPainter, alternatePath, palette.brush(QPalette::Active, QPalette::Shadow),
              palette.brush(QPalette::Disabled, QPalette::WindowText));
    outline(progressPainter, alternatePath, activePen);
}

// ---------------------------------------------------------------------------
// CircleProgress

CircleProgress::CircleProgress(QWidget *parent) : PieProgress(parent) {}

bool CircleProgress::event(QEvent *event)
{
    // Passes over PieProgress::event, which makes no difference as long as that one only forwards.
    return QProgressBar::event(event);
}

void CircleProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    QStyleOptionProgressBar own;
    initStyleOption(&own);
    // Its own pie ignores the delta; the further pies below are drawn with it.
    paintPieWithDelta(&own, painter, 0);

    for (PieProgress *bar : std::as_const(m_furtherBars)) {
        if (!bar)
            continue;
        QStyleOptionProgressBar option;
        bar->initStyleOption(&option);
        // The option brings the further bar's range and palette, but its rectangle has that bar's
        // own size and must be fitted to this widget. The bar's own value is not used, as paintPie
        // reads the value of this object.
        option.rect.setSize(size());
        paintPie(&option, painter);
    }

    for (int entry : altBorderList())
        paintBorder(&own, painter, entry);
}

void CircleProgress::paintBorder(QStyleOptionProgressBar *option, QPainter &painter, int value)
{
    const QRectF rect = QRectF(option->rect);
    // The line ends in the middle of the outline when the delta is 0: height 200 and pen 1 give
    // 99.5. Only the height counts, so the widget is expected to be square.
    const qreal length = (rect.height() - penWidth()) / 2.0;
    const qreal radians = qDegreesToRadians(qreal(value));
    const QPointF centre = rect.center();
    // Clockwise from twelve o'clock, with y pointing down.
    const QPointF end(centre.x() + length * std::sin(radians), centre.y() - length * std::cos(radians));

    const QPalette &palette = option->palette;
    painter.save();
    painter.setPen(QPen(palette.brush(QPalette::Active, QPalette::Shadow), borderWidth(), Qt::SolidLine, Qt::FlatCap,
                        Qt::BevelJoin));
    painter.drawLine(centre, end);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setPen(QPen(palette.brush(QPalette::Active, QPalette::AlternateBase), borderWidth(), Qt::SolidLine,
                        Qt::FlatCap, Qt::BevelJoin));
    painter.drawLine(centre, end);
    painter.restore();
}
