// The sampler module (entity IMAGER): turns a running scan into data.
//
// It programs the acquisition for the selected mode (setup), runs the capture
// thread that takes frames from the capture device through the stream filter
// into the finder FIFO and the raw FIFO, and the queue thread that writes the
// raw FIFO through the frame processor into the scan's temporary raw file. It
// feeds the plate finder and the preview lines, keeps the temporary files and
// replays (transfer mode 1) or removes (mode 2) them, and hands the finder's
// image-info records on to the image pool.
//
// Threads: setup, start, stop, halt, requestStop, notifyIdle, the transfer
// mode, the destination and execute run in the main loop under threadMutex;
// the preview and replay reads come from the property server (also under
// threadMutex); hasImages, nextImageInfo and destroyActualImageInfo from the
// image pool's imaging thread. The capture and queue threads never take
// threadMutex; the errors they meet are posted to the module and raised by the
// main loop's next step (or by start/stop), so the alarm objects are only
// ever changed in the main-loop thread.
#pragma once

#include "dynamiccstring.h"
#include "fifo.h"
#include "imagepool.h"
#include "imagesource.h"
#include "metadescriptor.h"
#include "platefinder.h"
#include "preview.h"
#include "samplestream.h"
#include "tempfile.h"
#include "vrosampler.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

class IVideoDevice;
class ImageGenerator;
class VROIo;
class VROStatistic;

// States of the sampler.
enum VROSamplerState {
    SAMPLER_INIT = 0,
    SAMPLER_IDLE = 1,
    SAMPLER_BUSY = 2,
    SAMPLER_RUNNING = 3,
    SAMPLER_ERROR = 100,
    SAMPLER_RECOVER = 101,
    SAMPLER_USELESS = 200,
};

// Event list of the sampler hardware: up to 15 entries of type << 24 |
// position (24 bits). Returns the number of entries filled; the others are 0.
int buildSamplerEvents(const VROSampleConf &conf, uint32_t events[15]);

class VROSample2 : public VROSampler, public ImageInfoSource {
public:
    using VROBase::Init;
    using VROBase::isBusy;

    VROSample2();
    ~VROSample2() override;

    // Module base. The module's log goes through the acquisition log hook
    // (with the module prefix), like the log of its threads.
    void slog(int level, const char *format, ...) override __attribute__((format(printf, 3, 4)));
    const char *createStateName(int s) override;
    void initProps() override;
    int recover() override;
    int setParams(ini2 *settings) override;
    int execute() override;
    int isBusy() override;

    // Sampler interface.
    int connect(VROIo *io) override;
    int setup(VROSampleConf conf, int calibrate) override;
    int start() override;
    int stop() override;
    int halt() override;
    int isRunning() override;
    int notifyIdle() override;
    int requestStop() override;
    int setDestination(const char *name) override;
    int getTransferMode() override;
    int setTransferMode(int mode) override;
    DynamicCString &getImageFindConf() override;
    int getBufferLevel() override;
    void clearImageInfos() override;

    // Preview and replay reads (property server).
    int setPreviewSize(int width, int lines, int scale) override;
    int setPreviewMirrored(int mirrored) override;
    int previewFifoRead(char **out, unsigned int want, unsigned int *got) override;
    int previewFifoRelease(char **p) override;
    int setPanelPreviewSize(int width, int lines) override;
    int panelPreviewFifoRead(char **out, unsigned int want, unsigned int *got) override;
    int panelPreviewFifoRelease(char **p) override;
    int FifoRead(char **out, unsigned int want, unsigned int *got) override;
    int FifoRelease(char **p) override;

    // Image-info handoff (image pool's imaging thread).
    bool hasImages() const override;
    MetaDescriptor nextImageInfo() override;
    // The same for the image pool: the record's type, and the record
    // through *object (null when there is none).
    int nextImageInfo(void **object) override;
    void destroyActualImageInfo() override;

    // Temporary files (every 200 ms from execute).
    virtual void processTempfiles();
    virtual void runTempFileReader();
    virtual void runImageCreation();

    // Wiring by the model.
    int connect(VROStatistic *statistic);
    void setVideoDevice(IVideoDevice *device) { videoDevice = device; }
    void setVideoGenerator(IVideoGenerator *generator) { videoGenerator = generator; }
    void setFrameProcessor(IFrameProcessor *processor) { frameProcessor = processor; }

