// Inputs and outputs of the Pemo scanner: the generic module with the Pemo's
// devices. The laser and the polygon motor are driven through the main FPGA,
// the photomultiplier set-point goes to the converter at 0x0C, the supplies
// are measured by the converter at 0x29, the main board and the eraser have
// an FM75 sensor each (there is no laser sensor), and the fan has two levels
// on the GPIO register of the CPU FPGA.
#pragma once

#include "vroio.h"

class PemoIo : public VROIo
{
public:
    PemoIo();
    // Fan level 0 and laser off.
    ~PemoIo() override;

    // Common report entries for every type; for types 5 to 9 also the
    // versions of both FPGAs, the set-point, the measured voltages and the
    // main-board temperature.
    int report(ini2 *document, int index, int type) override;
    // Code = volts / 4.883, held within the converter's 0..255; 0 or -11.
    int setHVSetpoint(float volts) override;
    // One sample of channels 0..3; every eighth call forms the averages.
    // 0, or the failure of channel 3's read.
    int readVoltage() override;
    // Main board, then eraser; 0 or the failed read's result.
    int readTemperature() override;
    // 16-bit words, 10 MHz, 0.5 ms update time, on the main FPGA.
    int configureHalvikSpi() override;
    using VROIo::configureHalvikSpi;
    // Level 0 or 1; 0, -2 for another level (the level stays), or the failed
    // write's result (the level stays, so that a repeat writes again).
    int setFanSpeed(int level) override;
};
