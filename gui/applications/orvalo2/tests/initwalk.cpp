/*
 * Drives the program's start without a user: it watches screens and system state, prints what it
 * finds as debug lines beginning with "initwalk", and ends the program. Two handlers are connected
 * as the application object is constructed, one for the active screen and one for changed
 * properties, and both do nothing unless the property database enables the walk. The start screen
 * is polled, a message is answered with a configured button, and the home screen is reported on.
 * With a signal folder configured, empty files there tell an outside process how far the walk has
 * come, and a file "quit" ends the run.
 */
#include "initwalk.h"

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "abstractconnector.h"
#include "basescreen.h"
#include "pieprogress.h"
#include "pieprogressfassade.h"
#include "propertydatabase.h"
#include "scannerinitscreen.h"
#include "scannermodemanager.h"
#include "scannerworkflowmanager.h"
#include "screenmanager.h"
#include "standinscreens.h"

namespace {

QString setting(const QString &key)
{
    return PropertyDatabase::getInstance()->find(key).value;
}

bool enabled()
{
    // Read anew at each signal, so the handlers may be connected in every run; any value other
    // than exactly "1" leaves them idle.
    return setting(QStringLiteral("test/initwalk")) == QLatin1String("1");
}

QString rectText(const QWidget *w)
{
    // The position is relative to the top-level window, not the parent: a child at 10,20 in a
    // parent at 100,50 gives "110,70" followed by its size.
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void touch(const QString &name)
{
    // Opening for writing is enough to create the empty file, and the destructor closes it.
    // Callers must have found "test/signals" set, otherwise the path would start at the root
    // folder.
    QFile file(setting(QStringLiteral("test/signals")) + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly))
        qDebug() << "initwalk could not write" << file.fileName();
}

void quitSoon()
{
    // Exit has no effect before the event loop runs, so the call is left to a timer that fires
    // from inside the loop.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Calls `check` every 20 ms until it returns true.
void every20ms(QObject *context, std::function<bool()> check)
{
    // As a child of the context the timer stops when that object is deleted. It is removed with
    // deleteLater because the check runs inside the timer's own signal.
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        if (check())
            timer->deleteLater();
    });
    timer->start();
}

void followStartScreen(ScannerInitScreen *screen)
{
    QPointer<ScannerInitScreen> init(screen);
    auto looks = std::make_shared<int>(0);
    const bool hold = setting(QStringLiteral("test/hold")) == QLatin1String("1");
    every20ms(screen, [init, looks, hold] {
        // Steps 5 to 8 end the polling even if step 4 was never seen; any other step, 3 or 9 for
        // example, keeps it going.
        if (!init || (init->currentStep() >= 5 && init->currentStep() <= 8))
            return true;
        if (init->currentStep() != 4)
            return false;
        // Counts the polls at step 4 only. The first one logs and grabs, and the increment keeps
        // later polls from repeating that.
        if ((*looks)++ == 0) {
            qDebug().noquote() << "initwalk step4 value" << init->pie()->value() << "headline"
                               << init->headLineLabel()->text() << "ring" << rectText(init->pie()->circle())
                               << "headline_at" << rectText(init->headLineLabel());
            const QString grabs = setting(QStringLiteral("test/grabs"));
            if (!grabs.isEmpty())
                ScreenManager::getInstance()->mainWidget()->grab().save(grabs + QStringLiteral("/init_step4.png"),
                                                                        "PNG");
        }
        // With the hold set, the tenth look at step 4, about 180 ms after the first, goes on to
        // write the state; without it polling continues until the step moves on.
        if (!hold || *looks != 10)
            return false;
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(QStringLiteral("SystemState")), QStringLiteral("1"));
        qDebug() << "initwalk wrote SystemState 1";
        return true;
    });
}

// Without "test/signals" the program ends at once; else the file `name` is
// written there and the program ends when the file "quit" appears.
void waitForQuit(QObject *context, const QString &name, std::function<void()> meanwhile = {})
{
    const QString folder = setting(QStringLiteral("test/signals"));
    if (folder.isEmpty()) {
        quitSoon();
        return;
    }
    touch(name);
    every20ms(context, [folder, meanwhile] {
        // Runs before the check for "quit", so it gets its turn even on the tick that ends the
        // program.
        if (meanwhile)
            meanwhile();
        if (!QFile::exists(folder + QStringLiteral("/quit")))
            return false;
        quitSoon();
        return true;
    });
}

