// The texts a user sees below a widget: of every visible label, button and
// text view, simplified, each once, in the order of the widget tree. Read by
// the demo's driver and the tap walk of the program tests.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

inline QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    if (!root)
        return texts;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (!child->isVisible())
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(child))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(child))
            text = button->text();
        else if (auto *edit = qobject_cast<QTextEdit *>(child))
            text = edit->toPlainText();
        text = text.simplified();
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    return texts;
}
