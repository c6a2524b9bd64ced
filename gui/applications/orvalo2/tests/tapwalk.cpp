// The tap walk of the program tests: with LANTGUI_TAPWALK naming a folder,
// lantgui_testprog waits for the scanner's home screen to be idle and then
// reaches the screens of the application folder from there as a user
// would, by taps alone (a mouse click through the window at the centre of
// the widget). LANTGUI_TAPWALK_PART picks the part: "settings" (the home
// screen's "Einstellungen" and its menus down to each screen, the WLAN
// search, an entry of the history in the alarm screen, the cleaning),
// "service" (the user levels "Service" and "Werk" chosen on the user level
// screen, the password of LANTGUI_TAPWALK_PASSWORD typed on its keyboard
// when one is asked; every row the Service level adds opened and used:
// the actor test's actions switched on, the oscilloscope started) or
// "scan" (the home screen's scan tile through patient, object, the mode
// LANTGUI_TAPWALK_MODE, station, X-ray values, the preview while a plate
// passes with the problem-solve screen over it, the browser after the
// scan; then the card's tiles). Each screen is saved as "<step>.png" in
// the folder and judged as the screen walk judges (each fault "walk fault
// <step>: ..." in the log); after each service screen the controller's
// values named by LANTGUI_TAPWALK_OFF must be back at rest. Standard output
// gets "tapwalk screen <step> class <class> name <screen name> texts
// <visible texts, | between>" (the log the same without the texts, which
// may hold patient values), "tapwalk rows <step> level <n> keys <row
// keys, comma between>" for each menu and "tapwalk visited <step>" for each
// service row. A screen left is left by its own button (Abbrechen,
// Zurück, Nein ...). The end: "tapwalk done ok" and every screen closed
// (exit code 0), or "tapwalk fault <what>" and exit code 4.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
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
#include "previewrows.h"
#include "scannermodemanager.h"
#include "scannermodeselectionscreen.h"
#include "scanpreviewscreen.h"
#include "scrollbar.h"
#include "scrolllist.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screenwalk.h"
#include "showntexts.h"
#include "testactionscreen.h"

namespace {

// A step may take long in the sanitised test build on a busy machine.
const int StepTimeout = 60000;
// What a service screen switched comes down within this after it closed.
const int HardwareTimeout = 15000;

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

    bool tap(const QString &name)
    {
        // A wait message (the start screen's "Bitte warten..." while a
        // capture ends) stands over the screen until the scanner is done.
        const bool shown = QTest::qWaitFor(
            [&name] { return find(name) || shownName() != QLatin1String("MessageScreen"); }, StepTimeout);
        Q_UNUSED(shown)
        return tap(reveal(name), QLatin1Char('"') + name + QLatin1Char('"'));
    }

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

    // The step of a menu row: its key without "TXT_MENU_", in small letters.
    static QString stepOf(const QString &key)
    {
        return (key.startsWith(QLatin1String("TXT_MENU_")) ? key.mid(9) : key).toLower();
    }
    static QStringList menuRows();
    void lookMenu(const QString &step);
    QStringList switchedOn();
    void readRest();
    void expectHardwareOff(const QString &step);
    bool serviceRows(const QStringList &before);
    bool runSettings();
    bool runService();
    bool typePatient();
    bool scan();
    bool card();
    bool runScan();

