// Scan set-up per mode: checks of the mode keys, the line geometry, and the
// sequence of sampler, transport, eraser and image-find configuration.
#include "dynamiccstring.h"
#include "ini2.h"
#include "scansetup.h"
#include "stubsampler.h"
#include "vroglobals.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroslot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs runScanSetup on mode text held in memory and compares what it hands to the hardware modules
// with values worked out from the scanner geometry. Recording doubles stand in for sampler,
// transport and eraser, and two callbacks catch the transport settings and the image-find
// configuration. The fixture wires them into one target set, and its run() builds the mode
// section, clears the result and returns the set-up's code. Doubles and device settings live for a
// whole test, so a second run() sees what the first left behind.
class SetupSampler : public StubSampler {
public:
    int setup(VROSampleConf c, int cal) override
    {
        conf = c;
        calibrate = cal;
        ++setups;
        return result;
    }

    VROSampleConf conf;
    // The -1 marks a calibrate flag that was never passed on; result is the code a test wants
    // setup() to return, such as a warning or an error.
    int calibrate = -1, setups = 0, result = 0;
};

// Keeps the requested speed and reports a different one, so a test can tell a value computed from
// the request from one read back.
class SetupTransport : public VROTransport {
public:
    int setSpeed(double v) override
    {
        asked = v;
        return 0;
    }
    // The motor runs a little slower than asked.
    double getSpeed() override { return asked * 0.9; }
    int start(int) override { return 0; }
    int stop(int) override { return 0; }
    int halt() override { return 0; }
    int isBusy(int) override { return 0; }
    using VROBase::isBusy;
    // No set-up here asks for a negative speed, so -1 means setSpeed() was not called.
    double asked = -1;
};

class SetupErasor : public VROErasor {
public:
    int setup(int erase, int start) override
    {
        eraseTicks = erase;
        startTicks = start;
        return 0;
    }
    int enable(int n, int on) override
    {
        // Packs slot and switch into one number: slot 3 switched on is recorded as 31, slot 0
        // switched on as 1.
        enabled.push_back(n * 10 + on);
        return 0;
    }
    int eraseTicks = 0, startTicks = 0;
    std::vector<int> enabled;
};

class ScanSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.transportIncrement = 2e-5;
        targets.sampler = &sampler;
        targets.transport = &transport;
        targets.erasor = &erasor;
        targets.setTransportSettings = [this] {
            ++transportSettings;
            return 0;
        };
        targets.createImageFindConfig = [this](long pixLine, char *section) {
            configPixLine = pixLine;
            // Copies the characters into a string, so later checks compare text and do not depend
            // on the caller's buffer.
            configSection = section;
            return configResult;
        };
    }
    // The demo image name is a process-wide global and would otherwise carry over into the next
    // test.
    void TearDown() override { setGlobalString(&pDemoImageName, nullptr); }

    // Mode 0x10 with the given key lines.
    int run(const std::string &keys, long widthMm = 0, long heightMm = 0, int opmode = 0, int calibrate = 1)
    {
        // The section name carries the mode number as eight hex digits and has to match the 0x10
        // passed below.
        std::string text = "[Mode-{00000010}]\n" + keys;
        ini2 modes(text.c_str(), 0);
        // Values from an earlier run() must not satisfy the checks of this one; dev and the
        // doubles are deliberately not reset.
        result = ScanSetupResult();
        return runScanSetup(modes, 0x10, calibrate, widthMm, heightMm, opmode, dev, targets, result);
    }

    ScanDeviceSettings dev;
    SetupSampler sampler;
    SetupTransport transport;
    SetupErasor erasor;
    ScanSetupTargets targets;
    ScanSetupResult result;
    int transportSettings = 0;
    long configPixLine = -1;
    std::string configSection;
    int configResult = 0;
};

// Name and one resolution are enough for an accepted mode. The closing newline lets tests append
// further keys.
const char kBase[] = "ModeName=Standard\nRes_X=25\n";

} // namespace

