// The controller application: options, logging, main loop, report and
// condition buffer.
#include "vroctrl.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "alarmmanager.h"
#include "ini2.h"
#include "log.h"
#include "logsetting.h"
#include "scannerpath.h"
#include "zqcompat.h"
#include "zqtools.h"

// Steps a pool of modules from one loop. Options are evaluated first because they choose the log
// destination and the operating mode; then the log is opened, the property server gets its own
// thread, and run() steps the console and the pool once per tick until a stop is asked for. The
// pool must be filled before main() looks up the system module, and its entries may be null. The
// loop calls modules under threadMutex, which the server thread and the console also use. The
// report and condition functions walk the same pool and replace their previous result on each
// call.
VROBase** objpool = nullptr;
int objpoolsize = 0;

// Both are fixed when this source is compiled, so a rebuild that leaves it untouched keeps the
// older date and time.
const char* const VRO_BUILD_DATE = __DATE__;
const char* const VRO_BUILD_TIME = __TIME__;

vroctrl* vroctrl::theApp = nullptr;

namespace {
// Each hook may be null and is tested before it is called. The server thread reads them without a
// lock, so they have to be set before main() starts that thread.
VROPropertyServerHooks serverHooks;
const char* const kParseWho = "virtual void vroctrl::parseParameters(int, char**)";
const char* const kConditionWho = "int vroctrl::getSystemCondition(char**, int*)";

// Holds threadMutex for the enclosing block, so early returns release it too. The size of the
// block decides how long the other threads wait.
struct MutexGuard {
    MutexGuard() { pthread_mutex_lock(&threadMutex); }
    ~MutexGuard() { pthread_mutex_unlock(&threadMutex); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
};

// Hexadecimal with or without 0x, failing that any integer literal.
bool readModeValue(const char* text, int32_t* mode)
{
    // Hexadecimal is tried first, so "10" gives 16, not 10. Reading ends at the first character
    // that does not fit: "4z" gives 4.
    unsigned int hex = 0;
    if (sscanf(text, "%x", &hex) == 1) {
        *mode = static_cast<int32_t>(hex);
        return true;
    }
    int any = 0;
    if (sscanf(text, "%i", &any) == 1) {
        *mode = any;
        return true;
    }
    return false;
}

std::unique_ptr<DebugAlarmObserver> debugObserver;
// exitCleanup destroys the mutex, so it must be registered once only, even if main() is called
// again.
bool cleanupRegistered = false;
} // namespace

void setPropertyServerHooks(const VROPropertyServerHooks& hooks)
{
    serverHooks = hooks;
}
const VROPropertyServerHooks& getPropertyServerHooks()
{
    return serverHooks;
}

vroctrl::vroctrl()
{
    theApp = this;
    gLogVerbosity = 5;
    setGlobalArray(gLogDestination, "file:///opt/log/vro.log");
    // There is no standard log until setupLogging() creates one; the destination and verbosity set
    // here are only starting values that the options may replace.
    stdlog = nullptr;
    createAlarmManager();
    // The observer belongs to the process, not to the application object: a second vroctrl keeps
    // using the first one.
    if (!debugObserver)
        debugObserver.reset(new DebugAlarmObserver());
}

vroctrl::~vroctrl()
{
    printf("\n%s destroyed\n", pFirmwareName ? pFirmwareName : "");
    destroy_globals();
    // Allocated with calloc in evaluateParameters, hence free and not delete.
    free(testSequence);
    testSequence = nullptr;
    delete reportDocument;
    reportDocument = nullptr;
    // A newer application object may have registered itself meanwhile; only the current one clears
    // the pointer.
    if (theApp == this)
        theApp = nullptr;
}

vroctrl* vroctrl::instance()
{
    return theApp;
}

int vroctrl::setSystemDate(char* date, bool immediate)
{
    // The cast gives null both when the pool has no such module and when the module lacks the
    // interface, so one test covers both cases.
    VROIoLink* io = dynamic_cast<VROIoLink*>(getSystemObject(ENTITY_HWIO));
    if (!io) {
        slog(3, "%s no inputs and outputs module", "setSystemDate");
        return -11;
    }
    return io->setSystemDate(date, immediate);
}

void vroctrl::setTestToolAddOn(void* fn)
{
    testToolAddOn = fn;
}

VROBase* vroctrl::getSystemObject(IMDA_ENTITIES id)
{
    if (!objpool)
        return nullptr;
    // The entity id is the top byte of the entity word. Where several instances share an id, the
    // one with the lowest pool index is returned.
    for (int i = 0; i < objpoolsize; ++i)
        if (objpool[i] && static_cast<int>(objpool[i]->getEntity() >> 24) == static_cast<int>(id))
            return objpool[i];
    return nullptr;
}

int vroctrl::main(int argc, char** argv)
{
    setGlobalString(&pFirmwareName, argc > 0 && argv ? argv[0] : "vroctrl");
    setGlobalArray(gFwVersion, firmwareVersion);
    // Registered before the options are parsed, because parseParameters() may end the process
    // through exit() and the cleanup then still runs.
    if (!cleanupRegistered) {
        cleanupRegistered = true;
        atexit(exitCleanup);
    }
    // Must come before setupLogging(), which builds the log from the destination and verbosity the
    // options leave behind.
    parseParameters(argc, argv);
    setupLogging(pFirmwareName);
    slog(5, "starting %s version %s %s %s", pFirmwareName, gFwVersion, VRO_BUILD_DATE, VRO_BUILD_TIME);
    systemModule = getSystemObject(ENTITY_SYSTEM);
    // Without a system module nothing is started: no server thread exists yet, so returning here
    // needs no stop.
    if (!systemModule) {
        slog(0, "%s the object pool holds no system module", "main");
        return -11;
    }
    connectObjects();
    start_dcp();
    // Printed before the console takes over the terminal.
    printf("entering main loop\n");
    fflush(stdout);
    startTestTool();
    run();
    // The server thread uses the modules: it ends before they are destroyed.
    if (serverHooks.stop)
        serverHooks.stop();
    // run() returns 0 for every kind of stop, so this flag is what tells a failed server from an
    // ordinary end.
    if (serverFailed) {
        slog(0, "%s the property server cannot listen, ending with exit code %d", "main", kServerCannotListen);
        fprintf(stderr, "%s: the property server cannot listen\n", pFirmwareName ? pFirmwareName : "vroctrl");
        return kServerCannotListen;
    }
    return 0;
}

// Thread entry; arg is the application. Properties are registered before the server runs, so its
// first client already finds them. A result of 0 counts as a regular end, anything else is passed
// on as a failure.
void* dcp_startup(void* arg)
{
    vroctrl* app = static_cast<vroctrl*>(arg);
    slog(7, "dcp_main loop");
    if (serverHooks.registerProperties)
        serverHooks.registerProperties();
    const int result = app ? app->dcp_server() : -1;
    if (result != 0) {
        slog(0, "dcp_server() died with exitcode %d!!!", result);
        // Nothing may be left running that no client can reach.
        if (app)
            app->propertyServerFailed();
    }
    return nullptr;
}

int vroctrl::dcp_server()
{
    if (VROSystemLink* link = dynamic_cast<VROSystemLink*>(systemModule)) {
        // The lock covers only the module call and is released before serve. Held during serve, it
        // would block the main loop for as long as the server runs.
        MutexGuard guard;
        link->setCommunicationType(detectConnection());
    }
    if (!serverHooks.serve) {
        slog(3, "%s no property server present", "dcp_server");
        return -1;
    }
    return serverHooks.serve(this);
}

int vroctrl::start_dcp()
{
    if (serverHooks.logInit)
        serverHooks.logInit(this);
    // The test modes run without a property server, but its log hook above has been called by
    // then.
    if (stressTest || emvTest)
        return 0;
    if (!serverHooks.serve) {
        slog(3, "%s no property server present", "start_dcp");
        return 0;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, dcp_startup, this) != 0) {
        slog(3, "Could not create dcp_main thread");
        return -11;
    }
    // Nobody joins this thread; main() ends it through the stop hook before the modules go away.
    pthread_detach(thread);
    return 0;
}

