// Sampler set-up per mode: the configuration record of a scan mode becomes
// polygon speed, sampler registers, blanking windows, laser, high voltage,
// capture format, stream source settings and preview configuration; with
// calibrate set also the ADC offset and the ambient-light check.
#include "sampler.h"

#include "capturedevice.h"
#include "i2cdev.h"
#include "i2cdevices.h"
#include "vroio.h"

#include <chrono>
#include <thread>

namespace {
// Prefix of the error and preview log lines that setup writes.
const char kSetup[] = "virtual int VROSample2::setup(VROSampleConf, int)";

enum : uint32_t {
    EV_FRAME_START = 0x01000000u,
    EV_BLANK_START = 0x04000000u,
    EV_BLANK_STOP = 0x08000000u,
    EV_FRAME_END = 0x0A000000u,
    EV_REF_START = 0x10000000u,
    EV_REF_END = 0x20000000u,
};

// Keeps a position out of the type byte that is ORed on top of it: only the low 24 bits survive,
// so -1 becomes 0xFFFFFF instead of setting every type bit.
uint32_t pos24(int32_t p)
{
    return static_cast<uint32_t>(p) & 0x00FFFFFFu;
}
} // namespace

// Builds the list in scan order: a reference field ahead of the frame, frame start, blanking
// windows, frame end, then a reference field behind the frame. With reference 200..300, frame
// 1000..5000 and one window 2000..2100 the entries are 0x100000C8, 0x2000012C, 0x010003E8,
// 0x040007D0, 0x08000834 and 0x0A001388, and 6 is returned.
int buildSamplerEvents(const VROSampleConf &c, uint32_t events[15])
{
    for (int i = 0; i < 15; ++i)
        events[i] = 0;
    int n = 0;
    // Entries past the fifteenth are dropped, so the caller's array is not overrun.
    auto add = [&](uint32_t e) {
        if (n < 15)
            events[n++] = e;
    };
    // Both ends must be positive for the reference field to count. One that overlaps the frame
    // matches neither the test here nor the one after the frame end, and so produces no events.
    const bool ref = c.IPRefStart > 0 && c.IPRefEnd > 0;
    if (ref && c.IPRefEnd <= c.FrameStart) {
        add(pos24(c.IPRefStart) | EV_REF_START);
        add(pos24(c.IPRefEnd) | EV_REF_END);
    }
    add(pos24(c.FrameStart) | EV_FRAME_START);
    for (int i = 0; i < 7 && n < 15; ++i) {
        // The first window that is not strictly inside the frame ends the list, and later windows
        // are not looked at. An unused window of zeros stops it this way when FrameStart is not
        // negative.
        if (!(c.BlankStop[i] < c.FrameEnd && c.BlankStart[i] > c.FrameStart))
            break;
        add(pos24(c.BlankStart[i]) | EV_BLANK_START);
        add(pos24(c.BlankStop[i]) | EV_BLANK_STOP);
    }
    add(pos24(c.FrameEnd) | EV_FRAME_END);
    if (ref && c.IPRefStart >= c.FrameEnd) {
        add(pos24(c.IPRefStart) | EV_REF_START);
        add(pos24(c.IPRefEnd) | EV_REF_END);
    }
    return n;
}

