// Scan set-up per mode: turns one scan mode and the device settings into
// the acquisition parameters (sampler configuration, transport speed,
// eraser times, image-find configuration).
//
// The sequence itself lives in scansetup.cpp; here the system module hands
// it the settings that Init stored and the modules it drives, and keeps the
// results that the state machine and the image-find configuration read.
#include "scansetup.h"
#include "vrosystem.h"

int VROSystem::setup(int modeId, int calibrate, long widthMm, long heightMm)
{
    ScanDeviceSettings dev;
    dev.resMax = resMax;
    dev.resMin = resMin;
    dev.pmtVoltageMin = pmtVoltageMin;
    dev.pmtVoltageMax = pmtVoltageMax;
    dev.pmtVoltageDefault = pmtVoltageDefault;
    dev.pentaSpeedMin = pentaSpeedMin;
    dev.pentaSpeedMax = pentaSpeedMax;
    dev.pentaSpeedDefault = pentaSpeedDefault;
    dev.scanRadius = scanRadius;
    dev.laserPowerSteps = laserPowerSteps;
    dev.laserTimeConstant = laserTimeConstant;
    dev.erasorEraseTime = erasorEraseTime;
    dev.erasorStartTime = erasorStartTime;
    dev.adcSampleRate = adcSampleRate;
    dev.solOffset = solOffset;
    dev.scanRange = scanRange;
    dev.blankNum = blankNum;
    for (int i = 0; i < 7; ++i) {
        dev.blankStart[i] = blankStart[i];
        dev.blankWidth[i] = blankWidth[i];
    }
    dev.ipRefOffset = ipRefOffset;
    dev.ipRefWidth = ipRefWidth;
    dev.blankPixelValue = blankPixelValue;
    dev.dummyPixelValue = dummyPixelValue;
    dev.dummyPixelCount = dummyPixelCount;
    dev.transportIncrement = transportIncrement;

    ScanSetupResult result;
    ScanSetupTargets targets;
    targets.sampler = sampler;
    targets.transport = transport;
    targets.erasor = erasor;
    targets.setTransportSettings = [this, &result, modeId] {
        setupModeFlags = result.mode.modeFlags;
        setupModeId = modeId;
        return setTransportSettings();
    };
    // The image-find configuration is built from the members: they take the
    // results of the set-up first (everything before it has succeeded).
    targets.createImageFindConfig = [this, &result](long pixLine, char* section) {
        samplePixSizeX = result.samplePixSizeX;
        samplePixSizeY = result.samplePixSizeY;
        ipWidth = result.mode.ipWidth;
        ipHeight = result.mode.ipHeight;
        imageWriteMode = result.mode.imageWriteMode;
        startOnce = result.mode.startOnce;
        setupPixLine = result.pixLine;
        lampOnTime = result.mode.lampOnTime;
        eraseEnable = result.mode.eraseEnable ? 1 : 0;
        return CreateImageFindConfig(pixLine, section);
    };

    const int r = runScanSetup(modes, modeId, calibrate, widthMm, heightMm, getOpmode(), dev, targets, result,
                               __PRETTY_FUNCTION__);

    // The mode's TimeConstant replaces the held setting once it was read,
    // also when a later step failed.
    laserTimeConstant = dev.laserTimeConstant;
    if (!result.mode.modeName.empty())
        modeName = result.mode.modeName;
    return r;
}
