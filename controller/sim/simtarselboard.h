// The simulated board of the Tarsel scanner (four plate entries, one shared
// transport): the devices of the Tarsel build at their addresses, and
// nothing else.
//
//   0x70 second (CPU) FPGA  versions, laser control selection (22),
//                           start-of-line counter (188-191) with its fault bit
//   0x71 main FPGA          versions, light-barrier byte (21), laser (104-106),
//                           polygon motor, focus drive (80-95), eraser output
//                           (108)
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
#pragma once

#include "i2cdevices.h"
#include "simboard.h"

#include <cstdint>
#include <vector>

class SimTarselBoard : public SimBoard
{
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

private:
    uint8_t barriers = 0;
};

// The process-wide simulated board of the Tarsel build (demo mode of the
// Tarsel controller), created and installed on the first call; null when a
// board of another kind is already running. stopSimulatedBoard() ends it.
SimTarselBoard *startSimulatedTarselBoard();
