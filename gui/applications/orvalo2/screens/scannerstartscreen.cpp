/*
 * Acts as the hub between the stacked workflows and the controller's state. Buttons, state changes
 * and waiting jobs all go through openWorkflow, which sets activity to 1; screenChildClosed sets
 * it back to 0 and calls checkState again, so work held back during a workflow is picked up at its
 * end. Property changes and closing screens both feed checkState and checkAlarmScreen, which share
 * the members activity, alarmsChanged and alarmScreenAllowed. Closing a screen can re-enter these
 * methods, so flags and pointers are set before the close.
 */
#include "scannerstartscreen.h"

#include <QDebug>
#include <QTimerEvent>

#include "abstractconnector.h"
#include "baseapplication.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "infofield.h"
#include "menubar.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "scanpreview.h"
#include "scannermodemanager.h"
#include "scannernetworksettingsscreen.h"
#include "scannerworkflowmanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerStartScreen)

const BasicAlarmDescriptor FirmwareConnectionLost(3, 5, -1008, "Internal device error. Please restart the device.", 0,
                                                  0);

namespace {

const char *const kServiceMenu = "ScannerWorkflowServiceMenu";
const char *const kCleaning = "ScannerWorkflowCleaning";

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

int DB_CONFIGCHANGED()
{
    static const int id = db()->id(QStringLiteral("ConfigurationChangeCount"));
    return id;
}

int ID_MCJOBCOUNT()
{
    static const int id = db()->id(QStringLiteral("SmJobCount"));
    return id;
}

int ID_STATE()
{
    static const int id = db()->id(QStringLiteral("SystemState"));
    return id;
}

// A value that is no number reads as 0.
int intValue(int id)
{
    return db()->find(id).value.toInt();
}

bool isErrorState(int state)
{
    // Both ends count as errors; 100 is the value firmwareConnectionLost writes, so a lost link is
    // treated like an error reported by the controller.
    return state >= 100 && state <= 200;
}

bool isCapturing(int state)
{
    return state == 4 || state == 5 || state == 6;
}

AbstractConnector *globalDcp()
{
    return AbstractConnector::instance(QStringLiteral("GlobalDcp"));
}

// Closes a message this screen opened, when it is still stacked.
void closeIfOpen(BaseScreen *message)
{
    // The message may have left the stack by another way in the meantime, so its place is looked
    // up first and a missing one is skipped.
    ScreenManager *manager = ScreenManager::getInstance();
    if (message && manager->lastIndexOfScreen(message) >= 0)
        manager->closeScreen(message, QVariantMap());
}

} // namespace

ScannerStartScreen::ScannerStartScreen(QWidget *parent) : OperativeScreen(parent)
{
    ScreenGeometryManager &geometry = *geometryManager;
    centralArea->setGeometry(geometry(AREA_INFO_CONTENT));
    infoArea->hide();

    buttonGroupWidget = new HButtonGroupWidget(centralArea, 5);
    // The row starts below the top of the area; it keeps the rest of the
    // area's height, so that its bottom is not cut off.
    const QPoint topLeft = geometry(QPoint(0, 50));
    // The offset is taken off the height: with an area 400 high and a top of 50 the row gets 350
    // and ends at the area's lower edge.
    buttonGroupWidget->setGeometry(QRect(topLeft, QSize(centralArea->width(), centralArea->height() - topLeft.y())));
    createButtons();

    connect(buttonGroupWidget, qOverload<int>(&HButtonGroupWidget::buttonClicked), this,
            &ScannerStartScreen::buttonPressed);
    connect(db(), &PropertyDatabase::changed, this, &ScannerStartScreen::firmwareValueChanged);
    connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, this, &ScannerStartScreen::alarmUpdated);

    setMarker(QStringLiteral("home"), true);
    setMarker(QStringLiteral("breadcrumb"), true);
    setMarker(QStringLiteral("startscreen"), true);

    const QSize size = ScanPreview::getPreviewSize();
    qDebug() << "Scanner Preview size: " << size;
    Scanner()->setPreviewSize(size);

    if (AbstractConnector *dcp = globalDcp())
        connect(dcp, &AbstractConnector::errorCommunication, this, &ScannerStartScreen::firmwareConnectionLost);
}

