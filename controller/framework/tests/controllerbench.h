// Test bench of a whole controller program of a scanner model: the model's
// application with its model on the model's simulated board and card, in
// the temporary SCANNER_ROOT of the board bench (Bench, a ModelTest) with
// the model's default settings. The module clock and the board's clock move
// together, one 10 ms tick per pass of the main loop, so a test walks
// through minutes of the scanner's life in a moment. The model's pixel
// stream has no thread of its own: a bench that needs it pumps it in tick().
#pragma once

#include "ini2.h"
#include "simulatedctrl.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrosystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// The application whose main loop the test runs one pass at a time.
template <class App> class SteppedApp : public App {
public:
    void step()
    {
        this->setPassLimit(1);
        this->vroctrl::run();
    }

protected:
    // The test's standard input is no console.
    int pollKey() override { return -1; }
};

template <class Bench, class Model, class App> class ControllerBench : public Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        gDemoMode = 0;
        connected = 0;
        gImageCreationMode = 0;
        gPollMode = 0;
        ASSERT_EQ(0, simulatedctrl::installSimulationFiles(App::simulationFiles()));
        customiseSettings();
        // The voltage waits would not see the manual clock move.
        this->board->setHighVoltageSlew(0);
        customiseBoard();
        typename Model::Options options;
        options.board = static_cast<decltype(options.board)>(this->board.get());
        options.streamThread = false;
        model.reset(new Model(options));
        // The application object takes the log over; the bench's log stays.
        Log *mine = stdlog;
        app.reset(new SteppedApp<App>());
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
        Bench::TearDown();
    }

    // Changes to the default device settings before the model is made.
    virtual void customiseSettings() {}
    // Changes to the simulated board before the model is made.
    virtual void customiseBoard() {}
    // Sets one device setting in /opt/device.ini.
    void setDeviceSetting(const char *section, const char *key, const char *value)
    {
        ini2 device("/opt/device.ini");
        device.set(section, key, value);
        ASSERT_EQ(0, device.write("/opt/device.ini"));
    }

    // One pass of the main loop, the clocks one tick on.
    virtual void tick()
    {
        this->pass(1);
        app->step();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // Ticks until cond holds, at most limit ticks: whether it held.
    //
    // The threads of the image pool run in real time, which the ticks do not
    // wait for: on a loaded machine thousands of ticks may pass while one
    // works. The listing of the stored images needs no tick, so its end is
    // awaited before the next tick (the clocks stand still meanwhile, as if
    // it were quick); the making of an image may need the ticks (the pixel
    // stream), so ticks while it works do not count. Both up to a minute
    // of real time in all.
    bool tickUntil(const std::function<bool()> &cond, int limit)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        auto &pool = model->imagePool();
        for (int i = 0; i < limit;) {
            if (cond())
                return true;
            while (pool.searchThreadRunFlag() > 0 && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool imaging = pool.imageThreadRunFlag() > 0 && pool.generationFlag() > 0;
            tick();
            if (imaging && Clock::now() < deadline)
                std::this_thread::yield();
            else
                ++i;
        }
        return cond();
    }

    bool reachState(int s, int limit)
    {
        return tickUntil([&] { return model->system().getState() == s; }, limit);
    }
    // Boots to IDLE and connects a client that lets the controller make the
    // images, with the mode selected.
    void bootAndConnect(int mode = 0x31)
    {
        ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << model->system().getStateName(-1);
        ASSERT_EQ(0, model->system().connectDevice());
        gImageCreationMode = 1;
        ASSERT_TRUE(reachState(SYS_CONNECTED, 10));
        ASSERT_EQ(0, model->system().setMode(mode));
    }

    std::unique_ptr<Model> model;
    std::unique_ptr<SteppedApp<App>> app;
};
