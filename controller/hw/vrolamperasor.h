// Eraser of the scanner models whose lamps are switched through the eraser
// output of the main FPGA (FPGA_ERASER_OUTPUT) and whose starts and lit
// seconds are counted in the statistic module.
//
// Lamp states: 0 not yet ready, 2 ready (off), 3 pending (started like a
// ready lamp, stopped like a lit one), 4 on, 100 failed, 101 failed while lit
// (100 once stopped), 200 unusable. A model makes its lamps ready in its
// step and decides what the output receives for the mask of lit lamps and
// where the counts go.
#pragma once

#include "vroport.h"
#include "vrostatistic.h"

class VROLampErasor : public VROErasor {
public:
    // Entity ERASE; every lamp number addresses its own lamp.
    VROLampErasor();

    // -11 for a lamp outside 0..5. A lamp that is not enabled or not ready
    // (below 2) stays as it is. From 2 or 3 the erase starts now; from 2, 3
    // or 4 the lamp start is now, one start is counted, the lamp's bit is
    // set in the mask and the lamp is on. Otherwise 0.
    int start(int n) override;
    // -11 for a lamp outside 0..5. A lamp in 3 or 4 becomes ready, its bit
    // is cleared and the whole seconds since the erase started are counted;
    // 101 becomes 100 with its bit cleared; nothing else changes. Otherwise 0.
    int stop(int n) override;

    void connect(VROStatistic *statistic) { stat = statistic; }
    long getLampMask() const { return lampMask; }

    static constexpr int kLampPending = 3;
    static constexpr int kLampFailedLit = 101;

protected:
    // Counters of lamp n's starts and lit seconds: STAT_ERASE_STARTS_1 + n
    // and STAT_ERASE_RUN_1 + n.
    virtual VROSTAT startCounter(int n) const;
    virtual VROSTAT runCounter(int n) const;
    // The byte the eraser output receives for a mask of lit lamps: the mask.
    virtual unsigned char outputFor(long mask) const;

    // Writes the output when the mask differs from the one written last, or
    // when the last write failed: a lamp must not stay lit (or dark) because
    // one write got lost. A failed write is logged once per series of
    // failures, as "<who> <system error>".
    void writeOutput(const char *who);
    // A lamp in state 0 becomes ready, and its bit in the third byte of the
    // condition's entity word is cleared.
    void makeReady(int n);

    VROStatistic *stat = nullptr;
    long lampMask = 0;
    long lastMask = 0;
    bool outputWriteFailed = false;
    long lampOn = 0;
};
