#include "tarselmodel.h"

#include "simgrabber.h"
#include "simtarselboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

// Model-binding globals of the framework.
VROSystem *sysctrl = nullptr;
VROSampler *sampler = nullptr;
VROIo *mio = nullptr;
VRODisplay *display = nullptr;
VROStatistic *statistic = nullptr;
VROErasor *eraser = nullptr;
VROSlot *slot = nullptr;
TestTool *TCon = nullptr;
VROImagePool *imagepool = nullptr;
VROScanManager *scanmgr = nullptr;
// The Tarsel's further entries and slots.
VROPort *entry1 = nullptr;
VROPort *entry2 = nullptr;
VROPort *entry3 = nullptr;
VROPort *entry4 = nullptr;
VROSlot *slot2 = nullptr;
VROSlot *slot3 = nullptr;
VROSlot *slot4 = nullptr;

namespace {

void forwardAcquisitionLog(int level, const char *text)
{
    ::slog(level, "%s", text);
}

} // namespace

TarselModel::TarselModel(const Options &o)
    : options(o), simCard(o.board ? new SimulatedStorageCard("/sys/block/mmcblk1", kCardFolder) : nullptr)
{
    VROBase *order[kPoolSize] = {&st, &inout, &d,     &e1,   &e2, &e3,         &e4,      &s1, &s2,
                                 &s3, &s4,    &trans, &eras, &s,  &standalone, &scanMgr, &sys};
    for (int i = 0; i < kPoolSize; ++i)
        modules[i] = order[i];
    bindModel(binding(), modules, kPoolSize);
    entry1 = &e1;
    entry2 = &e2;
    entry3 = &e3;
    entry4 = &e4;
    slot2 = &s2;
    slot3 = &s3;
    slot4 = &s4;
}

VROModelBinding TarselModel::binding()
{
    VROModelBinding b;
    b.system = &sys;
    b.sampler = &s;
    b.io = &inout;
    b.display = &d;
    b.statistic = &st;
    b.eraser = &eras;
    b.slot = &s1;
    b.imagePool = &standalone;
    b.scanManager = &scanMgr;
    return b;
}

TarselModel::~TarselModel()
{
    // The stream sources run threads that reach the modules: they end
    // before the modules go.
    if (s.getState() != SAMPLER_IDLE)
        s.halt();
    if (stream)
        stream->stop();
    if (simulator)
        simulator->stop();
    entry1 = entry2 = entry3 = entry4 = nullptr;
    slot2 = slot3 = slot4 = nullptr;
    unbindModel(binding(), modules);
}

int TarselModel::connectObjects()
{
    logSink.install(forwardAcquisitionLog);

    eras.connect(&st);
    for (TarselEntry *e : entries)
        e->connect(&st, &inout);
    for (int i = 0; i < kSlots; ++i)
        slots[i]->connect(&d, &st, &inout, &eras, &trans, entries[i]);
    trans.connect(&st, &inout);
    for (TarselSlot *sl : slots)
        sys.connect(sl);
    sys.connect(&st, &eras, &trans, &s, &inout, &d, nullptr, &standalone);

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
        simCard->insert();
        standalone.setStorageCard(simCard.get());
    }
    standalone.setGeneratorFactory(tempFileGeneratorFactory(&s));

    inout.execute();
    inout.execute();
    return 0;
}
