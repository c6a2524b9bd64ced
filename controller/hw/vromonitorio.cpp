#include "vromonitorio.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "ini2.h"

#include <cerrno>
#include <cstring>

namespace {

// Per channel: converter command, nominal, divider factor, upper and lower
// tolerance. Channel 4 has no converter input.
struct MonitorChannel {
    unsigned command;
    float nominal;
    float divider;
    float upper;
    float lower;
};

const MonitorChannel kMonitorChannels[5] = {
    {0x10, 0.0f, 0.002599f, 50.0f, 50.0f}, // photomultiplier high voltage
    {0x20, 3.3f, 0.49383f, 0.178f, 0.178f},   {0x40, 5.0f, 0.32787f, 0.263f, 0.263f},
    {0x80, 24.0f, 0.075188f, 7.213f, 2.413f}, {0x00, 0.0f, 0.0f, 0.6f, 0.6f},
};

const char *const kMonitorReportKeys[4] = {"Spannung HV ", "Spannung 3,3V ", "Spannung 5V ", "Spannung 24V "};

const double kVoltsPerHvCode = 4.883;

long fpgaVersion(int address)
{
    // Whatever the reads give (a failed read gives 0xFF) goes into the report.
    i2cDev fpga(address);
    unsigned char hi = 0, lo = 0;
    fpga.readb(FPGA_VERSION_HI, &hi, "report", __LINE__);
    fpga.readb(FPGA_VERSION_LO, &lo, "report", __LINE__);
    return static_cast<long>(hi) * 1000 + lo;
}

} // namespace

VROMonitorIo::VROMonitorIo() : VROIo(16, 10000000, 0.0005f)
{
    penta.reset(new PentaPrismaView());
    rtc.reset(new Isl12057Rtc());
    for (int i = 0; i < 5; ++i) {
        nominal[i] = kMonitorChannels[i].nominal;
        divider[i] = kMonitorChannels[i].divider;
        toleranceHigh[i] = kMonitorChannels[i].upper;
        toleranceLow[i] = kMonitorChannels[i].lower;
    }
    adcReference = 3.3f;
    voltagesValid = false;
}

int VROMonitorIo::readVoltage()
{
    i2cDev converter(I2C_ADDR_MONITOR_ADC);
    int result = 0;
    for (int c = 0; c < 4; ++c) {
        unsigned short word = 0;
        errno = 0;
        const int r = converter.readw(kMonitorChannels[c].command, &word, __func__, __LINE__);
        if (r < 0) {
            slog(3, "%s Error: %s", __func__, std::strerror(errno != 0 ? errno : EIO));
            accumulator[c] += voltage[c]; // the last average stands in for the sample
            if (c == 3)
                result = r;
            continue;
        }
        // The converter's 8-bit result: D7-D4 in the low nibble of the first
        // byte, D3-D0 in the high nibble of the second.
        addVoltageSample(c, ((word & 0x000Fu) << 4) | ((word & 0xF000u) >> 12));
    }
    countVoltageSample();
    return result;
}

int VROMonitorIo::setHVSetpoint(float volts)
{
    double steps = volts > 0 ? volts / kVoltsPerHvCode : 0.0;
    if (steps > 255.0)
        steps = 255.0;
    const unsigned code = static_cast<unsigned>(steps);
    i2cDev converter(I2C_ADDR_HV_DAC);
    if (converter.writeb(code >> 4, static_cast<unsigned char>((code << 4) & 0xF0), __func__, __LINE__) != 0)
        return -11;
    return 0;
}

void VROMonitorIo::reportBoardValues(ini2 *, const char *) {}

int VROMonitorIo::report(ini2 *document, int index, int type)
{
    if (!document) {
        slog(3, "%s %d", "report", -2);
        return -2;
    }
    if (type >= 5 && type <= 9) {
        document->set("Software", "CPU FPGAVersion", fpgaVersion(I2C_ADDR_CPU_FPGA));
        document->set("Software", "Main FPGAVersion", fpgaVersion(I2C_ADDR_MAIN_FPGA));
        char section[256] = "";
        GetReportSection(section, sizeof section);
        // The set-point is whole volts, written as a real number.
        setReportReal(document, section, "PMTVoltageSet ", "%4.2f", getPmtSetVoltage());
        for (int c = 0; c < 4; ++c)
            setReportReal(document, section, kMonitorReportKeys[c], " %4.2f", voltage[c]);
        setReportReal(document, section, "SystemTemp ", " %4.2f", systemTemp);
        reportBoardValues(document, section);
    }
    const int r = VROBase::report(document, index, type);
    if (r != 0)
        slog(3, "%s %d", "report", r);
    return r;
}
