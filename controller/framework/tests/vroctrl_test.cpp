// Controller application: options, logging, report, condition buffer and
// the main loop over a test model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ini2.h"
#include "log.h"
#include "testmodel.h"
#include "vroctrl.h"
#include "vroscanmanager.h"

using namespace testmodel;

namespace {

// Each test gets a mocked clock starting at tick 1000, default globals, a temporary path root and
// a fresh TestApp. The controller reads many plain globals that outlive a test, so they are reset
// both before and after it.
class VroCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock comes before the app, so that ticks counted from construction start at a known
        // value.
        installClock(1000);
        clearAlarms();
        resetGlobals();
        app.reset(new TestApp());
    }
    void TearDown() override
    {
        app.reset();
        // The modules a test puts in the pool are mostly locals of its body and are gone when
        // TearDown runs; their addresses must not stay in the pool for the next test.
        clearPool();
        // The property-server thread of a test may still be logging.
        delete exchangeStandardLog(nullptr);
        // The returned pointer is not deleted as above: the connection channel can be the same
        // object as the standard log (LoggingSetUpAndDaemonLogCall sets it so), and a second
        // delete would free it twice.
        exchangeConnectLog(nullptr);
        setPropertyServerHooks(VROPropertyServerHooks());
        resetGlobals();
        clearAlarms();
        uninstallClock();
    }
    // Also called in the middle of tests that run several cases, so that a value left by one case
    // cannot pass for the result of the next.
    static void resetGlobals()
    {
        gDemoMode = 0;
        gLogVerbosity = 5;
        glogFollowsConnection = 1;
        setGlobalArray(gLogDestination, "file:///opt/log/vro.log");
        gGuiVersion[0] = '\0';
    }
    // Runs the option evaluation; the printed text goes to *out.
    int options(std::vector<std::string> args, std::string* out = nullptr)
    {
        // Stands in for argv[0]; the version and usage texts print it back as "prog version ...".
        // The insert may move the strings, so the pointers are collected after it.
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        // googletest allows one stdout capture at a time, so a test must not call options() while
        // its own capture is open.
        testing::internal::CaptureStdout();
        // The result is an exit code (0 or 1) when the process should end, and -1 when the
        // controller should go on starting.
        const int code = app->evaluateParameters(static_cast<int>(argv.size()), argv.data());
        const std::string text = testing::internal::GetCapturedStdout();
        if (out)
            *out = text;
        return code;
    }
    static std::string versionLine()
    {
        return std::string("9.9.9.1 from TestView_R9 ") + VRO_BUILD_DATE + " " + VRO_BUILD_TIME;
    }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // Serves paths such as /opt/device.ini from a temporary folder. Declared before app, it is
    // destroyed after it, so the folder outlives the controller.
    TempRoot root;
    std::unique_ptr<TestApp> app;
};

// Runs the cases on one app and compares the whole printed text. Informational switches and -c
// give 0, errors give 1. Switch letters match in either case, with '-' or '/', and "-verbose"
// counts as -v. In {"-t", "-v", "-x"} the evaluation stops at -v, so the unknown -x is not
// reported.
TEST_F(VroCtrl, SwitchesEndTheProcessWithTheirExitCodes)
{
    TestStatistic stat;
    // The -c case acts on the statistic module through the pool; without this entry there would be
    // nothing to count.
    setPool({&stat});
    const std::string version = "prog version " + versionLine() + "\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
    } cases[] = {
        {{"-v"}, 0, version},
        {{"/V"}, 0, version},
        {{"-verbose"}, 0, version},
        {{"-t", "-v", "-x"}, 0, version}, // ends at -v
        {{"-r"}, 1, "unknown parameter switch: -r\n"},
        {{"-"}, 1, "unknown parameter switch: -\n"},
        {{"/Xyz"}, 1, "unknown parameter switch: /Xyz\n"},
        {{"-m"}, 1, "error in parameter \n"},
        {{"-m", "zz"}, 1, "error in parameter zz\n"},
        {{"-c"}, 0, ""},
    };
    for (Case& c : cases) {
        std::string out;
        EXPECT_EQ(c.code, options(c.args, &out)) << c.args[0];
        EXPECT_EQ(c.output, out) << c.args[0];
    }
    // Checked after the loop: of the ten cases, just the -c one may clear the statistics.
    EXPECT_EQ(1, stat.clears);
}

// The same text serves two results: asked for with a switch it gives 0, printed because of an
// argument that is no switch it gives 1.
TEST_F(VroCtrl, UsageText)
{
    const std::string help = "\nprog version " + versionLine() +
                             "\n\nValid parameters:\n\n"
                             "  -v        display version string\n"
                             "  -e        EMV-test-mode (run all motors and the eraser)\n"
                             "  -d        stress-test mode (Dauerlauf mit SPS)\n"
                             "  -m mode   set default mode for stress-test (mode=hex-value)\n"
                             "  -p        log output to console for debug\n"
                             "  -r        enable RFID test (do not check if cartridge is in tray)\n"
                             "  -s        start imaging demo mode\n"
                             "  -c        reset all statistic counters\n"
                             "\n";
    for (const char* arg : {"-h", "-?", "/H"}) {
        std::string out;
        EXPECT_EQ(0, options({arg}, &out));
        EXPECT_EQ(help, out) << arg;
    }
    std::string out;
    EXPECT_EQ(1, options({"plain"}, &out));
    EXPECT_EQ(help, out);
}

