// The full scan in the running program from the scanner's own start against
// the Pemo build's controller on its simulated board with one plate
// ([Simulation] PlateCount=1): the hook of quickscanwalk.h taps the home
// screen's full-scan button and walks patient values typed on the keyboard
// screen, object, mode, X-ray station and values, the scan of the plate
// and the session's image in the real browser, at 480x272 and 800x480. The
// new image set on the controller's card carries the job's metadata.
// Pictures in test_output/fullscan_<size>/.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "appfolder.h"

#include "programrun.h"

namespace {

// Expected values such as "Röntgenplatz 2" and "12mGy·cm²" go beyond ASCII, so the bytes are
// decoded as UTF-8.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A file that cannot be opened reads as empty text, so a missing log shows up in the checks on its
// content.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The parameter is the UI type, 0 for 480x272 and 2 for 800x480. SetUp() starts the controller in
// a root of its own and TearDown() stops it; the program gets a second root and reaches the
// controller only through "port".
class FullScanProgramTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controllerRoot.isValid() && guiRoot.isValid());
        // Two different ports are needed: this one goes into the controller's device.ini, the
        // other into its environment and later into the program's firmware_url.
        const int consolePort = freePort();
        port = freePort();
        ASSERT_TRUE(consolePort > 0 && port > 0 && port != consolePort);
        QFile shipped(str(PEMO_DEVICE_INI));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        // The shipped settings are changed in memory and saved in the temporary root, so the
        // shipped file stays as it is.
        std::string ini = withSetting(shipped.readAll().toStdString(), "PlateCount", "1");
        ini += "\n[Console]\nPort=" + std::to_string(consolePort) + "\n";
        ASSERT_TRUE(QDir().mkpath(controllerRoot.filePath(str("opt"))));
        QFile out(controllerRoot.filePath(str("opt/device.ini")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ini.data(), qint64(ini.size()));
        // Closed explicitly, because the controller starts before this function ends and must find
        // the complete file.
        out.close();
        const std::string dir = controllerRoot.path().toStdString();
        controller = launch({VROCTRL_PEMO_PROGRAM, "-sim"},
                            {"SCANNER_ROOT=" + dir, "SCANNER_DCP_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"},
                            dir + "/out.txt");
        ASSERT_GT(controller, 0);
    }
    void TearDown() override
    {
        // TearDown() also runs after a failed SetUp(), when the pid may still be -1. kill() with
        // -1 would signal every process the user may signal.
        if (controller > 0) {
            kill(controller, SIGTERM);
            // The controller gets up to 10 seconds to end before the temporary folders are
            // deleted.
            waitExit(controller, 10000);
        }
    }

    QString controllerLog() const
    {
        QString all;
        const QDir logs(controllerRoot.filePath(str("opt/log")));
        // Names are taken in reverse order, so a suffixed log comes before the plain one:
        // vro.log.1, then vro.log.
        for (const QString &n : logs.entryList({str("vro.log*")}, QDir::Files, QDir::Name | QDir::Reversed))
            all += readAll(logs.filePath(n));
        return all;
    }

    QTemporaryDir controllerRoot;
    QTemporaryDir guiRoot;
    int port = 0;
    pid_t controller = -1;
};

