// Standalone image pool (entity IMAGEPOOL): the plates of a scan without a
// connected workstation become image file sets on the removable storage
// card; the images still waiting when an online session breaks off are saved
// to internal storage (the lost images) and can be recovered from there.
//
// The module mounts and unmounts the card (through a StorageCard: the real
// slot or the simulated card), lists the images stored on the card and in
// the internal folder in a search thread, and runs an imaging thread that
// turns every image-info record of the sampler into an image file set
// "<folder>/<DeviceSerNo>/KF%06d" (.png, _thumb.png, _small.png, .json),
// numbered by the statistic counter ImageCount.
//
// Threads and locks: execute() and the list, metadata and session operations
// run under threadMutex (main loop, property handlers). The imaging and
// search threads never take threadMutex. The three image lists share one
// list lock, taken inside threadMutex; the search thread fills only its own
// two lists, which the main loop swaps in once the thread has finished.
#pragma once

#include "dynamiccstring.h"
#include "storagecard.h"
#include "clienttext.h"
#include "vroimagepool.h"

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ImageGenerator;
class VROSampler;
namespace Json {
class Value;
}
class VROStatistic;

// The image-info records of the sampler as the imaging thread takes them:
// the oldest record stays in the sampler's queue (and owned by it) until
// destroyActualImageInfo() drops it. Every call takes the queue's own lock.
class ImageInfoSource {
public:
    // Record types: none, an ini2 text (no longer accepted), a Json::Value.
    enum { INFO_NONE = 0, INFO_INI2 = 2, INFO_JSON = 3 };
    virtual ~ImageInfoSource() = default;
    virtual bool hasImages() const = 0;
    // Type of the oldest record and, through *object, the record itself.
    virtual int nextImageInfo(void **object) = 0;
    virtual void destroyActualImageInfo() = 0;
};

class VROStandalone : public VROImagePool {
public:
    enum PoolState {
        S_INIT = 0,
        S_IDLE = 1,
        S_COLLECT_IMAGE_INFORMATION = 2,
        S_STANDALONE_ACTIVE = 3,
        S_GENERATE_IMAGE = 5,
        S_IMAGERECOVERY = 6,
        S_ERROR = 100,
        S_USELESS = 200,
    };
    enum PoolCommand { CMD_INIT = 1, CMD_START = 2, CMD_STOP = 3, CMD_RECOVER = 4 };
    // Warning raised for every image that could not be made.
    static constexpr int WARN_IMAGE_FAILED = -10006;
    // Card test period in IDLE and poll step of the idle imaging thread.
    static constexpr unsigned long kCardCheckTicks = 200;
    static constexpr int kImagingPollMs = 50;
    // Longest metadata text a client may send for one image.
    static constexpr int kMaxMetadataText = kMaxClientTextBytes;

    VROStandalone();
    ~VROStandalone() override;
    // Ends the imaging and the search thread (an image in the making is
    // given up). The threads call the pool's virtual functions: a class
    // derived from the pool calls this first in its destructor, before its
    // own part is gone. The pool's destructor calls it too.
    void stopThreads();

    using VROBase::Init;
    using VROBase::isBusy;

    // ---- module ----
    const char *createStateName(int s) override;
    void initProps() override;
    int Init(int) override;
    int setParams(ini2 *settings) override;
    int execute() override;
    int isBusy() override;
    int report(ini2 *document, int index, int verbosity) override;

    // ---- sessions and images ----
    int startImageSession() override;
    int setSessionMetadata(const char *text, int len) override;
    int getSessionMetadata(const char **text, int *len) override;
    ImageList getSessionImages() const override;
    int stopImageSession() override;
    int recoverImages() override;
    int hasRecoverImagesAbility() override;
    ImageList getImages() const override;
    ImageList getLostImages() const override;
    int getImageMetaData(long id, const char **text, int *len) override;
    int removeImage(long id) override;
    int changeImageMetaData(long id, const char *text, int len) override;

    // The sampler (whose image-info records are taken when it offers them
    // as an ImageInfoSource) and the statistic module with ImageCount.
    using VROImagePool::connect;
    virtual int connect(VROSampler *sampler, VROStatistic *statistic);

    // ---- wiring and tests ----
    // The card in use (not owned; null: the scanner's own slot).
    void setStorageCard(StorageCard *card);
    // The source of the image-info records (not owned); connect() sets it
    // from the sampler.
    void setImageInfoSource(ImageInfoSource *source) { infoSource = source; }
    // Makes the generator of each image (default: a new ImageGenerator).
    void setGeneratorFactory(std::function<std::unique_ptr<ImageGenerator>()> factory);

