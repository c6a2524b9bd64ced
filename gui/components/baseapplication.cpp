/*
 * Brings the user interface up as a chain of signals and slots, each step started by the result of
 * the one before. The constructor emits its own initDone and so runs do_setup() before it returns;
 * the settings connector's initDone then leads to do_setup_done() and init(), and the start
 * screen's initDone to do_init_done(). init() takes its settings from the property database, so it
 * has to wait until the settings connector has reported. After a good start propertyChanged()
 * carries later changes of user level and locale to the managers. The destructor takes down the
 * main widget first and the settings connector last.
 */
#include "baseapplication.h"

#include <algorithm>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include "autoconnectablebarbuttontemplate.h"
#include "baseinitscreen.h"
#include "fileconnector.h"
#include "genericvalueinfomanager.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menumanager.h"
#include "messagescreen.h"
#include "networkconnector.h"
#include "propdbalarmobserver.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "testexecuter.h"

// do_init_done() stores this text in "Device/VersionGui" once the start screen has reported
// success. It is converted with fromLatin1(), so it must stay within Latin-1.
const char *const BaseApplication::Version = "1.2.1.2053 from Orvalo2_R1.2.1";

namespace {

// Both prefixes include the equals sign, so cutting off their length leaves the bare value:
// "-appini=panel" gives "panel". startTest() uses the same prefixes to take these arguments out
// again.
const QString AppIniPrefix = QStringLiteral("-appini=");
const QString UnitTestPrefix = QStringLiteral("-unittest=");
// With the key missing, this sentence itself is passed on as the name of the start screen, so the
// hint appears in the log line that init() writes about that screen.
const QString UsageStartScreen = QStringLiteral("config/startscreen is missing: name the start screen in app.ini");

// The record of the key; `missing` when the database has none.
GenericValueRecord setting(const char *key, bool *missing = nullptr)
{
    // A record with a negative id stands for a key the database does not have. A key that is
    // present with an empty value counts as found.
    const GenericValueRecord record = PropertyDatabase::getInstance()->find(QString::fromLatin1(key));
    if (missing)
        *missing = record.id < 0;
    return record;
}

// The value of the key, else the default with the critical message.
QString settingOrDefault(const char *key, const QString &def)
{
    // Only a missing key brings the default. An entry that is present but empty returns the empty
    // text, without a message.
    bool missing = false;
    const GenericValueRecord record = setting(key, &missing);
    if (!missing)
        return record.value;
    qCritical("BaseApplication::init(): Key %s is missing in application configuration, using default.", key);
    return def;
}

} // namespace

BaseApplication::BaseApplication(QObject *parent) : QObject(parent)
{
    // When an option is given twice, the last one wins. "-appini=" with nothing behind it leaves
    // the path empty and ends at the current folder, like a missing option.
    const QStringList args = QCoreApplication::arguments();
    for (const QString &arg : args) {
        if (arg.startsWith(AppIniPrefix))
            m_appPath = arg.mid(AppIniPrefix.size());
        else if (arg.startsWith(UnitTestPrefix))
            m_unitTests = arg.mid(UnitTestPrefix.size());
    }
    if (m_appPath.isEmpty())
        m_appPath = QStringLiteral(".");
    // From here on relative file names, such as app.ini, the .cfg files and the style sheet, are
    // looked up in the application folder. This must come before the first of them is opened.
    QDir::setCurrent(m_appPath);
    qDebug() << "setting search path for 'guipath:'= " << QDir::currentPath();
    QDir::addSearchPath(QStringLiteral("guipath"), QDir::currentPath());

    {
        // These two names are read directly because the property database gets the settings only
        // after the connector has started, which is later than both init() calls.
        QSettings appIni(QStringLiteral("app.ini"), QSettings::IniFormat);
        GenericValueInfoManager::getInstance()->init(
            appIni.value(QStringLiteral("config/propinfo"), QStringLiteral("propinfo.cfg")).toString());
        AutoConnectableBarButtonTemplate::getInstance()->init(
            appIni.value(QStringLiteral("config/buttontemplate"), QStringLiteral("buttontemplate.cfg")).toString());
    }
    qDebug() << "loading app.ini: " << m_appPath;

    // The connector has no parent and belongs to this object, which deletes it in the destructor.
    // Its files and its writeable flag are set here, ahead of the start() call in do_setup(),
    // which finds it again by its registry name.
    auto *connector = new FileConnector(nullptr, false);
    connector->connectionString = QStringLiteral("app.ini,app_user.ini");
    connector->setWriteable(true);
    AbstractConnector::appendConnector(QStringLiteral("ApplicationConnector"), connector);
    m_appConnector = connector;

    m_pMainWidget = new QWidget(nullptr, Qt::WindowFlags());
    m_pMainWidget->setWindowState(Qt::WindowFullScreen);
    m_pMainWidget->show();

    PropDbAlarmObserver::create();
    GuiAlarmObserver::getInstance();

    // The connection is direct, so the emit below runs do_setup() inside the constructor. A
    // receiver that connects to this object after construction does not see this initDone, nor an
    // initFailure from do_setup().
    connect(this, &BaseApplication::initDone, this, &BaseApplication::do_setup);
    emit initDone();
}

