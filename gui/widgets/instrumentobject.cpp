/*
 * Puts ranges and thresholds, already in dial degrees, into an instrument. The range setters go
 * through two helpers that truncate the bounds into a frame and redraw it, while a threshold is
 * only stored.
 */
#include "instrumentobject.h"

InstrumentObject::~InstrumentObject() = default;

namespace {

void setRange(InstrumentRangeFrame *frame, float low, float high)
{
    if (!frame)
        return;
    frame->low = truncatedDegrees(low);
    frame->high = truncatedDegrees(high);
    frame->update();
    // The untruncated bounds decide: 0 to 0 hides the frame, 0 to 0.5 shows it though both bounds
    // are stored as 0.
    frame->setVisible(low + high > 0);
}

// The member pointer picks the bound to set; the other one keeps its value, and the frame is shown
// whatever the sum.
void setBound(InstrumentRangeFrame *frame, int InstrumentRangeFrame::*bound, float value)
{
    if (!frame)
        return;
    frame->*bound = truncatedDegrees(value);
    frame->update();
    frame->setVisible(true);
}

} // namespace

void InstrumentObject::setRangeWarn(float low, float high)
{
    setRange(m_warningFrame, low, high);
}

void InstrumentObject::setRangeNorm(float low, float high)
{
    setRange(m_normalFrame, low, high);
}

void InstrumentObject::setRangeCrit(float low, float high)
{
    setRange(m_criticalFrame, low, high);
}

void InstrumentObject::setRangeNorm_LowValue(float value)
{
    setBound(m_normalFrame, &InstrumentRangeFrame::low, value);
}

void InstrumentObject::setRangeNorm_HightValue(float value)
{
    setBound(m_normalFrame, &InstrumentRangeFrame::high, value);
}

void InstrumentObject::setRangeCrit_LowValue(float value)
{
    setBound(m_criticalFrame, &InstrumentRangeFrame::low, value);
}

void InstrumentObject::setRangeCrit_HightValue(float value)
{
    setBound(m_criticalFrame, &InstrumentRangeFrame::high, value);
}

void InstrumentObject::setThreshold_Warn(float value, QColor color)
{
    m_warningThreshold = value;
    m_warningColor = color;
}

void InstrumentObject::setThreshold_Crit(float value, QColor color)
{
    m_criticalThreshold = value;
    m_criticalColor = color;
}
