// Configuration record of the sampler: thirty 32-bit integers, built by the
// system module's scan set-up and handed by value to the sampler's set-up.
#pragma once

#include <cstdint>

struct VROSampleConf {
    int32_t PentaRM = 0;   // mirror speed, rpm
    int32_t SampleCnt = 0; // ADC samples per pixel
    int32_t Threshold = 0;
    int32_t IPDetection = 0;
    int32_t FrameStart = 0;     // first sample of the line window in one mirror turn
    int32_t FrameEnd = 0;       // end sample of the line window
    int32_t BlankStart[7] = {}; // first sample of each blanking window
    int32_t BlankStop[7] = {};  // end sample of each blanking window
    int32_t IPRefStart = 0;     // plate reference window, 0 = none
    int32_t IPRefEnd = 0;
    int32_t BlankPixelValue = 0;
    int32_t DummyPixelValue = 0;
    int32_t DummyPixelCnt = 0;
    int32_t LaserPower = 0;
    int32_t LaserFocus = 0;
    int32_t PMTVoltage = 0;
    int32_t LaserTimeConst = 0;
    int32_t PixelsPerLine = 0; // pixels over the scan range
};

static_assert(sizeof(VROSampleConf) == 30 * sizeof(int32_t), "VROSampleConf holds thirty words");
