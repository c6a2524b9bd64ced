// Test bench of the whole Pemo controller: the Pemo application with its
// model on the simulated Pemo board and card, in a temporary SCANNER_ROOT
// with the Pemo's default settings. The module clock and the board's clock
// move together, one 10 ms tick per pass of the main loop, so a test walks
// through minutes of the scanner's life in a moment; the board's pixel
// stream is pumped every ten ticks and the capture thread is given the time
// to take it. While the sampler runs, every tick also lasts a millisecond of
// real time, so that the threads that write the temporary file keep up as
// they would with the real clock.
#pragma once

#include "pemofixture.h"

#include "capturedevice.h"
#include "ini2.h"
#include "pemomodel.h"
#include "pemoviewctrl.h"
#include "simgrabber.h"
#include "testroot.h"

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The application whose main loop the test runs one pass at a time.
class SteppedPemoApp : public pemoviewctrl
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

class PemoScannerTest : public PemoTest
{
protected:
    void SetUp() override
    {
        PemoTest::SetUp();
        gDemoMode = 0;
        connected = 0;
        gImageCreationMode = 0;
        gPollMode = 0;
        ASSERT_EQ(0, pemoviewctrl::installSimulationFiles());
        customiseSettings();
        board->setHighVoltageSlew(0);   // the voltage waits would not see the manual clock move
        PemoModel::Options options;
        options.board = &pemo();
        options.streamThread = false;
        model.reset(new PemoModel(options));
        // The application object takes the log over; the bench's log stays.
        Log *mine = stdlog;
        app.reset(new SteppedPemoApp());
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
        PemoTest::TearDown();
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

    PemoSystem &sys() { return model->system(); }

    // The last state changes and errors of the log, for a failure message.
    std::string lastTransitions(size_t count = 30) const
    {
        std::istringstream in(logText());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("stateTransition") != std::string::npos || line.find("err ") == 0)
                lines.push_back(line.substr(line.find("[vroctrl]") + 10));
        std::string out;
        for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
            out += "\n  " + lines[i];
        return out;
    }

    // One pass of the main loop, the clocks one tick on.
    void tick()
    {
        pass(1);
        app->step();
        if (++sincePump >= 10) {
            sincePump = 0;
            model->grabber()->pump();
            waitUntil([] { return MemoryMappedDevice::held() == 0; }, 2000);
        }
        if (model->sampler().getState() == SAMPLER_RUNNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

    // Boots to IDLE and connects a client that lets the controller make the
    // images, with the mode selected.
    void bootAndConnect(int mode = 0x31)
    {
        ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << sys().getStateName(-1);
        ASSERT_EQ(0, sys().connectDevice());
        gImageCreationMode = 1;
        ASSERT_TRUE(reachState(SYS_CONNECTED, 10));
        ASSERT_EQ(0, sys().setMode(mode));
    }
    // Starts and ticks until the entry stands open for a plate.
    void startAndOpen()
    {
        ASSERT_EQ(0, sys().start());
        ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_WAITFORIP &&
                                           pemo().sliderPosition() == SimPemoBoard::Slider::Back; },
                              2000))
            << model->slot().getStateName(-1);
    }

    std::unique_ptr<PemoModel> model;
    std::unique_ptr<SteppedPemoApp> app;
    int sincePump = 0;
};