// The hex value may be attached to the switch or follow as the next argument, with or without 0x.
// The three spellings must give the same number, which is echoed in 0x form.
TEST_F(VroCtrl, ModeSwitchReadsHexInEveryForm)
{
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-M10000004"}, {"-m", "0x10000004"}, {"-m10000004"}}) {
        // A new app for each spelling; with a shared one, the mode set by the first case would
        // hide a later case that sets nothing. That is why options(), which uses the fixture's
        // app, is not called here.
        TestApp a;
        std::vector<char*> argv{const_cast<char*>("prog")};
        for (std::string& s : args)
            argv.push_back(&s[0]);
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, a.evaluateParameters(static_cast<int>(argv.size()), argv.data()));
        EXPECT_EQ("Setting default mode 0x10000004\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ(0x10000004, a.getStressTestMode());
    }
}

// Evaluates options repeatedly on one app. The run with -d must leave the EMV flag from the
// earlier -e at 0, so the two test modes do not add up across evaluations.
TEST_F(VroCtrl, TestSwitchesSetTheirModes)
{
    std::string out;
    EXPECT_EQ(-1, options({"-t", "-e"}, &out));
    EXPECT_EQ(1, app->getTestToolMode());
    EXPECT_EQ(1, app->getEmvTest());
    EXPECT_EQ(0, app->getStressTest());
    EXPECT_EQ(-1, options({"-d"}));
    EXPECT_EQ(1, app->getStressTest());
    EXPECT_EQ(0, app->getEmvTest());
    // -1 means that no mode was given with -m; the stress test then uses its built-in default, as
    // StressTestStartsScansFromIdle checks.
    EXPECT_EQ(-1, app->getStressTestMode());
    EXPECT_STREQ("udp://127.0.0.1", gLogDestination);
    EXPECT_EQ(-1, options({"-s"}, &out));
    EXPECT_EQ(1, gDemoMode);
    EXPECT_EQ("Messe-Mode is activated.\n", out);
}

// Takes -a through three states of device.ini: missing, complete, and without a Testsequence key.
// DemoMode goes from 1 to 0 between the last two, which shows that the file's value is also taken
// over when it switches the mode off.
TEST_F(VroCtrl, DeviceSettingsForDemoModeAndAutomaticTest)
{
    std::string out;
    // no device.ini: -a only logs
    EXPECT_EQ(-1, options({"-a"}, &out));
    EXPECT_TRUE(contains(out, "parseParameters(int, char**) device.ini is corrupted or missing")) << out;
    // Without the file there is no sequence at all, not even the default "mt", yet test-tool mode
    // is already on.
    EXPECT_EQ(nullptr, app->getTestSequence());
    EXPECT_EQ(1, app->getTestToolMode());

    root.writeFile("/opt/device.ini", "[System]\nDemoMode=1\nTestsequence=abcdefghij\n");
    EXPECT_EQ(-1, options({"-a", "-a"}, &out));
    EXPECT_EQ(1, gDemoMode);
    // The sequence is cut to seven characters: "abcdefghij" becomes "abcdefg", and the log line
    // shows the shortened form.
    EXPECT_STREQ("abcdefg", app->getTestSequence());
    EXPECT_TRUE(contains(out, "Automatic Testmode enabled. Testsequence: abcdefg\n"));

    root.writeFile("/opt/device.ini", "[System]\nDemoMode=0\n");
    EXPECT_EQ(-1, options({"-a"}, &out));
    EXPECT_EQ(0, gDemoMode);
    // The file exists but lacks the key: the default sequence is used and the gap is logged.
    EXPECT_STREQ("mt", app->getTestSequence());
    EXPECT_TRUE(
        contains(out, "virtual void vroctrl::parseParameters(int, char**) device.ini is not correct configured"));
}

// With -p, LogDestination is sorted into stdout, syslog, a dotted address of four numbers, or a
// file below /opt/log. A path has to stay in that folder: "/opt/logs/x.log" merely shares the
// leading letters, and the path with ".." climbs out again, so both get the default receiver.
TEST_F(VroCtrl, LogSwitchTakesDestinationFromDeviceSettings)
{
    struct Case {
        const char* destination;
        const char* result;
    } cases[] = {
        {"stdout", "stdout"},
        {"syslog", "://127.0.0.1"},
        {"10.0.0.5", "://10.0.0.5"},
        {"/opt/log/debug.log", "file:///opt/log/debug.log"},
        {"/opt/log/sub/debug.log", "file:///opt/log/sub/debug.log"},
        // A file only inside the log folder; anything else takes the
        // default receiver, with a level-3 line.
        {"1.2.3", "://127.0.0.1"},
        {"/etc/cron.d/job", "://127.0.0.1"},
        {"/opt/log/../../etc/cron.d/job", "://127.0.0.1"},
        {"/opt/logs/x.log", "://127.0.0.1"},
        {"/opt/log", "://127.0.0.1"},
        {"debug.log", "://127.0.0.1"},
    };
    for (const Case& c : cases) {
        // Restores the file destination and the follow flag, so the checks below see what this
        // case's evaluation did.
        resetGlobals();
        root.writeFile("/opt/device.ini", std::string("[Log]\nLogVerbosity=3\nLogDestination=") + c.destination + "\n");
        std::string out;
        EXPECT_EQ(-1, options({"-p"}, &out));
        EXPECT_STREQ(c.result, gLogDestination) << c.destination;
        EXPECT_EQ(3, gLogVerbosity);
        // A configured destination stops the log from following the connection. When the key is
        // missing, as in the last part of this test, the flag stays 1.
        EXPECT_EQ(0, glogFollowsConnection);
        // "syslog" gets the default receiver by design, so the same result counts as a refusal
        // just for the other destinations. The check works in both directions: accepted values
        // must not log the refusal line.
        const bool refused = std::string(c.destination) != "syslog" && std::string(c.result) == "://127.0.0.1";
        EXPECT_EQ(refused, contains(out, "LogDestination=" + std::string(c.destination) + " refused"))
            << c.destination << ": " << out;
    }
    resetGlobals();
    root.writeFile("/opt/device.ini", "[Log]\nLogVerbosity=6\n; no destination here\n");
    std::string out;
    EXPECT_EQ(-1, options({"-p"}, &out));
    // The two keys are independent: the verbosity is applied even though the destination is
    // missing and stays as it was.
    EXPECT_EQ(6, gLogVerbosity);
    EXPECT_STREQ("file:///opt/log/vro.log", gLogDestination);
    EXPECT_EQ(1, glogFollowsConnection);
    EXPECT_TRUE(contains(out, "device.ini is not correct configured"));
}

