// The Tarsel's eraser: one lamp channel per slot (channel = slot index; six
// channels, the slots use 0 to 3), and one eraser output on the main FPGA
// (108) that is on while any channel is on. Starts and lit seconds are
// counted in the statistic module: channel 0 in EraseStarts and EraseRun_s,
// channel 1 in the unnamed counters after them (7 and 9), every further
// channel in EraseStarts and EraseRun_s again, so that no erase count lands
// in the counters that hold other quantities.
#pragma once

#include "vrolamperasor.h"

class TarselErasor : public VROLampErasor {
public:
    // Every channel enabled; every index addresses its own channel.
    TarselErasor();
    // Channel 0 off, and one step so that the output reaches the FPGA.
    ~TarselErasor() override;

    // "opmode", "lamps" (mask of channels on), "lampstate" (channel 0),
    // "LampOn" (1 while channel 0 is on).
    void initProps() override;
    // Writes the output when the mask of channels on has changed; outside
    // service mode (1) makes channels ready and ends a failed lit channel
    // (101) as unusable (200) once the lamp time-out has passed since its
    // last start.
    int execute() override;

protected:
    VROSTAT startCounter(int lamp) const override;
    VROSTAT runCounter(int lamp) const override;
    // 1 while any channel is on, else 0.
    unsigned char outputFor(long mask) const override;
};
