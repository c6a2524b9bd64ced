/*
 * Client for the WLAN supplicant's control socket: it turns method calls into text commands and
 * parses the text replies. The cmd methods go through exec() to execCommand(), which is where the
 * enabled flag is tested, the connection opened on demand, and a failed exchange or a refusal
 * turned into a negative result. Replies made of key=value lines are read through ini2. The scan
 * list in m_bsses is emptied by triggerScan(), filled by readNodes() and then consulted by
 * setNetwork() to choose the kind of protection, so a network that has not been read into the list
 * is configured as a hidden one.
 */
#include "wlandevice.h"

#include <cstring>
#include <string>

#include <QByteArray>
#include <QDebug>

#include <wpa_ctrl.h>

#include "ini2.h"
#include "scannerpath.h"

WlanDevice *WlanDevice::_instance = nullptr;

namespace {

// The reply buffer of one request; the reply gets at most one byte less.
constexpr size_t kReplyBufferSize = 2048;

// Variables of a network whose value is a secret: the log shows the
// command only up to the variable's name.
bool isSecretVariable(const std::string &name)
{
    // Compared as whole names, so a new secret variable must be added here before a command
    // carries it, or its value appears in the log.
    static const char *const secrets[] = {"psk",      "wep_key0", "wep_key1",    "wep_key2",
                                          "wep_key3", "password", "sae_password"};
    for (const char *s : secrets)
        if (name == s)
            return true;
    return false;
}

// The command as the log shows it: "SET_NETWORK <n> <secret> ..." ends
// after the variable's name.
std::string loggedCommand(const char *command)
{
    // Example: for SET_NETWORK 0 psk "abc" the prefix takes 12 characters, the number ends at 13,
    // the name runs from 14 to 17, and the log shows SET_NETWORK 0 psk. Commands of another form,
    // or with a variable that is not secret, are logged whole.
    const std::string text(command);
    static const std::string prefix = "SET_NETWORK ";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return text;
    const size_t numberEnd = text.find(' ', prefix.size());
    if (numberEnd == std::string::npos)
        return text;
    const size_t nameBegin = numberEnd + 1;
    size_t nameEnd = text.find(' ', nameBegin);
    if (nameEnd == std::string::npos)
        nameEnd = text.size();
    if (!isSecretVariable(text.substr(nameBegin, nameEnd - nameBegin)))
        return text;
    return text.substr(0, nameEnd);
}

// The supplicant's refusal: "FAIL", or "FAIL-" and a reason ("FAIL-BUSY").
bool isRefusal(const QString &reply)
{
    // Trimming is needed because replies may end in a line feed: "FAIL\n" must count as a refusal.
    // The dash in the second test keeps other words that merely begin with FAIL from matching.
    const QString text = reply.trimmed();
    return text == QLatin1String("FAIL") || text.startsWith(QLatin1String("FAIL-"));
}

// A key of the key=value lines that stand before any section header; an
// empty text when the reply lacks it.
QString readReplyKey(ini2 &ini, const char *key)
{
    char buffer[1024];
    // Zeroed first, so that a key for which nothing is written reads as an empty text. The last
    // byte is forced to zero below, which limits a value to 1023 bytes.
    std::memset(buffer, 0, sizeof buffer);
    ini.get("", key, buffer, nullptr);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromUtf8(buffer);
}

// A number in C notation, since base 0 lets the prefix decide: "0x0411" gives 1041 and "2437"
// gives 2437. A missing or malformed value gives 0 and cannot be told from a real 0.
int readReplyNumber(ini2 &ini, const char *key)
{
    bool ok = false;
    const int value = readReplyKey(ini, key).toInt(&ok, 0);
    return ok ? value : 0;
}

} // namespace

WlanDevice *WlanDevice::getInstance()
{
    if (_instance == nullptr)
        _instance = new WlanDevice;
    return _instance;
}

WlanDevice::WlanDevice() = default;

WlanDevice::~WlanDevice()
{
    close();
}

