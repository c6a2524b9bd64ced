/*
 * Plays a user's taps on the history, calibration, alarm, spin-box and language screens and logs
 * what they show as "walk ..." lines. The setting "test/walk" picks the walk. Most walks queue
 * their steps in one shared Walk, and each step names the event that releases the next; the
 * calibration instead calls pressTargets() again for each target. The history and alarm walks
 * start only once the settings connector is ready. A wait of more than ten seconds ends the
 * program with exit code 4, while finish() is the regular end of every walk.
 */
#include "eventswalk.h"

#include <functional>
#include <memory>
#include <thread>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "alarmmanager.h"
#include "alarmscreen.h"
#include "calibcrosshair.h"
#include "datainputfield.h"
#include "eventscreen.h"
#include "fileconnector.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "icontextbutton.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scriptedtouch.h"
#include "scrolllist.h"
#include "spinboxscreen.h"
#include "tscalibratorscreen.h"

REGISTER_SCREEN(EventsWalkScreen)

namespace {

// Callers take an empty result as "not set", as saveScreen() does with its folder.
QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

// Needs an active screen, as the pointer is used unchecked; logTopMost() is the variant that copes
// with none.
void logActive(const char *step)
{
    BaseScreen *screen = activeScreen();
    qDebug().noquote() << "walk" << step << "class" << screen->metaObject()->className() << "name"
                       << screen->getScreenName() << "labels" << screen->getAllLabelTexts(9).join(QLatin1Char('|'))
                       << "buttons" << screen->getAllButtonTexts(5).join(QLatin1Char('|'));
}

// The steps of the walk, each run on its own event-loop turn once the step
// before it has seen what it waited for; a walk that stalls ends the
// program.
struct Walk {
    // Taken from the front, so the steps run in the order they were added.
    QList<std::function<void()>> steps;
    QTimer watchdog;
    // Holds a single connection, so only one nextOnActiveChange() may be pending at a time.
    QMetaObject::Connection waiting;

    Walk()
    {
        // Single-shot, and started again by each wait, so the ten seconds count from the latest
        // start and not from the beginning of the walk.
        watchdog.setSingleShot(true);
        watchdog.setInterval(10000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            qDebug() << "walk: stalled";
            QCoreApplication::exit(4);
        });
    }
    void add(std::function<void()> step) { steps.append(std::move(step)); }
    // Takes the front step off the list and runs it from the event loop. With no step left it only
    // restarts the watchdog, so a walk that runs out of steps without reaching finish() is
    // reported as stalled.
    void next()
    {
        watchdog.start();
        if (steps.isEmpty())
            return;
        const std::function<void()> step = steps.takeFirst();
        // The zero timer lets the caller return first. next() is often called from inside a
        // signal, and a step that opens or closes screens there would do so in the middle of the
        // sender's work.
        QTimer::singleShot(0, step);
    }
    // The next step once another screen is active.
    void nextOnActiveChange()
    {
        // Sees only changes that come after this call, so the action that causes one must take
        // effect later, as the delayed taps do. A change that is already over would leave the walk
        // waiting for the watchdog.
        watchdog.start();
        waiting = QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged,
                                   [this](BaseScreen *) {
                                       // Disconnected before going on, so that one wait releases
                                       // one step even if further screens become active.
                                       QObject::disconnect(waiting);
                                       next();
                                   });
    }
    // The next step after a tap's animation (clickButton with 20 ms).
    void nextAfterTap()
    {
        // For taps that change no screen, such as a check box. The 200 ms leave ample room after
        // the 20 ms press.
        QTimer::singleShot(200, [this] { next(); });
    }
    // The next step once the condition holds, looked at on every turn.
    void nextWhen(std::function<bool()> condition)
    {
        // Started once and not on each look, so the condition has ten seconds in all to come true.
        watchdog.start();
        // The function holds a pointer to itself, which keeps it alive between the timer calls
        // after nextWhen() has returned.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, condition, poll] {
            if (condition())
                next();
            else
                QTimer::singleShot(10, *poll);
        };
        // The first look is put off as well, so next() is not called from within the step that
        // asked for the wait. Later looks follow 10 ms apart.
        QTimer::singleShot(0, *poll);
    }
};

