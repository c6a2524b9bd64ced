#include "pemomodel.h"

#include "simgrabber.h"
#include "simpemoboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

namespace {

// The acquisition's messages go to the daemon's log.
void forwardAcquisitionLog(int level, const char *text)
{
    ::slog(level, "%s", text);
}

} // namespace

PemoModel::PemoModel(const Options &o)
    : options(o), simCard(o.board ? new SimulatedStorageCard("/sys/block/mmcblk1", kCardFolder) : nullptr),
      pemoslot(255)
{
    VROBase *order[kPoolSize] = {&st,   &inout, &d,     &ent,       &pemoslot,  &trans,
                                 &eras, &s,     &keybd, &standalone, &scanMgr, &sys};
    for (int i = 0; i < kPoolSize; ++i)
        modules[i] = order[i];
    bindModel(binding(), modules, kPoolSize);
}

VROModelBinding PemoModel::binding()
{
    VROModelBinding b;
    b.system = &sys;
    b.sampler = &s;
    b.io = &inout;
    b.display = &d;
    b.statistic = &st;
    b.eraser = &eras;
    b.slot = &pemoslot;
    b.imagePool = &standalone;
    b.scanManager = &scanMgr;
    return b;
}

PemoModel::~PemoModel()
{
    // The stream sources run threads that reach the modules: they end
    // before the modules go.
    if (s.getState() != SAMPLER_IDLE)
        s.halt();
    if (stream)
        stream->stop();
    if (simulator)
        simulator->stop();
    unbindModel(binding(), modules);
}

int PemoModel::connectObjects()
{
    logSink.install(forwardAcquisitionLog);

    ent.connect(&st);
    trans.connect(&st);
    eras.connect(&st);
    pemoslot.connect(&d, &st, &inout, &eras, &ent, &trans);
    sys.connect(&pemoslot);
    sys.connect(&st, &eras, &trans, &s, &inout, &d, &keybd, &standalone);
    sys.connect(&ent);

    VROSampler &base = s;
    base.connect(&inout);
    s.setError(0, 0);
    s.connect(&st);

    if (gDemoMode) {
        memoryDevice.reset(new MemoryMappedDevice());
        simulator.reset(new OrvaloTradeshowSimulator());
        s.setVideoDevice(memoryDevice.get());
        s.setVideoGenerator(simulator.get());
    } else if (options.board) {
        // The simulated board's acquisition FPGA streams into the memory
        // device that stands for the camera interface.
        memoryDevice.reset(new MemoryMappedDevice());
        fpgaGrabber.reset(new OrvaloGrabber());
        stream.reset(new SimGrabber(*options.board,
                                    [](const void *data, int len) { return MemoryMappedDevice::appendData(data, len); }));
        s.setVideoDevice(memoryDevice.get());
        s.setVideoGenerator(fpgaGrabber.get());
        if (options.streamThread)
            stream->start();
    } else {
        cameraDevice.reset(new CCICDevice());
        fpgaGrabber.reset(new OrvaloGrabber());
        s.setVideoDevice(cameraDevice.get());
        s.setVideoGenerator(fpgaGrabber.get());
    }
    s.setFrameProcessor(&processor);

    standalone.connect(&s, &st);
    if (simCard) {
        // The simulated card sits in its slot from the start.
        simCard->insert();
        standalone.setStorageCard(simCard.get());
    }
    standalone.setGeneratorFactory(tempFileGeneratorFactory(&s));

    inout.execute();
    inout.execute();
    return 0;
}
