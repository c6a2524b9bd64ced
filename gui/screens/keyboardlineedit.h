// The edit field of the keyboard input screen: a line edit that keeps its
// cursor and selection, and ends no editing, when another widget (a key of
// the on-screen keyboard) takes the focus.
#pragma once

#include <QLineEdit>

class KeyboardLineEdit : public QLineEdit {
    Q_OBJECT

public:
    KeyboardLineEdit(const QString &text, QWidget *parent);
    explicit KeyboardLineEdit(QWidget *parent);

protected:
    // The plain widget's handling instead of the line edit's.
    void focusOutEvent(QFocusEvent *event) override;
};
