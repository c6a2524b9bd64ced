/*
 * Paints a histogram, two window limits and a display table as curves and lines on a transparent
 * overlay. The two setters are independent of each other, and each stores its data and schedules a
 * repaint. Scaling to pixels is done in paintEvent from the current size, so a resize needs no new
 * data.
 */
#include "imagelutwidget.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

const int GroupSize = 256;

} // namespace

ImageLutWidget::ImageLutWidget(QWidget *parent) : QWidget(parent) {}

void ImageLutWidget::setHistogram(const QVector<unsigned int> &histogram, unsigned short low, unsigned short high)
{
    windowLow = low;
    windowHigh = high;
    groupedHistogram.clear();
    groupedHistogram.reserve(histogram.size() / GroupSize + 1);
    // The sums in 64 bits: a group of a large plate may count more pixels
    // than 32 bits hold once multiplied by 1000.
    std::vector<uint64_t> groups;
    groups.reserve(histogram.size() / GroupSize + 1);
    uint64_t sum = 0;
    // Starting at 10 keeps the division below defined for a histogram of zeros, and keeps a few
    // pixels from filling the height: a largest group of 4 becomes 400 per mille.
    uint64_t maximum = 10;
    for (int i = 0; i < histogram.size(); ++i) {
        sum += histogram[i];
        // The first group closes at i = 255, after 256 bins.
        if ((i + 1) % GroupSize == 0) {
            maximum = std::max(maximum, sum);
            groups.push_back(sum);
            sum = 0;
        }
    }
    for (uint64_t group : groups)
        groupedHistogram.append(static_cast<uint32_t>(group * 1000 / maximum));
    update();
}

void ImageLutWidget::setLut(const QVector<unsigned char> &table)
{
    lut = table;
    update();
}

void ImageLutWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setPen(QColor(54, 146, 184));
    painter.drawRect(0, 0, w - 1, h - 1);

    painter.setPen(QColor(50, 100, 200));
    // Maps 0 to the left edge and 65535 to the right one: at a width of 257, a limit of 32768
    // falls on x = 128.
    const int lowX = windowLow * (w - 1) / 65535;
    const int highX = windowHigh * (w - 1) / 65535;
    painter.drawLine(lowX, 0, lowX, h - 1);
    painter.drawLine(highX, 0, highX, h - 1);

    const int groups = int(groupedHistogram.size());
    if (groups > 2) {
        QPolygon curve(groups);
        for (int i = 0; i < groups; ++i)
            curve[i] = QPoint(i * (w - 1) / (groups - 1), (h - 1) - int(int64_t(groupedHistogram[i]) * (h - 1) / 1000));
        painter.setPen(QColor(0, 255, 0));
        painter.drawPolyline(curve);
    }
    const int entries = int(lut.size());
    // With 65536 entries many points share a pixel column. The index is widened to 64 bits before
    // it is multiplied by the width.
    if (entries > 2) {
        QPolygon curve(entries);
        for (int i = 0; i < entries; ++i)
            curve[i] = QPoint(int(int64_t(i) * (w - 1) / (entries - 1)), (h - 1) - lut[i] * (h - 1) / 255);
        painter.setPen(QColor(255, 0, 0));
        painter.drawPolyline(curve);
    }
}
