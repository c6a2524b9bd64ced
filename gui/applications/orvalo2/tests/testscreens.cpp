#include "testscreens.h"

#include <functional>

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include "alarmelement.h"
#include "alarmmanager.h"
#include "datainputfield.h"
#include "fileconnector.h"
#include "icontextbutton.h"
#include "operatingtimeconfigscreen.h"
#include "operatingtimeowerviewer.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(TestInitScreen)
REGISTER_SCREEN(TestAlarmScreen)
REGISTER_SCREEN(ActiveMessageScreen)

namespace {

QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

BaseScreen *activeScreen()
{
    return ScreenManager::getInstance()->getActiveScreen();
}

// Calls `then` once the active screen is no longer `before` (polled every
// 20 ms; gives up after 5 s with a log line).
void whenActiveChanges(QObject *context, const BaseScreen *before, std::function<void()> then, int tries = 250)
{
    if (activeScreen() != before) {
        then();
        return;
    }
    if (tries == 0) {
        qDebug() << "walk: the active screen did not change";
        QCoreApplication::exit(4);
        return;
    }
    QTimer::singleShot(20, context, [context, before, then, tries] { whenActiveChanges(context, before, then, tries - 1); });
}

// Calls `then` once the condition holds (polled every 20 ms; gives up after
// 5 s with a log line).
void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> then, int tries = 250)
{
    if (condition()) {
        then();
        return;
    }
    if (tries == 0) {
        qDebug() << "walk: the condition did not come true";
        QCoreApplication::exit(4);
        return;
    }
    QTimer::singleShot(20, context, [context, condition, then, tries] { whenTrue(context, condition, then, tries - 1); });
}

void logWeek(const char *step)
{
    auto *viewer = qobject_cast<OperatingTimeOwerViewer *>(ScreenManager::getInstance()->getActiveScreen());
    if (!viewer) {
        qDebug() << "week" << step << "no overview";
        return;
    }
    for (int day = 1; day <= 7; ++day) {
        const OperatingTime *record = viewer->record(day);
        QStringList intervals;
        for (qsizetype i = 0; record && i < record->onTimes.size() && i < record->offTimes.size(); ++i)
            intervals << record->onTimes.at(i).toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
                             + record->offTimes.at(i).toString(QStringLiteral("HH:mm"));
        qDebug().noquote() << "week" << step << "day" << day << intervals.join(QLatin1Char(' '));
    }
}

void logActive(const char *step)
{
    BaseScreen *screen = activeScreen();
    qDebug().noquote() << "walk" << step << "class" << screen->metaObject()->className() << "name"
                       << screen->getScreenName() << "labels" << screen->getAllLabelTexts(5).join(QLatin1Char('|'))
                       << "buttons" << screen->getAllButtonTexts(9).join(QLatin1Char('|'));
}

} // namespace

TestInitScreen::TestInitScreen(QWidget *parent) : BaseInitScreen(parent) {}

void TestInitScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    QTimer::singleShot(0, this, &TestInitScreen::start);
}

void TestInitScreen::start()
{
    const QString result = setting("test/result");
    qDebug() << "TestInitScreen result" << result << "home" << isMarker(QStringLiteral("home"));
    if (result == QLatin1String("fail")) {
        emit initDone(false);
        return;
    }
    if (result == QLatin1String("help")) {
        emit initDone(true);
        walkHelpMenu();
        return;
    }
    if (result == QLatin1String("optimes")) {
        emit initDone(true);
        walkOperatingTimes();
        return;
    }
    if (result == QLatin1String("fatal"))
        qFatal("TestInitScreen: fatal at 100%% %s", "(the end)");
    qWarning().noquote() << "TestInitScreen warning 50% %s %d";
    qCritical().noquote() << "TestInitScreen critical %n";
    emit initDone(true);
    qDebug() << "TestInitScreen user level after start" << setting("gui/user_level");
    const QString level = setting("test/userlevel");
    if (!level.isEmpty()) {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(QStringLiteral("gui/user_level")), level);
    }
}

