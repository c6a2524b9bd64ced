// The simulated board's pixel stream: started by the grabber registers, one
// line per mirror turn, samples below the threshold as empty runs, frames
// completed with dummy pixels.
#include "i2cdevices.h"
#include "simboard.h"
#include "simgrabber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int kCpu = I2C_ADDR_CPU_FPGA;

void setWord(SimBoard &b, unsigned reg, uint16_t v)
{
    b.setFpgaRegister(kCpu, reg, static_cast<uint8_t>(v & 0xFF));
    b.setFpgaRegister(kCpu, reg + 1, static_cast<uint8_t>(v >> 8));
}

// Laser released and on at full power, photomultiplier at its voltage.
void lightUp(SimBoard &b)
{
    b.setFpgaRegister(kCpu, FPGA_LASER_GATE, 0);
    b.setFpgaRegister(kCpu, FPGA_LASER_MODE, 1);
    b.setLaserPowerStep(7);
    b.setHighVoltageSlew(0);
    b.setHighVoltageSetpoint(850);
    b.setHighVoltageEnabled(true);
}

} // namespace

TEST(SimGrabber, StreamsTheLinesTheRegistersAskFor)
{
    SimBoard board(false);
    board.useManualClock(true);
    board.setPolygonRamp(0);
    board.setPolygonWord(3223); // a period of 1000: 6000 rpm
    ASSERT_GT(board.polygonRpm(), 0.0);
    const double rpm = board.polygonRpm();

    std::vector<uint16_t> words;
    std::vector<int> frames;
    SimGrabber g(board, [&](const void *d, int len) {
        const uint16_t *w = static_cast<const uint16_t *>(d);
        words.insert(words.end(), w, w + len / 2);
        frames.push_back(len);
        return frames.size() > 3 ? -8 : 0; // the fourth frame on is refused
    });
    g.addPlate({2, 3, 4, 1, [](int, int c) { return static_cast<uint16_t>(c == 1 ? 100 : 500 + c); }});
    lightUp(board);

    setWord(board, FPGA_LINE_PIXELS, 9); // 10 pixels
    setWord(board, FPGA_STREAM_THRESHOLD, 400);
    setWord(board, FPGA_DUMMY_PIXEL_VALUE, 0xFFFD);
    setWord(board, FPGA_FRAME_WIDTH, 16);
    setWord(board, FPGA_FRAME_HEIGHT, 2); // 32-byte frames
    setWord(board, FPGA_STREAM_START, 1);
    board.advance(100);
    EXPECT_EQ(0, g.pump()); // stream control is off
    EXPECT_FALSE(g.streaming());

    board.setFpgaRegister(kCpu, FPGA_STREAM_CTRL, 3);
    EXPECT_EQ(0, g.pump()); // takes the start command
    EXPECT_TRUE(g.streaming());
    EXPECT_EQ(0, board.fpgaWord(kCpu, FPGA_STREAM_START));

    board.advance(static_cast<unsigned>(3 * 60000.0 / rpm) + 1);
    ASSERT_EQ(3, g.pump());
    // Line 1 empty; line 2 with the plate at column 3: 500, (100 is below
    // the threshold), 502, 503; line 3 empty; then dummies up to the frame.
    std::vector<uint16_t> want = {0xFFFE, 10, 0xFFFE, 3, 500, 0xFFFF, 1, 502, 503, 0xFFFF, 3, 0xFFFE, 10};
    want.resize(16, 0xFFFD);
    EXPECT_EQ(want, words);
    EXPECT_EQ((std::vector<int>{32}), frames);

    // Frames the camera side refuses are counted.
    board.advance(static_cast<unsigned>(40 * 60000.0 / rpm) + 1);
    EXPECT_EQ(40, g.pump());
    EXPECT_EQ(3, g.framesSent());
    EXPECT_GT(g.framesDropped(), 0);
    EXPECT_EQ(43, g.lineIndex());
}

