// Laser drivers behind the interface ILaser.
#pragma once

#include "i2cdev.h"

#include <memory>
#include <vector>

class ILaser {
public:
    virtual ~ILaser() = default;
    // Power step 0..7.
    virtual int setPower(unsigned char step) = 0;
    // Mode 0 off, 1 on, 3 on with a new power step; the control mode as stored
    // by the inputs and outputs module.
    virtual int setMode(unsigned char mode, unsigned char controlMode) = 0;
    // Laser status byte; bit 7 set = laser error.
    virtual int status(unsigned char *out) = 0;
    // Regulation time constant code 0..3.
    virtual int setTimeConstant(unsigned char code) = 0;
    virtual int setFocus(unsigned char focus) = 0;
};

// Generic register driver on the CPU FPGA.
class LaserFpga : public ILaser {
public:
    LaserFpga();
    int setPower(unsigned char step) override;
    int setMode(unsigned char mode, unsigned char controlMode) override;
    int status(unsigned char *out) override; // no status: -13
    int setTimeConstant(unsigned char code) override;
    int setFocus(unsigned char focus) override; // no focus: 0

protected:
    std::unique_ptr<i2cDev> dev;
};

// Reads the laser status register.
class LaserPemo : public LaserFpga {
public:
    int status(unsigned char *out) override;
};

// As LaserPemo, on the main FPGA.
class LaserPemoView : public LaserPemo {
public:
    LaserPemoView();
};

class LaserTarselView : public LaserPemoView {};

// Variants whose mode 3 is sent as 2.
class LaserZt74 : public LaserFpga {
public:
    int setMode(unsigned char mode, unsigned char controlMode) override;
};

class LaserQuennNet : public LaserFpga {
public:
    int setMode(unsigned char mode, unsigned char controlMode) override;
};

// Laser with a motorised focus, a focus table in its own EEPROM and a power
// converter. The constructor reads the table and moves the focus to entry 1.
class LaserZt58Focus : public LaserFpga {
public:
    struct FocusEntry {
        unsigned char focus;
        int position; // steps; the last entry is 0
        unsigned char maxPower;
    };

    LaserZt58Focus();
    int setPower(unsigned char step) override;
    int setMode(unsigned char mode, unsigned char controlMode) override;
    int status(unsigned char *out) override;
    int setTimeConstant(unsigned char code) override;
    int setFocus(unsigned char focus) override;

    // -1 when the EEPROM could not be read, 0 when it holds no table.
    int getEntryCount() const { return entryCount; }
    int getCurrentEntry() const { return currentEntry; }
    const std::vector<FocusEntry> &getTable() const { return table; }

private:
    void initLaserZT58();
    int moveTo(int entry);

    std::unique_ptr<i2cDev> mainFpga;
    std::unique_ptr<i2cDev16> eeprom;
    std::vector<FocusEntry> table;
    int entryCount = 0;
    int currentEntry = 0;
    unsigned char powerStep = 0;
};
