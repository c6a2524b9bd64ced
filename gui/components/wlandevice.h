// The user interface's client of the WLAN supplicant (wpa_supplicant).
//
// Every command is one text request on the supplicant's control socket,
// answered by one text reply (wpa_ctrl library). The client is switched on
// and off with setEnabled(); while it is off no command reaches the
// supplicant and every request returns -1. A request that fails or gets no
// reply within the library's wait returns the library's negative result and
// closes the connection, which the next request opens again. A reply
// "FAIL" (or "FAIL-..."), the supplicant's refusal, makes the result -1.
//
// Each request is written to the debug log as
//   -- WPA <command> <result> "<reply>"
// A command that carries a passphrase or key shows only up to the variable
// name, and values that would travel between double quotes (SSID,
// passphrase, WEP key) are refused with -1 when they hold a double quote or
// a control character, before anything is sent.
//
// The control-socket path is a fixed path of the system (the setting
// "wlan/wpa_supplicant"); it is opened through scannerPath().
//
// Event-loop thread only; nothing is locked. Each request blocks until the
// reply arrives or the library's wait ends.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

struct wpa_ctrl;

// One network of the supplicant's scan list, as its reply to "BSS <n>"
// describes it.
struct WlanBssData {
    int id = 0;
    QString bssid;
    int freq = 0;
    int beacon_int = 0;
    int capabilities = 0;
    int qual = 0;
    int noise = 0;
    int level = 0;
    QString tsf;
    QString ie;
    QString flags;
    QString ssid;
};
Q_DECLARE_METATYPE(WlanBssData)

class WlanDevice : public QObject {
    Q_OBJECT

public:
    // The one client, created on the first call and never destroyed.
    static WlanDevice *getInstance();

    // Closes an open connection, stores the path (UTF-8) and opens it:
    // 0, or -1 when it cannot be opened. The enabled flag stays.
    int init(const char *path);
    // 0 when the connection is open afterwards, -1 otherwise.
    int open();
    void close();

    // Sends one command (UTF-8, NUL-terminated) and hands back the reply
    // (at most 2047 bytes). 0 when the reply arrived and is no refusal;
    // -1 when the client is off, the socket cannot be opened or the
    // supplicant refused; the library's negative result when sending or
    // receiving failed (-2: no reply within its wait).
    int execCommand(const char *command, QString &reply);

    bool enabled() const { return m_enabled; }
    // On: sends "RECONNECT". Off: sends "DISCONNECT" while still enabled;
    // -1 and nothing sent when already off.
    int setEnabled(bool on);

    // Link quality of the current network in per cent (toQuality); -1 when
    // there is no completed connection or it cannot be read; -2 when off.
    int getQuality();
    // The supplicant's qual value in per cent: q * 100 / 70, at least 0.
    static int toQuality(int qual);
    // True while the supplicant reports a scan in progress. When the scan
    // is over (and the client is on) it sends "RECONNECT".
    bool isScanning();
    // Empties the scan list, then "DISCONNECT" and "SCAN": 0 when the scan
    // was started, otherwise the first failing result.
    int triggerScan();

    // The command table.
    int cmdStatus(QString &reply);
    int cmdScan(QString &reply);
    int cmdConnect();
    int cmdDisconnect();
    int cmdBss(int index, QString &reply);
    int cmdBss(const QString &bssid, QString &reply);
    // id: the new network's number, -1 when the reply holds none.
    int cmdAddNetwork(int &id);
    int cmdRemoveNetwork(int id);
    int cmdRemoveAllNetworks();
    int cmdEnableNetwork(int id);
    int cmdSaveConfig();
    int cmdSetNetworkSsid(int id, const QString &ssid);
    int cmdSetNetworkPsk(int id, const QString &passphrase);
    int cmdSetNetworkKeyManagement(int id, const QString &keyManagement);
    int cmdSetNetworkProto(int id, const QString &proto);
    int cmdSetNetworkPairwise(int id, const QString &pairwise);
    int cmdSetNetworkGroup(int id, const QString &group);
    int cmdSetNetworkHiddenSsid(int id);
    // "wep_tx_keyidx 0", then "wep_key0"; the result of the second.
    int cmdSetNetworkWepPassword(int id, const QString &key);

    // Reads the scan list ("BSS 0", "BSS 1", ... up to the first empty
    // reply): 0, or the result of the failing request (the records read
    // before it stay).
    int readNodes();
    QList<WlanBssData> getBsses() const { return m_bsses; }
    // The first record with that SSID, or null; valid until the list
    // changes (readNodes, triggerScan).
    const WlanBssData *getBss(const QString &ssid) const;
    // True for a network that is not in the list (taken to be hidden and
    // protected) or whose flags name WPA-PSK, WPA2-PSK or WEP.
    bool isPassphraseNeeded(const QString &ssid) const;
    // Replaces the supplicant's networks by this one and saves its
    // configuration: the result of "SAVE_CONFIG"; -1 when a value is
    // refused (nothing sent) or a command after "ADD_NETWORK" failed (the
    // configuration is then not saved); the result of "ADD_NETWORK" when it
    // gave no number.
    int setNetwork(const QString &ssid, const QString &passphrase);

    // Whether the value may stand between double quotes in a command: no
    // double quote, no control character (below 32, or 127).
    static bool isQuotableValue(const QString &value);

private:
    WlanDevice();
    ~WlanDevice() override;

    int exec(const QString &command, QString &reply);
    int exec(const QString &command);
    // The two commands of the WEP key (the key already checked).
    int sendWepTxKeyIndex(int id);
    int sendWepKey0(int id, const QString &key);

    QString m_path;
    wpa_ctrl *m_ctrl = nullptr;
    QList<WlanBssData> m_bsses;
    bool m_enabled = false;

    static WlanDevice *_instance;
};
