// Image sources: the FPGA grabber's registers, the simulator's stream lines,
// its test pattern and the demo PNG.
#include "capturedevice.h"
#include "i2cdevices.h"
#include "imagesource.h"
#include "logcapture.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "simboard.h"
#include "testroot.h"
#include "vroglobals.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the words that image sources put into the sample stream and the registers the grabber
// writes. The fixture gives each of its tests a scanner root, a simulated board and known demo
// offsets. Simulator tests mostly go through setup, takeRunSettings and openImage by hand, then
// emit an exact number of lines without a thread, and takeLines reads them back from the store the
// memory devices share. The demo name and offsets are globals, so they are set or cleared around
// each fixture test.
class SourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeScannerRoot("imagesource_test");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(0, system(("mkdir -p '" + root + "/mnt/card'").c_str()));
        board.reset(new SimBoard(false));
        board->install();
        // The expected positions below rest on these two offsets. They are set before each test
        // because one test changes the vertical offset during its run.
        gDemoImageOffsetX = 50;
        gDemoImageOffsetY = 200;
    }
    void TearDown() override
    {
        setGlobalString(&pDemoImageName, nullptr);
        // The board is uninstalled while it still exists, and only then destroyed.
        board->uninstall();
        board.reset();
        ASSERT_TRUE(removeScannerRoot(root));
    }

    // A grey PNG of the bit depth with value(row, col) per pixel.
    void writePng(const std::string &name, int w, int h, int depth)
    {
        FILE *f = fopen((root + "/mnt/card/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a non-zero value. The assertion then
        // leaves this helper only, not the calling test.
        ASSERT_EQ(0, setjmp(png_jmpbuf(png)));
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Two bytes per pixel are enough for either depth; an 8-bit row uses only the first w
        // bytes.
        std::vector<unsigned char> row(static_cast<size_t>(w) * 2);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned v = pixel(y, x);
                if (depth == 16) {
                    row[x * 2] = static_cast<unsigned char>(v >> 8); // PNG rows are big-endian
                    row[x * 2 + 1] = static_cast<unsigned char>(v);
                } else {
                    // The cast keeps the low byte: pixel(1, 0) is 1000 and is stored as 232.
                    row[x] = static_cast<unsigned char>(v);
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        fclose(f);
    }
    static unsigned pixel(int y, int x) { return static_cast<unsigned>(y * 1000 + x); }

    // The stream lines held by the memory device.
    static std::vector<std::vector<uint16_t>> takeLines()
    {
        // Static because the callback captures nothing and still has to reach it. It is cleared on
        // each call, so no words of an earlier frame are returned.
        static std::vector<uint16_t> words;
        words.clear();
        MemoryMappedDevice dev;
        dev.getFrame([](void *d, int len) {
            auto *w = static_cast<uint16_t *>(d);
            // The length comes in bytes, the stream is made of 16-bit words.
            words.assign(w, w + len / 2);
            return 0;
        });
        std::vector<std::vector<uint16_t>> lines;
        for (uint16_t w : words) {
            // A start token opens a new line unless the current line holds just its own start
            // token. The word after that token is a number and may have any value, so it stays in
            // the line even if it equals the token.
            if (w == STK_SOL && (lines.empty() || lines.back().size() != 1 || lines.back()[0] != STK_SOL))
                lines.emplace_back();
            // Words ahead of the first start token belong to no line and are dropped.
            if (!lines.empty())
                lines.back().push_back(w);
        }
        return lines;
    }

    std::string root;
    std::unique_ptr<SimBoard> board;
};

} // namespace

TEST(StreamLines, LayoutOfEmptyAndImageLines)
{
    std::vector<uint16_t> row(1200);
    for (int i = 0; i < 1200; ++i)
        row[i] = static_cast<uint16_t>(i + 1);
    std::vector<uint16_t> out(1100);

    ASSERT_EQ(2, createEmptyOrvaloLine(out.data(), 1000));
    EXPECT_EQ(STK_SOL, out[0]);
    EXPECT_EQ(1000, out[1]);

    // The result counts words: start token, offset, 600 values, run token and run length make 604,
    // or 1208 bytes. The run fills the rest of the line, 1000 - 50 - 600 = 350.
    int n = convertImageLineToOrvaloLine(out.data(), row.data(), 600, 1000, 50);
    EXPECT_EQ(1208, n * 2);
    EXPECT_EQ(50, out[1]);
    EXPECT_EQ(1, out[2]);
    EXPECT_EQ(600, out[601]);
    EXPECT_EQ(STK_RLEZ, out[602]);
    EXPECT_EQ(350, out[603]);

    // The row is wider than the room behind the offset, so it is cut to 1000 - 50 = 950 values.
    // With the two leading words that gives 952 words.
    n = convertImageLineToOrvaloLine(out.data(), row.data(), 1200, 1000, 50);
    EXPECT_EQ(1904, n * 2); // 950 values, no trailing run
    EXPECT_EQ(950, out[951]);

    // A bright pixel must not turn into a token.
    uint16_t bright[2] = {0xFFFE, 0xFFF9};
    // Both values are above 0xFFF8 and are lowered to it. The two pixels fill the line of 2, so no
    // run follows and four words remain.
    n = convertImageLineToOrvaloLine(out.data(), bright, 2, 2, 0);
    ASSERT_EQ(4, n);
    EXPECT_EQ(0xFFF8, out[2]);
    EXPECT_EQ(0xFFF8, out[3]);
}

TEST_F(SourceTest, GrabberProgramsTheStreamRegisters)
{
    OrvaloGrabber g;
    g.initFormat(640, 240, kPixelFormatGrey);
    VideoGeneratorConfig c;
    c.Threshold = 400;
    c.DummyPixelCnt = 128;
    c.DummyPixelValue = 0xFFFD;
    ASSERT_EQ(0, g.setup(c));
    EXPECT_EQ(400, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_STREAM_THRESHOLD));
    EXPECT_EQ(128, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_DUMMY_PIXEL_COUNT));
    EXPECT_EQ(0xFFFD, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_DUMMY_PIXEL_VALUE));
    EXPECT_EQ(640, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_FRAME_WIDTH));
    EXPECT_EQ(240, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_FRAME_HEIGHT));
    EXPECT_EQ(3, board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_STREAM_CTRL));
    EXPECT_EQ(0, g.start());
    EXPECT_EQ(1, board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_STREAM_START));

    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer, 2); // the third write fails
    // The successful setup left 3 in this register. Clearing it lets the last check show that the
    // failed setup never got as far as writing it.
    board->setFpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_STREAM_CTRL, 0);
    EXPECT_LT(g.setup(c), 0);
    EXPECT_EQ(0, board->fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_STREAM_CTRL)); // sequence stopped
}

