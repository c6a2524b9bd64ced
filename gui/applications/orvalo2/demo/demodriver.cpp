// The driver of lantgui_demo: once the home screen is idle it makes one full
// scan as a person at the touch screen would, tapping (a mouse click through
// the window, at the centre of the widget) what it finds on the screen by
// object name or by text:
//   the full-scan button of the home screen; on the patient screen the rows
//   of the last name, the first name and the id, each typed on the keyboard
//   screen ("Demo", "Anna", "4711"), then Weiter; the first object offered,
//   down to the first leaf (an intraoral object with the application
//   folder's objects); the mode "Pemo-Platte 100µm" when the mode choice
//   opens (a class of one mode takes it at once); the first X-ray station;
//   the X-ray values;
//   the waiting and the live preview while the simulated plate passes;
//   "Beenden"; in the image editor on the new image the tools panel, paged
//   down to the gamma tool, the slider's right arrow twice, the control
//   panel and Save; the browser's "Fertig"; then it waits for the home
//   screen with the scanner disconnected.
// Each screen on the way is saved as "NN-<screen>.png" into the folder of
// LANTGUI_DEMO_SCREENS (default: "screens" in SCANNER_ROOT) and described
// on standard output: "demo picture NN-<screen> class <screen class> texts
// <visible texts>", with facts of the screen where a test looks at them
// ("demo facts <screen> ..."); the program's log gets the same lines with
// the typed patient values masked. LANTGUI_DEMO_FIRST_TAP
// and LANTGUI_DEMO_TAP_PAUSE (milliseconds) give a watcher time before the
// first tap and between taps. The end: "demo done ok" and every screen
// closed (exit code 0), or "demo fault <what>" and exit code 4.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "baseapplication.h"
#include "basescreen.h"
#include "dcpvrocommand.h"
#include "genericvaluerecordscreen.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imageeditorscreen.h"
#include "keyboard.h"
#include "keyboardinputscreen.h"
#include "keyboardlayouts.h"
#include "languagemanager.h"
#include "previewrows.h"
#include "showntexts.h"
#include "propertydatabase.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "scannerxrayloceditscreen.h"
#include "scrollbar.h"
#include "screenmanager.h"
#include "slider.h"
#include "slotinformation.h"
#include "xrayimageview.h"
#include "zoomgraphicsview.h"

namespace {

// A step of the controller may take long in the sanitised test build on a
// busy machine.
const int StepTimeout = 180000;

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

QString activeName()
{
    BaseScreen *s = activeScreen();
    return s ? s->getScreenName() : QStringLiteral("none");
}

QString value(const QString &key)
{
    return PropertyDatabase::getInstance()->find(key).value;
}

QWidget *window()
{
    QWidget *main = ScreenManager::getInstance()->mainWidget();
    return main ? main->window() : nullptr;
}

int environmentMs(const char *name)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms > 0 ? ms : 0;
}

// The patient values the driver types.
const char *const LastName = "Demo";
const char *const FirstName = "Anna";
const char *const PatientId = "4711";