TEST_P(FullScanProgramTest, FullScanFromTheHomeScreen)
{
    const QSize size = GetParam() == 0 ? QSize(480, 272) : QSize(800, 480);
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/fullscan_%1x%2").arg(size.width()).arg(size.height());
    // Pictures of an earlier run are removed, so the size check at the end sees only new ones.
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    {
        // The braces end the file's life here, which flushes it before the program is started.
        QFile user(app + str("/app_user.ini"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(QStringLiteral("[UI]\ntype=%1\nappname=Orvalo2\n[config]\nfirmware_url=tcp://127.0.0.1:%2\nallow_demomode=0\n"
                                  "httpmonitor_port=0\n[test]\nfullhome=1\ngrabs=%3\n")
                       .arg(GetParam())
                       .arg(port)
                       .arg(grabs)
                       .toUtf8());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(str("SCANNER_ROOT"), guiRoot.path());
    env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
    env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0"));
    // Nothing creates this file, so a touch device of the machine cannot interfere; the taps come
    // from the walk.
    env.insert(str("TSLIB_TSDEVICE"), guiRoot.filePath(str("no-touch-device")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(guiRoot.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    // The limit is 240 seconds. The failure is only added, so both logs are still collected below.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString logText = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001")));
    const QStringList log = logText.split(QLatin1Char('\n'));
    const std::string all = log.filter(str("fullhome")).join(QLatin1Char('\n')).toStdString();
    // Gives what follows the step's name in its first line, for "fullhome typed 3 of 3" the text
    // "3 of 3". A step that was never logged gives an empty string.
    auto line = [&log](const char *step) {
        const QString key = str(" fullhome ") + str(step) + QLatin1Char(' ');
        const QString found = log.filter(key).value(0);
        return found.mid(found.indexOf(key) + key.size());
    };
    const QString controllerText = controllerLog();
    // The logs are saved beside the pictures ahead of the first ASSERT, because the temporary
    // roots vanish with a failed test too.
    for (const auto &[name, text] : {std::pair{"vro.log", controllerText}, {"lantgui.log", logText}}) {
        QFile copy(grabs + QLatin1Char('/') + str(name));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text.toUtf8());
    }
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().right(4000).toStdString() << all;
    ASSERT_EQ(line("done"), str("ok")) << all;

    // The first visit: three empty patient values and the restore button.
    EXPECT_TRUE(line("patient").startsWith(str("rows 3 values empty,empty,empty restore Letzter Patient "))) << all;
    EXPECT_EQ(line("typed"), str("3 of 3")) << all;
    EXPECT_TRUE(line("modes").startsWith(str("rows 2 "))) << all;
    // Station 1 is preselected, while the metadata below must name station 2, which shows that the
    // walk's choice and not the default reached the controller.
    EXPECT_EQ(line("stations"), str("Röntgenplatz 1(checked)|Röntgenplatz 2")) << all;
    EXPECT_EQ(line("xray"), str("values 8mA|70kV|160ms|12mGy·cm² headline TXT_INFO_SCANPROJECT_XRAY")) << all;
    EXPECT_EQ(line("waiting"), str("modus Pemo plate 100um nameline 1")) << all;
    EXPECT_EQ(line("browser"), str("images 1 patient 1 mode multiple")) << all;
    EXPECT_EQ(line("closed"), str("active ScannerStartScreen state 1 connected 0 lastmode 0x31")) << all;
    // No patient value reached the log.
    for (const char *text : {"Demo^", "Demo,", "Anna", "4711"})
        EXPECT_FALSE(logText.contains(str(text))) << text;

    // One new image set on the card, with the job's metadata.
    QStringList sets;
    // The controller's root is new for each test, so an image set found on the card belongs to
    // this run.
    for (QDirIterator it(controllerRoot.filePath(str("mnt/card")), {str("*.json")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        sets.append(it.next());
    ASSERT_EQ(sets.size(), 1) << sets.join(QLatin1Char(' ')).toStdString();
    const QJsonObject meta = QJsonDocument::fromJson(readAll(sets[0]).toUtf8()).object();
    const std::string metaText = QJsonDocument(meta).toJson(QJsonDocument::Compact).toStdString();
    const std::pair<const char *, const char *> expected[] = {
        {"PatientName", "Demo^Anna"}, {"PatientID", "4711"}, {"XRayStationName", "Röntgenplatz 2"}, {"XRayTubeCurrent", "8"},
        {"KVP", "70"},                {"ExposureTime", "160"}, {"ImageAndFluoroscopyAreaDoseProduct", "12"}};
    // Going through QVariant accepts a number as well as a string, so 8 and "8" both match. Apart
    // from the units these are the X-ray values checked above.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(meta.value(str(key)).toVariant().toString(), str(value)) << key << " in " << metaText;
    // 49 is the 0x31 logged as lastmode when the session closed (3 * 16 + 1).
    EXPECT_EQ(meta.value(str("AcquisitionModeID")).toVariant().toString(), str("49")) << metaText;
    // The objects as their numbers: the front teeth.
    EXPECT_EQ(meta.value(str("LegacyObjectTypeID")).toArray(), QJsonArray{51}) << metaText;

    // A missing picture loads as a null image of size 0x0, so comparing the size also proves that
    // it was saved.
    for (const char *phase : {"home", "patient_empty", "patient", "objects", "intra", "modes", "stations", "xray", "wait", "live",
                              "after", "browser", "closed"})
        EXPECT_EQ(QImage(grabs + QStringLiteral("/quick_full_%1.png").arg(str(phase))).size(), size) << phase;
}

// Each size runs as a test of its own, with its own controller, roots and picture folder.
INSTANTIATE_TEST_SUITE_P(Sizes, FullScanProgramTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) { return info.param == 0 ? "480x272" : "800x480"; });

} // namespace
