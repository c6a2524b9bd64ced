/*
 * Turns left-button mouse events into two records of the same strokes: pixels painted at once into
 * m_image, and polyline vertices collected by the compressor. A press opens a stroke, moves extend
 * it and the release closes it, with m_scribbling holding back moves and releases that no press
 * began. Painting follows the raw points, so the image keeps detail that the compressed path
 * drops. The image shares the widget's coordinates and only ever grows, which lets paintEvent()
 * copy it one to one.
 */
#include "scribblearea.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

const QPoint LineToCompression::POINT_INVALID(-1, -1);

LineToCompression::LineToCompression()
{
    clear();
}

void LineToCompression::clear()
{
    m_path.clear();
    m_pending.clear();
    m_anchor = POINT_INVALID;
    m_minX = -1;
    m_minY = -1;
}

void LineToCompression::updateMinimum(const QPoint &p)
{
    if (m_minX == -1 || p.x() < m_minX)
        m_minX = p.x();
    if (m_minY == -1 || p.y() < m_minY)
        m_minY = p.y();
}

const QPoint *LineToCompression::moveTo(const QPoint &p)
{
    updateMinimum(p);
    if (!m_path.isEmpty())
        m_path.append(POINT_INVALID);
    m_path.append(p);
    m_pending.clear();
    m_anchor = p;
    return &m_path.last();
}

// Commits nothing while the points since the anchor fit a straight line from it to p. With the
// anchor at (0,0) and (5,0) pending, (10,1) leaves (5,0) about 0.5 pixels off the line, so it only
// joins the pending points. A following (10,10) puts (5,0) about 3.5 pixels off: (10,1), the last
// point that fitted, becomes the vertex and new anchor, and (10,10) starts the next run.
const QPoint *LineToCompression::lineTo(const QPoint &p)
{
    updateMinimum(p);
    if (m_pending.isEmpty()) {
        m_pending.append(p);
        return nullptr;
    }
    const QPoint d = p - m_anchor;
    const double len = std::sqrt(double(d.x() * d.x() + d.y() * d.y()));
    // p is back on the anchor: there is no line to measure against, and the division below would
    // be by zero.
    if (len == 0) {
        m_pending.append(p);
        return nullptr;
    }
    bool breaks = false;
    for (const QPoint &q : std::as_const(m_pending)) {
        const QPoint e = q - m_anchor;
        const double distance = std::abs(double(d.x() * e.y() - d.y() * e.x())) / len;
        // The length test catches a stroke that doubles back on its own line: from (0,0) over
        // (10,0) to (6,0) the distance is 0, yet (10,0) must stay as a vertex.
        if (distance >= 1.0 || len < std::sqrt(double(e.x() * e.x() + e.y() * e.y()))) {
            breaks = true;
            break;
        }
    }
    if (!breaks) {
        m_pending.append(p);
        return nullptr;
    }
    m_path.append(m_pending.last());
    m_anchor = m_pending.last();
    m_pending.clear();
    m_pending.append(p);
    return &m_path.last();
}

const QPoint *LineToCompression::endTo(const QPoint &p)
{
    updateMinimum(p);
    const QPoint *result = nullptr;
    if (!m_path.isEmpty() && m_path.last() != POINT_INVALID) {
        // A tap ends on its own anchor; a vertex one pixel to the right gives it a length that can
        // be drawn.
        if (p == m_anchor)
            m_path.append(QPoint(p.x() + 1, p.y()));
        else if (p != m_path.last())
            m_path.append(p);
        result = &m_path.last();
    }
    m_pending.clear();
    m_anchor = POINT_INVALID;
    return result;
}

QList<QPoint> LineToCompression::getPath() const
{
    if (m_minX < 0 || m_minY < 0)
        return m_path;
    QList<QPoint> shifted;
    shifted.reserve(m_path.size());
    for (const QPoint &p : m_path)
        shifted.append(p == POINT_INVALID ? p : p - QPoint(m_minX, m_minY));
    return shifted;
}

// ---------------------------------------------------------------------------

ScribbleArea::ScribbleArea(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

void ScribbleArea::clearImage()
{
    m_image.fill(qRgb(255, 255, 255));
    m_compression.clear();
    m_modified = true;
    update();
}

QImage ScribbleArea::visibleImage() const
{
    // The image can be larger than the widget; only the copy is cut to the widget's size.
    QImage copy = m_image;
    resizeImage(&copy, size());
    return copy;
}

bool ScribbleArea::saveImage(const QString &fileName)
{
    if (visibleImage().save(fileName)) {
        m_modified = false;
        return true;
    }
    return false;
}

void ScribbleArea::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QRect viewport = painter.viewport();
    QSize size = m_image.size();
    size.scale(viewport.size(), Qt::KeepAspectRatio);
    painter.setViewport(viewport.x(), viewport.y(), size.width(), size.height());
    painter.setWindow(m_image.rect());
    painter.drawImage(0, 0, m_image);
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_compression.moveTo(pos);
    m_lastPoint = pos;
    m_scribbling = true;
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_scribbling)
        return;
    const QPoint pos = event->position().toPoint();
    m_compression.lineTo(pos);
    drawLineTo(pos);
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_scribbling)
        return;
    if (const QPoint *vertex = m_compression.endTo(event->position().toPoint()))
        drawLineTo(*vertex);
    m_scribbling = false;
}

void ScribbleArea::drawLineTo(const QPoint &end)
{
    QPainter painter(&m_image);
    painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(m_lastPoint, end);
    m_modified = true;
    // The pen reaches half its width beyond the line, so the repainted area is widened by that
    // plus 2 pixels: 3 for the default width 2.
    const int r = m_penWidth / 2 + 2;
    update(QRect(m_lastPoint, end).normalized().adjusted(-r, -r, +r, +r));
    m_lastPoint = end;
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    if (testAttribute(Qt::WA_Disabled))
        return;
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}

void ScribbleArea::resizeEvent(QResizeEvent *event)
{
    if (width() > m_image.width() || height() > m_image.height()) {
        // The spare 128 pixels save a new image for small growth: a widget of 300 by 200 gets one
        // of 428 by 328.
        const int w = qMax(width() + 128, m_image.width());
        const int h = qMax(height() + 128, m_image.height());
        resizeImage(&m_image, QSize(w, h));
        update();
    }
    QWidget::resizeEvent(event);
}

void ScribbleArea::resizeImage(QImage *image, const QSize &size)
{
    if (image->size() == size)
        return;
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(qRgb(255, 255, 255));
    QPainter painter(&resized);
    painter.drawImage(QPoint(0, 0), *image);
    painter.end();
    *image = resized;
}
