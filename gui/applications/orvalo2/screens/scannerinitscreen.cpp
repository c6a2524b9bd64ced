/*
 * Starts the application as a chain of numbered steps: property files, controller link, command
 * layer, HTTP monitor, wait for the firmware, loading of the managers, two possible questions to
 * the user and the start screen. Each step ends in a signal, a connector's initDone or the
 * screen's own initDoneInternal, which leads to nextStep; that picks the successor and has runStep
 * carry it out. From step 4 on, propertyChanged also follows the property database and keeps the
 * clock, language, standby settings, wireless state and status bars in line with it. The database
 * is the state that nearly all of this shares.
 */
#include "scannerinitscreen.h"

#include <cmath>
#include <ctime>

#include <QByteArray>
#include <QDateTime>
#include <QPixmap>
#include <QDebug>
#include <QTimerEvent>

#include "abstractconnector.h"
#include "baseapplication.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "demovrocommand.h"
#include "fileconnector.h"
#include "ini2.h"
#include "languagemanager.h"
#include "networkconnector.h"
#include "propertydatabase.h"
#include "scannerfwalarmmanager.h"
#include "scannermodemanager.h"
#include "scannernetworksettingsscreen.h"
#include "scannerobjectselectionmanager.h"
#include "scannerworkflowmanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "statusbar.h"
#include "wlanantenna.h"
#include "wlandevice.h"
#include "zqtools.h"

REGISTER_SCREEN(ScannerInitScreen)

namespace {

const QString MessageScreenName = QStringLiteral("MessageScreen");
const QString ActionFwUpdateReset = QStringLiteral("MsgFwUpdateReset");
const QString ActionDemoMode = QStringLiteral("QuestionDemoMode");
const QString ActionRestart = QStringLiteral("MsgRestartDevice");
const QString ControllerMessageFile = QStringLiteral("/opt/message");

// Device type of DeviceConfig's System/DeviceType.
constexpr long DeviceTypeTarsel = 21;
constexpr long DeviceTypePemo = 32;
constexpr long DeviceTypeMissing = -1;
const QString NdtItemNumber = QStringLiteral("4871-000-93");

// Serves two purposes: the interval at which step 4 looks at the firmware state again and again,
// and the single short delay of waitForStepTimer.
constexpr int StepTimerMs = 100;

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

QString value(const char *key)
{
    return db()->find(QString::fromLatin1(key)).value;
}

// Text that is no decimal number reads as 0, so an empty config/allow_demomode leaves the demo
// fallback off.
int integer(const char *key)
{
    return value(key).toInt(nullptr, 10);
}

// Writes a text into an existing key (a missing key is only logged by the
// database, a fixed one keeps its value).
void store(const QString &key, const QString &text)
{
    db()->update(db()->find(key), text);
}

// Empty parts are skipped so that a doubled space in the device id does not shift the fields
// counted from the end.
QStringList deviceIdFields(const QString &deviceId)
{
    return deviceId.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Counts from 1 at the last field. With four fields, 1 gives index 3 and 2 gives index 2; asking
// for a field beyond the first gives an empty string and no out-of-range access.
QString fieldFromEnd(const QStringList &fields, int fromEnd)
{
    const qsizetype index = fields.size() - fromEnd;
    return index >= 0 ? fields.at(index) : QString();
}

} // namespace

// The antenna widget stays hidden: it holds the last quality value and supplies the pixmap that
// updateStatusBarText puts into the status bars of other screens.
ScannerInitScreen::ScannerInitScreen(QWidget *parent) : BaseInitScreen(parent)
{
    fwAlarmManager = new ScannerFwAlarmManager();
    wlanAntenna = new WlanAntenna(statusBar);
    wlanAntenna->hide();
    connect(&wlanTimer, &QTimer::timeout, this, &ScannerInitScreen::updateWlanState);
}

// Names that are not registered are skipped by dropConnector, so this also works after a start
// that stopped at an early step.
ScannerInitScreen::~ScannerInitScreen()
{
    for (const char *name : {"GlobalDcp", "Command", "HttpMonitor", "PropConnector"})
        dropConnector(QString::fromLatin1(name));
    delete fwAlarmManager;
}

// Keeps all but the last two fields: "Alpha Two 4711 0815" gives "Alpha Two". An id of fewer than
// three fields gives an empty name.
QString ScannerInitScreen::deviceName(const QString &deviceId)
{
    return deviceId.section(QLatin1Char(' '), 0, -3, QString::SectionSkipEmpty);
}

void ScannerInitScreen::dropConnector(const QString &name)
{
    AbstractConnector *connector = AbstractConnector::instance(name);
    if (!connector)
        return;
    // Taken out of the registry before it is deleted, so that a lookup by name cannot return a
    // dead object. The name is then free for a replacement, as the demo steps need it.
    AbstractConnector::removeConnector(name);
    delete connector;
}

void ScannerInitScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    qDebug() << "Orvalo initializing ...";
    setAltBorderList({0, 25, 50, 75, 100});
    nextStep(true);
}

