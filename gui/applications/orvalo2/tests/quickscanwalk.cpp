/*
 * Walks through complete scans on the program's own screens, pressing their buttons, and leaves
 * log lines and pictures behind. QuickScanWalkScreen sets up the controller connection itself and
 * hands runStep() a list of steps, each with an action and a condition to wait for. The two walks
 * from the home screen are single blocking functions instead: a startup hook listens for the first
 * ScannerStartScreen, and the walk then waits with QTest::qWaitFor while events go on. They stop
 * at the first failed wait and end the program with code 4. The walks share the helpers for the
 * active screen, the database values and the pictures.
 */
#include "quickscanwalk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

#include "alarmmanager.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "genericvaluerecordscreen.h"
#include "genericvalueselectscreen.h"
#include "keyboard.h"
#include "keyboardinputscreen.h"
#include "keyboardlayouts.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "imagedata.h"
#include "iniondisk.h"
#include "previewrows.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scannermodeselectionscreen.h"
#include "scannerproblemsolvescreen.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "slotinformation.h"
#include "walkprobes.h"

REGISTER_SCREEN(QuickScanWalkScreen)

namespace {

// A minute for the controller's steps: the sanitised programs are slow on a
// busy machine.
const int Long = 3000;

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

QString value(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

// The walks use two states: "1" while nobody is connected, before Connect() and after
// Disconnect(), and "2" once connected and again after the plate. The comparison is on the text as
// it is in the database.
bool stateIs(const char *state)
{
    return value("SystemState") == QLatin1String(state);
}

// Writes the picture of the whole main widget into the folder named by test/grabs; the phase
// "wait" becomes quick_wait.png. The result of saving is logged and does not stop the walk.
void savePhase(const char *phase)
{
    // Pending layout and paint events are handled first, otherwise the picture could show the
    // screen as it was before the last change.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = value("test/grabs") + QStringLiteral("/quick_%1.png").arg(QLatin1String(phase));
    qDebug().noquote() << "walk picture" << phase
                       << ScreenManager::getInstance()->mainWidget()->grab().save(file, "PNG");
}

// A missing button is logged and nothing more. The walk notices it through the condition of its
// step, which then does not come true.
void click(const char *id)
{
    if (auto *b = activeScreen()->findChild<QAbstractButton *>(QLatin1String(id)))
        b->click();
    else
        qDebug() << "walk: no button" << id;
}

// Gives the preview only when its "scanning" parameter matches, so the result serves as a
// condition too. True means the live view, false the view before and after the plate; a missing
// parameter counts as false. Conditions pass the result on unchecked, so previewRowsShown() has to
// accept null.
ScanPreviewScreen *preview(bool scanning)
{
    auto *s = qobject_cast<ScanPreviewScreen *>(activeScreen());
    return s && s->getParameters().value(QStringLiteral("scanning")).toBool() == scanning ? s : nullptr;
}

// The image browser's stand-in: records its parameters; "ButtonBack"
// closes it.
class BrowserStandIn : public BaseScreen {
public:
    explicit BrowserStandIn(QWidget *parent) : BaseScreen(parent) {}
    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        const QList<ImageData> images = params.value(QStringLiteral("imagelist")).value<QList<ImageData>>();
        QStringList ids;
        for (const ImageData &d : images)
            ids.append(QString::number(d.getUuid()));
        // The ids are in the order of the image list, so the line shows the order as well as the
        // number of images.
        qDebug().noquote() << "walk browser images" << images.size() << "mode"
                           << params.value(QStringLiteral("mode")).toString() << "ids" << ids.join(QLatin1Char(','));
    }
};

class BrowserFactory : public IScreenFactory {
public:
    // The manager gets a pointer to this factory, which is why the object below is global and
    // lives as long as the program.
    BaseScreen *createScreen(QWidget *parent) override { return new BrowserStandIn(parent); }
} g_browserFactory;

void useBrowserStandIn()
{
    ScreenManager *manager = ScreenManager::getInstance();
    const bool conflict = manager->isRegistered(QStringLiteral("ImageProcessorScreen"));
    // Has to be read before the registration, because afterwards an old alarm could not be told
    // from a new one.
    const bool alarmBefore = AlarmManager::getInstance()->exists(InternalGuiError, 0);
    manager->registerScreen(QStringLiteral("ImageProcessorScreen"), &g_browserFactory);
    // Erases the alarm only when the name was taken and no such alarm existed before. An earlier
    // internal error therefore stays visible.
    if (conflict && !alarmBefore)
        AlarmManager::getInstance()->erase(InternalGuiError, 0);
}

} // namespace

QuickScanWalkScreen::QuickScanWalkScreen(QWidget *parent) : MenuWalkScreen(parent) {}

