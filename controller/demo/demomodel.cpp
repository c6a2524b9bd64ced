// The demo model's modules and wiring.
#include "demomodel.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include <json/json.h>

#include "imagegenerator.h"
#include "ini2.h"
#include "jsonconv.h"
#include "rawwordsource.h"
#include "scannerpath.h"
#include "simboard.h"
#include "vroctrl.h"
#include "vroglobals.h"

namespace {

// The acquisition's messages go to the daemon's log.
void forwardAcquisitionLog(int level, const char* text)
{
    ::slog(level, "%s", text);
}

// Ticks (10 ms) of a time in seconds, at least one.
unsigned long secondsToTicks(double seconds)
{
    // Written as a negation so that NaN also ends here, along with zero and negative times.
    if (!(seconds > 0))
        return 1;
    // Rounds up: 0.031 s are 3.1 ticks and give 4. The cap below keeps the cast defined for huge
    // or infinite values.
    const double ticks = std::ceil(seconds * 100.0);
    return ticks > 1e9 ? 1000000000UL : static_cast<unsigned long>(ticks);
}

// The temporary file an image-info record names (empty when it names none).
std::string recordTempFile(const Json::Value& record)
{
    const Json::Value& info = Json::member(record, "AdditionalScanInfo");
    return Json::asString(Json::member(info, "PathTempfile"));
}

} // namespace

namespace {

// The raw file of the generator's image, read with a pause before every
// block of words.
class PausedRawFile : public RawWordSource {
public:
    // Keeps the generator as a plain pointer. The generator owns this source through
    // setWordSource(), so it must not be used apart from it.
    PausedRawFile(const ImageGenerator* generator, std::function<bool()> ended, int pauseMs)
        : g(generator), endOfStream(std::move(ended)), pause(pauseMs)
    {}
    int open() override
    {
        // The path is read from the metadata at the first open, not at construction, when the
        // factory has only just made the generator. Later opens use the same source again.
        if (!file)
            file.reset(new TempFileWordSource(scannerPath(recordTempFile(g->metadata())), endOfStream, nullptr));
        return file->open();
    }
    // Before the first open there is no file: seek and read then return -1, and wait reports the
    // end.
    int seek(int64_t offset) override { return file ? file->seek(offset) : -1; }
    long read(uint16_t* words, size_t maxWords) override
    {
        // Slows the image assembly down, which stretches the time in which an image is only partly
        // written.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        return file ? file->read(words, maxWords) : -1;
    }
    WaitResult wait(int ms) override { return file ? file->wait(ms) : kEnd; }
    void close() override
    {
        if (file)
            file->close();
    }
    const char* name() const override { return file ? file->name() : "paused raw file"; }

private:
    const ImageGenerator* g;
    std::function<bool()> endOfStream;
    int pause;
    std::unique_ptr<TempFileWordSource> file;
};

} // namespace

// Returns a factory that is called for each new generator. It keeps both pointers, so the sampler
// and the pause value must outlive it.
std::function<std::unique_ptr<ImageGenerator>()> sampledGeneratorFactory(VROSample2* source,
                                                                         const std::atomic<int>* pauseMs)
{
    // The image assembly reads the temporary file while the sampler may
    // still write it; the file is complete once the sampler has closed it.
    return [source, pauseMs]() {
        std::unique_ptr<ImageGenerator> generator(new ImageGenerator());
        ImageGenerator* g = generator.get();
        // Tied to this one generator; the generator and the paused source get the same end test,
        // so they agree on when the raw data is complete.
        std::function<bool()> ended = sampledEndOfStream(source, g);
        g->setEndOfStream(ended);
        // Read at each call, so a changed setting applies from the next generator on. With 0 or no
        // pointer the generator keeps its own word source.
        const int pause = pauseMs ? pauseMs->load() : 0;
        if (pause > 0)
            g->setWordSource(std::unique_ptr<RawWordSource>(new PausedRawFile(g, ended, pause)));
        return generator;
    };
}

int DemoImagePool::setParams(ini2* settings)
{
    if (settings) {
        long pause = 0;
        settings->get("Demo", "ImageWritePause", &pause, 0L);
        // Milliseconds. A value outside 1 to 10000 switches the pause off instead of being
        // clamped: 250 stays 250, 20000 becomes 0.
        pauseMs = pause > 0 && pause <= 10000 ? static_cast<int>(pause) : 0;
    }
    return VROStandalone::setParams(settings);
}