BaseApplication::~BaseApplication()
{
    // Deletes the widget's children with it while the connectors still exist.
    delete m_pMainWidget;
    // An entry leaves the registry only while it still points to this object's connector; one that
    // has since been registered under the same name stays. The registry does not own its
    // connectors, so each is removed there before it is deleted, or the name would lead to a freed
    // object.
    for (auto it = m_connectors.cbegin(); it != m_connectors.cend(); ++it) {
        if (AbstractConnector::instance(it.key()) == it.value())
            AbstractConnector::removeConnector(it.key());
        delete it.value();
    }
    // Stopping the connector lets its thread write the changes still queued
    // for it (the last user level, the version) before the program ends.
    if (AbstractConnector::instance(QStringLiteral("ApplicationConnector")) == m_appConnector)
        AbstractConnector::removeConnector(QStringLiteral("ApplicationConnector"));
    delete m_appConnector;
}

void BaseApplication::do_setup()
{
    qDebug() << "setup data structure ...";
    AbstractConnector *connector = AbstractConnector::instance(QStringLiteral("ApplicationConnector"));
    // Makes the step a single one: all connections of this signal are dropped, so a later initDone
    // cannot start the connector a second time.
    disconnect(this, &BaseApplication::initDone, nullptr, nullptr);
    if (connector) {
        // The connector emits from its own thread, so the call is queued and do_setup_done() runs
        // in the event loop, after the constructor has finished. Connecting before start()
        // matters, as the first tick may come at once.
        connect(connector, &AbstractConnector::initDone, this, &BaseApplication::do_setup_done);
        connector->start();
    } else {
        emit initFailure();
    }
}

void BaseApplication::do_setup_done(bool succeeded)
{
    if (succeeded) {
        do_init();
        return;
    }
    qCritical() << "BaseApplication::do_setup() failed!";
    qCritical() << "trying init to get the most out of it...";
    // Calls init() directly, so a subclass's do_init() is passed over on this path. It has to
    // precede do_error(), because init() hands the main widget to the screen manager that shall
    // show the alarm screen.
    init();
    AlarmManager::getInstance()->insert(ApplicationStartFailed, 0);
    do_error();
}

void BaseApplication::do_init()
{
    qDebug() << "initializing ...";
    init();
}

