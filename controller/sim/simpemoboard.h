// The simulated board of the Pemo scanner: the devices of the Pemo build at
// their addresses, and nothing else.
//
//   0x70 CPU FPGA     versions, laser gate, high-voltage switch, GPIO (fan
//                     level in bit 4, key 1 in bit 1), start-of-line counter
//                     with its fault bit, ADC mean
//   0x71 main FPGA    versions, laser, polygon motor, SPI master, eraser lamp
//                     mask and lamp fault (108), transport step sequencer
//                     (112-127), entry inputs (224, 228), slider drive
//                     command (231)
//   0x0C              high-voltage converter: two-byte words, recorded; the
//                     photomultiplier voltage follows the set-point
//   0x29              voltage monitor: one word per channel command
//   0x4A, 0x4C        FM75 sensors of the main board and the eraser
//   0x50              counter EEPROM (16-bit word addresses), kept in a file
//                     below the path root
//   0x60              LED driver (register file)
//   0x68              real-time clock
//
// Everything the general board offers works here as well: setFault()
// silences any of these devices (NoAnswer), for good or for a number of
// transfers; temperatures, supply voltages, the key, the laser error and the
// start-of-line fault are set, and the high-voltage converter's words read,
// through the general board's calls.
//
// The mechanics follow the board's clock. The transport motor runs the
// steps the controller wrote into the sequencer (target, divider = 10^6 /
// steps per second) once the motor and the sequencer are switched on, and
// runs on at the last rate with the sequencer off; a motor fault stops it
// and shows in its status. The slider drive moves the slider and the
// eccentric in realistic times (open, close, forward). A plate put into the
// entry (insertPlate, or the plate script that plays the user) sits at the
// top detector; closing the open entry pulls it in to the side detectors;
// the transport carries it past them to the scan line and on, out of the
// scanner. While it lies under the scan line the pixel stream carries it;
// lines are taken while the transport runs. The ADC mean answers from the
// signal: the board's ADC zero, and the stray light while the high voltage
// is on.
#pragma once

#include "i2cdevices.h"
#include "simboard.h"

#include <cstdint>
#include <functional>
#include <vector>

// A plate the user puts into the Pemo's entry.
struct SimPemoPlate : SimPlateImage {
    bool oneSided = false; // only the left side detector sees it
};

class SimPemoBoard : public SimBoard {
public:
    // persistent: the counter EEPROM lives in scannerPath(counterEepromPath()).
    explicit SimPemoBoard(bool persistent = true);

    // Eraser: the mask last written to register 108; a lamp is lit while its
    // mask bit is set and it is not broken. A broken lamp that is switched
    // on reports PEMO_ERASER_LAMP_FAULT when register 108 is read (the Pemo
    // has one lamp, lamp 0; the other mask bits are kept but light nothing).
    void setLampBroken(int lamp, bool broken);
    uint8_t lampMask() const;
    bool lampLit(int lamp) const;
    // Number of writes to register 108.
    unsigned lampMaskWrites() const;

    // Entry: first input byte (register 228, PEMO_ENTRY_* bits) and second
    // input byte (register 224). At start the slider is at the centre, the
    // eccentric at its sensor, the cover in place and no plate in sight.
    void setEntryInputs(uint8_t bits);
    void setEntryInput(uint8_t bit, bool on);
    uint8_t entryInputs() const;
    void setEntryStatus(uint8_t bits);
    void setCoverInPlace(bool inPlace);
    void setSliderAtCenter(bool atCenter);
    void setTopFoil(bool plateSeen);
    // The slider drive command last written (register 231, bits 0-2).
    uint8_t entryDriveCommand() const;

    // Key 1 (spin-down) on GPIO bit 1.
    void setSpinDownKey(bool pressed) { setKeyInput(pressed); }
    // Fan level as written to GPIO: 1 with bit 4 set, else 0.
    int fanLevel() const;

    // ADC mean (register 198 of the CPU FPGA) as the sampler reads it: a
    // fixed value, in place of the mean of the simulated signal.
    void setAdcMean(uint16_t value);
    // The mean of the signal.
    uint16_t adcMean() const;
    void setAdcZero(double counts);
    void setAmbientLight(double counts);
    double adcZero() const override;
    double ambientLight() const override;
    // Lines are taken while the transport motor runs.
    bool linesTriggered() const override;
    // Laser gate of the CPU FPGA released (register 18 = 0).
    bool laserReleased() const;

    // LED driver register.
    uint8_t ledRegister(unsigned reg) const;

    // Transport. The motor's step length and the distance from the side
    // detectors of the entry to the scan line are the mechanics' own.
    static constexpr double kMetresPerStep = 3.752e-07;
    static constexpr double kScanLineDistance = 0.02;
    // Rate of a motor switched on without a sequence (steps per second).
    static constexpr double kFreeRunRate = 10000.0;
    struct SequencerStep {
        uint8_t action = 0;
        uint16_t divider = 0;
        int32_t target = 0;
    };
    void setMotorFault(bool fault);
    double motorPosition() const; // steps
    double motorRate() const;     // steps per second, 0 while it stands
    uint8_t motorModeRegister() const;
    bool sequencerOn() const;
    // The steps of the last sequence written, and the one being run.
    std::vector<SequencerStep> sequencerSteps() const;
    int sequencerStep() const;

