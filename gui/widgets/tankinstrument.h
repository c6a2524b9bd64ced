// A fill-level bar as the instrument of a panel: a blue bar filled from the
// bottom in the level's colour, with the shine picture over the level and
// outlines of the normal (green) and critical (red) ranges. It has no
// warning range. All values are dial degrees of the panel.
#pragma once

#include <QColor>
#include <QGraphicsItem>

#include "instrumentobject.h"

// The bar and its fill level.
class FuellstandAnzeige : public QGraphicsItem
{
public:
    explicit FuellstandAnzeige(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 68, 120); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    float level = 0; // percent of the bar height
    QColor color = Qt::white;
};

// The outline of one range beside the bar.
class RahmenFuellstandAnzeige : public QGraphicsItem
{
public:
    RahmenFuellstandAnzeige(const QColor &color, QGraphicsItem *parent = nullptr) : QGraphicsItem(parent), color(color)
    {
    }
    QRectF boundingRect() const override { return QRectF(0, 0, 68, 100); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int low = 0;
    int high = 0;
    QColor color;
};

class TankInstrument : public InstrumentObject
{
    Q_OBJECT

public:
    explicit TankInstrument(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    FuellstandAnzeige *fillDisplay() const { return m_fill; }
    RahmenFuellstandAnzeige *normalFrame() const { return m_normalFrame; }
    RahmenFuellstandAnzeige *criticalFrame() const { return m_criticalFrame; }

public slots:
    void setActualValue(float value) override;
    void setFuellstValue(float value);
    void setFuellstColor(QColor color);
    void setRangeNorm_LowValue(float value) override;
    void setRangeCrit_LowValue(float value) override;
    void setRangeNorm_HightValue(float value) override;
    void setRangeCrit_HightValue(float value) override;
    void setRangeWarn(float, float) override {}
    void setRangeNorm(float low, float high) override;
    void setRangeCrit(float low, float high) override;
    void setThreshold_Warn(float value, QColor color) override
    {
        m_warningThreshold = value;
        m_warningColor = color;
    }
    void setThreshold_Crit(float value, QColor color) override
    {
        m_criticalThreshold = value;
        m_criticalColor = color;
    }

private:
    static int bound(float value) { return int(truncatedDegrees(value) / 1.0); }
    void setRange(RahmenFuellstandAnzeige *frame, float low, float high);
    void setBound(RahmenFuellstandAnzeige *frame, int *target, float value);

    FuellstandAnzeige *m_fill;
    RahmenFuellstandAnzeige *m_normalFrame;
    RahmenFuellstandAnzeige *m_criticalFrame;
};
