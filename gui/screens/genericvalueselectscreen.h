// The choice of one value from a list of entries, registered as
// "GenericValueSelectScreen". Parameters:
//   "buttons"     the menu bar's buttons (the only way to close it);
//   "key"         a property key: the record to choose for is the
//                 property's record;
//   "record"      the record itself (wins over "key");
//   "list"        entries, a list or one text of items in double quotes
//                 separated by commas ("a=1","b"); an item is a text key
//                 alone (its own value) or text key "=" value;
//   "listgroup"   a property group: one entry per key, by the keys' text
//                 order, named by the key without the group (a leading
//                 number and "_" dropped: 01_English shows English), the
//                 key's value as value (the name when it is empty);
//                 entries of "list" come first;
//   "select"      check the entry that matches the record (default true);
//   "storeIndex"  the value is the position of the chosen entry instead of
//                 its value;
//   "doNotSaveToDatabase"  an accepting button does not store.
// When no entry matches, the first entry is checked and the record takes
// its value (its position "0" in index mode), unless the record is fixed.
// The list opens at the page of the checked entry.
//
// A tap on an entry changes the record; an accepting button (an id
// beginning with "ButtonSave", or "ButtonOk", "ButtonForward",
// "ButtonBack") stores a valid record of a property and closes with
// {"value", "record", "button"}; any other button with {"button"} alone.
// The opener also sees "valueInit", the record's value before the user
// chose.
//
// The language choice derives from it: it may pass screenInit a copy of
// its parameters with entries added, translate the entries itself and
// replace the entry and button operations.
//
// Event-loop thread only.
#pragma once

#include <QStringList>

#include "genericvaluerecord.h"
#include "operativescreen.h"

class ScrollList;

class GenericValueSelectScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit GenericValueSelectScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    // The shown text of an entry's text key (its common translation).
    virtual QString translateTextKey(const QString &key);
    // Builds the entries anew from the texts and values; the position of
    // the checked entry, -1 for none.
    int createButtons();

    const GenericValueRecord &getRecord() const { return record; }
    const QStringList &texts() const { return txts; }
    const QStringList &entryValues() const { return values; }
    ScrollList *scrollList() const { return list; }

    // Entries "list" and "listgroup" of a parameter map, appended to the
    // lists of text keys and values.
    static void parseList(const QVariant &list, QStringList &texts, QStringList &values);
    static void parseGroup(const QString &group, QStringList &texts, QStringList &values);

public slots:
    // Replaces the entries with those of "list" of the map (none without
    // it); the record keeps its value.
    virtual void changeList(const QVariantMap &dataIn);
    // An entry was tapped.
    virtual void buttonClicked(int id);
    // A menu bar button was pressed.
    virtual void buttonClicked(const QString &id);

protected:
    ScrollList *list = nullptr;
    GenericValueRecord record;
    bool storeIndex = false;
    bool preselect = true;
    QStringList txts;
    QStringList values;
};
