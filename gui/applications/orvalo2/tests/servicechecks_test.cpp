// The service screens' own rules, in the process: the network file's
// reading and writing over conf texts (one table each, and the values that
// may not reach the set-up script), and the maintenance amounts.
#include <QTextCodec>

#include <gtest/gtest.h>

#include "conf.h"
#include "scanmaintenancescreen.h"
#include "scannernetworksettingsscreen.h"

// Lies outside the unnamed namespace because GoogleTest finds a printer through the argument's own
// namespace, which for QString is the global one. Without it a failure would not show the string
// as readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Decodes UTF-8, so an escape pair such as \xc3\xbc in the tables becomes one character. File
// contents are passed as raw bytes and do not go through here.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The codec belongs to Qt and must not be deleted.
QTextCodec *latin1()
{
    return QTextCodec::codecForName("ISO 8859-1");
}

using Settings = QMap<QString, QString>;

// Parses raw file bytes into settings. Quote handling is switched on before reading, as written()
// does before writing, so both directions work with the same mode.
Settings read(const QByteArray &text)
{
    conf data(text.constData(), int(text.size()));
    data.useQuote(1);
    return ScannerNetworkSettingsScreen::readSettings(data, latin1());
}

TEST(NetworkFile, ReadingTakesEachFormTheFileMayHold)
{
    // The file's keys differ from the property names: addr1 gives network/addr, location gives
    // network/name. Two rows are easy to misjudge: a '#' ends the value even between quotes, so
    // "Praxis #2" leaves an opening quote without partner, which stays in the result; and \xfc is
    // a Latin-1 byte in the file but two UTF-8 bytes in the expectation.
    struct Case {
        const char *text;
        const char *property;
        const char *expected; // null: the setting is left out
    } cases[] = {
        {"dhcp=\"on\"\n", "network/dhcp", "1"},
        {"dhcp=on\n", "network/dhcp", "1"},
        {"dhcp=On\n", "network/dhcp", "0"},
        {"dhcp=yes\n", "network/dhcp", "0"},
        {"dhcp=\n", "network/dhcp", "0"},
        {"addr1=\"192.168.1.2\"\n", "network/addr", "192.168.1.2"},
        {"addr1=192.168.1.2\n", "network/addr", "192.168.1.2"},
        {"ADDR1=192.168.1.2  \n", "network/addr", "192.168.1.2"},
        {"gateway=\"\n", "network/gateway", "\""},
        {"gateway=\"\"\n", "network/gateway", ""},
        {"location=\"Praxis \"3\"\"\n", "network/name", "Praxis \"3\""},
        {"location=\"Praxis #2\"\n", "network/name", "\"Praxis"},
        {"location=\"Z\xfcrich\"\n", "network/name", "Z\xc3\xbcrich"},
        {"mask1=255.0.0.0 # the old mask\n", "network/netmask", "255.0.0.0"},
        {"mac=\"00:11\"\n", "network/mac", "00:11"},
        {"interface=\"wlan0\"\n", "network/interface", "wlan0"},
        // A key that the file lacks leaves its setting out.
        {"addr2=\"10.0.0.1\"\n", "network/addr", nullptr},
        {"", "network/dhcp", nullptr},
        {"# only a comment\n", "network/name", nullptr},
    };
    for (const Case &c : cases) {
        const Settings s = read(c.text);
        // The default "<missing>" keeps an absent setting apart from an empty one; a row that
        // expects "" would otherwise pass when the key was not read at all.
        if (c.expected)
            EXPECT_EQ(s.value(str(c.property), str("<missing>")), str(c.expected)) << c.text;
        else
            EXPECT_FALSE(s.contains(str(c.property))) << c.text;
    }
}

// Mixes what writing has to cope with: both comment signs, quoted and bare values, a key that no
// setting uses (addr2), and keys in another order than the settings. interface, mask1, gateway and
// mac are absent, so writing has to append them.
const QByteArray Fixture = "# network.conf\n"
                           "location=Praxis\n"
                           "; the service port\n"
                           "addr2=\"10.9.9.9\"\n"
                           "dhcp=on\n"
                           "addr1=\"192.168.7.20\"\n";

