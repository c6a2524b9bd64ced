// The WLAN client against a stand-in supplicant inside a temporary
// SCANNER_ROOT. Qt's messages go through a log sink of the test to
// /opt/log/lantgui.log below that root, which the tests read.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "genericvaluerecord.h"
#include "log.h"
#include "propertydatabase.h"
#include "scannerpath.h"
#include "wlandevice.h"
#include "wpastandin.h"

namespace {

using Commands = std::vector<std::string>;

// The suite inserts the path under this key once, and SetUp() reads it back from there, so init()
// is given the stored setting and not the constant.
const char *const kSocketSetting = "wlan/wpa_supplicant";
const char *const kSocketPath = "/var/run/wpa_supplicant/wlan0";

// Set before logSink is installed and deleted after it is removed, so the handler does not run
// with a deleted logger.
Log *theTestLogger = nullptr;

// Each Qt message as one entry of lantgui.log, levels as the program's
// message handler gives them.
void logSink(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Covers a message type that no case below names; it then counts like debug and info.
    int level = 7;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        level = 7;
        break;
    case QtWarningMsg:
        level = 4;
        break;
    case QtCriticalMsg:
        level = 3;
        break;
    case QtFatalMsg:
        level = 2;
        break;
    }
    if (theTestLogger != nullptr)
        theTestLogger->printf(level, "%s", text.toUtf8().constData());
}

