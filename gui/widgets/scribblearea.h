// The touch drawing pad: freehand strokes painted at once into an
// off-screen image, and a compressed vector copy of them in which runs of
// nearly collinear points are reduced to their end points.
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPoint>

// Compresses strokes into polyline vertices. Strokes are separated in the
// path by POINT_INVALID.
class LineToCompression {
public:
    static const QPoint POINT_INVALID;

    LineToCompression();

    // Each returns the path vertex it committed, or null.
    const QPoint *moveTo(const QPoint &p);
    const QPoint *lineTo(const QPoint &p);
    const QPoint *endTo(const QPoint &p);
    // The path shifted so that the smallest x and y become 0; unshifted when
    // a stroke went below 0.
    QList<QPoint> getPath() const;
    void clear();

private:
    void updateMinimum(const QPoint &p);

    QList<QPoint> m_path;
    QList<QPoint> m_pending;
    QPoint m_anchor;
    int m_minX = -1;
    int m_minY = -1;
};

class ScribbleArea : public QLabel {
    Q_OBJECT

public:
    explicit ScribbleArea(QWidget *parent = nullptr);

    void setPenWidth(int width) { m_penWidth = width; }
    void setPenColor(const QColor &color) { m_penColor = color; }
    bool isModified() const { return m_modified; }

    bool saveImage(const QString &fileName);
    QImage visibleImage() const;
    QList<QPoint> getPath() const { return m_compression.getPath(); }
    const QImage &image() const { return m_image; }

public slots:
    void clearImage();
    void print();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawLineTo(const QPoint &end);
    static void resizeImage(QImage *image, const QSize &size);

    bool m_modified = false;
    bool m_scribbling = false;
    int m_penWidth = 2;
    QColor m_penColor = Qt::blue;
    QImage m_image;
    QPoint m_lastPoint;
    LineToCompression m_compression;
};