// The fixture as the INI layer gives it back untouched.
QByteArray unchanged()
{
    conf data(Fixture.constData(), int(Fixture.size()));
    // getSize() counts one byte beyond the text, which is cut off here. QByteArray copies the
    // buffer, so the result outlives the local conf.
    return QByteArray(data.getBuffer(), data.getSize() - 1);
}

// A complete set in which each value is acceptable, so a test can change one entry and know that
// the outcome depends on it. The empty gateway is intended: it has to be written as "" and not
// dropped.
Settings full(const char *dhcp)
{
    return {{str("network/name"), str("Praxis 3")},
            {str("network/interface"), str("eth0")},
            {str("network/dhcp"), str(dhcp)},
            {str("network/addr"), str("10.0.0.7")},
            {str("network/netmask"), str("255.255.0.0")},
            {str("network/gateway"), str("")},
            {str("network/mac"), str("00:11:22:33:44:55")}};
}

// Writes into a fresh copy of the fixture and returns the buffer even if writing was refused; the
// result code goes to rc when the caller passes one.
QByteArray written(const Settings &settings, QTextCodec *codec = latin1(), int *rc = nullptr)
{
    conf data(Fixture.constData(), int(Fixture.size()));
    data.useQuote(1);
    const int r = ScannerNetworkSettingsScreen::writeSettings(data, settings, codec);
    if (rc)
        *rc = r;
    return QByteArray(data.getBuffer(), data.getSize() - 1);
}

// The text, for readable failures.
QString text(const QByteArray &bytes)
{
    // Latin-1 maps each byte to exactly one character, so comparing the strings is as strict as
    // comparing the bytes.
    return QString::fromLatin1(bytes);
}

TEST(NetworkFile, WritingQuotesEveryValueInTheFilesOrderAndKeepsTheRest)
{
    // The INI layer's text form: a blank line after the leading comment
    // and before a commented entry.
    EXPECT_EQ(text(written(full("1"))), text("# network.conf\n\n\n"
                                             "location=\"Praxis 3\"\n\n"
                                             "; the service port\n"
                                             "addr2=\"10.9.9.9\"\n"
                                             "dhcp=\"on\"\n"
                                             "addr1=\"10.0.0.7\"\n"
                                             "interface=\"eth0\"\n"
                                             "mask1=\"255.255.0.0\"\n"
                                             "gateway=\"\"\n"
                                             "mac=\"00:11:22:33:44:55\"\n"));
    // Any number but 0 is on; 0, nothing and text are off.
    struct {
        const char *value;
        const char *line;
    } dhcp[] = {{"1", "dhcp=\"on\"\n"},  {"7", "dhcp=\"on\"\n"}, {"-1", "dhcp=\"on\"\n"},
                {"0", "dhcp=\"off\"\n"}, {"", "dhcp=\"off\"\n"}, {"on", "dhcp=\"off\"\n"}};
    for (const auto &c : dhcp)
        EXPECT_TRUE(written(full(c.value)).contains(c.line)) << c.value;
    // The device name in the language's codec; what it cannot hold becomes
    // a question mark.
    Settings named = full("0");
    // The last character takes three UTF-8 bytes but is one character to the codec, hence a single
    // '?' in the line; the \xc3\xbc pair becomes the one byte \xfc.
    named.insert(str("network/name"), str("Z\xc3\xbcrich \xe6\x9d\xb1"));
    EXPECT_TRUE(written(named).contains("location=\"Z\xfcrich ?\"\n")) << written(named).toStdString();
    // Read again, the settings are the same; written again, so is the text.
    const QByteArray once = written(full("1"));
    // Equality holds because "1" is written as "on" and read back as "1". A value such as "7"
    // would also come back as "1".
    EXPECT_EQ(read(once), full("1"));
    conf again(once.constData(), int(once.size()));
    again.useQuote(1);
    // The values are already quoted in this text, so this also shows that a second write adds no
    // further pair of quotes.
    ASSERT_EQ(ScannerNetworkSettingsScreen::writeSettings(again, full("1"), latin1()), 0);
    EXPECT_EQ(text(QByteArray(again.getBuffer(), again.getSize() - 1)), text(once));
}

