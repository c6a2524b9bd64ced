// Inputs and outputs of the Tarsel scanner (four plate entries): the board
// module with the voltage monitor and the high-voltage converter, with the
// Tarsel's own: seven light barriers (four slot barriers, three plate-size
// barriers) in the main FPGA's input byte, the main board's FM75 sensor, and
// the laser control that [Laser] HWSelection of /opt/device.ini chooses:
// the standard laser (0) or the focus laser (1).
#pragma once

#include "vromonitorio.h"

class TarselIo : public VROMonitorIo {
public:
    // The Tarsel laser driver (the board's drivers are the base's).
    TarselIo();
    // Fan and laser off.
    ~TarselIo() override;

    // After the generic properties "input" (the input word), "FoilDet1" to
    // "FoilDet4", "FoilSize12" and "FoilSize34" (plain values, 0).
    void initProps() override;
    // Reads the input byte at the first step and then whenever 10 ticks have
    // passed since the last read, then steps the generic module.
    int execute() override;
    // The main board's sensor; 0 or the failed read's result (the last
    // temperature stays).
    int readTemperature() override;
    // The FPGA's SPI master is not used on this board: 0.
    int configureHalvikSpi() override;
    using VROIo::configureHalvikSpi;
    // Laser control from [Laser] HWSelection: 0 standard (0), 1 focus laser
    // (the result of selecting it on the second FPGA), anything else keeps
    // the standard laser and is logged (0).
    int configureHW() override;

    // Slot barrier of slot index 0..3 (1 = plate), else -11.
    virtual int getLS_Slot_State(int index);
    // Size barrier 0..2 (1 = plate), else -11.
    virtual int getLS_Size_State(int index);

    long getInputWord() const { return input; }

protected:
    // "LS_Slot1 " to "LS_Slot4 ", "LS_Size1 " and "LS_Size2 ".
    void reportBoardValues(ini2 *document, const char *section) override;

private:
    // The input byte from the main FPGA. A failed read keeps the last good
    // inputs; it is logged once per series of failures.
    void readInputs();
    int inputBit(int bit) const { return static_cast<int>((input >> bit) & 1); }

    long input = 0;
    unsigned long lastInputRead = 0;
    bool inputsRead = false;
    bool inputReadFailed = false;
    long foilDet[4] = {0, 0, 0, 0};
    long foilSize12 = 0;
    long foilSize34 = 0;
};
