// Sampler set-up per mode: event list, sampler registers, capture and
// stream source settings, high voltage, calibration and ambient light.
#include "i2cdevices.h"
#include "logcapture.h"
#include "samplerfixture.h"

#include <algorithm>
#include <functional>

namespace {

VROSampleConf baseConf()
{
    VROSampleConf c;
    c.PentaRM = 6000;
    c.SampleCnt = 4;
    c.Threshold = 400;
    c.FrameStart = 1000;
    c.FrameEnd = 9000;
    c.PixelsPerLine = 2047;
    c.PMTVoltage = 850;
    c.LaserPower = 5;
    c.LaserFocus = 15;
    c.LaserTimeConst = 2;
    c.DummyPixelCnt = 128;
    c.DummyPixelValue = 0xFFFD;
    return c;
}

std::vector<std::pair<unsigned, int>> entries(const uint32_t *e, int n)
{
    std::vector<std::pair<unsigned, int>> v;
    for (int i = 0; i < n; ++i)
        v.push_back({e[i] >> 24, static_cast<int>(e[i] & 0xFFFFFF)});
    return v;
}

} // namespace

TEST(SamplerEvents, FrameBlanksAndReferenceWindow)
{
    using V = std::vector<std::pair<unsigned, int>>;
    struct Case {
        int refStart, refEnd;
        int blank2Start, blank2Stop; // second blank pair
        V want;
    } cases[] = {
        {500, 800, 3000, 3500,
         V{{0x10, 500},
           {0x20, 800},
           {0x01, 1000},
           {0x04, 2000},
           {0x08, 2500},
           {0x04, 3000},
           {0x08, 3500},
           {0x0A, 9000}}},
        {0, 0, 3000, 3500, V{{0x01, 1000}, {0x04, 2000}, {0x08, 2500}, {0x04, 3000}, {0x08, 3500}, {0x0A, 9000}}},
        {9500, 9800, 3000, 3500,
         V{{0x01, 1000},
           {0x04, 2000},
           {0x08, 2500},
           {0x04, 3000},
           {0x08, 3500},
           {0x0A, 9000},
           {0x10, 9500},
           {0x20, 9800}}},
        {8000, 8500, 3000, 3500, V{{0x01, 1000}, {0x04, 2000}, {0x08, 2500}, {0x04, 3000}, {0x08, 3500}, {0x0A, 9000}}},
        // A pair reaching the frame end ends the walk; the later pair is not used.
        {0, 0, 3000, 9000, V{{0x01, 1000}, {0x04, 2000}, {0x08, 2500}, {0x0A, 9000}}},
    };
    for (const Case &k : cases) {
        VROSampleConf c = baseConf();
        c.BlankStart[0] = 2000;
        c.BlankStop[0] = 2500;
        c.BlankStart[1] = k.blank2Start;
        c.BlankStop[1] = k.blank2Stop;
        c.BlankStart[2] = 4000;
        c.BlankStop[2] = 4500;
        if (k.blank2Stop < 9000) {
            c.BlankStart[2] = 0; // a pair of zeros ends the list
            c.BlankStop[2] = 0;
        }
        c.IPRefStart = k.refStart;
        c.IPRefEnd = k.refEnd;
        uint32_t e[15];
        int n = buildSamplerEvents(c, e);
        EXPECT_EQ(k.want, entries(e, n)) << k.refStart << " " << k.blank2Stop;
        for (int i = n; i < 15; ++i)
            EXPECT_EQ(0u, e[i]);
    }
}

TEST_F(SamplerTest, SetupProgramsTheHardwareForAMode)
{
    LogCapture log;
    VROSampleConf c = baseConf();
    c.BlankStart[0] = 2000;
    c.BlankStop[0] = 2500;
    c.IPRefStart = 500;
    c.IPRefEnd = 800;
    c.PMTVoltage = 2000; // limited to 1250 V
    ASSERT_EQ(0, sampler->setup(c, 0));

    const int cpu = I2C_ADDR_CPU_FPGA;
    EXPECT_EQ(3, board->fpgaRegister(cpu, FPGA_SAMPLE_COUNT));
    EXPECT_EQ(2, board->fpgaRegister(cpu, FPGA_SAMPLE_CTRL));
    EXPECT_EQ(16384, board->fpgaWord(cpu, FPGA_SAMPLE_SCALE));
    EXPECT_EQ(2046, board->fpgaWord(cpu, FPGA_LINE_PIXELS));
    EXPECT_EQ(511, board->fpgaWord(cpu, FPGA_LINE_PIXELS_QUARTER));
    EXPECT_EQ(1, board->fpgaWord(cpu, FPGA_SAMPLER_SELECT));
    // The first seven events, little-endian: (0x10,500), (0x20,800), (0x01,1000), ...
    EXPECT_EQ(500 & 0xFF, board->fpgaRegister(cpu, FPGA_SAMPLER_EVENTS));
    EXPECT_EQ(0x10, board->fpgaRegister(cpu, FPGA_SAMPLER_EVENTS + 3));
    EXPECT_EQ(0x01, board->fpgaRegister(cpu, FPGA_SAMPLER_EVENTS + 11));
    EXPECT_EQ(0x0A, board->fpgaRegister(cpu, FPGA_SAMPLER_EVENTS + 23));
    EXPECT_EQ(0, board->fpgaRegister(cpu, FPGA_SAMPLER_EVENTS + 27)); // entry 7 stays 0
    // The first blank pair is entry 3 of the list.
    EXPECT_TRUE(LogCapture::has("    E/B 3 0 ")) << LogCapture::dump();
    EXPECT_TRUE(LogCapture::has("    BlankStart-Event[3] = 40007d0 = 67110864 "));

    EXPECT_EQ((std::vector<std::string>{"rpm 6000", "power 5", "timeconst 2", "focus 15", "hv 1250"}), io.calls);
    EXPECT_EQ(1024, generator.width); // the memory device keeps the stream size
    EXPECT_EQ(20, generator.height);
    EXPECT_EQ(400, generator.config.Threshold);
    EXPECT_EQ(128, generator.config.DummyPixelCnt);
    EXPECT_EQ(0xFFFD, generator.config.DummyPixelValue);
    EXPECT_EQ(6000, generator.config.PentaRM);
    EXPECT_EQ(2047, generator.config.PixelsPerLine);
    // 2 x 2047 x 100 bytes/s is below the preview limit of 1.5 MB/s.
    EXPECT_TRUE(sampler->previewConnected());

    io.calls.clear();
    c.PMTVoltage = -5;
    c.PixelsPerLine = 8000; // 1.6 MB/s: no preview
    ASSERT_EQ(0, sampler->setup(c, 0));
    EXPECT_EQ("hv 0", io.calls.back());
    EXPECT_FALSE(sampler->previewConnected());
    c.PentaRM = 59; // (59 / 60) lines per second: rate 0
    ASSERT_EQ(0, sampler->setup(c, 0));
    EXPECT_TRUE(sampler->previewConnected());
}

