// The scanner's service screens in the running program: lantgui_testprog
// on a copy of the built application folder, offscreen at 480x272 and
// 800x480, against the Pemo or Tarsel build's controller on its simulated
// board (vroctrl -sim, a folder and a free port of its own). The start
// screen connects the controller and opens the folder's "ScanServiceMenu";
// a self-test script of tests/data/service (with common.js in front) walks
// the network settings, a sensor list, the Tarsel actor test or the
// maintenance counters and records shots, which stay in
// test_output/servicechecks_<scenario>_<size>/.
//
// Stand-ins below the controller's SCANNER_ROOT: "/etc/network.conf" with
// comments and quoted and unquoted values (the controller takes no key
// beyond the seven), and a "/bin/netsetup" that records each of its runs.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QTcpSocket>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "appfolder.h"
#include "consolelogin.h"
#include "controllerconnection.h"
#include "dcptypes.h"
#include "protocolclient.h"
#include "programrun.h"
#include "simcontroller.h"
#include "technicianlevel.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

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

const QByteArray NetworkConf = "# network.conf of the scanner\n"
                               "location=\"Praxis \"3\"\"\n"
                               "interface=eth0\n"
                               "dhcp=\"off\"\n"
                               "# the address of the service port\n"
                               "addr1=\"192.168.7.20\"\n"
                               "mask1=255.255.255.0\n"
                               "gateway=\"192.168.7.1\"\n"
                               "mac=\"00:11:22:33:44:55\"\n";

struct ServiceRun {
    int exitCode = -1;
    QString output;
    QStringList log;
    QString shots; // the shots' folder in test_output

    QStringList lines(const QString &text) const { return log.filter(text); }
    QString all() const { return log.join(QLatin1Char('\n')); }
    // Qt's verdict lines of the script.
    QStringList verdicts() const
    {
        QStringList found;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(str("PASS   : TestScriptExecuter::test()")) || line.startsWith(str("FAIL!  :")))
                found << line;
        return found;
    }
};

// The last `count` rows that a screen logged, each the text after the marker:
// "<name> | <cell> | ...".
QStringList lastRows(const ServiceRun &r, const char *marker, int count)
{
    const QStringList rows = r.lines(str(marker));
    QStringList last = rows.mid(rows.size() - count);
    for (QString &line : last)
        line = line.mid(line.indexOf(str(marker)) + int(qstrlen(marker)));
    return last;
}

class ServiceChecksProgramTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(guiRoot.isValid()); }
    void TearDown() override { stopController(); }

    QString real(const char *path) const { return controller.real(path); }
    QSize size() const { return GetParam() == 0 ? QSize(480, 272) : QSize(800, 480); }
    QString sizeName() const { return GetParam() == 0 ? str("480x272") : str("800x480"); }

    bool startController(const char *build)
    {
        tarsel = std::string(build) == "tarsel";
        if (tarsel)
            controller.useBuild(VROCTRL_TARSEL_PROGRAM, TARSEL_DEVICE_INI);
        else
            controller.useBuild(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI);
        return controller.startShipped();
    }
    void stopController() { controller.stop(); }
    // The network stand-ins: the file (unless `withFile` is false) and the
    // set-up program, which appends a line to netsetup.runs per run (the
    // controller runs it with a bare environment: the path is written in).
    bool placeNetworkStandIns(bool withFile)
    {
        return (!withFile || writeFile(real("/etc/network.conf"), NetworkConf)) &&
               writeFile(real("/bin/netsetup"), "echo run >> '" + real("/netsetup.runs").toUtf8() + "'\n");
    }

    // One run of the program with the scenario's script; `more` goes into
    // the [test] group of app_user.ini. The shots go to the folder of the
    // tag (the scenario's name without one). The script takes the
    // technician's level first unless asTechnician is false.
    // Called once the program has started: a test's own threads start
    // there, since a process that forks with threads running cannot be
    // checked for races.
    std::function<void()> onStarted;

    ServiceRun run(const char *scenario, const QString &more = QString(), const char *tag = nullptr)
    {
        ServiceRun r;
        const QString app = guiRoot.filePath(str("app"));
        QDir(guiRoot.filePath(str("opt/log"))).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
        if (!QFile::exists(app + str("/app.ini"))) {
            EXPECT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
        }
        const QString shotFolder = str(tag ? tag : scenario) + QLatin1Char('_') + sizeName();
        QDir(app + QLatin1Char('/') + shotFolder).removeRecursively();
        writeFile(
            app + str("/app_user.ini"),
            QStringLiteral("%5[UI]\ntype=%1\n[config]\nstartscreen=TestInitScreen\nalarmscreen=TestAlarmScreen\n"
                           "[connectors]\nPropConnector=file prop.ini,prop_user.ini\n"
                           "[test]\nresult=ok\ncontroller=tcp://127.0.0.1:%2\nopen=ScanServiceMenu\nshots=%3\n%6%4\n")
                .arg(GetParam())
                .arg(controller.port)
                .arg(shotFolder, more,
                     asTechnician ? str("[gui]\nservice_password=") + technicianPasswordHash() + str("\n") : QString(),
                     asTechnician ? str("password=") + str(technicianPassword()) + str("\n") : QString())
                .toUtf8());
        const QString script = str(scenario) + str(".js");
        writeFile(app + QLatin1Char('/') + script, readFile(str(SERVICE_TEST_DATA "/servicelevel.js")) + "\n" +
                                                       readFile(str(SERVICE_TEST_DATA "/common.js")) + "\n" +
                                                       readFile(str(SERVICE_TEST_DATA "/") + script));
        QProcess process;
        process.setProcessEnvironment(programEnvironment(guiRoot.path()));
        process.setWorkingDirectory(guiRoot.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Qt's test runner takes over the messages while the script runs:
        // they come in the output, every one of them.
        process.start(str(LANTGUI_TESTPROG),
                      {str("-appini=") + app, str("-unittest=") + script, str("-maxwarnings"), str("0")});
        if (onStarted && process.waitForStarted())
            onStarted();
        if (!process.waitForFinished(100000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        r.exitCode = process.exitCode();
        r.output = QString::fromUtf8(process.readAll());
        r.log = QString::fromUtf8(readFile(guiRoot.filePath(str("opt/log/lantgui.log.001")))).split(QLatin1Char('\n')) +
                r.output.split(QLatin1Char('\n'));
        // The shots stay beside the test program, for a look by eye.
        r.shots = str(TEST_OUTPUT_DIR "/servicechecks_") + shotFolder;
        QDir(r.shots).removeRecursively();
        copyFolder(app + QLatin1Char('/') + shotFolder, r.shots);
        writeFile(r.shots + str("/lantgui.log"), r.all().toUtf8());
        return r;
    }

    // The shot of the name, checked for the screen's size.
    QImage shot(const ServiceRun &r, const char *name) const
    {
        const QStringList found = QDir(r.shots).entryList({str("*_%1_*.png").arg(str(name))}, QDir::Files);
        EXPECT_EQ(found.size(), 1) << name;
        const QImage image(r.shots + QLatin1Char('/') + found.value(0));
        EXPECT_EQ(image.size(), size()) << name;
        return image;
    }

    // Pixels near the colour of an indicator in the picture.
    static int pixelsLike(const QImage &image, QColor colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12 &&
                     qAbs(c.blue() - colour.blue()) < 12;
            }
        return n;
    }

    SimController controller;
    QTemporaryDir guiRoot;
    bool tarsel = false;
    bool asTechnician = true;
};

const QColor Good(0x3c, 0xc4, 0x3c);
const QColor Bad(0xe0, 0x3c, 0x3c);

TEST_P(ServiceChecksProgramTest, NetworkSettingsAreReadWrittenInTheFilesFormAndApplied)
{
    ASSERT_TRUE(placeNetworkStandIns(true));
    ASSERT_TRUE(startController("pemo"));
    const ServiceRun r = run("network");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0);

    // Key order and quotes of the user interface, the comments kept, the new
    // values in (blank lines as the INI layer writes them).
    EXPECT_EQ(QString::fromLatin1(readFile(real("/etc/network.conf"))),
              QString::fromLatin1("# network.conf of the scanner\n\n\n"
                                  "location=\"Praxis S\xfc"
                                  "d\"\n"
                                  "interface=\"eth0\"\n"
                                  "dhcp=\"off\"\n\n"
                                  "# the address of the service port\n"
                                  "addr1=\"10.0.0.7\"\n"
                                  "mask1=\"255.255.255.0\"\n"
                                  "gateway=\"192.168.7.1\"\n"
                                  "mac=\"00:11:22:33:44:55\"\n"));
    // Applied once: the refused gateway wrote nothing and ran nothing.
    EXPECT_EQ(readFile(real("/netsetup.runs")), QByteArray("run\n")) << controller.log().right(3000).toStdString();
    EXPECT_EQ(r.lines(str("the value of \"network/gateway\" is refused")).size(), 1) << r.all().toStdString();

    const QImage refused = shot(r, "refused");
    EXPECT_GT(refused.height(), 0);
    const QString text = QString::fromUtf8(
        readFile(r.shots + QLatin1Char('/') + QDir(r.shots).entryList({str("*_refused_*.txt")}).value(0)));
    EXPECT_TRUE(text.contains(str("Gateway"))) << text.toStdString();
    shot(r, "read");
    shot(r, "written");
}

TEST_P(ServiceChecksProgramTest, AFailedReadOfTheNetworkFileChangesNothing)
{
    ASSERT_TRUE(placeNetworkStandIns(false));
    ASSERT_TRUE(startController("pemo"));
    const ServiceRun r = run("network", str("phase=missing"), "network_missing");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    EXPECT_EQ(r.lines(str("call getDeviceNetConfig() failed!")).size(), 1) << r.all().toStdString();
    // Told on a message in place of the screen.
    shot(r, "read");
    const QString told = QString::fromUtf8(
        readFile(r.shots + QLatin1Char('/') + QDir(r.shots).entryList({str("*_read_*.txt")}).value(0)));
    EXPECT_TRUE(told.contains(str("Die Netzwerkeinstellungen des Scanners konnten nicht gelesen werden.")))
        << told.toStdString();
    EXPECT_FALSE(QFile::exists(real("/etc/network.conf")));
    EXPECT_FALSE(QFile::exists(real("/netsetup.runs")));
}

