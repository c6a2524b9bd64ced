// The oscilloscope in the running program against the Pemo controller on
// its simulated board with one plate, at 800x480 from the real start: the
// test's folder offers "OscilloscopScreen" as a workflow of the home
// screen, and the hook of oscilloscopewalk.cpp walks it. With the scope
// mode 0x80000002 in the controller's mode file (the values of 0x31 with
// PMT_HV 700) the controller's log shows what the screen sent at each
// moment; without it the screen writes 500, selects no mode, and the start the
// controller refuses is told.  Pictures and both logs in test_output/oscilloscope_<run>/.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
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

// The mode lists are Latin-1 ("µm" in their names).
QString readLatin1(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// The shipped modes without their scope mode 0x80000002.
QString modesWithoutScope(QString shipped)
{
    const qsizetype begin = shipped.indexOf(str("[Mode-{80000002}]"));
    if (begin < 0)
        return shipped;
    qsizetype end = shipped.indexOf(str("\n["), begin);
    if (end < 0)
        end = shipped.size();
    return shipped.remove(begin, end + 1 - begin);
}

// The shipped modes with a scope mode of the test: the section of 0x31
// under the id 0x80000002, its name and high voltage its own.
QString modesWithScope(const QString &all)
{
    const QString shipped = modesWithoutScope(all);
    const qsizetype begin = shipped.indexOf(str("[Mode-{00000031}]"));
    if (begin < 0)
        return QString();
    qsizetype end = shipped.indexOf(str("\n["), begin);
    if (end < 0)
        end = shipped.size();
    QString section = shipped.mid(begin, end - begin);
    section.replace(str("[Mode-{00000031}]"), str("[Mode-{80000002}]"));
    section.replace(QRegularExpression(str("\\nModeName=[^\\n]*")), str("\nModeName=Oscilloscope"));
    section.replace(QRegularExpression(str("\\nPMT_HV=\\d+")), str("\nPMT_HV=700"));
    return shipped + str("\n") + section + str("\n");
}

class OscilloscopeProgramTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiRoot.isValid());
        // The shipped list holds a scope mode: "mode" runs one of its own,
        // "nomode" a list without it.
        const QString shipped = readLatin1(str(PEMO_MODES_DEFAULT));
        ASSERT_TRUE(shipped.contains(str("[Mode-{80000002}]")));
        const bool withMode = std::string(GetParam()) == "mode";
        const QString modes = withMode ? modesWithScope(shipped) : modesWithoutScope(shipped);
        ASSERT_EQ(modes.count(str("[Mode-{80000002}]")), withMode ? 1 : 0);
        QFile file(controller.real("/opt/modes.ini"));
        ASSERT_TRUE(QDir().mkpath(controller.real("/opt")) && file.open(QIODevice::WriteOnly));
        file.write(modes.toLatin1());
        file.close();
        ASSERT_TRUE(controller.start(withSetting(controller.shippedIni(), "PlateCount", "1")));
    }

    SimController controller{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI};
    QTemporaryDir guiRoot;
};

