/*
 * Loads the X-ray stations from the property database into a map ordered by number and lets the
 * user add, delete and edit them through a list of check boxes. List index k always stands for the
 * k-th map entry, so m_selected and itSelected have to change together. New stations wait in the
 * map and removed ones in m_deleted until the OK button runs commit(), which deletes first and
 * then stores. Editing hands the five records to a child screen and takes them back in
 * screenChildClosed().
 */
#include "scannerxrayloceditscreen.h"

#include <QButtonGroup>
#include <QDebug>
#include <QStringList>

#include "abstractconnector.h"
#include "checkbox.h"
#include "contentrealm.h"
#include "genericvalueinfomanager.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "valuerow.h"

REGISTER_SCREEN(ScannerXRayLocEditScreen)

namespace {

const char *const SourceName = "ScannerXRayLocEditScreen";
const QString ConnectorName = QStringLiteral("PropConnector");

// The key prefixes of the five fields, in record order; the key of station
// n is the prefix followed by n, the template's the prefix and "#".
const char *const FieldKeys[] = {"XrayLocations/XRayStationName_", "XrayLocations/XRayTubeCurrent_",
                                 "XrayLocations/KVP_", "XrayLocations/ExposureTime_",
                                 "XrayLocations/ImageAndFluoroscopyAreaDoseProduct_"};

// The index must lie in 0 to 4. For example, field 2 with suffix "3" gives "XrayLocations/KVP_3",
// and with "#" the key of the template.
QString fieldKey(int field, const QString &suffix)
{
    return QString::fromLatin1(FieldKeys[field]) + suffix;
}

} // namespace

void XRayLocation::setName(const QString &text)
{
    if (name.modifier != ZQUi::Fixed)
        name.value = text;
}

void XRayLocation::fillDefault()
{
    isNew = true;
    // This order must match FieldKeys, since the index links a record to its key. The other record
    // lists of this class follow the same order.
    GenericValueRecord *records[] = {&name, &current, &voltage, &exposure, &dose};
    for (int field = 0; field < 5; ++field)
        if (const auto record = GenericValueInfoManager::getInstance()->getDefaultRecord(
                fieldKey(field, QStringLiteral("#"))))
            *records[field] = *record;
}

// The part up to and including the last underscore picks the field: "XrayLocations/KVP_3" gives
// "XrayLocations/KVP_", index 2, the voltage.
void XRayLocation::setValueFromDatabase(const QString &key)
{
    const int underscore = key.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return;
    const QString field = key.left(underscore + 1);
    GenericValueRecord *records[] = {&name, &current, &voltage, &exposure, &dose};
    for (int k = 0; k < 5; ++k)
        if (field == QLatin1String(FieldKeys[k]))
            *records[k] = PropertyDatabase::getInstance()->find(key);
}

// A new station uses only the values of its records and builds the keys from n. A stored one
// ignores n, because its records are passed to the database whole.
void XRayLocation::toDatabase(int n)
{
    const GenericValueRecord *records[] = {&name, &current, &voltage, &exposure, &dose};
    if (isNew) {
        AbstractConnector *connector = AbstractConnector::instance(ConnectorName);
        if (!connector) {
            qCritical() << "Connector " << ConnectorName << " does not exist. Cannot insert new xray-locations.";
            return;
        }
        for (int field = 0; field < 5; ++field)
            connector->createNewProperty(fieldKey(field, QString::number(n)), records[field]->value);
        return;
    }
    for (const GenericValueRecord *record : records)
        PropertyDatabase::getInstance()->update(*record);
}

// Works from the ids held in the records, so it needs no station number.
void XRayLocation::removeFromDatabase()
{
    AbstractConnector *connector = AbstractConnector::instance(ConnectorName);
    if (!connector) {
        qCritical() << "Connector " << ConnectorName << " does not exist. Cannot delete xray-locations.";
        return;
    }
    for (const GenericValueRecord *record : {&name, &current, &voltage, &exposure, &dose})
        connector->destroyProperty(record->id);
}

