// The round dial gauge of an instrument panel: a blue ring with a 260 degree
// scale from the lower left through the top to the lower right, a value arc
// on the ring, a needle, and frames around the warning (yellow), normal
// (green) and critical (red) ranges. All values are dial degrees.
#pragma once

#include <QColor>
#include <QGraphicsItem>

#include "instrumentobject.h"

// The needle, turned about the dial's centre.
class ZeigerVerlauf : public QGraphicsItem {
public:
    explicit ZeigerVerlauf(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 120, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int baseAngle = -230;
    int angle = -230;
};

// The value arc on the ring and the end marks of the scale.
class DisplayVerlauf : public QGraphicsItem {
public:
    explicit DisplayVerlauf(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 120, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int value = 0;
    QColor color = Qt::white;
    int direction = -1;
    int startAngle = 130;
};

// The outline of one range around the value arc; a range that touches an
// end of the scale is carried down to the flat bottom edge.
class RahmenVerlauf : public InstrumentRangeFrame {
public:
    RahmenVerlauf(const QColor &color, QGraphicsItem *parent = nullptr) : InstrumentRangeFrame(color, parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 120, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int span = 0;
    int startAngle = 137;
    int extendedLow = -25;
    int highExtension = 32;
};

// The dial's background and blue ring.
class DisplayBgr : public QGraphicsItem {
public:
    explicit DisplayBgr(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 120, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

class GaugeInstrument : public InstrumentObject {
    Q_OBJECT

public:
    explicit GaugeInstrument(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override { return QRectF(0, 0, 120, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    ZeigerVerlauf *needle() const { return m_needle; }
    DisplayVerlauf *valueArc() const { return m_arc; }
    DisplayBgr *background() const { return m_background; }
    RahmenVerlauf *warningFrame() const { return static_cast<RahmenVerlauf *>(m_warningFrame); }
    RahmenVerlauf *normalFrame() const { return static_cast<RahmenVerlauf *>(m_normalFrame); }
    RahmenVerlauf *criticalFrame() const { return static_cast<RahmenVerlauf *>(m_criticalFrame); }

public slots:
    void setActualValue(float value) override;
    void setZeigerValue(float value);

private:
    ZeigerVerlauf *m_needle;
    DisplayVerlauf *m_arc;
    DisplayBgr *m_background;
};
