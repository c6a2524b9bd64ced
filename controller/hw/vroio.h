// Inputs and outputs module (entity HWIO): photomultiplier high voltage,
// supply monitor, temperature sensors, laser, polygon mirror, start-of-line
// counter, ADC offset and mean, the FPGA's SPI master, fan and the system
// date with the real-time clock.
//
// A scanner model derives from it, supplies the drivers in its constructor
// and replaces what differs on its board.
#pragma once

#include "laser.h"
#include "pentaprisma.h"
#include "rtc.h"
#include "vrobase.h"
#include "vrolinks.h"

#include <memory>

enum VRO_HW_SENSORS {
    VRO_HW_SENSOR_MAINBOARD = 1,
    VRO_HW_SENSOR_LASER = 2,
    VRO_HW_SENSOR_ERASER = 3,
};

class VROIo : public VROBase, public VROIoLink {
public:
    // Base drivers LaserFpga and PentaPrisma on the CPU FPGA, no clock.
    VROIo();
    // No drivers: the model's constructor supplies them. The arguments are
    // not used.
    VROIo(int bits, int speed, float updateTime);
    ~VROIo() override;

    void initProps() override;
    int execute() override;
    int report(ini2 *document, int index, int verbosity) override;

    // Laser driver in use (null when none is given).
    ILaser *laserDriver() const { return laser.get(); }

    // PMT set-point on the analogue converter; clamped to its range.
    virtual int setHVSetpoint(float volts);
    // One monitor sample of channels 0..3; every eighth call forms the averages.
    virtual int readVoltage();
    virtual int readTemperature();
    virtual void updateProperties();
    // readTemperature() with its failure logged.
    void readTemperatures();
    virtual int configureHalvikSpi();
    virtual int configureHW();
    virtual void configureVoltageLimits();
    virtual int getLaserPower();
    virtual int setLaserPower(int power);
    virtual int getLaserError();
    virtual int setLaser(int on);
    virtual int isLaserOn();
    virtual int getLaserTimeConstant();
    virtual int setLaserTimeConstant(int code);
    virtual int getLaserControlMode();
    virtual int setLaserControlMode(int mode);
    virtual int setLaserFocus(int focus);
    virtual float getLaserTemp();
    virtual float getSystemTemp();
    virtual float getEraserTemp();
    virtual float getVoltage(int channel);
    // 0 while no set value was given.
    virtual float getPmtSetVoltage();
    virtual float getPmtVoltage();
    // 0 switches the high voltage off; any other voltage must lie within
    // the limits (setPmtLimits), else it is refused with -2344 (the
    // protocol's range error, answered to the client as it stands) and
    // logged, and nothing changes.
    virtual int setPmtVoltage(float volts);
    // The photomultiplier's limits ([PMT] VoltageMin, VoltageMax), default
    // 0 and 1250; the module property VoltagePmt takes set values within
    // them as well.
    void setPmtLimits(int minimum, int maximum);
    bool isPmtVoltageAllowed(double volts) const;
    virtual int startPmt();
    virtual int stopPmt();
    virtual int setFanSpeed(int speed);
    virtual int getFanSpeed();
    virtual int checkVoltageTolerance();
    // The most severe finding: an error code before a warning code.
    virtual int checkTemperatures();
    virtual int setADCOffset(int offset);
    virtual int getADCMeanValue();
    virtual void setADCisSigned(int isSigned);
    virtual int setPentaRPM(int rpm);
    virtual int getPentaRPM();
    virtual int isPentaRPMReached();
    virtual int startPenta(int on);
    virtual int stopPenta();
    virtual int getSOLcount();
    virtual int getActualPentaRPM();
    // 0 (also when the date is near enough and not forced), -2344 for a
    // text that cannot be read as a date, -11 when the clock could not be set.
    int setSystemDate(char *text, bool force) override;

    int configureHalvikSpi(int bits, int speedHz, float updateTime, int address);
    void addSensor(VRO_HW_SENSORS type, int warnlo, int warnhi, int errlo, int errhi);

    // Records (for the property server, the system module and tests).
    PropInfo &voltageRecord(int channel) { return voltageInfo[channel < 0 || channel > 4 ? 0 : channel]; }
    PropInfo &systemTempRecord() { return systemTempInfo; }
    PropInfo &laserTempRecord() { return laserTempInfo; }
    PropInfo &eraserTempRecord() { return eraserTempInfo; }
    PropInfo &pentaRpmRecord() { return pentaRpmInfo; }
    PropInfo &laserLevelRecord() { return laserLevelInfo; }
    long getPentaLocked() const { return pentaLocked; }
    bool areVoltagesValid() const { return voltagesValid; }

protected:
    // Pause of the high-voltage wait loop.
    virtual void waitMs(unsigned milliseconds);
    // Register 0 of an FM75 sensor in degrees Celsius; a failed read is
    // logged ("readTemperature Error: <label>: <code>") and leaves *celsius.
    int readFm75(int address, const char *label, float *celsius);
    // A report entry of a real number written with a printf format.
    static void setReportReal(ini2 *document, const char *section, const char *key, const char *format, double value);
    // Adds an 8-bit converter result of a channel to its running sum.
    void addVoltageSample(int channel, unsigned raw);

    // Counts one sample of all channels; the eighth forms the averages
    // (channels 0..4) and makes the voltages valid.
    void countVoltageSample();

    // The set value of VoltagePmt written as a module property.
    int setPmtSetpoint(int volts);

    // Records: channel 0 is VoltagePmt, 1..3 Voltage1..3, 4 the spare.
    PropInfo voltageInfo[5];
    int pmtMinimum = 0;
    int pmtMaximum = 1250;
    PropInfo systemTempInfo;
    PropInfo laserTempInfo;
    PropInfo eraserTempInfo;
    PropInfo pentaRpmInfo;
    PropInfo laserLevelInfo;
    long pentaLocked = 0;

    bool voltagesValid = false;
    float laserTemp = 0;
    float systemTemp = 0;
    float eraserTemp = 0;
    float voltage[5] = {0, 0, 0, 0, 0};
    float accumulator[5] = {0, 0, 0, 0, 0};
    int sampleCount = 0;
    float divider[5];
    float nominal[5];
    float toleranceHigh[5];
    float toleranceLow[5];

    std::unique_ptr<ILaser> laser;
    std::unique_ptr<IPentaPrisma> penta;
    std::unique_ptr<IRtc> rtc;

    float adcReference = 2.511f;
    int adcIsSigned = 0;
    int fanSpeed = 0;
    int laserTimeConstant = 0;
    int laserControlMode = 0;

private:
    void setUp();
};