// ---- condition buffer ----

class Faulty : public VROBase {
public:
    // Error code 0 builds a quiet module: setError is not called, and the module should leave no
    // record in the condition buffer.
    Faulty(int entity, int instance, int errorCode)
    {
        setEntity(entity);
        setInstance(instance);
        if (errorCode)
            setError(errorCode, 0);
    }
};

// The buffer is a row of 8-byte records: first the system summary, then one for each module with a
// condition, then an end mark with code 0. The end mark is not part of the returned length, so a
// pool without conditions fits exactly into length 8.
TEST_F(VroCtrl, ConditionBufferWithoutConditionsHoldsTheSummaryOnly)
{
    Faulty a(ENTITY_HWIO, 255, 0), b(ENTITY_DISPLAY, 255, 0);
    TestSystem sys;
    setPool({&a, &b, &sys});
    // Sets the system module directly, because this test does not go through main().
    app->useSystem(&sys);
    char* buffer = nullptr;
    int length = 8;
    EXPECT_EQ(0, app->getSystemCondition(&buffer, &length));
    EXPECT_EQ(8, length);
    const COND_STRUCT* r = reinterpret_cast<const COND_STRUCT*>(buffer);
    EXPECT_EQ(0, r[0].code);
    EXPECT_EQ(ENTITY_SYSTEM, r[0].entity[3]);
    EXPECT_EQ(0, r[1].code); // end mark
}

// Sixteen slots, the system's own condition and the summary make 18 records, or 144 bytes. Records
// follow pool order, not severity. In entity[], index 3 holds the entity, 2 the instance and 0 the
// sub code.
TEST_F(VroCtrl, ConditionBufferListsModuleConditionsInPoolOrder)
{
    // a pool of the Tarsel size: every module has a condition
    std::vector<std::unique_ptr<Faulty>> modules;
    std::vector<VROBase*> pool;
    for (int i = 0; i < 16; ++i) {
        modules.emplace_back(new Faulty(ENTITY_SLOT, i, -100 - i));
        pool.push_back(modules.back().get());
    }
    // Added last, so its own condition takes record 17. Its code -7 does not become the summary,
    // which is built from the other modules: -100 is the one nearest to zero among -100 to -115.
    TestSystem sys;
    sys.setError(-7, 2);
    pool.push_back(&sys);
    setPool(pool);
    app->useSystem(&sys);
    char* buffer = nullptr;
    int length = 1024;
    EXPECT_EQ(0, app->getSystemCondition(&buffer, &length));
    EXPECT_EQ(18 * 8, length);
    const COND_STRUCT* r = reinterpret_cast<const COND_STRUCT*>(buffer);
    EXPECT_EQ(-100, r[0].code); // the system's summary: its worst module
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(-100 - i, r[i + 1].code);
        EXPECT_EQ(i, r[i + 1].entity[2]);
        EXPECT_EQ(ENTITY_SLOT, r[i + 1].entity[3]);
    }
    EXPECT_EQ(-7, r[17].code);
    EXPECT_EQ(2, r[17].entity[0]);

    // length is input and output: the caller's limit goes in, the needed size comes out, also on
    // failure. It must therefore be set again before each call.
    length = 8; // too small: the needed length comes back
    EXPECT_EQ(-2347, app->getSystemCondition(&buffer, &length));
    EXPECT_EQ(18 * 8, length);
    EXPECT_NE(nullptr, buffer);
}

// The system module here is a plain Faulty whose own code is 0 while two other modules report
// conditions. This mismatch is what the alarm latch records.
TEST_F(VroCtrl, ConditionBufferTooSmallAndUnrecognisedAlarmLatch)
{
    Faulty a(ENTITY_HWIO, 255, -3), quiet(ENTITY_DISPLAY, 255, 0), b(ENTITY_ERASE, 255, -10009);
    Faulty sys(ENTITY_SYSTEM, 255, 0); // a system module that shows nothing
    setPool({&a, &quiet, &b, &sys});
    app->useSystem(&sys);
    char* buffer = nullptr;
    int length = 8;
    testing::internal::CaptureStdout();
    // Three records (summary, a, b) need 24 bytes but 8 are offered. The error concerns the
    // caller's limit alone: the records are still complete in the buffer, as the checks below read
    // them.
    EXPECT_EQ(-2347, app->getSystemCondition(&buffer, &length));
    EXPECT_EQ(24, length);
    const COND_STRUCT* r = reinterpret_cast<const COND_STRUCT*>(buffer);
    EXPECT_EQ(-3, r[1].code);
    EXPECT_EQ(-10009, r[2].code); // the quiet module left no record
    EXPECT_EQ(0, r[3].code);
    // The latch equals the sum of the open codes: -3 + -10009 = -10012. With the sum unchanged at
    // the second call, the message is not logged again.
    EXPECT_EQ(-10012, app->getAlarmLatch());
    length = 100;
    EXPECT_EQ(0, getSystemCondition(&buffer, &length)); // the plain entry point
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "There exists an alarm that is not recognized by the system object.";
    size_t first = out.find(line);
    EXPECT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, out.find(line, first + 1)); // logged once
    // Once both conditions are gone the latch falls back to 0. b is cleared with setWarning
    // although its code was set with setError.
    a.setError(0, 0);
    b.setWarning(0);
    getSystemCondition(&buffer, &length);
    EXPECT_EQ(0, app->getAlarmLatch());
}