void ScannerInitScreen::screenDeinit()
{
    qDebug() << "Orvalo exiting ...";
}

// The order matters: the pending pointer, the signal connection and the registration all stand
// before start(), so a connector that reports its result from within start() is still heard and
// can be found by name.
void ScannerInitScreen::startConnector(AbstractConnector *connector, const QString &name, const QString &connection)
{
    pendingConnector = connector;
    connect(connector, &AbstractConnector::initDone, this, &ScannerInitScreen::nextStep);
    connector->connectionString = connection;
    AbstractConnector::appendConnector(name, connector);
    connector->start();
}

// Ends a step that has nothing to wait for by way of the event loop instead of a direct call to
// nextStep. The step must have connected initDoneInternal before the timer fires.
void ScannerInitScreen::waitForStepTimer()
{
    messageTimerId = startTimer(StepTimerMs);
}

// Closes the step that just reported and chooses the next one. The normal path runs from 0 to 8.
// If demo mode is allowed, a failed step 1 goes to 11, 12 and back to 3, and a failed step 2 goes
// to 12 and then 3. The first call comes from screenInit, before any step has run.
void ScannerInitScreen::nextStep(bool lastStepSucceeded)
{
    // The finished step's signal is cut off first, so a second report from the same source cannot
    // advance the chain again. A connector step is told from an internal one by the pending
    // pointer, which must be cleared here for the next internal step.
    if (pendingConnector) {
        disconnect(pendingConnector, &AbstractConnector::initDone, this, &ScannerInitScreen::nextStep);
        pendingConnector = nullptr;
    } else {
        disconnect(this, &ScannerInitScreen::initDoneInternal, this, &ScannerInitScreen::nextStep);
    }

    const bool allowDemo = integer("config/allow_demomode") > 0;
    // -2 stands for "no successor", since -1 is already the step before the first.
    int next = -2;
    if (lastStepSucceeded) {
        switch (step) {
        case -1:
            next = 0;
            break;
        case 0:
            next = 1;
            break;
        case 1:
            next = 2;
            break;
        case 2:
            next = 3;
            break;
        case 3:
            next = 4;
            break;
        case 4:
            next = 5;
            break;
        case 5:
            next = 6;
            break;
        case 6:
            next = 7;
            break;
        case 7:
            next = 8;
            break;
        case 11:
            next = 12;
            break;
        case 12:
            next = 3;
            break;
        default:
            break;
        }
    }
    // A failure of step 3 does not stop the start: the chain goes on with 4, without the monitor.
    // A step with no entry here, such as 0 or the demo steps 11 and 12, ends the start in
    // finalInit(false).
    if (next == -2) {
        qWarning().noquote() << QStringLiteral("ScannerInitScreen::nextStep(bool) init of step #%1 failed.").arg(step);
        if (step == 1 && allowDemo)
            next = 11;
        else if (step == 2 && allowDemo)
            next = 12;
        else if (step == 3)
            next = 4;
        else if (step == 4)
            next = 5;
    }
    if (next == -2) {
        finalInit(false);
        return;
    }
    // Stored before the step runs, because a step may report back while runStep is still active,
    // and nextStep would then judge the result by the old number.
    step = next;
    qDebug() << "*******************";
    qDebug().noquote() << "init step" << step;
    qDebug() << "*******************";
    runStep();
}