// Lines owed since the last pass are made with the plates of their own
// times, one mirror turn apart, however late the pass comes.
TEST(SimGrabber, LinesMadeLateAskForThePlatesOfTheirOwnTimes)
{
    struct TimedBoard : SimBoard {
        TimedBoard() : SimBoard(false) {}
        void scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t atMs) const override
        {
            asked.push_back(atMs);
            out.clear();
        }
        mutable std::vector<uint64_t> asked;
    };
    TimedBoard board;
    board.useManualClock(true);
    board.setPolygonRamp(0);
    board.setPolygonWord(3223); // 6000 rpm: a line every 10 ms
    SimGrabber g(board, [](const void *, int) { return 0; });
    lightUp(board);
    setWord(board, FPGA_LINE_PIXELS, 9);
    board.setFpgaRegister(kCpu, FPGA_STREAM_CTRL, 3);
    setWord(board, FPGA_STREAM_START, 1);
    g.pump();
    const uint64_t start = board.nowMs();
    board.advance(355); // the stream's thread had no turn for a while
    ASSERT_EQ(35, g.pump());
    ASSERT_EQ(board.asked.size(), 35u);
    for (size_t i = 0; i < board.asked.size(); ++i)
        EXPECT_NEAR(static_cast<double>(board.asked[i] - start), 10.0 * (i + 1), 1.0) << i;
}

// What the controller programs shapes the stream: no plate signal without
// the laser or the high voltage; the samples per pixel and the frame start
// place the plate's columns; a blanking window gives the blank value; the
// offset is taken off every sample; dummy pixels follow every line.
TEST(SimGrabber, TheStreamFollowsTheProgrammedSetUp)
{
    struct FixedPlateBoard : SimBoard {
        FixedPlateBoard() : SimBoard(false) {}
        void scanLinePlates(std::vector<SimScanLinePlate> &out) const override
        {
            SimScanLinePlate p;
            p.leftDeg = 180.0;
            p.width = 0.01; // 9.55 degrees at the scan radius
            p.value = [](double, double) { return static_cast<uint16_t>(1000); };
            out.assign(1, p);
        }
        double adcZero() const override { return 50.0; }
    };
    FixedPlateBoard board;
    board.useManualClock(true);
    board.setPolygonRamp(0);
    board.setPolygonWord(3223); // 6000 rpm: 100000 samples per turn
    std::vector<uint16_t> words;
    SimGrabber g(board, [&](const void *d, int len) {
        const uint16_t *w = static_cast<const uint16_t *>(d);
        words.insert(words.end(), w, w + len / 2);
        return 0;
    });
    auto oneLine = [&]() {
        words.clear();
        setWord(board, FPGA_STREAM_START, 1);
        g.pump();
        board.advance(10);
        EXPECT_EQ(1, g.pump());
        return words;
    };
    // Frame from sample 48000 (172.8 degrees), 100 samples per pixel,
    // 100 pixels: the plate (180 to 189.55 degrees) covers columns 20 to 46.
    setWord(board, FPGA_LINE_PIXELS, 99);
    setWord(board, FPGA_STREAM_THRESHOLD, 400);
    setWord(board, FPGA_DUMMY_PIXEL_VALUE, 0xFFFD);
    setWord(board, FPGA_DUMMY_PIXEL_COUNT, 3);
    board.setFpgaRegister(kCpu, FPGA_SAMPLE_COUNT, 99);
    board.setFpgaRegister(kCpu, FPGA_STREAM_CTRL, 3);
    const uint32_t frameStart = 48000 | 0x01000000u;
    for (int b = 0; b < 4; ++b)
        board.setFpgaRegister(kCpu, FPGA_SAMPLER_EVENTS + b, static_cast<uint8_t>(frameStart >> (8 * b)));

    EXPECT_EQ((std::vector<uint16_t>{0xFFFE, 100, 0xFFFD, 0xFFFD, 0xFFFD}), oneLine()); // laser and HV off
    board.setFpgaRegister(kCpu, FPGA_LASER_GATE, 0);
    board.setFpgaRegister(kCpu, FPGA_LASER_MODE, 1);
    EXPECT_EQ((std::vector<uint16_t>{0xFFFE, 100, 0xFFFD, 0xFFFD, 0xFFFD}), oneLine()); // HV still off
    lightUp(board);
    std::vector<uint16_t> want = {0xFFFE, 20};
    want.insert(want.end(), 27, 1050); // the ADC zero is not taken off yet
    want.insert(want.end(), {0xFFFF, 53, 0xFFFD, 0xFFFD, 0xFFFD});
    EXPECT_EQ(want, oneLine());

    // Offset programmed, half the samples per pixel: twice the columns.
    setWord(board, FPGA_ADC_OFFSET, 50);
    board.setFpgaRegister(kCpu, FPGA_SAMPLE_COUNT, 49);
    want = {0xFFFE, 40};
    want.insert(want.end(), 53, 1000);
    want.insert(want.end(), {0xFFFF, 7, 0xFFFD, 0xFFFD, 0xFFFD});
    EXPECT_EQ(want, oneLine());

    // A blanking window over samples 50000 to 51000 (columns 40 to 59).
    const uint32_t events[3] = {48000 | 0x01000000u, 50000 | 0x04000000u, 51000 | 0x08000000u};
    for (int e = 0; e < 3; ++e)
        for (int b = 0; b < 4; ++b)
            board.setFpgaRegister(kCpu, FPGA_SAMPLER_EVENTS + 4 * e + b, static_cast<uint8_t>(events[e] >> (8 * b)));
    setWord(board, FPGA_ADC_MEAN, 0); // the blank pixel value
    want = {0xFFFE, 60};
    want.insert(want.end(), 33, 1000);
    want.insert(want.end(), {0xFFFF, 7, 0xFFFD, 0xFFFD, 0xFFFD});
    EXPECT_EQ(want, oneLine());
}

