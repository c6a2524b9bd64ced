/*
 * Drives the image screens through a scripted run against a running controller: choose a patient,
 * brighten an image, save it, delete it, then take the card away. The mirror connector comes up
 * first and the command connector over it; the first step is queued once both report success. A
 * step pairs an action with a condition on its outcome, so the next action can rely on the screen
 * reached. The image number noted on the processor screen links the later metadata and deletion
 * output. Results leave as log lines beginning with "walk" and, if a folder is set, as pictures.
 */
#include "cardwalk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "imagedataselector.h"
#include "imagepatientselectscreen.h"
#include "imageprocessorscreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screenwalk.h"
#include "scrolllist.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "imageeditorscreen.h"
#include "slider.h"

REGISTER_SCREEN(CardWalkScreen)

namespace {

QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

QString stackNames()
{
    QStringList names;
    for (BaseScreen *s : ScreenManager::getInstance()->screens())
        names.append(s->getScreenName());
    return names.join(QLatin1Char(','));
}

bool stacked(const char *name)
{
    // Compares whole names from the list, so a screen whose name merely contains the one asked for
    // does not count.
    return stackNames().split(QLatin1Char(',')).contains(QString::fromLatin1(name));
}

template <class T> T *active()
{
    return qobject_cast<T *>(activeScreen());
}

bool activeIs(const char *name)
{
    return activeScreen() && activeScreen()->getScreenName() == QLatin1String(name);
}

bool shown(HiddenIconMenuBar *panel, const char *id)
{
    // A null panel gives false, so a condition may ask before the panel exists.
    QAbstractButton *button = panel ? panel->button(QString::fromLatin1(id)) : nullptr;
    return button && button->isVisible();
}

QAbstractButton *shownButton(QWidget *screen, const QString &name)
{
    // Several children can share an object name; hidden and disabled ones are passed over, since a
    // user could not tap them.
    for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(name))
        if (b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

bool tap(const char *name)
{
    QAbstractButton *b = activeScreen() ? shownButton(activeScreen(), QString::fromLatin1(name)) : nullptr;
    // A missing button is only logged: the steps ignore the result and leave it to their condition
    // to show that nothing happened.
    if (b)
        b->click();
    else
        qDebug() << "walk: no button" << name << "on" << stackNames();
    return b != nullptr;
}

} // namespace

CardWalkScreen::CardWalkScreen(QWidget *parent) : MenuWalkScreen(parent)
{
    m_stepTries = 3000;
}

void CardWalkScreen::screenInit(const QVariantMap &params)
{
    // Not MenuWalkScreen's: it would register a settings connector of its
    // own beside the folder's.
    BaseInitScreen::screenInit(params);
    // Queued, so that screenInit has returned before a connector can report and finalInit is
    // called.
    QTimer::singleShot(0, this, &CardWalkScreen::connectController);
}

// Needs an active screen. With check false the picture is still taken and saved, but the texts are
// not examined and the log line gives 0.
void CardWalkScreen::look(const char *step, bool check)
{
    // Pending layout and paint work is done first, or the picture could show the state before the
    // last action.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    BaseScreen *screen = activeScreen();
    QWidget *main = ScreenManager::getInstance()->mainWidget();
    const QImage picture = main->grab().toImage();
    const QString folder = setting("test/grabs");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/card_%1.png").arg(QString::fromLatin1(step)), "PNG");
    // The grab covers the whole main window; the text check gets just the active screen's
    // rectangle, cut out at its position in that window.
    const QImage own = picture.copy(QRect(screen->mapTo(main, QPoint(0, 0)), screen->size()));
    const int texts = check ? checkScreenTexts(step, screen, own) : 0;
    qDebug().noquote() << "walk screen" << step << screen->metaObject()->className() << "texts" << texts;
}

void CardWalkScreen::connectController()
{
    auto *mirror = new DcpConnector;
    mirror->connectionString = setting("test/controller");
    mirror->setOpenRetry(100, 100);
    AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), mirror);
    auto *command = new DcpVroCommand;
    command->connectionString = QStringLiteral("GlobalDcp");
    // The sanitised controller answers slowly on a busy machine.
    command->setReceiveTimeout(30000);
    // A failure of the mirror ends the initialisation here: the command connector is not started
    // and no step runs.
    connect(mirror, &AbstractConnector::initDone, this, [this, mirror, command](bool ok) {
        qDebug() << "walk GlobalDcp ready" << ok;
        if (!ok) {
            finalInit(false);
            return;
        }
        mirror->registerProperty(QStringLiteral("StoragePath"), Poll100ms);
        // The command connector finds the mirror by the name "GlobalDcp", so it is started only
        // after the mirror is registered and ready.
        AbstractConnector::appendConnector(QStringLiteral("Command"), command);
        connect(command, &AbstractConnector::initDone, this, [this](bool commandOk) {
            qDebug() << "walk Command ready" << commandOk;
            finalInit(commandOk);
            // Queued behind finalInit. It also lets connectController fill m_steps first, should
            // both connectors report while still inside start().
            if (commandOk)
                QTimer::singleShot(0, this, [this] { runStep(0); });
        });
        command->start();
    });
    mirror->start();

    // Looked up anew at each call, because screens open and close during the walk; null while a
    // screen of another class is active.
    auto processor = [] { return active<ImageProcessorScreen>(); };
    auto editor = [] { return active<ImageEditorScreen>(); };
    m_steps = {
        {"card", [] {}, [] { return !setting("StoragePath").isEmpty(); }},
        {"workflow", [this] { openScreen(QStringLiteral("ScannerWorkflowImagePatient")); },
         [] { return active<ImagePatientSelectScreen>() != nullptr; }},
        {"patients",
         [this] {
             look("patients");
             auto *screen = active<ImagePatientSelectScreen>();
             const QStringList rows = screen->getTextList();
             qDebug().noquote() << "walk patients" << rows.join(QLatin1Char('|'));
             // The row's place in the text list serves as its index in the scroll list. The text
             // must match the setting exactly.
             const int row = int(rows.indexOf(setting("test/patient")));
             if (QAbstractButton *b = screen->findChild<ScrollList *>()->item(row))
                 b->click();
         },
         [processor] { return processor() != nullptr; }},
        {"processor",
         [this, processor] {
             look("processor");
             // Noted before the editor opens; the saved and deleted steps refer to the image by
             // this number.
             m_image = processor()->strip()->getCurrentImageData().getUuid();
             qDebug() << "walk processor images" << processor()->images().size() << "image" << m_image;
             tap("ButtonProcessing");
         },
         [editor] { return editor() != nullptr; }},
        // The editor's tools panel, its brightness, one step up.
        {"editor",
         [this, editor] {
             look("editor", false);
             editor()->clickButton(QStringLiteral("MenuTools"), 20);
         },
         [editor] { return shown(editor()->getToolsBar(), "ButtonBrightness"); }},
        {"tools", [editor] { editor()->clickButton(QStringLiteral("ButtonBrightness"), 20); },
         [editor] { return editor()->getSlider()->isVisible(); }},
        {"brightness",
         [this, editor] {
             look("brightness", false);
             // The click ends later than this call, so the condition first waits for the timer to
             // run. Waiting at once for a stopped timer could succeed before the change had begun.
             BaseScreen::animateClick(editor()->getSlider()->slider()->rightButton(), 20);
         },
         [editor] { return editor()->getOperationTimer()->isActive(); }},
        // The change takes effect a second after the tap.
        {"second", [] {}, [editor] { return !editor()->getOperationTimer()->isActive(); }},
        {"controls",
         [editor] {
             qDebug() << "walk brightness" << editor()->getXrayImageView().imageOperations.brightness;
             editor()->clickButton(QStringLiteral("MenuCtrl"), 20);
         },
         [editor] { return shown(editor()->getCtrlBar(), "ButtonSave"); }},
        {"save", [editor] { editor()->clickButton(QStringLiteral("ButtonSave"), 20); },
         [processor] { return processor() != nullptr; }},
        {"saved",
         [this] {
             QByteArray meta;
             // Read before the tap on delete below, while the image still exists.
             const int rc = Scanner()->getRawImageMetaData(static_cast<unsigned long>(m_image), meta);
             // The JSON parser rejects zero bytes after the document: 7 bytes of {"a":1} followed
             // by two zeros are cut from 9 to 7.
             while (meta.endsWith('\0'))
                 meta.chop(1);
             // The presentation states: their types, and the brightness of
             // the user's.
             QStringList types;
             // Stays -1 when there is no state of type USER or its brightness is not a number;
             // with several such states the last one counts.
             double brightness = -1;
             const QJsonArray states =
                 QJsonDocument::fromJson(meta).object().value(QStringLiteral("PresentationStates")).toArray();
             for (const QJsonValue &state : states) {
                 const QString type = state.toObject().value(QStringLiteral("PresentationStateType")).toString();
                 types.append(type);
                 if (type == QLatin1String("USER"))
                     brightness = state.toObject().value(QStringLiteral("Brightness")).toDouble(-1);
             }
             qDebug().noquote() << "walk meta rc" << rc << "states" << types.join(QLatin1Char(',')) << "brightness"
                                << brightness;
             tap("ButtonDelete");
         },
         [] { return activeIs("MessageScreen"); }},
        {"question",
         [this] {
             look("question");
             tap("ButtonYes");
         },
         [processor] {
             // A dose question: no dose.
             if (activeIs("MessageScreen") &&
                 activeScreen()->getParameters().value(QStringLiteral("action")).toString() ==
                     QLatin1String("QuestionXray"))
                 tap("ButtonNo");
             // False while a message is still in front, also right after the tap on No if the
             // processor screen has not come back yet.
             return processor() != nullptr;
         }},
        {"deleted",
         [this, processor] {
             QList<unsigned long> ids;
             Scanner()->getImageList(ids);
             QStringList card;
             for (unsigned long id : std::as_const(ids))
                 card.append(QString::number(id));
             qDebug().noquote() << "walk deleted" << m_image << "card" << card.join(QLatin1Char(',')) << "processor"
                                << processor()->images().size();
             const QString monitor = setting("test/controller_root") + QStringLiteral("/sys/block/mmcblk1");
             // The folder is removed while the log line is being built, so this line is the step's
             // action and not mere output. With the root "/tmp/r" it deletes
             // "/tmp/r/sys/block/mmcblk1".
             qDebug() << "walk pull card" << QDir(monitor).removeRecursively();
         },
         [] {
             // The message alone would not prove that the image screens were closed, so both must
             // also be gone from the stack.
             return activeIs("MessageScreen") && !stacked("ImageProcessorScreen") &&
                    !stacked("ImagePatientSelectScreen");
         }},
        {"nocard",
         [this] {
             look("nocard");
             qDebug().noquote() << "walk nocard"
                                << activeScreen()->getParameters().value(QStringLiteral("text")).toString() << "stack"
                                << stackNames();
             tap("ButtonOk");
         },
         [this] { return activeScreen() == this; }},
        {"back",
         [] {
             qDebug().noquote() << "walk back" << stackNames();
             qDebug() << "walk done";
             // The walk's own screen is the active one here, so the final lines are logged before
             // the closing. The condition below stays false, so this step never counts as done.
             ScreenManager::getInstance()->closeScreensToScreen(activeScreen(), nullptr, QVariantMap());
         },
         [] { return false; }},
    };
}
