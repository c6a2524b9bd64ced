/*
 * The constructors only store their arguments; the path is never opened here to load an icon.
 */
#include "menuentry.h"

MenuEntry::MenuEntry(const QString &id, const QString &text, const QString &iconPath)
    : text(text), iconPath(iconPath), id(id)
{}

MenuEntry::MenuEntry(const QString &id, const QString &text, const QString &iconPath, const QIcon &icon)
    : text(text), iconPath(iconPath), id(id), icon(icon)
{}
