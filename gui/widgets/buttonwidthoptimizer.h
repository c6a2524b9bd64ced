// Shares a fixed width among up to five buttons by the widths of their
// captions: every button starts at an equal share (or at its caption's
// width when that is wider, within the minimum and maximum percent of the
// share); optimize() then shrinks, in this order, hidden buttons to the
// minimum, narrow buttons towards their caption width, hidden buttons to
// nothing and wide buttons evenly, until the widths fit.
#pragma once

class ButtonWidthOptimizer {
public:
    static constexpr unsigned MaxButtons = 5;

    // A count outside 1 to MaxButtons is taken as the nearest of them, with
    // a warning.
    ButtonWidthOptimizer(unsigned count, unsigned availableWidth, unsigned minPercent, unsigned maxPercent);
    virtual ~ButtonWidthOptimizer() = default;

    // The next button's caption width, 0 for a hidden button; buttons past
    // the count are ignored.
    void append(unsigned captionWidth);
    void optimize();
    // The width of the button, 0 when fewer buttons were appended.
    int width(unsigned index) const;

    int baseWidth() const { return m_baseWidth; }
    int minimumWidth() const { return m_minimumWidth; }
    int maximumWidth() const { return m_maximumWidth; }
    int captionWidth(unsigned index) const;

private:
    int excess() const { return m_widthSum - int(m_availableWidth); }

    unsigned m_availableWidth;
    unsigned m_count;
    int m_captionSum = 0;
    int m_appended = 0;
    int m_widthSum = 0;
    int m_baseWidth;
    int m_minimumWidth;
    int m_maximumWidth;
    int m_captionWidths[MaxButtons] = {};
    int m_widths[MaxButtons] = {};
    int m_extraWidth = 0;
};