// ---- report ----

class CurrentDirectory {
public:
    // The working folder belongs to the whole process, so the object restores it at the end of the
    // scope, before the fixture removes the temporary root. Should getcwd fail, "/" is where it
    // returns to.
    explicit CurrentDirectory(const std::string& dir)
    {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : "/";
        ok = chdir(dir.c_str()) == 0;
    }
    ~CurrentDirectory()
    {
        if (chdir(old.c_str()) != 0)
            perror("chdir");
    }
    // A constructor cannot use ASSERT macros, so the failure is kept here and the test has to
    // check it before relying on relative paths.
    bool ok = false;

private:
    std::string old;
};

// Parses the generated report with ini2 instead of comparing text. The first report is made at
// verbosity 5 with a failed worker, the second at verbosity 4 with the worker running again.
TEST_F(VroCtrl, ReportHoldsSoftwareSystemAndModuleSections)
{
    // Makes the temporary root the working folder, where the second half places its report.ini.
    CurrentDirectory cwd(root.path());
    ASSERT_TRUE(cwd.ok);
    root.writeFile("/etc/version", "kernel SVNINFO=\"4.1.2 from 'R4'\"\n");
    Worker w;
    VROScanManager sm;
    TestSystem sys;
    setPool({&w, &sm, &sys});
    app->useSystem(&sys);
    setGlobalArray(gFwVersion, "9.9.9.1 from TestView_R9");
    w.setState(1);
    // Two transitions are needed to give the worker a history: 1 is shown as PreviousState RUN,
    // 100 as StateName ERROR.
    w.setState(100);
    w.setError(-1500, 3);

    char* text = nullptr;
    int length = 0;
    EXPECT_EQ(0, app->getReport(&text, &length));
    // The reported length includes the terminating null.
    EXPECT_EQ(static_cast<int>(strlen(text)) + 1, length);
    ini2 report(text, length);
    char v[1024] = "";
    report.get("Software", "Version", v);
    EXPECT_STREQ("9.9.9.1 from TestView_R9", v);
    report.get("Software", "OS", v);
    EXPECT_STREQ("4.1.2 from 'R4'", v);
    report.get("Software", "BL", v);
    // "---" is the placeholder for a version that cannot be determined.
    EXPECT_STREQ("---", v);
    report.get("Software", "dcp", v);
    EXPECT_STREQ("---", v);
    EXPECT_EQ(1, report.find("Software", "zq_tools"));
    EXPECT_EQ(1, report.find("Software", "Build Date"));
    // resetGlobals left gGuiVersion empty, and an empty version leaves the key out instead of
    // showing the placeholder. The second report sets "2.0" and gets the key.
    EXPECT_EQ(0, report.find("Software", "Gui"));
    report.get("SYSTEM", "SystemErrorCode", v);
    EXPECT_STREQ("Code: E-1500 Entity: ENTRY_1 Sub: 3", v);
    report.get("ENTRY_1", "StateName", v);
    EXPECT_STREQ("ERROR", v);
    report.get("ENTRY_1", "PreviousState", v);
    EXPECT_STREQ("RUN", v);
    report.get("SCANMANAGER", "ActiveJobId", v);
    EXPECT_STREQ("-- no active job --", v);

    // quiet verbosity; a report.ini of the working folder contributes
    root.writeFile("/report.ini", "[Site]\nName=Lab 3\n");
    gLogVerbosity = 4;
    strcpy(gGuiVersion, "2.0");
    w.setError(0, 0);
    w.setState(1);
    EXPECT_EQ(0, getReport(&text, &length));
    ini2 brief(text, length);
    brief.get("Site", "Name", v);
    EXPECT_STREQ("Lab 3", v);
    brief.get("Software", "Gui", v);
    EXPECT_STREQ("2.0", v);
    // /etc/version is still present, so the missing key comes from the lower verbosity and not
    // from a failed lookup.
    EXPECT_EQ(0, brief.find("Software", "OS"));
    EXPECT_EQ(0, brief.find("SYSTEM"));
    EXPECT_EQ(0, brief.find("ENTRY_1"));
}

// The version runs from the number after SVNINFO to the closing quote of the tag. Surrounding
// double quotes and trailing text such as "extra" are dropped. Without a quoted tag the number
// alone does not count and the result is "---".
TEST_F(VroCtrl, KernelVersionFromEtcVersion)
{
    struct Case {
        const char* content; // null: no file
        const char* version;
    } cases[] = {
        {nullptr, "---"},
        {"SVNINFO=\"4.1.2 from 'R4'\"", "4.1.2 from 'R4'"},
        {"x SVNINFO 2.6.28 from 'tag_1' extra\n", "2.6.28 from 'tag_1'"},
        {"SVNINFO 2.6.28 without a tag", "---"},
        {"nothing here", "---"},
    };
    for (const Case& c : cases) {
        // A new root for each case, in force while it exists, so the case without a file cannot
        // find the one written by another case.
        TempRoot local;
        if (c.content)
            local.writeFile("/etc/version", c.content);
        EXPECT_STREQ(c.version, app->getKrnVersion()) << (c.content ? c.content : "(none)");
    }
}

// ---- main loop ----

