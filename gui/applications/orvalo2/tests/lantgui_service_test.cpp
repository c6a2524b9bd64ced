// The service screens in the running program against the real controller
// on its simulated board (vroctrl -sim, Pemo; Tarsel for the entries'
// repair), played by the self-test script tests/data/service/service.js
// ("test/walk" names its part), with the application folder as built:
//   - the alarm screen of an error state (the board's 35 degrees above
//     [System] TempMax): Recover, Recover refused while another client
//     holds the scanner, Einstellungen to the service menu (from home and
//     from above the open menu) and back home,
//     Recover with the controller stopped ending the program with 255;
//   - the alarm screen of a warning (the eraser's 32 degrees above [Erasor]
//     TempWarn) confirmed,
//     the cleaning from the service menu and the way home;
//   - from the service menu of the test start screen: the report shown
//     and exported over ten openings, the scan modes reset, the repairs;
//   - the same with the delivered modes missing and another client holding
//     the scanner: the failures told.
// The script asks this test for what only a peer can do (another client,
// the controller stopped, a look at its log at a given moment) through
// request files ("<name>.req", answered with "<name>.ack") in the folder of
// "test/hand". The controller's state, alarms and counters are read by a
// protocol client of the test, its actions from its log.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "appfolder.h"
#include "programrun.h"
#include "simcontroller.h"
#include "protocolclient.h"
#include "technicianlevel.h"
#include "vrostatistic.h"

using dezureva::test::DcpClient;
using dezureva::test::RawClient;

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sections and keys of an INI text, comments and blank lines left out.
std::map<std::string, std::string> iniEntries(const QByteArray &text)
{
    std::map<std::string, std::string> entries;
    std::string section;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            section = line.toStdString();
            continue;
        }
        const int eq = line.indexOf('=');
        entries[section + line.left(eq).trimmed().toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    return entries;
}

// Answers the script's requests: each "<name>.req" that appears in the
// folder runs the action of that name once, then "<name>.ack" is written.
class Hand {
public:
    Hand(const QString &folder, std::map<std::string, std::function<void()>> actions)
        : m_folder(folder), m_actions(std::move(actions)), m_thread([this] { run(); })
    {}
    ~Hand()
    {
        m_stop = true;
        m_thread.join();
    }
    std::string unknown() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_unknown;
    }

