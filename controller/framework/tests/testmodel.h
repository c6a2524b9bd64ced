// A small model for the framework's tests: a fake tick clock, a few modules
// with known state walks, a system module that reports the worst condition,
// and an application whose main loop runs without real waits.
#ifndef CONTROLLER_FRAMEWORK_TESTS_TESTMODEL_H
#define CONTROLLER_FRAMEWORK_TESTS_TESTMODEL_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "alarmmanager.h"
#include "vrobase.h"
#include "vroctrl.h"
#include "vrolinks.h"
#include "vrokeyboard.h"
#include "vroport.h"
#include "vroslot.h"

namespace testmodel {

// Fake clock in ticks; installed with install(), removed with uninstall().
void installClock(unsigned long start = 1000);
void uninstallClock();
void advance(unsigned long ticks);
unsigned long now();

// A temporary folder used as SCANNER_ROOT, removed at destruction.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return root; }
    // Writes a file below the root (fixed path, e.g. "/opt/device.ini").
    void writeFile(const std::string& fixedPath, const std::string& text) const;
    std::string readFile(const std::string& fixedPath) const;

private:
    std::string root;
    std::string oldRoot;
    bool hadRoot = false;
};

// Records every alarm event as "ADD imp problem" etc.
class AlarmRecorder : public IAlarmObserver {
public:
    AlarmRecorder() { AlarmManager::attachObserver(this); }
    ~AlarmRecorder() { AlarmManager::detachObserver(this); }
    AlarmRecorder(const AlarmRecorder&) = delete;
    AlarmRecorder& operator=(const AlarmRecorder&) = delete;
    void update(ALARM_EVENT event, const IAlarmElement* alarm) override;
    std::vector<std::string> events;
};

// Empties the process-wide alarm container.
void clearAlarms();

// A test on the fake clock (started at tick 5000) with no alarm before or
// after it.
class ClockedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installClock(5000);
        clearAlarms();
    }
    void TearDown() override
    {
        clearAlarms();
        uninstallClock();
    }
};

// Extended-mode module that records its steps as "state:KIND".
class StepRecorder : public VROBase {
public:
    explicit StepRecorder(int entity = ENTITY_OTHER, int instance = 255);
    int execute() override;
    std::vector<std::string> steps;
    // Called for each step after recording; may change state.
    virtual void onStep(StateAction) {}
    using VROBase::pendingCommand;
};

// Walks INIT(0) -50 ticks-> RUN(1) -timer 100-> ERROR(100, code -1500,
// subcode 3) -30 ticks-> recovered, DONE(2).
class Worker : public StepRecorder {
public:
    Worker() : StepRecorder(ENTITY_ENTRY, 0) {}
    void onStep(StateAction kind) override;
    const char* createStateName(int s) override;
};

// Raises warning -10005 at DO step warnOn and clears it at warnOff.
class Warner : public VROBase {
public:
    Warner() { setEntity(ENTITY_DISPLAY); }
    int execute() override;
    int steps = 0;
    int warnOn = 20;
    int warnOff = 200;
};

// System module of the model: extended mode, entity SYSTEM; its condition is
// the worst pooled module's record; INIT(0) -> IDLE(1) once the worker left
// INIT.
class TestSystem : public StepRecorder, public VROSystemLink {
public:
    TestSystem();
    void onStep(StateAction kind) override;
    COND_STRUCT* getCondition() override;
    using VROBase::getCondition;
    int connectDevice() override
    {
        ++connects;
        return 0;
    }
    int setMode(int m) override
    {
        mode = m;
        return 0;
    }
    int start() override
    {
        ++starts;
        if (pthread_mutex_trylock(&threadMutex) == 0)
            pthread_mutex_unlock(&threadMutex);
        else
            ++startsUnderMutex;
        setState(3);
        return 0;
    }
    void setCommunicationType(int t) override { communicationType = t; }
    int hasConnectionWatchdogTriggered() override { return 0; }
    Worker* worker = nullptr;
    int connects = 0;
    int starts = 0;
    int startsUnderMutex = 0;
    int mode = 0;
    int communicationType = 0;
};

class TestSlot : public VROSlot {
public:
    explicit TestSlot(int instance = 255)
    {
        setEntity(ENTITY_SLOT);
        setInstance(instance);
    }
    int start() override { return startResult; }
    int stop() override { return 0; }
    int suspend() override { return 0; }
    int resume() override { return 0; }
    int isBusy() override { return busy; }
    int reject() override { return rejectResult; }
    int busy = 0;
    int startResult = 0;
    int rejectResult = -21;
};

class TestTransport : public VROTransport {
public:
    TestTransport();
    int setSpeed(double s) override
    {
        speed = s;
        propInfo[2].is = static_cast<long>(s);
        return 0;
    }
    double getSpeed() override { return speed; }
    int start(int) override { return 0; }
    int stop(int) override { return 0; }
    int halt() override { return 0; }
    int isBusy(int n) override { return n == 0 ? busyMotor0 : 0; }
    using VROBase::isBusy;
    int busyMotor0 = 0;
    long posValue = 0;
};

// Keyboard of the model: polls its one input (id 1, press code 'k') every
// pollInterval ticks.
class TestKeyboard : public VROKeyboard {
public:
    TestKeyboard();
    int execute() override;
    int input = 0;
    unsigned long pollInterval = 5;
    int polls = 0;
};

class TestStatistic : public VROBase, public VROStatisticLink {
public:
    TestStatistic() { setEntity(ENTITY_STATISTIC); }
    void StatClear() override { ++clears; }
    int clears = 0;
};

class TestConsole : public VROConsoleLink {
public:
    int appendTest(void* fn) override
    {
        addOn = fn;
        return 0;
    }
    int start(pthread_mutex_t* m) override
    {
        mutex = m;
        if (startResult == 0)
            running = 1;
        return startResult;
    }
    int setCommand(char* text) override
    {
        command = text;
        commandUnderMutex = pthread_mutex_trylock(&threadMutex) != 0;
        if (!commandUnderMutex)
            pthread_mutex_unlock(&threadMutex);
        return 0;
    }
    int execute() override
    {
        if (++steps >= stopAfter)
            running = 0;
        return 0;
    }
    int isRunning() override { return running; }
    void* addOn = nullptr;
    pthread_mutex_t* mutex = nullptr;
    std::string command;
    int steps = 0;
    int stopAfter = 1 << 30;
    int running = 0;
    int startResult = 0;
    bool commandUnderMutex = false;
};

// Application of the model: keys come from a queue, each tick advances the
// fake clock by one.
class TestApp : public vroctrl {
public:
    TestApp() { firmwareVersion = "9.9.9.1 from TestView_R9"; }
    std::deque<int> keys;
    int connectCalls = 0;
    int connectObjects() override
    {
        ++connectCalls;
        return 0;
    }
    void useSystem(VROBase* s) { systemModule = s; }
    // Checks run in every wait between two passes.
    int waits = 0;
    int waitsWithMutexHeld = 0;

protected:
    int pollKey() override;
    unsigned long waitForNextTick(unsigned long t) override;
};

// Points objpool at modules (the system module last).
void setPool(const std::vector<VROBase*>& modules);
void clearPool();

} // namespace testmodel

#endif