// Checks that it runs with threadMutex held.
class Prober : public VROBase {
public:
    int execute() override
    {
        ++steps;
        // A successful trylock means that nobody held the mutex, so the step ran unprotected. It
        // is released at once to keep the loop from blocking. This works as long as threadMutex is
        // not recursive; a recursive one would also let its owner in.
        if (pthread_mutex_trylock(&threadMutex) == 0) {
            pthread_mutex_unlock(&threadMutex);
            ++unlockedSteps;
        }
        return 0;
    }
    int steps = 0;
    int unlockedSteps = 0;
};

// Drives the whole model over 300 ticks in three runs: start-up with a warning, the worker's error
// beside the warning, and recovery. After each run it compares worker steps, alarm list and
// condition buffer, which have to tell the same story.
TEST_F(VroCtrl, MainLoopWalksTheModelThroughStatesAlarmsReportAndConditions)
{
    CurrentDirectory cwd(root.path());
    ASSERT_TRUE(cwd.ok);
    // Exists before the modules so that it sees the alarm events from the first tick on.
    AlarmRecorder alarms;
    Worker w;
    Warner warn;
    Prober probe;
    TestKeyboard kb;
    VROScanManager sm;
    TestSystem sys;
    sys.worker = &w;
    // Pool order is also the order of the condition records, so the worker's record comes before
    // the warner's below.
    setPool({&w, &warn, &probe, &kb, &sm, &sys});
    char* condition = nullptr;
    int length = 0;
    // Offers 1024 bytes anew on each call, because the call before replaced length with the size
    // used.
    auto conditions = [&]() {
        length = 1024;
        EXPECT_EQ(0, app->getSystemCondition(&condition, &length));
        return reinterpret_cast<const COND_STRUCT*>(condition);
    };

    // ticks 1000..1099 through the whole start-up
    app->setPassLimit(100);
    char name[] = "vroctrl";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, app->main(1, argv));
    const std::string started = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(started, "entering main loop"));
    EXPECT_EQ(1, app->connectCalls);
    // useSystem was not called here: main() has to find the system module in the pool itself.
    EXPECT_EQ(&sys, app->getSystemModule());
    EXPECT_EQ(100, app->getPassCount());
    EXPECT_EQ(1, w.getState());
    EXPECT_EQ(1, sys.getState());
    // Entries read "state:event". State 0 ends by timeout and is left before state 1 is entered.
    EXPECT_EQ((std::vector<std::string>{"0:ENTRY", "0:TIMEOUT", "0:EXIT", "1:ENTRY"}), w.steps);
    ASSERT_EQ(1u, getAlarmManagerActionsInstance()->size());
    const COND_STRUCT* r = conditions();
    // Summary plus the warner's record: 2 * 8 bytes. With no error present, the warning -10005
    // becomes the summary.
    EXPECT_EQ(16, length);
    EXPECT_EQ(-10005, r[0].code);
    EXPECT_EQ(ENTITY_DISPLAY, r[1].entity[3]);
    EXPECT_EQ(0, r[2].code);

    EXPECT_EQ(0, kb.getKey());

    // ticks 1100..1169: the worker's timer raises its error; a key is held
    kb.input = 1;
    // The last pass of a run does not wait, so the clock still stands on 1099; this step makes the
    // next run begin on 1100 instead of repeating a tick. The same is done before the third run.
    advance(1);
    app->setPassLimit(70);
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(100, w.getState());
    EXPECT_EQ(-1500, w.getError());
    IAlarmActions* actions = getAlarmManagerActionsInstance();
    ASSERT_EQ(2u, actions->size());
    // The list is not in order of arrival: the error comes first although the recorder below shows
    // that the warning was added earlier.
    EXPECT_EQ(-1500, actions->at(0)->getProblem());
    EXPECT_EQ(ENTITY_ENTRY, actions->at(0)->getFacility());
    // Facility numbers count from 1 while the instance in the condition record counts from 0: the
    // same worker is number 1 here, "ENTRY_1" in the report and entity[2] == 0 below.
    EXPECT_EQ(1, actions->at(0)->getFacilityNo());
    EXPECT_EQ(-10005, actions->at(1)->getProblem());
    r = conditions();
    EXPECT_EQ(24, length);
    EXPECT_EQ(1, kb.getSensorState(1));
    EXPECT_EQ('k', kb.getKey());
    EXPECT_EQ(-1500, r[0].code);
    EXPECT_EQ(3, r[0].entity[0]);
    EXPECT_EQ(0, r[0].entity[2]);
    EXPECT_EQ(ENTITY_ENTRY, r[0].entity[3]);
    EXPECT_EQ(-1500, r[1].code);
    EXPECT_EQ(-10005, r[2].code);
    char* text = nullptr;
    int textLength = 0;
    app->getReport(&text, &textLength);
    ini2 report(text, textLength);
    char v[1024] = "";
    report.get("SYSTEM", "SystemErrorCode", v);
    EXPECT_STREQ("Code: E-1500 Entity: ENTRY_1 Sub: 3", v);
    long n = 0;
    report.get("ENTRY_1", "StateNumber", &n, 0L);
    EXPECT_EQ(100, n);

    // ticks 1170..1299: recovery and the warning's end
    advance(1);
    app->setPassLimit(130);
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(2, w.getState());
    EXPECT_EQ(0, w.getError());
    // The list is never cleared between the runs, so it holds the worker's full path: 0, 1, 100,
    // 2.
    EXPECT_EQ((std::vector<std::string>{"0:ENTRY", "0:TIMEOUT", "0:EXIT", "1:ENTRY", "1:TIMER", "1:EXIT", "100:ENTRY",
                                        "100:TIMEOUT", "100:EXIT", "2:ENTRY"}),
              w.steps);
    EXPECT_EQ(0u, actions->size());
    // The first number in each event differs between the warning (4) and the error (3), and each
    // alarm is removed with the same pair it was added with.
    EXPECT_EQ((std::vector<std::string>{"ADD 4 -10005", "ADD 3 -1500", "REMOVE 3 -1500", "REMOVE 4 -10005"}),
              alarms.events);
    r = conditions();
    EXPECT_EQ(8, length);
    EXPECT_EQ(0, r[0].code);
    EXPECT_EQ(0, r[1].code);
    app->getReport(&text, &textLength);
    ini2 last(text, textLength);
    EXPECT_EQ(0, last.find("SYSTEM", "SystemErrorCode"));

    // Built at tick 1000, the keyboard is first polled at 1005 and last at 1295: (1295 - 1005) / 5
    // + 1 = 59.
    EXPECT_EQ(59, kb.polls); // every fifth tick, counted from construction

    // every step ran under threadMutex, every wait without it
    EXPECT_EQ(300, probe.steps);
    EXPECT_EQ(0, probe.unlockedSteps);
    // 99 + 69 + 129 waits for runs of 100, 70 and 130 passes.
    EXPECT_EQ(297, app->waits); // one less than the passes of each run
    EXPECT_EQ(0, app->waitsWithMutexHeld);

    // the log of the start-up, below the path root
    const std::string log = root.readFile("/opt/log/vro.log.001");
    EXPECT_TRUE(contains(log, "[vroctrl] starting vroctrl version 9.9.9.1 from TestView_R9")) << log;
    EXPECT_TRUE(contains(log, "stateTransition: INIT -> RUN"));
}

