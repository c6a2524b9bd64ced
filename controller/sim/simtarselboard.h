// The simulated board of the Tarsel scanner (four plate entries, one shared
// transport): the devices of the Tarsel build at their addresses, and
// nothing else.
//
//   0x70 second (CPU) FPGA  versions, laser control selection (22),
//                           start-of-line counter (188-191) with its fault bit
//   0x71 main FPGA          versions, light-barrier byte (21), laser (104-106),
//                           polygon motor, focus drive (80-95), eraser output
//                           (108), the transport's motion sequencer (112-127)
//   0x0C                    PMT high-voltage converter: two-byte words,
//                           recorded; the photomultiplier voltage follows
//   0x0E                    laser power converter: two-byte words, recorded
//   0x29                    four-channel voltage monitor: one word per
//                           channel command, in the converter's bit order
//   0x4A                    FM75 sensor of the main board
//   0x50                    counter EEPROM (16-bit word addresses), kept in a
//                           file below the path root
//   0x56                    focus table EEPROM of the focus laser (blank)
//   0x68                    real-time clock
//   0x76                    I/O expander of the focus drive (register file)
//
// Everything the general board offers works here as well: setFault()
// silences any of these devices (NoAnswer), for good or for a number of
// transfers; temperatures (setTemperature(I2C_ADDR_FM75_MAIN, ...)), the
// supply voltages, the laser error, the start-of-line fault, the polygon
// ramp and the manual clock are the general board's calls, and so are the
// words of the converters (highVoltageWords(), dacWords()) and the eraser
// output (eraserOutput(), eraserOutputWrites()).
//
// The mechanics (simtarselmotion.h): the motion sequencer moves the
// transport's motor in simulated time (the manual clock when it is used),
// and plates that a test puts into the entries block their light barriers
// until the transport has carried them through. The barrier byte is what
// the test set with setLightBarriers() and friends, together with the bits
// the plates block.
//
// The scan line lies a way behind the slot barriers; a plate's front edge
// is at its barrier when it is put, and the transport moves it a fixed
// length per motor step (setScanGeometry). While it lies under the scan line
// the pixel stream carries it: each entry has its own stretch of the line,
// and the plate is its length in motor steps long.
#pragma once

#include "i2cdevices.h"
#include "simboard.h"
#include "simphantom.h"
#include "simtarselmotion.h"

#include <cstdint>
#include <vector>

class SimTarselBoard : public SimBoard {
public:
    // persistent: the counter EEPROM lives in scannerPath(counterEepromPath()).
    explicit SimTarselBoard(bool persistent = true);

    // Light barriers, read from register 21 of the main FPGA: bits 0..3 the
    // slot barriers of slots 1..4, bits 4..6 the size barriers 1..3, bit 7
    // spare. A set bit reports a plate at the barrier. At start every
    // barrier is free.
    void setLightBarriers(uint8_t bits);
    // Slot barrier of slot index 0..3, size barrier 0..2; other indices
    // change nothing.
    void setSlotBarrier(int slot, bool plate);
    void setSizeBarrier(int sensor, bool plate);
    uint8_t lightBarriers() const;
    // The light-barrier byte of the main FPGA.
    bool readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const override;

    // Eraser: on while the byte last written to register 108 is not 0.
    bool eraserOn() const { return eraserOutput() != 0; }

    // Laser control selection of the second FPGA (register 22): 1 after the
    // extended (focus) laser control was chosen, 0 at start.
    uint8_t laserControlSelection() const;

    // Laser power converter (I2C_ADDR_LASER_DAC): every word written and the
    // 8-bit value now set.
    std::vector<uint16_t> laserPowerWords() const { return dacWords(I2C_ADDR_LASER_DAC); }
    uint8_t laserPowerValue() const { return dacValue(I2C_ADDR_LASER_DAC); }

    // I/O expander of the focus drive.
    uint8_t expanderRegister(unsigned reg) const { return fpgaRegister(I2C_ADDR_TARSEL_IO_EXPANDER, reg); }

    // Motion sequencer. A drive fault sets bit 5 of the motor status and
    // holds the motor.
    void setDriveFault(bool fault);
    // Reads of the position counter fail (its first byte is not answered):
    // after `after` further good reads, for `times` reads (0: until it is
    // switched off).
    void setPositionReadFault(bool on, int after = 0, int times = 0);
    // One read of the position counter fails: the first one after the plate
    // script has put its plate-th plate (1: the first); 0 switches it off.
    void setPositionReadFaultAtPlate(unsigned plate);
    int32_t motorPosition() const;
    // Motor steps per second now; 0 while the motor stands.
    double motorSpeed() const;
    bool motorOn() const;
    bool motorReverse() const;
    bool sequenceRunning() const;
    // The step the sequence is in, or ended in.
    int sequenceStep() const;
    // The step table as the controller loaded it.
    int motionStepCount() const;
    SimMotionStep motionStep(int i) const;

