#include "quickscanwalk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QTest>

#include "alarmmanager.h"
#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "imagedata.h"
#include "iniondisk.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scannermodeselectionscreen.h"
#include "scannerproblemsolvescreen.h"
#include "scanpreview.h"
#include "scanpreviewscreen.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "slotinformation.h"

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

bool stateIs(const char *state)
{
    return value("SystemState") == QLatin1String(state);
}

void savePhase(const char *phase)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file = value("test/grabs") + QStringLiteral("/quick_%1.png").arg(QLatin1String(phase));
    qDebug().noquote() << "walk picture" << phase
                       << ScreenManager::getInstance()->mainWidget()->grab().save(file, "PNG");
}

void click(const char *id)
{
    if (auto *b = activeScreen()->findChild<QAbstractButton *>(QLatin1String(id)))
        b->click();
    else
        qDebug() << "walk: no button" << id;
}

ScanPreviewScreen *preview(bool scanning)
{
    auto *s = qobject_cast<ScanPreviewScreen *>(activeScreen());
    return s && s->getParameters().value(QStringLiteral("scanning")).toBool() == scanning ? s : nullptr;
}

// Rows of the live preview that differ from its black background.
int litRows(ScanPreviewScreen *s)
{
    if (!s || !s->preview())
        return 0;
    const QImage &image = s->preview()->previewImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] > 8) {
                ++rows;
                break;
            }
    }
    return rows;
}

QString barButtons(BaseScreen *s)
{
    QStringList ids;
    for (QAbstractButton *b : s->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->objectName().startsWith(QLatin1String("Button")) && b->objectName() != QLatin1String("ButtonHelp")
            && b->objectName() != QLatin1String("ButtonMessages"))
            ids.append(b->objectName() + QLatin1Char('=') + b->text() + (b->isEnabled() ? QString() : QStringLiteral("(off)")));
    return ids.join(QLatin1Char('|'));
}

// The image browser's stand-in: records its parameters; "ButtonBack"
// closes it.
class BrowserStandIn : public BaseScreen
{
public:
    explicit BrowserStandIn(QWidget *parent) : BaseScreen(parent) {}
    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        const QList<ImageData> images = params.value(QStringLiteral("imagelist")).value<QList<ImageData>>();
        QStringList ids;
        for (const ImageData &d : images)
            ids.append(QString::number(d.getUuid()));
        qDebug().noquote() << "walk browser images" << images.size() << "mode" << params.value(QStringLiteral("mode")).toString()
                           << "ids" << ids.join(QLatin1Char(','));
    }
};

class BrowserFactory : public IScreenFactory
{
public:
    BaseScreen *createScreen(QWidget *parent) override { return new BrowserStandIn(parent); }
} g_browserFactory;

void useBrowserStandIn()
{
    ScreenManager *manager = ScreenManager::getInstance();
    const bool conflict = manager->isRegistered(QStringLiteral("ImageProcessorScreen"));
    const bool alarmBefore = AlarmManager::getInstance()->exists(InternalGuiError, 0);
    manager->registerScreen(QStringLiteral("ImageProcessorScreen"), &g_browserFactory);
    if (conflict && !alarmBefore)
        AlarmManager::getInstance()->erase(InternalGuiError, 0);
}

} // namespace

QuickScanWalkScreen::QuickScanWalkScreen(QWidget *parent) : MenuWalkScreen(parent) {}

void QuickScanWalkScreen::connectController()
{
    auto *mirror = new DcpConnector;
    mirror->connectionString = value("test/firmware_url");
    mirror->setOpenRetry(400, 100);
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
    AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), mirror);
    mirror->start();
}

