/*
 * Keeps two widths per button, the caption's and the one to show, filled by append() in button
 * order and shrunk by optimize(), which must run after the last append(). The steps of optimize()
 * change the shown widths alone and stop as soon as their sum fits; width() then gives the result.
 * m_widthSum follows each change, so excess() needs no new summing.
 */
#include "buttonwidthoptimizer.h"

#include <algorithm>

#include <QDebug>

namespace {

unsigned clampedCount(unsigned count)
{
    if (count >= 1 && count <= ButtonWidthOptimizer::MaxButtons)
        return count;
    const unsigned clamped = count < 1 ? 1 : ButtonWidthOptimizer::MaxButtons;
    qWarning().nospace() << "ButtonWidthOptimizer: " << count << " buttons, using " << clamped;
    return clamped;
}

} // namespace

ButtonWidthOptimizer::ButtonWidthOptimizer(unsigned count, unsigned availableWidth, unsigned minPercent,
                                           unsigned maxPercent)
    : m_availableWidth(availableWidth), m_count(clampedCount(count))
{
    // The division rounds down: 800 pixels for 3 buttons give 266. The count is at least 1 here,
    // so it never divides by 0.
    m_baseWidth = int(availableWidth / m_count);
    m_minimumWidth = int(m_baseWidth * minPercent / 100.0);
    m_maximumWidth = int(m_baseWidth * maxPercent / 100.0);
}

void ButtonWidthOptimizer::append(unsigned captionWidth)
{
    if (m_appended >= int(m_count))
        return;
    int c = int(captionWidth);
    // 0 marks a hidden button for optimize(), so it must not be raised to the minimum; its shown
    // width still starts at the equal share.
    if (c != 0) {
        c += m_extraWidth;
        c = std::max(m_minimumWidth, std::min(c, m_maximumWidth));
    }
    m_captionWidths[m_appended] = c;
    m_widths[m_appended] = std::max(m_baseWidth, c);
    m_captionSum += c;
    m_widthSum += m_widths[m_appended];
    ++m_appended;
}

void ButtonWidthOptimizer::optimize()
{
    auto setWidth = [this](int i, int w) {
        m_widthSum += w - m_widths[i];
        m_widths[i] = w;
    };

    if (excess() <= 0)
        return;

    // 1. Hidden buttons down to the minimum.
    for (int i = 0; i < m_appended; ++i)
        if (m_captionWidths[i] == 0)
            setWidth(i, m_minimumWidth);
    if (excess() <= 0)
        return;

    // 2. Narrow buttons down to their captions, or all by an equal share of
    //    the excess when that is less than their room.
    int narrow = 0;
    int room = 0;
    for (int i = 0; i < m_appended; ++i)
        if (m_captionWidths[i] < m_baseWidth) {
            ++narrow;
            room += m_baseWidth - m_captionWidths[i];
        }
    if (narrow > 0) {
        // With 300 pixels, a base width of 100 and captions of 120, 60 and 70, the widths start at
        // 120, 100 and 100: 20 too many against a room of 70, so both narrow buttons lose 10.
        const int over = excess();
        const int share = over / narrow;
        for (int i = 0; i < m_appended; ++i)
            if (m_captionWidths[i] < m_baseWidth)
                setWidth(i, over >= room ? m_captionWidths[i] : m_widths[i] - share);
    }
    if (excess() <= 0)
        return;

    // 3. Hidden buttons take no room.
    for (int i = 0; i < m_appended; ++i)
        if (m_captionWidths[i] == 0)
            setWidth(i, 0);
    if (excess() <= 0)
        return;

    // 4. Wide buttons by an equal share of what is left.
    int wide = 0;
    for (int i = 0; i < m_appended; ++i)
        if (m_captionWidths[i] > m_baseWidth)
            ++wide;
    if (wide > 0) {
        // The share rounds down, so a few pixels, fewer than there are wide buttons, can remain
        // and lead to the warning.
        const int share = excess() / wide;
        for (int i = 0; i < m_appended; ++i)
            if (m_captionWidths[i] > m_baseWidth)
                setWidth(i, m_widths[i] - share);
    }
    if (excess() > 0)
        qWarning().nospace().noquote() << "ButtonWidthOptimizer: after shrink#4: need width exceeds availble space by "
                                       << excess() << "px";
}

int ButtonWidthOptimizer::width(unsigned index) const
{
    return index < unsigned(m_appended) ? m_widths[index] : 0;
}

int ButtonWidthOptimizer::captionWidth(unsigned index) const
{
    return index < unsigned(m_appended) ? m_captionWidths[index] : 0;
}
