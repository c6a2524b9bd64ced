#include "testscreens.h"

#include <functional>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <thread>

#include "alarmelement.h"
#include "alarmmanager.h"
#include "alarmscreen.h"
#include "datainputfield.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "fileconnector.h"
#include "icontextbutton.h"
#include "instrumentwidget.h"
#include "menubar.h"
#include "menuscreen.h"
#include "operatingtimeconfigscreen.h"
#include "operatingtimeowerviewer.h"
#include "progressdecorator.h"
#include "pieprogress.h"
#include "pieprogressfassade.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "screenmanager.h"
#include "scannerpath.h"
#include "scriptedtouch.h"
#include "scrolllist.h"
#include "wlandevice.h"
#include "wlansearchscreen.h"
#include "wpastandin.h"

REGISTER_SCREEN(TestInitScreen)
REGISTER_SCREEN(PieInitScreen)
REGISTER_SCREEN(TestAlarmScreen)

namespace {

// Reads the database at the moment of the call, so a property changed during the run is seen by
// the next caller. Callers take an empty text to mean that the option is not set.
QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

// A rectangle at x 10, y 20 that is 300 wide and 40 high becomes "10,20 300x40".
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget's rectangle in the main widget.
QString placeText(const QWidget *w)
{
    // pos() would count from the direct parent only. Mapping the widget's own origin up to the
    // window adds the offsets of the parents in between.
    return rectText(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
}

// Grabs the whole main widget, not just one screen. Without a folder in "test/grabs" it does
// nothing. A failed save shows only as "false" in the log and the run goes on; save() does not
// create a missing folder.
void saveScreen(const char *name)
{
    const QString folder = setting("test/grabs");
    if (folder.isEmpty())
        return;
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name);
    const bool saved = ScreenManager::getInstance()->mainWidget()->grab().save(file, "PNG");
    qDebug().noquote() << "saved" << file << saved;
}

// From a thread of its own, as a connector writes.
void updateFromThread(const QString &key, const QString &value)
{
    // The thread gets its own copies of key and value. The join below makes the call synchronous:
    // the write is over when the function returns. The calling thread stands still meanwhile, so
    // the update must not wait for it.
    std::thread writer([key, value] {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(key), value);
    });
    writer.join();
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

// Calls `then` once the condition holds (polled every 20 ms; gives up after
// 5 s, logging "walk: " and what did not happen).
void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> then,
              const char *missed = "the condition did not come true", int tries = 250)
{
    // Tested before the first wait, so `then` can run inside the caller's own call when the
    // condition already holds.
    if (condition()) {
        then();
        return;
    }
    // The default of 250 tries at 20 ms makes about 5 s; a caller that passes 1500 waits about 30
    // s. When they are used up, `then` is not called and the program ends with exit code 4.
    if (tries == 0) {
        qDebug() << "walk:" << missed;
        QCoreApplication::exit(4);
        return;
    }
    // The timer is tied to the context: if that object is destroyed, the waiting ends silently,
    // with neither `then` nor the message. `missed` is captured as a bare pointer, so it has to be
    // a text that outlives the wait, such as a literal.
    QTimer::singleShot(20, context, [context, condition, then, missed, tries] {
        whenTrue(context, condition, then, missed, tries - 1);
    });
}

// Calls `then` once the active screen is no longer `before`.
void whenActiveChanges(QObject *context, const BaseScreen *before, std::function<void()> then)
{
    // Only addresses are compared and `before` is not dereferenced, so that screen may already be
    // closed and deleted while this waits.
    whenTrue(
        context, [before] { return activeScreen() != before; }, then, "the active screen did not change");
}

// Registers "PropConnector" over prop.ini and prop_user.ini of the
// application folder, as the scanner's start screen does; `ready` follows
// once its keys are in the database. Stopping the connector at the end
// lets it write what is still queued.
void startPropConnector(QObject *context, const std::function<void(bool)> &ready)
{
    const QString name = QStringLiteral("PropConnector");
    auto *connector = new FileConnector(nullptr, true);
    connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    AbstractConnector::appendConnector(name, connector);
    // Tied to the application and not to `context`, because the screen that started the connector
    // may be gone by the end. The name leaves the registry while the connector still exists; only
    // then is it deleted.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [connector, name] {
        AbstractConnector::removeConnector(name);
        delete connector;
    });
    // Connected before start(), so that an early report cannot be missed. If the context is
    // destroyed first, `ready` is not called.
    QObject::connect(connector, &AbstractConnector::initDone, context, ready);
    connector->start();
}