void TestInitScreen::walkHelpMenu()
{
    BaseScreen *menu = openScreen(QStringLiteral("HelpMenu"));
    logActive("menu");
    menu->clickButton(QStringLiteral("TXT_ROW_HELP"), 50);
    whenActiveChanges(this, menu, [this, menu] {
        logActive("help");
        BaseScreen *help = activeScreen();
        help->clickButton(QStringLiteral("ButtonOk"), 50);
        whenActiveChanges(this, help, [this, menu] {
            logActive("back");
            menu->clickButton(QStringLiteral("TXT_ROW_NOWHERE"), 50);
            whenActiveChanges(this, menu, [] {
                logActive("unknown");
                ScreenManager::getInstance()->closeScreensToScreen(nullptr);
            });
        });
    });
}

void TestInitScreen::walkOperatingTimes()
{
    const QString name = QStringLiteral("PropConnector");
    auto *connector = new FileConnector(nullptr, true);
    connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    AbstractConnector::appendConnector(name, connector);
    // Stopping the connector at the end lets it write what is still queued.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [connector, name] {
        AbstractConnector::removeConnector(name);
        delete connector;
    });
    connect(connector, &AbstractConnector::initDone, this, [this](bool ok) {
        qDebug() << "walk: PropConnector ready" << ok;
        BaseScreen *viewer = openScreen(QStringLiteral("OperatingTimeOwerViewer"));
        logActive("overview");
        logWeek("before");
        viewer->clickButton(QStringLiteral("Bearbeiten"), 50);
        whenActiveChanges(this, viewer, [this, viewer] {
            logActive("list");
            BaseScreen *list = activeScreen();
            list->clickButton(QStringLiteral("Neu"), 50);
            whenActiveChanges(this, list, [this, list] {
                logActive("new");
                auto *config = qobject_cast<OperatingTimeConfigScreen *>(activeScreen());
                if (!config) {
                    QCoreApplication::exit(5);
                    return;
                }
                config->clickButton(QStringLiteral("ButtonMo"), 50);
                config->clickButton(QStringLiteral("ButtonFr"), 50);
                whenTrue(this, [config] { return config->daysText() == QLatin1String("1:5"); }, [this, list, config] {
                    // From 01:00 (one step up on the hour's ones) to 20:00
                    // (two steps up on the hour's tens).
                    config->onTimeField()->spinBoxes().at(1)->upButton()->click();
                    for (int i = 0; i < 2; ++i)
                        config->offTimeField()->spinBoxes().at(0)->upButton()->click();
                    logActive("edited");
                    config->clickButton(QStringLiteral("OK"), 50);
                    whenActiveChanges(this, config, [this, list] {
                        logActive("list again");
                        list->clickButton(QStringLiteral("Abbrechen"), 50);
                        whenActiveChanges(this, list, [] {
                            logActive("back");
                            logWeek("after");
                            ScreenManager::getInstance()->closeScreensToScreen(nullptr);
                        });
                    });
                });
            });
        });
    });
    connector->start();
}

void TestInitScreen::changeUserLevel(int level)
{
    qDebug() << "TestInitScreen user level" << level;
    if (QString::number(level) == setting("test/userlevel"))
        QTimer::singleShot(0, this, [this] { closeScreen(); });
}

TestAlarmScreen::TestAlarmScreen(QWidget *parent) : BaseScreen(parent) {}

void TestAlarmScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    static int opened = 0;
    ++opened;
    IAlarmElement *worst = AlarmManager::getInstance()->getWorst();
    qDebug().noquote() << "TestAlarmScreen" << getScreenName() << "opened" << opened << "worst alarm:"
                       << (worst ? worst->getMsg() : "none");
    if (opened == 1)
        QTimer::singleShot(0, this, [] { ScreenManager::getInstance()->closeTopMostScreen(); });
    else
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(3); });
}