void BaseApplication::init()
{
    qDebug() << "void BaseApplication::init()";
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();

    // A key that is present is never replaced by a guess: "2" gives 2, "3" gives 0 without a
    // message, and "abc" gives 0 with one. The screen size is looked at only when the key is
    // missing.
    int type = 0;
    bool missing = false;
    const GenericValueRecord typeRecord = setting("UI/type", &missing);
    if (!missing) {
        bool ok = false;
        const int value = typeRecord.value.toInt(&ok, 10);
        if (!ok)
            qCritical() << "BaseApplication::init(): Key UI/type has invalid value (expected int).";
        type = ok && (value == 1 || value == 2) ? value : 0;
    } else {
        qCritical()
            << "BaseApplication::init(): Key UI/type is missing in application configuration, using default '0'.";
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen) {
            qDebug() << "void BaseApplication::init()"
                     << "no desktop widget found.";
        } else {
            const QRect g = screen->geometry();
            qDebug() << "void BaseApplication::init()"
                     << "geometry: " << g;
            // The match is exact and takes the size as the platform reports it: 800 x 480 gives
            // type 2, but 480 x 800 gives 0.
            if (g.width() == 800 && g.height() == 480) {
                type = 2;
                qDebug() << "void BaseApplication::init()"
                         << "guessing screen type 2";
            } else if (g.width() == 640 && g.height() == 480) {
                type = 1;
                qDebug() << "void BaseApplication::init()"
                         << "guessing screen type 1";
            } else {
                qDebug() << "void BaseApplication::init()"
                         << "no guess for screen type, using 0";
            }
        }
    }

    const QString appName = settingOrDefault("UI/appname", QStringLiteral("? Application ?"));
    // The names are compared exactly, including case. Any other name, the default text among them,
    // keeps APP_DEFAULT.
    AppType appType = APP_DEFAULT;
    if (appName == QLatin1String("Dravenix"))
        appType = APP_DRAVENIX;
    else if (appName == QLatin1String("Orvalo2"))
        appType = APP_ORVALO2;
    else if (appName == QLatin1String("PemoView"))
        appType = APP_PEMOVIEW;

    const QString font = settingOrDefault("UI/font", QString());

    const QStringList guiPaths = QDir::searchPaths(QStringLiteral("guipath"));
    if (!guiPaths.isEmpty()) {
        qDebug() << "Search Path for guipath:" << guiPaths.first();
        geo->setBasePath(guiPaths.first());
    }
    geo->setScreenType(static_cast<ScreenType>(type));
    // Read without settingOrDefault(), so a missing rotation is not logged. Text that is not a
    // decimal number gives 0.
    geo->setScreenRotation(setting("UI/rot").value.toInt(nullptr, 10));
    geo->setFontFamily(font);
    geo->setApplicationLayout(appType);
    // The size is asked for only after type, rotation, font and layout have been handed to the
    // geometry manager.
    m_pMainWidget->resize((*geo)(AREA_SCREEN).size());

    LoadGuiStyleSheet(settingOrDefault("UI/css", QStringLiteral("zq_style.css")));

    const QString transQt = settingOrDefault("config/transqt", QStringLiteral("translations"));
    const QString transApp = settingOrDefault("config/transapp", QStringLiteral("translations"));
    MenuManager::getInstance()->init(settingOrDefault("config/menu", QStringLiteral("menu.cfg")));

    startConnectors();

    ScreenManager *screens = ScreenManager::getInstance();
    screens->init(m_pMainWidget);
    connect(screens, &ScreenManager::lastScreenClosed, qApp, &QCoreApplication::quit);

    // The language manager's texts carry the locale of the settings (also
    // set through the HTTP page): shown as plain text, with no markup and no
    // property reference of theirs taking effect.
    LanguageManager::setMessageOpener([](const QString &text, AM::IMPORTANCE importance, const QString &buttons) {
        MessageScreen::open(MessageScreen::plain(text), importance, buttons);
    });
    // Runs after the screen manager has its main widget and the message opener is set, so a
    // message raised while the languages load already has a way to the screen.
    LanguageManager::getInstance()->init(transQt, transApp);
    geo->updateLanguageDependencies();

    QDir::setSearchPaths(QStringLiteral("help"), QStringList(setting("config/helpresources").value));

    const QString startScreen = settingOrDefault("config/startscreen", UsageStartScreen);
    BaseScreen *screen = screens->openScreen(nullptr, startScreen,
                                             {{QStringLiteral("screenmarkers"), QStringLiteral("home")}});
    // The cast also gives null for a null screen, so a screen that could not be opened and one of
    // another class both take the else branch.
    if (auto *initScreen = qobject_cast<BaseInitScreen *>(screen)) {
        qDebug() << "Screen " << startScreen << " is a BaseInitScreen.";
        // Connected only after openScreen() has returned. A start screen must therefore report its
        // result later, not while it is being opened, or do_init_done() would not be called.
        connect(initScreen, &BaseInitScreen::initDone, this, &BaseApplication::do_init_done);
    } else {
        qCritical() << "Screen " << startScreen << " IS NOT a BaseInitScreen!";
        emit initFailure();
    }

    QPalette palette = QApplication::palette();
    // The alpha value of 0 makes the window background of disabled widgets fully transparent,
    // whatever the three colour values are.
    palette.setBrush(QPalette::Disabled, QPalette::Window, QBrush(QColor(50, 50, 50, 0)));
    QApplication::setPalette(palette);
}

