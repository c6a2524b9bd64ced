// A sampler for tests of the modules that drive one: every operation
// succeeds and does nothing, transfer mode 2 (images made on the
// controller), the buffer level is a member.
#pragma once

#include "dynamiccstring.h"
#include "vrosampler.h"

class StubSampler : public VROSampler {
public:
    int connect(VROIo*) override { return 0; }
    int setup(VROSampleConf, int) override { return 0; }
    int start() override { return 0; }
    int stop() override { return 0; }
    int halt() override { return 0; }
    int isRunning() override { return 0; }
    int notifyIdle() override { return 0; }
    int requestStop() override { return 0; }
    int setDestination(const char*) override { return 0; }
    int getTransferMode() override { return 2; }
    int setTransferMode(int) override { return 0; }
    DynamicCString& getImageFindConf() override { return text; }
    int getBufferLevel() override { return bufferLevel; }
    int isBusy() override { return 0; }
    using VROBase::isBusy;

    int bufferLevel = 0;
    DynamicCString text;
};
