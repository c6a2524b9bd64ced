/*
 * Keeps the help and messages buttons in the status bar of a working screen. changeLanguage
 * creates both buttons and then has updateAlarmCount fill in the messages label, and the alarm
 * observer's signal leads to the same method. The click slots open the help text or the alarm
 * screen.
 */
#include "operativescreen.h"

#include <QAbstractButton>
#include <QDebug>

#include "alarmmanager.h"
#include "autoconnectablebar.h"
#include "baseapplication.h"
#include "guialarmelement.h"
#include "statusbar.h"

namespace {

const QString HelpId = QStringLiteral("ButtonHelp");
const QString MessagesId = QStringLiteral("ButtonMessages");

// The alarm observer may report from another thread: both argument types
// must be known to queue the call.
void registerAlarmTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ALARM_EVENT>("ALARM_EVENT");
        qRegisterMetaType<GuiAlarmElement *>("GuiAlarmElement*");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

OperativeScreen::OperativeScreen(QWidget *parent) : BaseScreen(parent)
{
    setObjectName(QStringLiteral("OperativeScreen"));
    registerAlarmTypes();
    // The default connection type calls the slot directly for a signal from this object's thread
    // and queues it for one from another thread.
    connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, this, &OperativeScreen::updateAlarmCount);
}

void OperativeScreen::changeLanguage()
{
    BaseScreen::changeLanguage();
    AutoConnectableBar *bar = statusBar->autoConnectableBar();
    QList<MenuEntry> entries{MenuEntry(HelpId, tr("Help"), QString()), MenuEntry(MessagesId, QString(), QString())};
    bar->setButtons(entries);
    // The messages button was created without a label; this call supplies it and the enabled
    // state. The arguments are only fillers.
    updateAlarmCount(ALARM_ADD, nullptr);
    if (getHelpText().isEmpty()) {
        if (QAbstractButton *help = bar->button(HelpId))
            help->setEnabled(false);
    }
}

void OperativeScreen::updateAlarmCount(ALARM_EVENT, GuiAlarmElement *)
{
    // Asking the manager for its size, instead of counting events, gives the current number even
    // when several queued calls arrive late.
    const int count = int(AlarmManager::getInstance()->size());
    AutoConnectableBar *bar = statusBar->autoConnectableBar();
    QAbstractButton *messages = bar->button(MessagesId);
    // The signal is connected in the constructor, so it can arrive before changeLanguage has
    // created the button.
    if (!messages)
        return;
    if (count < 1) {
        bar->setTextOfButton(MessagesId, tr("Messages"));
        messages->setEnabled(false);
    } else {
        bar->setTextOfButton(MessagesId, QStringLiteral("%1 (%2)").arg(tr("Messages")).arg(count));
        messages->setEnabled(true);
    }
}

void OperativeScreen::on_ButtonHelp_clicked()
{
    qDebug() << "on_ButtonHelp_clicked";
    openScreen(QStringLiteral("HelpScreen"), {{QStringLiteral("text"), getHelpText()}});
}

void OperativeScreen::on_ButtonMessages_clicked()
{
    qDebug() << "on_ButtonMessages_clicked";
    BaseApplication::showAlarmScreen();
}
