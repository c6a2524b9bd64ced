/*
 * Forwards clock requests to an atomically swappable setter.
 */
#include "systemclock.h"

#include <atomic>

static int realSetter(const struct timeval *time)
{
    return settimeofday(time, nullptr);
}

static std::atomic<SystemClockSetter> currentSetter{nullptr};

SystemClockSetter setSystemClockSetter(SystemClockSetter setter)
{
    return currentSetter.exchange(setter);
}

int setSystemClock(const struct timeval *time)
{
    // Loaded once, so the null test and the call see the same pointer during a concurrent
    // exchange.
    SystemClockSetter setter = currentSetter.load();
    return (setter ? setter : realSetter)(time);
}
