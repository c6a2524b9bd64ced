// The demo model: the least single-slot scanner that runs on the simulated
// board. It has the module pool of the Pemo build (statistic, I/O, display,
// entry port, slot, transport, eraser, sampler, keyboard, image pool, scan
// manager, system) made of the framework's and the acquisition's own
// modules, and small module classes where the base has no behaviour of its
// own: a slot that feeds one plate per session start through a transport
// that runs while the plate passes, an eraser with timed lamps.
//
// In demo mode the sampler reads the memory capture device, which the
// trade-show simulator fills with the rows of the demo plate image while
// the transport runs; the image pool writes to the simulated storage card.
//
// One DemoModel exists at a time: it fills the object pool and the typed
// module pointers of the application, and clears them when it goes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "acqlog.h"
#include "capturedevice.h"
#include "imagepool.h"
#include "imagesource.h"
#include "pemostatistic.h"
#include "sampler.h"
#include "storagecard.h"
#include "tempfile.h"
#include "vrodisplay.h"
#include "vroio.h"
#include "vrokeyboard.h"
#include "vroport.h"
#include "vromodel.h"
#include "vroscanmanager.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

class SimBoard;
class ImageGenerator;

// The generators of the image pool: each reads its plate's rows from the
// temporary file until the sampler has closed that file, so a stream that
// ends early fails at once instead of after the row timeout. With a pause
// (milliseconds, read at every image; null or 0: none) every block of words
// read from the file waits that long, so that writing an image takes a
// while (a demonstration of what a crash in the middle of it leaves).
std::function<std::unique_ptr<ImageGenerator>()> sampledGeneratorFactory(VROSample2* sampler,
                                                                         const std::atomic<int>* pauseMs = nullptr);

// Statistic module of the single-slot scanner: the Pemo's counter names, its
// counters in the EEPROM at 0x50. Counter 3 "ImageCount" numbers the image
// files.
class DemoStatistic : public PemoStatistic {
public:
    DemoStatistic() = default;
};

// Entry port: the base behaviour (always home and prepared).
class DemoEntryPort : public VROPort {
public:
    DemoEntryPort();
};

// Transport: remembers its speed (motor steps per second) and which motors
// run. The trade-show simulator asks for motor 0 from its own thread, so the
// running mask is atomic.
class DemoTransport : public VROTransport {
public:
    DemoTransport();
    int setSpeed(double speed) override;
    double getSpeed() override;
    int start(int motor) override;
    int stop(int motor) override;
    int halt() override;
    // Motors 0..5: nonzero while the motor runs; 0 for any other number.
    int isBusy(int motor) override;
    using VROBase::isBusy;
    // Plate speed in metres per second: motor speed times increment.
    double plateSpeed() const;
    // Adds the distance run while motor 0 runs.
    int execute() override;
    void connect(VROStatistic* statistic) { stat = statistic; }

private:
    void countDistance();

    VROStatistic* stat = nullptr;
    std::atomic<int> running{0};
    unsigned long lastStep = 0;
    double runMetres = 0.0;
};

// Eraser with six lamps that go out by themselves after the erase time.
class DemoErasor : public VROErasor {
public:
    DemoErasor();
    int start(int lamp) override;
    int stop(int lamp) override;
    int execute() override;
    void connect(VROStatistic* statistic) { stat = statistic; }

private:
    VROStatistic* stat = nullptr;
};

// Keyboard without keys.
class DemoKeyboard : public VROKeyboard {
public:
    DemoKeyboard();
};

// The slot: start() lets a plate come after [Demo] PlateArrival seconds;
// it is pulled through by the transport at the speed that the mode's
// set-up gave, for its length [Demo] PlateLength (metres), and erased on its
// way out. With several plates per start (setPlatesPerStart) the next one
// comes PlateArrival seconds after the one before has passed. The slot is
// busy while a plate passes; the scan is finished once it is through.
// stop() ends a pass at once and lets no further plate come; suspend()
// halts the transport, resume() goes on.
class DemoSlot : public VROSlot {
public:
    enum State { SLOT_IDLE = 1, SLOT_WAITING = 2, SLOT_SCANNING = 3, SLOT_SUSPENDED = 4 };

