// The console's state snapshot: time, supplies, temperatures and the states
// of the controller's modules, refreshed every 300 ms.
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "console.h"
#include "consoleinput.h"
#include "i2cdev.h"
#include "i2cdevices.h"
#include "netinfo.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroslot.h"
#include "vrosystem.h"

namespace {

// The build number: the fourth number of the firmware version
// ("1.2.1.1951 from ..."); the shipped build's when the version has none.
void buildNumber(char* out, size_t size)
{
    int parts[4];
    // sscanf counts the numbers it converted, and parts[3] is set only when all four were found.
    // "2.0.7" gives 3 and takes the fallback.
    if (sscanf(gFwVersion, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
        snprintf(out, size, "%d", parts[3]);
    else
        snprintf(out, size, "1951");
}

int32_t centi(float value)
{
    // The cast cuts toward zero and does not round: 12.349 becomes 1234.
    return static_cast<int32_t>(value * 100.0f);
}

// One register of the CPU FPGA; false when it cannot be read.
bool readFpga(i2cDev& fpga, unsigned reg, unsigned char* value)
{
    // readb returns 0 on success; as a bool the reads can be chained with &&.
    return fpga.readb(reg, value, "updatesStates", __LINE__) == 0;
}

} // namespace

void init_VRO()
{
    ConsoleState& v = vro_data;
    // The precision limits the copied name to 29 characters, and a null name becomes an empty
    // text.
    snprintf(v.firmwareName, sizeof v.firmwareName, "%.29s", pFirmwareName ? pFirmwareName : "");
    buildNumber(v.softwareRevision, sizeof v.softwareRevision);
    snprintf(v.hardwareRevision, sizeof v.hardwareRevision, "---");
    // Must come before getHardwareAddress: it looks for the linked interface and so sets
    // interface_name, which the hardware query uses and which is empty at start.
    getNetworkAddress(v.ipAddress);
    char mac[18];
    if (getHardwareAddress(mac) == 0)
        snprintf(v.macAddress, sizeof v.macAddress, "%s", mac);
    // The supplies are marked on just once here; updateVoltages writes only their values.
    v.mainSupply.on = 1;
    v.supply12V.on = 1;
    v.supply5V.on = 1;
    v.supply3V.on = 1;
    v.addOn = &vroscan;
}

int exit_VRO(int x)
{
    return x;
}

ConsoleState* updateVroState()
{
    // The add-on's update runs last, so it finds the fresh values of this pass in the snapshot.
    updateTime();
    updateVoltages();
    updateTemperatures();
    updatesStates();
    if (vroscan.update)
        vroscan.update(&vro_data);
    return &vro_data;
}

void updateTime()
{
    struct timeval now;
    consoleTime(&now);
    const time_t seconds = now.tv_sec;
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return;
    ConsoleState& v = vro_data;
    v.second = static_cast<unsigned char>(local.tm_sec);
    v.minute = static_cast<unsigned char>(local.tm_min);
    v.hour = static_cast<unsigned char>(local.tm_hour);
    v.day = static_cast<unsigned char>(local.tm_mday);
    // tm_mon counts from 0, so December is 11 and is stored as 12.
    v.month = static_cast<unsigned char>(local.tm_mon + 1);
    // tm_year counts from 1900: for 2024 it is 124, which gives year 24 and century 20.
    v.yearInCentury = static_cast<unsigned char>(local.tm_year % 100);
    v.century = static_cast<unsigned char>(local.tm_year / 100 + 19);
}

void updateVoltages()
{
    if (!mio)
        return;
    ConsoleState& v = vro_data;
    // The channel numbers do not follow the order of the fields: main is 3, 12 V is 4, 5 V is 2
    // and 3 V is 1.
    v.mainSupply.centivolts = centi(mio->getVoltage(3));
    v.supply12V.centivolts = centi(mio->getVoltage(4));
    v.supply5V.centivolts = centi(mio->getVoltage(2));
    v.supply3V.centivolts = centi(mio->getVoltage(1));
    v.hvCentivolts = centi(mio->getPmtVoltage());
}

void updateTemperatures()
{
    if (!mio)
        return;
    ConsoleState& v = vro_data;
    // Temperatures are kept in whole units with the fraction dropped, unlike the voltages.
    v.eraserTemperature = static_cast<int32_t>(mio->getEraserTemp());
    v.laserTemperature = static_cast<int32_t>(mio->getLaserTemp());
    v.mainboardTemperature = static_cast<int32_t>(mio->getSystemTemp());
}

void updatesStates()
{
    ConsoleState& v = vro_data;
    // The module pointers may be null; the fields read from a missing module then keep their last
    // values.
    if (eraser)
        v.eraserOn = eraser->isOn(0);
    if (mio) {
        v.fanLevel = mio->getFanSpeed();
        v.laserOn = mio->isLaserOn();
        v.laserPower = mio->getLaserPower();
        v.prismaRpm = mio->getPentaRPM();
        v.laserTimeConstant = mio->getLaserTimeConstant();
        v.prismaState = mio->isPentaRPMReached() ? 1 : 2;
        v.adcMean = mio->getADCMeanValue();
    }

    i2cDev fpga(I2C_ADDR_CPU_FPGA);
    unsigned char hv = 0;
    // An unreadable enable register shows as "N/A".
    v.hvOn = readFpga(fpga, FPGA_HV_ENABLE, &hv) ? hv : 2;

    if (sampler) {
        v.fifoLevel = sampler->getBufferLevel();
        int value = -1;
        // Set to -1 first, so a failed query does not leave an old count standing.
        v.bufferBytes = -1;
        if (sampler->getProperty("bufferbytes", &value) == 0)
            v.bufferBytes = value;
        // Loaded with the present throughput because value may still hold the buffer bytes. A
        // failed query here keeps the last throughput.
        value = v.throughput;
        if (sampler->getProperty("transmissiongoodput", &value) == 0)
            v.throughput = value;
    }

    const bool busy = slot && slot->isBusy();
    const bool spinDown = sysctrl && sysctrl->getState() == SYS_SPIN_DOWN;
    const bool stressTest = sysctrl && sysctrl->getOpmode() == 11;
    v.scanning = busy || spinDown || stressTest ? 1 : 0;
    // Overrides what mio reported, and must precede the SOL block below, which reads the counter
    // only while laserOn is set.
    if (v.scanning)
        v.laserOn = 1;

    v.solCount = 0;
    v.solState = 0;
    if (v.laserOn) {
        unsigned char sol[4];
        // A failed read leaves the count 0 and its state "N/A".
        if (readFpga(fpga, FPGA_SOL_COUNT, &sol[0]) && readFpga(fpga, FPGA_SOL_COUNT + 1, &sol[1]) &&
            readFpga(fpga, FPGA_SOL_COUNT + 2, &sol[2]) && readFpga(fpga, FPGA_SOL_COUNT + 3, &sol[3])) {
            // The count has 24 bits, low byte first: 0x10, 0x27, 0x00 give 10000. The top bit of
            // the fourth byte chooses state 2 over 1.
            v.solCount = (sol[2] << 16) + (sol[1] << 8) + sol[0];
            v.solState = (sol[3] & 0x80) ? 2 : 1;
        }
    }
}
