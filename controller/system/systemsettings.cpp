// Settings and scan-mode files of the system module: /opt/device.ini and
// /opt/modes.ini (with the factory set /opt/modes.default).
//
// Both files are read at every INIT. Clients fetch them as whole texts and
// send texts back that are merged in; single keys are written back when a
// client changes a setting. Every write replaces the file atomically, so a
// failed or interrupted write leaves the old file whole; the document in
// memory then goes back to what the file holds and the caller gets the
// negative code. Every successful write increments gConfigurationChangeCount.
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clienttext.h"
#include "log.h"
#include "settingscheck.h"
#include "systemtext.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vrosystem.h"

namespace {

const char* const DEVICE_INI = "/opt/device.ini";
const char* const MODES_INI = "/opt/modes.ini";
const char* const MODES_DEFAULT = "/opt/modes.default";

// A document whose text is shorter than this counts as missing.
const size_t MIN_TEXT = 10;

size_t textLength(ini2& doc)
{
    return std::strlen(doc.getBuffer());
}

// The text a client sent: at most size bytes, up to a zero byte.
std::string clientText(const char* text, int size)
{
    if (!text || size <= 0)
        return std::string();
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

// A text larger than a client may send, or longer than a document is parsed
// from (its tail would be lost, a value perhaps cut): -11, logged.
int refuseOversizedText(const char* fn, int size, const std::string& text)
{
    if (size > kMaxClientTextBytes || text.size() > ini2::kMaxTextChars) {
        slog(3, "%s text of %d bytes refused: more than a settings text may hold", fn, size);
        return -11;
    }
    return 0;
}

// A document's text for a client: the work buffer and its length with the
// terminating zero.
int documentText(ini2& doc, char** text, int* size)
{
    if (!text || !size)
        return -2;
    *text = doc.getBuffer();
    *size = static_cast<int>(std::strlen(*text)) + 1;
    return 0;
}

} // namespace

int VROSystem::writeIni(ini2& document, const char* fixedPath)
{
    // A setter called before device.ini is loaded (a client during the
    // start-up) holds only its own key: written, it would replace the whole
    // settings file. A device document without its DeviceID is never one
    // that the start-up could load, so it is not written.
    char id[1024] = "";
    if (&document == &device && device.get("System", "DeviceID", id, nullptr) != 0) {
        slog(3, "%s %s not loaded yet, not written", __PRETTY_FUNCTION__, fixedPath);
        return -1022;
    }
    int r = document.write(fixedPath);
    if (r < 0) {
        slog(3, "%s writing %s failed with err=%d", __PRETTY_FUNCTION__, fixedPath, r);
        return r;
    }
    return 0;
}

int VROSystem::mergeIni(ini2& document, const char* fixedPath, const ini2& incoming, const char* fn, const char* what)
{
    ini2 before;
    before.copyFrom(document);
    int r = document.set(incoming);
    if (r == 0)
        r = writeIni(document, fixedPath);
    if (r != 0) {
        document.copyFrom(before);
        slog(3, "%s %s not changed, err=%d", fn, what, r);
        return r;
    }
    ++gConfigurationChangeCount;
    return 0;
}

int VROSystem::LoadInifiles()
{
    const char* fn = __PRETTY_FUNCTION__;
    device.load(DEVICE_INI);
    if (textLength(device) < MIN_TEXT) {
        slog(3, "%s device.ini is corrupted / missing", fn);
        return -1;
    }
    // Values that would move a storage folder, the card device, the image
    // folder or the log file out of their places are not taken from the
    // file either: each reader uses its default instead.
    for (const std::string& refused : settingscheck::checkLoadedSettings(device))
        slog(3, "%s device.ini: %s, the default is used", fn, refused.c_str());

    char text[1024] = "";
    int r = device.get("System", "DeviceID", text, "invalid Id");
    copyText(gDeviceId, sizeof gDeviceId, text);
    if (r != 0) {
        slog(3, "%s device.ini is not correct configured", fn);
        return -77;
    }

    copyText(text, sizeof text, "0x0000000000000000");
    device.get("System", "AWBId", text, "0x0000000000000000");
    copyText(pAWBId, sizeof pAWBId, text);
    int verbosity = 5;
    device.get("Log", "LogVerbosity", &verbosity, 5);
    gLogVerbosity = verbosity;
    if (connectlog)
        connectlog->setVerbosity(verbosity);
    if (stdlog)
        stdlog->setVerbosity(verbosity);
    slog(7, "%s starting (msg from %s)", gDeviceId, fn);

    modes.load(MODES_INI);
    if (textLength(modes) < MIN_TEXT) {
        slog(3, "%s modes.ini is corrupted / missing and created from default", fn);
        modes.load(MODES_DEFAULT);
        if (textLength(modes) < MIN_TEXT)
            return -1;
        // The defaults serve from memory even when the copy cannot be
        // written; the next INIT tries again.
        writeIni(modes, MODES_INI);
        ++gConfigurationChangeCount;
    }
    return 0;
}

int VROSystem::Init()
{
    const char* fn = __PRETTY_FUNCTION__;
    samplePixSizeX = 0.0;
    samplePixSizeY = 0.0;
    lampChecked = 0;
    bufferWarning = 0;
    bufferLevel = 0;
    delayedAction = 0;

    int failure = 0;
    const char* failureText = "";
    ini2& d = device;

    if (LoadInifiles() != 0) {
        failure = -11;
        failureText = "Failed to read device.ini or modes.ini";
    }

    if (failure == 0) {
        double x = 0.0;
        char text[1024];

        d.get("UserSettings", "ScanManagerEnabled", &gIsSmModeEnabled, 0);
        d.get("UserSettings", "MaintenanceInterval", &maintenanceInterval, 4500);
        d.get("UserSettings", "MaintenanceEnabled", &gIsMaintenanceSurveillanceEnabled, 0);
        d.get("System", "Res_Max", &x, 12.5);
        resMax = x * 1e-6;
        d.get("System", "Res_Min", &x, 250.0);
        resMin = x * 1e-6;
        copyText(text, sizeof text, "ini2");
        d.get("System", "ImgFindMetaFormat", text, "ini2");
        imgFindMetaFormat = text;
        d.get("System", "WatchdogEnabled", &watchdogEnabled, 1);
        watchdog.setTime(6000);
        slots.setParams(&d);
        erasor->setParams(&d);
        sampler->setParams(&d);
        transport->setParams(&d);
        d.get("System", "StopAtInit", &assemblyMode, 0);
        d.get("Transport", "MaintenanceTransportWarn", &maintenanceTransport, 5000);
        transport->setMaintenanceTransport(maintenanceTransport);
        d.get("Transport", "DistToScan", &transportDistToScan, 0.0);
        transport->setDistanceToScan(transportDistToScan);
        slog(6, "Length to scan position: %lf", transportDistToScan);
        d.get("System", "useRFID", &useRFID, 1);
        d.get("PentaPrisma", "ScanRadius", &scanRadius, 0.06);
        d.get("Fifo", "WarnFillLevel", &warnFillLevel, 10);
        d.get("Fifo", "WarnFillRelease", &warnFillRelease, 5);
        d.get("Sampling", "AdcSampleRate", &adcSampleRate, 10000000);
        d.get("Sampling", "AdcDivMin", &adcDivMin, 3);
        d.get("Sampling", "AdcDivMax", &adcDivMax, 64);
        d.get("Sampling", "AdcSigned", &adcSigned, 0);
        io->setADCisSigned(adcSigned);
        d.get("Sampling", "DummyPixelCount", &dummyPixelCount, 128);
        d.get("Sampling", "DummyPixelValue", &dummyPixelValue, 0xFFFD);
        d.get("Sampling", "BlankPixelValue", &blankPixelValue, 0);
        d.get("PMT", "VoltageMin", &pmtVoltageMin, 0);
        d.get("PMT", "VoltageMax", &pmtVoltageMax, 1250);
        io->setPmtLimits(pmtVoltageMin, pmtVoltageMax);
        d.get("PMT", "VoltageDefault", &pmtVoltageDefault, 850);
        d.get("PentaPrisma", "SpeedMin", &pentaSpeedMin, 2000);
        d.get("PentaPrisma", "SpeedMax", &pentaSpeedMax, 6500);
        d.get("PentaPrisma", "SpeedDefault", &pentaSpeedDefault, 6300);
        d.get("PentaPrisma", "UseStandby", &useStandby, -1);
        if (useStandby == 1)
            io->stopPenta();
        d.get("PentaPrisma", "TimeToStandby", &standbyTime, 60);
        d.get("Laser", "PowerSteps", &laserPowerSteps, 8);
        d.get("Laser", "TimeConstant", &laserTimeConstant, 3);
        io->setLaserTimeConstant(laserTimeConstant);
        d.get("Laser", "DefaultControlMode", &laserDefaultControlMode, 0);
        io->setLaserControlMode(laserDefaultControlMode);
        d.get("Sampling", "SOLOffset", &solOffset, 103.0);
        d.get("Sampling", "ScanRange", &scanRange, 157.0);
        d.get("Sampling", "Blanknum", &blankNum, 0);
        if (blankNum < 0 || blankNum > 16) {
            failure = -20;
            failureText = "Blanknum";
        }
        if (failure == 0) {
            for (int i = 0; i < 7; ++i) {
                blankStart[i] = 0.0;
                blankWidth[i] = 0.0;
                if (i < blankNum) {
                    char key[32];
                    snprintf(key, sizeof key, "BlankStart_%d", i + 1);
                    d.get("Sampling", key, &blankStart[i], 0.0);
                    snprintf(key, sizeof key, "BlankWidth_%d", i + 1);
                    d.get("Sampling", key, &blankWidth[i], 0.0);
                }
            }
            d.get("Sampling", "IPRefOffset", &ipRefOffset, 0.0);
            d.get("Sampling", "IPRefWidth", &ipRefWidth, 0.0);
            maxIpWidth = 0;
            maxIpHeight = 0;
            d.get("Erasor", "StartTime", &erasorStartTime, 3);
            d.get("Erasor", "LampCycles", &erasorLampCycles, 40000);
            d.get("Erasor", "EraseTime", &erasorEraseTime, 12);
            d.get("Erasor", "DefaultIpWidth", &erasorDefaultIpWidth, 0.35);
            d.get("Transport", "Increment", &transportIncrement, 0.0);
            d.get("Transport", "MicroStepMode", &x, 1.0);
            transportMicroStepMode = static_cast<int>(x);
            transport->setMotorPara(transportIncrement, transportMicroStepMode);
            d.get("Transport", "Length", &transportLength, 0.0);
            transport->setDistance(transportLength);
            d.get("Transport", "Vmax", &transportVmax, 0.04657);
            d.get("Transport", "Vmin", &transportVmin, 0.01);
            d.get("Transport", "Amax", &transportAmax, 0.06);
            transport->setSpeedPara(transportVmax, transportVmin, transportAmax);
            d.get("Laser", "TempMax", &laserTempMax, 60);
            d.get("Laser", "TempWarn", &laserTempWarn, 50);
            d.get("System", "TempMax", &systemTempMax, 60);
            d.get("System", "TempWarn", &systemTempWarn, 60);
            d.get("Entry", "TempMax", &entryTempMax, 70);
            d.get("Exit", "TempMax", &exitTempMax, 70);
            d.get("Erasor", "TempWarn", &erasorTempWarn, 50);
            d.get("Erasor", "TempMax", &erasorTempMax, 60);
            d.get("Erasor", "TempFanHighSpeed", &erasorTempFanHighSpeed, 45);
            d.get("Cooling", "TempMax", &coolingTempMax, 45);
            d.get("Cooling", "TempFanHighSpeed", &coolingTempFanHighSpeed, 35);
            initializeHwio();
            d.get("ImageProcessing", "MWindow_X", &mWindowX, 80);
            d.get("ImageProcessing", "MWindow_Y", &mWindowY, 80);
            d.get("ImageProcessing", "Deflash", &deflash, 5000);
            if (d.find("System", "Codepage")) {
                text[0] = 0;
                d.get("System", "Codepage", text, "");
                if (display->setCodepage(std::string(text)) != 0)
                    slog(4, "Codepage %s could not be loaded.", text);
            }
            char tempFile[1024];
            char tempPath[1024];
            copyText(tempFile, sizeof tempFile, "default.tmp");
            tempPath[0] = 0;
            d.get("Storage", "TempFile", tempFile, "default.tmp");
            d.get("Storage", "TempPath", tempPath, "");
            copyText(tempFilePath, sizeof tempFilePath, (std::string(tempPath) + "/" + tempFile).c_str());
            imagePool->setParams(&d);
        }
    }

    if (failure != 0)
        slog(3, "%s Error %d %s", fn, failure, failureText);
    return failure;
}

int VROSystem::initializeHwio()
{
    io->addSensor(static_cast<VRO_HW_SENSORS>(1), INT_MAX, systemTempWarn, INT_MAX, systemTempMax);
    io->addSensor(static_cast<VRO_HW_SENSORS>(2), INT_MAX, laserTempWarn, INT_MAX, laserTempMax);
    io->addSensor(static_cast<VRO_HW_SENSORS>(3), INT_MAX, erasorTempWarn, INT_MAX, erasorTempMax);
    return 0;
}

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------

int VROSystem::getModes(char** text, int* size)
{
    return documentText(modes, text, size);
}

int VROSystem::setModes(char* text, int size)
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(5, "%s size=%d", fn, size);
    if (!text)
        return -2;
    std::string t = clientText(text, size);
    if (refuseOversizedText(fn, size, t) != 0)
        return -11;
    ini2 incoming(t.c_str(), static_cast<int>(t.size()));
    // A mode's high voltage is set when the mode is used: one outside the
    // limits is refused here already, with the whole text.
    {
        char section[256] = "";
        char key[256] = "";
        char value[1024] = "";
        void* it = nullptr;
        while (incoming.iterate(&it, section, key, value, 1) == 0 && it) {
            if (strcasecmp(key, "PMT_HV") != 0)
                continue;
            double volts = 0;
            if (!settingscheck::isDecimalNumber(value, &volts) || volts < pmtVoltageMin || volts > pmtVoltageMax) {
                incoming.iterEnd(&it);
                slogOnDevice(3, "%s refused: [%s] PMT_HV is no number of volts from %d to %d", fn, section,
                             pmtVoltageMin, pmtVoltageMax);
                return -2344;
            }
        }
    }
    int r = mergeIni(modes, MODES_INI, incoming, fn, "modes");
    if (r != 0)
        return r;
    slog(5, "%s modes.write", fn);
    return 0;
}