TEST(NetworkFile, ValuesTheSetUpScriptCouldMisreadAreRefusedAndNothingChanges)
{
    // Each row replaces one entry of a valid set. A semicolon is accepted in the name but not in
    // an interface or address. An address may be empty, an interface may not. "a-very-long-name"
    // has 16 characters, one more than Linux allows for an interface.
    struct {
        const char *property;
        const char *value;
        bool refused;
    } cases[] = {
        {"network/name", "Praxis \"3\"", true},
        {"network/name", "a$(reboot)", true},
        {"network/name", "a`reboot`", true},
        {"network/name", "back\\slash", true},
        {"network/name", "hash#tag", true},
        {"network/name", "line\nbreak", true},
        {"network/name", "tab\there", true},
        {"network/name", "Praxis Süd; 3", false},
        {"network/interface", "", true},
        {"network/interface", "eth0;reboot", true},
        {"network/interface", "a-very-long-name", true},
        {"network/interface", "eth0.1_a-b", false},
        {"network/addr", "1.2.3", true},
        {"network/addr", "256.1.1.1", true},
        {"network/addr", "1.2.3.4 ", true},
        {"network/addr", "", false},
        {"network/netmask", "255.255.255.0", false},
        {"network/gateway", "10.0.0.1;reboot", true},
        {"network/mac", "00:11$x", true},
    };
    for (const auto &c : cases) {
        Settings s = full("1");
        s.insert(str(c.property), str(c.value));
        // The result names the offending property; an empty string means that nothing is refused.
        EXPECT_EQ(ScannerNetworkSettingsScreen::refusedSetting(s), c.refused ? str(c.property) : QString()) << c.value;
        int rc = 0;
        // Writing has to refuse by itself, without a prior call of refusedSetting(). The other
        // values differ from the fixture too, so a write that stopped halfway, say at the MAC
        // after changing the name, would show in the text.
        const QByteArray after = written(s, latin1(), &rc);
        EXPECT_EQ(rc, c.refused ? -1 : 0) << c.value;
        if (c.refused) {
            // Compared with the fixture as conf returns it, since conf changes the blank lines
            // even when no value is set.
            EXPECT_EQ(text(after), text(unchanged())) << c.value;
        }
    }
}

// One outer pair is removed at most, and a lone quote is not taken as both ends of a pair.
// Inserting adds the outer pair without escaping quotes inside.
TEST(NetworkFile, QuotesArePairedOnly)
{
    EXPECT_EQ(ScannerNetworkSettingsScreen::removeQuotes(str("\"a\"")), str("a"));
    EXPECT_EQ(ScannerNetworkSettingsScreen::removeQuotes(str("\"")), str("\""));
    EXPECT_EQ(ScannerNetworkSettingsScreen::removeQuotes(str("\"\"a\"\"")), str("\"a\""));
    EXPECT_EQ(ScannerNetworkSettingsScreen::removeQuotes(str("\"a")), str("\"a"));
    EXPECT_EQ(ScannerNetworkSettingsScreen::insertQuotes(str("a\"b")), str("\"a\"b\""));
}

using Counters = ScanMaintenanceScreen::Counters;

// The units differ: interval is in hours but the on-times are in seconds, distance is in metres
// but the runs are in millimetres. The read flags keep their defaults, which the tests rely on to
// mean "read".
Counters counters(quint32 interval, quint32 onTime, quint32 lastOnTime, quint32 distance, quint32 run, quint32 lastRun)
{
    Counters c;
    c.interval = interval;
    c.onTime = onTime;
    c.lastOnTime = lastOnTime;
    c.distance = distance;
    c.transportRun = run;
    c.lastTransportRun = lastRun;
    return c;
}

