// The program offscreen in a temporary SCANNER_ROOT with a fixture
// application folder: the log, a successful start that ends when the last
// screen closes, a failing start screen and a missing app.ini keeping the
// alarm screen on top, the self-tests, a fatal message, the defaults of
// missing keys, the start and network performance screens at work, and the
// keyboard input screen typed on and storing through the settings-file
// connector. The start and alarm screens come from a
// library of their own, opened by name.
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

// Texts in test messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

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
    // The one log line of a start screen's walk step ("walk <step> class").
    QString walk(const char *step) const
    {
        const QStringList found = lines(QStringLiteral("walk %1 class").arg(QString::fromUtf8(step)));
        EXPECT_EQ(found.size(), 1) << step << "\n" << log.join(QLatin1Char('\n')).toStdString();
        return found.value(0);
    }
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
    auto walk = [&r](const char *step) { return r.walk(step); };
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
    auto walk = [&r](const char *step) { return r.walk(step); };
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

// The keyboard input screen in the running program: a start screen of the
// tests opens it by name for each case of the step file given with
// "-unittest=", taps its keys and logs the field and what comes back; the
// values land in prop_user.ini through the connector "PropConnector".
class KeyboardProgramTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(app + str("/keyboard")));
        ASSERT_TRUE(QFile::copy(str(GUI_TEST_DATA "/keyboard/keyboard_de.ini"), app + str("/keyboard/keyboard_de.ini")));
        QFile prop(app + str("/prop.ini"));
        ASSERT_TRUE(prop.open(QIODevice::WriteOnly));
        // The clear button's pictures of both screen types.
        for (const char *type : {"480x272", "800x480"}) {
            const QString folder = app + str("/Resources/%1/buttons").arg(str(type));
            ASSERT_TRUE(QDir().mkpath(folder));
            QImage picture(24, 24, QImage::Format_ARGB32);
            picture.fill(QColor(200, 40, 40));
            for (const char *name : {"/CLEAR_BTN.PNG", "/CLEAR_BTN_PRESSED.PNG"})
                ASSERT_TRUE(picture.save(folder + str(name)));
        }
        prop.write("[patient]\nname=\ncity=Bern\nstreet=Alt\nbirth=1970-03-01\nbirth2=1970-03-01\nbirth3=1970-03-01\n"
                   "[scan]\ncount=5\nmode=7\n[device]\nserial=S1\n[network]\npin=1234\n");
    }

    // Translations of the language (German) in the application folder; the
    // technical one holds the two date keys.
    void copyTranslations(bool withDateKeys)
    {
        ASSERT_TRUE(QDir().mkpath(app + str("/translations")));
        QStringList files{str("transqt_de.qm"), str("transcommon_de.qm")};
        if (withDateKeys)
            files << str("transtech_de.qm");
        for (const QString &f : files)
            ASSERT_TRUE(QFile::copy(str(LANTGUI_TEST_TRANSLATIONS "/") + f, app + str("/translations/") + f)) << f.toStdString();
    }

    ProgramRun runCases(const QJsonArray &cases, const char *type)
    {
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(str("UI/type"), str(type));
        keys.insert(str("UI/locale"), str("de_DE"));
        keys.insert(str("config/keyboard"), app + str("/keyboard"));
        keys.insert(str("config/startscreen"), str("KeyboardTestScreen"));
        writeAppIni(keys);
        QFile steps(app + str("/keyboard.test"));
        EXPECT_TRUE(steps.open(QIODevice::WriteOnly));
        steps.write(QJsonDocument(QJsonObject{{str("cases"), cases}}).toJson());
        steps.close();
        return run({str("-appini=") + app, str("-unittest=keyboard.test")});
    }

    static QJsonObject keyCase(const char *name, const char *key, const QJsonObject &record, const QJsonArray &taps,
                               const QJsonObject &params = QJsonObject())
    {
        QJsonObject c{{str("name"), str(name)}, {str("record"), record}, {str("taps"), taps}, {str("params"), params}};
        if (key)
            c.insert(str("key"), str(key));
        return c;
    }

    // The log lines of a case after "KeyboardTest <name> ", in order.
    static QStringList caseLines(const ProgramRun &r, const char *name)
    {
        QStringList lines;
        const QString marker = str("KeyboardTest %1 ").arg(str(name));
        for (const QString &line : r.log) {
            const int at = line.indexOf(marker);
            if (at >= 0)
                lines.append(line.mid(at + marker.size()));
        }
        return lines;
    }

    QString userValue(const char *key) const
    {
        QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
        return user.contains(str(key)) ? user.value(str(key)).toString() : str("<absent>");
    }
};

