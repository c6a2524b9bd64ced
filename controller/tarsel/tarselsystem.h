// The Tarsel's system module: the generic system module with the service
// actions of the shared transport (start forward or reverse, stop) and of
// the eraser counters, the maintenance and repair counter resets of the
// Tarsel's four entries, the transport's start condition chosen from each
// scan mode's "ModeFlags", the Kanvo-only device variant ([System]
// KanvoView above 0: no intraoral modes, 50 um the finest resolution) and
// the main-board temperature check.
//
// A transport start asked for while plates are captured is not carried out
// at once: the system leaves CAPTURING for PROBLEM_SOLVE and the base runs
// the action when that state's time-out ends.
#pragma once

#include "vrosystem.h"

class TarselSystem : public VROSystem {
public:
    TarselSystem();
    ~TarselSystem() override;

    int setTransportSettings() override;
    // -1010 above [System] TempMax, -10008 above [System] TempWarn, else 0.
    int checkTemperatures() override;
    int Init() override;
    int action(int id) override;

    bool isKanvoOnly() const { return kanvoOnly != 0; }

    // The finest resolution of a Kanvo-only device, in metres.
    static constexpr double kKanvoResMax = 5e-05;

protected:
    // After action 200: a capture that was running goes to problem solving.
    void imageTransportHalted() override;
    void startImageTransportAction(int id, const char *fn) override { startImageTransport(id, 0, fn); }
    int entryFeedCounters() const override { return 4; }

private:
    // Action 201 (reverse 0) or 202 (reverse 1).
    void startImageTransport(int id, int reverse, const char *fn);

    unsigned char kanvoOnly = 0;
};
