#include "tarselslot.h"

#include "tarseltransport.h"
#include "vrodisplay.h"
#include "vroio.h"
#include "vroport.h"
#include "vrostatistic.h"

namespace {

const char *const kExecute = "virtual void TarselSlot::execute()";

// Timers in ticks.
const unsigned long kMirrorTicks = 2000;
const unsigned long kFirstLineCheck = 200;
const unsigned long kLineCheck = 100;
const unsigned long kRecoverTicks = 3000;

} // namespace

TarselSlot::TarselSlot(int i)
{
    index = i == 255 || i < 0 || i > 3 ? 0 : i;
    setEntity(ENTITY_SLOT);
    setInstance(index);
    entityWord[1] = static_cast<unsigned char>(1u << index);
    stateInit(SYSTEM_STARTUP);
    initProps();
}

TarselSlot::~TarselSlot() = default;

void TarselSlot::connect(VRODisplay *d, VROStatistic *s, VROIo *i, VROErasor *e, TarselTransport *t, VROPort *p)
{
    display = d;
    statistic = s;
    io = i;
    erasor = e;
    transport = t;
    entry = p;
}

const char *TarselSlot::createStateName(int s)
{
    switch (s) {
    case SYSTEM_STARTUP:
        return "SYSTEM STARTUP";
    case INIT:
        return "INIT";
    case STARTUP:
        return "STARTUP";
    case IDLE:
        return "IDLE";
    case WAITSLOTISSETUP:
        return "WAITSLOTISSETUP";
    case WAITFORIP:
        return "WAITFORIP";
    case RUNNING:
        return "RUNNING";
    case SUSPENDED:
        return "SUSPENDED";
    case ERROR:
        return "ERROR";
    case RECOVER:
        return "RECOVER";
    case USELESS:
        return "USELESS";
    case GOTO_SERVICE:
        return "GOTO SERVICE";
    case SERVICE:
        return "SERVICE";
    default:
        return VROBase::createStateName(s);
    }
}

void TarselSlot::setLeds(unsigned bits)
{
    if (display)
        display->setSlot(index, bits);
}

void TarselSlot::clearLeds(unsigned bits)
{
    if (display)
        display->clearSlot(index, bits);
}

int TarselSlot::Init(int)
{
    stateInit(INIT);
    return 0;
}

int TarselSlot::setOpmode(int mode)
{
    return VROSlot::setOpmode(mode);
}

int TarselSlot::start()
{
    stopFlag = false;
    scanStarted = true;
    if (state == IDLE) {
        setLeds(LED_MIRROR);
        startTimer(kMirrorTicks);
        stateTransition(WAITSLOTISSETUP);
    } else if (state == ERROR && entry->hasError()) {
        // A scan that finds the entry in error checks it again: a barrier
        // still blocked raises its error anew after the entry's time (an
        // alarm the user sees again), a plate lying there is taken in, and
        // a free entry joins the scan.
        slog(4, "%s slot %d: entry error %d, the entry is checked again for the scan", __PRETTY_FUNCTION__, index,
             entry->getError());
        recover();
    }
    return 0;
}

int TarselSlot::stop()
{
    clearLeds(LED_WAITING);
    stopFlag = true;
    scanStarted = false;
    return 0;
}

int TarselSlot::suspend()
{
    suspendFlag = true;
    return 0;
}

int TarselSlot::resume()
{
    suspendFlag = false;
    if (state != SUSPENDED)
        return 0;
    if (!io->isPentaRPMReached()) {
        clearLeds(LED_PLATE);
        setLeds(LED_MIRROR);
        startTimer(kMirrorTicks);
        entry->off();
        stateTransition(WAITSLOTISSETUP);
    } else {
        clearLeds(LED_PLATE);
        setLeds(LED_WAITING);
        entry->prepare();
        stateTransition(WAITFORIP);
    }
    return 0;
}

int TarselSlot::recover()
{
    if (entry->hasError())
        entry->recover();
    // The transport leaves its error only when it is stopped and its drive
    // checked again; the slots share it, the first one recovers it.
    if (transport->hasError())
        transport->recover();
    if (erasor->hasError(index)) {
        setLeds(LED_PLATE);
        stateTransition(USELESS);
    }
    if (state == ERROR) {
        startTimer(kRecoverTicks);
        stateTransition(RECOVER);
    }
    return 0;
}

int TarselSlot::isBusy()
{
    return state == STARTUP || state == RUNNING ? 1 : 0;
}

COND_STRUCT *TarselSlot::getCondition()
{
    if (entry->isUseless())
        return entry->getCondition();
    if (erasor->isUseless())
        return erasor->getCondition();
    if (transport->isUseless())
        return transport->getCondition();
    if (entry->hasError())
        return entry->getCondition();
    if (erasor->hasError(index))
        return erasor->getCondition();
    if (transport->hasError())
        return transport->getCondition();
    return VROBase::getCondition();
}

bool TarselSlot::componentFailed()
{
    return entry->hasError() != 0 || erasor->hasError(index) != 0 || transport->hasError() != 0;
}

void TarselSlot::failRunning(int code)
{
    transport->stop(index);
    erasor->stop(index);
    setError(code, 0);
    stateTransition(ERROR);
}

void TarselSlot::backFromError()
{
    setError(0, 0);
    if (!scanStarted) {
        stateTransition(IDLE);
        return;
    }
    // The scan that was started before or during the error goes on: the
    // slot takes plates again, as after a start.
    stopFlag = false;
    setLeds(LED_MIRROR);
    startTimer(kMirrorTicks);
    stateTransition(WAITSLOTISSETUP);
}