// Waits on the real tick clock; no local keys.
class RealTickApp : public vroctrl {
protected:
    // -1 means that no key is waiting, so the loop does not depend on the terminal the test runs
    // in.
    int pollKey() override { return -1; }
};

TEST_F(VroCtrl, PassesFollowTheRealTickClock)
{
    // Undoes the fixture's mocked clock; otherwise time would not move on by itself here.
    uninstallClock();
    Prober probe;
    setPool({&probe});
    RealTickApp real;
    real.setPassLimit(3);
    const unsigned long start = vroGetTime();
    EXPECT_EQ(0, real.run());
    const unsigned long ticks = vroGetTime() - start;
    EXPECT_EQ(3, probe.steps);
    // Three passes have two waits between them, hence at least 2 ticks. The upper bound is wide to
    // tolerate a loaded machine.
    EXPECT_GE(ticks, 2u); // one pass per tick
    EXPECT_LE(ticks, 50u);
}

// One key is read per pass, and a stop key ends the loop before that pass counts. With 'x', 'q',
// 'Q' the third key stops it, leaving 2 passes; lower-case 'q' does not stop. Code 3 as the first
// key leaves 0.
TEST_F(VroCtrl, LocalKeysStopTheLoop)
{
    Prober probe;
    setPool({&probe});
    struct Case {
        std::vector<int> keys;
        long passes;
    } cases[] = {{{'x', 'q', 'Q', 'y'}, 2}, {{3}, 0}};
    for (const Case& c : cases) {
        // assign also drops the 'y' that the first case leaves unread behind its stop key.
        app->keys.assign(c.keys.begin(), c.keys.end());
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, app->run());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.passes, app->getPassCount());
        if (c.passes) {
            EXPECT_TRUE(contains(out, "??? key 'x' (code=120)")) << out;
        }
    }
    // -11 is the result that asks for the stop.
    EXPECT_EQ(-11, app->processKeyboardInput('Q'));
    EXPECT_EQ(-11, app->processKeyboardInput(3));
}

// Another thread may ask for the stop before the loop has begun (a test
// that is done as soon as the server listens): the loop still ends, and the
// request is used up by it.
TEST_F(VroCtrl, StopRequestedBeforeTheLoopEndsItsFirstPass)
{
    Prober probe;
    setPool({&probe});
    app->requestStop();
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(0, app->getPassCount());
    EXPECT_EQ(0, probe.steps);
    // If the earlier request were still pending, this run would also end with 0 passes instead of
    // reaching its limit.
    app->setPassLimit(2);
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(2, app->getPassCount());
}

// In test-tool mode the console takes the place of the local keys. Its third step ends the loop
// before that pass is counted, which gives 3 steps but 2 passes.
TEST_F(VroCtrl, ConsoleStartsInTestToolModeAndItsEndStopsTheLoop)
{
    root.writeFile("/opt/device.ini", "[System]\nTestsequence=ab\nDemoMode=0\n");
    TestConsole console;
    console.stopAfter = 3;
    app->setConsole(&console);
    int addOn = 0;
    app->setTestToolAddOn(&addOn);
    // -a both switches test-tool mode on and reads the sequence "ab", which startTestTool() hands
    // to the console as its first command, with threadMutex held.
    EXPECT_EQ(-1, options({"-a"}));
    app->startTestTool();
    EXPECT_EQ(&addOn, console.addOn);
    EXPECT_EQ(&threadMutex, console.mutex);
    EXPECT_EQ("ab", console.command);
    EXPECT_TRUE(console.commandUnderMutex);
    app->keys.push_back('Q'); // not read in test-tool mode
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(2, app->getPassCount());
    EXPECT_EQ(3, console.steps);
    // The 'Q' is still queued, so it was the console that ended the loop, not the key.
    EXPECT_EQ(1u, app->keys.size());
}

