// The tap walk of the program tests: with LANTGUI_TAPWALK naming a folder,
// lantgui_testprog waits for the scanner's home screen to be idle and then
// reaches every screen of the application folder from there as a user
// would, by taps alone (a mouse click through the window at the centre of
// the widget): the home screen's "Einstellungen" and its menus down to each
// screen, the user levels "Service" and "Werk" chosen on the user level
// screen (the password of LANTGUI_TAPWALK_PASSWORD typed on its keyboard
// when one is asked), and the home screen's card browsing tiles. Each screen
// is saved as "<step>.png" in the folder and judged as the screen walk
// judges (each fault "walk fault <step>: ..." in the log); standard output
// gets "tapwalk screen <step> class <class> name <screen name> texts
// <visible texts, | between>" (the log the same without the texts, which
// may hold patient values). A screen left is left by its own button
// (Abbrechen, Zurück, Nein ...). The end: "tapwalk done ok" and every screen
// closed (exit code 0), or "tapwalk fault <what>" and exit code 4.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "abstractconnector.h"
#include "baseapplication.h"
#include "basescreen.h"
#include "dcpvrocommand.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "keyboard.h"
#include "keyboardinputscreen.h"
#include "keyboardlayouts.h"
#include "menuscreen.h"
#include "scrollbar.h"
#include "scrolllist.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screenwalk.h"
#include "showntexts.h"

namespace {

// A step may take long in the sanitised test build on a busy machine.
const int StepTimeout = 60000;

ScreenManager *manager()
{
    return ScreenManager::getInstance();
}

BaseScreen *shownScreen()
{
    BaseScreen *top = manager()->getTopMostScreen();
    return top ? top : manager()->getActiveScreen();
}

QString shownName()
{
    BaseScreen *s = shownScreen();
    return s ? s->getScreenName() : QStringLiteral("none");
}

QString value(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

QWidget *window()
{
    QWidget *main = manager()->mainWidget();
    return main ? main->window() : nullptr;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class TapWalk {
public:
    explicit TapWalk(const QString &folder) : m_folder(folder) { QDir().mkpath(m_folder); }

    static bool homeIdle()
    {
        auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
        return shownName() == QLatin1String("ScannerStartScreen") && value("SystemState") == QLatin1String("1") &&
               command && !command->isConnectedByMe();
    }

    bool run();

private:
    bool fault(const QString &what)
    {
        say(QStringLiteral("tapwalk fault %1 (shown %2)").arg(what, shownName()));
        qDebug().noquote() << "tapwalk fault" << what << "shown" << shownName();
        look(QStringLiteral("fault"));
        return false;
    }

    bool waitFor(const std::function<bool()> &condition, const QString &what)
    {
        return QTest::qWaitFor(condition, StepTimeout) || fault(QStringLiteral("waiting for ") + what);
    }

    bool waitShown(const QString &name)
    {
        return waitFor([name] { return shownName() == name; }, name);
    }

    // True when a tap at the widget's centre reaches it: it is shown and
    // not scrolled out of its list or covered.
    static bool reachable(QWidget *w)
    {
        if (!w->isVisible())
            return false;
        QWidget *top = w->window();
        QWidget *hit = top->childAt(w->mapTo(top, w->rect().center()));
        return hit && (hit == w || w->isAncestorOf(hit));
    }

    // The reachable widget of the shown screen with the object name, or
    // the reachable button or label showing the text.
    static QWidget *find(const QString &nameOrText)
    {
        BaseScreen *s = shownScreen();
        if (!s)
            return nullptr;
        const QList<QWidget *> all = s->findChildren<QWidget *>();
        for (QWidget *w : all)
            if (reachable(w) && w->objectName() == nameOrText)
                return w;
        for (QWidget *w : all) {
            if (!reachable(w))
                continue;
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->text() == nameOrText)
                return w;
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == nameOrText)
                return w;
        }
        return nullptr;
    }

    bool tap(QWidget *widget, const QString &what)
    {
        if (!widget || !widget->isVisible())
            return fault(QStringLiteral("no ") + what + QStringLiteral(" to tap"));
        QWidget *top = widget->window();
        const QPoint at = widget->mapTo(top, widget->rect().center());
        qDebug().noquote() << "tapwalk tap" << what;
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        return true;
    }

    // A row or tile further down: the list's (or the home row's) arrow
    // until it shows.
    QWidget *reveal(const QString &name)
    {
        // Down to the end, then up to the start.
        for (const bool down : {true, false}) {
            for (int page = 0; page < 12; ++page) {
                if (QWidget *w = find(name))
                    return w;
                QAbstractButton *next = nullptr;
                if (BaseScreen *s = shownScreen()) {
                    for (ScrollBar *bar : s->findChildren<ScrollBar *>()) {
                        QAbstractButton *arrow = down ? bar->downButton() : bar->upButton();
                        if (bar->isVisible() && arrow && reachable(arrow) && arrow->isEnabled())
                            next = arrow;
                    }
                    for (HButtonGroupWidget *row : s->findChildren<HButtonGroupWidget *>()) {
                        QAbstractButton *arrow = down ? row->rightArrow() : row->leftArrow();
                        if (row->isVisible() && arrow && reachable(arrow) && arrow->isEnabled())
                            next = arrow;
                    }
                }
                if (!next)
                    break;
                tap(next, down ? QStringLiteral("the next page") : QStringLiteral("the page before"));
                QTest::qWait(0);
            }
        }
        return find(name);
    }

    bool tap(const QString &name) { return tap(reveal(name), QLatin1Char('"') + name + QLatin1Char('"')); }

    // Saves the window as <step>.png and judges the shown screen.
    void look(const QString &step)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QWidget *w = window();
        BaseScreen *s = shownScreen();
        if (!w || !s)
            return;
        const QImage picture = w->grab().toImage();
        picture.save(m_folder + QLatin1Char('/') + step + QStringLiteral(".png"), "PNG");
        const QImage own = picture.copy(QRect(s->mapTo(w, QPoint(0, 0)), s->size()));
        const QByteArray name = step.toLatin1();
        checkScreenTexts(name.constData(), s, own, true);
        const QStringList texts = shownTexts(s);
        const QString cls = QString::fromLatin1(s->metaObject()->className());
        if (auto *menu = qobject_cast<MenuScreen *>(s))
            say(QStringLiteral("tapwalk rows %1 %2 level %3")
                    .arg(step)
                    .arg(menu->rowCount())
                    .arg(manager()->getUserLevel()));
        qDebug().noquote() << "tapwalk screen" << step << "class" << cls << "name" << s->getScreenName();
        say(QStringLiteral("tapwalk screen %1 class %2 name %3 texts %4")
                .arg(step, cls, s->getScreenName(), texts.join(QLatin1Char('|'))));
    }

