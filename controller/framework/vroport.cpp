// Port and eraser module bases.
#include "vroport.h"

#include "vroglobals.h"

// The port defaults describe a unit with nothing to move: it reports home, prepared and not busy,
// and movements succeed at once, but off and reject answer -21.
int VROPort::isHome()
{
    return 1;
}
int VROPort::home()
{
    return 0;
}
int VROPort::isPrepared()
{
    return 1;
}
int VROPort::prepare()
{
    return 0;
}
int VROPort::off()
{
    return -21;
}
int VROPort::isPending()
{
    return 0;
}
int VROPort::feedIn()
{
    return 0;
}
int VROPort::feedOut()
{
    return 0;
}
int VROPort::reject()
{
    return -21;
}
int VROPort::isFoilIn()
{
    return 1;
}
int VROPort::isBusy()
{
    return 0;
}

VROErasor::VROErasor()
{
    initProps();
    setup(1200, 300);
    for (int n = 0; n < 6; ++n) {
        lampStart[n] = 0;
        // During construction this reaches the class's own enable, even if a derived eraser
        // overrides it.
        enable(n, 0);
    }
}

void VROErasor::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    static const char* const names[6] = {"lamp0", "lamp1", "lamp2", "lamp3", "lamp4", "lamp5"};
    for (int n = 0; n < 6; ++n)
        addProperty(names[n], &lampState[n]);
}

int VROErasor::execute()
{
    return 0;
}
int VROErasor::switchLamp(int, int)
{
    return 0;
}
int VROErasor::Init()
{
    return 0;
}

int VROErasor::setup(int erase, int second)
{
    eraseTime = erase;
    secondTime = second;
    return 0;
}

int VROErasor::enable(int n, int on)
{
    // The range check follows the mapping because the mapped number is what gets shifted; a number
    // outside 0 to 5 changes nothing and still returns 0.
    n = lampIndex(n);
    if (n < 0 || n > 5)
        return 0;
    if (on)
        enableMask |= 1 << n;
    else
        enableMask &= ~(1 << n);
    return 0;
}

int VROErasor::start(int)
{
    return 0;
}
int VROErasor::recover(int)
{
    return 0;
}
int VROErasor::stop(int)
{
    return 0;
}
int VROErasor::getTemp(int*)
{
    return 0;
}

int VROErasor::hasError(int n)
{
    // From here on n is the mapped number, so the log line shows that one and not the caller's.
    n = lampIndex(n);
    int result = 0;
    if (n < 0 || n > 5)
        result = -2;
    else if (lampState[n] == LAMP_FAILED)
        result = -1104;
    if (result != 0)
        slog(5, "%s error-code %d slotnum=%d", "virtual int VROErasor::hasError(int)", result, n);
    return result;
}

int VROErasor::error(int n)
{
    return hasError(n);
}

int VROErasor::isEnabled(int n)
{
    n = lampIndex(n);
    if (n < 0 || n > 5)
        return 0;
    // Yields the mask bit itself, not 1: lamp 3 gives 8, so test for non-zero.
    return enableMask & (1 << n);
}

int VROErasor::isOn(int n)
{
    if (n < 0 || n > 5)
        return 0;
    return lampState[n] == LAMP_ON;
}

int VROErasor::isBusy(int n)
{
    n = lampIndex(n);
    if (n < 0 || n > 5)
        return 0;
    // Every state but idle counts as busy, a failed lamp included.
    return lampState[n] != LAMP_IDLE;
}

// A start of 0 means none is recorded and gives end 0; a start of 5000 with the default erase time
// of 1200 gives 6200.
int VROErasor::endTime(unsigned long* end, int n)
{
    n = lampIndex(n);
    if (n < 0 || n > 5 || !end)
        return -2;
    *end = lampStart[n] != 0 ? lampStart[n] + eraseTime : 0;
    return 0;
}