// Alarms of the alarm walk: a fault, two warnings, a notice to confirm.
const BasicAlarmDescriptor WalkFault(3, 0x240, 1, "Walk fault", 0, 0);
const BasicAlarmDescriptor WalkWarningA(4, 0x240, 2, "Walk warning A", 0, 0);
const BasicAlarmDescriptor WalkWarningC(4, 0x240, 3, "Walk warning C", 0, 0);
// Not inserted with the other three, but while the list is already open, to show that the list
// grows.
const BasicAlarmDescriptor WalkNotice(5, 0x240, 4, "Walk notice to confirm", 1, 0);

// Built on first use and not at program start, because its timer belongs in the running
// application.
Walk &walk()
{
    static Walk w;
    return w;
}

// One digit per row in list order, so three rows with the middle one hidden give "101". isHidden()
// reports the row's own state, whereas isVisible() would also be false whenever a parent is not
// shown.
QString shownRows(EventScreen *screen)
{
    QString rows;
    for (QAbstractButton *b : screen->list()->buttons())
        rows += b->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
    return rows;
}

// The raw point the scripted panel reports for a screen point.
QPoint rawOf(const QPoint &screen)
{
    // Each axis has its own factor and offset, so swapped or mixed axes would show in the fit: the
    // screen point (100, 50) becomes (500, 200).
    return QPoint(screen.x() * 4 + 100, screen.y() * 3 + 50);
}

// Set by startPropConnector() and cleared by finish(); it stays null in walks that need no
// settings connector.
AbstractConnector *g_propConnector = nullptr;

// The alarm list is reached this way and not through activeScreen(). Null means that no such
// screen is open, which the alarm walk uses as its sign that the list has closed.
BaseScreen *topMost()
{
    return ScreenManager::getInstance()->getTopMostScreen();
}

// What the top-most alarm screen shows, as "walk <step> ..." (labels and
// text, then the enabled buttons among the visible ones).
void logTopMost(const char *step)
{
    BaseScreen *screen = topMost();
    if (!screen) {
        qDebug().noquote() << "walk" << step << "no top-most screen";
        return;
    }
    QStringList enabled;
    for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->isEnabled() && !b->text().isEmpty())
            enabled.append(b->text());
    qDebug().noquote() << "walk" << step << "class" << screen->metaObject()->className() << "name"
                       << screen->getScreenName() << "labels" << screen->getAllLabelTexts(9).join(QLatin1Char('|'))
                       << "enabled" << enabled.join(QLatin1Char('|'));
}

// The main widget into the folder of "test/grabs", when set.
void saveScreen(const QString &name)
{
    const QString folder = setting("test/grabs");
    if (folder.isEmpty())
        return;
    const QString file = folder + QLatin1Char('/') + name;
    // The result of save() goes into the log line, so a picture that could not be written shows as
    // false and the walk goes on.
    qDebug().noquote() << "walk saved" << name << ScreenManager::getInstance()->mainWidget()->grab().save(file, "PNG");
}

// The index label's text of the alarm screen on top, empty without one.
QString alarmCounter()
{
    // The cast of a null or different screen gives null, so conditions built on this text simply
    // stay false until the list is on top.
    auto *alarms = qobject_cast<ActiveMessageScreen *>(topMost());
    return alarms ? alarms->indexLabel()->text() : QString();
}

} // namespace

EventsWalkScreen::EventsWalkScreen(QWidget *parent) : BaseInitScreen(parent) {}

void EventsWalkScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    // Leaves screenInit() before the walk begins, since start() opens further screens and may even
    // close this one.
    QTimer::singleShot(0, this, &EventsWalkScreen::start);
}

