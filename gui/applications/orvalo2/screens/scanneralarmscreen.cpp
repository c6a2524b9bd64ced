#include "scanneralarmscreen.h"

#include <QAbstractButton>
#include <QDebug>

#include <algorithm>

#include "baseapplication.h"
#include "commandvalues.h"
#include "dcpvrocommand.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "scannerstartscreen.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerAlarmScreen)

namespace {

const QString OkId = QStringLiteral("ButtonOk");
const QString SettingsId = QStringLiteral("ButtonSettings");

// The id of "SystemState"; kept once the key is known (the mirror of the
// controller may register it after the first look).
int ID_STATE()
{
    static int id = -1;
    if (id < 0)
        id = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
    return id;
}

// A value that is no number reads as 0.
int systemState()
{
    const int id = ID_STATE();
    return id < 0 ? 0 : PropertyDatabase::getInstance()->find(id).value.toInt();
}

bool isErrorState(int state)
{
    return state >= 100 && state <= 200;
}

// Whether the controller still answers a read on the command link.
bool controllerAnswers(DcpVroCommand *command)
{
    DcpProperty *state = command->findProperty(QStringLiteral("SystemState"));
    if (!state)
        return false;
    DCValue value = commandvalues::integer(DC_INT, 0);
    return command->getProperty(state, &value) == 0;
}

} // namespace

ScannerAlarmScreen::ScannerAlarmScreen(QWidget *parent) : ActiveMessageScreen(parent)
{
    setObjectName(QStringLiteral("ScannerAlarmScreen"));
    setMarker(QStringLiteral("home"), true);
    setMarker(QStringLiteral("breadcrumb"), true);
}

void ScannerAlarmScreen::screenInit(const QVariantMap &params)
{
    ActiveMessageScreen::screenInit(params);
    if (m_closing)
        return;
    showFrame(true);
    firmwareValueChanged(ID_STATE());
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this,
            &ScannerAlarmScreen::firmwareValueChanged);
}

void ScannerAlarmScreen::changeLanguage()
{
    ActiveMessageScreen::changeLanguage();
    menuBar->setTextOfButton(SettingsId, tr("Einstellungen"));
    firmwareValueChanged(ID_STATE());
}

void ScannerAlarmScreen::appendButton(QList<MenuEntry> &buttons)
{
    buttons.append(MenuEntry(SettingsId, tr("Einstellungen"), QString()));
}

void ScannerAlarmScreen::firmwareValueChanged(int dbid)
{
    if (dbid != ID_STATE() || m_closing)
        return;
    const bool error = isErrorState(systemState());
    menuBar->setTextOfButton(OkId, error ? tr("Recover") : tr("OK"));
    if (QAbstractButton *settings = menuBar->button(SettingsId))
        settings->setEnabled(error);
    checkState();
}

void ScannerAlarmScreen::checkState()
{
    ActiveMessageScreen::checkState();
    if (!alarms().isEmpty() || m_closing)
        return;
    if (!isErrorState(systemState())) {
        m_closing = true;
        closeScreen(QVariantMap());
        return;
    }
    setImportance(4);
    setText(tr("Unbekannter Zustand"));
}

void ScannerAlarmScreen::buttonClicked(const QString &id)
{
    if (id == OkId && isErrorState(systemState())) {
        recover();
        return;
    }
    ActiveMessageScreen::buttonClicked(id);
}

void ScannerAlarmScreen::recover()
{
    auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    if (!command)
        return;
    if (command->Recover() == 0) {
        // Taken: the screen says so, and the next change of the state or of
        // the alarms shows what the scanner has then (before, an accepted
        // recovery that changed nothing showed no sign of the tap).
        qDebug() << "ScannerAlarmScreen: the controller took the recovery";
        setText(tr("Der Scanner behebt den Fehler. Bleibt diese Meldung stehen, bitte das Gerät neu starten."));
        return;
    }
    // The command layer gives -1 for a refused write as for a lost link.
    if (!controllerAnswers(command)) {
        qDebug() << "Connection lost to firmware -> RESTART";
        BaseApplication::exitProgram(-1);
        return;
    }
    // Told on this screen, which stays above every other; the next change
    // of the state or of the alarms shows the alarm again.
    qDebug() << "ScannerAlarmScreen: the controller refused the recovery";
    setText(tr("Der Scanner hat die Fehlerbehebung abgelehnt. Er wird von einem anderen Geraet benutzt."));
}

void ScannerAlarmScreen::on_ButtonSettings_clicked()
{
    m_closing = true;
    closeScreen(QVariantMap());
    // Without a start screen below, a close down to it would close every
    // screen and end the program.
    ScreenManager *manager = ScreenManager::getInstance();
    const QList<BaseScreen *> &stack = manager->screens();
    if (std::none_of(stack.cbegin(), stack.cend(),
                     [](const BaseScreen *s) { return s->isMarker(QStringLiteral("startscreen")); })) {
        qDebug() << "ScannerAlarmScreen: no start screen to open the service menu from";
        return;
    }
    // The start screen skips its alarm check for a result that hands over
    // to the service menu.
    const QVariantMap result{{QStringLiteral("closeFromAlarmScreen"), true}, {QStringLiteral("openServiceMenu"), true}};
    BaseScreen *start = manager->closeScreensToMarker(manager->getActiveScreen(), QStringLiteral("startscreen"),
                                                      result);
    // A workflow that closes itself as its child goes hands home an empty
    // result, and home raises the alarm screen again: the user has just
    // left it for the service menu.
    if (manager->getTopMostScreen())
        manager->closeTopMostScreen();
    if (auto *home = qobject_cast<ScannerStartScreen *>(start))
        home->openMenuScreenFromAlarm();
}
