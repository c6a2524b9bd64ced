// The program offscreen in a temporary SCANNER_ROOT with a fixture
// application folder: the log, a successful start that ends when the last
// screen closes, a failing start screen and a missing app.ini keeping the
// alarm screen on top, the self-tests, a fatal message, the defaults of
// missing keys. The start and alarm screens come from a library of their
// own, opened by name.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QStringList log;   // lines of lantgui.log (the newest generation ".001")
    QString appFolder; // the application folder of the run
    QString output;

    // The log lines that contain the text.
    QStringList lines(const QString &text) const { return log.filter(text); }
};

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("opt/log"))));
        app = root.filePath(str("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        const QDir fixture(str(GUI_TEST_DATA "/app"));
        for (const QString &name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), app + QLatin1Char('/') + name));
    }

    // app.ini of the keys, each "group/key" -> value.
    void writeAppIni(const QMap<QString, QString> &keys)
    {
        QSettings ini(app + str("/app.ini"), QSettings::IniFormat);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }

    static QMap<QString, QString> fullAppIni()
    {
        return {{str("UI/type"), str("2")},
                {str("UI/appname"), str("Orvalo2")},
                {str("UI/css"), str("zq_style.css")},
                {str("config/propinfo"), str("propinfo.cfg")},
                {str("config/buttontemplate"), str("buttontemplate.cfg")},
                {str("config/menu"), str("menu.cfg")},
                {str("config/transqt"), str("translations")},
                {str("config/transapp"), str("translations")},
                {str("config/startscreen"), str("TestInitScreen")},
                {str("config/alarmscreen"), str("TestAlarmScreen")},
                {str("Device/VersionGui"), str("none")},
                {str("test/result"), str("ok")}};
    }

    ProgramRun run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(str("SCANNER_ROOT"), root.path());
        env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        // A fatal message aborts: no core file, no sanitizer report of it.
        env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0:handle_abort=0"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), args);
        ProgramRun r;
        r.appFolder = app;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        r.exitCode = process.exitCode();
        r.status = process.exitStatus();
        r.output = QString::fromUtf8(process.readAll());
        QFile log(root.filePath(str("opt/log/lantgui.log.001")));
        if (log.open(QIODevice::ReadOnly))
            r.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return r;
    }

    QTemporaryDir root;
    QString app;
};

TEST_F(ProgramTest, ASuccessfulStartStoresTheVersionFollowsTheUserLevelAndEndsWithTheLastScreen)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/userlevel"), str("2"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    ASSERT_EQ(r.status, QProcess::NormalExit) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    ASSERT_FALSE(r.log.isEmpty());
    EXPECT_TRUE(r.log.first().startsWith(str("debug  "))) << r.log.first().toStdString();
    EXPECT_TRUE(r.log.first().contains(str("LANTGUI no user")));
    EXPECT_TRUE(r.log.first().contains(str("Version:  1.2.1.2053 from Orvalo2_R1.2.1 "))) << r.log.first().toStdString();
    // The start screen is opened by name from the other library, as home.
    EXPECT_EQ(r.lines(str("TestInitScreen result \"ok\" home true")).size(), 1);
    EXPECT_EQ(r.lines(str("is a BaseInitScreen.")).size(), 1);
    // Messages keep their text and get their level.
    const QStringList warnings = r.lines(str("TestInitScreen warning 50% %s %d"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(str("warning ")));
    const QStringList criticals = r.lines(str("TestInitScreen critical %n"));
    ASSERT_EQ(criticals.size(), 1);
    EXPECT_TRUE(criticals.first().startsWith(str("err     ")));
    EXPECT_EQ(r.lines(str("GUI-Version:  \"1.2.1.2053 from Orvalo2_R1.2.1\"")).size(), 1);
    // The user level was reset from 5 to 0, then followed to 2.
    EXPECT_EQ(r.lines(str("TestInitScreen user level after start \"0\"")).size(), 1);
    EXPECT_EQ(r.lines(str("TestInitScreen user level 2")).size(), 1);
    // No missing keys (UI/font aside), no error state.
    EXPECT_TRUE(r.lines(str("Key UI/appname is missing")).isEmpty());
    EXPECT_EQ(r.lines(str("Key UI/font is missing in application configuration, using default.")).size(), 1);
    EXPECT_TRUE(r.lines(str("error state")).isEmpty());
    EXPECT_EQ(r.lines(str("LoadGuiStyleSheet() opened file")).size(), 1);

    // The version and the level reached the user file.
    QSettings user(app + str("/app_user.ini"), QSettings::IniFormat);
    EXPECT_EQ(user.value(str("Device/VersionGui")).toString(), str("1.2.1.2053 from Orvalo2_R1.2.1"));
    EXPECT_EQ(user.value(str("gui/user_level")).toString(), str("2"));
}