QList<QVariant> XRayLocation::toVariantList() const
{
    QList<QVariant> list;
    for (const GenericValueRecord *record : {&name, &current, &voltage, &exposure, &dose})
        list.append(QVariant::fromValue(*record));
    return list;
}

void XRayLocation::setRecordList(const QList<GenericValueRecord> &records)
{
    // Checked before the indexing below, which would run past the end of a shorter list. isNew is
    // left alone, so a new station that has been edited is still created on commit.
    if (records.size() != 5) {
        printCritical(SourceName, __LINE__, "records.size() == 5", "%d records", int(records.size()));
        return;
    }
    name = records[0];
    current = records[1];
    voltage = records[2];
    exposure = records[3];
    dose = records[4];
}

QMap<int, XRayLocation> ScannerXRayLocEditScreen::getLocations()
{
    QMap<int, XRayLocation> locations;
    for (const QString &key : PropertyDatabase::getInstance()->allKeys(QStringLiteral("XrayLocations"))) {
        const int underscore = key.lastIndexOf(QLatin1Char('_'));
        if (underscore < 0)
            continue;
        // Digits only: the templates ("KVP_#") and signed texts name no
        // station.
        const QString suffix = key.mid(underscore + 1);
        bool ok = !suffix.isEmpty();
        for (const QChar c : suffix)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // toInt() clears ok again for a number beyond the int range, so such a key is skipped too.
        // Leading zeros do not matter: the suffixes "07" and "7" name the same station.
        const int number = ok ? suffix.toInt(&ok, 10) : 0;
        if (ok)
            locations[number].setValueFromDatabase(key);
    }
    return locations;
}

ScannerXRayLocEditScreen::ScannerXRayLocEditScreen(QWidget *parent) : OperativeScreen(parent)
{
    // Gives the iterator a defined "nothing selected" value, which the edit and delete methods
    // compare against.
    itSelected = m_locations.end();
}

void ScannerXRayLocEditScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    m_locations = getLocations();
    m_selected = -1;
    // The old iterator belonged to the map just replaced and must not be used any more.
    itSelected = m_locations.end();
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonAbort"), tr("Abbrechen"), QString()),
                             MenuEntry(QStringLiteral("ButtonOk"), tr("Ok"), QString()),
                             MenuEntry(QStringLiteral("ButtonNew"), tr("Neu"), QString()),
                             MenuEntry(QStringLiteral("ButtonDelete"), tr("Loeschen"), QString()),
                             MenuEntry(QStringLiteral("ButtonEdit"), tr("Aendern"), QString())};
    menuBar->setButtons(entries);
    // buttonClicked exists twice in this class, with a QString for the bar and an int for the
    // list, so each connection names the overload it means.
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&ScannerXRayLocEditScreen::buttonClicked));
    createButtons();
}

void ScannerXRayLocEditScreen::createButtons()
{
    m_list = new ScrollList(centralArea);
    // The group only carries the boxes to setItems() and ends with this method. A QButtonGroup
    // does not own its buttons, so they outlive it.
    QButtonGroup group;
    group.setExclusive(true);
    // The map is walked in ascending order, which is what makes a list index equal to a map
    // position.
    for (auto it = m_locations.cbegin(); it != m_locations.cend(); ++it) {
        auto *box = new CheckBox(it.value().getName(), this);
        box->setCheckable(true);
        group.addButton(box);
    }
    m_list->setItems(&group);
    connect(m_list, &ScrollList::buttonClicked, this, qOverload<int>(&ScannerXRayLocEditScreen::buttonClicked));
    checkButtons();
}

// Follows the list's own checked state. Deleting also needs a second station, so the last one
// cannot be removed.
void ScannerXRayLocEditScreen::checkButtons()
{
    const bool checked = m_list->getCheckedIndex() >= 0;
    if (QAbstractButton *edit = menuBar->button(QStringLiteral("ButtonEdit")))
        edit->setEnabled(checked);
    if (QAbstractButton *remove = menuBar->button(QStringLiteral("ButtonDelete")))
        remove->setEnabled(checked && m_locations.size() > 1);
}

