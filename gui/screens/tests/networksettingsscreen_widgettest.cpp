// The network settings: the seven rows whatever "keys" the opener gives,
// their enabled states following DHCP as it is edited, the WLAN button
// following the interface, and the hooks of a recording subclass: the
// database is written before writeNetworkConfiguration() runs, "ButtonAbort"
// runs no hook. The list is painted into a PNG.
#include "networksettingsscreen.h"
#include "recordingscreen.h"
#include "scrolllist.h"
#include "settingstest.h"
#include "testtranslator.h"

namespace {

// Notes each hook with the database's DHCP and name values at that time.
class HookedNetworkSettings : public NetworkSettingsScreen {
public:
    using NetworkSettingsScreen::NetworkSettingsScreen;
    // The list is static because the tests reach the screens only as NetworkSettingsScreen
    // pointers, while the hooks of every instance append here. It outlives a screen and a test, so
    // it has to be cleared before a sequence is compared.
    static QStringList &hooks()
    {
        static QStringList list;
        return list;
    }
    void readNetworkConfiguration() override { hooks().append(str("read")); }
    void writeNetworkConfiguration() override
    {
        // Reads the database at the moment of the call, so the entry itself shows whether the
        // edited values had been stored before the hook ran.
        hooks().append(str("write dhcp=") + dbValue("network/dhcp") + str(" name=") + dbValue("network/name"));
    }
};

class HookedFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new HookedNetworkSettings(parent); }
} hookedFactory;
RecordingScreenFactory openerFactory;

class NetworkSettings : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
        manager()->registerScreen(str("HookedNetworkSettings"), &hookedFactory);
        StandIns::useKeyboardStandIn();
        StandIns::useMessageStandIn();
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // DHCP starts as "1", so the three address rows begin locked. "other/key" exists so that a
        // screen taking the opener's "keys" would have a real record to show and fail the row
        // checks.
        fileRecord("network/mac", {"00:11:22:33:44:55", "TXT_MAC"});
        fileRecord("network/name", {"scanner", "TXT_HOST"});
        fileRecord("network/interface", {"eth0", "TXT_IFACE"});
        fileRecord("network/dhcp", {"1", "TXT_DHCP", "[0-1]"});
        fileRecord("network/addr", {"10.0.0.2", "TXT_ADDR"});
        fileRecord("network/netmask", {"255.0.0.0", "TXT_MASK"});
        fileRecord("network/gateway", {"10.0.0.1", "TXT_GW"});
        fileRecord("other/key", {"x", "TXT_OTHER"});
        translator.set("TransCommon", "TXT_MENU_WLAN", str("WLAN"));
        translator.set("TransCommon", "TXT_MAC", str("MAC address"));
        translator.set("TransCommon", "TXT_HOST", str("Device name"));
        translator.set("TransCommon", "TXT_IFACE", str("Interface"));
        translator.set("TransCommon", "TXT_DHCP", str("DHCP"));
        translator.set("TransCommon", "TXT_ADDR", str("IP address"));
        translator.set("TransCommon", "TXT_MASK", str("Netmask"));
        translator.set("TransCommon", "TXT_GW", str("Gateway"));
        HookedNetworkSettings::hooks().clear();
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    // Opens through the opener, so that the closing result arrives in its lastResult. The cast
    // yields null if the name creates another kind of screen.
    NetworkSettingsScreen *open(const char *name = "HookedNetworkSettings")
    {
        // A "keys" of the opener is not taken.
        return qobject_cast<NetworkSettingsScreen *>(opener->openScreen(
            str(name), {{str("keys"), QStringList{str("other/key")}}, {str("buttons"), str("ButtonBack")}}));
    }
    static QString enabled(GenericValueRecordScreen *s)
    {
        // One character per row in list order: "-+++---" means MAC locked, name, interface and
        // DHCP editable, address, netmask and gateway locked.
        QString e;
        for (QAbstractButton *b : s->scrollList()->buttons())
            e += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return e;
    }
    // Edits a row through the keyboard stand-in.
    static void edit(NetworkSettingsScreen *s, int row, const char *value)
    {
        // The answer has to be set before the click, because the click on the row is what brings
        // up the keyboard. The ASSERT afterwards checks that the settings screen is active again;
        // on failure it leaves only this helper, not the calling test.
        StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str(value));
        s->buttonClicked(row);
        ASSERT_TRUE(activeIs(s));
    }

    TestTranslator translator;
    RecordingScreen *opener = nullptr;
};

const char *const AbortOk = "ButtonAbort,ButtonOk";
// The empty entries between the commas are bar places without a button, so the WLAN button's
// position is compared too.
const char *const WithWlan = "ButtonAbort,ButtonOk,,,ButtonWlan";

