/*
 * Runs as a chain of message screens: screenInit picks the question from the "action" parameter,
 * and both the question and the later notice come back through screenChildClosed. No member keeps
 * the stage; the returned button and the returned "action" alone tell which message has closed and
 * which group to reset. The two reset methods only report a ResetResult, and screenChildClosed
 * turns that into the text of the notice.
 */
#include "scannerresetsettingsscreen.h"

#include <QDebug>

#include "dcpvrocommand.h"
#include "scanmode.h"
#include "scannermodemanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerResetSettingsScreen)

namespace {

const QString ScanModeAction = QStringLiteral("Scanmode");
const QString ScanWorkflowAction = QStringLiteral("ScanWorkflow");

// The controller's service action that restores the delivered scan modes.
constexpr int ResetModesAction = 50;

} // namespace

ScannerResetSettingsScreen::ScannerResetSettingsScreen(QWidget *parent) : BaseScreen(parent)
{
    setObjectName(QStringLiteral("ScannerResetSettingsScreen"));
}

void ScannerResetSettingsScreen::screenInit(const QVariantMap &params)
{
    const QString action = params.value(QStringLiteral("action")).toString();
    QString first;
    if (action == ScanModeAction)
        first = tr("Die Scanmode-Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.");
    else if (action == ScanWorkflowAction)
        first = tr("Die Einstellungen des Aufnahme-Workflows werden auf die Auslieferungswerte zurueckgesetzt.");
    // The text doubles as the check: it stays empty for an unknown or absent action, so the screen
    // closes before a question is asked.
    if (first.isEmpty()) {
        qDebug().noquote() << Q_FUNC_INFO << "nothing to do.";
        closeScreen(QVariantMap());
        return;
    }
    const QString question = first + QLatin1Char('\n') + tr("Sind Sie sicher?");
    qDebug().noquote() << Q_FUNC_INFO << "opening MessageScreen" << '"' + question + '"';
    // The action travels with the question because screenChildClosed reads it from the message's
    // result, not from a member of this screen.
    openScreen(QStringLiteral("MessageScreen"), {{QStringLiteral("importance"), 4},
                                                 {QStringLiteral("text"), question},
                                                 {QStringLiteral("action"), params.value(QStringLiteral("action"))},
                                                 {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}});
}

void ScannerResetSettingsScreen::screenChildClosed(const QVariantMap &result)
{
    qDebug() << "screenChildClosed";
    // This also ends the chain after the notice: its button is "ButtonOk", not "ButtonYes", so no
    // second reset can start. "ButtonNo" and a result without a button leave the same way.
    if (result.value(QStringLiteral("button")).toString() != QLatin1String("ButtonYes")) {
        closeScreen(QVariantMap());
        return;
    }
    const QString action = result.value(QStringLiteral("action")).toString();
    // Starting from NothingReset means that an action matching neither group is reported as no
    // change, not as a success.
    ResetResult done = NothingReset;
    if (action == ScanModeAction)
        done = resetScanModes();
    else if (action == ScanWorkflowAction)
        done = resetWorkflowSettings();
    const QString text = done == ResetDone ? tr("Die Werte wurden auf den Auslieferungszustand zurueckgesetzt.")
                         : done == ResetFailed
                             ? tr("Die Werte konnten nicht zurueckgesetzt werden.")
                             : tr("Es gibt hier keine Werte zum Zuruecksetzen; es wurde nichts geaendert.");
    // The action "Done" matches neither group.
    openScreen(QStringLiteral("MessageScreen"),
               {{QStringLiteral("importance"), 5},
                {QStringLiteral("text"), text},
                {QStringLiteral("action"), QStringLiteral("Done")},
                {QStringLiteral("buttons"),
                 QStringList{QString(), QString(), QString(), QString(), QStringLiteral("ButtonOk")}}});
}

ScannerResetSettingsScreen::ResetResult ScannerResetSettingsScreen::resetScanModes()
{
    qDebug() << "resetScanModes";
    const int rc = Scanner()->performAction(ResetModesAction);
    // The store follows the controller whatever the action brought.
    ScannerModeManager *store = ScannerModeManager::getInstance();
    // Loading comes after the action, so the store reads what the controller holds then; the
    // return value still depends on rc alone.
    store->load();
    QStringList held;
    for (const ScanMode *mode : store->getModes(255, 0xFFFFFF))
        held.append(ScannerModeManager::modeIdText(mode->uuid));
    qDebug().noquote() << "resetScanModes: the store holds" << held.join(QLatin1Char(' '));
    if (rc != 0)
        qDebug() << "resetScanModes: the controller refused the reset with" << rc;
    return rc == 0 ? ResetDone : ResetFailed;
}

ScannerResetSettingsScreen::ResetResult ScannerResetSettingsScreen::resetWorkflowSettings()
{
    // The capture workflows keep no settings of their own to restore.
    qDebug() << "resetWorkflowSettings"
             << "NOT IMPLEMENTED";
    return NothingReset;
}