// A step has to arrange for its own end, by a started connector, a timer or a message screen whose
// closing is reported; otherwise the chain stands still. Step 8 is the exception, as it finishes
// the start.
void ScannerInitScreen::runStep()
{
    switch (step) {
    case 0: {
        QString propIni = QStringLiteral("prop.ini");
        QString propUser = QStringLiteral("prop_user.ini");
        const GenericValueRecord ini = db()->find(QStringLiteral("config/propini"));
        if (ini.id == -1)
            qDebug() << "ScannerInitScreen::nextStep(): Key config/propini doesn't exist. Using default value.";
        else
            propIni = ini.value;
        const GenericValueRecord user = db()->find(QStringLiteral("config/propini_user"));
        if (user.id == -1)
            qDebug() << "ScannerInitScreen::nextStep(): Key config/propini_user doesn't exist. Using default value.";
        else
            propUser = user.value;
        setProgress(0);
        // Both file names travel in one connection string, separated by a comma: with the defaults
        // it is "prop.ini,prop_user.ini".
        startConnector(new FileConnector(nullptr, true), QStringLiteral("PropConnector"),
                       propIni + QLatin1Char(',') + propUser);
        break;
    }
    case 1:
        setProgress(25);
        startConnector(new DcpConnector(nullptr), QStringLiteral("GlobalDcp"), value("config/firmware_url"));
        break;
    case 2:
        setProgress(50);
        setHeadLine(deviceName(value("DeviceId")));
        // The connection string is not an address here but the registered name of the connector
        // from step 1, or of the one that step 11 put in its place.
        startConnector(new DcpVroCommand(), QStringLiteral("Command"), QStringLiteral("GlobalDcp"));
        break;
    case 3: {
        // The page's port: config/httpmonitor_port when set, else the
        // page's own 8080.
        const GenericValueRecord port = db()->find(QStringLiteral("config/httpmonitor_port"));
        auto *monitor = new NetworkConnector();
        const QString where = QLatin1Char(':') + (port.id >= 0 && !port.value.trimmed().isEmpty()
                                                      ? port.value.trimmed()
                                                      : QString::number(monitor->listenPort));
        startConnector(monitor, QStringLiteral("HttpMonitor"), where);
        updateStandbyOnMinute();
        registerPolling();
        break;
    }
    case 4:
        setProgress(75);
        // The timer repeats until timerEvent finds a state it accepts; there is no time limit. The
        // watches connected below are therefore already active during the wait.
        firmwareTimerId = startTimer(StepTimerMs);
        connect(this, &ScannerInitScreen::initDoneInternal, this, &ScannerInitScreen::nextStep, Qt::UniqueConnection);
        connect(db(), &PropertyDatabase::changed, this, &ScannerInitScreen::propertyChanged, Qt::UniqueConnection);
        // Step 3 set the standby's settings before the watch ran: their way
        // back to the controller once (150 s settle as 3 minutes, 180 s).
        if (!value("BeamDeflectorTimeout").isEmpty())
            updateBeamDeflectorTimeout();
        fwAlarmManager->setDatabaseId(db()->id(QStringLiteral("ActiveAlarms")));
        break;
    case 5: {
        ScreenManager *screens = ScreenManager::getInstance();
        connect(screens, &ScreenManager::activeScreenChanged, this, &ScannerInitScreen::screenChanged,
                Qt::UniqueConnection);
        connect(screens, &ScreenManager::topMostScreenChanged, this, &ScannerInitScreen::screenChanged,
                Qt::UniqueConnection);
        // The order from here to loadWorkflows carries data: initStaticVariables stores the item
        // number that initDeviceVariant reads, and initDeviceVariant may change
        // gui/ObjectSelection and the workflow names before the managers further down load them.
        initStaticVariables();
        initDeviceVariant();
        checkForFirmwareUpdateChanges();
        ScannerModeManager::getInstance()->loadMetaData();
        ScannerModeManager::getInstance()->load();
        WlanDevice::getInstance()->init(value("wlan/wpa_supplicant").toUtf8().constData());
        ScannerNetworkSettingsScreen::updateNetworkConfiguration();
        // Called by hand to apply the interface setting as it stands, without waiting for a change
        // of the key. It comes after WlanDevice::init because it switches that device on or off.
        propertyChanged(db()->id(QStringLiteral("network/interface")));
        ScannerObjectSelectionManager::getInstance()->loadObjects(value("gui/ObjectSelection"));
        ScannerWorkflowManager::getInstance()->loadWorkflows();
        connect(this, &ScannerInitScreen::initDoneInternal, this, &ScannerInitScreen::nextStep, Qt::UniqueConnection);
        waitForStepTimer();
        break;
    }
    case 6:
        connect(this, &ScannerInitScreen::initDoneInternal, this, &ScannerInitScreen::nextStep, Qt::UniqueConnection);
        showControllerMessage();
        break;
    case 7:
        connect(this, &ScannerInitScreen::initDoneInternal, this, &ScannerInitScreen::nextStep, Qt::UniqueConnection);
        askFairMode();
        break;
    case 8:
        openScreen(QStringLiteral("ScannerStartScreen"), {{QStringLiteral("screenmarkers"), QStringLiteral("home")}});
        finalInit(true);
        break;
    case 11: {
        // The failed controller link gives way to a file under the same name, so that code looking
        // up "GlobalDcp" works unchanged in demo mode.
        dropConnector(QStringLiteral("GlobalDcp"));
        const GenericValueRecord demo = db()->find(QStringLiteral("config/demoini"));
        if (demo.id == -1)
            qCritical()
                << "ScannerInitScreen::nextStep(): Key config/demoini doesn't exist. Fallback for DcpConnector failed!";
        startConnector(new FileConnector(nullptr, false), QStringLiteral("GlobalDcp"), demo.value);
        break;
    }
    case 12:
        setHeadLine(deviceName(value("DeviceId")));
        // After a failed step 2 the old command connector is still registered and must go first.
        // Coming from step 11 there is none, and the call does nothing.
        dropConnector(QStringLiteral("Command"));
        setProgress(80);
        startConnector(new DemoVroCommand(), QStringLiteral("Command"), QString());
        break;
    default:
        break;
    }
}