TEST_F(NetworkSettings, SevenRowsWithTheMacLockedAndTheAddressesFollowingDhcpAtOnce)
{
    NetworkSettingsScreen *s = open("NetworkSettingsScreen");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->values().size(), 7);
    EXPECT_EQ(s->values()[0].label, str("TXT_MAC"));
    EXPECT_EQ(s->values()[6].label, str("TXT_GW"));
    EXPECT_EQ(enabled(s), str("-+++---"));
    const QImage image = shoot(s, "networksettings");
    // The row's rectangle is mapped into the screen's coordinates, since the picture is of the
    // whole screen.
    EXPECT_TRUE(
        inked(image, QRect(s->scrollList()->item(1)->mapTo(s, QPoint(0, 0)), s->scrollList()->item(1)->size())));
    // DHCP toggled in place, then entered in the editor: the MAC stays locked.
    s->buttonClicked(3);
    EXPECT_EQ(enabled(s), str("-++++++"));
    s->buttonClicked(3);
    EXPECT_EQ(enabled(s), str("-+++---"));
    // Sets the stored value directly, so the next screen must derive the unlocked address rows at
    // opening, without a toggle.
    fileRecord("network/dhcp", {"0"});
    NetworkSettingsScreen *off = open("NetworkSettingsScreen");
    EXPECT_EQ(enabled(off), str("-++++++"));
    shoot(off, "networksettings_static");
    EXPECT_EQ(dbValue("network/dhcp"), str("0"));
}

TEST_F(NetworkSettings, TheWlanButtonFollowsTheInterfaceAtOpeningAndAsItIsEdited)
{
    // Only the exact text "wlan0" brings the button: another case, another number and an empty
    // value all leave the short bar.
    const struct {
        const char *stored;
        const char *bar;
    } atOpening[] = {{"wlan0", WithWlan}, {"eth0", AbortOk}, {"WLAN0", AbortOk}, {"wlan1", AbortOk}, {"", AbortOk}};
    for (const auto &c : atOpening) {
        SCOPED_TRACE(c.stored);
        fileRecord("network/interface", {c.stored});
        NetworkSettingsScreen *s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(barIds(s), str(c.bar));
        s->closeScreen();
    }
    fileRecord("network/interface", {"eth0"});
    // Each opening in the loop noted a "read"; without clearing, the single "read" expected at the
    // end would not match.
    HookedNetworkSettings::hooks().clear();
    NetworkSettingsScreen *s = open();
    edit(s, 2, "wlan0");
    EXPECT_EQ(barIds(s), str(WithWlan));
    shoot(s, "networksettings_wlan");
    // Another row's editor leaves the bar as it is.
    edit(s, 1, "other");
    EXPECT_EQ(barIds(s), str(WithWlan));
    edit(s, 2, "eth0");
    EXPECT_EQ(barIds(s), str(AbortOk));
    EXPECT_EQ(dbValue("network/interface"), str("eth0"));
    // Editing rows alone runs no write hook; the only entry comes from opening the screen.
    EXPECT_EQ(HookedNetworkSettings::hooks(), QStringList{str("read")});
}

TEST_F(NetworkSettings, TheHooksRunAfterTheDatabaseIsWrittenAndNeverOnAbort)
{
    struct Case {
        const char *button;
        QStringList hooks;
        const char *storedName;
        bool closed;
    };
    // The edits turn "scanner" into "renamed" and DHCP from 1 to 0. A hook running before the
    // database is written would note "dhcp=1 name=scanner" instead.
    const Case cases[] = {
        {"ButtonOk", {str("read"), str("write dhcp=0 name=renamed")}, "renamed", true},
        {"ButtonAbort", {str("read")}, "scanner", true},
        {"ButtonWlan", {str("read"), str("write dhcp=0 name=renamed")}, "renamed", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Every case starts from the same records, because ButtonOk and ButtonWlan store their
        // edits. The interface must be "wlan0" for the bar to offer ButtonWlan.
        fileRecord("network/name", {"scanner"});
        fileRecord("network/dhcp", {"1"});
        fileRecord("network/interface", {"wlan0"});
        HookedNetworkSettings::hooks().clear();
        NetworkSettingsScreen *s = open();
        ASSERT_NE(s, nullptr);
        edit(s, 1, "renamed");
        // Switching DHCP off also unlocks the netmask row, which the ButtonWlan case edits later.
        s->buttonClicked(3);
        s->buttonClicked(str(c.button));
        EXPECT_EQ(HookedNetworkSettings::hooks(), c.hooks);
        EXPECT_EQ(dbValue("network/name"), str(c.storedName));
        if (c.closed) {
            EXPECT_EQ(active(), opener);
            EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str(c.button));
            continue;
        }
        // The WLAN settings above; closing them leaves the rows and calls no hook.
        ASSERT_NE(active(), s);
        EXPECT_EQ(active()->getScreenName(), str("WlanSettingsScreen"));
        // The WLAN screen closes with "ButtonOk" as its result, which the settings screen must not
        // treat as a press of its own button.
        active()->closeScreen({{str("button"), str("ButtonOk")}});
        ASSERT_EQ(active(), s);
        EXPECT_EQ(s->values()[1].value, str("renamed"));
        EXPECT_EQ(HookedNetworkSettings::hooks(), c.hooks);
        // What ButtonWlan stored counts as unchanged afterwards.
        edit(s, 5, "255.255.0.0");
        s->buttonClicked(str("ButtonOk"));
        // Name and DHCP also differ from the values at opening, but ButtonWlan has already stored
        // them, so only the netmask is reported: one record, not three.
        const auto changed = opener->lastResult.value(str("changedRecords")).value<QList<GenericValueRecord>>();
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0].value, str("255.255.0.0"));
        // One "read", the write of ButtonWlan and the write of ButtonOk.
        EXPECT_EQ(HookedNetworkSettings::hooks().size(), 3);
    }
}

} // namespace
