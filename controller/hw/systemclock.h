// Setting the system clock goes through one replaceable hook, so that the
// demo board and the tests record the request instead of changing the
// machine's clock.
#pragma once

#include <sys/time.h>

typedef int (*SystemClockSetter)(const struct timeval *time);

// Installs a setter (null = settimeofday); returns the previous one.
SystemClockSetter setSystemClockSetter(SystemClockSetter setter);

// Sets the clock through the installed setter: 0 or -1 with errno.
int setSystemClock(const struct timeval *time);
