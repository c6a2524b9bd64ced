#include "eventswalk.h"

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "alarmmanager.h"
#include "alarmscreenstandin.h"
#include "calibcrosshair.h"
#include "eventscreen.h"
#include "fileconnector.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scriptedtouch.h"
#include "scrolllist.h"
#include "tscalibratorscreen.h"

REGISTER_SCREEN(EventsWalkScreen)

namespace {

QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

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
    QList<std::function<void()>> steps;
    QTimer watchdog;
    QMetaObject::Connection waiting;

    Walk()
    {
        watchdog.setSingleShot(true);
        watchdog.setInterval(10000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            qDebug() << "walk: stalled";
            QCoreApplication::exit(4);
        });
    }
    void add(std::function<void()> step) { steps.append(std::move(step)); }
    void next()
    {
        watchdog.start();
        if (steps.isEmpty())
            return;
        const std::function<void()> step = steps.takeFirst();
        QTimer::singleShot(0, step);
    }
    // The next step once another screen is active.
    void nextOnActiveChange()
    {
        watchdog.start();
        waiting = QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, [this](BaseScreen *) {
            QObject::disconnect(waiting);
            next();
        });
    }
    // The next step after a tap's animation (clickButton with 20 ms).
    void nextAfterTap() { QTimer::singleShot(200, [this] { next(); }); }
};

Walk &walk()
{
    static Walk w;
    return w;
}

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
    return QPoint(screen.x() * 4 + 100, screen.y() * 3 + 50);
}

AbstractConnector *g_propConnector = nullptr;

} // namespace

EventsWalkScreen::EventsWalkScreen(QWidget *parent) : BaseInitScreen(parent) {}

void EventsWalkScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    QTimer::singleShot(0, this, &EventsWalkScreen::start);
}

void EventsWalkScreen::start()
{
    emit initDone(true);
    const QString which = setting("test/walk");
    qDebug() << "walk start" << which;
    if (which == QLatin1String("history"))
        walkHistory();
    else if (which == QLatin1String("calibration"))
        walkCalibration();
    else if (which == QLatin1String("nodevice"))
        walkWithoutDevice();
    else
        finish();
}

void EventsWalkScreen::walkHistory()
{
    // As the scanner's start screen does: the settings of the device, with
    // the history among them.
    auto *connector = new FileConnector(nullptr, true);
    connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    g_propConnector = connector;
    connect(connector, &AbstractConnector::initDone, this, [this, connector](bool ok) {
        qDebug() << "walk PropConnector ready" << ok;
        AbstractConnector::appendConnector(QStringLiteral("PropConnector"), connector);
        walk().next();
    });
    auto history = std::make_shared<QPointer<EventScreen>>();
    Walk &w = walk();
    w.add([this, history] {
        AlarmManager::getInstance()->insert(TestAlarm, 0);
        *history = qobject_cast<EventScreen *>(openScreen(QStringLiteral("EventScreen")));
        if (!*history) {
            logActive("history missing");
            finish();
            return;
        }
        logActive("history");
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
        qDebug().noquote() << "walk alarm" << alarm->getScreenName() << "entry" << element.creationDate().toString(Qt::ISODate)
                           << element.msg() << "buttons"
                           << alarm->getParameters().value(QStringLiteral("buttons")).toStringList().join(QLatin1Char(','));
        alarm->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    w.add([history] {
        logActive("back");
        (*history)->clickButton(QStringLiteral("ButtonFilter"), 20);
        walk().nextOnActiveChange();
    });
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
            qDebug().noquote() << "walk" << phase << "mask" << (*history)->filterMask() << "rows" << shownRows(*history);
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
        qDebug().noquote() << "walk left" << PropertyDatabase::getInstance()->allKeys(QStringLiteral("events")).join(QLatin1Char(','))
                           << "index" << setting("events/index");
        finish();
    });
    connector->start();
}

void EventsWalkScreen::walkCalibration()
{
    static ScriptedTouch touch;
    setTouchInputRestartHook([] { qDebug() << "walk touch input restarted"; });
    BaseScreen *calibrator = openScreen(QStringLiteral("TSCalibratorScreen"));
    if (!calibrator) {
        finish();
        return;
    }
    logActive("calibrator");
    qDebug().noquote() << "walk device" << touch.openedPaths.join(QLatin1Char(',')) << "nonblocking" << touch.nonBlocking;
    pressTargets(5);
}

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
        calibrator->clickButton(QStringLiteral("ButtonOk"), 20);
        return;
    }
    CalibCrossHair *cross = calibrator->crossHair();
    auto *touch = static_cast<ScriptedTouch *>(rawTouchSource());
    const QPoint target = cross->middlePoint();
    const QPoint raw = rawOf(target);
    // A finger held on the target with a little jitter, then lifted.
    touch->press(raw.x(), raw.y(), 24, 2);
    touch->lift();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(cross, &CalibCrossHair::done, this, [this, connection, left, target](const QPoint &mid, const QPoint &dev, bool ok) {
        disconnect(*connection);
        qDebug().noquote() << "walk target" << target.x() << target.y() << "reported" << mid.x() << mid.y() << dev.x() << dev.y() << ok;
        QTimer::singleShot(0, this, [this, left] { pressTargets(left - 1); });
    });
    sendTouchEvent(cross, QEvent::MouseButtonPress, target);
    // Sampling runs on the target's own 20 ms timer; the release follows
    // once it has its 20 samples.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [cross, target, poll] {
        if (cross->state() == CalibCrossHair::Sampled) {
            sendTouchEvent(cross, QEvent::MouseButtonRelease, target);
            return;
        }
        QTimer::singleShot(20, cross, *poll);
    };
    QTimer::singleShot(20, cross, *poll);
    walk().watchdog.start();
}

void EventsWalkScreen::walkWithoutDevice()
{
    Walk &w = walk();
    auto calibrator = std::make_shared<QPointer<BaseScreen>>();
    w.add([this, calibrator] {
        *calibrator = openScreen(QStringLiteral("TSCalibratorScreen"));
        logActive("nodevice message");
        if (!*calibrator) {
            finish();
            return;
        }
        auto *screen = qobject_cast<TSCalibratorScreen *>(calibrator->data());
        qDebug() << "walk nodevice target hidden" << screen->crossHair()->isHidden();
        activeScreen()->clickButton(QStringLiteral("ButtonOk"), 20);
        walk().nextOnActiveChange();
    });
    w.add([calibrator] {
        logActive("nodevice calibrator");
        activeScreen()->clickButton(QStringLiteral("ButtonAbort"), 20);
        walk().nextOnActiveChange();
    });
    w.next();
}

void EventsWalkScreen::screenChildClosed(const QVariantMap &result)
{
    const QString child = result.value(QStringLiteral("screenname")).toString();
    if (child != QLatin1String("TSCalibratorScreen"))
        return;
    qDebug().noquote() << QStringLiteral("walk closed with button '%1'").arg(result.value(QStringLiteral("button")).toString());
    QTimer::singleShot(0, this, &EventsWalkScreen::finish);
}

void EventsWalkScreen::finish()
{
    walk().watchdog.stop();
    if (g_propConnector) {
        AbstractConnector::removeConnector(QStringLiteral("PropConnector"));
        delete g_propConnector;
        g_propConnector = nullptr;
    }
    qDebug() << "walk done";
    ScreenManager::getInstance()->closeScreensToScreen(nullptr);
}