void EventsWalkScreen::start()
{
    // Reported before the walk is chosen, so the start counts as done whatever the walk does
    // later.
    emit initDone(true);
    const QString which = setting("test/walk");
    qDebug() << "walk start" << which;
    if (which == QLatin1String("history"))
        walkHistory();
    else if (which == QLatin1String("calibration"))
        walkCalibration();
    else if (which == QLatin1String("nodevice"))
        walkWithoutDevice();
    else if (which == QLatin1String("alarms"))
        walkAlarms();
    else if (which == QLatin1String("spinbox"))
        walkSpinBox();
    else if (which == QLatin1String("language"))
        walkLanguage();
    else
        finish();
}

// The order is: open the list, show one alarm, filter twice, delete. All the steps are queued
// first and the connector's init releases them.
void EventsWalkScreen::walkHistory()
{
    // Filled by the first step and read by later ones, so the steps share it by pointer. The
    // QPointer becomes null if the screen is destroyed.
    auto history = std::make_shared<QPointer<EventScreen>>();
    Walk &w = walk();
    w.add([this, history] {
        // Inserted before the screen opens, so that the list already has the alarm when it is
        // built.
        AlarmManager::getInstance()->insert(TestAlarm, 0);
        *history = qobject_cast<EventScreen *>(openScreen(QStringLiteral("EventScreen")));
        if (!*history) {
            logActive("history missing");
            finish();
            return;
        }
        logActive("history");
        // The row tapped below is index 1, the second one, so the history must hold at least two
        // entries.
        const QList<QAbstractButton *> rows = (*history)->list()->buttons();
        QStringList texts;
        for (QAbstractButton *row : rows)
            texts.append(row->text());
        qDebug().noquote() << "walk rows" << texts.join(QLatin1Char('|'));
        (*history)->clickButton(rows.value(1)->text(), 20);
        walk().nextOnActiveChange();
    });
    w.add([] {
        BaseScreen *alarm = activeScreen();
        const GuiAlarmElement element = alarm->getParameters().value(QStringLiteral("alarm")).value<GuiAlarmElement>();
        qDebug().noquote()
            << "walk alarm" << alarm->getScreenName() << "entry" << element.creationDate().toString(Qt::ISODate)
            << element.msg() << "buttons"
            << alarm->getParameters().value(QStringLiteral("buttons")).toStringList().join(QLatin1Char(','));
        logActive("shown alarm");
        alarm->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    w.add([history] {
        logActive("back");
        (*history)->clickButton(QStringLiteral("ButtonFilter"), 20);
        walk().nextOnActiveChange();
    });
    // Both rounds tap the same check box: the first changes the filter and the second changes it
    // back. Each round takes three steps, and the pointer to the phase's literal stays valid until
    // they run.
    for (const char *phase : {"filtered", "unfiltered"}) {
        w.add([] {
            logActive("filter");
            activeScreen()->clickButton(QStringLiteral("checkBoxFault"), 20);
            walk().nextAfterTap();
        });
        w.add([] {
            activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
            walk().nextOnActiveChange();
        });
        w.add([history, phase] {
            qDebug().noquote() << "walk" << phase << "mask" << (*history)->filterMask() << "rows"
                               << shownRows(*history);
            // The first round opens the filter again for the second, and the second opens the
            // question that the next step answers.
            if (QLatin1String(phase) == QLatin1String("filtered"))
                (*history)->clickButton(QStringLiteral("ButtonFilter"), 20);
            else
                (*history)->clickButton(QStringLiteral("ButtonDelete"), 20);
            walk().nextOnActiveChange();
        });
    }
    w.add([] {
        logActive("question");
        activeScreen()->clickButton(QStringLiteral("ButtonYes"), 20);
        walk().nextOnActiveChange();
    });
    w.add([this] {
        logActive("deleted");
        // Logs which keys below "events" are left after the deletion, and the index with them.
        qDebug().noquote() << "walk left"
                           << PropertyDatabase::getInstance()->allKeys(QStringLiteral("events")).join(QLatin1Char(','))
                           << "index" << setting("events/index");
        finish();
    });
    startPropConnector();
}

void EventsWalkScreen::startPropConnector()
{
    // As the scanner's start screen does: the settings of the device, with
    // the history among them. The walk's first step follows.
    auto *connector = new FileConnector(nullptr, true);
    connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    // Kept before start(), so finish() can delete the connector however the walk ends.
    g_propConnector = connector;
    // The connector is registered only when its init is over. The result is just logged, so the
    // walk goes on with false as well.
    connect(connector, &AbstractConnector::initDone, this, [connector](bool ok) {
        qDebug() << "walk PropConnector ready" << ok;
        AbstractConnector::appendConnector(QStringLiteral("PropConnector"), connector);
        walk().next();
    });
    connector->start();
}

void EventsWalkScreen::walkCalibration()
{
    // Static because the calibrator and pressTargets() go on using it after this function returns.
    // It is built before the screen opens, so the screen finds it.
    static ScriptedTouch touch;
    setTouchInputRestartHook([] { qDebug() << "walk touch input restarted"; });
    BaseScreen *calibrator = openScreen(QStringLiteral("TSCalibratorScreen"));
    if (!calibrator) {
        finish();
        return;
    }
    logActive("calibrator");
    qDebug().noquote() << "walk device" << touch.openedPaths.join(QLatin1Char(',')) << "nonblocking"
                       << touch.nonBlocking;
    pressTargets(5);
}

// Counts down from 5 to 1 with one target per call and reads the fitted coefficients at 0. The
// active screen is looked up anew each time, so a calibrator that has gone ends the walk.
void EventsWalkScreen::pressTargets(int left)
{
    auto *calibrator = qobject_cast<TSCalibratorScreen *>(activeScreen());
    if (!calibrator) {
        logActive("calibration lost");
        finish();
        return;
    }
    if (left == 0) {
        logActive("fitted");
        const calibr &c = calibrator->calibration();
        QStringList coefficients;
        for (int v : c.coefficients)
            coefficients.append(QString::number(v));
        qDebug().noquote() << "walk coefficients" << coefficients.join(QLatin1Char(' '));
        // No finish() here: closing the calibrator leads to screenChildClosed(), which ends the
        // walk.
        calibrator->clickButton(QStringLiteral("ButtonOk"), 20);
        return;
    }
    CalibCrossHair *cross = calibrator->crossHair();
    // The cast holds only because walkCalibration() has set up the scripted panel.
    auto *touch = static_cast<ScriptedTouch *>(rawTouchSource());
    const QPoint target = cross->middlePoint();
    const QPoint raw = rawOf(target);
    // A finger held on the target with a little jitter, then lifted.
    touch->press(raw.x(), raw.y(), 24, 2);
    // The whole touch is scripted before the press event below sets off the sampling.
    touch->lift();
    // The handler must disconnect itself, but the connection exists only after connect() returns,
    // hence the shared holder. Without the disconnect, the next round on the same cross hair would
    // be answered twice.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(cross, &CalibCrossHair::done, this,
                          [this, connection, left, target](const QPoint &mid, const QPoint &dev, bool ok) {
                              disconnect(*connection);
                              qDebug().noquote() << "walk target" << target.x() << target.y() << "reported" << mid.x()
                                                 << mid.y() << dev.x() << dev.y() << ok;
                              // Put off by one turn, so the other receivers of done() finish
                              // before the next target's position is read.
                              QTimer::singleShot(0, this, [this, left] { pressTargets(left - 1); });
                          });
    sendTouchEvent(cross, QEvent::MouseButtonPress, target);
    // Sampling runs on the target's own 20 ms timer; the release follows
    // once it has its 20 samples.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [cross, target, poll] {
        // Releases only when the target reports its samples complete. The cross hair is the
        // timer's context, so the polling ends if it is destroyed.
        if (cross->state() == CalibCrossHair::Sampled) {
            sendTouchEvent(cross, QEvent::MouseButtonRelease, target);
            return;
        }
        QTimer::singleShot(20, cross, *poll);
    };
    QTimer::singleShot(20, cross, *poll);
    // Each target gets its own ten seconds, and the last start also covers the closing of the
    // calibrator.
    walk().watchdog.start();
}