bool TarselSlot::leaveWaiting()
{
    if (entry->isBusy()) {
        // A plate the entry has taken in moves as soon as the transport
        // runs: once it does, the slot follows it to its image (RUNNING)
        // and stops or suspends after it.
        if (transport->isBusy(index))
            return false;
        // The transport has not moved it yet: the slot gives its share of
        // the transport back and the plate stays at the barrier, where the
        // next start takes it in. A share kept here would start the
        // transport while the scanner rests, and no slot would follow it.
        transport->stop(index);
        clearLeds(LED_PLATE);
        entry->prepare();
    }
    entry->off();
    stateTransition(stopFlag ? IDLE : SUSPENDED);
    return true;
}

int TarselSlot::execute()
{
    if (state != ERROR && state != RECOVER && state != USELESS && state != SERVICE && componentFailed()) {
        stopFlag = true;
        setLeds(LED_COMPONENT_ERROR);
        transport->stop(index);
        erasor->stop(index);
        setError(-1153, 0);
        stateTransition(ERROR);
    }

    switch (state) {
    case SYSTEM_STARTUP:
        break;
    case INIT:
        clearLeds(LED_ALL);
        entry->Init(0);
        transport->prepare(index, 0, 0);
        transport->start(index);
        erasor->enable(index, 1);
        erasor->start(index);
        stateTransition(STARTUP);
        break;
    case STARTUP:
        if (entry->isFoilIn())
            break;
        transport->stop(index);
        if (transport->isBusy(index))
            break;
        erasor->enable(index, 0);
        erasor->stop(index);
        if (entry->isHome())
            stateTransition(IDLE);
        break;
    case IDLE:
        stopFlag = false;
        if (getOpmode() == 1)
            stateTransition(GOTO_SERVICE);
        break;
    case WAITSLOTISSETUP:
        if (stopFlag) {
            clearLeds(LED_MIRROR);
            stopTimer();
            stateTransition(IDLE);
        } else if (io->isPentaRPMReached()) {
            clearLeds(LED_MIRROR);
            setLeds(LED_WAITING);
            entry->prepare();
            stopTimer();
            stateTransition(WAITFORIP);
        } else if (hasTimeout()) {
            slog(3, "%s Prisma speed not reached after %d seconds.", getStateName(-1),
                 static_cast<int>(getTimer() / 100));
            setError(-1160, 0);
            clearLeds(LED_MIRROR);
            stateTransition(ERROR);
        }
        break;
    case WAITFORIP:
        if ((stopFlag || suspendFlag) && leaveWaiting())
            break;
        if (!entry->isPending() && entry->isBusy()) {
            clearLeds(LED_PLATE);
            setLeds(LED_WAITING);
            entry->prepare();
            transport->stop(index);
        }
        if (entry->isPending()) {
            setLeds(LED_PLATE);
            clearLeds(LED_WAITING);
            entry->feedIn();
            transport->start(index);
        }
        if (transport->isBusy(index)) {
            erasor->start(index);
            startTimer(kFirstLineCheck);
            stateTransition(RUNNING);
        }
        break;
    case RUNNING:
        // The plate has passed the barrier: the transport still runs its run
        // length for this slot. An entry that checked its barrier again
        // after a recovery reports the passed plate by being home.
        if (!entry->isFoilIn() && (entry->isBusy() || entry->isHome()))
            transport->stop(index);
        if (transport->hasError()) {
            slog(3, "%s: ERROR: failed to run the transport", kExecute);
            failRunning(-1153);
            break;
        }
        if (!transport->isRunning(index) && !entry->isPrepared()) {
            clearLeds(LED_PLATE);
            setLeds(LED_WAITING);
            entry->prepare();
        }
        if (!transport->isBusy(index)) {
            erasor->stop(index);
            clearLeds(LED_PLATE);
            setLeds(LED_WAITING);
            stateTransition(WAITFORIP);
        } else if (entry->isPending() && !entry->isFoilIn()) {
            setLeds(LED_PLATE);
            clearLeds(LED_WAITING);
            entry->feedIn();
            transport->start(index);
        } else if (hasTimeout()) {
            if (io->getSOLcount() < 0) {
                slog(3, "%s Laser or SOL do not work = %d", getStateName(-1), -1172);
                failRunning(-1172);
            } else {
                startTimer(kLineCheck);
            }
        }
        break;
    case SUSPENDED:
        break;
    case ERROR:
        if ((code == 0 || code == -1153) && !componentFailed()) {
            clearLeds(LED_COMPONENT_ERROR | LED_PLATE);
            backFromError();
        } else if (!entry->isFoilIn() && entry->isBusy()) {
            transport->stop(index);
        }
        break;
    case RECOVER:
        if (hasTimeout()) {
            slog(3, "%s: Timeout, going back to error", getStateName(-1));
            stateTransition(ERROR);
        } else if (entry->hasError() || erasor->hasError(index) || transport->hasError()) {
            break;
        } else if (entry->isPending()) {
            clearLeds(LED_COMPONENT_ERROR);
            setError(0, 0);
            stateTransition(WAITFORIP);
        } else {
            clearLeds(LED_ALL);
            backFromError();
        }
        break;
    case GOTO_SERVICE:
        transport->stop(index);
        clearLeds(LED_ALL);
        if (display)
            display->set(kServiceLed);
        entry->setOpmode(1);
        stateTransition(SERVICE);
        break;
    case SERVICE:
        if (getOpmode() == 0) {
            entry->setOpmode(0);
            stateTransition(IDLE);
        }
        break;
    default:
        break;
    }
    return 0;
}
