// Inputs and outputs of the Tarsel scanner (four plate entries): the generic
// module with the Tarsel's devices. The laser and the polygon motor are
// driven through the main FPGA, seven light barriers (four slot barriers,
// three plate-size barriers) are read from the main FPGA's input byte, the
// photomultiplier set-point goes to the converter at 0x0C, the supplies are
// measured by the converter at 0x29 and the main board has an FM75 sensor.
// [Laser] HWSelection of /opt/device.ini chooses the standard laser control
// (0) or the focus laser (1).
#pragma once

#include "vroio.h"

class TarselIo : public VROIo
{
public:
    // Drivers: the Tarsel laser, the polygon motor on the main FPGA and the
    // real-time clock.
    TarselIo();
    // Fan and laser off.
    ~TarselIo() override;

    // After the generic properties "input" (the input word), "FoilDet1" to
    // "FoilDet4", "FoilSize12" and "FoilSize34" (plain values, 0).
    void initProps() override;
    // Reads the input byte at the first step and then whenever 10 ticks have
    // passed since the last read, then steps the generic module.
    int execute() override;
    // The common entries for every type; for types 5 to 9 also the versions
    // of both FPGAs, the set-point, the measured voltages, the main-board
    // temperature and the light barriers.
    int report(ini2 *document, int index, int type) override;
    // Code = volts / 4.883, held within the converter's 0..255; 0 or -11.
    int setHVSetpoint(float volts) override;
    // One sample of channels 0..3; every eighth call forms the averages.
    int readVoltage() override;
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
