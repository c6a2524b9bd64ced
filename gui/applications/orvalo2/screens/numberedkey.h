// Settings keys of the form "<Group>/<Field>_<n>": several fields of one
// numbered entry, n a decimal integer (may be negative) after the key's
// last underscore.
#pragma once

#include <QString>

// Splits a key at its last underscore into the field (the key before it)
// and the number; false when the key has no underscore or the text after
// it is no decimal integer.
inline bool splitNumberedKey(const QString &key, QString &field, int &number)
{
    const int underscore = int(key.lastIndexOf(QLatin1Char('_')));
    if (underscore < 0)
        return false;
    bool ok = false;
    number = key.mid(underscore + 1).toInt(&ok, 10);
    if (!ok)
        return false;
    field = key.left(underscore);
    return true;
}
