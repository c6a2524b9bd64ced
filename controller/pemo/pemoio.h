// Inputs and outputs of the Pemo scanner: the board module with the voltage
// monitor at 0x29 and the photomultiplier's converter at 0x0C, with the
// Pemo's own: the SPI master of the main FPGA, an FM75 sensor on the main
// board and one at the eraser (there is no laser sensor), and the fan with
// two levels on the GPIO register of the CPU FPGA.
#pragma once

#include "vromonitorio.h"

class PemoIo : public VROMonitorIo {
public:
    PemoIo();
    // Fan level 0 and laser off.
    ~PemoIo() override;

    // Main board, then eraser; 0 or the failed read's result.
    int readTemperature() override;
    // 16-bit words, 10 MHz, 0.5 ms update time, on the main FPGA.
    int configureHalvikSpi() override;
    using VROIo::configureHalvikSpi;
    // Level 0 or 1; 0, -2 for another level (the level stays), or the failed
    // write's result (the level stays, so that a repeat writes again).
    int setFanSpeed(int level) override;
};