void vroctrl::printHelp(const char* name)
{
    printf("\n%s version %s %s %s\n", name ? name : "", firmwareVersion, VRO_BUILD_DATE, VRO_BUILD_TIME);
    printf("\nValid parameters:\n\n");
    static const char* const lines[] = {
        "  -v        display version string",
        "  -e        EMV-test-mode (run all motors and the eraser)",
        "  -d        stress-test mode (Dauerlauf mit SPS)",
        "  -m mode   set default mode for stress-test (mode=hex-value)",
        "  -p        log output to console for debug",
        "  -r        enable RFID test (do not check if cartridge is in tray)",
        "  -s        start imaging demo mode",
        "  -c        reset all statistic counters",
    };
    for (const char* line : lines)
        printf("%s\n", line);
    printf("\n");
}

void vroctrl::parseParameters(int argc, char** argv)
{
    const int code = evaluateParameters(argc, argv);
    // -1 means carry on with the start; 0 (request done) and 1 (bad usage) become the exit code of
    // the process.
    if (code >= 0) {
        fflush(stdout);
        exit(code);
    }
}

// Applies the options from left to right and returns -1 to continue, 0 when a request such as -v
// is finished, or 1 for bad usage. The first option that returns ends the scan, so whatever
// follows it is ignored. Later options override earlier ones: -d and -e clear each other, and -p
// after -d replaces the log settings of -d.
int vroctrl::evaluateParameters(int argc, char** argv)
{
    ini2 device(scannerPath("/opt/device.ini").c_str());
    const int deviceText = device.getSize() - 1;
    // The demo mode from the file is read before the switches, so -s can still turn it on when the
    // file says 0.
    if (deviceText > 10) {
        long demo = 0;
        device.get("System", "DemoMode", &demo, 0L);
        gDemoMode = static_cast<int>(demo);
    }
    const char* program = argc > 0 && argv[0] ? argv[0] : "";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || (arg[0] != '-' && arg[0] != '/')) {
            printHelp(program);
            return 1;
        }
        // Only the character after the dash or slash counts, in either case: "-V" and "/version"
        // both act as -v.
        switch (tolower(static_cast<unsigned char>(arg[1]))) {
        case '?':
        case 'h':
            printHelp(program);
            return 0;
        case 'a':
            testToolMode = 1;
            if (deviceText >= 10) {
                char value[1024] = "";
                const int r = device.get("System", "Testsequence", value, "mt");
                // The buffer is allocated once and reused if the switch is repeated. Its 8 bytes
                // hold 7 keys and the terminator: "mtmtmtmtm" is cut to "mtmtmtm".
                if (!testSequence)
                    testSequence = static_cast<char*>(calloc(8, 1));
                if (testSequence) {
                    const size_t n = strnlen(value, 7);
                    memcpy(testSequence, value, n);
                    testSequence[n] = '\0';
                }
                if (r != 0)
                    slog(3, "%s device.ini is not correct configured", kParseWho);
                else
                    printf("Automatic Testmode enabled. Testsequence: %s\n", testSequence ? testSequence : "");
            } else {
                slog(3, "%s device.ini is corrupted or missing", kParseWho);
            }
            break;
        // Resets the counters and ends the process with 0, also when no statistic module was
        // found; the controller is not started.
        case 'c': {
            VROStatisticLink* stat = dynamic_cast<VROStatisticLink*>(getSystemObject(ENTITY_STATISTIC));
            if (stat)
                stat->StatClear();
            else
                slog(3, "%s no statistic module", kParseWho);
            return 0;
        }
        case 'd':
            stressTest = 1;
            emvTest = 0;
            // The stress test reports to a local receiver, quietly.
            setGlobalArray(gLogDestination, "udp://127.0.0.1");
            gLogVerbosity = 2;
            break;
        case 'e':
            emvTest = 1;
            stressTest = 0;
            break;
        case 'm': {
            // The value may be attached ("-m10") or be the next argument ("-m 10"), which is then
            // skipped by the loop. A trailing "-m" leaves an empty text, which fails to parse and
            // returns 1.
            const char* value = arg + 2;
            if (!*value && i + 1 < argc)
                value = argv[++i];
            int32_t mode = 0;
            if (!value || !readModeValue(value, &mode)) {
                printf("error in parameter %s\n", value ? value : "");
                return 1;
            }
            stressTestMode = mode;
            printf("Setting default mode 0x%x\n", static_cast<unsigned>(mode));
            break;
        }
        case 'p':
            if (deviceText >= 10) {
                long verbosity = 7;
                char dest[1024] = "";
                const int rv = device.get("Log", "LogVerbosity", &verbosity, 7L);
                const int rd = device.get("Log", "LogDestination", dest, kDefaultLogDestinationSetting);
                // Limits the destination to 254 characters before it is checked and copied.
                dest[254] = '\0';
                gLogVerbosity = static_cast<int>(verbosity);
                if (rv != 0 || rd != 0) {
                    slog(3, "%s device.ini is not correct configured", kParseWho);
                } else {
                    // The log writes with the controller's rights: a file
                    // outside the log folder is not taken.
                    if (!isAcceptedLogDestinationSetting(dest)) {
                        slog(3, "%s [Log] LogDestination=%s refused (a file only inside %s), %s used", kParseWho, dest,
                             kLogFolder, kDefaultLogDestinationSetting);
                        snprintf(dest, sizeof dest, "%s", kDefaultLogDestinationSetting);
                    }
                    setGlobalArray(gLogDestination, logDestinationOfSetting(dest).c_str());
                    glogFollowsConnection = 0;
                }
            } else {
                slog(3, "%s device.ini is corrupted or missing", kParseWho);
            }
            break;
        case 's':
            gDemoMode = 1;
            printf("Messe-Mode is activated.\n");
            break;
        case 't':
            testToolMode = 1;
            break;
        case 'v':
            printf("%s version %s %s %s\n", program, firmwareVersion, VRO_BUILD_DATE, VRO_BUILD_TIME);
            return 0;
        default:
            printf("unknown parameter switch: %s\n", arg);
            return 1;
        }
    }
    return -1;
}

