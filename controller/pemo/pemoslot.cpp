/*
 * Takes plates through the scanner with a state machine that advances in execute(). After Init()
 * and the start-up run the slot rests in IDLE; start() leads through the wait for the polygon to
 * WAITFORIP, FEEDIP, RUNNING and WAITFORIPREMOVE, from where the next plate is awaited. stop() and
 * suspend() merely set flags, which the states examine at points where they can leave. An error in
 * the entry, eraser or transport takes the slot to ERROR, and recover() begins the way back.
 */
#include "pemoslot.h"

#include "pemoentry.h"
#include "pemotransport.h"
#include "vrodisplay.h"
#include "vroio.h"
#include "vroport.h"

PemoSlot::PemoSlot(int instance)
{
    // Instance 255 uses index 0 for the display and the lamp but sets no bit in the entity word,
    // whereas instance 3 would set 1 << 3 = 8.
    slotIndex = instance == 255 ? 0 : instance;
    stateInit(SLOT_SYSTEM_STARTUP);
    VROBase::initProps();
    setEntity(ENTITY_SLOT);
    setInstance(instance);
    entityWord[1] = static_cast<unsigned char>(instance >= 0 && instance <= 7 ? 1u << instance : 0u);
}

PemoSlot::~PemoSlot() = default;

const char *PemoSlot::createStateName(int s)
{
    switch (s) {
    case SLOT_SYSTEM_STARTUP:
        return "SYSTEM STARTUP";
    case SLOT_INIT:
        return "INIT";
    case SLOT_IDLE:
        return "IDLE";
    case SLOT_WAITFORIPREMOVE:
        return "WAITFORIPREMOVE";
    case SLOT_WAITSLOTISSETUP:
        return "WAITSLOTISSETUP";
    case SLOT_WAITFORIP:
        return "WAITFORIP";
    case SLOT_FEEDIP:
        return "FEEDIP";
    case SLOT_RUNNING:
        return "RUNNING";
    case SLOT_STARTUP:
        return "STARTUP";
    case SLOT_SUSPENDED:
        return "SUSPENDED";
    case SLOT_ERROR:
        return "ERROR";
    case SLOT_RECOVER:
        return "RECOVER";
    case SLOT_USELESS:
        return "USELESS";
    case SLOT_GOTO_SERVICE:
        return "GOTO_SERVICE";
    case SLOT_SERVICE:
        return "SERVICE";
    default:
        return VROSlot::createStateName(s);
    }
}

void PemoSlot::connect(VRODisplay *d, VROStatistic *s, VROIo *i, VROErasor *e, PemoEntry *en, PemoTransport *t)
{
    display = d;
    stat = s;
    io = i;
    erasor = e;
    entry = en;
    transport = t;
}

int PemoSlot::Init(int)
{
    stateInit(SLOT_INIT);
    return 0;
}

int PemoSlot::setOpmode(int mode)
{
    VROSlot::setOpmode(mode);
    if (entry)
        entry->setOpmode(mode);
    return 0;
}

void PemoSlot::setBits(unsigned bits)
{
    if (display)
        display->setSlot(slotIndex, bits);
}

void PemoSlot::clearBits(unsigned bits)
{
    if (display)
        display->clearSlot(slotIndex, bits);
}

COND_STRUCT *PemoSlot::getCondition()
{
    // A useless module outranks one with a mere error, and within each rank the order is entry,
    // eraser, transport. The slot's own condition, such as -1153, shows only when none of them has
    // anything to report.
    if (entry && entry->isUseless())
        return entry->getCondition();
    if (erasor && erasor->isUseless())
        return erasor->getCondition();
    if (transport && transport->isUseless())
        return transport->getCondition();
    if (entry && entry->hasError())
        return entry->getCondition();
    if (erasor && erasor->hasError(slotIndex))
        return erasor->getCondition();
    if (transport && transport->hasError())
        return transport->getCondition();
    return VROSlot::getCondition();
}

