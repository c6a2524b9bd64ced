// Test bench of a scanner model's modules on its simulated board: the board
// fixture of the model (BoardFixture) in a temporary SCANNER_ROOT, a module
// clock moved by the test (10 ms ticks, the board's clock in step with it)
// and the controller log in a file below the root.
#pragma once

#include "boardfixture.h"

#include "log.h"
#include "scannerpath.h"
#include "vrobase.h"
#include "vroglobals.h"

#include <atomic>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

inline std::atomic<unsigned long> &modelTicks()
{
    static std::atomic<unsigned long> ticks{10000};
    return ticks;
}

inline unsigned long modelClock()
{
    return modelTicks().load();
}

template <class BoardFixture>
class ModelTest : public BoardFixture
{
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        setClockSource(modelClock);
        this->board->useManualClock(true);
        stdlog = new Log("file:///opt/log/vro.log", 9, "VRO", "test");
    }
    void TearDown() override
    {
        delete exchangeStandardLog(nullptr);
        setClockSource(nullptr);
        BoardFixture::TearDown();
    }

    // Moves the clocks by ticks without a step.
    void pass(unsigned long ticks)
    {
        modelTicks() += ticks;
        this->board->advance(static_cast<unsigned>(ticks * 10));
    }
    // Runs ticks main-loop steps of the modules: each tick moves the clocks
    // by one and steps every module once, in the order given.
    void run(std::initializer_list<VROBase *> modules, int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            pass(1);
            for (VROBase *m : modules)
                m->execute();
        }
    }

    std::string logText() const
    {
        std::ifstream in(scannerPath("/opt/log/vro.log.001"));
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool logged(const std::string &part) const { return logText().find(part) != std::string::npos; }

    unsigned transfers(int address, SimTransfer::Kind kind, int command) const
    {
        unsigned n = 0;
        for (const SimTransfer &t : this->transfersTo(address, kind))
            if (t.command == command)
                ++n;
        return n;
    }
};