// Key ids of the fixture definition: q w e r t z u i o p = 0..9, a s d f g
// h j k l = 10..18, y x c v b n m = 19..25; 101 upper case, 103 Backspace,
// 105 space, 106 abort, 107 OK. Number block 1..9 = 0..8, "." 9, "0" 10,
// "-" 11.
TEST_F(KeyboardProgramTest, TypesAndStoresTextNumbersSecretsAndDatesAt480x272)
{
    copyTranslations(true);
    const QJsonObject text{{str("announcement"), 2}, {str("label"), str("TXT_NAME")}};
    const QJsonObject number{{str("announcement"), 0}, {str("numberType"), 1}, {str("pattern"), str("[0-9]{1,3}")},
                             {str("unit"), str("mm")}};
    const QJsonObject date{{str("announcement"), 3}, {str("label"), str("TXT_BIRTH")}, {str("format"), str("yyyy-MM-dd")}};
    const QJsonArray cases{
        // Starts in upper case (empty); H, i; a space switches upper case
        // on; D; Backspace; clear; K, o; a picture; OK.
        keyCase("text", "patient/name", text,
                {15, 7, 105, 12, 103, str("clear"), 17, 8, str("shot:keyboard_text_480x272.png"), 107}),
        keyCase("abort", "patient/city", text, {0, 106}),
        keyCase("nosave", "patient/street", text, {str("clear"), 24, 107},
                QJsonObject{{str("doNotSaveToDatabase"), true}}),
        keyCase("nokey", nullptr, QJsonObject{{str("announcement"), 2}, {str("value"), str("x")}}, {0, 107}),
        keyCase("invalid", "scan/count", number, {0, 1, 2, 107}),
        keyCase("number", "scan/mode", number, {str("clear"), 1, 10, 107}),
        keyCase("fixed", "device/serial", QJsonObject{{str("announcement"), 2}, {str("modifier"), 1}}, {0, 107}),
        keyCase("secret", "network/pin",
                QJsonObject{{str("announcement"), 0}, {str("numberType"), 1}, {str("confidential"), true}},
                {str("clear"), 4, 5, 107}),
        keyCase("date", "patient/birth", date, {str("clear"), 10, 1, 9, 10, 3, 9, 0, 8, 7, 10, 107}),
        keyCase("baddate", "patient/birth2", date, {str("clear"), 0, 9, 107}),
        keyCase("upperoff", nullptr, QJsonObject{{str("announcement"), 2}, {str("value"), str("")}},
                {0, str("clear"), 107}, QJsonObject{{str("automaticUprAfterSpace"), false}}),
    };
    const ProgramRun r = runCases(cases, "0");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("KeyboardTest done")).size(), 1) << r.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.output.contains(str("PASS   : TestExecuter::test()"))) << r.output.toStdString();

    // Typing, space, Backspace and clear, upper case after a space.
    EXPECT_EQ(caseLines(r, "text"),
              (QStringList{str("opened KeyboardInputScreen label [Name] field [] echo 0 upr 1"),
                           str("field [H] upr 0 backspace true"),
                           str("field [Hi] upr 0 backspace true"),
                           str("field [Hi ] upr 1 backspace true"),
                           str("field [Hi D] upr 0 backspace true"),
                           str("field [Hi ] upr 0 backspace true"),
                           str("field [] upr 1 backspace false"),
                           str("field [K] upr 0 backspace true"),
                           str("field [Ko] upr 0 backspace true"),
                           str("result screenname KeyboardInputScreen ok true buttonNr 1 record true value [Ko] database [Ko]")}));
    const QImage shot(app + str("/keyboard_text_480x272.png"));
    EXPECT_EQ(shot.size(), QSize(480, 272));

    // The storing rules: what the opener receives and what prop_user.ini holds.
    struct Stored {
        const char *name;
        const char *result;
        const char *key;
        const char *user;
    };
    const Stored stored[] = {
        {"abort", "ok false buttonNr 2 record true value [Bern] database [Bern]", "patient/city", "<absent>"},
        {"nosave", "ok true buttonNr 3 record true value [N] database [Alt]", "patient/street", "<absent>"},
        {"nokey", "ok true buttonNr 4 record true value [xq] database [<no key>]", nullptr, nullptr},
        {"invalid", "ok true buttonNr 5 record true value [5123] database [5]", "scan/count", "<absent>"},
        {"number", "ok true buttonNr 6 record true value [20] database [20]", "scan/mode", "20"},
        {"fixed", "ok true buttonNr 7 record true value [S1] database [S1]", "device/serial", "<absent>"},
        {"secret", "ok true buttonNr 8 record true value [56] database [56]", "network/pin", "56"},
        {"date", "ok true buttonNr 9 record true value [1980-04-02] database [1980-04-02]", "patient/birth", "1980-04-02"},
        {"baddate", "ok true buttonNr 10 record true value [] database [1970-03-01]", "patient/birth2", "<absent>"},
    };
    for (const Stored &s : stored) {
        const QStringList lines = caseLines(r, s.name);
        ASSERT_FALSE(lines.isEmpty()) << s.name;
        EXPECT_EQ(lines.last(), str("result screenname KeyboardInputScreen ") + str(s.result)) << s.name;
        if (s.key) {
            EXPECT_EQ(userValue(s.key), str(s.user)) << s.name;
        }
    }
    // The number block, the unit in the label, and the secret's echo.
    EXPECT_TRUE(caseLines(r, "invalid").first().startsWith(str("opened KeyboardInputScreen label [[mm]] field [5]")));
    EXPECT_TRUE(caseLines(r, "number").at(2).startsWith(str("field [2] ")));
    EXPECT_EQ(caseLines(r, "secret").first(), str("opened KeyboardInputScreen label [] field <secret> echo 2 upr 0"));
    const QStringList secret = caseLines(r, "secret");
    for (const QString &line : secret.mid(0, secret.size() - 1))
        EXPECT_TRUE(line.contains(str("field <secret> "))) << line.toStdString();
    // The date shown in the translated form with the hint, stored in its own.
    EXPECT_EQ(caseLines(r, "date").first(), str("opened KeyboardInputScreen label [Geburtstag [TT.MM.JJJJ]] field [01.03.1970] echo 0 upr 0"));
    // Without upper case after a space: neither at the start nor after clear.
    EXPECT_EQ(caseLines(r, "upperoff").mid(0, 3),
              (QStringList{str("opened KeyboardInputScreen label [] field [] echo 0 upr 0"),
                           str("field [q] upr 0 backspace true"),
                           str("field [] upr 0 backspace false")}));
}