// A failed console start is reported with -11 but is not fatal. The test sequence is not sent, and
// local keys are read again although -t was given.
TEST_F(VroCtrl, ConsoleThatCannotStartLeavesTheControllerRunning)
{
    root.writeFile("/opt/device.ini", "[System]\nTestsequence=ab\nDemoMode=0\n");
    TestConsole console;
    console.startResult = 25; // no terminal
    app->setConsole(&console);
    EXPECT_EQ(-1, options({"-t"}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(-11, app->startTestTool());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "the service console cannot start")) << out;
    EXPECT_EQ("", console.command);
    // The loop runs as without the switch: keys are read, the console's
    // network step goes on.
    app->setPassLimit(3);
    app->keys.push_back('x');
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, app->run());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(3, app->getPassCount());
    // The console still gets one step per pass, even though its start failed.
    EXPECT_EQ(3, console.steps);
    EXPECT_TRUE(app->keys.empty());
}

// The loop starts a scan when it finds the system in state 1. Starting moves the system out of
// that state, so three passes yield a single start.
TEST_F(VroCtrl, StressTestStartsScansFromIdle)
{
    TestSystem sys;
    setPool({&sys});
    app->useSystem(&sys);
    options({"-d"});
    sys.setState(1);
    app->setPassLimit(3);
    app->run();
    EXPECT_EQ(11, sys.getOpmode());
    EXPECT_EQ(1, sys.connects);
    EXPECT_EQ(1, sys.starts); // not again: the system left IDLE
    // The console thread may run beside the stress test: module calls are
    // made under threadMutex like every other module step.
    EXPECT_EQ(1, sys.startsUnderMutex);
    // No -m was given, so the unset mode -1 is replaced by this default.
    EXPECT_EQ(0x10000004, sys.mode);
    options({"-m", "10000007"});
    // Back to the idle state, since no further scan would start otherwise. The changed sys.mode
    // shows that one did, now with the mode from -m.
    sys.setState(1);
    app->setPassLimit(1);
    app->run();
    EXPECT_EQ(0x10000007, sys.mode);
}

// The server runs on its own thread, so serverRuns is touched under serverMutex once that thread
// can exist. These are globals because fakeServe and the captureless logInit hook have no other
// way to reach test data.
std::mutex serverMutex;
std::condition_variable serverCv;
int serverRuns = 0;
int logInits = 0;

int fakeServe(vroctrl*)
{
    std::lock_guard<std::mutex> g(serverMutex);
    ++serverRuns;
    serverCv.notify_all();
    return 0;
}

// With -e the log hook still runs but the server must not. A second app without options then has
// to start it.
TEST_F(VroCtrl, PropertyServerThreadRunsOnlyOutsideTheTestModes)
{
    TestSystem sys;
    setPool({&sys});
    app->useSystem(&sys);
    VROPropertyServerHooks hooks;
    hooks.logInit = [](vroctrl*) { ++logInits; };
    hooks.serve = fakeServe;
    hooks.version = [] { return "231 from 'R1.13'"; };
    setPropertyServerHooks(hooks);
    serverRuns = 0;
    logInits = 0;

    options({"-e"});
    EXPECT_EQ(0, app->start_dcp());
    // Read without a lock right after start_dcp(), so the hook has to run before that call
    // returns.
    EXPECT_EQ(1, logInits);
    {
        std::unique_lock<std::mutex> lock(serverMutex);
        // That a thread does not start can be checked only by waiting a while; 20 ms keeps the
        // test short.
        EXPECT_FALSE(serverCv.wait_for(lock, std::chrono::milliseconds(20), [] { return serverRuns > 0; }));
    }
    TestApp plain;
    plain.useSystem(&sys);
    EXPECT_EQ(0, plain.start_dcp());
    {
        std::unique_lock<std::mutex> lock(serverMutex);
        // The time only bounds a server thread that never runs.
        EXPECT_TRUE(serverCv.wait_for(lock, std::chrono::seconds(30), [] { return serverRuns > 0; }));
    }
    // The server thread may still be active, so the module's field is read under the mutex that
    // guards module access.
    pthread_mutex_lock(&threadMutex);
    EXPECT_EQ(1, sys.communicationType);
    pthread_mutex_unlock(&threadMutex);
}

// A server that cannot listen (its port held by another program) ends the
// program with its own exit code, instead of leaving a controller running
// that no client can reach.
TEST_F(VroCtrl, PropertyServerThatCannotListenEndsTheProgram)
{
    TestSystem sys;
    setPool({&sys});
    VROPropertyServerHooks hooks;
    hooks.serve = [](vroctrl*) { return -1; };
    hooks.version = [] { return "231 from 'R1.13'"; };
    setPropertyServerHooks(hooks);
    char name[] = "vroctrl";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vroctrl::kServerCannotListen, app->main(1, argv));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app->hasPropertyServerFailed());
    EXPECT_TRUE(contains(err, "the property server cannot listen")) << err;
    const std::string log = root.readFile("/opt/log/vro.log.001");
    EXPECT_TRUE(contains(log, "dcp_server() died with exitcode -1")) << log;
    EXPECT_TRUE(contains(log, "ending with exit code 3")) << log;
}

class TestIo : public VROBase, public VROIoLink {
public:
    // One object in two roles: it is found in the pool as a hardware module and called through the
    // link interface. The return value 5 serves to show that the caller gets the link's own
    // result.
    TestIo() { setEntity(ENTITY_HWIO); }
    int setSystemDate(char* date, bool immediate) override
    {
        last = date;
        force = immediate;
        return 5;
    }
    std::string last;
    bool force = false;
};