    QString m_folder;
    bool m_hardwareLeftOn = false;
    QMap<QString, int> m_rest;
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

// The rows of the shown menu, in order, by their text keys (the name of a
// value row's record for a value row), made page by page as the list
// makes them.
QStringList TapWalk::menuRows()
{
    QStringList keys;
    auto *menu = qobject_cast<MenuScreen *>(shownScreen());
    if (!menu)
        return keys;
    for (int row = 0; row < menu->scrollList()->count(); ++row)
        if (QAbstractButton *b = menu->scrollList()->item(row))
            keys.append(b->objectName());
    return keys;
}

// A menu looked at page by page ("<step>", "<step>_2", ...), its rows
// logged, and back on its first page.
void TapWalk::lookMenu(const QString &step)
{
    look(step);
    say(QStringLiteral("tapwalk rows %1 level %2 keys %3")
            .arg(step)
            .arg(manager()->getUserLevel())
            .arg(menuRows().join(QLatin1Char(','))));
    auto *menu = qobject_cast<MenuScreen *>(shownScreen());
    if (!menu)
        return;
    for (ScrollBar *bar : menu->findChildren<ScrollBar *>()) {
        if (!bar->isVisible())
            continue;
        const int pages = bar->calcPageCount();
        for (int page = 2; page <= pages && bar->downButton(); ++page) {
            tap(bar->downButton(), QStringLiteral("the next page"));
            QTest::qWait(0);
            look(QStringLiteral("%1_%2").arg(step).arg(page));
        }
        for (int page = pages; page > 1 && bar->upButton(); --page) {
            tap(bar->upButton(), QStringLiteral("the page before"));
            QTest::qWait(0);
        }
    }
}

// The controller's values of LANTGUI_TAPWALK_OFF ("<MODULE>.<name>", as
// the service screens select them) read anew: those that stand above their
// value at rest (m_rest; 0 before it is read) by more than 25 or a
// twentieth, as "<name>=<value>"; a value that cannot be read counts as on.
QStringList TapWalk::switchedOn()
{
    QStringList on;
    DcpVroCommand *scanner = Scanner();
    for (const QString &name :
         qEnvironmentVariable("LANTGUI_TAPWALK_OFF").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        int status = -1;
        const int number = scanner && scanner->chooseDiagnosticProperty(name) == 0
                               ? scanner->getDiagnosticPropertyValue(&status)
                               : 0;
        const int rest = m_rest.value(name);
        if (status != 0)
            on.append(name + QStringLiteral("=(unread)"));
        else if (std::abs(number) > std::abs(rest) + std::max(25, std::abs(rest) / 20))
            on.append(name + QLatin1Char('=') + QString::number(number) +
                      (rest != 0 ? QStringLiteral(" (at rest %1)").arg(rest) : QString()));
    }
    return on;
}

// The values at rest, read once before any service screen: each the
// median of three readings.
void TapWalk::readRest()
{
    DcpVroCommand *scanner = Scanner();
    QStringList told;
    for (const QString &name :
         qEnvironmentVariable("LANTGUI_TAPWALK_OFF").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QList<int> readings;
        for (int i = 0; i < 3; ++i) {
            int status = -1;
            const int v = scanner && scanner->chooseDiagnosticProperty(name) == 0
                              ? scanner->getDiagnosticPropertyValue(&status)
                              : 0;
            if (status == 0)
                readings.append(v);
        }
        std::sort(readings.begin(), readings.end());
        m_rest.insert(name, readings.isEmpty() ? 0 : readings.at(readings.size() / 2));
        told.append(name + QLatin1Char('=') + QString::number(m_rest.value(name)));
    }
    qDebug().noquote() << "tapwalk hardware at rest" << told.join(QLatin1Char(' '));
}

// After a service screen closed: the hardware it switched is off again, as
// the controller reads it. Each value gets the time of a step to come down
// (a motor runs out); once one stayed on, the later screens are judged at
// once, so that a walk over an unmended fault still ends in time.
void TapWalk::expectHardwareOff(const QString &step)
{
    QStringList on;
    const int wait = m_hardwareLeftOn ? 0 : HardwareTimeout;
    if (QTest::qWaitFor([&] { return (on = switchedOn()).isEmpty(); }, wait) || (on = switchedOn()).isEmpty())
        return;
    m_hardwareLeftOn = true;
    qDebug().noquote() << "walk fault" << step + QStringLiteral(": left switched on after the screen closed:")
                       << on.join(QLatin1Char(' '));
}

// The rows that the user level `level` adds to the settings menu, each
// opened, looked at, used as a technician does (the actors switched on,
// the oscilloscope started, the cleaning position), left by its own
// button, and the hardware then off.
bool TapWalk::serviceRows(const QStringList &before)
{
    const QString settings = QStringLiteral("ScanServiceMenu");
    for (const QString &key : menuRows()) {
        if (before.contains(key) || key == QLatin1String("TXT_MENU_SERVICE") ||
            key == QLatin1String("TXT_MENU_FACTORY"))
            continue;
        const QString step = stepOf(key);
        const QPointer<BaseScreen> menu = shownScreen();
        if (!tap(key) || !waitFor([menu] { return shownScreen() != menu; }, QStringLiteral("the screen of ") + key))
            return false;
        QTest::qWait(0);
        look(step);
        say(QStringLiteral("tapwalk visited %1").arg(step));
        if (auto *actions = qobject_cast<TestActionScreen *>(shownScreen())) {
            // Every action that switches something on, and the value typed
            // on the keypad of the first input action.
            const QList<TestActionScreen::Action> list = actions->actionList();
            bool typed = false;
            for (int i = 0; i < list.size(); ++i) {
                const QString button = QString::number(list.size() - 1 - i);
                if (list.at(i).undo != 0) {
                    if (!tap(find(button), list.at(i).txt))
                        return false;
                    // Running, as the controller reads it, before it is left.
                    QStringList on;
                    if (!QTest::qWaitFor([this, &on] { return !(on = switchedOn()).isEmpty(); }, HardwareTimeout))
                        qDebug().noquote()
                            << "walk fault" << step + QLatin1Char(':') << list.at(i).txt << "switched nothing on";
                } else if (list.at(i).id == 0 && !typed) {
                    typed = true;
                    if (!visit(button, QStringLiteral("KeyboardInputScreen"), step + QStringLiteral("_keypad"),
                               QStringLiteral("TestActionScreen")))
                        return false;
                }
            }
            look(step + QStringLiteral("_on"));
        } else if (shownName() == QLatin1String("OscilloscopScreen")) {
            // Started: it runs, or the controller refuses and the screen
            // tells why.
            auto *start = qobject_cast<QAbstractButton *>(find(QStringLiteral("ButtonStart")));
            const QString idle = start ? start->text() : QString();
            if (!tap(start, QStringLiteral("Start")) || !waitFor(
                                                            [start, idle] {
                                                                return shownName() == QLatin1String("MessageScreen") ||
                                                                       (start && start->text() != idle);
                                                            },
                                                            QStringLiteral("the oscilloscope's start")))
                return false;
            QTest::qWait(0);
            look(step + QStringLiteral("_started"));
            // A row the menu offers starts what it names.
            if (shownName() == QLatin1String("MessageScreen")) {
                qDebug().noquote() << "walk fault" << step + QStringLiteral(": the start was refused");
                if (!leave(QStringLiteral("OscilloscopScreen")))
                    return false;
            }
        }
        // Whatever lies on top, down to the menu.
        for (int screens = 0; screens < 4 && shownName() != settings; ++screens) {
            const QPointer<BaseScreen> from = shownScreen();
            if (!leave(QString()) ||
                !waitFor([from] { return shownScreen() != from; }, QStringLiteral("the screen below ") + step))
                return false;
        }
        if (!waitShown(settings))
            return false;
        expectHardwareOff(step);
        // A capture the screen started (the oscilloscope's) has ended: the
        // start screen would close the menus over it while it captures.
        if (!waitFor(
                [] {
                    const QString state = value("SystemState");
                    return state != QLatin1String("3") && state != QLatin1String("4") && state != QLatin1String("5") &&
                           state != QLatin1String("6");
                },
                step + QStringLiteral(" ending its capture")))
            return false;
    }
    return true;
}

bool TapWalk::run()
{
    const QString part = qEnvironmentVariable("LANTGUI_TAPWALK_PART");
    if (part == QLatin1String("scan"))
        return runScan();
    if (part == QLatin1String("service"))
        return runService();
    return runSettings();
}

bool TapWalk::runSettings()
{
    const QString home = QStringLiteral("ScannerStartScreen");
    const QString settings = QStringLiteral("ScanServiceMenu");
    const QString device = QStringLiteral("SettingsMenu");
    look(QStringLiteral("home"));
    // The hardware at rest before the cleaning.
    readRest();

    // The settings of every user.
    if (!tap(QStringLiteral("ButtonSettings")) || !waitShown(settings))
        return false;
    QTest::qWait(0);
    lookMenu(QStringLiteral("settings"));
    if (!tap(QStringLiteral("TXT_MENU_DEVICE")) || !waitShown(device))
        return false;
    QTest::qWait(0);
    lookMenu(QStringLiteral("device"));
    if (!visit(QStringLiteral("TXT_MENU_NETWORK"), QStringLiteral("GenericValueRecordScreen"),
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
    // The WLAN: its rows, and the search it offers (its list, or the
    // message that tells why there is none), left back to the WLAN screen.
    if (!visit(QStringLiteral("TXT_MENU_XRAYLOCATIONS"), QStringLiteral("ScannerXRayLocEditScreen"),
               QStringLiteral("xraylocations"), device) ||
        !open(QStringLiteral("TXT_MENU_WLAN"), QStringLiteral("WlanSettingsScreen"), QStringLiteral("wlan")) ||
        !tap(QStringLiteral("ButtonSearch")) ||
        !waitFor([] { return shownName() != QLatin1String("WlanSettingsScreen"); }, QStringLiteral("the WLAN search")))
        return false;
    QTest::qWait(0);
    look(QStringLiteral("wlan_search"));
    for (int screens = 0; screens < 3 && shownName() != QLatin1String("WlanSettingsScreen"); ++screens) {
        const QPointer<BaseScreen> from = shownScreen();
        if (!leave(QString()) ||
            !waitFor([from] { return shownScreen() != from; }, QStringLiteral("the screen below the search")))
            return false;
    }
    if (!waitShown(QStringLiteral("WlanSettingsScreen")) || !leave(device))
        return false;
    if (!open(QStringLiteral("TXT_MENU_DISPLAY"), QStringLiteral("DisplayMenu"), QStringLiteral("display")) ||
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
        // The mode's workflow shows its pages on the record screen (or a
        // message that tells why it cannot: a fault, looked at and left).
        if (!tap(first, QStringLiteral("a mode")) || !tap(QStringLiteral("ButtonView")) ||
            !waitFor(
                [] {
                    return shownName() == QLatin1String("GenericValueRecordScreen") ||
                           shownName() == QLatin1String("MessageScreen");
                },
                QStringLiteral("the mode's first page")))
            return false;
        QTest::qWait(0);
        if (shownName() == QLatin1String("MessageScreen")) {
            qDebug().noquote() << "walk fault modes: the mode's pages do not open";
            look(QStringLiteral("modes_message"));
            if (!leave(QStringLiteral("ScannerModeEditScreen")))
                return false;
        } else {
            look(QStringLiteral("modes_page"));
            if (!open(QStringLiteral("ButtonForward"), QStringLiteral("GenericValueRecordScreen"),
                      QStringLiteral("modes_page2")))
                return false;
        }
        // The further pages, as long as there is a next one.
        for (int page = 3; page < 8 && shownName() == QLatin1String("GenericValueRecordScreen"); ++page) {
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
        if (shownName() != QLatin1String("ScannerModeEditScreen") && !leave(QStringLiteral("ScannerModeEditScreen")))
            return false;
    }
    if (!leave(device) || !leave(settings))
        return false;

    // The history, an entry of it in the alarm screen, its filter.
    if (!open(QStringLiteral("TXT_MENU_EVENTS"), QStringLiteral("EventScreen"), QStringLiteral("events")))
        return false;
    {
        QAbstractButton *first = nullptr;
        for (ScrollList *list : shownScreen()->findChildren<ScrollList *>())
            if (!first && list->isVisible() && list->count() > 0)
                first = list->item(0);
        if (!tap(first, QStringLiteral("the newest event")) || !waitShown(QStringLiteral("AlarmScreen")))
            return false;
        QTest::qWait(0);
        look(QStringLiteral("alarm"));
        if (!leave(QStringLiteral("EventScreen")))
            return false;
    }
    if (!visit(QStringLiteral("ButtonFilter"), QStringLiteral("EventFilterSelectScreen"),
               QStringLiteral("events_filter"), QStringLiteral("EventScreen")) ||
        !leave(settings) ||
        !visit(QStringLiteral("TXT_MENU_HELP"), QStringLiteral("HelpScreen"), QStringLiteral("help"), settings) ||
        !visit(QStringLiteral("TXT_MENU_CLEANING"), QStringLiteral("MessageScreen"), QStringLiteral("cleaning"),
               settings))
        return false;
    expectHardwareOff(QStringLiteral("cleaning"));
    if (!leave(home) || !waitFor([] { return homeIdle(); }, QStringLiteral("home at the end")))
        return false;
    look(QStringLiteral("home_end"));
    return true;
}

bool TapWalk::runService()
{
    const QString home = QStringLiteral("ScannerStartScreen");
    const QString settings = QStringLiteral("ScanServiceMenu");
    // A plate the simulated user put in at the start-up is scanned first:
    // the start screen closes what is open over it while it captures.
    if (!waitFor(homeIdle, QStringLiteral("the scanner idle on the home screen")))
        return false;
    look(QStringLiteral("home"));
    // The hardware at rest before any service screen.
    readRest();
    if (!tap(QStringLiteral("ButtonSettings")) || !waitShown(settings))
        return false;
    QTest::qWait(0);
    const QStringList userRows = menuRows();

    // The technician's screens: every row the level adds.
    if (!chooseLevel(2, QStringLiteral("userlevel")))
        return false;
    lookMenu(QStringLiteral("settings_service"));
    if (!serviceRows(userRows))
        return false;
    if (!open(QStringLiteral("TXT_MENU_SERVICE"), QStringLiteral("ServiceMenu"), QStringLiteral("service")))
        return false;
    say(QStringLiteral("tapwalk rows service level %1 keys %2")
            .arg(manager()->getUserLevel())
            .arg(menuRows().join(QLatin1Char(','))));
    if (!visit(QStringLiteral("TXT_MENU_MODES_EDIT"), QStringLiteral("ScannerModeEditScreen"),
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
    lookMenu(QStringLiteral("settings_factory"));
    if (!visit(QStringLiteral("TXT_MENU_FACTORY"), QStringLiteral("MessageScreen"), QStringLiteral("factory"),
               settings))
        return false;
    // Back home: the level is the user's again.
    if (!leave(home) ||
        !waitFor([] { return manager()->getUserLevel() == 0; }, QStringLiteral("the user's level at home")) ||
        !waitFor([] { return homeIdle(); }, QStringLiteral("home at the end")))
        return false;
    look(QStringLiteral("home_end"));
    return true;
}

// The patient values typed on the keyboard screen, one row after the other.
bool TapWalk::typePatient()
{
    const QString patient = QStringLiteral("GenericValueRecordScreen");
    const char *const rows[][2] = {
        {"TXT_PATIENT_LASTNAME", "Meier"}, {"TXT_PATIENT_FIRSTNAME", "Anna"}, {"TXT_PATIENT_ID", "P-2"}};
    for (const auto &[row, text] : rows) {
        if (!tap(QString::fromLatin1(row)) || !waitShown(QStringLiteral("KeyboardInputScreen")) ||
            !type(QString::fromLatin1(text)))
            return false;
        auto *input = qobject_cast<KeyboardInputScreen *>(shownScreen());
        if (!tap(input->keyboard()->key(KEY_OK), QStringLiteral("the keyboard's OK key")) || !waitShown(patient))
            return false;
    }
    return true;
}

// A plate scanned as the assistant scans it: the home screen's scan tile,
// the patient typed, the object, the mode (LANTGUI_TAPWALK_MODE), the X-ray
// station and its values, the preview while the plate passes with the
// problem-solve screen opened from it, the browser after the scan.
bool TapWalk::scan()
{
    const QString record = QStringLiteral("GenericValueRecordScreen");
    if (!open(QStringLiteral("TXT_WORKFLOW_SCAN"), record, QStringLiteral("scan_patient")) || !typePatient())
        return false;
    look(QStringLiteral("scan_patient_typed"));
    if (!open(QStringLiteral("ButtonForward"), QStringLiteral("ScannerObjectSelectionScreen"),
              QStringLiteral("scan_objects")))
        return false;
    const QPointer<BaseScreen> objects = shownScreen();
    if (!tap(QStringLiteral("Intraoral")) ||
        !waitFor(
            [objects] {
                return shownScreen() != objects && shownName() == QLatin1String("ScannerObjectSelectionScreen");
            },
            QStringLiteral("the intraoral objects")) ||
        !waitFor([] { return find(QStringLiteral("TXT_OBJ_FRONT")) != nullptr; }, QStringLiteral("the front teeth")))
        return false;
    QTest::qWait(0);
    look(QStringLiteral("scan_objects_intraoral"));
    // A class with one mode the scanner offers goes on to the X-ray station
    // without a mode choice.
    const QString stations = QStringLiteral("GenericValueSelectScreen");
    if (!tap(QStringLiteral("TXT_OBJ_FRONT")) ||
        !waitFor(
            [stations] {
                return shownName() == QLatin1String("ScannerModeSelectionScreen") || shownName() == stations;
            },
            QStringLiteral("the mode or the X-ray station choice")))
        return false;
    QTest::qWait(0);
    if (shownName() == stations) {
        look(QStringLiteral("scan_stations"));
    } else {
        look(QStringLiteral("scan_modes"));
        auto *modes = qobject_cast<ScannerModeSelectionScreen *>(shownScreen());
        const quint32 wanted = ScannerModeManager::modeNumber(qEnvironmentVariable("LANTGUI_TAPWALK_MODE"));
        const QList<const ScanMode *> list = ScannerModeManager::getInstance()->getOfferedModes(
            quint8(modes->getParameters().value(QStringLiteral("modeCategory")).toUInt()),
            modes->getParameters().value(QStringLiteral("modeFlags")).toUInt());
        QWidget *row = nullptr;
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->uuid == wanted)
                row = modes->scrollList()->item(i);
        if (row && !reachable(row))
            row = reveal(qobject_cast<QAbstractButton *>(row)->text());
        if (!tap(row, QStringLiteral("the mode's row")) ||
            !open(QStringLiteral("ButtonForward"), stations, QStringLiteral("scan_stations")))
            return false;
    }
    if (!open(QStringLiteral("ButtonForward"), record, QStringLiteral("scan_xray")) ||
        !tap(QStringLiteral("ButtonForward")))
        return false;
    auto preview = [](bool scanning) {
        auto *s = qobject_cast<ScanPreviewScreen *>(shownScreen());
        return s && s->getParameters().value(QStringLiteral("scanning")).toBool() == scanning ? s : nullptr;
    };
    if (!waitFor([preview] { return preview(false) != nullptr; }, QStringLiteral("the waiting view")))
        return false;
    QTest::qWait(0);
    look(QStringLiteral("scan_wait"));
    if (!waitFor([preview] { return previewRowsShown(preview(true)) > 0; }, QStringLiteral("the plate's lines")))
        return false;
    look(QStringLiteral("scan_live"));
    // The problem-solve screen over the running scan, and back.
    if (QWidget *problem = find(QStringLiteral("ButtonProblem"))) {
        if (!tap(problem, QStringLiteral("Problembehebung")) || !waitShown(QStringLiteral("ScannerProblemSolveScreen")))
            return false;
        QTest::qWait(0);
        look(QStringLiteral("scan_problem"));
        if (!leave(QString()) || !waitFor([] { return shownName() != QLatin1String("ScannerProblemSolveScreen"); },
                                          QStringLiteral("the preview again")))
            return false;
    }
    if (!waitFor(
            [] {
                auto *end = qobject_cast<QAbstractButton *>(find(QStringLiteral("ButtonEnd")));
                return end && end->isEnabled();
            },
            QStringLiteral("the end of the plate")))
        return false;
    look(QStringLiteral("scan_after"));
    if (!open(QStringLiteral("ButtonEnd"), QStringLiteral("ImageProcessorScreen"), QStringLiteral("scan_browser")))
        return false;
    // Closed with its own button: home.
    for (const char *close : {"ButtonOk", "ButtonSave", "ButtonBack"})
        if (QWidget *b = find(QString::fromLatin1(close)))
            return tap(b, QStringLiteral("the browser's close")) &&
                   waitFor([] { return homeIdle(); }, QStringLiteral("home after the scan"));
    return fault(QStringLiteral("no way to close the browser"));
}

// The card: by patient (the patient's images, their data, the editor),
// then every image.
bool TapWalk::card()
{
    const QString home = QStringLiteral("ScannerStartScreen");
    if (!waitFor([] { return homeIdle(); }, QStringLiteral("home, idle")) ||
        !open(QStringLiteral("TXT_WORKFLOW_IMAGE_PATIENT"), QStringLiteral("ImagePatientSelectScreen"),
              QStringLiteral("patients")))
        return false;
    // The first patient's row opens the patient's images.
    QAbstractButton *first = nullptr;
    for (ScrollList *list : shownScreen()->findChildren<ScrollList *>())
        if (!first && list->isVisible())
            first = list->item(0);
    if (!tap(first, QStringLiteral("the first patient")) || !waitShown(QStringLiteral("ImageProcessorScreen")))
        return false;
    QTest::qWait(0);
    look(QStringLiteral("patient_images"));
    // The image's data and the image itself in the editor, left without a
    // change.
    const QString processor = QStringLiteral("ImageProcessorScreen");
    if (!tap(QStringLiteral("ButtonInfo")) || !waitFor([] { return find(QStringLiteral("ButtonPatient")) != nullptr; },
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
    // The pan button checked (where a style draws its checkerboard), then
    // as it was.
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
    return waitFor([] { return homeIdle(); }, QStringLiteral("home, idle")) &&
           open(QStringLiteral("TXT_WORKFLOW_IMAGES"), QStringLiteral("ImageProcessorScreen"),
                QStringLiteral("images")) &&
           leave(home);
}

bool TapWalk::runScan()
{
    look(QStringLiteral("home"));
    if (!scan() || !card() || !waitFor([] { return homeIdle(); }, QStringLiteral("home at the end")))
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
