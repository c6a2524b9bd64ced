#include "simgrabber.h"

#include <algorithm>

#include "i2cdevices.h"
#include "simboard.h"

#include <chrono>
#include <cmath>

namespace {
// Stream words (see the sampler's stream format).
const uint16_t kSol = 0xFFFE;
const uint16_t kRlez = 0xFFFF;
const uint16_t kMaxSample = 0xFFF8;
const int kFpga = I2C_ADDR_CPU_FPGA;
} // namespace

SimGrabber::SimGrabber(SimBoard &b, Sink s) : board(b), sink(std::move(s)) {}

SimGrabber::~SimGrabber()
{
    stop();
}

void SimGrabber::addPlate(const Plate &plate)
{
    std::lock_guard<std::mutex> guard(lock);
    plates.push_back(plate);
}

void SimGrabber::clearPlates()
{
    std::lock_guard<std::mutex> guard(lock);
    plates.clear();
}

uint16_t SimGrabber::defaultValue(int row, int col)
{
    return static_cast<uint16_t>(1000 + (row * 31 + col * 7) % 20000);
}

SimGrabber::LineSetup SimGrabber::readLineSetup(int pixels, unsigned threshold) const
{
    LineSetup l;
    l.pixels = pixels;
    l.threshold = threshold;
    l.sampleCount = board.fpgaRegister(kFpga, FPGA_SAMPLE_COUNT) + 1;
    l.offset = static_cast<int16_t>(board.fpgaWord(kFpga, FPGA_ADC_OFFSET));
    l.blankValue = board.fpgaWord(kFpga, FPGA_ADC_MEAN); // the written blank pixel value
    l.dummyCount = board.fpgaWord(kFpga, FPGA_DUMMY_PIXEL_COUNT);
    l.dummyValue = board.fpgaWord(kFpga, FPGA_DUMMY_PIXEL_VALUE);
    // The event list: frame start, blanking windows and the plate reference
    // window (it feeds the ADC mean, it is not part of the line).
    int32_t blankStart = -1;
    for (int i = 0; i < 7; ++i) {
        uint32_t e = 0;
        for (int b = 0; b < 4; ++b)
            e |= static_cast<uint32_t>(board.fpgaRegister(kFpga, FPGA_SAMPLER_EVENTS + 4 * i + b)) << (8 * b);
        const uint32_t type = e >> 24;
        const int32_t at = static_cast<int32_t>(e & 0x00FFFFFFu);
        if (type == 0x01)
            l.frameStart = at;
        else if (type == 0x04)
            blankStart = at;
        else if (type == 0x08 && blankStart >= 0) {
            l.blanks.push_back({blankStart, at});
            blankStart = -1;
        } else if (type == 0x10)
            l.reference.first = at;
        else if (type == 0x20)
            l.reference.second = at;
    }
    const double rpm = board.polygonRpm();
    l.samplesPerTurn = rpm > 1.0 ? SimBoard::kAdcSampleRate * 60.0 / rpm : 0.0;
    // The light the plates give follows the laser's power and the
    // photomultiplier's gain.
    l.gain = board.laserShare() * board.pmtGain();
    l.signal = l.gain > 0.0;
    l.ambient = board.highVoltageOn() ? board.ambientLight() : 0.0;
    l.zero = board.adcZero();
    return l;
}

