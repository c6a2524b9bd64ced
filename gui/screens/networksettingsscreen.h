// The device's network settings as a value list, registered as
// "NetworkSettingsScreen": MAC address (shown only), device name,
// interface, DHCP, and address, netmask and gateway, which are editable
// only while DHCP is off. The parameters of the value list apply, except
// "keys", which the screen always sets itself.
//
// While the interface row reads "wlan0" the bar offers "ButtonWlan",
// which stores the changed rows, calls writeNetworkConfiguration() and
// opens "WlanSettingsScreen" above this screen. "ButtonOk" stores the
// changed rows, closes the screen and then calls
// writeNetworkConfiguration(); any other button closes without storing.
//
// The screen reads and writes no device configuration itself: a subclass
// fills the "network" properties in readNetworkConfiguration(), called
// before the list is built, and applies them in
// writeNetworkConfiguration(). Both do nothing here.
//
// Event-loop thread only.
#pragma once

#include "genericvaluerecordscreen.h"

class NetworkSettingsScreen : public GenericValueRecordScreen {
    Q_OBJECT

public:
    explicit NetworkSettingsScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

public slots:
    void buttonClicked(const QString &id) override;

public:
    using GenericValueRecordScreen::buttonClicked;

    virtual void readNetworkConfiguration() {}
    virtual void writeNetworkConfiguration() {}
    // The bar for the interface: with "ButtonWlan" for "wlan0" only.
    virtual void setMenuButtons(const QString &interface);

private:
    int m_interfaceId = -1;
};
