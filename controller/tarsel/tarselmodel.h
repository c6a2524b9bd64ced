// The Tarsel build's module objects and their wiring.
//
// One TarselModel exists at a time. It constructs the module objects of the
// four-slot Tarsel scanner in their fixed order (statistic, inputs and
// outputs, display, four entries, four slots, transport, eraser, system,
// sampler, image pool, scan-job queue; destroyed in the reverse order),
// points the object pool at the seventeen pooled modules in execution order
// (system module last) and fills the model-binding globals of the
// framework; it clears them when it goes. The Tarsel has no keyboard.
//
// The model is made once the choice between the scanner's own hardware and
// the simulated Tarsel board is taken, because the modules reach the bus
// when they are constructed: with the simulation, the board is installed as
// the bus first and the storage card is the simulated one.
//
// Capture chain (connectObjects), by the demo flag gDemoMode at that moment:
// demo flag set: the memory capture device fed by the trade-show simulator;
// otherwise the acquisition FPGA (OrvaloGrabber) behind the camera
// interface, which on the simulated board is the memory capture device fed
// by the board's pixel stream. The temporary-file writer is the frame
// processor in every case.
#pragma once

#include <memory>

#include "imagepool.h"
#include "sampler.h"
#include "scannermodel.h"
#include "tarselentry.h"
#include "tarselerasor.h"
#include "tarselio.h"
#include "tarselslot.h"
#include "tarselstatistic.h"
#include "tarselsystem.h"
#include "tarseltransport.h"
#include "vrodisplay.h"
#include "vromodel.h"
#include "vroscanmanager.h"

class SimTarselBoard;

// The Tarsel's further entries and slots beside the framework's slot: set
// while a model exists, else null.
extern VROPort *entry1;
extern VROPort *entry2;
extern VROPort *entry3;
extern VROPort *entry4;
extern VROSlot *slot2;
extern VROSlot *slot3;
extern VROSlot *slot4;

class TarselModel : public ScannerModel<SimTarselBoard> {
public:
    static constexpr int kPoolSize = 17;
    static constexpr int kSlots = 4;

    explicit TarselModel(const Options &options);
    ~TarselModel();

    // The wiring, called once by the application during start-up: 0.
    int connectObjects();

    TarselStatistic &statistic() { return st; }
    TarselIo &io() { return inout; }
    VRODisplay &display() { return d; }
    TarselEntry &entry(int i) { return *entries[i]; }
    TarselSlot &slot(int i) { return *slots[i]; }
    TarselTransport &transport() { return trans; }
    TarselErasor &erasor() { return eras; }
    TarselSystem &system() { return sys; }
    VROSample2 &sampler() { return s; }
    VROStandalone &imagePool() { return standalone; }
    VROScanManager &scanManager() { return scanMgr; }
    VROBase **pool() { return modelPool.modules(); }

private:
    // The module objects, in their order of construction.
    TarselStatistic st;
    TarselIo inout;
    VRODisplay d;
    TarselEntry e1{0}, e2{1}, e3{2}, e4{3};
    TarselSlot s1{0}, s2{1}, s3{2}, s4{3};
    TarselTransport trans;
    TarselErasor eras;
    TarselSystem sys;
    VROSample2 s;
    VROStandalone standalone;
    VROScanManager scanMgr;
    TarselEntry *const entries[kSlots] = {&e1, &e2, &e3, &e4};
    TarselSlot *const slots[kSlots] = {&s1, &s2, &s3, &s4};
    VROModelPool<kPoolSize> modelPool;
};
