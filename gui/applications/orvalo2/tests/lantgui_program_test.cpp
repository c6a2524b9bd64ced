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
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#ifdef VROCTRL_PEMO_PROGRAM
#include "programrun.h"
#include "simcontroller.h"
#endif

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

// Pixels of the colour in the picture's box.
int count(const QImage &image, const QRect &box, const QColor &colour)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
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

class ProgramTest : public ::testing::Test {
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
    EXPECT_TRUE(r.log.first().contains(str("Version:  1.2.1.2053 from Orvalo2_R1.2.1 ")))
        << r.log.first().toStdString();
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
    EXPECT_TRUE(
        opened.at(1).contains(str("opened 2 worst alarm: The system could not be started due to an internal error")));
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
    for (const char *key :
         {"UI/appname", "UI/font", "UI/css", "config/transqt", "config/transapp", "config/menu", "config/startscreen"})
        EXPECT_EQ(r.lines(str("BaseApplication::init(): Key %1 is missing in application configuration, using default.")
                              .arg(str(key)))
                      .size(),
                  1)
            << key;
    EXPECT_EQ(r.lines(str("Key UI/type is missing in application configuration, using default '0'.")).size(), 1);
    // The offscreen desktop is 800x600: no guess.
    EXPECT_EQ(r.lines(str("no guess for screen type, using 0")).size(), 1);
    EXPECT_EQ(r.lines(str("LoadGuiStyleSheet(): Could not load stylesheet file!")).size(), 1);
    EXPECT_EQ(r.lines(str("Screen not found:")).size(), 1);
    EXPECT_EQ(r.lines(str("IS NOT a BaseInitScreen!")).size(), 1);
    // The default alarm screen, reopened after it closed.
    const QStringList opened = r.lines(str("AlarmScreenWatch ActiveMessageScreen opened"));
    ASSERT_EQ(opened.size(), 2) << r.output.toStdString();
    EXPECT_TRUE(opened.at(1).contains(str("opened 2 class ActiveMessageScreen"))) << opened.at(1).toStdString();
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
    const QStringList runs = r.output.split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(
                                     str("^QDEBUG : Test(Script)?Executer::test\\(\\) Test(Script)?Executer::")));
    ASSERT_EQ(runs.size(), 3) << r.output.toStdString();
    EXPECT_TRUE(runs[0].endsWith(str("TestExecuter::execute \"first.test\"")));
    EXPECT_TRUE(runs[1].endsWith(str("TestScriptExecuter::test() \"second.js\"")));
    EXPECT_TRUE(runs[2].endsWith(str("TestScriptExecuter::test() \"\"")));
    // An empty step list and a call of a slot the runner does not have fail.
    EXPECT_TRUE(r.output.contains(str("FAIL!  : TestExecuter::test() 'steps.size()' returned FALSE.")));
    EXPECT_TRUE(
        r.output.contains(str("FAIL!  : TestScriptExecuter::test() '!result.isError()' returned FALSE. (TypeError: ")));
    EXPECT_TRUE(
        r.output.contains(str("FAIL!  : TestScriptExecuter::test() 'file.open(QIODevice::ReadOnly)' returned FALSE.")));
    EXPECT_FALSE(r.output.contains(str("PASS   : TestScriptExecuter::test()")));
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
    EXPECT_TRUE(help.contains(str("labels TXT_HELPMENU > TXT_SCREENHEADLINE_HELP|TXT_HELP_NETWORK")))
        << help.toStdString();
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
    EXPECT_TRUE(overview.contains(str("class OperatingTimeOwerViewer name OperatingTimeOwerViewer")))
        << overview.toStdString();
    EXPECT_TRUE(overview.contains(str("Zurueck|Bearbeiten"))) << overview.toStdString();
    const QString list = walk("list");
    EXPECT_TRUE(list.contains(str("class OperatingTimeOwerSetter"))) << list.toStdString();
    EXPECT_TRUE(list.contains(str("    Montag  07:30–18:00|    Dienstag  07:30–18:00"))) << list.toStdString();
    EXPECT_TRUE(list.contains(str("Abbrechen|Neu|OK"))) << list.toStdString();
    EXPECT_TRUE(walk("new").contains(str("class OperatingTimeConfigScreen"))) << all.toStdString();
    EXPECT_TRUE(walk("edited").contains(str("Abbrechen|Loeschen|OK"))) << all.toStdString();
    // The new entry's boxes follow the old ones.
    const QString again = walk("list again");
    EXPECT_TRUE(again.contains(str("    Freitag  07:30–18:00|    Montag  01:00–20:00|    Freitag  01:00–20:00")))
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
    const Case cases[] = {{"1", "640x480", false},
                          {"2", "800x480", false},
                          {"3", "480x272", false},
                          {"0", "480x272", false},
                          {"two", "480x272", true}};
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
    // The real screen, over the start's alarm, reopened after "Schliessen".
    const QStringList opened = r.lines(str("AlarmScreenWatch ActiveMessageScreen opened"));
    ASSERT_EQ(opened.size(), 2) << r.output.toStdString();
    for (const QString &line : opened) {
        EXPECT_TRUE(line.contains(str("|Stoerung|"))) << line.toStdString();
        EXPECT_TRUE(line.contains(str("|The system could not be started due to an internal error")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(str("|Zurueck|Vor|Schliessen|Bestaetigen labels "))) << line.toStdString();
        EXPECT_FALSE(line.contains(str("Messages"))) << line.toStdString();
    }
}