TEST_F(SourceTest, TestPatternIsPlayedOnceAfterTheLineOffset)
{
    MemoryMappedDevice dev;
    int w = 1024, h = 300;
    dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    OrvaloSimulator sim;
    VideoGeneratorConfig c;
    c.PentaRM = 6000;
    c.PixelsPerLine = 1000;
    sim.setup(c);
    sim.takeRunSettings();
    sim.openImage();
    EXPECT_EQ(600, sim.imageWidth());
    EXPECT_EQ(800, sim.imageHeight());
    sim.emitLines(1003);
    auto lines = takeLines();
    ASSERT_EQ(1003u, lines.size());
    for (int i : {0, 200, 1001, 1002})
        EXPECT_EQ((std::vector<uint16_t>{STK_SOL, 1000}), lines[i]) << i;
    for (int i : {201, 600, 1000}) {
        ASSERT_EQ(604u, lines[i].size()) << i;
        int row = i - 201;
        EXPECT_EQ(50, lines[i][1]);
        EXPECT_EQ(row * 10 + 2000, lines[i][2]) << i; // counter x 10 + line offset x 10 + column
        EXPECT_EQ(row * 10 + 2000 + 599, lines[i][601]) << i;
        EXPECT_EQ(350, lines[i][603]);
    }
    sim.closeImage();
}