int VROSystem::removeMode(int id)
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(5, "%s {%08x}", fn, static_cast<unsigned>(id));
    ini2 before;
    before.copyFrom(modes);
    int r = modes.remove(modeSection(id).c_str());
    if (r != 0) {
        slog(3, "%s %d", fn, r);
        return r;
    }
    r = writeIni(modes, MODES_INI);
    if (r != 0) {
        modes.copyFrom(before);
        return r;
    }
    ++gConfigurationChangeCount;
    waitMilliseconds(10);
    modes.load(MODES_INI);
    return 0;
}

int VROSystem::setMode(int id)
{
    const char* fn = __PRETTY_FUNCTION__;
    char name[1024] = "";
    int r = modes.get(modeSection(id).c_str(), "ModeName", name, nullptr);
    if (r != 0) {
        slog(3, "%s Mode {%08x} not found (err=%d)", fn, static_cast<unsigned>(id), r);
        return -1026;
    }
    mode = id;
    modeName = name;
    slog(7, "%s Mode {%08x} found (%s)", fn, static_cast<unsigned>(id), name);
    return 0;
}

int VROSystem::getMode()
{
    return mode;
}

// ---------------------------------------------------------------------------
// Device settings
// ---------------------------------------------------------------------------

int VROSystem::getDeviceConfig(char** text, int* size)
{
    return documentText(device, text, size);
}

