// The scanner's network settings: the controller's "/etc/network.conf"
// (key=value lines, "#" comments, values in double quotes) mirrored into
// the settings of the group "network", registered as
// "ScannerNetworkSettingsScreen":
//   location  -> network/name     (text codec of the user interface's language)
//   interface -> network/interface ("wlan0": the WLAN)
//   dhcp      -> network/dhcp     ("1" when exactly "on", else "0")
//   addr1     -> network/addr
//   mask1     -> network/netmask
//   gateway   -> network/gateway
//   mac       -> network/mac
// A key that the file lacks leaves its setting as it is. When the file
// cannot be read at all, the screen shows no values (they would be the user
// interface's own, some keys being shared) but a message that says so and
// names the address the scanner is reached at.
//
// Writing starts from the text last read, so the file's other entries and
// its comments stay; every value is written in double quotes, and the
// controller then runs its set-up program on the file. The set-up program
// is a shell script: a value holding '"', '\', '$', a backquote, '#' or a
// control character, an interface other than 1 to 15 letters, digits, '.',
// '-' or '_', or an address, netmask or gateway that is neither empty nor
// a dotted IPv4 address is refused with a message, and nothing is written.
//
// Event-loop thread only: the file transfer blocks it.
#pragma once

#include <QMap>
#include <QString>

#include "networksettingsscreen.h"

class QTextCodec;
class conf;

class ScannerNetworkSettingsScreen : public NetworkSettingsScreen {
    Q_OBJECT

public:
    explicit ScannerNetworkSettingsScreen(QWidget *parent = nullptr) : NetworkSettingsScreen(parent) {}

    void screenInit(const QVariantMap &params) override;
    void readNetworkConfiguration() override;
    void writeNetworkConfiguration() override;

    // Reads the file through the command layer "Command" and stores the
    // seven settings; false when it could not be read, which changes no
    // setting and forgets the text read before (nothing to write back to).
    static bool updateNetworkConfiguration();
    // Writes the seven settings into the file last read and has the
    // controller apply it. Nothing happens without a command layer or
    // before a successful read. The refused setting's key in `refused`
    // (else empty); 0 when the file was written.
    static int storeNetworkConfiguration(QString *refused = nullptr);

    // The settings that the document holds, by property key.
    static QMap<QString, QString> readSettings(conf &data, QTextCodec *codec);
    // The property key of the first setting that may not go into the file,
    // or an empty text.
    static QString refusedSetting(const QMap<QString, QString> &settings);
    // Sets the seven settings (a missing one as empty) into the document;
    // refused settings (see refusedSetting) leave it unchanged: -1.
    static int writeSettings(conf &data, const QMap<QString, QString> &settings, QTextCodec *codec);

    // The text without one enclosing pair of double quotes.
    static QString removeQuotes(const QString &text);
    // The text in double quotes (inner quotes are not escaped).
    static QString insertQuotes(const QString &text);

private:
    // The configuration last read, kept for writing it back whole.
    static conf *_data;
    // The scanner's file could not be read at the opening: the settings
    // shown would be the user interface's, so the screen tells that instead.
    bool m_unreadable = false;
};