    // A row tapped, the screen it opens awaited and looked at.
    bool open(const QString &row, const QString &screen, const QString &step)
    {
        if (!tap(row) || !waitShown(screen))
            return false;
        // The lists and layouts settle over a few turns of the event loop.
        QTest::qWait(0);
        look(step);
        return true;
    }

    // The screen left by its own button back to the screen named `to`.
    bool leave(const QString &to)
    {
        static const char *const ways[] = {"ButtonAbort", "ButtonBack", "ButtonExit",
                                           "ButtonNo",    "ButtonOk",   "ButtonHome"};
        BaseScreen *from = shownScreen();
        QWidget *way = nullptr;
        if (auto *input = qobject_cast<KeyboardInputScreen *>(from))
            way = input->keyboard()->key(KEY_ABORT);
        for (const char *name : ways)
            if (!way)
                way = find(QString::fromLatin1(name));
        if (!way)
            return fault(QStringLiteral("no way back from ") + shownName());
        // No name: whatever lies below.
        return tap(way, QStringLiteral("the way back")) && (to.isEmpty() || waitShown(to));
    }

    // open, then leave.
    bool visit(const QString &row, const QString &screen, const QString &step, const QString &back)
    {
        return open(row, screen, step) && leave(back);
    }

    // The touch calibration: its targets, or the message that tells why it
    // cannot calibrate, left back to the display menu.
    bool calibration()
    {
        const QString display = QStringLiteral("DisplayMenu");
        if (!tap(QStringLiteral("TXT_MENU_CALIBRATION")) ||
            !waitFor(
                [] {
                    return shownName() == QLatin1String("TSCalibratorScreen") ||
                           shownName() == QLatin1String("MessageScreen");
                },
                QStringLiteral("the calibration")))
            return false;
        QTest::qWait(0);
        look(QStringLiteral("calibration"));
        for (int screens = 0; screens < 3 && shownName() != display; ++screens) {
            const QPointer<BaseScreen> from = shownScreen();
            if (!leave(QString()))
                return false;
            if (!waitFor([from] { return shownScreen() != from; }, QStringLiteral("the screen below the calibration")))
                return false;
        }
        return waitShown(display);
    }

