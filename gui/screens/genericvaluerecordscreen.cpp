/*
 * Edits a list of property values and writes them to the database only when the screen is
 * accepted. screenInit() turns the parameters into three lists with one entry per row: _values as
 * edited, storedValues as last read or stored, and _enables with the condition of each row. init()
 * builds the row buttons from _values. Taps and the answers of the input screens change _values,
 * after which updateEnables() applies the conditions again. The menu bar's buttons end the
 * editing, or put the stored values back. The three lists and the buttons share the row index, so
 * a row must be added or removed in all of them.
 */
#include "genericvaluerecordscreen.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QLabel>
#include <QPushButton>

#include "contentrealm.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menubar.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "valuerow.h"

REGISTER_SCREEN(GenericValueRecordScreen)

namespace {

const char *const SourceName = "screens/GenericValueRecordScreen";
const QString RestoreId = QStringLiteral("ButtonRestoreEmptyValues");
const QString KeyboardScreen = QStringLiteral("KeyboardInputScreen");
const QString SpinBoxScreen = QStringLiteral("SpinBoxScreen");
const QString ReadOnlyKey = QStringLiteral("readOnly");

} // namespace

GenericValueRecordScreen::GenericValueRecordScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("GenericValueRecordScreen"));
    // Created here and not in screenInit(), so the list exists before any parameters arrive.
    list = new ScrollList(centralArea);
}

void GenericValueRecordScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    LanguageManager *languages = LanguageManager::getInstance();
    PropertyDatabase *db = PropertyDatabase::getInstance();
    readOnly = params.value(QStringLiteral("readOnly")).toBool();
    restoreText = params.value(QStringLiteral("emptyValuesWithRestoreButton")).toString();

    QList<MenuEntry> entries = MenuBar::createMenuEntryList(params);
    // The text key is also the switch for this mode: when it is not empty, the rows start empty
    // further down.
    if (!restoreText.isEmpty())
        entries.append(MenuEntry(RestoreId, languages->translateCommon(restoreText), QString()));
    menuBar->setButtons(entries);
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&GenericValueRecordScreen::buttonClicked), Qt::UniqueConnection);

    // The rows' keys with their enable keys, in the order of the
    // parameters' names: groups, keys, records.
    QStringList keys;
    // Runs parallel to keys: the entry at the same index is that row's condition, empty for none.
    QStringList enableKeys;
    QList<GenericValueRecord> extra;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (it.key() == QLatin1String("groups")) {
            const QStringList groups = it.value().toStringList();
            for (const QString &group : groups) {
                const QStringList groupKeys = db->allKeys(group);
                for (const QString &key : groupKeys) {
                    keys.append(key);
                    enableKeys.append(QString());
                }
            }
        } else if (it.key() == QLatin1String("keys")) {
            const QStringList items = it.value().toStringList();
            for (const QString &item : items) {
                // Splitting gives at least one part, so at(0) is valid even for an empty item, and
                // value(1) gives an empty text when there is no "?". "a?!b" gives the row "a" with
                // the condition "!b".
                const QStringList parts = item.split(QLatin1Char('?'), Qt::KeepEmptyParts);
                keys.append(parts.at(0));
                enableKeys.append(parts.value(1));
            }
        } else if (it.key() == QLatin1String("records")) {
            extra = recordsFromVariant(it.value());
        }
    }

    // Conditions on properties that are no row are decided now: a row
    // whose condition is false is left out.
    if (keys.size() != enableKeys.size()) {
        printCritical(SourceName, __LINE__, "keys.size() == enables.size()", " ");
    } else {
        // The index moves on only when a row stays; after a removal the next row has already moved
        // to j.
        for (int j = 0; j < keys.size();) {
            const QString &enable = enableKeys.at(j);
            const bool inverted = enable.startsWith(QLatin1Char('!'));
            const QString name = inverted ? enable.mid(1) : enable;
            // These rows stay for now: they have no condition, depend on another row that can
            // still change, or are to be shown disabled.
            if (enable.isEmpty() || keys.contains(name) || enable == ReadOnlyKey) {
                ++j;
                continue;
            }
            // True when the condition is false. With the value "0", the condition "b" gives false
            // == false and the row goes, while "!b" gives false == true and the row stays.
            if (readsOn(db->find(name).value) == inverted) {
                keys.removeAt(j);
                enableKeys.removeAt(j);
                continue;
            }
            ++j;
        }
    }

    _values.clear();
    _enables.clear();
    storedValues.clear();
    if (keys.size() != enableKeys.size()) {
        printCritical(SourceName, __LINE__, "keys.size() == enables.size()", " ");
    } else {
        // These lists hold all rows before the user level is applied. The keys come first and in
        // their own order, so a position in keys is also the row's place here; the passed records
        // must be appended behind them.
        QList<GenericValueRecord> all;
        QList<int> allEnables;
        for (int j = 0; j < keys.size(); ++j) {
            const QString &enable = enableKeys.at(j);
            const bool inverted = enable.startsWith(QLatin1Char('!'));
            const QString name = inverted ? enable.mid(1) : enable;
            int index = NoCondition;
            // Tested first, so a read-only screen overrides any condition of the row.
            if (readOnly || enable == ReadOnlyKey) {
                index = Disabled;
            } else if (!enable.isEmpty()) {
                const int position = int(keys.indexOf(name));
                // A condition on a property that is no row has already been found true above, so
                // nothing is left to check. Otherwise the row's position is stored, with the top
                // bit set for "!".
                index = position < 0 ? NoCondition : (position | (inverted ? Inverted : 0));
            }
            allEnables.append(index);

            GenericValueRecord record = db->find(keys.at(j));
            QString label = record.label;
            if (ScreenManager::replaceDB(label)) {
                const QString key = QStringLiteral("TXT_") + label;
                const QString translated = languages->translateCommon(key);
                record.label = translated == key ? languages->translateCommon(label) : translated;
            }
            all.append(record);
        }
        for (const GenericValueRecord &record : std::as_const(extra)) {
            all.append(record);
            allEnables.append(readOnly ? Disabled : NoCondition);
        }

        // Rows above the user level are left out. The conditions follow
        // their rows to their new places; a condition on a row that was
        // left out is decided by that row's value at opening.
        const int level = ScreenManager::getInstance()->getUserLevel();
        // Maps a row's old place to its new one, -1 when it is left out. If the first of three
        // rows is left out, the map is -1, 0, 1, and a condition on old row 1 becomes one on row
        // 0.
        QVector<int> newPlace(all.size(), -1);
        bool allEmpty = true;
        for (int i = 0; i < all.size(); ++i) {
            if (level < all.at(i).visibility)
                continue;
            newPlace[i] = int(_values.size());
            GenericValueRecord record = all.at(i);
            // The stored value must be saved before the line below empties the record. Fixed rows
            // keep their value, as the user could not enter it again.
            storedValues.append(record.value);
            if (!restoreText.isEmpty() && record.modifier != ZQUi::Fixed)
                record.value.clear();
            if (!storedValues.last().isEmpty())
                allEmpty = false;
            _values.append(record);
            _enables.append(allEnables.at(i));
        }
        for (int &e : _enables) {
            // -1 and -2 have the top bit set too, so they must be sorted out before the bit is
            // read as "inverted".
            if (e == NoCondition || e == Disabled)
                continue;
            const bool inverted = (e & Inverted) != 0;
            const int ix = e & ~Inverted;
            if (ix >= all.size())
                continue;
            if (newPlace.at(ix) >= 0)
                e = newPlace.at(ix) | (inverted ? Inverted : 0);
            else
                e = readsOn(all.at(ix).value) != inverted ? NoCondition : Disabled;
        }
        // With nothing stored in any row there is nothing to bring back. The lookup needs the
        // buttons set above and finds none when the restore mode is off.
        if (allEmpty) {
            if (QAbstractButton *restore = menuBar->button(RestoreId))
                restore->setEnabled(false);
        }
    }

    if (_values.size() == _enables.size())
        init();
    else
        printCritical(SourceName, __LINE__, "_values.size() == _enables.size()", " ");
}

