// Image sources: what produces the pixel stream a capture device delivers.
//
// On the scanner it is the acquisition FPGA: OrvaloGrabber programs the
// FPGA's stream registers and starts the stream. In demo mode there is no
// scan hardware: OrvaloSimulator runs a thread that writes stream lines into
// the memory capture device, either a generated test pattern or, in
// OrvaloSimulatorPNG, the rows of a 16-bit grey PNG from the SD card;
// OrvaloTradeshowSimulator plays the image only while the plate transport
// moves, so that a demonstration unit shows an image for every plate fed in.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <string>

// Settings of a stream source, filled by the sampler's set-up.
struct VideoGeneratorConfig {
    int32_t unused = 0;
    int32_t Threshold = 0;
    int32_t DummyPixelCnt = 0;
    int32_t DummyPixelValue = 0;
    int32_t PentaRM = 0; // polygon speed, rpm
    int32_t PixelsPerLine = 0;
};

class IVideoGenerator {
public:
    virtual int initFormat(int width, int height, int pixelFormat) = 0;
    virtual int setup(VideoGeneratorConfig &config) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;

protected:
    ~IVideoGenerator() = default;
};

// The acquisition FPGA (CPU FPGA on the I2C bus).
class OrvaloGrabber : public IVideoGenerator {
public:
    OrvaloGrabber() = default;
    virtual ~OrvaloGrabber() = default;

    // Keeps the frame size (the pixel format is not used).
    int initFormat(int width, int height, int pixelFormat) override;
    // Threshold, dummy pixel count and value, frame width and height, then
    // stream control 3: 0, or the first failing write's code.
    int setup(VideoGeneratorConfig &config) override;
    // Writes 1 to the stream start register; always 0.
    int start() override;
    int stop() override { return 0; }

private:
    int m_width = 0;
    int m_height = 0;
};

// Stream lines of the simulator (16-bit words, host order). Return the
// number of words written to out.
// Empty line: STK_SOL, pixelsPerLine.
int createEmptyOrvaloLine(uint16_t *out, int pixelsPerLine);
// Image line: STK_SOL, the column offset, n = min(pixelsPerLine -
// columnOffset, width) row values, and STK_RLEZ with the remaining columns
// when there are any. Values in the token range are limited to 0xFFF8, so a
// bright pixel can never be taken for a token. out must hold
// max(pixelsPerLine - columnOffset, 0) + 4 words.
int convertImageLineToOrvaloLine(uint16_t *out, const uint16_t *row, int width, int pixelsPerLine, int columnOffset);

class OrvaloSimulator : public IVideoGenerator {
public:
    OrvaloSimulator() = default;
    virtual ~OrvaloSimulator();
    OrvaloSimulator(const OrvaloSimulator &) = delete;
    OrvaloSimulator &operator=(const OrvaloSimulator &) = delete;

    int initFormat(int, int, int) override { return 0; }
    // Keeps PixelsPerLine and PentaRM.
    int setup(VideoGeneratorConfig &config) override;
    // Starts a run of the simulator thread: 0, -11 without a polygon speed,
    // -8 when the thread cannot be created.
    int start() override;
    // Ends the run and waits for the thread (within one 20 ms step).
    int stop() override;

    // Takes what a run uses from the set-up and the mode's globals (pixels
    // per line, demo image name and offsets), in the caller's thread: the
    // simulator thread then never reads what the main loop's next set-up
    // changes or frees. start() calls it; openImage() uses what it took.
    void takeRunSettings();

    virtual void threadRunning();
    virtual void openImage();
    virtual void closeImage();
    virtual void readImageLine();
    virtual int isTransportRunning();

    // Builds the next `count` stream lines and appends each to the memory
    // capture device (a refused line is lost). The thread calls it with the
    // lines due; exposed for tests.
    void emitLines(int count);

    int lineTime() const { return m_lineTime; }
    int lineIndex() const { return m_lineIndex; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    const uint16_t *lineBuffer() const { return m_line; }
    bool running() const { return m_run.load() > 0; }

protected:
    // The test pattern's buffers and geometry.
    void openTestPattern();
    void closeTestPattern();
    void readTestPatternLine();
    // Line and output buffers for the current geometry.
    void allocateBuffers();
    void freeBuffers();
    void takeOffsets();

    std::atomic<int> m_run{0};
    pthread_t m_thread{};
    bool m_hasThread = false;
    int m_lineTime = 0;
    int m_pixelsPerLine = 0;
    int m_runPixelsPerLine = 0; // taken by takeRunSettings()
    int m_runOffsetX = 50;
    int m_runOffsetY = 200;
    std::string m_runDemoImage;
    int m_polygonSpeed = 0;
    int m_lineOffset = 100;
    int m_columnOffset = 200;
    int m_imageHeight = 0;
    int m_imageWidth = 0;
    uint16_t *m_line = nullptr;
    uint16_t *m_output = nullptr;
    int m_outputSize = 0;
    int m_patternCounter = 0;
    int m_lineIndex = 0;

private:
    static void *thread(void *self);
};

// Plays the demo image named by the mode key DemoImage from "/mnt/card";
// falls back to the test pattern whenever the image cannot be used.
class OrvaloSimulatorPNG : public OrvaloSimulator {
public:
    OrvaloSimulatorPNG() = default;
    ~OrvaloSimulatorPNG() override;

    void openImage() override;
    void closeImage() override;
    void readImageLine() override;

    bool usesTestPattern() const { return m_testPattern; }

    // A demo image name may only name a file in the card's top folder.
    static bool isSafeImageName(const char *name);

private:
    bool openPng(const char *path);
    void closePng();

    FILE *m_file = nullptr;
    void *m_png = nullptr;     // png_structp
    void *m_info = nullptr;    // png_infop
    void *m_endInfo = nullptr; // png_infop
    bool m_testPattern = false;
    int m_rowsRead = 0;
};

// Plays lines only while the transport module reports that it moves.
class OrvaloTradeshowSimulator : public OrvaloSimulatorPNG {
public:
    OrvaloTradeshowSimulator() = default;
    // The thread calls isTransportRunning(): it ends before this class goes.
    ~OrvaloTradeshowSimulator() override { OrvaloSimulator::stop(); }

    int isTransportRunning() override;
};
