/*
 * Measures supply voltages and temperatures over I2C and operates the laser, the rotating mirror,
 * the photomultiplier high voltage and the system clock. execute() runs a state machine: state 0
 * configures the hardware and requires both a laser and a mirror driver, state 1 then measures
 * every 100 ms. A raw voltage goes into an accumulator, becomes a mean after eight passes and is
 * copied into the published properties, while the check and report methods work on these stored
 * values. Set-points are kept in the same property records, so a power, speed or voltage is stored
 * first and a later start call sends it to the hardware.
 */
#include "vroio.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "ini2.h"
#include "systemclock.h"
#include "vroglobals.h"
#include "zqcompat.h"
#include "zqtools.h"

#include <sys/time.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Input volts per real volt for each monitor channel. addVoltageSample() divides by this value, so
// a channel whose entry is zero must not be passed to it; readVoltage() feeds channels 0 to 3
// only.
const float kBaseDivider[5] = {0.002f, 0.5f, 0.33333f, 0.075f, 0.0f};
// A nominal of 0 means that the channel has no fixed target: checkVoltageTolerance() and report()
// skip it. Channel 0 is the high voltage, whose target is the set-point.
const float kBaseNominal[5] = {0.0f, 3.3f, 5.0f, 24.0f, 0.0f};
// Allowed deviation in volts above the nominal; the table below it holds the deviation downwards.
// Channel 3 is asymmetric: 24 V may lie between 21.6 V and 31.2 V.
const float kBaseToleranceHigh[5] = {50.0f, 0.165f, 0.25f, 7.2f, 0.6f};
const float kBaseToleranceLow[5] = {50.0f, 0.165f, 0.25f, 2.4f, 0.6f};

// One step of the 8-bit set-point in volts, so 255 steps reach about 1245 V.
const double kVoltsPerSetpointStep = 4.883;

// The FM75 sends its register most significant byte first; the SMBus word
// arrives the other way round.
float fm75Celsius(unsigned short word)
{
    // Swaps the bytes before the sign is applied, so that temperatures below zero survive. Word
    // 0x8019 becomes 0x1980 = 6528, and 6528 / 256 is 25.5 deg.C; a swapped value of 0xFF00 gives
    // -1.0.
    int16_t value = static_cast<int16_t>(static_cast<uint16_t>((word << 8) | (word >> 8)));
    return static_cast<float>(value) / 256.0f;
}

// INT_MAX in a property marks a set-point that nobody has supplied yet; it must not be used as a
// number.
bool given(long value)
{
    return value != INT_MAX;
}

} // namespace

VROIo::VROIo()
{
    laser.reset(new LaserFpga());
    penta.reset(new PentaPrisma());
    setUp();
}

// Ignores its arguments and creates neither laser nor mirror driver. Unless a derived class
// supplies both before state 0 reaches its DO action, execute() ends in STATE_USELESS.
VROIo::VROIo(int, int, float)
{
    setUp();
}

// Shared by both constructors. The base tables are copied into members and all later calculations
// use these copies, so changing an entry affects this object alone.
void VROIo::setUp()
{
    setEntity(ENTITY_HWIO);
    // A constructor does not reach overrides in derived classes, so a derived class has to
    // register its own properties itself.
    VROIo::initProps();
    for (int i = 0; i < 5; ++i) {
        divider[i] = kBaseDivider[i];
        nominal[i] = kBaseNominal[i];
        toleranceHigh[i] = kBaseToleranceHigh[i];
        toleranceLow[i] = kBaseToleranceLow[i];
    }
    adcReference = 2.511f;
    // Stays false until the first eight samples are averaged; before that, voltage[] holds no
    // measurement.
    voltagesValid = false;
    sampleCount = 0;
    enableExtendedStateMachine();
    stateInit(0);
}

VROIo::~VROIo() = default;

