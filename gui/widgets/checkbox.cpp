/*
 * Asks the style for the focus rectangle of a push button on this widget and takes touches inside
 * it as hits.
 */
#include "checkbox.h"

#include <QStyle>
#include <QStyleOptionButton>

CheckBox::CheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent) {}

bool CheckBox::hitButton(const QPoint &pos) const
{
    QStyleOptionButton option;
    QCheckBox::initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    return area.contains(pos);
}
