// The scanner's network settings: the controller's "/etc/network.conf"
// (key=value lines, "#" comments, values in double quotes) mirrored into
// the settings of the group "network":
//   location  -> network/name     (text codec of the user interface's language)
//   interface -> network/interface ("wlan0": the WLAN)
//   dhcp      -> network/dhcp     ("1" when exactly "on", else "0")
//   addr1     -> network/addr
//   mask1     -> network/netmask
//   gateway   -> network/gateway
//   mac       -> network/mac
// A key that the file lacks leaves its setting as it is.
//
// Event-loop thread only: the file transfer blocks it.
#pragma once

#include "networksettingsscreen.h"

class conf;

class ScannerNetworkSettingsScreen : public NetworkSettingsScreen
{
    Q_OBJECT

public:
    explicit ScannerNetworkSettingsScreen(QWidget *parent = nullptr) : NetworkSettingsScreen(parent) {}

    // Reads the file through the command layer "Command" and stores the
    // seven settings; a failed read is only logged and changes nothing.
    static void updateNetworkConfiguration();

    // The text without one enclosing pair of double quotes.
    static QString removeQuotes(const QString &text);

private:
    // The configuration last read, kept for writing it back whole.
    static conf *_data;
};