int WlanDevice::init(const char *path)
{
    // Without this, open() would find the old connection and return 0 without ever using the new
    // path.
    close();
    m_path = QString::fromUtf8(path != nullptr ? path : "");
    return open();
}

// Cheap to call before each request: an existing connection is kept, and after a close() the
// stored path is opened again. An empty path, before init() or after a null one, fails here.
int WlanDevice::open()
{
    if (m_ctrl != nullptr)
        return 0;
    if (m_path.isEmpty())
        return -1;
    const std::string real = scannerPath(m_path.toUtf8().toStdString());
    if (real.empty())
        return -1;
    m_ctrl = wpa_ctrl_open(real.c_str());
    return m_ctrl != nullptr ? 0 : -1;
}

void WlanDevice::close()
{
    if (m_ctrl != nullptr) {
        wpa_ctrl_close(m_ctrl);
        m_ctrl = nullptr;
    }
}

// The single way out to the supplicant. The enabled flag is tested before open(), so a client that
// is off does not even connect. The reply is cleared first and stays empty when nothing was
// received, but a refusal's text is still handed back with the -1.
int WlanDevice::execCommand(const char *command, QString &reply)
{
    reply.clear();
    if (command == nullptr || !m_enabled)
        return -1;
    if (open() != 0)
        return -1;

    char buffer[kReplyBufferSize];
    // One byte is held back for the terminating zero written after the request. The library gets
    // this as the capacity and overwrites it with the length received.
    size_t length = sizeof buffer - 1;
    int result = wpa_ctrl_request(m_ctrl, command, std::strlen(command), buffer, &length, nullptr);
    // The connection is given up after a failed exchange, so that a reply arriving late cannot be
    // read as the answer to the next command. A refusal, in contrast, keeps the connection.
    if (result < 0) {
        close();
    } else {
        if (length > sizeof buffer - 1)
            length = sizeof buffer - 1;
        buffer[length] = '\0';
        reply = QString::fromUtf8(buffer, static_cast<qsizetype>(length));
        if (isRefusal(reply))
            result = -1;
    }
    qDebug() << "-- WPA" << loggedCommand(command).c_str() << result << reply;
    return result;
}

int WlanDevice::exec(const QString &command, QString &reply)
{
    // The byte array must be a named local: it owns the text that execCommand() reads through the
    // bare pointer.
    const QByteArray text = command.toUtf8();
    return execCommand(text.constData(), reply);
}

int WlanDevice::exec(const QString &command)
{
    QString reply;
    return exec(command, reply);
}

bool WlanDevice::isQuotableValue(const QString &value)
{
    // A double quote would end the quoted value early and leave the rest as stray command text.
    // The test is per UTF-16 unit, so umlauts pass, and an empty value passes too.
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u == '"' || u < 32 || u == 127)
            return false;
    }
    return true;
}

int WlanDevice::setEnabled(bool on)
{
    // The flag must be set before RECONNECT and cleared only after DISCONNECT, because
    // execCommand() sends nothing while it is false. It changes even if the command fails, so the
    // result tells about the command and not about the flag.
    if (on) {
        m_enabled = true;
        return cmdConnect();
    }
    if (!m_enabled)
        return -1;
    const int result = cmdDisconnect();
    m_enabled = false;
    return result;
}

int WlanDevice::toQuality(int qual)
{
    // Multiplying before dividing keeps the fraction: 35 gives 3500 / 70 = 50, where 35 / 70 would
    // already be 0. A qual of -5 gives -7 and is raised to 0; values above 70 give more than 100.
    const int percent = qual * 100 / 70;
    return percent < 0 ? 0 : percent;
}