TEST_F(SamplerTest, SetupFailuresLeaveTheModuleInError)
{
    LogCapture log;
    struct Case {
        const char *what;
        std::function<void(VROSampleConf &)> change;
    } cases[] = {
        {"no sample count", [](VROSampleConf &c) { c.SampleCnt = 0; }},
        {"polygon refused", [this](VROSampleConf &) { io.rpmResult = -11; }},
        {"no stream source", [this](VROSampleConf &) { sampler->setVideoGenerator(nullptr); }},
        {"register write fails",
         [this](VROSampleConf &) { board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 0); }},
    };
    for (const Case &k : cases) {
        VROSampleConf c = baseConf();
        k.change(c);
        io.calls.clear();
        EXPECT_EQ(-1022, sampler->setup(c, 0)) << k.what;
        EXPECT_EQ(-1022, sampler->getError()) << k.what;
        EXPECT_TRUE(std::find(io.calls.begin(), io.calls.end(), "hv 850") == io.calls.end()) << k.what;
        // Reset for the next case.
        io.rpmResult = 0;
        board->clearFaults();
        sampler->setVideoGenerator(&generator);
        sampler->setError(0, 0);
    }
}

TEST_F(SamplerTest, CalibrationMeasuresOffsetAndAmbientLight)
{
    VROSampleConf c = baseConf();
    // Offset 20, then an ambient level of 20 + 500: exactly the limit of
    // threshold 400 passes.
    io.adc = {20, 520};
    sampler->setError(-1023, 0);
    ASSERT_EQ(0, sampler->setup(c, 1));
    EXPECT_EQ(0, sampler->getError()); // a calibrating set-up clears the error
    EXPECT_EQ(20, sampler->getADCOffset());
    int ambient = 0;
    ASSERT_EQ(0, sampler->getProperty("AmbientLight", &ambient));
    EXPECT_EQ(500, ambient);
    EXPECT_NE(io.calls.end(), std::find(io.calls.begin(), io.calls.end(), "adcoffset 20"));

    io.adc = {20, 521};
    EXPECT_EQ(-10000, sampler->setup(c, 1)); // a warning: the set-up is complete
    EXPECT_EQ(-10000, sampler->getWarning());

    c.Threshold = 0;     // limit 150
    io.adc = {20 + 151}; // one reading, less the offset of 20
    EXPECT_EQ(-10000, sampler->checkAmbientLight(c.Threshold));

    io.adc = {1001};
    EXPECT_EQ(-1022, sampler->setup(c, 1)); // offset beyond 1000
    io.adc = {0};
    io.hvOffResult = -11;
    EXPECT_EQ(-11, sampler->calibrateADCOffset(1000));

    // Without calibrate nothing is measured and the error stays.
    io.calls.clear();
    io.hvOffResult = 0;
    sampler->setError(-1023, 0);
    ASSERT_EQ(0, sampler->setup(c, 0));
    EXPECT_EQ(-1023, sampler->getError());
    EXPECT_EQ(io.calls.end(), std::find(io.calls.begin(), io.calls.end(), "hv 0"));
}

TEST_F(SamplerTest, OscilloscopePreviewShowsTheWholeFrame)
{
    sampler->setOpmode(2);
    ASSERT_EQ(0, sampler->setup(baseConf(), 0));
    ImagePreviewData &p = sampler->previewData();
    p.setScanLineLength(2000);
    ASSERT_EQ(0, p.Init());
    EXPECT_EQ(4000, p.lineBytes()); // (9000 - 1000) / 4 pixels of 16 bits

    sampler->setOpmode(0);
    sampler->setPreviewSize(600, 100, 16); // effective at the next set-up only
    p.setScanLineLength(2000);
    ASSERT_EQ(0, p.Init());
    EXPECT_EQ(4000, p.lineBytes());
    ASSERT_EQ(0, sampler->setup(baseConf(), 0));
    p.setScanLineLength(2000);
    ASSERT_EQ(0, p.Init());
    EXPECT_EQ(1200, p.lineBytes());
}
