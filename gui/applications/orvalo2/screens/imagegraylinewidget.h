// The profile overlay of the image editor: a small square that the user
// drags over the image. It shows the grey values of the raw 16-bit image
// along its horizontal centre line (green, left to right) and its vertical
// centre line (red, top to bottom, larger values further right) as seen on
// screen, whichever way the view turns or mirrors the image, and the
// sample at its centre as a number.
//
// The image (16-bit samples in host order, as the X-ray image view holds
// them) and the view that shows it as a scene in pixel coordinates are
// not owned. The widget is a child of that view; it stays inside the part
// of the image the view shows. It paints only its frame, lines, curves and
// number, no background.
//
// Event-loop thread only.
#pragma once

#include <QVector>
#include <QWidget>

class QGraphicsView;
class QImage;

class ImageGrayLineWidget : public QWidget {
    Q_OBJECT

public:
    explicit ImageGrayLineWidget(QWidget *parent);

    // Store the pointer only: no repaint, no move.
    void setImage(const QImage *image);
    void setGraphicsView(const QGraphicsView *view);
    // The profiles as seen on screen; the number becomes the middle sample
    // of the horizontal one (kept when that is empty).
    void setLineValues(const QVector<unsigned short> &horizontal, const QVector<unsigned short> &vertical);
    // Places the widget with its centre at the point (parent coordinates)
    // as far as the image shown allows, and samples the profiles there.
    // Where the image shown is too small for the widget, it stays where it
    // was with its profiles.
    void moveGrayLineWidget(const QPoint &centre);
    // Samples again at the widget's place, after a zoom, pan, turn or mirror.
    void refreshGrayLineWidget();

    const QVector<unsigned short> &getHorizontalValues() const { return horizontalValues; }
    const QVector<unsigned short> &getVerticalValues() const { return verticalValues; }
    unsigned short getCenterValue() const { return centerValue; }
    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<unsigned short> horizontalValues;
    QVector<unsigned short> verticalValues;
    unsigned short centerValue = 0;
    bool dragging = false;
    int grabOffsetX = 0;
    int grabOffsetY = 0;
    const QImage *sampleImage = nullptr;
    const QGraphicsView *graphicsView = nullptr;
};