// One temporary root, one log and one settings entry serve the whole suite, while the supplicant
// is new for each test. The client is a singleton and carries its state from test to test unless
// TearDown() resets it. The log also keeps growing, so tests that expect silence compare it with a
// copy taken earlier, and tests that look for a line need a text that no earlier test has logged.
class Wlan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/gui_wlan-XXXXXX"));
        ASSERT_TRUE(s_root->isValid());
        // Has to come before the scannerPath() calls and the creation of the log, as their files
        // are meant to lie below this root.
        setenv("SCANNER_ROOT", s_root->path().toUtf8().constData(), 1);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scannerPath("/var/run/wpa_supplicant"))));
        theTestLogger = new Log("file:///opt/log/lantgui.log", 7, "no user", "LANTGUI");
        qInstallMessageHandler(logSink);

        // The socket's place, as the start-up reads it from the settings.
        GenericValueRecord record(QString::fromLatin1(kSocketPath), ZQUi::Textstring, ZQUi::Changeable,
                                  ZQUi::VisibleToAll);
        PropertyDatabase::getInstance()->insert(QString::fromLatin1(kSocketSetting), record);
    }

    static void TearDownTestSuite()
    {
        // The order matters: Qt gets its default handler back first, then the logger goes, and the
        // folder comes last because deleting the QTemporaryDir removes the log file with it.
        qInstallMessageHandler(nullptr);
        delete theTestLogger;
        theTestLogger = nullptr;
        delete s_root;
        s_root = nullptr;
    }

    void SetUp() override
    {
        supplicant = std::make_unique<WpaStandIn>(scannerPath(kSocketPath));
        supplicant->setReply("ADD_NETWORK", "4\n");
        // Held in a variable because constData() points into it; a temporary would be gone before
        // init() is called in the next statement.
        const QByteArray path =
            PropertyDatabase::getInstance()->find(QString::fromLatin1(kSocketSetting)).value.toUtf8();
        ASSERT_EQ(wlan->init(path.constData()), 0);
        wlan->setEnabled(true);
        supplicant->clearCommands();
    }

    void TearDown() override
    {
        wlan->setEnabled(false);
        wlan->close();
        supplicant.reset();
    }

    // Everything in the log files so far.
    static QString logText()
    {
        QDir dir(QString::fromStdString(scannerPath("/opt/log")));
        QString text;
        // Takes in every file whose name begins with lantgui.log and joins them in name order. A
        // missing folder gives an empty text, and a file that cannot be opened is skipped.
        for (const QString &name : dir.entryList({QStringLiteral("lantgui.log*")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    // A scan list of (ssid, flags) records, read with readNodes.
    void loadScan(const std::vector<std::pair<std::string, std::string>> &networks)
    {
        // The index serves as the record's id and as the last digit of its bssid, so a test can
        // tell from an id which entry it got. The bssid keeps its two-digit form up to index 9.
        for (size_t i = 0; i < networks.size(); ++i)
            supplicant->setReply("BSS " + std::to_string(i),
                                 "id=" + std::to_string(i) + "\nbssid=00:00:00:00:00:0" + std::to_string(i) +
                                     "\nqual=40\nflags=" + networks[i].second + "\nssid=" + networks[i].first + "\n");
        // An empty reply ends the list for readNodes(): with two networks, "BSS 0" and "BSS 1"
        // give records and "BSS 2" stops the reading. The BSS commands are cleared afterwards, so
        // the caller starts with an empty record.
        supplicant->setReply("BSS " + std::to_string(networks.size()), "");
        ASSERT_EQ(wlan->readNodes(), 0);
        ASSERT_EQ(wlan->getBsses().size(), static_cast<qsizetype>(networks.size()));
        supplicant->clearCommands();
    }

    WlanDevice *wlan = WlanDevice::getInstance();
    std::unique_ptr<WpaStandIn> supplicant;
    static QTemporaryDir *s_root;
};

QTemporaryDir *Wlan::s_root = nullptr;

// Every operation that sends something, with the commands it sends.
struct CommandCase {
    const char *name;
    // Takes the client as an argument so that the same row can be run against an enabled and a
    // disabled one.
    std::function<int(WlanDevice *)> call;
    // In the order of sending; one call may send more than one command, as the WEP row does.
    Commands sent;
};

// The lambdas capture r and id by value and are mutable, so each writes to a copy of its own that
// outlives this function; references would dangle once the table is returned. What ends up in
// those copies is not looked at, as the table is about results and sent texts.
std::vector<CommandCase> commandTable()
{
    QString r;
    int id = 0;
    return {
        {"status", [r](WlanDevice *w) mutable { return w->cmdStatus(r); }, {"STATUS"}},
        {"scan", [r](WlanDevice *w) mutable { return w->cmdScan(r); }, {"SCAN"}},
        {"connect", [](WlanDevice *w) { return w->cmdConnect(); }, {"RECONNECT"}},
        {"disconnect", [](WlanDevice *w) { return w->cmdDisconnect(); }, {"DISCONNECT"}},
        {"bss index", [r](WlanDevice *w) mutable { return w->cmdBss(12, r); }, {"BSS 12"}},
        {"bss bssid",
         [r](WlanDevice *w) mutable { return w->cmdBss(QStringLiteral("aa:bb:cc:dd:ee:ff"), r); },
         {"BSS aa:bb:cc:dd:ee:ff"}},
        {"add network", [id](WlanDevice *w) mutable { return w->cmdAddNetwork(id); }, {"ADD_NETWORK"}},
        {"remove network", [](WlanDevice *w) { return w->cmdRemoveNetwork(3); }, {"REMOVE_NETWORK 3"}},
        {"remove all", [](WlanDevice *w) { return w->cmdRemoveAllNetworks(); }, {"REMOVE_NETWORK ALL"}},
        {"enable", [](WlanDevice *w) { return w->cmdEnableNetwork(2); }, {"ENABLE_NETWORK 2"}},
        {"save", [](WlanDevice *w) { return w->cmdSaveConfig(); }, {"SAVE_CONFIG"}},
        {"ssid",
         [](WlanDevice *w) { return w->cmdSetNetworkSsid(1, QStringLiteral("Praxis %1 Süd")); },
         {"SET_NETWORK 1 ssid \"Praxis %1 Süd\""}},
        {"psk",
         [](WlanDevice *w) { return w->cmdSetNetworkPsk(1, QStringLiteral("geheim 123")); },
         {"SET_NETWORK 1 psk \"geheim 123\""}},
        {"key_mgmt",
         [](WlanDevice *w) { return w->cmdSetNetworkKeyManagement(1, QStringLiteral("WPA-PSK WPA-EAP")); },
         {"SET_NETWORK 1 key_mgmt WPA-PSK WPA-EAP"}},
        {"proto",
         [](WlanDevice *w) { return w->cmdSetNetworkProto(1, QStringLiteral("RSN")); },
         {"SET_NETWORK 1 proto RSN"}},
        {"pairwise",
         [](WlanDevice *w) { return w->cmdSetNetworkPairwise(1, QStringLiteral("CCMP")); },
         {"SET_NETWORK 1 pairwise CCMP"}},
        {"group",
         [](WlanDevice *w) { return w->cmdSetNetworkGroup(1, QStringLiteral("TKIP")); },
         {"SET_NETWORK 1 group TKIP"}},
        {"hidden", [](WlanDevice *w) { return w->cmdSetNetworkHiddenSsid(7); }, {"SET_NETWORK 7 scan_ssid 1"}},
        {"wep",
         [](WlanDevice *w) { return w->cmdSetNetworkWepPassword(7, QStringLiteral("abcde")); },
         {"SET_NETWORK 7 wep_tx_keyidx 0", "SET_NETWORK 7 wep_key0 \"abcde\""}},
    };
}

TEST_F(Wlan, EveryCommandSendsItsExactText)
{
    for (const CommandCase &c : commandTable()) {
        SCOPED_TRACE(c.name);
        supplicant->clearCommands();
        EXPECT_EQ(c.call(wlan), 0);
        EXPECT_EQ(supplicant->commands(), c.sent);
    }

    // Replies come back whole, decoded as UTF-8.
    supplicant->setReply("STATUS", "wpa_state=INACTIVE\nssid=Café\n");
    QString reply;
    EXPECT_EQ(wlan->cmdStatus(reply), 0);
    EXPECT_EQ(reply, QStringLiteral("wpa_state=INACTIVE\nssid=Café\n"));
    EXPECT_EQ(wlan->execCommand("PING", reply), 0);
    EXPECT_EQ(reply, QStringLiteral("OK\n"));
    // An entry holds the command, the result and the quoted reply. The newline of the reply is
    // expected as a backslash and an n, which keeps the entry on one line.
    EXPECT_TRUE(logText().contains(QStringLiteral("-- WPA PING 0 \"OK\\n\"")));
}

// Runs the whole command table and the higher-level calls against a client that is switched off.
// The list is loaded first so that the empty getBsses() below comes from the disabled state and
// not from a missing scan.
TEST_F(Wlan, DisabledClientSendsAndLogsNothing)
{
    loadScan({{"Praxis", "[ESS]"}});
    ASSERT_EQ(wlan->setEnabled(false), 0);
    EXPECT_EQ(supplicant->commands(), Commands{"DISCONNECT"});
    EXPECT_FALSE(wlan->enabled());
    supplicant->clearCommands();
    // Taken after the switch-off, whose own DISCONNECT may be logged.
    const QString before = logText();

    for (const CommandCase &c : commandTable()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(wlan), -1);
    }
    // Filled beforehand to show that a failing call empties the reply instead of leaving the old
    // text in it.
    QString reply = QStringLiteral("stale");
    EXPECT_EQ(wlan->execCommand("STATUS", reply), -1);
    EXPECT_TRUE(reply.isEmpty());
    // The value -2 sets a disabled client apart from an enabled one without a quality to report,
    // which gives -1.
    EXPECT_EQ(wlan->getQuality(), -2);
    EXPECT_FALSE(wlan->isScanning());
    EXPECT_EQ(wlan->triggerScan(), -1);
    EXPECT_TRUE(wlan->getBsses().isEmpty());
    EXPECT_EQ(wlan->readNodes(), -1);
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("Praxis"), QString()), -1);
    // Switching off a second time is a failure and sends no further DISCONNECT.
    EXPECT_EQ(wlan->setEnabled(false), -1);

    EXPECT_TRUE(supplicant->commands().empty());
    EXPECT_EQ(logText(), before);

    EXPECT_EQ(wlan->setEnabled(true), 0);
    EXPECT_EQ(supplicant->commands(), Commands{"RECONNECT"});
}

