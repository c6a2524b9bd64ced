// The controller application: start-up, command line, logging set-up, the
// 10 ms main loop over the module pool, the start of the property-server
// thread, the report text and the condition buffer.
//
// A model derives its application class from vroctrl and overrides main and
// connectObjects; its static initialisation constructs the modules and
// points objpool at them in execution order (system module last).
#ifndef CONTROLLER_FRAMEWORK_VROCTRL_H
#define CONTROLLER_FRAMEWORK_VROCTRL_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "vrobase.h"
#include "vroglobals.h"
#include "vrolinks.h"

class ini2;
class VROErasor;
class VROSlot;
class VROScanManager;

// Object pool, set by the model: objpoolsize module pointers in execution
// order, the system module last.
extern VROBase** objpool;
extern int objpoolsize;

// Typed module pointers, defined by the model and used by the property
// server and the service console.
extern VROErasor* eraser;
extern VROSlot* slot;
extern VROScanManager* scanmgr;
class VROSystem;
class VROSampler;
class VROIo;
class VRODisplay;
class VROStatistic;
class VROImagePool;
class TestTool;
extern VROSystem* sysctrl;
extern VROSampler* sampler;
extern VROIo* mio;
extern VRODisplay* display;
extern VROStatistic* statistic;
extern VROImagePool* imagepool;
extern TestTool* TCon; // the one service console object

// Build constants.
extern const char* const VRO_BUILD_DATE; // "Mmm dd yyyy"
extern const char* const VRO_BUILD_TIME; // "hh:mm:ss"

class vroctrl {
public:
    vroctrl();
    vroctrl(const vroctrl&) = delete;
    vroctrl& operator=(const vroctrl&) = delete;

    virtual ~vroctrl();
    virtual int setSystemDate(char* date, bool immediate);
    virtual void setTestToolAddOn(void* fn);
    virtual int main(int argc, char** argv);
    virtual int dcp_server();
    virtual void printHelp(const char* name);
    // Ends the process for the options that say so (see evaluateParameters).
    virtual void parseParameters(int argc, char** argv);
    virtual int start_dcp();
    virtual int connectObjects();
    // Hands the add-on to the console; with the console or automatic-test
    // switch starts the screen thread and pipes the test sequence. -11 when
    // the console cannot start (the main loop then runs without it).
    virtual int startTestTool();
    // Called by run() with threadMutex held.
    virtual int startEnduranceTest();
    virtual void setupLogging(const char* tag);
    virtual int processKeyboardInput(char key);
    virtual int run();
    virtual const char* getKrnVersion();
    virtual const char* getBootLoaderVersion();
    virtual int detectConnection();

    // Caller holds threadMutex. The text stays valid until the next call.
    int getReport(char** text, int* length);
    // On entry *length is the caller's capacity in bytes.
    int getSystemCondition(char** buffer, int* length);
    // First pool module whose entity equals id, or null.
    static VROBase* getSystemObject(IMDA_ENTITIES id);

    // The one application object (the last one constructed), or null.
    static vroctrl* instance();

    // The option evaluation behind parseParameters: -1 to go on, else the
    // exit code the process ends with.
    int evaluateParameters(int argc, char** argv);

    // Service console of the model (not owned).
    void setConsole(VROConsoleLink* console) { this->console = console; }
    VROConsoleLink* getConsole() const { return console; }

    // Main-loop control: the loop returns after the stop request or after
    // passLimit passes (0: no limit). A request made before run() is kept
    // for it.
    void requestStop() { stopRequested = true; }
    // The exit code of a controller whose property server could not listen
    // (its thread gave up): the main loop stops and main() returns it, so
    // no controller runs on that no client can reach.
    static constexpr int kServerCannotListen = 3;
    void propertyServerFailed()
    {
        serverFailed = true;
        requestStop();
    }
    bool hasPropertyServerFailed() const { return serverFailed; }
    void setPassLimit(long passes) { passLimit = passes; }
    long getPassCount() const { return passCount; }

    VROBase* getSystemModule() const { return systemModule; }
    int getTestToolMode() const { return testToolMode; }
    int getStressTest() const { return stressTest; }
    int getEmvTest() const { return emvTest; }
    const char* getTestSequence() const { return testSequence; }
    int32_t getStressTestMode() const { return stressTestMode; }
    int getAlarmLatch() const { return alarmLatch; }
    void* getTestToolAddOn() const { return testToolAddOn; }
    const char* getFirmwareVersion() const { return firmwareVersion; }

protected:
    // Key of the local terminal, or -1 when none is waiting.
    virtual int pollKey();
    // Waits until the tick clock differs from t (500 us sleeps) and returns
    // the new value.
    virtual unsigned long waitForNextTick(unsigned long t);

    // Version text of the build: "<version>.<build> from <release tag>".
    const char* firmwareVersion = "1.2.1.1951 from PemoView_R1.2.1";

    ini2* reportDocument = nullptr;
    char kernelVersion[1024] = {0};
    int testToolMode = 0;
    int stressTest = 0;
    int emvTest = 0;
    char* testSequence = nullptr;
    int32_t stressTestMode = -1;
    void* testToolAddOn = nullptr;
    int alarmLatch = 0;
    VROBase* systemModule = nullptr;

    VROConsoleLink* console = nullptr;
    // The console's screen thread was started (its end ends the main loop).
    bool consoleThread = false;
    std::vector<COND_STRUCT> conditionBuffer;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> serverFailed{false};
    long passLimit = 0;
    long passCount = 0;

private:
    static vroctrl* theApp;
};

// Plain entry points for the property server; each forwards to the
// application object (-11 without one).
int setSystemDate(char* date, bool immediate);
int getSystemCondition(char** buffer, int* length);
int getReport(char** text, int* length);

// Thread body of the property server: logs, registers the property table,
// runs dcp_server() and logs its end.
void* dcp_startup(void* app);

// Registered with atexit by vroctrl::main: prints "vroctrl stopped." and
// destroys threadMutex.
void exitCleanup();

#endif
