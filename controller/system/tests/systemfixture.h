// Test bench of the system module: the I/O, display and statistic modules
// run on the simulated board; slot, transport, eraser, sampler and image
// pool are doubles of their base classes that record what the system asks
// of them. The files live below a temporary SCANNER_ROOT and the module
// clock is a manual one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dynamiccstring.h"
#include "simboard.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

struct FakeSlot : VROSlot {
    FakeSlot() { setEntity(ENTITY_SLOT); }
    int busy = 0;
    int startResult = 0;
    int ipResult = -21;
    long ipWidth = 0, ipHeight = 0;
    int starts = 0, stops = 0, suspends = 0, resumes = 0, prepares = 0, offs = 0, inits = 0, recovers = 0;
    int initArg = -1;
    ini2* params = nullptr;

    int start() override
    {
        ++starts;
        return startResult;
    }
    int stop() override
    {
        ++stops;
        busy = 0;
        return 0;
    }
    int suspend() override
    {
        ++suspends;
        return 0;
    }
    int resume() override
    {
        ++resumes;
        return 0;
    }
    int isBusy() override { return busy; }
    int prepare() override
    {
        ++prepares;
        return 0;
    }
    int off() override
    {
        ++offs;
        return 0;
    }
    int Init(int n) override
    {
        ++inits;
        initArg = n;
        return 0;
    }
    int setParams(ini2* s) override
    {
        params = s;
        return 0;
    }
    int getIpSize(long* w, long* h) override
    {
        *w = ipWidth;
        *h = ipHeight;
        return ipResult;
    }
    // A slot in its error state.
    void fail(int c)
    {
        setState(100);
        setError(c, 0);
    }
    int recover() override
    {
        ++recovers;
        setError(0, 0);
        setState(1);
        return 0;
    }
};

struct FakeTransport : VROTransport {
    FakeTransport() { setEntity(ENTITY_TRANSPORT); }
    int halts = 0;
    int running = 0;
    ini2* params = nullptr;
    int setSpeed(double v) override
    {
        speed = v;
        return 0;
    }
    double getSpeed() override { return speed; }
    int start(int) override
    {
        running = 1;
        return 0;
    }
    int stop(int) override
    {
        running = 0;
        return 0;
    }
    int halt() override
    {
        ++halts;
        running = 0;
        return 0;
    }
    int isBusy(int) override { return running; }
    int setParams(ini2* s) override
    {
        params = s;
        return 0;
    }
};

struct FakeErasor : VROErasor {
    FakeErasor() { setEntity(ENTITY_ERASE); }
    std::vector<int> stopped;
    std::vector<int> started;
    std::vector<std::pair<int, int>> enables; // (slot, on) in call order
    ini2* params = nullptr;
    int stop(int n) override
    {
        stopped.push_back(n);
        return 0;
    }
    int start(int n) override
    {
        started.push_back(n);
        return 0;
    }
    int enable(int n, int on) override
    {
        enables.emplace_back(n, on);
        return VROErasor::enable(n, on);
    }
    // Lamp 0 failed with the code.
    void failLamp(int c)
    {
        lampState[0] = LAMP_FAILED;
        setError(c, 0);
    }
    int setParams(ini2* s) override
    {
        params = s;
        return 0;
    }
};

struct FakeSampler : VROSampler {
    FakeSampler() { setEntity(ENTITY_IMAGER); }
    int running = 0;
    int transferMode = 1;
    int bufferLevel = 0;
    int startResult = 0;
    int starts = 0, stops = 0, halts = 0, idles = 0, stopRequests = 0, clears = 0, setups = 0, recovers = 0;
    std::string destination;
    DynamicCString conf;
    ini2* params = nullptr;

    int connect(VROIo*) override { return 0; }
    int setup(VROSampleConf, int) override
    {
        ++setups;
        return 0;
    }
    int start() override
    {
        ++starts;
        if (startResult == 0)
            running = 1;
        return startResult;
    }
    int stop() override
    {
        ++stops;
        running = 0;
        return 0;
    }
    int halt() override
    {
        ++halts;
        running = 0;
        return 0;
    }
    int isRunning() override { return running; }
    int notifyIdle() override
    {
        ++idles;
        return 0;
    }
    int requestStop() override
    {
        ++stopRequests;
        return 0;
    }
    int setDestination(const char* d) override
    {
        destination = d ? d : "";
        return 0;
    }
    int getTransferMode() override { return transferMode; }
    int setTransferMode(int m) override
    {
        transferMode = m;
        return 0;
    }
    DynamicCString& getImageFindConf() override { return conf; }
    int getBufferLevel() override { return bufferLevel; }
    void clearImageInfos() override { ++clears; }
    int isBusy() override { return bufferLevel > 0; }
    int setParams(ini2* s) override
    {
        params = s;
        return 0;
    }
    int recover() override
    {
        ++recovers;
        setError(0, 0);
        setState(1);
        return 0;
    }
    void fail(int c)
    {
        setState(100);
        setError(c, 0);
    }
};