void VROIo::initProps()
{
    VROBase::initProps();
    addProperty("SystemTemp", &systemTempInfo);
    addProperty("LaserTemp", &laserTempInfo);
    addProperty("EraserTemp", &eraserTempInfo);
    addProperty("VoltagePmt", &voltageInfo[0]);
    // Attaches the range check of setPmtSetpoint() to this property, so that a value set through
    // the setter obeys the same limits as a direct call.
    voltageInfo[0].setter = static_cast<PropSetter>(&VROIo::setPmtSetpoint);
    addProperty("Voltage1", &voltageInfo[1]);
    addProperty("Voltage2", &voltageInfo[2]);
    addProperty("Voltage3", &voltageInfo[3]);
    addProperty("PentaPrismaRpm", &pentaRpmInfo);
    addProperty("PentaPrismaLocked", &pentaLocked);
    addProperty("LaserLevel", &laserLevelInfo);
}

void VROIo::waitMs(unsigned milliseconds)
{
    Sleep(milliseconds);
}

// One step of the state machine. State 0 configures on entry and tests the drivers in a later DO
// action; state 1 reads on entry and then on each timeout, restarting the timeout every time. As
// each timeout adds one voltage sample, a new mean appears about every 800 ms.
int VROIo::execute()
{
    const StateAction action = getStateAction();
    switch (getState()) {
    case 0:
        if (action == ENTRY) {
            configureHalvikSpi();
            configureHW();
            configureVoltageLimits();
        } else if (action == DO) {
            if (laser && penta) {
                stateTransition(1);
            } else {
                slog(3, "%s Driver for Laser or PentaPrisma is not given, not operatable!",
                     "virtual void VROIo::execute()");
                // No case handles this state, so execute() does nothing more in it: no measurement
                // takes place and the properties keep their values.
                stateTransition(STATE_USELESS);
            }
        }
        break;
    case 1:
        if (action == ENTRY) {
            // The system's start-up checks the temperatures at once: they are
            // read here first, not only a second later.
            readTemperatures();
            updateProperties();
            startStateTimeout(100);
        } else if (action == STATE_TIMEOUT) {
            int r = readVoltage();
            if (r < 0)
                slog(3, "%s Error while read out system voltage with err %d", __func__, r);
            readTemperatures();
            updateProperties();
            // In service mode the mirror's speed is followed; after it (a
            // service stop leaves service mode) until the mirror stands, so
            // that the readings do not keep the last speed of the service.
            if (getOpmode() == 1 || pentaLocked != 0 || pentaRpmInfo.is != 0) {
                // Once the mirror stands, getActualPentaRPM() stores 0 and isPentaRPMReached()
                // gives 0, which ends this polling outside service mode.
                pentaLocked = isPentaRPMReached();
                getActualPentaRPM();
            }
            startStateTimeout(100);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Measurements ------------------------------------------------------------------

void VROIo::readTemperatures()
{
    const int r = readTemperature();
    if (r < 0)
        slog(3, "%s Error while read out system temperature with err %d", "execute", r);
}

// Rounds to the nearest step by adding 0.5 before the cast cuts off the fraction: 600 V / 4.883 is
// 122.9, plus 0.5 is 123.4, so 123 is written. Zero and negative volts give step 0. This sets the
// level only; setPmtVoltage() switches the high voltage on.
int VROIo::setHVSetpoint(float volts)
{
    // The converter takes 0..255 steps; a set-point beyond its range is held
    // at the end of the range, never wrapped.
    double steps = volts > 0 ? volts / kVoltsPerSetpointStep + 0.5 : 0.0;
    if (steps > 255.0)
        steps = 255.0;
    i2cDev converter(I2C_ADDR_ANALOG_IO);
    if (converter.writeb(ANALOG_IO_SETPOINT, static_cast<unsigned char>(static_cast<unsigned>(steps)), __func__,
                         __LINE__) != 0)
        return -11;
    return 0;
}

// Takes one sample of each monitored channel. The results are not visible at once: voltage[]
// changes only when countVoltageSample() completes a block of eight passes.
int VROIo::readVoltage()
{
    i2cDev converter(I2C_ADDR_ANALOG_IO);
    int result = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char raw = 0;
        int r = converter.readb(static_cast<unsigned>(ANALOG_IO_MONITOR0 + i), &raw, __func__, __LINE__);
        if (r < 0) {
            slog(3, "%s Error: %s", __func__, std::strerror(errno));
            if (i == 3)
                result = r;
            continue;
        }
        addVoltageSample(i, raw);
    }
    countVoltageSample();
    return result;
}

// Converts a raw reading into real volts and adds it to the running sum. Raw 168 on channel 1
// gives 168 * 2.511 / 256 = 1.648 V at the input, and divided by 0.5 about 3.30 V.
void VROIo::addVoltageSample(int channel, unsigned raw)
{
    accumulator[channel] += static_cast<float>(raw) * adcReference / 256.0f / divider[channel];
}

// Averages in separate blocks of eight, not as a sliding mean. Until a block is full, readers see
// the mean of the previous one; the sums are cleared for the next block.
void VROIo::countVoltageSample()
{
    if (++sampleCount < 8)
        return;
    for (int i = 0; i < 5; ++i) {
        voltage[i] = accumulator[i] / 8.0f;
        accumulator[i] = 0;
    }
    sampleCount = 0;
    voltagesValid = true;
}

// On a read error the target is left untouched, so the caller keeps the last good temperature.
int VROIo::readFm75(int address, const char *label, float *celsius)
{
    unsigned short word = 0;
    i2cDev sensor(address);
    int r = sensor.readw(0, &word, "readTemperature", __LINE__);
    if (r < 0) {
        slog(3, "%s Error: %s: %i", "readTemperature", label, r);
        return r;
    }
    *celsius = fm75Celsius(word);
    return 0;
}

// If the mainboard sensor fails, the laser sensor is not read in this pass and its old value
// stays.
int VROIo::readTemperature()
{
    int r = readFm75(I2C_ADDR_FM75_MAIN, "FM75-main", &systemTemp);
    if (r < 0)
        return r;
    return readFm75(I2C_ADDR_FM75_LASER, "FM75-laser", &laserTemp);
}

// Publishes the measurements as whole numbers: temperatures in degrees, the high voltage in volts,
// channels 1 to 3 in millivolts. The casts cut off the fraction, so 60.9 deg.C is published as 60
// and does not exceed a limit of 60.
void VROIo::updateProperties()
{
    systemTempInfo.is = static_cast<long>(systemTemp);
    laserTempInfo.is = static_cast<long>(laserTemp);
    eraserTempInfo.is = static_cast<long>(eraserTemp);
    voltageInfo[0].is = static_cast<long>(voltage[0]);
    for (int i = 1; i <= 3; ++i)
        voltageInfo[i].is = static_cast<long>(voltage[i] * 1000.0);
}

int VROIo::configureHalvikSpi()
{
    // With an update time of 0 the divider works out as 0, and 16 bits give 2 bytes.
    return configureHalvikSpi(16, 10000000, 0.0f, 0);
}

// Derives the divider from clock, word length and update time, and writes it before the byte
// count; if the first write fails, the second is not attempted. Address 0 selects the FPGA's
// standard address.
int VROIo::configureHalvikSpi(int bits, int speedHz, float updateTime, int address)
{
    if (address == 0)
        address = I2C_ADDR_CPU_FPGA;
    slog(7, "%s: bits=%d speed=%dHz updatetime=%f on i2c-device %02X", __func__, bits, speedHz,
         static_cast<double>(updateTime), address);
    // Rounds down to whole bytes: 16 bits give 2, 12 bits give 1.
    const unsigned bytes = static_cast<unsigned>(static_cast<float>(bits) / 8.0f);
    float scaled = static_cast<float>(speedHz) / static_cast<float>(bits + 1) * updateTime;
    // Held within 0 to 255 because the register takes one byte. With 10 MHz, 16 bits and an update
    // time of 0.00001 the scaled value is 5.88, so 5 is written. This local hides the member array
    // of the same name.
    unsigned divider = scaled > 255.0f ? 255u : static_cast<unsigned>(scaled < 0 ? 0 : scaled);
    i2cDev fpga(address);
    if (fpga.writeb(FPGA_SPI_DIVIDER, static_cast<unsigned char>(divider), __func__, __LINE__) < 0 ||
        fpga.writeb(FPGA_SPI_BYTES, static_cast<unsigned char>(bytes), __func__, __LINE__) < 0) {
        slog(3, "%s: Failed to configure SPI bus. System is unusable.", __func__);
        return -11;
    }
    slog(7, "%s: SPI configured: divider = %i, bytes = %i", __func__, static_cast<int>(divider),
         static_cast<int>(bytes));
    return 0;
}

int VROIo::configureHW()
{
    return 0;
}

// Fills the limits of the fixed supplies in millivolts; the warning band is half as wide as the
// error band. For 24 V the limits are 21600 and 31200, the warnings about 22800 and 27600. Channel
// 0 is left out because setPmtVoltage() sets its limits, in volts, with each new voltage.
void VROIo::configureVoltageLimits()
{
    for (int i = 1; i <= 4; ++i) {
        PropInfo &p = voltageInfo[i];
        const float n = nominal[i];
        p.set = static_cast<long>(n * 1000.0);
        p.limitlo = static_cast<long>(static_cast<float>(n - toleranceLow[i]) * 1000.0);
        p.limithi = static_cast<long>(static_cast<float>(n + toleranceHigh[i]) * 1000.0);
        p.warnlo = static_cast<long>(static_cast<float>(n - toleranceLow[i] / 2) * 1000.0);
        p.warnhi = static_cast<long>(static_cast<float>(n + toleranceHigh[i] / 2) * 1000.0);
    }
}

// Laser ---------------------------------------------------------------------------

int VROIo::getLaserPower()
{
    return static_cast<int>(laserLevelInfo.set);
}

// Steps count from 1 while the laser driver counts from 0: step 1 is sent as 0, step 8 as 7. The
// step is stored before the driver is tested, so setLaser() can use it later. Power 0 writes the
// gate and sends mode 0. The level's actual value is not changed here, so isLaserOn() follows
// setLaser() alone.
int VROIo::setLaserPower(int power)
{
    slog(7, "%s %d", __func__, power);
    laserLevelInfo.set = power;
    if (!laser)
        return -11;
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    int r;
    if (power != 0) {
        r = cpu.writeb(FPGA_LASER_GATE, 0, __func__, __LINE__);
        if (r == 0)
            r = laser->setPower(static_cast<unsigned char>((power - 1) & 7));
        if (r == 0)
            laser->setMode(3, static_cast<unsigned char>(laserControlMode));
        return r;
    }
    r = cpu.writeb(FPGA_LASER_GATE, 8, __func__, __LINE__);
    if (r == 0)
        r = laser->setMode(0, static_cast<unsigned char>(laserControlMode));
    return r;
}

// Returns -11 for a missing driver, an unreadable status and a set top bit in the status alike;
// only the log tells the read error apart.
int VROIo::getLaserError()
{
    if (!laser)
        return -11;
    unsigned char status = 0;
    int r = laser->status(&status);
    if (r < 0) {
        slog(3, "%s error=%d", __func__, r);
        return -11;
    }
    return (status & 0x80) ? -11 : 0;
}

// Switches with the power step stored earlier. If that step is zero or was not given, even a call
// with on = 1 takes the off branch.
int VROIo::setLaser(int on)
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    const long set = laserLevelInfo.set;
    // A power step that was never given does not switch the laser on.
    if (on && given(set) && set > 0) {
        cpu.writeb(FPGA_LASER_GATE, 0, __func__, __LINE__);
        // Records what was commanded, not a measured level; isLaserOn() relies on it.
        laserLevelInfo.is = set;
        if (laser) {
            laser->setPower(static_cast<unsigned char>((set - 1) & 7));
            laser->setMode(1, static_cast<unsigned char>(laserControlMode));
        }
    } else {
        cpu.writeb(FPGA_LASER_GATE, 8, __func__, __LINE__);
        if (laser)
            laser->setMode(0, static_cast<unsigned char>(laserControlMode));
        laserLevelInfo.is = 0;
    }
    return 0;
}

int VROIo::isLaserOn()
{
    return laserLevelInfo.is > 0 ? 1 : 0;
}

int VROIo::getLaserTimeConstant()
{
    return laserTimeConstant;
}

// Stores the code as given, even when the driver receives the default: for code 7,
// getLaserTimeConstant() returns 7 while 2 is sent.
int VROIo::setLaserTimeConstant(int code)
{
    slog(7, "%s %d", __func__, code);
    laserTimeConstant = code;
    int sent = code;
    if (code < 0 || code > 3) {
        slog(4, "%s Time constant %d out of range. Set to default (500us).", __func__, code);
        sent = 2;
    }
    return laser ? laser->setTimeConstant(static_cast<unsigned char>(sent)) : -11;
}

int VROIo::getLaserControlMode()
{
    return laserControlMode;
}

// Only stores the mode. It reaches the laser with the next setLaser() or setLaserPower() call.
int VROIo::setLaserControlMode(int mode)
{
    slog(7, "%s %d", __func__, mode);
    laserControlMode = mode;
    return 0;
}

int VROIo::setLaserFocus(int focus)
{
    return laser ? laser->setFocus(static_cast<unsigned char>(focus & 0xFF)) : -11;
}

float VROIo::getLaserTemp()
{
    return laserTemp;
}
float VROIo::getSystemTemp()
{
    return systemTemp;
}
float VROIo::getEraserTemp()
{
    return eraserTemp;
}

// Returns the last eight-sample mean in volts. A channel number outside 0 to 4 yields channel 0,
// the high voltage.
float VROIo::getVoltage(int channel)
{
    if (channel < 0 || channel > 4)
        channel = 0;
    return voltage[channel];
}

// A set-point that was not given counts as 0, so startPmt() then switches the high voltage off
// instead of on.
float VROIo::getPmtSetVoltage()
{
    return given(voltageInfo[0].set) ? static_cast<float>(voltageInfo[0].set) : 0.0f;
}

float VROIo::getPmtVoltage()
{
    return getVoltage(0);
}

namespace {
// The protocol's range error (DCERR_PROPERTY_RANGE).
constexpr int kVoltageRefused = -2344;
} // namespace

void VROIo::setPmtLimits(int minimum, int maximum)
{
    pmtMinimum = minimum;
    pmtMaximum = maximum;
}

// Zero means off and is allowed whatever the limits are. Otherwise both limits are inclusive; the
// extra test for volts above 0 keeps negative values out even if the minimum is negative. A NaN
// fails every comparison and is refused.
bool VROIo::isPmtVoltageAllowed(double volts) const
{
    return volts == 0.0 || (volts >= pmtMinimum && volts <= pmtMaximum && volts > 0.0);
}

// Stores the voltage for the next startPmt() without touching the hardware. Zero is refused here,
// although setPmtVoltage() accepts it as off, and a refused value leaves the old set-point in
// place.
int VROIo::setPmtSetpoint(int volts)
{
    if (volts == 0 || !isPmtVoltageAllowed(volts)) {
        slogOnDevice(3, "%s %d V refused: outside %d to %d V", __func__, volts, pmtMinimum, pmtMaximum);
        return kVoltageRefused;
    }
    voltageInfo[0].set = volts;
    return 0;
}

// Switches the high voltage to the given value, or off with 0, and blocks until the measured mean
// follows. Returns the range error without any change if the value is not allowed, and -11 if a
// write fails or the voltage does not arrive in time.
int VROIo::setPmtVoltage(float volts)
{
    slog(7, "%s %f", __func__, static_cast<double>(volts));
    if (!isPmtVoltageAllowed(volts)) {
        slogOnDevice(3, "%s %.1f V refused: outside %d to %d V", __func__, static_cast<double>(volts), pmtMinimum,
                     pmtMaximum);
        return kVoltageRefused;
    }
    PropInfo &p = voltageInfo[0];
    // Switching off keeps the stored set-point, so that startPmt() after stopPmt() returns to the
    // same voltage.
    if (volts > 0)
        p.set = static_cast<long>(volts);
    // The limits move with the voltage: 600 V gives 550 to 650 as limits and 575 to 625 as
    // warnings.
    p.limitlo = static_cast<long>(volts - toleranceLow[0]);
    p.limithi = static_cast<long>(volts + toleranceHigh[0]);
    p.warnlo = static_cast<long>(volts - toleranceLow[0] / 2);
    p.warnhi = static_cast<long>(volts + toleranceHigh[0] / 2);

    {
        i2cDev cpu(I2C_ADDR_CPU_FPGA);
        if (volts > 0) {
            // The set-point is written before the enable bit, so that the high voltage does not
            // come up at an older level.
            if (setHVSetpoint(volts) != 0 || cpu.writeb(FPGA_HV_ENABLE, 1, __func__, __LINE__) != 0)
                return -11;
        } else if (cpu.writeb(FPGA_HV_ENABLE, 0, __func__, __LINE__) != 0) {
            return -11;
        }
    }
    // Ends after at most eight passes even if the bus fails, because readVoltage() counts a pass
    // whether or not its reads succeed.
    while (!voltagesValid)
        readVoltage();
    // Waits 10 ms between passes, about one second in all. The mean changes only on every eighth
    // pass, so a new value is compared roughly every 80 ms. A deviation of up to 100 V is
    // accepted: for 600 V, any mean from 500 to 700.
    for (int pass = 0; pass < 100; ++pass) {
        readVoltage();
        const float measured = getPmtVoltage();
        slog(8, "%s set=%f is=%f", __func__, static_cast<double>(volts), static_cast<double>(measured));
        if (std::fabs(volts - measured) <= 100.0f)
            return 0;
        waitMs(10);
    }
    return -11;
}

int VROIo::startPmt()
{
    return setPmtVoltage(getPmtSetVoltage());
}

int VROIo::stopPmt()
{
    return setPmtVoltage(0);
}

// Accepts any speed and reports success without storing it, so getFanSpeed() is not affected.
int VROIo::setFanSpeed(int)
{
    return 0;
}

int VROIo::getFanSpeed()
{
    return fanSpeed;
}

// Checks the supplies with a fixed nominal against inclusive limits, for 3.3 V from 3.135 to
// 3.465. Each supply out of range is logged, but they share one return code. Before the first mean
// is ready it returns 0, since unmeasured voltages would look like failures.
int VROIo::checkVoltageTolerance()
{
    if (!voltagesValid)
        return 0;
    int result = 0;
    for (int i = 0; i < 5; ++i) {
        if (nominal[i] == 0.0f)
            continue;
        if (voltage[i] < nominal[i] - toleranceLow[i] || voltage[i] > nominal[i] + toleranceHigh[i]) {
            slog(5, "%s Voltage %.2f with a value of %.2f out of range", __func__, static_cast<double>(nominal[i]),
                 static_cast<double>(voltage[i]));
            result = -10009;
        }
    }
    return result;
}

// Compares the published whole degrees with the upper limits only, for sensors that addSensor()
// has enabled. A value equal to a limit is still accepted.
int VROIo::checkTemperatures()
{
    int result = 0;
    // An error is never hidden by a later warning.
    auto note = [&result](int finding) {
        // A later error replaces an earlier one; a warning is stored only while no error has been
        // found.
        if (isErrorCode(finding) || !isErrorCode(result))
            result = finding;
    };
    const char *name = getEntityName();
    const PropInfo &e = eraserTempInfo;
    if (e.check > 0) {
        if (e.is > e.limithi) {
            slog(3, "%s Eraser overtemperature %i deg.C (max. %i deg.C)", name, static_cast<int>(e.is),
                 static_cast<int>(e.limithi));
            note(-1150);
        } else if (e.is > e.warnhi) {
            slog(4, "%s High eraser-temperature %i deg.C (warn. %i deg.C)", name, static_cast<int>(e.is),
                 static_cast<int>(e.warnhi));
            note(-10008);
        }
    }
    const PropInfo &m = systemTempInfo;
    if (m.check > 0) {
        if (m.is > m.limithi) {
            slog(3, "%s Mainboard overtemperature %i deg.C (max. %i deg.C)", name, static_cast<int>(m.is),
                 static_cast<int>(m.limithi));
            // The laser's overtemperature returns the same code; only the log text tells the two
            // apart.
            note(-1010);
        } else if (m.warnhi != 0 && m.is > m.warnhi) {
            slog(4, "%s High mainboard temperature %i deg.C (warn. %i deg.C)", name, static_cast<int>(m.is),
                 static_cast<int>(m.warnhi));
            note(-10008);
        }
    }
    const PropInfo &l = laserTempInfo;
    if (l.check > 0) {
        // For the laser a limit of 0 means no limit, whereas for the mainboard and the eraser an
        // error limit of 0 is compared like any other.
        if (l.limithi != 0 && l.is > l.limithi) {
            slog(3, "%s Laser overtemperature %i deg.C (max. %i deg.C)", name, static_cast<int>(l.is),
                 static_cast<int>(l.limithi));
            note(-1010);
        } else if (l.warnhi != 0 && l.is > l.warnhi) {
            slog(4, "%s High laser temperature %i deg.C (warn. %i deg.C)", name, static_cast<int>(l.is),
                 static_cast<int>(l.warnhi));
            note(-10008);
        }
    }
    return result;
}

// Sets the limits and enables the check for one sensor; a second call replaces the limits. An
// unknown type is logged and changes nothing.
void VROIo::addSensor(VRO_HW_SENSORS type, int warnlo, int warnhi, int errlo, int errhi)
{
    slog(7, "%s Sensor type %d (warnlo=%d, warnhi=%d, errlo=%d, errhi=%d)", __func__, static_cast<int>(type), warnlo,
         warnhi, errlo, errhi);
    PropInfo *p = nullptr;
    switch (type) {
    case VRO_HW_SENSOR_MAINBOARD:
        p = &systemTempInfo;
        break;
    case VRO_HW_SENSOR_LASER:
        p = &laserTempInfo;
        break;
    case VRO_HW_SENSOR_ERASER:
        p = &eraserTempInfo;
        break;
    default:
        slog(4, "%s Sensor type %d is not known", __func__, static_cast<int>(type));
        return;
    }
    p->check = 1;
    p->warnlo = warnlo;
    p->warnhi = warnhi;
    p->limitlo = errlo;
    p->limithi = errhi;
}

// ADC ---------------------------------------------------------------------------------

int VROIo::setADCOffset(int offset)
{
    // Limiting to +/-32000 keeps the value within 16 bits, so the cast below cannot change it.
    // Negative offsets are sent in two's complement: -1 as 0xFFFF.
    if (offset < -32000)
        offset = -32000;
    if (offset > 32000)
        offset = 32000;
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    int r = cpu.writew(FPGA_ADC_OFFSET, static_cast<unsigned short>(static_cast<int16_t>(offset)), __func__, __LINE__);
    if (r < 0) {
        slog(3, "%s error=%d", __func__, r);
        return -11;
    }
    return 0;
}

int VROIo::getADCMeanValue()
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    unsigned short word = 0;
    int r = cpu.readw(FPGA_ADC_MEAN, &word, __func__, __LINE__);
    if (r < 0) {
        slog(3, "%s error=%d", __func__, r);
        return -11;
    }
    // The same word reads differently by mode: 0xFFF0 is -16 when signed and 65520 when unsigned.
    return adcIsSigned ? static_cast<int>(static_cast<int16_t>(word)) : static_cast<int>(word);
}