int vroctrl::connectObjects()
{
    return 0;
}

int vroctrl::startTestTool()
{
    // The add-on is handed over before the console starts, so it is in place when the screen
    // thread begins.
    if (testToolAddOn && console)
        console->appendTest(testToolAddOn);
    // Becomes true only after a successful start. While it is false, run() polls the keyboard
    // itself; once true, the keys are left to the console and run() watches whether it is still
    // running.
    consoleThread = false;
    if (testToolMode && console) {
        // A console that cannot start (no terminal) leaves the controller
        // running as without the switch.
        if (console->start(&threadMutex) != 0) {
            slog(3, "%s the service console cannot start; running without it", "startTestTool");
            return -11;
        }
        consoleThread = true;
        if (testSequence) {
            // The key queue belongs to the running screen thread.
            MutexGuard guard;
            console->setCommand(testSequence);
        }
    }
    return 0;
}

// Called from run() with threadMutex held, on each pass that finds the system module in state 1.
// The device is connected and the mode set before the module is stepped once and started.
int vroctrl::startEnduranceTest()
{
    if (!systemModule)
        return -11;
    systemModule->setOpmode(11);
    if (VROSamplerLink* s = dynamic_cast<VROSamplerLink*>(getSystemObject(ENTITY_IMAGER)))
        s->setTransferMode(0);
    VROSystemLink* link = dynamic_cast<VROSystemLink*>(systemModule);
    if (!link) {
        slog(3, "%s the system module cannot run the stress test", "startEnduranceTest");
        return -11;
    }
    link->connectDevice();
    // -1 stands for no mode chosen and selects 0x10000004. "-m ffffffff" also reads as -1 and so
    // gives the same default.
    const int32_t mode = stressTestMode == -1 ? 0x10000004 : stressTestMode;
    link->setMode(mode);
    systemModule->execute();
    link->start();
    return 0;
}

