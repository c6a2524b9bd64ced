/*
 * Keeps the state of each eraser lamp, the mask of lit lamps and their life counts, and brings the
 * mask to the main FPGA. start and stop change only RAM and the statistic; the output follows when
 * writeOutput next sends the mask. makeReady has to come first, because start leaves a lamp in
 * state 0 alone.
 */
#include "vrolamperasor.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroglobals.h"

#include <cerrno>
#include <cstring>

VROLampErasor::VROLampErasor()
{
    multiLamp = 1;
    setEntity(ENTITY_ERASE);
}

VROSTAT VROLampErasor::startCounter(int n) const
{
    return static_cast<VROSTAT>(STAT_ERASE_STARTS_1 + n);
}

VROSTAT VROLampErasor::runCounter(int n) const
{
    return static_cast<VROSTAT>(STAT_ERASE_RUN_1 + n);
}

unsigned char VROLampErasor::outputFor(long mask) const
{
    return static_cast<unsigned char>(mask & 0xFF);
}

int VROLampErasor::start(int n)
{
    if (n < 0 || n > 5)
        return -11;
    const long s = lampState[n];
    if (!isEnabled(n) || s < LAMP_IDLE)
        return 0;
    const unsigned long now = vroGetTime();
    // A lamp that is already on keeps this time and only renews lampStart, so stop counts the run
    // from the first start.
    if (s == LAMP_IDLE || s == kLampPending)
        modelTime[n] = now; // the erase starts
    if (s == LAMP_IDLE || s == kLampPending || s == LAMP_ON) {
        lampStart[n] = now;
        if (stat)
            stat->Event(startCounter(n), 1, 0);
        lampMask |= 1L << n;
        lampState[n] = LAMP_ON;
    }
    return 0;
}

int VROLampErasor::stop(int n)
{
    if (n < 0 || n > 5)
        return -11;
    const long s = lampState[n];
    if (s == kLampPending || s == LAMP_ON) {
        lampState[n] = LAMP_IDLE;
        lampMask &= ~(1L << n);
        if (stat) {
            // The 32-bit difference stays right across a timer wrap: from 0xFFFFFF9C to 0x64 is
            // 200, counted as 2. The division drops the remainder.
            const unsigned long lit = static_cast<uint32_t>(vroGetTime() - modelTime[n]);
            stat->Event(runCounter(n), static_cast<int>(lit / 100), 0);
        }
    } else if (s == kLampFailedLit) {
        lampState[n] = LAMP_FAILED;
        lampMask &= ~(1L << n);
    }
    return 0;
}

void VROLampErasor::writeOutput(const char *who)
{
    if (lampMask == lastMask && !outputWriteFailed)
        return;
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    // Cleared so that the log cannot show an older error; EIO stands in when the write sets none.
    errno = 0;
    if (fpga.writeb(FPGA_ERASER_OUTPUT, outputFor(lampMask), who, __LINE__) == 0) {
        lastMask = lampMask;
        outputWriteFailed = false;
        return;
    }
    if (!outputWriteFailed)
        slog(3, "%s %s", who, std::strerror(errno != 0 ? errno : EIO));
    outputWriteFailed = true;
}

void VROLampErasor::makeReady(int n)
{
    if (lampState[n] != 0)
        return;
    lampState[n] = LAMP_IDLE;
    entityWord[1] = static_cast<unsigned char>(entityWord[1] & ~(1u << n));
}
