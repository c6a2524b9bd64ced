/*
 * Turns one mode section of the mode file into a running scan configuration. runScanSetup builds
 * the section name, has readScanMode fill and check the mode's values, and passes them to
 * computeSampleConf, which works out sample positions within a mirror turn. Only when both succeed
 * does it touch the demo image globals, the sampler, the transport and the eraser, in that order.
 * The device settings are shared by these steps and are not read-only: a mode's time constant is
 * written back to them. Failures travel up as a nonzero code plus the name of the key at fault.
 */
#include "scansetup.h"

#include "ini2.h"
#include "vroglobals.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vroslot.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

const char kSetup[] = "setup";

// Conversion toward zero that never leaves the range of a 32-bit int.
int32_t truncInt(double v)
{
    // Casting a double outside the int range is undefined, so infinities clamp to the nearest
    // limit here. NaN fails both comparisons and gives 0.
    if (!std::isfinite(v))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The id is printed as eight hex digits of its unsigned form, so mode 10 gives "Mode-{0000000a}"
// and -1 gives "Mode-{ffffffff}".
std::string sectionOf(int modeId)
{
    char s[32];
    snprintf(s, sizeof s, "Mode-{%08x}", static_cast<unsigned>(modeId));
    return s;
}

// Lets a check store the key name and return -20 in one statement; a null key pointer is allowed.
int outOfRange(std::string *key, const char *name)
{
    if (key)
        *key = name;
    return -20;
}

} // namespace

