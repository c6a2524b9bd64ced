// The message screen "MessageScreen": one message or question with the
// buttons to answer it. Parameters:
//   "text"        the message, rich text,
//   "importance"  AM::IMPORTANCE as int: 3 fault, 4 warning, 5 notice,
//                 6 information (title, icon and frame),
//   "buttons"     the button ids, a list or a comma-separated text;
// any further parameter (such as "action") travels back to the opener
// unchanged. Every button closes the screen with {"button": id}.
//
// Screens ask for a message through open(); the screen registered under
// the name shows it.
//
// Event-loop thread only.
#pragma once

#include <QString>
#include <QVariantMap>

#include "alarmdescriptor.h"

class BaseScreen;

class MessageScreen
{
public:
    // Opens "MessageScreen" above the active screen with "importance",
    // "text" and "buttons" (split at "," with empty parts kept, so that an
    // empty part keeps its place in the bar), then every entry of params.
    // The opened screen, or null when the screen manager refused it.
    static BaseScreen *open(const QString &text, AM::IMPORTANCE importance, const QString &buttons,
                            const QVariantMap &params = QVariantMap());

    // Rich text that shows the text exactly as it is: the characters that
    // rich text reads as markup are escaped, and so is "$", so that no
    // "$prop(key)" reference in the text is replaced by a property's value
    // on its way through the screen manager.
    static QString plain(const QString &text);
};