TEST_P(OscilloscopeProgramTest, TheScopeAgainstTheController)
{
    const bool withMode = std::string(GetParam()) == "mode";
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    const QString grabs = str(TEST_OUTPUT_DIR "/oscilloscope_") + str(GetParam());
    QDir(grabs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(grabs));
    {
        QFile user(app + str("/app_user.ini"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(QStringLiteral("[UI]\ntype=2\n[config]\nfirmware_url=tcp://127.0.0.1:%1\nallow_demomode=0\n"
                                  "httpmonitor_port=0\n[test]\noscilloscope=%2\ngrabs=%3\n"
                                  "[Workflows]\nName_1=OscilloscopScreen\nText_1=TXT_MENU_OSCILLOSCOPE\n"
                                  "Icon_1=icons:menu/OSCILLOSCOPE.PNG\nIconPressed_1=icons:menu/OSCILLOSCOPE.PNG\n")
                       .arg(controller.port)
                       .arg(str(GetParam()), grabs)
                       .toUtf8());
    }
    QProcess process;
    process.setProcessEnvironment(programEnvironment(guiRoot.path()));
    process.setWorkingDirectory(guiRoot.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lantgui did not end";
    }
    const QString guiLog = readAll(guiRoot.filePath(str("opt/log/lantgui.log.001")));
    const QString controllerText = controller.log();
    for (const auto &[name, text] : {std::pair{"vro.log", controllerText}, {"lantgui.log", guiLog}}) {
        QFile copy(grabs + QLatin1Char('/') + str(name));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(text.toUtf8());
    }
    QMap<QString, QString> steps;
    static const QRegularExpression stepLine(str(" osciwalk (\\S+) (.*)$"));
    for (const QString &l : guiLog.split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = stepLine.match(l); m.hasMatch())
            steps.insert(m.captured(1), m.captured(2));
    const std::string walked =
        guiLog.split(QLatin1Char('\n')).filter(str("osciwalk")).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().right(4000).toStdString() << walked;
    ASSERT_EQ(steps.value(str("done")), str("ok")) << walked;

    // The high voltages the controller took, in order (its own at its start
    // and at each scan set-up among them), and the oscilloscope mode
    // entered and left (actions 5 and 6) once per Start.
    QStringList voltages;
    static const QRegularExpression hv(str("\\[HWIO\\] setPmtVoltage (-?\\d+)\\.\\d+"));
    for (auto it = hv.globalMatch(controllerText); it.hasNext();)
        voltages.append(it.next().captured(1));
    const QString sent = voltages.join(QLatin1Char(' '));
    QStringList actions;
    static const QRegularExpression action(str("PemoSystem::action\\(int\\) (\\d+) = "));
    for (auto it = action.globalMatch(controllerText); it.hasNext();)
        actions.append(it.next().captured(1));
    EXPECT_EQ(actions.join(QLatin1Char(' ')), withMode ? str("5 6 5 6") : str("5 6")) << walked;
    EXPECT_EQ(controllerText.count(str("VROSystem::stopRequest() entry")), withMode ? 2 : 0);

    if (withMode) {
        EXPECT_EQ(steps.value(str("opened")),
                  str("min|max|Ø|HV 700 V pmt 700 connected 1 bar Zurück HV Grenzen Auto Start"))
            << walked;
        EXPECT_TRUE(controllerText.contains(str("Mode {80000002} found"))) << "the scope mode selected";
        EXPECT_EQ(steps.value(str("started")), str("running 1 text Stopp interval 80 active 1")) << walked;
        EXPECT_TRUE(steps.value(str("capture")).endsWith(str(" pmt 700"))) << walked;
        // A line of the plate: the 1615 samples of the simulated frame, the
        // limits not yet applied.
        EXPECT_TRUE(steps.value(str("line"))
                        .contains(QRegularExpression(
                            str("^min \\d+\\|max [1-9]\\d*\\|Ø \\d+\\|HV 700 V samples 1615 limits "))))
            << walked;
        // Ten lines on the automatic limits enclose the tracked range.
        const QRegularExpressionMatch later =
            QRegularExpression(
                str("^min \\d+\\|max \\d+\\|Ø \\d+\\|HV 700 V limits (\\d+) (\\d+) track (\\d+) (\\d+)$"))
                .match(steps.value(str("later")));
        ASSERT_TRUE(later.hasMatch()) << walked;
        const int lower = later.captured(1).toInt(), upper = later.captured(2).toInt();
        EXPECT_LE(lower, later.captured(3).toInt()) << walked;
        EXPECT_LE(later.captured(3).toInt(), later.captured(4).toInt()) << walked;
        EXPECT_LT(later.captured(4).toInt(), upper) << walked;
        EXPECT_LT(upper, 65520) << walked;
        EXPECT_EQ(steps.value(str("zoom")), str("Manuell")) << walked;
        EXPECT_EQ(steps.value(str("limits")), str("zoom Manuell slider 1 handles %1 %2").arg(lower).arg(upper))
            << walked;
        const QRegularExpressionMatch dragged =
            QRegularExpression(str("^voltage (\\d+) label HV (\\d+) V pmt (\\d+)$")).match(steps.value(str("dragged")));
        ASSERT_TRUE(dragged.hasMatch()) << walked;
        const int v = dragged.captured(1).toInt();
        EXPECT_GT(v, 700);
        EXPECT_EQ(dragged.captured(2).toInt(), v);
        EXPECT_EQ(dragged.captured(3).toInt(), v);
        EXPECT_TRUE(steps.value(str("stopped")).startsWith(str("running 0 text Start timer 0 pmt 0 min "))) << walked;
        EXPECT_EQ(steps.value(str("second")), str("running 1 pmt %1").arg(v)) << walked;
        // Opening 700; at the capture 699, then 700; the drag up to its
        // value; Stop 0; the second capture with the dragged value; Back 0
        // (the controller sets its own values at each scan set-up and end).
        const QRegularExpression order(
            str("^\\d+ 700 (\\d+ )*699 700 (\\d+ )*%1 0 (\\d+ )*%2 %1 0( \\d+)*$").arg(v).arg(v - 1));
        EXPECT_TRUE(order.match(sent).hasMatch()) << sent.toStdString();
    } else {
        EXPECT_EQ(steps.value(str("opened")),
                  str("min|max|Ø|HV 500 V pmt 500 connected 1 bar Zurück HV Grenzen Auto Start"))
            << walked;
        EXPECT_FALSE(controllerText.contains(str("Mode {80000002}"))) << "no mode selected";
        EXPECT_TRUE(controllerText.contains(str("start() try to start without scanmode")));
        // A glance switches the voltage on and, on Back, off again.
        EXPECT_EQ(steps.value(str("glance")), str("pmt 500")) << walked;
        EXPECT_EQ(steps.value(str("glanced")), str("pmt 0")) << walked;
        // The refused start is told, with the controller's code; nothing runs.
        const QRegularExpressionMatch refused =
            QRegularExpression(str("^running 0 pmt 0 message (.*)$")).match(steps.value(str("refused")));
        ASSERT_TRUE(refused.hasMatch()) << walked;
        EXPECT_TRUE(
            refused.captured(1).startsWith(str("Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler -")))
            << walked;
        EXPECT_TRUE(refused.captured(1).contains(str("Modus des Oszilloskops"))) << walked;
        // The label tells the voltage the scanner has after the refusal.
        EXPECT_EQ(steps.value(str("stopped")), str("running 0 text Start pmt 0 timer 0 label HV 0 V")) << walked;
        EXPECT_TRUE(QRegularExpression(str("^\\d+ 500 0 500 0$")).match(sent).hasMatch()) << sent.toStdString();
    }
    EXPECT_EQ(steps.value(str("home")), str("active ScannerStartScreen pmt 0 connected 0")) << walked;

    for (const char *phase :
         withMode ? std::vector<const char *>{"open", "line", "limits_auto", "limits", "voltage", "stopped"}
                  : std::vector<const char *>{"open", "refused"}) {
        const QImage picture(grabs + QStringLiteral("/osci_%1.png").arg(str(phase)));
        EXPECT_EQ(picture.size(), QSize(800, 480)) << phase;
    }
    const QStringList critical = guiLog.split(QLatin1Char('\n')).filter(str("\"Critical\""));
    EXPECT_TRUE(critical.isEmpty()) << critical.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, OscilloscopeProgramTest, ::testing::Values("mode", "nomode"));

} // namespace
