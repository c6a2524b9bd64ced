// Test model of the framework's tests.
#include "testmodel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <atomic>
#include <filesystem>

namespace testmodel {

namespace {
// Gives the framework tests a world they control: a tick counter set and moved by hand, a
// temporary root folder, an alarm recorder and modules with scripted behaviour. installClock()
// makes the counter the framework's clock source, so module timers run on test time. A recording
// module fetches its step kind once per execute(), notes it and hands it to onStep(), where the
// derived module starts timers or changes state. setPool() publishes a module list through objpool
// and objpoolsize, which the system module scans for its condition.
std::atomic<unsigned long> fakeTicks{1000};
unsigned long fakeClock()
{
    return fakeTicks.load();
}
// Holds the array objpool points into; the modules themselves are not owned here.
std::vector<VROBase*> poolStore;
} // namespace

void installClock(unsigned long start)
{
    fakeTicks = start;
    setClockSource(fakeClock);
}

void uninstallClock()
{
    setClockSource(nullptr);
}
void advance(unsigned long ticks)
{
    fakeTicks += ticks;
}
unsigned long now()
{
    return fakeTicks.load();
}

TempRoot::TempRoot()
{
    // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vrofw-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "/tmp/vrofw-fallback";
    const char* old = getenv("SCANNER_ROOT");
    // An unset variable and an empty one are restored differently, so its mere presence is kept
    // too.
    hadRoot = old != nullptr;
    if (old)
        oldRoot = old;
    setenv("SCANNER_ROOT", root.c_str(), 1);
}

TempRoot::~TempRoot()
{
    if (hadRoot)
        setenv("SCANNER_ROOT", oldRoot.c_str(), 1);
    else
        unsetenv("SCANNER_ROOT");
    // With an error_code, file system errors are not thrown; an exception leaving the destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void TempRoot::writeFile(const std::string& fixedPath, const std::string& text) const
{
    // Joined as strings on purpose: path operator/ would drop the root before an absolute
    // "/opt/device.ini".
    const std::filesystem::path p = root + fixedPath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string TempRoot::readFile(const std::string& fixedPath) const
{
    std::ifstream in(root + fixedPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void AlarmRecorder::update(ALARM_EVENT event, const IAlarmElement* alarm)
{
    char line[96];
    snprintf(line, sizeof line, "%s %d %d", alarmEventName(event), alarm->getImportance(), alarm->getProblem());
    events.push_back(line);
}

void clearAlarms()
{
    IAlarmActions* actions = getAlarmManagerActionsInstance();
    IAlarmContainer* container = getAlarmManagerContainerInstance();
    while (actions && container && actions->size() > 0)
        container->erase(actions->at(0));
}

namespace {
const char* kindName(StateAction k)
{
    switch (k) {
    case ENTRY:
        return "ENTRY";
    case DO:
        return "DO";
    case EXIT:
        return "EXIT";
    case STATE_TIMEOUT:
        return "TIMEOUT";
    case TIMER_EXPIRED:
        return "TIMER";
    }
    return "?";
}
} // namespace

StepRecorder::StepRecorder(int entity, int instance)
{
    setEntity(entity);
    setInstance(instance);
    enableExtendedStateMachine();
    stateInit(0);
}

int StepRecorder::execute()
{
    // Fetching the kind consumes it, so it is read once per execute() and passed on.
    const StateAction kind = getStateAction();
    // The state is noted before onStep() can change it; DO steps are left out because they repeat.
    if (kind != DO)
        steps.push_back(std::to_string(getState()) + ":" + kindName(kind));
    onStep(kind);
    return 0;
}

void Worker::onStep(StateAction kind)
{
    switch (getState()) {
    case 0:
        // A span must be exceeded: entered at tick 5000, state 0 times out at tick 5051 at the
        // earliest.
        if (kind == ENTRY)
            startStateTimeout(50);
        else if (kind == STATE_TIMEOUT)
            stateTransition(1);
        break;
    case 1:
        if (kind == ENTRY) {
            startTimer(100);
        } else if (kind == TIMER_EXPIRED) {
            // Set before the transition, so the ENTRY step of state 100 already sees code -1500.
            setError(-1500, 3);
            stateTransition(100);
        }
        break;
    case 100:
        if (kind == ENTRY) {
            startStateTimeout(30);
        } else if (kind == STATE_TIMEOUT) {
            recover();
            stateTransition(2);
        }
        break;
    default:
        break;
    }
}

const char* Worker::createStateName(int s)
{
    switch (s) {
    case 0:
        return "INIT";
    case 1:
        return "RUN";
    case 2:
        return "DONE";
    case 100:
        return "ERROR";
    default:
        return VROBase::createStateName(s);
    }
}

int Warner::execute()
{
    ++steps;
    if (steps == warnOn)
        setWarning(-10005);
    if (steps == warnOff)
        setWarning(0);
    return 0;
}

TestSystem::TestSystem() : StepRecorder(ENTITY_SYSTEM, 255) {}

void TestSystem::onStep(StateAction kind)
{
    // Waits for a DO step because a transition requested inside ENTRY or EXIT makes a module
    // useless.
    if (getState() == 0 && kind == DO && worker && worker->getState() != 0)
        stateTransition(1);
}

COND_STRUCT* TestSystem::getCondition()
{
    COND_STRUCT* warning = nullptr;
    for (int i = 0; objpool && i < objpoolsize; ++i) {
        VROBase* m = objpool[i];
        // The system module is in the pool itself; without this check the call below would recurse
        // without end.
        if (!m || m == this)
            continue;
        COND_STRUCT* c = m->getCondition();
        // An error ends the scan at once, while a warning is only remembered: codes -10005, 0,
        // -1500 yield the record with -1500.
        if (c->code != 0 && !isWarningCode(c->code))
            return c;
        if (c->code != 0 && !warning)
            warning = c;
    }
    return warning ? warning : VROBase::getCondition();
}

TestTransport::TestTransport()
{
    setEntity(ENTITY_TRANSPORT);
    // Empties the table first, so pos, Distance and Speed get the indexes 0, 1 and 2.
    cleanUpProps();
    addProperty("pos", &posValue);
    propInfo[2].setter = static_cast<PropSetter>(&VROTransport::setPropSpeed);
    addProperty("Distance", &propInfo[1]);
    addProperty("Speed", &propInfo[2]);
}

TestKeyboard::TestKeyboard()
{
    setEntity(ENTITY_KEYBOARD);
    BUTTON b;
    b.id = 1;
    b.pressTime = 10;
    b.releaseTime = 10;
    b.pressCode = 'k';
    b.releaseCode = 'K';
    addKey(b);
}

int TestKeyboard::execute()
{
    if (getTimer() < pollInterval)
        return 0;
    ++polls;
    buttons[0].raw = static_cast<signed char>(input);
    updatePortState(static_cast<int>(getTimer()));
    // Restarted only after the elapsed ticks were handed to updatePortState().
    startTimer(0);
    return 0;
}

int TestApp::pollKey()
{
    if (keys.empty())
        return -1;
    const int k = keys.front();
    keys.pop_front();
    return k;
}

unsigned long TestApp::waitForNextTick(unsigned long t)
{
    ++waits;
    // A successful trylock proves the mutex was free and must be undone at once.
    if (pthread_mutex_trylock(&threadMutex) == 0)
        pthread_mutex_unlock(&threadMutex);
    else
        ++waitsWithMutexHeld;
    advance(1);
    return t + 1;
}

void setPool(const std::vector<VROBase*>& modules)
{
    poolStore = modules;
    // Taken after the assignment, which may move the array.
    objpool = poolStore.data();
    objpoolsize = static_cast<int>(poolStore.size());
}

void clearPool()
{
    poolStore.clear();
    objpool = nullptr;
    objpoolsize = 0;
}

} // namespace testmodel