    // The user level chosen on its screen by its row's text (the list shows
    // the level names), the password typed when one is asked.
    bool chooseLevel(int level, const QString &step);
    bool type(const QString &text);

    QString m_folder;
};

bool TapWalk::type(const QString &text)
{
    auto *input = qobject_cast<KeyboardInputScreen *>(shownScreen());
    if (!input)
        return fault(QStringLiteral("no keyboard"));
    for (const QChar c : text) {
        QAbstractButton *key = nullptr;
        for (int attempt = 0; attempt < 4 && !key; ++attempt) {
            for (QAbstractButton *k : input->keyboard()->findChildren<QAbstractButton *>())
                if (k->isVisible() && k->isEnabled() && k->text() == QString(c))
                    key = k;
            if (key)
                break;
            // The next shift key that is there (a keyboard of one layer
            // draws no layer key).
            static const int shiftKeys[] = {KEY_UPR, KEY_EXT, KEY_LAYER};
            QAbstractButton *shift = nullptr;
            for (int k = 0; k < 3 && !shift; ++k) {
                QAbstractButton *candidate = input->keyboard()->key(shiftKeys[(attempt + k) % 3]);
                if (candidate && candidate->isVisible() && candidate->isEnabled())
                    shift = candidate;
            }
            if (!tap(shift, QStringLiteral("a shift key")))
                return false;
        }
        if (!key || !tap(key, QStringLiteral("a key")))
            return fault(QStringLiteral("no key for a character"));
    }
    return true;
}

bool TapWalk::chooseLevel(int level, const QString &step)
{
    static const char *const names[] = {"TXT_USER_1", "TXT_USER_2", "TXT_USER_3", "TXT_USER_4"};
    if (!open(QStringLiteral("TXT_MENU_USERLEVEL"), QStringLiteral("GenericValueSelectScreen"), step))
        return false;
    // The rows show the translated level names under their keys.
    QWidget *row = reveal(QString::fromLatin1(names[level]));
    if (!tap(row, QStringLiteral("the level's row")) || !tap(QStringLiteral("ButtonOk")))
        return false;
    // A level that asks for its password gets it on the keyboard.
    if (!waitFor(
            [] {
                return shownName() == QLatin1String("KeyboardInputScreen") ||
                       shownName() == QLatin1String("ScanServiceMenu");
            },
            QStringLiteral("the level set")))
        return false;
    if (shownName() == QLatin1String("KeyboardInputScreen")) {
        look(step + QStringLiteral("_password"));
        auto *input = qobject_cast<KeyboardInputScreen *>(shownScreen());
        if (!type(qEnvironmentVariable("LANTGUI_TAPWALK_PASSWORD")) ||
            !tap(input->keyboard()->key(KEY_OK), QStringLiteral("the keyboard's OK key")))
            return false;
    }
    return waitFor(
        [level] { return shownName() == QLatin1String("ScanServiceMenu") && manager()->getUserLevel() == level; },
        QStringLiteral("the menu at level %1").arg(level));
}