void ScannerStartScreen::createButtons()
{
    if (!buttonGroupWidget) {
        printCritical("orvalo2/ScannerStartScreen", __LINE__, "buttonGroupWidget", "no button group");
        return;
    }
    // One button is added per definition, in list order and with none skipped, because
    // buttonPressed uses the button's id as the index into this same list.
    for (const ScannerWorkflowManager::WorkflowDef &def : ScannerWorkflowManager::getInstance()->getAllWorkflowDefs()) {
        auto *button = new IconTextButton(buttonGroupWidget, true);
        button->setIcon(def.icon);
        button->setObjectName(def.text);
        buttonGroupWidget->addButton(button);
    }
}

QString ScannerStartScreen::getHelpText() const
{
    return QStringLiteral("TXT_HELP_SCANNERSTARTSCREEN");
}

void ScannerStartScreen::changeLanguage()
{
    OperativeScreen::changeLanguage();
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonSettings"), tr("Einstellungen"), QString())};
    menuBar->setButtons(entries);
}

void ScannerStartScreen::screenInit(const QVariantMap &params)
{
    if (AbstractConnector *dcp = globalDcp())
        dcp->registerProperty(QStringLiteral("SmJobCount"), Poll1s);
    OperativeScreen::screenInit(params);
    // Alarms raised before this screen was connected to the observer sent it no signal; setting
    // the flag makes the first check go through the whole list.
    alarmsChanged = true;
    checkAlarmScreen();
    // configurationChanged starts as true, so this call also announces the first synchronisation
    // if no workflow was opened just before.
    checkState();
}

void ScannerStartScreen::showEvent(QShowEvent *event)
{
    OperativeScreen::showEvent(event);
    if (AbstractConnector *dcp = globalDcp())
        dcp->registerProperty(QStringLiteral("ConfigurationChangeCount"), Poll1s);
}

void ScannerStartScreen::hideEvent(QHideEvent *event)
{
    OperativeScreen::hideEvent(event);
    if (AbstractConnector *dcp = globalDcp())
        dcp->unregisterProperty(QStringLiteral("ConfigurationChangeCount"));
}

void ScannerStartScreen::buttonPressed(int id)
{
    const QVector<ScannerWorkflowManager::WorkflowDef> &workflows =
        ScannerWorkflowManager::getInstance()->getAllWorkflowDefs();
    if (id < 0 || id >= workflows.size()) {
        printCritical("orvalo2/ScannerStartScreen", __LINE__, "id >= 0 && id < workflows.size()", "button %d", id);
        return;
    }
    openWorkflow(workflows.at(id).name, true);
}

void ScannerStartScreen::on_ButtonSettings_clicked()
{
    openWorkflow(QString::fromLatin1(kServiceMenu), true);
}

void ScannerStartScreen::openMenuScreenFromAlarm()
{
    openWorkflow(QString::fromLatin1(kServiceMenu), false);
}

// Checks the name, then connects, and only then changes the state, so a refused start leaves
// activity at 0 and alarms allowed. Callers pass connect as false when the workflow is to open
// without a connection made by this screen.
void ScannerStartScreen::openWorkflow(const QString &name, bool connect)
{
    // The screen manager would show an empty screen for a name without a
    // screen, with no way back and the scanner left connected.
    if (!ScreenManager::getInstance()->isRegistered(name)) {
        qWarning().noquote() << "ScannerStartScreen: no screen is registered for the workflow" << name;
        return;
    }
    if (connect && !connectScanner())
        return;
    activity = 1;
    // checkAlarmScreen returns early while this is false; screenChildClosed sets it to true again
    // when the workflow ends.
    alarmScreenAllowed = name != QLatin1String(kCleaning) && name != QLatin1String(kServiceMenu);
    openScreen(name, QVariantMap());
}

