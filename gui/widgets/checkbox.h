// A check box that reacts to a touch anywhere on its area, not only on its
// indicator and label: all of the widget except a thin outer ring (the
// style's frame width and one pixel) toggles it.
#pragma once

#include <QCheckBox>

class CheckBox : public QCheckBox {
public:
    CheckBox(const QString &text, QWidget *parent);
    explicit CheckBox(QWidget *parent);

protected:
    bool hitButton(const QPoint &pos) const override;
};
