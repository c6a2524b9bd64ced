/*
 * Runs the search as a chain of event-loop steps, so nothing here blocks. screenInit() opens the
 * waiting message, triggers the scan and starts m_poll; poll() hands over to the single-shot
 * m_settle, whose timeout runs showResults(). That method fills m_networks and builds the rows in
 * the same order, because buttonClicked(int) uses the row number as an index into m_networks.
 * Messages opened on the way report back through screenChildClosed().
 */
#include "wlansearchscreen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "contentrealm.h"
#include "menubar.h"
#include "messagescreen.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(WlanSearchScreen)

namespace {

const int PollMs = 100;
const int SettleMs = 3000;

int scaled(int reference)
{
    return ScreenGeometryManager::getInstance()->scaleX(reference);
}
// Scaled at the first call, not at program load, and then kept for the whole process: a geometry
// set later no longer changes this width. The three functions below work the same way.
int STRENGTH_WIDTH()
{
    static const int v = scaled(70);
    return v;
}
int BSSID_WIDTH()
{
    static const int v = scaled(220);
    return v;
}
int SPACE_RIGHT()
{
    static const int v = scaled(10);
    return v;
}
int SPACE_LEFT()
{
    static const int v = scaled(19);
    return v;
}

// The text format is set explicitly because QLabel's default guesses it, and a network named
// "<b>x</b>" would be rendered as markup. The label has no parent yet; the row's layout gives it
// one.
QLabel *rowLabel(const QString &text, int width, const QFont &font)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(font);
    return label;
}

} // namespace

WlanSearchScreen::WlanSearchScreen(QWidget *parent)
    : OperativeScreen(parent), m_wlan(WlanDevice::getInstance()), m_list(new ScrollList(centralArea)),
      m_poll(new QTimer(this)), m_settle(new QTimer(this))
{
    m_poll->setObjectName(QStringLiteral("pollTimer"));
    m_poll->setInterval(PollMs);
    m_settle->setObjectName(QStringLiteral("settleTimer"));
    m_settle->setInterval(SettleMs);
    m_settle->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, &WlanSearchScreen::poll);
    connect(m_settle, &QTimer::timeout, this, &WlanSearchScreen::showResults);
}

void WlanSearchScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(QStringLiteral("ButtonAbort"));
    menuBar->setButtons(entries);
    // The unique connections keep a second screenInit() from delivering each tap twice.
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&WlanSearchScreen::buttonClicked), Qt::UniqueConnection);
    connect(m_list, &ScrollList::buttonClicked, this, qOverload<int>(&WlanSearchScreen::buttonClicked),
            Qt::UniqueConnection);
    m_list->show();
    m_searching = MessageScreen::open(tr("WLAN Suche ..."), AM::IMPORTANCE(6), QStringLiteral(",,ButtonAbort"));
    m_wlan->triggerScan();
    m_poll->start();
}

// While the scan runs, the repeating timer simply asks again 100 ms later. Once it is over, m_poll
// has to stop before m_settle starts: each further tick would restart the 3000 ms, which would
// then never run out.
void WlanSearchScreen::poll()
{
    if (m_wlan->isScanning())
        return;
    m_poll->stop();
    m_settle->start();
}

void WlanSearchScreen::showResults()
{
    m_settle->stop();
    m_wlan->readNodes();
    if (m_searching) {
        // The member is cleared before the call, so a screenChildClosed() that runs during
        // closeScreen() finds no pending search message.
        BaseScreen *message = m_searching;
        m_searching = nullptr;
        message->closeScreen();
    }
    m_networks = m_wlan->getBsses();
    if (m_networks.isEmpty()) {
        // The noWlans entry lets screenChildClosed() tell this message from the search message, as
        // both are of the same screen class.
        MessageScreen::open(tr("Keine WLAN-Knoten gefunden."), AM::IMPORTANCE(6), QStringLiteral(",,ButtonOk"),
                            {{QStringLiteral("noWlans"), true}});
        return;
    }
    const QFont font = m_list->font();
    // A button group does not own its buttons, so the rows outlive this local object.
    QButtonGroup group;
    for (const WlanBssData &network : m_networks) {
        auto *row = new QPushButton;
        auto *layout = new QHBoxLayout(row);
        layout->setSpacing(scaled(5));
        layout->setContentsMargins(SPACE_LEFT(), 0, SPACE_RIGHT(), 0);
        layout->addWidget(rowLabel(network.ssid, BSSID_WIDTH(), font));
        // The stretch takes the spare width and pushes the percentage to the right edge.
        layout->addStretch(100);
        layout->addWidget(
            rowLabel(QString::number(WlanDevice::toQuality(network.qual)) + QLatin1Char('%'), STRENGTH_WIDTH(), font));
        group.addButton(row);
    }
    m_list->setItems(&group);
}

// With three networks the rows 0 to 2 are accepted; before the first results m_networks is empty
// and every row is ignored. The node is handed on as a copy, independent of this screen's
// lifetime.
void WlanSearchScreen::buttonClicked(int row)
{
    if (row < 0 || row >= m_networks.size())
        return;
    closeScreen({{QStringLiteral("ok"), true}, {QStringLiteral("node"), QVariant::fromValue(m_networks.at(row))}});
}

void WlanSearchScreen::buttonClicked(const QString &id)
{
    if (id == QLatin1String("ButtonAbort"))
        closeScreen({{QStringLiteral("ok"), false}});
}

void WlanSearchScreen::screenDeinit()
{
    // A closed screen waits for its deletion: no scan result may open a
    // message above whatever is shown then.
    m_poll->stop();
    m_settle->stop();
    OperativeScreen::screenDeinit();
}

// The noWlans check comes first because it ends this screen too. For another message only the
// pointer is dropped, and the timers are left as they are.
void WlanSearchScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("noWlans")).toBool()) {
        closeScreen({{QStringLiteral("ok"), false}});
        return;
    }
    if (m_searching && result.value(QStringLiteral("screenname")).toString() == QLatin1String("MessageScreen"))
        m_searching = nullptr;
}
