/*
 * Narrows the generic value list to two fixed rows, the network name at 0 and the passphrase at 1,
 * and passes on to the base class whatever it does not treat itself. Taps that need another screen
 * open it as a child, whose result arrives in screenChildClosed(). On ButtonOk the passphrase is
 * taken out of _values, the base handles the list, and the WLAN client is configured last.
 */
#include "wlansettingsscreen.h"

#include <QAbstractButton>

#include "guialarmobserver.h"
#include "messagescreen.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "wlandevice.h"

REGISTER_SCREEN(WlanSettingsScreen)

namespace {

// Follows from the order of the "keys" list in screenInit(); the two must change together.
const int PassphraseRow = 1;

} // namespace

WlanSettingsScreen::WlanSettingsScreen(QWidget *parent) : GenericValueRecordScreen(parent) {}

void WlanSettingsScreen::screenInit(const QVariantMap &params)
{
    // The inserts replace any "keys" or "buttons" the caller passed, so the row indexes used in
    // this class hold.
    QVariantMap copy = params;
    copy.insert(QStringLiteral("keys"), QStringList{QStringLiteral("wlan/ssid"), QStringLiteral("wlan/passphrase")});
    copy.insert(QStringLiteral("buttons"), QStringLiteral("ButtonAbort,ButtonOk,ButtonSearch=TXT_BUTTON_SEARCH"));
    GenericValueRecordScreen::screenInit(copy);
    // The row is masked whatever the setting's meta-information says.
    if (_values.size() == 2) {
        _values[PassphraseRow].confidential = true;
        updateValue(PassphraseRow, _values.at(PassphraseRow));
    }
}

// The base runs first so that the decision made here for the passphrase row is the last one. It
// depends on the name in row 0. If the rows and values are not two each, the base's state stays
// and a critical line is printed.
void WlanSettingsScreen::updateEnables()
{
    GenericValueRecordScreen::updateEnables();
    const QList<QAbstractButton *> buttons = list->buttons();
    if (buttons.size() != 2 || _values.size() != 2) {
        printCritical("screens/WlanSettingsScreen", 100, "buttons.size() == 2", " ");
        return;
    }
    buttons.at(PassphraseRow)->setEnabled(WlanDevice::getInstance()->isPassphraseNeeded(_values.at(0).value));
}

void WlanSettingsScreen::buttonClicked(int row)
{
    if (row != PassphraseRow || row >= _values.size()) {
        GenericValueRecordScreen::buttonClicked(row);
        return;
    }
    // Works on a copy: masking and clearing it for the keyboard leaves the row in _values
    // untouched. A fixed record keeps its value.
    GenericValueRecord entry = _values.at(row);
    entry.confidential = true;
    if (entry.modifier != ZQUi::Fixed)
        entry.value.clear();
    openScreen(QStringLiteral("KeyboardInputScreen"), {{QStringLiteral("record"), QVariant::fromValue(entry)},
                                                       {QStringLiteral("buttonNr"), PassphraseRow},
                                                       {QStringLiteral("doNotSaveToDatabase"), true}});
}

void WlanSettingsScreen::buttonClicked(const QString &id)
{
    if (id == QLatin1String("ButtonSearch")) {
        openScreen(QStringLiteral("WlanSearchScreen"));
        return;
    }
    // The size checks cover the index 1 used below in both lists; with other sizes, or another
    // button such as ButtonAbort, the base decides alone.
    if (id != QLatin1String("ButtonOk") || _values.size() != 2 || storedValues.size() != 2) {
        GenericValueRecordScreen::buttonClicked(id);
        return;
    }
    // The passphrase leaves the row before the list is stored and handed
    // back: it goes to the supplicant only.
    const QString ssid = _values.at(0).value;
    const QString passphrase = _values.at(PassphraseRow).value;
    // Must follow the copy above, which is then the only place here that still holds the new
    // entry.
    _values[PassphraseRow].value = storedValues.at(PassphraseRow);
    GenericValueRecordScreen::buttonClicked(id);
    // The base has already handled the OK at this point, so a failure is reported but the stored
    // name is not taken back.
    if (WlanDevice::getInstance()->setNetwork(ssid, passphrase) != 0)
        MessageScreen::open(tr("Das WLAN konnte nicht eingerichtet werden."), AM::IMPORTANCE(5),
                            QStringLiteral(",,ButtonOk"));
}

void WlanSettingsScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() != QLatin1String("WlanSearchScreen")) {
        // The keyboard entries: the passphrase entry hands back a masked
        // record, which the base takes or reports with "*****".
        GenericValueRecordScreen::screenChildClosed(result);
        return;
    }
    // An aborted search comes back with ok false and leaves the name as it was.
    if (!result.value(QStringLiteral("ok")).toBool() || _values.isEmpty())
        return;
    GenericValueRecord record = _values.at(0);
    const WlanBssData node = result.value(QStringLiteral("node")).value<WlanBssData>();
    if (record.modifier != ZQUi::Fixed)
        record.value = node.ssid;
    updateValue(0, record);
}