// ---------------------------------------------------------------------------
// Modules
// ---------------------------------------------------------------------------

DemoEntryPort::DemoEntryPort()
{
    setEntity(ENTITY_ENTRY);
    setInstance(255);
}

DemoTransport::DemoTransport()
{
    setEntity(ENTITY_TRANSPORT);
    setInstance(255);
    // Without this the first execute() would measure its ticks from an unset time.
    lastStep = vroGetTime();
}

int DemoTransport::setSpeed(double v)
{
    // Negative speeds and NaN become 0, which plateSpeed() passes on and passTicks() treats as no
    // speed.
    speed = v > 0 ? v : 0.0;
    return 0;
}

double DemoTransport::getSpeed()
{
    return speed;
}

int DemoTransport::start(int motor)
{
    if (motor < 0 || motor > 5)
        return -2;
    // One bit per motor, motor 2 being the value 4. The atomic update leaves the other motors'
    // bits alone even when threads start and stop at once.
    running.fetch_or(1 << motor);
    return 0;
}

int DemoTransport::stop(int motor)
{
    if (motor < 0 || motor > 5)
        return -2;
    running.fetch_and(~(1 << motor));
    // Only motor 0 moves the plate and adds to runMetres, so only its stop has a distance to book.
    if (motor == 0)
        countDistance();
    return 0;
}

int DemoTransport::halt()
{
    running = 0;
    countDistance();
    return 0;
}

int DemoTransport::isBusy(int motor)
{
    if (motor < 0 || motor > 5)
        return 0;
    return (running.load() >> motor) & 1;
}

double DemoTransport::plateSpeed() const
{
    return speed * getMotorFactor() * getMotorDivisor();
}

void DemoTransport::countDistance()
{
    // Whole millimetres go to the statistic's transport counter; the rest
    // is kept for the next run.
    if (runMetres >= 0.001 && stat) {
        // 0.0305 m books 30 mm and keeps 0.0005 m. Distances below 1 mm, or any without a
        // statistic, stay in runMetres.
        const int mm = static_cast<int>(runMetres * 1000.0);
        stat->Event(STAT_TRANSPORT_RUN, mm, 0);
        runMetres -= mm / 1000.0;
    }
}

int DemoTransport::execute()
{
    const unsigned long now = vroGetTime();
    // The cast keeps the difference right when a 32-bit tick count wraps: from 0xFFFFFFFE to 3 it
    // gives 5, also where unsigned long has 64 bits.
    const unsigned long ticks = static_cast<uint32_t>(now - lastStep);
    // Moved on even while the motor rests, so that idle time is not counted as travel later.
    lastStep = now;
    if (isBusy(0)) {
        // A tick is 10 ms, hence the division by 100: 5 ticks at 0.02 m/s are 0.001 m. pos is the
        // same position in whole millimetres.
        const double metres = plateSpeed() * static_cast<double>(ticks) / 100.0;
        runMetres += metres;
        realPos += metres;
        pos = static_cast<int>(realPos * 1000.0);
    }
    return 0;
}

DemoErasor::DemoErasor()
{
    setEntity(ENTITY_ERASE);
    setInstance(255);
    multiLamp = 1;
    for (int n = 0; n < 6; ++n) {
        lampState[n] = LAMP_IDLE;
        enable(n, 1);
    }
}

// A disabled lamp is skipped with 0, not an error. Starting a lamp that is already on counts no
// further start but lets its erase time begin anew.
int DemoErasor::start(int lamp)
{
    if (lamp < 0 || lamp > 5)
        return -2;
    if (!isEnabled(lamp))
        return 0;
    if (lampState[lamp] != LAMP_ON && stat)
        stat->Event(STAT_ERASE_STARTS_1, 1, 0);
    lampState[lamp] = LAMP_ON;
    lampStart[lamp] = vroGetTime();
    return 0;
}