TEST_F(KeyboardProgramTest, WithoutTheDateKeysTheDateIsShownAndStoredAsItIsAt800x480)
{
    copyTranslations(false);
    const QJsonObject date{{str("announcement"), 3}, {str("label"), str("TXT_BIRTH")}, {str("format"), str("yyyy-MM-dd")}};
    const QJsonArray cases{
        keyCase("date", "patient/birth3", date,
                {str("clear"), 0, 8, 7, 0, 11, 10, 4, 11, 10, 5, str("shot:keyboard_date_800x480.png"), 107}),
        keyCase("text", "patient/name", QJsonObject{{str("announcement"), 2}, {str("label"), str("TXT_NAME")}},
                {15, str("shot:keyboard_text_800x480.png"), 107}),
    };
    const ProgramRun r = runCases(cases, "2");
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList lines = caseLines(r, "date");
    ASSERT_FALSE(lines.isEmpty()) << r.log.join(QLatin1Char('\n')).toStdString();
    // The hint stays the untranslated key when the conversion is missing.
    EXPECT_EQ(lines.first(), str("opened KeyboardInputScreen label [Geburtstag [TXT_USERINPUT_DATE_FORMAT]] field [1970-03-01] echo 0 upr 0"));
    EXPECT_EQ(lines.last(), str("result screenname KeyboardInputScreen ok true buttonNr 1 record true value [1981-05-06] database [1981-05-06]"));
    EXPECT_EQ(userValue("patient/birth3"), str("1981-05-06"));
    EXPECT_EQ(r.lines(str("conversion format is missing, no conversion is done.")).size(), 2);
    EXPECT_EQ(caseLines(r, "text").last(), str("result screenname KeyboardInputScreen ok true buttonNr 2 record true value [H] database [H]"));
    EXPECT_EQ(userValue("patient/name"), str("H"));
    for (const char *name : {"/keyboard_date_800x480.png", "/keyboard_text_800x480.png"})
        EXPECT_EQ(QImage(app + str(name)).size(), QSize(800, 480)) << name;
}