// Takes two requests: STATUS names the access point in use by its bssid, and BSS with that bssid
// returns the record holding qual. This does not depend on the scan list. A record without a
// readable qual counts as 0 per cent, not as an error.
int WlanDevice::getQuality()
{
    if (!m_enabled)
        return -2;
    QString status;
    if (cmdStatus(status) != 0 || status.isEmpty() || !status.contains(QLatin1String("wpa_state=COMPLETED")))
        return -1;
    QString bssid;
    {
        const QByteArray text = status.toUtf8();
        ini2 ini(text.constData(), static_cast<int>(text.size()));
        bssid = readReplyKey(ini, "bssid");
    }
    if (bssid.isEmpty())
        return -1;
    QString bss;
    if (cmdBss(bssid, bss) != 0 || bss.isEmpty())
        return -1;
    const QByteArray text = bss.toUtf8();
    ini2 ini(text.constData(), static_cast<int>(text.size()));
    bool ok = false;
    const int qual = readReplyKey(ini, "qual").toInt(&ok, 10);
    return toQuality(ok ? qual : 0);
}

bool WlanDevice::isScanning()
{
    QString status;
    // A failed STATUS also reads as "not scanning", but leaves before the RECONNECT below, so
    // false alone does not prove that the scan has ended.
    if (cmdStatus(status) != 0)
        return false;
    if (status.contains(QLatin1String("wpa_state=SCANNING")))
        return true;
    // triggerScan disconnected: back to the network once the scan is over.
    if (m_enabled)
        cmdConnect();
    return false;
}

// Leaves the supplicant disconnected on success; the way back is the RECONNECT in isScanning(), so
// the caller has to poll that afterwards. The list is emptied before anything can fail, which ends
// the validity of pointers from getBss() in any case.
int WlanDevice::triggerScan()
{
    m_bsses.clear();
    if (open() != 0)
        return -1;
    const int result = cmdDisconnect();
    if (result != 0)
        return result;
    QString reply;
    return cmdScan(reply);
}

// ---- command table ----

int WlanDevice::cmdStatus(QString &reply)
{
    return exec(QStringLiteral("STATUS"), reply);
}

int WlanDevice::cmdScan(QString &reply)
{
    return exec(QStringLiteral("SCAN"), reply);
}

int WlanDevice::cmdConnect()
{
    return exec(QStringLiteral("RECONNECT"));
}

int WlanDevice::cmdDisconnect()
{
    return exec(QStringLiteral("DISCONNECT"));
}

int WlanDevice::cmdBss(int index, QString &reply)
{
    return exec(QStringLiteral("BSS %1").arg(index), reply);
}

int WlanDevice::cmdBss(const QString &bssid, QString &reply)
{
    return exec(QStringLiteral("BSS %1").arg(bssid), reply);
}

int WlanDevice::cmdAddNetwork(int &id)
{
    id = -1;
    QString reply;
    const int result = exec(QStringLiteral("ADD_NETWORK"), reply);
    if (result == 0) {
        bool ok = false;
        // toInt() ignores surrounding white space, so "0\n" gives network 0. A reply such as "OK"
        // leaves id at -1 although the result is 0, which is why setNetwork() tests the id.
        const int number = reply.toInt(&ok, 10);
        if (ok)
            id = number;
    }
    return result;
}

int WlanDevice::cmdRemoveNetwork(int id)
{
    return exec(QStringLiteral("REMOVE_NETWORK %1").arg(id));
}

int WlanDevice::cmdRemoveAllNetworks()
{
    return exec(QStringLiteral("REMOVE_NETWORK ALL"));
}

int WlanDevice::cmdEnableNetwork(int id)
{
    return exec(QStringLiteral("ENABLE_NETWORK %1").arg(id));
}

int WlanDevice::cmdSaveConfig()
{
    return exec(QStringLiteral("SAVE_CONFIG"));
}

int WlanDevice::cmdSetNetworkSsid(int id, const QString &ssid)
{
    // The quotes in the command mark the value as text; without them the supplicant would take it
    // for hexadecimal digits.
    if (!isQuotableValue(ssid))
        return -1;
    return exec(QStringLiteral("SET_NETWORK %1 ssid \"%2\"").arg(QString::number(id), ssid));
}

int WlanDevice::cmdSetNetworkPsk(int id, const QString &passphrase)
{
    if (!isQuotableValue(passphrase))
        return -1;
    return exec(QStringLiteral("SET_NETWORK %1 psk \"%2\"").arg(QString::number(id), passphrase));
}

