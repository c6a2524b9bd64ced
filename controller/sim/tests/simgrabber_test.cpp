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
