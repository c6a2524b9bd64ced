/*
 * Follows a plate through one entry as a state machine. Commands change the state at once, while
 * execute reacts to the barrier, the timer and the operating mode. Start, recovery and the end of
 * service lead through INIT_WAIT, which ends in IDLE when the barrier is free or in ERROR on
 * timeout. A plate's path is prepare, feedIn, then WAITFOR_IPMOVEOUT once the barrier clears.
 */
#include "tarselentry.h"

#include "tarselio.h"

namespace {

// Ticks a blocked barrier is given to become free.
const unsigned long kBlockedTicks = 3000;

// Indexed by the entry's index, so the order must stay that of the entries.
const VROSTAT kFeedCounter[4] = {STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4};

} // namespace

TarselEntry::TarselEntry(int i)
{
    // An index out of range becomes 0, which keeps every later access to kFeedCounter within its
    // four elements.
    index = i == 255 || i < 0 || i > 3 ? 0 : i;
    setEntity(ENTITY_ENTRY);
    setInstance(static_cast<int>(index));
    entityWord[1] = 1;
    TarselEntry::initProps();
    opmode = 0;
}

TarselEntry::~TarselEntry() = default;

void TarselEntry::connect(VROStatistic *s, TarselIo *i)
{
    statistic = s;
    io = i;
}

const char *TarselEntry::createStateName(int s)
{
    switch (s) {
    case INIT:
        return "INIT";
    case INIT_WAIT:
        return "INIT_WAIT";
    case IDLE:
        return "IDLE";
    case WAITFORIP:
        return "WAITFORIP";
    case IPINSIDE:
        return "IPINSIDE";
    case WAITFOR_IPMOVEOUT:
        return "WAITFOR_IPMOVEOUT";
    case ERROR:
        return "ERROR";
    case RECOVER:
        return "RECOVER";
    case USELESS:
        return "USELESS";
    case SERVICE:
        return "SERVICE";
    default:
        return VROBase::createStateName(s);
    }
}

void TarselEntry::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("slotnum", &index);
}

void TarselEntry::checkBarrierAgain()
{
    // INIT_WAIT needs a freshly started timer, because execute tests the timeout before it looks
    // at the barrier.
    startTimer(kBlockedTicks);
    stateInit(INIT_WAIT);
}

int TarselEntry::Init(int)
{
    checkBarrierAgain();
    return 0;
}

int TarselEntry::recover()
{
    if (state == ERROR) {
        setError(0, 0);
        startTimer(kBlockedTicks);
        stateTransition(RECOVER);
    }
    return 0;
}

bool TarselEntry::refused()
{
    return hasError() != 0 && getOpmode() != 11;
}

int TarselEntry::isBusy()
{
    return state == IPINSIDE || state == WAITFOR_IPMOVEOUT ? 1 : 0;
}

int TarselEntry::isHome()
{
    return state == IDLE ? 1 : 0;
}

int TarselEntry::isPrepared()
{
    return state == WAITFORIP ? 1 : 0;
}

int TarselEntry::isFoilIn()
{
    // INIT_WAIT counts as holding a plate: until the barrier has been seen free, one may still lie
    // there.
    return state == INIT_WAIT || state == IPINSIDE ? 1 : 0;
}

int TarselEntry::isPending()
{
    // Without io the barrier counts as free, so INIT_WAIT then ends in IDLE unless its timer has
    // run out.
    return io && io->getLS_Slot_State(static_cast<int>(index)) == 1 ? 1 : 0;
}

int TarselEntry::prepare()
{
    // Unlike the other commands this one asks for no particular state. It is the way out of
    // WAITFOR_IPMOVEOUT, which execute does not leave by itself.
    if (refused())
        return -11;
    stateTransition(WAITFORIP);
    return 0;
}

int TarselEntry::home()
{
    if (refused() || !isPrepared())
        return -11;
    stateTransition(IDLE);
    return 0;
}

int TarselEntry::off()
{
    return home();
}

int TarselEntry::feedIn()
{
    if (refused() || !isPrepared())
        return -11;
    // The feed is counted when the command is accepted, before the barrier shows that the plate
    // has passed.
    if (statistic)
        statistic->Event(kFeedCounter[index], 1, 0);
    stateTransition(IPINSIDE);
    return 0;
}

int TarselEntry::reject()
{
    if (refused() || !isPrepared())
        return -11;
    // A rejected plate skips IPINSIDE, so it is not counted as a feed.
    stateTransition(WAITFOR_IPMOVEOUT);
    return 0;
}

int TarselEntry::execute()
{
    switch (state) {
    case INIT:
    case WAITFORIP:
    case WAITFOR_IPMOVEOUT:
        break;
    case ERROR:
        // A blocked barrier that is free again: its cause is gone, and so
        // is the error (the slot then takes plates again).
        if (getError() == -1116 && !isPending()) {
            slog(5, "%s barrier free again: error -1116 cleared", "virtual void TarselEntry::execute()");
            setError(0, 0);
            stateTransition(IDLE);
        }
        break;
    case INIT_WAIT:
        // If the barrier clears just as the time runs out, the error is still raised; the ERROR
        // case clears it on a later pass.
        if (hasTimeout()) {
            slog(3, "%s Object in Entry", "virtual void TarselEntry::execute()");
            if (statistic)
                statistic->Event(STAT_ERROR_ENTRY_BLOCKED, 1, -1116);
            setError(-1116, 0);
            stateTransition(ERROR);
        } else if (!isPending()) {
            stopTimer();
            stateTransition(IDLE);
        }
        break;
    case IDLE:
        if (getOpmode() == 1)
            stateTransition(SERVICE);
        break;
    case IPINSIDE:
        if (!isPending())
            stateTransition(WAITFOR_IPMOVEOUT);
        break;
    case RECOVER:
        // RECOVER lasts one pass; the timer starts anew here, so the full wait counts from this
        // pass.
        checkBarrierAgain();
        break;
    case SERVICE:
        if (getOpmode() == 0)
            checkBarrierAgain();
        break;
    default:
        // USELESS also ends up here. Error -14 does not clear with the barrier as -1116 does; it
        // takes recover.
        if (statistic)
            statistic->Event(STAT_ERROR_ENTRY_BLOCKED, 1, -14);
        setError(-14, 0);
        stateTransition(ERROR);
        break;
    }
    return 0;
}