void BaseApplication::startConnectors()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    QStringList keys = db->allKeys(QStringLiteral("connectors"));
    keys.sort();
    for (const QString &key : std::as_const(keys)) {
        // Cuts at the first slash only: "connectors/a/b" gives the name "a/b". A key without a
        // slash is kept whole, since indexOf() then returns -1 and the cut starts at 0.
        const QString name = key.mid(key.indexOf(QLatin1Char('/')) + 1);
        const QString setting = db->find(key).value.trimmed();
        const QString kind = setting.section(QLatin1Char(' '), 0, 0);
        AbstractConnector *connector = nullptr;
        // The first holder of a name keeps it. "ApplicationConnector" is taken since the
        // constructor, so an entry of that name in the group is skipped.
        if (AbstractConnector::instance(name)) {
            qCritical() << "BaseApplication::startConnectors(): connector" << name << "is registered already.";
            continue;
        }
        if (kind == QLatin1String("file"))
            connector = new FileConnector(nullptr, true);
        else if (kind == QLatin1String("http"))
            connector = new NetworkConnector();
        if (!connector) {
            qCritical() << "BaseApplication::startConnectors(): unknown kind of connector" << name << ":" << setting;
            continue;
        }
        // Takes everything behind the first blank, further blanks included: "file a.ini,b.ini"
        // gives kind "file" and the text "a.ini,b.ini". Trimming removes extra blanks between the
        // two parts.
        connector->connectionString = setting.section(QLatin1Char(' '), 1).trimmed();
        qDebug() << "BaseApplication::startConnectors():" << name << kind << connector->connectionString;
        AbstractConnector::appendConnector(name, connector);
        // Recorded here so that the destructor can remove and delete it; the registry alone would
        // leave it without an owner.
        m_connectors.insert(name, connector);
        connector->start();
    }
}

void BaseApplication::LoadGuiStyleSheet(const QString &fileName)
{
    // When the file cannot be opened, the style sheet in force stays as it is and the start goes
    // on.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << "LoadGuiStyleSheet(): Could not load stylesheet file!";
        return;
    }
    qDebug() << "LoadGuiStyleSheet() opened file " << fileName;
    QTextStream in(&file);
    qApp->setStyleSheet(in.readAll());
}

void BaseApplication::do_init_done(bool succeeded)
{
    qDebug() << "initialization done.";
    // On failure the version is not stored and propertyChanged() is not connected here, so the
    // program shows the alarm screen without following user level or locale.
    if (!succeeded) {
        qCritical() << "BaseApplication::do_init() failed!";
        AlarmManager::getInstance()->insert(ApplicationStartFailed, 0);
        do_error();
        return;
    }
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString version = QString::fromLatin1(Version);
    qDebug() << "GUI-Version: " << version;
    db->update(db->find(QStringLiteral("Device/VersionGui")), version);

    GenericValueRecord level = db->find(QStringLiteral("gui/user_level"));
    // A level marked Fixed keeps its configured value and is written back as it was; any other
    // starts at "0".
    if (level.modifier != ZQUi::Fixed)
        level.value = QStringLiteral("0");
    db->update(level);

    // The unique connection keeps a repeated result of the start screen from attaching the slot
    // twice, which would handle each change twice.
    connect(db, &PropertyDatabase::changed, this, &BaseApplication::propertyChanged, Qt::UniqueConnection);

    if (!m_unitTests.isEmpty()) {
        ScreenGeometryManager::getInstance()->testMode = true;
        // From a timer, not from a posted call: the scripts wait in event
        // loops of their own, and inside the delivery of a posted call the
        // calls and announcements other threads post are not delivered.
        auto *start = new QTimer(this);
        start->setSingleShot(true);
        connect(start, &QTimer::timeout, this, [this, start] {
            start->deleteLater();
            startTest();
        });
        start->start(0);
    } else {
        QTimer::singleShot(0, this, &BaseApplication::do_run);
    }
}