// Refuses a "/" anywhere and also ".." inside a longer name, so "a..b.png" fails. An empty name
// passes; runScanSetup deals with that case before it asks.
bool isSafeDemoImageName(const std::string &name)
{
    return name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

int readScanMode(ini2 &m, const char *section, ScanDeviceSettings &dev, long widthMm, long heightMm, int opmode,
                 ScanModeValues &out, std::string *key, const char *operationName)
{
    const char *fn = operationName ? operationName : kSetup;
    char text[1024] = "";
    // ModeName has no default, so a section without it stops here, before other values are read.
    int r = m.get(section, "ModeName", text, nullptr);
    if (r != 0) {
        if (key)
            *key = "ModeName";
        return r;
    }
    out.modeName = text;
    // The id only serves the log lines; it stays 0 if the section name does not have the expected
    // form.
    unsigned long id = 0;
    sscanf(section, "Mode-{%lx}", &id);
    slog(5, "%s: %s = %s (id = %d)", fn, "ModeName", text, static_cast<int>(static_cast<uint32_t>(id)));

    m.get(section, "ModeFlags", &out.modeFlags, 1UL);
    double res = 0;
    // Res_X takes precedence and Resolution is the fallback; if both are missing the error names
    // Res_X. The file holds micrometres, so 50 becomes 50e-6 m. Res_Y defaults to the value found
    // here, which gives square pixels.
    if (m.get(section, "Res_X", &res, 0.0) != 0) {
        r = m.get(section, "Resolution", &res, 0.0);
        if (r != 0) {
            if (key)
                *key = "Res_X";
            return r;
        }
    }
    out.resX = res * 1e-6;
    double resY = 0;
    m.get(section, "Res_Y", &resY, res);
    out.resY = resY * 1e-6;
    // The flags are a 32-bit word: a mode written with the signed form of
    // the value switches the check off as well.
    if (static_cast<uint32_t>(out.modeFlags) != SCAN_MODE_NO_RESOLUTION_CHECK &&
        !(dev.resMax <= out.resX && out.resX <= dev.resMin && dev.resMax <= out.resY && out.resY <= dev.resMin)) {
        // resMax is the smallest pixel and resMin the largest, so the limits read reversed: with
        // the default settings 50 passes and 10 is refused.
        slog(3, "%s Resultion settings out of typical limits (max=%.7lfm min=%.7lfm)", kSetup, dev.resMax, dev.resMin);
        return outOfRange(key, "Resolution");
    }

    m.get(section, "PMT_HV", &out.pmtVoltage, dev.pmtVoltageDefault);
    if (out.pmtVoltage < dev.pmtVoltageMin || out.pmtVoltage > dev.pmtVoltageMax)
        return outOfRange(key, "PMT_HV");
    m.get(section, "Laser", &out.laserPower, dev.laserPowerSteps);
    if (out.laserPower < 0 || out.laserPower > dev.laserPowerSteps)
        return outOfRange(key, "Laser");
    // The device's value is the default and is then overwritten, so a mode without the key takes
    // over the time constant of the mode read before it. The new value stays even if a later check
    // fails.
    m.get(section, "TimeConstant", &out.timeConstant, dev.laserTimeConstant);
    dev.laserTimeConstant = out.timeConstant;
    m.get(section, "Focus", &out.laserFocus, 15);
    m.get(section, "Pentaspd", &out.pentaspd, dev.pentaSpeedDefault);
    if (out.pentaspd < dev.pentaSpeedMin || out.pentaspd > dev.pentaSpeedMax)
        return outOfRange(key, "Pentaspd");
    m.get(section, "Threshold", &out.threshold, 400);
    if (out.threshold < 0 || out.threshold > 65535)
        return outOfRange(key, "Threshold");
    m.get(section, "IP_Detection", &out.ipDetection, 0);
    if (out.ipDetection != 0 && out.ipDetection != 1)
        return outOfRange(key, "IP_Detection");
    m.get(section, "MaxImageRatio", &out.maxImageRatio, 10.0);
    double area = 0;
    m.get(section, "MinImageArea", &area, 20.0);
    out.minImageArea = area * 1e-6;
    int mirror = 0;
    m.get(section, "Mirror", &mirror, 0);
    out.mirror = mirror != 0;
    m.get(section, "ImageWriteMode", text, "Block");
    out.imageWriteMode = text;
    m.get(section, "Binning", &out.binning, 1);
    // 0 counts as no binning. Left at 0 it would make the divisor in transportSpeedFor 0.
    if (out.binning == 0)
        out.binning = 1;
    if (out.binning != 1 && out.binning != 2)
        return outOfRange(key, "Binning");
    m.get(section, "Interpolate_y", &out.interpolateY, 1);
    if (out.interpolateY < 1 || out.interpolateY > 16)
        return outOfRange(key, "Interpolate_y");
    m.get(section, "Scale", &out.scale, 1.0);
    int rotation = 0;
    m.get(section, "Rotation", &rotation, 0);
    // The remainder keeps its sign: 450 becomes 90, but -90 stays -90.
    out.rotation = rotation % 360;
    m.get(section, "CompressionLevel", &out.compressionLevel, 6);
    int erase = 1;
    m.get(section, "EraseEnable", &erase, 1);
    out.eraseEnable = erase != 0;
    // The default comes from the device's erase time, so that setting must lie within 1 to 3600 s
    // too. The error reports the key as EraseTime, not LampOnTime.
    m.get(section, "LampOnTime", &out.lampOnTime, dev.erasorEraseTime);
    if (out.lampOnTime < 1 || out.lampOnTime > 3600)
        return outOfRange(key, "EraseTime");
    slog(5, "    Interpolate_Y  = %i", out.interpolateY);
    slog(5, "    Binning        = %i", out.binning);
    slog(5, "    BlankCnt       = %i", dev.blankNum);
    // The buffer still holds ImageWriteMode; clearing it keeps that text from being taken for an
    // image name.
    text[0] = 0;
    m.get(section, "DemoImage", text, "");
    out.demoImage = text;
    m.get(section, "DemoImageOffsetX", &out.demoImageOffsetX, 50);
    m.get(section, "DemoImageOffsetY", &out.demoImageOffsetY, 200);

    if (widthMm < 1 || heightMm < 1) {
        int rh = m.get(section, "Height", &out.ipHeight, 0.0);
        int rw = m.get(section, "Width", &out.ipWidth, 0.0);
        if (rh != 0 || rw != 0)
            slog(5, "    IP size        : unknown, autodetect");
        else
            slog(5, "    IP size        : height=%fm width=%fm (from mode %d)", out.ipHeight, out.ipWidth,
                 static_cast<int>(static_cast<uint32_t>(id)));
    } else {
        out.ipHeight = heightMm / 1000.0;
        // A detected width is widened by 3 mm, so 35 mm gives 0.038 m; the height is used as
        // reported.
        out.ipWidth = (widthMm + 3) / 1000.0;
        slog(5, "    IP size        : height=%fm width=%fm (detected)", out.ipHeight, out.ipWidth);
    }
    m.get(section, "StartOnce", &out.startOnce, 0);
    if (opmode == 11)
        out.startOnce = 0;
    return 0;
}

int computeSampleConf(const ScanDeviceSettings &dev, const ScanModeValues &mode, VROSampleConf &c, std::string *key)
{
    const long long rate = dev.adcSampleRate;
    const int rpm = mode.pentaspd;
    const double R = dev.scanRadius;
    // Divisors of the geometry: a setting that makes one of them 0 fails
    // the set-up instead of dividing by zero.
    if (rpm <= 0)
        return outOfRange(key, "Pentaspd");
    if (!(R > 0))
        return outOfRange(key, "ScanRadius");
    if (rate <= 0)
        return outOfRange(key, "AdcSampleRate");

    // Resetting comes after the divisor checks, so a failure above leaves the caller's record as
    // it was.
    c = VROSampleConf();
    // Samples per mirror turn: 10 MHz at 6300 rpm gives about 95238. The rate is held in 64 bits
    // so that the product with 60 does not overflow.
    const double spt = static_cast<double>(rate * 60) / rpm;
    if (mode.ipWidth > 0 && mode.ipHeight > 0) {
        // With a known plate size the offset marks the end of the window, and the start lies one
        // plate width earlier along the circumference. With the default settings and 0.038 m,
        // FrameEnd is 27248, the plate takes about 9599.8 samples and FrameStart is 17648.
        double plateSamples = mode.ipWidth * spt / (R * 2 * M_PI);
        c.FrameEnd = truncInt(dev.solOffset * spt / 360);
        c.FrameStart = truncInt(c.FrameEnd - plateSamples);
    } else {
        // Without a plate size the same offset marks the start, and the window spans the whole
        // scan range: 27248 to 68782 with the default settings.
        c.FrameStart = truncInt(dev.solOffset * spt / 360);
        c.FrameEnd = c.FrameStart + truncInt(dev.scanRange * spt / 360);
    }
    // Samples per pixel, rounded by adding 0.5 before truncation: 50 um at the default settings
    // gives 12.63, hence 13.
    double samples = (static_cast<double>(rate) * 30) * mode.resX / (rpm * R * M_PI) + 0.5;
    // The negated comparison also catches NaN. Passing it guarantees a SampleCnt of at least 1,
    // which the divisions below and in runScanSetup rely on.
    if (!(samples >= 1.0) || samples >= 2147483647.0) {
        slog(3, "%s resolution %.7lfm gives %.3f ADC samples per pixel at %lld Hz and %d rpm", kSetup, mode.resX,
             samples - 0.5, rate, rpm);
        return outOfRange(key, "Resolution");
    }
    c.SampleCnt = truncInt(samples);
    c.PixelsPerLine = truncInt(static_cast<double>(rate * 60) * dev.scanRange /
                               static_cast<double>(static_cast<long long>(rpm) * 360 * c.SampleCnt));
    // All seven windows are written, placed relative to FrameStart. Those from blankNum on get
    // zero length at FrameStart.
    for (int i = 0; i < 7; ++i) {
        double start = i < dev.blankNum ? dev.blankStart[i] : 0.0;
        double width = i < dev.blankNum ? dev.blankWidth[i] : 0.0;
        c.BlankStart[i] = c.FrameStart + truncInt(start * spt / 360);
        c.BlankStop[i] = c.BlankStart[i] + truncInt(width * spt / 360);
        if (start > 0)
            slog(7, "BLK %i : %i -> %i", i, c.BlankStart[i], c.BlankStop[i]);
    }
    // Unlike the blanking windows, the reference window counts from the start of the turn, not
    // from FrameStart.
    if (dev.ipRefOffset <= 0 || dev.ipRefWidth <= 0) {
        c.IPRefStart = c.IPRefEnd = 0;
    } else {
        c.IPRefStart = truncInt(dev.ipRefOffset * spt / 360);
        c.IPRefEnd = c.IPRefStart + truncInt(dev.ipRefWidth * spt / 360);
    }
    c.PentaRM = rpm;
    c.Threshold = mode.threshold;
    c.IPDetection = mode.ipDetection;
    c.BlankPixelValue = dev.blankPixelValue;
    c.DummyPixelValue = dev.dummyPixelValue;
    c.DummyPixelCnt = dev.dummyPixelCount;
    c.LaserPower = mode.laserPower;
    c.LaserFocus = mode.laserFocus;
    c.PMTVoltage = mode.pmtVoltage;
    c.LaserTimeConst = mode.timeConstant;
    return 0;
}

// Inverts the samples-per-pixel formula for the rounded count, so 13 samples give about 51.46 um
// where 50 um was asked for.
double samplePixelSizeX(const ScanDeviceSettings &dev, const ScanModeValues &mode, const VROSampleConf &c)
{
    if (dev.adcSampleRate <= 0)
        return 0;
    return c.SampleCnt * static_cast<double>(mode.pentaspd) * dev.scanRadius * M_PI /
           (static_cast<double>(dev.adcSampleRate) * 30);
}

// Line pitch times mirror turns per second, divided by the metres per step. If both resolutions
// agree within 0.1 um, the real pitch across the plate replaces the nominal one, so that rounding
// the sample count does not make pixels oblong.
double transportSpeedFor(const ScanDeviceSettings &dev, const ScanModeValues &mode, double pixSizeX)
{
    double d = dev.transportIncrement * 60 * mode.binning;
    if (!(d > 0))
        return 0;
    if (std::fabs(mode.resX - mode.resY) < 1e-7)
        return mode.interpolateY * pixSizeX * mode.pentaspd / d;
    return mode.resY * mode.interpolateY * mode.pentaspd / d;
}

// The inverse of transportSpeedFor for a given speed.
double linePitchFor(const ScanDeviceSettings &dev, const ScanModeValues &mode, double speed)
{
    double d = static_cast<double>(mode.interpolateY) * mode.pentaspd;
    if (!(d > 0))
        return 0;
    return speed * 60 * dev.transportIncrement * mode.binning / d;
}

int runScanSetup(ini2 &modes, int modeId, int calibrate, long widthMm, long heightMm, int opmode,
                 ScanDeviceSettings &dev, const ScanSetupTargets &t, ScanSetupResult &out, const char *operationName)
{
    const char *fn = operationName ? operationName : kSetup;
    out.section = sectionOf(modeId);
    std::string key;
    int r = 0;
    int result = 0;
    // The loop runs once; break is the common error exit. r carries the error, while result keeps
    // a sampler warning for the return value.
    do {
        if ((r = readScanMode(modes, out.section.c_str(), dev, widthMm, heightMm, opmode, out.mode, &key, fn)) != 0)
            break;
        const ScanModeValues &m = out.mode;
        if ((r = computeSampleConf(dev, m, out.conf, &key)) != 0)
            break;
        // The transport speed divides by the increment: checked before the
        // hardware is programmed.
        if (!(dev.transportIncrement > 0)) {
            slog(3, "%s transport increment %g is no divisor", fn, dev.transportIncrement);
            r = outOfRange(&key, "Increment");
            break;
        }

        if (m.demoImage.empty()) {
            setGlobalString(&pDemoImageName, nullptr);
        } else if (!isSafeDemoImageName(m.demoImage)) {
            // A refused name does not fail the set-up; the scan goes on without it.
            slog(3, "%s demo image name %s refused: not a file of the card's folder", fn, m.demoImage.c_str());
            setGlobalString(&pDemoImageName, nullptr);
        } else {
            setGlobalString(&pDemoImageName, m.demoImage.c_str());
        }
        gDemoImageOffsetX = m.demoImageOffsetX;
        gDemoImageOffsetY = m.demoImageOffsetY;

        if (!t.sampler) {
            slog(3, "%s no sampler", fn);
            r = -11;
            break;
        }
        r = t.sampler->setup(out.conf, calibrate);
        if (isErrorCode(r))
            break;
        // A nonzero code that is no error is a warning: it is saved, and r is cleared so that the
        // final check does not treat it as a failure.
        result = r;
        r = 0;

        out.samplePixSizeX = samplePixelSizeX(dev, m, out.conf);
        double v = transportSpeedFor(dev, m, out.samplePixSizeX);
        if (t.transport) {
            t.transport->setSpeed(v);
            // The speed is read back, so the pitch follows what the transport reports rather than
            // what was requested.
            out.samplePixSizeY = linePitchFor(dev, m, t.transport->getSpeed());
        } else {
            out.samplePixSizeY = linePitchFor(dev, m, v);
        }
        if (t.setTransportSettings && isErrorCode(r = t.setTransportSettings()))
            break;
        // Drops a non-error code from the transport settings; only the sampler's warning is
        // returned.
        r = 0;
        slog(5, "    SamplePixSize X = %f um", out.samplePixSizeX * 1e6);
        slog(5, "    SamplePixSize Y = %f um", out.samplePixSizeY * 1e6);
        // Whole pixels in the sample window: 9600 samples at 13 per pixel give 738.
        out.pixLine = (out.conf.FrameEnd - out.conf.FrameStart) / out.conf.SampleCnt;
        slog(5, "    AnzPixLine      = %i", static_cast<int>(out.pixLine));
        slog(5, "    EraseTime       = %i s", m.lampOnTime);
        slog(5, "    LampStartTime   = %i s", dev.erasorStartTime);
        slog(5, "    EraseEnable     = %i", m.eraseEnable ? 1 : 0);
        if (t.erasor) {
            // Seconds are passed on as hundredths, so 12 s becomes 1200.
            t.erasor->setup(m.lampOnTime * 100, dev.erasorStartTime * 100);
            for (int i = 0; i < 6; ++i)
                t.erasor->enable(i, m.eraseEnable ? 1 : 0);
        }
        slog(5, "Setup Mode %08X %s finished", static_cast<unsigned>(modeId), m.modeName.c_str());
        if (t.createImageFindConfig) {
            // The callback takes a writable pointer, so it gets a copy and cannot alter
            // out.section.
            std::string section = out.section;
            int c = t.createImageFindConfig(out.pixLine, &section[0]);
            // Here every nonzero result is a failure, without the isErrorCode test used above.
            if (c != 0) {
                slog(3, "Setup Mode %08X: failed to create ImageFindConfig", static_cast<unsigned>(modeId));
                r = c;
                break;
            }
        }
    } while (false);

    // Nothing is rolled back: after a late failure the sampler, transport and eraser keep what was
    // already set. The key is empty when a driven module failed rather than a setting.
    if (r != 0) {
        slog(3, "%s mode {%08X} Error %d %s", fn, static_cast<unsigned>(modeId), r, key.c_str());
        return r;
    }
    slog(7, "%s Mode %08x (%s) exit %d", fn, static_cast<unsigned>(modeId), out.section.c_str(), result);
    return result;
}
