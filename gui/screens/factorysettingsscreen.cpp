/*
 * Runs the factory reset as a chain of message screens. screenInit() asks the question, and each
 * closed message comes back to screenChildClosed(), which tells by its "action" value which one it
 * was and picks the next step. A yes starts the connector, whose resetDone signal then leads to
 * the restart request or to the failure message.
 */
#include "factorysettingsscreen.h"

#include <QCoreApplication>
#include <QDebug>

#include "abstractconnector.h"
#include "baseapplication.h"
#include "screenmanager.h"

REGISTER_SCREEN(FactorySettingsScreen)

namespace {

// These texts go out as a message's "action" and are compared with the "action" in its result, so
// they must differ from each other.
const QString Question = QStringLiteral("QuestionReset");
const QString Reboot = QStringLiteral("Reboot");
const QString Failed = QStringLiteral("ResetFailed");

} // namespace

FactorySettingsScreen::FactorySettingsScreen(QWidget *parent) : BaseScreen(parent) {}

void FactorySettingsScreen::openMessage(const QString &action, int importance, const QString &text,
                                        const QStringList &buttons)
{
    openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("importance"), importance},
                                                 {QStringLiteral("text"), text},
                                                 {QStringLiteral("action"), action},
                                                 {QStringLiteral("buttons"), buttons}});
}

void FactorySettingsScreen::screenInit(const QVariantMap &)
{
    openMessage(Question, 4,
                tr("Alle Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.") + QLatin1Char('\n') +
                    tr("Sind Sie sicher?"),
                QStringLiteral("ButtonNo,ButtonYes").split(QLatin1Char(',')));
}

bool FactorySettingsScreen::doFactoryReset()
{
    qDebug() << "doFactoryReset";
    AbstractConnector *connector = AbstractConnector::instance(QStringLiteral("PropConnector"));
    if (!connector)
        return false;
    // Connected before the restart is requested, so that the signal is not missed. Queued, the
    // slot runs from this object's event loop even when the connector emits in another thread;
    // unique, a repeated request does not make the slot run twice for one signal.
    connect(connector, &AbstractConnector::resetDone, this, &FactorySettingsScreen::resetDone,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connector->restartConnector(true);
    return true;
}

void FactorySettingsScreen::resetDone(bool success)
{
    // Ends the connection made in doFactoryReset(), so that a later resetDone of the connector
    // opens no message here.
    if (AbstractConnector *connector = AbstractConnector::instance(QStringLiteral("PropConnector")))
        disconnect(connector, &AbstractConnector::resetDone, this, &FactorySettingsScreen::resetDone);
    if (success) {
        openMessage(Reboot, 5, tr("Bitte starten Sie das Geraet neu."),
                    {QString(), QString(), QString(), QString(), QStringLiteral("ButtonOk")});
        return;
    }
    qWarning() << "factory reset: the settings file could not be cleared";
    openMessage(Failed, 3, tr("Die Einstellungen konnten nicht zurueckgesetzt werden."),
                {QString(), QString(), QStringLiteral("ButtonOk")});
}

void FactorySettingsScreen::screenChildClosed(const QVariantMap &result)
{
    qDebug() << "screenChildClosed";
    const QString action = result.value(QStringLiteral("action")).toString();
    if (action == Question && result.value(QStringLiteral("button")).toString() == QLatin1String("ButtonYes")) {
        // Without the connector there is nothing to wait for.
        if (!doFactoryReset())
            resetDone(true);
        // After a yes the screen stays open, because resetDone() opens the next message from it.
        return;
    }
    if (action == Reboot) {
        qDebug() << "restarting system due to factory reset.";
        // Through the event loop, so that the connectors stop and write as
        // at every end of the program.
        BaseApplication::exitProgram(-1);
        return;
    }
    // Reached by an answer other than yes to the question, and when the failure message is closed.
    closeScreen();
}
