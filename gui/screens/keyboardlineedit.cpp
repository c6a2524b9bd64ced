/*
 * A line edit whose focus loss goes straight to QWidget, so QLineEdit emits no editingFinished
 * then.
 */
#include "keyboardlineedit.h"

KeyboardLineEdit::KeyboardLineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent) {}

KeyboardLineEdit::KeyboardLineEdit(QWidget *parent) : QLineEdit(parent) {}

void KeyboardLineEdit::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
}