// The selections of each polling tick of a sensor screen.
struct Ticks {
    QList<int> selections;
};

Ticks ticksOf(const ServiceRun &r)
{
    Ticks t;
    int current = -1;
    for (const QString &line : r.log) {
        if (line.contains(str("TestSensorScreen::updateValues"))) {
            if (current >= 0)
                t.selections << current;
            current = 0;
        } else if (current >= 0 && line.contains(str("chooseDiagnosticProperty")) && !line.contains(str("failed"))) {
            ++current;
        }
    }
    return t;
}

TEST_P(ServiceChecksProgramTest, PemoSensorsShowTheirValuesJudgedByTheirLimits)
{
    ASSERT_TRUE(startController("pemo"));
    const ServiceRun r = run("sensors", str("row=TXT_MENU_SENSORS_PEMO"), "sensors_pemo");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    const QStringList rows = lastRows(r, ", row ", 15);
    ASSERT_EQ(rows.size(), 15);
    // Every property of the list is one the controller has; the Pemo's
    // board has no laser sensor, so no laser temperature is listed.
    for (const QString &row : rows) {
        EXPECT_FALSE(row.contains(str("| --- |"))) << row.toStdString();
        EXPECT_FALSE(row.startsWith(str("HWIO.LaserTemp |"))) << row.toStdString();
    }
    // The temperature inside the parameters' limits; a counter without
    // limits has no status.
    EXPECT_TRUE(rows.at(0).startsWith(str("HWIO.SystemTemp |"))) << rows.at(0).toStdString();
    EXPECT_TRUE(rows.at(0).endsWith(str("INDIKATOR_GOOD.PNG"))) << rows.at(0).toStdString();
    EXPECT_TRUE(rows.at(13).endsWith(str("| "))) << rows.at(13).toStdString();
    // 15 properties: 15 selections a tick.
    const Ticks t = ticksOf(r);
    ASSERT_GE(t.selections.size(), 2);
    for (int n : t.selections.mid(1))
        EXPECT_EQ(n, 15);
    const QImage image = shot(r, "sensors");
    EXPECT_GT(pixelsLike(image, Good), 20);
    // The arrow pages on: the transport rows, and the page stayed over the
    // tick after it.
    shot(r, "page2");
    const QString second = QString::fromUtf8(
        readFile(r.shots + QLatin1Char('/') + QDir(r.shots).entryList({str("*_page2_*.txt")}).value(0)));
    EXPECT_TRUE(second.contains(str("=Geschw. Transport\r\n"))) << second.toStdString();
    EXPECT_FALSE(second.contains(str("=Temperatur Hauptplatine\r\n"))) << second.toStdString();
}

TEST_P(ServiceChecksProgramTest, PropertiesTheControllerDoesNotHaveShowNoValueAndBad)
{
    // The Tarsel list on a Pemo controller: it has no "HWIO.input".
    ASSERT_TRUE(startController("pemo"));
    const ServiceRun r = run("sensors", str("row=TXT_MENU_SENSORS_TARSEL"), "sensors_tarsel_on_pemo");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    const QStringList rows = lastRows(r, ", row ", 15);
    ASSERT_EQ(rows.size(), 15);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows.at(i), str("HWIO.input | --- | icon:icons:INDIKATOR_BAD.PNG")) << i;
    EXPECT_TRUE(rows.at(7).startsWith(str("HWIO.SystemTemp | "))) << rows.at(7).toStdString();
    EXPECT_FALSE(rows.at(7).contains(str("---")));
    const QImage image = shot(r, "sensors");
    EXPECT_GT(pixelsLike(image, Bad), 20 * 6);
}

TEST_P(ServiceChecksProgramTest, TarselLightBarriersAreBitRowsOfOneReadPerTick)
{
    ASSERT_TRUE(startController("tarsel"));
    const ServiceRun r = run("sensors", str("row=TXT_MENU_SENSORS_TARSEL"), "sensors_tarsel");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    const QStringList rows = lastRows(r, ", row ", 15);
    ASSERT_EQ(rows.size(), 15);
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(rows.at(i).startsWith(str("HWIO.input | icon:icons:INDIKATOR_"))) << rows.at(i).toStdString();
        EXPECT_TRUE(rows.at(i).endsWith(str(".PNG | "))) << rows.at(i).toStdString();
    }
    for (const QString &row : rows)
        EXPECT_FALSE(row.contains(str("| --- |"))) << row.toStdString();
    // The seven bit rows on one property: one selection for them, nine a tick.
    const Ticks t = ticksOf(r);
    ASSERT_GE(t.selections.size(), 2);
    for (int n : t.selections.mid(1))
        EXPECT_EQ(n, 9);
    shot(r, "sensors");
}