struct FakeImagePool : VROImagePool {
    FakeImagePool() { setEntity(ENTITY_IMAGEPOOL); }
    int busy = 0;
    int recoverAbility = 0;
    int sessionStarts = 0, sessionStops = 0, recovered = 0, inits = 0;
    ini2* params = nullptr;
    int isBusy() override { return busy; }
    int startImageSession() override
    {
        ++sessionStarts;
        return 0;
    }
    int stopImageSession() override
    {
        ++sessionStops;
        return 0;
    }
    int recoverImages() override
    {
        ++recovered;
        return 0;
    }
    int hasRecoverImagesAbility() override { return recoverAbility; }
    int Init(int) override
    {
        ++inits;
        return 0;
    }
    int setParams(ini2* s) override
    {
        params = s;
        return 0;
    }
};

// The system module with the model's hooks a test needs.
struct TestSystem : VROSystem {
    int temperature = 0;  // result of checkTemperatures
    int memory = 0;       // result of checkMemory
    int setupFailure = 0; // nonzero: setup fails with it
    int setupCalls = 0;
    long lastSetupWidth = -1, lastSetupHeight = -1;
    int actionsRun = 0;
    int maintenanceDue = -1; // result of isMaintenanceNeeded; -1: the module's own

    bool isMaintenanceNeeded() override
    {
        return maintenanceDue < 0 ? VROSystem::isMaintenanceNeeded() : maintenanceDue != 0;
    }

    int checkTemperatures() override { return temperature; }
    int checkMemory() override { return memory; }
    void waitMilliseconds(int) override {}
    int setup(int id, int calibrate, long w, long h) override
    {
        ++setupCalls;
        lastSetupWidth = w;
        lastSetupHeight = h;
        if (setupFailure)
            return setupFailure;
        return VROSystem::setup(id, calibrate, w, h);
    }
    int action(int id) override
    {
        ++actionsRun;
        return VROSystem::action(id);
    }
    // A model enters the states the base never enters by itself.
    void enter(int s) { stateTransition(s); }
    // Every state the module moved to, in order.
    std::vector<int> visited;
    int stateTransition(int next) override
    {
        visited.push_back(next);
        return VROSystem::stateTransition(next);
    }

    using VROSystem::assemblyMode;
    using VROSystem::blankNum;
    using VROSystem::blankStart;
    using VROSystem::blankWidth;
    using VROSystem::bufferWarning;
    using VROSystem::delayedAction;
    using VROSystem::dummyPixelValue;
    using VROSystem::eraseEnable;
    using VROSystem::imgFindMetaFormat;
    using VROSystem::lampOnTime;
    using VROSystem::laserTimeConstant;
    using VROSystem::maintenanceInterval;
    using VROSystem::maintenanceTransport;
    using VROSystem::maxIpHeight;
    using VROSystem::maxIpWidth;
    using VROSystem::mode;
    using VROSystem::pendingCommand;
    using VROSystem::resMax;
    using VROSystem::resMin;
    using VROSystem::scanRadius;
    using VROSystem::setupPixLine;
    using VROSystem::standbyArmed;
    using VROSystem::standbyTime;
    using VROSystem::useStandby;
    using VROSystem::warnFillLevel;
    using VROSystem::warnFillRelease;
    using VROSystem::watchdogEnabled;
};

// The statistic module without the pause of the EEPROM write cycle.
struct TestStatistic : VROStatistic {
    void writePause() override {}
    // Counters in the simulated EEPROM, restored.
    bool startCounting()
    {
        setEepromDevice(new i2cDev16(0x50));
        for (int i = 0; i < 3 && !hasCounters(); ++i)
            execute();
        return hasCounters();
    }
};

// Default files of the bench.
extern const char* const kDeviceIni;
extern const char* const kModesIni;
const int kScanMode = 0x00000010;

class SystemTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Files below the bench's root, by their fixed names.
    void writeFile(const std::string& fixedPath, const std::string& content);
    std::string readFile(const std::string& fixedPath);
    bool fileExists(const std::string& fixedPath);

    // Builds the system module and wires it (files must be in place before
    // the first step).
    void build();
    void step(int n = 1);
    // Steps until the state is s (at most n steps); true when reached.
    bool stepUntil(int s, int n = 20);
    void advance(unsigned long ticks);

    // Common walks.
    void boot();             // to IDLE
    void connectAndSelect(); // to CONNECTED with the scan mode selected
    void startScan();        // to CAPTURE_IDLE

    static unsigned long ticks;
    static unsigned long clock() { return ticks; }

    std::string root;
    std::unique_ptr<SimBoard> board;
    std::unique_ptr<VROIo> io;
    std::unique_ptr<VRODisplay> display;
    std::unique_ptr<TestStatistic> statistic;
    FakeSlot slot;
    FakeTransport transport;
    FakeErasor erasor;
    FakeSampler sampler;
    FakeImagePool pool;
    std::unique_ptr<TestSystem> sys;
};
