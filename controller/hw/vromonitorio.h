// Inputs and outputs of the boards whose FPGA holds the laser and the
// polygon motor on the main FPGA, with the four-channel voltage monitor at
// 0x29 and the photomultiplier's high-voltage converter at 0x0C (the Pemo
// and the Tarsel scanner). The model supplies its laser driver and what
// else its board has.
#pragma once

#include "vroio.h"

class VROMonitorIo : public VROIo {
public:
    // The polygon motor on the main FPGA, the real-time clock, the monitor's
    // channel table (commands 0x10 << channel, dividers, nominal values and
    // tolerances) and its 3.3 V reference; the averages are not valid.
    VROMonitorIo();

    // For types 5 to 9: [Software] "CPU FPGAVersion" and "Main FPGAVersion",
    // and in the module's section "PMTVoltageSet ", the four "Spannung ..."
    // keys, "SystemTemp " and what reportBoardValues adds; then the common
    // module report for every type. -2 for a missing document, or the base
    // report's code.
    int report(ini2 *document, int index, int type) override;
    // Code = volts / 4.883, held within the converter's 0..255 (a set-point
    // beyond the range is never wrapped); register = code >> 4, data = the
    // low four bits in the upper half. 0 or -11.
    int setHVSetpoint(float volts) override;
    // One sample of channels 0..3; every eighth forms the averages. A channel
    // whose read fails counts with its last average, so that a single bus
    // glitch does not pull the average into a voltage warning. 0, or the
    // failure of channel 3's read.
    int readVoltage() override;

protected:
    // Further entries of a model in its report section (types 5 to 9).
    virtual void reportBoardValues(ini2 *document, const char *section);
};
