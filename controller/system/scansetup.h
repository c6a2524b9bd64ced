// Scan set-up per mode: one scan mode of the mode file and the device
// settings become the acquisition parameters of a scan: the pixel size, the
// sample window of each mirror turn, the blanking windows, the sampler's
// configuration record, the transport speed, the eraser times and the
// image-find configuration.
//
// The set-up is built as functions over the mode file's document and the
// device settings, so that the system module (and tests) can run it with the
// modules it drives. readScanMode and computeSampleConf hold the checks and
// the geometry; runScanSetup runs the whole sequence against the sampler,
// transport and eraser. Everything runs in the main loop under threadMutex.
#pragma once

#include "vrosampleconf.h"

#include <functional>
#include <string>

class ini2;
class VROSampler;
class VROTransport;
class VROErasor;

// The device settings the set-up reads (from /opt/device.ini; lengths in
// metres, angles in degrees of a mirror turn). The defaults are those of
// the settings file.
struct ScanDeviceSettings {
    double resMax = 12.5e-6;  // [System] Res_Max (smallest pixel)
    double resMin = 250.0e-6; // [System] Res_Min (largest pixel)
    int pmtVoltageMin = 0;    // [PMT]
    int pmtVoltageMax = 1250;
    int pmtVoltageDefault = 850;
    int pentaSpeedMin = 2000; // [PentaPrisma], rpm
    int pentaSpeedMax = 6500;
    int pentaSpeedDefault = 6300;
    double scanRadius = 0.06;     // [PentaPrisma] ScanRadius
    int laserPowerSteps = 8;      // [Laser]
    int laserTimeConstant = 3;    // [Laser] TimeConstant; a mode's value replaces it
    int erasorEraseTime = 12;     // [Erasor] EraseTime, seconds
    int erasorStartTime = 3;      // [Erasor] StartTime, seconds
    int adcSampleRate = 10000000; // [Sampling] AdcSampleRate, Hz
    double solOffset = 103.0;     // [Sampling] SOLOffset
    double scanRange = 157.0;     // [Sampling] ScanRange
    int blankNum = 0;             // [Sampling] Blanknum
    double blankStart[7] = {0};   // [Sampling] BlankStart_1..7
    double blankWidth[7] = {0};   // [Sampling] BlankWidth_1..7
    double ipRefOffset = 0.0;     // [Sampling] IPRefOffset
    double ipRefWidth = 0.0;      // [Sampling] IPRefWidth
    int blankPixelValue = 0;      // [Sampling]
    int dummyPixelValue = 0xFFFD;
    int dummyPixelCount = 128;
    double transportIncrement = 0.0; // [Transport] Increment, metres per motor step
};

// The values of one mode, as the set-up reads and checks them.
struct ScanModeValues {
    std::string modeName;
    unsigned long modeFlags = 1;
    double resX = 0, resY = 0; // metres
    int pmtVoltage = 0;
    int laserPower = 0;
    int timeConstant = 0;
    int laserFocus = 15;
    int pentaspd = 0;
    int threshold = 400;
    int ipDetection = 0;
    double maxImageRatio = 10.0;
    double minImageArea = 20.0e-6; // square metres
    bool mirror = false;
    std::string imageWriteMode = "Block";
    int binning = 1;
    int interpolateY = 1;
    double scale = 1.0;
    int rotation = 0;
    int compressionLevel = 6;
    bool eraseEnable = true;
    int lampOnTime = 0;    // seconds
    std::string demoImage; // "" = none
    int demoImageOffsetX = 50;
    int demoImageOffsetY = 200;
    double ipHeight = 0, ipWidth = 0; // metres, 0 = unknown (autodetect)
    int startOnce = 0;
};

// The mode flag that switches the resolution check off.
const unsigned long SCAN_MODE_NO_RESOLUTION_CHECK = 0x80000004UL;

// Reads and checks the keys of mode section `section` in the order of the
// set-up. A plate size below 1 mm in either direction means none was
// reported, and the mode's Height and Width are read. The mode's
// TimeConstant replaces dev.laserTimeConstant. Returns 0; the document's
// not-found result for a missing ModeName or Res_X/Resolution; -20 for a
// value out of range. *key names the failing key. operationName heads the
// log lines (the caller's name; the resolution line always says "setup").
int readScanMode(ini2 &modes, const char *section, ScanDeviceSettings &dev, long widthMm, long heightMm, int opmode,
                 ScanModeValues &out, std::string *key, const char *operationName = "setup");

// The sampler's record and the line geometry of a mode: 0, or -20 when the
// settings give no usable geometry (no mirror speed or scan radius, fewer
// than one ADC sample per pixel); *key names the setting.
int computeSampleConf(const ScanDeviceSettings &dev, const ScanModeValues &mode, VROSampleConf &conf, std::string *key);
// The pixel pitch across the plate that the integer sample count gives.
double samplePixelSizeX(const ScanDeviceSettings &dev, const ScanModeValues &mode, const VROSampleConf &conf);
// The transport speed that gives the mode's line pitch (metres per second);
// 0 when the transport increment or a divisor is 0.
double transportSpeedFor(const ScanDeviceSettings &dev, const ScanModeValues &mode, double pixSizeX);
// The line pitch the transport really runs at a speed.
double linePitchFor(const ScanDeviceSettings &dev, const ScanModeValues &mode, double speed);

// A demo image name may only name a file in the card's top folder.
bool isSafeDemoImageName(const std::string &name);

// What the set-up drives, and its results.
struct ScanSetupTargets {
    VROSampler *sampler = nullptr;
    VROTransport *transport = nullptr;
    VROErasor *erasor = nullptr;
    std::function<int()> setTransportSettings;                             // may be empty
    std::function<int(long pixLine, char *section)> createImageFindConfig; // may be empty
};

struct ScanSetupResult {
    ScanModeValues mode;
    VROSampleConf conf;
    double samplePixSizeX = 0, samplePixSizeY = 0; // metres
    long pixLine = 0;
    std::string section;
};

// The whole set-up of mode modeId: reads the mode, computes the geometry,
// sets the sampler up, sets the transport speed and the eraser, sets the
// demo image globals and builds the image-find configuration. Returns 0, a
// warning of the sampler's set-up, or an error code (logged with the key
// name). Results are stored in out as far as the set-up got. operationName
// heads the log lines of the set-up (the system passes its own name).
int runScanSetup(ini2 &modes, int modeId, int calibrate, long widthMm, long heightMm, int opmode,
                 ScanDeviceSettings &dev, const ScanSetupTargets &targets, ScanSetupResult &out,
                 const char *operationName = "setup");