int PemoSlot::isBusy()
{
    const int s = getState();
    // Waiting for a plate and pulling it in do not count as busy.
    return s == SLOT_RUNNING || s == SLOT_STARTUP ? 1 : 0;
}

void PemoSlot::waitForPolygon()
{
    setBits(SLOT_LED_WAIT_POLYGON);
    startTimer(kPolygonTicks);
    stateTransition(SLOT_WAITSLOTISSETUP);
}

int PemoSlot::start()
{
    // Outside IDLE a start only withdraws an earlier stop: called while a plate is running, it
    // lets the slot go on to the next plate.
    stopRequest = 0;
    if (getState() == SLOT_IDLE)
        waitForPolygon();
    return 0;
}

int PemoSlot::stop()
{
    clearBits(SLOT_LED_READY);
    // A plate in RUNNING is finished first; the flag is examined in the waiting states and in
    // FEEDIP, and IDLE clears it.
    stopRequest = 1;
    return 0;
}

int PemoSlot::suspend()
{
    // Only WAITFORIPREMOVE examines this flag, so the slot suspends after a plate and not while it
    // waits for one. The flag stays set until resume().
    suspendRequest = 1;
    return 0;
}

int PemoSlot::resume()
{
    suspendRequest = 0;
    // SUSPENDED is entered only by execute(), which requires a connected entry, so the entry is
    // used without a null test below.
    if (getState() != SLOT_SUSPENDED)
        return 0;
    clearBits(SLOT_LED_FEEDING);
    if (io && io->isPentaRPMReached()) {
        setBits(SLOT_LED_READY);
        entry->prepare();
        stateTransition(SLOT_WAITFORIP);
    } else {
        setBits(SLOT_LED_WAIT_POLYGON);
        startTimer(kPolygonTicks);
        entry->off();
        stateTransition(SLOT_WAITSLOTISSETUP);
    }
    return 0;
}

int PemoSlot::recover()
{
    if (entry && entry->hasError())
        entry->recover();
    // A failed lamp cannot be recovered: execute() has no way out of USELESS.
    if (erasor && erasor->hasError(slotIndex)) {
        setBits(SLOT_LED_FEEDING);
        stateTransition(SLOT_USELESS);
    }
    if (getState() == SLOT_ERROR) {
        startTimer(kRecoverTicks);
        stateTransition(SLOT_RECOVER);
    }
    return 0;
}

bool PemoSlot::subModuleError()
{
    return (entry && entry->hasError()) || (transport && transport->hasError()) ||
           (erasor && erasor->hasError(slotIndex));
}

void PemoSlot::running()
{
    // Until the first timer expires, neither the detectors nor the transport are looked at here.
    // The alignment is then judged once per plate: isFoilIn() of 2 passes, 1 or 0 gives the
    // warning, and the scan goes on either way.
    if (firstCheck) {
        if (!hasTimeout())
            return;
        // Both side detectors see a plate that runs straight.
        if (entry->isFoilIn() <= 1)
            setWarning(-10015);
        firstCheck = 0;
        startTimer(kCheckTicks);
    }
    if (!entry->isFoilIn())
        transport->stop(0); // runs out its run length from here
    // execute() has already tested the transport in this step, so this catches an error that has
    // come up since then.
    if (transport->hasError()) {
        slog(3, "%s: ERROR: failed to run the transport", getEntityName());
        setError(-1153, 0);
        stateTransition(SLOT_ERROR);
        return;
    }
    // The lamp stays on through the run-out and goes off once the transport has stopped. The entry
    // opens at the same time so that the plate can be taken out.
    if (!transport->isRunning(slotIndex)) {
        erasor->stop(slotIndex);
        entry->prepare();
        stateTransition(SLOT_WAITFORIPREMOVE);
        return;
    }
    if (hasTimeout()) {
        // Checked every kCheckTicks while the plate runs; a count of 0 still passes, only a
        // negative one is an error.
        if (io->getSOLcount() < 0) {
            slog(3, "%s Laser or SOL do not work = %d", getStateName(-1), -1172);
            setError(-1172, 0);
            stateTransition(SLOT_ERROR);
        } else {
            startTimer(kCheckTicks);
        }
    }
}