TEST_F(ProgramTest, AFailingStartScreenRaisesTheStartAlarmAndKeepsTheAlarmScreenOnTop)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/result"), str("fail"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 3) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("BaseApplication::do_init() failed!")).size(), 1);
    EXPECT_FALSE(r.lines(str("BaseApplication in error state ...")).isEmpty());
    // Closed once, opened again at once.
    const QStringList opened = r.lines(str("TestAlarmScreen TestAlarmScreen opened"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.at(1).contains(str("opened 2 worst alarm: The system could not be started due to an internal error")));
    EXPECT_TRUE(r.lines(str("GUI-Version:")).isEmpty());
}

TEST_F(ProgramTest, WithoutAppIniTheDefaultsApplyAndTheAlarmScreenStaysOnTop)
{
    QFile::remove(app + str("/app_user.ini"));
    QFile::remove(app + str("/zq_style.css"));

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 3) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("BaseApplication::do_setup() failed!")).size(), 1);
    EXPECT_EQ(r.lines(str("trying init to get the most out of it...")).size(), 1);
    for (const char *key : {"UI/appname", "UI/font", "UI/css", "config/transqt", "config/transapp", "config/menu", "config/startscreen"})
        EXPECT_EQ(r.lines(str("BaseApplication::init(): Key %1 is missing in application configuration, using default.").arg(str(key))).size(), 1) << key;
    EXPECT_EQ(r.lines(str("Key UI/type is missing in application configuration, using default '0'.")).size(), 1);
    // The offscreen desktop is 800x600: no guess.
    EXPECT_EQ(r.lines(str("no guess for screen type, using 0")).size(), 1);
    EXPECT_EQ(r.lines(str("LoadGuiStyleSheet(): Could not load stylesheet file!")).size(), 1);
    EXPECT_EQ(r.lines(str("Screen not found:")).size(), 1);
    EXPECT_EQ(r.lines(str("IS NOT a BaseInitScreen!")).size(), 1);
    // The default alarm screen, reopened after it closed.
    EXPECT_EQ(r.lines(str("TestAlarmScreen ActiveMessageScreen opened")).size(), 2);
}

