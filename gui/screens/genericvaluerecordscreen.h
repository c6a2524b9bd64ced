// A list of property values to edit, one row per value, registered as
// "GenericValueRecordScreen". Parameters:
//   "groups"   property groups: every key of each group is a row;
//   "keys"     property keys, each optionally followed by "?" and an enable
//              key: "readOnly" (the row is never editable), or a property
//              key, "!" in front for "inverted": the row is enabled while
//              that property reads as a non-zero integer (as zero with "!").
//              A property that is itself a row of the screen is followed
//              live, as the user edits it; any other one is read once at
//              opening, and when it reads false the row is left out;
//   "records"  further rows given as GenericValueRecords;
//   "readOnly" every row disabled;
//   "emptyValuesWithRestoreButton"  a text key: the values start empty and
//              the menu bar gets "ButtonRestoreEmptyValues" with the key's
//              translation, which shows the stored values again;
//   "buttons"  the menu bar's buttons.
// Rows come in the order groups, keys, records; rows above the current
// user level are left out.
//
// A tap on a switch (pattern "[0-1]") toggles it; a tap on any other row
// opens the keyboard screen, or the spin-box screen for the kind
// ValueSpinBox, with "doNotSaveToDatabase": nothing is stored while the
// user edits. An invalid value is answered with an information message.
//
// An accepting button (an id beginning with "ButtonSave", or "ButtonOk",
// "ButtonForward", "ButtonBack") stores the changed rows that have a
// property and closes with "records" (all rows) and "changedRecords" (the
// rows whose value differs from the one read at opening), both of the type
// QList<GenericValueRecord>, and "button". Any other button closes with
// "button" alone and stores nothing.
//
// A subclass may pass screenInit a copy of its parameters with entries
// added, change rows through _values and the list, replace the virtual
// operations (calling the base versions for what it does not handle
// itself) and store at any time with updateDatabase().
//
// Event-loop thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include "genericvaluerecord.h"
#include "operativescreen.h"

class QLabel;
class ScrollList;

class GenericValueRecordScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit GenericValueRecordScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Applies the enable indices to the row buttons.
    virtual void updateEnables();

    // Builds the rows from _values.
    void init();
    // Shows a record in a row; a record that is no switch also becomes the
    // row's value (unless the row's value is fixed) and the enable
    // conditions are applied again.
    void updateValue(int row, GenericValueRecord record);
    // Stores the rows whose value changed since it was read or stored.
    void updateDatabase();
    // The value label of a row; null (reported) for a row that does not
    // exist.
    QLabel *getValueLabel(int row) const;

    const QList<GenericValueRecord> &values() const { return _values; }
    const QList<int> &enables() const { return _enables; }
    ScrollList *scrollList() const { return list; }

public slots:
    // A row was tapped.
    virtual void buttonClicked(int row);
    // A menu bar button was pressed.
    virtual void buttonClicked(const QString &id);

protected:
    // Enable index of a row: -1 no condition, -2 always disabled, n the
    // value of row n reads non-zero, n with bit 31 set it reads zero.
    static const int NoCondition = -1;
    static const int Disabled = -2;
    static const int Inverted = int(0x80000000u);

    QList<GenericValueRecord> _values;
    ScrollList *list = nullptr;
    QList<int> _enables;
    QVector<QString> storedValues;
    QString restoreText;
    bool readOnly = false;
};
