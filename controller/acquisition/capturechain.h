// The capture chain of a scanner model's controller: the capture device and
// the video generator that feed the sampler, the temporary-file writer as its
// frame processor, the storage card of the simulation, and the acquisition's
// log going to the daemon's log. The Pemo and the Tarsel application own
// one each and wire it when the application wires the modules.
//
// Chosen by the demo flag gDemoMode when the chain is wired: demo flag set:
// the memory capture device fed by the trade-show simulator (the demo image
// plays while the transport runs); otherwise the acquisition FPGA
// (OrvaloGrabber) behind the camera interface, which on a simulated board
// is the memory capture device fed by the board's pixel stream. The
// temporary-file writer is the frame processor in every case.
//
// A model keeps the chain as a member in front of its modules: the modules
// go first, then the devices, the card and, last, the acquisition's
// previous log sink comes back.
#pragma once

#include <memory>

#include "acqlog.h"
#include "capturedevice.h"
#include "imagepool.h"
#include "imagesource.h"
#include "sampler.h"
#include "storagecard.h"
#include "tempfile.h"

class SimBoard;
class SimGrabber;
class VROIo;
class VROStatistic;

class CaptureChain {
public:
    // board: the simulated board whose pixel stream the camera interface
    // gets, or null for the scanner's own hardware; with a board the
    // simulated card (files in cardFolder) is the storage card, and with
    // streamThread a thread pumps the board's stream (a test that moves
    // the board's clock itself pumps through grabber()).
    CaptureChain(SimBoard *board, bool streamThread, const char *cardFolder);
    ~CaptureChain();
    CaptureChain(const CaptureChain &) = delete;
    CaptureChain &operator=(const CaptureChain &) = delete;

    // The acquisition part of a model's wiring, in this order: the sampler
    // gets its inputs and outputs module, its error cleared and the
    // statistic module; then its capture device, video generator and frame
    // processor; the image pool gets the sampler and the statistic module,
    // the simulated card (inserted) when there is one, and the generator of
    // images from the temporary file.
    void connect(VROSample2 &sampler, VROIo *io, VROStatistic *statistic, VROStandalone &imagePool);
    // Ends what runs threads that reach the modules (a running sampler is
    // halted first); the model calls it before its modules go.
    void stop(VROSample2 &sampler);

    // The board's pixel stream (simulation without the demo flag), else null.
    SimGrabber *grabber() { return stream.get(); }
    bool usesDemoChain() const { return simulator != nullptr; }
    SimulatedStorageCard *simulatedCard() { return simCard.get(); }

private:
    SimBoard *board;
    bool streamThread;
    AcqLogSinkScope logSink;
    std::unique_ptr<SimulatedStorageCard> simCard;
    std::unique_ptr<MemoryMappedDevice> memoryDevice;
    std::unique_ptr<CCICDevice> cameraDevice;
    std::unique_ptr<OrvaloTradeshowSimulator> simulator;
    std::unique_ptr<OrvaloGrabber> fpgaGrabber;
    std::unique_ptr<SimGrabber> stream;
    TempFileProcessor processor;
};
