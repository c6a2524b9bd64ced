// The system module: construction, wiring, the step, the regular tasks,
// the standby timer of the polygon mirror and the commands of a client.
#include "vrosystem.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vrostatistic.h"
#include "zqtools.h"

// Runs the scanner as a state machine that the main loop advances through execute(), one step per
// call. A step does the regular tasks, which may force the ERROR state, and then hands over to the
// handler of the current state. The client commands start, stopRequest, stop and recover don't
// scan themselves: they mostly leave a request in pendingCommand for a later step. The modules
// must be connected before the first step, because the step uses them directly. The service
// actions at the end reset the counters on which the maintenance and lamp warnings are based.
VROSystem::VROSystem()
{
    enableExtendedStateMachine();
    setEntity(ENTITY_SYSTEM);
    setInstance(255);
    connected = 0;
    initProps();
    communicationType = 1;
    // The table is shared by all objects, while each object appends it to its own actions list.
    // The first number is the id by which an action is called, so it must stay stable.
    static const actElement baseActions[] = {
        {20, "Confirm the pending warnings", 0},
        {101, "Try to recover from errors", 15},
        {100, "Clear scanner of image plates", 15},
        {50, "Reset mode settings to default", 7},
        {301, "Start eraser", 7},
        {300, "Stop eraser", 7},
        {2, "Enter Service Mode", 7},
        {1, "Exit Service Mode", 7},
        {800, "Test display", 7},
        {1000, "Restart control process", 3},
        {1002, "Set system in assembly mode", 1},
        {1003, "Reset assembly mode", 1},
        {207, "Switch PMT voltage ON", 3},
        {206, "Switch PMT voltage OFF", 3},
        {205, "Start Pentaprisma motor", 3},
        {204, "Stop Pentaprisma motor", 3},
        {783, "CAUTION: Switch Laser ON", 3},
        {782, "CAUTION: Switch Laser OFF", 3},
        {701, "CAUTION: Switch Laser ON with Pentaprisma", 3},
        {700, "CAUTION: Switch Laser OFF with Pentaprisma", 3},
    };
    for (const actElement& a : baseActions)
        actions.push_back(a);
    // The standby timer runs from the start.
    standbyStart = vroGetTime();
    standbyArmed = 1;
    // Only sets the starting state; the work of INIT is left to the steps, when the modules are
    // connected.
    stateInit(SYS_INIT);
}

VROSystem::~VROSystem() = default;

const char* VROSystem::createStateName(int s)
{
    switch (s) {
    case SYS_INIT:
        return "INIT";
    case SYS_IDLE:
        return "IDLE";
    case SYS_CONNECTED:
        return "CONNECTED";
    case SYS_STARTUP:
        return "STARTUP";
    case SYS_CAPTURING:
        return "CAPTURING";
    case SYS_STOPPING:
        return "STOPPING";
    case SYS_CAPTURE_IDLE:
        return "CAPTURE_IDLE";
    case SYS_PROBLEM_SOLVE:
        return "PROBLEM_SOLVE";
    case SYS_INITWAIT:
        return "INITWAIT";
    case SYS_ERROR:
        return "ERROR";
    case SYS_RECOVER:
        return "RECOVER";
    case SYS_SPIN_DOWN:
        return "SPIN_DOWN";
    case SYS_USELESS:
        return "USELESS";
    case SYS_SERVICE:
        return "SERVICE";
    default:
        return VROBase::createStateName(s);
    }
}

// Builds the section name under which a mode stands in the modes file, in the form
// Mode-{00000010}. The cast through unsigned int keeps an id with its top bit set from being
// sign-extended where long has 64 bits.
std::string VROSystem::modeSection(int id)
{
    char name[32];
    char uuid[16];
    uuidToStr(uuid, static_cast<long>(static_cast<unsigned int>(id)));
    snprintf(name, sizeof name, "Mode-%s", uuid);
    return name;
}

int VROSystem::connect(VROSlot* s)
{
    return slots.append(s);
}

