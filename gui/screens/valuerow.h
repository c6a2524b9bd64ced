// The rows of the menu and value list screens: a push button without text
// of its own whose horizontal layout holds, from left to right,
//   the icon label   (only when the list has icons) ICON_WIDTH wide,
//   the name label   NAME_WIDTH_WITHICON or NAME_WIDTH_NOICON wide on a
//                    value row, the rest of the row on a plain row,
//   the value label  (value rows only) the on or off indicator of a switch,
//                    else the value's display text,
// with SPACE_LEFT and SPACE_RIGHT inside the row's ends and ROW_SPACING
// between the labels. Labels show plain text: values come from the
// controller and the HTTP settings page and are never read as markup.
//
// The sizes are design values of the 480x272 screen scaled horizontally,
// once, on first use.
//
// Event-loop thread only.
#pragma once

#include <QString>

class GenericValueRecord;
class QAbstractButton;
class QFont;
class QLabel;
class QPushButton;
class QVariant;

int NAME_WIDTH_WITHICON();
int NAME_WIDTH_NOICON();
int ICON_WIDTH();
int SPACE_RIGHT();
int SPACE_LEFT();
int ROW_SPACING();

struct ValueRow {
    QPushButton *button = nullptr;
    QLabel *name = nullptr;
    QLabel *value = nullptr; // null on a plain row
};

// A new row (without parent: the list takes it). The value label is made
// only when a record is given.
ValueRow makeValueRow(const QFont &font, bool withIcon, const QString &iconPath, const GenericValueRecord *record);

// An on/off value: the pattern is exactly "[0-1]".
bool isSwitch(const GenericValueRecord &record);
// The value read as a decimal integer is not 0 (a text that is no number
// reads as 0).
bool readsOn(const QString &value);
// A tap on a switch: "1" when the value reads as 0, else "0".
QString switchedValue(const QString &value);
// The indicator of the value in the label, named "1" when on, else "0".
void showSwitch(QLabel *label, const QString &value);

// The display text of a value of the record: its display conversion
// followed directly by the unit; a confidential record shows "*****" for
// a non-empty text and nothing for an empty one.
QString displayText(const GenericValueRecord &record, const QString &value);

// The invalid-value message from its translated source text ("... %1 (%2)
// ..."): %1 the translated label, %2 the value followed by its unit
// ("*****" in place of a confidential value), both escaped for the
// message's rich text and filled in at once, so neither is read as a
// further placeholder. The allowed range follows when the record has one
// (allowedRange).
QString invalidValueMessage(const QString &source, const GenericValueRecord &returned);

// What a record takes, for the user: "Erlaubt: 100 bis 20000 h" from its
// bounds, "Erlaubt: 1 bis 24 Zeichen" from a pattern that only limits the
// length (".{1,24}", "[0-9]{4}"), translated in the context
// "GenericValueRecordScreen"; empty when the record says nothing of it.
QString allowedRange(const GenericValueRecord &record);

// Whether a menu bar button accepts the values of a value screen: an id
// that begins with "ButtonSave" (case-sensitive), or "ButtonOk",
// "ButtonForward" or "ButtonBack".
bool isAcceptingButton(const QString &id);

// The record a variant holds; the default record (id -1) for a variant of
// any other type.
GenericValueRecord recordFromVariant(const QVariant &value);

// The records of a variant: a list of records, or a variant list whose
// items each give recordFromVariant; anything else gives none.
QList<GenericValueRecord> recordsFromVariant(const QVariant &value);

// The widget of the last item of the row button's layout (the value label
// of a value row, the name label of a plain row). A missing button or a
// button without layout items is reported for the file and yields null.
QLabel *lastLabelOfRow(QAbstractButton *button, const char *file, int line);