// The start screen at work, at each screen type: the headline from
// "UI/iniscreenname", the status line and the pie in their areas, the pie
// empty and without needle at first; 60 percent with the separators of
// the scanner's steps; ticks fired through the timer's signal; full after
// 400 ticks and no further; a successful verdict lets the program run.
struct StartScreenType {
    const char *type;
    QSize screen;
    QRect headline, initLine, ring, needle;
};

void PrintTo(const StartScreenType &t, std::ostream *out)
{
    *out << "UI/type " << t.type;
}

class StartScreenTest : public ProgramTest, public ::testing::WithParamInterface<StartScreenType>
{
protected:
    QMap<QString, QString> startKeys()
    {
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(str("UI/type"), str(GetParam().type));
        keys.insert(str("config/startscreen"), str("PieInitScreen"));
        keys.insert(str("UI/iniscreenname"), str("Orvalo2 Start"));
        keys.insert(str("test/grabs"), grabs());
        return keys;
    }
    QString grabs() const { return root.filePath(str("grabs")); }
    // A picture of the run; a copy stays beside the test program
    // (test_output) for a look by eye.
    QImage picture(const char *name) const
    {
        const QString file = grabs() + QLatin1Char('/') + str(name);
        const QString kept = QCoreApplication::applicationDirPath() + str("/test_output");
        QDir().mkpath(kept);
        const QString copy = kept + str("/lantgui_%1_%2").arg(str(GetParam().screen.width() == 480 ? "480x272" : "800x480"), str(name));
        QFile::remove(copy);
        QFile::copy(file, copy);
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
};

QString rectText(const QRect &r)
{
    return str("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A point on the pie's ring at a fraction of its radius, clockwise from
// twelve o'clock by the angle.
QPoint onPie(const QRect &ring, double angle, double fraction)
{
    const double rad = angle * M_PI / 180.0;
    const double r = fraction * ring.width() / 2.0;
    return QPoint(qRound(ring.x() + ring.width() / 2.0 + r * std::sin(rad)),
                  qRound(ring.y() + ring.height() / 2.0 - r * std::cos(rad)));
}

enum class Ink { Green, Blue, Pale, Other };

Ink ink(QRgb px)
{
    const int r = qRed(px), g = qGreen(px), b = qBlue(px);
    if (g > r + 60 && g > b + 60)
        return Ink::Green;
    if (b > r + 40 && b > g)
        return Ink::Blue;
    if (r > 150 && std::abs(r - g) < 20 && std::abs(g - b) < 20)
        return Ink::Pale;
    return Ink::Other;
}

const char *inkName(Ink i)
{
    switch (i) {
    case Ink::Green: return "green";
    case Ink::Blue: return "blue";
    case Ink::Pale: return "pale";
    default: return "other";
    }
}

// Pixels in the box that differ from the screen's background (its
// top-left pixel, which the full screen leaves free): text or pictures.
int inked(const QImage &image, const QRect &box)
{
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixel(x, y) != background;
    return n;
}

TEST_P(StartScreenTest, HeadlineStatusLineAndTheFillingPie)
{
    const StartScreenType &t = GetParam();
    ASSERT_TRUE(QDir().mkpath(grabs()));
    writeAppIni(startKeys());

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("is a BaseInitScreen.")).size(), 1);
    EXPECT_EQ(r.lines(str("PieInitScreen headline %1 Orvalo2 Start").arg(rectText(t.headline))).size(), 1)
        << r.lines(str("PieInitScreen headline")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.lines(str("PieInitScreen initline %1 Initialisierung ...").arg(rectText(t.initLine))).size(), 1)
        << r.lines(str("PieInitScreen initline")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.lines(str("PieInitScreen ring %1 needle %2 hidden timer 200 running").arg(rectText(t.ring), rectText(t.needle))).size(), 1)
        << r.lines(str("PieInitScreen ring")).join(QLatin1Char('\n')).toStdString();
    // 60 percent is 216 degrees; five ticks; 50 percent and five ticks;
    // full after 400 more and no further.
    for (const char *line : {"value start 0", "value progress 216", "value ticked 221", "value reported 185", "value full 360"})
        EXPECT_EQ(r.lines(str("PieInitScreen ") + str(line)).size(), 1) << line;
    // The verdict reached the application.
    EXPECT_EQ(r.lines(str("GUI-Version:")).size(), 1);

    const QImage start = picture("start.png");
    const QImage progress = picture("progress.png");
    const QImage full = picture("full.png");
    ASSERT_EQ(start.size(), t.screen);
    ASSERT_EQ(progress.size(), t.screen);
    ASSERT_EQ(full.size(), t.screen);
    // The texts stand in their areas.
    EXPECT_GT(inked(start, t.headline), 50);
    EXPECT_GT(inked(start, t.initLine), 50);
    // The empty pie: pale all round, and nothing outside its circle.
    for (double angle : {10.0, 80.0, 170.0, 200.0, 260.0, 350.0}) {
        EXPECT_STREQ(inkName(ink(start.pixel(onPie(t.ring, angle, 0.6)))), "pale") << angle;
        EXPECT_EQ(start.pixel(onPie(t.ring, angle, 1.06)), start.pixel(0, 0)) << angle;
    }
    // No needle: nothing but background above the ring, where the needle's
    // pointer would stand at twelve o'clock.
    const QRect aboveRing(t.ring.center().x() - 10, t.ring.top() - 24, 30, 18);
    EXPECT_EQ(inked(start, aboveRing), 0);
    // 216 degrees with the separators at 0, 90, 180, 270 and 360: up to
    // the last separator passed (180) green, then blue to 216, then pale.
    struct Probe {
        double angle;
        const char *ink;
    };
    for (const Probe &p : {Probe{45, "green"}, Probe{135, "green"}, Probe{198, "blue"}, Probe{240, "pale"}, Probe{315, "pale"}})
        EXPECT_STREQ(inkName(ink(progress.pixel(onPie(t.ring, p.angle, 0.6)))), p.ink) << p.angle;
    // Full: the whole ring green up to the last separator, 360.
    for (double angle : {45.0, 135.0, 225.0, 315.0})
        EXPECT_STREQ(inkName(ink(full.pixel(onPie(t.ring, angle, 0.6)))), "green") << angle;
}

INSTANTIATE_TEST_SUITE_P(ScreenTypes, StartScreenTest,
                         ::testing::Values(StartScreenType{"0", QSize(480, 272), QRect(0, 10, 480, 40), QRect(0, 230, 480, 40),
                                                           QRect(180, 76, 160, 160), QRect(0, 0, 520, 312)},
                                           StartScreenType{"2", QSize(800, 480), QRect(0, 18, 800, 71), QRect(0, 406, 800, 71),
                                                           QRect(287, 127, 267, 267), QRect(0, 0, 841, 521)}),
                         [](const ::testing::TestParamInfo<StartScreenType> &info) {
                             return std::string(info.param.type) == "0" ? std::string("S480x272") : std::string("S800x480");
                         });

TEST_F(ProgramTest, AFailedVerdictOfTheStartScreenKeepsTheFailurePath)
{
    QMap<QString, QString> keys = fullAppIni();
    keys.insert(str("config/startscreen"), str("PieInitScreen"));
    keys.insert(str("test/result"), str("fail"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 3) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("PieInitScreen value full 360")).size(), 1);
    EXPECT_EQ(r.lines(str("BaseApplication::do_init() failed!")).size(), 1);
    EXPECT_EQ(r.lines(str("TestAlarmScreen TestAlarmScreen opened")).size(), 2);
    EXPECT_TRUE(r.lines(str("GUI-Version:")).isEmpty());
}

