/*
 * Drives the running program through scripted scenes, with taps and property writes on one side
 * and a second client playing the PC on the other, and prints what it observes as "homewalk"
 * lines. There are two ways in: the screen HomeWalkScreen makes its own connectors and runs
 * walkStates() or walkHome(), while a start-up hook waits for the home screen and runs
 * walkWatches() or walkPage(). Nearly all steps follow one pattern: act, let expect() run the
 * event loop until the effect shows, then log the facts. A failed expect() ends the walk and the
 * process is asked to exit with code 4. Scenes build on the screen, connection and settings left
 * by the one before, so their order matters.
 */
#include "homewalk.h"

#include <functional>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <csignal>
#include <map>
#include <sys/types.h>

#include "alarmmanager.h"
#include "commandvalues.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "scannerinitscreen.h"
#include "scannermodemanager.h"
#include "scannerstartscreen.h"
#include "scannerworkflowmanager.h"
#include "screenmanager.h"
#include "statusbar.h"
#include "wlanantenna.h"
#include "standins/standinscreens.h"
#include "walkprobes.h"

REGISTER_SCREEN(HomeWalkScreen)

static void installWatchesWalk();
// Qt calls the hook while the application object is being constructed, so it is connected before
// screens open. It is installed in every run that links this code; whether a walk follows is
// decided later from "test/watchwalk".
Q_COREAPP_STARTUP_FUNCTION(installWatchesWalk)

namespace {

// Raised by the walk: errors that ask for confirmation.
const BasicAlarmDescriptor WalkError(3, 0x177, 1, "Walk error", 1, 0);
// Each insert of WalkError or WalkWarning is followed by an erase with the same descriptor and
// number, so that an alarm of one scene does not reach into the next.
const BasicAlarmDescriptor WalkWarning(4, 0x177, 2, "Walk warning", 1, 0);

PropertyDatabase *db()
{
    return PropertyDatabase::getInstance();
}

// Reads the program's database, not the controller. For a controller property this is the value
// last polled, so it can lag behind what g_client reports.
QString setting(const char *key)
{
    return db()->find(QString::fromLatin1(key)).value;
}

ScreenManager *manager()
{
    return ScreenManager::getInstance();
}

// Accepts null, so waits and log lines can be evaluated at moments when no screen is active or
// top-most.
QString nameOf(const BaseScreen *screen)
{
    return screen ? screen->getScreenName() : QStringLiteral("none");
}

QString activeName()
{
    return nameOf(manager()->getActiveScreen());
}

QString topMostName()
{
    return nameOf(manager()->getTopMostScreen());
}

// What the screens showed, in order: every screen that became active, with
// the text and the button count of a message.
QStringList &journal()
{
    // Filled only by the handler that start() connects; in a run without HomeWalkScreen the list
    // stays empty.
    static QStringList entries;
    return entries;
}

// Compares whole entries. A message is found only if its text and its button list match too, not
// just the screen name.
int journalCount(const QString &entry)
{
    return int(journal().count(entry));
}

void logStep(const QString &step, const QString &facts)
{
    qDebug().noquote() << "homewalk" << step << facts;
}

void saveScreen(const char *name)
{
    // An empty "test/grabs" turns the pictures off. A save that fails is logged as false and does
    // not fail the walk.
    const QString folder = setting("test/grabs");
    if (folder.isEmpty())
        return;
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name);
    const bool saved = manager()->mainWidget()->grab().save(file, "PNG");
    qDebug().noquote() << "saved" << file << saved;
}

// Created by start() or walkWatches() and deleted at aboutToQuit, after its connectors are out of
// the registry. It stays null in a walkPage() run, so code reached from there must not use it.
TestClient *g_client = nullptr;

// Waits for the condition; logs the fault when it does not come.
bool expect(const std::function<bool()> &condition, const char *what, int ms = 20000)
{
    // The event loop runs during the wait, so polls, timers and screen changes go on. A condition
    // that already holds returns at once, so it has to describe something that was not yet true
    // before the step.
    if (QTest::qWaitFor(condition, ms))
        return true;
    // Adds the screens and the state at the moment of the timeout, because the caller only gets
    // false and leaves the walk.
    qDebug().noquote() << "homewalk fault" << what << "active" << activeName() << "topmost" << topMostName() << "state"
                       << setting("SystemState");
    return false;
}

int systemState()
{
    // Missing or non-numeric text gives 0, which start() does not accept as a usable state.
    return setting("SystemState").toInt();
}

ScannerStartScreen *home()
{
    // Searched anew on each call instead of keeping a pointer to a screen that may be closed.
    // walkHome() and its helpers use the result unchecked, so they need the start screen to be
    // open.
    for (BaseScreen *screen : manager()->screens())
        if (auto *start = qobject_cast<ScannerStartScreen *>(screen))
            return start;
    return nullptr;
}

QAbstractButton *settingsButton()
{
    // Gives null if the home screen, its menu bar or the button is absent. tap() ignores null, so
    // the fault shows up at the next wait rather than as a crash here.
    ScannerStartScreen *h = home();
    auto *bar = h ? h->findChild<MenuBar *>(QStringLiteral("menuBar")) : nullptr;
    return bar ? bar->button(QStringLiteral("ButtonSettings")) : nullptr;
}

void tap(QAbstractButton *button)
{
    // The click is delivered before this returns, so directly connected slots have already run.
    // That is why some scenes log straight after a tap without waiting.
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
}

