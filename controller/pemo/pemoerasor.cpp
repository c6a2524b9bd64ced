/*
 * Lamp requests only change the mask and the lamp states held in the base class; execute() puts
 * them into effect and has to be called regularly. Each step writes the mask first and then looks
 * at the states, so a change made in the loop reaches the FPGA one step later. Fault reads share
 * lampErrors with lampFault(), where -1 stands for a register that could not be read.
 */
#include "pemoerasor.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <cerrno>
#include <cstring>

PemoErasor::PemoErasor()
{
    PemoErasor::initProps();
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
    // Switching off passes for any number; only switching on is refused, with 0 as for success.
    if (n != 0 && on)
        return 0;
    return VROErasor::enable(n, on);
}

bool PemoErasor::lampFault(int n) const
{
    if (lampErrors == -1)
        return true; // the register could not be read: every lamp counts as failed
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

int PemoErasor::execute()
{
    lampOn = lampState[0] == LAMP_ON ? 1 : 0;
    // With an empty mask the bus is left alone and lampErrors keeps its last value.
    if (lampMask != 0 && vroIsTimeOver(lastFaultRead, kFaultReadInterval)) {
        lastFaultRead = vroGetTime();
        readLampFaults();
    }
    writeOutput("writeMask");
    // In opmode 1 the mask is still written, but no lamp is made ready or marked as failed.
    if (getOpmode() == 1)
        return 0;
    for (int n = 0; n < 6; ++n) {
        if (lampState[n] == 0) {
            makeReady(n);
        } else if (lampState[n] == LAMP_ON && lampFault(n)) {
            // The mask was already written in this step, so the lamp goes dark at the next
            // execute().
            lampMask &= ~(1L << n);
            lampState[n] = LAMP_FAILED;
            entityWord[1] = static_cast<unsigned char>(entityWord[1] | 1u << n);
            setError(-1104, 0);
            if (stat)
                stat->Event(STAT_ERROR_ERASOR, 1, -11);
        }
    }
    return 0;
}