// Runs in step 3, when "GlobalDcp" is either the controller link or its demo replacement. Keys
// that a controller may lack are registered only if the database knows them, and the language only
// if the interface is set to follow the controller at that moment.
void ScannerInitScreen::registerPolling()
{
    AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp"));
    if (!dcp) {
        qCritical() << "Connector "
                    << "GlobalDcp"
                    << " does not exist. No property is polled.";
        return;
    }
    for (const char *name : {"UserId", "AppId", "SystemState", "Erasor", "SlotFoilIn"})
        dcp->registerProperty(QString::fromLatin1(name), Poll1s);
    dcp->registerProperty(QStringLiteral("StoragePath"), Poll5s);
    for (const char *name : {"ActiveAlarms", "SlotLeds"})
        if (db()->id(QString::fromLatin1(name)) >= 0)
            dcp->registerProperty(QString::fromLatin1(name), Poll1s);
    if (integer("variables/LocaleFromFirmware") != 0)
        dcp->registerProperty(QStringLiteral("Language"), Poll1s);
}

void ScannerInitScreen::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == firmwareTimerId) {
        const int state = integer("SystemState");
        // States above 99 end the wait too. They include the range of 100 to 200 that the alarm
        // screen treats as errors, so a controller in an error state does not block the start.
        if (state == 1 || state == 2 || state == 4 || state == 6 || state > 99) {
            qDebug() << "firmwareConnectedTimer";
            killTimer(firmwareTimerId);
            firmwareTimerId = -1;
            emit initDoneInternal(true);
        }
    } else if (id == messageTimerId) {
        qDebug() << "checkMessagesTimer";
        killTimer(messageTimerId);
        // The id is reset before the signal goes out. The signal runs nextStep at once, and the
        // next step may start this timer again: from step 5 the chain reaches
        // showControllerMessage, which can store a new id that a later reset would wipe out.
        messageTimerId = -1;
        emit initDoneInternal(true);
    }
}

// Shows a message that the controller left behind, once. The file is overwritten with an empty
// buffer before the text is looked at, so an unknown message is used up as well. If a message is
// shown, the step ends when it is closed, in screenChildClosed; in the other cases it ends by the
// timer.
void ScannerInitScreen::showControllerMessage()
{
    QByteArray buffer;
    Scanner()->getFileToBuffer(buffer, ControllerMessageFile);
    if (buffer.isEmpty()) {
        qDebug() << "No out of firmware message found";
        waitForStepTimer();
        return;
    }
    // Reads up to the first zero byte or the end of the buffer, whichever comes first. The text is
    // a copy, which is why the buffer can be cleared and reused for the write below.
    const QString text = QString::fromLatin1(buffer.constData(), qstrnlen(buffer.constData(), size_t(buffer.size())));
    buffer.clear();
    Scanner()->setFileFromBuffer(buffer, ControllerMessageFile);

    QString key;
    // Only the beginning is compared, without regard to case, so text after the keyword does no
    // harm.
    if (text.startsWith(QLatin1String("FactoryReset"), Qt::CaseInsensitive))
        key = QStringLiteral("TXT_FACTORYRESET_PERFORMED");
    else if (text.startsWith(QLatin1String("FirmwareUpdateSuccess"), Qt::CaseInsensitive))
        key = QStringLiteral("TXT_FWUPDATE_DONE");
    if (key.isEmpty()) {
        qDebug().noquote() << "Found unknown firmware message: \"" + text + "\"";
        waitForStepTimer();
        return;
    }
    openScreen(MessageScreenName, {{QStringLiteral("text"), LanguageManager::getInstance()->translateCommon(key)},
                                   {QStringLiteral("importance"), 6},
                                   {QStringLiteral("action"), ActionFwUpdateReset},
                                   {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}});
}

void ScannerInitScreen::askFairMode()
{
    // Only the exact text "1" counts as active; any other value goes straight on to the next step.
    if (value("DemoMode") != QLatin1String("1")) {
        qDebug() << "Fair mode is disabled";
        waitForStepTimer();
        return;
    }
    qDebug() << "Fair mode is active";
    openScreen(MessageScreenName,
               {{QStringLiteral("text"),
                 tr("Fair mode is active. No image acquisition is possible. Do you want to disable the fair mode?")},
                {QStringLiteral("importance"), 6},
                {QStringLiteral("action"), ActionDemoMode},
                {QStringLiteral("buttons"), QStringLiteral("ButtonYes,ButtonNo")}});
}