bool TapWalk::run()
{
    const QString home = QStringLiteral("ScannerStartScreen");
    const QString settings = QStringLiteral("ScanServiceMenu");
    const QString device = QStringLiteral("SettingsMenu");
    look(QStringLiteral("home"));

    // The settings of every user.
    if (!open(QStringLiteral("ButtonSettings"), settings, QStringLiteral("settings")) ||
        !open(QStringLiteral("TXT_MENU_DEVICE"), device, QStringLiteral("device")) ||
        !visit(QStringLiteral("TXT_MENU_NETWORK"), QStringLiteral("GenericValueRecordScreen"),
               QStringLiteral("network"), device) ||
        !visit(QStringLiteral("TXT_DEVICE_NAME"), QStringLiteral("KeyboardInputScreen"), QStringLiteral("devicename"),
               device) ||
        !visit(QStringLiteral("TXT_MENU_LANGUAGE"), QStringLiteral("LanguageSelectScreen"), QStringLiteral("language"),
               device) ||
        !visit(QStringLiteral("TXT_MENU_DATETIME"), QStringLiteral("DateTimeSettingScreen"), QStringLiteral("datetime"),
               device))
        return false;
    if (!open(QStringLiteral("TXT_MENU_OPTIMES"), QStringLiteral("OperatingTimeOwerViewer"),
              QStringLiteral("optimes")) ||
        !open(QStringLiteral("ButtonExit1"), QStringLiteral("OperatingTimeOwerSetter"),
              QStringLiteral("optimes_list")) ||
        !visit(QStringLiteral("ButtonExit1"), QStringLiteral("OperatingTimeConfigScreen"),
               QStringLiteral("optimes_new"), QStringLiteral("OperatingTimeOwerSetter")) ||
        !leave(QStringLiteral("OperatingTimeOwerViewer")) || !leave(device))
        return false;
    if (!visit(QStringLiteral("TXT_MENU_XRAYLOCATIONS"), QStringLiteral("ScannerXRayLocEditScreen"),
               QStringLiteral("xraylocations"), device) ||
        !visit(QStringLiteral("TXT_MENU_WLAN"), QStringLiteral("WlanSettingsScreen"), QStringLiteral("wlan"), device) ||
        !open(QStringLiteral("TXT_MENU_DISPLAY"), QStringLiteral("DisplayMenu"), QStringLiteral("display")) ||
        !visit(QStringLiteral("TXT_MENU_BRIGHTNESS"), QStringLiteral("SpinBoxScreen"), QStringLiteral("brightness"),
               QStringLiteral("DisplayMenu")) ||
        !calibration() ||
        !leave(device)
        // The filter's switches are the record screen it opens.
        || !visit(QStringLiteral("TXT_MENU_OBJECTFILTER"), QStringLiteral("GenericValueRecordScreen"),
                  QStringLiteral("objectfilter"), device) ||
        !open(QStringLiteral("TXT_MENU_MODES"), QStringLiteral("ScannerModeEditScreen"), QStringLiteral("modes")))
        return false;
    // A mode viewed page by page: its first page.
    {
        QAbstractButton *first = nullptr;
        for (QAbstractButton *b : shownScreen()->findChildren<QAbstractButton *>())
            if (!first && b->isVisible() && b->isCheckable() && !b->objectName().startsWith(QLatin1String("Button")))
                first = b;
        // The mode's workflow shows its pages on the record screen.
        if (!tap(first, QStringLiteral("a mode")) ||
            !open(QStringLiteral("ButtonView"), QStringLiteral("GenericValueRecordScreen"),
                  QStringLiteral("modes_page")) ||
            !open(QStringLiteral("ButtonForward"), QStringLiteral("GenericValueRecordScreen"),
                  QStringLiteral("modes_page2")))
            return false;
        // The further pages, as long as there is a next one.
        for (int page = 3; page < 8; ++page) {
            auto *next = qobject_cast<QAbstractButton *>(find(QStringLiteral("ButtonForward")));
            if (!next || !next->isEnabled())
                break;
            const QPointer<BaseScreen> before = shownScreen();
            if (!tap(next, QStringLiteral("Weiter")) ||
                !waitFor(
                    [before] {
                        return shownScreen() != before && shownName() == QLatin1String("GenericValueRecordScreen");
                    },
                    QStringLiteral("the next page")))
                return false;
            QTest::qWait(0);
            look(QStringLiteral("modes_page%1").arg(page));
        }
        if (!leave(QStringLiteral("ScannerModeEditScreen")))
            return false;
    }
    if (!leave(device) || !leave(settings))
        return false;

    if (!open(QStringLiteral("TXT_MENU_EVENTS"), QStringLiteral("EventScreen"), QStringLiteral("events")) ||
        !visit(QStringLiteral("ButtonFilter"), QStringLiteral("EventFilterSelectScreen"),
               QStringLiteral("events_filter"), QStringLiteral("EventScreen")) ||
        !leave(settings) ||
        !visit(QStringLiteral("TXT_MENU_HELP"), QStringLiteral("HelpScreen"), QStringLiteral("help"), settings) ||
        !visit(QStringLiteral("TXT_MENU_CLEANING"), QStringLiteral("MessageScreen"), QStringLiteral("cleaning"),
               settings))
        return false;

    // The technician's screens.
    if (!chooseLevel(2, QStringLiteral("userlevel")))
        return false;
    look(QStringLiteral("settings_service"));
    const struct {
        const char *row;
        const char *screen;
        const char *step;
    } service[] = {
        {"TXT_MENU_REPORT", "ReportScreen", "report"},
        {"TXT_MENU_SCANNER_NETWORK", "ScannerNetworkSettingsScreen", "scannernetwork"},
        {"TXT_MENU_SENSORS_PEMO", "TestSensorScreen", "sensors"},
        {"TXT_MENU_ACTIONS_PEMO", "TestActionScreen", "actions"},
        {"TXT_MENU_OSCILLOSCOPE", "OscilloscopScreen", "oscilloscope"},
        {"TXT_MENU_MAINTENANCE", "ScanMaintenanceScreen", "maintenance"},
        {"TXT_MENU_RESET_MODES", "MessageScreen", "reset_modes"},
        {"TXT_MENU_RESET_WORKFLOW", "MessageScreen", "reset_workflow"},
        {"TXT_MENU_REPAIR_TRANSPORT", "MessageScreen", "repair_transport"},
        {"TXT_MENU_REPAIR_ERASER", "MessageScreen", "repair_eraser"},
        {"TXT_MENU_REPAIR_ENTRY", "MessageScreen", "repair_entry"},
    };
    for (const auto &s : service) {
        if (!open(QString::fromLatin1(s.row), QString::fromLatin1(s.screen), QString::fromLatin1(s.step)))
            return false;
        // The actor test's value is typed on its keypad.
        if (qstrcmp(s.step, "actions") == 0 &&
            !visit(QStringLiteral("0"), QStringLiteral("KeyboardInputScreen"), QStringLiteral("actions_keypad"),
                   QStringLiteral("TestActionScreen")))
            return false;
        if (!leave(settings))
            return false;
    }
    if (!open(QStringLiteral("TXT_MENU_SERVICE"), QStringLiteral("ServiceMenu"), QStringLiteral("service")) ||
        !visit(QStringLiteral("TXT_MENU_MODES_EDIT"), QStringLiteral("ScannerModeEditScreen"),
               QStringLiteral("modes_edit"), QStringLiteral("ServiceMenu")) ||
        !open(QStringLiteral("TXT_MENU_PERFORMANCE"), QStringLiteral("NetworkPerformanceScreen"),
              QStringLiteral("performance")))
        return false;
    // "Home" of the performance screen: home, or the menu below it.
    if (!tap(QStringLiteral("ButtonHome")) ||
        !waitFor([] { return shownName() != QLatin1String("NetworkPerformanceScreen"); },
                 QStringLiteral("the screen below")))
        return false;
    if (shownName() == QLatin1String("ServiceMenu") && !leave(settings))
        return false;
    if (shownName() == home && !open(QStringLiteral("ButtonSettings"), settings, QStringLiteral("settings_again")))
        return false;

    // The factory settings: asked, and not done.
    if (!chooseLevel(3, QStringLiteral("userlevel_factory")))
        return false;
    look(QStringLiteral("settings_factory"));
    if (!visit(QStringLiteral("TXT_MENU_FACTORY"), QStringLiteral("MessageScreen"), QStringLiteral("factory"),
               settings))
        return false;
    // Back home: the level is the user's again.
    if (!leave(home) ||
        !waitFor([] { return manager()->getUserLevel() == 0; }, QStringLiteral("the user's level at home")))
        return false;

    // The card: by patient, and every image.
    if (!waitFor([] { return homeIdle(); }, QStringLiteral("home, idle")) ||
        !open(QStringLiteral("TXT_WORKFLOW_IMAGE_PATIENT"), QStringLiteral("ImagePatientSelectScreen"),
              QStringLiteral("patients")))
        return false;
    {
        // The first patient's row opens the patient's images.
        QAbstractButton *first = nullptr;
        for (ScrollList *list : shownScreen()->findChildren<ScrollList *>())
            if (!first && list->isVisible())
                first = list->item(0);
        if (!tap(first, QStringLiteral("the first patient")) || !waitShown(QStringLiteral("ImageProcessorScreen")))
            return false;
        QTest::qWait(0);
        look(QStringLiteral("patient_images"));
        // The image's data and the image itself in the editor, left
        // without a change.
        const QString processor = QStringLiteral("ImageProcessorScreen");
        if (!tap(QStringLiteral("ButtonInfo")) ||
            !waitFor([] { return find(QStringLiteral("ButtonPatient")) != nullptr; },
                     QStringLiteral("the image's information")))
            return false;
        look(QStringLiteral("imageinfo"));
        if (!visit(QStringLiteral("ButtonPatient"), QStringLiteral("ImageDataScreen"), QStringLiteral("imagedata"),
                   processor) ||
            !tap(QStringLiteral("ButtonBack")) ||
            !waitFor([] { return find(QStringLiteral("ButtonEdit")) != nullptr; },
                     QStringLiteral("the browser's buttons")) ||
            !tap(QStringLiteral("ButtonEdit")) || !waitShown(QStringLiteral("ImageEditorScreen")))
            return false;
        if (!waitFor([] { return find(QStringLiteral("MenuCtrl")) != nullptr; }, QStringLiteral("the editor's image")))
            return false;
        look(QStringLiteral("editor"));
        // The pan button checked (where a style draws its checkerboard),
        // then as it was.
        for (const bool checked : {true, false}) {
            if (!tap(QStringLiteral("Zoom")) ||
                !waitFor(
                    [checked] {
                        auto *pan = qobject_cast<QAbstractButton *>(find(QStringLiteral("Zoom")));
                        return pan && pan->isChecked() == checked;
                    },
                    QStringLiteral("the pan button")))
                return false;
            if (checked)
                look(QStringLiteral("editor_pan"));
        }
        if (!tap(QStringLiteral("MenuCtrl")) || !waitFor([] { return find(QStringLiteral("ButtonAbort")) != nullptr; },
                                                         QStringLiteral("the editor's controls")))
            return false;
        look(QStringLiteral("editor_controls"));
        if (!tap(QStringLiteral("ButtonAbort")) || !waitShown(processor))
            return false;
        if (!leave(QStringLiteral("ImagePatientSelectScreen")) || !leave(home))
            return false;
    }
    if (!waitFor([] { return homeIdle(); }, QStringLiteral("home, idle")) ||
        !open(QStringLiteral("TXT_WORKFLOW_IMAGES"), QStringLiteral("ImageProcessorScreen"),
              QStringLiteral("images")) ||
        !leave(home) || !waitFor([] { return homeIdle(); }, QStringLiteral("home at the end")))
        return false;
    look(QStringLiteral("home_end"));
    return true;
}

void installTapWalk()
{
    const QString folder = qEnvironmentVariable("LANTGUI_TAPWALK");
    if (folder.isEmpty())
        return;
    static TapWalk walk(folder);
    QObject::connect(manager(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        static bool started = false;
        if (started || !screen || screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        QTimer::singleShot(0, qApp, [] {
            const bool done = QTest::qWaitFor([] { return TapWalk::homeIdle(); }, StepTimeout) && walk.run();
            say(done ? QStringLiteral("tapwalk done ok") : QStringLiteral("tapwalk done with a fault"));
            qDebug() << "tapwalk done" << done;
            if (!done) {
                BaseApplication::exitProgram(4);
                return;
            }
            manager()->closeScreensToScreen(nullptr);
        });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTapWalk)