int VROSystem::connect(VROStatistic* st, VROErasor* er, VROTransport* tr, VROSampler* sa, VROIo* i, VRODisplay* di,
                       VROKeyboard* kb, VROImagePool* ip)
{
    statistic = st;
    erasor = er;
    transport = tr;
    sampler = sa;
    io = i;
    display = di;
    keyboard = kb;
    imagePool = ip;
    return 0;
}

// ---------------------------------------------------------------------------
// Step
// ---------------------------------------------------------------------------

int VROSystem::execute()
{
    // The action is fetched once per step. The regular tasks run only with DO, so a step with
    // another action checks neither errors nor voltage.
    StateAction a = getStateAction();
    if (a == DO)
        do_regularTasks();
    // The regular tasks may have moved the system to ERROR; the handler of
    // the state it is in now takes the step.
    switch (getState()) {
    case SYS_INIT:
        do_INIT(a);
        break;
    case SYS_IDLE:
        do_IDLE(a);
        break;
    case SYS_CONNECTED:
        do_CONNECTED(a);
        break;
    case SYS_STARTUP:
        do_STARTUP(a);
        break;
    case SYS_CAPTURING:
        do_CAPTURING(a);
        break;
    case SYS_STOPPING:
        do_STOPPING(a);
        break;
    case SYS_CAPTURE_IDLE:
        do_CAPTURE_IDLE(a);
        break;
    case SYS_PROBLEM_SOLVE:
        do_PROBLEM_SOLVE(a);
        break;
    case SYS_INITWAIT:
        do_INITWAIT(a);
        break;
    case SYS_ERROR:
        do_ERROR(a);
        break;
    case SYS_RECOVER:
        do_RECOVER(a);
        break;
    case SYS_SPIN_DOWN:
        do_SPIN_DOWN(a);
        break;
    case SYS_USELESS:
        do_USELESS(a);
        break;
    case SYS_SERVICE:
        do_SERVICE(a);
        break;
    // A state number outside the table, such as 50, runs no handler, but the property texts are
    // still refreshed.
    default:
        break;
    }
    // Readers of the property texts see the state of this step.
    refreshPropValues();
    return 0;
}

int VROSystem::do_regularTasks()
{
    refreshConnectionInformation();
    regulateFan();
    int e = checkForErrors();
    if (e != 0) {
        setError(e, 0);
        // During a scan the sampler is told that no more plates follow before the change to ERROR.
        // The comparison with SYS_ERROR relies on the numeric order of the states: ERROR and those
        // above it are not entered anew from here.
        int s = getState();
        if (s == SYS_CAPTURING || s == SYS_STOPPING)
            sampler->notifyIdle();
        if (s < SYS_ERROR)
            stateTransition(SYS_ERROR);
    }
    // The clock counts hundredths of a second, so the voltage is checked about once a second
    // however often the loop steps.
    if (vroIsTimeOver(lastVoltageCheck, 100)) {
        lastVoltageCheck = vroGetTime();
        io->checkVoltageTolerance();
    }
    return 0;
}

// Returns -1153 when the slots or the sampler report an error that must end the scan, otherwise 0.
// The states listed first are exempt: there the error is dealt with by the state's own handler, or
// the scanner isn't scanning, and the display parameter is left as it is.
int VROSystem::checkForErrors()
{
    switch (getState()) {
    case SYS_INIT:
    case SYS_INITWAIT:
    case SYS_ERROR:
    case SYS_RECOVER:
    case SYS_SPIN_DOWN:
    case SYS_USELESS:
    case SYS_SERVICE:
        return 0;
    default:
        break;
    }
    if (slots.haveError() || sampler->hasError()) {
        setError(-1153, 0);
        return -1153;
    }
    // A slot error that passed the test above doesn't stop the scan and is only shown. If the
    // slots' condition carries no code, the system's own code stands in; without a slot error the
    // parameter goes back to 0.
    int shown = 0;
    if (slots.hasError()) {
        shown = slots.getCondition()->code;
        if (shown == 0)
            shown = code;
    }
    display->setScreenParameter(3, shown);
    return 0;
}