    DemoSlot();
    void connect(DemoTransport* transport, VROErasor* erasor, VROStatistic* statistic, VROPort* entry);
    const char* createStateName(int s) override;
    int setParams(ini2* settings) override;
    int start() override;
    int stop() override;
    int suspend() override;
    int resume() override;
    int isBusy() override;
    int isScanFinished() override;
    int execute() override;

    // Ticks the pass of a plate lasts at the transport's present speed.
    unsigned long passTicks() const;
    int platesPassed() const { return passed; }
    // Plates that each start() lets come (at least 1; 1 at first).
    void setPlatesPerStart(int n) { platesPerStart = n < 1 ? 1 : n; }
    int getPlatesPerStart() const { return platesPerStart; }

private:
    void beginPass();
    void endPass(bool complete);

    DemoTransport* transport = nullptr;
    VROErasor* erasor = nullptr;
    VROStatistic* stat = nullptr;
    VROPort* entry = nullptr;
    double plateArrival = 0.5; // seconds
    double plateLength = 0.03; // metres
    unsigned long since = 0;   // start of the wait or of the pass (ticks)
    unsigned long passLength = 0;
    unsigned long passDone = 0; // ticks of the pass already run (suspend)
    bool plateWaiting = false;
    int passed = 0;
    int platesPerStart = 1;
    int platesLeft = 0; // plates still to come after the one waiting or passing
};

// The image pool of the demo: the standalone pool, which also takes
// [Demo] ImageWritePause (milliseconds per block of the raw file read while
// an image is made, 0 by default) for the generators of the model.
class DemoImagePool final : public VROStandalone {
public:
    ~DemoImagePool() override { stopThreads(); }
    int setParams(ini2* settings) override;
    const std::atomic<int>* writePause() const { return &pauseMs; }

private:
    std::atomic<int> pauseMs{0};
};

class DemoModel {
public:
    // The fixed folder of the simulated card's files.
    static constexpr const char* kCardFolder = "/mnt/card";
    static constexpr int kPoolSize = 12;

    DemoModel();
    ~DemoModel();
    DemoModel(const DemoModel&) = delete;
    DemoModel& operator=(const DemoModel&) = delete;

    // The model's wiring, called once by the application after the logging
    // set-up: modules to each other, the sampler to the capture device, the
    // stream source and the temporary-file writer (simulated in demo mode),
    // the image pool to the sampler and the simulated card, the
    // acquisition's log to the daemon's log. Returns 0.
    int connectObjects();

    VROSystem& system() { return sys; }
    VROSample2& sampler() { return smp; }
    DemoImagePool& imagePool() { return pool; }
    VROStatistic& statistic() { return stat; }
    DemoSlot& slot() { return slt; }
    DemoTransport& transport() { return trans; }
    SimulatedStorageCard& card() { return simCard; }
    SimBoard* board() { return simBoard; }

private:
    // The acquisition's previous log sink comes back once every module and
    // thread that may log through the model's sink is gone.
    AcqLogSinkScope logSink;
    // The board comes next: the modules open the bus when they are made.
    SimBoard* simBoard;
    SimulatedStorageCard simCard;
    // Capture device, stream source and temporary-file writer, made by the
    // wiring; they outlive the sampler that uses them.
    std::unique_ptr<MemoryMappedDevice> memoryDevice;
    std::unique_ptr<CCICDevice> cameraDevice;
    std::unique_ptr<OrvaloTradeshowSimulator> simulator;
    std::unique_ptr<OrvaloGrabber> grabber;
    TempFileProcessor processor;

    DemoStatistic stat;
    VROIo io;
    VRODisplay disp;
    DemoEntryPort entryPort;
    DemoSlot slt;
    DemoTransport trans;
    DemoErasor erasor;
    VROSample2 smp;
    DemoKeyboard keyboard;
    DemoImagePool pool;
    VROScanManager scanManager;
    VROSystem sys;
    VROModelPool<kPoolSize> modelPool;
};