void EventsWalkScreen::walkWithoutDevice()
{
    Walk &w = walk();
    auto calibrator = std::make_shared<QPointer<BaseScreen>>();
    w.add([this, calibrator] {
        *calibrator = openScreen(QStringLiteral("TSCalibratorScreen"));
        // Logged before the check, so the message appears in the log even if no calibrator was
        // opened.
        logActive("nodevice message");
        if (!*calibrator) {
            finish();
            return;
        }
        // The message is the active screen now, so the calibrator beneath it is reached through
        // the kept pointer.
        auto *screen = qobject_cast<TSCalibratorScreen *>(calibrator->data());
        qDebug() << "walk nodevice target hidden" << screen->crossHair()->isHidden();
        activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    // The last step in the queue: the abort closes the calibrator, and screenChildClosed() then
    // calls finish().
    w.add([calibrator] {
        logActive("nodevice calibrator");
        activeScreen()->clickButton(QStringLiteral("ButtonAbort"), 20);
        walk().nextOnActiveChange();
    });
    w.next();
}

void EventsWalkScreen::walkAlarms()
{
    Walk &w = walk();
    // Used only in the names of the saved pictures, to keep the two screen sizes apart.
    const QString size = setting("UI/type") == QLatin1String("2") ? QStringLiteral("800x480")
                                                                  : QStringLiteral("480x272");
    w.add([] {
        AlarmManager *container = AlarmManager::getInstance();
        for (const BasicAlarmDescriptor *d : {&WalkFault, &WalkWarningA, &WalkWarningC})
            container->insert(*d, 0);
        // Any operative screen shows the messages button; here a message.
        BaseScreen *message = MessageScreen::open(QStringLiteral("Bitte warten"), 6, QStringLiteral(",,ButtonOk"));
        // Waits until the button can really be tapped, because the alarms have only just been
        // inserted.
        walk().nextWhen([message] {
            auto *button = message->findChild<QAbstractButton *>(QStringLiteral("ButtonMessages"));
            return button && button->isVisible() && button->isEnabled();
        });
    });
    w.add([] {
        logActive("alarms message");
        activeScreen()->clickButton(QStringLiteral("ButtonMessages"), 20);
        // Polls for the top-most screen, since the alarm list is not looked for among the active
        // ones.
        walk().nextWhen([] { return topMost() != nullptr; });
    });
    w.add([size] {
        logTopMost("alarms 1");
        saveScreen(QStringLiteral("alarms_1_%1.png").arg(size));
        topMost()->clickButton(QStringLiteral("ButtonNext"), 20);
        // The counter reads like "Meldung 2 von 3". The blank after the number keeps a 2 from
        // matching 20.
        walk().nextWhen([] { return alarmCounter().startsWith(QStringLiteral("Meldung 2 ")); });
    });
    w.add([] {
        logTopMost("alarms 2");
        topMost()->clickButton(QStringLiteral("ButtonNext"), 20);
        walk().nextWhen([] { return alarmCounter().startsWith(QStringLiteral("Meldung 3 ")); });
    });
    w.add([] {
        logTopMost("alarms 3");
        // A notice to confirm arrives while the list is open.
        AlarmManager::getInstance()->insert(WalkNotice, 0);
        // Waits for the total to go from 3 to 4; the list still stands on the third alarm.
        walk().nextWhen([] { return alarmCounter().endsWith(QStringLiteral(" von 4")); });
    });
    w.add([] {
        logTopMost("alarms added");
        topMost()->clickButton(QStringLiteral("ButtonNext"), 20);
        walk().nextWhen([] { return alarmCounter().startsWith(QStringLiteral("Meldung 4 ")); });
    });
    w.add([size] {
        logTopMost("alarms notice");
        saveScreen(QStringLiteral("alarms_notice_%1.png").arg(size));
        topMost()->clickButton(QStringLiteral("ButtonConf"), 20);
        // The confirmation is read from the label, and the cast covers a moment in which another
        // screen or none is on top.
        walk().nextWhen([] {
            auto *alarms = qobject_cast<ActiveMessageScreen *>(topMost());
            return alarms && alarms->confirmedLabel()->text() == QLatin1String("Bestaetigt");
        });
    });
    w.add([size] {
        logTopMost("alarms confirmed");
        saveScreen(QStringLiteral("alarms_confirmed_%1.png").arg(size));
        // An internal error reported by a worker thread.
        std::thread worker([] { printCritical("walk", __LINE__, "false", "from a worker thread"); });
        // The thread has ended before the polling starts, so the wait is only for the fifth alarm
        // to reach the list.
        worker.join();
        walk().nextWhen([] { return alarmCounter().endsWith(QStringLiteral(" von 5")); });
    });
    w.add([] {
        logTopMost("alarms internal");
        // Found by its caption here, where most other taps use the button's object name.
        topMost()->clickButton(QStringLiteral("Schliessen"), 20);
        walk().nextWhen([] { return topMost() == nullptr; });
    });
    w.add([this] {
        logActive("alarms closed");
        finish();
    });
    // The history keeps the alarms, and their confirmation.
    startPropConnector();
}

void EventsWalkScreen::walkSpinBox()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // A number from 0 to 50 that starts at 12. It is stored before the first step, which opens the
    // spin box by this key.
    GenericValueRecord count;
    count.announcement = ZQUi::Value;
    count.numberType = 1;
    count.minVal = QStringLiteral("0");
    count.maxVal = QStringLiteral("50");
    count.label = QStringLiteral("TXT_WALK_COUNT");
    count.value = QStringLiteral("12");
    db->insert(QStringLiteral("walk/count"), count);
    const QString size = setting("UI/type") == QLatin1String("2") ? QStringLiteral("800x480")
                                                                  : QStringLiteral("480x272");

    Walk &w = walk();
    // Filled by the signal handler of the first step and logged by the second, so both share it.
    auto changes = std::make_shared<QStringList>();
    // By key: the ones up twice, then "OK" stores 14.
    w.add([this, changes] {
        auto *spin = qobject_cast<SpinBoxScreen *>(
            openScreen(QStringLiteral("SpinBoxScreen"), {{QStringLiteral("key"), QStringLiteral("walk/count")}}));
        if (!spin) {
            logActive("spinbox missing");
            finish();
            return;
        }
        connect(spin, &SpinBoxScreen::valueChanged, [changes](GenericValueRecord &r) { changes->append(r.value); });
        logActive("spinbox key");
        // Index 1 is the ones digit and 0 the tens, so two clicks take 12 to 13 and then 14.
        for (int i = 0; i < 2; ++i)
            spin->inputField()->spinBoxes().at(1)->upButton()->click();
        // click() acts at once, unlike the delayed taps, so there is nothing to wait for.
        walk().next();
    });
    w.add([size, changes] {
        qDebug().noquote() << "walk spinbox changes" << changes->join(QLatin1Char(','));
        saveScreen(QStringLiteral("spinbox_%1.png").arg(size));
        activeScreen()->clickButton(QStringLiteral("OK"), 20);
        walk().nextOnActiveChange();
    });
    // By record, as the database has it: the tens up four times (54, above
    // the maximum), "OK" returns it and stores nothing; then the ones up
    // once and "Abbrechen": the opener's own record comes back.
    const struct {
        // Which digit is raised and how often, starting from the stored 14: the first row gives
        // 54, the second 15.
        int digit, taps;
        const char *button;
    } byRecord[] = {{0, 4, "OK"}, {1, 1, "Abbrechen"}};
    for (const auto &edit : byRecord) {
        // The edit is captured by value, because the array is gone by the time the step runs.
        w.add([this, edit] {
            // Logged before each edit, so the second round shows whether "OK" on a record left the
            // stored value alone.
            qDebug().noquote() << "walk spinbox stored" << setting("walk/count");
            auto *spin = qobject_cast<SpinBoxScreen *>(openScreen(
                QStringLiteral("SpinBoxScreen"),
                {{QStringLiteral("record"),
                  QVariant::fromValue(PropertyDatabase::getInstance()->find(QStringLiteral("walk/count")))}}));
            for (int i = 0; i < edit.taps; ++i)
                spin->inputField()->spinBoxes().at(edit.digit)->upButton()->click();
            activeScreen()->clickButton(QString::fromLatin1(edit.button), 20);
            walk().nextOnActiveChange();
        });
    }
    w.add([this] {
        qDebug().noquote() << "walk spinbox stored" << setting("walk/count");
        finish();
    });
    w.next();
}

void EventsWalkScreen::walkLanguage()
{
    Walk &w = walk();
    const QString size = setting("UI/type") == QLatin1String("2") ? QStringLiteral("800x480")
                                                                  : QStringLiteral("480x272");
    // The start's message, above this screen.
    w.add([this, size] {
        logActive("language start");
        // The message is last in the stack and this screen should be the one before it. The size
        // check keeps the index from going below zero.
        const QList<BaseScreen *> &stack = ScreenManager::getInstance()->screens();
        qDebug().noquote()
            << "walk language below" << (stack.size() > 1 ? stack.at(stack.size() - 2) == this : false) << "buttons"
            << activeScreen()->getParameters().value(QStringLiteral("buttons")).toStringList().join(QLatin1Char(','));
        saveScreen(QStringLiteral("nolanguage_%1.png").arg(size));
        activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    w.add([] {
        logActive("language back");
        PropertyDatabase *db = PropertyDatabase::getInstance();
        // Changing the setting is the only trigger; the walk then waits for another screen to
        // become active as the program's answer.
        db->update(db->find(QStringLiteral("UI/locale")), setting("test/locale"));
        walk().nextOnActiveChange();
    });
    w.add([] {
        logActive("language switched");
        activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    w.add([this] {
        logActive("language end");
        finish();
    });
    w.next();
}

// Only two children matter here. A spin box just has its result logged, as the queue carries its
// walk on, while a closed calibrator ends the walk.
void EventsWalkScreen::screenChildClosed(const QVariantMap &result)
{
    const QString child = result.value(QStringLiteral("screenname")).toString();
    if (child == QLatin1String("SpinBoxScreen")) {
        qDebug().noquote() << "walk spinbox closed ok" << result.value(QStringLiteral("ok")).toBool() << "button"
                           << result.value(QStringLiteral("button")).toString() << "record"
                           << result.value(QStringLiteral("record")).value<GenericValueRecord>().value;
        return;
    }
    if (child != QLatin1String("TSCalibratorScreen"))
        return;
    qDebug().noquote()
        << QStringLiteral("walk closed with button '%1'").arg(result.value(QStringLiteral("button")).toString());
    // Put off because finish() closes all the screens, and the child is still being closed during
    // this call.
    QTimer::singleShot(0, this, &EventsWalkScreen::finish);
}

void EventsWalkScreen::finish()
{
    // Stopped first, so a slow end is not taken for a stall.
    walk().watchdog.stop();
    if (g_propConnector) {
        // Taken out of the registry before it is deleted, so that no lookup by name can return a
        // dead connector.
        AbstractConnector::removeConnector(QStringLiteral("PropConnector"));
        delete g_propConnector;
        g_propConnector = nullptr;
    }
    qDebug() << "walk done";
    ScreenManager::getInstance()->closeScreensToScreen(nullptr);
}
