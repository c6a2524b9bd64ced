/*
 * Adds up byte counts into a rate per interval and an average over the whole run; time advances
 * only when add() is called.
 */
#include "goodput.h"

#include "zqtools.h"

bool GoodPut::add(unsigned bytes)
{
    return add(bytes, GetTime());
}

bool GoodPut::add(unsigned bytes, unsigned long nowTicks)
{
    uint32_t now = static_cast<uint32_t>(nowTicks);
    if (m_total == 0) {
        m_intervalStart = now;
        m_last = now;
        m_intervalBytes = 0;
        m_accTicks = 0;
    }
    m_total += bytes;
    // Unsigned 32-bit subtraction stays right when the tick counter wraps.
    m_accTicks += now - m_last;
    m_last = now;
    m_intervalBytes += bytes;
    if (static_cast<uint32_t>(now - m_intervalStart) <= static_cast<uint32_t>(m_interval) * 100u)
        return false;
    // 20480000 bytes in a 10 s interval give 2000.
    m_rate = static_cast<unsigned>((m_intervalBytes / static_cast<unsigned>(m_interval)) >> 10);
    m_intervalStart = now;
    m_intervalBytes = 0;
    return true;
}

unsigned GoodPut::getMedian() const
{
    uint32_t s = m_accTicks / 100;
    if (s == 0)
        return 0;
    return static_cast<unsigned>((m_total >> 10) / s);
}