// Pages the row to the button as a user would, then taps it.
void tapWorkflow(int index)
{
    HButtonGroupWidget *group = home()->buttonGroup();
    // value() gives null for an index outside the row; then neither the loop nor the tap does
    // anything.
    QAbstractButton *button = group->buttons().value(index);
    // Offset is the index where the visible part starts. For index 5 at offset 0, 5 < 0 is false
    // and the right arrow is tapped; for index 0 at offset 3 it is the left one. At most four
    // turns are made, so a button that never appears cannot loop forever.
    for (int turns = 0; button && !button->isVisible() && turns < 4; ++turns) {
        const int offset = group->offset();
        tap(index < offset ? group->leftArrow() : group->rightArrow());
        // The next turn compares against the new offset, so the move has to be seen first. If the
        // offset does not change within 5 s, paging stops and the button is tapped as it is.
        if (!QTest::qWaitFor([group, offset] { return group->offset() != offset; }, 5000))
            break;
    }
    tap(button);
}

void closeActive(const QVariantMap &result = QVariantMap())
{
    // The result map goes back with the closed screen; the last service menu scene uses it to pass
    // "openServiceMenu".
    manager()->closeScreen(result);
}

// The visible workflow buttons: their texts, and whether each lies whole
// inside the home screen.
QString visibleButtons()
{
    ScannerStartScreen *h = home();
    QStringList texts;
    bool inside = true;
    // The home screen's own area, starting at 0,0. Button positions are mapped into the same
    // coordinates before they are compared.
    const QRect screen(QPoint(0, 0), h->size());
    for (QAbstractButton *b : h->buttonGroup()->buttons()) {
        if (!b->isVisible())
            continue;
        texts << b->text();
        // contains() asks for the whole rectangle, so a button cut off at an edge counts as
        // outside. One such button makes the flag false for the entire row.
        inside = inside && screen.contains(QRect(b->mapTo(h, QPoint(0, 0)), b->size()));
    }
    HButtonGroupWidget *group = h->buttonGroup();
    // The flags print as 1 or 0. An arrow that does not exist counts as hidden.
    return QStringLiteral("visible %1 texts %2 inside %3 arrows %4/%5")
        .arg(texts.size())
        .arg(texts.join(QLatin1Char('|')))
        .arg(inside)
        .arg(group->leftArrow() && group->leftArrow()->isVisible())
        .arg(group->rightArrow() && group->rightArrow()->isVisible());
}

// The controller's mode list with one mode more.
bool addMode(quint32 uuid)
{
    // setModes() is given the complete list, so the present one is read first and the new section
    // is appended to it. Both calls go through the PC's connector, which makes this a change from
    // outside for the program.
    QByteArray modes;
    if (g_client->command.getModes(modes) != 0)
        return false;
    // Copying through constData() ends the data at the first null byte. Otherwise the new section
    // would be appended behind a terminator instead of directly after the text.
    modes = QByteArray(modes.constData());
    // The section name holds the id as eight hex digits, the mode name the same id in decimal:
    // 0x177 gives "[Mode-{00000177}]" and "Walk mode 375".
    modes += QStringLiteral("\n[Mode-{%1}]\nModeName=Walk mode %2\nModeFlags=1\nRes_X=100\nRes_Y=100\nPMT_HV=850\n")
                 .arg(uuid, 8, 16, QLatin1Char('0'))
                 .arg(uuid)
                 .toLatin1();
    return g_client->command.setModes(modes) == 0;
}

bool hasMode(quint32 uuid)
{
    // Asks the program's own mode manager, not the controller. A mode added by addMode() is
    // therefore found only after the program has taken the list over.
    return ScannerModeManager::getInstance()->getMode(uuid) != nullptr;
}

// Journal form of a message: screen name, text, buttons. Nothing after the last bar means a
// message without buttons. The lookup is exact, so the texts have to equal the German ones the
// program shows.
const QString SyncEntry = QStringLiteral("MessageScreen|Synchronisation. Bitte warten...|");
const QString WaitEntry = QStringLiteral("MessageScreen|Bitte warten...|");

} // namespace

HomeWalkScreen::HomeWalkScreen(QWidget *parent) : BaseInitScreen(parent) {}

void HomeWalkScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    // start() runs the whole walk in nested event loops, so it is put off until screenInit() has
    // returned to its caller.
    QTimer::singleShot(0, this, &HomeWalkScreen::start);
}