// The stand-in supplicant of "test/wlan" "standin" (see the header).

// The topmost search screen of the stack (a message may stand above it).
WlanSearchScreen *searchScreen()
{
    const QList<BaseScreen *> &stack = ScreenManager::getInstance()->screens();
    // Runs from the end of the list, where the top of the stack is. The signed index matters: an
    // empty stack starts at -1 and the loop ends at once.
    for (qsizetype i = stack.size() - 1; i >= 0; --i)
        if (auto *search = qobject_cast<WlanSearchScreen *>(stack.at(i)))
            return search;
    return nullptr;
}

bool timerRunning(QObject *screen, const char *name)
{
    // A timer that does not exist counts as one that is not running.
    auto *timer = screen->findChild<QTimer *>(QString::fromLatin1(name));
    return timer && timer->isActive();
}

void fireTimer(QObject *screen, const char *name)
{
    // Emits the timer's signal by name, so the connected slots run now and the interval is not
    // waited for. The timer itself is neither stopped nor restarted by this. Callers ask
    // timerRunning first, which also makes sure that the timer exists.
    QMetaObject::invokeMethod(screen->findChild<QTimer *>(QString::fromLatin1(name)), "timeout");
}

// A scan runs until a "settle" step lets it end.
void scanRuns(WpaStandIn &supplicant)
{
    supplicant.setReplies("STATUS", {"wpa_state=SCANNING\n"});
}

// One step of "test/wlanstep": "settle ..." fires the search's timers
// until it shows its result, "tap <name>" taps the row of that network,
// "empty ..." lets the next scans find nothing.
void wlanStep(WpaStandIn &supplicant, const QString &step)
{
    // Everything after the first blank is the argument, so a network name may contain blanks: "tap
    // Guest Net" gives "tap" and "Guest Net".
    const QString command = step.section(QLatin1Char(' '), 0, 0);
    const QString argument = step.section(QLatin1Char(' '), 1);
    // Comes before the search for the screen because it needs none: an empty result can be
    // prepared before a search is opened.
    if (command == QLatin1String("empty")) {
        supplicant.setScanList({});
        return;
    }
    WlanSearchScreen *search = searchScreen();
    if (!search) {
        qDebug().noquote() << "TestInitScreen wlan step" << command << "without a search";
        return;
    }
    if (command == QLatin1String("settle")) {
        // Running at one more poll, then completed.
        supplicant.setReplies("STATUS", {"wpa_state=SCANNING\n", "wpa_state=COMPLETED\n"});
        int polls = 0;
        // Each firing stands for one poll. The loop ends when the screen has stopped its poll
        // timer, and after 20 rounds at the latest, so a screen that goes on polling cannot hang
        // the run.
        for (; polls < 20 && timerRunning(search, "pollTimer"); ++polls)
            fireTimer(search, "pollTimer");
        // Remembered before the timer is fired, since firing may stop it and the log line below
        // reports whether the screen had reached this stage.
        const bool settling = timerRunning(search, "settleTimer");
        if (settling)
            fireTimer(search, "settleTimer");
        scanRuns(supplicant);
        qDebug().noquote() << "TestInitScreen wlan settled after" << polls << "polls" << settling;
    } else if (command == QLatin1String("tap")) {
        auto *list = search->findChild<ScrollList *>();
        for (QAbstractButton *row : list ? list->buttons() : QList<QAbstractButton *>()) {
            // The first label found in the row is taken for the network's name, and it has to
            // match exactly, upper and lower case included.
            auto *name = row->findChild<QLabel *>();
            if (name && name->text() == argument) {
                // The function returns straight after the tap, because the tap can close the
                // search screen and with it the rows this loop is walking over.
                row->click();
                return;
            }
        }
        qDebug().noquote() << "TestInitScreen wlan no row" << argument;
    }
}

