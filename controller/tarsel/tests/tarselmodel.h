// The Tarsel modules wired as the Tarsel controller wires them, on the
// simulated Tarsel board: statistic, inputs and outputs, display, four
// entries, four slots, transport and eraser in pool order (the sampler, the
// image pool, the scan manager and the system module are left out). The
// test plays the system module: it hands over the transport settings,
// starts the polygon mirror, initialises the slots through the slot list
// and starts and stops them; tick() runs the pool one main-loop tick at a
// time on the test clock, and nothing waits in real time.
#pragma once

#include "tarselfixture.h"

#include "tarselentry.h"
#include "tarselerasor.h"
#include "tarselio.h"
#include "tarselslot.h"
#include "tarselstatistic.h"
#include "tarseltransport.h"
#include "vrodisplay.h"

#include <functional>
#include <memory>
#include <vector>

class TarselModelTest : public TarselTest {
protected:
    // Transport settings of the tests: 20000 steps/s, a run length of
    // 0.01 m (17196 steps, 0.86 s), 0.03 m to scan.
    static constexpr double kSpeed = 20000.0;
    static constexpr double kDistance = 0.01;
    static constexpr int kRunLength = 17196;

    void SetUp() override
    {
        TarselTest::SetUp();
        board->setHighVoltageSlew(0);
        board->setPolygonRamp(0);
        st.reset(new QuickStatistic<TarselStatistic>());
        io.reset(new QuickIo<TarselIo>(board.get()));
        display.reset(new VRODisplay());
        for (int i = 0; i < 4; ++i)
            entries[i].reset(new TarselEntry(i));
        for (int i = 0; i < 4; ++i)
            slots[i].reset(new TarselSlot(i));
        transport.reset(new TarselTransport());
        erasor.reset(new TarselErasor());

        pool = {st.get(), io.get(), display.get()};
        for (auto &e : entries)
            pool.push_back(e.get());
        for (auto &s : slots)
            pool.push_back(s.get());
        pool.push_back(transport.get());
        pool.push_back(erasor.get());

        erasor->connect(st.get());
        for (auto &e : entries)
            e->connect(st.get(), io.get());
        for (int i = 0; i < 4; ++i)
            slots[i]->connect(display.get(), st.get(), io.get(), erasor.get(), transport.get(), entries[i].get());
        transport->connect(st.get(), io.get());
        for (auto &s : slots)
            slotList.append(s.get());
        io->execute();
        io->execute();
    }

    void TearDown() override
    {
        erasor.reset();
        transport.reset();
        for (auto &s : slots)
            s.reset();
        for (auto &e : entries)
            e.reset();
        display.reset();
        io.reset();
        st.reset();
        TarselTest::TearDown();
    }

    // One main-loop tick per count: the clocks move by one tick, then every
    // pooled module runs once.
    void tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            pass(1);
            for (VROBase *m : pool)
                m->execute();
        }
    }
    // Ticks until the condition holds (checked after each tick); the ticks
    // it took, or -1 when it did not hold within limit.
    int tickUntil(const std::function<bool()> &condition, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            tick();
            if (condition())
                return i;
        }
        return -1;
    }

    // The system module's start: transport settings, polygon mirror, the
    // slots' INIT; then the ticks until no slot is busy.
    void startUp()
    {
        transport->setDistance(kDistance);
        transport->setSpeed(kSpeed);
        io->startPenta(1);
        slotList.Init(0);
        ASSERT_GT(tickUntil([&] { return !slotList.isBusy(); }, 5000), 0);
    }
    // A scan starts: the lamps of the mode enabled, every slot started; the
    // ticks until every slot waits for a plate.
    void startScan()
    {
        for (int i = 0; i < 4; ++i)
            erasor->enable(i, 1);
        slotList.start();
        ASSERT_GT(tickUntil([&] { return allIn(TarselSlot::WAITFORIP); }, 3000), 0);
    }
    bool allIn(int state)
    {
        for (auto &s : slots)
            if (s->getState() != state)
                return false;
        return true;
    }
    unsigned long counter(int id) { return st->getEvent(static_cast<VROSTAT>(id)); }
    unsigned leds(int slot) { return display->getSlot(slot); }

    std::unique_ptr<QuickStatistic<TarselStatistic>> st;
    std::unique_ptr<TarselIo> io;
    std::unique_ptr<VRODisplay> display;
    std::unique_ptr<TarselEntry> entries[4];
    std::unique_ptr<TarselSlot> slots[4];
    std::unique_ptr<TarselTransport> transport;
    std::unique_ptr<TarselErasor> erasor;
    std::vector<VROBase *> pool;
    VROSlots slotList;
};