void SimGrabber::makeLine(long number, const LineSetup &l, uint64_t atMs)
{
    const int pixels = l.pixels;
    // The light each column sees: stray light, and the plates' signal while
    // the laser scans them and the photomultiplier has its voltage.
    std::vector<double> light(static_cast<size_t>(pixels), l.ambient);
    if (l.signal) {
        for (const Plate &p : plates) {
            if (number < p.firstLine || number >= p.firstLine + p.height)
                continue;
            int row = static_cast<int>(number - p.firstLine);
            for (int c = 0; c < p.width; ++c) {
                int col = p.column + c;
                if (col < 0 || col >= pixels)
                    continue;
                light[static_cast<size_t>(col)] += l.gain * (p.value ? p.value(row, c) : defaultValue(row, c));
            }
        }
        board.scanLinePlatesAt(scanPlates, atMs);
        if (!scanPlates.empty() && l.samplesPerTurn > 0) {
            for (int c = 0; c < pixels; ++c) {
                // The column's samples, centred, as an angle of the turn.
                const double sample = l.frameStart + (c + 0.5) * l.sampleCount;
                const double deg = sample * 360.0 / l.samplesPerTurn;
                for (const SimScanLinePlate &p : scanPlates) {
                    const double x = (deg - p.leftDeg) * M_PI / 180.0 * SimBoard::kScanRadius;
                    if (x >= 0 && x < p.width)
                        light[static_cast<size_t>(c)] += l.gain * (p.value ? p.value(x, p.y) : 2000.0);
                }
            }
        }
    }
    // The reference window sees the reference strip: its samples give the
    // ADC mean.
    if (l.reference.first > 0 && l.reference.second > l.reference.first) {
        const double ref = SimBoard::kReferenceLight * l.gain + l.ambient + l.zero - l.offset;
        board.setReferenceMean(std::min(std::max(ref, 0.0), static_cast<double>(kMaxSample)));
    } else {
        board.setReferenceMean(-1.0);
    }
    values.assign(static_cast<size_t>(pixels), 0);
    for (int c = 0; c < pixels; ++c) {
        const double sample = l.frameStart + (c + 0.5) * l.sampleCount;
        bool blanked = false;
        for (const auto &b : l.blanks)
            blanked = blanked || (sample >= b.first && sample < b.second);
        double v = blanked ? l.blankValue : light[static_cast<size_t>(c)] + l.zero - l.offset;
        if (v < 0)
            v = 0;
        if (v > kMaxSample)
            v = kMaxSample;
        values[static_cast<size_t>(c)] = static_cast<uint16_t>(v + 0.5 > kMaxSample ? kMaxSample : v + 0.5);
    }
    const unsigned threshold = l.threshold;
    // Line start with the leading empty columns, then samples and runs of
    // empty columns; a sample below the threshold is an empty column.
    int c = 0;
    while (c < pixels && values[static_cast<size_t>(c)] < threshold)
        ++c;
    pending.push_back(kSol);
    pending.push_back(static_cast<uint16_t>(c));
    while (c < pixels) {
        if (values[static_cast<size_t>(c)] >= threshold) {
            pending.push_back(values[static_cast<size_t>(c)]);
            ++c;
            continue;
        }
        int run = 0;
        while (c < pixels && values[static_cast<size_t>(c)] < threshold) {
            ++run;
            ++c;
        }
        pending.push_back(kRlez);
        pending.push_back(static_cast<uint16_t>(run));
    }
    // The dummy pixels the FPGA sends after every line.
    pending.insert(pending.end(), l.dummyCount, l.dummyValue);
}

void SimGrabber::emitFrames(bool flush, uint16_t dummy)
{
    unsigned frameBytes = static_cast<unsigned>(board.fpgaWord(kFpga, FPGA_FRAME_WIDTH)) *
                          board.fpgaWord(kFpga, FPGA_FRAME_HEIGHT);
    size_t frameWords = frameBytes / 2;
    if (frameWords == 0)
        frameWords = pending.size(); // no frame size set: one piece per step
    if (frameWords == 0)
        return;
    if (flush && pending.size() % frameWords != 0)
        pending.resize((pending.size() / frameWords + 1) * frameWords, dummy);
    size_t at = 0;
    while (pending.size() - at >= frameWords) {
        if (sink && sink(pending.data() + at, static_cast<int>(frameWords * 2)) == 0)
            ++sent;
        else
            ++dropped;
        at += frameWords;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
}

int SimGrabber::pump()
{
    std::lock_guard<std::mutex> guard(lock);
    uint64_t now = board.nowMs();
    if (board.fpgaRegister(kFpga, FPGA_STREAM_CTRL) != 3) {
        if (running)
            board.setReferenceMean(-1.0);
        running = false;
        lastMs = now;
        return 0;
    }
    if (board.fpgaWord(kFpga, FPGA_STREAM_START) == 1) {
        // The start command is taken: a new run begins.
        board.setFpgaRegister(kFpga, FPGA_STREAM_START, 0);
        board.setFpgaRegister(kFpga, FPGA_STREAM_START + 1, 0);
        running = true;
        line = 0;
        owed = 0.0;
        pending.clear();
        lastMs = now;
        return 0;
    }
    if (!running) {
        lastMs = now;
        return 0;
    }
    double rpm = board.linesTriggered() ? board.polygonRpm() : 0.0;
    // Lines per millisecond; the lines owed since the last pass are made
    // now, each with the plates where they were at its own time.
    const double perMs = rpm / 60000.0;
    const double owedBefore = owed;
    const uint64_t from = lastMs;
    owed += static_cast<double>(now - lastMs) * perMs;
    lastMs = now;
    int pixels = board.fpgaWord(kFpga, FPGA_LINE_PIXELS) + 1;
    unsigned threshold = board.fpgaWord(kFpga, FPGA_STREAM_THRESHOLD);
    uint16_t dummy = board.fpgaWord(kFpga, FPGA_DUMMY_PIXEL_VALUE);
    int made = 0;
    if (owed >= 1.0) {
        const LineSetup setup = readLineSetup(pixels, threshold);
        for (double due = 1.0; owed >= 1.0; due += 1.0) {
            owed -= 1.0;
            const uint64_t at = perMs > 0.0 ? from + static_cast<uint64_t>(std::max(0.0, (due - owedBefore) / perMs))
                                            : now;
            makeLine(++line, setup, std::min(at, now));
            ++made;
        }
    }
    emitFrames(true, dummy);
    return made;
}

void SimGrabber::start()
{
    if (threadRun.exchange(true))
        return;
    worker = std::thread([this] {
        while (threadRun.load()) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

void SimGrabber::stop()
{
    threadRun = false;
    if (worker.joinable())
        worker.join();
}
