/*
 * Converts a requested speed into the controller's period-based word, writes it to an FPGA and
 * reads back one status bit; the view variant swaps only the device.
 */
#include "pentaprisma.h"

#include "i2cdevices.h"

PentaPrisma::PentaPrisma() : dev(new i2cDev(I2C_ADDR_CPU_FPGA)) {}

PentaPrismaView::PentaPrismaView()
{
    dev.reset(new i2cDev(I2C_ADDR_MAIN_FPGA));
}

unsigned short PentaPrisma::speedWord(unsigned rpm)
{
    if (rpm == 0)
        return 6819;
    // 4000 rpm has the period 1500 and the word 4223 - 1500 = 2723.
    unsigned period = static_cast<unsigned>(6000000.0 / rpm);
    return static_cast<unsigned short>(4223u - period);
}

int PentaPrisma::setRpm(int on, unsigned rpm)
{
    unsigned short word = speedWord(rpm);
    if (!on)
        word = static_cast<unsigned short>(word | POLYGON_SPEED_MOTOR_OFF);
    return dev->writew(FPGA_POLYGON_SPEED, word, __func__, __LINE__) < 0 ? -11 : 0;
}

int PentaPrisma::isRpmReached()
{
    unsigned char status = 0;
    if (dev->readb(FPGA_POLYGON_STATUS, &status, __func__, __LINE__) != 0)
        return 0;
    return (status & 1) ? 1 : 0;
}
