// The scanner's start in the running program: lantgui_testprog on a copy of
// the built application folder, offscreen, with its own SCANNER_ROOT, and
// ScannerInitScreen as the start screen. The start-up walk of the test
// library (initwalk.h) follows it, answers its messages and tells what it
// saw; the home screen is a recording stand-in.
//
// Peers: the Pemo build's controller (vroctrl -sim) on a free loopback port
// in a folder of its own; no controller at all (the demonstration scanner
// of the folder); a test peer that takes the mirror's connection and
// refuses the command layer's.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "appfolder.h"

#include "controllerconnection.h"
#include "programrun.h"
#include "simcontroller.h"
#include "scannerpeer.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

using Keys = QMap<QString, QString>;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct StartRun {
    int exitCode = -1;
    QStringList log;
    QString output;

    QStringList lines(const QString &text) const { return log.filter(text); }
    // The internal errors, without the report of the home screen's stand-in
    // put over the real one on purpose (and the history entry of its alarm,
    // which is taken back at once).
    QStringList criticals() const
    {
        QStringList found;
        bool afterReplacement = false;
        for (const QString &line : lines(QStringLiteral("\"Critical\""))) {
            const bool replacement = line.contains(QLatin1String("name conflict with screenname ScannerStartScreen"));
            if (!replacement && !(afterReplacement && line.contains(QLatin1String("PropDbAlarmObserver"))))
                found << line;
            afterReplacement = replacement;
        }
        return found;
    }
    QString all() const { return log.join(QLatin1Char('\n')); }
    // The index of the first line that holds the text; -1 when none does.
    int at(const QString &text, int from = 0) const
    {
        for (int i = from; i < log.size(); ++i)
            if (log.at(i).contains(text))
                return i;
        return -1;
    }
    // The numbers of the "init step" lines in order.
    QList<int> steps() const
    {
        QList<int> found;
        for (const QString &line : log) {
            const qsizetype at = line.indexOf(QLatin1String(" init step "));
            if (at >= 0)
                found << line.mid(at + 11).toInt();
        }
        return found;
    }
    // The text after "initwalk value <key>=".
    QString value(const QString &key) const
    {
        const QString marker = QStringLiteral("initwalk value ") + key + QLatin1Char('=');
        const QStringList found = lines(marker);
        return found.isEmpty() ? QStringLiteral("<none>")
                               : found.first().mid(found.first().indexOf(marker) + marker.size());
    }
};

QString stepsText(const QList<int> &steps)
{
    QStringList s;
    for (int n : steps)
        s << QString::number(n);
    return s.join(QLatin1Char(','));
}

// The Pemo controller on the simulated board in a folder of its own, its
// settings changed as given, with a client of the test's own.
class Controller : public SimController {
public:
    Controller() : SimController(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI) {}

    // The shipped settings with the [System] lines given in place of
    // their own.
    bool start(const QByteArray &systemLines = QByteArray())
    {
        QByteArray ini = QByteArray::fromStdString(shippedIni());
        for (const QByteArray &line : systemLines.split('\n')) {
            const QByteArray key = line.left(line.indexOf('=') + 1);
            const qsizetype at = ini.indexOf("\n" + key);
            if (key.isEmpty() || at < 0)
                continue;
            ini.remove(at + 1, ini.indexOf('\n', at + 1) - at);
        }
        ini.replace("[System]\n", "[System]\n" + systemLines);
        return SimController::start(ini.toStdString());
    }

    // The test's own client, a second one beside the user interface.
    bool connect()
    {
        connection = std::make_unique<ControllerConnection>();
        connection->command.setReceiveTimeout(30000);
        return connection->open(url(), 400, 60000);
    }

    // Ends before the controller does.
    std::unique_ptr<ControllerConnection> connection;
};