void VROIo::setADCisSigned(int isSigned)
{
    adcIsSigned = isSigned;
}

// Polygon -------------------------------------------------------------------------------

int VROIo::setPentaRPM(int rpm)
{
    pentaRpmInfo.set = rpm;
    pentaRpmInfo.warnlo = rpm - 100;
    pentaRpmInfo.warnhi = rpm + 100;
    pentaRpmInfo.limitlo = rpm - 1000;
    pentaRpmInfo.limithi = rpm + 1000;
    return 0;
}

int VROIo::getPentaRPM()
{
    return static_cast<int>(pentaRpmInfo.set);
}

int VROIo::isPentaRPMReached()
{
    return penta ? penta->isRpmReached() : 0;
}

int VROIo::startPenta(int on)
{
    if (!penta)
        return -11;
    const long set = pentaRpmInfo.set;
    // Without a usable stored speed the mirror runs at 4000 rpm.
    const unsigned target = given(set) && set > 0 ? static_cast<unsigned>(set) : 4000u;
    return penta->setRpm(on, target);
}

int VROIo::stopPenta()
{
    return startPenta(0);
}

// Assembles a 24-bit count, lowest byte first: 0xF0, 0x49, 0x02 give 150000. The top bit of the
// fourth byte marks the count as invalid, which also covers a failed read of that byte.
int VROIo::getSOLcount()
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    unsigned char b[4];
    for (unsigned i = 0; i < 4; ++i)
        cpu.readb(FPGA_SOL_COUNT + i, &b[i], __func__, __LINE__); // a failed byte reads as 0xFF
    if (b[3] & 0x80)
        return -11;
    return b[2] * 65536 + b[1] * 256 + b[0];
}

