// Scans driven by a PC in the running program against the Pemo controller
// on its simulated board with two plates ([Simulation] PlateCount=2): the scanner's own start up to its home screen, then the
// hook of pcwalk.h acts as the PC with a second protocol client: the PC
// workflow around a scan, then two jobs posted, chosen, scanned, withdrawn
// and deleted in the job-list workflow. At 480x272 and 800x480; pictures in
// test_output/pcjobs_<size>/.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

#include "appfolder.h"
#include "programrun.h"
#include "simcontroller.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class PcJobsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiRoot.isValid());
        // One plate for each of the two scans, the second well after the
        // first one's stop.
        ASSERT_TRUE(controller.start(
            withSetting(withSetting(controller.shippedIni(), "PlateCount", "2"), "PlateDelay", "3.0")));
    }
    void TearDown() override
    {
        controller.stop();
        if (HasFailure()) {
            controller.keep();
            guiRoot.setAutoRemove(false);
            std::fprintf(stderr, "the program's files stay in %s\n", guiRoot.path().toLocal8Bit().constData());
        }
    }

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    QTemporaryDir guiRoot;
};

TEST_P(PcJobsTest, APcDrivesScansAndPostsJobs)
{
    const int type = GetParam();
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/pcjobs_") + (type == 0 ? str("480x272") : str("800x480"));
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    {
        QFile user(app + str("/app_user.ini"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(QStringLiteral("[UI]\ntype=%1\n[config]\nfirmware_url=tcp://127.0.0.1:%2\nallow_demomode=0\n"
                                  "httpmonitor_port=0\n[test]\npcwalk=1\ngrabs=%3\n")
                       .arg(type)
                       .arg(controller.port)
                       .arg(grabs)
                       .toUtf8());
    }
    QProcess process;
    process.setProcessEnvironment(programEnvironment(guiRoot.path()));
    process.setWorkingDirectory(guiRoot.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString guiLog = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001")));
    const QStringList log = guiLog.split(QLatin1Char('\n'));
    const std::string walked = log.filter(str("pcwalk")).join(QLatin1Char('\n')).toStdString();
    auto line = [&log](const char *step) {
        const QString key = str(" pcwalk ") + str(step) + QLatin1Char(' ');
        const QString found = log.filter(key).value(0);
        return found.mid(found.indexOf(key) + key.size());
    };
    const QString controllerText = controller.log();
    for (const auto &[name, text] : {std::pair{"vro.log", controllerText}, {"lantgui.log", guiLog}}) {
        QFile copy(grabs + QLatin1Char('/') + str(name));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text.toUtf8());
    }
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().right(4000).toStdString() << walked;
    ASSERT_EQ(line("done"), str("ok")) << walked;
    // The PC's operator id is shown, never logged by the program (the
    // walk's own lines say what the screens showed).
    for (const QString &entry : log) {
        if (!entry.contains(str(" pcwalk "))) {
            EXPECT_FALSE(entry.contains(str("PC-Test"))) << entry.toStdString();
        }
    }

    const struct {
        const char *step, *facts;
    } cases[] = {
        // The PC workflow: the message without buttons, the online step's
        // live lines, the message again, home.
        {"message", "connect 0 text PC Verbunden.<br>PC-Test bar "},
        {"live", "mode 0 start 0 step ScannerWorkflowOnline live 1 bar "
                 "ButtonProblem=Problem lösen|ButtonErase=Löschen aktiv"},
        {"again", "state 2 text PC Verbunden.<br>PC-Test"},
        {"home", "active ScannerStartScreen"},
        // The jobs in member-name order, shown as they are.
        {"list", "enabled 0 added 0/0 jobs Doe, John, 4711 - Room 2|<b>Roe</b>, $prop(config/firmware_url) - Room 1 "
                 "bar ButtonDelete=Löschen"},
        {"wait", "active job-a text Doe, John<br>4711<br>Room 2<br><br>Warte auf PC ... bar ButtonBack=Zurück"},
        {"gone", "job-a 0 job-b 1"},
        {"auto",
         "active job-b text &lt;b&gt;Roe&lt;/b&gt;, &#36;prop(config/firmware_url)<br>Room 1<br><br>Warte auf PC ..."},
        {"withdrawn", "active '' jobs <b>Roe</b>, $prop(config/firmware_url) - Room 1|Poe, Edgar, 0815"},
        {"question", "text Poe, Edgar, 0815<br><br>Löschen? bar ButtonNo=Nein|ButtonYes=Ja"},
        {"deleted",
         "active job-b text &lt;b&gt;Roe&lt;/b&gt;, &#36;prop(config/firmware_url)<br>Room 1<br><br>Warte auf PC ..."},
        {"closed", "list <b>Roe</b>, $prop(config/firmware_url) - Room 1 active ScannerStartScreen"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(line(c.step), str(c.facts)) << c.step << "\n" << walked;
    EXPECT_TRUE(line("joblive").startsWith(str("mode 0 start 0 step ScannerWorkflowScanManager live 1"))) << walked;

    // Every scanner command came from the PC (three connections, two
    // scans); the panel sent none.
    for (const auto &[entry, count] : {std::pair{"VROSystem::connectDevice() exit", 3},
                                       {"VROSystem::disconnectDevice() exit", 3},
                                       {"VROSystem::setMode(int) Mode", 2},
                                       {"VROSystem::start() entry", 2},
                                       {"VROSystem::stopRequest() entry", 2}})
        EXPECT_EQ(controllerText.count(str(entry)), count) << entry;

    // No patient value of a job reaches the program's log (but for the
    // walk's own lines).
    QStringList program;
    for (const QString &l : log)
        if (!l.contains(str(" pcwalk ")))
            program.append(l);
    for (const char *patient : {"John", "Roe</b>", "Edgar", "4711 - Room"})
        EXPECT_FALSE(program.join(QLatin1Char('\n')).contains(str(patient))) << patient;
    EXPECT_TRUE(guiLog.contains(str("getJobList parsing is done,  2  Jobs found.")));

    for (const char *phase : {"message", "live", "list", "wait", "joblive", "auto", "question", "home"}) {
        const QImage picture(grabs + QStringLiteral("/pc_%1.png").arg(str(phase)));
        EXPECT_EQ(picture.size(), type == 0 ? QSize(480, 272) : QSize(800, 480)) << phase;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PcJobsTest, ::testing::Values(0, 2));

} // namespace
