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

#include "../../framework/tests/controllerbench.h"

#include "capturedevice.h"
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

class PemoScannerTest : public ControllerBench<PemoTest, PemoModel, pemoviewctrl> {
protected:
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

    // One pass of the main loop, the clocks one tick on; the board's pixel
    // stream every ten ticks.
    void tick() override
    {
        ControllerBench::tick();
        if (++sincePump >= 10) {
            sincePump = 0;
            model->grabber()->pump();
            waitUntil([] { return MemoryMappedDevice::held() == 0; });
        }
        if (model->sampler().getState() == SAMPLER_RUNNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Starts and ticks until the entry stands open for a plate.
    void startAndOpen()
    {
        ASSERT_EQ(0, sys().start());
        ASSERT_TRUE(tickUntil(
            [&] {
                return model->slot().getState() == SLOT_WAITFORIP &&
                       pemo().sliderPosition() == SimPemoBoard::Slider::Back;
            },
            2000))
            << model->slot().getStateName(-1);
    }

    int sincePump = 0;
};