private:
    void run()
    {
        while (!m_stop) {
            const QStringList requests = QDir(m_folder).entryList({str("*.req")}, QDir::Files);
            for (const QString &request : requests) {
                const std::string name = request.chopped(4).toStdString();
                QFile::remove(m_folder + QLatin1Char('/') + request);
                const auto it = m_actions.find(name);
                if (it != m_actions.end()) {
                    it->second();
                } else {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_unknown += name + " ";
                }
                QFile ack(m_folder + QLatin1Char('/') + request.chopped(4) + str(".ack"));
                ack.open(QIODevice::WriteOnly);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QString m_folder;
    std::map<std::string, std::function<void()>> m_actions;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::string m_unknown;
    std::thread m_thread;
};

struct ProgramRun {
    int exitCode = -1;
    QString output;  // the program's own output (Qt's test report)
    QStringList log; // lantgui.log
    bool passed() const
    {
        return output.contains(str("PASS   : TestScriptExecuter::test()")) && !output.contains(str("FAIL!"));
    }
    std::string report() const { return output.right(6000).toStdString(); }
    // How often the program wrote the text: into its log, or, while the
    // script ran, through Qt's test report.
    int logged(const char *text) const
    {
        return int(log.filter(str(text)).size() + output.split(QLatin1Char('\n')).filter(str(text)).size());
    }
};

class ServiceProgramTest : public ::testing::Test {
protected:
    void TearDown() override { stopController(); }

    // The controller of the build with the settings changed, each
    // "[section]key" to its value in the shipped file.
    void startController(bool tarsel, const std::vector<std::pair<std::string, std::string>> &settings = {},
                         const QByteArray &modes = QByteArray())
    {
        ASSERT_TRUE(guiRoot.isValid());
        if (tarsel)
            controller.useBuild(VROCTRL_TARSEL_PROGRAM, TARSEL_DEVICE_INI);
        else
            controller.useBuild(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI);
        std::string ini = controller.shippedIni();
        ASSERT_FALSE(ini.empty());
        for (const auto &[key, value] : settings) {
            const std::string section = key.substr(0, key.find(']') + 1);
            ASSERT_NE(ini.find(section), std::string::npos) << key;
            ini = SimController::withSectionSetting(ini, section, key.substr(section.size()), value);
        }
        if (!modes.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(ctrl("/opt")));
            writeFile(ctrl("/opt/modes.ini"), modes);
        }
        ASSERT_TRUE(controller.start(ini));
        url = "TCP:127.0.0.1:" + std::to_string(controller.port);
        // Idle, or an error state that its settings bring.
        ASSERT_TRUE(waitUntil([this] {
            const int s = state();
            return s == 1 || s >= 100;
        })) << "the controller's output is in "
            << ctrl("/out.txt").toStdString();
    }
    // Polls the condition, 20 ms apart, for at most a minute.
    static bool waitUntil(const std::function<bool()> &condition)
    {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }
    // The text of the report view in the description of a shot of the
    // script ("    report=<text>" up to the next entry or list end).
    QByteArray shownReport(const QString &shot) const
    {
        const QDir shots(guiRoot.filePath(str("app/shots")));
        const QStringList found = shots.entryList({QStringLiteral("*_%1_*.txt").arg(shot)}, QDir::Files);
        const QByteArray text = found.size() == 1 ? readAll(shots.filePath(found.first())) : QByteArray();
        const QByteArray start = "    report=";
        const qsizetype at = text.indexOf(start);
        if (at < 0)
            return QByteArray();
        const qsizetype from = at + start.size();
        qsizetype end = from;
        while ((end = text.indexOf("\r\n", end)) >= 0 && !text.mid(end + 2).startsWith("    ") &&
               !text.mid(end + 2).startsWith("\r\n"))
            end += 2;
        return text.mid(from, end < 0 ? -1 : end - from);
    }
    void stopController() { controller.stop(); }

    QString ctrl(const char *fixed) const { return controller.real(fixed); }
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(data);
    }

    int state()
    {
        DcpClient c(url);
        int32_t s = -1;
        return c.connected() && c.getInt("SystemState", &s) == 0 ? s : -1;
    }
    std::string activeAlarms()
    {
        DcpClient c(url);
        std::string text;
        c.getText("ActiveAlarms", &text);
        return text;
    }
    // Counters of the statistic module, by name; -1 for a failed read.
    std::map<std::string, int> counters(const std::vector<std::string> &names)
    {
        DcpClient c(url);
        std::map<std::string, int> values;
        for (const std::string &name : names) {
            int32_t v = -1;
            if (c.setText("objPropSelectByName", "STATISTIC." + name) != 0 || c.getInt("objProperty", &v) != 0)
                v = -1;
            values[name] = v;
        }
        return values;
    }
    // The counter EEPROM of the simulated board, planted before the start:
    // every counter at the value, both banks valid.
    void plantCounters(uint32_t value)
    {
        QByteArray rom(8192, '\0');
        auto *bytes = reinterpret_cast<uint8_t *>(rom.data());
        for (const unsigned bank : {8u, 132u})
            for (int id = 0; id < STAT_COUNT; ++id)
                for (int b = 0; b < 4; ++b)
                    bytes[bank + 4 * id + b] = uint8_t(value >> (8 * b));
        bytes[4] = statisticCrc7(bytes + 8, 4 * STAT_COUNT);
        bytes[6] = statisticCrc7(bytes + 132, 4 * STAT_COUNT);
        ASSERT_TRUE(QDir().mkpath(ctrl("/opt/simboard")));
        writeFile(ctrl("/opt/simboard/statistic-eeprom.bin"), rom);
    }
    int logged(const char *text) const { return int(controller.log().count(str(text))); }

    // A client from another loopback address that takes the scanner.
    void holdScanner()
    {
        DcpClient names(url);
        pc = std::make_unique<RawClient>(controller.port, "127.0.0.2");
        pcHolds = pc->ok() && pc->command(names.token("Connect")) == 0;
    }
    void releaseScanner()
    {
        DcpClient names(url);
        if (pc)
            pc->command(names.token("Disconnect"));
        pc.reset();
    }

    // lantgui with the application folder as built, the settings of
    // app_user.ini and the part of the script.
    ProgramRun runProgram(const char *walk, const char *startScreen, int type = 0)
    {
        ProgramRun r;
        const QString app = guiRoot.filePath(str("app"));
        QDir(app).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(guiRoot.filePath(str("opt/log"))));
        EXPECT_TRUE(copyFolder(str(LANTGUI_APP_DIR), app));
        // The script with the technician's level in front of it.
        writeFile(app + str("/service.js"), readAll(str(GUI_TEST_DATA "/service/servicelevel.js")) + "\n" +
                                                readAll(str(GUI_TEST_DATA "/service/service.js")));
        hand = guiRoot.filePath(str("hand"));
        EXPECT_TRUE(QDir().mkpath(hand));
        const QString target = controller.url();
        writeFile(
            app + str("/app_user.ini"),
            QStringLiteral("[UI]\ntype=%1\n[config]\nstartscreen=%2\nfirmware_url=%3\nallow_demomode=0\n"
                           "httpmonitor_port=0\n[gui]\nservice_password=%6\n"
                           "[test]\ncontroller=%3\nopen=ScanServiceMenu\nhand=%4\nwalk=%5\npassword=%7\n")
                .arg(type)
                .arg(str(startScreen), target, hand, str(walk), technicianPasswordHash(), str(technicianPassword()))
                .toUtf8());
        QProcess process;
        process.setProcessEnvironment(programEnvironment(guiRoot.path()));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(str(LANTGUI_TESTPROG), {str("-appini=") + app, str("-unittest=service.js")});
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lantgui did not end";
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.output = QString::fromUtf8(process.readAll());
        // Every generation of the log, the oldest first.
        const QDir logs(guiRoot.filePath(str("opt/log")));
        QString log;
        for (const QString &n : logs.entryList({str("lantgui.log*")}, QDir::Files, QDir::Name | QDir::Reversed))
            log += QString::fromUtf8(readAll(logs.filePath(n)));
        r.log = log.split(QLatin1Char('\n'));
        // The shots and both logs stay for a look: test_output/service_<walk>/.
        const QString kept = str(TEST_OUTPUT_DIR "/service_") + str(walk);
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        const QDir shots(app + str("/shots"));
        for (const QString &name : shots.entryList({str("*.png"), str("*.txt")}, QDir::Files))
            QFile::copy(shots.filePath(name), kept + QLatin1Char('/') + name);
        writeFile(kept + str("/lantgui.log"), r.log.join(QLatin1Char('\n')).toUtf8());
        writeFile(kept + str("/output.txt"), r.output.toUtf8());
        writeFile(kept + str("/vro.log"), controller.log().toUtf8());
        return r;
    }

    SimController controller;
    QTemporaryDir guiRoot;
    QString hand;
    std::string url;
    std::unique_ptr<RawClient> pc;
    bool pcHolds = false;
};

