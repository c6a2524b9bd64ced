/*
 * Converts a widget size into pixel rectangles for the buttons of a group. Each layout derives key
 * size and column distance from the width and row distance from the height, then passes one
 * rectangle after another to a Placer, which takes the buttons in the order they were added. The
 * order of the place() calls therefore decides which button gets which id: character keys first,
 * then the control keys in an order that differs between layouts. Control keys must be looked up
 * by id, not by position in the group.
 */
#include "keyboardlayouts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QList>

namespace {

// Places the buttons one after the other; stops at the end of the group's
// list when it holds fewer buttons than the layout needs.
class Placer {
public:
    explicit Placer(QButtonGroup &group) : m_group(group), m_buttons(group.buttons()) {}

    void place(int id, int x, int y, int w, int h)
    {
        if (m_next >= m_buttons.size())
            return;
        QAbstractButton *button = m_buttons.at(m_next++);
        m_group.setId(button, id);
        button->setGeometry(x, y, w, h);
    }

private:
    QButtonGroup &m_group;
    const QList<QAbstractButton *> m_buttons;
    int m_next = 0;
};

// Rounds toward zero. Positions are multiplied out as double and cut only here, so rounding losses
// do not add up from column to column.
int cut(double x)
{
    return static_cast<int>(x);
}

void logPlacing(const char *signature, const QButtonGroup &buttons)
{
    qDebug() << signature << "Buttons: " << buttons.buttons().size();
}

} // namespace

LatinKeyboardLayout::LatinKeyboardLayout()
{
    qDebug() << Q_FUNC_INFO;
}

void LatinKeyboardLayout::setGeometryOfButtons(QButtonGroup &buttons, const QSize &size)
{
    logPlacing(Q_FUNC_INFO, buttons);
    const int W = size.width();
    const int H = size.height();
    const int k = W * 100 / 1315;
    // Ten keys of 100 units at a distance of 135 need 9 * 135 + 100 = 1315 units. At a width of
    // 1000, k is 76 and p about 102.66; the tenth key starts at 923 and ends at 999.
    const double p = W * 135.0 / 1315;
    // Four rows have three distances; the last row starts at H - k and so ends at the lower edge.
    const double r = (H - k) / 3.0;
    auto y = [r](int row) { return cut(row * r); };
    Placer placer(buttons);
    int id = 0;
    for (int c = 0; c <= 9; ++c)
        placer.place(id++, cut(c * p), y(0), k, k);
    for (int c = 0; c <= 8; ++c)
        placer.place(id++, cut(c * p + p / 2), y(1), k, k);
    for (int c = 1; c <= 7; ++c)
        placer.place(id++, cut(c * p), y(2), k, k);
    placer.place(KEY_UPR, 0, y(2), k, k);
    placer.place(KEY_EXT, cut(p / 2 + p), y(3), cut(p / 2) + k, k);
    // A width of p + k covers two columns and the gap between them, so this key ends at 9 * p + k,
    // level with the last key of the top row.
    placer.place(KEY_BACKSPACE, cut(8 * p), y(2), cut(p) + k, k);
    placer.place(KEY_LAYER, 0, y(3), cut(p / 2) + k, k);
    placer.place(KEY_SPACE, cut(3 * p), y(3), cut(2 * p) + k, k);
    placer.place(KEY_ABORT, cut(6 * p), y(3), cut(p) + k, k);
    placer.place(KEY_OK, cut(8 * p), y(3), cut(p) + k, k);
}

RussianKeyboardLayout::RussianKeyboardLayout()
{
    qDebug() << Q_FUNC_INFO;
}