void GenericValueRecordScreen::init()
{
    if (_values.isEmpty())
        qDebug() << "There should be at least one value in valuesInfo";
    // Found out before the first row is built, because all rows are built with the same setting.
    bool withIcons = false;
    for (const GenericValueRecord &record : std::as_const(_values))
        withIcons = withIcons || !record.icon.isEmpty();

    LanguageManager *languages = LanguageManager::getInstance();
    // Only carries the buttons to setItems(). It ends with this method, and a QButtonGroup does
    // not delete its buttons.
    QButtonGroup group;
    for (const GenericValueRecord &record : std::as_const(_values)) {
        const ValueRow row = makeValueRow(list->font(), withIcons, record.icon, &record);
        row.name->setText(languages->translateCommon(record.label));
        row.name->setObjectName(record.label);
        group.addButton(row.button);
    }
    list->setItems(&group);
    // The list numbers its buttons; the rows are found by their labels.
    for (int i = 0; i < _values.size(); ++i)
        if (QAbstractButton *button = list->item(i))
            button->setObjectName(_values.at(i).label);
    // init() is public and may run again; the unique connection keeps a tap from arriving twice.
    connect(list, &ScrollList::buttonClicked, this, qOverload<int>(&GenericValueRecordScreen::buttonClicked),
            Qt::UniqueConnection);
    // Needs the finished buttons in the list, since the conditions are applied to them by index.
    updateEnables();
}

void GenericValueRecordScreen::updateEnables()
{
    const QList<QAbstractButton *> buttons = list->buttons();
    // Without equal lengths an index could point to the wrong row, so no button is touched then.
    if (!(buttons.size() == _values.size() && _values.size() == _enables.size())) {
        printCritical(SourceName, __LINE__, "buttons.size() == _values.size() && _values.size() == _enables.size()",
                      " ");
        return;
    }
    for (int i = 0; i < buttons.size(); ++i) {
        const int e = _enables.at(i);
        // The button is left as it is, so a state set elsewhere is not overwritten.
        if (e == NoCondition)
            continue;
        if (e == Disabled) {
            buttons.at(i)->setEnabled(false);
            continue;
        }
        const int ix = e & ~Inverted;
        if (!(ix < _values.size())) {
            printCritical(SourceName, __LINE__, "ix < _values.size()", " ");
            continue;
        }
        // Value "0" with an inverted condition gives false != true, so the row is enabled. Only
        // the other row's value counts, not whether that row is enabled itself.
        const bool on = readsOn(_values.at(ix).value) != ((e & Inverted) != 0);
        buttons.at(i)->setEnabled(on);
    }
}

void GenericValueRecordScreen::buttonClicked(int row)
{
    if (!(row >= 0 && row < _values.size())) {
        printCritical(SourceName, __LINE__, "buttonNr >= 0 && buttonNr < _values.size()", " ");
        return;
    }
    GenericValueRecord &record = _values[row];
    if (isSwitch(record)) {
        const QString value = switchedValue(record.value);
        // On a fixed row the new value is dropped, and the label is drawn again with the old one.
        if (record.modifier != ZQUi::Fixed)
            record.value = value;
        if (QLabel *label = getValueLabel(row))
            showSwitch(label, record.value);
        else
            printCritical(SourceName, __LINE__, "iconActive", " ");
        // Other rows may depend on this switch.
        updateEnables();
        return;
    }
    // The input screen gets a copy of the record. The row number travels along and comes back in
    // the result, which is how screenChildClosed() finds the row.
    const QVariantMap params{{QStringLiteral("record"), QVariant::fromValue(record)},
                             {QStringLiteral("buttonNr"), row},
                             {QStringLiteral("doNotSaveToDatabase"), true}};
    openScreen(record.announcement == ZQUi::ValueSpinBox ? SpinBoxScreen : KeyboardScreen, params);
}