void answerMessage(BaseScreen *message)
{
    const QVariantMap &p = message->getParameters();
    const QString action = p.value(QStringLiteral("action")).toString();
    // Empty parts are dropped, so "YES,,NO" gives two buttons. An empty list means there is
    // nothing to answer, and the message stays until "quit" appears.
    const QStringList buttons =
        p.value(QStringLiteral("buttons")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    qDebug().noquote() << "initwalk message action" << action << "importance"
                       << p.value(QStringLiteral("importance")).toInt() << "buttons" << buttons.join(QLatin1Char('|'))
                       << "text" << p.value(QStringLiteral("text")).toString();
    const QString grabs = setting(QStringLiteral("test/grabs"));
    if (!grabs.isEmpty()) {
        // Once the screen manager has shown it.
        QPointer<BaseScreen> shown(message);
        QTimer::singleShot(0, message, [shown, grabs, action] {
            if (shown)
                ScreenManager::getInstance()->mainWidget()->grab().save(
                    grabs + QStringLiteral("/message_%1.png").arg(action), "PNG");
        });
    }
    if (buttons.isEmpty()) {
        waitForQuit(message, QStringLiteral("message_") + action);
        return;
    }
    // The answer is looked up by action: "delete" reads "test/answer_delete". If it is empty, no
    // button is pressed and the message stays up.
    const QString answer = setting(QStringLiteral("test/answer_") + action);
    QPointer<BaseScreen> screen(message);
    QTimer::singleShot(0, message, [screen, answer] {
        if (screen && !answer.isEmpty())
            QMetaObject::invokeMethod(screen, "buttonClicked", Q_ARG(QString, answer));
    });
}

void atHome(BaseScreen *home)
{
    QStringList markers;
    for (const char *m : {"home", "startscreen", "breadcrumb"})
        if (home->isMarker(QString::fromLatin1(m)))
            markers << QString::fromLatin1(m);
    qDebug().noquote() << "initwalk home markers" << markers.join(QLatin1Char(','));
    for (BaseScreen *s : ScreenManager::getInstance()->screens())
        if (auto *init = qobject_cast<ScannerInitScreen *>(s))
            qDebug().noquote() << "initwalk headline" << init->headLineLabel()->text();
    QStringList names;
    for (const ScannerWorkflowManager::WorkflowDef &def : ScannerWorkflowManager::getInstance()->getAllWorkflowDefs())
        names << def.name;
    qDebug().noquote() << "initwalk workflows" << names.join(QLatin1Char('|'));
    // The scan modes the assistant is offered, by their names in the
    // language in force.
    QStringList modes;
    for (const ScanMode *mode : ScannerModeManager::getInstance()->getOfferedModes(127, 0xffffff))
        modes << mode->getNameLanguage(QString());
    qDebug().noquote() << "initwalk modes" << modes.join(QLatin1Char('|'));
    for (const QString &key : setting(QStringLiteral("test/report")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        qDebug().noquote() << "initwalk value" << key + QLatin1Char('=') + setting(key);

    for (const char *name : {"GlobalDcp", "Command"}) {
        const AbstractConnector *c = AbstractConnector::instance(QString::fromLatin1(name));
        qDebug().noquote() << "initwalk connector" << name << (c ? c->metaObject()->className() : "none");
    }
    // Each entry is key=value, split at the first equals sign: "a=b=c" waits until property a
    // holds "b=c". All entries must hold in the same poll.
    const QStringList wanted = setting(QStringLiteral("test/waitfor")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Shared because the callback is copied and must remember its result between polls. With
    // nothing to wait for it starts true, so no "seen" file is written.
    auto seen = std::make_shared<bool>(wanted.isEmpty());
    waitForQuit(home, QStringLiteral("home"), [wanted, seen] {
        if (*seen)
            return;
        bool all = true;
        for (const QString &w : wanted)
            all = all && setting(w.section(QLatin1Char('='), 0, 0)) == w.section(QLatin1Char('='), 1);
        if (all) {
            *seen = true;
            qDebug() << "initwalk seen";
            touch(QStringLiteral("seen"));
        }
    });
}

void activeScreenChanged(BaseScreen *screen)
{
    if (!screen || !enabled())
        return;
    // Only the first start screen is followed; activating it again must not begin a second poll.
    static bool following = false;
    if (auto *init = qobject_cast<ScannerInitScreen *>(screen)) {
        if (!following) {
            following = true;
            StandIns::useStandInAs(QStringLiteral("ScannerStartScreen"));
            followStartScreen(init);
        }
        return;
    }
    if (screen->getScreenName() == QLatin1String("MessageScreen"))
        answerMessage(screen);
    else if (screen->getScreenName() == QLatin1String("ScannerStartScreen"))
        atHome(screen);
}

// Every SystemState the database takes, with the start screen's step.
void stateChanged(int id)
{
    // The id is looked up until a valid one is found, then kept. The test for a negative id below
    // stops an unknown property from matching a signal that carries -1.
    static int stateId = -1;
    if (stateId < 0)
        stateId = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
    if (id != stateId || stateId < 0 || !enabled())
        return;
    // Stays -1 when the screen manager holds no start screen; with several, the last one counts.
    int step = -1;
    for (BaseScreen *s : ScreenManager::getInstance()->screens())
        if (auto *init = qobject_cast<ScannerInitScreen *>(s))
            step = init->currentStep();
    qDebug().noquote() << "initwalk state" << setting(QStringLiteral("SystemState")) << "step" << step;
}

void installInitWalk()
{
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, &activeScreenChanged);
    QObject::connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, qApp, &stateChanged);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installInitWalk)