// Pauses the slots while the raw buffer is too full, with two limits so that they don't toggle
// around one value. With limits of 10 and 5 percent, level 11 suspends, 40 and 5 change nothing, 4
// resumes, and 8 then leaves them running. bufferWarning remembers which side applies, so suspend
// and resume are called once per crossing.
int VROSystem::checkFifo()
{
    bufferLevel = sampler->getBufferLevel();
    if (!bufferWarning && bufferLevel > warnFillLevel) {
        slog(4, "image buffer level %d percent is over warning limit of %d percent", bufferLevel, warnFillLevel);
        bufferWarning = 1;
        slots.suspend();
    } else if (bufferWarning && bufferLevel < warnFillRelease) {
        slog(5, "image buffer level is ok again (%d%%)", bufferLevel);
        bufferWarning = 0;
        slots.resume();
    }
    return 0;
}

// Returns only errors; a warning is set here and still gives 0, so the caller carries on.
int VROSystem::temperatureCheck(bool initWait)
{
    int t = checkTemperatures();
    if (isErrorCode(t))
        return t;
    if (isWarningCode(t)) {
        // Outside INITWAIT a warning that is already set isn't logged and set again on every
        // check.
        if (initWait || t != code) {
            slog(4, "%s high temperature = %d", getStateName(-1), t);
            setWarning(t);
        }
    } else if (initWait || code == -10008) {
        setWarning(0);
    }
    return 0;
}

// The condition's code takes precedence; the system's own code is used when there is no condition
// or its code is 0.
int VROSystem::conditionCode()
{
    COND_STRUCT* c = getCondition();
    return (c && c->code != 0) ? c->code : code;
}

// ---------------------------------------------------------------------------
// Standby timer of the polygon mirror
// ---------------------------------------------------------------------------

void VROSystem::armStandbyTimer(const char* who)
{
    standbyStart = vroGetTime();
    standbyArmed = 1;
    slog(5, "%s Timer bis Standby mit %d sek", who, standbyTime);
}

// standbyTime is in seconds and the clock in hundredths: 60 gives 6000 ticks. Disarming after the
// stop means the mirror is stopped once, until armStandbyTimer starts a new interval.
void VROSystem::standbyCheck()
{
    if (useStandby == 1 && standbyArmed == 1 &&
        vroIsTimeOver(standbyStart, static_cast<unsigned long>(standbyTime) * 100)) {
        io->stopPenta();
        standbyArmed = 0;
    }
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

int VROSystem::start()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s entry state=%s", fn, getStateName(-1));
    int r;
    int state = getState();
    // A client whose Connect the main loop has not taken yet (still IDLE):
    // its start waits for CONNECTED, as one given a moment later would.
    if (state == SYS_IDLE && connected)
        state = SYS_CONNECTED;
    switch (state) {
    case SYS_CONNECTED:
    case SYS_STOPPING:
        // A pending command is not overwritten, so a second start before the next step gets -1020.
        if (pendingCommand != SYSCMD_NONE) {
            r = -1020;
        } else if (mode == 0) {
            slog(4, "%s try to start without scanmode. State is %s", fn, getStateName(-1));
            r = -2006;
        } else {
            pendingCommand = SYSCMD_START;
            r = 0;
            // As the transport's: a maintenance warning whose maintenance
            // has been done goes at the next start.
            dropMaintenanceWarning();
            // The lamp check is made at the first accepted start and then skipped while
            // lampChecked is set, even if the counters were below the limit. A limit of 0 or less
            // turns it off. With a limit of 40000, 40000 starts already give the warning.
            if (!lampChecked) {
                if (erasorLampCycles > 0 &&
                    (static_cast<long>(statistic->getEvent(STAT_ERASE_STARTS_1)) >= erasorLampCycles ||
                     static_cast<long>(statistic->getEvent(STAT_ERASE_STARTS_2)) >= erasorLampCycles)) {
                    setWarning(-10003);
                    r = -10003;
                }
                lampChecked = 1;
            }
        }
        break;
    case SYS_STARTUP:
    case SYS_CAPTURING:
    case SYS_CAPTURE_IDLE:
        slog(4, "%s already started. State is %s", fn, getStateName(-1));
        r = 0;
        break;
    case SYS_SERVICE:
        r = -1025;
        break;
    default:
        r = -1020;
        break;
    }
    slog(7, "%s exit %d", fn, r);
    return r;
}