TEST_F(ProgramTest, TheSelfTestsRunInOrderAndThenTheProgramQuits)
{
    writeAppIni(fullAppIni());
    QFile steps(app + str("/first.test"));
    ASSERT_TRUE(steps.open(QIODevice::WriteOnly));
    steps.write("{\"steps\": []}");
    steps.close();
    QFile script(app + str("/second.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("test.done();\n");
    script.close();

    const ProgramRun r = run({str("-appini=") + app, str("-unittest=first.test,second.js,")});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Qt's test runner reports each file's run on the output, in order; a
    // trailing "," adds an empty part, run as a script (which fails).
    const QStringList runs = r.output.split(QLatin1Char('\n')).filter(QRegularExpression(str("^QDEBUG : Test(Script)?Executer::test\\(\\)")));
    ASSERT_EQ(runs.size(), 3) << r.output.toStdString();
    EXPECT_TRUE(runs[0].endsWith(str("TestExecuter::test() \"first.test\"")));
    EXPECT_TRUE(runs[1].endsWith(str("TestScriptExecuter::test() \"second.js\"")));
    EXPECT_TRUE(runs[2].endsWith(str("TestScriptExecuter::test() \"\"")));
    EXPECT_TRUE(r.output.contains(str("PASS   : TestExecuter::test()")));
    EXPECT_TRUE(r.output.contains(str("PASS   : TestScriptExecuter::test()")));
    EXPECT_TRUE(r.output.contains(str("FAIL!  : TestScriptExecuter::test()")));
    EXPECT_EQ(r.lines(str("GUI-Version:")).size(), 1);
}

TEST_F(ProgramTest, AMenuRowOpensTheHelpScreenByNameAndItsOkReturnsToTheMenu)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/result"), str("help"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString all = r.log.join(QLatin1Char('\n'));
    auto walk = [&](const char *step) {
        const QStringList lines = r.lines(str("walk %1 class").arg(str(step)));
        EXPECT_EQ(lines.size(), 1) << step << "\n" << all.toStdString();
        return lines.value(0);
    };
    EXPECT_TRUE(walk("menu").contains(str("class MenuScreen name HelpMenu")));
    // The help screen of the screen framework, linked into the program and
    // found by its name; its view named after the key, its OK button shown.
    const QString help = walk("help");
    EXPECT_TRUE(help.contains(str("class HelpScreen name HelpScreen"))) << help.toStdString();
    EXPECT_TRUE(help.contains(str("labels TXT_HELPMENU > TXT_SCREENHEADLINE_HELP|TXT_HELP_NETWORK"))) << help.toStdString();
    EXPECT_TRUE(help.contains(str("buttons OK"))) << help.toStdString();
    EXPECT_TRUE(walk("back").contains(str("class MenuScreen name HelpMenu")));
    // A name that is neither registered nor a menu: a plain screen.
    EXPECT_TRUE(walk("unknown").contains(str("class BaseScreen name NoSuchScreen")));
    EXPECT_EQ(r.lines(str("Screen not found: \"NoSuchScreen\"")).size(), 1);
    EXPECT_EQ(r.lines(str("openScreen Screen:  \"HelpScreen?text=TXT_HELP_NETWORK\"")).size(), 1) << all.toStdString();
}

TEST_F(ProgramTest, TheOperatingTimesOpenByNameFromTheOverviewToANewEntryAndBack)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/result"), str("optimes"));
    writeAppIni(keys);
    {
        QFile prop(app + str("/prop.ini"));
        ASSERT_TRUE(prop.open(QIODevice::WriteOnly));
        prop.write("[operating_time]\nindex=4\ntime_2=1:2:3:4:5.07-30:18-00\n");
    }

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString all = r.log.join(QLatin1Char('\n'));
    auto walk = [&](const char *step) {
        const QStringList lines = r.lines(str("walk %1 class").arg(str(step)));
        EXPECT_EQ(lines.size(), 1) << step << "\n" << all.toStdString();
        return lines.value(0);
    };
    EXPECT_EQ(r.lines(str("walk: PropConnector ready true")).size(), 1) << all.toStdString();
    const QString overview = walk("overview");
    EXPECT_TRUE(overview.contains(str("class OperatingTimeOwerViewer name OperatingTimeOwerViewer"))) << overview.toStdString();
    EXPECT_TRUE(overview.contains(str("Zurueck|Bearbeiten"))) << overview.toStdString();
    const QString list = walk("list");
    EXPECT_TRUE(list.contains(str("class OperatingTimeOwerSetter"))) << list.toStdString();
    EXPECT_TRUE(list.contains(str("    Montag  07-30:18-00|    Dienstag  07-30:18-00"))) << list.toStdString();
    EXPECT_TRUE(list.contains(str("Abbrechen|Neu"))) << list.toStdString();
    EXPECT_TRUE(walk("new").contains(str("class OperatingTimeConfigScreen"))) << all.toStdString();
    EXPECT_TRUE(walk("edited").contains(str("Abbrechen|Loeschen|OK"))) << all.toStdString();
    // The new entry's boxes follow the old ones.
    const QString again = walk("list again");
    EXPECT_TRUE(again.contains(str("    Freitag  07-30:18-00|    Montag  01-00:20-00|    Freitag  01-00:20-00")))
        << again.toStdString();
    EXPECT_TRUE(walk("back").contains(str("class OperatingTimeOwerViewer"))) << all.toStdString();
    // The overview drew the entry before and both after.
    EXPECT_EQ(r.lines(str("week before day 1 07:30-18:00")).size(), 1) << all.toStdString();
    EXPECT_TRUE(r.lines(str("week before day 6")).value(0).endsWith(str("day 6 "))) << all.toStdString();
    // (The entries come in the database's order.)
    for (const char *day : {"1", "5"}) {
        const QString after = r.lines(str("week after day %1 ").arg(str(day))).value(0);
        EXPECT_TRUE(after.endsWith(str("07:30-18:00 01:00-20:00")) || after.endsWith(str("01:00-20:00 07:30-18:00")))
            << after.toStdString();
    }
    EXPECT_TRUE(r.lines(str("week after day 2 ")).value(0).endsWith(str("day 2 07:30-18:00")));
    // No internal error on the way; the entry and the advanced index in the
    // user file.
    EXPECT_TRUE(r.lines(str("Critical")).isEmpty()) << all.toStdString();
    QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
    EXPECT_EQ(user.value(str("operating_time/time_4")).toString(), str("1:5.01-00:20-00"));
    EXPECT_EQ(user.value(str("operating_time/index")).toString(), str("5"));
}