// Returns only when the walk is over. A failed set-up is reported with finalInit(false); a walk
// that fails after that ends the program with exit code 4.
void HomeWalkScreen::start()
{
    // A null screen, meaning that none is active, is not journalled. Other screens are entered by
    // name, and a message is extended with its parameters so that the synchronisation and wait
    // messages can be told apart.
    connect(manager(), &ScreenManager::activeScreenChanged, this, [](BaseScreen *screen) {
        if (!screen)
            return;
        QString entry = screen->getScreenName();
        if (entry == QLatin1String("MessageScreen")) {
            const QVariantMap params = screen->getParameters();
            entry += QLatin1Char('|') + params.value(QStringLiteral("text")).toString() + QLatin1Char('|') +
                     params.value(QStringLiteral("buttons")).toStringList().join(QLatin1Char(','));
        }
        journal().append(entry);
        qDebug().noquote() << "homewalk active" << entry;
    });
    connect(manager(), &ScreenManager::topMostScreenChanged, this,
            [](BaseScreen *screen) { qDebug().noquote() << "homewalk topmost" << nameOf(screen); });

    // The program's connectors and the PC.
    auto *mirror = new DcpConnector;
    // The program and the PC each get a mirror and a command connector of their own to the same
    // controller.
    auto *command = new DcpVroCommand;
    g_client = new TestClient;
    // The PC's mirror fills a separate database, so its readings do not mix with those the home
    // screen works on and the two views can be compared.
    g_client->mirror.setDatabase(&g_client->database);
    // The controller takes a while to listen after its start.
    mirror->setOpenRetry(400, 100);
    g_client->mirror.setOpenRetry(400, 100);
    // Bound to qApp and not to this screen, so that it also runs if the screen is closed before
    // the program quits. The names leave the registry first; then each command connector goes
    // before the mirror it runs over.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [mirror, command] {
        for (const char *name : {"Command", "GlobalDcp", "PcCommand", "PcMirror"})
            AbstractConnector::removeConnector(QString::fromLatin1(name));
        delete command;
        delete mirror;
        delete g_client;
        g_client = nullptr;
    });
    const QString url = setting("test/url");
    // The order counts: each command connector is opened over the mirror named in its last
    // argument, so that mirror has to be started already. The chain stops at the first one that
    // fails.
    if (!startConnector(mirror, QStringLiteral("GlobalDcp"), url) ||
        !startConnector(command, QStringLiteral("Command"), QStringLiteral("GlobalDcp")) ||
        !startConnector(&g_client->mirror, QStringLiteral("PcMirror"), url) ||
        !startConnector(&g_client->command, QStringLiteral("PcCommand"), QStringLiteral("PcMirror"))) {
        qDebug() << "homewalk fault connectors";
        finalInit(false);
        return;
    }
    // Once up, a lost link is reported after one try to open it again.
    mirror->setOpenRetry(1, 100);
    g_client->mirror.setOpenRetry(1, 100);
    // The waits read these through setting(), so they have to be polled into the program's
    // database to move at all.
    for (const char *name : {"SystemState", "UserId", "AppId", "StoragePath"})
        mirror->registerProperty(QString::fromLatin1(name), Poll100ms);
    g_client->mirror.registerProperty(QStringLiteral("ConfigurationChangeCount"), Poll100ms);

    for (const char *name :
         {"ScannerWorkflowPc", "ScannerWorkflowMC", "ScannerWorkflowServiceMenu", "ScannerWorkflowCleaning",
          "HomeTestWorkflow1", "HomeTestWorkflow2", "HomeTestWorkflow3", "HomeTestWorkflow4", "HomeTestWorkflow6"})
        StandIns::useStandInAs(QString::fromLatin1(name));
    // The name comes from the settings, and the alarm scenes compare the top-most screen against
    // that same setting.
    StandIns::useStandInAs(setting("config/alarmscreen"));

    // As the start-up, once the controller is usable.
    if (!expect(
            [] {
                // A state above 99 also ends the wait, such as the 100 that walkHome() sees after
                // the link is lost. That lets walkStates() begin with a controller already in such
                // a state.
                const int state = systemState();
                return state == 1 || state == 2 || state == 4 || state == 6 || state > 99;
            },
            "a usable controller", 60000)) {
        finalInit(false);
        return;
    }
    ScannerWorkflowManager::getInstance()->loadWorkflows();
    finalInit(true);
    // The marker passed here is read back with isMarker() in the "first" step.
    openScreen(QStringLiteral("ScannerStartScreen"), {{QStringLiteral("screenmarkers"), QStringLiteral("home")}});
    // Only the exact value "states" picks the short walk; an empty or different value runs
    // walkHome().
    const bool walked = setting("test/walk") == QLatin1String("states") ? walkStates() : walkHome();
    logStep(QStringLiteral("done"), walked ? QStringLiteral("ok") : QStringLiteral("fault"));
    if (!walked) {
        QCoreApplication::exit(4);
        return;
    }
    // Both walks end with the alarm screen on top, so it is closed before the screens beneath it.
    manager()->closeTopMostScreen();
    manager()->closeScreensToScreen(nullptr);
}

// For a run in which the controller's state alone brings up the alarm screen; nothing is tapped or
// written.
bool HomeWalkScreen::walkStates()
{
    if (!expect([] { return topMostName() == setting("config/alarmscreen"); }, "the alarm screen of the state"))
        return false;
    logStep(QStringLiteral("states"), QStringLiteral("state %1 topmost %2").arg(systemState()).arg(topMostName()));
    return true;
}