int DemoErasor::stop(int lamp)
{
    if (lamp < 0 || lamp > 5)
        return -2;
    if (lampState[lamp] == LAMP_ON) {
        lampState[lamp] = LAMP_IDLE;
        if (stat) {
            const unsigned long ticks = static_cast<uint32_t>(vroGetTime() - lampStart[lamp]);
            // Books whole seconds: 250 ticks count as 2.
            stat->Event(STAT_ERASE_RUN_1, static_cast<int>(ticks / 100), 0);
        }
    }
    return 0;
}

int DemoErasor::execute()
{
    // Switches lamps off through stop(), so that their running time reaches the statistic.
    for (int n = 0; n < 6; ++n)
        if (lampState[n] == LAMP_ON && vroIsTimeOver(lampStart[n], static_cast<unsigned long>(eraseTime)))
            stop(n);
    return 0;
}

DemoKeyboard::DemoKeyboard()
{
    setEntity(ENTITY_KEYBOARD);
    setInstance(255);
}

DemoSlot::DemoSlot()
{
    setEntity(ENTITY_SLOT);
    setInstance(255);
    setState(SLOT_IDLE);
}

// Stores the pointers as given. The methods test each one before use, so a part may be left out.
void DemoSlot::connect(DemoTransport* t, VROErasor* e, VROStatistic* s, VROPort* p)
{
    transport = t;
    erasor = e;
    stat = s;
    entry = p;
}

const char* DemoSlot::createStateName(int s)
{
    switch (s) {
    case SLOT_IDLE:
        return "IDLE";
    case SLOT_WAITING:
        return "WAITING";
    case SLOT_SCANNING:
        return "SCANNING";
    case SLOT_SUSPENDED:
        return "SUSPENDED";
    default:
        return VROSlot::createStateName(s);
    }
}

int DemoSlot::setParams(ini2* settings)
{
    if (!settings)
        return -2;
    settings->get("Demo", "PlateArrival", &plateArrival, 0.5);
    settings->get("Demo", "PlateLength", &plateLength, 0.03);
    // The negated tests also catch NaN. Out-of-range values fall back to the defaults, 0.5 s until
    // the plate arrives and 0.03 m of plate length.
    if (!(plateArrival >= 0) || plateArrival > 600)
        plateArrival = 0.5;
    if (!(plateLength > 0) || plateLength > 1)
        plateLength = 0.03;
    return 0;
}

unsigned long DemoSlot::passTicks() const
{
    const double v = transport ? transport->plateSpeed() : 0.0;
    // Without a speed the plate takes two seconds.
    return secondsToTicks(v > 0 ? plateLength / v : 2.0);
}

int DemoSlot::start()
{
    // A start during a pass is ignored. While the slot is still waiting, it restarts the wait and
    // refills the plate count.
    if (getState() == SLOT_SCANNING || getState() == SLOT_SUSPENDED)
        return 0;
    since = vroGetTime();
    plateWaiting = true;
    // The first plate is already under way through plateWaiting, so of 3 plates 2 are left to
    // follow it.
    platesLeft = platesPerStart - 1;
    setState(SLOT_WAITING);
    slog(7, "%s a plate comes in %.1f s", "start", plateArrival);
    return 0;
}

int DemoSlot::stop()
{
    plateWaiting = false;
    platesLeft = 0;
    // A pass broken off here is neither counted nor erased, and no next plate is queued.
    if (getState() == SLOT_SCANNING || getState() == SLOT_SUSPENDED)
        endPass(false);
    setState(SLOT_IDLE);
    return 0;
}

int DemoSlot::suspend()
{
    if (getState() != SLOT_SCANNING)
        return 0;
    // Saves the ticks run so far, because resume() resets since. Stopped after 60 of 188 ticks,
    // the pass needs 128 more once resumed, however long the break was.
    passDone += static_cast<uint32_t>(vroGetTime() - since);
    if (transport)
        transport->stop(0);
    setState(SLOT_SUSPENDED);
    return 0;
}

int DemoSlot::resume()
{
    if (getState() != SLOT_SUSPENDED)
        return 0;
    since = vroGetTime();
    if (transport)
        transport->start(0);
    setState(SLOT_SCANNING);
    return 0;
}

int DemoSlot::isBusy()
{
    // Waiting for a plate does not count as busy, so isScanFinished() also returns 1 between two
    // plates.
    return getState() == SLOT_SCANNING || getState() == SLOT_SUSPENDED ? 1 : 0;
}

