// A whole scan of one plate on the simulated board: the mode's set-up
// programs the sampler and the FPGA, the board streams the plate at the
// mode's line rate, the finder reports it, and the plate's rows are in the
// temporary raw file at the reported position.
#include "capturedevice.h"
#include "i2cdevices.h"
#include "imagefindconf.h"
#include "imagesource.h"
#include "ini2.h"
#include "logcapture.h"
#include "sampler.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "scansetup.h"
#include "simboard.h"
#include "simgrabber.h"
#include "tempfile.h"
#include "testroot.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vroport.h"
#include "vroslot.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Replaces the waits with nothing, so that the set-up and the polygon start cost no real time;
// everything else is the production class.
class QuickIo : public VROIo {
protected:
    void waitMs(unsigned) override {}
};

class QuickSampler : public VROSample2 {
protected:
    void waitMs(unsigned) override {}
};

// Accepts each command and reports itself busy at all times, so the scan sees a moving transport
// without any motor behind it. The speed set is kept and returned unchanged.
class FixedTransport : public VROTransport {
public:
    int setSpeed(double v) override
    {
        speed = v;
        return 0;
    }
    double getSpeed() override { return speed; }
    int start(int) override { return 0; }
    int stop(int) override { return 0; }
    int halt() override { return 0; }
    int isBusy(int) override { return 1; }
};

// Bounds the wait for work done in other threads; a condition that never comes true ends in a
// failed assertion instead of a hang.
template <class F> bool waitFor(F cond, int ms = kThreadWaitMs)
{
    return waitUntil(cond, ms);
}

// The section name carries the mode number in hexadecimal and has to match the 0x42 passed to the
// set-up. At 6000 rpm and one line per 1/100 s, 40 ms of board time give the four lines used
// below.
const char kModes[] = "[Mode-{00000042}]\n"
                      "ModeName=Plate test\n"
                      "Res_X=100\n"
                      "Pentaspd=6000\n"
                      "Threshold=400\n"
                      "LampOnTime=10\n";

} // namespace