bool ScannerStartScreen::connectScanner()
{
    qDebug() << "connectScanner";
    const int rc = Scanner()->Connect(tr("StandAlone"), QString());
    scannerConnected = rc == 0;
    return scannerConnected;
}

// Acts only on a connection that connectScanner made. After a workflow opened without connecting,
// the flag is false and no Disconnect is sent.
void ScannerStartScreen::disconnectScanner()
{
    if (!scannerConnected)
        return;
    qDebug() << "disconnectScanner";
    Scanner()->Disconnect();
    scannerConnected = false;
}

void ScannerStartScreen::firmwareValueChanged(int dbid)
{
    qDebug() << "ScannerStartScreen::firmwareValueChanged Id=" << dbid;
    if (dbid < 0)
        return;
    if (dbid == ID_STATE() || dbid == ID_MCJOBCOUNT()) {
        checkAlarmScreen();
        checkState();
    } else if (dbid == DB_CONFIGCHANGED()) {
        // The flag outlives this call: with a workflow open checkState leaves it set, and the
        // check after the workflow closes starts the synchronisation.
        configurationChanged = true;
        checkState();
    }
}

void ScannerStartScreen::alarmUpdated(ALARM_EVENT event, GuiAlarmElement *element)
{
    if (event != ALARM_ADD || !element)
        return;
    if (element->importance() == 3 || element->importance() == 4) {
        // Set before the check, which otherwise would not look at the alarm list at all.
        alarmsChanged = true;
        checkAlarmScreen();
    }
}

void ScannerStartScreen::firmwareConnectionLost()
{
    qCritical() << "ScannerStartScreen::firmwareConnectionLost() had been called!";
    AlarmManager::getInstance()->insert(FirmwareConnectionLost, 0);
    // 100 lies in the range of isErrorState, so the checks that follow show the alarm screen and
    // take a later return to a normal state as coming from an error.
    db()->update(db()->find(ID_STATE()), QStringLiteral("100"));
}

// Decides what home does next from the state, the one before it and activity. The steps run in
// order and each looks at activity anew: once the first has opened a workflow, activity is 1 and
// the later ones are skipped. For example, 2 jobs at state 1 with activity 0 open the job
// workflow, while the same 2 jobs at state 4 wait.
void ScannerStartScreen::checkState()
{
    // Taken before the member is overwritten. With a remote connection, a step from 1 to 4 opens
    // the PC workflow, as does 100 to 1, but 4 to 5 does not.
    const int previous = lastSystemState;
    const int state = intValue(ID_STATE());
    lastSystemState = state;
    qDebug() << "--- STATE" << state;

    if (waitMessage && !isCapturing(state)) {
        BaseScreen *message = waitMessage;
        // Cleared before the close, which comes back through screenChildClosed and from there into
        // checkState; that inner call must find no message left to close. The same callback
        // disconnects the scanner, now that the capture is over.
        waitMessage = nullptr;
        closeIfOpen(message);
    }

    ScreenManager *manager = ScreenManager::getInstance();
    if (activity == 0 && !isErrorState(state) && Scanner()->hasRemoteConnection() &&
        (previous == 1 || isErrorState(previous))) {
        // While this is set, screenChildClosed still tidies up but skips checkState, so closing
        // the screens cannot open a workflow from inside this method before the one below.
        closingToHome = true;
        manager->closeScreensToScreen(this, QVariantMap());
        closingToHome = false;
        openWorkflow(QStringLiteral("ScannerWorkflowPc"), false);
    }

    if (intValue(ID_MCJOBCOUNT()) > 0 && activity == 0 && state == 1) {
        closingToHome = true;
        manager->closeScreensToScreen(this, QVariantMap());
        closingToHome = false;
        openWorkflow(QStringLiteral("ScannerWorkflowMC"), false);
    }

    if (configurationChanged && activity == 0) {
        // The value 4 keeps the two steps above from opening a workflow, and this one from
        // announcing a second synchronisation, until timerEvent resets it.
        activity = 4;
        syncMessage = MessageScreen::open(tr("Synchronisation. Bitte warten..."), 6, QString());
        // The load is left to a timer so that the event loop runs in between and can paint the
        // message before the synchronous work begins.
        startTimer(100);
    }
}