// Builds two connectors in a chain: the mirror of the controller's values first, then the command
// connector, which works through "GlobalDcp" and so is started only when the mirror reports
// success. m_controllerReady ends the first step of the walk; if either connector fails it stays
// false and the step runs into its limit.
void QuickScanWalkScreen::connectController()
{
    auto *mirror = new DcpConnector;
    mirror->connectionString = value("test/firmware_url");
    mirror->setOpenRetry(400, 100);
    // Connected before start(), so that the signal cannot be missed.
    connect(mirror, &AbstractConnector::initDone, this, [this](bool ok) {
        qDebug() << "walk GlobalDcp ready" << ok;
        if (!ok)
            return;
        auto *command = new DcpVroCommand;
        command->connectionString = QStringLiteral("GlobalDcp");
        connect(command, &AbstractConnector::initDone, this, [this](bool ready) {
            qDebug() << "walk Command ready" << ready;
            m_controllerReady = ready;
        });
        AbstractConnector::appendConnector(QStringLiteral("Command"), command);
        command->start();
    });
    // Registered under its name before it starts, because the command connector and the "idle"
    // step look for "GlobalDcp" by that name.
    AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), mirror);
    mirror->start();
}

// Only builds the list of steps; nothing in it runs before runStep(0). The lambdas outlive this
// function, so they hold workflow and mode as copies, and a reference to a local would dangle.
void QuickScanWalkScreen::walk()
{
    useBrowserStandIn();
    const QString workflow = value("test/workflow");
    // Any non-empty value selects the shorter branch, which goes through the problem screen during
    // the scan and does not reach the browser.
    const bool problem = !value("test/problem").isEmpty();
    const quint32 mode = ScannerModeManager::modeNumber(value("test/mode"));

    std::vector<Step> steps = {
        {"controller", [this] { connectController(); }, [this] { return m_controllerReady; }, Long},
        {"idle",
         [] {
             AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp"));
             // The conditions of the following steps read these values from the database, so
             // polling has to be requested before they are waited for.
             dcp->registerProperty(QStringLiteral("SystemState"), Poll100ms);
             dcp->registerProperty(QStringLiteral("SlotLeds"), Poll100ms);
             dcp->registerProperty(QStringLiteral("Erasor"), Poll1s);
             dcp->registerProperty(QStringLiteral("StoragePath"), Poll1s);
             // The modes must be loaded before the workflow opens, as both the choice and the
             // "modes" step take their rows from the manager.
             qDebug() << "walk modes loaded" << ScannerModeManager::getInstance()->load();
         },
         [] { return stateIs("1") && !value("StoragePath").isEmpty(); }, Long},
        {"connect", [] { qDebug() << "walk connect" << Scanner()->Connect(QStringLiteral("StandAlone"), QString()); },
         [] { return stateIs("2"); }, Long},
        {"open", [this, workflow] { openScreen(workflow); },
         [] { return qobject_cast<ScannerModeSelectionScreen *>(activeScreen()) != nullptr; }},
        {"modes",
         [mode] {
             auto *choice = qobject_cast<ScannerModeSelectionScreen *>(activeScreen());
             QStringList rows;
             int index = -1;
             // Asks with the category and flags that the screen itself was given. The list then
             // has the order of the rows on the screen, and index i names the same mode in both.
             const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(
                 quint8(choice->getParameters().value(QStringLiteral("modeCategory")).toUInt()),
                 choice->getParameters().value(QStringLiteral("modeFlags")).toUInt());
             for (int i = 0; i < modes.size(); ++i) {
                 rows.append(
                     QStringLiteral("0x%1=%2").arg(modes[i]->uuid, 0, 16).arg(choice->scrollList()->item(i)->text()));
                 if (modes[i]->uuid == mode)
                     index = i;
             }
             qDebug().noquote() << "walk modes" << rows.join(QLatin1Char('|'));
             savePhase("modes");
             // If test/mode is not among the offered modes, index is still -1 and no row is
             // clicked provided item() returns null. Forward is pressed in either case and
             // confirms what the screen has selected.
             if (QAbstractButton *row = choice->scrollList()->item(index))
                 row->click();
             click("ButtonForward");
         },
         [] { return preview(false) != nullptr; }, Long},
        {"waiting",
         [] {
             ScanPreviewScreen *s = preview(false);
             // The waiting text may be missing, which is logged as "(nothing)". This step's
             // condition then waits until the live view shows its first rows.
             qDebug().noquote() << "walk waiting modus" << s->modeLabel()->text() << "leds" << value("SlotLeds")
                                << "slots" << s->slotDisplay()->leds().size() << "animations"
                                << s->slotDisplay()->animations().size() << "single"
                                << s->getParameters().value(QStringLiteral("singleAnimationWidget")).toBool() << "bar"
                                << barButtons(s) << "waits"
                                << (s->waitingText() ? s->waitingText()->text() : QStringLiteral("(nothing)"));
             savePhase("wait");
         },
         [] { return previewRowsShown(preview(true)) > 0; }, Long},
    };
    // Both branches start from the live view and meet again in the "end" step.
    if (problem) {
        steps.push_back({"live",
                         [] {
                             ScanPreviewScreen *s = preview(true);
                             qDebug().noquote() << "walk live rows" << previewRowsShown(s) << "bar" << barButtons(s);
                             savePhase("live");
                             click("ButtonProblem");
                         },
                         [] { return qobject_cast<ScannerProblemSolveScreen *>(activeScreen()) != nullptr; }});
        steps.push_back({"problem",
                         [] {
                             auto *s = qobject_cast<ScannerProblemSolveScreen *>(activeScreen());
                             QCoreApplication::processEvents();
                             savePhase("problem");
                             const QList<QAbstractButton *> buttons = s->buttonGroup()->buttons();
                             // The first button gets separate press and release events from the
                             // mouse, the other two a plain click(). The group must hold at least
                             // three buttons.
                             QTest::mousePress(buttons[0], Qt::LeftButton);
                             QTest::mouseRelease(buttons[0], Qt::LeftButton);
                             buttons[1]->click();
                             buttons[2]->click();
                             click("ButtonBack");
                         },
                         [] { return qobject_cast<ScannerProblemSolveScreen *>(activeScreen()) == nullptr; }});
        steps.push_back({"after problem",
                         [this] {
                             qDebug().noquote() << "walk problem done at" << activeScreen()->getScreenName() << "state"
                                                << value("SystemState");
                             // The screens above the walk are closed first and the scanner is
                             // released afterwards. The step waits for the screen only, not for
                             // the state to return to "1".
                             ScreenManager::getInstance()->closeScreensToScreen(this);
                             Scanner()->Disconnect();
                         },
                         [this] { return activeScreen() == this; }});
    } else {
        // Here the live step ends when the plate is through: the preview has left scanning and
        // offers an enabled, visible ButtonEnd. While scanning, preview(false) is null and the
        // condition stays false.
        steps.push_back({"live",
                         [] {
                             ScanPreviewScreen *s = preview(true);
                             qDebug().noquote() << "walk live rows" << previewRowsShown(s) << "bar" << barButtons(s);
                             savePhase("live");
                         },
                         [] {
                             ScanPreviewScreen *s = preview(false);
                             QAbstractButton *end = s ? s->findChild<QAbstractButton *>(QStringLiteral("ButtonEnd"))
                                                      : nullptr;
                             return end && end->isEnabled() && end->isVisible();
                         },
                         Long});
        steps.push_back({"plate read",
                         [] {
                             qDebug().noquote() << "walk after plate bar" << barButtons(activeScreen());
                             savePhase("after");
                             click("ButtonEnd");
                         },
                         [] { return activeScreen()->getScreenName() == QLatin1String("ImageProcessorScreen"); },
                         Long});
        steps.push_back({"browser",
                         [] {
                             savePhase("browser");
                             activeScreen()->closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonBack")}});
                         },
                         [this] { return activeScreen() == this; }});
        // The state has to be back at "1" before the next step connects again.
        steps.push_back({"disconnect", [] { Scanner()->Disconnect(); }, [] { return stateIs("1"); }, Long});
        steps.push_back({"connect again",
                         [] {
                             qDebug() << "walk disconnected";
                             qDebug() << "walk connect" << Scanner()->Connect(QStringLiteral("StandAlone"), QString());
                         },
                         [] { return stateIs("2"); }, Long});
        // No mode is chosen this time. The condition accepts nothing but a preview, so the step
        // passes only if the remembered mode leads past the choice.
        steps.push_back({"second start", [this, workflow] { openScreen(workflow); },
                         [] { return qobject_cast<ScanPreviewScreen *>(activeScreen()) != nullptr; }, Long});
        steps.push_back({"second",
                         [] {
                             qDebug().noquote() << "walk second" << activeScreen()->getScreenName() << "bar"
                                                << barButtons(activeScreen());
                             savePhase("second");
                             click("ButtonAbort");
                         },
                         [this] { return activeScreen() == this; }, Long});
        // The remembered mode reaches the user settings file.
        steps.push_back({"disconnect again", [] { Scanner()->Disconnect(); },
                         [] {
                             return stateIs("1") && iniValueOnDisk(QStringLiteral("prop_user.ini"),
                                                                   QStringLiteral("Job/AcquisitionModeIDQuickLast")) !=
                                                        QLatin1String("<none>");
                         },
                         Long});
    }
    // The condition never holds, so no step follows. The walk finishes by closing all screens.
    steps.push_back({"end",
                     [] {
                         qDebug().noquote() << "walk remembered"
                                            << iniValueOnDisk(QStringLiteral("prop_user.ini"),
                                                              QStringLiteral("Job/AcquisitionModeIDQuickLast"));
                         qDebug() << "walk done";
                         ScreenManager::getInstance()->closeScreensToScreen(nullptr);
                     },
                     [] { return false; }});
    m_steps = steps;
    runStep(0);
}

