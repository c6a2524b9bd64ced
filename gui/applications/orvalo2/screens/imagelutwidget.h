// The histogram overlay of the image editor: a small square over the image
// that shows the image's histogram (green, grouped into runs of 256 sample
// values), the two window limits (blue lines) and the display LUT (red,
// display value over sample value). It paints only its frame and curves,
// no background, and holds copies of what it shows.
//
// Event-loop thread only.
#pragma once

#include <QVector>
#include <QWidget>

#include <cstdint>

class ImageLutWidget : public QWidget {
    Q_OBJECT

public:
    explicit ImageLutWidget(QWidget *parent);

    // The 65536-bin histogram of the 16-bit image and the window limits.
    // Every 256 bins make one group (a shorter run at the end is dropped),
    // stored in per mille of the largest group, which counts as at least 10.
    void setHistogram(const QVector<unsigned int> &histogram, unsigned short low, unsigned short high);
    // Entry i: the 8-bit display value of sample i.
    void setLut(const QVector<unsigned char> &lut);

    const QVector<uint32_t> &getGroupedHistogram() const { return groupedHistogram; }
    unsigned short getWindowLow() const { return windowLow; }
    unsigned short getWindowHigh() const { return windowHigh; }
    const QVector<uint8_t> &getLut() const { return lut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<uint32_t> groupedHistogram;
    unsigned short windowLow = 0;
    unsigned short windowHigh = 65535;
    QVector<uint8_t> lut;
};
