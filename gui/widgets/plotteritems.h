// The items of the x/y plotter: plot areas that draw what they receive into
// an off-screen image (a polyline, a hatched reference bar), axes with an
// arrow head, tick marks with up to two labels and a title, a legend, and
// the scale engines that turn data values into pixels along an axis. Plot
// coordinates are pixels with x to the right and y upwards.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QSize>
#include <QString>

// The base of every plotter item: a size, a brush and a pen.
class PlotterItem : public QGraphicsItem {
public:
    explicit PlotterItem(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}

    QRectF boundingRect() const override { return QRectF(0, 0, m_width, m_height); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    virtual void setBrush(QBrush brush) { m_brush = brush; }
    virtual void setPen(QPen pen) { m_pen = pen; }
    // Stores the size and repaints the new bounding rectangle.
    virtual void setBoundingRect(int width, int height);
    // Moves the item to the rectangle's corner and takes its size.
    virtual void setBoundingRect(QRectF rect);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QBrush &brush() const { return m_brush; }
    const QPen &pen() const { return m_pen; }

protected:
    int m_width = 100;
    int m_height = 20;
    QBrush m_brush;
    QPen m_pen;
};

// A layer of the plotter: a rectangle in its brush and pen, with an image
// of its size (transparent at first) that its subclasses draw into.
class PlotArea : public PlotterItem {
public:
    explicit PlotArea(QSize size, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    virtual void plot(int x, int y);
    virtual void clear();
    virtual void clearArea();

    // The image as drawn so far (a painter still open on it is ended first).
    const QImage &image() const
    {
        finishDrawing();
        return m_image;
    }

protected:
    // Ends the painter that a subclass may keep open on the image between
    // points.
    void finishDrawing() const;

    QImage m_image;
    mutable QPainter m_painter;
};

// What a legend asks of a layer: its small symbol in the given box.
class LegendIconDrawer {
public:
    virtual ~LegendIconDrawer() = default;
    virtual void drawLegendIcon(QPainter *painter, QRectF box) = 0;
};

// A polyline: each point adds the segment from the previous one; a point at
// exactly (0, 0) ends the line, so the next one starts a new line.
class PlotCurve : public PlotArea, public LegendIconDrawer {
public:
    explicit PlotCurve(QSize size, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void plot(int x, int y) override;
    void clear() override;
    void clearArea() override;
    void drawLegendIcon(QPainter *painter, QRectF box) override;

    QPoint lastPoint() const { return m_last; }

private:
    QPoint m_last;
    QPoint m_current;
};

// A hatched column chart: each point hatches the stretch from the previous
// bar to this one with horizontal lines up to its value, leaving a gap of
// the bar width around each plotted x. Hatching stays until the layer goes.
class PlotReferenceBar : public PlotArea, public LegendIconDrawer {
public:
    explicit PlotReferenceBar(QSize size, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void plot(int x, int y) override;
    void drawLegendIcon(QPainter *painter, QRectF box) override;

    int gap = 3;
    int barWidth = 1;

private:
    QPoint m_last;
    QPoint m_current;
};

// The arrow head at the end of an axis, pointing along the axis.
class AxisNeedle : public PlotterItem {
public:
    explicit AxisNeedle(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override { return QRectF(0, 0, m_needleWidth, m_needleHeight); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    virtual void plot(int, int) {}
    virtual void clear() {}

    int needleWidth() const { return m_needleWidth; }
    int needleHeight() const { return m_needleHeight; }

private:
    int m_needleHeight = 6;
    int m_needleWidth = 7;
    QPoint m_triangle[3] = {QPoint(0, 0), QPoint(0, 6), QPoint(7, 3)};
};

// One tick of an axis, in the axis frame (u along the axis, v across it).
struct AxisTick {
    int position = 0;
    int offset = 0;
    int width = 1;
    int length = 0;
    QString text;
    int textAlong = 0;
    int textAcross = 0;
    QString text2;
    int text2Along = 0;
    int text2Across = 0;
    QFont font;
    QFont font2;
    QColor color;
    QColor color2;
};

// A horizontal or vertical axis from begin to end with its arrow head,
// ticks and title. Ticks point to negative v: below a horizontal axis and
// left of a vertical one; labels and title read upright on the screen.
class PlotterAxis : public PlotterItem {
public:
    explicit PlotterAxis(Qt::Orientation orientation);
    PlotterAxis(Qt::Orientation orientation, int begin, int end, QPen pen, QBrush brush);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void setBrush(QBrush brush) override;
    void setPen(QPen pen) override;

    void setBegin(int begin);
    void setEnd(int end);
    void setOrientation(Qt::Orientation orientation);
    void setText(QString title);
    void setFont(QFont font) { m_titleFont = font; }
    void setTextPosition(int x, int y);
    void setTicks(QList<AxisTick> ticks);

    int begin() const { return m_begin; }
    int end() const { return m_end; }
    Qt::Orientation orientation() const { return m_orientation; }
    const QList<AxisTick> &ticks() const { return m_ticks; }
    AxisNeedle *needle() const { return m_needle; }

protected:
    void draw(QPainter *painter);

private:
    void placeNeedle();

    int m_begin = 0;
    int m_end = 100;
    QString m_title;
    QFont m_titleFont;
    AxisNeedle *m_needle; // child item
    QList<AxisTick> m_ticks;
    int m_titleX = 0;
    int m_titleY = 0;
    Qt::Orientation m_orientation = Qt::Horizontal;
};

// Turns a data value into a pixel offset from the axis origin.
class ScaleEngine {
public:
    virtual ~ScaleEngine() = default;
    virtual int mapToAxis(PlotterAxis *axis, int value) = 0;

    void setRange(int min, int max)
    {
        m_min = min;
        m_max = max;
    }
    int min() const { return m_min; }
    int max() const { return m_max; }

protected:
    int m_min = 0;
    int m_max = 0;
};

class LinearScaleEngine : public ScaleEngine {
public:
    LinearScaleEngine() = default;
    LinearScaleEngine(int min, int max) { setRange(min, max); }

    // (value - min) x (end - begin) / (max - min), truncated towards zero;
    // the largest int when max equals min.
    int mapToAxis(PlotterAxis *axis, int value) override;
};

// One entry of a legend: the icon box, the symbol drawer and the text.
class LegendItem {
public:
    explicit LegendItem(LegendIconDrawer *drawer);
    LegendItem(LegendIconDrawer *drawer, QSize iconSize, QString text, QColor textColor, QPen pen, QBrush brush);
    virtual ~LegendItem() = default;

    QPen pen;
    QBrush brush;
    QString text;
    int iconWidth = -1;
    int iconHeight = -1;
    QFont font;
    QColor textColor;
    LegendIconDrawer *drawer = nullptr; // not owned
};

// The legend: its items left to right, each an icon and a text.
class PlotterLegend : public PlotterItem {
public:
    PlotterLegend(QRect rect, QList<LegendItem> items, int itemSpacing, int textSpacing,
                  QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QList<LegendItem> &items() const { return m_items; }

private:
    QList<LegendItem> m_items;
    int m_itemSpacing;
    int m_textSpacing;
};