void vroctrl::setupLogging(const char* tag)
{
    LogFileWriter::SetDuration(7000, 10);
    Log* fresh = new Log(gLogDestination, gLogVerbosity, gLogUsrName, pFirmwareName);
    if (tag)
        fresh->setTag(tag);
    // The new log is installed before the old one is deleted at the end, so the standard log is
    // not left pointing at freed memory.
    Log* old = exchangeStandardLog(fresh);
    if (connectlog) {
        if (tag)
            connectlog->setTag(tag);
        connectlog->setVerbosity(gLogVerbosity);
    }
    delete old;
}

int vroctrl::processKeyboardInput(char key)
{
    // Ctrl+C (character 3) and capital Q end the main loop: run() takes a nonzero result as a
    // stop. A small q is only logged.
    if (key == 3 || key == 'Q')
        return -11;
    slog(5, "??? key '%c' (code=%d)", key, key);
    return 0;
}

int vroctrl::pollKey()
{
    // getch() is called only when a key is waiting, so the main loop is not held up; -1 means no
    // key.
    if (kbhit())
        return getch();
    return -1;
}

// Sleeps in steps of 500 microseconds until the tick counter differs from t. A pass that overran
// returns after one sleep, and lost ticks are not made up: with t = 100 and the counter at 103, it
// returns 103 and the next wait is for 104.
unsigned long vroctrl::waitForNextTick(unsigned long t)
{
    unsigned long now;
    do {
        usleep(500);
        now = vroGetTime();
    } while (now == t);
    return now;
}