// A line of the driver's report: whole on standard output, in the program's
// log without the patient values (no patient value reaches a log).
void say(const QString &line)
{
    static const QRegularExpression patient(
        QStringLiteral("\\b(%1|%2|%3)\\b")
            .arg(QLatin1String(LastName), QLatin1String(FirstName), QLatin1String(PatientId)));
    qDebug().noquote() << QString(line).replace(patient, QStringLiteral("*****"));
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class DemoDriver {
public:
    DemoDriver() : m_firstTap(environmentMs("LANTGUI_DEMO_FIRST_TAP")), m_pause(environmentMs("LANTGUI_DEMO_TAP_PAUSE"))
    {
        m_folder = qEnvironmentVariable("LANTGUI_DEMO_SCREENS");
        if (m_folder.isEmpty())
            m_folder = qEnvironmentVariable("SCANNER_ROOT") + QStringLiteral("/screens");
        QDir().mkpath(m_folder);
    }

    // The start-up screen, saved once as it shows its steps.
    void startUp()
    {
        if (!m_pictures)
            picture(QStringLiteral("startup"));
    }

    bool run();

    static bool homeIdle()
    {
        auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
        return activeName() == QLatin1String("ScannerStartScreen") &&
               !ScreenManager::getInstance()->getTopMostScreen() &&
               value(QStringLiteral("SystemState")) == QLatin1String("1") && command && !command->isConnectedByMe();
    }

private:
    bool fault(const QString &what)
    {
        say(QStringLiteral("demo fault %1 (active %2, SystemState %3)")
                .arg(what, activeName(), value(QStringLiteral("SystemState"))));
        picture(QStringLiteral("fault"));
        return false;
    }

    bool waitFor(const std::function<bool()> &condition, const QString &what, int ms = StepTimeout)
    {
        return QTest::qWaitFor(condition, ms) || fault(QStringLiteral("waiting for ") + what);
    }

    // Saves the window as NN-<name>.png and logs the active screen's class
    // and the texts shown.
    void picture(const QString &name, const QPixmap &taken = QPixmap())
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QWidget *w = window();
        if (!w)
            return;
        const QString file = QStringLiteral("%1-%2.png").arg(++m_pictures, 2, 10, QLatin1Char('0')).arg(name);
        const bool saved = (taken.isNull() ? w->grab() : taken).save(m_folder + QLatin1Char('/') + file, "PNG");
        BaseScreen *s = activeScreen();
        say(QStringLiteral("demo picture %1 class %2 texts %3%4")
                .arg(file.chopped(4), s ? QString::fromLatin1(s->metaObject()->className()) : QStringLiteral("none"),
                     shownTexts(window()).join(QLatin1Char('|')), saved ? QString() : QStringLiteral(" (not saved)")));
        const QStringList clipped = clippedTexts();
        if (!clipped.isEmpty())
            say(QStringLiteral("demo clipped %1 %2").arg(file.chopped(4), clipped.join(QLatin1Char('|'))));
    }

    // One-line labels whose text does not fit into them, or that stick out
    // of the widget they lie in.
    static QStringList clippedTexts()
    {
        QStringList clipped;
        QWidget *w = window();
        if (!w)
            return clipped;
        for (QLabel *label : w->findChildren<QLabel *>()) {
            const QString text = label->text();
            if (!label->isVisible() || text.isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
                text.contains(QLatin1Char('\n')) || text.startsWith(QLatin1Char('<')))
                continue;
            const QFontMetrics metrics(label->font());
            const QRect inside = label->contentsRect();
            QWidget *parent = label->parentWidget();
            const QRect visible = parent ? label->geometry().intersected(parent->rect()) : label->geometry();
            const bool tooWide = metrics.horizontalAdvance(text) > inside.width();
            const bool tooLow = metrics.height() > inside.height();
            const bool outside = visible.height() < std::min(label->height(), metrics.height());
            if (tooWide || tooLow || outside)
                clipped.append(QStringLiteral("%1 (%2x%3 for %4x%5%6)")
                                   .arg(text)
                                   .arg(inside.width())
                                   .arg(inside.height())
                                   .arg(metrics.horizontalAdvance(text))
                                   .arg(metrics.height())
                                   .arg(outside ? QStringLiteral(", outside") : QString()));
        }
        return clipped;
    }

    // The visible widget of the window with the object name, or else the
    // visible button or label showing the text.
    static QWidget *find(const QString &nameOrText)
    {
        QWidget *w = window();
        if (!w)
            return nullptr;
        const QList<QWidget *> all = w->findChildren<QWidget *>();
        for (QWidget *child : all)
            if (child->isVisible() && child->objectName() == nameOrText)
                return child;
        for (QWidget *child : all) {
            if (!child->isVisible())
                continue;
            if (auto *button = qobject_cast<QAbstractButton *>(child); button && button->text() == nameOrText)
                return child;
            if (auto *label = qobject_cast<QLabel *>(child); label && label->text() == nameOrText)
                return child;
        }
        return nullptr;
    }

    // A tap at the centre of the widget, delivered through its window to
    // whatever lies there, after the watcher's pause.
    bool tap(QWidget *widget, const QString &what)
    {
        if (!widget || !widget->isVisible())
            return fault(QStringLiteral("no ") + what + QStringLiteral(" to tap"));
        const QPointer<QWidget> target = widget;
        QTest::qWait(m_taps++ == 0 ? m_firstTap : m_pause);
        if (!target || !target->isVisible())
            return fault(what + QStringLiteral(" went away before the tap"));
        QWidget *top = target->window();
        const QPoint at = target->mapTo(top, target->rect().center());
        QWidget *hit = top->childAt(at);
        qDebug().noquote() << "demo tap" << what << "at" << at.x() << at.y() << "on"
                           << (hit ? QString::fromLatin1(hit->metaObject()->className()) : QStringLiteral("nothing"));
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        return true;
    }

    bool tap(const QString &nameOrText)
    {
        return tap(find(nameOrText), QLatin1Char('"') + nameOrText + QLatin1Char('"'));
    }

    // Opens the patient screen's row of the key, types the text on the
    // keyboard screen and confirms it.
    bool enter(const QString &key, const QString &text, const QString &pictureName);
    bool type(KeyboardInputScreen *input, const QString &text);
    void facts(const QString &what, QWidget *where, const QString &facts);

    static bool active(const char *name) { return activeName() == QLatin1String(name); }

    static ScanPreviewScreen *preview(bool scanning)
    {
        auto *s = qobject_cast<ScanPreviewScreen *>(activeScreen());
        return s && s->getParameters().value(QStringLiteral("scanning")).toBool() == scanning ? s : nullptr;
    }

    QString m_folder;
    int m_firstTap = 0;
    int m_pause = 0;
    int m_pictures = 0;
    int m_taps = 0;
};

