/*
 * Stores the tick of the last reset and derives the elapsed time from it on request, so nothing
 * runs in between. Both constructors leave the watch disabled; disabling clears only the flag, and
 * the elapsed time keeps growing.
 */
#include "simplewatchdog.h"

#include "vroglobals.h"

SimpleWatchdog::SimpleWatchdog() : SimpleWatchdog(100) {}

SimpleWatchdog::SimpleWatchdog(unsigned long t) : enabled(0), timeout(t), start(vroGetTime()) {}

SimpleWatchdog::~SimpleWatchdog() = default;

void SimpleWatchdog::enable()
{
    enabled = 1;
    reset();
}

void SimpleWatchdog::disable()
{
    enabled = 0;
}

void SimpleWatchdog::reset()
{
    start = vroGetTime();
}

void SimpleWatchdog::setTime(unsigned long t)
{
    timeout = t;
    reset();
}

unsigned long SimpleWatchdog::getElapsedTime() const
{
    // Tick counts are 32-bit; the difference is right across the wrap.
    return static_cast<unsigned long>(static_cast<unsigned int>(vroGetTime() - start));
}

unsigned long SimpleWatchdog::getTimeoutTime() const
{
    return timeout;
}

bool SimpleWatchdog::hasTriggered() const
{
    // With a limit of 100, 100 elapsed ticks do not trigger yet, 101 do.
    return enabled != 0 && getElapsedTime() > timeout;
}
