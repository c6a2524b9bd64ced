/*
 * Polls the light barriers over I2C into the low byte of the input word, and picks the laser
 * driver. execute() refreshes that byte before the base step, and the barrier getters and the
 * board report then take their bits from the stored word without touching the bus.
 */
#include "tarselio.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "ini2.h"
#include "vroglobals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Ticks between two reads of the input byte.
const uint32_t kInputReadInterval = 10;

} // namespace

TarselIo::TarselIo()
{
    laser.reset(new LaserTarselView());
    TarselIo::initProps();
}

TarselIo::~TarselIo()
{
    setFanSpeed(0);
    setLaser(0);
}

void TarselIo::initProps()
{
    VROIo::initProps();
    addProperty("input", &input);
    addProperty("FoilDet1", &foilDet[0]);
    addProperty("FoilDet2", &foilDet[1]);
    addProperty("FoilDet3", &foilDet[2]);
    addProperty("FoilDet4", &foilDet[3]);
    addProperty("FoilSize12", &foilSize12);
    addProperty("FoilSize34", &foilSize34);
}

void TarselIo::readInputs()
{
    i2cDev fpga(I2C_ADDR_MAIN_FPGA);
    unsigned char byte = 0;
    // Cleared so that an older error is not logged as the cause; if the failed read leaves it at
    // 0, EIO is reported.
    errno = 0;
    if (fpga.readb(TARSEL_FPGA_LIGHT_BARRIERS, &byte, __func__, __LINE__) != 0) {
        // No byte arrived: the barriers keep what they last showed.
        if (!inputReadFailed)
            slog(3, "%s", std::strerror(errno != 0 ? errno : EIO));
        inputReadFailed = true;
        return;
    }
    inputReadFailed = false;
    input = (input & ~0xFFL) | byte;
}

int TarselIo::execute()
{
    const unsigned long now = vroGetTime();
    // The 32-bit difference survives a wrap of the tick count: last read 0xFFFFFFFA and now 4 give
    // 10, so a read is due.
    if (!inputsRead || static_cast<uint32_t>(now - lastInputRead) >= kInputReadInterval) {
        // Stamped before the read, so a failed read also waits the full interval instead of being
        // retried at every step.
        lastInputRead = now;
        inputsRead = true;
        readInputs();
    }
    return VROIo::execute();
}

int TarselIo::getLS_Slot_State(int index)
{
    if (index < 0 || index > 3)
        return -11;
    return inputBit(index);
}

int TarselIo::getLS_Size_State(int index)
{
    if (index < 0 || index > 2)
        return -11;
    return inputBit(4 + index);
}

int TarselIo::configureHalvikSpi()
{
    return 0;
}

int TarselIo::configureHW()
{
    ini2 settings;
    settings.load("/opt/device.ini");
    // No case matches -1, so a file of nine characters or fewer ends in the default branch with
    // the constructor's laser still in place.
    long selection = -1;
    const char *text = settings.getBuffer();
    // An empty or missing file leaves the default.
    if (text && std::strlen(text) > 9)
        settings.get("Laser", "HWSelection", &selection, -1L);
    switch (selection) {
    case 0:
        slog(6, "%s Use standard laser control", "configureHW");
        return 0;
    case 1: {
        laser.reset(new LaserZt58Focus());
        i2cDev cpu(I2C_ADDR_CPU_FPGA);
        const int r = cpu.writeb(TARSEL_CPU_LASER_SELECT, 1, __func__, __LINE__);
        slog(6, "%s Use extended laser control", "configureHW");
        return r;
    }
    default:
        slog(3, "%s Error while configure laser control with type %d", "configureHW", static_cast<int>(selection));
        return 0;
    }
}

int TarselIo::readTemperature()
{
    return readFm75(I2C_ADDR_FM75_MAIN, "FM75-main", &systemTemp);
}

void TarselIo::reportBoardValues(ini2 *document, const char *section)
{
    // The position in this table is the bit number in the input word, so reordering it would
    // mislabel the barriers.
    static const char *const keys[6] = {"LS_Slot1 ", "LS_Slot2 ", "LS_Slot3 ", "LS_Slot4 ", "LS_Size1 ", "LS_Size2 "};
    char text[32];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(text, sizeof text, " %i", inputBit(i));
        document->set(section, keys[i], text);
    }
}