TEST_P(ServiceChecksProgramTest, TarselTransportActionAndTheMaintenanceDistanceInput)
{
    ASSERT_TRUE(startController("tarsel"));
    const ServiceRun r = run("actions");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    // The transport ran at its speed, judged by the action's range.
    EXPECT_TRUE(controller.log().contains(str("TarselSystem::action(int) 201 = 0")));
    const QStringList judged = r.lines(str(", row TRANSPORT.Speed"));
    ASSERT_FALSE(judged.isEmpty());
    // Stopped at first, below the controller's limits of its set speed;
    // then running, inside the action's range.
    EXPECT_TRUE(judged.first().endsWith(str("TRANSPORT.Speed | 0 | icon:icons:INDIKATOR_BAD.PNG")))
        << judged.first().toStdString();
    EXPECT_FALSE(r.lines(str("checkSetpoint Action: \"TRANSPORT.Speed\" Sensor: \"TRANSPORT.Speed\"")).isEmpty());
    const QStringList running = judged.filter(
        QRegularExpression(str("Speed \\| [1-9][0-9]* \\| icon:icons:INDIKATOR_GOOD.PNG$")));
    EXPECT_FALSE(running.isEmpty()) << judged.join(QLatin1Char('\n')).toStdString();
    // The typed distance was written once, and read back; the refused one
    // was not written.
    EXPECT_EQ(r.lines(str("Setting new value: \"TRANSPORT.MaintenanceDistance\"=2500")).size(), 1)
        << r.all().toStdString();
    EXPECT_EQ(r.lines(str("setDiagnosticPropertyValue")).size(), 1);
    EXPECT_FALSE(r.lines(str(", row TRANSPORT.MaintenanceDistance | 2500 |")).isEmpty());
    EXPECT_TRUE(r.lines(str("999999")).filter(str("Setting new value")).isEmpty());
    shot(r, "start");
    shot(r, "transport");
    shot(r, "written");
    shot(r, "invalid");
}

// The controller's command layer in this process, for what the test does
// to the controller between two runs.
class Direct {
public:
    bool open(int port) { return connection.open(QStringLiteral("tcp://127.0.0.1:%1").arg(port), 300, 60000); }
    int value(const char *name)
    {
        int status = -1;
        if (connection.command.chooseDiagnosticProperty(str(name)) != 0)
            return -1;
        const int v = connection.command.getDiagnosticPropertyValue(&status);
        return status == 0 ? v : -1;
    }
    int action(int id) { return connection.command.performAction(id); }
    ControllerConnection connection;
};

// With the model known, the menu offers the Pemo's sensor and actor rows
// only, and leaving the actor test switches off the mirror it switched on.
TEST_P(ServiceChecksProgramTest, PemoActorTestOfItsOwnModelPutsTheMirrorBackOnLeaving)
{
    ASSERT_TRUE(startController("pemo"));
    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    ASSERT_TRUE(writeFile(app + str("/prop_user.ini"), "[Device]\nModel=Pemo\n"));
    const ServiceRun r = run("pemoactions");
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();
    const QString log = controller.log();
    const qsizetype on = log.indexOf(str("PemoSystem::action(int) 205 = 0"));
    ASSERT_GE(on, 0) << "the mirror never went on";
    EXPECT_GT(log.indexOf(str("PemoSystem::action(int) 204 = 0"), on), on) << "the mirror was left running";
    EXPECT_EQ(r.lines(str("TestActionScreen: putting back")).size(), 1) << r.all().toStdString();
    shot(r, "mirror");
    // What the sensors read once the screen has closed: the mirror stands
    // and is not locked (the readings follow it down, they do not keep the
    // speed of the test).
    Direct direct;
    ASSERT_TRUE(direct.open(controller.port));
    EXPECT_TRUE(waitFor(
        [&] { return direct.value("HWIO.PentaPrismaRpm") == 0 && direct.value("HWIO.PentaPrismaLocked") == 0; }, 30000))
        << "rpm " << direct.value("HWIO.PentaPrismaRpm") << " locked " << direct.value("HWIO.PentaPrismaLocked");
}