TEST(Maintenance, RemainingAmountsAndTheirIndicators)
{
    const QString good = str("icon:icons:INDIKATOR_GOOD.PNG"), warn = str("icon:icons:INDIKATOR_WARN.PNG"),
                  bad = str("icon:icons:INDIKATOR_BAD.PNG");
    // Used amounts are rounded down to whole units before subtracting: 25999 mm count as 25 m and
    // leave 0, 26000 mm leave -1. An amount equal to the limit is still good: 5 of 100 h is, 4
    // warns. For 25 m the 10 % limit acts as 2, not 2.5, so 2 is good and 1 warns. Zero left is
    // not yet bad, only a negative amount is.
    struct {
        Counters c;
        QString hours, hoursIcon, metres, metresIcon;
    } cases[] = {
        // 3599 s are 0 h, 3600 s 1 h; the limits are 5 % and 10 %.
        {counters(100, 3599, 0, 25, 0, 0), str("100"), good, str("25"), good},
        {counters(100, 95 * 3600, 0, 25, 23000, 0), str("5"), good, str("2"), good},
        {counters(100, 96 * 3600, 0, 25, 24000, 0), str("4"), warn, str("1"), warn},
        {counters(100, 100 * 3600, 0, 25, 25999, 0), str("0"), warn, str("0"), warn},
        {counters(100, 101 * 3600 + 10, 10, 25, 26000, 0), str("-1"), bad, str("-1"), bad},
        {counters(0, 0, 0, 0, 0, 0), str("0"), good, str("0"), good},
        {counters(0, 3600, 0, 0, 1000, 0), str("-1"), bad, str("-1"), bad},
        // A repair cleared the run below its last-service value: it counts
        // from 0.
        {counters(100, 0, 0, 25, 0, 500000), str("100"), good, str("25"), good},
        {counters(100, 0, 0, 25, 3000, 500000), str("100"), good, str("22"), good},
    };
    for (const auto &k : cases) {
        const QList<QStringList> rows = ScanMaintenanceScreen::rowsOf(k.c);
        // Stops the test here, because at() must not be called with an index outside the list.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.at(0), (QStringList{str("Geplante Wartung noch"), QString(), QString(), QString()}));
        EXPECT_EQ(rows.at(1), (QStringList{str("allgemeine Geraeteinspektion"), k.hours, str("h"), k.hoursIcon}));
        EXPECT_EQ(rows.at(2), (QStringList{str("Transporteinheit"), k.metres, str("m"), k.metresIcon}));
    }
    // A counter that could not be read is no amount.
    Counters failed = counters(100, 0, 0, 25, 0, 0);
    // The run values alone would give 25 m and the good icon, so the dashes and the bad icon can
    // only come from this flag.
    failed.transportRead = false;
    const QList<QStringList> rows = ScanMaintenanceScreen::rowsOf(failed);
    EXPECT_EQ(rows.at(2), (QStringList{str("Transporteinheit"), str("---"), str("m"), bad}));
    // One failed counter must not affect the row of the other.
    EXPECT_EQ(rows.at(1).value(3), good);
}

TEST(Maintenance, TheLastDateUnlessNeverOrUnread)
{
    Counters c;
    // Both ends of the 32-bit range stand for "no service yet".
    for (quint32 never : {0u, 0xFFFFFFFFu}) {
        c.date = never;
        EXPECT_EQ(ScanMaintenanceScreen::dateOf(c), str("---"));
    }
    // The smallest value that counts as a date. Only the absence of the dashes is checked, so the
    // test does not depend on how the date is formatted.
    c.date = 1;
    EXPECT_NE(ScanMaintenanceScreen::dateOf(c), str("---"));
    // The date is still 1, which was shown a moment ago, so the flag alone has to bring the dashes
    // back.
    c.dateRead = false;
    EXPECT_EQ(ScanMaintenanceScreen::dateOf(c), str("---"));
}

} // namespace