// Only the waits decide the result. The logged facts are printed whatever their values are and do
// not make the walk fail.
bool HomeWalkScreen::walkHome()
{
    // The first check synchronises once.
    if (!expect([] { return journalCount(SyncEntry) == 1 && activeName() == QLatin1String("ScannerStartScreen"); },
                "the first synchronisation"))
        return false;
    logStep(QStringLiteral("first"), QStringLiteral("syncs %1 start mode %2 marker %3")
                                         .arg(journalCount(SyncEntry))
                                         .arg(hasMode(0x80000001))
                                         .arg(home()->isMarker(QStringLiteral("home"))));
    saveScreen("home.png");
    logStep(QStringLiteral("page1"), visibleButtons());

    tap(home()->buttonGroup()->rightArrow());
    if (!expect([] { return home()->buttonGroup()->offset() > 0; }, "the next page"))
        return false;
    saveScreen("home_page2.png");
    logStep(QStringLiteral("page2"), visibleButtons());

    // The sixth workflow: connected as "StandAlone".
    tapWorkflow(5);
    if (!expect([] { return activeName() == QLatin1String("HomeTestWorkflow6"); }, "the sixth workflow"))
        return false;
    // State 2 is seen while a client holds the scanner and state 1 when it is idle. The user id
    // and the state arrive by polling, so both are waited for together.
    if (!expect([] { return setting("UserId") == QLatin1String("StandAlone") && systemState() == 2; }, "the user id"))
        return false;
    logStep(QStringLiteral("sixth"), QStringLiteral("active %1 established %2 user %3")
                                         .arg(activeName())
                                         .arg(g_client->connected())
                                         .arg(setting("UserId")));

    // The workflow starts a scan and closes while the controller waits for
    // a plate.
    Scanner()->SelectMode(0x31);
    Scanner()->Start();
    // State 6 is the scan waiting for its plate. The workflow has to be closed in this state, or
    // the wait message of the home screen would not come up.
    if (!expect([] { return systemState() == 6; }, "the capture", 60000))
        return false;
    closeActive();
    // The connection is asked of the PC's client and not of Scanner(), so this shows whether it is
    // still held while the wait message is up.
    logStep(QStringLiteral("capture"), QStringLiteral("active %1 wait %2 established %3")
                                           .arg(activeName())
                                           .arg(journalCount(WaitEntry))
                                           .arg(g_client->connected()));
    saveScreen("wait.png");
    // The stop lets the controller leave state 6. Only then can the home screen return, disconnect
    // and find state 1, which the next wait wants all at once.
    Scanner()->StopRequest();
    if (!expect(
            [] {
                return activeName() == QLatin1String("ScannerStartScreen") && !g_client->connected() &&
                       systemState() == 1;
            },
            "the disconnect after the stop", 60000))
        return false;
    logStep(QStringLiteral("stopped"), QStringLiteral("active %1 state %2 established %3")
                                           .arg(activeName())
                                           .arg(systemState())
                                           .arg(g_client->connected()));

    // The last entry names no screen of the program.
    tapWorkflow(6);
    // Logged without a wait because nothing is expected to open, so there is no change to wait
    // for.
    logStep(QStringLiteral("unregistered"), QStringLiteral("active %1 established %2 byme %3")
                                                .arg(activeName())
                                                .arg(g_client->connected())
                                                .arg(Scanner()->isConnectedByMe()));

    // The service menu, and the user level after it.
    db()->update(db()->find(QStringLiteral("gui/user_level")), QStringLiteral("3"));
    tap(settingsButton());
    if (!expect([] { return activeName() == QLatin1String("ScannerWorkflowServiceMenu"); }, "the service menu"))
        return false;
    logStep(QStringLiteral("service"),
            QStringLiteral("established %1 level %2").arg(g_client->connected()).arg(setting("gui/user_level")));
    closeActive();
    if (!expect([] { return !g_client->connected(); }, "the disconnect after the service menu"))
        return false;
    logStep(QStringLiteral("serviceback"),
            QStringLiteral("active %1 level %2").arg(activeName()).arg(setting("gui/user_level")));
    // Any other workflow leaves the level.
    db()->update(db()->find(QStringLiteral("gui/user_level")), QStringLiteral("3"));
    tapWorkflow(0);
    closeActive();
    if (!expect([] { return !g_client->connected(); }, "the disconnect after the first workflow"))
        return false;
    logStep(QStringLiteral("otherback"), QStringLiteral("level %1").arg(setting("gui/user_level")));

    // A PC takes the scanner: its workflow opens without a connect of ours.
    // Idle on the controller, then in home's view of it: the PC's connect
    // must be the change from 1 that home sees.
    if (!expect([] { return g_client->state() == 1; }, "idle before the PC") ||
        !expect([] { return systemState() == 1; }, "idle seen before the PC"))
        return false;
    // Delivers what is already queued in this thread, so that a queued handler for state 1 has run
    // before the PC connects.
    QCoreApplication::sendPostedEvents();
    // A refused connect is only logged here; the wait for the PC workflow then fails and ends the
    // walk.
    if (g_client->command.Connect(QStringLiteral("PC-Test"), QStringLiteral("Walk")) != 0)
        qDebug() << "homewalk fault the PC's connect";
    if (!expect([] { return activeName() == QLatin1String("ScannerWorkflowPc"); }, "the PC workflow"))
        return false;
    logStep(QStringLiteral("pc"), QStringLiteral("active %1 byme %2 state %3")
                                      .arg(activeName())
                                      .arg(Scanner()->isConnectedByMe())
                                      .arg(systemState()));

    // Jobs posted by the PC: not over the open workflow, not at state 2.
    const int enabled = g_client->writeInt("SmEnabled", 1);
    const int added = g_client->writeText("SmJobAdd", R"({"AcquisitionJobUID":"walk-job-1"})");
    if (!expect([] { return setting("SmJobCount") == QLatin1String("1"); }, "the job count"))
        return false;
    // The job count is already in the program's database at this point, so a screen that does not
    // change is not simply one that has not heard of the job.
    logStep(QStringLiteral("jobsoverpc"),
            QStringLiteral("enabled %1 added %2 active %3").arg(enabled).arg(added).arg(activeName()));
    closeActive();
    logStep(QStringLiteral("jobsat2"), QStringLiteral("active %1 state %2").arg(activeName()).arg(systemState()));

    // The PC holds the scanner: our connect is refused and nothing opens.
    tapWorkflow(0);
    logStep(QStringLiteral("refused"),
            QStringLiteral("active %1 byme %2").arg(activeName()).arg(Scanner()->isConnectedByMe()));

    // The PC leaves: idle with a waiting job opens the job list.
    g_client->command.Disconnect();
    if (!expect([] { return activeName() == QLatin1String("ScannerWorkflowMC"); }, "the job-list workflow"))
        return false;
    logStep(QStringLiteral("jobsat1"), QStringLiteral("active %1 byme %2 state %3")
                                           .arg(activeName())
                                           .arg(Scanner()->isConnectedByMe())
                                           .arg(systemState()));
    // Removed while the workflow still covers the home screen. A job left waiting would open the
    // job list again as soon as the scanner is idle and home shows.
    g_client->command.removeMCJob(QStringLiteral("walk-job-1"));
    if (!expect([] { return setting("SmJobCount") == QLatin1String("0"); }, "the job removed"))
        return false;
    closeActive();

    // A mode list written by the PC while home shows.
    const int syncs = journalCount(SyncEntry);
    if (!addMode(0x177))
        qDebug() << "homewalk fault the first mode list";
    if (!expect(
            [syncs] { return journalCount(SyncEntry) > syncs && activeName() == QLatin1String("ScannerStartScreen"); },
            "the synchronisation of a change"))
        return false;
    logStep(QStringLiteral("config"),
            QStringLiteral("syncs %1 mode %2").arg(journalCount(SyncEntry) - syncs).arg(hasMode(0x177)));

    // The same under a workflow: seen once home shows again.
    tapWorkflow(1);
    // Read before the write and through the PC's client, so the wait that follows proves that the
    // controller itself counted the change, whatever home does about it.
    const QString count = g_client->value("ConfigurationChangeCount");
    if (!addMode(0x178))
        qDebug() << "homewalk fault the second mode list";
    if (!expect([count] { return g_client->value("ConfigurationChangeCount") != count; }, "the counter moved"))
        return false;
    // Two rounds of home's once-a-second polls after the change: two jobs
    // posted one after the other, each seen by home.
    const QString seen = g_client->value("ConfigurationChangeCount");
    // A poll round under way at the change can have read the counter too early and the first job
    // just in time. The second job is then seen by a later round, which reads the new counter.
    for (const char *job : {R"({"AcquisitionJobUID":"walk-job-2"})", R"({"AcquisitionJobUID":"walk-job-3"})"}) {
        const QString before = setting("SmJobCount");
        g_client->writeText("SmJobAdd", job);
        if (!expect([before] { return setting("SmJobCount") != before; }, "a poll round"))
            return false;
    }
    // "home saw" compares the program's polled counter with the PC's. At 1 it shows that the
    // change was known, so a missing synchronisation is due to the open workflow and not to a late
    // poll.
    logStep(QStringLiteral("configcovered"), QStringLiteral("active %1 syncs %2 mode %3 home saw %4")
                                                 .arg(activeName())
                                                 .arg(journalCount(SyncEntry) - syncs)
                                                 .arg(hasMode(0x178))
                                                 .arg(setting("ConfigurationChangeCount") == seen));
    g_client->command.removeMCJob(QStringLiteral("walk-job-2"));
    g_client->command.removeMCJob(QStringLiteral("walk-job-3"));
    if (!expect([] { return setting("SmJobCount") == QLatin1String("0"); }, "the jobs removed"))
        return false;
    closeActive();
    // The mode itself is waited for, since it becomes known only through the synchronisation; the
    // screen name alone could be true before that.
    if (!expect([] { return hasMode(0x178) && activeName() == QLatin1String("ScannerStartScreen"); },
                "the synchronisation after the workflow"))
        return false;
    logStep(QStringLiteral("configshown"),
            QStringLiteral("syncs %1 mode %2").arg(journalCount(SyncEntry) - syncs).arg(hasMode(0x178)));

    // An unconfirmed error alarm opens the alarm screen.
    const QString alarmScreen = setting("config/alarmscreen");
    AlarmManager *alarms = AlarmManager::getInstance();
    alarms->insert(WalkError, 1);
    if (!expect([alarmScreen] { return topMostName() == alarmScreen; }, "the alarm screen of an alarm"))
        return false;
    logStep(QStringLiteral("alarm"), QStringLiteral("topmost %1").arg(topMostName()));
    saveScreen("alarm.png");
    // The alarm screen is closed while its alarm still exists, then the alarm is erased, so the
    // cleaning scene starts without either.
    manager()->closeTopMostScreen();
    alarms->erase(WalkError, 1);

    // Not while cleaning runs; again when it closes.
    tapWorkflow(2);
    alarms->insert(WalkWarning, 2);
    logStep(QStringLiteral("cleaning"), QStringLiteral("active %1 topmost %2").arg(activeName()).arg(topMostName()));
    closeActive();
    logStep(QStringLiteral("cleaningback"),
            QStringLiteral("active %1 topmost %2").arg(activeName()).arg(topMostName()));
    manager()->closeTopMostScreen();
    alarms->erase(WalkWarning, 2);

    // The service menu that hands over with "openServiceMenu" skips the check.
    tap(settingsButton());
    alarms->insert(WalkError, 3);
    logStep(QStringLiteral("servicealarm"),
            QStringLiteral("active %1 topmost %2").arg(activeName()).arg(topMostName()));
    closeActive({{QStringLiteral("openServiceMenu"), true}});
    logStep(QStringLiteral("serviceskip"), QStringLiteral("active %1 topmost %2").arg(activeName()).arg(topMostName()));
    alarms->erase(WalkError, 3);

    // The controller stops.
    const pid_t controller = pid_t(setting("test/controllerpid").toInt());
    // The check matters because kill() with 0 would signal this program's own process group, and 0
    // is what a missing setting gives. Without a valid id the wait below ends in a fault.
    if (controller > 0)
        kill(controller, SIGKILL);
    // The killed process can no longer report anything, so state 100 comes from this side's
    // handling of the lost link.
    if (!expect([alarmScreen] { return topMostName() == alarmScreen && systemState() == 100; }, "the lost link", 60000))
        return false;
    logStep(QStringLiteral("lost"), QStringLiteral("state %1 alarm %2 topmost %3")
                                        .arg(systemState())
                                        .arg(alarms->exists(FirmwareConnectionLost, 0))
                                        .arg(topMostName()));
    return true;
}