int VROSystem::setDeviceConfig(char* text, int size)
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(5, "%s size=%d", fn, size);
    if (!text)
        return -2;
    std::string t = clientText(text, size);
    if (refuseOversizedText(fn, size, t) != 0)
        return -11;
    ini2 incoming(t.c_str(), static_cast<int>(t.size()));
    slog(5, "%s new device settings size=%d", fn, incoming.getSize());

    // Settings that name storage paths, the card device, the image folder or
    // the log file must stay in their places; a text that would move them is
    // refused as a whole. Accepted paths are stored without a trailing "/".
    std::string reason;
    if (settingscheck::checkSettingsText(incoming, &reason) != 0) {
        slogOnDevice(3, "%s refused: %s", fn, reason.c_str());
        return -11;
    }
    // The high voltage's limits as they would stand after the merge.
    long lowest = 0;
    long highest = 0;
    if (incoming.get("PMT", "VoltageMin", &lowest, 0L) != 0)
        device.get("PMT", "VoltageMin", &lowest, 0L);
    if (incoming.get("PMT", "VoltageMax", &highest, 1250L) != 0)
        device.get("PMT", "VoltageMax", &highest, 1250L);
    if (lowest > highest) {
        slogOnDevice(3, "%s refused: [PMT] VoltageMin %ld above VoltageMax %ld", fn, lowest, highest);
        return -11;
    }

    int r = mergeIni(device, DEVICE_INI, incoming, fn, "device settings");
    if (r != 0)
        return r;
    slog(5, "%s device.write", fn);
    return 0;
}