void ScannerStartScreen::timerEvent(QTimerEvent *event)
{
    // Qt timers repeat until killed, and this one is meant to fire once.
    killTimer(event->timerId());
    if (!syncMessage)
        return;
    qDebug() << "Synchronizing configuration data with firmware";
    activity = 0;
    ScannerModeManager::getInstance()->load();
    if (AbstractConnector *dcp = globalDcp()) {
        for (const char *name : {"SmEnabled", "BeamDeflectorTimeout", "ActiveInterface"})
            dcp->updateProperty(QString::fromLatin1(name));
    }
    ScannerNetworkSettingsScreen::updateNetworkConfiguration();
    // Cleared before the message closes: the close leads back into checkState with activity 0, and
    // a flag still set would start the synchronisation again, over and over.
    configurationChanged = false;
    BaseScreen *message = syncMessage;
    syncMessage = nullptr;
    closeIfOpen(message);
}

// Runs for each screen that closes directly above home, messages included, not only for workflows.
// The scanner is released or the wait message opened first, then activity and the alarm permission
// are reset, and checkState comes last because it may open the next workflow at once.
void ScannerStartScreen::screenChildClosed(const QVariantMap &result)
{
    OperativeScreen::screenChildClosed(result);
    const int state = intValue(ID_STATE());
    if (isCapturing(state)) {
        if (!waitMessage)
            waitMessage = MessageScreen::open(tr("Bitte warten..."), 6, QString());
    } else {
        disconnectScanner();
    }
    activity = 0;
    alarmScreenAllowed = true;
    // A result that asks for the service menu skips the alarm check, so the alarm screen does not
    // come up again ahead of that menu.
    if (!result.value(QStringLiteral("openServiceMenu")).toBool())
        checkAlarmScreen();
    if (result.value(QStringLiteral("screenname")).toString() == QLatin1String(kServiceMenu)) {
        qDebug() << "returning from ScannerWorkflowServiceMenu, resetting Userlevel";
        GenericValueRecord level = db()->find(QStringLiteral("gui/user_level"));
        level.setValue(QStringLiteral("0"));
        db()->update(level);
    }
    if (!closingToHome)
        checkState();
}

// Shows the alarm screen for an error state on each call, but goes through the alarm list only
// after alarmsChanged was set. An unconfirmed alarm therefore brings the screen up once, and later
// calls at state 1 leave it alone until another alarm is added.
void ScannerStartScreen::checkAlarmScreen()
{
    // Returns before alarmsChanged is cleared, so an alarm that arrives during the cleaning or
    // service menu is still looked at when the menu closes.
    if (!alarmScreenAllowed)
        return;
    bool found = false;
    if (alarmsChanged) {
        AlarmManager *alarms = AlarmManager::getInstance();
        for (unsigned i = 0; i < alarms->size(); ++i) {
            IAlarmElement *alarm = alarms->at(i);
            if (!alarm) {
                printCritical("orvalo2/ScannerStartScreen", __LINE__, "ae", "no alarm at %u", i);
                continue;
            }
            if (alarm->getImportance() == 3 || alarm->getImportance() == 4) {
                found = !alarm->isConfirmed();
                // The first unconfirmed alarm ends the search; a confirmed one sets found to false
                // and the loop goes on.
                if (found)
                    break;
            }
        }
    }
    alarmsChanged = false;
    if (isErrorState(intValue(ID_STATE())) || found)
        BaseApplication::showAlarmScreen();
}