// Starts the stand-in on the client's socket inside SCANNER_ROOT and points
// the client at it; the commands it got are written to the file of
// "test/wlancommands" at the end.
void useStandInSupplicant(QObject *context)
{
    const char *socketPath = "/var/run/wpa_supplicant/wlan0";
    const std::string real = scannerPath(socketPath);
    QDir().mkpath(QFileInfo(QString::fromStdString(real)).path());
    WpaStandIn *supplicant = nullptr;
    try {
        // A failure here is logged and leaves the WLAN client untouched; the start then goes on
        // without a supplicant.
        supplicant = new WpaStandIn(real);
    } catch (const std::exception &e) {
        qDebug() << "TestInitScreen stand-in supplicant failed:" << e.what();
        return;
    }
    // The replies and the scan list are set before the client is opened below, since it may send
    // commands as soon as it is connected. A supplicant answers ADD_NETWORK with the id of the new
    // network, here 0.
    supplicant->setReply("ADD_NETWORK", "0\n");
    scanRuns(*supplicant);
    supplicant->setScanList(WpaStandIn::threeNetworks());
    WlanDevice *wlan = WlanDevice::getInstance();
    const bool opened = wlan->init(socketPath) == 0;
    wlan->setEnabled(true);
    qDebug() << "TestInitScreen stand-in supplicant" << opened;

    PropertyDatabase *db = PropertyDatabase::getInstance();
    QObject::connect(db, &PropertyDatabase::changed, context, [context, db, supplicant](int id) {
        if (id != db->id(QStringLiteral("test/wlanstep")))
            return;
        // Read now and captured by value, so the queued step keeps its text even if the property
        // changes again before the timer fires.
        const QString step = setting("test/wlanstep");
        // Out of the runner's step: a tap closes screens.
        QTimer::singleShot(0, context, [supplicant, step] { wlanStep(*supplicant, step); });
    });
    const QString record = setting("test/wlancommands");
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [supplicant, record] {
        WlanDevice::getInstance()->setEnabled(false);
        WlanDevice::getInstance()->close();
        if (!record.isEmpty()) {
            std::ofstream out(record.toStdString());
            for (const std::string &command : supplicant->commands())
                out << command << '\n';
        }
        delete supplicant;
    });
}

void logWeek(const char *step)
{
    auto *viewer = qobject_cast<OperatingTimeOwerViewer *>(ScreenManager::getInstance()->getActiveScreen());
    if (!viewer) {
        qDebug() << "week" << step << "no overview";
        return;
    }
    for (int day = 1; day <= 7; ++day) {
        const OperatingTime *record = viewer->record(day);
        QStringList intervals;
        // A null record gives no intervals, and times are paired only as far as both lists reach,
        // so an on-time without an off-time is left out. On 01:00 and off 20:00 become
        // "01:00-20:00".
        for (qsizetype i = 0; record && i < record->onTimes.size() && i < record->offTimes.size(); ++i)
            intervals << record->onTimes.at(i).toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                             record->offTimes.at(i).toString(QStringLiteral("HH:mm"));
        qDebug().noquote() << "week" << step << "day" << day << intervals.join(QLatin1Char(' '));
    }
}

void logActive(const char *step)
{
    BaseScreen *screen = activeScreen();
    qDebug().noquote() << "walk" << step << "class" << screen->metaObject()->className() << "name"
                       << screen->getScreenName() << "labels" << screen->getAllLabelTexts(5).join(QLatin1Char('|'))
                       << "buttons" << screen->getAllButtonTexts(9).join(QLatin1Char('|'));
}