// Resumes the chain when a message of step 6 or 7 closes. "No" to the fair mode question goes on
// at once. Any other answer turns the mode off and opens a second message, whose action differs,
// so that closing it reaches the last line and the start goes on.
void ScannerInitScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() != MessageScreenName)
        return;
    if (result.value(QStringLiteral("action")).toString() == ActionDemoMode) {
        qDebug() << "returning from MessageScreen, DemoMode is active";
        if (result.value(QStringLiteral("button")).toString() == QLatin1String("ButtonNo")) {
            emit initDoneInternal(true);
            return;
        }
        qDebug() << "disabling DemoMode. Device must be restarted.";
        GenericValueRecord demo = db()->find(QStringLiteral("DemoMode"));
        // A fixed record keeps its value; it is still handed to the database unchanged.
        if (demo.modifier != ZQUi::Fixed)
            demo.value = QStringLiteral("0");
        db()->update(demo);
        openScreen(MessageScreenName,
                   {{QStringLiteral("text"), tr("Fair mode is disabled. Please restart the device.")},
                    {QStringLiteral("importance"), 6},
                    {QStringLiteral("action"), ActionRestart}});
        return;
    }
    emit initDoneInternal(true);
}

// Device identity and variant.

void ScannerInitScreen::initStaticVariables()
{
    // The id is read from its end, as the name in front may itself contain spaces: "Alpha Two 4711
    // 0815" gives serial "0815", item "4711" and name "Alpha Two". The results go into the Device
    // keys, where later code finds them.
    const QString deviceId = value("DeviceId");
    qDebug().noquote() << "DeviceId: \"" + deviceId + "\"";
    const QStringList fields = deviceIdFields(deviceId);
    const QString serial = fieldFromEnd(fields, 1);
    qDebug().noquote() << "Section -1 SerNo: " << serial;
    store(QStringLiteral("Device/Serialnumber"), serial);
    const QString item = fieldFromEnd(fields, 2);
    qDebug().noquote() << "Section -2 ItemNo: " << item;
    store(QStringLiteral("Device/Itemnumber"), item);
    const QString name = deviceName(deviceId);
    qDebug().noquote() << "Section -3 Name: " << name;
    store(QStringLiteral("Device/Name"), name);
    const QString firmware = value("Version");
    qDebug().noquote() << "FW-Version: " << firmware;
    store(QStringLiteral("Device/VersionFw"), firmware);
    // The controller learns the user interface's version.
    qDebug().noquote() << "GUI-Version: " << BaseApplication::Version;
    store(QStringLiteral("GuiVersion"), QString::fromLatin1(BaseApplication::Version));
}