// The network performance screen, opened by name from a menu row of the
// running program: three gauges side by side in the central area with the
// stored values; a change of "properties/fifo" from another
// thread moves only the FIFO gauge, a change of another property none;
// Home closes only this screen.
TEST_P(StartScreenTest, NetworkPerformanceFromAMenuRow)
{
    const StartScreenType &t = GetParam();
    ASSERT_TRUE(QDir().mkpath(grabs()));
    QMap<QString, QString> keys = startKeys();
    keys.insert(str("test/menu"), str("PerfMenu"));
    keys.insert(str("properties/rate"), str("2500"));
    keys.insert(str("properties/fifo"), str("12"));
    keys.insert(str("properties/size"), str("700"));
    keys.insert(str("properties/other"), str("1"));
    writeAppIni(keys);

    const ProgramRun r = run({str("-appini=") + app});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("PieInitScreen opened NetworkPerformanceScreen NetworkPerformanceScreen")).size(), 1)
        << r.log.join(QLatin1Char('\n')).toStdString();
    const int top = t.type == std::string("0") ? 60 : 87; // the central area
    const QRect central(0, top, t.screen.width(), t.type == std::string("0") ? 181 : 332);
    // Side by side in the central area, as large as the design's 200 where
    // there is room, centred, 10 apart.
    const int side = std::min({200, (central.width() - 40) / 3, central.height() - 20});
    const int left = (central.width() - 3 * side - 20) / 2;
    auto place = [&](int index) { return QRect(left + index * (side + 10), top + std::min(10, (central.height() - side) / 2), side, side); };
    struct Gauge {
        const char *name;
        const char *values[3]; // opened, after the FIFO change, after the other
    };
    const Gauge gauges[] = {{"throughput", {"2500", "2500", "2500"}},
                            {"fifofill", {"12", "45", "45"}},
                            {"filesize", {"700", "700", "700"}}};
    const char *const steps[] = {"opened", "fifo", "other"};
    for (int k = 0; k < 3; ++k) {
        const Gauge &g = gauges[k];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.lines(str("PieInitScreen gauge %1 %2 %3 value %4")
                                  .arg(str(steps[i]), str(g.name), rectText(place(k)), str(g.values[i])))
                          .size(),
                      1)
                << g.name << " " << steps[i] << "\n" << r.lines(str("PieInitScreen gauge")).join(QLatin1Char('\n')).toStdString();
    }
    // Home went back to the menu; the start screen is still below it.
    EXPECT_EQ(r.lines(str("PieInitScreen after home PerfMenu 2")).size(), 1)
        << r.lines(str("after home")).join(QLatin1Char('\n')).toStdString();

    const QImage opened = picture("gauges.png");
    const QImage fifo = picture("gauges_fifo.png");
    const QImage other = picture("gauges_other.png");
    ASSERT_EQ(opened.size(), t.screen);
    ASSERT_EQ(fifo.size(), t.screen);
    ASSERT_EQ(other.size(), t.screen);
    auto same = [](const QImage &a, const QImage &b, const QRect &box) { return a.copy(box) == b.copy(box); };
    // Only the FIFO gauge changed.
    EXPECT_TRUE(same(opened, fifo, place(0)));
    EXPECT_TRUE(same(opened, fifo, place(2)));
    EXPECT_FALSE(same(opened, fifo, place(1)));
    EXPECT_TRUE(same(fifo, other, central));
}

} // namespace

