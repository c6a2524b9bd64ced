// The pixel stream of the simulated board: what the acquisition FPGA sends to
// the camera interface once its grabber registers are programmed and the
// stream is started.
//
// The producer reads the CPU FPGA's registers of the simulated board: stream
// control (3 = stream on), stream start (a written 1 starts a new run at line
// 1 and is taken), line pixels, RLE threshold, dummy pixel count and value,
// frame width and height, the ADC samples per pixel, the ADC offset, the
// blank pixel value and the event list (frame start, blanking windows); and
// the polygon motor's actual speed, which gives the line rate (one line per
// mirror turn) while the board triggers lines. Every line is a line start with its leading empty columns,
// the samples at or above the threshold, runs of empty columns for the
// rest, and the dummy pixels. The stream is cut into frames of width x
// height bytes; the frame that is not full at the end of a step is completed
// with dummy pixels, as the FPGA does so that the camera interface delivers
// it.
//
// The stream follows what was programmed: a column is the sample-count
// samples from the frame start on, a column inside a blanking window gives
// the blank pixel value, each sample is the light plus the board's ADC zero
// minus the programmed offset. Plates give light only while the laser is
// released and switched on and the photomultiplier has its high voltage, in
// proportion to the laser's power and the photomultiplier's gain at its
// voltage (saturating at the converter's range); stray light adds to every
// column while the high voltage is on. The plate reference
// window sees the reference strip: its samples are the ADC mean.
//
// Plates lying under the scan line give the samples: plates added here
// cover lines and columns of a run and have a value per pixel; the plates of
// a board with a plate transport lie at an angle of the mirror turn and pass
// the scan line as the transport moves them.
//
// pump() produces the lines due since the last call by the board's clock (a
// test moves the manual clock and pumps); start() runs a thread that pumps
// every 20 ms. Frames go to a sink (the memory capture device); a frame the
// sink refuses is counted as dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "simboard.h"

class SimGrabber {
public:
    // 0 when the bytes were taken, negative when they were refused.
    using Sink = std::function<int(const void *data, int len)>;

    struct Plate {
        int firstLine = 1; // line of the run (1 = first line after the start)
        int column = 0;    // first column
        int width = 0;     // columns
        int height = 0;    // lines
        // Sample of a plate pixel; null: a fixed gradient above the threshold.
        std::function<uint16_t(int row, int col)> value;
    };

    SimGrabber(SimBoard &board, Sink sink);
    ~SimGrabber();
    SimGrabber(const SimGrabber &) = delete;
    SimGrabber &operator=(const SimGrabber &) = delete;

    void addPlate(const Plate &plate);
    void clearPlates();

    // Produces what is due; returns the number of lines made.
    int pump();
    void start();
    void stop();

    // The sample a plate pixel has when no value function is given.
    static uint16_t defaultValue(int row, int col);

    bool streaming() const { return running; }
    long lineIndex() const { return line; }
    long framesSent() const { return sent; }
    long framesDropped() const { return dropped; }

private:
    // What the FPGA's registers and the board's signal say about the lines
    // of one step.
    struct LineSetup {
        int pixels = 0;
        unsigned threshold = 0;
        int sampleCount = 1;
        int32_t frameStart = 0;
        std::vector<std::pair<int32_t, int32_t>> blanks;
        double offset = 0.0;
        double blankValue = 0.0;
        unsigned dummyCount = 0;
        uint16_t dummyValue = 0xFFFD;
        double samplesPerTurn = 0.0;
        bool signal = false;
        double gain = 0.0; // of the plates' light: laser share x photomultiplier gain
        double ambient = 0.0;
        std::pair<int32_t, int32_t> reference{0, 0}; // reference window, samples
        double zero = 0.0;
    };
    LineSetup readLineSetup(int pixels, unsigned threshold) const;
    // One line, made at board time atMs (the plates are taken as they lay
    // under the scan line then).
    void makeLine(long number, const LineSetup &setup, uint64_t atMs);
    void emitFrames(bool flush, uint16_t dummy);

    SimBoard &board;
    Sink sink;
    std::mutex lock;
    std::vector<Plate> plates;
    std::vector<uint16_t> pending;
    std::vector<uint16_t> values;
    std::vector<SimScanLinePlate> scanPlates;
    bool running = false;
    long line = 0;
    double owed = 0.0;
    uint64_t lastMs = 0;
    long sent = 0;
    long dropped = 0;

    std::atomic<bool> threadRun{false};
    std::thread worker;
};
