// The WLAN search against a stand-in supplicant: the searching message
// while STATUS reports a scan, the 100 ms polls and the 3000 ms wait fired
// through their timers, the rows with names (plain text) and qualities, a
// tapped row's network, "ButtonAbort", and the message of an empty scan
// closing both screens. The list is painted into a PNG.
#include <QTimer>

#include "scrolllist.h"
#include "wlansearchscreen.h"
#include "wlantest.h"

namespace {

class WlanSearch : public WlanScreenTest {
protected:
    WlanSearchScreen *open()
    {
        auto *s = qobject_cast<WlanSearchScreen *>(opener->openScreen(str("WlanSearchScreen")));
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Polls until the scan is reported over, then waits the settling time.
    void finishScan(WlanSearchScreen *s)
    {
        while (running(s, "pollTimer"))
            fire(s, "pollTimer");
        fire(s, "settleTimer");
    }
    static QStringList rows(WlanSearchScreen *s)
    {
        QStringList texts;
        for (QAbstractButton *b : s->scrollList()->buttons())
            texts.append(rowText(b));
        return texts;
    }
};

TEST_F(WlanSearch, PollsWhileScanningThenListsTheNetworksWithTheirQualities)
{
    supplicant->setReplies("STATUS", {"wpa_state=SCANNING\n", "wpa_state=SCANNING\n", "wpa_state=DISCONNECTED\n"});
    auto nets = WpaStandIn::threeNetworks();
    nets.push_back({"<b>Bold</b>", "[ESS]", 10});
    nets.push_back({"", "[ESS]", 20});
    supplicant->setScanList(nets);
    WlanSearchScreen *s = open();
    ASSERT_NE(s, nullptr);
    // The searching message above, the scan asked for, polling.
    const auto messages = StandIns::openingsOf(str("MessageScreen"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].params.value(str("text")).toString(), str("WLAN Suche ..."));
    EXPECT_EQ(messages[0].params.value(str("importance")).toInt(), 6);
    EXPECT_EQ(messages[0].params.value(str("buttons")).toStringList(),
              QStringList({str(""), str(""), str("ButtonAbort")}));
    EXPECT_NE(active(), s);
    EXPECT_EQ(supplicant->commands(), (Commands{"DISCONNECT", "SCAN"}));
    EXPECT_EQ(s->findChild<QTimer *>(str("pollTimer"))->interval(), 100);
    fire(s, "pollTimer");
    fire(s, "pollTimer");
    EXPECT_TRUE(running(s, "pollTimer"));
    EXPECT_FALSE(running(s, "settleTimer"));
    fire(s, "pollTimer");
    // The first poll without a scan stops the polling and starts the wait.
    EXPECT_FALSE(running(s, "pollTimer"));
    EXPECT_TRUE(running(s, "settleTimer"));
    EXPECT_EQ(s->findChild<QTimer *>(str("settleTimer"))->interval(), 3000);
    EXPECT_TRUE(s->networks().isEmpty());
    fire(s, "settleTimer");
    EXPECT_EQ(active(), s);
    EXPECT_EQ(rows(s), QStringList({str("Praxis Gast|50%"), str("Praxis|100%"), str("Altbau|0%"),
                                    str("<b>Bold</b>|14%"), str("|28%")}));
    for (QAbstractButton *b : s->scrollList()->buttons())
        EXPECT_EQ(rowLabels(b)[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(barIds(s), str("ButtonAbort"));
    translator.set("TransCommon", "ButtonAbort", str("Abort"));
    const QImage image = shoot(s, "wlansearch");
    QAbstractButton *first = s->scrollList()->item(0);
    EXPECT_TRUE(inked(image, QRect(rowLabels(first)[0]->mapTo(s, QPoint(0, 0)), rowLabels(first)[0]->size())));
    EXPECT_TRUE(inked(image, QRect(rowLabels(first)[1]->mapTo(s, QPoint(0, 0)), rowLabels(first)[1]->size())));
    // The quality label ends inside the row, right of the name.
    EXPECT_LE(rowLabels(first)[1]->geometry().right(), first->width());
    EXPECT_GT(rowLabels(first)[1]->x(), rowLabels(first)[0]->geometry().right());

    // The second row returns its network.
    QTest::mouseClick(s->scrollList()->item(1), Qt::LeftButton);
    ASSERT_EQ(active(), opener);
    EXPECT_TRUE(opener->lastResult.value(str("ok")).toBool());
    const QVariant node = opener->lastResult.value(str("node"));
    EXPECT_EQ(QString::fromLatin1(node.typeName()), str("WlanBssData"));
    EXPECT_EQ(node.value<WlanBssData>().ssid, str("Praxis"));
    EXPECT_EQ(node.value<WlanBssData>().flags, str("[WPA2-PSK-CCMP][ESS]"));
}

TEST_F(WlanSearch, AbortClosesWithoutANetworkAlsoAfterTheSearchingMessageWasDismissed)
{
    supplicant->setReply("STATUS", "wpa_state=SCANNING\n");
    for (bool whileScanning : {true, false}) {
        SCOPED_TRACE(whileScanning);
        supplicant->setScanList(WpaStandIn::threeNetworks());
        WlanSearchScreen *s = open();
        auto *message = qobject_cast<StandInScreen *>(active());
        ASSERT_NE(message, nullptr);
        message->press(str("ButtonAbort"));
        ASSERT_EQ(active(), s);
        EXPECT_TRUE(running(s, "pollTimer"));
        if (!whileScanning) {
            supplicant->setReply("STATUS", "wpa_state=INACTIVE\n");
            finishScan(s);
            // No message left to close: the list shows.
            EXPECT_EQ(active(), s);
            EXPECT_EQ(s->scrollList()->buttons().size(), 3);
        }
        s->buttonClicked(str("ButtonAbort"));
        ASSERT_EQ(active(), opener);
        EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(false));
        EXPECT_FALSE(opener->lastResult.contains(str("node")));
        // The closed screen's timers are stopped.
        EXPECT_FALSE(running(s, "pollTimer"));
        EXPECT_FALSE(running(s, "settleTimer"));
        StandIns::reset();
    }
}

TEST_F(WlanSearch, AnEmptyScanOrNoSupplicantGivesTheMessageThatClosesBothScreens)
{
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        supplicant->setScanList({});
        if (!reachable)
            wlan->setEnabled(false);
        WlanSearchScreen *s = open();
        finishScan(s);
        const auto messages = StandIns::openingsOf(str("MessageScreen"));
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[1].params.value(str("text")).toString(), str("Keine WLAN-Knoten gefunden."));
        EXPECT_EQ(messages[1].params.value(str("buttons")).toStringList(),
                  QStringList({str(""), str(""), str("ButtonOk")}));
        EXPECT_TRUE(messages[1].params.value(str("noWlans")).toBool());
        // The searching message was closed first.
        auto *notice = qobject_cast<StandInScreen *>(active());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(manager()->screens().size(), 3) << "opener, search, notice";
        notice->press(str("ButtonOk"));
        ASSERT_EQ(active(), opener);
        EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(false));
        wlan->setEnabled(true);
        StandIns::reset();
    }
}

} // namespace
