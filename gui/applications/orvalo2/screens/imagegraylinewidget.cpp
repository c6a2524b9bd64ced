/*
 * Samples grey values of a 16-bit image along the two centre lines of a draggable widget and
 * paints them as curves. A left press stores the distance from the pointer to the widget's centre,
 * and each drag step passes a new centre to moveGrayLineWidget. That method clamps the widget to
 * the visible image, maps its rectangle back to scene coordinates, reads both lines through
 * profile and then moves the widget. A refresh takes the same path from the current place. Image
 * and view must both be set first, and the image must stay alive while the widget holds its
 * pointer.
 */
#include "imagegraylinewidget.h"

#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "screengeometrymanager.h"
#include "paintedtext.h"

namespace {

// The samples of one line through the image from (x, y) in steps of
// (dx, dy), count of them; positions outside the image are skipped.
QVector<unsigned short> profile(const QImage &image, int x, int y, int dx, int dy, int count)
{
    QVector<unsigned short> values;
    values.reserve(count);
    const auto *bits = reinterpret_cast<const unsigned short *>(image.constBits());
    // The stride comes from the row's bytes, not from the width, because QImage by default pads
    // rows to 32 bits: 11 samples take 22 bytes, stored as 24, so the next row starts 12 samples
    // on.
    const int stride = int(image.bytesPerLine() / 2);
    for (int i = 0; i < count; ++i, x += dx, y += dy)
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
            values.append(bits[y * stride + x]);
    return values;
}

} // namespace

ImageGrayLineWidget::ImageGrayLineWidget(QWidget *parent) : QWidget(parent) {}

void ImageGrayLineWidget::setImage(const QImage *image)
{
    sampleImage = image;
}

void ImageGrayLineWidget::setGraphicsView(const QGraphicsView *view)
{
    graphicsView = view;
}

void ImageGrayLineWidget::setLineValues(const QVector<unsigned short> &horizontal,
                                        const QVector<unsigned short> &vertical)
{
    horizontalValues = horizontal;
    verticalValues = vertical;
    if (!horizontal.isEmpty())
        centerValue = horizontal[horizontal.size() / 2];
    update();
}

void ImageGrayLineWidget::moveGrayLineWidget(const QPoint &centre)
{
    QWidget *parent = parentWidget();
    // profile reads two bytes per sample, so another depth must not get past this point. The
    // parent supplies the outer bounds of the clamping.
    if (!sampleImage || !graphicsView || !parent || sampleImage->depth() != 16 || sampleImage->width() <= 10 ||
        sampleImage->height() <= 10)
        return;
    const int w = width();
    const int h = height();
    QRect target(centre.x() - w / 2, centre.y() - h / 2, w, h);

    // The first and last pixel are mapped, and because a mirrored or turned view can swap them,
    // min and max sort the result. The limits lie 2 pixels inside the image and are cut to the
    // parent's area.
    const QPoint a = graphicsView->mapFromScene(QPointF(0, 0));
    const QPoint b = graphicsView->mapFromScene(QPointF(sampleImage->width() - 1, sampleImage->height() - 1));
    const int minX = std::max(std::min(a.x(), b.x()) + 2, 0);
    const int minY = std::max(std::min(a.y(), b.y()) + 2, 0);
    const int maxX = std::min(std::max(a.x(), b.x()) - 2, parent->width() - 1);
    const int maxY = std::min(std::max(a.y(), b.y()) - 2, parent->height() - 1);

    // The right and bottom limits are applied last and may push the widget back over the left or
    // top one. With minX 10, maxX 50 and a width of 60, moveLeft gives right 69, then moveRight
    // gives left -9. The test below finds this and leaves place and profiles unchanged.
    if (target.left() < minX)
        target.moveLeft(minX);
    if (target.top() < minY)
        target.moveTop(minY);
    if (target.right() > maxX)
        target.moveRight(maxX);
    if (target.bottom() > maxY)
        target.moveBottom(maxY);

    // The corners come clockwise from the top left, so 0 and 2 are opposite ends of the rectangle,
    // and 0 and 1 span its top edge.
    const QPolygonF corners = graphicsView->mapToScene(target);
    if (target.left() < minX || target.top() < minY || target.right() > maxX || target.bottom() > maxY ||
        corners.size() != 4)
        return;

    const int x0 = qRound(corners[0].x());
    const int x2 = qRound(corners[2].x());
    const int y0 = qRound(corners[0].y());
    const int y2 = qRound(corners[2].y());
    const int row = qRound((corners[0].y() + corners[2].y()) * 0.5);
    const int column = qRound((corners[0].x() + corners[2].x()) * 0.5);
    // Stepping from corner 0 towards corner 2 keeps the samples in screen order in a mirrored
    // view: x0 = 300 and x2 = 200 give dx = -1 and 101 samples from 300 down to 200.
    const int dx = x0 < x2 ? 1 : -1;
    const int dy = y0 < y2 ? 1 : -1;
    const QVector<unsigned short> rowValues = profile(*sampleImage, x0, row, dx, 0, std::abs(x2 - x0) + 1);
    const QVector<unsigned short> columnValues = profile(*sampleImage, column, y0, 0, dy, std::abs(y2 - y0) + 1);

    // The widget's top edge along an image row: no quarter turn.
    if (qRound(corners[0].y()) == qRound(corners[1].y()))
        setLineValues(rowValues, columnValues);
    else
        setLineValues(columnValues, rowValues);
    move(target.topLeft());
}

