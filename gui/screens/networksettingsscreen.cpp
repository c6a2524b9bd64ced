/*
 * Puts the network properties into the inherited value list and adds a menu bar that follows the
 * chosen interface. screenInit() lets the subclass fill the properties, builds the list from fixed
 * keys and sets the bar. After that, a closed child screen can change the bar, and the buttons
 * decide when the stored rows are applied.
 */
#include "networksettingsscreen.h"

#include <QDebug>

#include "genericvaluerecord.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(NetworkSettingsScreen)

namespace {

// The text is split at every comma, so no option of a key may contain one. What follows a question
// mark qualifies that row alone: the last three keys each name network/dhcp for themselves.
const char *const Keys = "network/mac?readOnly,network/name,network/interface,network/dhcp,network/addr?!network/dhcp,"
                         "network/netmask?!network/dhcp,network/gateway?!network/dhcp";
const QString InterfaceKey = QStringLiteral("network/interface");
const QString WlanId = QStringLiteral("ButtonWlan");

} // namespace

NetworkSettingsScreen::NetworkSettingsScreen(QWidget *parent) : GenericValueRecordScreen(parent) {}

void NetworkSettingsScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    readNetworkConfiguration();
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // The id is kept because screenChildClosed() recognises the interface row by the id of the
    // returned record, not by its key.
    m_interfaceId = db->find(InterfaceKey).id;
    QVariantMap copy = params;
    copy.insert(QStringLiteral("keys"), QString::fromLatin1(Keys).split(QLatin1Char(',')));
    GenericValueRecordScreen::screenInit(copy);
    setMenuButtons(db->find(m_interfaceId).value);
}

void NetworkSettingsScreen::setMenuButtons(const QString &interface)
{
    const QString buttons = interface == QLatin1String("wlan0")
                                ? QStringLiteral("ButtonAbort,ButtonOk,,,ButtonWlan=TXT_MENU_WLAN")
                                : QStringLiteral("ButtonAbort,ButtonOk");
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(QVariantMap{{QStringLiteral("buttons"), buttons}});
    menuBar->setButtons(entries);
}

void NetworkSettingsScreen::buttonClicked(const QString &id)
{
    if (id == WlanId) {
        // The rows are stored first, so that writeNetworkConfiguration() finds the values shown in
        // the database. The base class does not get this button, so the screen stays open under
        // the WLAN screen.
        updateDatabase();
        writeNetworkConfiguration();
        openScreen(QStringLiteral("WlanSettingsScreen"),
                   {{QStringLiteral("screenheadline"), QStringLiteral("TXT_MENU_WLAN")}});
        return;
    }
    GenericValueRecordScreen::buttonClicked(id);
    // The screen is closed now but not yet deleted: the values it stored
    // are in the database.
    if (id == QLatin1String("ButtonOk"))
        writeNetworkConfiguration();
}

void NetworkSettingsScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() == QLatin1String("WlanSettingsScreen"))
        return;
    qDebug() << "calling GenericValueRecordScreen::screenChildClosed";
    GenericValueRecordScreen::screenChildClosed(result);
    const GenericValueRecord record = result.value(QStringLiteral("record")).value<GenericValueRecord>();
    if (record.id == m_interfaceId) {
        qDebug() << "NetworkSettingsScreen::screenChildClosed, update menu buttons for interface";
        setMenuButtons(record.value);
    }
}