TEST_F(ProgramTest, TheScreenTypeComesFromUiTypeWithOnlyOneAndTwoKept)
{
    struct Case {
        const char *type;
        const char *folder;
        bool invalid;
    };
    const Case cases[] = {{"1", "640x480", false}, {"2", "800x480", false}, {"3", "480x272", false},
                          {"0", "480x272", false}, {"two", "480x272", true}};
    for (const Case &c : cases) {
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(str("UI/type"), str(c.type));
        keys.insert(str("test/userlevel"), str("1"));
        writeAppIni(keys);
        const ProgramRun r = run({str("-appini=") + app});
        EXPECT_EQ(r.exitCode, 0) << c.type;
        EXPECT_EQ(r.lines(str("/Resources/%1/icons").arg(str(c.folder))).size(), 1) << c.type;
        EXPECT_EQ(r.lines(str("Key UI/type has invalid value (expected int).")).size(), c.invalid ? 1 : 0) << c.type;
    }
}

TEST_F(ProgramTest, AnEmptyAlarmScreenSettingOpensTheActiveMessageScreen)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/result"), str("fail"));
    keys.insert(str("config/alarmscreen"), str(""));
    writeAppIni(keys);
    const ProgramRun r = run({str("-appini=") + app});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.lines(str("TestAlarmScreen ActiveMessageScreen opened")).size(), 2);
}

TEST_F(ProgramTest, AnApplicationFolderThatIsNotThereLeavesTheCurrentFolder)
{
    writeAppIni(fullAppIni());
    const ProgramRun r = run({str("-appini=") + app + str("/missing")});
    // The process's own folder (the root here) holds no app.ini.
    EXPECT_EQ(r.lines(str("setting search path for 'guipath:'=  \"%1\"").arg(QDir(root.path()).canonicalPath())).size(), 1)
        << r.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.lines(str("BaseApplication::do_setup() failed!")).size(), 1);
    EXPECT_EQ(r.exitCode, 3);
}

TEST_F(ProgramTest, AFatalMessageIsTheLastLogEntryAndEndsTheProcess)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("test/result"), str("fatal"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.status, QProcess::CrashExit);
    ASSERT_FALSE(r.log.isEmpty());
    EXPECT_TRUE(r.log.last().startsWith(str("crit    "))) << r.log.last().toStdString();
    EXPECT_TRUE(r.log.last().endsWith(str("TestInitScreen: fatal at 100% (the end)")));
}

} // namespace