int vroctrl::run()
{
    unsigned long t = vroGetTime();
    // A stop requested before the loop began (another thread may ask as
    // soon as the server listens) ends it on its first pass; the request is
    // used up when the loop returns for it.
    passCount = 0;
    for (;;) {
        bool stop = false;
        if (stressTest) {
            // The console's screen thread may run beside the stress test
            // (-d with -t): the module calls are made under threadMutex.
            MutexGuard guard;
            if (systemModule && systemModule->getState() == 1)
                startEnduranceTest();
        }
        if (!consoleThread) {
            MutexGuard guard;
            const int key = pollKey();
            if (key >= 0 && processKeyboardInput(static_cast<char>(key)) != 0)
                stop = true;
        }
        {
            MutexGuard guard;
            if (console)
                console->execute();
        }
        // consoleThread is true only if a console exists, so the pointer needs no test here.
        // Closing the console ends the controller.
        if (consoleThread && !console->isRunning())
            stop = true;
        // The exchange stands first so that a pending request is used up even when stop is already
        // set; otherwise it would end the next run() at once. A stop leaves before the modules are
        // stepped in this pass.
        if (stopRequested.exchange(false) || stop)
            return 0;
        for (int i = 0; objpool && i < objpoolsize; ++i) {
            // Locked anew for each module, so other threads can get in between two modules instead
            // of waiting for the whole pass.
            MutexGuard guard;
            if (objpool[i])
                objpool[i]->execute();
        }
        ++passCount;
        // A limit of 0 or less means no limit. With a limit of 3 the modules are stepped three
        // times and the loop returns without a last wait.
        if (passLimit > 0 && passCount >= passLimit)
            return 0;
        t = waitForNextTick(t);
    }
}

const char* vroctrl::getKrnVersion()
{
    kernelVersion[0] = '\0';
    FILE* f = fopen(scannerPath("/etc/version").c_str(), "r");
    if (!f)
        return NO_VERSION;
    // One byte is kept back for the terminator set below.
    const size_t n = fread(kernelVersion, 1, sizeof kernelVersion - 1, f);
    const bool failed = ferror(f) != 0;
    fclose(f);
    kernelVersion[n] = '\0';
    if (failed) {
        kernelVersion[0] = '\0';
        return NO_VERSION;
    }
    const char* info = strstr(kernelVersion, "SVNINFO");
    if (!info)
        return NO_VERSION;
    std::string version;
    // Preferred form: the text between the first two double quotes after the marker, so SVNINFO
    // "1234" gives 1234.
    const char* q1 = strchr(info, '"');
    const char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
    if (q2) {
        version.assign(q1 + 1, q2);
    } else {
        const size_t available = strlen(info);
        // The marker has 7 characters and one separator follows it; with less than 8, the start
        // below would lie beyond the terminator.
        if (available < 8)
            return NO_VERSION;
        const char* start = info + 8;
        const char* from = strstr(start, "from ");
        if (!from)
            return NO_VERSION;
        // Without double quotes the text must contain "from " and runs to the last single quote,
        // included, or to the end if there is none: SVNINFO 12 from 'a' x gives 12 from 'a'.
        const char* quote = strrchr(from, '\'');
        const char* end = quote ? quote + 1 : from + strlen(from);
        version.assign(start, end);
    }
    // Keep the text on one line.
    const size_t eol = version.find_first_of("\r\n");
    if (eol != std::string::npos)
        version.erase(eol);
    // The text went through a separate string because snprintf must not read from the buffer it
    // writes to.
    snprintf(kernelVersion, sizeof kernelVersion, "%s", version.c_str());
    return kernelVersion;
}

const char* vroctrl::getBootLoaderVersion()
{
    return NO_VERSION;
}

int vroctrl::detectConnection()
{
    return 1;
}

