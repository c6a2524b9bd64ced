// The graphic instrument of an instrument panel: a graphics object that
// takes its value, its ranges and its thresholds in dial degrees.
#pragma once

#include <cmath>

#include <QColor>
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

class InstrumentObject : public QGraphicsObject
{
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
    virtual void setRangeNorm_LowValue(float value) = 0;
    virtual void setRangeCrit_LowValue(float value) = 0;
    virtual void setRangeNorm_HightValue(float value) = 0;
    virtual void setRangeCrit_HightValue(float value) = 0;
    virtual void setRangeWarn(float low, float high) = 0;
    virtual void setRangeNorm(float low, float high) = 0;
    virtual void setRangeCrit(float low, float high) = 0;
    virtual void setThreshold_Warn(float value, QColor color) = 0;
    virtual void setThreshold_Crit(float value, QColor color) = 0;

protected:
    float m_warningThreshold = 100.0f;
    float m_criticalThreshold = 100.0f;
    QColor m_warningColor = Qt::white;
    QColor m_criticalColor = Qt::white;
};