TEST_F(Wlan, PathThatLeadsNowhere)
{
    const QString before = logText();
    EXPECT_EQ(wlan->init("/var/run/wpa_supplicant/wlan9"), -1);
    EXPECT_TRUE(wlan->enabled());
    QString reply;
    EXPECT_EQ(wlan->cmdStatus(reply), -1);
    EXPECT_EQ(wlan->cmdSaveConfig(), -1);
    EXPECT_EQ(wlan->getQuality(), -1);
    // A path that climbs out of its folder is not opened at all.
    EXPECT_EQ(wlan->init("/var/run/../run/wpa_supplicant/wlan0"), -1);
    EXPECT_EQ(wlan->cmdConnect(), -1);
    EXPECT_EQ(logText(), before);
    EXPECT_TRUE(supplicant->commands().empty());

    // A good init() is enough to recover; the client was enabled throughout and needs no second
    // setEnabled().
    EXPECT_EQ(wlan->init(kSocketPath), 0);
    EXPECT_EQ(wlan->cmdConnect(), 0);
}

TEST_F(Wlan, RefusalsAndNetworkNumbers)
{
    // The supplicant's refusal is a failure; the reply is still handed back.
    supplicant->setReply("SCAN", "FAIL-BUSY\n");
    supplicant->setReply("SAVE_CONFIG", "FAIL\n");
    QString reply;
    EXPECT_EQ(wlan->cmdScan(reply), -1);
    EXPECT_EQ(reply, QStringLiteral("FAIL-BUSY\n"));
    EXPECT_EQ(wlan->cmdSaveConfig(), -1);
    EXPECT_TRUE(logText().contains(QStringLiteral("-- WPA SAVE_CONFIG -1 \"FAIL\\n\"")));

    // WEP: the key is sent even when the key index was refused; only the
    // key's own result counts.
    supplicant->setReply("SET_NETWORK 2 wep_tx_keyidx 0", "FAIL\n");
    supplicant->clearCommands();
    EXPECT_EQ(wlan->cmdSetNetworkWepPassword(2, QStringLiteral("k1")), 0);
    EXPECT_EQ(supplicant->commands(), (Commands{"SET_NETWORK 2 wep_tx_keyidx 0", "SET_NETWORK 2 wep_key0 \"k1\""}));
    // Now both WEP commands are refused. The call before had the index refused and the key
    // accepted and gave 0, so the -1 here comes from the key.
    supplicant->setReply("SET_NETWORK 2 wep_key0 \"k1\"", "FAIL\n");
    EXPECT_EQ(wlan->cmdSetNetworkWepPassword(2, QStringLiteral("k1")), -1);

    // Result and number are separate: a reply without a number, even an empty one, counts as
    // success with id -1, so a caller has to check the id as well. "FAIL\n" gives -1 for both.
    struct {
        const char *reply;
        int result;
        int id;
    } const adds[] = {{"7\n", 0, 7}, {"12", 0, 12}, {"no number\n", 0, -1}, {"", 0, -1}, {"FAIL\n", -1, -1}};
    for (const auto &a : adds) {
        SCOPED_TRACE(a.reply);
        supplicant->setReply("ADD_NETWORK", a.reply);
        // A start value that no row expects, so an id left untouched would show.
        int id = 99;
        EXPECT_EQ(wlan->cmdAddNetwork(id), a.result);
        EXPECT_EQ(id, a.id);
    }
}

