/*
 * Plays a PC and a user against the running program, and logs and photographs the stages. A
 * startup hook runs walk() once from the event loop when the start screen first becomes active.
 * walk() sends the PC's commands through g_pc, taps buttons as the user, and after an action lets
 * expect() turn the event loop until the awaited screens or properties are there. A recorder on
 * the program's property database fills g_states, which pcScans() clears and reads so that a
 * short-lived state isn't missed. A failed wait ends the walk, because later steps build on the
 * screens the earlier ones left.
 */
#include "pcwalk.h"

#include <functional>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QTest>
#include <QTimer>

#include "menubar.h"
#include "propertydatabase.h"
#include "scannermulticonnectscreen.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "previewrows.h"
#include "walkprobes.h"

namespace {

// The sanitised programs are slow on a busy machine.
const int Long = 90000;

// Created by walk() and deleted when the application is about to quit. The lambdas and pcScans()
// use it without a check, so they may run only between those two moments.
TestClient *g_pc = nullptr;
// Every SystemState the program's mirror reported, in order.
QStringList g_states;

// Reads the program's own database. What the PC has read lies in a separate one, reached through
// g_pc->value().
QString value(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

ScreenManager *manager()
{
    return ScreenManager::getInstance();
}

QString activeName()
{
    BaseScreen *s = manager()->getActiveScreen();
    return s ? s->getScreenName() : QStringLiteral("none");
}

// The name of the screen below the active one.
QString belowName()
{
    const QList<BaseScreen *> &stack = manager()->screens();
    return stack.size() > 1 ? stack.at(stack.size() - 2)->getScreenName() : QStringLiteral("none");
}

// Both names are needed: a MessageScreen over a workflow is the waiting message, over the job list
// it is the deletion question.
bool activeOver(const char *screen, const char *below)
{
    return activeName() == QLatin1String(screen) && belowName() == QLatin1String(below);
}

void logStep(const char *step, const QString &facts)
{
    qDebug().noquote() << "pcwalk" << step << facts;
}

// Events are processed while it waits, so screens, timers and connectors go on working. A time-out
// returns false and logs where the program stood, which is often enough to tell which step hung.
bool expect(const std::function<bool()> &condition, const char *what, int ms = Long)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    // One arg call with all the texts fills the places in a single pass, so a percent sign inside
    // a text isn't taken for a place.
    logStep("fault", QStringLiteral("%1 active %2 below %3 state %4")
                         .arg(QLatin1String(what), activeName(), belowName(), value("SystemState")));
    return false;
}

void save(const char *phase)
{
    // Pending layout and paint work is done first, otherwise the picture could show the screen
    // half built. A failed save only appears in the log and doesn't stop the walk.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = value("test/grabs") + QStringLiteral("/pc_%1.png").arg(QLatin1String(phase));
    qDebug().noquote() << "pcwalk picture" << phase << manager()->mainWidget()->grab().save(file, "PNG");
}

QString messageText()
{
    return manager()->getActiveScreen()->getParameters().value(QStringLiteral("text")).toString();
}

// Null while another screen is active, so callers check activeOver() before they use the result.
ScannerMultiConnectScreen *selection()
{
    return qobject_cast<ScannerMultiConnectScreen *>(manager()->getActiveScreen());
}

QString shownJobs()
{
    ScannerMultiConnectScreen *s = selection();
    return s ? s->texts().join(QLatin1Char('|')) : QString();
}

// A missing or hidden button is logged and not clicked. The walk goes on to its next wait, which
// then decides about success.
void tap(QAbstractButton *button)
{
    if (button && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    else
        logStep("notap", button ? button->objectName() : QStringLiteral("none"));
}

void tapBar(const char *id)
{
    tap(manager()->getActiveScreen()->findChild<QAbstractButton *>(QLatin1String(id)));
}

// Null unless the active screen is a preview whose "scanning" parameter is true, so a preview of a
// finished picture doesn't count as live.
ScanPreviewScreen *livePreview()
{
    auto *s = qobject_cast<ScanPreviewScreen *>(manager()->getActiveScreen());
    return s && s->getParameters().value(QStringLiteral("scanning")).toBool() ? s : nullptr;
}

// The name alone isn't enough: a topmost screen may still lie over the home screen, and the
// controller may not be back at state 1.
bool homeIdle()
{
    return activeName() == QLatin1String("ScannerStartScreen") && manager()->getTopMostScreen() == nullptr &&
           value("SystemState") == QLatin1String("1");
}

// The PC scans one plate of 0x31: started, live lines in the step over the
// workflow, the controller waiting again after the plate, stopped.
bool pcScans(const char *workflow, const char *step)
{
    if (!expect([] { return value("SystemState") == QLatin1String("2"); }, "the PC connected"))
        return false;
    // Forgets the states of an earlier scan. Without this the "4" of the first plate would satisfy
    // the wait for the end of the second one.
    g_states.clear();
    // The results of both commands are only logged. Whether the scan really started is judged by
    // the live lines that follow.
    const int mode = g_pc->command.SelectMode(0x31);
    const int start = g_pc->command.Start();
    if (!expect(
            [workflow] {
                // The preview is on top, the online step below it and the workflow third from the
                // top. With four screens the workflow is therefore looked for at index 1, and the
                // size check keeps that index from going negative.
                return previewRowsShown(livePreview()) > 0 && manager()->screens().size() > 2 &&
                       manager()->screens().at(manager()->screens().size() - 3)->getScreenName() ==
                           QLatin1String(workflow);
            },
            "the live lines"))
        return false;
    logStep(step, QStringLiteral("mode %1 start %2 step %3 live %4 bar %5")
                      .arg(mode)
                      .arg(start)
                      .arg(belowName())
                      .arg(previewRowsShown(livePreview()) > 0)
                      .arg(barButtons(manager()->getActiveScreen())));
    save(step);
    // State 6 counts only after a 4 was recorded, so a 6 reported before the plate can't pass for
    // its end. The 4 is taken from the record because it may be over between two checks of the
    // condition.
    if (!expect([] { return g_states.contains(QLatin1String("4")) && value("SystemState") == QLatin1String("6"); },
                "the end of the plate"))
        return false;
    g_pc->command.StopRequest();
    return expect([] { return value("SystemState") == QLatin1String("2"); }, "the stop");
}

bool walk()
{
    if (!expect(homeIdle, "the idle home screen"))
        return false;
    g_pc = new TestClient;
    // Connected before the connectors start, so the early returns below can leave the cleanup to
    // it. The connectors are unregistered first, the command before the mirror it works over, and
    // only then is the object holding them deleted.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        AbstractConnector::removeConnector(QStringLiteral("PcCommand"));
        AbstractConnector::removeConnector(QStringLiteral("PcMirror"));
        delete g_pc;
        g_pc = nullptr;
    });
    g_pc->mirror.setDatabase(&g_pc->database);
    g_pc->mirror.setOpenRetry(400, 100);
    // The mirror has to come first since the command connector is opened on it by name. If the
    // mirror fails, the command connector isn't tried.
    if (!startConnector(&g_pc->mirror, QStringLiteral("PcMirror"), value("config/firmware_url")) ||
        !startConnector(&g_pc->command, QStringLiteral("PcCommand"), QStringLiteral("PcMirror"))) {
        logStep("fault", QStringLiteral("the PC's connectors"));
        return false;
    }
    QObject::connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, qApp, [](int id) {
        // The id is looked up once, at the first change, and compared as a number afterwards.
        static const int state = PropertyDatabase::getInstance()->id(QStringLiteral("SystemState"));
        if (id == state)
            g_states.append(value("SystemState"));
    });

    // A PC drives a scan.
    const int connected = g_pc->command.Connect(QStringLiteral("PC-Test"), QStringLiteral("PcWalk"));
    if (!expect([] { return activeOver("MessageScreen", "ScannerWorkflowPc"); }, "the PC's message"))
        return false;
    logStep("message", QStringLiteral("connect %1 text %2 bar %3")
                           .arg(connected)
                           .arg(messageText(), barButtons(manager()->getActiveScreen())));
    save("message");
    if (!pcScans("ScannerWorkflowPc", "live"))
        return false;
    if (!expect([] { return activeOver("MessageScreen", "ScannerWorkflowPc"); }, "the message after the scan"))
        return false;
    logStep("again", QStringLiteral("state %1 text %2").arg(value("SystemState"), messageText()));
    g_pc->command.Disconnect();
    if (!expect(homeIdle, "home after the PC"))
        return false;
    logStep("home", QStringLiteral("active %1").arg(activeName()));

    // Jobs posted by the PC.
    g_pc->command.Connect(QStringLiteral("PC-Test"), QStringLiteral("PcWalk"));
    if (!expect([] { return activeOver("MessageScreen", "ScannerWorkflowPc"); }, "the PC's message for the jobs"))
        return false;
    const int enabled = g_pc->writeInt("SmEnabled", 1);
    // The raw strings need the J delimiter: this name contains a closing parenthesis followed by a
    // quote, which would end a plain raw string too early.
    const int b = g_pc->writeText(
        "SmJobAdd",
        R"J({"AcquisitionJobUID":"job-b","PatientName":"<b>Roe</b>^$prop(config/firmware_url)","StationName":"Room 1"})J");
    const int a = g_pc->writeText(
        "SmJobAdd",
        R"J({"AcquisitionJobUID":"job-a","PatientName":"Doe^John","PatientID":"4711","StationName":"Room 2"})J");
    // With jobs left behind, the PC's leaving leads to the job list and not to the home screen as
    // before.
    g_pc->command.Disconnect();
    if (!expect(
            [] {
                // The screen is checked before its rows because selection() is null until the list
                // is active.
                return activeOver("ScannerMultiConnectScreen", "ScannerWorkflowMC") && selection()->texts().size() == 2;
            },
            "the job list"))
        return false;
    logStep("list", QStringLiteral("enabled %1 added %2/%3 jobs %4 bar %5")
                        .arg(enabled)
                        .arg(b)
                        .arg(a)
                        .arg(shownJobs(), barButtons(manager()->getActiveScreen())));
    save("list");

    // Row 0 has to be job-a although job-b was posted first: the waits below expect job-b and its
    // patient to be the ones left.
    tap(selection()->list()->item(0));
    if (!expect([] { return activeOver("MessageScreen", "ScannerWorkflowMC"); }, "the waiting message"))
        return false;
    logStep("wait", QStringLiteral("active %1 text %2 bar %3")
                        .arg(g_pc->command.getActiveMCJob(), messageText(), barButtons(manager()->getActiveScreen())));
    save("wait");

    g_pc->command.Connect(QStringLiteral("PC-Test"), QStringLiteral("PcWalk"));
    if (!pcScans("ScannerWorkflowMC", "joblive"))
        return false;
    g_pc->command.Disconnect();
    g_pc->mirror.updateProperty(QStringLiteral("SmJobList"));
    // Waiting for job-b proves that a list has arrived. The absence of job-a alone would also hold
    // for an empty value.
    if (!expect([] { return g_pc->value("SmJobList").contains(QLatin1String("job-b")); }, "the PC's list read"))
        return false;
    logStep("gone", QStringLiteral("job-a %1 job-b %2")
                        .arg(g_pc->value("SmJobList").contains(QLatin1String("job-a")))
                        .arg(g_pc->value("SmJobList").contains(QLatin1String("job-b"))));
    if (!expect(
            [] {
                // The patient's name tells this message from the earlier one of job-a, which stood
                // over the same workflow.
                return activeOver("MessageScreen", "ScannerWorkflowMC") && messageText().contains(QLatin1String("Roe"));
            },
            "the last job activated"))
        return false;
    logStep("auto", QStringLiteral("active %1 text %2").arg(g_pc->command.getActiveMCJob(), messageText()));
    save("auto");

    // A second job before a plate: withdrawn.
    g_pc->writeText("SmJobAdd", R"J({"AcquisitionJobUID":"job-c","PatientName":"Poe^Edgar","PatientID":"0815"})J");
    if (!expect(
            [] {
                return activeOver("ScannerMultiConnectScreen", "ScannerWorkflowMC") && selection()->texts().size() == 2;
            },
            "the job withdrawn"))
        return false;
    // The quotes make an empty active job visible in the log.
    logStep("withdrawn", QStringLiteral("active '%1' jobs %2").arg(g_pc->command.getActiveMCJob(), shownJobs()));

    // Deletion with its question.
    tapBar("ButtonDelete");
    // In delete mode a tap asks before it does anything. Row 1 is job-c, as job-b stays in row 0.
    tap(selection()->list()->item(1));
    if (!expect([] { return activeOver("MessageScreen", "ScannerMultiConnectScreen"); }, "the question"))
        return false;
    logStep("question", QStringLiteral("text %1 bar %2").arg(messageText(), barButtons(manager()->getActiveScreen())));
    save("question");
    tapBar("ButtonYes");
    // One job left: activated again; back to the list and delete it too.
    if (!expect([] { return activeOver("MessageScreen", "ScannerWorkflowMC"); }, "job-b activated again"))
        return false;
    logStep("deleted", QStringLiteral("active %1 text %2").arg(g_pc->command.getActiveMCJob(), messageText()));
    tapBar("ButtonBack");
    if (!expect([] { return activeOver("ScannerMultiConnectScreen", "ScannerWorkflowMC"); }, "the list of one"))
        return false;
    // Kept now, because the list is closed by the time it is logged.
    const QString one = shownJobs();
    tapBar("ButtonDelete");
    tap(selection()->list()->item(0));
    if (!expect([] { return activeOver("MessageScreen", "ScannerMultiConnectScreen"); }, "the second question"))
        return false;
    tapBar("ButtonYes");
    if (!expect([] { return homeIdle() && value("SmJobCount") == QLatin1String("0"); }, "home after the last job"))
        return false;
    logStep("closed", QStringLiteral("list %1 active %2").arg(one, activeName()));
    save("home");
    return true;
}

} // namespace

// The setting is read when a screen becomes active, not at the installation, so the hook stays
// idle in a normal run. The home screen becomes active several times during the walk, hence the
// started flag.
static void installPcWalk()
{
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        static bool started = false;
        if (started || value("test/pcwalk") != QLatin1String("1") || !screen ||
            screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        // Delayed by one turn of the event loop: walk() blocks in nested waits, and the code that
        // emitted the signal must be able to return first.
        QTimer::singleShot(0, qApp, [] {
            const bool walked = walk();
            logStep("done", walked ? QStringLiteral("ok") : QStringLiteral("fault"));
            if (!walked) {
                QCoreApplication::exit(4);
                return;
            }
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    });
}
// Qt calls the function while the application object is constructed, so linking this code in is
// enough and nobody has to call it.
Q_COREAPP_STARTUP_FUNCTION(installPcWalk)
