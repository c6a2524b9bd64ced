// One button of a button bar: its id, its caption and its picture.
//
// The id names the button (the bar gives the button the id as object name
// and connects it to the screen's slots "on_<id>_<signal>"). A leading "!"
// shows the button disabled; a leading "#" marks an entry that makes no
// button but takes part in choosing the order of the bar's buttons.
#pragma once

#include <QIcon>
#include <QString>

class MenuEntry {
public:
    // An empty entry: in a bar it becomes a hidden button that keeps its
    // place.
    MenuEntry() = default;
    // An entry of the id alone: in a bar it becomes a named button without
    // caption or picture, hidden until a caption is set, whose slots are
    // connected all the same.
    explicit MenuEntry(const QString &id) : id(id) {}
    // Without picture; the path is kept but not loaded.
    MenuEntry(const QString &id, const QString &text, const QString &iconPath);
    MenuEntry(const QString &id, const QString &text, const QString &iconPath, const QIcon &icon);

    QString text;     // caption, already translated
    QString iconPath; // the picture's path as the creator passed it
    QString id;
    QIcon icon; // null: no picture
};
