// The oscilloscope from the real start, a hook of the program tests: when
// "test/oscilloscope" is "mode" or "nomode" and the home screen
// "ScannerStartScreen" is idle, it taps the home button of the workflow
// entry "TXT_MENU_OSCILLOSCOPE" (the test's folder names "OscilloscopScreen"
// there, so the home screen connects before it opens the screen) and walks
// the screen. The 80 ms timer is held far off once its interval was seen;
// its ticks are sent here through its signal.
//   "mode": Start, the capture awaited ("SystemState" 4, 5 or 6) with one
//   tick, ticks until a line of the plate came and ten more, Zoom, Limits,
//   HV with the voltage slider dragged, Stop; Start again up to the
//   capture and a few ticks, then Back.
//   "nomode": opened and left at once; opened again, Start refused by the
//   controller (its message, OK), Back.
// Each step logs "osciwalk <step> <facts>"; pictures "osci_<phase>.png" go
// into "test/grabs". A step that does not come about logs "osciwalk fault
// <what>" and ends the program with exit code 4, else every screen closes.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

#include "dcpvrocommand.h"
#include "oscilloscopscreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "slider.h"

namespace {

QString value(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

QString activeName()
{
    return activeScreen() ? activeScreen()->getScreenName() : QStringLiteral("none");
}

void logStep(const char *step, const QString &facts)
{
    qDebug().noquote() << "osciwalk" << step << facts;
}

bool expect(const std::function<bool()> &condition, const char *what, int ms = 60000)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    logStep("fault",
            QStringLiteral("%1 active %2 state %3").arg(QLatin1String(what), activeName(), value("SystemState")));
    return false;
}

void savePhase(const char *phase)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = value("test/grabs") + QStringLiteral("/osci_%1.png").arg(QLatin1String(phase));
    ScreenManager::getInstance()->mainWidget()->grab().save(file, "PNG");
}

OscilloscopScreen *scope()
{
    return qobject_cast<OscilloscopScreen *>(activeScreen());
}