TEST_F(Wlan, UnansweredRequestClosesAndTheNextOneReopens)
{
    supplicant->answerNotOnce("STATUS");
    QString reply = QStringLiteral("stale");
    // A timeout gives -2, unlike a refusal, which gives -1. It is logged all the same, with an
    // empty reply.
    EXPECT_EQ(wlan->cmdStatus(reply), -2); // the library's wait ran out
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("-- WPA STATUS -2 \"\"")));

    EXPECT_EQ(wlan->cmdStatus(reply), 0);
    EXPECT_EQ(reply, QStringLiteral("OK\n"));
    // The count of two shows that the unanswered request did arrive. Different sender addresses
    // show that the client dropped its connection after the timeout and opened another without a
    // new init().
    const std::vector<std::string> from = supplicant->senders();
    ASSERT_EQ(from.size(), 2u);
    EXPECT_NE(from[0], from[1]) << "the second request went over a new connection";
}

// A double quote would end the quoted value early, and a newline or other control character has no
// place in a one-line command. The values cover tab, newline, escape (0x1b) and DEL (0x7f). For
// WEP the check has to precede the key index command too, as no command at all may arrive.
TEST_F(Wlan, QuotedValuesWithQuotesOrControlCharactersAreRefused)
{
    const QString before = logText();
    const QString bad[] = {QStringLiteral("a\"b"), QStringLiteral("line\nbreak"), QStringLiteral("tab\t"),
                           QStringLiteral("del\x7f"), QString(QChar(0x1b))};
    for (const QString &v : bad) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_EQ(wlan->cmdSetNetworkSsid(0, v), -1);
        EXPECT_EQ(wlan->cmdSetNetworkPsk(0, v), -1);
        EXPECT_EQ(wlan->cmdSetNetworkWepPassword(0, v), -1);
    }
    EXPECT_TRUE(supplicant->commands().empty());
    EXPECT_EQ(logText(), before);
}

TEST_F(Wlan, KeysNeverReachTheLog)
{
    EXPECT_EQ(wlan->cmdSetNetworkPsk(3, QStringLiteral("PskSecret42")), 0);
    EXPECT_EQ(wlan->cmdSetNetworkWepPassword(3, QStringLiteral("WepSecret42")), 0);
    QString reply;
    // Goes through the general execCommand(), so the hiding of keys is not limited to the calls
    // made for setting them.
    EXPECT_EQ(wlan->execCommand("SET_NETWORK 3 password \"EapSecret42\"", reply), 0);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("-- WPA SET_NETWORK 3 psk 0 \"OK\\n\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("-- WPA SET_NETWORK 3 wep_key0 0 \"OK\\n\"")));
    // The first 0 is the key index, which is no secret and stays in the entry; the second is the
    // result. In the psk and wep_key0 entries the 0 after the field name is the result, with the
    // value left out.
    EXPECT_TRUE(log.contains(QStringLiteral("-- WPA SET_NETWORK 3 wep_tx_keyidx 0 0")));
    // The three secrets share this ending, so one search covers them all.
    EXPECT_FALSE(log.contains(QStringLiteral("Secret42")));
}

