// Simulated scanner board: a bus back-end that answers every device of the
// board (both FPGAs, analogue converters, temperature sensors, EEPROMs,
// real-time clock, converters, LED and I/O expanders) the way the
// controller expects the hardware to.
//
// Physical behaviour: the polygon motor ramps towards the speed of the last
// speed word and reports the speed reached; the start-of-line counter
// follows the motor; the photomultiplier voltage follows its set-point with
// a short delay while the high voltage is switched on; temperatures and
// supply voltages are what the board is told. Devices can be told to fail
// (no answer, busy, short reads), the bus to be missing.
//
// Installed, the board also takes the system-clock hook: a request to set
// the clock is recorded, the machine's clock is never changed.
#pragma once

#include "i2cdev.h"
#include "i2cdevices.h"
#include "simdevices.h"

#include <sys/time.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class SimFault {
    None,
    NoAnswer,  // transfers are not acknowledged (ENXIO)
    Busy,      // selecting the device fails (EBUSY), transfers too
    ShortRead, // plain reads deliver half of what was asked
};

// A plate under the scan line as the pixel stream sees it: the line lies y
// metres from the plate's front edge; the plate's left edge is at leftDeg
// degrees of the mirror turn after the start of line, and it is width
// metres wide along the line (an arc of the scan radius).
struct SimScanLinePlate {
    double y = 0.0;
    double leftDeg = 0.0;
    double width = 0.0;
    // Signal at x metres from the left edge, y metres from the front edge.
    std::function<uint16_t(double x, double y)> value;
};

// The face of a plate that a transport carries past the scan line: width
// metres along the line from its left edge at leftDeg degrees of the mirror
// turn, length metres in the transport direction, and its signal.
struct SimPlateImage {
    double width = 0.03;
    double length = 0.04;
    double leftDeg = 165.0;
    // Signal at (x, y) metres on the plate; null: simDefaultPlateValue.
    std::function<uint16_t(double x, double y)> value;
};

// A gradient well above the usual thresholds.
uint16_t simDefaultPlateValue(double x, double y);

// Adds the plate to out when the scan line lies on it, y metres behind its
// front edge (y < 0: the plate has not reached the line yet).
void addScanLinePlate(std::vector<SimScanLinePlate> &out, const SimPlateImage &plate, double y);

// The way the plates moved past the scan line in the last seconds, so that
// a line the pixel stream makes late (its thread got no turn for a while)
// still sees the plates where they were at the line's time, not where the
// transport has carried them since. Each interval in which the transport
// moved keeps the faces it carried with their y at its start and end; in
// between the motion counts as even.
class SimPlateTrail {
public:
    struct Carried {
        SimPlateImage face;
        double y0 = 0.0; // at the interval's start
        double y1 = 0.0; // at its end
    };
    // The transport moved the plates from fromMs to toMs.
    void record(uint64_t fromMs, uint64_t toMs, std::vector<Carried> carried);
    // The plates under the scan line at atMs: false when atMs is not before
    // the end of the last interval (the plates stand where they are now).
    bool at(uint64_t atMs, std::vector<SimScanLinePlate> &out) const;

private:
    struct Interval {
        uint64_t from;
        uint64_t to;
        std::vector<Carried> carried;
    };
    // Intervals are kept for this long after their end, and at most so many.
    static constexpr uint64_t kKeepMs = 5000;
    static constexpr size_t kMostIntervals = 4096;
    std::deque<Interval> intervals;
};

struct SimTransfer {
    enum Kind { Select, SmbusRead, SmbusWrite, Read, Write };
    Kind kind;
    int address;
    int command;               // SMBus command, -1 for plain transfers
    std::vector<uint8_t> data; // bytes written or delivered
    bool ok;
};

class SimBoard : public I2cBackend {
public:
    // With persistent set the counter EEPROM is kept in
    // scannerPath(counterEepromPath()).
    explicit SimBoard(bool persistent = true);
    ~SimBoard() override;

    SimBoard(const SimBoard &) = delete;
    SimBoard &operator=(const SimBoard &) = delete;

    static const char *counterEepromPath() { return "/opt/simboard/statistic-eeprom.bin"; }

    // Makes this board the bus of every device and the system-clock hook.
    void install();
    void uninstall();

    // I2cBackend
    int open(const char *path) override;
    void close(int fd) override;
    int getFunctionality(int fd, unsigned long *funcs) override;
    int selectDevice(int fd, int address) override;
    int smbus(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data) override;
    ssize_t read(int fd, void *buffer, size_t length) override;
    ssize_t write(int fd, const void *buffer, size_t length) override;

    // Faults. The fault starts after `after` further successful transfers
    // to the device and lasts for `times` transfers (0: until cleared), so
    // that a test can give a single glitch (times 1) as well as a device
    // that stays silent.
    void setFault(int address, SimFault fault, int after = 0, int times = 0);
    void clearFaults();
    void setBusMissing(bool missing);      // open fails with ENOENT
    void setBusWithoutQuick(bool noQuick); // functionality lacks SMBus quick
    void removeDevice(int address);