// The real alarm screen's watch (see the header), from program start.
struct AlarmScreenWatch {
    // The object below is a static one, so this runs before main and the ScreenManager has to be
    // available by then. The connection names no receiver, so it lasts as long as the manager
    // does.
    AlarmScreenWatch()
    {
        QObject::connect(ScreenManager::getInstance(), &ScreenManager::topMostScreenChanged, [](BaseScreen *screen) {
            // The property is read at each signal and not in the constructor, which runs too early
            // to know the settings of the run.
            if (!qobject_cast<ActiveMessageScreen *>(screen) || !setting("test/walk").isEmpty())
                return;
            // One count for the whole run, whichever alarm screen is shown, so a second opening is
            // noticed even when it is a new object.
            static int opened = 0;
            ++opened;
            // One line: the texts that show, without the empty ones.
            QStringList labels = screen->getAllLabelTexts(9);
            // A null QString compares equal to an empty one, so this removes both.
            labels.removeAll(QString());
            qDebug().noquote() << "AlarmScreenWatch" << screen->getScreenName() << "opened" << opened << "class"
                               << screen->metaObject()->className() << "buttons"
                               << screen->getAllButtonTexts(9).join(QLatin1Char('|')) << "labels"
                               << labels.join(QLatin1Char('|')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // Both reactions wait for the event loop, so the manager can finish announcing the
            // screen before it is closed. The tap is tied to the screen and lapses if that is
            // gone; the exit is tied to nothing and comes in any case.
            if (opened == 1)
                QTimer::singleShot(0, screen, [screen] { screen->clickButton(QStringLiteral("ButtonOk"), 20); });
            else
                QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
        });
    }
} g_alarmScreenWatch;

} // namespace

PieInitScreen::PieInitScreen(QWidget *parent) : BaseInitScreen(parent) {}

void PieInitScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    // start() measures and grabs the screen, so it has to run after the caller of screenInit has
    // finished its work.
    QTimer::singleShot(0, this, &PieInitScreen::start);
}

void PieInitScreen::start()
{
    PieProgressFassade *p = pie();
    auto value = [p] { return p->value(); };
    // Emits n ticks in a row without waiting for the interval. Real ticks need the event loop, to
    // which start() does not return between its steps, so the logged values follow the count of
    // ticks and not the speed of the machine.
    auto ticks = [this](int n) {
        for (int i = 0; i < n; ++i)
            QMetaObject::invokeMethod(tickTimer(), "timeout");
    };
    qDebug().noquote() << "PieInitScreen headline" << placeText(headLineLabel()) << headLineLabel()->text();
    qDebug().noquote() << "PieInitScreen initline" << placeText(initLineLabel()) << initLineLabel()->text();
    qDebug().noquote() << "PieInitScreen ring" << placeText(p->circle()) << "needle" << placeText(p->needle())
                       << (p->needle()->isVisible() ? "shown" : "hidden") << "timer" << tickTimer()->interval()
                       << (tickTimer()->isActive() ? "running" : "stopped");
    qDebug().noquote() << "PieInitScreen value start" << value();
    saveScreen("start.png");
    setAltBorderList({0, 25, 50, 75, 100});
    setProgress(60);
    qDebug().noquote() << "PieInitScreen value progress" << value();
    saveScreen("progress.png");
    ticks(5);
    qDebug().noquote() << "PieInitScreen value ticked" << value();
    // Lower than the 60 reported before, so the value logged after the next ticks shows how the
    // pie treats a report that goes back.
    setProgress(50);
    ticks(5);
    qDebug().noquote() << "PieInitScreen value reported" << value();
    ticks(400);
    qDebug().noquote() << "PieInitScreen value full" << value();
    saveScreen("full.png");

    // Anything but "fail" is a success, an unset property too. After a failure nothing more is
    // queued here, and the end is left to whoever receives the verdict.
    const bool ok = setting("test/result") != QLatin1String("fail");
    finalInit(ok);
    if (!ok)
        return;
    if (!setting("test/menu").isEmpty())
        QTimer::singleShot(0, this, &PieInitScreen::openMenu);
    else
        QTimer::singleShot(0, this, [this] { closeScreen(); });
}

void PieInitScreen::openMenu()
{
    // The cast gives null both when no screen was opened and when it is not a menu; either way the
    // run ends with exit code 4.
    auto *menu = qobject_cast<MenuScreen *>(openScreen(setting("test/menu")));
    if (!menu || menu->rowCount() == 0) {
        qDebug() << "PieInitScreen no menu";
        QCoreApplication::exit(4);
        return;
    }
    // The row has to open its screen within this call, because the active screen is read on the
    // next line without waiting.
    menu->buttonClicked(0);
    m_gauges = ScreenManager::getInstance()->getActiveScreen();
    qDebug().noquote() << "PieInitScreen opened" << m_gauges->metaObject()->className() << m_gauges->getScreenName();
    if (!m_gauges->findChild<InstrumentWidget *>()) {
        QCoreApplication::exit(4);
        return;
    }
    logGauges("opened");
    saveScreen("gauges.png");
    // Connected only now, so changes made while the screen was opening cannot move the steps on.
    // The write below starts the chain that gaugesChanged continues.
    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &PieInitScreen::gaugesChanged);
    updateFromThread(QStringLiteral("properties/fifo"), QStringLiteral("45"));
}