// The quick scan from the real home screen (see the header's
// "test/quickhome").
namespace {

void logQuick(const QString &step, const QString &facts)
{
    qDebug().noquote() << "quickhome" << step << facts;
}

// Conditions are polled while screens change, when there may be no active one. This gives them
// "none" to compare instead of a null pointer.
QString activeName()
{
    return activeScreen() ? activeScreen()->getScreenName() : QStringLiteral("none");
}

// Waits up to 60 seconds by default while events go on, so screens and connectors keep working. On
// failure it logs what was expected, the active screen and the state; callers then return false at
// once.
bool quickExpect(const std::function<bool()> &condition, const char *what, int ms = 60000)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    logQuick(QStringLiteral("fault"),
             QStringLiteral("%1 active %2 state %3").arg(QLatin1String(what), activeName(), value("SystemState")));
    return false;
}

// The quick-scan button of the home screen, tapped at its centre.
bool tapQuickButton()
{
    auto *button = activeScreen()->findChild<QAbstractButton *>(QStringLiteral("TXT_WORKFLOW_QUICK_ALL"));
    if (!button || !button->isVisible())
        return false;
    // A real mouse event, not click(). The point is in the button's own coordinates.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}

// Gives no result, unlike tapQuickButton(). When the button is missing, the next quickExpect()
// fails and ends the walk.
void tapButton(const char *id)
{
    if (auto *b = activeScreen()->findChild<QAbstractButton *>(QLatin1String(id)); b && b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
    else
        qDebug() << "quickhome: no button" << id;
}

// Idle means more than the home screen being active: no top-most screen, state "1" and a scanner
// not held by this program. Waiting for it after a scan therefore also proves that the workflow
// gave up its connection. Scanner() is tested before it is used.
bool homeIdle()
{
    return activeName() == QLatin1String("ScannerStartScreen") &&
           ScreenManager::getInstance()->getTopMostScreen() == nullptr && stateIs("1") && Scanner() &&
           !Scanner()->isConnectedByMe();
}

// Goes through the quick scan twice: the first time with the choice, the second with the
// remembered mode. The user settings must not hold a remembered mode at the start, otherwise the
// choice does not come and the wait for it fails.
bool walkQuickFromHome()
{
    if (!quickExpect(homeIdle, "the idle home screen"))
        return false;
    savePhase("home");
    if (!tapQuickButton())
        return false;
    if (!quickExpect([] { return qobject_cast<ScannerModeSelectionScreen *>(activeScreen()) != nullptr; },
                     "the mode choice"))
        return false;
    auto *choice = qobject_cast<ScannerModeSelectionScreen *>(activeScreen());
    const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(
        quint8(choice->getParameters().value(QStringLiteral("modeCategory")).toUInt()),
        choice->getParameters().value(QStringLiteral("modeFlags")).toUInt());
    QStringList rows;
    QAbstractButton *row = nullptr;
    for (int i = 0; i < modes.size(); ++i) {
        rows.append(QStringLiteral("0x%1=%2").arg(modes[i]->uuid, 0, 16).arg(choice->scrollList()->item(i)->text()));
        // This walk always takes 0x31. If that mode is not offered, row stays null, and the walk
        // ends after the rows have been logged and the picture saved.
        if (modes[i]->uuid == 0x31)
            row = choice->scrollList()->item(i);
    }
    logQuick(QStringLiteral("modes"), rows.join(QLatin1Char('|')));
    savePhase("home_modes");
    if (!row)
        return false;
    QTest::mouseClick(row, Qt::LeftButton);
    tapButton("ButtonForward");

    if (!quickExpect([] { return preview(false) != nullptr; }, "the waiting view"))
        return false;
    // No Connect() is called in this walk. The workflow connects by itself, and the log line shows
    // whether it did.
    logQuick(QStringLiteral("waiting"), QStringLiteral("modus %1 connected %2")
                                            .arg(preview(false)->modeLabel()->text())
                                            .arg(Scanner()->isConnectedByMe()));
    savePhase("home_wait");
    if (!quickExpect([] { return previewRowsShown(preview(true)) > 0; }, "the live view"))
        return false;
    logQuick(QStringLiteral("live"),
             QStringLiteral("rows %1 bar %2").arg(previewRowsShown(preview(true))).arg(barButtons(activeScreen())));
    savePhase("home_live");
    // The end of the plate is the change back to preview(false) with a usable ButtonEnd. Both have
    // to hold, because the waiting view before the plate is a preview(false) as well.
    if (!quickExpect(
            [] {
                ScanPreviewScreen *s = preview(false);
                QAbstractButton *end = s ? s->findChild<QAbstractButton *>(QStringLiteral("ButtonEnd")) : nullptr;
                // Enabled and shown: on a busy machine the bar shows it a little later.
                return end && end->isEnabled() && end->isVisible();
            },
            "the end of the plate"))
        return false;
    logQuick(QStringLiteral("after"), QStringLiteral("bar %1").arg(barButtons(activeScreen())));
    savePhase("home_after");
    tapButton("ButtonEnd");

    // Waits for state "2" too, so the browser is judged once the scanner has finished with the
    // plate and is still connected.
    if (!quickExpect([] { return activeName() == QLatin1String("ImageProcessorScreen") && stateIs("2"); },
                     "the image browser"))
        return false;
    const QList<ImageData> images =
        activeScreen()->getParameters().value(QStringLiteral("imagelist")).value<QList<ImageData>>();
    // The call with two arguments fills %2 and %3 in one pass, so a percent sign in the mode text
    // cannot be taken for a placeholder.
    logQuick(
        QStringLiteral("browser"),
        QStringLiteral("images %1 mode %2 bar %3")
            .arg(images.size())
            .arg(activeScreen()->getParameters().value(QStringLiteral("mode")).toString(), barButtons(activeScreen())));
    savePhase("home_browser");
    tapButton("ButtonOk");
    if (!quickExpect(homeIdle, "home after the browser"))
        return false;
    // The remembered mode is read from the file on disk, not from the database. It is logged here
    // and not checked.
    logQuick(QStringLiteral("closed"), QStringLiteral("active %1 state %2 connected %3 remembered %4")
                                           .arg(activeName(), value("SystemState"))
                                           .arg(Scanner()->isConnectedByMe())
                                           .arg(iniValueOnDisk(QStringLiteral("prop_user.ini"),
                                                               QStringLiteral("Job/AcquisitionModeIDQuickLast"))));
    savePhase("home_closed");

    // The remembered mode: straight to scanning.
    if (!tapQuickButton())
        return false;
    // The choice is accepted too, although the preview is what a remembered mode leads to. A wrong
    // start is then seen at once from the name in the log line instead of after 60 seconds.
    if (!quickExpect(
            [] {
                return qobject_cast<ScannerModeSelectionScreen *>(activeScreen()) || preview(false) || preview(true);
            },
            "the second start"))
        return false;
    logQuick(QStringLiteral("second"), QStringLiteral("active %1").arg(activeName()));
    savePhase("home_second");
    // Aborting must lead back to the idle home screen, with the connection released, or the walk
    // counts as failed.
    tapButton("ButtonAbort");
    return quickExpect(homeIdle, "home after the second start");
}

} // namespace

// Runs when the application object is created, in each program that contains this code. It only
// installs a listener, which stays idle unless test/quickhome is "1".
static void installQuickHomeWalk()
{
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        // The walk itself returns to the home screen, which sends the signal again. Without this
        // flag a second walk would start inside the first.
        static bool started = false;
        if (started || value("test/quickhome") != QLatin1String("1") || !screen ||
            screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        // The walk blocks and handles events while it waits. It is therefore started from the
        // event loop, after the screen manager has finished the change that sent this signal.
        QTimer::singleShot(0, qApp, [] {
            const bool walked = walkQuickFromHome();
            logQuick(QStringLiteral("done"), walked ? QStringLiteral("ok") : QStringLiteral("fault"));
            if (!walked) {
                // The exit code is how a failed walk shows outside the log. The screens are left
                // as they are.
                QCoreApplication::exit(4);
                return;
            }
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    });
}
Q_COREAPP_STARTUP_FUNCTION(installQuickHomeWalk)

// The full scan from the real home screen (see the header's
// "test/fullhome").
namespace {

// The patient the walk types; never logged, only compared.
const char *const FullLastName = "Demo";
const char *const FullFirstName = "Anna";
const char *const FullPatientId = "4711";

void logFull(const QString &step, const QString &facts)
{
    qDebug().noquote() << "fullhome" << step << facts;
}

// Works like quickExpect() but reports under the "fullhome" prefix, so the faults of the two walks
// can be told apart.
bool fullExpect(const std::function<bool()> &condition, const char *what, int ms = 60000)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    logFull(QStringLiteral("fault"),
            QStringLiteral("%1 active %2 state %3").arg(QLatin1String(what), activeName(), value("SystemState")));
    return false;
}

bool activeIs(const char *name)
{
    return activeName() == QLatin1String(name);
}

// A visible button by object name or, for the rows of a list (which the
// list names "listbutton<n>" and keeps on pages of its own), by its text.
QAbstractButton *findNamed(const QString &name)
{
    QAbstractButton *b = nullptr;
    // Searches the widgets of the whole program, not just the active screen. Hidden or disabled
    // buttons are passed over, which leaves out rows on pages not shown. With several matches the
    // last one found is used, so names have to be unique among the visible buttons.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *candidate = qobject_cast<QAbstractButton *>(w);
            candidate && (candidate->objectName() == name || candidate->text() == name) && candidate->isVisible() &&
            candidate->isEnabled())
            b = candidate;
    return b;
}

// The button, once it is shown, tapped at its centre; false when it does
// not come.
bool tapNamed(const QString &name)
{
    QAbstractButton *b = nullptr;
    // The lambda stores the button on each try, so b holds the one from the try that succeeded.
    // The limit is 10 seconds.
    if (!QTest::qWaitFor([&] { return (b = findNamed(name)) != nullptr; }, 10000)) {
        // Lists the visible buttons, including the disabled ones. The log then tells a missing
        // button from one that was shown but could not be pressed.
        QStringList seen;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *other = qobject_cast<QAbstractButton *>(w); other && other->isVisible())
                seen.append(other->objectName() + QLatin1Char('=') + other->text());
        logFull(QStringLiteral("fault"),
                QStringLiteral("no button %1 on %2; buttons %3").arg(name, activeName(), seen.join(QLatin1Char('|'))));
        return false;
    }
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    return true;
}