const char *const TestStart = "TestInitScreen";
const char *const ScannerStart = "ScannerInitScreen";

TEST_F(ServiceProgramTest, AnErrorStateOffersRecoverAndTheServiceMenuAndALostLinkEndsTheProgram)
{
    startController(false, {{"[System]TempMax", "30"}});
    int recoversAlone = -1;
    bool refusedWhileHeld = false;
    Hand answers(hand = guiRoot.filePath(str("hand")),
                 {{"recovered", [&] { recoversAlone = logged("error recover requested"); }},
                  {"hold", [&] { holdScanner(); }},
                  {"release",
                   [&] {
                       refusedWhileHeld = logged("error recover requested") == 0;
                       releaseScanner();
                   }},
                  {"stop", [&] { stopController(); }}});
    const ProgramRun r = runProgram("error", ScannerStart, 2);

    EXPECT_TRUE(r.passed()) << r.report();
    EXPECT_EQ(answers.unknown(), "");
    // The controller stopped: Recover ends the program with -1.
    EXPECT_EQ(r.exitCode, 255) << r.report();
    EXPECT_EQ(r.logged("Connection lost to firmware -> RESTART"), 1);
    // Recover reached the controller once; refused while the other client
    // held the scanner, told on the screen, which stayed.
    EXPECT_EQ(recoversAlone, 1);
    EXPECT_TRUE(pcHolds);
    EXPECT_TRUE(refusedWhileHeld);
    EXPECT_EQ(r.logged("the controller refused the recovery"), 1);
    // Einstellungen opened the service menu without connecting, the second
    // time after closing the one open.
    EXPECT_EQ(r.logged("returning from ScannerWorkflowServiceMenu"), 2);
    EXPECT_EQ(r.logged("connectScanner"), 0);
}