// Converts the count into a speed: 600000000 / 150000 is 4000 rpm. The stored speed is cleared
// first, so each early return leaves 0.
int VROIo::getActualPentaRPM()
{
    const unsigned count = static_cast<unsigned>(getSOLcount());
    pentaRpmInfo.is = 0;
    // As an unsigned number the -11 from getSOLcount() is huge, so an invalid count is treated
    // like a standing mirror. The threshold corresponds to 37.5 rpm.
    if (count > 16000000u)
        return 0;
    if (count == 0)
        return -11; // no finite speed
    const long speed = static_cast<long>(600000000.0 / count);
    pentaRpmInfo.is = speed;
    // A speed above 10000, from a count below about 60000, returns an error but stays visible in
    // the property.
    if (speed < 0 || speed > 10000)
        return -11;
    return static_cast<int>(speed);
}

// System date -----------------------------------------------------------------------------

int VROIo::setSystemDate(char *text, bool force)
{
    struct tm parsed;
    if (!text || parse_rfc1123_time(text, &parsed) != 0) {
        slog(4, "%s time string could not be parsed (%s)", "setSystemDate", text ? text : "(null)");
        return -2344;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    const time_t wanted = mktime(&parsed);
    if (wanted == static_cast<time_t>(-1)) {
        slog(3, "%s cannot interpret server time with mktime(): %s", "setSystemDate", text);
        return -2344;
    }
    const long delta = std::labs(static_cast<long>(wanted - now.tv_sec));
    slog(7, "%s delta in Minutes: %d", "setSystemDate", static_cast<int>(delta / 60));
    // A difference of up to 30 minutes is tolerated: at 1800 s neither clock is touched and the
    // call succeeds, at 1801 s both are set. With force they are set regardless.
    if (delta <= 1800 && !force)
        return 0;

    struct timeval tv;
    tv.tv_sec = wanted;
    tv.tv_usec = 0;
    // Cleared so that the errno in the log comes from setting the clock and not from an earlier
    // call.
    errno = 0;
    const int r = setSystemClock(&tv);
    slog(5, "%s setting new date/time: %s ret=%d errno=%d", "setSystemDate", text, r, errno);
    int result = r == 0 ? 0 : -11;
    // The real-time clock is set even if the system clock failed; a failure of either one makes
    // the result -11.
    if (rtc) {
        const int rr = rtc->setTime(&parsed);
        if (rr != 0) {
            slog(3, "%s real-time clock not set: %d", "setSystemDate", rr);
            result = -11;
        }
    }
    return result;
}

// Report -------------------------------------------------------------------------------------

void VROIo::setReportReal(ini2 *document, const char *section, const char *key, const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    document->set(section, key, text);
}

// Adds measurements only at verbosity 5 to 9; the base class report follows at every level and
// alone decides the return value. Voltages are the stored means, so reporting triggers no new
// measurement.
int VROIo::report(ini2 *document, int index, int verbosity)
{
    if (!document) {
        slog(3, "%s %d", "report", -2);
        return -2;
    }
    if (verbosity >= 5 && verbosity <= 9) {
        {
            i2cDev cpu(I2C_ADDR_CPU_FPGA);
            unsigned char hi = 0, lo = 0;
            // The version is written only if both bytes could be read; 2 and 15 give 2015.
            if (cpu.readb(FPGA_VERSION_HI, &hi, __func__, __LINE__) == 0 &&
                cpu.readb(FPGA_VERSION_LO, &lo, __func__, __LINE__) == 0)
                document->set("Software", "FPGAVersion", static_cast<long>(hi * 1000 + lo));
        }
        char section[256] = "";
        GetReportSection(section, sizeof section);
        setReportReal(document, section, "PMTVoltageSet", "%4.2f", getPmtSetVoltage());
        for (int i = 0; i < 5; ++i) {
            // Leaves out channels without a fixed nominal, so the high voltage appears here only
            // as its set-point.
            if (nominal[i] == 0.0f)
                continue;
            char key[32];
            std::snprintf(key, sizeof key, "Voltage[%d]", i);
            setReportReal(document, section, key, "%4.2f", voltage[i]);
        }
        setReportReal(document, section, "LaserTemp", "%4.2f", laserTemp);
        setReportReal(document, section, "SystemTemp", "%4.2f", systemTemp);
    }
    int r = VROBase::report(document, index, verbosity);
    if (r != 0)
        slog(3, "%s %d", "report", r);
    return r;
}
