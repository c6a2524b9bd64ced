/*
 * Drives the eraser through a single on/off output while keeping a state for each of six lamps.
 * Each execute writes the output first and then moves the lamp states on.
 */
#include "tarselerasor.h"

#include "vroglobals.h"

TarselErasor::TarselErasor()
{
    for (int i = 0; i < 6; ++i)
        enable(i, 1);
    TarselErasor::initProps();
}

TarselErasor::~TarselErasor()
{
    // The execute after stop writes the output once more before the object goes.
    TarselErasor::stop(0);
    TarselErasor::execute();
}

void TarselErasor::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("lamps", &lampMask);
    addProperty("lampstate", &lampState[0]);
    addProperty("LampOn", &lampOn);
}

VROSTAT TarselErasor::startCounter(int lamp) const
{
    // Lamps from index 2 on share one counter.
    return lamp < 2 ? VROLampErasor::startCounter(lamp) : STAT_ERASE_STARTS_1;
}

VROSTAT TarselErasor::runCounter(int lamp) const
{
    return lamp < 2 ? VROLampErasor::runCounter(lamp) : STAT_ERASE_RUN_1;
}

unsigned char TarselErasor::outputFor(long mask) const
{
    return mask != 0 ? 1 : 0;
}

int TarselErasor::execute()
{
    lampOn = lampState[0] == LAMP_ON ? 1 : 0;
    writeOutput("virtual void TarselErasor::execute()");
    // In opmode 1 the output is still written, but the lamp states stand still.
    if (getOpmode() == 1)
        return 0;
    for (int n = 0; n < 6; ++n) {
        if (lampState[n] == 0)
            makeReady(n);
        else if (lampState[n] == kLampFailedLit && vroIsTimeOver(lampStart[n], static_cast<unsigned long>(secondTime)))
            lampState[n] = STATE_USELESS;
    }
    return 0;
}