void VROSample2::waitMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs as one pass of a do/while(false): a failing step stores its code in failure and breaks to
// the common exit at the bottom. Steps already done are not rolled back, so after a failure the
// hardware may hold part of the new mode. I/O module, video generator and video device must be
// connected beforehand. Returns 0, a warning code from the ambient-light check, or -1022.
int VROSample2::setup(VROSampleConf conf, int calibrate)
{
    slog(5, "    PentaRM        = %i", conf.PentaRM);
    slog(5, "    Frame Start    = %i", conf.FrameStart);
    slog(5, "    Frame End      = %i", conf.FrameEnd);
    if (conf.IPRefStart > 0 && conf.IPRefEnd > 0) {
        slog(5, "    IPRefStart     = %i", conf.IPRefStart);
        slog(5, "    IPRefEnd       = %i", conf.IPRefEnd);
    }
    slog(5, "    RLE_Thresh     = %i", conf.Threshold);
    slog(5, "    SampleCnt      = %i", conf.SampleCnt);
    slog(5, "    LaserPower     = %i", conf.LaserPower);
    if (conf.LaserFocus > 0)
        slog(5, "    LaserFocus     = %i", conf.LaserFocus);
    slog(5, "    LaserTimeConst = %i", conf.LaserTimeConst);
    slog(5, "    PMTVoltage     = %i", conf.PMTVoltage);

    if (calibrate)
        setError(0, 0);

    int result = 0;
    int failure = 0;
    do {
        if (!io) {
            slog(3, "%s no I/O module connected", kSetup);
            failure = -1023;
            break;
        }
        // Any non-zero result stops the set-up here, while the later I/O calls fail only on
        // negative values.
        if ((result = io->setPentaRPM(conf.PentaRM)) != 0) {
            failure = result;
            break;
        }
        // SampleCnt is a divisor twice below, in the scale register and in the oscilloscope width,
        // so zero must be stopped before either.
        if (conf.SampleCnt < 1) {
            slog(3, "%s SampleCnt %d is no divisor", kSetup, conf.SampleCnt);
            failure = -11;
            break;
        }
        {
            i2cDev cpu(I2C_ADDR_CPU_FPGA);
            // The count register takes the count less one and the scale register 65536 divided by
            // the count: SampleCnt 4 writes 3 and 16384. A count of 1 gives 65536, which the
            // 16-bit mask turns into 0. The chain stops at the first failing write, leaving its
            // code in result.
            if ((result = cpu.writeb(FPGA_SAMPLE_COUNT, static_cast<unsigned char>((conf.SampleCnt - 1) & 0xFF),
                                     __func__, __LINE__)) < 0 ||
                (result = cpu.writeb(FPGA_SAMPLE_CTRL, 2, __func__, __LINE__)) < 0 ||
                (result = cpu.writew(FPGA_SAMPLE_SCALE, static_cast<unsigned short>((65536 / conf.SampleCnt) & 0xFFFF),
                                     __func__, __LINE__)) < 0 ||
                (result = cpu.writew(FPGA_ADC_MEAN, static_cast<unsigned short>(conf.BlankPixelValue & 0xFFFF),
                                     __func__, __LINE__)) < 0) {
                failure = result;
                break;
            }
        }
        // A LaserFocus of zero or less means no focus is given, and the focus is then left as it
        // is.
        if ((result = io->setLaserPower(conf.LaserPower)) < 0 ||
            (result = io->setLaserTimeConstant(conf.LaserTimeConst)) < 0 ||
            (conf.LaserFocus > 0 && (result = io->setLaserFocus(conf.LaserFocus)) < 0)) {
            failure = result;
            break;
        }
        // Has to come before the PMT voltage is set further down, because the calibration leaves
        // the high voltage at 0.
        if (calibrate) {
            result = calibrateADCOffset(1000);
            if (result != 0 && !isWarningCode(result)) {
                failure = result;
                break;
            }
        }

        uint32_t events[15];
        int n = buildSamplerEvents(conf, events);
        slog(5, "    Conf.FrameStart %i (0x%x)", conf.FrameStart, static_cast<unsigned>(conf.FrameStart));
        for (int i = 0, pair = 0; i < n; ++i) {
            uint32_t type = events[i] >> 24;
            if (type == 0x04) {
                slog(5, "    E/B %i %i ", i, pair++);
                slog(5, "    BlankStart-Event[%d] = %x = %d ", i, events[i], static_cast<int>(events[i]));
            }
            if (type == 0x08)
                slog(5, "    BlankStop-Event[%d] = %x = %d ", i, events[i], static_cast<int>(events[i]));
        }
        slog(5, "    Conf.FrameEnd %i (0x%x)", conf.FrameEnd, static_cast<unsigned>(conf.FrameEnd));
        slog(5, "    Event Cnt      = %i", n);
        unsigned char bytes[28];
        // Each entry is sent low byte first whatever the host's byte order: 0x010003E8 goes out as
        // E8 03 00 01. Entries that were not filled are sent as zeros.
        for (int i = 0; i < 7; ++i)
            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + b] = static_cast<unsigned char>(events[i] >> (8 * b));
        {
            i2cDev cpu(I2C_ADDR_CPU_FPGA);
            if ((result = cpu.write(FPGA_SAMPLER_EVENTS, bytes, 28, __func__, __LINE__)) < 0) {
                failure = result;
                break;
            }
        }

        if (!videoGenerator || !videoDevice) {
            slog(3, "%s no %s is set", kSetup, videoGenerator ? "video device" : "video generator");
            failure = -1023;
            break;
        }
        // Two bytes a pixel, with PentaRM / 60 truncated to a whole number: 1000 pixels at PentaRM
        // 6000 give 2 * 1000 * 100 = 200000 bytes/s, logged as 195 kBytes/sec. That is below the
        // default limit of 1572864, so the preview stays on; a rate equal to the limit turns it
        // off.
        long rate = 2L * conf.PixelsPerLine * (conf.PentaRM / 60);
        slog(5, "    estimated DataRate: %d kBytes/sec", static_cast<int>(rate / 1024));
        if (rate < previewRateLimit) {
            imageFind.connect(&preview);
            previewOn = true;
        } else {
            imageFind.connect(nullptr);
            previewOn = false;
            slog(5,
                 "%s Disable data preview because estimated data rate of %d kBytes/sec is higher than the limit (%d "
                 "kB/s)",
                 kSetup, static_cast<int>(rate / 1024), static_cast<int>(previewRateLimit / 1024));
        }

        // The device gets pointers and may change the size, so the generator below must be
        // initialised afterwards, with the values the device left here.
        int width = static_cast<int>(streamWidth);
        int height = static_cast<int>(streamHeight);
        int dataRate = rate > 2147483647L ? 2147483647 : static_cast<int>(rate);
        videoDevice->initFormat(&width, &height, kPixelFormatGrey, 10, dataRate);
        slog(5, "    VideoFrameSize : %dx%d", width, height);
        videoGenerator->initFormat(width, height, kPixelFormatGrey);

        {
            i2cDev cpu(I2C_ADDR_CPU_FPGA);
            // The first register takes the last pixel's index, the second a quarter of the count:
            // 1000 pixels write 999 and 250.
            if ((result = cpu.writew(FPGA_LINE_PIXELS, static_cast<unsigned short>(conf.PixelsPerLine - 1), __func__,
                                     __LINE__)) < 0 ||
                (result = cpu.writew(FPGA_LINE_PIXELS_QUARTER, static_cast<unsigned short>(conf.PixelsPerLine / 4),
                                     __func__, __LINE__)) < 0 ||
                (result = cpu.writew(FPGA_SAMPLER_SELECT, conf.IPDetection == 0 ? 1 : 0, __func__, __LINE__)) < 0) {
                failure = result;
                break;
            }
        }

        VideoGeneratorConfig g;
        g.unused = 0;
        g.Threshold = conf.Threshold;
        g.DummyPixelCnt = conf.DummyPixelCnt;
        g.DummyPixelValue = conf.DummyPixelValue;
        g.PentaRM = conf.PentaRM;
        g.PixelsPerLine = conf.PixelsPerLine;
        slog(5, "    Threshold      = %i", g.Threshold);
        slog(5, "    DummyPixelCnt  = %i", g.DummyPixelCnt);
        slog(5, "    DummyPixelValue= %i", g.DummyPixelValue);
        videoGenerator->setup(g);

        if (opmode == 2) {
            preview.setMaxPrescanLines(20);
            // The oscilloscope line is as wide as the frame has samples, not as the selected
            // preview: frame 1000..5000 with SampleCnt 4 gives 1000.
            preview.setPrescanlength((conf.FrameEnd - conf.FrameStart) / conf.SampleCnt);
            preview.setPixelScale(16);
            preview.setOsziMode(true);
            preview.setPreviewLineMirrored(mirrorPreview != 0);
            preview.setPreviewLineInverted(false);
        } else {
            preview.setMaxPrescanLines(prevLines);
            preview.setPrescanlength(prevWidth);
            preview.setPixelScale(prevScale);
            preview.setOsziMode(false);
            preview.setPreviewLineMirrored(mirrorPreview != 0);
            preview.setPreviewLineInverted(invertPreview > 0);
        }
        // The panel's view: the same lines at the panel's size, one byte a
        // pixel; none for the oscilloscope or without a size. A view left
        // off holds no lines of an earlier scan.
        const bool panelView = opmode != 2 && panelWidth > 0 && panelLines > 0;
        panelPreview.setMaxPrescanLines(panelView ? panelLines : 0);
        panelPreview.setPrescanlength(panelView ? panelWidth : 0);
        panelPreview.setPixelScale(8);
        panelPreview.setOsziMode(false);
        panelPreview.setPreviewLineMirrored(mirrorPreview != 0);
        panelPreview.setPreviewLineInverted(invertPreview > 0);
        // Attached only once its size and orientation are set; null detaches a panel view left
        // from an earlier set-up.
        preview.follow(panelView ? &panelPreview : nullptr);

        // Limits the request to 0..1250, so 1300 is applied as 1250. The voltage must be on before
        // the ambient-light check, which measures with it.
        int volts = conf.PMTVoltage < 0 ? 0 : (conf.PMTVoltage > 1250 ? 1250 : conf.PMTVoltage);
        if ((result = io->setPmtVoltage(static_cast<float>(volts))) < 0) {
            failure = result;
            break;
        }
        // Earlier calls may have left a positive value that is no failure; without the reset it
        // would be returned as the result of the set-up.
        result = 0;
        if (calibrate) {
            result = checkAmbientLight(conf.Threshold);
            if (result != 0 && !isWarningCode(result)) {
                failure = result;
                break;
            }
        }
        return result;
    } while (false);

    // The code of the step that failed appears only in this log line; callers get -1022 whatever
    // the cause.
    slog(3, "%s: %d", kSetup, failure);
    setError(-1022, 0);
    return -1022;
}