int VROSystem::setScanManagerMode(int m)
{
    const char* fn = __PRETTY_FUNCTION__;
    slog(5, "%s changing ScanManagerMode from %d to %d", fn, gIsSmModeEnabled, m);
    ini2 before;
    before.copyFrom(device);
    if (device.set("UserSettings", "ScanManagerEnabled", m) < 0 || writeIni(device, DEVICE_INI) != 0) {
        device.copyFrom(before);
        return -11;
    }
    ++gConfigurationChangeCount;
    gIsSmModeEnabled = m;
    return 0;
}

int VROSystem::setBeamDeflectorTimeout(int t)
{
    const char* fn = __PRETTY_FUNCTION__;
    ini2 before;
    before.copyFrom(device);
    int r;
    if (t < 0) {
        useStandby = 0;
        io->startPenta(1);
        r = device.set("PentaPrisma", "UseStandby", 0);
        slog(5, "%s Write key %s in device.ini ret=%d", fn, "UseStandby", r);
    } else {
        useStandby = 1;
        standbyTime = t == 0 ? 1 : t;
        armStandbyTimer(fn);
        r = device.set("PentaPrisma", "TimeToStandby", standbyTime);
        slog(5, "%s Write key %s in device.ini ret=%d", fn, "TimeToStandby", r);
        r = device.set("PentaPrisma", "UseStandby", 1);
        slog(5, "%s Write key %s in device.ini ret=%d", fn, "UseStandby", r);
    }
    int w = writeIni(device, DEVICE_INI);
    if (w != 0) {
        // The standby works as asked until the next INIT, but the file
        // keeps the old setting; the caller learns that it was not stored.
        device.copyFrom(before);
        return w;
    }
    ++gConfigurationChangeCount;
    return r;
}

int VROSystem::getBeamDeflectorTimeout(int* seconds)
{
    if (seconds)
        *seconds = useStandby == 1 ? standbyTime : -1;
    return useStandby < 0 ? -21 : 0;
}
