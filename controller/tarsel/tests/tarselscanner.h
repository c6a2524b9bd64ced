// Test bench of the whole Tarsel controller: the Tarsel application with its
// model on the simulated four-entry board and card, in a temporary
// SCANNER_ROOT with the Tarsel's default settings. The module clock and the
// board's clock move together, one 10 ms tick per pass of the main loop, so
// a test walks through minutes of the scanner's life in a moment. The
// board's pixel stream is not pumped: a plate passes the slots and the
// transport, the sampler runs without data.
#pragma once

#include "tarselfixture.h"

#include "ini2.h"
#include "simulatedctrl.h"
#include "tarselctrl.h"
#include "../tarselmodel.h"  // the application's model (tests/tarselmodel.h is the module bench)
#include "vroglobals.h"

#include <functional>
#include <memory>
#include <string>

// The application whose main loop the test runs one pass at a time.
class SteppedTarselApp : public tarselctrl
{
public:
    void step()
    {
        setPassLimit(1);
        vroctrl::run();
    }

protected:
    // The test's standard input is no console.
    int pollKey() override { return -1; }
};

class TarselScannerTest : public TarselTest
{
protected:
    void SetUp() override
    {
        TarselTest::SetUp();
        gDemoMode = 0;
        connected = 0;
        gImageCreationMode = 0;
        gPollMode = 0;
        ASSERT_EQ(0, simulatedctrl::installSimulationFiles(tarselctrl::simulationFiles()));
        customiseSettings();
        // The waits for the voltage and the mirror would not see the manual
        // clock move.
        board->setHighVoltageSlew(0);
        board->setPolygonRamp(0);
        TarselModel::Options options;
        options.board = &tarsel();
        options.streamThread = false;
        model.reset(new TarselModel(options));
        // The application object takes the log over; the bench's log stays.
        Log *mine = stdlog;
        app.reset(new SteppedTarselApp());
        delete exchangeStandardLog(mine);
        app->setModel(model.get());
        ASSERT_EQ(0, app->connectObjects());
    }
    void TearDown() override
    {
        app.reset();
        model.reset();
        connected = 0;
        gImageCreationMode = 0;
        TarselTest::TearDown();
    }

    // Changes to the default device settings before the model is made.
    virtual void customiseSettings() {}
    // Sets one device setting in /opt/device.ini.
    void setDeviceSetting(const char *section, const char *key, const char *value)
    {
        ini2 device("/opt/device.ini");
        device.set(section, key, value);
        ASSERT_EQ(0, device.write("/opt/device.ini"));
    }

    // The last lines of the log, for a failure message.
    std::string logTail(size_t count = 30) const
    {
        const std::string all = logText();
        size_t at = all.size();
        for (size_t n = 0; n <= count && at > 0;)
            if (all[--at] == '\n')
                ++n;
        return all.substr(at);
    }

    TarselSystem &sys() { return model->system(); }
    TarselTransport &transport() { return model->transport(); }
    unsigned long counter(int id) { return model->statistic().getEvent(static_cast<VROSTAT>(id)); }

    // One pass of the main loop, the clocks one tick on.
    void tick()
    {
        pass(1);
        app->step();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // Ticks until cond holds, at most limit ticks: whether it held.
    bool tickUntil(const std::function<bool()> &cond, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (cond())
                return true;
            tick();
        }
        return cond();
    }
    bool reachState(int s, int limit) { return tickUntil([&] { return sys().getState() == s; }, limit); }
    // For failure messages.
    std::string where() { return std::string(sys().getStateName(-1)) + "\n" + logTail(); }

    // Boots to IDLE, connects a client that lets the controller make the
    // images and selects the mode.
    void bootAndConnect(int mode = 0x31)
    {
        ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << sys().getStateName(-1);
        ASSERT_EQ(0, sys().connectDevice());
        gImageCreationMode = 1;
        ASSERT_TRUE(reachState(SYS_CONNECTED, 10));
        ASSERT_EQ(0, sys().setMode(mode));
    }
    // Starts the scan and ticks until the system waits for a plate.
    void startScan()
    {
        ASSERT_EQ(0, sys().start());
        ASSERT_TRUE(reachState(SYS_CAPTURE_IDLE, 3000)) << sys().getStateName(-1);
    }

    std::unique_ptr<TarselModel> model;
    std::unique_ptr<SteppedTarselApp> app;
};
