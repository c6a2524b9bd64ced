// One scan mode of the scanner: its 32-bit id (the uuid under which the
// controller keeps it) and its parameters as ordered (key, value) texts.
//
// The order of the values is that of the mode list text, and the mode is
// written back in the same order. A key occurs at most once; setValue keeps
// it so and keeps the name rule: a new or changed "ModeName" drops every
// translation ("ModeName_" + language code) of the name.
//
// Keys with a meaning of their own: "ModeName", "ModeName_<language>",
// "ModeFlags" (bits 24 to 31 the mode category, 0 to 23 the object-class
// flags), "Range" with "Range_lo", "Range_up" and "Range_htyp" directly
// after it. Every other key is a mode parameter described by the mode
// metadata.
//
// A value type: modes travel by copy, also inside QVariants ("ScanMode").
#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

struct ScanMode {
    // 0 in a mode that is not (yet) in the store.
    quint32 uuid = 0;
    QList<QPair<QString, QString>> values;

    // Replaces the value of the first entry of the key in place, or appends
    // (key, value); keeps the name rule above.
    void setValue(const QString &key, const QString &value);
    // The name in a language ("de", "ja", ...; empty: the user interface's
    // current language): its non-empty translation, else "ModeName" (even
    // when empty), else the empty text.
    QString getNameLanguage(const QString &language) const;
};

Q_DECLARE_METATYPE(ScanMode)
