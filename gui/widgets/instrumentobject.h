// The graphic instrument of an instrument panel: a graphics object that
// takes its value, its ranges and its thresholds in dial degrees.
#pragma once

#include <cmath>

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsObject>

// Dial degrees truncated towards zero to an int. A value far off the dial
// (from a text such as "1e30") stops at 2^24 degrees either way and one that
// is not a number counts as 0, so no float is turned into an int it cannot
// fit and the drawing's sixteenths of a degree stay within int.
inline int truncatedDegrees(float value)
{
    constexpr float limit = 16777216.0f;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return int(limit);
    if (value <= -limit)
        return -int(limit);
    return int(value);
}

// The outline of one range of an instrument (its bounds in dial degrees, its
// colour); each instrument draws it in its own shape.
class InstrumentRangeFrame : public QGraphicsItem {
public:
    InstrumentRangeFrame(const QColor &color, QGraphicsItem *parent) : QGraphicsItem(parent), color(color) {}

    int low = 0;
    int high = 0;
    QColor color;
};

// The ranges and thresholds are the same for every instrument: a range is
// shown while its bounds add up above 0, or once a bound is set on its own;
// an instrument without a frame for a range ignores it. A threshold and its
// colour take effect at the next setActualValue.
class InstrumentObject : public QGraphicsObject {
    Q_OBJECT

public:
    explicit InstrumentObject(QGraphicsItem *parent = nullptr) : QGraphicsObject(parent) {}
    ~InstrumentObject() override;

    float warningThreshold() const { return m_warningThreshold; }
    float criticalThreshold() const { return m_criticalThreshold; }
    QColor warningColor() const { return m_warningColor; }
    QColor criticalColor() const { return m_criticalColor; }

public slots:
    virtual void setActualValue(float value) = 0;
    virtual void setRangeNorm_LowValue(float value);
    virtual void setRangeCrit_LowValue(float value);
    virtual void setRangeNorm_HightValue(float value);
    virtual void setRangeCrit_HightValue(float value);
    virtual void setRangeWarn(float low, float high);
    virtual void setRangeNorm(float low, float high);
    virtual void setRangeCrit(float low, float high);
    virtual void setThreshold_Warn(float value, QColor color);
    virtual void setThreshold_Crit(float value, QColor color);

protected:
    // The frames of the ranges, made by the instrument (children of its
    // items, so deleted with them); null where it has none.
    InstrumentRangeFrame *m_warningFrame = nullptr;
    InstrumentRangeFrame *m_normalFrame = nullptr;
    InstrumentRangeFrame *m_criticalFrame = nullptr;
    float m_warningThreshold = 100.0f;
    float m_criticalThreshold = 100.0f;
    QColor m_warningColor = Qt::white;
    QColor m_criticalColor = Qt::white;
};