    // Set-up helpers.
    int calibrateADCOffset(int limit);
    int checkAmbientLight(int threshold);
    unsigned getAmbientLight();

    // Whether a temporary file is complete (not the one being written); the
    // image assembly's reader uses it as its end-of-stream test.
    bool isTempFileComplete(const std::string &name) const;

    // State for callers and tests.
    ImageFind3 &finder() { return imageFind; }
    ImagePreviewData &previewData() { return preview; }
    TempFileReader &tempFileReader() { return reader; }
    Fifo &rawFifo() { return rawfifo; }
    const char *getDestination() const { return destination; }
    int getTempFileState() const { return tempFileState; }
    std::deque<std::string> tempFiles() const;
    int getADCOffset() const { return static_cast<int>(adcOffset); }
    bool previewConnected() const { return previewOn; }
    int previewWidth() const { return prevWidth; }
    int previewLines() const { return prevLines; }
    int previewScale() const { return prevScale; }
    long transmissionGoodput() const { return transmissiongoodput; }
    int captureControl() const { return captureCtrl.load(); }
    int queueControl() const { return queueCtrl.load(); }

    // The capture callback of the device: forwards to the registered sampler.
    static int preProcess(void *data, int len);

protected:
    // Pause of the calibration and the ambient-light check; a test may
    // shorten it.
    virtual void waitMs(unsigned ms);

private:
    static void *capture_thread(void *self);
    static void *queue_thread(void *self);
    void capture();
    void queue();
    void startThreads();
    void stopThreads();
    // Errors met in the capture and queue threads, raised in the main loop.
    void postError(int code);
    void raisePostedError();
    int fail(int code);
    void removeTempFile(const std::string &name, const char *who);
    // Whether the file is being written; the caller holds tempFileLock.
    bool writingLocked(const std::string &name) const;

    static VROSample2 *m_pThis;

    VROIo *io = nullptr;
    VROStatistic *statistic = nullptr;
    Fifo rawfifo;
    StreamFilter filter;

    pthread_t captureThread{};
    std::atomic<bool> hasCaptureThread{false}; // also read by the queue thread
    std::atomic<int> captureCtrl{0};
    pthread_t queueThread{};
    std::atomic<bool> hasQueueThread{false};
    std::atomic<int> queueCtrl{0};
    std::atomic<int> postedError{0};

    long previewRateLimit = 1572864;
    long invertPreview = 0;
    long mirrorPreview = 1;
    long blocksize = 16777200;
    long blocknum = 1;
    long removeFiller = 1;
    long streamWidth = 1024;
    long streamHeight = 20;
    char destination[127] = {};
    std::atomic<int> transferMode{1};
    long bufferlevel = 0;
    long bufferbytes = 0;
    long buffersize = 0;
    long transmissiongoodput = 0;
    unsigned long lastThroughputLog = 0;
    unsigned replayBytes = 0;
    long adcOffset = 0;
    long ambientLight = 0;
    long stateProp = SAMPLER_IDLE;
    DynamicCString imageFindConf;
    IFrameProcessor *frameProcessor = nullptr;
    IVideoGenerator *videoGenerator = nullptr;
    IVideoDevice *videoDevice = nullptr;
    int prevWidth = 400;
    int prevLines = 150;
    int prevScale = 8;
    bool previewOn = false;
    ImagePreviewData preview;
    // The panel's view, fed with the preview's lines at its own size.
    ImagePreviewData panelPreview;
    int panelWidth = 0;
    int panelLines = 0;
    ImageFind3 imageFind;

    mutable std::mutex tempFileLock;
    std::deque<std::string> tempFileQueue;
    TempFileReader reader;
    int tempFileState = 0;
    MetaDescriptor emptyDescriptor;
};

// The end-of-stream test of an image generator whose plate this sampler
// records: the generator's temporary file is complete once the sampler has
// closed it, so a stream that ends early fails at once instead of after the
// row timeout.
std::function<bool()> sampledEndOfStream(VROSample2 *sampler, const ImageGenerator *generator);
// The generators of the image pool for plates this sampler records, each
// with that end-of-stream test.
std::function<std::unique_ptr<ImageGenerator>()> tempFileGeneratorFactory(VROSample2 *sampler);