// The plates' light follows the laser's power step and the photomultiplier's
// gain at its voltage, saturating at the converter's range; the reference
// window's samples, the ADC mean, follow the same way.
TEST(SimGrabber, TheSignalFollowsLaserPowerAndVoltage)
{
    SimBoard board(false);
    board.useManualClock(true);
    board.setPolygonRamp(0);
    board.setPolygonWord(3223); // 6000 rpm: 100000 samples per turn
    std::vector<uint16_t> words;
    SimGrabber g(board, [&](const void *d, int len) {
        const uint16_t *w = static_cast<const uint16_t *>(d);
        words.insert(words.end(), w, w + len / 2);
        return 0;
    });
    g.addPlate({1, 0, 1, 1000, [](int, int) { return static_cast<uint16_t>(8000); }});
    setWord(board, FPGA_LINE_PIXELS, 0); // one pixel
    board.setFpgaRegister(kCpu, FPGA_STREAM_CTRL, 3);
    // Frame at sample 1000, reference window over samples 90000 to 91000.
    const uint32_t events[3] = {1000 | 0x01000000u, 90000 | 0x10000000u, 91000 | 0x20000000u};
    for (int e = 0; e < 3; ++e)
        for (int b = 0; b < 4; ++b)
            board.setFpgaRegister(kCpu, FPGA_SAMPLER_EVENTS + 4 * e + b, static_cast<uint8_t>(events[e] >> (8 * b)));
    lightUp(board);
    setWord(board, FPGA_STREAM_START, 1);
    g.pump();
    // The sample of the line's one pixel and the reference mean.
    auto sample = [&](int step, double volts) {
        board.setLaserPowerStep(static_cast<uint8_t>(step));
        board.setHighVoltageSetpoint(volts);
        words.clear();
        board.advance(10);
        EXPECT_EQ(1, g.pump());
        EXPECT_GE(words.size(), 3u);
        return std::make_pair(words.size() >= 3 ? words[2] : 0, board.referenceMean());
    };
    const auto low = sample(1, 850), full = sample(7, 850), high = sample(7, 900), over = sample(7, 1250);
    EXPECT_EQ(2000, low.first);  // a quarter of the power
    EXPECT_EQ(8000, full.first); // full power at the nominal voltage
    EXPECT_GT(high.first, full.first);
    EXPECT_EQ(0xFFF8, over.first); // the top of the converter's range
    EXPECT_LT(low.second, full.second);
    EXPECT_LT(full.second, high.second);
    EXPECT_DOUBLE_EQ(SimBoard::kReferenceLight, full.second);
    // Without high voltage no light; the laser off leaves only stray light.
    EXPECT_EQ(0, sample(7, 0).first);
    board.setFpgaRegister(kCpu, FPGA_LASER_MODE, 0);
    EXPECT_EQ(0, sample(7, 850).first);
}
