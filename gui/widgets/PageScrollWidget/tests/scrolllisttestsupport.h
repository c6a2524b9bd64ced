// Helpers of the scroll-list tests: a content area to put the list in,
// groups of buttons, and a look for a colour in a button's part of a
// picture.
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

#include "screengeometrymanager.h"

namespace pagescrolltest {

// A widget of the size of the screen type's content area, not yet shown
// (as a screen builds its list before it is shown).
inline std::unique_ptr<QWidget> contentArea()
{
    auto area = std::make_unique<QWidget>();
    area->resize((*ScreenGeometryManager::getInstance())(AREA_CONTENT).size());
    return area;
}

enum class Kind { Radio, Check, Push };

// count buttons "Choice 0", "Choice 1", ... in a new group; the button
// `checked` is checked (none for -1).
inline std::unique_ptr<QButtonGroup> choices(int count, Kind kind, int checked = -1, bool exclusive = true)
{
    auto group = std::make_unique<QButtonGroup>();
    group->setExclusive(exclusive);
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Choice %1").arg(i);
        QAbstractButton *button = kind == Kind::Radio   ? static_cast<QAbstractButton *>(new QRadioButton(text))
                                  : kind == Kind::Check ? static_cast<QAbstractButton *>(new QCheckBox(text))
                                                        : static_cast<QAbstractButton *>(new QPushButton(text));
        group->addButton(button, i);
        button->setChecked(i == checked);
    }
    return group;
}

// A tap on the indicator and text of a check box or radio button (their
// only sensitive part), on the middle of a push button.
inline void tap(QAbstractButton *button)
{
    QPoint at = button->rect().center();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (qobject_cast<QCheckBox *>(button))
        at = button->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, button).center();
    else if (qobject_cast<QRadioButton *>(button))
        at = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button).center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// Pixels of the colour in the button's rectangle of a picture of `top`.
inline int pixelsOf(const QImage &image, const QWidget *top, const QWidget *button, const QColor &color)
{
    const QRect r(button->mapTo(top, QPoint()), button->size());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.valid(x, y) && image.pixelColor(x, y) == color ? 1 : 0;
    return n;
}

} // namespace pagescrolltest