TEST_F(ScanSetupTest, DefaultsGiveTheKnownGeometry)
{
    ASSERT_EQ(0, run(kBase));
    const VROSampleConf &c = sampler.conf;
    EXPECT_EQ(1, sampler.setups);
    EXPECT_EQ(1, sampler.calibrate);
    EXPECT_EQ(6300, c.PentaRM);
    EXPECT_EQ(27248, c.FrameStart);
    // One turn at 6300 rpm is 1e7 * 60 / 6300 = 95238 ticks. The window of 41534 ticks at 6
    // samples per pixel gives 6922 whole pixels.
    EXPECT_EQ(27248 + 41534, c.FrameEnd);
    EXPECT_EQ(6, c.SampleCnt);
    EXPECT_EQ(6922, c.PixelsPerLine);
    EXPECT_EQ(6922, result.pixLine);
    // One tick covers 2 * pi * 0.06 m / 95238 = 3.958 um, so 6 samples make 23.75 um instead of
    // the 25 um asked for.
    EXPECT_NEAR(23.75e-6, result.samplePixSizeX, 0.01e-6);
    for (int i = 0; i < 7; ++i) { // no blanking windows: zero width at the frame start
        EXPECT_EQ(c.FrameStart, c.BlankStart[i]);
        EXPECT_EQ(c.FrameStart, c.BlankStop[i]);
    }
    EXPECT_EQ(0, c.IPRefStart);
    EXPECT_EQ(400, c.Threshold);
    EXPECT_EQ(850, c.PMTVoltage);
    EXPECT_EQ(8, c.LaserPower);
    EXPECT_EQ(15, c.LaserFocus);
    EXPECT_EQ(3, c.LaserTimeConst);
    EXPECT_EQ(0xFFFD, c.DummyPixelValue);
    EXPECT_EQ(128, c.DummyPixelCnt);

    // Same resolution on both axes: the line pitch follows the real pixel
    // pitch; the pitch reported is what the transport really runs.
    EXPECT_NEAR(result.samplePixSizeX * 6300 / (2e-5 * 60), transport.asked, 1e-9);
    // The double runs at 90 percent of the request, so 23.75 um becomes about 21.4 um.
    EXPECT_NEAR(result.samplePixSizeX * 0.9, result.samplePixSizeY, 1e-12);
    EXPECT_EQ(1, transportSettings);
    EXPECT_EQ(1200, erasor.eraseTicks);
    EXPECT_EQ(300, erasor.startTicks);
    // Slots 0 to 5 are each switched on once, in ascending order.
    EXPECT_EQ((std::vector<int>{1, 11, 21, 31, 41, 51}), erasor.enabled);
    EXPECT_EQ(6922, configPixLine);
    EXPECT_EQ("Mode-{00000010}", configSection);
    EXPECT_EQ("Standard", result.mode.modeName);
}

TEST_F(ScanSetupTest, PlateSizeSetsTheLineWindowBeforeTheSolOffset)
{
    ASSERT_EQ(0, run(std::string(kBase) + "Height=0.3\nWidth=0.2\n"));
    const double spt = 1e7 * 60 / 6300.0;
    // With a plate width given, 103 degrees marks the end of the line, tick 27248; without one it
    // is the start.
    EXPECT_EQ(static_cast<int>(103 * spt / 360), sampler.conf.FrameEnd);
    // 0.2 m takes about 50525 ticks, more than the 27248 available, so the start is negative:
    // -23277.
    EXPECT_EQ(static_cast<int>(sampler.conf.FrameEnd - 0.2 * spt / (0.06 * 2 * M_PI)), sampler.conf.FrameStart);

    // A reported size replaces the mode's (width plus 3 mm).
    ASSERT_EQ(0, run(std::string(kBase) + "Height=0.3\nWidth=0.2\n", 40, 30));
    // 40 mm reported plus 3 mm gives 0.043 m, while the height of 30 mm is taken unchanged.
    EXPECT_DOUBLE_EQ(0.043, result.mode.ipWidth);
    EXPECT_DOUBLE_EQ(0.030, result.mode.ipHeight);
    EXPECT_EQ(static_cast<int>(sampler.conf.FrameEnd - 0.043 * spt / (0.06 * 2 * M_PI)), sampler.conf.FrameStart);
}

TEST_F(ScanSetupTest, ModeValuesAndTheirNormalForms)
{
    // Resolution sets both axes, binning 0 becomes 1, and 450 degrees is reduced by a full turn to
    // 90.
    ASSERT_EQ(0, run("ModeName=A\nResolution=50\nBinning=0\nRotation=450\nTimeConstant=1\nStartOnce=1\n"
                     "DemoImage=demo.png\nDemoImageOffsetX=7\nDemoImageOffsetY=8\n"));
    EXPECT_DOUBLE_EQ(50e-6, result.mode.resX);
    EXPECT_DOUBLE_EQ(50e-6, result.mode.resY);
    EXPECT_EQ(1, result.mode.binning);
    EXPECT_EQ(90, result.mode.rotation);
    EXPECT_EQ(1, result.mode.startOnce);
    EXPECT_EQ(1, dev.laserTimeConstant); // the default of the next set-up
    EXPECT_STREQ("demo.png", pDemoImageName);
    EXPECT_EQ(7, gDemoImageOffsetX);
    EXPECT_EQ(8, gDemoImageOffsetY);

    // Leaves out TimeConstant, so the sampler must receive the 1 that the first run stored in dev.
    ASSERT_EQ(0, run("ModeName=B\nRes_X=50\nRes_Y=100\nRotation=-90\nStartOnce=1\nDemoImage=../etc/x.png\n", 0, 0, 11));
    EXPECT_EQ(-90, result.mode.rotation);
    EXPECT_EQ(0, result.mode.startOnce); // opmode 11
    EXPECT_EQ(1, sampler.conf.LaserTimeConst);
    EXPECT_EQ(nullptr, pDemoImageName); // a name leaving the card's folder is refused
    // Different resolutions: the line pitch is the mode's Res_Y.
    EXPECT_NEAR(100e-6 * 6300 / (2e-5 * 60), transport.asked, 1e-9);
}