// Types the text on the keyboard screen as a person does: each character's
// key in whichever layer shows it (shift and 123 tried in turn), then OK.
bool typeOnKeyboard(const QString &text)
{
    if (!fullExpect([] { return activeIs("KeyboardInputScreen"); }, "the keyboard"))
        return false;
    Keyboard *keyboard = qobject_cast<KeyboardInputScreen *>(activeScreen())->keyboard();
    auto tap = [](QAbstractButton *key) {
        QTest::mouseClick(key, Qt::LeftButton, Qt::NoModifier, key->rect().center());
    };
    for (const QChar c : text) {
        QAbstractButton *key = nullptr;
        // Attempt 0 looks at the layer shown and then taps KEY_UPR, attempt 1 looks and taps
        // KEY_EXT, attempt 2 looks and taps KEY_UPR, and attempt 3 makes the last look. Once the
        // key is found no layer is tapped, since that would take the key away before it is
        // pressed.
        for (int attempt = 0; attempt < 4 && !key; ++attempt) {
            // The whole label must equal the one character, so keys with longer labels do not
            // match.
            for (QAbstractButton *b : keyboard->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->isEnabled() && b->text() == c)
                    key = b;
            QAbstractButton *layer = keyboard->key(attempt % 2 == 0 ? KEY_UPR : KEY_EXT);
            if (!key && layer && layer->isEnabled())
                tap(layer);
        }
        if (!key) {
            // The character is left out of the message because the typed text is patient data.
            logFull(QStringLiteral("fault"), QStringLiteral("no key for a character"));
            return false;
        }
        tap(key);
    }
    if (QAbstractButton *ok = keyboard->key(KEY_OK); ok && ok->isEnabled()) {
        tap(ok);
        return true;
    }
    logFull(QStringLiteral("fault"), QStringLiteral("no OK key"));
    return false;
}