// A small state machine: step 0 waits for "properties/fifo", step 1 for "properties/other", and
// step 2 ignores further changes. Other ids, and repeats of a change already handled, fall through
// without effect.
void PieInitScreen::gaugesChanged(int id)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (m_step == 0 && id == db->id(QStringLiteral("properties/fifo"))) {
        // Raised before the next write, so a change signalled while that write is still going on
        // already meets step 1.
        m_step = 1;
        logGauges("fifo");
        saveScreen("gauges_fifo.png");
        updateFromThread(QStringLiteral("properties/other"), QStringLiteral("7"));
    } else if (m_step == 1 && id == db->id(QStringLiteral("properties/other"))) {
        m_step = 2;
        logGauges("other");
        saveScreen("gauges_other.png");
        // Put off to the event loop because the Home tap can close screens, which should not
        // happen in the middle of a property notification.
        QTimer::singleShot(0, this, [this] {
            auto *bar = m_gauges->findChild<MenuBar *>(QStringLiteral("menuBar"));
            // A missing bar or button only skips the tap; the log line and the closing of the
            // screens still follow.
            QAbstractButton *home = bar ? bar->button(QStringLiteral("ButtonHome")) : nullptr;
            if (home)
                home->click();
            BaseScreen *active = ScreenManager::getInstance()->getActiveScreen();
            qDebug().noquote() << "PieInitScreen after home" << (active ? active->getScreenName() : QString())
                               << ScreenManager::getInstance()->screens().size();
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    }
}

void PieInitScreen::logGauges(const char *when)
{
    for (const char *name : {"throughput", "fifofill", "filesize"}) {
        auto *gauge = m_gauges->findChild<InstrumentWidget *>(QString::fromLatin1(name));
        auto *value = gauge ? gauge->findChild<QLabel *>(QStringLiteral("label_wert")) : nullptr;
        qDebug().noquote() << "PieInitScreen gauge" << when << name << (gauge ? placeText(gauge) : QString()) << "value"
                           << (value ? value->text() : QStringLiteral("<none>"));
    }
}

TestInitScreen::TestInitScreen(QWidget *parent) : BaseInitScreen(parent) {}

void TestInitScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    QTimer::singleShot(0, this, &TestInitScreen::start);
}

void TestInitScreen::start()
{
    const QString result = setting("test/result");
    qDebug() << "TestInitScreen result" << result << "home" << isMarker(QStringLiteral("home"));
    if (result == QLatin1String("fail")) {
        emit initDone(false);
        return;
    }
    if (result == QLatin1String("help")) {
        emit initDone(true);
        walkHelpMenu();
        return;
    }
    if (result == QLatin1String("optimes")) {
        emit initDone(true);
        walkOperatingTimes();
        return;
    }
    // qFatal takes a printf format: "%%" prints one percent sign and "%s" is replaced, so the
    // message ends in "fatal at 100% (the end)". It aborts the program, so nothing below runs.
    if (result == QLatin1String("fatal"))
        qFatal("TestInitScreen: fatal at 100%% %s", "(the end)");
    if (setting("test/wlan") == QLatin1String("standin"))
        useStandInSupplicant(this);
    if (!setting("test/controller").isEmpty()) {
        connectController(setting("test/controller"));
        return;
    }
    if (setting("test/propconnector") == QLatin1String("1")) {
        startPropConnector(this, [this](bool ok) {
            qDebug() << "TestInitScreen PropConnector ready" << ok;
            succeed();
        });
        return;
    }
    succeed();
}

