// The screen manager: opens screens by screen string.
//
// A screen string names a registered screen or a menu, optionally followed
// by parameters:
//   HelpScreen                                  the name alone
//   MessageScreen?text=abc&buttons=ButtonOk     a URL query; every value a string
//   GenericValueRecordScreen{"keys":["a","b"]}  a JSON object; values keep their types
// Before the string is parsed, every property reference "$prop(key)" in it
// is replaced by the value text of the key in the property database (an
// unknown key gives the empty text); so is every reference in the values of
// the parameters a caller passes. The parsed name is always stored as the
// parameter "screenname".
//
// Event-loop thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class ScreenManager : public QObject
{
    Q_OBJECT

public:
    // The instance, created on the first call (also from static
    // initialisers) and never deleted.
    static ScreenManager *getInstance();

    // Replaces the property references in the screen string and in the text
    // of each value of `params`, writes the screen's name and adds the
    // string's parameters to `params` (replacing entries of the same key).
    // A JSON part that does not parse as an object adds nothing; an empty
    // name is returned as it is.
    void getParams(QString screenString, QString &name, QVariantMap &params);

    // Replaces every "$prop(key)" in the text by the key's value in the
    // property database; true when at least one reference was replaced.
    static bool replaceDB(QString &text);

private:
    ScreenManager();

    static ScreenManager *m_pInstance;
};

// Replaces each reference begin + key + end in the text by value(key), the
// key trimmed. The search goes on behind each inserted value, so a value is
// never searched again; a begin without an end after it, and everything
// behind it, stays unchanged. True when at least one reference was replaced.
bool replace(QString &text, const QString &begin, const QString &end, QString (*value)(const QString &));

// The value text of the key's record in the property database (empty for
// an unknown key).
QString getPropertyValue(const QString &key);