int vroctrl::getReport(char** text, int* length)
{
    // The text handed out comes from this document, so a caller has to be done with it before
    // asking for the next report.
    delete reportDocument;
    reportDocument = new ini2("report.ini");
    ini2* doc = reportDocument;
    doc->set("Software", "Version", gFwVersion);
    // The starting verbosity of 5 includes these details; the 2 set by -d leaves them out.
    if (gLogVerbosity > 4) {
        char built[64];
        snprintf(built, sizeof built, "%s %s", VRO_BUILD_DATE, VRO_BUILD_TIME);
        doc->set("Software", "Build Date", built);
        doc->set("Software", "zq_tools", zqtGetVersion());
        doc->set("Software", "dcp", serverHooks.version ? serverHooks.version() : NO_VERSION);
        doc->set("Software", "OS", getKrnVersion());
        doc->set("Software", "BL", getBootLoaderVersion());
    }
    if (gGuiVersion[0])
        doc->set("Software", "Gui", gGuiVersion);
    if (systemModule) {
        const COND_STRUCT* c = systemModule->getCondition();
        const int worst = c->code;
        if (worst < 0) {
            char line[1024] = "Error entity not found!";
            for (int i = 0; objpool && i < objpoolsize; ++i) {
                VROBase* m = objpool[i];
                // Compares addresses, not contents: the system module can pass on another module's
                // record, and the module that returns the same record is the source. If none does,
                // the line keeps its "not found" text.
                if (m && m->getCondition() == c) {
                    snprintf(line, sizeof line, "Code: E%d Entity: %s Sub: %s", worst, m->getEntityName(),
                             m->getErrorSubcodename());
                    break;
                }
            }
            doc->set("SYSTEM", "SystemErrorCode", line);
        }
        systemModule->report(doc, -1, gLogVerbosity);
    }
    // The system module has already reported with index -1 and is skipped here, so it is not
    // reported twice; the others pass their pool index.
    for (int i = 0; objpool && i < objpoolsize; ++i)
        if (objpool[i] && objpool[i] != systemModule)
            objpool[i]->report(doc, i, gLogVerbosity);
    char* buffer = doc->getBuffer();
    if (text)
        *text = buffer;
    // The length includes the terminator: a text of 3 characters gives 4.
    if (length)
        *length = static_cast<int>(strlen(buffer)) + 1;
    return 0;
}

int vroctrl::getSystemCondition(char** buffer, int* length)
{
    const int capacity = length ? *length : 0;
    const int pool = objpool ? objpoolsize : 0;
    // Record 0 is for the system module, the following ones for modules with a condition; one more
    // than the pool size is enough even if all of them report.
    conditionBuffer.assign(static_cast<size_t>(pool) + 1, COND_STRUCT{0, {0, 0, 0, 0}});
    int n = 0;
    // Each module writes to the next free record, which is kept only if it reports something. With
    // three modules of which the first and third report, records 1 and 2 are filled and n is 2.
    for (int i = 0; i < pool; ++i)
        if (objpool[i] && objpool[i]->getCondition(&conditionBuffer[n + 1], 0) != 0)
            ++n;
    if (systemModule)
        conditionBuffer[0] = *systemModule->getCondition();
    // A module without a condition may still have written to the record after the last kept one,
    // so its code is cleared. With n equal to the pool size there is no such record.
    if (n < pool)
        conditionBuffer[n + 1].code = 0;
    if (conditionBuffer[0].code == 0) {
        // The latch limits the log to one line per occurrence: it is set with the first message
        // and cleared only when no module reports and the system record is 0 as well.
        if (n > 0 && alarmLatch == 0) {
            slog(5, "%s There exists an alarm that is not recognized by the system object.", kConditionWho);
            alarmLatch = -10012;
        } else if (n == 0) {
            alarmLatch = 0;
        }
    }
    // Two reporting modules need 3 records, 24 bytes. A caller that offered 16 gets -2347, but
    // buffer and length are set all the same. A null length counts as capacity 0.
    const int needed = (n + 1) * static_cast<int>(sizeof(COND_STRUCT));
    if (buffer)
        *buffer = reinterpret_cast<char*>(conditionBuffer.data());
    if (length)
        *length = needed;
    return capacity < needed ? -2347 : 0;
}

// This and the two functions below let code without access to the application object reach the
// current one; -11 means that none exists.
int setSystemDate(char* date, bool immediate)
{
    vroctrl* app = vroctrl::instance();
    return app ? app->setSystemDate(date, immediate) : -11;
}

int getSystemCondition(char** buffer, int* length)
{
    vroctrl* app = vroctrl::instance();
    return app ? app->getSystemCondition(buffer, length) : -11;
}

int getReport(char** text, int* length)
{
    vroctrl* app = vroctrl::instance();
    return app ? app->getReport(text, length) : -11;
}

// Runs at process exit, also after exit() in parseParameters(). Nothing may lock threadMutex from
// here on, which is one more reason why main() stops the server thread before it returns.
void exitCleanup()
{
    printf("vroctrl stopped.\n");
    pthread_mutex_destroy(&threadMutex);
}