TEST_F(ServiceProgramTest, AWarningConfirmedOnTheAlarmScreenIsConfirmedByTheControllerAndCleaningRunsInServiceMode)
{
    // The eraser at 32 degrees above its warning limit; no simulated user,
    // who would put a plate into the entry opened for the cleaning.
    startController(false, {{"[Erasor]TempWarn", "30"}, {"[Simulation]PlateCount", "0"}});
    int enteredWhileShown = -1, leftWhileShown = -1;
    Hand answers(hand = guiRoot.filePath(str("hand")), {{"cleaning", [&] {
                                                             enteredWhileShown = logged("entering service mode");
                                                             leftWhileShown = logged("leaving service mode");
                                                         }}});
    ASSERT_TRUE(waitUntil([this] { return !activeAlarms().empty(); }));
    const std::string before = activeAlarms();
    const ProgramRun r = runProgram("warning", ScannerStart);

    EXPECT_EQ(r.exitCode, 0) << r.report();
    EXPECT_TRUE(r.passed()) << r.report();
    EXPECT_EQ(answers.unknown(), "");
    // The warning's record: unconfirmed at first, then with its time.
    const QRegularExpression confirmTime(str("Ae\\([^)]*,([0-9A-F]+)\\)$"));
    EXPECT_EQ(confirmTime.match(QString::fromStdString(before)).captured(1), str("0")) << before;
    const std::string after = activeAlarms();
    EXPECT_NE(confirmTime.match(QString::fromStdString(after)).captured(1), str("0")) << after;
    EXPECT_FALSE(confirmTime.match(QString::fromStdString(after)).captured(1).isEmpty()) << after;
    EXPECT_EQ(logged("confirming warnings"), 1);
    // Service mode exactly while the cleaning message showed.
    EXPECT_EQ(enteredWhileShown, 1);
    EXPECT_EQ(leftWhileShown, 0);
    EXPECT_EQ(logged("entering service mode"), 1);
    EXPECT_EQ(logged("leaving service mode"), 1);
}

TEST_F(ServiceProgramTest, ReportExportsResetOfTheModesAndRepairsReachTheController)
{
    // Modes changed before: the plate mode gone, another one there.
    plantCounters(7);
    startController(false, {},
                    "[Mode-{80000001}]\nModeName=Start mode\nModeFlags=1\nRes_X=100\nRes_Y=100\n"
                    "[Mode-{00000077}]\nModeName=Changed\nModeFlags=1\nRes_X=50\nRes_Y=50\n");
    const std::vector<std::string> transport{"TransportRun_mm", "ErrorCnt_TransportTimeout"};
    const std::vector<std::string> eraser{"EraseStarts", "EraseRun_s", "ErrorCnt_Erasor"};
    const std::vector<std::string> entry{"EntryFeeds", "ErrorCnt_EntryBlocked"};
    const std::vector<std::string> kept{"SystemOnTime_s", "LastService_TransportRun_mm", "LastService_SystemOnTime_s"};
    std::vector<std::string> all = transport;
    for (const auto *unit : {&eraser, &entry, &kept})
        all.insert(all.end(), unit->begin(), unit->end());
    std::map<std::string, std::map<std::string, int>> seen;
    std::map<std::string, std::function<void()>> actions;
    for (const char *step : {"refused", "transport", "eraser", "entry"})
        actions[step] = [&, step] { seen[step] = counters(all); };
    Hand answers(hand = guiRoot.filePath(str("hand")), std::move(actions));
    const ProgramRun r = runProgram("service", TestStart);

    EXPECT_EQ(r.exitCode, 0) << r.report();
    EXPECT_TRUE(r.passed()) << r.report();
    EXPECT_EQ(answers.unknown(), "");

    // Ten exports, one per opening: 001 to 009, the tenth on 001 again,
    // each the shown report byte for byte.
    const QDir logs(ctrl("/opt/log"));
    EXPECT_EQ(logs.entryList({str("vro.report.*")}, QDir::Files, QDir::Name),
              (QStringList{str("vro.report.001"), str("vro.report.002"), str("vro.report.003"), str("vro.report.004"),
                           str("vro.report.005"), str("vro.report.006"), str("vro.report.007"), str("vro.report.008"),
                           str("vro.report.009")}));
    for (int n : {1, 2, 10}) {
        SCOPED_TRACE(n);
        const QByteArray shown = shownReport(QStringLiteral("report%1").arg(n));
        EXPECT_TRUE(shown.startsWith("[") && shown.contains("[SYSTEM]")) << shown.left(200).toStdString();
        if (n != 1) {
            const QByteArray exported = readAll(logs.filePath(QStringLiteral("vro.report.00%1").arg(n == 10 ? 1 : n)));
            EXPECT_EQ(exported.toStdString(), shown.toStdString());
        }
    }

    // The delivered modes again, in the controller and in the mode store.
    EXPECT_EQ(iniEntries(readAll(ctrl("/opt/modes.ini"))), iniEntries(readAll(ctrl("/opt/modes.default"))));
    EXPECT_EQ(r.logged("resetScanModes: the store holds 0x31 0x80000001"), 1)
        << r.log.filter(str("resetScanModes")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.logged("resetWorkflowSettings"), 1);

    // Each repair cleared its unit's counters and nothing else; the one
    // answered with ButtonNo sent nothing.
    for (const std::string &name : all)
        EXPECT_GE(seen["refused"][name], 7) << name;
    auto expectCleared = [&](const char *before, const char *after, const std::vector<std::string> &unit) {
        SCOPED_TRACE(after);
        std::map<std::string, int> expected = seen[before];
        for (const std::string &name : unit)
            expected[name] = 0;
        // The clock counts on.
        expected["SystemOnTime_s"] = seen[after]["SystemOnTime_s"];
        EXPECT_EQ(seen[after], expected);
    };
    expectCleared("refused", "transport", transport);
    expectCleared("transport", "eraser", eraser);
    expectCleared("eraser", "entry", entry);
    for (const char *line : {"SERVICE_REPAIR_TRANSPORT", "SERVICE_REPAIR_ERASER", "SERVICE_REPAIR_ENTRY"})
        EXPECT_EQ(logged(line), 1) << line;
}