class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        app = root.filePath(str("app"));
        ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    }

    QString signalFile(const char *name) const { return root.filePath(str("signals/")) + str(name); }

    // Starts the program with the settings over the folder's; the files of
    // an earlier run (log, user settings, signals) are gone first.
    void start(const Keys &keys)
    {
        QDir(root.filePath(str("opt/log"))).removeRecursively();
        QDir(root.filePath(str("signals"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("opt/log"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(str("signals"))));
        QFile::remove(app + str("/prop_user.ini"));
        QFile::remove(app + str("/app_user.ini"));
        {
            QSettings user(app + str("/app_user.ini"), QSettings::IniFormat);
            const Keys base = {{str("config/httpmonitor_port"), str("0")}, {str("test/initwalk"), str("1")}};
            for (auto it = base.cbegin(); it != base.cend(); ++it)
                user.setValue(it.key(), it.value());
            for (auto it = keys.cbegin(); it != keys.cend(); ++it)
                user.setValue(it.key(), it.value());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(str("SCANNER_ROOT"), root.path());
        env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        env.insert(str("ASAN_OPTIONS"), str("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
        ASSERT_TRUE(process.waitForStarted());
    }

    StartRun finish()
    {
        StartRun r;
        if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, 100000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        r.exitCode = process.exitCode();
        r.output = QString::fromUtf8(process.readAll());
        QFile log(root.filePath(str("opt/log/lantgui.log.001")));
        if (log.open(QIODevice::ReadOnly))
            r.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return r;
    }

    StartRun run(const Keys &keys)
    {
        start(keys);
        return finish();
    }

    bool waitForSignal(const char *name, int ms = 60000)
    {
        return waitFor([&] { return QFile::exists(signalFile(name)) || process.state() == QProcess::NotRunning; },
                       ms) &&
               QFile::exists(signalFile(name));
    }
    void quit() { writeFile(signalFile("quit"), QByteArray()); }

    QTemporaryDir root;
    QString app;
    QProcess process;
};

const QList<int> ControllerSteps = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const QList<int> DemoSteps = {0, 1, 11, 12, 3, 4, 5, 6, 7, 8};

// The Kanvo-only Tarsel identity of the controller's settings.
const QByteArray KanvoSystem = "DeviceID=Foo Bar 4871-000-93 12345\nDeviceType=21\nKanvoView=1\n";

TEST_F(StartTest, AgainstTheControllerTheStepsRunInOrderAndTheHomeScreenOpens)
{
    Controller controller;
    ASSERT_TRUE(controller.start(KanvoSystem));
    // The program starts while the controller is still coming up.
    start(
        {{str("config/firmware_url"), controller.url()},
         {str("config/allow_demomode"), str("0")},
         {str("test/signals"), root.filePath(str("signals"))},
         {str("test/waitfor"), str("UserId=PC-Remote,SystemState=2")},
         {str("test/report"), str("Device/Name,Device/Itemnumber,Device/Serialnumber,Device/VersionFw,GuiVersion,"
                                  "gui/ObjectSelection,ObjectEnable/Intra,ObjectEnable/IntraChild,ObjectEnable/Others,"
                                  "Workflows/Name_3")}});
    ASSERT_TRUE(waitForSignal("home"));
    ASSERT_TRUE(controller.connect());

    // A second client takes the scanner: the user interface sees who and
    // the connected state within about the second its polling takes.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(controller.connection->command.Connect(str("PC-Remote"), str("Test")), 0);
    EXPECT_TRUE(waitForSignal("seen", 20000));
    EXPECT_LT(clock.elapsed(), 3000);
    // The controller's report names the user interface's version.
    QString report;
    EXPECT_TRUE(waitFor(
        [&] {
            return controller.connection->command.Report(report) == 0 &&
                   report.contains(str("Gui=1.2.1.2053 from Orvalo2_R1.2.1"));
        },
        20000))
        << report.toStdString();
    controller.connection->command.Disconnect();
    quit();
    const StartRun r = finish();

    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
    EXPECT_EQ(r.steps(), ControllerSteps) << stepsText(r.steps()).toStdString();
    EXPECT_EQ(r.lines(str("initwalk home markers home")).size(), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines(str("initwalk connector GlobalDcp DcpConnector")).size(), 1);
    EXPECT_EQ(r.lines(str("initwalk connector Command DcpVroCommand")).size(), 1);
    // The wait of step 4 ends only on a usable state: the last state seen
    // before step 5 is one, and none seen at step 4 before it ended it.
    const int step5 = r.at(str("init step 5"));
    ASSERT_GT(step5, 0);
    const int ended = r.at(str("firmwareConnectedTimer"));
    ASSERT_GT(ended, 0);
    EXPECT_LT(ended, step5);
    auto usable = [](int state) { return state == 1 || state == 2 || state == 4 || state == 6 || state > 99; };
    auto stateOf = [](const QString &line) { return line.section(QLatin1Char(' '), -3, -3).toInt(); };
    const QStringList seen = r.log.mid(0, ended).filter(str("initwalk state "));
    ASSERT_FALSE(seen.isEmpty()) << r.all().toStdString();
    // The wait reads the database itself, so the change that ended it may
    // reach the walk's log just after.
    const QStringList after = r.log.mid(ended).filter(str("initwalk state "));
    EXPECT_TRUE(usable(stateOf(seen.last())) || (!after.isEmpty() && usable(stateOf(after.first()))))
        << seen.last().toStdString();
    for (const QString &line : seen.mid(0, seen.size() - 1)) {
        if (line.endsWith(str(" step 4"))) {
            EXPECT_FALSE(usable(stateOf(line))) << line.toStdString();
        }
    }

    // The device identity from DeviceId, the Kanvo-only variant.
    EXPECT_EQ(r.lines(str("initwalk headline Foo Bar")).size(), 1)
        << r.lines(str("initwalk headline")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.value(str("Device/Name")), str("Foo Bar"));
    EXPECT_EQ(r.value(str("Device/Itemnumber")), str("4871-000-93"));
    EXPECT_EQ(r.value(str("Device/Serialnumber")), str("12345"));
    EXPECT_FALSE(r.value(str("Device/VersionFw")).isEmpty());
    EXPECT_EQ(r.value(str("GuiVersion")), str("1.2.1.2053 from Orvalo2_R1.2.1"));
    // The shipped head object: only an NDT device changes it.
    EXPECT_EQ(r.value(str("gui/ObjectSelection")), str("head"));
    for (const char *key : {"ObjectEnable/Intra", "ObjectEnable/IntraChild", "ObjectEnable/Others"})
        EXPECT_EQ(r.value(str(key)), str("-1")) << key;
    EXPECT_EQ(r.value(str("Workflows/Name_3")), QString());
    EXPECT_EQ(
        r.lines(str("initwalk workflows ScannerWorkflowScan|ScannerWorkflowScanQuickAll|ScannerWorkflowScanQuickOpg|"
                    "ScannerWorkflowImagePatient|ScannerWorkflowImageProcessing"))
            .size(),
        1)
        << r.lines(str("initwalk workflows")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.criticals().isEmpty()) << r.criticals().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StartTest, TheControllersMessageIsShownOnceAndTheFairModeQuestionAnswered)
{
    Controller controller;
    ASSERT_TRUE(controller.start());
    ASSERT_TRUE(controller.connect());
    const QString grabs = root.filePath(str("grabs"));
    ASSERT_TRUE(QDir().mkpath(grabs));
    const Keys keys = {{str("config/firmware_url"), controller.url()},
                       {str("config/allow_demomode"), str("0")},
                       {str("test/grabs"), grabs},
                       {str("test/answer_MsgFwUpdateReset"), str("ButtonOk")}};
    // The messages stay beside the test program (test_output) for a look
    // by eye, at the screen type of the run.
    auto keep = [&](const char *action, const char *type) {
        const QString kept = QCoreApplication::applicationDirPath() + str("/test_output");
        QDir().mkpath(kept);
        const QString copy = kept + QStringLiteral("/lantgui_start_%1_%2.png").arg(str(action), str(type));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(grabs + QStringLiteral("/message_%1.png").arg(str(action)), copy)) << action;
    };

    struct Case {
        const char *left;
        const char *shown; // the translated text, or none
    };
    for (const Case &c :
         {Case{"factoryreset performed at 10:00", "Die Werkseinstellungen des Scanners wurden wiederhergestellt."},
          Case{"FirmwareUpdateSuccess 1.2.4\n", "Die Firmware des Scanners wurde erfolgreich aktualisiert."},
          Case{"Calibration due", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(writeFile(controller.real("/opt/message"), QByteArray(c.left)));
        const StartRun r = run(keys);
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
        EXPECT_EQ(r.steps(), ControllerSteps) << stepsText(r.steps()).toStdString();
        const QStringList messages = r.lines(str("initwalk message "));
        if (c.shown) {
            ASSERT_EQ(messages.size(), 1) << r.all().toStdString();
            EXPECT_TRUE(messages.first().endsWith(str("action MsgFwUpdateReset importance 6 buttons ButtonOk text ") +
                                                  str(c.shown)))
                << messages.first().toStdString();
            // The sequence went on after the message was closed.
            EXPECT_LT(r.at(str("initwalk message ")), r.at(str("init step 7")));
            keep("MsgFwUpdateReset", "800x480");
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(r.lines(QByteArray(c.left).isEmpty()
                                  ? str("No out of firmware message found")
                                  : str("Found unknown firmware message: \"%1\"").arg(str(c.left)))
                          .size(),
                      1);
        }
        EXPECT_EQ(readFile(controller.real("/opt/message")), QByteArray());
    }

    // Fair mode on the controller: "No" keeps it and goes home; "Yes"
    // switches it off on the controller and ends at the restart message.
    DCValue on{};
    on.type = DC_INT;
    on.value.i = 1;
    auto &command = controller.connection->command;
    ASSERT_EQ(command.setProperty(command.findProperty(str("DemoMode")), &on), 0);
    auto demoMode = [&] {
        DCValue v{};
        v.type = DC_INT;
        return command.getProperty(command.findProperty(str("DemoMode")), &v) == 0 ? v.value.i : -1;
    };
    const QString question = str("Der Messemodus ist aktiv. Es können keine Bilder aufgenommen werden. "
                                 "Soll der Messemodus ausgeschaltet werden?");
    {
        Keys no = keys;
        no.insert(str("test/answer_QuestionDemoMode"), str("ButtonNo"));
        no.insert(str("UI/type"), str("0"));
        const StartRun r = run(no);
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
        EXPECT_EQ(
            r.lines(str("initwalk message action QuestionDemoMode importance 6 buttons ButtonYes|ButtonNo text ") +
                    question)
                .size(),
            1)
            << r.lines(str("initwalk message")).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.lines(str("initwalk home markers home")).size(), 1);
        EXPECT_EQ(demoMode(), 1);
        keep("QuestionDemoMode", "480x272");
    }
    {
        Keys yes = keys;
        yes.insert(str("test/answer_QuestionDemoMode"), str("ButtonYes"));
        yes.insert(str("test/signals"), root.filePath(str("signals")));
        start(yes);
        ASSERT_TRUE(waitForSignal("message_MsgRestartDevice"));
        EXPECT_TRUE(waitFor([&] { return demoMode() == 0; }, 20000));
        quit();
        const StartRun r = finish();
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
        EXPECT_EQ(r.lines(str("initwalk message action MsgRestartDevice importance 6 buttons  text "
                              "Der Messemodus ist ausgeschaltet. Bitte starten Sie das Gerät neu."))
                      .size(),
                  1)
            << r.lines(str("initwalk message")).join(QLatin1Char('\n')).toStdString();
        // The start-up ends at the message: no home screen, no last step.
        EXPECT_TRUE(r.lines(str("initwalk home")).isEmpty());
        EXPECT_EQ(r.steps().last(), 7);
        keep("QuestionDemoMode", "800x480");
        keep("MsgRestartDevice", "800x480");
    }
}

// Without a controller, the demonstration scanner: the steps, the hold at
// step 4 while the demonstration file reads SystemState 3 (until the walk
// writes 1), and the picture of that step at both screen types.
class DemoStartTest : public StartTest, public ::testing::WithParamInterface<int> {};

// A point at a fraction of the ring's radius, clockwise from twelve o'clock.
QPoint onRing(const QRect &ring, double angle, double fraction)
{
    const double rad = angle * M_PI / 180.0;
    const double r = fraction * ring.width() / 2.0;
    return QPoint(qRound(ring.x() + ring.width() / 2.0 + r * std::sin(rad)),
                  qRound(ring.y() + ring.height() / 2.0 - r * std::cos(rad)));
}

bool green(QRgb px)
{
    return qGreen(px) > qRed(px) + 60 && qGreen(px) > qBlue(px) + 60;
}

bool pale(QRgb px)
{
    return qRed(px) > 150 && std::abs(qRed(px) - qGreen(px)) < 20 && std::abs(qGreen(px) - qBlue(px)) < 20;
}

QRect rectFrom(const QString &text)
{
    // "x,y wxh"
    const QStringList parts = text.split(QLatin1Char(' '));
    const QStringList xy = parts.value(0).split(QLatin1Char(','));
    const QStringList wh = parts.value(1).split(QLatin1Char('x'));
    return QRect(xy.value(0).toInt(), xy.value(1).toInt(), wh.value(0).toInt(), wh.value(1).toInt());
}

TEST_P(DemoStartTest, AnUnreachableControllerFallsBackToTheDemonstrationScanner)
{
    const int type = GetParam();
    const QSize size = type == 0 ? QSize(480, 272) : QSize(800, 480);
    QSettings demo(app + str("/demo/demo.ini"), QSettings::IniFormat);
    demo.setValue(str("SystemState"), str("3"));
    demo.sync();
    const QString grabs = root.filePath(str("grabs"));
    ASSERT_TRUE(QDir().mkpath(grabs));

    const StartRun r = run({{str("UI/type"), QString::number(type)},
                            {str("config/firmware_url"), str("no controller here")},
                            {str("test/hold"), str("1")},
                            {str("test/grabs"), grabs},
                            {str("test/report"), str("Device/Name,Device/Serialnumber,GuiVersion")}});

    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
    EXPECT_EQ(r.steps(), DemoSteps) << stepsText(r.steps()).toStdString();
    EXPECT_EQ(r.lines(str("init of step #1 failed.")).size(), 1);
    EXPECT_EQ(r.lines(str("initwalk connector GlobalDcp FileConnector")).size(), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines(str("initwalk connector Command DemoVroCommand")).size(), 1);
    EXPECT_EQ(r.lines(str("initwalk home markers home")).size(), 1);
    EXPECT_EQ(r.value(str("Device/Name")), str("Orvalo Demo"));
    EXPECT_EQ(r.value(str("Device/Serialnumber")), str("DEMO0001"));
    // The demonstration file keeps the version: no controller to tell.
    EXPECT_EQ(r.value(str("GuiVersion")), str("1.2.1.2053 from Orvalo2_R1.2.1"));
    // Step 4 held until the walk wrote the usable state.
    const int held = r.at(str("initwalk wrote SystemState 1"));
    ASSERT_GT(held, 0) << r.all().toStdString();
    EXPECT_LT(r.at(str("init step 4")), held);
    EXPECT_GT(r.at(str("init step 5")), held);
    EXPECT_TRUE(r.criticals().isEmpty()) << r.criticals().join(QLatin1Char('\n')).toStdString();

    // The picture of step 4: the headline, the ring with its five marks
    // (0, 25, 50, 75 and 100 percent: filled up to the last mark passed)
    // and the needle at 75 percent.
    const QStringList step4 = r.lines(str("initwalk step4 value "));
    ASSERT_EQ(step4.size(), 1) << r.all().toStdString();
    const QString line = step4.first();
    const QRect ring = rectFrom(line.section(str(" ring "), 1).section(str(" headline_at"), 0, 0));
    const QRect headline = rectFrom(line.section(str(" headline_at "), 1));
    const int value = line.section(str("value "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GE(value, 270);
    EXPECT_LE(value, 272);
    const QString kept = QCoreApplication::applicationDirPath() + str("/test_output");
    QDir().mkpath(kept);
    const QString copy = kept + QStringLiteral("/lantgui_start_step4_%1x%2.png").arg(size.width()).arg(size.height());
    QFile::remove(copy);
    QFile::copy(grabs + str("/init_step4.png"), copy);
    const QImage picture = QImage(grabs + str("/init_step4.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), size);
    int ink = 0;
    for (int y = headline.top(); y <= headline.bottom(); ++y)
        for (int x = headline.left(); x <= headline.right(); ++x)
            ink += picture.pixel(x, y) != picture.pixel(0, 0);
    EXPECT_GT(ink, 50) << "no headline";
    for (double angle : {10.0, 80.0, 100.0, 170.0, 190.0, 260.0})
        EXPECT_TRUE(green(picture.pixel(onRing(ring, angle, 0.6)))) << angle;
    for (double angle : {280.0, 315.0, 350.0})
        EXPECT_TRUE(pale(picture.pixel(onRing(ring, angle, 0.6)))) << angle;
    // The marks cut the filled ring: at 90 and 180 degrees no green.
    for (double angle : {90.0, 180.0})
        EXPECT_FALSE(green(picture.pixel(onRing(ring, angle, 0.6)))) << angle;
}

INSTANTIATE_TEST_SUITE_P(ScreenTypes, DemoStartTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "S480x272" : "S800x480");
                         });

// Settings without "ScannerParameter/StandbyOn": the start-up's way back of
// the standby sends nothing, and the controller keeps its 150 s (reading the
// missing key as "off" once switched its standby off with -1).
TEST_F(StartTest, AMissingStandbySettingIsNotSentToTheController)
{
    Controller controller;
    std::string ini = controller.shippedIni();
    const std::string shipped = "UseStandby=-1\nTimeToStandby=60\n";
    const size_t at = ini.find(shipped);
    ASSERT_NE(at, std::string::npos) << "the shipped [PentaPrisma] has both";
    ini.replace(at, shipped.size(), "UseStandby=1\nTimeToStandby=150\n");
    ASSERT_TRUE(controller.SimController::start(ini));
    QByteArray props = readFile(app + str("/prop.ini"));
    ASSERT_TRUE(props.contains("\nStandbyOn=0\n"));
    props.replace("\nStandbyOn=0\n", "\n");
    ASSERT_TRUE(writeFile(app + str("/prop.ini"), props));

    // Home, once the controller's 150 s have become the 3 minutes.
    start({{str("config/firmware_url"), controller.url()},
           {str("config/allow_demomode"), str("0")},
           {str("test/signals"), root.filePath(str("signals"))},
           {str("test/waitfor"), str("ScannerParameter/StandbyMinute=3")}});
    ASSERT_TRUE(waitForSignal("seen"));
    quit();
    const StartRun r = finish();
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
    EXPECT_FALSE(r.lines(str("ScannerParameter/StandbyOn is missing - the standby is not sent")).isEmpty())
        << r.all().toStdString();

    ASSERT_TRUE(controller.connect());
    DcpVroCommand &command = controller.connection->command;
    DCValue v{};
    v.type = DC_INT;
    ASSERT_EQ(command.getProperty(command.findProperty(str("BeamDeflectorTimeout")), &v), 0);
    EXPECT_EQ(v.value.i, 150);
    EXPECT_TRUE(readFile(controller.real("/opt/device.ini")).contains("UseStandby=1\n"));
}

// Each build's shipped settings tell the model (the menus then offer its
// own rows), and each build installs its mode description: the start
// raises no internal error on either.
TEST_F(StartTest, EachShippedModelTellsItsTypeAndGivesItsModeDescription)
{
    // The assistant's scan modes in German: the start and oscilloscope
    // modes not among them.
    const struct {
        const char *program;
        const char *ini;
        const char *model;
        const char *modes;
    } builds[] = {{VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI, "Pemo", "Pemo-Platte 100µm"},
                  {VROCTRL_TARSEL_PROGRAM, TARSEL_DEVICE_INI, "Tarsel", "Intraoral 100µm|Kanvo 100µm"}};
    for (const auto &build : builds) {
        SCOPED_TRACE(build.model);
        SimController controller(build.program, build.ini);
        ASSERT_TRUE(controller.startShipped());
        start({{str("config/firmware_url"), controller.url()},
               {str("config/allow_demomode"), str("0")},
               {str("test/signals"), root.filePath(str("signals"))},
               {str("test/report"), str("Device/Model")}});
        ASSERT_TRUE(waitForSignal("home"));
        quit();
        const StartRun r = finish();
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
        EXPECT_EQ(r.value(str("Device/Model")), str(build.model)) << r.all().toStdString();
        EXPECT_EQ(r.lines(str("initwalk modes ") + str(build.modes)).size(), 1)
            << r.lines(str("initwalk modes")).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.lines(str("could not find entry System.DeviceType")).isEmpty());
        EXPECT_TRUE(r.lines(str("gives no mode description")).isEmpty());
        EXPECT_TRUE(r.criticals().isEmpty()) << r.criticals().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(StartTest, WithoutTheDemonstrationAllowanceAnUnreachableControllerFailsTheStart)
{
    const StartRun r = run(
        {{str("config/firmware_url"), str("no controller here")}, {str("config/allow_demomode"), str("0")}});
    // The application's start failure and its alarm screen, which the test
    // library's watch closes once and then ends the program on.
    EXPECT_EQ(r.exitCode, 3) << r.output.toStdString() << r.all().toStdString();
    EXPECT_EQ(r.steps(), (QList<int>{0, 1})) << stepsText(r.steps()).toStdString();
    EXPECT_EQ(r.lines(str("BaseApplication::do_init() failed!")).size(), 1);
    EXPECT_FALSE(r.lines(str("AlarmScreenWatch ScannerAlarmScreen opened 1")).isEmpty()) << r.all().toStdString();
    EXPECT_TRUE(r.lines(str("initwalk home")).isEmpty());
}

TEST_F(StartTest, AFailedCommandLinkKeepsTheMirrorAndSimulatesOnlyTheCommands)
{
    // The peer takes its clients once lantgui runs: the test process starts
    // it before it has threads of its own.
    ScannerPeer peer(true, false);
    peer.device.setInt("SystemState", 1);
    peer.device.setBytes("DeviceId", ScannerPeer::text("Peer Scanner 4870-000-10 P42"));
    // The mirror's connection is the only one the peer takes.
    peer.device.setAcceptLimit(1);
    const QString url = str("tcp://127.0.0.1:%1").arg(peer.device.port());

    start({{str("config/firmware_url"), url}, {str("test/report"), str("Device/Serialnumber")}});
    peer.device.startAccepting();
    const StartRun r = finish();

    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << r.all().toStdString();
    EXPECT_EQ(r.steps(), (QList<int>{0, 1, 2, 12, 3, 4, 5, 6, 7, 8})) << stepsText(r.steps()).toStdString();
    EXPECT_EQ(r.lines(str("init of step #2 failed.")).size(), 1);
    EXPECT_EQ(r.lines(str("initwalk connector GlobalDcp DcpConnector")).size(), 1) << r.all().toStdString();
    EXPECT_EQ(r.lines(str("initwalk connector Command DemoVroCommand")).size(), 1);
    EXPECT_EQ(r.value(str("Device/Serialnumber")), str("P42"));
    EXPECT_EQ(r.lines(str("initwalk headline Peer Scanner")).size(), 1);
    EXPECT_EQ(peer.device.connections(), 1);
}

} // namespace