void TestInitScreen::connectController(const QString &url)
{
    // As the scanner's start screen does: the mirror of the controller's
    // properties, the command layer over it, then the scan modes'
    // description and the modes.
    auto *mirror = new DcpConnector;
    auto *command = new DcpVroCommand;
    // Taken down in the reverse order of the start: the command layer works over the mirror and
    // has to go first.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [mirror, command] {
        AbstractConnector::removeConnector(QStringLiteral("Command"));
        AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
        delete command;
        delete mirror;
    });
    // The controller takes a while to listen after its start.
    mirror->setOpenRetry(300, 100);
    mirror->connectionString = url;
    AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), mirror);
    connect(mirror, &AbstractConnector::initDone, this, [this, command](bool ok) {
        qDebug() << "TestInitScreen GlobalDcp ready" << ok;
        if (!ok) {
            emit initDone(false);
            return;
        }
        // The command layer finds the mirror by its registered name, so this can only follow after
        // "GlobalDcp" has been registered and has reported a good start.
        command->connectionString = QStringLiteral("GlobalDcp");
        AbstractConnector::appendConnector(QStringLiteral("Command"), command);
        connect(command, &AbstractConnector::initDone, this, [this, command](bool ready) {
            qDebug() << "TestInitScreen Command ready" << ready;
            if (!ready) {
                emit initDone(false);
                return;
            }
            // The modes are served once the controller has left INIT (0).
            auto state = [command] {
                DCValue v{};
                v.type = DC_INT;
                // A failed read gives -1, which the wait below treats like INIT: both are not
                // above 0, so it simply asks again.
                return command->getProperty(command->findProperty(QStringLiteral("SystemState")), &v) == 0 ? v.value.i
                                                                                                           : -1;
            };
            whenTrue(
                this, [state] { return state() > 0; },
                [this] {
                    ScannerModeManager *modes = ScannerModeManager::getInstance();
                    // A missing description is not fatal: it shows as -1 groups in the log, and
                    // load() alone decides between success and a failed start.
                    const bool described = modes->loadMetaData();
                    const bool loaded = modes->load();
                    qDebug() << "TestInitScreen modes loaded" << loaded << modes->getModes(255, 0xffffff).size()
                             << "groups" << (described ? modes->getNumOfGroups() : -1);
                    if (loaded)
                        succeed();
                    else
                        emit initDone(false);
                },
                "the controller did not leave its start", 1500);
        });
        command->start();
    });
    mirror->start();
}

void TestInitScreen::succeed()
{
    qWarning().noquote() << "TestInitScreen warning 50% %s %d";
    qCritical().noquote() << "TestInitScreen critical %n";
    // Reported before the user level is logged, so the line below shows the level as the direct
    // receivers of the signal have left it. The level of the test is written after that and
    // therefore wins.
    emit initDone(true);
    qDebug() << "TestInitScreen user level after start" << setting("gui/user_level");
    const QString level = setting("test/userlevel");
    if (!level.isEmpty()) {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(QStringLiteral("gui/user_level")), level);
    }
    // Comes before the first screen is opened, so that a calibration opened by "test/open" already
    // meets the scripted device.
    if (setting("test/touch") == QLatin1String("scripted"))
        useScriptedTouch();
    const QString first = setting("test/open");
    if (!first.isEmpty())
        openScreen(first);
}

void TestInitScreen::useScriptedTouch()
{
    // No samples: the calibration waits on its first target until it is
    // left. What it asked of the device is logged at the end.
    static ScriptedTouch touch;
    // The device is static, so it still exists when the application quits and the lambda needs no
    // capture. Tied to the application, the line is logged even if this screen has been closed.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        qDebug().noquote() << "TestInitScreen touch opened" << touch.openedPaths.join(QLatin1Char(',')) << "closed"
                           << touch.closeCalls << "open" << touch.isOpen << "bad reads" << touch.badReads;
    });
}