TEST(WlanQuality, ScaledToPercent)
{
    // The values fit qual * 100 / 70 in whole numbers: 35 gives 50, and 69 gives 6900 / 70 = 98
    // with the rest cut off. Negative input becomes 0, but there is no upper limit, so 84 gives
    // 120.
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 1}, {35, 50}, {69, 98}, {70, 100}, {84, 120}};
    for (const auto &c : cases)
        EXPECT_EQ(WlanDevice::toQuality(c[0]), c[1]) << c[0];
}

TEST_F(Wlan, QualityOfTheCurrentNetwork)
{
    supplicant->setReply("STATUS", "bssid=00:11:22:33:44:55\nfreq=2437\nssid=Praxis\nwpa_state=COMPLETED\n");
    supplicant->setReply("BSS 00:11:22:33:44:55", "id=3\nbssid=00:11:22:33:44:55\nqual=35\nlevel=-60\n");
    // Two steps: STATUS supplies the bssid, "BSS <bssid>" supplies qual=35, and that scales to 50.
    EXPECT_EQ(wlan->getQuality(), 50);
    EXPECT_EQ(supplicant->commands(), (Commands{"STATUS", "BSS 00:11:22:33:44:55"}));

    struct {
        const char *status;
        const char *bss;
        int quality;
        // Shows how far the call got: 1 when STATUS already ruled out a quality (not COMPLETED, or
        // no bssid), 2 when the BSS record was asked for. A qual that is not a number gives 0 and
        // not -1, since the record itself was there.
        size_t sent;
    } const cases[] = {
        {"wpa_state=SCANNING\nbssid=00:11:22:33:44:55\n", "qual=35\n", -1, 1},
        {"wpa_state=COMPLETED\nssid=Praxis\n", "qual=35\n", -1, 1},    // no bssid
        {"", "qual=35\n", -1, 1},                                      // empty status
        {"wpa_state=COMPLETED\nbssid=00:11:22:33:44:55\n", "", -1, 2}, // empty BSS reply
        {"wpa_state=COMPLETED\nbssid=00:11:22:33:44:55\n", "FAIL\n", -1, 2},
        {"wpa_state=COMPLETED\nbssid=00:11:22:33:44:55\n", "qual=strong\n", 0, 2},
        {"wpa_state=COMPLETED\nbssid=00:11:22:33:44:55\n", "qual=84\n", 120, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + "/" + c.bss);
        supplicant->setReply("STATUS", c.status);
        supplicant->setReply("BSS 00:11:22:33:44:55", c.bss);
        supplicant->clearCommands();
        EXPECT_EQ(wlan->getQuality(), c.quality);
        EXPECT_EQ(supplicant->commands().size(), c.sent);
    }
}

TEST_F(Wlan, ScanStateAndReconnect)
{
    loadScan({{"Praxis", "[ESS]"}});
    EXPECT_EQ(wlan->triggerScan(), 0);
    // The old list is dropped as soon as the scan is started, so it stays empty until readNodes()
    // is called.
    EXPECT_TRUE(wlan->getBsses().isEmpty());
    EXPECT_EQ(supplicant->commands(), (Commands{"DISCONNECT", "SCAN"}));

    supplicant->setReply("STATUS", "wpa_state=SCANNING\n");
    supplicant->clearCommands();
    EXPECT_TRUE(wlan->isScanning());
    EXPECT_EQ(supplicant->commands(), Commands{"STATUS"});

    // The scan is over: back to the network.
    supplicant->setReply("STATUS", "wpa_state=DISCONNECTED\n");
    supplicant->clearCommands();
    // This query has a side effect: when the state is no longer SCANNING it sends RECONNECT, which
    // makes up for the DISCONNECT that triggerScan() sent before SCAN.
    EXPECT_FALSE(wlan->isScanning());
    EXPECT_EQ(supplicant->commands(), (Commands{"STATUS", "RECONNECT"}));

    supplicant->setReply("STATUS", "FAIL\n");
    supplicant->clearCommands();
    // A refused STATUS also reads as not scanning, but says nothing about the scan's end, so no
    // RECONNECT follows here.
    EXPECT_FALSE(wlan->isScanning());
    EXPECT_EQ(supplicant->commands(), Commands{"STATUS"});

    supplicant->setReply("DISCONNECT", "FAIL\n");
    supplicant->clearCommands();
    // When DISCONNECT is refused, SCAN is not sent.
    EXPECT_EQ(wlan->triggerScan(), -1);
    EXPECT_EQ(supplicant->commands(), Commands{"DISCONNECT"});
}