    // Polygon mirror: its status reports the speed reached `ms` of simulated
    // time after the speed word last changed to a running speed; with
    // kPolygonNever it never does. usePolygonRamp() (the start) lets the
    // general board's ramp decide again. The motor's speed itself, and with
    // it the start-of-line counter, follows the ramp in both cases.
    static constexpr int kPolygonNever = -1;
    void setPolygonReachDelay(int ms);
    void usePolygonRamp();

    // Scan line: metres the transport moves per motor step and the way from
    // the slot barriers to the scan line; the defaults are the scanner's.
    static constexpr double kMetresPerStep = 5.8152e-07;
    static constexpr double kScanLineDistance = 0.02;
    // Plate faces: width along the line and left edge of entry 0..3.
    static constexpr double kPlateWidth = 0.03;
    static double entryLeftDeg(int entry);
    void setScanGeometry(double metresPerStep, double distToScan);
    // What the plates' faces show (the gradient unless told otherwise).
    void setPlateContent(SimPlateContent content);
    void scanLinePlates(std::vector<SimScanLinePlate> &out) const override;
    void scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const override;
    // Lines are taken while the transport motor runs (on, no drive fault),
    // as on the Pemo board: between two plates the stream is quiet, and the
    // sampler's buffer runs empty once a plate has passed.
    bool linesTriggered() const override;

    // Plates. putPlate: a plate at entry 0..3 blocking the size barriers of
    // sizeMask (bit 0 = size barrier 1) until the transport has moved it by
    // length motor steps. leavePlate: a plate the transport does not take;
    // it blocks its barriers until removePlates takes every plate of the
    // entry away.
    void putPlate(int entry, uint8_t sizeMask = 0, uint32_t length = SimPlates::kDefaultLength);
    void leavePlate(int entry, uint8_t sizeMask = 0);
    void removePlates(int entry);
    int platesInEntry(int entry) const;
    // Plates carried through from the entry since the start.
    unsigned platesThrough(int entry) const;
    // Motor steps the first plate of the entry has been moved.
    double plateTravel(int entry) const;

    // The simulated user: whenever the photomultiplier has its high voltage
    // (a scan runs), no entry holds a plate and the motor stands, all for
    // delayMs, a plate of length motor steps goes into the next entry of the
    // list (in turn, from the first again after the last); count plates, -1
    // for ever, 0 switches the script off. Entries outside 0..3 are skipped.
    // A plate the scan does not take (its transport does not start within
    // kTakeBackMs) is taken out again and the other kind goes in: a Kanvo
    // plate across the two middle entries (both size barriers) in place of
    // an intraoral one, or back; the next plates are of the kind taken.
    static constexpr unsigned kTakeBackMs = 10000;
    void setPlateScript(const std::vector<int> &entries, int count, unsigned delayMs,
                        uint32_t length = SimPlates::kDefaultLength);
    unsigned scriptPlatesPut() const;

private:
    friend class SimTarselFpga;

    // Moves motor and plates up to now (under the board lock).
    void bringUpToDate() const;
    // One read of the position counter meets the fault: true when it fails.
    bool positionReadFails();
    // The polygon status bit as the delay decides, or false with *decided
    // false when the ramp decides.
    bool polygonReachedByDelay(bool *decided) const;
    void notePolygonTarget();

    void playScript(uint64_t now) const;
    // Puts the script's plate of the kind in force at the entry.
    void putScriptPlate(uint64_t now, int entry) const;

    uint8_t barriers = 0;
    // Plate script.
    std::vector<int> scriptEntries;
    mutable int scriptCount = 0;
    unsigned scriptDelayMs = 0;
    uint32_t scriptLength = SimPlates::kDefaultLength;
    mutable size_t scriptNext = 0;
    mutable unsigned scriptPut = 0;
    mutable uint64_t readySinceMs = 0;
    mutable bool ready = false;
    // The plate of the script that waits in its entry for the transport.
    mutable bool scriptWaiting = false;
    mutable bool scriptWide = false;
    mutable int scriptWaitEntry = 0;
    mutable uint64_t scriptPutMs = 0;
    // The face a moving plate shows.
    SimPlateImage face(const SimPlates::Moving &m) const;

    mutable SimTarselMotion motion;
    mutable SimPlates plates;
    mutable SimPlateTrail trail;
    mutable uint64_t trailMs = 0;
    double metresPerStep = kMetresPerStep;
    SimPlateContent plateContent = SimPlateContent::Gradient;
    double scanDistance = kScanLineDistance;
    bool positionFault = false;
    int positionFaultAfter = 0;
    int positionFaultTimes = 0;
    unsigned positionFaultPlate = 0;
    bool polygonByDelay = false;
    int polygonDelayMs = 0;
    double polygonTarget = 0.0;
    uint64_t polygonSinceMs = 0;
};

// The process-wide simulated board of the Tarsel build (demo mode of the
// Tarsel controller), created and installed on the first call; null when a
// board of another kind is already running. stopSimulatedBoard() ends it.
SimTarselBoard *startSimulatedTarselBoard();