void BaseApplication::do_run()
{
    qDebug() << "running ...";
}

namespace {

// Remembers the request beyond the event loop it ends. A test may be waiting in a loop of its own
// when exit() is called, and startTest() regains control afterwards: the flag keeps it from
// playing the next file and from calling quit(), which would replace the status with 0.
bool g_exitRequested = false;

} // namespace

void BaseApplication::exitProgram(int status)
{
    qDebug() << "ending the program with status" << status;
    g_exitRequested = true;
    QCoreApplication::exit(status);
}

bool BaseApplication::exitRequested()
{
    return g_exitRequested;
}

void BaseApplication::startTest()
{
    QStringList args = QCoreApplication::arguments();
    // qExec() parses the argument list itself and does not know these two options, so they are
    // taken out. The program name stays in first place, where qExec() expects it.
    args.erase(
        std::remove_if(args.begin(), args.end(),
                       [](const QString &a) { return a.startsWith(AppIniPrefix) || a.startsWith(UnitTestPrefix); }),
        args.end());
    // The files run in the order given. For "a.test,b.txt" the first goes to TestExecuter and the
    // second to TestScriptExecuter, as does everything without the exact ending ".test", an empty
    // entry included.
    const QStringList files = m_unitTests.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &file : files) {
        if (g_exitRequested)
            break;
        QObject *test = nullptr;
        if (file.right(5) == QLatin1String(".test"))
            test = new TestExecuter(file, nullptr);
        else
            test = new TestScriptExecuter(file, nullptr);
        QTest::qExec(test, args);
        delete test;
    }
    // A program end asked for during the tests keeps its status.
    if (!g_exitRequested)
        QCoreApplication::quit();
}

void BaseApplication::propertyChanged(int id)
{
    qDebug() << "void BaseApplication::propertyChanged(int)"
             << "Value update from PropertyDatabase" << id;
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // The ids are looked up at the first change and then kept, which spares two lookups by name
    // for each later change. A result below 0 is not kept as final: the next change asks again.
    if (m_userLevelId < 0)
        m_userLevelId = db->id(QStringLiteral("gui/user_level"));
    if (m_localeId < 0)
        m_localeId = db->id(QStringLiteral("UI/locale"));
    if (id == m_userLevelId) {
        ScreenManager::getInstance()->setUserLevel(db->find(id).value.toInt(nullptr, 10));
    } else if (id == m_localeId) {
        // The language is changed before the geometry manager updates what depends on it, the same
        // order as in init().
        LanguageManager::getInstance()->changeLanguage();
        ScreenGeometryManager::getInstance()->updateLanguageDependencies();
    }
}

void BaseApplication::do_error()
{
    qCritical() << "BaseApplication in error state ...";
    // This slot runs again each time the topmost screen changes. Without the unique connection
    // each pass would add another one, and the calls per change would grow 1, 2, 4 and so on.
    connect(ScreenManager::getInstance(), &ScreenManager::topMostScreenChanged, this, &BaseApplication::do_error,
            Qt::UniqueConnection);
    showAlarmScreen();
}

void BaseApplication::do_exit()
{
    qDebug() << "exiting ...";
    ScreenManager::getInstance()->deinit();
}

void BaseApplication::showAlarmScreen()
{
    qDebug() << "static void BaseApplication::showAlarmScreen()"
             << " showing active alarms";
    QString screen = PropertyDatabase::getInstance()->find(QStringLiteral("config/alarmscreen")).value;
    // Here an empty entry counts like a missing one, unlike in settingOrDefault(), and no message
    // is written.
    if (screen.isEmpty())
        screen = QStringLiteral("ActiveMessageScreen");
    ScreenManager::getInstance()->openTopMostScreen(screen);
}

void BaseApplication::hideAlarmScreen()
{
    qDebug() << "static void BaseApplication::hideAlarmScreen()";
    // In the error state the alarm screen does not stay away: the resulting change of the topmost
    // screen calls do_error(), which opens it again.
    ScreenManager::getInstance()->closeTopMostScreen();
}