// Asks for an orderly end of the scan, where stop() asks for an immediate one. It doesn't replace
// a command that is still pending.
int VROSystem::stopRequest()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s entry state=%s", fn, getStateName(-1));
    int r = 0;
    switch (getState()) {
    case SYS_STARTUP:
    case SYS_CAPTURING:
    case SYS_CAPTURE_IDLE:
        if (pendingCommand != SYSCMD_NONE) {
            r = -1020;
        } else {
            armStandbyTimer(fn);
            pendingCommand = SYSCMD_STOP_REQUEST;
        }
        break;
    case SYS_IDLE:
    case SYS_CONNECTED:
    case SYS_STOPPING:
        // There is no scan left to wind down, so a command not yet taken, such as a start in
        // CONNECTED, is withdrawn.
        pendingCommand = SYSCMD_NONE;
        break;
    default:
        break;
    }
    slog(7, "%s ret %d state %s", fn, r, getStateName(-1));
    return r;
}

int VROSystem::stop()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(4, "%s entry state=%s", fn, getStateName(-1));
    int s = getState();
    if (s == SYS_CONNECTED) {
        // Cancels a start that has not been taken yet.
        pendingCommand = SYSCMD_NONE;
    } else if (s >= SYS_STARTUP && s <= SYS_CAPTURE_IDLE) {
        armStandbyTimer(fn);
        pendingCommand = SYSCMD_STOP;
    }
    slog(7, "%s ret %d state %s", fn, 0, getStateName(-1));
    return 0;
}

int VROSystem::recover()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s entry state=%s", fn, getStateName(-1));
    switch (getState()) {
    case SYS_PROBLEM_SOLVE:
    case SYS_ERROR:
        // Overwrites any pending command; the handler of the state takes up the recovery in a
        // later step.
        pendingCommand = SYSCMD_RECOVER;
        break;
    case SYS_USELESS:
        break;
    // The system itself has nothing to recover from here, so a slot error is cleared directly,
    // without a state change.
    default:
        if (slots.hasError())
            slots.recover();
        break;
    }
    slog(7, "%s exit %d", fn, 0);
    return 0;
}

int VROSystem::clearScanner()
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(7, "%s entry state=%s", fn, getStateName(-1));
    int r = 0;
    // USELESS is final: a restart through INIT is refused with -11.
    if (getState() == SYS_USELESS)
        r = -11;
    else
        stateTransition(SYS_INIT);
    slog(7, "%s exit %d", fn, r);
    return r;
}

int VROSystem::setOpmode(int m)
{
    VROBase::setOpmode(m);
    if (m == 1)
        display->set(0x1000);
    else
        display->clear(0x1000);
    erasor->setOpmode(m);
    transport->setOpmode(m);
    sampler->setOpmode(m);
    slots.setOpmode(m);
    // Leaving service mode also ends a display test. The display isn't switched on along with the
    // other modules, as its mode 1 is set separately.
    if (display->getOpmode() == 1 && m == 0)
        display->setOpmode(0);
    return 0;
}

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------

int VROSystem::showStartUpScreen()
{
    return 0;
}

int VROSystem::setTransportSettings()
{
    return 0;
}

int VROSystem::setAppId(char* id)
{
    // The name goes into a global of the process, not into this object.
    setGlobalString(&pFirmwareName, id);
    return 0;
}

int VROSystem::regulateFan()
{
    return 0;
}

int VROSystem::checkTemperatures()
{
    return 0;
}

int VROSystem::isConnected()
{
    // Tells whether a client is registered, which can run ahead of the state: after a connect the
    // state remains IDLE until the next step.
    return connected;
}

int VROSystem::reject()
{
    return -21;
}

int VROSystem::getImagePlateId(unsigned long*)
{
    return -21;
}

int VROSystem::getImagePlateData(char**, int*)
{
    return -21;
}

int VROSystem::setImagePlateData(char*, int)
{
    return -21;
}

void VROSystem::setCommunicationType(int type)
{
    communicationType = type;
}