void GenericValueRecordScreen::screenChildClosed(const QVariantMap &result)
{
    const QString name = result.value(QStringLiteral("screenname")).toString();
    if (name != KeyboardScreen && name != SpinBoxScreen)
        return;
    // A missing "ok" reads as false, so the row then keeps its value.
    if (!result.value(QStringLiteral("ok")).toBool())
        return;
    const int row = result.value(QStringLiteral("buttonNr")).toInt();
    const GenericValueRecord returned = recordFromVariant(result.value(QStringLiteral("record")));
    if (!(row >= 0 && row < _values.size())) {
        printCritical(SourceName, __LINE__, "buttonNr >= 0 && buttonNr < _values.size()",
                      "wrong index: buttonNr:%d _values.size():%d", row, int(_values.size()));
        return;
    }
    if (returned.isValueValid()) {
        updateValue(row, returned);
        return;
    }
    // The rejected input is not kept: the row still holds and shows its former value.
    MessageScreen::open(invalidValueMessage(tr("Wert fuer %1 (%2) ist ungueltig"), returned), 6,
                        QStringLiteral(",,ButtonOk"), QVariantMap());
}

void GenericValueRecordScreen::updateValue(int row, GenericValueRecord record)
{
    if (!(row >= 0 && row < _values.size())) {
        printCritical(SourceName, __LINE__, "buttonNr >= 0 && buttonNr < _values.size()", " ");
        return;
    }
    QLabel *label = getValueLabel(row);
    // For a switch only the picture is drawn. The caller must have set the value in _values and
    // has to call updateEnables() itself, as the restore button's code does.
    if (isSwitch(record)) {
        if (label)
            showSwitch(label, record.value);
        return;
    }
    GenericValueRecord &own = _values[row];
    if (own.modifier != ZQUi::Fixed)
        own.value = record.value;
    // A fixed row shows the value it keeps.
    const GenericValueRecord &shown = own.modifier == ZQUi::Fixed ? own : record;
    // A missing label does not stop the update; the value has been taken over by then.
    if (label)
        label->setText(displayText(shown, shown.value));
    updateEnables();
}

void GenericValueRecordScreen::updateDatabase()
{
    for (int i = 0; i < _values.size() && i < storedValues.size(); ++i) {
        if (_values.at(i).value == storedValues.at(i))
            continue;
        // Moved up to the new value, so that a second call does not write the row again. A row
        // with the id -1 is marked as stored too, but has no property to write to.
        storedValues[i] = _values.at(i).value;
        if (_values.at(i).id != -1)
            PropertyDatabase::getInstance()->update(_values.at(i));
    }
}

void GenericValueRecordScreen::buttonClicked(const QString &id)
{
    if (id == RestoreId) {
        if (storedValues.isEmpty())
            return;
        for (int i = 0; i < _values.size() && i < storedValues.size(); ++i) {
            if (_values.at(i).modifier != ZQUi::Fixed)
                _values[i].value = storedValues.at(i);
            // The record is passed by value, so updateValue() can write to the same row while it
            // reads its argument.
            updateValue(i, _values.at(i));
        }
        // Switch rows do not apply the conditions themselves.
        updateEnables();
        if (QAbstractButton *restore = menuBar->button(RestoreId))
            restore->setEnabled(false);
        // Restoring does not close the screen; the user goes on editing with the stored values.
        return;
    }
    QVariantMap result;
    if (isAcceptingButton(id)) {
        // Collected before updateDatabase(), which brings storedValues level with _values and
        // would leave this list empty. For the same reason, rows stored by an earlier
        // updateDatabase() call are not listed unless they changed again.
        QList<GenericValueRecord> changed;
        for (int i = 0; i < _values.size() && i < storedValues.size(); ++i)
            if (_values.at(i).value != storedValues.at(i))
                changed.append(_values.at(i));
        result.insert(QStringLiteral("records"), QVariant::fromValue(_values));
        result.insert(QStringLiteral("changedRecords"), QVariant::fromValue(changed));
        updateDatabase();
    }
    result.insert(QStringLiteral("button"), id);
    closeScreen(result);
}

QLabel *GenericValueRecordScreen::getValueLabel(int row) const
{
    // Looked up at each call and not kept, so it remains right after init() has built new rows.
    return lastLabelOfRow(list->item(row), SourceName, __LINE__);
}
