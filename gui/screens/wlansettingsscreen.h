// The WLAN to join, registered as "WlanSettingsScreen": the rows
// "wlan/ssid" and "wlan/passphrase" of the value list, "ButtonSearch" to
// take the name from a scan ("WlanSearchScreen"), and "ButtonOk", which
// stores the network name and configures the WLAN client with both.
//
// The passphrase row is editable only while the chosen network needs one
// (WlanDevice::isPassphraseNeeded). Its entry is masked and starts empty,
// and the row always shows "*****". The passphrase goes to the supplicant
// only: it is never stored, logged, shown or handed on in the result.
// A set-up that the client refuses or that fails is reported with a
// message above the screen that is active then.
//
// Event-loop thread only.
#pragma once

#include "genericvaluerecordscreen.h"

class WlanSettingsScreen : public GenericValueRecordScreen {
    Q_OBJECT

public:
    explicit WlanSettingsScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void updateEnables() override;

public slots:
    void buttonClicked(int row) override;
    void buttonClicked(const QString &id) override;
};
