// The home screen in the running program against the Pemo controller
// (vroctrl -sim, in a folder of its own on a free port), at one screen type
// per program (HOME_SCREEN_TYPE): the walk of homewalk.h taps through the
// workflow buttons, the wait message, the service menu, a PC and its jobs,
// configuration changes and alarms, and stops the controller at the end;
// its pictures stay in test_output/home_<type>/. A controller whose board
// is hotter than its TempMax starts unusable, which shows the alarm screen.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "appfolder.h"

#include "programrun.h"
#include "simcontroller.h"
#include "wpastandin.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

class HomeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        controller.stop();
        if (HasFailure()) {
            ui.setAutoRemove(false);
            controller.keep();
            std::fprintf(stderr, "the program's files stay in %s\n", ui.path().toLocal8Bit().constData());
        }
    }

    // The controller with the shipped settings, one [System] key changed
    // when asked.
    void startController(const QString &tempMax = QString(), bool standby = false)
    {
        QString ini = QString::fromStdString(controller.shippedIni());
        ASSERT_FALSE(ini.isEmpty());
        if (!tempMax.isEmpty()) {
            const qsizetype before = ini.size();
            ini.replace(QRegularExpression(str("(\\[System\\][^\\[]*\\n)TempMax=\\d+")), str("\\1TempMax=") + tempMax);
            ASSERT_EQ(ini.size(), before - 2 + tempMax.size()) << "the shipped [System] has TempMax";
        }
        if (standby) {
            ini.replace(QRegularExpression(str("(\\[PentaPrisma\\][^\\[]*\\n)UseStandby=-1\\nTimeToStandby=60")),
                        str("\\1UseStandby=1\nTimeToStandby=150"));
            ASSERT_TRUE(ini.contains(str("UseStandby=1\nTimeToStandby=150"))) << "the shipped [PentaPrisma] has both";
        }
        ASSERT_TRUE(controller.start(ini.toStdString()));
    }

    // The home walk's settings: seven workflows, numbered with gaps (the
    // sixth is the seventh key, the last names no screen).
    QString homeWalkIni(const char *name) const
    {
        return str("[UI]\ntype=%1\n[config]\nstartscreen=HomeWalkScreen\nalarmscreen=HomeTestAlarmScreen\n"
                   "[connectors]\nHttpMonitor=http 127.0.0.1:0\n"
                   "[test]\nwalk=%2\nurl=tcp://127.0.0.1:%3\ncontrollerpid=%4\ngrabs=%5\n"
                   "[Workflows]\n"
                   "Name_1=HomeTestWorkflow1\nText_1=Intraoral\nIcon_1=icons:workflows/SCAN.PNG\n"
                   "IconPressed_1=icons:workflows/SCAN_PRESSED.PNG\n"
                   "Name_2=HomeTestWorkflow2\nText_2=Schnellscan\nIcon_2=icons:workflows/QUICK_ALL.PNG\n"
                   "IconPressed_2=icons:workflows/QUICK_ALL_PRESSED.PNG\n"
                   "Name_3=ScannerWorkflowCleaning\nText_3=Reinigung\nIcon_3=icons:workflows/SERVICE.PNG\n"
                   "Name_4=HomeTestWorkflow3\nText_4=Bissfluegel\n"
                   "Name_5=\nText_5=Nicht angeboten\n"
                   "Name_6=HomeTestWorkflow4\nText_6=Okklusal\n"
                   "Name_7=HomeTestWorkflow6\nText_7=Sechster\nIcon_7=icons:workflows/SCAN.PNG\n"
                   "Name_10=ScannerWorkflowNotBuilt\nText_10=Ohne Bildschirm\n")
            .arg(HOME_SCREEN_TYPE)
            .arg(str(name))
            .arg(controller.port)
            .arg(controller.pid)
            .arg(grabs);
    }

    // Runs the program in the built application folder with these user
    // settings (app_user.ini, prop_user.ini); its "homewalk" lines by step
    // (the text after the step's name).
    QMap<QString, QString> walk(const std::function<QString()> &appUser, const QString &propUser = QString())
    {
        EXPECT_TRUE(ui.isValid());
        const QString app = ui.filePath(str("app"));
        EXPECT_TRUE(QDir().mkpath(ui.filePath(str("opt/log"))));
        EXPECT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
        grabs = str(TEST_OUTPUT_DIR "/home_") + str(HOME_SCREEN_NAME);
        EXPECT_TRUE(QDir().mkpath(grabs));
        for (const auto &[file, text] :
             {std::pair(str("/app_user.ini"), appUser()), std::pair(str("/prop_user.ini"), propUser)}) {
            QFile user(app + file);
            EXPECT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
            user.write(text.toUtf8());
        }

        QProcess process;
        process.setProcessEnvironment(programEnvironment(ui.path()));
        process.setWorkingDirectory(ui.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
        if (!process.waitForFinished(110000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        exitCode = process.exitCode();
        output = QString::fromUtf8(process.readAll());
        QFile log(ui.filePath(str("opt/log/lantgui.log.001")));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        all = QString::fromUtf8(log.readAll());
        QMap<QString, QString> steps;
        static const QRegularExpression line(str(" homewalk (\\S+) (.*)$"));
        for (const QString &l : all.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch())
                steps.insert(m.captured(1), m.captured(2));
        }
        return steps;
    }

    QString logText() const { return all.right(20000) + str("\n") + output.right(4000); }

    QTemporaryDir ui;
    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    int exitCode = -1;
    QString output;
    QString all;
    QString grabs;
};

// One suite per screen type, so that the two programs' tests have names
// of their own.
#define HOME_CAT2(a, b) a##b
#define HOME_CAT(a, b) HOME_CAT2(a, b)
#define HOME_SUITE HOME_CAT(HomeTest_, HOME_SCREEN_SUFFIX)
class HOME_SUITE : public HomeTest {};

TEST_F(HOME_SUITE, TheHomeScreenAgainstTheController)
{
    startController();
    const QMap<QString, QString> steps = walk([this] { return homeWalkIni("home"); });
    ASSERT_EQ(exitCode, 0) << logText().toStdString();
    ASSERT_EQ(steps.value(str("done")), str("ok")) << logText().toStdString();

    // What each step showed: active screen, connection, level, alarm screen.
    const struct {
        const char *step, *facts;
    } cases[] = {
        // One synchronisation after the start; the start mode in the store.
        {"first", "syncs 1 start mode 1 marker 1"},
        // Seven buttons: four places and the arrows, the rest a page on.
        {"page1", "visible 4 texts Intraoral|Schnellscan|Reinigung|Bissfluegel inside 1 arrows 1/1"},
        {"page2", "visible 3 texts Okklusal|Sechster|Ohne Bildschirm inside 1 arrows 1/1"},
        {"sixth", "active HomeTestWorkflow6 established 1 user StandAlone"},
        // Closed while the controller waits for a plate.
        {"capture", "active MessageScreen wait 1 established 1"},
        {"stopped", "active ScannerStartScreen state 1 established 0"},
        {"unregistered", "active ScannerStartScreen established 0 byme 0"},
        {"service", "established 1 level 3"},
        {"serviceback", "active ScannerStartScreen level 0"},
        {"otherback", "level 3"},
        {"pc", "active ScannerWorkflowPc byme 0 state 2"},
        {"jobsoverpc", "enabled 0 added 0 active ScannerWorkflowPc"},
        {"jobsat2", "active ScannerStartScreen state 2"},
        {"refused", "active ScannerStartScreen byme 0"},
        {"jobsat1", "active ScannerWorkflowMC byme 0 state 1"},
        {"config", "syncs 1 mode 1"},
        // Not polled under a workflow; synchronised when home shows again.
        {"configcovered", "active HomeTestWorkflow2 syncs 1 mode 0 home saw 0"},
        {"configshown", "syncs 2 mode 1"},
        {"alarm", "topmost HomeTestAlarmScreen"},
        {"cleaning", "active ScannerWorkflowCleaning topmost none"},
        {"cleaningback", "active ScannerStartScreen topmost HomeTestAlarmScreen"},
        {"servicealarm", "active ScannerWorkflowServiceMenu topmost none"},
        {"serviceskip", "active ScannerStartScreen topmost none"},
        {"lost", "state 100 alarm 1 topmost HomeTestAlarmScreen"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(steps.value(str(c.step)), str(c.facts)) << c.step;

    // The unregistered workflow is named in the log; the scanner was never
    // connected for it.
    EXPECT_TRUE(all.contains(str("no screen is registered for the workflow ScannerWorkflowNotBuilt")));
    EXPECT_TRUE(all.contains(str("ScannerStartScreen::firmwareConnectionLost() had been called!")));

    // The pictures: the home screen's row and bar, the wait message.
    for (const char *name : {"home.png", "home_page2.png", "wait.png", "alarm.png"}) {
        const QImage picture(grabs + QLatin1Char('/') + str(name));
        EXPECT_FALSE(picture.isNull()) << name;
    }
}

// Once: the state does not depend on the screen type.
#if HOME_SCREEN_TYPE == 0
TEST_F(HOME_SUITE, AnUnusableControllerShowsTheAlarmScreen)
{
    startController(str("1"));
    const QMap<QString, QString> steps = walk([this] { return homeWalkIni("states"); });
    ASSERT_EQ(exitCode, 0) << logText().toStdString();
    EXPECT_EQ(steps.value(str("states")), str("state 200 topmost HomeTestAlarmScreen")) << logText().toStdString();
}
#endif

} // namespace

// The standing watches of the scanner's own start screen (ScannerInitScreen
// up to its real home screen), walked by the hook of homewalk.h: dates,
// the controller's language, standby, WLAN against the stand-in
// supplicant, and the status bar of the active and the top-most screen.
TEST_F(HOME_SUITE, TheStandingWatches)
{
    startController(QString(), true);
    ASSERT_TRUE(ui.isValid());
    const std::string socket = ui.filePath(str("wpa")).toStdString();
    WpaStandIn supplicant(socket);
    supplicant.setDefaultReply("OK");
    supplicant.setReply("STATUS", "wpa_state=COMPLETED\nbssid=00:11:22:33:44:55\nssid=Praxis\n");
    supplicant.setReplies("BSS 00:11:22:33:44:55", {"qual=70\n", "qual=35\n", "qual=14\n"});
    const QString pcUser = str("<b>PC</b> <img src=/etc/passwd>");
    const QMap<QString, QString> steps = walk(
        [&] {
            return str("[UI]\ntype=%1\n[config]\nfirmware_url=tcp://"
                       "127.0.0.1:%2\nallow_demomode=0\nhttpmonitor_port=0\n"
                       "[test]\nwatchwalk=1\nwalk=watches\nfwroot=%3\ngrabs=%4\npcuser=%5\n")
                .arg(HOME_SCREEN_TYPE)
                .arg(controller.port)
                .arg(controller.root.path(), grabs, pcUser);
        },
        str("[variables]\nLocaleFromFirmware=1\n[languages]\nfirst=de_DE\nsecond=en_GB\n[wlan]\nwpa_supplicant=%1\n")
            .arg(QString::fromStdString(socket)));
    ASSERT_EQ(exitCode, 0) << logText().toStdString();
    ASSERT_EQ(steps.value(str("done")), str("ok")) << logText().toStdString();

    // The controller's own interface text, as the status bar showed it first.
    const QString start = steps.value(str("barstart"));
    const QString interface = start.mid(start.indexOf(str(" interface ")) + 11);
    EXPECT_FALSE(interface.isEmpty());
    EXPECT_TRUE(start.startsWith(str("text ") + interface + str(" plain 1 wlan 0 card 0"))) << start.toStdString();
    const QString plainBar = str("text %1 plain 1 wlan %2 card %3");
    const struct {
        const char *step;
        QString facts;
    } cases[] = {
        {"date1", str("empty 1")},
        {"date2", str("empty 1")},
        {"date3", str("empty 1")},
        {"languagestart", str("locale de_DE switch 1")},
        // de: de_DE is the locale already, so the switch stays on.
        {"language1", str("de locale de_DE switch 1")},
        {"language2", str("en_US locale en_GB switch 0")},
        {"language3", str("de_AT locale en_GB switch 0")},
        // 150 s: 2.5 minutes round up to 3, which come back as 180 s.
        {"standbystart", str("on 1 minute 3 db 180 controller 180")},
        {"standby1", str("on 0 minute 3 db -1 controller -1")},
        // 90 s: 1.5 minutes round up to 2, which come back as 120 s.
        {"standby2", str("on 1 minute 2 db 120 controller 120")},
        {"standby3", str("on 1 minute 15 db 900 controller 900")},
        {"standby4", str("on 0 minute 15 db -1 controller -1")},
        {"standby5", str("on 1 minute 15 db 900 controller 900")},
        {"wlanon", str("quality 100 timer 1 interval 10000 ") + plainBar.arg(interface).arg(1).arg(0)},
        {"wlantick1", str("quality 50")},
        {"wlantick2", str("quality 20")},
        {"wlanoff", str("timer 0 ") + plainBar.arg(interface).arg(0).arg(0)},
        {"nocard", str("pulled 1 ") + plainBar.arg(interface).arg(0).arg(1)},
        {"card", plainBar.arg(interface).arg(0).arg(0)},
        {"pcuser", plainBar.arg(pcUser).arg(0).arg(0)},
        {"pcgone", plainBar.arg(interface).arg(0).arg(0)},
        {"topmost", str("ScannerAlarmScreen ") + plainBar.arg(interface).arg(1).arg(0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(steps.value(str(c.step)), c.facts) << c.step;

    // The controller set its clock twice to the date, never to the one that
    // does not read; the user interface said why.
    QFile controllerLog(controller.real("/opt/log/vro.log.001"));
    ASSERT_TRUE(controllerLog.open(QIODevice::ReadOnly));
    const QStringList set =
        QString::fromUtf8(controllerLog.readAll()).split(QLatin1Char('\n')).filter(str("setting new date/time"));
    ASSERT_EQ(set.size(), 2) << set.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : set)
        EXPECT_TRUE(line.contains(str("setting new date/time: Sun, 27 Dec 2026 10:15:00 GMT"))) << line.toStdString();
    EXPECT_TRUE(all.contains(str("the date and time 31.02.2026 10:15 does not read as dd.MM.yyyy HH:mm - not sent")));

    // The supplicant was told to connect and to let go.
    const std::vector<std::string> commands = supplicant.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RECONNECT"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "DISCONNECT"), commands.end());
}