    // Slider drive. Times of the moves.
    static constexpr unsigned kOpenMs = 600;
    static constexpr unsigned kCloseMs = 800;
    static constexpr unsigned kForwardMs = 500;
    enum class Slider { Front, Center, Back, Between };
    Slider sliderPosition() const;
    // A blocked drive moves nothing and reports status 7.
    void setEntryBlocked(bool blocked);
    // Without the slider its sensors see nothing.
    void setSliderMissing(bool missing);

    // Plates.
    using PlateSpec = SimPemoPlate;
    static uint16_t defaultPlateValue(double x, double y) { return simDefaultPlateValue(x, y); }
    // The user puts a plate into the entry (top detector).
    void insertPlate(const PlateSpec &plate = PlateSpec());
    // The user takes out the plates at the top of the entry.
    void removePlates();
    int platesAtTop() const;
    // Pulled in and not yet out of the scanner.
    int platesInside() const;
    // Carried past the scan line and out.
    int platesThrough() const;
    // Plays the user: whenever the entry stands open and empty for delayMs,
    // a plate goes in, count times (-1: for ever); a plate the entry gives
    // back is taken out after the same time.
    void setPlateScript(int count, unsigned delayMs, const PlateSpec &plate = PlateSpec());
    void scanLinePlates(std::vector<SimScanLinePlate> &out) const override;
    void scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const override;

    // Read by the FPGAs: the lamp fault (108), the motor status (113) and
    // position (116-119), the entry inputs (224, 228); the ADC mean (198 of
    // the CPU FPGA).
    bool readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const override;
    // Written to the main FPGA: motor and sequence mode, the steps, the
    // position, the slider drive command.
    void writeFpgaOutput(bool cpu, uint8_t reg, uint8_t value) override;
    void endFpgaWrite(bool cpu, uint8_t first, const uint8_t *data, size_t count) override;
    uint8_t lampFaultIndication() const;
    uint8_t entryStatus() const;

protected:
    void physics(double seconds, uint64_t nowMs) override;

private:
    enum class Where { Top, Inside };
    struct Plate {
        PlateSpec spec;
        Where where = Where::Top;
        double travel = 0.0; // metres carried since it was pulled in
        bool sidesSeen = false;
    };
    enum class Move { None, Open, Close, Forward };

    uint8_t motorStatus() const;
    void noteMotorMode(uint8_t value);
    void noteSequenceMode(uint8_t value);
    void noteStepByte(uint8_t step, unsigned reg, uint8_t value);
    void noteDriveCommand(uint8_t command);
    void runMotor(double seconds);
    void moveSlider(uint64_t nowMs);
    void carryPlates(double metres);
    void playScript(uint64_t nowMs);
    void putPlate(const PlateSpec &plate);
    void takePlates();
    void showSlider();
    void showPlates();

    uint8_t broken = 0;
    uint8_t inputs = PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER;
    uint8_t status = 0;

    bool adcMeanFixed = false;
    uint16_t fixedAdcMean = 0;
    double zero = 300.0;
    double ambient = 20.0;
    mutable uint16_t meanLatch = 0;

    uint8_t motorMode = 0;
    uint8_t sequenceMode = 0;
    bool motorFault = false;
    SequencerStep steps[256];
    int stepsWritten = 0;
    bool sequenceStarted = false;
    int currentStep = 0;
    bool sequenceActive = false;
    double position = 0.0;
    double rate = 0.0;
    mutable uint8_t positionLatch[4] = {0, 0, 0, 0};

    uint8_t drive = 0;
    Slider slider = Slider::Center;
    bool excenter = true;
    Move moving = Move::None;
    Slider forwardTarget = Slider::Front;
    bool closeFromBack = false;
    uint64_t moveDoneMs = 0;
    bool blocked = false;
    bool sliderMissing = false;

    std::vector<Plate> plates;
    // The way the plates inside moved; the board times the physics step
    // that runs now starts and ends at.
    SimPlateTrail trail;
    uint64_t stepFromMs = 0;
    uint64_t stepToMs = 0;
    int through = 0;
    int scriptCount = 0;
    unsigned scriptDelayMs = 0;
    PlateSpec scriptPlate;
    uint64_t openSinceMs = 0;
    uint64_t givenBackSinceMs = 0;
};

// The process-wide simulated board of the Pemo build (demo mode of the
// Pemo controller), created and installed on the first call; null when a
// board of another kind is already running. stopSimulatedBoard() ends it.
SimPemoBoard *startSimulatedPemoBoard();
