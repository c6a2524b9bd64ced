#include "pemoerasor.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <cerrno>
#include <cstring>

PemoErasor::PemoErasor()
{
    multiLamp = 1;
    PemoErasor::initProps();
    setEntity(ENTITY_ERASE);
    PemoErasor::enable(0, 1);
}

PemoErasor::~PemoErasor()
{
    PemoErasor::stop(0);
    PemoErasor::execute();
}

void PemoErasor::initProps()
{
    cleanUpProps();
    addProperty("opmode", &opmode);
    addProperty("lamps", &lampMask);
    addProperty("lamperrors", &lampErrors);
    addProperty("lampstate", &lampState[0]);
    addProperty("LampOn", &lampOn);
}

int PemoErasor::enable(int n, int on)
{
    if (n != 0 && on)
        return 0;
    return VROErasor::enable(n, on);
}

int PemoErasor::start(int n)
{
    if (n < 0 || n > 5)
        return -11;
    if (!isEnabled(n) || lampState[n] == 0)
        return 0;
    const unsigned long now = vroGetTime();
    if (lampState[n] == LAMP_IDLE)
        modelTime[n] = now;   // the erase starts
    if (lampState[n] == LAMP_IDLE || lampState[n] == LAMP_ON) {
        lampStart[n] = now;
        if (stat)
            stat->Event(static_cast<VROSTAT>(STAT_ERASE_STARTS_1 + n), 1, 0);
        lampMask |= 1L << n;
        lampState[n] = LAMP_ON;
    }
    return 0;
}

int PemoErasor::stop(int n)
{
    if (n < 0 || n > 5)
        return -11;
    if (lampState[n] != LAMP_ON)
        return 0;
    lampState[n] = LAMP_IDLE;
    lampMask &= ~(1L << n);
    if (stat) {
        const unsigned long lit = static_cast<uint32_t>(vroGetTime() - modelTime[n]);
        stat->Event(static_cast<VROSTAT>(STAT_ERASE_RUN_1 + n), static_cast<int>(lit / 100), 0);
    }
    return 0;
}

bool PemoErasor::lampFault(int n) const
{
    if (lampErrors == -1)
        return true;   // the register could not be read: every lamp counts as failed
    // Bit 7 reports the one lamp of the Pemo.
    return n == 0 && (lampErrors & PEMO_ERASER_LAMP_FAULT) != 0;
}

void PemoErasor::readLampFaults()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    unsigned char value = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        errno = 0;
        if (fpga.readb(PEMO_FPGA_ERASER, &value, __func__, __LINE__) == 0) {
            lampErrors = value & PEMO_ERASER_LAMP_FAULT;
            return;
        }
        slog(3, "%s %s", __func__, std::strerror(errno != 0 ? errno : EIO));
    }
    lampErrors = -1;
}

void PemoErasor::writeMask()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    errno = 0;
    if (fpga.writeb(PEMO_FPGA_ERASER, static_cast<unsigned char>(lampMask & 0xFF), __func__, __LINE__) == 0) {
        lastMask = lampMask;
        maskWriteFailed = false;
        return;
    }
    // Tried again at the next step: a lamp must not stay lit (or dark)
    // because one write got lost. Logged once per series of failures.
    if (!maskWriteFailed)
        slog(3, "%s %s", __func__, std::strerror(errno != 0 ? errno : EIO));
    maskWriteFailed = true;
}

int PemoErasor::execute()
{
    lampOn = lampState[0] == LAMP_ON ? 1 : 0;
    if (lampMask != 0 && vroIsTimeOver(lastFaultRead, kFaultReadInterval)) {
        lastFaultRead = vroGetTime();
        readLampFaults();
    }
    if (lampMask != lastMask || maskWriteFailed)
        writeMask();
    if (getOpmode() == 1)
        return 0;
    for (int n = 0; n < 6; ++n) {
        const unsigned char bit = static_cast<unsigned char>(1u << n);
        if (lampState[n] == 0) {
            lampState[n] = LAMP_IDLE;
            entityWord[1] = static_cast<unsigned char>(entityWord[1] & ~bit);
        } else if (lampState[n] == LAMP_ON && lampFault(n)) {
            lampMask &= ~(1L << n);
            lampState[n] = LAMP_FAILED;
            entityWord[1] = static_cast<unsigned char>(entityWord[1] | bit);
            setError(-1104, 0);
            if (stat)
                stat->Event(STAT_ERROR_ERASOR, 1, -11);
        }
    }
    return 0;
}