void ImageGrayLineWidget::refreshGrayLineWidget()
{
    // The centre as moveGrayLineWidget takes it, so that a refresh leaves
    // the widget where it is.
    const QRect g = geometry();
    // The halves are cut the same way in both methods: a width of 101 at left 40 gives centre 90,
    // and 90 - 50 is 40 again.
    moveGrayLineWidget(QPoint(g.left() + g.width() / 2, g.top() + g.height() / 2));
}

void ImageGrayLineWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    dragging = true;
    // Keeps the grabbed point under the pointer: a press at x = 30 in a widget 100 wide stores 20,
    // which the move handler adds to get the centre.
    grabOffsetX = width() / 2 - at.x();
    grabOffsetY = height() / 2 - at.y();
}

void ImageGrayLineWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!dragging || event->buttons() != Qt::LeftButton)
        return;
    // The event's position is relative to the widget, which itself moves during the drag; pos()
    // turns it into parent coordinates.
    const QPoint at = event->position().toPoint() + pos();
    moveGrayLineWidget(QPoint(at.x() + grabOffsetX, at.y() + grabOffsetY));
}

void ImageGrayLineWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    dragging = false;
}

void ImageGrayLineWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setPen(QColor(54, 146, 184));
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.drawLine(0, h / 2, w, h / 2);
    painter.drawLine(w / 2, 0, w / 2, h);

    const int across = int(horizontalValues.size());
    // At least three samples are needed, so the divisor across - 1 cannot be zero. Values grow
    // upwards: at a height of 101, sample 0 lands on y = 100 and 65535 on y = 0.
    if (across > 2) {
        QPolygon curve(across);
        for (int i = 0; i < across; ++i)
            curve[i] = QPoint(i * (w - 1) / (across - 1), (h - 1) - (h - 1) * horizontalValues[i] / 65535);
        painter.setPen(QColor(0, 255, 0));
        painter.drawPolyline(curve);
    }
    const int down = int(verticalValues.size());
    if (down > 2) {
        QPolygon curve(down);
        for (int i = 0; i < down; ++i)
            curve[i] = QPoint(qRound((w - 1) * verticalValues[i] / 65535.0), i * (h - 1) / (down - 1));
        painter.setPen(QColor(255, 0, 0));
        painter.drawPolyline(curve);
    }

    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    QFont font(geo->font().family(), (*geo)(FontSize(8)));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    paintedtext::draw(painter, QRectF(0, 0, w, h / 3), Qt::AlignCenter, QString::number(centerValue));
}
