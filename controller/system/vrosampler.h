// Interface of the sampler module as the other modules see it.
//
// The sampler turns a running scan into data: the system module sets it up
// for a mode, starts it, tells it when the plates are through and stops it.
// The implementation lives with the image acquisition; the preview, raw
// replay and image-info operations are added there.
#ifndef CONTROLLER_SYSTEM_VROSAMPLER_H
#define CONTROLLER_SYSTEM_VROSAMPLER_H

#include "vrobase.h"
#include "vrolinks.h"
#include "vrosampleconf.h"

class VROIo;
class DynamicCString;

class VROSampler : public VROBase, public VROSamplerLink {
public:
    ~VROSampler() override {}

    virtual int connect(VROIo* io) = 0;
    // Programs the acquisition for a mode; calibrate 1 also calibrates the
    // ADC offset and checks the ambient light.
    virtual int setup(VROSampleConf conf, int calibrate) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int halt() = 0;
    virtual int isRunning() = 0;
    virtual int notifyIdle() = 0;
    virtual int requestStop() = 0;
    virtual int setDestination(const char* name) = 0;
    // 0: stream to the destination; 1: poll mode (temporary file read by a
    // client); 2: images created on the controller.
    virtual int getTransferMode() = 0;
    int setTransferMode(int mode) override = 0;
    // The text into which the system module writes the image-find
    // configuration before a scan.
    virtual DynamicCString& getImageFindConf() = 0;
    // Fill of the raw buffer in percent.
    virtual int getBufferLevel() = 0;
    virtual void clearImageInfos() {}
    int isBusy() override = 0;
};

#endif
