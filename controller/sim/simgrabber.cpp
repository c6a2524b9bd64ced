#include "simgrabber.h"

#include "i2cdevices.h"
#include "simboard.h"

#include <chrono>

namespace
{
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

void SimGrabber::makeLine(long number, int pixels, unsigned threshold)
{
    values.assign(static_cast<size_t>(pixels), 0);
    for (const Plate &p : plates) {
        if (number < p.firstLine || number >= p.firstLine + p.height)
            continue;
        int row = static_cast<int>(number - p.firstLine);
        for (int c = 0; c < p.width; ++c) {
            int col = p.column + c;
            if (col < 0 || col >= pixels)
                continue;
            uint16_t v = p.value ? p.value(row, c) : defaultValue(row, c);
            values[static_cast<size_t>(col)] = v > kMaxSample ? kMaxSample : v;
        }
    }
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
    double rpm = board.polygonRpm();
    owed += static_cast<double>(now - lastMs) * rpm / 60000.0;
    lastMs = now;
    int pixels = board.fpgaWord(kFpga, FPGA_LINE_PIXELS) + 1;
    unsigned threshold = board.fpgaWord(kFpga, FPGA_STREAM_THRESHOLD);
    uint16_t dummy = board.fpgaWord(kFpga, FPGA_DUMMY_PIXEL_VALUE);
    int made = 0;
    while (owed >= 1.0) {
        owed -= 1.0;
        makeLine(++line, pixels, threshold);
        ++made;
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