TEST_P(ServiceChecksProgramTest, MaintenanceResetAndARepairedTransportCountingFromZero)
{
    ASSERT_TRUE(startController("tarsel"));
    int distance = 0;
    {
        // Some transport run first, so that the repair clears it below its
        // last-service value.
        Direct direct;
        ASSERT_TRUE(direct.open(controller.port));
        distance = direct.value("TRANSPORT.MaintenanceDistance");
        // The run is counted when the transport stops (some 35 mm here).
        ASSERT_EQ(direct.action(201), 0);
        EXPECT_TRUE(waitFor([&] { return direct.value("TRANSPORT.pos") > 60000; }, 60000));
        ASSERT_EQ(direct.action(200), 0);
        EXPECT_TRUE(waitFor([&] { return direct.value("STATISTIC.TransportRun_mm") > 0; }, 30000));
    }
    const ServiceRun reset = run("maintenance", str("phase=confirm"), "maintenance_reset");
    ASSERT_EQ(reset.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << reset.output.toStdString();
    const QStringList after = lastRows(reset, "ScanMaintenanceScreen row ", 3);
    ASSERT_EQ(after.size(), 3);
    EXPECT_TRUE(after.at(2).startsWith(str("Transporteinheit | %1 | m | icon:icons:INDIKATOR_GOOD.PNG").arg(distance)))
        << after.at(2).toStdString();
    EXPECT_TRUE(after.at(1).endsWith(str("| h | icon:icons:INDIKATOR_GOOD.PNG"))) << after.at(1).toStdString();
    EXPECT_EQ(reset.lines(str("perform maintenance")).size(), 1);
    shot(reset, "question");
    const QImage image = shot(reset, "reset");
    EXPECT_GT(pixelsLike(image, Good), 20);
    EXPECT_EQ(pixelsLike(image, Bad), 0);

    {
        Direct direct;
        ASSERT_TRUE(direct.open(controller.port));
        ASSERT_EQ(direct.action(601), 0);
        EXPECT_EQ(direct.value("STATISTIC.TransportRun_mm"), 0);
        EXPECT_GT(direct.value("STATISTIC.LastService_TransportRun_mm"), 0);
    }
    const ServiceRun repaired = run("maintenance", QString(), "maintenance_repaired");
    ASSERT_EQ(repaired.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")})
        << repaired.output.toStdString();
    const QStringList rows = lastRows(repaired, "ScanMaintenanceScreen row ", 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.at(2).startsWith(str("Transporteinheit | %1 | m | icon:icons:INDIKATOR_GOOD.PNG").arg(distance)))
        << rows.at(2).toStdString();
    shot(repaired, "counters");
}

// One HTTP request to the page from an address of the loopback range, with
// the login line given (none when empty); the whole answer.
QByteArray pageAnswer(int port, const QByteArray &path, const QByteArray &login, const char *from)
{
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(QString::fromLatin1(from))))
        return "no bind";
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(5000))
        return "no connection";
    // A path that starts with "POST " is the request line and head of a
    // form's save, with its data.
    socket.write(path.startsWith("POST ") ? path : "GET " + path + " HTTP/1.1\r\nHost: scanner\r\n" + login + "\r\n");
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// The token of the page's forms for a client at this address (empty when
// the page showed none).
// The settings page's port, once the program's log tells it (0 when it
// never does).
int pagePortFromLog(const QString &programLog)
{
    const QRegularExpression listening(QStringLiteral("HTTP server listening on 127\\.0\\.0\\.1 (\\d+)"));
    for (int i = 0; i < 600; ++i) {
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(readFile(programLog)));
        if (m.hasMatch())
            return m.captured(1).toInt();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The page's root as soon as it holds what the test waits for (the page
// answers before the mirror holds the controller's values); the last answer
// when it never does.
QByteArray rootOnceItHolds(int port, const QByteArray &login, const char *from,
                           const std::function<bool(const QByteArray &)> &holds)
{
    QByteArray root;
    for (int i = 0; i < 600 && port > 0; ++i) {
        root = pageAnswer(port, "/Root", login, from);
        if (holds(root))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return root;
}

QByteArray formToken(int port, const QByteArray &login, const char *from)
{
    static const QRegularExpression field(str("NAME=\"_token\" VALUE=\"([0-9a-f]+)\""));
    return field.match(QString::fromLatin1(pageAnswer(port, "/Root", login, from))).captured(1).toLatin1();
}

// A save as the page's form makes it: a POST of the form's data and the
// token (none when null), with further head lines when given.
QByteArray formSave(int port, const QByteArray &data, const QByteArray &token, const QByteArray &login,
                    const char *from, const QByteArray &lines = QByteArray())
{
    const QByteArray body = token.isNull() ? data : data + "&_token=" + token;
    return pageAnswer(port,
                      "POST /save HTTP/1.1\r\nHost: scanner\r\n" + login + lines +
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body,
                      login, from);
}

class HttpPageProgramTest : public ServiceChecksProgramTest {};

// Numbers of the controller that the page shows and does not write.
const char *const ReadOnlyNumbers[] = {"PmtVoltage",      "Verbosity",   "Erasor",         "StatisticCounter",
                                       "WatchdogTimeout", "SystemState", "ActionQualifier"};

// The settings page of the running program: a host on the network without
// the technician's login changes nothing (the controller's values through
// it least of all) and reads nothing; with the login, what the controller
// refuses (a voltage outside its limits, any write while another host is
// connected) is answered as refused, and what it takes is stored. The
// controller's values that the page does not write are refused as such
// and shown as read; a change that is no form of the page (a link, another
// site's form, no token) changes nothing.
TEST_P(HttpPageProgramTest, TheSettingsPageNeedsTheLoginAndAnswersTheControllersRefusal)
{
    ASSERT_TRUE(startController("pemo"));
    // The page listens on a port the kernel picks and logs it.
    std::atomic<int> pagePort{0};
    const QString programLog = guiRoot.filePath(str("opt/log/lantgui.log.001"));
    const QByteArray password = "service-7";
    const QByteArray login = "Authorization: Basic " + ("technician:" + password).toBase64() + "\r\n";
    const QString hash = QString::fromStdString(consolelogin::makePasswordHash(password.toStdString(), 1000));
    const std::string url = "TCP:127.0.0.1:" + std::to_string(controller.port);

    struct Seen {
        QByteArray page;
        std::string value;
    };
    std::map<std::string, Seen> seen;
    std::atomic<bool> reached{false};
    std::thread clients;
    onStarted = [&] {
        clients = std::thread([&] {
            pagePort = pagePortFromLog(programLog);
            // Wait until the page offers the values the test changes.
            const auto offered = [](const QByteArray &page) {
                return page.startsWith("HTTP/1.1 200") && page.contains("NAME=\"PMT_HV\"") &&
                       page.contains("NAME=\"ServiceInterval\"");
            };
            reached = offered(rootOnceItHolds(pagePort, login, "127.0.0.1", offered));
            dezureva::test::DcpClient reader(url);
            const auto value = [&](const char *name) {
                int32_t n = -1;
                const int r = reader.getInt(name, &n);
                return std::to_string(r) + ":" + std::to_string(n);
            };
            const auto visit = [&](const char *name, const QByteArray &path, const QByteArray &with, const char *from,
                                   const char *property) {
                seen[name] = Seen{pageAnswer(pagePort, path, with, from), property ? value(property) : std::string()};
            };
            const QByteArray panel = formToken(pagePort, login, "127.0.0.1");
            const QByteArray network = formToken(pagePort, login, "127.0.0.2");
            const auto save = [&](const char *name, const QByteArray &data, const QByteArray &with, const char *from,
                                  const char *property, const QByteArray &lines = QByteArray()) {
                const QByteArray token = QByteArray(from) == "127.0.0.1" ? panel : network;
                seen[name] = Seen{formSave(pagePort, data, token, with, from, lines),
                                  property ? value(property) : std::string()};
            };
            visit("groups from the network", "/", QByteArray(), "127.0.0.2", nullptr);
            save("demo mode from the network", "DemoMode=1", QByteArray(), "127.0.0.2", "DemoMode");
            save("demo mode from the panel", "DemoMode=1", QByteArray(), "127.0.0.1", "DemoMode");
            visit("patient group", "/imagedata", login, "127.0.0.2", nullptr);
            save("voltage out of range", "PMT_HV=5000", login, "127.0.0.2", "PmtVoltage");
            save("service interval", "ServiceInterval=77", login, "127.0.0.2", "ServiceInterval");
            {
                dezureva::test::RawClient other(controller.port, "127.0.0.3");
                other.command(reader.token("Connect"));
                save("while another is connected", "ServiceInterval=78", login, "127.0.0.1", "ServiceInterval");
                other.command(reader.token("Disconnect"));
            }
            // Changes that are no form of the page's own.
            visit("a link", "/save?ServiceInterval=79", login, "127.0.0.2", "ServiceInterval");
            save("another site's form", "ServiceInterval=80", login, "127.0.0.2", "ServiceInterval",
                 "Origin: http://evil.example\r\n");
            seen["no token"] = Seen{formSave(pagePort, "ServiceInterval=81", QByteArray(), login, "127.0.0.2"),
                                    value("ServiceInterval")};
            // The controller's values that the page only reads.
            std::string before;
            for (const char *name : ReadOnlyNumbers)
                before += value(name) + " ";
            save("read only",
                 "PmtVoltage=5000&Verbosity=9&Erasor=1&StatisticCounter=0&WatchdogTimeout=1&SystemState=150&"
                 "ModeRemove=1&DiagAction=x&ActionQualifier=3&DeviceConfig=x",
                 login, "127.0.0.2", nullptr);
            std::string after;
            for (const char *name : ReadOnlyNumbers)
                after += value(name) + " ";
            seen["read only"].value = before + "-> " + after;
            seen["read only root"] = Seen{pageAnswer(pagePort, "/Root", login, "127.0.0.2"), value("PmtVoltage")};
            seen["done"] = Seen{formSave(pagePort, "test%2Fdone=1", panel, login, "127.0.0.1"), std::string()};
            formSave(pagePort, "test%2Fdone=2", panel, login, "127.0.0.1");
        });
    };
    // The page's own login decides; the program keeps its start level.
    asTechnician = false;
    const ServiceRun r = run(
        "httppage",
        str("done=0\n[gui]\nuser_level_password=%1\n[connectors]\nHttpMonitor=http 127.0.0.1:0\n").arg(hash));
    ASSERT_TRUE(clients.joinable()) << "lantgui did not start";
    clients.join();
    ASSERT_TRUE(reached) << r.all().right(3000).toStdString();
    ASSERT_EQ(r.verdicts(), QStringList{str("PASS   : TestScriptExecuter::test()")}) << r.output.toStdString();

    const QByteArray unauthorized = "HTTP/1.1 401 Unauthorized\n";
    const auto page = [&](const char *name) { return seen[name].page; };
    EXPECT_TRUE(page("groups from the network").startsWith(unauthorized))
        << page("groups from the network").constData();
    EXPECT_TRUE(page("demo mode from the network").startsWith(unauthorized));
    EXPECT_TRUE(page("demo mode from the panel").startsWith(unauthorized)) << "every save needs the login";
    EXPECT_EQ(seen["demo mode from the panel"].value, "0:0") << "the controller's fair mode stays off";
    EXPECT_TRUE(page("patient group").contains("Unknown Command imagedata"));
    EXPECT_TRUE(page("voltage out of range").contains("PMT_HV: the scanner refused the value (-2344)"))
        << page("voltage out of range").constData();
    EXPECT_FALSE(page("voltage out of range").contains("successfull"));
    EXPECT_NE(seen["voltage out of range"].value, "0:5000");
    EXPECT_TRUE(page("service interval").contains("Saving of new values successfull"));
    EXPECT_EQ(seen["service interval"].value, "0:77");
    EXPECT_TRUE(page("while another is connected").contains("ServiceInterval: the scanner refused the value (-2349)"))
        << page("while another is connected").constData();
    EXPECT_EQ(seen["while another is connected"].value, "0:77");
    const QByteArray forbidden = "HTTP/1.1 403 Forbidden\n";
    for (const char *name : {"a link", "another site's form", "no token"}) {
        EXPECT_TRUE(page(name).startsWith(forbidden)) << name << ": " << page(name).constData();
        EXPECT_EQ(seen[name].value, "0:77") << name;
    }
    const QByteArray refused = page("read only");
    for (const char *name : {"PmtVoltage", "Verbosity", "Erasor", "StatisticCounter", "WatchdogTimeout", "SystemState",
                             "ModeRemove", "DiagAction", "ActionQualifier", "DeviceConfig"})
        EXPECT_TRUE(refused.contains(QByteArray(name) + ": this key cannot be changed here.")) << name;
    EXPECT_FALSE(refused.contains("successfull"));
    EXPECT_FALSE(refused.contains("The other values were saved."));
    const std::string numbers = seen["read only"].value;
    EXPECT_EQ(numbers.substr(0, numbers.find("-> ")), numbers.substr(numbers.find("-> ") + 3)) << numbers;
    // The page shows the controller's voltage, without a field.
    const std::string voltage = seen["read only root"].value;
    ASSERT_EQ(voltage.rfind("0:", 0), 0u) << voltage;
    EXPECT_TRUE(
        page("read only root").contains(QByteArray("<tr><td>PmtVoltage<td>") + voltage.substr(2).c_str() + "\n"))
        << page("read only root").constData();
    EXPECT_FALSE(page("read only root").contains("NAME=\"PmtVoltage\""));
    EXPECT_TRUE(page("done").contains("successfull"))
        << page("done").constData() << r.lines(str("Http: ")).join(QLatin1Char('\n')).toStdString();
    // Neither the password nor its hash is in the program's log.
    EXPECT_TRUE(r.lines(QString::fromLatin1(password)).isEmpty());
    EXPECT_TRUE(r.lines(hash.section(QLatin1Char('$'), 3, 3)).isEmpty());
}

// The controller hands the panel its settings with the service console's
// password hash; the page shows them without it, and the program's log
// has none.
TEST_P(HttpPageProgramTest, ThePageShowsNoPasswordHash)
{
    controller.useBuild(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI);
    const std::string consoleHash = consolelogin::makePasswordHash("4711", 1000);
    ASSERT_TRUE(controller.start(controller.shippedIni() + "\n[Console]\nPort=0\nPasswordHash=" + consoleHash + "\n"));
    const QString programLog = guiRoot.filePath(str("opt/log/lantgui.log.001"));
    const QByteArray password = "service-7";
    const QByteArray login = "Authorization: Basic " + ("technician:" + password).toBase64() + "\r\n";
    const QString hash = QString::fromStdString(consolelogin::makePasswordHash(password.toStdString(), 1000));
    QByteArray root;
    std::thread clients;
    onStarted = [&] {
        clients = std::thread([&] {
            const int pagePort = pagePortFromLog(programLog);
            // Once the mirror holds the controller's settings.
            root = rootOnceItHolds(pagePort, login, "127.0.0.1",
                                   [](const QByteArray &page) { return page.contains("[System]"); });
            const QByteArray token = formToken(pagePort, login, "127.0.0.1");
            formSave(pagePort, "test%2Fdone=1", token, login, "127.0.0.1");
            formSave(pagePort, "test%2Fdone=2", token, login, "127.0.0.1");
        });
    };
    asTechnician = false;
    const ServiceRun r = run(
        "httppage",
        str("done=0\n[gui]\nuser_level_password=%1\n[connectors]\nHttpMonitor=http 127.0.0.1:0\n").arg(hash),
        "httppage_hash");
    ASSERT_TRUE(clients.joinable()) << "lantgui did not start";
    clients.join();
    ASSERT_TRUE(root.contains("DeviceConfig")) << root.left(3000).constData();
    EXPECT_TRUE(root.contains("[Console]")) << "the rest of the settings is shown";
    EXPECT_FALSE(root.contains("pbkdf2")) << root.constData();
    EXPECT_FALSE(root.contains("PasswordHash"));
    // (The salt and the hash itself, each unlike any other text.)
    const QString stored = QString::fromStdString(consoleHash);
    for (int part : {2, 3})
        EXPECT_TRUE(r.lines(stored.section(QLatin1Char('$'), part, part)).isEmpty()) << part;
}

// The page beside the scanner's own start screen, whose standby settings
// (on or off, whole minutes) follow BeamDeflectorTimeout and write it back
// in whole minutes: the page answers with what stays, as the controller
// has it afterwards.
TEST_P(HttpPageProgramTest, TheSettingsPageAnswersWithTheStandbyThatStays)
{
    // The controller's standby on at 150 s, which the start screen settles
    // as 3 minutes, 180 s.
    controller.useBuild(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI);
    std::string ini = controller.shippedIni();
    const size_t standby = ini.find("UseStandby=-1\nTimeToStandby=60");
    ASSERT_NE(standby, std::string::npos) << "the shipped device.ini has the standby's keys";
    ini.replace(standby, std::strlen("UseStandby=-1\nTimeToStandby=60"), "UseStandby=1\nTimeToStandby=150");
    ASSERT_TRUE(controller.start(ini));

    const QString app = guiRoot.filePath(str("app"));
    ASSERT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
    if (!QFile::exists(app + str("/app.ini"))) {
        ASSERT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
    }
    const QByteArray password = "service-7";
    const QByteArray login = "Authorization: Basic " + ("technician:" + password).toBase64() + "\r\n";
    const QString hash = QString::fromStdString(consolelogin::makePasswordHash(password.toStdString(), 1000));
    ASSERT_TRUE(writeFile(app + str("/app_user.ini"),
                          str("[UI]\ntype=%1\n[config]\nfirmware_url=tcp://127.0.0.1:%2\nallow_demomode=0\n"
                              "httpmonitor_port=0\n[gui]\nuser_level_password=%3\n"
                              "[test]\nwatchwalk=1\nwalk=page\npagedone=0\n")
                              .arg(GetParam())
                              .arg(controller.port)
                              .arg(hash)
                              .toUtf8()));
    ASSERT_TRUE(writeFile(app + str("/prop_user.ini"), QByteArray()));

    const QString programLog = guiRoot.filePath(str("opt/log/lantgui.log.001"));
    const std::string url = "TCP:127.0.0.1:" + std::to_string(controller.port);
    std::map<std::string, std::pair<QByteArray, int>> seen;
    std::atomic<bool> reached{false};
    std::thread client;
    const auto clients = [&] {
        const int pagePort = pagePortFromLog(programLog);
        // The start screen has settled the controller's standby.
        const auto settled = [](const QByteArray &page) {
            return page.contains("NAME=\"BeamDeflectorTimeout\" VALUE=\"180\"");
        };
        reached = settled(rootOnceItHolds(pagePort, login, "127.0.0.2", settled));
        const QByteArray token = formToken(pagePort, login, "127.0.0.2");
        dezureva::test::DcpClient reader(url);
        for (const char *data : {"BeamDeflectorTimeout=77", "BeamDeflectorTimeout=120",
                                 "ScannerParameter%2FStandbyMinute=5", "ScannerParameter%2FStandbyOn=0"}) {
            const QByteArray page = formSave(pagePort, data, token, login, "127.0.0.2");
            int32_t seconds = -99;
            reader.getInt("BeamDeflectorTimeout", &seconds);
            seen[data] = {page, seconds};
        }
        seen["done"] = {formSave(pagePort, "test%2Fpagedone=1", token, login, "127.0.0.2"), 0};
        formSave(pagePort, "test%2Fpagedone=2", token, login, "127.0.0.2");
    };

    QProcess process;
    process.setProcessEnvironment(programEnvironment(guiRoot.path()));
    process.setWorkingDirectory(guiRoot.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app});
    ASSERT_TRUE(process.waitForStarted());
    client = std::thread(clients);
    const bool ended = process.waitForFinished(100000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    client.join();
    const QString log = QString::fromUtf8(readFile(programLog));
    ASSERT_TRUE(ended) << "lantgui did not end";
    ASSERT_TRUE(reached) << log.right(3000).toStdString();
    ASSERT_EQ(process.exitCode(), 0) << log.right(3000).toStdString();

    // 77 s are 1 minute to the standby's settings, which write 60 s back.
    const auto &odd = seen["BeamDeflectorTimeout=77"];
    EXPECT_TRUE(odd.first.contains("BeamDeflectorTimeout: 77 was not kept; the value is now 60."))
        << odd.first.constData();
    EXPECT_FALSE(odd.first.contains("successfull"));
    EXPECT_EQ(odd.second, 60);
    const struct {
        const char *data;
        int seconds;
    } kept[] = {{"BeamDeflectorTimeout=120", 120},
                {"ScannerParameter%2FStandbyMinute=5", 300},
                {"ScannerParameter%2FStandbyOn=0", -1}};
    for (const auto &c : kept) {
        EXPECT_TRUE(seen[c.data].first.contains("Saving of new values successfull")) << seen[c.data].first.constData();
        EXPECT_EQ(seen[c.data].second, c.seconds) << c.data;
    }
    EXPECT_TRUE(seen["done"].first.contains("successfull")) << seen["done"].first.constData();
    EXPECT_TRUE(log.contains(str("homewalk pagestandby on 0 minute 5 db -1"))) << log.right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Small, HttpPageProgramTest, ::testing::Values(0),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("480x272"); });

INSTANTIATE_TEST_SUITE_P(Sizes, ServiceChecksProgramTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("480x272") : std::string("800x480");
                         });

} // namespace
