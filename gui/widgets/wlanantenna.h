// The WLAN signal strength as concentric arcs above a dot: the dot and the
// arcs light up from the inside outwards as the value (0 to 100) rises; a
// negative value lights nothing. The widget paints itself at its size, and
// pixmap() renders the same picture into a transparent pixmap of any size
// (that is how the status bar shows it).
//
// Event-loop thread only.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QPainter;

class WlanAntenna : public QWidget {
    Q_OBJECT

public:
    // The ring count is kept within these bounds.
    static constexpr int MinRings = 1;
    static constexpr int MaxRings = 99;

    // 3 rings, value -1.
    explicit WlanAntenna(QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Repaints only when the value changes.
    void setValue(int value);

    int numOfRings() const { return m_rings; }
    // Clamped to MinRings..MaxRings; repaints only when the count changes.
    void setNumOfRings(int rings);

    // The picture at that size on a fully transparent background.
    QPixmap pixmap(const QSize &size) const;

    // How many elements (rings and the dot) a value lights, counted from
    // the dot outwards; may exceed the element count.
    static int litCount(int value, int rings);
    // The pen width of the arcs for a picture of that height.
    static int penWidth(int height, int rings);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draw(QPainter &painter, int width, int height) const;

    int m_rings = 3;
    int m_value = -1;
};