TEST_F(VroCtrl, SystemDateAndModuleLookup)
{
    char date[] = "Tue, 05 Mar 2024 14:07:09 GMT";
    // The pool is still empty, so no module can take the date and the call fails with -11.
    EXPECT_EQ(-11, setSystemDate(date, true));
    TestIo io;
    TestSystem sys;
    Faulty slot1(ENTITY_SLOT, 0, 0), slot2(ENTITY_SLOT, 1, 0);
    setPool({&slot1, &io, &slot2, &sys});
    EXPECT_EQ(5, setSystemDate(date, true));
    EXPECT_EQ(date, io.last);
    EXPECT_TRUE(io.force);
    // With two slots in the pool the lookup returns the first in pool order; an entity that is not
    // there gives null.
    EXPECT_EQ(&slot1, vroctrl::getSystemObject(ENTITY_SLOT));
    EXPECT_EQ(&sys, vroctrl::getSystemObject(ENTITY_SYSTEM));
    EXPECT_EQ(nullptr, vroctrl::getSystemObject(ENTITY_IMAGER));
    EXPECT_STREQ("---", app->getBootLoaderVersion());
    EXPECT_EQ(1, app->detectConnection());
}

// Covers slog() without a logger, with one, and when the logger is replaced. Before set-up, lines
// go to stdout marked "no logger".
TEST_F(VroCtrl, LoggingSetUpAndDaemonLogCall)
{
    testing::internal::CaptureStdout();
    slog(5, "before %s", "logging");
    EXPECT_EQ("no logger: (before logging)\n", testing::internal::GetCapturedStdout());
    setGlobalArray(gLogDestination, "file:///opt/log/other.log");
    gLogVerbosity = 6;
    app->setupLogging("tagged");
    ASSERT_NE(nullptr, stdlog);
    EXPECT_EQ(6, stdlog->getVerbosity());
    // The "%d" arrives as an argument and must come out unchanged; a second formatting pass over
    // the finished text would read a value that was never passed.
    slog(6, "odd %s text", "100%d");
    slog(7, "too verbose");
    const std::string log = root.readFile("/opt/log/other.log.001");
    EXPECT_TRUE(contains(log, "tagged VRO")) << log;
    EXPECT_TRUE(contains(log, "[vroctrl] odd 100%d text"));
    EXPECT_FALSE(contains(log, "too verbose"));
    // Both pointers now name one object. Setting up again replaces the standard log, so connectlog
    // must become null; otherwise it would keep pointing to the old one.
    connectlog = stdlog; // the server's channel fell back to the standard one
    app->setupLogging("again");
    EXPECT_EQ(nullptr, connectlog);
}

TEST_F(VroCtrl, ConnectionChannelIsExchangedWhileOtherThreadsLog)
{
    // An image thread logs without threadMutex while the property server
    // replaces the connection channel: no line may reach a deleted channel.
    std::atomic<bool> done{false};
    std::atomic<long> lines{0};
    std::thread writer([&]() {
        while (!done) {
            slog(5, "line %ld", lines.load());
            ++lines;
        }
    });
    testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i) {
        const std::string dest = "file:///opt/log/c" + std::to_string(i % 2) + ".log";
        // The old channel is deleted as soon as it is handed back, so the exchange has to make
        // sure that no slog() call is still using it.
        delete exchangeConnectLog(new Log(dest.c_str(), 5, "VRO", "t"));
        // Two more lines are awaited because the first may have begun before the exchange: with 10
        // lines finished, the 11th can be under way already, while the 12th surely starts
        // afterwards and meets the new channel.
        const long seen = lines.load();
        while (lines.load() < seen + 2)
            std::this_thread::yield();
    }
    done = true;
    // The writer must have ended before the last channel is taken out and deleted.
    writer.join();
    testing::internal::GetCapturedStdout();
    Log* last = exchangeConnectLog(nullptr);
    ASSERT_NE(nullptr, last);
    delete last;
    // The last of the 40 rounds has i = 39, so c1 was the channel in use at the end.
    EXPECT_TRUE(contains(root.readFile("/opt/log/c1.log.001"), "[vroctrl] line"));
    EXPECT_EQ(nullptr, connectlog);
}

// Runs without the fixture, so it puts the globals it changed back to empty or null by itself.
TEST(VroGlobals, ArraysAndStringsAreWrittenOnlyThroughTheirSetters)
{
    const std::string longText(300, 'x');
    setGlobalArray(gStoragePath, longText.c_str());
    // 300 characters are cut to 254, which leaves room for the terminating null in a 255-byte
    // array.
    EXPECT_EQ(254u, strlen(gStoragePath));
    char other[255] = "keep";
    // A local array of the same kind is left alone: the setter writes known globals, not any array
    // it is given.
    setGlobalArray(other, "changed");
    EXPECT_STREQ("keep", other);
    setGlobalArray(gStoragePath, "");
    setGlobalArray(gInterface, "abcdef");
    // Source and target overlap, so the setter must not destroy the text before it has read it.
    setGlobalArray(gInterface, gInterface + 2); // a part of itself
    EXPECT_STREQ("cdef", gInterface);
    setGlobalArray(gInterface, "");

    setGlobalString(&pExtHeader, "abc");
    EXPECT_STREQ("abc", pExtHeader);
    // The setter keeps this size in step with the string: 3 without the terminating null, and 0
    // once the string is null.
    EXPECT_EQ(3, ExtHeaderSize);
    setGlobalString(&pExtHeader, nullptr);
    EXPECT_EQ(nullptr, pExtHeader);
    EXPECT_EQ(0, ExtHeaderSize);
    char* foreign = nullptr;
    // As with the arrays, an unknown pointer stays untouched, so the caller has no copy to free.
    setGlobalString(&foreign, "x");
    EXPECT_EQ(nullptr, foreign);
    setGlobalString(&pDemoImageName, "demo.png");
    EXPECT_STREQ("demo.png", pDemoImageName);
    setGlobalString(&pDemoImageName, nullptr);
}

} // namespace
