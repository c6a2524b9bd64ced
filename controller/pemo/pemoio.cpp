/*
 * Drives the fan through the CPU FPGA, reads two temperature sensors and passes the Pemo's SPI
 * settings to the base class.
 */
#include "pemoio.h"

#include "i2cdev.h"
#include "i2cdevices.h"

PemoIo::PemoIo()
{
    laser.reset(new LaserPemoView());
}

PemoIo::~PemoIo()
{
    setFanSpeed(0);
    setLaser(0);
}

int PemoIo::setFanSpeed(int level)
{
    // An unchanged level costs no bus access; the destructor therefore writes the fan register
    // only if the fan was on.
    if (level == fanSpeed)
        return 0;
    slog(7, "%s %i", __func__, level);
    if (level != 0 && level != 1) {
        slog(3, "%s called with illegal parameter %i", __func__, level);
        return -2;
    }
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    const int r = cpu.writeb(FPGA_GPIO, level == 1 ? 0x10 : 0x00, __func__, __LINE__);
    if (r != 0) {
        slog(3, "%s failed with err=%i", __func__, r);
        return r;
    }
    fanSpeed = level;
    return 0;
}

int PemoIo::readTemperature()
{
    int r = readFm75(I2C_ADDR_FM75_MAIN, "FM75-main", &systemTemp);
    // A failed main sensor ends the call here, and the eraser's sensor is not read.
    if (r < 0)
        return r;
    return readFm75(I2C_ADDR_FM75_ERASER, "FM75-eraser", &eraserTemp);
}

int PemoIo::configureHalvikSpi()
{
    return VROIo::configureHalvikSpi(16, 10000000, 0.0005f, I2C_ADDR_MAIN_FPGA);
}