void ScannerInitScreen::initDeviceVariant()
{
    const GenericValueRecord config = db()->find(QStringLiteral("DeviceConfig"));
    if (config.id < 0)
        qDebug() << "could not find db-entry DeviceConfig";
    // A named variable, so that the bytes behind constData() live as long as the ini object that
    // was given the pointer.
    const QByteArray text = config.value.toLatin1();
    ini2 ini(text.constData(), int(text.size()));
    long deviceType = DeviceTypeMissing;
    const int found = ini.get("System", "DeviceType", &deviceType, DeviceTypeMissing);
    qDebug() << "get System.DeviceType returns " << found;
    // The menus offer the rows of this model only (their "model").
    store(QStringLiteral("Device/Model"), deviceType == DeviceTypeTarsel ? QStringLiteral("Tarsel")
                                          : deviceType == DeviceTypePemo ? QStringLiteral("Pemo")
                                                                         : QString());
    if (deviceType == DeviceTypeTarsel)
        qDebug() << "remote device is from type TARSEL";
    else if (deviceType == DeviceTypePemo)
        qDebug() << "remote device is from type PEMO";
    else if (deviceType == DeviceTypeMissing)
        qDebug() << "could not find entry System.DeviceType";
    else
        qDebug() << "remote device is from unknown type " << deviceType;
    const QString itemNumber = value("Device/Itemnumber");
    qDebug().noquote() << "remote device itemnumber \"" + itemNumber + "\"";

    if (deviceType == DeviceTypeTarsel) {
        long kanvoView = 0;
        ini.get("System", "KanvoView", &kanvoView, 0L);
        // Both outcomes of this branch return, so the Japanese settings at the end are reached
        // only by other device types.
        if (kanvoView < 1) {
            if (itemNumber.startsWith(NdtItemNumber)) {
                qDebug() << "device is a HD ZT58+ NDT - enabling object selection for LaserFocus.";
                store(QStringLiteral("gui/ObjectSelection"), QStringLiteral("Ndt"));
            }
            return;
        }
        qDebug() << "remote device is a KANVO only device";
        for (const char *key : {"ObjectEnable/Intra", "ObjectEnable/IntraChild", "ObjectEnable/Others"})
            store(QString::fromLatin1(key), QStringLiteral("-1"));
        const QStringList keys = db()->allKeys(QStringLiteral("Workflows"));
        for (const QString &key : keys) {
            // Accepts only "Workflows/Name_" followed by a number: "Workflows/Name_3" splits into
            // "Workflows/Name" and 3 and passes, while "Workflows/Name_x" is skipped. A matching
            // entry is kept and only its value is emptied.
            const qsizetype underscore = key.lastIndexOf(QLatin1Char('_'));
            if (underscore < 0)
                continue;
            bool number = false;
            key.mid(underscore + 1).toInt(&number, 10);
            if (!number || key.left(underscore) != QLatin1String("Workflows/Name"))
                continue;
            if (db()->find(key).value == QLatin1String("ScannerWorkflowScanQuickIntra"))
                store(key, QString());
        }
        return;
    }

    // Only the language part counts, so "ja_JP" matches.
    if (LanguageManager::getInstance()->locale().name().left(2) == QLatin1String("ja")) {
        qDebug() << "device is configured for japanese language";
        for (const char *key : {"JobDescription/PatientFirstNameEnabled", "JobDescription/XRayStationEnabled",
                                "JobDescription/XRaySettingsEnabled", "variables/DoseInquiryOnImageDelete"})
            store(QString::fromLatin1(key), QStringLiteral("0"));
    }
}

// Moves the old address keys to the numbered lines. The presence of Marketeer/Name decides whether
// there is anything to do, so a start without that key leaves at once.
void ScannerInitScreen::checkForFirmwareUpdateChanges()
{
    if (db()->find(QStringLiteral("Marketeer/Name")).id < 0)
        return;
    AbstractConnector *props = AbstractConnector::instance(QStringLiteral("PropConnector"));
    if (!props) {
        qCritical().noquote() << QStringLiteral("Connector ") + QStringLiteral("PropConnector") +
                                     QStringLiteral(
                                         " does not exist. Cannot remove obsolete entries. Nothing is done.");
        return;
    }
    qDebug() << "void ScannerInitScreen::checkForFirmwareUpdateChanges()"
             << " Updating marketeer information.";
    static const char *const Moves[][2] = {{"Marketeer/Name", "Marketeer/Line_1"},
                                           {"Marketeer/Street", "Marketeer/Line_2"},
                                           {"Marketeer/City", "Marketeer/Line_3"},
                                           {"Marketeer/Code", "Marketeer/Line_4"},
                                           {"Marketeer/Tel", "Marketeer/Line_5"}};
    for (const auto &move : Moves) {
        const GenericValueRecord old = db()->find(QString::fromLatin1(move[0]));
        if (old.id < 0)
            continue;
        const QString target = QString::fromLatin1(move[1]);
        // An empty old value is not copied, since it would overwrite a line that may already be
        // filled.
        if (!old.value.isEmpty())
            store(target, old.value);
        // The old key goes only when nothing of it is lost: it was empty, or
        // its value now stands in the new key (which a missing or fixed new
        // key would not hold).
        if (old.value.isEmpty() || db()->find(target).value == old.value) {
            props->destroyProperty(old.id);
        } else {
            qWarning().noquote() << "checkForFirmwareUpdateChanges(): " + QString::fromLatin1(move[0]) +
                                        " kept: its value could not be moved to " + target;
        }
    }
}

// The standing watches.

namespace {

// Ids looked up once, on first use; a key missing then stays -1.
int watchedId(const char *key)
{
    return db()->id(QString::fromLatin1(key));
}

int ID_SDCARD_INSERTED()
{
    static const int id = watchedId("StoragePath");
    return id;
}

QSize WLAN_ICON_SIZE()
{
    static const QSize size = (*ScreenGeometryManager::getInstance())(QSize(12, 12));
    return size;
}

// Gives null if no connector is registered under the name or if it is of another type, so callers
// have to test the result.
DcpVroCommand *commandLayer()
{
    return qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
}

// Accepts a null screen, which lets the caller pass on the active and topmost screens without
// testing them.
StatusBar *statusBarOf(BaseScreen *screen)
{
    return screen ? screen->findChild<StatusBar *>(QStringLiteral("statusBar")) : nullptr;
}

} // namespace