    // Transfer journal (off at start).
    void enableJournal(bool on);
    std::vector<SimTransfer> journal() const;
    void clearJournal();
    int openCount() const;
    int selectCount() const;

    // Time: the steady clock, or a manual clock moved by advance().
    void useManualClock(bool manual);
    void advance(unsigned milliseconds);
    uint64_t nowMs() const;

    // Polygon motor. Ramp in rpm per second (0 = at once).
    void setPolygonRamp(double rpmPerSecond);
    double polygonRpm() const;
    double polygonTargetRpm() const;
    void setPolygonWord(uint16_t word);
    bool polygonReached() const;

    // High voltage. Slew in volts per second (0 = at once).
    void setHighVoltageSlew(double voltsPerSecond);
    void setHighVoltageSetpoint(double volts);
    void setHighVoltageEnabled(bool on);
    double highVoltageSetpoint() const;
    bool highVoltageEnabled() const;
    double highVoltage() const;

    // Monitored voltages: channel 0 is the high voltage, 1..3 the 3.3 V, 5 V
    // and 24 V supplies.
    void setSupplyVoltage(int channel, double volts);
    double monitoredVoltage(int channel) const;

    void setTemperature(int address, double celsius);

    // Laser (one laser, reached through either FPGA).
    void setLaserError(bool error);
    void setLaserPowerStep(uint8_t step);
    uint8_t laserPowerStep() const;
    uint8_t laserStatus() const;

    // Fan output: bit 4 of the CPU FPGA's GPIO register.
    bool fanOn() const;

    // Key input on bit 1 of the GPIO register.
    void setKeyInput(bool pressed);
    bool keyInput() const;

    void setFpgaVersion(int address, uint8_t hi, uint8_t lo);
    uint8_t fpgaRegister(int address, unsigned reg) const;
    void setFpgaRegister(int address, unsigned reg, uint8_t value);
    uint16_t fpgaWord(int address, unsigned reg) const;
    SimFpga *fpga(int address);

    // RTC registers 0..6 as the controller wrote them.
    std::vector<uint8_t> rtcRegisters() const;

    SimEeprom *eeprom(int address);
    uint8_t dacValue(int address) const;
    // Every word written to a converter (SimDac), oldest first.
    std::vector<uint16_t> dacWords(int address) const;
    void clearDacWords(int address);

    // High-voltage converter I2C_ADDR_HV_DAC: its words and the 8-bit code
    // now set.
    std::vector<uint16_t> highVoltageWords() const { return dacWords(I2C_ADDR_HV_DAC); }
    void clearHighVoltageWords() { clearDacWords(I2C_ADDR_HV_DAC); }
    uint8_t highVoltageCode() const { return dacValue(I2C_ADDR_HV_DAC); }

    // Start-of-line counter of the CPU FPGA: with the fault set, bit 7 of
    // register 191 reads as set (not valid) whatever the motor does.
    void setStartOfLineFault(bool fault);
    bool startOfLineFault() const;

    // Eraser output of the main FPGA (FPGA_ERASER_OUTPUT): the byte last
    // written and the number of writes.
    uint8_t eraserOutput() const;
    unsigned eraserOutputWrites() const;
    void noteEraserOutput(uint8_t value);
    SimRegisterFile *registerFile(int address);

    // System clock requests recorded while installed.
    std::vector<struct timeval> clockRequests() const;
    void setClockSetFails(bool fails);

    // Counter id of the counter EEPROM as the statistic module stored it:
    // from the bank the header names, or the other one when that bank's
    // CRC does not match. false when neither bank is valid or the id is
    // outside 0..30.
    bool storedCounter(int id, uint32_t *value);

    // An input register of a board variant's FPGA (cpu: the CPU FPGA, else
    // the main FPGA): true with *value when the variant answers the register
    // itself; the general board answers none.
    virtual bool readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const;
    // A byte written to an FPGA register, and the end of a write message
    // (its first register and the bytes stored), for a variant's own
    // registers; the general board has none.
    virtual void writeFpgaOutput(bool cpu, uint8_t reg, uint8_t value);
    virtual void endFpgaWrite(bool cpu, uint8_t first, const uint8_t *data, size_t count);