int DemoSlot::isScanFinished()
{
    return isBusy() ? 0 : 1;
}

void DemoSlot::beginPass()
{
    plateWaiting = false;
    if (entry)
        entry->feedIn();
    if (stat)
        stat->Event(STAT_ENTRY_FEEDS_1, 1, 0);
    // Fixed for the whole pass: a speed set later changes only the passes after it.
    passLength = passTicks();
    passDone = 0;
    since = vroGetTime();
    if (transport)
        transport->start(0);
    setState(SLOT_SCANNING);
    slog(5, "%s plate passes for %lu ticks", "execute", passLength);
}

void DemoSlot::endPass(bool complete)
{
    if (transport)
        transport->stop(0);
    passDone = 0;
    if (complete) {
        ++passed;
        // The plate is erased on its way out.
        if (erasor && erasor->isEnabled(0))
            erasor->start(0);
        slog(5, "%s plate passed", "execute");
        if (platesLeft > 0) {
            --platesLeft;
            // The wait for the next plate begins when this one has passed, so PlateArrival is the
            // gap between plates and not their period.
            since = vroGetTime();
            plateWaiting = true;
            setState(SLOT_WAITING);
            slog(7, "%s the next plate comes in %.1f s", "execute", plateArrival);
            return;
        }
    }
    setState(SLOT_IDLE);
}

int DemoSlot::execute()
{
    const int s = getState();
    // secondsToTicks() gives at least 1, so the subtraction cannot wrap below zero; an arrival of
    // 0.5 s waits with 49.
    if (s == SLOT_WAITING && plateWaiting && vroIsTimeOver(since, secondsToTicks(plateArrival) - 1)) {
        beginPass();
    } else if (s == SLOT_SCANNING) {
        const unsigned long run = passDone + static_cast<uint32_t>(vroGetTime() - since);
        if (run >= passLength)
            endPass(true);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

DemoModel::DemoModel()
    : simBoard(startSimulatedBoard()), simCard("/sys/block/mmcblk1", kCardFolder),
      modelPool({&sys, &smp, &io, &disp, &stat, &erasor, &slt, &pool, &scanManager},
                {&stat, &io, &disp, &entryPort, &slt, &trans, &erasor, &smp, &keyboard, &pool, &scanManager, &sys})
{}

DemoModel::~DemoModel()
{
    // The stream source's thread looks the transport up in the module pool:
    // it ends before the modules go.
    if (smp.getState() != SAMPLER_IDLE)
        smp.halt();
    if (simulator)
        simulator->stop();
}

int DemoModel::connectObjects()
{
    // Comes first so that messages logged during the wiring already reach the daemon's log.
    logSink.install(forwardAcquisitionLog);

    slt.connect(&trans, &erasor, &stat, &entryPort);
    erasor.connect(&stat);
    trans.connect(&stat);
    sys.connect(&slt);
    sys.connect(&stat, &erasor, &trans, &smp, &io, &disp, &keyboard, &pool);

    smp.connect(&io);
    smp.setError(0, 0);
    smp.connect(&stat);
    // Decides once which devices exist, so gDemoMode must have its final value before the wiring;
    // DemoApp sets it while parsing the parameters.
    if (gDemoMode) {
        memoryDevice.reset(new MemoryMappedDevice());
        simulator.reset(new OrvaloTradeshowSimulator());
        // The sampler gets plain pointers; the model owns the device and the source and has to
        // keep them while the sampler works.
        smp.setVideoDevice(memoryDevice.get());
        smp.setVideoGenerator(simulator.get());
    } else {
        cameraDevice.reset(new CCICDevice());
        grabber.reset(new OrvaloGrabber());
        smp.setVideoDevice(cameraDevice.get());
        smp.setVideoGenerator(grabber.get());
    }
    smp.setFrameProcessor(&processor);

    pool.connect(&smp, &stat);
    if (gDemoMode) {
        // The demo's card sits in its slot from the start.
        simCard.insert();
        pool.setStorageCard(&simCard);
    }
    // The factory refers to the sampler and to the pool's pause value, both held by this model, so
    // it must not be used after the model is gone.
    pool.setGeneratorFactory(sampledGeneratorFactory(&smp, pool.writePause()));

    io.execute();
    io.execute();
    return 0;
}