bool DemoDriver::type(KeyboardInputScreen *input, const QString &text)
{
    Keyboard *keyboard = input->keyboard();
    for (const QChar c : text) {
        const QString wanted = c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c);
        // The key of the character, else the shift, extra and layer keys in
        // turn until it shows.
        const int letters[] = {KEY_UPR, KEY_EXT, KEY_UPR, KEY_LAYER, KEY_UPR, KEY_EXT, KEY_UPR, KEY_LAYER};
        const int digits[] = {KEY_LAYER, KEY_UPR, KEY_EXT, KEY_UPR, KEY_LAYER, KEY_UPR, KEY_EXT, KEY_UPR};
        const int *switches = c.isDigit() ? digits : letters;
        bool typed = false;
        for (int attempt = 0; attempt <= int(std::size(letters)) && !typed; ++attempt) {
            for (QAbstractButton *key : keyboard->findChildren<QAbstractButton *>()) {
                if (key->isVisible() && key->isEnabled() && key->text() == wanted) {
                    if (!tap(key, QStringLiteral("a key")))
                        return false;
                    typed = true;
                    break;
                }
            }
            if (!typed && attempt < int(std::size(letters))) {
                QAbstractButton *shift = keyboard->key(switches[attempt]);
                if (shift && shift->isEnabled() && !tap(shift, QStringLiteral("the keyboard's shift key")))
                    return false;
            }
        }
        if (!typed)
            return fault(QStringLiteral("no key for a character of ") + input->label()->text());
    }
    return true;
}

bool DemoDriver::enter(const QString &key, const QString &text, const QString &pictureName)
{
    auto *record = qobject_cast<GenericValueRecordScreen *>(activeScreen());
    if (!record)
        return fault(QStringLiteral("the patient screen"));
    const int id = PropertyDatabase::getInstance()->find(key).id;
    QString label;
    for (const GenericValueRecord &r : record->values())
        if (r.id == id && id >= 0)
            label = LanguageManager::getInstance()->translateCommon(r.label);
    if (label.isEmpty())
        return fault(QStringLiteral("no row for ") + key);
    if (!tap(label) || !waitFor([] { return qobject_cast<KeyboardInputScreen *>(activeScreen()) != nullptr; },
                                QStringLiteral("the keyboard screen")))
        return false;
    auto *input = qobject_cast<KeyboardInputScreen *>(activeScreen());
    if (!type(input, text))
        return false;
    picture(pictureName);
    return tap(input->keyboard()->key(KEY_OK), QStringLiteral("the keyboard's OK key")) &&
           waitFor([record] { return activeScreen() == record; }, QStringLiteral("the patient screen again"));
}