TEST(SimulatedScan, OnePlateFromModeToRawFile)
{
    LogCapture log;
    const std::string root = makeScannerRoot("simscan_test");
    ASSERT_FALSE(root.empty());
    // The clock source returns a constant, while the board runs on a manual clock of its own that
    // moves only with advance.
    setClockSource([] { return 1000UL; });

    SimBoard board(false);
    board.install();
    board.useManualClock(true);
    // Without ramp and slew the polygon and the high voltage reach their targets at once, so the
    // speed can be checked right after startPenta with no board time in between.
    board.setPolygonRamp(0);
    board.setHighVoltageSlew(0);

    {
        // These objects live in an inner block so that they are destroyed before the board is
        // uninstalled and the directory tree is removed.
        QuickIo io;
        QuickSampler sampler;
        MemoryMappedDevice device;
        OrvaloGrabber grabber;
        TempFileProcessor processor;
        processor.setPacing(false);
        sampler.connect(&io);
        sampler.setVideoDevice(&device);
        sampler.setVideoGenerator(&grabber);
        sampler.setFrameProcessor(&processor);
        FixedTransport transport;
        VROErasor erasor;

        // Set-up from the mode.
        ini2 modes(kModes, 0);
        ScanDeviceSettings dev;
        dev.transportIncrement = 1e-5;
        ScanSetupResult result;
        ScanSetupTargets targets;
        targets.sampler = &sampler;
        targets.transport = &transport;
        targets.erasor = &erasor;
        // The callback captures by reference: the pixel sizes are read from result when it is
        // called, not when it is assigned. They must be filled in by then, and result has to
        // outlive the set-up.
        targets.createImageFindConfig = [&](long pixLine, char *section) {
            ImageFindConfInput in;
            in.modeId = 0x42;
            in.section = section;
            // The same keys as in kModes, repeated by hand; a change to one has to be made in the
            // other.
            in.modeKeys = {{"ModeName", "Plate test"},
                           {"Res_X", "100"},
                           {"Pentaspd", "6000"},
                           {"Threshold", "400"},
                           {"LampOnTime", "10"}};
            in.pixLine = pixLine;
            in.slotCount = 1;
            in.samplePixSizeX = result.samplePixSizeX;
            in.samplePixSizeY = result.samplePixSizeY;
            in.deviceId = "SIM0001";
            in.format = "json";
            std::string text;
            // Only a text built without error is stored in the sampler; the code goes back to the
            // caller either way.
            int r = CreateImageFindConfig(in, text);
            if (r == 0)
                sampler.getImageFindConf().set(text.data(), static_cast<int>(text.size()));
            return r;
        };
        ASSERT_EQ(0, runScanSetup(modes, 0x42, 1, 0, 0, 0, dev, targets, result)) << LogCapture::dump();
        EXPECT_EQ(27, result.conf.SampleCnt);
        EXPECT_EQ(1615, result.conf.PixelsPerLine);
        EXPECT_EQ(1615, result.pixLine);
        // The register holds the pixel count less one, 1614 for 1615.
        EXPECT_EQ(1614, board.fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_LINE_PIXELS));
        EXPECT_EQ(400, board.fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_STREAM_THRESHOLD));
        EXPECT_EQ(3, board.fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_STREAM_CTRL));
        ASSERT_EQ(0, io.startPenta(1));
        EXPECT_NEAR(6000.0, board.polygonRpm(), 1.0);

        // The scan: the board streams one plate of 200 x 60 pixels.
        SimGrabber fpga(board, [](const void *d, int len) { return MemoryMappedDevice::appendData(d, len); });
        const int column = 300, width = 200, firstLine = 20, height = 60;
        fpga.addPlate({firstLine, column, width, height, nullptr});
        sampler.setTransferMode(2);
        sampler.setDestination("/mnt/card/tmp/default.tmp");
        ASSERT_EQ(0, sampler.start());
        // The sampler reaches the running state through calls of execute, at most five here, so a
        // start that gets stuck fails the assertion below instead of looping.
        for (int i = 0; i < 5 && sampler.getState() != SAMPLER_RUNNING; ++i)
            sampler.execute();
        ASSERT_EQ(SAMPLER_RUNNING, sampler.getState());
        fpga.pump(); // takes the start command
        ASSERT_TRUE(fpga.streaming());
        // Each step waits until the device has handed on all its data before the next lines
        // arrive. The simulated time can thus run faster than real time without dropped frames.
        for (int step = 0; step < 30; ++step) { // 1.2 s of scanning, four lines per 40 ms
            board.advance(40);
            fpga.pump();
            ASSERT_TRUE(waitFor([] { return MemoryMappedDevice::held() == 0; }));
        }
        EXPECT_EQ(120, fpga.lineIndex());
        EXPECT_EQ(0, fpga.framesDropped());
        sampler.notifyIdle();
        ASSERT_TRUE(waitFor([&] { return sampler.hasImages(); })) << LogCapture::dump();
        // The raw FIFO has to be empty before the stop, so that the plate's rows have all been
        // taken out of it towards the file.
        ASSERT_TRUE(waitFor([&] { return sampler.rawFifo().fill() == 0; }));
        ASSERT_EQ(0, sampler.stop());
        EXPECT_EQ(0, sampler.getError());

        // The finder's record.
        MetaDescriptor d = sampler.nextImageInfo();
        // The object is reached through an untyped pointer, so its kind must be confirmed before
        // the cast.
        ASSERT_TRUE(d.isType(MetaDescriptor::META_JSON));
        const Json::Value &info = *static_cast<Json::Value *>(d.object());
        const Json::Value &asi = info["AdditionalScanInfo"];
        EXPECT_EQ("/mnt/card/tmp/default.tmp_0", asi["PathTempfile"].asString());
        EXPECT_EQ(column, asi["X_anf"].asInt());
        // The end positions are inclusive: 300 + 200 - 1 = 499. The same holds for the lines,
        // hence the + 1 in the height.
        EXPECT_EQ(column + width - 1, asi["X_end"].asInt());
        EXPECT_EQ(height, asi["Y_end"].asInt() - asi["Y_anf"].asInt() + 1);
        // A byte offset into the temporary file, halved below where words are counted.
        const int64_t filepos = asi["Filepos"].asInt64();

        // The temporary file holds the plate's rows from that position on.
        std::ifstream f(scannerPath("/mnt/card/tmp/default.tmp_0"), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string bytes = ss.str();
        // Without this check the unsigned subtraction below could wrap and ask for a huge vector.
        ASSERT_GT(bytes.size(), static_cast<size_t>(filepos));
        EXPECT_EQ(0, bytes.compare(0, 2, "\xFC\xFF")); // the configuration block first
        std::vector<uint16_t> w((bytes.size() - static_cast<size_t>(filepos)) / 2);
        // Copying avoids an unaligned access, but it takes the bytes in host order, so the
        // comparison expects a little-endian host.
        memcpy(w.data(), bytes.data() + filepos, w.size() * 2);
        size_t at = 0;
        // A row takes 204 words: the start token, the first column 300, 200 samples, the run token
        // and its count. The empty pixels on the left are told by the column, those on the right
        // by the count, 1615 - 300 - 200 = 1115.
        for (int row = 0; row < height; ++row) {
            ASSERT_LE(at + 2 + width + 2, w.size()) << row;
            ASSERT_EQ(STK_SOL, w[at]) << row;
            ASSERT_EQ(column, w[at + 1]) << row;
            // The plate's light at full laser power and the photomultiplier's
            // gain at the converter's nearest step to the mode's voltage.
            for (int c = 0; c < width; ++c)
                ASSERT_NEAR(SimGrabber::defaultValue(row, c), w[at + 2 + c], SimGrabber::defaultValue(row, c) * 0.01)
                    << row << " " << c;
            ASSERT_EQ(STK_RLEZ, w[at + 2 + width]);
            ASSERT_EQ(1615 - column - width, w[at + 3 + width]);
            at += 4 + width;
        }
        // The line after the plate is empty: a start token whose column is the full line length of
        // 1615, with no samples.
        EXPECT_EQ((std::vector<uint16_t>{STK_SOL, 1615}), std::vector<uint16_t>(w.begin() + at, w.begin() + at + 2));
        EXPECT_EQ(std::string("\xFB\xFF\xFB\xFF", 4), bytes.substr(bytes.size() - 4)); // end of transmission
    }
    board.uninstall();
    // The clock source is global, so it is reset for the tests that follow in the same process.
    setClockSource(nullptr);
    ASSERT_TRUE(removeScannerRoot(root));
}