// Sends a changed key to the code that follows it. The ids are looked up on the first call and
// kept, which is why the database watch is connected only in step 4, after the connectors have
// started.
void ScannerInitScreen::propertyChanged(int id)
{
    qDebug() << "ScannerInitScreen::propertyChanged"
             << "Id=" << id;
    static const int setDateTime = watchedId("variables/SetDateTime");
    static const int activeInterface = watchedId("ActiveInterface");
    static const int systemState = watchedId("SystemState");
    static const int userId = watchedId("UserId");
    static const int language = watchedId("Language");
    static const int locale = watchedId("UI/locale");
    static const int slotLeds = watchedId("SlotLeds");
    static const int standbyOn = watchedId("ScannerParameter/StandbyOn");
    static const int standbyMinute = watchedId("ScannerParameter/StandbyMinute");
    static const int beamDeflectorTimeout = watchedId("BeamDeflectorTimeout");
    static const int networkInterface = watchedId("network/interface");
    // A missing key is held as -1, and a caller may pass -1 for a missing key too. Without this
    // test the two would match and run a branch for a key that does not exist.
    if (id < 0)
        return;
    if (id == setDateTime) {
        sendDateTime(id);
    } else if (id == activeInterface || id == systemState || id == userId) {
        updateStatusBarText();
    } else if (id == language) {
        followControllerLanguage();
    } else if (id == locale) {
        store(QStringLiteral("variables/LocaleFromFirmware"), QStringLiteral("0"));
    } else if (id == slotLeds) {
        qDebug().noquote() << "SlotLeds: \"" + db()->find(id).value + "\"";
    } else if (id == standbyOn || id == standbyMinute) {
        // Standby settings and controller timeout are each derived from the other. They settle
        // because whole minutes survive the round trip: 3 minutes become 180 s, and 180 s become 3
        // minutes again.
        updateBeamDeflectorTimeout();
    } else if (id == beamDeflectorTimeout) {
        updateStandbyOnMinute();
    } else if (id == networkInterface) {
        WlanDevice::getInstance()->setEnabled(db()->find(id).value == QLatin1String("wlan0"));
        updateWlanState();
    } else if (id == ID_SDCARD_INSERTED()) {
        updateStatusBarText();
    }
}

void ScannerInitScreen::sendDateTime(int id)
{
    GenericValueRecord record = db()->find(id);
    // Clearing the key at the end of this method is itself a change and can lead back here; the
    // empty value ends it.
    if (record.value.isEmpty())
        return;
    const QDateTime when = QDateTime::fromString(record.value, record.format);
    if (!when.isValid()) {
        // Sending it would set the controller's clock to garbage.
        qWarning().noquote() << "ScannerInitScreen: the date and time" << record.value << "does not read as"
                             << record.format << "- not sent";
    } else {
        struct tm t = {};
        // struct tm counts years from 1900 and months and days of the year from 0, so 2024 becomes
        // 124 and 1 January becomes day 0. Qt numbers Sunday as 7, which the remainder turns into
        // the 0 that tm_wday expects.
        t.tm_year = when.date().year() - 1900;
        t.tm_mon = when.date().month() - 1;
        t.tm_mday = when.date().day();
        t.tm_hour = when.time().hour();
        t.tm_min = when.time().minute();
        t.tm_sec = when.time().second();
        t.tm_wday = when.date().dayOfWeek() % 7;
        t.tm_yday = when.date().dayOfYear() - 1;
        t.tm_isdst = 0;
        // An RFC 1123 date in its fixed form with "GMT" has 29 characters; the thirtieth place is
        // for the terminating zero.
        char text[30];
        format_rfc1123_time(text, &t);
        if (DcpVroCommand *command = commandLayer())
            command->setSystemDate(QString::fromLatin1(text));
    }
    // Emptied, so that the same date entered again is a change.
    record.setValue(QString());
    db()->update(record);
}

// Takes over the controller's language if the interface is set to follow it. An exact match among
// the offered languages wins; otherwise the first one with the same language code is taken, so
// "de_AT" finds "de_DE". With no match the present language stays.
void ScannerInitScreen::followControllerLanguage()
{
    if (integer("variables/LocaleFromFirmware") == 0)
        return;
    const QString language = value("Language");
    if (language.isEmpty())
        return;
    QStringList offered;
    for (const QString &key : db()->allKeys(QStringLiteral("languages")))
        offered << db()->find(key).value;
    QString chosen;
    if (offered.contains(language)) {
        chosen = language;
    } else {
        const QString code = language.section(QLatin1Char('_'), 0, 0);
        for (const QString &name : offered)
            if (name.section(QLatin1Char('_'), 0, 0) == code) {
                chosen = name;
                break;
            }
    }
    if (!chosen.isEmpty())
        store(QStringLiteral("UI/locale"), chosen);
}

