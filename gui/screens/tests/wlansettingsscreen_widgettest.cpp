// The WLAN settings against a stand-in supplicant: the masked passphrase
// row and its entry that starts empty, the row's enabled state following
// the chosen network (scanned open, WPA or WEP, or typed and not scanned),
// "ButtonOk" configuring the supplicant with the passphrase that is never
// stored nor handed back, "ButtonAbort" sending nothing, and a refused or
// failed set-up reported. The list is painted into a PNG.
#include <QTimer>

#include "scrolllist.h"
#include "wlansearchscreen.h"
#include "wlansettingsscreen.h"
#include "wlantest.h"

namespace {

using Records = QList<GenericValueRecord>;

class WlanSettings : public WlanScreenTest {
protected:
    void SetUp() override
    {
        WlanScreenTest::SetUp();
        // The meta-information does not mark the passphrase: the screen
        // masks it all the same.
        fileRecord("wlan/ssid", {"Praxis", "TXT_WLAN_SSID"});
        fileRecord("wlan/passphrase", {"stored-secret", "TXT_WLAN_PASSPHRASE"});
        translator.set("TransCommon", "TXT_WLAN_SSID", str("Network name"));
        translator.set("TransCommon", "TXT_WLAN_PASSPHRASE", str("Passphrase"));
        translator.set("TransCommon", "TXT_BUTTON_SEARCH", str("Search"));
        supplicant->setScanList(WpaStandIn::threeNetworks());
        ASSERT_EQ(wlan->readNodes(), 0);
        supplicant->clearCommands();
        s = qobject_cast<WlanSettingsScreen *>(
            opener->openScreen(str("WlanSettingsScreen"), {{str("screenheadline"), str("TXT_MENU_WLAN")}}));
        ASSERT_NE(s, nullptr);
    }
    bool passphraseEnabled() const { return s->scrollList()->item(1)->isEnabled(); }
    QString shownPassphrase() const { return s->getValueLabel(1)->text(); }
    void type(int row, const char *value)
    {
        StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str(value));
        s->buttonClicked(row);
        ASSERT_TRUE(activeIs(s));
    }
    // Runs a search to its list and taps a row: the scan list is the
    // client's again afterwards.
    void chooseScanned(int index)
    {
        WlanSearchScreen *search = startSearch();
        ASSERT_NE(search, nullptr);
        fire(search, "pollTimer");
        fire(search, "settleTimer");
        ASSERT_EQ(active(), search);
        search->buttonClicked(index);
        ASSERT_EQ(active(), s);
    }
    WlanSearchScreen *startSearch()
    {
        s->buttonClicked(str("ButtonSearch"));
        const auto &stack = manager()->screens();
        return stack.size() > 2 ? qobject_cast<WlanSearchScreen *>(stack.at(2)) : nullptr;
    }

    WlanSettingsScreen *s = nullptr;
};

TEST_F(WlanSettings, ThePassphraseRowIsMaskedItsEntryStartsEmptyAndItFollowsTheNetwork)
{
    EXPECT_EQ(barIds(s), str("ButtonAbort,ButtonOk,ButtonSearch"));
    EXPECT_EQ(shownPassphrase(), str("*****"));
    EXPECT_TRUE(passphraseEnabled()); // "Praxis" is a WPA network
    shoot(s, "wlansettings");

    type(1, "new-secret");
    const auto entry = StandIns::openingsOf(str("KeyboardInputScreen")).last().params;
    const auto record = entry.value(str("record")).value<GenericValueRecord>();
    EXPECT_TRUE(record.value.isEmpty());
    EXPECT_TRUE(record.confidential);
    EXPECT_EQ(entry.value(str("buttonNr")).toInt(), 1);
    EXPECT_TRUE(entry.value(str("doNotSaveToDatabase")).toBool());
    EXPECT_EQ(shownPassphrase(), str("*****"));
    type(1, "");
    EXPECT_EQ(shownPassphrase(), str(""));

    const struct {
        int scanned; // -1: typed by hand
        const char *typed;
        const char *ssid;
        bool enabled;
    } cases[] = {{0, "", "Praxis Gast", false},
                 {1, "", "Praxis", true},
                 {2, "", "Altbau", true},
                 {-1, "Hidden", "Hidden", true},
                 {-1, "Praxis Gast", "Praxis Gast", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ssid);
        if (c.scanned >= 0)
            chooseScanned(c.scanned);
        else
            type(0, c.typed);
        EXPECT_EQ(s->values()[0].value, str(c.ssid));
        EXPECT_EQ(passphraseEnabled(), c.enabled);
    }
    // The search opens with no parameters of its own; one left without a
    // network leaves the rows.
    WlanSearchScreen *search = startSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->getParameters().keys(), QStringList{str("screenname")});
    fire(search, "pollTimer");
    fire(search, "settleTimer");
    search->buttonClicked(str("ButtonAbort"));
    ASSERT_EQ(active(), s);
    EXPECT_EQ(s->values()[0].value, str("Praxis Gast"));
    EXPECT_FALSE(passphraseEnabled());
}

TEST_F(WlanSettings, OkConfiguresTheSupplicantAndTheTypedPassphraseGoesNowhereElse)
{
    chooseScanned(1);
    type(1, "new-secret");
    supplicant->clearCommands();
    s->buttonClicked(str("ButtonOk"));
    ASSERT_EQ(active(), opener);
    const Commands sent = supplicant->commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SET_NETWORK 0 ssid \"Praxis\""), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SET_NETWORK 0 psk \"new-secret\""), sent.end());
    EXPECT_EQ(sent.back(), "SAVE_CONFIG");
    EXPECT_EQ(dbValue("wlan/ssid"), str("Praxis"));
    EXPECT_EQ(dbValue("wlan/passphrase"), str("stored-secret"));
    for (const char *entry : {"records", "changedRecords"})
        for (const GenericValueRecord &r : opener->lastResult.value(str(entry)).value<Records>())
            EXPECT_NE(r.value, str("new-secret")) << entry;
    // Only the search's message was shown.
    for (const auto &m : StandIns::openingsOf(str("MessageScreen")))
        EXPECT_EQ(m.params.value(str("text")).toString(), str("WLAN Suche ..."));
}

TEST_F(WlanSettings, AbortSendsNothingAndARefusedOrFailedSetUpIsReported)
{
    type(0, "Other");
    s->buttonClicked(str("ButtonAbort"));
    EXPECT_EQ(active(), opener);
    EXPECT_TRUE(supplicant->commands().empty());
    EXPECT_EQ(dbValue("wlan/ssid"), str("Praxis"));

    const struct {
        const char *ssid;
        const char *addReply;
    } failures[] = {{"Bad\"Name", "0\n"}, {"Praxis", "FAIL\n"}};
    for (const auto &c : failures) {
        SCOPED_TRACE(c.ssid);
        StandIns::reset();
        supplicant->setReply("ADD_NETWORK", c.addReply);
        s = qobject_cast<WlanSettingsScreen *>(opener->openScreen(str("WlanSettingsScreen")));
        ASSERT_NE(s, nullptr);
        type(0, c.ssid);
        s->buttonClicked(str("ButtonOk"));
        const auto messages = StandIns::openingsOf(str("MessageScreen"));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].params.value(str("text")).toString(), str("Das WLAN konnte nicht eingerichtet werden."));
        // Above the opener, the settings closed.
        ASSERT_EQ(manager()->screens().size(), 2);
        EXPECT_EQ(manager()->screens().at(0), opener);
        active()->closeScreen();
    }
}

} // namespace