int PemoSlot::execute()
{
    if (!entry || !transport || !erasor || !io || !display)
        return 0; // not wired
    // ERROR, RECOVER and USELESS deal with module errors themselves. Without this exemption
    // RECOVER would be thrown back to ERROR while it waits for the entry to clear.
    switch (getState()) {
    case SLOT_ERROR:
    case SLOT_RECOVER:
    case SLOT_USELESS:
    case SLOT_SERVICE:
        break;
    default:
        if (subModuleError()) {
            // The request outlives a recovery: if a plate has to be removed first, WAITFORIPREMOVE
            // then goes to IDLE instead of waiting for another plate, unless start() withdraws it.
            stopRequest = 1;
            setBits(SLOT_LED_ERROR);
            setError(-1153, 0);
            stateTransition(SLOT_ERROR);
        }
        break;
    }

    switch (getState()) {
    case SLOT_SYSTEM_STARTUP:
        break;
    case SLOT_INIT:
        clearBits(SLOT_LED_ALL);
        entry->Init(0);
        transport->start(0);
        // The transport path is cleared with the lamp on.
        erasor->enable(slotIndex, 1);
        erasor->start(slotIndex);
        stateTransition(SLOT_STARTUP);
        break;
    case SLOT_STARTUP:
        if (entry->isFoilIn()) {
            // A plate in the path keeps the transport running until it has
            // left: its run-out may have begun before the plate came in.
            if (!transport->isRunning(0) || transport->getRunCommand() == TRANSPORT_CMD_RUN_OUT)
                transport->start(0);
            break;
        }
        transport->stop(0);
        if (transport->isBusy(0))
            break;
        // The lamp is enabled for the start-up run only; FEEDIP later calls start() without
        // enable(). These calls repeat at each step until the entry is home.
        erasor->enable(slotIndex, 0);
        erasor->stop(slotIndex);
        if (entry->isHome())
            stateTransition(SLOT_IDLE);
        break;
    case SLOT_IDLE:
        // A stop that arrives while the slot is idle is dropped here and cannot end a later
        // session.
        stopRequest = 0;
        if (getOpmode() == 1)
            stateTransition(SLOT_GOTO_SERVICE);
        break;
    case SLOT_WAITFORIPREMOVE:
        // The slot goes on only when the entry has come to rest and no detector sees a plate. A
        // stop then takes precedence over a suspension, and both over the polygon speed.
        if (entry->isBusy() || entry->isPending() || entry->isFoilIn())
            break;
        if (stopRequest) {
            clearBits(SLOT_LED_FEEDING);
            entry->off();
            stateTransition(SLOT_IDLE);
        } else if (suspendRequest) {
            entry->off();
            stateTransition(SLOT_SUSPENDED);
        } else if (!io->isPentaRPMReached()) {
            clearBits(SLOT_LED_FEEDING);
            setBits(SLOT_LED_WAIT_POLYGON);
            startTimer(kPolygonTicks);
            entry->off();
            stateTransition(SLOT_WAITSLOTISSETUP);
        } else {
            // The entry needs no prepare() here, since each transition into this state has just
            // called it.
            clearBits(SLOT_LED_FEEDING);
            setBits(SLOT_LED_READY);
            stateTransition(SLOT_WAITFORIP);
        }
        break;
    case SLOT_WAITSLOTISSETUP:
        if (stopRequest) {
            clearBits(SLOT_LED_WAIT_POLYGON);
            stopTimer();
            stateTransition(SLOT_IDLE);
        } else if (io->isPentaRPMReached()) {
            clearBits(SLOT_LED_WAIT_POLYGON);
            setBits(SLOT_LED_READY);
            entry->prepare();
            stopTimer();
            stateTransition(SLOT_WAITFORIP);
        } else if (hasTimeout()) {
            // 100 ticks make a second, and the division truncates: 3050 ticks are logged as 30
            // seconds.
            slog(3, "%s Prisma speed not reached after %d seconds.", getStateName(-1),
                 static_cast<int>(getTimer() / 100));
            setError(-1160, 0);
            clearBits(SLOT_LED_WAIT_POLYGON);
            stateTransition(SLOT_ERROR);
        }
        break;
    case SLOT_WAITFORIP:
        // A plate is accepted only after the entry has finished moving.
        if (entry->isBusy())
            break;
        if (stopRequest) {
            entry->off();
            stateTransition(SLOT_IDLE);
        } else if (entry->isPending()) {
            setBits(SLOT_LED_FEEDING);
            clearBits(SLOT_LED_READY);
            entry->feedIn();
            startTimer(kFeedTicks);
            stateTransition(SLOT_FEEDIP);
        }
        break;
    case SLOT_FEEDIP:
        // A feed that takes too long or is stopped opens the entry again, and the plate has to be
        // removed before another is accepted.
        if (hasTimeout() || stopRequest) {
            entry->prepare();
            stateTransition(SLOT_WAITFORIPREMOVE);
        } else if (entry->isBusy()) {
            // still pulling in
        } else if (entry->isFoilIn()) {
            transport->start(0);
            erasor->start(slotIndex);
            startTimer(kFirstCheckTicks);
            firstCheck = 1;
            stateTransition(SLOT_RUNNING);
        } else if (!entry->isPending()) {
            // The plate was withdrawn before the transport could take it, so the slot waits for
            // one again. If it is still pending but not yet in, the state holds until the feed
            // timer expires.
            clearBits(SLOT_LED_FEEDING);
            setBits(SLOT_LED_READY);
            entry->prepare();
            stateTransition(SLOT_WAITFORIP);
        }
        break;
    case SLOT_RUNNING:
        running();
        break;
    case SLOT_SUSPENDED:
        break;
    case SLOT_ERROR: {
        const int own = getError();
        // An error that came from a module (-1153) clears the way to IDLE by itself once all three
        // modules are free of errors. The slot's own errors, such as -1160 or -1172, hold it here
        // until recover() is called.
        if ((own == 0 || own == -1153) && !entry->hasError() && !erasor->hasError(slotIndex) &&
            !transport->hasError()) {
            stateTransition(SLOT_IDLE); // the stored error stays
        } else if (!entry->isFoilIn()) {
            transport->stop(0);
        }
        break;
    }
    case SLOT_RECOVER:
        if (hasTimeout()) {
            slog(3, "%s: Timeout, going back to error", getStateName(-1));
            // Back in ERROR the slot can be recovered again, with a fresh kRecoverTicks.
            stateTransition(SLOT_ERROR);
        } else if (entry->hasError() || erasor->hasError(slotIndex)) {
            // wait for the entry and the lamp
        } else if (entry->isPending()) {
            // A plate is still in the entry: it is opened and the slot waits for the removal
            // instead of going straight to IDLE.
            clearBits(SLOT_LED_ERROR);
            entry->prepare();
            setError(0, 0);
            stateTransition(SLOT_WAITFORIPREMOVE);
        } else {
            clearBits(SLOT_LED_ALL);
            setError(0, 0);
            stateTransition(SLOT_IDLE);
        }
        break;
    case SLOT_USELESS:
        break;
    case SLOT_GOTO_SERVICE:
        // Service is entered from IDLE only, so no plate is being scanned when the transport is
        // stopped.
        transport->stop(slotIndex);
        clearBits(SLOT_LED_ALL);
        display->set(0x1000);
        entry->setOpmode(1);
        stateTransition(SLOT_SERVICE);
        break;
    case SLOT_SERVICE:
        if (getOpmode() == 0)
            stateTransition(SLOT_IDLE);
        break;
    default:
        break;
    }
    return 0;
}