void RussianKeyboardLayout::setGeometryOfButtons(QButtonGroup &buttons, const QSize &size)
{
    logPlacing(Q_FUNC_INFO, buttons);
    const int W = size.width();
    const int H = size.height();
    const int k = W * 100 / 1450;
    // Eleven columns here: 10 * 135 + 100 = 1450 units.
    const double p = W * 135.0 / 1450;
    const double r = (H - k) / 3.0;
    auto y = [r](int row) { return cut(row * r); };
    Placer placer(buttons);
    int id = 0;
    for (int c = 0; c <= 10; ++c)
        placer.place(id++, cut(c * p), y(0), k, k);
    for (int c = 0; c <= 9; ++c)
        placer.place(id++, cut(c * p + p / 2), y(1), k, k);
    for (int c = 0; c <= 9; ++c)
        placer.place(id++, cut(c * p), y(2), k, k);
    const int half = cut(p / 2) + k;
    placer.place(KEY_UPR, 0, y(3), half, k);
    placer.place(KEY_EXT, cut(p + p / 2), y(3), half, k);
    placer.place(KEY_LAYER, cut(3 * p), y(3), half, k);
    placer.place(KEY_SPACE, cut(4 * p + p / 2), y(3), cut(p) + k, k);
    placer.place(KEY_BACKSPACE, cut(6 * p + p / 2), y(3), half, k);
    placer.place(KEY_ABORT, cut(8 * p), y(3), half, k);
    placer.place(KEY_OK, cut(9 * p + p / 2), y(3), half, k);
}

JapaneseKeyboardLayout::JapaneseKeyboardLayout()
{
    qDebug() << Q_FUNC_INFO;
}

void JapaneseKeyboardLayout::setGeometryOfButtons(QButtonGroup &buttons, const QSize &size)
{
    logPlacing(Q_FUNC_INFO, buttons);
    const int W = size.width();
    const int H = size.height();
    const int k = W * 100 / 1315;
    const int h = cut(k * 0.8);
    const double p = W * 135.0 / 1315;
    // The 3 pixels taken from each of the five distances return as the 15 added to y below, which
    // widens the gap above the control keys. With H = 600 and h = 80, r is 101, the fifth row
    // starts at 404 and the control row at 505 + 15 = 520, ending at 600.
    const double r = (H - h) / 5.0 - 3;
    Placer placer(buttons);
    int id = 0;
    for (int row = 0; row <= 4; ++row)
        for (int c = 0; c <= 9; ++c)
            placer.place(id++, cut(c * p), cut(row * r), k, h);
    const int y = cut(5 * r + 15);
    const int half = cut(p / 2) + k;
    placer.place(KEY_UPR, 0, y, half, h);
    placer.place(KEY_EXT, cut(p + p / 2), y, half, h);
    placer.place(KEY_ABORT, cut(7 * p), y, half, h);
    placer.place(KEY_LAYER, cut(3 * p), y, half, h);
    placer.place(KEY_SPACE, cut(4 * p + p / 2), y, k, h);
    placer.place(KEY_BACKSPACE, cut(5 * p + p / 2), y, half, h);
    placer.place(KEY_OK, cut(8 * p + p / 2), y, half, h);
}

NumericKeyboardLayout::NumericKeyboardLayout()
{
    qDebug() << Q_FUNC_INFO;
}

void NumericKeyboardLayout::setGeometryOfButtons(QButtonGroup &buttons, const QSize &size)
{
    logPlacing(Q_FUNC_INFO, buttons);
    const int W = size.width();
    const int H = size.height();
    const int h = W * 100 / 1315;
    const int x0 = cut(W * 0.2);
    // The digits are laid out on 60 percent of the width, starting at 20 percent, while the key
    // height follows the full width. For W = 1000, B is 600, w is 118 and p about 160.4; the
    // control keys start at 481 + 200 = 681 and end at 917.
    const int B = cut(W * 0.6);
    const int w = B * 100 / 505;
    const double p = B * 135.0 / 505;
    const double r = (H - h) / 3.0;
    Placer placer(buttons);
    int id = 0;
    for (int row = 0; row <= 3; ++row)
        for (int c = 0; c <= 2; ++c)
            placer.place(id++, cut(c * p) + x0, cut(row * r), w, h);
    const int x = cut(3 * p) + x0;
    placer.place(KEY_BACKSPACE, x, cut(r), 2 * w, h);
    placer.place(KEY_ABORT, x, cut(r + r), 2 * w, h);
    placer.place(KEY_OK, x, cut(3 * r), 2 * w, h);
}
