// The Pemo build's module objects and their wiring.
//
// One PemoModel exists at a time. It constructs the module objects of the
// single-slot Pemo scanner in their fixed order (statistic, inputs and
// outputs, display, entry, slot, transport, eraser, system, sampler,
// keyboard, image pool, scan-job queue; destroyed in the reverse order),
// points the object pool at the twelve pooled modules in execution order
// (system module last) and fills the model-binding globals of the
// framework; it clears them when it goes.
//
// The model is made once the choice between the scanner's own hardware and
// the simulated Pemo board is taken, because the modules reach the bus when
// they are constructed: with the simulation, the board is installed as the
// bus first and the storage card is the simulated one.
//
// Capture chain (connectObjects), by the demo flag gDemoMode at that moment:
// demo flag set: the memory capture device fed by the trade-show simulator
// (the demo image plays while the transport runs); otherwise the acquisition
// FPGA (OrvaloGrabber) behind the camera interface. On the simulated board
// the camera interface is the memory capture device, fed by the board's
// pixel stream. The temporary-file writer is the frame processor in every
// case.
#pragma once

#include <memory>

#include "imagepool.h"
#include "pemodisplay.h"
#include "pemoentry.h"
#include "pemoerasor.h"
#include "pemoio.h"
#include "pemokeyboard.h"
#include "pemoslot.h"
#include "pemostatistic.h"
#include "pemosystem.h"
#include "pemotransport.h"
#include "sampler.h"
#include "scannermodel.h"
#include "vromodel.h"
#include "vroscanmanager.h"

class SimPemoBoard;

class PemoModel : public ScannerModel<SimPemoBoard> {
public:
    static constexpr int kPoolSize = 12;

    explicit PemoModel(const Options &options);
    ~PemoModel();

    // The wiring, called once by the application during start-up: 0.
    int connectObjects();

    PemoStatistic &statistic() { return st; }
    PemoIo &io() { return inout; }
    PemoDisplay &display() { return d; }
    PemoEntry &entry() { return ent; }
    PemoSlot &slot() { return pemoslot; }
    PemoTransport &transport() { return trans; }
    PemoErasor &erasor() { return eras; }
    PemoSystem &system() { return sys; }
    VROSample2 &sampler() { return s; }
    PemoKeyboard &keyboard() { return keybd; }
    VROStandalone &imagePool() { return standalone; }
    VROScanManager &scanManager() { return scanMgr; }
    VROBase **pool() { return modelPool.modules(); }

private:
    // The module objects, in their order of construction.
    PemoStatistic st;
    PemoIo inout;
    PemoDisplay d;
    PemoEntry ent;
    PemoSlot pemoslot;
    PemoTransport trans;
    PemoErasor eras;
    PemoSystem sys;
    VROSample2 s;
    PemoKeyboard keybd;
    VROStandalone standalone;
    VROScanManager scanMgr;
    VROModelPool<kPoolSize> modelPool;
};