void QuickScanWalkScreen::walk()
{
    useBrowserStandIn();
    const QString workflow = value("test/workflow");
    const bool problem = !value("test/problem").isEmpty();
    const quint32 mode = ScannerModeManager::modeNumber(value("test/mode"));

    std::vector<Step> steps = {
        {"controller", [this] { connectController(); }, [this] { return m_controllerReady; }, Long},
        {"idle",
         [] {
             AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp"));
             dcp->registerProperty(QStringLiteral("SystemState"), Poll100ms);
             dcp->registerProperty(QStringLiteral("SlotLeds"), Poll100ms);
             dcp->registerProperty(QStringLiteral("Erasor"), Poll1s);
             dcp->registerProperty(QStringLiteral("StoragePath"), Poll1s);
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
             const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getModes(
                 quint8(choice->getParameters().value(QStringLiteral("modeCategory")).toUInt()),
                 choice->getParameters().value(QStringLiteral("modeFlags")).toUInt());
             for (int i = 0; i < modes.size(); ++i) {
                 rows.append(QStringLiteral("0x%1=%2").arg(modes[i]->uuid, 0, 16).arg(choice->scrollList()->item(i)->text()));
                 if (modes[i]->uuid == mode)
                     index = i;
             }
             qDebug().noquote() << "walk modes" << rows.join(QLatin1Char('|'));
             savePhase("modes");
             if (QAbstractButton *row = choice->scrollList()->item(index))
                 row->click();
             click("ButtonForward");
         },
         [] { return preview(false) != nullptr; }, Long},
        {"waiting",
         [] {
             ScanPreviewScreen *s = preview(false);
             qDebug().noquote() << "walk waiting modus" << s->modeLabel()->text() << "leds" << value("SlotLeds") << "slots"
                                << s->slotDisplay()->leds().size() << "animations" << s->slotDisplay()->animations().size()
                                << "single" << s->getParameters().value(QStringLiteral("singleAnimationWidget")).toBool()
                                << "bar" << barButtons(s);
             savePhase("wait");
         },
         [] { return litRows(preview(true)) > 0; }, Long},
    };
    if (problem) {
        steps.push_back({"live",
                         [] {
                             ScanPreviewScreen *s = preview(true);
                             qDebug().noquote() << "walk live rows" << litRows(s) << "bar" << barButtons(s);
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
                             ScreenManager::getInstance()->closeScreensToScreen(this);
                             Scanner()->Disconnect();
                         },
                         [this] { return activeScreen() == this; }});
    } else {
        steps.push_back({"live",
                         [] {
                             ScanPreviewScreen *s = preview(true);
                             qDebug().noquote() << "walk live rows" << litRows(s) << "bar" << barButtons(s);
                             savePhase("live");
                         },
                         [] {
                             ScanPreviewScreen *s = preview(false);
                             QAbstractButton *end = s ? s->findChild<QAbstractButton *>(QStringLiteral("ButtonEnd")) : nullptr;
                             return end && end->isEnabled();
                         },
                         Long});
        steps.push_back({"plate read",
                         [] {
                             qDebug().noquote() << "walk after plate bar" << barButtons(activeScreen());
                             savePhase("after");
                             click("ButtonEnd");
                         },
                         [] { return activeScreen()->getScreenName() == QLatin1String("ImageProcessorScreen"); }, Long});
        steps.push_back({"browser",
                         [] {
                             savePhase("browser");
                             activeScreen()->closeScreen({{QStringLiteral("button"), QStringLiteral("ButtonBack")}});
                         },
                         [this] { return activeScreen() == this; }});
        steps.push_back({"disconnect", [] { Scanner()->Disconnect(); }, [] { return stateIs("1"); }, Long});
        steps.push_back({"connect again",
                         [] {
                             qDebug() << "walk disconnected";
                             qDebug() << "walk connect" << Scanner()->Connect(QStringLiteral("StandAlone"), QString());
                         },
                         [] { return stateIs("2"); }, Long});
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
                             return stateIs("1")
                                    && iniValueOnDisk(QStringLiteral("prop_user.ini"),
                                                      QStringLiteral("Job/AcquisitionModeIDQuickLast"))
                                           != QLatin1String("<none>");
                         },
                         Long});
    }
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