// Turns a list index into a map position by stepping from the start: with stations 1, 3 and 7,
// index 2 takes two steps and selects 7. An index past the end is reported and leaves itSelected
// at end(), where editing and deleting do nothing.
void ScannerXRayLocEditScreen::buttonClicked(int btnId)
{
    if (btnId >= m_locations.size())
        printCritical(SourceName, __LINE__, "btnId < locations.size()", "index %d of %d", btnId,
                      int(m_locations.size()));
    m_selected = btnId;
    itSelected = m_locations.begin();
    for (int k = 0; k < btnId && itSelected != m_locations.end(); ++k)
        ++itSelected;
    checkButtons();
}

void ScannerXRayLocEditScreen::buttonClicked(const QString &id)
{
    if (id == QLatin1String("ButtonNew")) {
        createXRayLocation();
    } else if (id == QLatin1String("ButtonDelete")) {
        deleteXRayLocation();
    } else if (id == QLatin1String("ButtonEdit")) {
        editXRayLocation();
    } else if (id == QLatin1String("ButtonAbort")) {
        closeScreen(QVariantMap());
    } else if (id == QLatin1String("ButtonOk")) {
        commit();
        closeScreen(QVariantMap());
    }
}

// With stations 1 to 4, deleting 4 and adding one gives the new station number 4 again. Were the
// old keys destroyed last, the ones just created under the same names would be at risk.
void ScannerXRayLocEditScreen::commit()
{
    // Deletions first: a number freed and taken again is created anew.
    for (XRayLocation &location : m_deleted)
        location.removeFromDatabase();
    for (auto it = m_locations.begin(); it != m_locations.end(); ++it)
        it.value().toDatabase(it.key());
}

void ScannerXRayLocEditScreen::createXRayLocation()
{
    // One above the highest number, so gaps stay open: 1 and 3 are followed by 4. lastKey() needs
    // a non-empty map, hence the separate case.
    const int n = m_locations.isEmpty() ? 1 : m_locations.lastKey() + 1;
    XRayLocation location;
    location.fillDefault();
    // After fillDefault(), which would otherwise replace the name with the template's.
    location.setName(tr("Röntgenplatz %1").arg(n));
    m_locations.insert(n, location);
    auto *box = new CheckBox(location.getName(), this);
    box->setCheckable(true);
    box->setChecked(true);
    m_list->addItem(box);
    // The highest number sorts last in the map and its box was appended last, so size - 1 is the
    // new station in both.
    buttonClicked(int(m_locations.size()) - 1);
}

void ScannerXRayLocEditScreen::deleteXRayLocation()
{
    if (m_locations.size() == 1 || itSelected == m_locations.end())
        return;
    m_list->removeItem(m_selected);
    // Copied before erase(), which destroys the map entry and makes itSelected invalid. The copy
    // keeps the record ids that commit() needs for the removal.
    m_deleted.append(itSelected.value());
    m_locations.erase(itSelected);
    m_selected = -1;
    itSelected = m_locations.end();
    checkButtons();
}

// The child screen receives copies of the records. The selection has to stay as it is until that
// screen closes, because screenChildClosed() writes to itSelected.
void ScannerXRayLocEditScreen::editXRayLocation()
{
    if (itSelected == m_locations.end())
        return;
    QVariantMap params;
    params.insert(QStringLiteral("records"), itSelected.value().toVariantList());
    params.insert(QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonOk")});
    openScreen(QStringLiteral("GenericValueRecordScreen"), params);
}

// Any button other than OK leaves the station unchanged. An accepted result goes into the map
// entry, and the list text at the same index is refreshed because the name may have changed.
void ScannerXRayLocEditScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("button")).toString() != QLatin1String("ButtonOk"))
        return;
    const QList<GenericValueRecord> records = recordsFromVariant(result.value(QStringLiteral("records")));
    if (!((records.size() == 5) && (itSelected != m_locations.end()))) {
        printCritical(SourceName, __LINE__, "(records.size() == 5) && (itSelected != locations.end())", "%d records",
                      int(records.size()));
        return;
    }
    itSelected.value().setRecordList(records);
    if (QAbstractButton *entry = m_list->item(m_selected))
        entry->setText(itSelected.value().getName());
}
