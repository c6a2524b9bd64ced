/*
 * Turns a grey value and two limits into pixel geometry for four nested labels. The setters and
 * the resize event each record their input and then call calcGeometry(), which places the column
 * and both markers anew from the stored values and the current size, so values may arrive before
 * or after the widget has its final size.
 */
#include "grayscalebar.h"

#include <QLabel>
#include <QResizeEvent>

#include "screengeometrymanager.h"

namespace {

int DIST_BARFRAME()
{
    static const int v = ScreenGeometryManager::getInstance()->scaleX(2);
    return v;
}

int HEIGHT_MINMAX()
{
    static const int v = ScreenGeometryManager::getInstance()->scaleY(3);
    return v;
}

// The height of a grey value on a bar of height h.
int levelHeight(int value, int h)
{
    // 65535 gives h and 0 gives 0; 32768 on a bar of height 100 gives 50. The product is taken in
    // 64 bits because 65535 * 32769 no longer fits a 32-bit int.
    return int(qint64(value) * h / 65535);
}

} // namespace

GrayScaleBar::GrayScaleBar(QWidget *parent)
    : QWidget(parent), background(new QLabel(this)), valueBar(new QLabel(background)),
      minMarker(new QLabel(background)), maxMarker(new QLabel(background))
{
    background->setStyleSheet(QStringLiteral("background:white"));
    background->move(0, 0);
    valueBar->setObjectName(QStringLiteral("Column"));
    minMarker->setStyleSheet(QStringLiteral("background:white;"));
    maxMarker->setStyleSheet(QStringLiteral("background:white;"));
}

void GrayScaleBar::setMinMax(int min, int max)
{
    minValue = min;
    maxValue = max;
    calcGeometry();
}

void GrayScaleBar::setAverage(int value)
{
    averageValue = value;
    calcGeometry();
}

void GrayScaleBar::calcGeometry()
{
    const int b = background->width();
    int x = DIST_BARFRAME();
    int w = b - 2 * x;
    if (w <= 0) {
        // Narrower than the two insets: a line of one or two pixels in the
        // middle.
        w = (b % 2) ? 1 : 2;
        x = (b % 2) ? b / 2 : b / 2 - 1;
    }
    const int h = height();
    const int q = levelHeight(averageValue, h);
    valueBar->setGeometry(x, h - q, w, q);
    valueBar->setStyleSheet(minValue < averageValue && averageValue < maxValue
                                ? QStringLiteral("background:rgb(97, 201, 6);")
                                : QStringLiteral("background:rgb(207, 62, 0);"));
    minMarker->setGeometry(x, h - levelHeight(minValue, h) - HEIGHT_MINMAX() / 2, w, HEIGHT_MINMAX());
    maxMarker->setGeometry(x, h - levelHeight(maxValue, h) - HEIGHT_MINMAX() / 2, w, HEIGHT_MINMAX());
}

void GrayScaleBar::resizeEvent(QResizeEvent *event)
{
    // No layout manages background, and calcGeometry() reads its width, so it has to be resized
    // first.
    background->resize(event->size());
    calcGeometry();
}