TEST_F(ProgramTest, AnApplicationFolderThatIsNotThereLeavesTheCurrentFolder)
{
    writeAppIni(fullAppIni());
    const ProgramRun r = run({str("-appini=") + app + str("/missing")});
    // The process's own folder (the root here) holds no app.ini.
    EXPECT_EQ(r.lines(str("setting search path for 'guipath:'=  \"%1\"").arg(QDir(root.path()).canonicalPath())).size(),
              1)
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
class KeyboardProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(app + str("/keyboard")));
        ASSERT_TRUE(
            QFile::copy(str(GUI_TEST_DATA "/keyboard/keyboard_de.ini"), app + str("/keyboard/keyboard_de.ini")));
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
            ASSERT_TRUE(QFile::copy(str(LANTGUI_TEST_TRANSLATIONS "/") + f, app + str("/translations/") + f))
                << f.toStdString();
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
        // The runner of "-unittest=" plays the file once the cases ran: a
        // check that the start screen is on top again.
        const QJsonArray check{
            QJsonObject{{str("mode"), str("TEST_CHECK")}, {str("checkScreenName"), str("KeyboardTestScreen")}}};
        steps.write(QJsonDocument(QJsonObject{{str("cases"), cases}, {str("steps"), check}}).toJson());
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
    const QJsonObject number{{str("announcement"), 0},
                             {str("numberType"), 1},
                             {str("pattern"), str("[0-9]{1,3}")},
                             {str("unit"), str("mm")}};
    const QJsonObject date{
        {str("announcement"), 3}, {str("label"), str("TXT_BIRTH")}, {str("format"), str("yyyy-MM-dd")}};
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
    EXPECT_EQ(
        caseLines(r, "text"),
        (QStringList{
            str("opened KeyboardInputScreen label [Name] field [] echo 0 upr 1"), str("field [H] upr 0 backspace true"),
            str("field [Hi] upr 0 backspace true"), str("field [Hi ] upr 1 backspace true"),
            str("field [Hi D] upr 0 backspace true"), str("field [Hi ] upr 0 backspace true"),
            str("field [] upr 1 backspace false"), str("field [K] upr 0 backspace true"),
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
        {"date", "ok true buttonNr 9 record true value [1980-04-02] database [1980-04-02]", "patient/birth",
         "1980-04-02"},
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
    EXPECT_EQ(caseLines(r, "date").first(),
              str("opened KeyboardInputScreen label [Geburtstag [TT.MM.JJJJ]] field [01.03.1970] echo 0 upr 0"));
    // Without upper case after a space: neither at the start nor after clear.
    EXPECT_EQ(caseLines(r, "upperoff").mid(0, 3),
              (QStringList{str("opened KeyboardInputScreen label [] field [] echo 0 upr 0"),
                           str("field [q] upr 0 backspace true"), str("field [] upr 0 backspace false")}));
}

TEST_F(KeyboardProgramTest, WithoutTheDateKeysTheDateIsShownAndStoredAsItIsAt800x480)
{
    copyTranslations(false);
    const QJsonObject date{
        {str("announcement"), 3}, {str("label"), str("TXT_BIRTH")}, {str("format"), str("yyyy-MM-dd")}};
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
    EXPECT_EQ(lines.first(), str("opened KeyboardInputScreen label [Geburtstag [TXT_USERINPUT_DATE_FORMAT]] field "
                                 "[1970-03-01] echo 0 upr 0"));
    EXPECT_EQ(lines.last(), str("result screenname KeyboardInputScreen ok true buttonNr 1 record true value "
                                "[1981-05-06] database [1981-05-06]"));
    EXPECT_EQ(userValue("patient/birth3"), str("1981-05-06"));
    EXPECT_EQ(r.lines(str("conversion format is missing, no conversion is done.")).size(), 2);
    EXPECT_EQ(caseLines(r, "text").last(),
              str("result screenname KeyboardInputScreen ok true buttonNr 2 record true value [H] database [H]"));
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

class StartScreenTest : public ProgramTest, public ::testing::WithParamInterface<StartScreenType> {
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
        const QString copy =
            kept + str("/lantgui_%1_%2").arg(str(GetParam().screen.width() == 480 ? "480x272" : "800x480"), str(name));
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
    case Ink::Green:
        return "green";
    case Ink::Blue:
        return "blue";
    case Ink::Pale:
        return "pale";
    default:
        return "other";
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
    EXPECT_EQ(
        r.lines(
             str("PieInitScreen ring %1 needle %2 hidden timer 200 running").arg(rectText(t.ring), rectText(t.needle)))
            .size(),
        1)
        << r.lines(str("PieInitScreen ring")).join(QLatin1Char('\n')).toStdString();
    // 60 percent is 216 degrees; five ticks; 50 percent and five ticks;
    // full after 400 more and no further.
    for (const char *line :
         {"value start 0", "value progress 216", "value ticked 221", "value reported 185", "value full 360"})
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
    for (const Probe &p :
         {Probe{45, "green"}, Probe{135, "green"}, Probe{198, "blue"}, Probe{240, "pale"}, Probe{315, "pale"}})
        EXPECT_STREQ(inkName(ink(progress.pixel(onPie(t.ring, p.angle, 0.6)))), p.ink) << p.angle;
    // Full: the whole ring green up to the last separator, 360.
    for (double angle : {45.0, 135.0, 225.0, 315.0})
        EXPECT_STREQ(inkName(ink(full.pixel(onPie(t.ring, angle, 0.6)))), "green") << angle;
}

INSTANTIATE_TEST_SUITE_P(
    ScreenTypes, StartScreenTest,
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
// Home goes back to the screen marked "home", past the menu.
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
    // Side by side in the central area, each a third of its width with a
    // wide gap between them (a twelfth of the width), as high as the
    // design's 200 where there is room.
    const int gap = std::max(10, central.width() / 12);
    const int width = (central.width() - 20 - 2 * gap) / 3;
    const int side = std::min({200, width, central.height() - 20});
    auto place = [&](int index) {
        return QRect(10 + index * (width + gap), top + std::min(10, (central.height() - side) / 2), width, side);
    };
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
                << g.name << " " << steps[i] << "\n"
                << r.lines(str("PieInitScreen gauge")).join(QLatin1Char('\n')).toStdString();
    }
    // Home went home: past the menu, back to the start screen.
    EXPECT_EQ(r.lines(str("PieInitScreen after home PieInitScreen 1")).size(), 1)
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
class MenuProgramTest : public ProgramTest {
protected:
    void writePicture(const QString &type, const char *name, QSize size, const QColor &colour,
                      const QString &prefix = QStringLiteral("icons"))
    {
        const QString folder = app + str("/Resources/") + type + QLatin1Char('/') + prefix;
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
    // The program at the screen type (UI/type) with the start screen.
    ProgramRun runWalk(const char *ui, const char *startScreen)
    {
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(str("UI/type"), str(ui));
        keys.insert(str("config/startscreen"), str(startScreen));
        writeAppIni(keys);
        return run({str("-appini=") + app});
    }
    // What follows the text in the one log line that holds it.
    static QString logged(const ProgramRun &r, const char *start)
    {
        const QStringList lines = r.lines(str(start));
        EXPECT_EQ(lines.size(), 1) << start;
        const QString l = lines.value(0);
        return l.mid(l.indexOf(str(start)) + int(qstrlen(start)));
    }
    // The walk's picture walk_<name>.png of the application folder, as wide
    // as the screen type (<type> "WxH"); a copy stays beside the test
    // program (test_output/lantgui_<type>_<name>.png) for a look by eye.
    QImage walkPicture(const char *name, const char *type) const
    {
        const QString saved = app + str("/walk_%1.png").arg(str(name));
        const QImage picture(saved);
        EXPECT_EQ(picture.width(), str(type).section(QLatin1Char('x'), 0, 0).toInt());
        const QString kept = QCoreApplication::applicationDirPath() + str("/test_output");
        QDir().mkpath(kept);
        const QString copy = kept + str("/lantgui_%1_%2.png").arg(str(type), str(name));
        QFile::remove(copy);
        QFile::copy(saved, copy);
        return picture;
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
        const ProgramRun r = runWalk(t.ui, "MenuWalkScreen");

        ASSERT_EQ(r.exitCode, 0) << r.log.join(QLatin1Char('\n')).toStdString();
        auto line = [&](const char *start) { return logged(r, start); };
        // Rows per user level, numbered anew after each change.
        const QString common = str(
            "0=TXT_NETWORK[picture:|TXT_NETWORK] 1=TXT_LIGHT[TXT_LIGHT|picture:0] 2=TXT_PAUSE[TXT_PAUSE|5s]");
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

// The self-tests of "-unittest=" in the running program: the step files and
// scripts of tests/data/selftest over the self-test menu (help, value list,
// message, a submenu with a value row), which the start screen opens once
// it reported success. Qt's test report of each file is read from the
// output (or from the file of "-o"), the recordings from their folders.
class SelfTestProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        const QDir fixture(str(GUI_TEST_DATA "/selftest"));
        for (const QString &name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), app + QLatin1Char('/') + name));
        ASSERT_TRUE(QDir().mkpath(app + str("/translations")));
        const QDir translations(str(LANTGUI_TEST_TRANSLATIONS));
        for (const QString &name : translations.entryList({str("*.qm")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(translations.filePath(name), app + str("/translations/") + name));
    }

    ProgramRun runSelfTests(const QString &files, const char *type = "0", const QStringList &more = QStringList(),
                            const char *menu = "SelfTestMenu", const QMap<QString, QString> &extra = {})
    {
        QMap<QString, QString> keys = fullAppIni();
        keys.insert(extra);
        keys.insert(str("UI/type"), str(type));
        keys.insert(str("UI/locale"), str("de"));
        keys.insert(str("config/menu"), str("menu_selftest.cfg"));
        keys.insert(str("config/propinfo"), str("propinfo_selftest.cfg"));
        keys.insert(str("test/open"), str(menu));
        keys.insert(str("languages/01_de"), str("Deutsch"));
        keys.insert(str("languages/02_en"), str("English"));
        keys.insert(str("selftest/color"), str("TXT_RED"));
        keys.insert(str("selftest/count"), str("7"));
        keys.insert(str("selftest/quote"), str("it's; touch injected"));
        keys.insert(str("selftest/dir"), str("../outside"));
        writeAppIni(keys);
        return run(QStringList{str("-appini=") + app, str("-unittest=") + files} + more);
    }

    // Qt's report of each file, by the file's name: "PASS" or its failures,
    // each "'statement' returned FALSE. (message)".
    static QMap<QString, QStringList> reports(const QString &output)
    {
        QMap<QString, QStringList> found;
        const QRegularExpression named(str("Test(Script)?Executer::(execute|test\\(\\)) \"([^\"]*)\"$"));
        QString current;
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = named.match(line);
            if (line.startsWith(str("QDEBUG")) && m.hasMatch() && !found.contains(m.captured(3))) {
                current = m.captured(3);
                found.insert(current, {});
            } else if (line.startsWith(str("PASS   : Test")) && line.contains(str("::test()"))) {
                found[current].append(str("PASS"));
            } else if (line.startsWith(str("FAIL!  : Test"))) {
                found[current].append(line.mid(line.indexOf(str("::test() ")) + 9));
            }
        }
        return found;
    }

    QStringList fileLines(const QString &name) const
    {
        QFile file(app + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {str("<missing>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString fileText(const QString &name) const
    {
        QFile file(app + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : str("<missing>");
    }

    QStringList pictures(const QString &folder) const
    {
        return QDir(app + QLatin1Char('/') + folder).entryList({str("*.png")}, QDir::Files, QDir::Name);
    }

    // A copy of the run's shots stays beside the test program for a look by
    // eye: test_output/selftest_<folder>_<type>/.
    void keepPictures(const QString &folder, const char *type) const
    {
        const QString kept =
            QCoreApplication::applicationDirPath() +
            str("/test_output/selftest_%1_%2").arg(folder, str(type) == str("0") ? str("480x272") : str("800x480"));
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        for (const QString &name : pictures(folder))
            QFile::copy(app + QLatin1Char('/') + folder + QLatin1Char('/') + name, kept + QLatin1Char('/') + name);
    }

    // Distinct colours of the picture's rectangle.
    static int colours(const QImage &image, const QRect &r)
    {
        QSet<QRgb> seen;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                seen.insert(image.pixel(x, y));
        return int(seen.size());
    }
};

TEST_F(SelfTestProgramTest, ATourInTwoLanguagesClicksChecksSetsAndRecordsTheLandedScreens)
{
    const ProgramRun r = runSelfTests(str("tour.test"), "0", {str("-o"), str("tour.txt,txt")});

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Qt's report went to the file of "-o".
    const QString report = fileText(str("tour.txt"));
    EXPECT_EQ(reports(report).value(str("tour.test")), QStringList{str("PASS")}) << report.toStdString();
    // The command step in both passes, the property shell-quoted; only the
    // Linux one of the platform steps.
    EXPECT_EQ(fileLines(str("tour.log")),
              (QStringList{str("pass de 'TXT_RED'"), str("linux de"), str("pass en 'TXT_RED'"), str("linux en")}));

    const QStringList shots{str("menu"), str("help"), str("colour"), str("message"), str("expert")};
    for (const char *lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        const QString folder = str("shots_%1").arg(str(lang));
        QStringList expected;
        for (int i = 0; i < shots.size(); ++i)
            expected << str("%1_%2_%3.png").arg(i + 1, 3, 10, QLatin1Char('0')).arg(shots[i], str(lang));
        ASSERT_EQ(pictures(folder), expected);
        for (const QString &png : expected) {
            const QImage picture(app + QLatin1Char('/') + folder + QLatin1Char('/') + png);
            ASSERT_EQ(picture.size(), QSize(480, 272)) << png.toStdString();
            // A painted screen: the status bar, the content and the bar.
            EXPECT_GT(colours(picture, QRect(0, 0, 480, 30)), 1) << png.toStdString();
            EXPECT_GT(colours(picture, QRect(0, 60, 480, 150)), 1) << png.toStdString();
        }
        const QString menu = fileText(folder + str("/001_menu_%1.txt").arg(str(lang)));
        EXPECT_TRUE(menu.startsWith(str("Screenname: SelfTestMenu\r\nHeadline: TXT_SELFTEST\r\nInfo: breadcrumb\r\n")))
            << menu.toStdString();
        const QString help = str(lang) == str("de") ? str("Hilfe") : str("Help");
        EXPECT_TRUE(menu.contains(str("Buttons (visible):\r\n")));
        EXPECT_TRUE(menu.contains(str("    TXT_HELP_ROW=") + help + str("\r\n"))) << menu.toStdString();
        // The hidden expert row is not there below level 2; it is after.
        EXPECT_FALSE(menu.contains(str("TXT_EXPERT_ROW")));
        EXPECT_TRUE(fileText(folder + str("/005_expert_%1.txt").arg(str(lang))).contains(str("    TXT_EXPERT_ROW=")));
        EXPECT_TRUE(fileText(folder + str("/004_message_%1.txt").arg(str(lang)))
                        .startsWith(str("Screenname: MessageScreen\r\n")));
        EXPECT_TRUE(fileText(folder + str("/003_colour_%1.txt").arg(str(lang)))
                        .startsWith(str("Screenname: GenericValueSelectScreen\r\n")));

        const QString html = fileText(folder + str("/screenshots.html"));
        EXPECT_TRUE(html.startsWith(
            str("<html><head/><body><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n")));
        EXPECT_TRUE(html.endsWith(str("</body></html>\r\n")));
        EXPECT_EQ(html.count(str("<h1>")), shots.size());
        EXPECT_TRUE(html.contains(str("<h1>001_menu_%1</h1><br/>\r\n<img src=\"001_menu_%1.png\"/><br/><br/><br/>\r\n"
                                      "<t><b>Screenname: </b>SelfTestMenu</t><br/>\r\n")
                                      .arg(str(lang))));
        EXPECT_TRUE(html.contains(str("<td><t><b>Text (%1)</b></t><br/></td></tr>").arg(str(lang))));
        if (str(lang) == str("de")) {
            // With object names: the name column and the invisible tables.
            EXPECT_TRUE(
                html.contains(str("<tr><td><t>    TXT_HELP_ROW</t><br/></td><td><t>Hilfe</t><br/></td></tr>\r\n")));
            EXPECT_EQ(html.count(str("<t><b>Labels (invisible):</b></t><br/>")), shots.size());
        } else {
            // "True" is not "true": texts only.
            EXPECT_FALSE(html.contains(str("ObjectName")));
            EXPECT_FALSE(html.contains(str("(invisible)")));
            EXPECT_TRUE(html.contains(str("\r\n<td><t>Help</t><br/></td></tr>\r\n")));
        }
    }
    // The pictures differ between the screens and between the languages.
    const QImage menuDe(app + str("/shots_de/001_menu_de.png"));
    EXPECT_NE(menuDe, QImage(app + str("/shots_de/002_help_de.png")));
    EXPECT_NE(menuDe, QImage(app + str("/shots_en/001_menu_en.png")));
}

TEST_F(SelfTestProgramTest, TheScrollListWalkRecordsEveryPageAndTheScreensTheRowsOpen)
{
    const ProgramRun r = runSelfTests(str("walk.test"), "2");

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(reports(r.output).value(str("walk.test")), QStringList{str("PASS")}) << r.output.toStdString();
    // Two pages of the menu, then each row: help, value list (one page,
    // its entries tapped), message, submenu with its two rows.
    const QList<QPair<const char *, const char *>> expected{
        {"001_a0.png_", "SelfTestMenu"},     {"002_a1.png_", "SelfTestMenu"},
        {"003_e0_a0.png_", "HelpScreen"},    {"004_e1_a0.png_", "GenericValueSelectScreen"},
        {"005_e2_a0.png_", "MessageScreen"}, {"006_e3_a0.png_", "SelfTestSub"},
        {"007_e3_e0_a0.png_", "HelpScreen"}, {"008_e3_e1_a0.png_", "SpinBoxScreen"}};
    QStringList names;
    for (const auto &e : expected)
        names << str(e.first) + str(".png");
    ASSERT_EQ(pictures(str("walk")), names);
    for (const auto &e : expected) {
        const QImage picture(app + str("/walk/") + str(e.first) + str(".png"));
        EXPECT_EQ(picture.size(), QSize(800, 480)) << e.first;
        EXPECT_TRUE(fileText(str("walk/") + str(e.first) + str(".txt"))
                        .startsWith(str("Screenname: ") + str(e.second) + str("\r\n")))
            << e.first;
    }
    // The second page shows other rows than the first.
    EXPECT_NE(QImage(app + str("/walk/001_a0.png_.png")), QImage(app + str("/walk/002_a1.png_.png")));
    EXPECT_EQ(fileText(str("walk/screenshots.html")).count(str("<h1>")), expected.size());
    // Every row opened a registered screen.
    EXPECT_TRUE(r.lines(str("Screen not found")).isEmpty());
}

TEST_F(SelfTestProgramTest, TheSettingsScreensThroughTheirMenuRowsAtBothScreenTypes)
{
    // The slide show's folder: three pictures of their own colours, and a
    // folder without pictures.
    const QList<QPair<QString, QColor>> slides{
        {str("b.png"), QColor(0, 200, 0)}, {str("A.bmp"), QColor(200, 0, 0)}, {str("c.PNG"), QColor(0, 0, 200)}};
    ASSERT_TRUE(QDir().mkpath(app + str("/slides")));
    ASSERT_TRUE(QDir().mkpath(app + str("/noslides")));
    for (const auto &[name, colour] : slides) {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(app + str("/slides/") + name, name.endsWith(str("bmp")) ? "BMP" : "PNG"));
    }
    QFile other(app + str("/noslides/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // A language the translations do not know.
    const QMap<QString, QString> extra{{str("languages/03_fr"), str("Francais")}, {str("test/touch"), str("scripted")}};

    for (const auto &[type, size] : {std::pair{"0", QSize(480, 272)}, std::pair{"2", QSize(800, 480)}}) {
        SCOPED_TRACE(type);
        // Each pass starts on the German of the settings, without the
        // choice of the pass before.
        QDir(app + str("/settings")).removeRecursively();
        QDir(app + str("/slideshots")).removeRecursively();
        QFile::remove(app + str("/app_user.ini"));
        QFile::remove(app + str("/prop_user.ini"));
        const ProgramRun r = runSelfTests(str("diashow.js,settings.test"), type, {}, "SettingsScreensMenu", extra);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        const QMap<QString, QStringList> found = reports(r.output);
        EXPECT_EQ(found.value(str("diashow.js")), QStringList{str("PASS")}) << r.output.toStdString();
        EXPECT_EQ(found.value(str("settings.test")), QStringList{str("PASS")}) << r.output.toStdString();
        keepPictures(str("settings"), type);
        keepPictures(str("slideshots"), type);
        const QStringList shots = pictures(str("settings"));
        ASSERT_EQ(shots.size(), 7) << shots.join(str(" ")).toStdString();
        for (const QString &name : shots) {
            const QImage picture(app + str("/settings/") + name);
            EXPECT_EQ(picture.size(), size) << name.toStdString();
            // A drawn screen, not an empty one.
            EXPECT_GT(colours(picture, picture.rect()), 2) << name.toStdString();
        }
        EXPECT_TRUE(r.lines(str("Screen not found")).isEmpty());
        // After the choice the menu is English; a language without
        // translations gets the language manager's message.
        const QString english = fileText(str("settings/006_english_.txt"));
        EXPECT_TRUE(english.contains(str("    TXT_RECORDS=Values\r\n"))) << english.toStdString();
        EXPECT_FALSE(english.contains(str("Werte")));
        EXPECT_TRUE(
            fileText(str("settings/007_unknownlocale_.txt")).contains(str("=Language:fr could not be loaded\r\n")));
        // The calibration read the scripted device and closed it when it
        // was left.
        const QStringList touch = r.lines(str("TestInitScreen touch opened "));
        ASSERT_EQ(touch.size(), 1) << r.output.toStdString();
        EXPECT_TRUE(touch.first().endsWith(str("/dev/touchscreen/ucb1x00 closed 1 open false bad reads 0")))
            << touch.first().toStdString();

        // The show under its hint, then one of its pictures whole, at its
        // own size (60x40), not fitted to the screen.
        ASSERT_EQ(pictures(str("slideshots")),
                  (QStringList{str("001_hint_.png"), str("002_show_.png"), str("003_empty_.png")}));
        const QImage show(app + str("/slideshots/002_show_.png"));
        ASSERT_EQ(show.size(), size);
        QList<int> shown;
        for (const auto &slide : slides)
            shown << count(show, show.rect(), slide.second);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (QList<int>{0, 0, 60 * 40}));
    }
}

// The access screens over "PropConnector" and the fixture prop.ini of
// tests/data/selftest (level 3's password "Tzui" as its salted hash).
class AccessProgramTest : public SelfTestProgramTest {
protected:
    void SetUp() override
    {
        SelfTestProgramTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(app + str("/keyboard")));
        ASSERT_TRUE(
            QFile::copy(str(GUI_TEST_DATA "/keyboard/keyboard_de.ini"), app + str("/keyboard/keyboard_de.ini")));
    }
    ProgramRun runAccess(const char *file, const char *type, QMap<QString, QString> extra = {})
    {
        extra.insert(str("test/propconnector"), str("1"));
        extra.insert(str("config/keyboard"), app + str("/keyboard"));
        return runSelfTests(str(file), type, {}, "AccountsMenu", extra);
    }
    // The levels the start screen at the bottom of the stack was told of.
    static QStringList levelsHeard(const ProgramRun &r)
    {
        QStringList levels;
        const QRegularExpression told(str("TestInitScreen user level (\\d+)"));
        for (const QString &line : r.output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = told.match(line);
            if (m.hasMatch())
                levels << m.captured(1);
        }
        return levels;
    }
};

TEST_F(AccessProgramTest, NetworkWlanAndUserLevelThroughTheirMenuRowsAtBothScreenTypes)
{
    for (const auto &[type, size] : {std::pair{"0", QSize(480, 272)}, std::pair{"2", QSize(800, 480)}}) {
        SCOPED_TRACE(type);
        QDir(app + str("/accounts")).removeRecursively();
        QFile::remove(app + str("/prop_user.ini"));
        const ProgramRun r = runAccess("accounts.test", type);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(reports(r.output).value(str("accounts.test")), QStringList{str("PASS")}) << r.output.toStdString();
        EXPECT_EQ(r.lines(str("TestInitScreen PropConnector ready true")).size(), 1);
        keepPictures(str("accounts"), type);
        const QStringList shots = pictures(str("accounts"));
        ASSERT_EQ(shots, (QStringList{str("001_network_.png"), str("002_wlan_.png"), str("003_userlevel_.png"),
                                      str("004_password_.png"), str("005_wrongpassword_.png")}));
        for (const QString &name : shots) {
            const QImage picture(app + str("/accounts/") + name);
            EXPECT_EQ(picture.size(), size) << name.toStdString();
            EXPECT_GT(colours(picture, picture.rect()), 2) << name.toStdString();
        }
        // The refusal above the menu; the typed characters never shown.
        EXPECT_TRUE(fileText(str("accounts/005_wrongpassword_.txt")).contains(str("=Password falsch!\r\n")));
        EXPECT_FALSE(fileText(str("accounts/004_password_.txt")).contains(str("Tz")));
        // Levels 2, 3 and 0 reached the screen at the bottom of the stack;
        // the refused and the abandoned password changed nothing.
        EXPECT_EQ(levelsHeard(r), (QStringList{str("2"), str("3"), str("0")}));
        // The password is in no log line and no settings file.
        EXPECT_TRUE(r.lines(str("Tzui")).isEmpty());
        EXPECT_FALSE(r.output.contains(str("Tzui")));
        EXPECT_FALSE(fileText(str("prop_user.ini")).contains(str("Tzui")));
        EXPECT_FALSE(fileText(str("app_user.ini")).contains(str("Tzui")));
    }
}

// The WLAN search and settings against the stand-in supplicant that the
// start screen runs inside the program; what it was sent is read back from
// its record.
TEST_F(AccessProgramTest, WlanSearchAndSettingsConfigureTheStandInSupplicantAtBothScreenTypes)
{
    const QString secret = str("Tzuizu");
    for (const auto &[type, size] : {std::pair{"0", QSize(480, 272)}, std::pair{"2", QSize(800, 480)}}) {
        SCOPED_TRACE(type);
        QDir(app + str("/wlan")).removeRecursively();
        QFile::remove(app + str("/prop_user.ini"));
        QFile::remove(app + str("/wlan_commands.txt"));
        const ProgramRun r = runAccess("wlan.test", type,
                                       {{str("test/wlan"), str("standin")},
                                        {str("test/wlanstep"), QString()},
                                        {str("test/wlancommands"), app + str("/wlan_commands.txt")}});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(reports(r.output).value(str("wlan.test")), QStringList{str("PASS")}) << r.output.toStdString();
        EXPECT_EQ(r.lines(str("TestInitScreen stand-in supplicant true")).size(), 1);
        // Each of the four scans was running at the first fired poll and
        // had completed at the second, which started the settling wait.
        EXPECT_EQ(r.output.count(str("TestInitScreen wlan settled after")), 4);
        EXPECT_EQ(r.output.count(str("TestInitScreen wlan settled after 2 polls true")), 4);
        keepPictures(str("wlan"), type);
        const QStringList shots = pictures(str("wlan"));
        ASSERT_EQ(shots, (QStringList{str("001_searching_.png"), str("002_networks_.png"), str("003_open_.png"),
                                      str("004_passphrase_.png"), str("005_wpa_.png"), str("006_nonetwork_.png")}));
        for (const QString &name : shots) {
            const QImage picture(app + str("/wlan/") + name);
            EXPECT_EQ(picture.size(), size) << name.toStdString();
            EXPECT_GT(colours(picture, picture.rect()), 2) << name.toStdString();
        }

        // Four searches; one set-up, of the WPA network on "ButtonOk": the
        // open network's OK never came, Abort and the empty search sent
        // nothing.
        const QStringList sent = fileLines(str("wlan_commands.txt"));
        EXPECT_EQ(sent.filter(QRegularExpression(str("^SCAN$"))).size(), 4)
            << sent.join(QLatin1Char('\n')).toStdString();
        QStringList configured;
        const QRegularExpression scanning(str("^(STATUS|SCAN|BSS \\d+|DISCONNECT|RECONNECT)$"));
        for (const QString &command : sent)
            if (!scanning.match(command).hasMatch())
                configured << command;
        EXPECT_EQ(
            configured,
            (QStringList{str("REMOVE_NETWORK ALL"), str("ADD_NETWORK"), str("SET_NETWORK 0 ssid \"Praxis\""),
                         str("SET_NETWORK 0 key_mgmt WPA-PSK WPA-EAP"), str("SET_NETWORK 0 psk \"%1\"").arg(secret),
                         str("ENABLE_NETWORK 0"), str("SAVE_CONFIG")}));

        // The name is stored, the passphrase went to the supplicant only:
        // in no log line, settings file or recorded screen text.
        EXPECT_EQ(QSettings(app + str("/prop_user.ini"), QSettings::IniFormat).value(str("wlan/ssid")).toString(),
                  str("Praxis"));
        EXPECT_FALSE(r.output.contains(secret));
        EXPECT_TRUE(r.lines(secret).isEmpty());
        for (const char *file : {"prop_user.ini", "app_user.ini", "prop.ini"})
            EXPECT_FALSE(fileText(str(file)).contains(secret)) << file;
        for (const QString &name : QDir(app + str("/wlan")).entryList({str("*.txt")}, QDir::Files))
            EXPECT_FALSE(fileText(str("wlan/") + name).contains(secret.left(2))) << name.toStdString();
        // The searching message above the search, the message of the empty
        // search.
        EXPECT_TRUE(fileText(str("wlan/001_searching_.txt")).contains(str("=WLAN Suche ...\r\n")));
        EXPECT_TRUE(fileText(str("wlan/006_nonetwork_.txt")).contains(str("=Keine WLAN-Knoten gefunden.\r\n")));
    }
}

TEST_F(AccessProgramTest, TheFactoryResetEmptiesPropUserIniAndItsRestartEndsTheProgramWith255)
{
    {
        QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
        user.setValue(str("network/name"), str("praxis-7"));
    }
    {
        QSettings user(app + str("/app_user.ini"), QSettings::IniFormat);
        user.setValue(str("selftest/color"), str("TXT_GREEN"));
    }
    const QString prop = fileText(str("prop.ini"));

    const ProgramRun r = runAccess("factory.test", "0");

    // The program ended through the reset's restart request: -1 to the
    // event loop, 255 for its parent.
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 255) << r.output.toStdString();
    // The self-test run's debug lines go to Qt's test report.
    EXPECT_TRUE(r.output.contains(str("restarting system due to factory reset."))) << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(app + str("/after.txt")));
    // "ButtonNo" kept the file; "ButtonYes" emptied it, and only it.
    EXPECT_TRUE(fileText(str("kept.ini")).contains(str("praxis-7")));
    EXPECT_FALSE(fileText(str("prop_user.ini")).contains(str("praxis-7")));
    EXPECT_TRUE(QSettings(app + str("/prop_user.ini"), QSettings::IniFormat).allKeys().isEmpty());
    // The application connector's files keep their settings.
    EXPECT_EQ(fileText(str("prop.ini")), prop);
    EXPECT_EQ(QSettings(app + str("/app_user.ini"), QSettings::IniFormat).value(str("selftest/color")).toString(),
              str("TXT_GREEN"));
    EXPECT_EQ(QSettings(app + str("/app.ini"), QSettings::IniFormat).value(str("test/open")).toString(),
              str("AccountsMenu"));
    keepPictures(str("factory"), "0");
    ASSERT_EQ(pictures(str("factory")), (QStringList{str("001_question_.png"), str("002_restart_.png")}));
    EXPECT_TRUE(fileText(str("factory/002_restart_.txt")).contains(str("=Bitte starten Sie das Geraet neu.\r\n")));
}

#ifdef VROCTRL_PEMO_PROGRAM
// The mode list in the running program against the Pemo build's simulated
// controller (vroctrl -sim, a root of its own, a free port, the
// test's mode metadata as /opt/ONetMode.xml): the start screen registers
// "GlobalDcp" and "Command" and loads the modes; a step file copies,
// renames, saves and deletes and sends the list with Back; a second run
// loads the list again and shows it in the mode selection.
class ModeListProgramTest : public SelfTestProgramTest {
protected:
    void SetUp() override
    {
        SelfTestProgramTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(app + str("/keyboard")));
        ASSERT_TRUE(
            QFile::copy(str(GUI_TEST_DATA "/keyboard/keyboard_de.ini"), app + str("/keyboard/keyboard_de.ini")));
        // The test's mode metadata in place of the simulation's own.
        ASSERT_TRUE(QDir().mkpath(controller.real("/opt")));
        ASSERT_TRUE(QFile::copy(str(GUI_TEST_DATA "/modes/onetmode.xml"), controller.real("/opt/ONetMode.xml")));
        // Two modes of one name in every language, both offered in the mode
        // selection: the steps copy, rename and delete among them.
        QFile modes(controller.real("/opt/modes.ini"));
        ASSERT_TRUE(modes.open(QIODevice::WriteOnly));
        modes.write("[Mode-{80000001}]\nModeName=Start mode\nModeFlags=1\nRes_X=100\nRes_Y=100\nPMT_HV=850\n"
                    "Laser=8\nPentaspd=6000\nThreshold=400\nLampOnTime=12\n\n"
                    "[Mode-{00000031}]\nModeName=Pemo plate 100um\nModeFlags=1\nRes_X=100\nRes_Y=100\n"
                    "PMT_HV=850\nLaser=8\nTimeConstant=3\nFocus=15\nPentaspd=6000\nThreshold=400\n"
                    "IP_Detection=0\nMaxImageRatio=10.0\nMinImageArea=20.0\nMirror=0\nImageWriteMode=Block\n"
                    "Binning=1\nInterpolate_y=1\nScale=1.0\nRotation=0\nCompressionLevel=6\nEraseEnable=1\n"
                    "LampOnTime=12\nStartOnce=0\n");
        modes.close();
        ASSERT_TRUE(controller.startShipped());
    }
    ProgramRun runModes(const char *file)
    {
        return runSelfTests(
            str(file), "0", {}, "ModesMenu",
            {{str("test/controller"), controller.url()}, {str("config/keyboard"), app + str("/keyboard")}});
    }
    // The controller's mode list as it stored it.
    QString storedModes() const
    {
        QFile file(controller.real("/opt/modes.ini"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : str("<missing>");
    }

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
};

TEST_F(ModeListProgramTest, ACopyRenamedAndSavedAndADeletedModeReachTheControllerAndTheNextLoad)
{
    const ProgramRun edit = runModes("modes.test");
    EXPECT_EQ(edit.exitCode, 0);
    EXPECT_EQ(reports(edit.output).value(str("modes.test")), QStringList{str("PASS")});
    EXPECT_EQ(edit.lines(str("TestInitScreen modes loaded true 2")).size(), 1)
        << edit.log.join(QLatin1Char('\n')).toStdString();
    keepPictures(str("modes"), "0");
    EXPECT_EQ(pictures(str("modes")), (QStringList{str("001_rename_.png"), str("002_copy_.png"), str("003_saved_.png"),
                                                   str("004_edited_.png")}));
    // The saved copy joins the rows; the deleted mode leaves them.
    const QString saved = fileText(str("modes/003_saved_.txt"));
    for (const char *name : {"=Start mode\r\n", "=Pemo plate 100um\r\n", "=Fein\r\n"})
        EXPECT_TRUE(saved.contains(str(name))) << name << saved.toStdString();
    const QString edited = fileText(str("modes/004_edited_.txt"));
    EXPECT_TRUE(edited.contains(str("=Fein\r\n"))) << edited.toStdString();
    EXPECT_TRUE(edited.contains(str("=Start mode\r\n")));
    EXPECT_FALSE(edited.contains(str("=Pemo plate 100um\r\n")));

    // The controller holds the new mode under its German name, and the
    // plate mode no more.
    const QString stored = storedModes();
    EXPECT_TRUE(stored.contains(str("ModeName_de=Fein"))) << stored.toStdString();
    EXPECT_FALSE(stored.toLower().contains(str("mode-{00000031}"))) << stored.toStdString();
    EXPECT_TRUE(stored.toLower().contains(str("mode-{80000001}")));

    const ProgramRun select = runModes("modeselect.test");
    EXPECT_EQ(select.exitCode, 0) << select.output.toStdString();
    EXPECT_EQ(reports(select.output).value(str("modeselect.test")), QStringList{str("PASS")})
        << select.output.toStdString();
    keepPictures(str("modeselect"), "0");
    const QString selection = fileText(str("modeselect/001_selection_.txt"));
    EXPECT_TRUE(selection.contains(str("=Fein\r\n"))) << selection.toStdString();
    EXPECT_TRUE(selection.contains(str("=Start mode\r\n")));
    EXPECT_FALSE(selection.contains(str("=Pemo plate 100um\r\n")));
}
#endif

TEST_F(SelfTestProgramTest, EveryFailedCheckIsReportedWithItsStatementAndMessageAndTheNextStepRuns)
{
    const ProgramRun r = runSelfTests(str("checks.test"));

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList expected{
        str("'ix > 0' returned FALSE. (step:2 Label:TXT_NOWHERE missing!)"),
        str("'found' returned FALSE. (step:3 Label:TXT_NOWHERE missing!)"),
        // The info field's label comes last.
        str("'i+1 < labelTexts.size()' returned FALSE. (step:4 Label:TXT_SELFTEST > TXT_SUBMENU value 1 missing!)"),
        str("'labelTexts[i+1] == value' returned FALSE. (step:5 Label:Anzahl/7s!=8s failed!)"),
        str("'!labelTexts.contains(checkLabelsNot[i])' returned FALSE. (step:6 Label:Blatt is available!)"),
        str("'buttonTexts.contains(checkButtons[i])' returned FALSE. (step:7 Button:TXT_NOWHERE missing!)"),
        str("'!buttonTexts.contains(checkButtonsNot[i])' returned FALSE. (step:8 Button:ButtonBack is available!)"),
        str("'ix > 0' returned FALSE. (step:9 Property '=' missing! (=x))"),
        str("'PropertyDatabase::getInstance()->find(key).value() == value' returned FALSE. (step:10 Property "
            "selftest/count: 7!=8)"),
        // The headline is checked before the name: only it is reported.
        str("'checkScreenHeadline == screenHeadline' returned FALSE. (step:11 ScreenHeadline: Untermenü!=TXT_OTHER)"),
        str("'step.checkScreenName == activeScreen->getScreenName()' returned FALSE. (step:12 ScreenName: "
            "SelfTestSub!=Elsewhere)"),
        str("'LanguageManager::getInstance()->retranslate(QLocale(lang))' returned FALSE. (Language fr not found!)"),
        str("'pos > 0' returned FALSE. (step:14 SetProp index error or '=' missing: =x)"),
        // No folder yet: nothing is written.
        str("'!screenshotDir.isEmpty()' returned FALSE. (no screenshot folder for early)"),
        str("'!screenshotDir.isEmpty()' returned FALSE. (no screenshot folder for the scroll list of SelfTestSub)")};
    EXPECT_EQ(reports(r.output).value(str("checks.test")), expected) << r.output.toStdString();
}

// Loading, filters and macros: one small step file per case, all in one
// "-unittest=" list, each with a new runner; a failing file does not stop
// the next. Command steps write what ran into rules.log.
TEST_F(SelfTestProgramTest, LoadingFilterAndMacroRulesOfSmallStepFiles)
{
    auto echo = [](const char *text, const char *extra = "") {
        return str("{\"mode\": \"TEST_SYSTEM\", \"action\": \"echo %1 >> rules.log\"%2}").arg(str(text), str(extra));
    };
    const QString mode = str("\"TEST_FOREACH_LANGUAGE\", \"action\": ");
    const struct {
        const char *file;
        QString content;
        const char *report; // "PASS" or the one failure
    } cases[] = {
        {"notjson.test", str("{\"steps\": [%1").arg(echo("notjson")), "'steps.size()' returned FALSE. ()"},
        {"nosteps.test", str("{\"other\": [%1]}").arg(echo("nosteps")), "'steps.size()' returned FALSE. ()"},
        {"empty.test", str("{\"steps\": []}"), "'steps.size()' returned FALSE. ()"},
        {"object.test", str("{\"steps\": %1}").arg(echo("object")), "'steps.size()' returned FALSE. ()"},
        {"onlylanguages.test", str("{\"steps\": [{\"mode\": %1\"de\"}]}").arg(mode),
         "'steps.size()' returned FALSE. ()"},
        // A bad mode anywhere refuses the file: the steps before it never run.
        {"numbermode.test", str("{\"steps\": [%1, {\"mode\": 1}]}").arg(echo("numbermode")),
         "'testStep.mode != TEST_NON' returned FALSE. ()"},
        {"lowercase.test", str("{\"steps\": [%1, {\"mode\": \"test_check\"}]}").arg(echo("lowercase")),
         "'testStep.mode != TEST_NON' returned FALSE. ()"},
        {"nomode.test", str("{\"steps\": [%1, {\"action\": \"x\"}]}").arg(echo("nomode")),
         "'testStep.mode != TEST_NON' returned FALSE. ()"},
        // Languages split at "," untrimmed; an empty list is one pass with
        // the empty language; ifLang matches exactly, empty parts included.
        {"blank.test", str("{\"steps\": [{\"mode\": %1\"de, en\"}, %2]}").arg(mode, echo("blank [$lang()]")), "PASS"},
        {"nolanguage.test",
         str("{\"steps\": [{\"mode\": %1\"\"}, %2, %3, %4]}")
             .arg(mode, echo("nolanguage [$lang()]"), echo("trailing", ", \"ifLang\": \"de,\""),
                  echo("german", ", \"ifLang\": \"de\"")),
         "PASS"},
        {"iflang.test",
         str("{\"steps\": [{\"mode\": %1\"en,de\"}, %2, %3]}")
             .arg(mode, echo("iflang de [$lang()]", ", \"ifLang\": \"de,\""),
                  echo("iflang en [$lang()]", ", \"ifLang\": \"EN,en\"")),
         "PASS"},
        {"ifos.test",
         str("{\"steps\": [%1, %2, %3]}")
             .arg(echo("os linux", ", \"ifOS\": \"linux\""), echo("os win", ", \"ifOS\": \"win\""),
                  echo("os Linux", ", \"ifOS\": \"Linux\"")),
         "PASS"},
        // Macros: a trimmed key, an opening without ")", any text in
        // "$sep(", a quoted value that stays one word of the command.
        {"macros.test",
         str("{\"steps\": [%1, %2, %3, %4]}")
             .arg(echo("prop [$prop( UI/locale )]"), echo("'open [$prop(UI/locale]'"), echo("sep [$sep(any text)]"),
                  echo("$prop(selftest/quote)")),
         "PASS"},
        // Setting properties: everything after the first "=", the empty
        // text, an unknown key without a report; the index counts stored
        // steps only.
        {"setprop.test",
         str("{\"steps\": [{\"mode\": %1\"de\"}, "
             "{\"mode\": \"TEST_SETPROP\", \"action\": \"selftest/color=a=b\"}, "
             "{\"mode\": \"TEST_SETPROP\", \"action\": \"selftest/count=\"}, "
             "{\"mode\": \"TEST_SETPROP\", \"action\": \"no/such=1\"}, "
             "{\"mode\": \"TEST_CHECK\", \"checkProps\": [\"selftest/color=a=b\", \"selftest/count=\", \"no/such=\"]}, "
             "{\"mode\": \"TEST_SETPROP\", \"action\": \"=x\"}]}")
             .arg(mode),
         "'pos > 0' returned FALSE. (step:4 SetProp index error or '=' missing: =x)"},
        // Texts of the index page are escaped: here a value with markup.
        {"escape.test",
         str("{\"steps\": [{\"mode\": \"TEST_SETPROP\", \"action\": \"selftest/count=<b>7</b>&\"}, "
             "{\"mode\": \"TEST_CLICK_BUTTON\", \"action\": \"TXT_SUBMENU\"}, "
             "{\"mode\": \"TEST_SCREENSHOT_DIR\", \"action\": \"escape\"}, "
             "{\"mode\": \"TEST_SCREENSHOT\", \"action\": \"a<b>&\\\"c\"}, "
             "{\"mode\": \"TEST_CLICK_BUTTON\", \"action\": \"ButtonBack\"}]}"),
         "PASS"},
        // A folder or shot name that a property value would lead out of
        // the folder is refused and nothing is written.
        {"paths.test",
         str("{\"steps\": [{\"mode\": \"TEST_SCREENSHOT_DIR\", \"action\": \"$prop(selftest/dir)\"}, "
             "{\"mode\": \"TEST_SCREENSHOT_DIR\", \"action\": \"safe\"}, "
             "{\"mode\": \"TEST_SCREENSHOT\", \"action\": \"x$prop(selftest/dir)\"}, "
             "{\"mode\": \"TEST_SCREENSHOT\", \"action\": \"menu\"}]}"),
         "'!m_propertyPath' returned FALSE. (step:0 a property value put '/' or '..' into a screenshot path)"},
    };
    QStringList files;
    for (const auto &c : cases) {
        QFile file(app + QLatin1Char('/') + str(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content.toUtf8());
        files << str(c.file);
    }

    const ProgramRun r = runSelfTests(files.join(QLatin1Char(',')));

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QMap<QString, QStringList> found = reports(r.output);
    for (const auto &c : cases) {
        QStringList expected{str(c.report)};
        if (str(c.file) == str("paths.test"))
            expected << str(
                "'!m_propertyPath' returned FALSE. (step:2 a property value put '/' or '..' into a screenshot path)");
        EXPECT_EQ(found.value(str(c.file)), expected) << c.file << "\n" << r.output.toStdString();
    }
    EXPECT_EQ(fileLines(str("rules.log")),
              (QStringList{str("blank [de]"), str("blank [ en]"), str("nolanguage []"), str("trailing"),
                           str("iflang en [en]"), str("iflang de [de]"), str("os linux"), str("prop [de]"),
                           str("open [$prop(UI/locale]"), str("sep [/]"), str("it's; touch injected")}));
    EXPECT_FALSE(QFile::exists(app + str("/injected")));
    // Nothing outside the application folder; only the safe shot.
    EXPECT_FALSE(QFile::exists(root.filePath(str("outside"))));
    EXPECT_EQ(pictures(str("safe")), QStringList{str("001_menu_.png")});
    const QString escaped = fileText(str("escape/screenshots.html"));
    EXPECT_TRUE(escaped.contains(
        str("<h1>001_a&lt;b&gt;&amp;&quot;c_</h1><br/>\r\n<img src=\"001_a&lt;b&gt;&amp;&quot;c_.png\"/>")))
        << escaped.toStdString();
    EXPECT_TRUE(escaped.contains(str("<td><t>&lt;b&gt;7&lt;/b&gt;&amp;s</t><br/></td></tr>"))) << escaped.toStdString();
    EXPECT_FALSE(escaped.contains(str("<b>7")));
    EXPECT_TRUE(fileText(str("escape/001_a<b>&\"c_.txt")).contains(str("    =<b>7</b>&s\r\n")));
}

// Scripts: the API over the landed screens with the label modes, and the
// ways a script ends: verify with and without a text, an uncaught error
// (also a call of a slot the runner does not have), a zero byte.
TEST_F(SelfTestProgramTest, ScriptsDriveTheScreensAndFailOnVerifyAndOnUncaughtErrors)
{
    auto write = [this](const char *name, const QByteArray &text) {
        QFile file(app + QLatin1Char('/') + str(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("unknown.js", "test.getScreenName();\ntest.done();\n");
    write("syntax.js", "var x = ;\n");
    write("thrown.js", "\n\nthrow new Error('broken');\n");
    write("verify.js",
          "test.system('echo before >> verify.log');\ntest.verify(false);\ntest.system('echo after >> verify.log');\n");
    write("verifytext.js", "test.verify(1 == 1, 'fine');\ntest.verify(1 == 2, 'one is not two');\n");
    write("zero.js", QByteArray("test.system('echo zero >> zero.log');\n\0test.done(", 50));

    const ProgramRun r = runSelfTests(str("script.js,unknown.js,syntax.js,thrown.js,verify.js,verifytext.js,zero.js"));

    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QMap<QString, QStringList> found = reports(r.output);
    EXPECT_EQ(found.value(str("script.js")), QStringList{str("PASS")}) << r.output.toStdString();
    const struct {
        const char *file;
        const char *report;
    } ends[] = {
        {"unknown.js", "'!result.isError()' returned FALSE. (TypeError: Property 'done' of object TestScriptExecuter"},
        {"syntax.js", "'!result.isError()' returned FALSE. (SyntaxError: "},
        {"thrown.js", "'!result.isError()' returned FALSE. (Error: broken at line 3)"},
        {"verify.js", "'cond' returned FALSE. ()"},
        {"verifytext.js", "'cond' returned FALSE. (one is not two)"},
        {"zero.js", "PASS"},
    };
    for (const auto &e : ends) {
        const QStringList report = found.value(str(e.file));
        ASSERT_EQ(report.size(), 1) << e.file << "\n" << r.output.toStdString();
        EXPECT_TRUE(report.first().startsWith(str(e.report))) << e.file << ": " << report.first().toStdString();
    }
    EXPECT_TRUE(found.value(str("unknown.js")).value(0).endsWith(str(" at line 2)")));
    EXPECT_TRUE(found.value(str("syntax.js")).value(0).endsWith(str(" at line 1)")));
    EXPECT_EQ(fileLines(str("verify.log")), QStringList{str("before")});
    EXPECT_EQ(fileLines(str("zero.log")), QStringList{str("zero")});

    // The script's recording: its folder with the missing levels, the
    // counter across the language change until it is cleared, the walk
    // with page names without ".png".
    EXPECT_EQ(fileLines(str("script.log")), QStringList{str("script ran")});
    EXPECT_EQ(pictures(str("script/deep")),
              (QStringList{str("001_a0_en.png"), str("001_menu_de.png"), str("002_a1_en.png"), str("002_menu_en.png"),
                           str("003_e0_a0_en.png"), str("004_e1_a0_en.png"), str("005_e2_a0_en.png"),
                           str("006_e3_a0_en.png"), str("007_e3_e0_a0_en.png"), str("008_e3_e1_a0_en.png")}));
    const QString html = fileText(str("script/deep/screenshots.html"));
    EXPECT_TRUE(
        html.contains(str("<tr><td><t><b>ObjectName</b></t><br/></td><td><t><b>Text (de)</b></t><br/></td></tr>")));
    EXPECT_FALSE(html.contains(str("</body></html>")));
    // The language change went through the property and stayed.
    QSettings user(app + str("/app_user.ini"), QSettings::IniFormat);
    EXPECT_EQ(user.value(str("UI/locale")).toString(), str("en"));
    EXPECT_EQ(user.value(str("selftest/color")).toString(), str("TXT_GREEN"));
}

} // namespace

namespace {

// The walk of ObjectFilterWalkScreen (objectfilterwalk.h) with the imaged
// objects of tests/data/objects in the application folder, at the two
// screen types: the filter opened from a menu row lists the switches by
// the objects' names, the tapped switch reaches prop_user.ini and the
// object selection manager's answer follows it.
class ObjectFilterProgramTest : public MenuProgramTest {};

TEST_F(ObjectFilterProgramTest, TheFilterFromAMenuRowStoresATappedSwitchAndTheManagerFollows)
{
    const struct {
        const char *ui;
        const char *folder;
        QSize indicator;
        QSize arrow;
    } types[] = {{"0", "480x272", QSize(32, 20), QSize(20, 20)}, {"2", "800x480", QSize(53, 33), QSize(34, 34)}};
    const QColor green(0, 200, 0), red(200, 0, 0), grey(90, 90, 90);
    const QDir objects(str(GUI_TEST_DATA "/objects"));
    ASSERT_TRUE(QDir().mkpath(app + str("/maps")));
    for (const QString &name : QDir(objects.filePath(str("maps"))).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(objects.filePath(str("maps/") + name), app + str("/maps/") + name));
    for (const auto &t : types) {
        SCOPED_TRACE(t.folder);
        writePicture(str(t.folder), "AKTIVIERT_JA.PNG", t.indicator, green);
        writePicture(str(t.folder), "AKTIVIERT_NEIN.PNG", t.indicator, red);
        // The list's page arrows.
        for (const char *arrow : {"ARROW_UP_ACTIVE.PNG", "ARROW_UP_PRESSED.PNG", "ARROW_UP_INACTIVE.PNG",
                                  "ARROW_DOWN_ACTIVE.PNG", "ARROW_DOWN_PRESSED.PNG", "ARROW_DOWN_INACTIVE.PNG"})
            writePicture(str(t.folder), arrow, t.arrow, grey, str("buttons"));
        QFile::remove(app + str("/prop.ini"));
        QFile::remove(app + str("/prop_user.ini"));
        QFile::remove(app + str("/walk_objectfilter.png"));
        ASSERT_TRUE(QFile::copy(objects.filePath(str("prop.ini")), app + str("/prop.ini")));
        const ProgramRun r = runWalk(t.ui, "ObjectFilterWalkScreen");

        ASSERT_EQ(r.exitCode, 0) << r.log.join(QLatin1Char('\n')).toStdString();
        QStringList switches = logged(r, "walk filter rows ").split(QLatin1Char('|'));
        switches.sort();
        EXPECT_EQ(switches, QStringList({str("47=yes"), str("Unterkiefer=1"), str("Zahn 17=0"), str("intra=1")}));
        EXPECT_EQ(logged(r, "walk objects HEAD.UPPER.17 "), str("false true"));

        const QImage picture = walkPicture("objectfilter", t.folder);
        ASSERT_FALSE(picture.isNull());
        // Three rows on the page in view, each with the picture of its state.
        const QStringList shown = logged(r, "walk filter in view ").split(QLatin1Char('|'));
        EXPECT_EQ(shown.size(), 3) << shown.join(QLatin1Char('|')).toStdString();
        const int on = int(shown.filter(QRegularExpression(str("=1$"))).size());
        const int indicator = t.indicator.width() * t.indicator.height();
        EXPECT_EQ(count(picture, picture.rect(), green), on * indicator);
        EXPECT_EQ(count(picture, picture.rect(), red), (int(shown.size()) - on) * indicator);

        QSettings user(app + str("/prop_user.ini"), QSettings::IniFormat);
        EXPECT_EQ(user.value(str("ObjectEnable/17")).toString(), str("1"));
    }
}

} // namespace

#include "editorfixture.h"

namespace {

// The walk of ImageEditorWalkScreen (imageeditorwalk.h) at the two screen
// types: the editor opened by name on a plate, the tools panel, Contrast,
// a slider arrow and Save tapped through the self-test hooks; the result
// that reaches the walk holds the new contrast in its USER state.
class ImageEditorProgramTest : public MenuProgramTest {};

TEST_F(ImageEditorProgramTest, ContrastTappedUpAndSavedReachesTheOpenerAsTheUserState)
{
    const struct {
        const char *ui;
        const char *folder;
        ScreenType type;
    } types[] = {{"0", "480x272", SCREEN_480x272}, {"2", "800x480", SCREEN_800x480}};
    const QString plate = app + str("/editor.png");
    ASSERT_TRUE(EditorFixture::writeMarkerPlate(plate));
    for (const auto &t : types) {
        SCOPED_TRACE(t.folder);
        // The pictures at the sizes of the screen type.
        ScreenGeometryManager::getInstance()->setScreenType(t.type);
        ASSERT_TRUE(EditorFixture::writePictures(app, str(t.folder)));
        QFile::remove(app + str("/prop_user.ini"));
        QFile::remove(app + str("/walk_imageeditor.png"));
        {
            QSettings prop(app + str("/prop.ini"), QSettings::IniFormat);
            prop.setValue(str("walk/editorimage"), plate);
        }
        const ProgramRun r = runWalk(t.ui, "ImageEditorWalkScreen");

        ASSERT_EQ(r.exitCode, 0) << r.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(logged(r, "walk slider "), str("50"));
        EXPECT_EQ(logged(r, "walk contrast "), str("0.51"));
        const QJsonObject saved = QJsonDocument::fromJson(logged(r, "walk changedmeta ").toUtf8()).object();
        const QJsonArray states = saved.value(str("PresentationStates")).toArray();
        ASSERT_EQ(states.size(), 1) << logged(r, "walk changedmeta ").toStdString();
        const QJsonObject user = states[0].toObject();
        EXPECT_EQ(user.value(str("PresentationStateType")).toString(), str("USER"));
        EXPECT_DOUBLE_EQ(user.value(str("Contrast")).toDouble(), 0.51);
        EXPECT_DOUBLE_EQ(user.value(str("Brightness")).toDouble(), 0.5);

        // The slider open over the picture, as the walk saw it.
        const QImage picture = walkPicture("imageeditor", t.folder);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(count(picture, picture.rect(), QColor(50, 115, 138)), 100);
    }
}

} // namespace
