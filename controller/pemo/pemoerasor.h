// The Pemo's eraser: one erase lamp, switched through the lamp mask register
// of the main FPGA (108), which also reports a lamp that fails while lit.
// Starts and lit seconds are counted in the statistic module (EraseStarts,
// EraseRun_s), failures in ErrorCnt_Erasor.
//
// Lamp states: 0 not yet ready, 2 off, 4 on, 100 failed. A failed lamp stays
// failed. The lamp's bit in the third byte of the condition's entity word is
// set while it has failed.
#pragma once

#include "vrolamperasor.h"

class PemoErasor : public VROLampErasor {
public:
    // Lamp 0 enabled; every lamp number addresses its own lamp.
    PemoErasor();
    // Lamp 0 off, and one step so that the mask reaches the FPGA.
    ~PemoErasor() override;

    // "opmode", "lamps" (mask), "lamperrors", "lampstate" (lamp 0), "LampOn".
    void initProps() override;
    int execute() override;
    // The Pemo has lamp 0 only: the other lamps are never enabled, so that
    // their counters (6 + n, 8 + n) cannot run into the counters after them.
    int enable(int n, int on) override;

    long getLampErrors() const { return lampErrors; }

    // Ticks between two fault reads while a lamp is lit.
    static constexpr unsigned long kFaultReadInterval = 200;

private:
    // Register 108 into the lamp errors; a failed read is tried once more
    // before it counts as a fault of every lamp.
    void readLampFaults();
    bool lampFault(int n) const;

    long lampErrors = 0;
    unsigned long lastFaultRead = 0;
};
