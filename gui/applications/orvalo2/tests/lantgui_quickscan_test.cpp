// A quick scan in the running program against the real controller on its
// simulated board with one plate ([Simulation] PlateCount=1): the start
// screen QuickScanWalkScreen connects as the home screen would and walks
// the quick workflow (mode choice, waiting view, live view, Beenden, image
// browser, disconnection, a second start straight to scanning) at 480x272
// and 800x480, in the PemoView layout (type 4) and the Orvalo2 layout
// (type 3) against the Pemo build, and the problem-solve screen's
// transport buttons in the live view against the Tarsel build. Pictures in
// test_output/quickscan_<build>_<layout>_<size>/. From the scanner's own
// start: the quick scan, and the full scan with the job's metadata on the
// card (test_output/quickhome_*/, test_output/fullscan_<size>/).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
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

// What a walk logged for a step ("<walk> <step> <facts>"): the facts.
QString stepLine(const QStringList &log, const char *walk, const char *step)
{
    const QString key = QLatin1Char(' ') + str(walk) + QLatin1Char(' ') + str(step) + QLatin1Char(' ');
    const QString found = log.filter(key).value(0);
    return found.mid(found.indexOf(key) + key.size());
}

struct ProgramRun {
    const char *build; // "pemo" or "tarsel"
    const char *appname;
    int type; // UI/type: 0 480x272, 2 800x480
};

std::string runName(const ProgramRun &r)
{
    return std::string(r.build) + "_" + r.appname + (r.type == 0 ? "_480x272" : "_800x480");
}

void PrintTo(const ProgramRun &r, std::ostream *out)
{
    *out << runName(r);
}

std::string paramName(const ::testing::TestParamInfo<ProgramRun> &info)
{
    return runName(info.param);
}