TEST_F(SourceTest, DemoPngRowsAndItsFallbacks)
{
    LogCapture log;
    writePng("demo.png", 30, 5, 16);
    writePng("grey8.png", 30, 5, 8);

    OrvaloSimulatorPNG sim;
    VideoGeneratorConfig c;
    c.PentaRM = 6000;
    c.PixelsPerLine = 100;
    sim.setup(c);

    setGlobalString(&pDemoImageName, "demo.png");
    sim.takeRunSettings();
    sim.openImage();
    ASSERT_FALSE(sim.usesTestPattern());
    EXPECT_EQ(30, sim.imageWidth());
    EXPECT_EQ(5, sim.imageHeight());
    // Each call replaces the line buffer. After two calls it holds the second row, whose first and
    // last values are 1000 and 1029.
    sim.readImageLine();
    sim.readImageLine();
    EXPECT_EQ(pixel(1, 0), sim.lineBuffer()[0]);
    EXPECT_EQ(pixel(1, 29), sim.lineBuffer()[29]);
    sim.closeImage(); // before the last rows: must not fail

    struct Case {
        const char *name;
        const char *message;
    } fallbacks[] = {
        {"grey8.png", nullptr},      {"missing.png", "does not exist"},    {"../demo.png", "refused"},
        {"sub/demo.png", "refused"}, {nullptr, "demo image name missing"},
    };
    for (const Case &f : fallbacks) {
        // Two cases expect the same word, so a line left by the first would let the second pass
        // without a message of its own.
        LogCapture::clearLines();
        setGlobalString(&pDemoImageName, f.name);
        sim.takeRunSettings();
        sim.openImage();
        EXPECT_TRUE(sim.usesTestPattern()) << (f.name ? f.name : "(none)");
        // The demo image is 30 wide, so a width of 600 can only come from the test pattern.
        EXPECT_EQ(600, sim.imageWidth());
        if (f.message) {
            EXPECT_TRUE(LogCapture::has(f.message)) << LogCapture::dump();
        }
        sim.closeImage();
    }
}

TEST_F(SourceTest, SimulatorThreadFeedsTheMemoryDevice)
{
    // Declared before the simulator and so destroyed after it: the device outlives the object
    // whose thread fills it.
    MemoryMappedDevice dev;
    int w = 1024, h = 64;
    dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    OrvaloTradeshowSimulator sim;
    EXPECT_EQ(1, sim.isTransportRunning()); // no transport module: plays always
    VideoGeneratorConfig c;
    c.PixelsPerLine = 100;
    // The settings in c have not been handed over yet, so this start sees a simulator that was
    // never set up.
    EXPECT_EQ(-11, sim.start()); // no polygon speed: no line time
    c.PentaRM = 6000;
    sim.setup(c);
    ASSERT_EQ(0, sim.start());
    EXPECT_EQ(10, sim.lineTime());
    // The lines come from another thread at its own pace, so the test waits for the first data
    // instead of reading at once.
    EXPECT_TRUE(waitUntil([] { return MemoryMappedDevice::held() > 0; }));
    sim.stop();
    EXPECT_FALSE(sim.running());
}

TEST_F(SourceTest, RunKeepsTheSettingsItStartedWith)
{
    // The main loop sets a mode up again while the simulator runs: the run
    // goes on with the name, offsets and line length it started with.
    writePng("demo.png", 30, 5, 16);
    MemoryMappedDevice dev;
    int w = 1024, h = 300;
    dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    OrvaloSimulatorPNG sim;
    VideoGeneratorConfig c;
    c.PentaRM = 6000;
    c.PixelsPerLine = 100;
    sim.setup(c);
    setGlobalString(&pDemoImageName, "demo.png");
    // Takes the copy that the run works from; whatever changes after this call must not show in
    // the lines.
    sim.takeRunSettings();

    setGlobalString(&pDemoImageName, "other.png"); // frees the old text
    gDemoImageOffsetY = 0;
    c.PixelsPerLine = 5000;
    sim.setup(c);

    sim.openImage();
    // A run that looked at the new name would find no such file and fall back to the 600 wide
    // pattern.
    ASSERT_FALSE(sim.usesTestPattern());
    EXPECT_EQ(30, sim.imageWidth());
    sim.emitLines(202); // line offset 200: the last line carries the first row
    auto lines = takeLines();
    ASSERT_EQ(202u, lines.size());
    // The line length is still 100, not the 5000 of the second setup.
    EXPECT_EQ((std::vector<uint16_t>{STK_SOL, 100}), lines[0]);
    EXPECT_EQ((std::vector<uint16_t>{STK_RLEZ, 20}),
              std::vector<uint16_t>(lines[201].end() - 2, lines[201].end())); // 100 - 50 - 30
    sim.closeImage();
}
