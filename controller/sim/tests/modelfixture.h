// Test bench of a scanner model's modules on its simulated board: the board
// fixture of the model (BoardFixture) in a temporary SCANNER_ROOT, a module
// clock moved by the test (10 ms ticks, the board's clock in step with it)
// and the controller log in a file below the root.
#pragma once

#include "boardfixture.h"

#include "ini2.h"
#include "log.h"
#include "scannerpath.h"
#include "vrobase.h"
#include "vroglobals.h"
#include "vrostatistic.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <memory>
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

template <class BoardFixture> class ModelTest : public BoardFixture {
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

// A voltage on a channel of the boards' voltage monitor (3.3 V reference)
// as the module averages it: the simulated converter's 8-bit sample,
// converted back.
inline double monitorVolts(double volts, double divider)
{
    double raw = std::round(volts * divider * 256.0 / 3.3);
    raw = raw < 0 ? 0 : (raw > 255 ? 255 : raw);
    return raw * 3.3 / 256.0 / divider;
}

// A report value, or "(missing)".
inline std::string reportValue(ini2 &doc, const char *section, const char *key)
{
    char text[1024] = "";
    if (doc.get(section, key, text) != 0)
        return "(missing)";
    return text;
}

// An inputs and outputs module whose high-voltage wait moves the board's
// clock instead of sleeping.
template <class Io> class QuickIo : public Io {
public:
    explicit QuickIo(SimBoard *board) : board(board) {}

protected:
    void waitMs(unsigned ms) override { board->advance(ms); }

private:
    SimBoard *board;
};

// A statistic module without the pause after each EEPROM write.
template <class Statistic> class QuickStatistic : public Statistic {
protected:
    void writePause() override {}
};

// The statistic module and the eraser that counts into it, started as the
// application starts them, on a board whose counter EEPROM is kept in a
// file below the root.
template <class BoardFixture, class Statistic, class Erasor> class CountingTest : public ModelTest<BoardFixture> {
protected:
    bool persistent() const override { return true; }
    void TearDown() override
    {
        erasor.reset();
        stat.reset();
        ModelTest<BoardFixture>::TearDown();
    }
    // Two statistic steps restore the counters; one eraser step makes the
    // lamps ready.
    void startModules()
    {
        stat.reset(new QuickStatistic<Statistic>());
        stat->execute();
        stat->execute();
        erasor.reset(new Erasor());
        erasor->connect(stat.get());
        erasor->execute();
    }
    // Everything goes, then the board comes back with its EEPROM file.
    void restart()
    {
        erasor.reset();
        stat.reset();
        this->restartBoard();
        startModules();
    }
    unsigned long counter(int id) { return stat->getEvent(static_cast<VROSTAT>(id)); }

    std::unique_ptr<QuickStatistic<Statistic>> stat;
    std::unique_ptr<Erasor> erasor;
};
