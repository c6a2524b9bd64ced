#include "testscreens.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include "alarmelement.h"
#include "alarmmanager.h"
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