void VROSystem::waitMilliseconds(int ms)
{
    // Zero and negative times return at once; a negative value would turn into a huge unsigned
    // wait. The calling thread is blocked meanwhile.
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000);
}

// ---------------------------------------------------------------------------
// Service counter resets
// ---------------------------------------------------------------------------

void VROSystem::memorizeMaintenanceDone()
{
    statistic->Memorize(STAT_LAST_SERVICE_ON_TIME, statistic->getEvent(STAT_SYSTEM_ON_TIME));
    statistic->Memorize(STAT_LAST_SERVICE_TRANSPORT_RUN, statistic->getEvent(STAT_TRANSPORT_RUN));
    statistic->Memorize(STAT_LAST_SERVICE_DATE, static_cast<unsigned long>(time(nullptr)));
}

void VROSystem::dropMaintenanceWarning()
{
    // Any other warning is left alone, and -10018 stays as long as the maintenance is still due.
    if (getWarning() == -10018 && !isMaintenanceNeeded()) {
        slog(5, "%s maintenance done: warning -10018 taken back", __func__);
        setWarning(0);
    }
}

void VROSystem::clearEraserStatistic()
{
    // Event adds to a counter, so adding the negative of its reading brings it to zero: 40000 plus
    // -40000. The repair resets below write 0 with Memorize instead.
    statistic->Event(STAT_ERASE_STARTS_1, -static_cast<int>(statistic->getEvent(STAT_ERASE_STARTS_1)), 0);
    statistic->Event(STAT_ERASE_RUN_1, -static_cast<int>(statistic->getEvent(STAT_ERASE_RUN_1)), 0);
}

void VROSystem::clearTransportRepairCounters()
{
    statistic->Memorize(STAT_TRANSPORT_RUN, 0);
    statistic->Memorize(STAT_ERROR_TRANSPORT_TIMEOUT, 0);
}

void VROSystem::clearEraserRepairCounters()
{
    statistic->Memorize(STAT_ERASE_STARTS_1, 0);
    statistic->Memorize(STAT_ERASE_RUN_1, 0);
    statistic->Memorize(STAT_ERROR_ERASOR, 0);
}

// Returns true if the id was one of its own, so that a caller can try other actions on false.
bool VROSystem::serviceCounterAction(int id, const char* fn)
{
    switch (id) {
    case 40:
        slog(5, "%s: SERVICE_DO_MAINTENANCE_NOW: reset maintenance counters", fn);
        // The readings must be stored first; otherwise the maintenance would still count as due
        // and the warning would stay.
        memorizeMaintenanceDone();
        dropMaintenanceWarning();
        return true;
    case 51:
        slog(5, "%s: reset eraser statistic", fn);
        clearEraserStatistic();
        return true;
    case 601:
        slog(5, "%s: SERVICE_REPAIR_TRANSPORT: reset transport statistic and error counter", fn);
        clearTransportRepairCounters();
        return true;
    case 602:
        slog(5, "%s: SERVICE_REPAIR_ERASER: reset eraser statistic and error counter", fn);
        clearEraserRepairCounters();
        return true;
    default:
        return false;
    }
}

bool VROSystem::transportEntryAction(int id, const char* fn)
{
    static const VROSTAT feeds[] = {STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4};
    switch (id) {
    case 200:
        slog(5, "%s: stop image transport", fn);
        transport->halt();
        imageTransportHalted();
        return true;
    case 201:
        slog(5, "%s: start image transport", fn);
        startImageTransportAction(id, fn);
        return true;
    case 603:
        slog(5, "%s: SERVICE_REPAIR_ENTRY: reset entry statistic and error counter", fn);
        statistic->Memorize(STAT_ERROR_ENTRY_BLOCKED, 0);
        // Clears as many feed counters as the device has, bounded by the four entries of the
        // table; with two counters only the first two are reset.
        for (int i = 0; i < entryFeedCounters() && i < 4; ++i)
            statistic->Memorize(feeds[i], 0);
        return true;
    default:
        return false;
    }
}

// The id and the caller's name are not used here; the transport is simply started with 0.
void VROSystem::startImageTransportAction(int, const char*)
{
    transport->start(0);
}