namespace {

// The walk of the start screen MenuWalkScreen through the menu "WalkMenu"
// (menu_walk.cfg, the properties of prop.ini under the connector
// "PropConnector"), at the two screen types: rows per user level, the icon
// column and the name widths by the logged geometry and in the picture,
// the switch stored in prop_user.ini at once, the spin-box row's child
// with its row number and the accepted value, the invalid value's message,
// Back and Home.
class MenuProgramTest : public ProgramTest
{
protected:
    void writePicture(const QString &type, const char *name, QSize size, const QColor &colour)
    {
        const QString folder = app + str("/Resources/") + type + str("/icons");
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + str(name), "PNG"));
    }
    // The rectangles "x,y,w,h ..." of a logged geometry part.
    static QList<QRect> rects(const QString &part)
    {
        QList<QRect> list;
        for (const QString &item : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList n = item.split(QLatin1Char(','));
            if (n.size() == 4)
                list.append(QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()));
        }
        return list;
    }
    static int count(const QImage &image, const QRect &box, const QColor &colour)
    {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    }
};

TEST_F(MenuProgramTest, AMenuOpenedByIdShowsItsRowsPerUserLevelStoresSwitchesAndTakesEditedValues)
{
    struct Type {
        const char *ui;
        const char *folder;
        int icon;
        int name;
        int spacing;
        QSize net;
        QSize indicator;
    };
    const Type types[] = {{"0", "480x272", 70, 120, 5, QSize(40, 30), QSize(32, 20)},
                          {"2", "800x480", 117, 200, 8, QSize(67, 50), QSize(53, 33)}};
    const QColor blue(0, 0, 230), green(0, 200, 0), red(200, 0, 0);
    for (const Type &t : types) {
        SCOPED_TRACE(t.folder);
        writePicture(str(t.folder), "NET.PNG", t.net, blue);
        writePicture(str(t.folder), "AKTIVIERT_JA.PNG", t.indicator, green);
        writePicture(str(t.folder), "AKTIVIERT_NEIN.PNG", t.indicator, red);
        QFile::remove(app + str("/prop_user.ini"));
        QFile::remove(app + str("/walk_menu.png"));
        {
            QSettings prop(app + str("/prop.ini"), QSettings::IniFormat);
            prop.setValue(str("walk/light"), str("0"));
            prop.setValue(str("walk/pause"), str("5"));
            prop.setValue(str("walk/expert"), str("on"));
        }
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(str("UI/type"), str(t.ui));
        keys.insert(str("config/startscreen"), str("MenuWalkScreen"));
        writeAppIni(keys);

        const ProgramRun r = run({str("-appini=") + app});

        ASSERT_EQ(r.exitCode, 0) << r.log.join(QLatin1Char('\n')).toStdString();
        auto line = [&](const char *start) {
            const QStringList lines = r.lines(str(start));
            EXPECT_EQ(lines.size(), 1) << start;
            const QString l = lines.value(0);
            return l.mid(l.indexOf(str(start)) + int(qstrlen(start)));
        };
        // Rows per user level, numbered anew after each change.
        const QString common = str("0=TXT_NETWORK[picture:|TXT_NETWORK] 1=TXT_LIGHT[TXT_LIGHT|picture:0] 2=TXT_PAUSE[TXT_PAUSE|5s]");
        const struct {
            const char *level;
            QString rows;
        } levels[] = {{"walk rows 0 : ", common},
                      {"walk rows 2 : ", common + str(" 3=TXT_EXPERT[TXT_EXPERT|on] 4=TXT_SUBMENU[TXT_SUBMENU]")},
                      {"walk rows 1 : ", common + str(" 3=TXT_SUBMENU[TXT_SUBMENU]")}};
        for (const auto &l : levels)
            EXPECT_EQ(line(l.level), l.rows) << l.level;

        // The icon column and the name column of a value row.
        const QString geometry = line("walk geometry row0 ");
        const QList<QRect> row0 = rects(geometry.section(str(" row1 "), 0, 0));
        const QList<QRect> row1 = rects(geometry.section(str(" row1 "), 1));
        ASSERT_EQ(row0.size(), 2) << geometry.toStdString();
        ASSERT_EQ(row1.size(), 3) << geometry.toStdString();
        EXPECT_EQ(row0[0].width(), t.icon);
        EXPECT_EQ(row1[0].width(), t.icon);
        EXPECT_EQ(row1[1].width(), t.name);
        EXPECT_EQ(row1[1].x(), row1[0].right() + 1 + t.spacing);
        EXPECT_EQ(row1[2].x(), row1[1].right() + 1 + t.spacing);
        const QImage picture(app + str("/walk_menu.png"));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), str(t.folder).section(QLatin1Char('x'), 0, 0).toInt());
        EXPECT_EQ(count(picture, row0[0], blue), t.net.width() * t.net.height());
        EXPECT_EQ(count(picture, row1[0], blue), 0);
        EXPECT_EQ(count(picture, row1[2], red), t.indicator.width() * t.indicator.height());

        // The switch stored at once, the spin box's row number and value.
        EXPECT_TRUE(line("walk switch stored ").startsWith(str("1 row ")));
        EXPECT_TRUE(line("walk switch stored ").contains(str("1=TXT_LIGHT[TXT_LIGHT|picture:1]")));
        const QString spin = line("walk spin buttonNr ");
        EXPECT_TRUE(spin.startsWith(str("2 stored 9 row "))) << spin.toStdString();
        EXPECT_TRUE(spin.contains(str("2=TXT_PAUSE[TXT_PAUSE|9s]")));
        EXPECT_EQ(line("walk message "), str("Wert fuer TXT_PAUSE (x9s) ist ungueltig importance 6"));
        EXPECT_TRUE(line("walk after message stored ").startsWith(str("9 row ")));
        EXPECT_TRUE(line("walk after message stored ").contains(str("2=TXT_PAUSE[TXT_PAUSE|9s]")));
        // The submenu without headline shows the row's key; Back returns to
        // the menu, Home to the start screen.
        EXPECT_EQ(line("walk submenu headline "), str("TXT_SUBMENU"));
        EXPECT_EQ(line("walk back at "), str("WalkMenu"));
        EXPECT_EQ(line("walk home at "), str("MenuWalkScreen screens 1"));

        QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
        EXPECT_EQ(user.value(str("walk/light")).toString(), str("1"));
        EXPECT_EQ(user.value(str("walk/pause")).toString(), str("9"));
    }
}

} // namespace