// Measures the converter's mean with the high voltage off and uses it as the zero level. A value
// of exactly the limit is accepted, one beyond it in either direction gives -11. The high voltage
// is left at 0, so the caller has to set it again.
int VROSample2::calibrateADCOffset(int limit)
{
    if (!io)
        return -11;
    io->getPmtSetVoltage();
    int result;
    if (io->setPmtVoltage(0.0f) != 0) {
        slog(4, "unable to set HV below 100V (HV=%f)", static_cast<double>(io->getPmtVoltage()));
        result = -11;
    } else {
        // Gives the high voltage time to fall before the mean is read.
        waitMs(100);
        adcOffset = io->getADCMeanValue();
        if (adcOffset < -limit || adcOffset > limit) {
            result = -11;
            slog(3, "    ADC_Offset = %d TOO HIGH HV=%f", static_cast<int>(adcOffset),
                 static_cast<double>(io->getPmtVoltage()));
        } else {
            result = 0;
            slog(5, "    ADC_Offset = %d (HV=%f)", static_cast<int>(adcOffset),
                 static_cast<double>(io->getPmtVoltage()));
        }
    }
    // Reached on the failing paths too: if the voltage could not be switched off, the offset of
    // the previous calibration is written again.
    if (io->setADCOffset(static_cast<int>(adcOffset)) != 0)
        result = -11;
    return result;
}

// Takes the mean above the offset found by calibrateADCOffset, so it depends on that having run:
// mean 180 with offset 30 gives 150. Without an I/O module the level is 0.
unsigned VROSample2::getAmbientLight()
{
    waitMs(500);
    long level = io ? io->getADCMeanValue() - adcOffset : 0;
    // A mean below the offset counts as dark; returned as unsigned, a negative level would become
    // a huge one and trip the check.
    if (level < 0)
        level = 0;
    ambientLight = level;
    return static_cast<unsigned>(level);
}

int VROSample2::checkAmbientLight(int threshold)
{
    unsigned level = getAmbientLight();
    // The division comes first and truncates: threshold 100 gives 12 * 10 = 120, not 125. Without
    // a positive threshold the limit is 150. The level must exceed the limit to raise the warning.
    unsigned limit = threshold > 0 ? static_cast<unsigned>((threshold / 8) * 10) : 150u;
    if (level > limit) {
        setWarning(-10000);
        slog(4, "Ambient light level too high: %d", static_cast<int>(level));
        return -10000;
    }
    slog(5, "Ambient light level is: %d", static_cast<int>(level));
    return 0;
}
