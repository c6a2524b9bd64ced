// The simulated board of the Pemo scanner: the devices of the Pemo build at
// their addresses, and nothing else.
//
//   0x70 CPU FPGA     versions, laser gate, high-voltage switch, GPIO (fan
//                     level in bit 4, key 1 in bit 1), start-of-line counter
//                     with its fault bit, ADC mean
//   0x71 main FPGA    versions, laser, polygon motor, SPI master, eraser lamp
//                     mask and lamp fault (108), entry inputs (224, 228),
//                     slider drive command (231)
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
#pragma once

#include "i2cdevices.h"
#include "simboard.h"

#include <cstdint>
#include <vector>

class SimPemoBoard : public SimBoard
{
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

    // ADC mean (register 198 of the CPU FPGA) as the sampler reads it.
    void setAdcMean(uint16_t value);
    // Laser gate of the CPU FPGA released (register 18 = 0).
    bool laserReleased() const;

    // LED driver register.
    uint8_t ledRegister(unsigned reg) const;

    // Read by the main FPGA: the lamp fault (108), the entry inputs (224,
    // 228).
    bool readFpgaInput(bool cpu, uint8_t reg, uint8_t *value) const override;
    uint8_t lampFaultIndication() const;
    uint8_t entryStatus() const;

private:
    uint8_t broken = 0;
    uint8_t inputs = PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER;
    uint8_t status = 0;
};

// The process-wide simulated board of the Pemo build (demo mode of the
// Pemo controller), created and installed on the first call; null when a
// board of another kind is already running. stopSimulatedBoard() ends it.
SimPemoBoard *startSimulatedPemoBoard();
