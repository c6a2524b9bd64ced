// What every scanner model's module set shares: the choice of hardware
// (the scanner's own, or a simulated board installed as the bus by the
// caller) and the capture chain that the wiring makes.
//
// The chain is made before the model's modules and outlives them (it is
// a base of the model): the acquisition's previous log sink comes back
// once every module and thread that may log through the model's sink is
// gone.
#pragma once

#include "capturechain.h"

class SimGrabber;

template <class Board> class ScannerModel {
public:
    // The fixed folder of the simulated card's files.
    static constexpr const char *kCardFolder = "/mnt/card";

    struct Options {
        // The simulated board that stands for the hardware (installed as the
        // bus by the caller), or null for the scanner's own hardware.
        Board *board = nullptr;
        // With the simulated board: a thread pumps the board's pixel stream
        // every 20 ms (a test that moves the board's clock itself pumps
        // through grabber()).
        bool streamThread = true;
    };

    ScannerModel(const ScannerModel &) = delete;
    ScannerModel &operator=(const ScannerModel &) = delete;

    Board *board() { return options.board; }
    // The board's pixel stream (simulation without the demo flag), else null.
    SimGrabber *grabber() { return chain.grabber(); }
    // The capture chain that the wiring chose.
    bool usesDemoChain() const { return chain.usesDemoChain(); }
    SimulatedStorageCard *simulatedCard() { return chain.simulatedCard(); }

protected:
    explicit ScannerModel(const Options &o) : options(o), chain(o.board, o.streamThread, kCardFolder) {}
    ~ScannerModel() = default;

    Options options;
    CaptureChain chain;
};