TEST_F(ScanSetupTest, RefusedModesFailBeforeTheHardwareIsProgrammed)
{
    struct Case {
        std::string keys;
        int code; // 0: the document's not-found result
        const char *what;
    } cases[] = {
        {"Res_X=25\n", 0, "no ModeName"},
        {"ModeName=x\n", 0, "no resolution"},
        {"ModeName=x\nRes_X=10\n", -20, "below Res_Max"},
        {"ModeName=x\nRes_X=25\nRes_Y=300\n", -20, "Res_Y above Res_Min"},
        {"ModeName=x\nRes_X=25\nPMT_HV=1300\n", -20, "high voltage"},
        {"ModeName=x\nRes_X=25\nLaser=9\n", -20, "laser"},
        {"ModeName=x\nRes_X=25\nPentaspd=7000\n", -20, "mirror speed"},
        {"ModeName=x\nRes_X=25\nThreshold=70000\n", -20, "threshold"},
        {"ModeName=x\nRes_X=25\nIP_Detection=2\n", -20, "detection"},
        {"ModeName=x\nRes_X=25\nBinning=3\n", -20, "binning"},
        {"ModeName=x\nRes_X=25\nInterpolate_y=17\n", -20, "interpolation"},
        {"ModeName=x\nRes_X=25\nLampOnTime=0\n", -20, "lamp time 0"},
        {"ModeName=x\nRes_X=25\nLampOnTime=3601\n", -20, "lamp time 3601"},
        // Fewer than one ADC sample per pixel: no divisor for the line.
        {"ModeName=x\nRes_X=1\nModeFlags=0x80000004\n", -20, "sample count 0"},
    };
    for (const Case &k : cases) {
        // The sampler is shared by all cases, so the count restarts for each one.
        sampler.setups = 0;
        int r = run(k.keys);
        // Either not-found code is accepted, since the case table does not tell them apart.
        if (k.code == 0)
            EXPECT_TRUE(r == -62 || r == -63) << k.what << " " << r;
        else
            EXPECT_EQ(k.code, r) << k.what;
        // A zero count shows that the refusal came before the sampler was programmed.
        EXPECT_EQ(0, sampler.setups) << k.what;
    }
    // The resolution check can be switched off, also by the flags' signed
    // 32-bit form.
    EXPECT_EQ(0, run("ModeName=x\nRes_X=10\nModeFlags=0x80000004\n"));
    // 0x80000004 is 2147483652; minus 2^32 that is -2147483644, the same 32 bits.
    EXPECT_EQ(0, run("ModeName=x\nRes_X=10\nModeFlags=-2147483644\n"));

    // A transport without an increment cannot be given a speed.
    dev.transportIncrement = 0;
    sampler.setups = 0;
    // The line speed is divided by the increment, so zero has to be refused before the sampler is
    // set up.
    EXPECT_EQ(-20, run(kBase));
    EXPECT_EQ(0, sampler.setups);
}

TEST_F(ScanSetupTest, ResultsOfTheModulesItDrives)
{
    sampler.result = -10000; // ambient light: a warning, the set-up completes
    EXPECT_EQ(-10000, run(kBase));
    // The eraser time arrives although the sampler returned a code, so a warning does not cut the
    // sequence short.
    EXPECT_EQ(1200, erasor.eraseTicks);

    sampler.result = -1022;
    // Clears the speed left by the previous run; otherwise the check below could not show that the
    // transport was left alone.
    transport.asked = -1;
    EXPECT_EQ(-1022, run(kBase));
    EXPECT_EQ(-1, transport.asked);

    sampler.result = 0;
    // The sampler succeeds again here, so -11 can only come from the image-find callback.
    configResult = -11;
    EXPECT_EQ(-11, run(kBase));
}