    // The signal the scan head sees, for the pixel stream. The board's
    // sampling clock (Hz) and the scan radius of the mirror (metres).
    static constexpr double kAdcSampleRate = 10000000.0;
    static constexpr double kScanRadius = 0.06;
    // Plates lying under the scan line now (a board variant with a plate
    // transport gives them).
    virtual void scanLinePlates(std::vector<SimScanLinePlate> &out) const;
    // The plates that lay under the scan line at atMs (board time), for a
    // line made after its time; a board without a trail of the motion
    // answers with the plates there now.
    virtual void scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const;
    // The laser is released by the CPU FPGA and switched on in its driver.
    bool laserEmitting() const;
    // Photomultiplier signal: the high voltage is on (above 100 V).
    bool highVoltageOn() const;
    // Gain of the photomultiplier at its voltage, 1 at kNominalVolts (it
    // grows with the kPmtGainExponent-th power of the voltage); 0 while the
    // high voltage is off.
    static constexpr double kNominalVolts = 850.0;
    static constexpr double kPmtGainExponent = 7.0;
    double pmtGain() const;
    // Share of the laser's full power at its power step ((step + 1) / 8); 0
    // while the laser does not emit.
    double laserShare() const;
    // Light of the plate reference strip at full laser power and nominal
    // gain, in ADC counts, and the mean of the reference window's samples of
    // the last line (negative: no window was sampled).
    static constexpr double kReferenceLight = 8000.0;
    void setReferenceMean(double counts);
    double referenceMean() const;
    // Whether the acquisition FPGA takes lines now (a board with a plate
    // transport takes them while the transport runs).
    virtual bool linesTriggered() const { return true; }
    // ADC reading without light (the offset the calibration measures).
    virtual double adcZero() const { return 0.0; }
    // Stray light reaching the photomultiplier, in ADC counts.
    virtual double ambientLight() const { return 0.0; }

protected:
    // Brings a board variant's own mechanics up to date; called with the
    // board's lock held whenever the board's time moves on.
    virtual void physics(double seconds, uint64_t nowMs);
    // Brings the physics up to the board's time (the lock is taken).
    void update() const;

    // Puts a device at an address (a board variant replaces or adds its
    // own); null removes the device.
    void putDevice(int address, SimDevice *device);
    SimDevice *device(int address) const;
    // Sets or clears bits of an input byte of a variant, under the board lock.
    void setInputBits(uint8_t &byte, uint8_t bits, bool on);

    mutable std::recursive_mutex mutex;

private:
    friend class SimFpga;
    friend class SimAnalogIo;
    friend class SimMonitorAdc;
    friend class SimDac;

    struct FaultState {
        SimFault fault = SimFault::None;
        int after = 0;
        int times = 0; // transfers still to fail, 0 = no end
    };

    // One transfer meets the active fault: counts it down.
    void spendFault(int address);
    // Address selected on fd for a transfer, the physics brought up to date;
    // false with errno EBADF for an unknown fd or unusable arguments.
    bool transferAddress(int fd, bool argumentsValid, int *address);
    // Decides whether a transfer to the device goes through; sets errno.
    bool admit(int address, SimFault *active);
    void record(SimTransfer::Kind kind, int address, int command, const uint8_t *data, size_t len, bool ok);
    static int recordClock(const struct timeval *time);

    std::map<int, std::unique_ptr<SimDevice>> devices;
    std::map<int, FaultState> faults;
    std::map<int, int> selected; // fd -> address
    int nextFd = 3000;
    bool busMissing = false;
    bool noQuick = false;
    bool installed = false;
    I2cBackend *previousBackend = nullptr;

    bool journalOn = false;
    std::vector<SimTransfer> transfers;
    int opens = 0;
    int selects = 0;

    bool manualClock = false;
    uint64_t manualMs = 0;
    mutable uint64_t lastUpdateMs = 0;

    double polygonRamp = 2000.0;
    mutable double motorRpm = 0.0;
    double motorTarget = 0.0;

    double hvSlew = 5000.0;
    double hvSetpoint = 0.0;
    bool hvEnabled = false;
    mutable double hvOutput = 0.0;

    double supplies[4] = {0.0, 3.3, 5.0, 24.0};
    bool laserError = false;
    uint8_t laserStep = 0;
    double refMean = -1.0;
    bool key = false;
    bool solFault = false;
    uint8_t eraser = 0;
    unsigned eraserWrites = 0;

    std::vector<struct timeval> clockSets;
    bool clockFails = false;
};

// The process-wide board of demo mode: created and installed on the first
// call, kept until stopSimulatedBoard() (not removed at exit).
SimBoard *startSimulatedBoard();
void stopSimulatedBoard();
// The process-wide board, null while none is started.
SimBoard *simulatedBoard();
// Makes `board` the process-wide board and installs it, unless one is
// started already: then `board` is deleted. Returns the process-wide board.
SimBoard *adoptSimulatedBoard(SimBoard *board);
// The process-wide board as a board variant: made (persistent) and installed
// on the first call; null when a board of another kind is already running.
template <class Board> Board *startSimulatedVariant()
{
    if (SimBoard *running = simulatedBoard())
        return dynamic_cast<Board *>(running);
    return dynamic_cast<Board *>(adoptSimulatedBoard(new Board(true)));
}
