// The button template: the standard order of the buttons of a bar, so that
// a button takes the same place on every screen whose buttons fit the same
// template line.
//
// The template file is a JSON object whose key "tab" holds the lines, each
// a comma-separated list of positions from left to right: a button id (the
// button with that id goes there), a decimal number n (the n-th button of
// the bar that the line does not name, from 0) or nothing (the place stays
// free). The first line whose named ids are all in the bar fits when it
// has a numbered position or names exactly the bar's buttons. A bar that
// fits no line keeps the order its screen gave.
//
// The file is read once at start-up, before any screen exists; the
// template is empty until then.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "menuentry.h"

class AutoConnectableBarButtonTemplate {
public:
    // The instance, created on the first call (also from static
    // initialisers) and never deleted.
    static AutoConnectableBarButtonTemplate *getInstance();

    // Reads the lines from the file through the include preprocessor. A file
    // that cannot be read, or reads empty, leaves the lines as they were; a
    // text that is no JSON object, or a "tab" that is no list, empties them.
    void init(const QString &path);

    // The positions of the first line that fits the ids (empty parts kept),
    // or an empty list.
    QStringList match(const QStringList &ids) const;

    // The entries in the order of the first fitting line: free positions
    // become empty entries, an entry without a position is dropped. Without
    // a fitting line the entries come back unchanged.
    QList<MenuEntry> sortEntries(const QList<MenuEntry> &entries) const;

    const QStringList &lines() const { return m_lines; }

private:
    AutoConnectableBarButtonTemplate() = default;

    QStringList m_lines;

    static AutoConnectableBarButtonTemplate *m_pInstance;
};