bool tap(const char *id)
{
    QAbstractButton *b = activeScreen() ? activeScreen()->findChild<QAbstractButton *>(QLatin1String(id)) : nullptr;
    if (!b || !b->isVisible()) {
        logStep("fault", QStringLiteral("no button %1 on %2").arg(QLatin1String(id), activeName()));
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    return true;
}

QString buttonText(const char *id)
{
    QAbstractButton *b = scope() ? scope()->findChild<QAbstractButton *>(QLatin1String(id)) : nullptr;
    return b ? b->text() : QStringLiteral("(none)");
}

void tick(OscilloscopScreen *s)
{
    QMetaObject::invokeMethod(s->pollTimer(), "timeout");
}

QString readouts(OscilloscopScreen *s)
{
    return QStringList{s->minLabel()->text(), s->maxLabel()->text(), s->averageLabel()->text(),
                       s->voltageLabel()->text()}
        .join(QLatin1Char('|'));
}

bool capturing()
{
    const QString s = value("SystemState");
    return s == QLatin1String("4") || s == QLatin1String("5") || s == QLatin1String("6");
}

// Start, its timer held; "started" with the bar's text and the interval.
bool start(OscilloscopScreen *s)
{
    if (!tap("ButtonStart"))
        return false;
    logStep("started", QStringLiteral("running %1 text %2 interval %3 active %4")
                           .arg(s->isRunning())
                           .arg(buttonText("ButtonStart"))
                           .arg(s->pollTimer()->interval())
                           .arg(s->pollTimer()->isActive()));
    s->pollTimer()->setInterval(24 * 3600 * 1000);
    return true;
}

// Ticks until the capture runs, then the one tick that sees it.
bool awaitCapture(OscilloscopScreen *s)
{
    if (!expect(capturing, "the capture"))
        return false;
    tick(s);
    return true;
}

// Ticks until `lines` more lines came.
bool pollLines(OscilloscopScreen *s, int lines)
{
    const int target = s->settleCounter() + lines;
    return expect(
        [s, target] {
            tick(s);
            return s->settleCounter() >= target;
        },
        "the preview lines");
}

// Ticks until a line of the plate came (its maximum above 0).
bool pollSignal(OscilloscopScreen *s)
{
    return expect(
        [s] {
            tick(s);
            return s->maxLabel()->text().startsWith(QLatin1String("max ")) &&
                   s->maxLabel()->text() != QLatin1String("max 0");
        },
        "a line of the plate", 120000);
}

bool walkWithMode(OscilloscopScreen *s)
{
    if (!start(s) || !awaitCapture(s))
        return false;
    logStep("capture", QStringLiteral("state %1 pmt %2").arg(value("SystemState"), value("PMT_HV")));
    if (!pollSignal(s))
        return false;
    logStep("line", QStringLiteral("%1 samples %2 limits %3 %4")
                        .arg(readouts(s))
                        .arg(s->lastLineSamples())
                        .arg(s->appliedLowerLimit())
                        .arg(s->appliedUpperLimit()));
    savePhase("line");
    if (!pollLines(s, 10))
        return false;
    logStep("later", QStringLiteral("%1 limits %2 %3 track %4 %5")
                         .arg(readouts(s))
                         .arg(s->appliedLowerLimit())
                         .arg(s->appliedUpperLimit())
                         .arg(s->trackedLow())
                         .arg(s->trackedHigh()));
    savePhase("limits_auto");

    if (!tap("ButtonZoom"))
        return false;
    logStep("zoom", buttonText("ButtonZoom"));
    if (!tap("ButtonZoom") || !tap("ButtonLimits"))
        return false;
    logStep("limits", QStringLiteral("zoom %1 slider %2 handles %3 %4")
                          .arg(buttonText("ButtonZoom"))
                          .arg(s->limitsSliderWidget()->isVisible())
                          .arg(s->limitsSliderWidget()->pair()->minSlider()->value())
                          .arg(s->limitsSliderWidget()->pair()->maxSlider()->value()));
    savePhase("limits");

    // The voltage slider dragged to the right by a third of its track.
    if (!tap("ButtonHVSetting"))
        return false;
    Slider *slider = s->voltageSliderWidget()->slider();
    QCoreApplication::processEvents();
    const QPoint grip = slider->handle()->geometry().center();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(slider, grip + QPoint(slider->track()->width() / 6, 0));
    QTest::mouseMove(slider, grip + QPoint(slider->track()->width() / 3, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, grip + QPoint(slider->track()->width() / 3, 0));
    logStep("dragged", QStringLiteral("voltage %1 label %2 pmt %3")
                           .arg(s->currentVoltage())
                           .arg(s->voltageLabel()->text(), value("PMT_HV")));
    savePhase("voltage");
    if (!tap("ButtonStart"))
        return false;
    logStep("stopped", QStringLiteral("running %1 text %2 timer %3 pmt %4 %5")
                           .arg(s->isRunning())
                           .arg(buttonText("ButtonStart"))
                           .arg(s->pollTimer()->isActive())
                           .arg(value("PMT_HV"), readouts(s)));
    savePhase("stopped");

    // Again, and Back while polling. The plate stopped on its way is the
    // controller's alarm, which the program's alarm watch closes.
    if (!expect([] { return !capturing() && ScreenManager::getInstance()->getTopMostScreen() == nullptr && scope(); },
                "the end of the capture"))
        return false;
    if (!start(s) || !awaitCapture(s))
        return false;
    for (int i = 0; i < 5; ++i)
        tick(s);
    logStep("second", QStringLiteral("running %1 pmt %2").arg(s->isRunning()).arg(value("PMT_HV")));
    return tap("ButtonBack");
}

QString messageText()
{
    BaseScreen *top = activeScreen();
    if (!top || top->getScreenName() != QLatin1String("MessageScreen"))
        return QStringLiteral("(no message)");
    QStringList texts;
    for (QObject *o : top->findChildren<QObject *>())
        if (o->objectName() == QLatin1String("messagetext"))
            texts.append(o->property("plainText").toString());
    return texts.join(QLatin1Char('|'));
}

// Start refused by the controller (no scope mode): its message, the
// screen not running and the voltage off; OK, then Back.
bool walkWithoutMode(OscilloscopScreen *s)
{
    if (!expect([] { return value("SystemState") == QLatin1String("2"); }, "the connection") || !tap("ButtonStart"))
        return false;
    if (!expect([] { return activeName() == QLatin1String("MessageScreen"); }, "the refusal"))
        return false;
    logStep("refused",
            QStringLiteral("running %1 pmt %2 message %3").arg(s->isRunning()).arg(value("PMT_HV"), messageText()));
    savePhase("refused");
    if (!tap("ButtonOk") || !expect([] { return scope() != nullptr; }, "the oscilloscope after the refusal"))
        return false;
    logStep("stopped", QStringLiteral("running %1 text %2 pmt %3 timer %4 label %5")
                           .arg(s->isRunning())
                           .arg(buttonText("ButtonStart"), value("PMT_HV"))
                           .arg(s->pollTimer()->isActive())
                           .arg(s->voltageLabel()->text()));
    return tap("ButtonBack");
}

bool homeIdle()
{
    return activeName() == QLatin1String("ScannerStartScreen") &&
           ScreenManager::getInstance()->getTopMostScreen() == nullptr && value("SystemState") == QLatin1String("1") &&
           Scanner() && !Scanner()->isConnectedByMe();
}

bool walkOscilloscope(bool withMode)
{
    if (!expect(homeIdle, "the idle home screen"))
        return false;
    if (!withMode) {
        // Opened and left at once: the voltage it switched on goes off.
        if (!tap("TXT_MENU_OSCILLOSCOPE") || !expect([] { return scope() != nullptr; }, "the oscilloscope"))
            return false;
        logStep("glance", QStringLiteral("pmt %1").arg(value("PMT_HV")));
        if (!tap("ButtonBack") || !expect(homeIdle, "home after a glance"))
            return false;
        logStep("glanced", QStringLiteral("pmt %1").arg(value("PMT_HV")));
    }
    if (!tap("TXT_MENU_OSCILLOSCOPE"))
        return false;
    if (!expect([] { return scope() != nullptr; }, "the oscilloscope"))
        return false;
    OscilloscopScreen *s = scope();
    logStep("opened", QStringLiteral("%1 pmt %2 connected %3 bar %4 %5 %6 %7 %8")
                          .arg(readouts(s), value("PMT_HV"))
                          .arg(Scanner()->isConnectedByMe())
                          .arg(buttonText("ButtonBack"), buttonText("ButtonHVSetting"), buttonText("ButtonLimits"),
                               buttonText("ButtonZoom"), buttonText("ButtonStart")));
    savePhase("open");
    if (!(withMode ? walkWithMode(s) : walkWithoutMode(s)))
        return false;
    if (!expect(homeIdle, "home after the oscilloscope"))
        return false;
    logStep("home", QStringLiteral("active %1 pmt %2 connected %3")
                        .arg(activeName(), value("PMT_HV"))
                        .arg(Scanner()->isConnectedByMe()));
    return true;
}

} // namespace

static void installOscilloscopeWalk()
{
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        static bool started = false;
        const QString walk = value("test/oscilloscope");
        if (started || walk.isEmpty() || !screen || screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        QTimer::singleShot(0, qApp, [walk] {
            const bool walked = walkOscilloscope(walk == QLatin1String("mode"));
            logStep("done", walked ? QStringLiteral("ok") : QStringLiteral("fault"));
            if (!walked) {
                QCoreApplication::exit(4);
                return;
            }
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    });
}
Q_COREAPP_STARTUP_FUNCTION(installOscilloscopeWalk)