class QuickScanProgramTest : public ::testing::TestWithParam<ProgramRun> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiRoot.isValid());
        if (!isTarsel()) {
            // The shipped modes and a second intraoral one of the test, so
            // that the Pemo's mode choice opens (a class of one mode is
            // taken without it).
            QFile shipped(str(PEMO_MODES_DEFAULT));
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            QFile modes(controller.real("/opt/modes.ini"));
            ASSERT_TRUE(QDir().mkpath(controller.real("/opt")) && modes.open(QIODevice::WriteOnly));
            modes.write(shipped.readAll() + "\n[Mode-{00000032}]\nModeName=Pemo plate 200um\nModeName_de=Pemo-Platte "
                                            "200\xb5m\nModeFlags=1\nRes_X=200\nRes_Y=200\nPMT_HV=850\nLaser=8\n"
                                            "Pentaspd=6000\nThreshold=400\nEraseEnable=1\nLampOnTime=12\n");
        }
        ASSERT_TRUE(controller.start(withSetting(controller.shippedIni(), "PlateCount", "1")));
    }

    // Runs the test program from the scanner's own start, with the settings
    // of the test after those of the run in the folder's user file (the
    // controller's URL included); its log lines, both logs kept beside the
    // pictures, the exit code in exitCode and the program's output.
    QStringList runFromStart(const QString &app, const QString &grabs, const QString &settings)
    {
        const ProgramRun &r = GetParam();
        QFile user(app + str("/app_user.ini"));
        if (!user.open(QIODevice::WriteOnly))
            return {};
        user.write(
            QStringLiteral("[UI]\ntype=%1\nappname=%2\n[config]\nfirmware_url=tcp://127.0.0.1:%3\nallow_demomode=0\n"
                           "httpmonitor_port=0\n[test]\ngrabs=%4\n%5")
                .arg(r.type)
                .arg(str(r.appname))
                .arg(controller.port)
                .arg(grabs, settings)
                .toUtf8());
        user.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(str("SCANNER_ROOT"), guiRoot.path());
        env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0"));
        env.insert(str("TSLIB_TSDEVICE"), guiRoot.filePath(str("no-touch-device")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(guiRoot.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        exitCode = process.exitCode();
        output = process.readAll().right(4000).toStdString();
        const QString logText = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001")));
        for (const auto &[name, text] : {std::pair{"vro.log", controller.log()}, {"lantgui.log", logText}}) {
            QFile copy(grabs + QLatin1Char('/') + str(name));
            if (copy.open(QIODevice::WriteOnly))
                copy.write(text.toUtf8());
        }
        return logText.split(QLatin1Char('\n'));
    }

    bool isTarsel() const { return std::string(GetParam().build) == "tarsel"; }
    SimController controller{isTarsel() ? VROCTRL_TARSEL_PROGRAM : VROCTRL_PEMO_PROGRAM,
                             isTarsel() ? TARSEL_DEVICE_INI : PEMO_DEVICE_INI};
    QTemporaryDir guiRoot;
    int exitCode = -1;
    std::string output;
};

TEST_P(QuickScanProgramTest, QuickScanFromTheHomeScreen)
{
    const ProgramRun &r = GetParam();
    const bool tarsel = std::string(r.build) == "tarsel";
    const bool pemoView = std::string(r.appname) == "PemoView";
    const QSize size = r.type == 0 ? QSize(480, 272) : QSize(800, 480);
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/quickscan_") + QString::fromStdString(runName(r));
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    {
        QFile user(app + str("/app_user.ini"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(
            QStringLiteral("[UI]\ntype=%1\nappname=%2\n[config]\nstartscreen=QuickScanWalkScreen\n"
                           "alarmscreen=TestAlarmScreen\n[connectors]\nHttpMonitor=http 127.0.0.1:0\n"
                           "[test]\nfirmware_url=tcp://127.0.0.1:%3\ngrabs=%4\nworkflow=ScannerWorkflowScanQuickAll\n"
                           "mode=0x31\nproblem=%5\n")
                .arg(r.type)
                .arg(str(r.appname))
                .arg(controller.port)
                .arg(grabs)
                .arg(tarsel ? str("1") : QString())
                .toUtf8());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(str("SCANNER_ROOT"), guiRoot.path());
    env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
    env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QStringList log = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001"))).split(QLatin1Char('\n'));
    const std::string all = log.filter(str("walk")).join(QLatin1Char('\n')).toStdString();
    auto line = [&log](const char *text) { return log.filter(str(text)).value(0); };
    const QString controllerText = controller.log();
    // Both logs beside the pictures, for a look after a failure.
    for (const auto &[name, text] :
         {std::pair{"vro.log", controllerText}, {"lantgui.log", log.join(QLatin1Char('\n'))}}) {
        QFile copy(grabs + QLatin1Char('/') + str(name));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text.toUtf8());
    }
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().right(4000).toStdString() << all;
    ASSERT_EQ(log.filter(str("walk done")).size(), 1) << all;

    // The mode choice lists the controller's two scan modes, not its start
    // and oscilloscope modes, by their German names; the choice is
    // remembered in the user settings.
    const QString modes = line("walk modes 0x");
    EXPECT_TRUE(modes.contains(tarsel ? str("0x31=Intraoral 100µm|0x41=Kanvo 100µm")
                                      : str("0x31=Pemo-Platte 100µm|0x32=Pemo-Platte 200µm")))
        << modes.toStdString();
    EXPECT_FALSE(modes.contains(str("0x8000000"))) << modes.toStdString();
    EXPECT_EQ(modes.count(str("=")), 2) << modes.toStdString();
    if (!tarsel) {
        EXPECT_TRUE(line("walk remembered").endsWith(str(" 0x31"))) << all;
    }

    // The waiting view: the mode's name, the LEDs, the animations of its
    // flags (four narrow ones, one in the PemoView layout).
    const QString waiting = line("walk waiting");
    EXPECT_TRUE(waiting.contains(tarsel ? str("modus Intraoral 100µm") : str("modus Pemo-Platte 100µm")))
        << waiting.toStdString();
    EXPECT_TRUE(waiting.contains(pemoView ? str("slots 1 animations 1 single false")
                                          : str("slots 4 animations 4 single false")))
        << waiting.toStdString();
    EXPECT_FALSE(waiting.contains(str("leds  "))) << waiting.toStdString();
    // It says what it waits for: an intraoral plate, into an entry.
    EXPECT_TRUE(waiting.endsWith(pemoView ? str(" waits Platte in den Einzug einführen")
                                          : str(" waits Platte in einen Einzug einführen")))
        << waiting.toStdString();
    const QString live = line("walk live rows");
    EXPECT_FALSE(live.contains(str("rows 0 "))) << live.toStdString();
    EXPECT_TRUE(live.contains(str("ButtonEnd=Beenden")));
    EXPECT_EQ(live.contains(str("ButtonProblem=Problem lösen")), !pemoView) << live.toStdString();

    if (tarsel) {
        // Press, release, forward, stop and back: once each, in order.
        QStringList actions;
        const QRegularExpression action(str("TarselSystem::action\\(int\\) (\\d+) = "));
        for (auto it = action.globalMatch(controllerText); it.hasNext();)
            actions.append(it.next().captured(1));
        EXPECT_EQ(actions.join(QLatin1Char(' ')), str("202 200 201 200 101")) << all;
        EXPECT_EQ(log.filter(str("walk problem done")).size(), 1) << all;
    } else {
        // The controller got the preview size, the mode, the image switch
        // and the start; the tap on Beenden one stop request.
        const QSize preview(int(std::lround((pemoView ? 170 : 435) * size.width() / 480.0)),
                            int(std::lround(110 * size.height() / 272.0)));
        const QString previewLine = QStringLiteral("(%1x%2)").arg(preview.width()).arg(preview.height());
        for (const QString &expected : {str("Mode {00000031} found"), str("VROSystem::start() exit 0"), previewLine})
            EXPECT_TRUE(controllerText.contains(expected)) << expected.toStdString();
        EXPECT_TRUE(line("walk after plate").contains(str("ButtonEnd=Beenden"))) << all;
        // One stop request up to the first disconnection (the second start's
        // abort sends the other).
        const QString firstScan = controllerText.left(controllerText.indexOf(str("disconnectDevice() entry")));
        EXPECT_EQ(firstScan.count(str("VROSystem::stopRequest() entry")), 1);
        EXPECT_EQ(controllerText.count(str("VROSystem::stopRequest() entry")), 2);
        const QString browser = line("walk browser images");
        EXPECT_TRUE(browser.contains(str("images 1 mode ") + (pemoView ? str("single") : str("multiple"))))
            << browser.toStdString();
        EXPECT_EQ(log.filter(str("walk disconnected")).size(), 1) << all;
        // A second quick start goes straight to scanning.
        EXPECT_TRUE(line("walk second").contains(str("walk second ScanPreviewScreen"))) << all;
    }
    for (const char *phase : {"modes", "wait", "live"}) {
        const QImage picture(grabs + QStringLiteral("/quick_%1.png").arg(str(phase)));
        EXPECT_EQ(picture.size(), size) << phase;
    }
    // No internal error of the scan screens.
    const QStringList critical = log.filter(str("\"Critical\"")).filter(QRegularExpression(str("Scan|scan")));
    EXPECT_TRUE(critical.isEmpty()) << critical.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, QuickScanProgramTest,
                         ::testing::Values(ProgramRun{"pemo", "PemoView", 0}, ProgramRun{"pemo", "PemoView", 2},
                                           ProgramRun{"pemo", "Orvalo2", 0}, ProgramRun{"pemo", "Orvalo2", 2},
                                           ProgramRun{"tarsel", "Orvalo2", 0}, ProgramRun{"tarsel", "Orvalo2", 2}),
                         paramName);

// The same scan as a user starts it: the scanner's own start up to its home
// screen, the quick-scan button tapped there (the hook of quickscanwalk.h),
// the real image browser closed with its own button, then the button once
// more, which goes straight to scanning with the remembered mode.
class QuickScanFromHomeTest : public QuickScanProgramTest {};

TEST_P(QuickScanFromHomeTest, TheHomeButtonScansAndRemembersTheMode)
{
    const ProgramRun &r = GetParam();
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/quickhome_") + QString::fromStdString(runName(r));
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    const QStringList log = runFromStart(app, grabs, str("quickhome=1\n"));
    const std::string all = log.filter(str("quickhome")).join(QLatin1Char('\n')).toStdString();
    auto line = [&log](const char *step) { return stepLine(log, "quickhome", step); };
    const QString controllerText = controller.log();
    ASSERT_EQ(exitCode, 0) << output << all;
    ASSERT_EQ(line("done"), str("ok")) << all;

    // The controller's two scan modes; the waiting view names the chosen one.
    const QString modes = line("modes");
    EXPECT_TRUE(modes.startsWith(str("0x31=")) || modes.contains(str("|0x31="))) << modes.toStdString();
    EXPECT_FALSE(modes.contains(str("0x80000001="))) << modes.toStdString();
    EXPECT_EQ(modes.count(str("=")), 2) << modes.toStdString();
    EXPECT_EQ(line("waiting"), str("modus Pemo-Platte 100µm connected 1")) << all;
    EXPECT_FALSE(line("live").startsWith(str("rows 0 "))) << all;
    EXPECT_TRUE(line("after").contains(str("ButtonEnd=Beenden"))) << all;

    // The controller got the preview size of the home screen, the mode, the
    // image switch and the start; Beenden one stop request.
    const QString previewLine =
        QStringLiteral("(%1x%2)").arg(std::lround(435 * 800 / 480.0)).arg(std::lround(110 * 480 / 272.0));
    for (const QString &expected : {previewLine, str("Mode {00000031} found"), str("VROSystem::start() exit 0")})
        EXPECT_TRUE(controllerText.contains(expected)) << expected.toStdString();
    const qsizetype disconnected = controllerText.indexOf(str("disconnectDevice() exit 0"));
    ASSERT_GT(disconnected, 0) << "the scanner disconnected after the browser";
    EXPECT_EQ(controllerText.left(disconnected).count(str("VROSystem::stopRequest() entry")), 1);

    // The real browser with the session's one image; its close brings home,
    // disconnected, the mode remembered.
    EXPECT_TRUE(line("browser").startsWith(str("images 1 mode multiple "))) << all;
    EXPECT_EQ(line("closed"), str("active ScannerStartScreen state 1 connected 0 remembered 0x31")) << all;
    // The second tap: no mode choice.
    EXPECT_EQ(line("second"), str("active ScanPreviewScreen")) << all;

    for (const char *phase :
         {"home", "home_modes", "home_wait", "home_live", "home_after", "home_browser", "home_second"}) {
        const QImage picture(grabs + QStringLiteral("/quick_%1.png").arg(str(phase)));
        EXPECT_EQ(picture.size(), QSize(800, 480)) << phase;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, QuickScanFromHomeTest, ::testing::Values(ProgramRun{"pemo", "Orvalo2", 2}), paramName);

// The full scan from the scanner's own start (the hook "test/fullhome" of
// quickscanwalk.h): the home screen's full-scan button, patient values
// typed on the keyboard screen, object, mode, X-ray station and values,
// the scan of the plate and the session's image in the real browser. The
// new image set on the controller's card carries the job's metadata.
class FullScanFromHomeTest : public QuickScanProgramTest {};

TEST_P(FullScanFromHomeTest, TheJobReachesTheImage)
{
    const ProgramRun &r = GetParam();
    const QSize size = r.type == 0 ? QSize(480, 272) : QSize(800, 480);
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/fullscan_%1x%2").arg(size.width()).arg(size.height());
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    const QStringList log = runFromStart(app, grabs, str("fullhome=1\n"));
    const std::string all = log.filter(str("fullhome")).join(QLatin1Char('\n')).toStdString();
    auto line = [&log](const char *step) { return stepLine(log, "fullhome", step); };
    ASSERT_EQ(exitCode, 0) << output << all;
    ASSERT_EQ(line("done"), str("ok")) << all;

    // The first visit: three empty patient values and the restore button
    // (off: no earlier job to restore).
    EXPECT_TRUE(line("patient").startsWith(str("rows 3 values empty,empty,empty restore Letzter Patient "))) << all;
    EXPECT_EQ(line("typed"), str("3 of 3")) << all;
    EXPECT_TRUE(line("modes").startsWith(str("rows 2 "))) << all;
    EXPECT_EQ(line("stations"), str("Röntgenplatz 1(checked)|Röntgenplatz 2")) << all;
    EXPECT_EQ(line("xray"), str("values 8mA|70kV|160ms|12mGy·cm² headline TXT_INFO_SCANPROJECT_XRAY")) << all;
    EXPECT_EQ(line("waiting"), str("modus Pemo-Platte 100µm nameline 1")) << all;
    EXPECT_EQ(line("browser"), str("images 1 patient 1 mode multiple")) << all;
    EXPECT_EQ(line("closed"), str("active ScannerStartScreen state 1 connected 0 lastmode 0x31")) << all;
    // No patient value reached the log.
    const QString logText = log.join(QLatin1Char('\n'));
    for (const char *text : {"Demo^", "Demo,", "Anna", "4711"})
        EXPECT_FALSE(logText.contains(str(text))) << text;

    // One new image set on the card, with the job's metadata.
    QStringList sets;
    for (QDirIterator it(controller.real("/mnt/card"), {str("*.json")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        sets.append(it.next());
    ASSERT_EQ(sets.size(), 1) << sets.join(QLatin1Char(' ')).toStdString();
    const QJsonObject meta = QJsonDocument::fromJson(readAll(sets[0]).toUtf8()).object();
    const std::string metaText = QJsonDocument(meta).toJson(QJsonDocument::Compact).toStdString();
    const std::pair<const char *, const char *> expected[] = {{"PatientName", "Demo^Anna"},
                                                              {"PatientID", "4711"},
                                                              {"XRayStationName", "Röntgenplatz 2"},
                                                              {"XRayTubeCurrent", "8"},
                                                              {"KVP", "70"},
                                                              {"ExposureTime", "160"},
                                                              {"ImageAndFluoroscopyAreaDoseProduct", "12"},
                                                              {"AcquisitionModeID", "49"}};
    for (const auto &[key, value] : expected)
        EXPECT_EQ(meta.value(str(key)).toVariant().toString(), str(value)) << key << " in " << metaText;
    // The objects as their numbers: the front teeth.
    EXPECT_EQ(meta.value(str("LegacyObjectTypeID")).toArray(), QJsonArray{51}) << metaText;
    // No internal error on the way.
    const QStringList critical = log.filter(str("\"Critical\""));
    EXPECT_TRUE(critical.isEmpty()) << critical.join(QLatin1Char('\n')).toStdString();

    for (const char *phase : {"home", "patient_empty", "patient", "objects", "intra", "modes", "stations", "xray",
                              "wait", "live", "after", "browser", "closed"})
        EXPECT_EQ(QImage(grabs + QStringLiteral("/quick_full_%1.png").arg(str(phase))).size(), size) << phase;
}

INSTANTIATE_TEST_SUITE_P(Runs, FullScanFromHomeTest,
                         ::testing::Values(ProgramRun{"pemo", "Orvalo2", 0}, ProgramRun{"pemo", "Orvalo2", 2}),
                         paramName);

} // namespace
