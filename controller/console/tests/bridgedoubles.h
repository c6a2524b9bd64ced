// Doubles of the controller's modules for the console's bridge and the
// Pemo add-on: each records the calls the console makes, as "name args"
// texts in one shared list, in call order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "stubsampler.h"
#include "vroio.h"
#include "vroport.h"
#include "vroslot.h"
#include "vrostatistic.h"
#include "vrosystem.h"

namespace consoletest {

// Lets console tests see which module calls a key press causes. Command overrides pass a text
// through record into the single list returned here, while state queries answer from plain fields
// that the test sets. A test clears the list, drives the console and compares the whole list,
// which checks order and unwanted calls at once. The list outlives a single test and has no lock
// of its own, so it must be cleared between cases and guarded when a second thread calls the
// doubles.
inline std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

// Hands back the result, so an override can record and answer in one statement; 0 stands for
// success.
inline int record(const std::string& call, int result = 0)
{
    calls().push_back(call);
    return result;
}

// The cast matters for modes with the top bit set: 0x80000001 is negative as an int but comes out
// as "80000001". There is no 0x prefix, and 33 gives "21".
inline std::string hex(int v)
{
    char text[16];
    snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
    return text;
}

struct RecordingSystem : VROSystem {
    int connectDevice() override { return record("connectDevice"); }
    int disconnectDevice() override { return record("disconnectDevice"); }
    int start() override { return record("start"); }
    int stopRequest() override { return record("stopRequest"); }
    int stop() override { return record("stop"); }
    int recover() override { return record("recover"); }
    int setErasorState(int on) override { return record("setErasorState " + std::to_string(on)); }
    int setMode(int id) override
    {
        // Kept so that getMode, and with it the control line, shows the mode just set.
        mode = id;
        return record("setMode " + hex(id));
    }
    int getMode() override { return mode; }
    // The base's answer for an action it does not know; the others are
    // only recorded.
    int action(int id) override { return record("action " + std::to_string(id), id == 4 ? VROSystem::action(id) : 0); }
    int setOpmode(int m) override
    {
        // The base is called as well, so the mode is really set and not only recorded.
        VROBase::setOpmode(m);
        return record("system opmode " + std::to_string(m));
    }
    int mode = 0;
};

struct RecordingSlot : VROSlot {
    RecordingSlot() { setEntity(ENTITY_SLOT); }
    int prepare() override { return record("slot prepare"); }
    int off() override { return record("slot off"); }
    int reject() override { return record("slot reject"); }
    int start() override { return record("slot start"); }
    int stop() override { return record("slot stop"); }
    int suspend() override { return record("slot suspend"); }
    int resume() override { return record("slot resume"); }
    int isBusy() override { return 0; }
};

struct RecordingSampler : StubSampler {
    int start() override { return record("sampler start"); }
    int stop() override { return record("sampler stop"); }
};

struct RecordingEraser : VROErasor {
    RecordingEraser() { setEntity(ENTITY_ERASE); }
    int enable(int n, int on) override
    {
        return record("eraser enable " + std::to_string(n) + " " + std::to_string(on));
    }
    int start(int n) override
    {
        // One flag serves all eraser numbers; isOn ignores which one is asked for.
        on = 1;
        return record("eraser start " + std::to_string(n));
    }
    int stop(int n) override
    {
        on = 0;
        return record("eraser stop " + std::to_string(n));
    }
    int isOn(int) override { return on; }
    int on = 0;
};

// Inputs and outputs whose outputs are only recorded.
struct RecordingIo : VROIo {
    int setLaserPower(int p) override
    {
        // Remembered for getLaserPower, which answers 3 until a test or the console sets another
        // value.
        power = p;
        return record("setLaserPower " + std::to_string(p));
    }
    int getLaserPower() override { return power; }
    int setLaser(int on) override { return record("setLaser " + std::to_string(on)); }
    int setLaserFocus(int f) override { return record("setLaserFocus " + std::to_string(f)); }
    int setPentaRPM(int rpm) override { return record("setPentaRPM " + std::to_string(rpm)); }
    int startPenta(int on) override { return record("startPenta " + std::to_string(on)); }
    // Fractions are cut off, so 900.7 would be recorded as 900.
    int setPmtVoltage(float v) override { return record("setPmtVoltage " + std::to_string(static_cast<int>(v))); }
    int setFanSpeed(int level) override { return record("setFanSpeed " + std::to_string(level)); }
    int execute() override { return record("io execute"); }
    int power = 3;
};

// A plate entry with the sensor byte as its property "input".
struct FakeEntry : VROPort {
    FakeEntry()
    {
        // pemoEntry looks the module up by this entity and casts it to VROPort, so both the entity
        // and the base class are needed.
        setEntity(ENTITY_ENTRY);
        // Registers the address of input, the field that setSensor changes later.
        addProperty("input", &input);
    }
    int Init(int n) override { return record("entry Init " + std::to_string(n)); }
    int prepare() override { return record("entry prepare"); }
    int off() override { return record("entry off"); }
    int feedIn() override { return record("entry feedIn"); }
    int recover() override
    {
        // Clearing the error lets the next pass of the injection test get past its recovery
        // branch.
        error = 0;
        return record("entry recover");
    }
    int setOpmode(int m) override
    {
        VROBase::setOpmode(m);
        return record("entry opmode " + std::to_string(m));
    }
    int isBusy() override { return busy; }
    int hasError() override { return error; }
    int isFoilIn() override { return foil; }
    // Changes one bit and keeps the others: from 0x80, setSensor(2, true) gives 0x84, and
    // setSensor(7, false) then gives 0x04.
    void setSensor(int bit, bool on) { input = on ? (input | (1L << bit)) : (input & ~(1L << bit)); }
    long input = 0;
    int busy = 0;
    int error = 0;
    int foil = 0;
};

struct FakeTransport : VROTransport {
    FakeTransport() { setEntity(ENTITY_TRANSPORT); }
    using VROTransport::speed;
    int setSpeed(double v) override
    {
        speed = v;
        char text[64];
        // Six decimals keep the test speed complete, as "transport speed 8931.322398".
        snprintf(text, sizeof text, "transport speed %.6f", v);
        return record(text);
    }
    double getSpeed() override { return speed; }
    // Start, stop and halt leave no record and do not touch running, so only speed changes appear
    // in the list and the test decides when the transport is busy.
    int start(int) override { return 0; }
    int stop(int) override { return 0; }
    int halt() override { return 0; }
    int isBusy(int) override { return running; }
    int getPos() override { return position; }
    double getRealPos() override { return metres; }
    int running = 0;
    int position = 0;
    double metres = 0.0;
};

struct FakeStatistic : VROStatistic {
    // Any other event reads 0, so a test notices when the wrong counter is used.
    unsigned long getEvent(VROSTAT id) override { return id == STAT_ENTRY_FEEDS_1 ? feeds : 0; }
    // Recorded so that a test can see whether and how often the counters are saved.
    int Backup() override { return record("statistic Backup"); }
    unsigned long feeds = 0;
};

} // namespace consoletest
