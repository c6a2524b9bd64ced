// A fill-level bar as the instrument of a panel: a blue bar filled from the
// bottom in the level's colour, with the shine picture over the level and
// outlines of the normal (green) and critical (red) ranges. It has no
// warning range. All values are dial degrees of the panel.
#pragma once

#include <QColor>
#include <QGraphicsItem>

#include "instrumentobject.h"

// The bar and its fill level.
class FuellstandAnzeige : public QGraphicsItem {
public:
    explicit FuellstandAnzeige(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 68, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    float level = 0; // percent of the bar height
    QColor color = Qt::white;
};

// The outline of one range beside the bar.
class RahmenFuellstandAnzeige : public InstrumentRangeFrame {
public:
    RahmenFuellstandAnzeige(const QColor &color, QGraphicsItem *parent = nullptr) : InstrumentRangeFrame(color, parent)
    {}
    QRectF boundingRect() const override { return QRectF(0, 0, 68, 100); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

class TankInstrument : public InstrumentObject {
    Q_OBJECT

public:
    explicit TankInstrument(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    FuellstandAnzeige *fillDisplay() const { return m_fill; }
    RahmenFuellstandAnzeige *normalFrame() const { return static_cast<RahmenFuellstandAnzeige *>(m_normalFrame); }
    RahmenFuellstandAnzeige *criticalFrame() const { return static_cast<RahmenFuellstandAnzeige *>(m_criticalFrame); }

public slots:
    void setActualValue(float value) override;
    void setFuellstValue(float value);
    void setFuellstColor(QColor color);

private:
    FuellstandAnzeige *m_fill;
};