void TestInitScreen::walkHelpMenu()
{
    BaseScreen *menu = openScreen(QStringLiteral("HelpMenu"));
    logActive("menu");
    menu->clickButton(QStringLiteral("TXT_ROW_HELP"), 50);
    whenActiveChanges(this, menu, [this, menu] {
        logActive("help");
        BaseScreen *help = activeScreen();
        help->clickButton(QStringLiteral("ButtonOk"), 50);
        // The wait asks only whether the help screen has gone. Which screen came back is told by
        // the "back" line of the log.
        whenActiveChanges(this, help, [this, menu] {
            logActive("back");
            menu->clickButton(QStringLiteral("TXT_ROW_NOWHERE"), 50);
            // Something has to come up even for the unregistered name; if the menu stays active,
            // the walk gives up with exit code 4.
            whenActiveChanges(this, menu, [] {
                logActive("unknown");
                ScreenManager::getInstance()->closeScreensToScreen(nullptr);
            });
        });
    });
}

void TestInitScreen::walkOperatingTimes()
{
    startPropConnector(this, [this](bool ok) {
        qDebug() << "walk: PropConnector ready" << ok;
        BaseScreen *viewer = openScreen(QStringLiteral("OperatingTimeOwerViewer"));
        logActive("overview");
        logWeek("before");
        viewer->clickButton(QStringLiteral("Bearbeiten"), 50);
        whenActiveChanges(this, viewer, [this, viewer] {
            logActive("list");
            BaseScreen *list = activeScreen();
            list->clickButton(QStringLiteral("Neu"), 50);
            whenActiveChanges(this, list, [this, list] {
                logActive("new");
                auto *config = qobject_cast<OperatingTimeConfigScreen *>(activeScreen());
                // A wrong screen ends the run with exit code 5, which tells it apart from a wait
                // that ran out (4).
                if (!config) {
                    QCoreApplication::exit(5);
                    return;
                }
                config->clickButton(QStringLiteral("ButtonMo"), 50);
                config->clickButton(QStringLiteral("ButtonFr"), 50);
                // The two taps are finished only when the days read "1:5", Monday to Friday as one
                // range. Until then the times are left alone.
                whenTrue(
                    this, [config] { return config->daysText() == QLatin1String("1:5"); },
                    [this, list, config] {
                        // From 01:00 (one step up on the hour's ones) to 20:00
                        // (two steps up on the hour's tens).
                        config->onTimeField()->spinBoxes().at(1)->upButton()->click();
                        // click() emits its signal before it returns, so the steps can follow each
                        // other directly, while the effects of clickButton are waited for.
                        for (int i = 0; i < 2; ++i)
                            config->offTimeField()->spinBoxes().at(0)->upButton()->click();
                        logActive("edited");
                        config->clickButton(QStringLiteral("OK"), 50);
                        whenActiveChanges(this, config, [this, list] {
                            logActive("list again");
                            // OK keeps the new entry (Abbrechen would put
                            // the list back as it was).
                            list->clickButton(QStringLiteral("OK"), 50);
                            // logWeek reads the active screen, so the list has to be gone before
                            // the week can be logged again.
                            whenActiveChanges(this, list, [] {
                                logActive("back");
                                logWeek("after");
                                ScreenManager::getInstance()->closeScreensToScreen(nullptr);
                            });
                        });
                    });
            });
        });
    });
}

// Only the level asked for closes the screen: with "2" in "test/userlevel", a call with 0 is just
// logged and a call with 2 ends the run. An unset property matches no number. The closing is
// queued, so the caller does not lose the screen during its call.
void TestInitScreen::changeUserLevel(int level)
{
    qDebug() << "TestInitScreen user level" << level;
    if (QString::number(level) == setting("test/userlevel"))
        QTimer::singleShot(0, this, [this] { closeScreen(); });
}

TestAlarmScreen::TestAlarmScreen(QWidget *parent) : BaseScreen(parent) {}

void TestAlarmScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    // Static because the count has to outlive the screen, which is closed after its first opening.
    static int opened = 0;
    ++opened;
    IAlarmElement *worst = AlarmManager::getInstance()->getWorst();
    qDebug().noquote() << "TestAlarmScreen" << getScreenName() << "opened" << opened
                       << "worst alarm:" << (worst ? worst->getMsg() : "none");
    // Both actions wait until the opening is complete, as the screen is still being set up here.
    if (opened == 1)
        QTimer::singleShot(0, this, [] { ScreenManager::getInstance()->closeTopMostScreen(); });
    else
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(3); });
}
