/*
 * Adds transport control and device limits to the generic system module. Init() settles whether
 * the device is Kanvo-only, and setTransportSettings() relies on that when it turns the mode flags
 * into a start condition or refuses the mode. Service actions pass through action(), which falls
 * back to the base for ids that are not handled here.
 */
#include "tarselsystem.h"

#include "vroio.h"
#include "vroslot.h"
#include "vrostatistic.h"

namespace {

// "ModeFlags" of the scan modes.
const unsigned long kIntraoral = 0x1;
const unsigned long kIntraoralB = 0x1000;
const unsigned long kCondition1 = 0x10;
const unsigned long kCondition1B = 0x10000;
const unsigned long kCondition2 = 0x20;
const unsigned long kCondition2B = 0x20000;
const unsigned long kAlwaysStart = 0x80000004UL;

} // namespace

TarselSystem::TarselSystem()
{
    static const actElement tarselActions[] = {
        {201, "Start image transport", 7},
        {200, "Stop image transport", 7},
        {202, "Reverse direction image transport", 7},
        {51, "Reset eraser statistic", 3},
    };
    for (const actElement &a : tarselActions)
        actions.push_back(a);
}

TarselSystem::~TarselSystem() = default;

int TarselSystem::Init()
{
    // The base goes first; if it fails, KanvoView is not read and kanvoOnly keeps its value.
    const int r = VROSystem::Init();
    if (r != 0) {
        slog(3, "%s Error %d %s", __PRETTY_FUNCTION__, r, "");
        return r;
    }
    long kanvo = 0;
    device.get("System", "KanvoView", &kanvo, 0L);
    if (kanvo > 0) {
        kanvoOnly = 1;
        resMax = kKanvoResMax;
    } else {
        kanvoOnly = 0;
    }
    return 0;
}

int TarselSystem::setTransportSettings()
{
    const char *fn = "setTransportSettings";
    // Keeps the low 32 bits, so a sign-extended 0xFFFFFFFF80000004 still equals kAlwaysStart.
    const unsigned long flags = setupModeFlags & 0xFFFFFFFFUL;
    TRANSPORT_CONDITIONS condition = TRANSPORT_CONDITION_10;
    // Must stand before the plain intraoral branch, which would refuse the start mode on a
    // Kanvo-only device with -11.
    if ((flags == kIntraoral || flags == kIntraoralB) && kanvoOnly && setupModeId == SYS_START_MODE) {
        // The start mode readies the scanner at start-up; it scans nothing,
        // so a Kanvo-only device takes it like a service mode.
        condition = TRANSPORT_CONDITION_1;
    } else if (flags == kIntraoral || flags == kIntraoralB) {
        if (kanvoOnly) {
            slog(4, "%s Try to use Intra Scanmode with non Intra device.", fn);
            // Leaves before setStartCondition(), so the transport keeps its previous condition.
            return -11;
        }
        condition = TRANSPORT_CONDITION_0;
    } else if (flags == kCondition1 || flags == kCondition1B) {
        condition = TRANSPORT_CONDITION_1;
    } else if (flags == kCondition2 || flags == kCondition2B) {
        condition = TRANSPORT_CONDITION_2;
    } else if (flags == kAlwaysStart) {
        // Same value as the default, but the branch is needed: without it a Kanvo-only device
        // would fall through to condition 1.
        condition = TRANSPORT_CONDITION_10;
    } else if (kanvoOnly) {
        slog(6, "%s Use Service Scanmode with non Intra device.", fn);
        // Flags are compared as whole values, so a combination such as 0x11 also lands here; on
        // other devices it keeps condition 10.
        condition = TRANSPORT_CONDITION_1;
    }
    if (transport)
        transport->setStartCondition(condition);
    return 0;
}

int TarselSystem::checkTemperatures()
{
    const int t = static_cast<int>(io->getSystemTemp());
    const char *name = getEntityName();
    // The higher limit is tested first, as a value above both must report the error. A limit
    // itself still passes: with warn 60 and max 70, 70 gives -10008 and 71 gives -1010.
    if (t > systemTempMax) {
        slog(3, "%s Mainboard overtemperature %i deg.C (max. %i deg.C)", name, t, systemTempMax);
        return -1010;
    }
    if (t > systemTempWarn) {
        slog(4, "%s High mainboard temperature %i deg.C (warn %i deg.C)", name, t, systemTempWarn);
        return -10008;
    }
    return 0;
}

void TarselSystem::startImageTransport(int id, int reverse, const char *fn)
{
    if (transport->isBusy(0))
        transport->halt();
    if (getState() == SYS_CAPTURING) {
        slog(5, "%s: action is delayed until state DS_PROBLEM_SOLVE is entered", fn);
        // Stored before the state changes. The id also carries the direction: 202 run again
        // through action() starts in reverse.
        delayedAction = id;
        stateTransition(SYS_PROBLEM_SOLVE);
        return;
    }
    transport->setStartCondition(TRANSPORT_CONDITION_10);
    transport->prepare(0, reverse, 0);
    transport->start(0);
}

void TarselSystem::imageTransportHalted()
{
    if (getState() == SYS_CAPTURING)
        stateTransition(SYS_PROBLEM_SOLVE);
}

int TarselSystem::action(int id)
{
    const char *fn = __PRETTY_FUNCTION__;
    slog(7, "%s %d", fn, id);
    int r = 0;
    switch (id) {
    case 202:
        slog(5, "%s: start image transport reverse direction", fn);
        startImageTransport(id, 1, fn);
        break;
    default:
        // The second helper is asked only if the first declines, and the base only if both do; an
        // id handled by a helper returns 0.
        if (!transportEntryAction(id, fn) && !serviceCounterAction(id, fn))
            r = VROSystem::action(id);
        break;
    }
    slog(6, "%s %d = %d", fn, id, r);
    return r;
}