// The standing watches of the scanner's own start screen, once its home
// screen shows (see the header's "test/watchwalk").
namespace {

// Changes of each id that reached the walk; the start screen connected to
// the database before the walk, so it has handled each of them already.
std::map<int, int> &changes()
{
    static std::map<int, int> counts;
    return counts;
}

int changeCount(const char *key)
{
    // A key without a change so far gets an entry of 0, so callers can take a first count at any
    // time.
    return changes()[db()->id(QString::fromLatin1(key))];
}

void write(const char *key, const QString &text)
{
    db()->update(db()->find(QString::fromLatin1(key)), text);
}

// Writes the key and waits until the watches have handled its change and
// what followed from it in this thread.
bool writeAndSettle(const char *key, const QString &text, const std::function<bool()> &settled, const char *what)
{
    write(key, text);
    if (!expect(settled, what))
        return false;
    // A queued handler may still replace the value just seen. The condition is therefore tested a
    // second time after the queue has run, and must hold for the settled values.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::sendPostedEvents();
    return expect(settled, what);
}

QLabel *barLabel(BaseScreen *screen, const char *name)
{
    // Null if there is no screen, no status bar or no label of that name; barFacts() then reports
    // the part as absent.
    auto *bar = screen ? screen->findChild<StatusBar *>(QStringLiteral("statusBar")) : nullptr;
    return bar ? bar->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
}

// What one status bar shows: its text (as set; the line shows it plain and
// elided to its width) and which of the two icons it has.
QString barFacts(BaseScreen *screen)
{
    auto *bar = screen ? screen->findChild<StatusBar *>(QStringLiteral("statusBar")) : nullptr;
    QLabel *text = barLabel(screen, "text");
    QLabel *wlan = barLabel(screen, "WLAN");
    QLabel *card = barLabel(screen, "SDCARD");
    // True only if the label treats its text as plain and what it now holds fits its width without
    // being cut.
    const bool plain = text && text->textFormat() == Qt::PlainText &&
                       text->fontMetrics().horizontalAdvance(text->text()) <= text->width();
    // isHidden() tells the label's own setting, so the icons are also reported for a bar whose
    // screen is not visible. The waits search this text for pieces such as "wlan 1", so its
    // wording has to stay in step with them.
    return QStringLiteral("text %1 plain %2 wlan %3 card %4")
        .arg(bar ? bar->property("INTERFACE").toString() : QStringLiteral("<none>"))
        .arg(plain)
        .arg(wlan && !wlan->isHidden())
        .arg(card && !card->isHidden());
}

int controllerNumber(const char *name)
{
    // -99 marks a failed read. -1 would not do, because it is a real value of BeamDeflectorTimeout
    // when standby is off.
    DCValue v = commandvalues::integer(DC_INT, -99);
    return g_client->command.getProperty(g_client->command.findProperty(QString::fromLatin1(name)), &v) == 0 ? v.value.i
                                                                                                             : -99;
}

ScannerInitScreen *initScreen()
{
    // Looks only at the first screen of the list and gives null if that is of another type. The
    // list is tested first because first() must not be called on an empty one.
    return manager()->screens().isEmpty() ? nullptr : qobject_cast<ScannerInitScreen *>(manager()->screens().first());
}

QString standbyFacts()
{
    // Puts the two settings, the polled timeout and the controller's own timeout side by side, so
    // that a value that did not get through can be located.
    return QStringLiteral("on %1 minute %2 db %3 controller %4")
        .arg(setting("ScannerParameter/StandbyOn"), setting("ScannerParameter/StandbyMinute"),
             setting("BeamDeflectorTimeout"))
        .arg(controllerNumber("BeamDeflectorTimeout"));
}

bool walkWatches()
{
    const QString url = setting("config/firmware_url");
    // Only the PC's connectors are made here; the program has already opened its own in its normal
    // start.
    g_client = new TestClient;
    g_client->mirror.setDatabase(&g_client->database);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        for (const char *name : {"PcCommand", "PcMirror"})
            AbstractConnector::removeConnector(QString::fromLatin1(name));
        delete g_client;
        g_client = nullptr;
    });
    if (!startConnector(&g_client->mirror, QStringLiteral("PcMirror"), url) ||
        !startConnector(&g_client->command, QStringLiteral("PcCommand"), QStringLiteral("PcMirror")))
        return false;
    // Qt calls directly connected slots in the order of their connection. The start screen's
    // handler connected first, so a count that has gone up means that it has run.
    QObject::connect(db(), &PropertyDatabase::changed, qApp, [](int id) { ++changes()[id]; });

    // Dates: sent and emptied, the same again, one that does not read.
    int n = 0;
    // The second date equals the first and is still a change, since the key was emptied in
    // between. The third is a day that does not exist and has to be emptied as well.
    for (const char *date : {"27.12.2026 10:15", "27.12.2026 10:15", "31.02.2026 10:15"}) {
        if (!writeAndSettle(
                "variables/SetDateTime", QString::fromLatin1(date),
                [] { return setting("variables/SetDateTime").isEmpty(); }, "the date emptied"))
            return false;
        logStep(QStringLiteral("date%1").arg(++n),
                QStringLiteral("empty %1").arg(setting("variables/SetDateTime").isEmpty()));
    }

    // The controller's language, followed once.
    logStep(QStringLiteral("languagestart"),
            QStringLiteral("locale %1 switch %2").arg(setting("UI/locale"), setting("variables/LocaleFromFirmware")));
    n = 0;
    for (const char *language : {"de", "en_US", "de_AT"}) {
        // Taken before the write, so that a change polled immediately afterwards is not missed.
        const int seen = changeCount("Language");
        if (g_client->writeText("Language", QByteArray(language)) != 0)
            qDebug() << "homewalk fault the language write";
        if (!expect([seen] { return changeCount("Language") > seen; }, "the language polled"))
            return false;
        // A locale that changed turns the switch off in the change after.
        if (!expect(
                [] {
                    // With the locale still at "de_DE" there is no switch-off to wait for. Any
                    // other locale counts only once the switch reads 0.
                    return setting("UI/locale") == QLatin1String("de_DE") ||
                           setting("variables/LocaleFromFirmware") == QLatin1String("0");
                },
                "the switch"))
            return false;
        logStep(QStringLiteral("language%1").arg(++n),
                QStringLiteral("%1 locale %2 switch %3")
                    .arg(QString::fromLatin1(language), setting("UI/locale"), setting("variables/LocaleFromFirmware")));
    }

    // Standby: the controller's 150 s became 3 minutes and then 180 s.
    if (!expect([] { return controllerNumber("BeamDeflectorTimeout") == 180; }, "the settled standby"))
        return false;
    logStep(QStringLiteral("standbystart"), standbyFacts());
    // Each row gives the key and text to write, then the expected switch, minutes and seconds.
    // Rows build on each other: -1 switches off but keeps the 3 minutes, 90 s becomes 2 minutes
    // and so 120 s, and switching back on in the last row restores 15 * 60 = 900.
    const struct {
        const char *key, *text, *on, *minute;
        int seconds;
    } standby[] = {{"BeamDeflectorTimeout", "-1", "0", "3", -1},
                   {"BeamDeflectorTimeout", "90", "1", "2", 120},
                   {"ScannerParameter/StandbyMinute", "15", "1", "15", 900},
                   {"ScannerParameter/StandbyOn", "0", "0", "15", -1},
                   {"ScannerParameter/StandbyOn", "1", "1", "15", 900}};
    n = 0;
    for (const auto &c : standby) {
        const int seconds = c.seconds;
        const QString on = QString::fromLatin1(c.on), minute = QString::fromLatin1(c.minute);
        if (!writeAndSettle(
                c.key, QString::fromLatin1(c.text),
                [seconds, on, minute] {
                    // All four places have to agree. The controller's own value is among them
                    // because the database alone would not show that the timeout was sent.
                    return setting("BeamDeflectorTimeout") == QString::number(seconds) &&
                           setting("ScannerParameter/StandbyOn") == on &&
                           setting("ScannerParameter/StandbyMinute") == minute &&
                           controllerNumber("BeamDeflectorTimeout") == seconds;
                },
                "the standby"))
            return false;
        logStep(QStringLiteral("standby%1").arg(++n), standbyFacts());
    }

    // The status bar on the home screen.
    ScannerInitScreen *init = initScreen();
    auto *antenna = init ? init->findChild<WlanAntenna *>() : nullptr;
    // A found antenna also means that init is not null, so the uses of init below need no check.
    if (!antenna)
        return false;
    logStep(QStringLiteral("barstart"),
            QStringLiteral("%1 interface %2").arg(barFacts(manager()->getActiveScreen()), setting("ActiveInterface")));

    // WLAN on: the quality read at once and at each tick.
    write("network/interface", QStringLiteral("wlan0"));
    if (!expect([] { return barFacts(manager()->getActiveScreen()).contains(QStringLiteral("wlan 1")); },
                "the WLAN icon"))
        return false;
    logStep(QStringLiteral("wlanon"), QStringLiteral("quality %1 timer %2 interval %3 %4")
                                          .arg(antenna->value())
                                          .arg(init->wlanRefreshTimer()->isActive())
                                          .arg(init->wlanRefreshTimer()->interval())
                                          .arg(barFacts(manager()->getActiveScreen())));
    saveScreen("status_wlan.png");
    for (int tick = 1; tick <= 2; ++tick) {
        // Emits the timer's signal by hand, so a tick does not have to wait for the interval. The
        // slots run within the call if directly connected, and the quality can be logged right
        // after it.
        QMetaObject::invokeMethod(init->wlanRefreshTimer(), "timeout");
        logStep(QStringLiteral("wlantick%1").arg(tick), QStringLiteral("quality %1").arg(antenna->value()));
    }
    write("network/interface", QStringLiteral("eth0"));
    if (!expect([] { return barFacts(manager()->getActiveScreen()).contains(QStringLiteral("wlan 0")); },
                "the WLAN icon gone"))
        return false;
    logStep(QStringLiteral("wlanoff"), QStringLiteral("timer %1 %2")
                                           .arg(init->wlanRefreshTimer()->isActive())
                                           .arg(barFacts(manager()->getActiveScreen())));

    // The card pulled and put back (the simulated card's slot).
    const QString slot = setting("test/fwroot") + QStringLiteral("/sys/block/mmcblk1");
    const bool pulled = QDir(slot).removeRecursively();
    if (!expect(
            [] {
                // The icon means that the card is missing: "card 1" goes with an empty
                // StoragePath, "card 0" with a path that is set.
                return setting("StoragePath").isEmpty() &&
                       barFacts(manager()->getActiveScreen()).contains(QStringLiteral("card 1"));
            },
            "the card icon", 30000))
        return false;
    logStep(QStringLiteral("nocard"),
            QStringLiteral("pulled %1 %2").arg(pulled).arg(barFacts(manager()->getActiveScreen())));
    saveScreen("status_nocard.png");
    // An empty folder is enough to bring the card back.
    QDir().mkpath(slot);
    if (!expect(
            [] {
                return !setting("StoragePath").isEmpty() &&
                       barFacts(manager()->getActiveScreen()).contains(QStringLiteral("card 0"));
            },
            "the card icon gone", 30000))
        return false;
    logStep(QStringLiteral("card"), barFacts(manager()->getActiveScreen()));

    // A PC takes the scanner: its user id, as plain text.
    const QString user = setting("test/pcuser");
    g_client->command.Connect(user, QStringLiteral("Walk"));
    if (!expect(
            [user] {
                // The space at the end makes the match cover the whole id: "PC" would not be taken
                // for "PC2".
                return barFacts(manager()->getActiveScreen())
                    .startsWith(QStringLiteral("text ") + user + QLatin1Char(' '));
            },
            "the PC's user id"))
        return false;
    logStep(QStringLiteral("pcuser"), barFacts(manager()->getActiveScreen()));
    saveScreen("status_pc.png");
    g_client->command.Disconnect();
    if (!expect(
            [] {
                // Once the PC has left, the bar shows the active interface again. It is read anew
                // at each test, as it may change during the wait.
                return barFacts(manager()->getActiveScreen())
                    .startsWith(QStringLiteral("text ") + setting("ActiveInterface") + QLatin1Char(' '));
            },
            "the interface again"))
        return false;
    logStep(QStringLiteral("pcgone"), barFacts(manager()->getActiveScreen()));

    // The top-most screen gets the same.
    AlarmManager::getInstance()->insert(WalkError, 9);
    if (!expect([] { return manager()->getTopMostScreen() != nullptr; }, "the alarm screen"))
        return false;
    // Changed only after the alarm screen is up, so the bar of a screen already open has to follow
    // it.
    write("network/interface", QStringLiteral("wlan0"));
    if (!expect([] { return barFacts(manager()->getTopMostScreen()).contains(QStringLiteral("wlan 1")); },
                "the top-most screen's WLAN icon"))
        return false;
    logStep(QStringLiteral("topmost"),
            QStringLiteral("%1 %2").arg(topMostName(), barFacts(manager()->getTopMostScreen())));
    saveScreen("status_topmost.png");
    write("network/interface", QStringLiteral("eth0"));
    manager()->closeTopMostScreen();
    AlarmManager::getInstance()->erase(WalkError, 9);
    return true;
}