    // Card check: 1 when the card came or went, else 0.
    int checkStorageMedia();
    bool isMounted() const { return mounted.load(); }
    int generationFlag() const { return generating.load(); }
    int imageThreadRunFlag() const { return imageRun.load(); }
    int searchThreadRunFlag() const { return searchRun.load(); }
    const char *getDeviceSerNo() const { return deviceSerNo; }
    // 1 when the file name (no folder) is that of a stored image in dir:
    // "KF" + six digits + ".png" with its ".json" file beside it, both
    // plain files (not links).
    static int isStandaloneImage(const char *name, const char *dir);

protected:
    void InitVariables();
    // Real folder of the card's files (valid while mounted).
    std::string cardFolder();
    std::string internalFolder() const;
    void findImagesInDirectory(const std::string &path, ImageList &list, int depth = 0);
    void searchImagesThread();
    void imagingThread();
    // Makes one image from the oldest record.
    void generateOne();
    // Generates the oldest record into the next free base of folder: 0, the
    // generator's code, or kInitFailed when the record was refused. *record
    // gets the record (null when there is none).
    int makeImage(const std::string &folder, std::string *base, const Json::Value **record);
    // Makes one plate's image-info record into a set at the next free base
    // of folder (the generator's code, kInitFailed for a refused record).
    // complete: the record's raw file is written to its end already.
    int makeImageFrom(Json::Value &record, const std::string &folder, std::string *base, bool complete = false);
    // A generator of the factory with the reduced-image switches set.
    std::unique_ptr<ImageGenerator> newGenerator();
    // The scans that a crash left in the temporary raw files of the
    // internal storage ([Storage] TempPath and TempFile): their plates that
    // are not stored become lost images, then the files are removed; a file
    // with a plate that cannot be made into an image is kept as
    // "<file>.failed". At the first listing, before the search.
    void recoverRawFiles();
    // One raw file: true when it is done with (and removed).
    bool recoverRawFile(const std::string &rawFile);
    static constexpr int kInitFailed = -10;
    // An image file cannot be written (the generator's code).
    static constexpr int kWriteFailed = -16;
    // Base name of the next image in folder whose number is free, starting
    // at the counter; *number gets the number used.
    std::string nextFreeBase(const std::string &folder, unsigned long *number);

private:
    static void *imageThreadMain(void *self);
    static void *searchThreadMain(void *self);
    int startImagingThread(bool toCard);
    void stopImagingThread();
    void joinSearchThread();
    void cardRemoved();
    int listedPath(long id, std::string *path, const char *fn, const char *verb);

    VROSampler *sampler = nullptr;
    VROStatistic *statistic = nullptr;
    ImageInfoSource *infoSource = nullptr;
    StorageCard *card = nullptr;
    std::unique_ptr<StorageCard> ownCard;
    std::function<std::unique_ptr<ImageGenerator>()> generatorFactory;

    mutable std::mutex listLock;
    ImageList sessionImages;
    ImageList lostImages;
    ImageList newImages;
    ImageList newLostImages;

    DynamicCString metadataBuffer;
    DynamicCString sessionMetadata;

    char monitorPoint[1024];
    char path[1024];
    char tempPath[1024];
    char device[1024];
    char fileSystem[1024];
    char deviceSerNo[1024];
    char internalMountPoint[1024];
    char tempFile[1024];
    // The raw files were looked at (first listing).
    bool rawFilesRecovered = false;

    // The imaging thread writes to the card (session) or to internal
    // storage (recovery).
    std::atomic<bool> imagesToCard{false};
    std::atomic<bool> mounted{false};
    // The card is in its slot but could not be mounted: not tried again
    // until it is pulled.
    bool mountFailed = false;
    // 0 idle, 1 the imaging thread works on an image, 2 seen by execute().
    std::atomic<int> generating{0};
    // Warning of the imaging thread, raised by the next execute().
    std::atomic<int> postedWarning{0};
    long createThumbnail = 1;
    long createDownsizedImage = 0;

    pthread_t imageThread{};
    std::atomic<int> imageRun{-1};
    // Set only while the pool is destroyed: an image in the making is then
    // given up. A stop command lets the image being made complete.
    std::atomic<bool> closing{false};
    bool imageThreadStarted = false;
    pthread_t searchThread{};
    std::atomic<int> searchRun{-1};
    bool searchThreadStarted = false;

    long propState = 0;
    long propError = 0;
};