TEST_F(ServiceProgramTest, TheTarselEntryRepairClearsTheFeedsOfAllFourEntries)
{
    plantCounters(5);
    startController(true);
    const std::vector<std::string> entries{"Entry1Feeds", "Entry2Feeds", "Entry3Feeds", "Entry4Feeds",
                                           "ErrorCnt_EntryBlocked"};
    const std::vector<std::string> others{"ErrorCnt_TransportTimeout", "ErrorCnt_Erasor", "LaserSMOT_Endurancecounter"};
    std::vector<std::string> all = entries;
    all.insert(all.end(), others.begin(), others.end());
    const std::map<std::string, int> before = counters(all);
    const ProgramRun r = runProgram("entry", TestStart, 2);

    EXPECT_EQ(r.exitCode, 0) << r.report();
    EXPECT_TRUE(r.passed()) << r.report();
    const std::map<std::string, int> values = counters(all);
    for (const std::string &name : entries) {
        EXPECT_GE(before.at(name), 5) << name;
        EXPECT_EQ(values.at(name), 0) << name;
    }
    for (const std::string &name : others)
        EXPECT_EQ(values.at(name), before.at(name)) << name;
    EXPECT_EQ(logged("SERVICE_REPAIR_ENTRY"), 1);
}

TEST_F(ServiceProgramTest, FailedResetRepairAndExportAreToldAndTheExportCanBeTriedAgain)
{
    plantCounters(7);
    startController(false);
    // The delivered modes are gone.
    ASSERT_TRUE(QFile::remove(ctrl("/opt/modes.default")));
    const QByteArray modes = readAll(ctrl("/opt/modes.ini"));
    Hand answers(hand = guiRoot.filePath(str("hand")),
                 {{"hold", [&] { holdScanner(); }}, {"release", [&] { releaseScanner(); }}});
    const ProgramRun r = runProgram("failures", TestStart, 2);

    EXPECT_EQ(r.exitCode, 0) << r.report();
    EXPECT_TRUE(r.passed()) << r.report();
    EXPECT_EQ(answers.unknown(), "");
    EXPECT_TRUE(pcHolds);
    EXPECT_EQ(readAll(ctrl("/opt/modes.ini")), modes);
    EXPECT_GE(counters({"ErrorCnt_TransportTimeout"}).at("ErrorCnt_TransportTimeout"), 7);
    // The export refused while held, then done once released.
    const QDir logs(ctrl("/opt/log"));
    EXPECT_EQ(logs.entryList({str("vro.report.*")}, QDir::Files, QDir::Name), (QStringList{str("vro.report.002")}));
}

} // namespace
