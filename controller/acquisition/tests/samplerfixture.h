// Fixture of the sampler tests: a folder of its own as SCANNER_ROOT, the
// simulated board on the bus, an I/O module that records what the sampler
// asks of it, and a stream source that records its settings.
#pragma once

#include "capturedevice.h"
#include "imagesource.h"
#include "sampler.h"
#include "scannerpath.h"
#include "simboard.h"
#include "tempfile.h"
#include "testroot.h"
#include "vroglobals.h"
#include "vroio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class RecordingIo : public VROIo {
public:
    RecordingIo() : VROIo(0, 0, 0.0f) {}
    int setPentaRPM(int rpm) override
    {
        calls.push_back("rpm " + std::to_string(rpm));
        return rpmResult;
    }
    int setLaserPower(int p) override
    {
        calls.push_back("power " + std::to_string(p));
        return 0;
    }
    int setLaserTimeConstant(int t) override
    {
        calls.push_back("timeconst " + std::to_string(t));
        return 0;
    }
    int setLaserFocus(int f) override
    {
        calls.push_back("focus " + std::to_string(f));
        return 0;
    }
    float getPmtSetVoltage() override { return 850.0f; }
    int setPmtVoltage(float v) override
    {
        calls.push_back("hv " + std::to_string(static_cast<int>(v)));
        return v == 0.0f ? hvOffResult : 0;
    }
    float getPmtVoltage() override { return 0.0f; }
    // The next ADC means (the last one repeats).
    int getADCMeanValue() override
    {
        int v = adc.empty() ? 0 : adc.front();
        if (adc.size() > 1)
            adc.pop_front();
        return v;
    }
    int setADCOffset(int o) override
    {
        calls.push_back("adcoffset " + std::to_string(o));
        return 0;
    }

    std::vector<std::string> calls;
    std::deque<int> adc;
    int rpmResult = 0;
    int hvOffResult = 0;
};

class RecordingGenerator : public IVideoGenerator {
public:
    int initFormat(int w, int h, int) override
    {
        width = w;
        height = h;
        return 0;
    }
    int setup(VideoGeneratorConfig &c) override
    {
        config = c;
        ++setups;
        return 0;
    }
    int start() override
    {
        ++starts;
        return startResult;
    }
    int stop() override
    {
        ++stops;
        return 0;
    }
    int width = 0, height = 0, setups = 0, starts = 0, stops = 0, startResult = 0;
    VideoGeneratorConfig config;
};

// A sampler without pauses in its set-up.
class TestSampler : public VROSample2 {
protected:
    void waitMs(unsigned) override {}
};

class SamplerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeScannerRoot("sampler_test");
        ASSERT_FALSE(root.empty());
        // The module's 200 ms steps run only when a test calls them.
        setClockSource([] { return 1000UL; });
        board.reset(new SimBoard(false));
        board->install();
        sampler.reset(new TestSampler);
        sampler->connect(&io);
        sampler->setVideoDevice(&device);
        sampler->setVideoGenerator(&generator);
        processor.setPacing(false);
        sampler->setFrameProcessor(&processor);
        int w = 1024, h = 20;
        device.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    }
    void TearDown() override
    {
        sampler.reset();
        board->uninstall();
        board.reset();
        setClockSource(nullptr);
        ASSERT_TRUE(removeScannerRoot(root));
    }

    // The module steps until the state is reached (at most a few ticks).
    bool stepTo(int state)
    {
        for (int i = 0; i < 5 && sampler->getState() != state; ++i)
            sampler->execute();
        return sampler->getState() == state;
    }

    template <class F> static bool waitFor(F cond, int ms = kThreadWaitMs) { return waitUntil(cond, ms); }

    static bool exists(const std::string &fixed) { return access(scannerPath(fixed).c_str(), F_OK) == 0; }

    std::string root;
    std::unique_ptr<SimBoard> board;
    RecordingIo io;
    RecordingGenerator generator;
    MemoryMappedDevice device;
    TempFileProcessor processor;
    std::unique_ptr<TestSampler> sampler;
};
