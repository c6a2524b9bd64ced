// Interface of the sampler module as the other modules see it.
//
// The sampler turns a running scan into data: the system module sets it up
// for a mode, starts it, tells it when the plates are through and stops it.
// The implementation lives with the image acquisition. The defaults below
// are those of a sampler without preview, replay or plate finder: nothing to
// read and no image-info records.
#ifndef CONTROLLER_FRAMEWORK_VROSAMPLER_H
#define CONTROLLER_FRAMEWORK_VROSAMPLER_H

#include "metadescriptor.h"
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

    // Preview lines (property server): width in pixels, number of lines and
    // pixel scale, taking effect at the next setup; -21 here.
    virtual int setPreviewSize(int width, int lines, int scale);
    // Mirrors the preview lines from the next setup on; returns the flag.
    virtual int setPreviewMirrored(int mirrored) { return mirrored; }
    // Reads up to want bytes of preview data: *out points at them and *got
    // holds their count until previewFifoRelease; 0 bytes and -21 here.
    virtual int previewFifoRead(char** out, unsigned int want, unsigned int* got);
    virtual int previewFifoRelease(char** p);

    // Fill of the raw buffer in percent.
    virtual int getBufferLevel() = 0;

    // Replay of the raw stream to a polling client (transfer mode 1), read
    // and released like the preview; 0 bytes and -21 here.
    virtual int FifoRead(char** out, unsigned int want, unsigned int* got);
    virtual int FifoRelease(char** p);

    // Image-info records of the detected plates, oldest first (image pool's
    // imaging thread). The record of nextImageInfo stays owned by the
    // sampler until destroyActualImageInfo drops it; without one the
    // descriptor is empty (type 0).
    virtual bool hasImages() const { return false; }
    virtual void clearImageInfos() {}
    virtual MetaDescriptor nextImageInfo() { return noImageInfo; }
    virtual void destroyActualImageInfo() {}
    int isBusy() override = 0;

    // The panel's own view of the preview while another host drives the
    // session: its width and number of lines (0: no view), taking effect at
    // the next setup, and its lines, read and released like the preview's
    // and never taken from it; 0 bytes and -21 here.
    virtual int setPanelPreviewSize(int width, int lines);
    virtual int panelPreviewFifoRead(char** out, unsigned int want, unsigned int* got);
    virtual int panelPreviewFifoRelease(char** p);

protected:
    MetaDescriptor noImageInfo;
};

inline int VROSampler::setPanelPreviewSize(int, int)
{
    return -21;
}

inline int VROSampler::panelPreviewFifoRead(char** out, unsigned int, unsigned int* got)
{
    if (out)
        *out = nullptr;
    if (got)
        *got = 0;
    return -21;
}

inline int VROSampler::panelPreviewFifoRelease(char**)
{
    return -21;
}

inline int VROSampler::setPreviewSize(int, int, int)
{
    return -21;
}

inline int VROSampler::previewFifoRead(char** out, unsigned int, unsigned int* got)
{
    if (out)
        *out = nullptr;
    if (got)
        *got = 0;
    return -21;
}

inline int VROSampler::previewFifoRelease(char**)
{
    return -21;
}

inline int VROSampler::FifoRead(char** out, unsigned int, unsigned int* got)
{
    if (out)
        *out = nullptr;
    if (got)
        *got = 0;
    return -21;
}

inline int VROSampler::FifoRelease(char**)
{
    return -21;
}

#endif