int WlanDevice::cmdSetNetworkKeyManagement(int id, const QString &keyManagement)
{
    return exec(QStringLiteral("SET_NETWORK %1 key_mgmt %2").arg(QString::number(id), keyManagement));
}

int WlanDevice::cmdSetNetworkProto(int id, const QString &proto)
{
    return exec(QStringLiteral("SET_NETWORK %1 proto %2").arg(QString::number(id), proto));
}

int WlanDevice::cmdSetNetworkPairwise(int id, const QString &pairwise)
{
    return exec(QStringLiteral("SET_NETWORK %1 pairwise %2").arg(QString::number(id), pairwise));
}

int WlanDevice::cmdSetNetworkGroup(int id, const QString &group)
{
    return exec(QStringLiteral("SET_NETWORK %1 group %2").arg(QString::number(id), group));
}

int WlanDevice::cmdSetNetworkHiddenSsid(int id)
{
    // A hidden network does not announce its name, so the supplicant has to probe for this SSID by
    // name to find it.
    return exec(QStringLiteral("SET_NETWORK %1 scan_ssid 1").arg(id));
}

int WlanDevice::cmdSetNetworkWepPassword(int id, const QString &key)
{
    // Checked before the first of the two commands, so a refused key leaves the index unsent as
    // well. setNetwork() calls the two helpers itself in order to stop when the index is refused.
    if (!isQuotableValue(key))
        return -1;
    sendWepTxKeyIndex(id);
    return sendWepKey0(id, key);
}

int WlanDevice::sendWepTxKeyIndex(int id)
{
    return exec(QStringLiteral("SET_NETWORK %1 wep_tx_keyidx 0").arg(id));
}

int WlanDevice::sendWepKey0(int id, const QString &key)
{
    return exec(QStringLiteral("SET_NETWORK %1 wep_key0 \"%2\"").arg(QString::number(id), key));
}

// ---- scan list and network set-up ----

int WlanDevice::readNodes()
{
    m_bsses.clear();
    for (int index = 0;; ++index) {
        QString reply;
        const int result = cmdBss(index, reply);
        if (result != 0)
            return result;
        // The end of the list is a successful request with an empty reply, so this test must
        // follow the one for failures.
        if (reply.isEmpty())
            return 0; // past the last entry
        const QByteArray text = reply.toUtf8();
        ini2 ini(text.constData(), static_cast<int>(text.size()));
        WlanBssData bss;
        bss.id = readReplyNumber(ini, "id");
        bss.bssid = readReplyKey(ini, "bssid");
        bss.freq = readReplyNumber(ini, "freq");
        bss.beacon_int = readReplyNumber(ini, "beacon_int");
        bss.capabilities = readReplyNumber(ini, "capabilities");
        bss.qual = readReplyNumber(ini, "qual");
        bss.noise = readReplyNumber(ini, "noise");
        bss.level = readReplyNumber(ini, "level");
        bss.tsf = readReplyKey(ini, "tsf");
        bss.ie = readReplyKey(ini, "ie");
        bss.ssid = readReplyKey(ini, "ssid");
        bss.flags = readReplyKey(ini, "flags");
        m_bsses.append(bss);
    }
}

const WlanBssData *WlanDevice::getBss(const QString &ssid) const
{
    // Several access points may share one SSID; the first record's flags then decide how
    // setNetwork() treats the network.
    for (const WlanBssData &bss : m_bsses)
        if (bss.ssid == ssid)
            return &bss;
    return nullptr;
}

namespace {

bool namesWpaPsk(const QString &flags)
{
    // Both tests are needed: "WPA-PSK" is not contained in "WPA2-PSK", because of the 2.
    return flags.contains(QLatin1String("WPA-PSK")) || flags.contains(QLatin1String("WPA2-PSK"));
}

bool namesWep(const QString &flags)
{
    return flags.contains(QLatin1String("WEP"));
}

} // namespace