// The settings page's turn ("test/walk" "page"): the test's clients use the
// page while the start screen's watches run; they end the wait by saving
// "test/pagedone" 2. The standby as it stands then is logged.
bool walkPage()
{
    // Allows 90 s because clients outside this walk set the pace.
    if (!expect([] { return setting("test/pagedone") == QLatin1String("2"); }, "the page's clients", 90000))
        return false;
    // Not taken from standbyFacts(), which also asks the controller through g_client; this walk
    // creates no such client.
    logStep(QStringLiteral("pagestandby"),
            QStringLiteral("on %1 minute %2 db %3")
                .arg(setting("ScannerParameter/StandbyOn"), setting("ScannerParameter/StandbyMinute"),
                     setting("BeamDeflectorTimeout")));
    return true;
}

} // namespace

// Follows the start screen until its home screen shows for the first time
// without a message over it.
static void installWatchesWalk()
{
    QObject::connect(manager(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        // The signal comes each time the home screen becomes active again, for example after a
        // workflow. The flag limits the walk to the first time.
        static bool started = false;
        // The setting is read at the signal and not when the hook is installed, so it only has to
        // be in the database by the time home shows.
        if (started || setting("test/watchwalk") != QLatin1String("1") ||
            nameOf(screen) != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        // The walk waits in nested event loops and closes screens, so it starts from the event
        // loop and not from within the manager's signal.
        QTimer::singleShot(0, qApp, [] {
            // The first synchronisation's message closes first.
            const bool walked = expect(
                                    [] {
                                        // Takes the last screen of the list. On an empty list the
                                        // index is -1, value() gives null and the name is "none",
                                        // so the wait simply goes on.
                                        return nameOf(manager()->screens().value(manager()->screens().size() - 1)) ==
                                               QLatin1String("ScannerStartScreen");
                                    },
                                    "the home screen uncovered") &&
                                (setting("test/walk") == QLatin1String("page") ? walkPage() : walkWatches());
            logStep(QStringLiteral("done"), walked ? QStringLiteral("ok") : QStringLiteral("fault"));
            if (!walked) {
                QCoreApplication::exit(4);
                return;
            }
            manager()->closeScreensToScreen(nullptr);
        });
    });
}
