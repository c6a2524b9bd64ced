/*
 * Wires one of three capture sources into the sampler and attaches the image pool and the
 * simulated card. connect() builds the devices and hands out raw pointers, while the chain keeps
 * ownership, so the sampler and the pool must not use them after the chain is gone. stop() has to
 * run before that, because it ends the source threads.
 */
#include "capturechain.h"

#include "simboard.h"
#include "simgrabber.h"
#include "vroctrl.h"
#include "vroglobals.h"

namespace {

// The acquisition's messages go to the daemon's log.
void forwardAcquisitionLog(int level, const char *text)
{
    ::slog(level, "%s", text);
}

} // namespace

CaptureChain::CaptureChain(SimBoard *b, bool thread, const char *cardFolder)
    : board(b), streamThread(thread), simCard(b ? new SimulatedStorageCard("/sys/block/mmcblk1", cardFolder) : nullptr)
{}

CaptureChain::~CaptureChain() = default;

void CaptureChain::connect(VROSample2 &s, VROIo *io, VROStatistic *statistic, VROStandalone &imagePool)
{
    logSink.install(forwardAcquisitionLog);

    // The base reference reaches the connect() that takes the inputs and outputs module; an
    // overload declared in VROSample2 would hide it from a plain call on s.
    VROSampler &base = s;
    base.connect(io);
    s.setError(0, 0);
    s.connect(statistic);

    // The demo flag is tested before the board: with both, the simulator feeds the sampler, stream
    // stays null and grabber() returns null, yet the card below is still inserted.
    if (gDemoMode) {
        memoryDevice.reset(new MemoryMappedDevice());
        simulator.reset(new OrvaloTradeshowSimulator());
        s.setVideoDevice(memoryDevice.get());
        s.setVideoGenerator(simulator.get());
    } else if (board) {
        // The simulated board's acquisition FPGA streams into the memory
        // device that stands for the camera interface.
        memoryDevice.reset(new MemoryMappedDevice());
        fpgaGrabber.reset(new OrvaloGrabber());
        stream.reset(new SimGrabber(
            *board, [](const void *data, int len) { return MemoryMappedDevice::appendData(data, len); }));
        s.setVideoDevice(memoryDevice.get());
        s.setVideoGenerator(fpgaGrabber.get());
        if (streamThread)
            stream->start();
    } else {
        cameraDevice.reset(new CCICDevice());
        fpgaGrabber.reset(new OrvaloGrabber());
        s.setVideoDevice(cameraDevice.get());
        s.setVideoGenerator(fpgaGrabber.get());
    }
    s.setFrameProcessor(&processor);

    imagePool.connect(&s, statistic);
    if (simCard) {
        // The simulated card sits in its slot from the start.
        simCard->insert();
        imagePool.setStorageCard(simCard.get());
    }
    imagePool.setGeneratorFactory(tempFileGeneratorFactory(&s));
}

void CaptureChain::stop(VROSample2 &s)
{
    // The sampler halts while its source still exists, then the source threads end. The null tests
    // let one stop() serve every wiring.
    if (s.getState() != SAMPLER_IDLE)
        s.halt();
    if (stream)
        stream->stop();
    if (simulator)
        simulator->stop();
}
