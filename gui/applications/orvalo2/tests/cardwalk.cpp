#include "cardwalk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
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

// The walk's image editor: a brightness change, saved when the walk says.
class EditorStandIn : public BaseScreen
{
public:
    explicit EditorStandIn(QWidget *parent) : BaseScreen(parent) {}
    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        const QString image = params.value(QStringLiteral("image")).toString();
        QByteArray meta = params.value(QStringLiteral("meta")).toByteArray();
        while (meta.endsWith('\0'))
            meta.chop(1);
        QJsonObject object = QJsonDocument::fromJson(meta).object();
        qDebug().noquote() << "walk editor stand-in image" << QFileInfo::exists(image) << "meta members"
                           << object.size();
        object.insert(QStringLiteral("USER"), QJsonObject{{QStringLiteral("Brightness"), 25}});
        changed = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    void save() { closeScreen({{QStringLiteral("changedmeta"), changed}}); }

private:
    QByteArray changed;
};

class EditorStandInFactory : public IScreenFactory
{
public:
    BaseScreen *createScreen(QWidget *parent) override { return new EditorStandIn(parent); }
};
EditorStandInFactory editorStandIn;

QAbstractButton *shownButton(QWidget *screen, const QString &name)
{
    for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(name))
        if (b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

bool tap(const char *name)
{
    QAbstractButton *b = activeScreen() ? shownButton(activeScreen(), QString::fromLatin1(name)) : nullptr;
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
    QTimer::singleShot(0, this, &CardWalkScreen::connectController);
}

void CardWalkScreen::look(const char *step)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    BaseScreen *screen = activeScreen();
    QWidget *main = ScreenManager::getInstance()->mainWidget();
    const QImage picture = main->grab().toImage();
    const QString folder = setting("test/grabs");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/card_%1.png").arg(QString::fromLatin1(step)), "PNG");
    const QImage own = picture.copy(QRect(screen->mapTo(main, QPoint(0, 0)), screen->size()));
    const int texts = checkScreenTexts(step, screen, own);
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
    connect(mirror, &AbstractConnector::initDone, this, [this, mirror, command](bool ok) {
        qDebug() << "walk GlobalDcp ready" << ok;
        if (!ok) {
            finalInit(false);
            return;
        }
        mirror->registerProperty(QStringLiteral("StoragePath"), Poll100ms);
        AbstractConnector::appendConnector(QStringLiteral("Command"), command);
        connect(command, &AbstractConnector::initDone, this, [this](bool commandOk) {
            qDebug() << "walk Command ready" << commandOk;
            finalInit(commandOk);
            if (commandOk)
                QTimer::singleShot(0, this, [this] { runStep(0); });
        });
        command->start();
    });
    mirror->start();

    auto processor = [] { return active<ImageProcessorScreen>(); };
    auto editorOpen = [] { return activeIs("ImageEditorScreen"); };
    m_steps = {
        {"card",
         [] {
             if (!ScreenManager::getInstance()->isRegistered(QStringLiteral("ImageEditorScreen"))) {
                 qDebug() << "walk editor: the walk's stand-in";
                 ScreenManager::getInstance()->registerScreen(QStringLiteral("ImageEditorScreen"), &editorStandIn);
             }
         },
         [] { return !setting("StoragePath").isEmpty(); }},
        {"workflow", [this] { openScreen(QStringLiteral("ScannerWorkflowImagePatient")); },
         [] { return active<ImagePatientSelectScreen>() != nullptr; }},
        {"patients",
         [this] {
             look("patients");
             auto *screen = active<ImagePatientSelectScreen>();
             const QStringList rows = screen->getTextList();
             qDebug().noquote() << "walk patients" << rows.join(QLatin1Char('|'));
             const int row = int(rows.indexOf(setting("test/patient")));
             if (QAbstractButton *b = screen->findChild<ScrollList *>()->item(row))
                 b->click();
         },
         [processor] { return processor() != nullptr; }},
        {"processor",
         [this, processor] {
             look("processor");
             m_image = processor()->strip()->getCurrentImageData().getUuid();
             qDebug() << "walk processor images" << processor()->images().size() << "image" << m_image;
             tap("ButtonProcessing");
         },
         editorOpen},
        {"editor",
         [this] {
             look("editor");
             // The real editor: its brightness tool, the slider moved, Save
             // (the panels' buttons as their slots).
             BaseScreen *editor = activeScreen();
             if (auto *standIn = dynamic_cast<EditorStandIn *>(editor)) {
                 standIn->save();
                 return;
             }
             QMetaObject::invokeMethod(editor, "on_ButtonBrightness_clicked");
             QCoreApplication::processEvents();
             Slider *slider = editor->findChild<Slider *>();
             qDebug() << "walk editor slider" << (slider != nullptr);
             if (slider)
                 slider->setSliderValue(slider->value() + 25);
             QMetaObject::invokeMethod(editor, "on_ButtonSave_clicked");
         },
         [processor] { return processor() != nullptr; }},
        {"saved",
         [this] {
             QByteArray meta;
             const int rc = Scanner()->getRawImageMetaData(static_cast<unsigned long>(m_image), meta);
             while (meta.endsWith('\0'))
                 meta.chop(1);
             const QJsonValue user = QJsonDocument::fromJson(meta).object().value(QStringLiteral("USER"));
             qDebug().noquote() << "walk meta rc" << rc << "USER"
                                << QString::fromUtf8(QJsonDocument(user.toObject()).toJson(QJsonDocument::Compact));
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
             if (activeIs("MessageScreen")
                 && activeScreen()->getParameters().value(QStringLiteral("action")).toString() == QLatin1String("QuestionXray"))
                 tap("ButtonNo");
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
             qDebug() << "walk pull card" << QDir(monitor).removeRecursively();
         },
         [] {
             return activeIs("MessageScreen") && !stacked("ImageProcessorScreen") && !stacked("ImagePatientSelectScreen");
         }},
        {"nocard",
         [this] {
             look("nocard");
             qDebug().noquote() << "walk nocard" << activeScreen()->getParameters().value(QStringLiteral("text")).toString()
                                << "stack" << stackNames();
             tap("ButtonOk");
         },
         [this] { return activeScreen() == this; }},
        {"back",
         [] {
             qDebug().noquote() << "walk back" << stackNames();
             qDebug() << "walk done";
             ScreenManager::getInstance()->closeScreensToScreen(activeScreen(), nullptr, QVariantMap());
         },
         [] { return false; }},
    };
}