// Returns the first row with exactly this text, or null, also for a null list. Unlike findNamed()
// it does not check visibility.
QAbstractButton *rowWithText(ScrollList *list, const QString &text)
{
    for (QAbstractButton *b : list ? list->buttons() : QList<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Goes from the home screen through patient, object, mode, station and X-ray values to the scan
// and the browser. A missing screen or button ends it with false. Facts such as the name line or
// the number of matching values are logged without ending the walk.
bool walkFullFromHome()
{
    if (!fullExpect(homeIdle, "the idle home screen"))
        return false;
    savePhase("full_home");
    if (!tapNamed(QStringLiteral("TXT_WORKFLOW_SCAN")))
        return false;

    // The patient values: empty, with the restore button; typed one by one.
    if (!fullExpect([] { return activeIs("GenericValueRecordScreen"); }, "the patient screen"))
        return false;
    auto *patient = qobject_cast<GenericValueRecordScreen *>(activeScreen());
    auto *restore = patient->findChild<QAbstractButton *>(QStringLiteral("ButtonRestoreEmptyValues"));
    QStringList empty;
    // Each value is logged as "empty" or "set" and never by its content. A row without a label
    // counts as "set".
    for (int row = 0; row < patient->values().size(); ++row)
        empty.append(patient->getValueLabel(row) && patient->getValueLabel(row)->text().isEmpty()
                         ? QStringLiteral("empty")
                         : QStringLiteral("set"));
    logFull(QStringLiteral("patient"),
            QStringLiteral("rows %1 values %2 restore %3 bar %4")
                .arg(patient->values().size())
                .arg(empty.join(QLatin1Char(',')))
                .arg(restore ? restore->text() : QStringLiteral("none"), barButtons(patient)));
    savePhase("full_patient_empty");
    const QString typed[][2] = {{QStringLiteral("TXT_PATIENT_LASTNAME"), QString::fromLatin1(FullLastName)},
                                {QStringLiteral("TXT_PATIENT_FIRSTNAME"), QString::fromLatin1(FullFirstName)},
                                {QStringLiteral("TXT_PATIENT_ID"), QString::fromLatin1(FullPatientId)}};
    for (const auto &[row, text] : typed) {
        // The keyboard has to close and the same patient screen be active again before the next
        // row can be tapped.
        if (!tapNamed(row) || !typeOnKeyboard(text) ||
            !fullExpect([patient] { return activeScreen() == patient; }, "the typed value"))
            return false;
    }
    int matching = 0;
    // Compares each of the first three rows with each typed text, so the order of the rows does
    // not matter. The three texts differ, so a row adds at most 1 and a complete record gives 3.
    for (int row = 0; row < 3; ++row)
        for (const auto &entry : typed)
            matching += patient->getValueLabel(row) && patient->getValueLabel(row)->text() == entry[1];
    logFull(QStringLiteral("typed"), QStringLiteral("%1 of 3").arg(matching));
    savePhase("full_patient");
    if (!tapNamed(QStringLiteral("ButtonForward")))
        return false;

    // The object: intraoral, then the front teeth (a single leaf of the
    // icon row closes the choice at once).
    if (!fullExpect([] { return activeIs("ScannerObjectSelectionScreen"); }, "the object choice"))
        return false;
    logFull(QStringLiteral("objects"), barButtons(activeScreen()));
    savePhase("full_objects");
    // The intraoral objects come on another screen of the same name. The old pointer is kept to
    // tell the two apart.
    BaseScreen *head = activeScreen();
    // The new screen can be active before its buttons are visible, hence the extra wait for the
    // front teeth.
    if (!tapNamed(QStringLiteral("Intraoral")) ||
        !fullExpect([head] { return activeIs("ScannerObjectSelectionScreen") && activeScreen() != head; },
                    "the intraoral objects") ||
        !fullExpect([] { return findNamed(QStringLiteral("TXT_OBJ_FRONT")) != nullptr; }, "the front teeth"))
        return false;
    savePhase("full_intra");
    if (!tapNamed(QStringLiteral("TXT_OBJ_FRONT")))
        return false;

    // The mode, the second station, the X-ray values as the station has them.
    if (!fullExpect([] { return activeIs("ScannerModeSelectionScreen"); }, "the mode choice"))
        return false;
    auto *modes = qobject_cast<ScannerModeSelectionScreen *>(activeScreen());
    // The row is found by its text here, not by the mode number as in the quick walk. A missing
    // row ends the walk only after the list has been logged and pictured.
    QAbstractButton *row = rowWithText(modes->scrollList(), QStringLiteral("Pemo-Platte 100µm"));
    logFull(QStringLiteral("modes"), QStringLiteral("rows %1 checked %2")
                                         .arg(modes->scrollList()->buttons().size())
                                         .arg(modes->scrollList()->getCheckedIndex()));
    savePhase("full_modes");
    if (!row)
        return false;
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    if (!tapNamed(QStringLiteral("ButtonForward")))
        return false;
    if (!fullExpect([] { return activeIs("GenericValueSelectScreen"); }, "the station choice"))
        return false;
    auto *stations = qobject_cast<GenericValueSelectScreen *>(activeScreen());
    QStringList names;
    // The mark shows which station was selected before the walk taps its own choice.
    for (QAbstractButton *b : stations->scrollList()->buttons())
        names.append(b->text() + (b->isChecked() ? QStringLiteral("(checked)") : QString()));
    logFull(QStringLiteral("stations"), names.join(QLatin1Char('|')));
    savePhase("full_stations");
    if (!tapNamed(QStringLiteral("Röntgenplatz 2")) || !tapNamed(QStringLiteral("ButtonForward")))
        return false;
    // The X-ray values use the same screen class as the patient values. The station choice in
    // between guarantees that this is not the earlier screen. The values are read and confirmed
    // unchanged.
    if (!fullExpect([] { return activeIs("GenericValueRecordScreen"); }, "the X-ray values"))
        return false;
    auto *xray = qobject_cast<GenericValueRecordScreen *>(activeScreen());
    QStringList shown;
    for (int i = 0; i < xray->values().size(); ++i)
        shown.append(xray->getValueLabel(i) ? xray->getValueLabel(i)->text() : QString());
    logFull(QStringLiteral("xray"),
            QStringLiteral("values %1 headline %2").arg(shown.join(QLatin1Char('|')), xray->getScreenHeadline()));
    savePhase("full_xray");
    if (!tapNamed(QStringLiteral("ButtonForward")))
        return false;

    // Scanning: the waiting view with the patient line, the plate, Beenden.
    if (!fullExpect([] { return preview(false) != nullptr; }, "the waiting view"))
        return false;
    ScanPreviewScreen *waiting = preview(false);
    // The line must read "Demo, Anna, 4711". Only the result of the comparison goes to the log.
    const bool named = waiting->nameLabel()->text() == QStringLiteral("%1, %2, %3")
                                                           .arg(QLatin1String(FullLastName),
                                                                QLatin1String(FullFirstName),
                                                                QLatin1String(FullPatientId));
    logFull(QStringLiteral("waiting"),
            QStringLiteral("modus %1 nameline %2").arg(waiting->modeLabel()->text()).arg(named));
    savePhase("full_wait");
    if (!fullExpect([] { return previewRowsShown(preview(true)) > 0; }, "the live view"))
        return false;
    savePhase("full_live");
    if (!fullExpect(
            [] {
                ScanPreviewScreen *s = preview(false);
                QAbstractButton *end = s ? s->findChild<QAbstractButton *>(QStringLiteral("ButtonEnd")) : nullptr;
                // Visibility is not checked here, as in the quick walk; tapNamed() below waits for
                // it.
                return end && end->isEnabled();
            },
            "the end of the plate"))
        return false;
    savePhase("full_after");
    if (!tapNamed(QStringLiteral("ButtonEnd")))
        return false;

    // The session's image in the real browser, closed with its own button.
    if (!fullExpect([] { return activeIs("ImageProcessorScreen") && stateIs("2"); }, "the image browser"))
        return false;
    const QList<ImageData> images =
        activeScreen()->getParameters().value(QStringLiteral("imagelist")).value<QList<ImageData>>();
    // The size is tested first, so images[0] is read only when there is exactly one image. The
    // last name and the ID must be the typed ones.
    const bool ours = images.size() == 1 &&
                      images[0].patientLastName.getRecord().value == QLatin1String(FullLastName) &&
                      images[0].patientId.getRecord().value == QLatin1String(FullPatientId);
    logFull(QStringLiteral("browser"),
            QStringLiteral("images %1 patient %2 mode %3")
                .arg(images.size())
                .arg(ours)
                .arg(activeScreen()->getParameters().value(QStringLiteral("mode")).toString()));
    savePhase("full_browser");
    if (!tapNamed(QStringLiteral("ButtonOk")) || !fullExpect(homeIdle, "home after the browser"))
        return false;
    // The full scan keeps its last mode under a key of its own, separate from the quick scan's. It
    // is read from the database here, not from the file.
    logFull(QStringLiteral("closed"), QStringLiteral("active %1 state %2 connected %3 lastmode %4")
                                          .arg(activeName(), value("SystemState"))
                                          .arg(Scanner()->isConnectedByMe())
                                          .arg(value("Job/AcquisitionModeIDLast")));
    savePhase("full_closed");
    return true;
}

} // namespace

// Installed in the same way as the quick walk, with its own flag. Only one of test/quickhome and
// test/fullhome may be "1": both listen for the same screen, and the second walk would start
// during the waits of the first.
static void installFullHomeWalk()
{
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        static bool started = false;
        if (started || value("test/fullhome") != QLatin1String("1") || !screen ||
            screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        // Set before the timer is started, so that a repeated signal cannot queue a second walk.
        started = true;
        QTimer::singleShot(0, qApp, [] {
            const bool walked = walkFullFromHome();
            logFull(QStringLiteral("done"), walked ? QStringLiteral("ok") : QStringLiteral("fault"));
            if (!walked) {
                QCoreApplication::exit(4);
                return;
            }
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    });
}
Q_COREAPP_STARTUP_FUNCTION(installFullHomeWalk)