// "demo facts <what> rect <x>,<y>,<w>,<h> <facts>": where a test probes the
// last picture, in its pixels.
void DemoDriver::facts(const QString &what, QWidget *where, const QString &facts)
{
    QRect r;
    if (where && window())
        r = QRect(where->mapTo(window(), QPoint(0, 0)), where->size());
    say(QStringLiteral("demo facts %1 rect %2,%3,%4,%5 %6")
            .arg(what)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(facts));
}

bool DemoDriver::run()
{
    picture(QStringLiteral("home"));
    if (!tap(QStringLiteral("TXT_WORKFLOW_SCAN")) ||
        !waitFor([] { return qobject_cast<GenericValueRecordScreen *>(activeScreen()) != nullptr; },
                 QStringLiteral("the patient screen")))
        return false;
    picture(QStringLiteral("patient"));
    auto *patient = qobject_cast<GenericValueRecordScreen *>(activeScreen());
    facts(QStringLiteral("patient"), nullptr,
          QStringLiteral("restore %1").arg(find(QStringLiteral("ButtonRestoreEmptyValues")) != nullptr));
    if (!enter(QStringLiteral("imagedata/PatientLastName"), QLatin1String(LastName), QStringLiteral("lastname")) ||
        !enter(QStringLiteral("imagedata/PatientFirstName"), QLatin1String(FirstName), QStringLiteral("firstname")) ||
        !enter(QStringLiteral("imagedata/PatientID"), QLatin1String(PatientId), QStringLiteral("patientid")))
        return false;
    picture(QStringLiteral("patient-typed"));
    {
        const int id = PropertyDatabase::getInstance()->find(QStringLiteral("imagedata/PatientLastName")).id;
        for (int row = 0; row < patient->values().size(); ++row)
            if (patient->values().at(row).id == id) {
                QLabel *shown = patient->getValueLabel(row);
                facts(QStringLiteral("lastname"), shown, QStringLiteral("text ") + (shown ? shown->text() : QString()));
            }
    }
    if (!tap(QStringLiteral("ButtonForward")))
        return false;

    // The imaged object: the first one offered; a node taken leads down to
    // its own objects, in place of the screen.
    if (!waitFor([patient] { return activeScreen() && activeScreen() != patient; },
                 QStringLiteral("the object choice")))
        return false;
    for (int depth = 0; active("ScannerObjectSelectionScreen") && depth < 4; ++depth) {
        const QPointer<BaseScreen> objects = activeScreen();
        QString first;
        for (QAbstractButton *b : objects->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->isCheckable() && !b->text().isEmpty() &&
                !b->objectName().startsWith(QLatin1String("Button"))) {
                first = b->text();
                break;
            }
        if (first.isEmpty())
            return fault(QStringLiteral("no object to choose"));
        picture(QStringLiteral("object"));
        if (!tap(first))
            return false;
        // A node opens in place of the screen, a leaf of an icon row closes
        // it at once.
        if (activeScreen() != objects)
            continue;
        if (!tap(QStringLiteral("ButtonForward")) ||
            !waitFor([objects] { return activeScreen() != objects; }, QStringLiteral("the screen after the object")))
            return false;
        break;
    }

    // The scan mode: chosen on its screen when the object's class has
    // several, taken at once when it has one (the Pemo's intraoral plates).
    if (!waitFor(
            [] {
                return active("ScannerModeSelectionScreen") || active("GenericValueSelectScreen") ||
                       active("GenericValueRecordScreen") || active("ScanPreviewScreen");
            },
            QStringLiteral("the mode choice or the screen after it")))
        return false;
    if (active("ScannerModeSelectionScreen")) {
        if (!tap(QStringLiteral("Pemo-Platte 100µm")))
            return false;
        picture(QStringLiteral("mode"));
        auto *row = qobject_cast<QAbstractButton *>(find(QStringLiteral("Pemo-Platte 100µm")));
        facts(QStringLiteral("mode"), row, QStringLiteral("checked %1").arg(row && row->isChecked()));
        // Another mode's row beside it, unchecked.
        for (QAbstractButton *other : activeScreen()->findChildren<QAbstractButton *>())
            if (other != row && other->isVisible() && other->isCheckable() && !other->text().isEmpty() &&
                !other->objectName().startsWith(QLatin1String("Button"))) {
                facts(QStringLiteral("othermode"), other, QStringLiteral("checked %1").arg(other->isChecked()));
                break;
            }
        BaseScreen *modes = activeScreen();
        if (!tap(QStringLiteral("ButtonForward")) ||
            !waitFor([modes] { return activeScreen() != modes; }, QStringLiteral("the screen after the mode")))
            return false;
    }

    // The X-ray station: the first one.
    if (active("GenericValueSelectScreen")) {
        const QMap<int, XRayLocation> stations = ScannerXRayLocEditScreen::getLocations();
        if (stations.isEmpty() || !tap(stations.first().getName()))
            return fault(QStringLiteral("no station to choose"));
        picture(QStringLiteral("station"));
        BaseScreen *station = activeScreen();
        if (!tap(QStringLiteral("ButtonForward")) ||
            !waitFor([station] { return activeScreen() != station; }, QStringLiteral("the screen after the station")))
            return false;
    }
    // The X-ray values as the station gave them.
    if (qobject_cast<GenericValueRecordScreen *>(activeScreen())) {
        picture(QStringLiteral("xray"));
        BaseScreen *xray = activeScreen();
        if (!tap(QStringLiteral("ButtonForward")) ||
            !waitFor([xray] { return activeScreen() != xray; }, QStringLiteral("the screen after the X-ray values")))
            return false;
    }

    // The scan: waiting for the plate, the plate read, Beenden.
    if (!waitFor([] { return preview(false) != nullptr; }, QStringLiteral("the waiting preview")))
        return false;
    picture(QStringLiteral("waiting"));
    {
        ScanPreviewScreen *s = preview(false);
        facts(QStringLiteral("waiting"), s->nameLabel(),
              QStringLiteral("mode %1 name %2 leds %3 animations %4")
                  .arg(s->modeLabel()->text(), s->nameLabel()->text(), value(QStringLiteral("SlotLeds")))
                  .arg(s->slotDisplay()->animations().size()));
        facts(QStringLiteral("waitingmode"), s->modeLabel(), QString());
    }
    if (!waitFor([] { return previewRowsShown(preview(true)) > 0; }, QStringLiteral("the live preview")))
        return false;
    // The live view as full as it gets while the plate passes.
    {
        ScanPreviewScreen *s = preview(true);
        QRect where(s->preview()->mapTo(window(), QPoint(0, 0)), s->preview()->size());
        QPixmap fullest;
        int most = 0;
        const bool passed = waitFor(
            [&] {
                ScanPreviewScreen *live = preview(true);
                const int rows = previewRowsShown(live);
                if (rows > most) {
                    most = rows;
                    QCoreApplication::sendPostedEvents();
                    fullest = window()->grab();
                }
                return !live || rows >= live->preview()->previewImage().height() * 3 / 4;
            },
            QStringLiteral("the plate"));
        if (!passed)
            return false;
        picture(QStringLiteral("live"), fullest);
        say(QStringLiteral("demo facts live rect %1,%2,%3,%4 rows %5")
                .arg(where.x())
                .arg(where.y())
                .arg(where.width())
                .arg(where.height())
                .arg(most));
    }
    if (!waitFor(
            [] {
                ScanPreviewScreen *s = preview(false);
                auto *end = s ? s->findChild<QAbstractButton *>(QStringLiteral("ButtonEnd")) : nullptr;
                return end && end->isVisible() && end->isEnabled();
            },
            QStringLiteral("Beenden after the plate")))
        return false;
    picture(QStringLiteral("plate-read"));
    if (!tap(QStringLiteral("Beenden")))
        return false;

    // The editor on the new image: gamma up by its slider, saved.
    if (!waitFor([] { return active("ImageEditorScreen"); }, QStringLiteral("the image editor")))
        return false;
    auto *editor = qobject_cast<ImageEditorScreen *>(activeScreen());
    if (!waitFor([editor] { return !editor->getWaitIndicator() || !editor->getWaitIndicator()->isVisible(); },
                 QStringLiteral("the image in the editor")))
        return false;
    picture(QStringLiteral("editor"));
    facts(QStringLiteral("editor"), editor->getImageView(), QString());
    if (!tap(QStringLiteral("MenuTools")) ||
        !waitFor([] { return find(QStringLiteral("ButtonRotate90CCW")) || find(QStringLiteral("ButtonGamma")); },
                 QStringLiteral("the tools panel")))
        return false;
    picture(QStringLiteral("editor-tools"));
    // Gamma lies further down the panel: the down arrow of its scroll bar.
    for (int page = 0; page < 4 && !find(QStringLiteral("ButtonGamma")); ++page)
        if (!tap(editor->getToolsBar()->scrollBar()->downButton(), QStringLiteral("the tools panel's down arrow")))
            return false;
    if (!tap(QStringLiteral("ButtonGamma")) ||
        !waitFor([editor] { return editor->getSlider()->isVisible(); }, QStringLiteral("the gamma slider")))
        return false;
    const double gammaBefore = editor->getXrayImageView().imageOperations.gamma;
    for (int i = 0; i < 2; ++i)
        if (!tap(editor->getSlider()->slider()->rightButton(), QStringLiteral("the slider's right arrow")))
            return false;
    if (!waitFor([editor] { return !editor->getOperationTimer()->isActive(); }, QStringLiteral("the gamma change")))
        return false;
    picture(QStringLiteral("editor-gamma"));
    facts(QStringLiteral("gamma"), editor->getImageView(),
          QStringLiteral("before %1 after %2").arg(gammaBefore).arg(editor->getXrayImageView().imageOperations.gamma));
    if (!tap(QStringLiteral("MenuCtrl")) ||
        !waitFor([] { return find(QStringLiteral("ButtonSave")) != nullptr; }, QStringLiteral("the control panel")) ||
        !tap(QStringLiteral("ButtonSave")) ||
        !waitFor([] { return active("ImageProcessorScreen"); }, QStringLiteral("the image browser")))
        return false;

    // The browser: Fertig ends the workflow; home disconnects.
    picture(QStringLiteral("browser"));
    if (!tap(QStringLiteral("Fertig")) || !waitFor([] { return homeIdle(); }, QStringLiteral("home, disconnected")))
        return false;
    picture(QStringLiteral("home-disconnected"));
    auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    facts(QStringLiteral("end"), nullptr,
          QStringLiteral("state %1 connected %2")
              .arg(value(QStringLiteral("SystemState")))
              .arg(command && command->isConnectedByMe()));
    return true;
}

DemoDriver &driver()
{
    static DemoDriver theDriver;
    return theDriver;
}

void installDemoDriver()
{
    driver();
    QObject::connect(ScreenManager::getInstance(), &ScreenManager::activeScreenChanged, qApp, [](BaseScreen *screen) {
        static bool started = false;
        if (started || !screen)
            return;
        if (screen->getScreenName() == QLatin1String("ScannerInitScreen")) {
            QTimer::singleShot(0, qApp, [] { driver().startUp(); });
            return;
        }
        if (screen->getScreenName() != QLatin1String("ScannerStartScreen"))
            return;
        started = true;
        QTimer::singleShot(0, qApp, [] {
            const bool done = QTest::qWaitFor([] { return DemoDriver::homeIdle(); }, StepTimeout) && driver().run();
            say(done ? QStringLiteral("demo done ok") : QStringLiteral("demo done with a fault"));
            if (!done) {
                BaseApplication::exitProgram(4);
                return;
            }
            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDemoDriver)