TEST_F(Wlan, ScanListParsing)
{
    // The numbers come in several notations: 0x1f is 1 * 16 + 15 = 31, and the id "010" of the
    // next record is octal 8. The long tsf and ie values are kept as text, with their leading
    // zeros.
    supplicant->setReply("BSS 0", "id=0x1f\nbssid=00:11:22:33:44:55\nfreq=2437\nbeacon_int=100\ncapabilities=0x0431\n"
                                  "qual=56\nnoise=-92\nlevel=-47\ntsf=0000012345678901\nie=000650726178697301\n"
                                  "flags=[WPA2-PSK-CCMP][ESS]\nssid=Praxis Süd\n");
    supplicant->setReply("BSS 1",
                         "id=010\nbssid=66:77:88:99:aa:bb\nlevel=-80\nflags=[ESS]\n"); // no ssid, no capabilities
    supplicant->setReply("BSS 2", "id=2\ncapabilities=many\nqual=12\nssid=Gast\n");
    supplicant->setReply("BSS 3", "");
    ASSERT_EQ(wlan->readNodes(), 0);
    // One request more than there are records, as the empty reply to "BSS 3" is what ends the
    // list.
    EXPECT_EQ(supplicant->commands(), (Commands{"BSS 0", "BSS 1", "BSS 2", "BSS 3"}));

    // A copy, so the readNodes() calls further down change neither it nor the reference a into it.
    const QList<WlanBssData> list = wlan->getBsses();
    ASSERT_EQ(list.size(), 3);
    const WlanBssData &a = list[0];
    EXPECT_EQ(a.id, 31);
    EXPECT_EQ(a.bssid, QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(a.freq, 2437);
    EXPECT_EQ(a.beacon_int, 100);
    EXPECT_EQ(a.capabilities, 0x431);
    EXPECT_EQ(a.qual, 56);
    EXPECT_EQ(a.noise, -92);
    EXPECT_EQ(a.level, -47);
    EXPECT_EQ(a.tsf, QStringLiteral("0000012345678901"));
    EXPECT_EQ(a.ie, QStringLiteral("000650726178697301"));
    EXPECT_EQ(a.flags, QStringLiteral("[WPA2-PSK-CCMP][ESS]"));
    EXPECT_EQ(a.ssid, QStringLiteral("Praxis Süd"));
    EXPECT_EQ(list[1].id, 8); // leading 0: octal
    EXPECT_TRUE(list[1].ssid.isEmpty());
    EXPECT_EQ(list[1].capabilities, 0);
    EXPECT_EQ(list[1].level, -80);
    EXPECT_EQ(list[2].capabilities, 0); // not a number
    EXPECT_EQ(list[2].ssid, QStringLiteral("Gast"));
    EXPECT_TRUE(list[2].bssid.isEmpty());

    // The record travels in a QVariant.
    const QVariant v = QVariant::fromValue(list[0]);
    EXPECT_EQ(v.value<WlanBssData>().ssid, a.ssid);

    // A failure part-way keeps what was read before it.
    supplicant->setReply("BSS 3", "FAIL\n");
    // The three records before the refusal stay readable although the result is -1, so a list that
    // is not empty does not prove a complete scan.
    EXPECT_EQ(wlan->readNodes(), -1);
    EXPECT_EQ(wlan->getBsses().size(), 3);

    // An empty scan.
    supplicant->setReply("BSS 0", "");
    EXPECT_EQ(wlan->readNodes(), 0);
    EXPECT_TRUE(wlan->getBsses().isEmpty());
}

// One network of each kind, and an SSID listed twice.
const std::vector<std::pair<std::string, std::string>> kNetworks = {{"wpa", "[WPA-PSK-TKIP][ESS]"},
                                                                    {"wpa2", "[WPA2-PSK-CCMP][ESS]"},
                                                                    {"wep", "[WEP][ESS]"},
                                                                    {"eap", "[WPA2-EAP-CCMP][ESS]"},
                                                                    {"open", "[ESS]"},
                                                                    {"twice", "[ESS]"},
                                                                    {"twice", "[WPA2-PSK-CCMP]"}};

// The answers come from the loaded list without a command being sent. PSK and WEP networks need a
// passphrase, EAP and open ones do not, and an SSID that is not in the list counts as needing one;
// "Open" falls under that last rule because it does not match "open".
TEST_F(Wlan, PassphraseRule)
{
    loadScan(kNetworks);
    EXPECT_TRUE(wlan->isPassphraseNeeded(QStringLiteral("wpa")));
    EXPECT_TRUE(wlan->isPassphraseNeeded(QStringLiteral("wpa2")));
    EXPECT_TRUE(wlan->isPassphraseNeeded(QStringLiteral("wep")));
    EXPECT_FALSE(wlan->isPassphraseNeeded(QStringLiteral("eap")));
    EXPECT_FALSE(wlan->isPassphraseNeeded(QStringLiteral("open")));
    EXPECT_FALSE(wlan->isPassphraseNeeded(QStringLiteral("twice"))); // the first record counts
    EXPECT_TRUE(wlan->isPassphraseNeeded(QStringLiteral("hidden")));
    EXPECT_TRUE(wlan->isPassphraseNeeded(QStringLiteral("Open"))); // case-sensitive
    ASSERT_NE(wlan->getBss(QStringLiteral("twice")), nullptr);
    // loadScan() numbers the records by position, and "twice" stands at 5 and 6, so 5 is the first
    // of them.
    EXPECT_EQ(wlan->getBss(QStringLiteral("twice"))->id, 5);
    EXPECT_EQ(wlan->getBss(QStringLiteral("none")), nullptr);
    EXPECT_TRUE(supplicant->commands().empty());
}

TEST_F(Wlan, SetNetworkForEveryKindOfNetwork)
{
    loadScan(kNetworks);
    struct Case {
        const char *ssid;
        const char *passphrase;
        Commands between; // after the SSID, before ENABLE_NETWORK
        std::vector<const char *> debug;
    };
    // The scan flags choose the branch. PSK networks get key_mgmt and psk, WEP networks get NONE
    // with index and key, and the others get NONE with the passphrase ignored, which is why the
    // quote in the open row does no harm. An SSID that is not listed is marked with scan_ssid 1
    // and then goes by the passphrase: WPA when there is one, NONE when it is empty.
    const Case cases[] = {
        {"wpa2",
         "Wpa2Passphrase!",
         {"SET_NETWORK 4 key_mgmt WPA-PSK WPA-EAP", "SET_NETWORK 4 psk \"Wpa2Passphrase!\""},
         {"--- BSS found", "--- WPA-PSK found", "--- SET WPA key_mgmt:WPA-PSK WPA-EAP"}},
        {"wpa",
         "WpaPassphrase#1",
         {"SET_NETWORK 4 key_mgmt WPA-PSK WPA-EAP", "SET_NETWORK 4 psk \"WpaPassphrase#1\""},
         {"--- BSS found", "--- WPA-PSK found", "--- SET WPA key_mgmt:WPA-PSK WPA-EAP"}},
        {"wep",
         "WepKey0Secret",
         {"SET_NETWORK 4 key_mgmt NONE", "SET_NETWORK 4 wep_tx_keyidx 0", "SET_NETWORK 4 wep_key0 \"WepKey0Secret\""},
         {"--- BSS found", "--- WEP found", "--- SET WEP key_mgmt:NONE"}},
        {"open",
         "OpenIgnored\"Quote",
         {"SET_NETWORK 4 key_mgmt NONE"},
         {"--- BSS found", "--- SET NONE key_mgmt:NONE"}},
        {"eap", "EapIgnoredSecret", {"SET_NETWORK 4 key_mgmt NONE"}, {"--- BSS found", "--- SET NONE key_mgmt:NONE"}},
        {"twice",
         "TwiceIgnoredSecret",
         {"SET_NETWORK 4 key_mgmt NONE"},
         {"--- BSS found", "--- SET NONE key_mgmt:NONE"}},
        {"hidden",
         "HiddenPassphrase",
         {"SET_NETWORK 4 scan_ssid 1", "SET_NETWORK 4 key_mgmt WPA-PSK WPA-EAP",
          "SET_NETWORK 4 psk \"HiddenPassphrase\""},
         {"--- password set", "--- SET WPA key_mgmt:WPA-PSK WPA-EAP"}},
        {"hidden", "", {"SET_NETWORK 4 scan_ssid 1", "SET_NETWORK 4 key_mgmt NONE"}, {"--- SET NONE key_mgmt:NONE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ssid) + " / " + c.passphrase);
        supplicant->clearCommands();
        // The length of the log before the call; searching from here keeps the equal debug lines
        // of earlier rows from satisfying this one.
        const int mark = logText().size();
        EXPECT_EQ(wlan->setNetwork(QString::fromUtf8(c.ssid), QString::fromUtf8(c.passphrase)), 0);

        // The start and the two closing commands are common to all rows; what differs by kind of
        // network is put between them.
        Commands expected = {"REMOVE_NETWORK ALL", "ADD_NETWORK", "SET_NETWORK 4 ssid \"" + std::string(c.ssid) + "\""};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back("ENABLE_NETWORK 4");
        expected.push_back("SAVE_CONFIG");
        EXPECT_EQ(supplicant->commands(), expected);

        // The debug lines in their order, and no passphrase anywhere in the log.
        const QString log = logText();
        int at = mark;
        for (const char *line : c.debug) {
            const int found = log.indexOf(QString::fromLatin1(line), at);
            EXPECT_GE(found, 0) << line;
            // A line that is missing leaves the position alone, so the lines after it are still
            // looked for from the last good place.
            if (found >= 0)
                at = found;
        }
        // The empty passphrase is left out because contains() is true for an empty text.
        if (*c.passphrase != '\0') {
            EXPECT_FALSE(log.contains(QString::fromUtf8(c.passphrase)));
        }
    }
}

TEST_F(Wlan, SetNetworkStopsAtTheFirstRefusal)
{
    loadScan({{"wpa2", "[WPA2-PSK-CCMP][ESS]"}, {"wep", "[WEP][ESS]"}, {"open", "[ESS]"}});

    // A passphrase that the supplicant refuses (an empty one too): not
    // enabled, not saved, reported as failure.
    supplicant->setReply("SET_NETWORK 4 psk \"\"", "FAIL\n");
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("wpa2"), QString()), -1);
    EXPECT_EQ(supplicant->commands(), (Commands{"REMOVE_NETWORK ALL", "ADD_NETWORK", "SET_NETWORK 4 ssid \"wpa2\"",
                                                "SET_NETWORK 4 key_mgmt WPA-PSK WPA-EAP", "SET_NETWORK 4 psk \"\""}));

    supplicant->setReply("SET_NETWORK 4 wep_tx_keyidx 0", "FAIL\n");
    supplicant->clearCommands();
    // Stricter than cmdSetNetworkWepPassword(), which sends the key even after a refused index:
    // here the index is the last command, so neither the key nor ENABLE_NETWORK follows.
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("wep"), QStringLiteral("WepKeyRefused")), -1);
    EXPECT_EQ(supplicant->commands().back(), "SET_NETWORK 4 wep_tx_keyidx 0");

    supplicant->setReply("ENABLE_NETWORK 4", "FAIL\n");
    supplicant->clearCommands();
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("open"), QString()), -1);
    EXPECT_EQ(supplicant->commands().back(), "ENABLE_NETWORK 4");

    // The final result is that of SAVE_CONFIG.
    supplicant->setReply("ENABLE_NETWORK 4", "OK\n");
    supplicant->setReply("SAVE_CONFIG", "FAIL\n");
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("open"), QString()), -1);

    // ADD_NETWORK without a number: only the first two commands.
    const char *adds[] = {"FAIL\n", "busy\n"};
    // For "busy\n" cmdAddNetwork() itself reports success with id -1, so setNetwork() has to look
    // at the number too; otherwise it would go on with a network that does not exist.
    for (const char *add : adds) {
        SCOPED_TRACE(add);
        supplicant->setReply("ADD_NETWORK", add);
        supplicant->clearCommands();
        EXPECT_EQ(wlan->setNetwork(QStringLiteral("open"), QString()), -1);
        EXPECT_EQ(supplicant->commands(), (Commands{"REMOVE_NETWORK ALL", "ADD_NETWORK"}));
    }
    EXPECT_FALSE(logText().contains(QStringLiteral("WepKeyRefused")));
}

// The values are checked before REMOVE_NETWORK ALL, so a bad one leaves the supplicant's present
// networks alone. The SSID is checked whether or not a passphrase is given.
TEST_F(Wlan, SetNetworkRefusesUnsafeValuesBeforeSending)
{
    loadScan({{"wpa2", "[WPA2-PSK-CCMP][ESS]"}, {"wep", "[WEP][ESS]"}, {"open", "[ESS]"}});
    const QString before = logText();
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("wpa2"), QStringLiteral("pass\"word")), -1);
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("wep"), QStringLiteral("key\nline")), -1);
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("hidden"), QStringLiteral("pass\"word")), -1);
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("bad\"ssid"), QString()), -1);
    EXPECT_EQ(wlan->setNetwork(QStringLiteral("bad\nssid"), QStringLiteral("whatever1")), -1);
    EXPECT_TRUE(supplicant->commands().empty());
    EXPECT_EQ(logText(), before);
}

} // namespace