// Each screen is searched for a status bar of its own, so one that has just come to the front must
// be filled with the current state. The argument is not needed, because updateStatusBarText asks
// the manager for both screens itself.
void ScannerInitScreen::screenChanged(BaseScreen *activeScreen)
{
    Q_UNUSED(activeScreen)
    updateStatusBarText();
}

void ScannerInitScreen::updateStandbyOnMinute()
{
    // A negative timeout means standby off and leaves the stored minutes alone, so they are still
    // there when it is switched on again.
    const int seconds = integer("BeamDeflectorTimeout");
    if (seconds < 0) {
        store(QStringLiteral("ScannerParameter/StandbyOn"), QStringLiteral("0"));
        return;
    }
    store(QStringLiteral("ScannerParameter/StandbyOn"), QStringLiteral("1"));
    // Halves round up.
    const int minutes = int(std::floor(float(seconds) / 60.0f + 0.5f));
    store(QStringLiteral("ScannerParameter/StandbyMinute"), QString::number(minutes));
}

void ScannerInitScreen::updateBeamDeflectorTimeout()
{
    // Only what the settings hold goes to the controller: a missing or
    // unreadable key would switch its standby off (-1) or to 0 minutes.
    const auto number = [](const char *key, int &n) {
        const GenericValueRecord record = db()->find(QString::fromLatin1(key));
        bool ok = false;
        n = record.value.toInt(&ok, 10);
        if (record.id < 0 || !ok)
            qWarning() << "ScannerInitScreen:" << key << (record.id < 0 ? "is missing" : "is not a number")
                       << "- the standby is not sent";
        return record.id >= 0 && ok;
    };
    int on = 0;
    int minutes = 0;
    // The minutes are read only if standby is on, so an unreadable minute value does not keep it
    // from being switched off. On with 3 minutes sends 180, off sends -1.
    if (!number("ScannerParameter/StandbyOn", on) || (on != 0 && !number("ScannerParameter/StandbyMinute", minutes)))
        return;
    store(QStringLiteral("BeamDeflectorTimeout"), on != 0 ? QString::number(minutes * 60) : QStringLiteral("-1"));
}

void ScannerInitScreen::updateStatusBarText()
{
    DcpVroCommand *command = commandLayer();
    // While a remote client is connected its user id takes the place of the interface name.
    const QString text = command && command->hasRemoteConnection() ? value("UserId") : value("ActiveInterface");
    const bool noCard = db()->find(ID_SDCARD_INSERTED()).value.isEmpty();
    const QPixmap card(QStringLiteral("icons:CARD.PNG"));
    const QPixmap antenna = wlanAntenna->pixmap(WLAN_ICON_SIZE());
    const bool wlan = WlanDevice::getInstance()->enabled();
    ScreenManager *screens = ScreenManager::getInstance();
    // Both screens are served because a topmost screen can lie over the active one, and each may
    // have a bar. The card icon appears as an error only when the storage path is empty.
    for (BaseScreen *screen : {screens->getActiveScreen(), screens->getTopMostScreen()}) {
        StatusBar *bar = statusBarOf(screen);
        if (!bar)
            continue;
        bar->setText(QStringLiteral("INTERFACE"), text);
        bar->setIcon(QStringLiteral("WLAN"), wlan ? antenna : QPixmap(), StatusBar::INDICATOR_NONE);
        bar->setIcon(QStringLiteral("SDCARD"), noCard ? card : QPixmap(), StatusBar::INDICATOR_ERROR);
    }
}

// Runs when the network interface key changes and then on every timer tick. The timer is active
// only while the wireless device is enabled; a disabled device refreshes the bars, which removes
// the antenna, and stops the timer.
void ScannerInitScreen::updateWlanState()
{
    WlanDevice *device = WlanDevice::getInstance();
    if (!device->enabled()) {
        updateStatusBarText();
        qDebug() << "stopping Wlan timer";
        wlanTimer.stop();
        return;
    }
    int old = wlanAntenna->value();
    if (!wlanTimer.isActive()) {
        qDebug() << "starting Wlan timer";
        wlanTimer.start(10000);
        // When the watch starts, the old value is replaced by -2 so that the comparison below
        // differs and the bars are redrawn, even if the quality equals the one the antenna held
        // before.
        old = -2;
    }
    const int quality = device->getQuality();
    wlanAntenna->setValue(quality);
    qDebug() << "WlanQuality: old=" << old << "new=" << quality;
    if (quality != old)
        updateStatusBarText();
}