bool WlanDevice::isPassphraseNeeded(const QString &ssid) const
{
    const WlanBssData *bss = getInstance()->getBss(ssid);
    if (bss == nullptr)
        return true;
    return namesWpaPsk(bss->flags) || namesWep(bss->flags);
}

// Works in a fixed order: choose the kind, check the values, remove the old networks, add one, set
// its variables, enable it, save. Each step from the SSID on runs only if the one before it
// succeeded.
int WlanDevice::setNetwork(const QString &ssid, const QString &passphrase)
{
    enum Case { Wpa, Wep, Open, HiddenProtected, HiddenOpen };
    Case kind;
    // Examples: flags "[WPA2-PSK-CCMP][ESS]" give Wpa, "[WEP][ESS]" gives Wep and "[ESS]" gives
    // Open. For an SSID that is not in the list only the passphrase can decide: empty means
    // HiddenOpen, otherwise HiddenProtected.
    if (const WlanBssData *bss = getBss(ssid))
        kind = namesWpaPsk(bss->flags) ? Wpa : namesWep(bss->flags) ? Wep : Open;
    else
        kind = passphrase.isEmpty() ? HiddenOpen : HiddenProtected;

    // For an open network the passphrase is never sent, so its content must not cause a refusal.
    // The check has to come before the removal below, or a bad value would cost the networks
    // already configured.
    const bool sendsPassphrase = kind == Wpa || kind == Wep || kind == HiddenProtected;
    if (!isQuotableValue(ssid) || (sendsPassphrase && !isQuotableValue(passphrase)))
        return -1;

    cmdRemoveAllNetworks(); // none configured is fine too
    int id = -1;
    const int added = cmdAddNetwork(id);
    if (id < 0)
        return added != 0 ? added : -1; // no network to configure

    // From here on a refused command ends the set-up before the network is
    // enabled and the configuration saved.
    if (cmdSetNetworkSsid(id, ssid) != 0)
        return -1;
    int result = 0;
    const QString wpaKeyManagement = QStringLiteral("WPA-PSK WPA-EAP");
    const QString noKeyManagement = QStringLiteral("NONE");
    switch (kind) {
    case Wpa:
        qDebug() << "--- BSS found";
        qDebug() << "--- WPA-PSK found";
        qDebug() << "--- SET WPA key_mgmt:WPA-PSK WPA-EAP";
        result = cmdSetNetworkKeyManagement(id, wpaKeyManagement);
        if (result == 0)
            result = cmdSetNetworkPsk(id, passphrase);
        break;
    case Wep:
        qDebug() << "--- BSS found";
        qDebug() << "--- WEP found";
        qDebug() << "--- SET WEP key_mgmt:NONE";
        result = cmdSetNetworkKeyManagement(id, noKeyManagement);
        if (result == 0)
            result = sendWepTxKeyIndex(id);
        if (result == 0)
            result = sendWepKey0(id, passphrase);
        break;
    case Open:
        qDebug() << "--- BSS found";
        qDebug() << "--- SET NONE key_mgmt:NONE";
        result = cmdSetNetworkKeyManagement(id, noKeyManagement);
        break;
    case HiddenProtected:
        qDebug() << "--- password set";
        result = cmdSetNetworkHiddenSsid(id);
        if (result == 0) {
            qDebug() << "--- SET WPA key_mgmt:WPA-PSK WPA-EAP";
            result = cmdSetNetworkKeyManagement(id, wpaKeyManagement);
        }
        if (result == 0)
            result = cmdSetNetworkPsk(id, passphrase);
        break;
    case HiddenOpen:
        result = cmdSetNetworkHiddenSsid(id);
        if (result == 0) {
            qDebug() << "--- SET NONE key_mgmt:NONE";
            result = cmdSetNetworkKeyManagement(id, noKeyManagement);
        }
        break;
    }
    // The network is enabled only once all its variables are accepted. On a failure here the saved
    // configuration stays as it was, but REMOVE_NETWORK ALL has already been sent to the running
    // supplicant.
    if (result != 0 || cmdEnableNetwork(id) != 0)
        return -1;
    return cmdSaveConfig();
}
