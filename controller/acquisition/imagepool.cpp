/*
 * Runs the image store as a state machine: execute() mounts the card, has a search thread list the
 * stored images, and starts an imaging thread that turns plate records into file sets. Most
 * commands only leave a pendingCommand, which execute() takes up in a state that accepts it. A
 * plate goes from infoSource through generateOne(), makeImage() and makeImageFrom() to an
 * ImageGenerator, and its side file's path then enters the lists guarded by listLock. The threads
 * report back through imageRun, searchRun, generating and postedWarning. The first search also
 * replays raw files of unfinished scans, so plates lost in a crash show up as images.
 */
#include "imagepool.h"

#include "atomicfile.h"
#include "imagegenerator.h"
#include "imageset.h"
#include "ini2.h"
#include "personaldata.h"
#include "scannerpath.h"
#include "tempfile.h"
#include "vroglobals.h"
#include "vrosampler.h"
#include "vrostatistic.h"
#include "zqtools.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A null source gives an empty text. A source that is too long is cut to size - 1 characters and
// still ends in a zero byte, so size must be at least 1.
void copyText(char *dst, const char *src, size_t size)
{
    snprintf(dst, size, "%s", src ? src : "");
}

// Removes a file; true when it is gone (also when it was not there).
bool removeFile(const std::string &file, bool *wasMissing)
{
    *wasMissing = false;
    if (::unlink(file.c_str()) == 0)
        return true;
    // Counting a missing file as removed lets removeImage() be repeated after a partial failure:
    // the files deleted the first time do not block the second try.
    if (errno == ENOENT) {
        *wasMissing = true;
        return true;
    }
    return false;
}

// Parses JSON text (comments kept) without letting the parser throw; false
// for text that is not JSON.
bool parseJson(const char *text, size_t len, Json::Value *out)
{
    try {
        Json::CharReaderBuilder builder;
        // Comments kept in the parsed value are written out again by the StyledWriter in
        // changeImageMetaData(), so they survive a change to other members.
        builder["collectComments"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // The end of the text is given by pointer, so it need not be zero-terminated. The parser's
        // error text is dropped; the callers log their own line.
        return reader->parse(text, text + len, out, &errors);
    } catch (...) {
        return false;
    }
}

// Deepest folder level searched below a storage folder.
constexpr int kMaxSearchDepth = 16;

// A plain file, not a link or anything else.
bool plainFile(const std::string &path)
{
    struct stat st;
    // lstat() looks at the name itself, so a symbolic link gives false even when it leads to a
    // regular file.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Gives every setting a usable value, so the pool can run before setParams() is called. The card
// pointer is set before the state machine starts, because the later steps use card without testing
// it for null.
VROStandalone::VROStandalone()
{
    setEntity(ENTITY_IMAGEPOOL);
    setInstance(255);
    monitorPoint[0] = path[0] = tempPath[0] = device[0] = fileSystem[0] = deviceSerNo[0] = 0;
    internalMountPoint[0] = 0;
    copyText(monitorPoint, "/sys/block/mmcblk1", sizeof monitorPoint);
    copyText(path, "/mnt/card", sizeof path);
    copyText(tempPath, "/mnt/SD1", sizeof tempPath);
    copyText(device, "/dev/mmcblk1p1", sizeof device);
    copyText(fileSystem, "vfat", sizeof fileSystem);
    copyText(deviceSerNo, "orvalo", sizeof deviceSerNo);
    copyText(tempFile, "default.tmp", sizeof tempFile);
    ownCard.reset(new LinuxStorageCard);
    card = ownCard.get();
    initProps();
    enableExtendedStateMachine();
    InitVariables();
    stateInit(S_INIT);
    // The name is cached on first use; build it before any thread logs.
    getEntityName();
}

VROStandalone::~VROStandalone()
{
    // The threads use the members: they end before the members go.
    stopThreads();
}

// closing is set before the joins: it makes the abort callback of a running generator answer true
// and lets recoverRawFile() leave between two plates. Without it the joins could wait for a whole
// image or a whole replay.
void VROStandalone::stopThreads()
{
    closing = true;
    stopImagingThread();
    joinSearchThread();
}

void VROStandalone::initProps()
{
    VROBase::initProps();
    addProperty("state", &propState);
    addProperty("error", &propError);
}

const char *VROStandalone::createStateName(int s)
{
    switch (s) {
    case S_INIT:
        return "INIT";
    case S_IDLE:
        return "IDLE";
    case S_COLLECT_IMAGE_INFORMATION:
        return "COLLECT_IMAGE_INFORMATION";
    case S_STANDALONE_ACTIVE:
        return "STANDALONE_ACTIVE";
    case S_GENERATE_IMAGE:
        return "GENERATE_IMAGE";
    case S_IMAGERECOVERY:
        return "IMAGERECOVERY";
    case S_ERROR:
        return "ERROR";
    case S_USELESS:
        return "USELESS";
    default:
        return VROBase::createStateName(s);
    }
}

// The pool does not own the card passed in, so the caller must keep it alive while it is set. Null
// goes back to the built-in card, which ownCard holds all the time for this purpose.
void VROStandalone::setStorageCard(StorageCard *c)
{
    card = c ? c : ownCard.get();
}

// An empty function brings back the plain ImageGenerator, since newGenerator() tests the factory
// before each use.
void VROStandalone::setGeneratorFactory(std::function<std::unique_ptr<ImageGenerator>()> factory)
{
    generatorFactory = std::move(factory);
}

int VROStandalone::connect(VROSampler *s, VROStatistic *stat)
{
    sampler = s;
    statistic = stat;
    if (s) {
        // A sampler that is no ImageInfoSource leaves infoSource as it was. While that is null,
        // imagingThread() just polls and makes no images.
        if (auto *source = dynamic_cast<ImageInfoSource *>(s))
            infoSource = source;
    }
    return 0;
}

void VROStandalone::InitVariables()
{
    {
        std::lock_guard<std::mutex> guard(listLock);
        sessionImages.clear();
        images.clear();
    }
    sessionMetadata.clear();
    metadataBuffer.clear();
    mounted = false;
    mountFailed = false;
    // imageRun is 1 while the imaging thread works, 0 when it has been asked to end and -1 when
    // none runs. searchRun uses 1 and -1 in the same way.
    imageRun = -1;
    searchRun = -1;
    // The reduced-image switches keep their defaults from construction or
    // the values of setParams, which may come before the first step.
}

std::string VROStandalone::cardFolder()
{
    return card->mediaFolder(path);
}

std::string VROStandalone::internalFolder() const
{
    return scannerPath(tempPath);
}

// ---------------------------------------------------------------------------
// Settings and report
// ---------------------------------------------------------------------------

int VROStandalone::setParams(ini2 *ini)
{
    if (!ini)
        return -2;
    ini->get("Storage", "MonitorPoint", monitorPoint, "/sys/block/mmcblk1");
    ini->get("Storage", "Path", path, "/mnt/card");
    ini->get("Storage", "TempPath", tempPath, "/mnt/SD1");
    ini->get("Storage", "Device", device, "/dev/mmcblk1p1");
    ini->get("Storage", "FileSystem", fileSystem, "vfat");
    ini->get("Storage", "TempPath", internalMountPoint, "");
    ini->get("System", "DeviceSerNo", deviceSerNo, "orvalo");
    ini->get("Storage", "TempFile", tempFile, "default.tmp");
    // newGenerator() reads both switches for each generator, so a new value takes hold with the
    // next image. Zero and negative values leave the reduced image off.
    ini->get("ImageProcessing", "CreateThumbnail", &createThumbnail, 1);
    ini->get("ImageProcessing", "CreateDownsizedImage", &createDownsizedImage, 0);
    slog(5, "%s: [Storage]: %s ; %s ; %s ; %s", "setParams", monitorPoint, path, device, fileSystem);
    slog(5, "%s: [ImageProcessing]: CreateThumbnail=%d ; CreateDownsizedImage=%d", "setParams",
         static_cast<int>(createThumbnail), static_cast<int>(createDownsizedImage));
    return 0;
}

int VROStandalone::report(ini2 *ini, int index, int level)
{
    static const char *const fn = "virtual int VROStandalone::report(ini2*, int, int)";
    if (!ini) {
        slog(3, "%s %d", fn, -2);
        return -2;
    }
    char section[256] = "";
    GetReportSection(section, sizeof section);
    // The level picks the blocks: 7 to 9 add the paths, 5 to 9 the space and the counts. Level 6,
    // for example, gives the counts without the paths; other levels get only what
    // VROBase::report() writes.
    if (level >= 7 && level <= 9) {
        ini->set(section, "ImagePath", gStoragePath);
        ini->set(section, "FileSystem", fileSystem);
        ini->set(section, "MediaAvaileCheck", monitorPoint);
        ini->set(section, "MediaDevice", device);
        ini->set(section, "MediaMountPoint", path);
        ini->set(section, "TempMountPoint", internalMountPoint);
    }
    if (level >= 5 && level <= 9) {
        char text[64];
        ini->set(section, "StorageAvailable", mounted ? 1L : 0L);
        if (mounted) {
            // The shift by 20 turns bytes into whole MByte, rounding down: 5368709120 bytes become
            // 5120. Without a mounted card the key is not written at all.
            snprintf(text, sizeof text, "%lld MByte",
                     static_cast<long long>(card->freeBytes(scannerPath(gStoragePath)) >> 20));
            ini->set(section, "StorageSpaceFree", text);
        }
        size_t sessionCount, imageCount;
        {
            // The sizes are copied out under the lock, so that the lock is not held while the
            // report is written and the imaging thread can go on entering images.
            std::lock_guard<std::mutex> guard(listLock);
            sessionCount = sessionImages.size();
            imageCount = images.size();
        }
        ini->set(section, "SessionImageCount", static_cast<long>(sessionCount));
        ini->set(section, "StandbyImageCount", static_cast<long>(imageCount));
        const uint64_t internalFree = internalMountPoint[0] ? DiskFree(scannerPath(internalMountPoint).c_str()) : 0;
        snprintf(text, sizeof text, "%lld MByte", static_cast<long long>(internalFree >> 20));
        ini->set(section, "StorageSpaceFreeInternal", text);
    }
    const int rc = VROBase::report(ini, index, level);
    if (rc != 0)
        slog(3, "%s %d", fn, rc);
    return rc;
}

// ---------------------------------------------------------------------------
// Commands from the system module
// ---------------------------------------------------------------------------

int VROStandalone::Init(int)
{
    slog(7, "%s", "Init");
    // Only S_INIT takes CMD_INIT up. Set in a later state it would stay pending, and isBusy()
    // would answer 1. The caller can tell from the returned state whether the call had any effect.
    if (getState() == S_INIT)
        pendingCommand = CMD_INIT;
    return getState();
}

int VROStandalone::startImageSession()
{
    slog(7, "%s", "startImageSession");
    // A session can only begin from S_IDLE; every other state gives -22 and leaves the list of the
    // running session untouched.
    if (getState() != S_IDLE)
        return -22;
    setWarning(0);
    {
        std::lock_guard<std::mutex> guard(listLock);
        sessionImages.clear();
    }
    // The imaging thread is not started here but by execute() at its next DO step in S_IDLE. Until
    // then isBusy() answers 1 because of the pending command, although the state is still idle.
    pendingCommand = CMD_START;
    get_rfc1123_time(sessionBeginTimeStamp);
    return 0;
}

int VROStandalone::stopImageSession()
{
    slog(5, "%s", "stopImageSession");
    sessionMetadata.clear();
    // Outside S_IDLE the stop waits for execute(). S_GENERATE_IMAGE does not look at it, so it
    // stays pending until the pool is back in S_STANDALONE_ACTIVE and no image is being made.
    if (getState() != S_IDLE)
        pendingCommand = CMD_STOP;
    else if (pendingCommand == CMD_START || pendingCommand == CMD_RECOVER)
        pendingCommand = 0; // stopped before it began: nothing is started
    return 0;
}

// Recovery uses the same imaging thread as a session, but startImagingThread(false) directs its
// images to the internal folder. A request outside S_IDLE is dropped, which the caller sees from
// the returned state.
int VROStandalone::recoverImages()
{
    slog(7, "%s", "recoverImages");
    if (getState() == S_IDLE)
        pendingCommand = CMD_RECOVER;
    return getState();
}

int VROStandalone::hasRecoverImagesAbility()
{
    return 1;
}

int VROStandalone::setSessionMetadata(const char *text, int len)
{
    // A null text is accepted only together with length 0.
    if (len < 0 || (!text && len > 0))
        return -2;
    // No value of the metadata reaches the log.
    const std::string logged = describeForLog(text ? std::string(text, strnlen(text, static_cast<size_t>(len))) : "");
    slog(7, "%s data: %s", "setSessionMetadata", logged.c_str());
    // imageRun is 0 or 1 from the start of the thread until its loop has ended, so data is also
    // refused while a stop is under way. Between startImageSession() and the actual start of the
    // thread it can still be set.
    if (imageRun.load() >= 0) {
        slog(4, "%s cannot set data, session is busy!", "setSessionMetadata");
        return -22;
    }
    return sessionMetadata.set(text, len);
}

int VROStandalone::getSessionMetadata(const char **text, int *len)
{
    slog(7, "%s", "getSessionMetadata");
    // The caller gets the pointer of sessionMetadata itself and must copy the text before
    // setSessionMetadata() or stopImageSession() changes it.
    if (text)
        *text = sessionMetadata.c_str();
    if (len)
        *len = sessionMetadata.getSize();
    return 0;
}

// The list is copied under listLock, here and in the two getters below, so a caller can walk
// through it while the imaging thread adds images or execute() swaps in a new listing.
VROImagePool::ImageList VROStandalone::getSessionImages() const
{
    std::lock_guard<std::mutex> guard(listLock);
    return sessionImages;
}

VROImagePool::ImageList VROStandalone::getImages() const
{
    std::lock_guard<std::mutex> guard(listLock);
    return images;
}

VROImagePool::ImageList VROStandalone::getLostImages() const
{
    std::lock_guard<std::mutex> guard(listLock);
    return lostImages;
}

int VROStandalone::isBusy()
{
    // A command not yet taken up counts as work. Otherwise a caller polling right after
    // startImageSession() would see an idle pool and take the session for finished.
    if (pendingCommand != 0)
        return 1;
    switch (getState()) {
    case S_COLLECT_IMAGE_INFORMATION:
    case S_STANDALONE_ACTIVE:
    case S_GENERATE_IMAGE:
    case S_IMAGERECOVERY:
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Stored images
// ---------------------------------------------------------------------------

int VROStandalone::listedPath(long id, std::string *file, const char *fn, const char *verb)
{
    // The path is copied out, so that the lock is not held during the file access that follows. It
    // names the side file (".json"), not the PNG. An unknown id gives -17 and leaves *file
    // unchanged; verb only goes into the log line.
    std::lock_guard<std::mutex> guard(listLock);
    auto it = images.find(id);
    if (it == images.end()) {
        slog(4, "%s Tried to %s not existing image with id=%d", fn, verb, static_cast<int>(id));
        return -17;
    }
    *file = it->second;
    return 0;
}

int VROStandalone::getImageMetaData(long id, const char **text, int *len)
{
    slog(7, "%s image id=%d", "getImageMetaData", static_cast<int>(id));
    // Set first, so that a caller who ignores the result finds length 0 after a failure. *text is
    // not touched then.
    if (len)
        *len = 0;
    std::string file;
    int rc = listedPath(id, &file, "getImageMetaData", "access");
    if (rc != 0)
        return rc;
    // All calls share metadataBuffer: the text handed out for one image is replaced when the next
    // one is loaded, so the caller has to copy what it wants to keep.
    rc = metadataBuffer.load(file.c_str());
    if (rc != 0) {
        slog(4, "%s could not open metadata for image with id=%d file=%s rc=%d", "getImageMetaData",
             static_cast<int>(id), file.c_str(), rc);
        return rc;
    }
    if (text)
        *text = metadataBuffer.c_str();
    if (len)
        *len = metadataBuffer.getSize();
    return 0;
}

int VROStandalone::changeImageMetaData(long id, const char *text, int len)
{
    static const char *const fn = "changeImageMetaData";
    slog(7, "%s image id=%d", fn, static_cast<int>(id));
    std::string file;
    int rc = listedPath(id, &file, fn, "access");
    if (rc != 0)
        return rc;
    if (!text || len < 0)
        return -2;
    // The limit applies to the new text alone, before anything is read from the storage.
    if (len > kMaxMetadataText) {
        slog(3, "%s new metadata for image with id=%d refused: %d bytes, at most %d", fn, static_cast<int>(id), len,
             kMaxMetadataText);
        return -11;
    }
    // Loaded into a buffer of its own and not into metadataBuffer, so a text obtained from
    // getImageMetaData() stays intact even when the caller passes it back here as the new text.
    DynamicCString stored;
    rc = stored.load(file.c_str());
    if (rc != 0) {
        slog(4, "%s could not open metadata for image with id=%d file=%s rc=%d", fn, static_cast<int>(id), file.c_str(),
             rc);
        return rc;
    }
    // Nothing is written unless both texts are JSON objects.
    Json::Value storedRoot, change;
    // strlen() ends the text at the first zero byte, which older side files have at their end and
    // which the parser should not see.
    if (!parseJson(stored.c_str(), strlen(stored.c_str()), &storedRoot) || !storedRoot.isObject()) {
        slog(3, "%s stored metadata of image with id=%d is no JSON object: %s", fn, static_cast<int>(id), file.c_str());
        return -11;
    }
    if (!parseJson(text, strnlen(text, static_cast<size_t>(len)), &change) || !change.isObject()) {
        slog(3, "%s new metadata for image with id=%d is no JSON object", fn, static_cast<int>(id));
        return -11;
    }
    std::string out;
    try {
        // Members are replaced whole and only at the top level. With {"A":1,"B":{"x":1}} stored
        // and {"B":{"y":2}} given, the result is {"A":1,"B":{"y":2}}: "x" is gone and "A" stays. A
        // member cannot be removed this way, only set to null.
        for (const std::string &name : change.getMemberNames())
            storedRoot[name] = change[name];
        Json::StyledWriter writer;
        out = writer.write(storedRoot);
    } catch (...) {
        return -11;
    }
    // Side file and image change together, or neither does.
    std::unique_ptr<ImageGenerator> generator = newGenerator();
    // A factory that returns no generator is answered like a lack of memory, and nothing is
    // written.
    rc = generator ? generator->changeMetaData(file.c_str(), out) : -8;
    if (rc != 0)
        slog(3, "%s could not change the metadata of image with id=%d file=%s rc=%d", fn, static_cast<int>(id),
             file.c_str(), rc);
    ::sync();
    return rc;
}

int VROStandalone::removeImage(long id)
{
    static const char *const fn = "removeImage";
    slog(7, "%s image id=%d", fn, static_cast<int>(id));
    std::string file;
    int rc = listedPath(id, &file, fn, "delete");
    if (rc != 0)
        return rc;
    slog(5, "%s Delete image with id=%d", fn, static_cast<int>(id));
    // Cuts the extension off to get the base of the file set: ".../KF000012.json" becomes
    // ".../KF000012", to which the suffixes of the image files are added.
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);

    // The image files go first and the side file last: an image whose files
    // could not all be deleted keeps its side file and stays listed.
    bool failed = false;
    bool missing = false;
    for (const char *suffix : {".png", "_thumb.png"}) {
        const std::string name = base + suffix;
        if (!removeFile(name, &missing)) {
            slog(3, "%s file %s can not delete from sd card", fn, name.c_str());
            failed = true;
        }
    }
    const std::string small = base + "_small.png";
    if (!removeFile(small, &missing)) {
        slog(3, "%s file %s can not delete from sd card", fn, small.c_str());
        failed = true;
    } else if (missing) {
        // The small copy exists only when it was switched on, so its absence is normal and logged
        // at a low level.
        slog(7, "%s file %s can not delete from sd card (may not be available)", fn, small.c_str());
    }
    if (!failed && !removeFile(file, &missing)) {
        slog(3, "%s file %s can not delete from sd card", fn, file.c_str());
        failed = true;
    }
    ::sync();
    if (failed)
        return -11;
    // An image can stand in more than one list: one from internal storage in images and
    // lostImages, one of this session in images and sessionImages. The id is therefore erased from
    // all three, and only after the files are gone.
    std::lock_guard<std::mutex> guard(listLock);
    images.erase(id);
    lostImages.erase(id);
    sessionImages.erase(id);
    return 0;
}

// ---------------------------------------------------------------------------
// Card
// ---------------------------------------------------------------------------

int VROStandalone::checkStorageMedia()
{
    // Compares the card's presence with what was last done about it and returns 1 only when
    // something changed, which execute() answers in S_IDLE with a new listing. mounted and
    // mountFailed are never true together; either one ends the check early while the card stays
    // in.
    static const char *const fn = "checkStorageMedia";
    if (card->isPresent(monitorPoint)) {
        if (mounted || mountFailed)
            return 0;
        slog(5, "%s: storage medium inserted", fn);
        const int err = card->mount(device, path, fileSystem, "errors=continue");
        if (err != 0) {
            slog(4, "%s: mounting %s failed with %d (%s)", fn, device, err, strerror(err));
            // EBUSY says that the device or the mount point is already in use, so the card is
            // taken as mounted and the code goes on as after a successful mount.
            if (err != EBUSY) {
                // An unmounted card is no storage: nothing is written to or
                // listed from the bare mount point. It is tried again when
                // it has been pulled and put back.
                mountFailed = true;
                return 1;
            }
            slog(5, "%s: assuming %s it is already mounted", fn, device);
        } else {
            slog(5, "%s: %s mounted successfull.", fn, device);
        }
        mounted = true;
        // The folder is kept in its unmapped form, because report() puts gStoragePath through
        // scannerPath() again before use.
        setGlobalArray(gStoragePath, scannerUnmapPath(cardFolder()).c_str());
        return 1;
    }
    if (mountFailed) {
        slog(5, "%s: storage medium removed", fn);
        mountFailed = false;
        return 1;
    }
    if (!mounted)
        return 0;
    slog(5, "%s: storage medium removed", fn);
    cardRemoved();
    return 1;
}

void VROStandalone::cardRemoved()
{
    static const char *const fn = "checkStorageMedia";
    const int err = card->unmount(path);
    // Cleared whatever unmount() returned: with mounted still true, checkStorageMedia() would take
    // the next card for the one already mounted and never mount it.
    mounted = false;
    setGlobalArray(gStoragePath, "");
    if (err != 0)
        slog(4, "%s: unmount %s failed with %d (%s)", fn, device, err, strerror(err));
    else
        slog(5, "%s: %s unmounted successfull.", fn, device);
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

int VROStandalone::isStandaloneImage(const char *name, const char *dir)
{
    // The length of 12 stands for "KF", six digits and ".png". "KF000123.png" passes, while
    // "KF000123_thumb.png" has 18 characters and fails, so reduced images are not listed as images
    // of their own.
    if (!name || !dir || strlen(name) != 12 || strncmp(name, "KF", 2) != 0)
        return 0;
    for (int i = 2; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    if (strcmp(name + 8, ".png") != 0)
        return 0;
    // The first nine characters include the dot, so "KF000123.png" leads to "KF000123.json". An
    // image without this side file is an incomplete set and is not listed.
    const std::string json = std::string(dir) + "/" + std::string(name, 9) + "json";
    return plainFile(std::string(dir) + "/" + name) && plainFile(json) ? 1 : 0;
}

void VROStandalone::findImagesInDirectory(const std::string &dir, ImageList &list, int depth)
{
    slog(7, "%s path: '%s'", "findImagesInDirectory", dir.c_str());
    void *handle = nullptr;
    const char *name = nullptr;
    for (;;) {
        const int rc = iterateDirectory(&handle, dir.c_str(), nullptr, &name);
        if (rc != 0) {
            slog(3, "%s iterateDirectory() return %d", "findImagesInDirectory", rc);
            break;
        }
        // A missing handle or name is the normal end of the folder, unlike a result other than 0,
        // which is logged.
        if (!handle || !name)
            break;
        const std::string full = dir + "/" + name;
        // A link is not followed: what it leads to lies outside the storage
        // (and a link to a folder above would never end).
        struct stat st;
        if (lstat(full.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The depth starts with the caller's value and grows by one per folder. Folders below
            // kMaxSearchDepth are passed over without an error.
            if (depth < kMaxSearchDepth)
                findImagesInDirectory(full, list, depth + 1);
        } else if (wildcard_match("*.png", name) && isStandaloneImage(name, dir.c_str())) {
            const std::string json = dir + "/" + std::string(name, 9) + "json";
            slog(7, "%s: found standalone image: %s", "isStandaloneImage", json.c_str());
            long id;
            {
                // The index counter is shared with generateOne(), which also takes listLock for
                // it. The list being filled needs no lock: it belongs to the search thread until
                // execute() has joined that thread.
                std::lock_guard<std::mutex> guard(listLock);
                id = getNextMapIndex();
            }
            list[id] = json;
        }
    }
    // The handle is closed here when the loop was left while it was still open, for example after
    // an error.
    if (handle)
        iterateDirectoryEnd(&handle);
}

void VROStandalone::searchImagesThread()
{
    slog(7, "%s", "searchImagesThread");
    newImages.clear();
    newLostImages.clear();
    // No image is being written now: what a crash or a pulled card left
    // half done is removed or completed before the listing, and at the
    // first listing the plates of an unfinished scan are recovered.
    if (mounted)
        tidyImageFolder(cardFolder(), kMaxSearchDepth);
    tidyImageFolder(internalFolder(), kMaxSearchDepth);
    if (!rawFilesRecovered)
        recoverRawFiles();
    if (mounted)
        findImagesInDirectory(cardFolder(), newImages);
    // Has to follow recoverRawFiles(): the replay puts its images into the internal folder without
    // entering them in a list, so only this pass makes them known.
    findImagesInDirectory(internalFolder(), newLostImages);
    for (const auto &entry : newLostImages) {
        auto found = newImages.find(entry.first);
        if (found != newImages.end()) {
            slog(4, "%s: Image with ID=%ld (%s) found multiple times: (skipped: %s)", "searchImagesThread", entry.first,
                 found->second.c_str(), entry.second.c_str());
            continue;
        }
        // Images of the internal folder end up in both lists: getImages() shows them together with
        // those of the card, getLostImages() shows them alone.
        newImages[entry.first] = entry.second;
    }
    // Must come after the last change to the lists, since execute() takes a value of 0 or less as
    // the sign that they are complete.
    searchRun = -1;
    slog(7, "%s terminated", "void VROStandalone::searchImagesThread()");
}

void *VROStandalone::searchThreadMain(void *self)
{
    static_cast<VROStandalone *>(self)->searchImagesThread();
    return nullptr;
}

void VROStandalone::joinSearchThread()
{
    // The flag lets the function be called at any time: a thread may be joined only once, and
    // without a started thread there is no valid handle to join.
    if (searchThreadStarted) {
        pthread_join(searchThread, nullptr);
        searchThreadStarted = false;
    }
}

// ---------------------------------------------------------------------------
// Imaging
// ---------------------------------------------------------------------------

void *VROStandalone::imageThreadMain(void *self)
{
    static_cast<VROStandalone *>(self)->imagingThread();
    return nullptr;
}

int VROStandalone::startImagingThread(bool toCard)
{
    imagesToCard = toCard;
    // Both values are set before the thread exists, because it reads them at once: if imageRun
    // were still -1, its loop would end before the first image. If the thread cannot be created,
    // -1 is put back so that setSessionMetadata() is not refused.
    imageRun = 1;
    if (pthread_create(&imageThread, nullptr, &VROStandalone::imageThreadMain, this) != 0) {
        imageRun = -1;
        return -1;
    }
    imageThreadStarted = true;
    return 0;
}

void VROStandalone::stopImagingThread()
{
    // Only a running thread is asked to end; a -1 stays, as a 0 would make the session look busy.
    // The thread tests the value between images, so the join can last as long as the image in
    // hand.
    if (imageRun.load() > 0)
        imageRun = 0;
    if (imageThreadStarted) {
        pthread_join(imageThread, nullptr);
        imageThreadStarted = false;
    }
}

std::string VROStandalone::nextFreeBase(const std::string &folder, unsigned long *number)
{
    // The search begins at the image counter, or at 0 without a statistic. With the counter at 41
    // and KF000041.json already there, KF000042 is taken if none of its four files exists. One
    // remaining file of a set is enough to pass a number over.
    unsigned long n = statistic ? statistic->getEvent(STAT_IMAGE_COUNT) : 0;
    std::string base;
    // A stored image is never overwritten: when the counter was reset (or
    // the counter memory lost), the next free number is taken.
    for (unsigned long tries = 0;; ++tries, ++n) {
        char number6[24];
        snprintf(number6, sizeof number6, "KF%06lu", n);
        base = folder + "/" + deviceSerNo + "/" + number6;
        if (base.size() > 1023)
            base.resize(1023);
        if (tries >= 1000000 || !(exists((base + ".png").c_str()) || exists((base + ".json").c_str()) ||
                                  exists((base + "_thumb.png").c_str()) || exists((base + "_small.png").c_str())))
            break;
    }
    *number = n;
    return base;
}

std::unique_ptr<ImageGenerator> VROStandalone::newGenerator()
{
    std::unique_ptr<ImageGenerator> generator = generatorFactory ? generatorFactory()
                                                                 : std::unique_ptr<ImageGenerator>(new ImageGenerator);
    if (!generator)
        return generator;
    // Only the end of the pool gives up an image in the making; a stop
    // command that comes while the image is begun waits for it (the record
    // would otherwise be dropped and the plate lost).
    generator->setAbort([this] { return closing.load(); });
    if (createThumbnail > 0)
        generator->enableThumbnailCreation(true);
    if (createDownsizedImage > 0)
        generator->enableSmallImageCreation(true, 2000);
    return generator;
}

// Picks a free name, sets up a generator and lets it write the set. The results are kept apart
// because the callers treat them differently: kWriteFailed is worth a try elsewhere or later,
// kInitFailed is not.
int VROStandalone::makeImageFrom(Json::Value &record, const std::string &folder, std::string *base, bool complete)
{
    static const char *const fn = "imagingThread";
    // A folder setting that scannerPath refused maps to no folder: the
    // image must not land in the file system's root instead.
    if (folder.empty()) {
        slog(3, "%s: no usable image folder, image not written", fn);
        base->clear();
        return kWriteFailed;
    }
    unsigned long number = 0;
    const unsigned long counter = statistic ? statistic->getEvent(STAT_IMAGE_COUNT) : 0;
    *base = nextFreeBase(folder, &number);
    if (number != counter)
        slog(4, "%s: image number %lu is taken, using %lu", fn, counter, number);
    slog(5, "image filename=%s", base->c_str());
    std::unique_ptr<ImageGenerator> generator = newGenerator();
    if (!generator)
        return -8;
    // Nothing is being added to a raw file that is replayed. Saying so lets the generator treat a
    // missing row as the end of the stream instead of one that is still to arrive.
    if (complete)
        generator->setEndOfStream([] { return true; });
    if (generator->Init(record) != 0) {
        slog(3, "%s: Initialization of metadata failed for image %s", fn, base->c_str());
        return kInitFailed;
    }
    const int rc = generator->generateImage(base->c_str());
    if (rc != 0)
        slog(3, "%s: Could not create image %s", fn, base->c_str());
    return rc;
}

int VROStandalone::makeImage(const std::string &folder, std::string *base, const Json::Value **record)
{
    static const char *const fn = "imagingThread";
    *record = nullptr;
    void *object = nullptr;
    // generateOne() may call this twice for one plate. The second try depends on getting the same
    // record again, which is why destroyActualImageInfo() is called only after both tries.
    const int type = infoSource->nextImageInfo(&object);
    if (type == ImageInfoSource::INFO_JSON && object) {
        *record = static_cast<Json::Value *>(object);
        return makeImageFrom(*static_cast<Json::Value *>(object), folder, base);
    }
    // No image is made from here on; the name is looked up only for the log lines. *record stays
    // null, so the plate is not marked as stored.
    unsigned long number = 0;
    *base = nextFreeBase(folder, &number);
    if (type == ImageInfoSource::INFO_INI2)
        slog(2, "%s: metadata format ini2 is not supported anymore image %s", fn, base->c_str());
    else
        slog(2, "%s: metadata format (type=%d) is unknown for image %s", fn, type, base->c_str());
    slog(3, "%s: Initialization of metadata failed for image %s", fn, base->c_str());
    return kInitFailed;
}

void VROStandalone::generateOne()
{
    static const char *const fn = "imagingThread";
    // generating carries a handshake with execute(): 1 means an image has begun, 2 that the main
    // loop has seen it, 0 that none is being made.
    generating = 1;
    slog(5, "%s", "image was detected, generating it from tempfile");

    // A session's images go to the card; without a mounted card they are
    // kept in internal storage (never in the bare mount point).
    const bool toCard = imagesToCard && mounted;
    if (imagesToCard && !toCard)
        slog(3, "%s: no storage medium mounted, image is saved in %s", fn, tempPath);
    std::string base;
    const Json::Value *record = nullptr;
    int rc = makeImage(toCard ? cardFolder() : internalFolder(), &base, &record);
    // Only a failure to write leads to the second try. An unusable record or missing rows would
    // fail in the internal folder in the same way.
    if (rc == kWriteFailed && toCard) {
        // The card took no more (full, pulled, broken): the plate is kept
        // in internal storage rather than lost; the warning still tells.
        slog(3, "%s: image %s could not be written to the card, saving it in %s", fn, base.c_str(), tempPath);
        postedWarning = WARN_IMAGE_FAILED;
        rc = makeImage(internalFolder(), &base, &record);
    }
    // The plate is stored: a replay of its raw file after a crash leaves it
    // out.
    if (rc == 0 && record)
        markPlateStored(*record);
    // record points to the object that is given up here, so markPlateStored() has to come before
    // this call. The record is given up after a failure too; otherwise the thread would meet the
    // same plate again and again.
    infoSource->destroyActualImageInfo();
    if (rc != 0) {
        postedWarning = WARN_IMAGE_FAILED;
    } else {
        slog(5, "%s: Image %s created successfull", fn, base.c_str());
        if (statistic)
            statistic->Event(STAT_IMAGE_COUNT, 1, -1);
        const std::string json = base + ".json";
        std::lock_guard<std::mutex> guard(listLock);
        const long id = getNextMapIndex();
        // The image is entered by its side file, as the search does. One that was diverted to
        // internal storage appears in lostImages only after the next listing.
        images[id] = json;
        sessionImages[id] = json;
    }
    ::sync();
}

void VROStandalone::recoverRawFiles()
{
    static const char *const fn = "recoverRawFiles";
    // Set before the work, so a raw file that could not be finished is not tried again at each
    // card change, only after a restart.
    rawFilesRecovered = true;
    // The raw files are "<TempPath>/<TempFile>_<n>" (fixed paths).
    const std::string pattern = std::string(tempPath) + "/" + tempFile;
    const size_t slash = pattern.rfind('/');
    // With "/mnt/SD1" and "default.tmp" the folder is "/mnt/SD1" and the prefix "default.tmp_".
    // Splitting at the last slash also works when TempFile itself contains a folder.
    const std::string folder = pattern.substr(0, slash);
    const std::string prefix = pattern.substr(slash + 1) + "_";
    std::vector<std::pair<long, std::string>> files;
    void *handle = nullptr;
    const char *name = nullptr;
    const std::string real = scannerPath(folder.empty() ? "/" : folder);
    while (iterateDirectory(&handle, real.c_str(), nullptr, &name) == 0 && handle && name) {
        const std::string n(name);
        // At most nine digits are accepted after the prefix, so std::stol() below cannot overflow
        // even where long has 32 bits.
        if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0 || n.size() - prefix.size() > 9)
            continue;
        const std::string digits = n.substr(prefix.size());
        // This test also passes over the files set aside by recoverRawFile():
        // "default.tmp_12.failed" leaves "12.failed", which is not all digits.
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (!plainFile(real + "/" + n))
            continue;
        files.emplace_back(std::stol(digits), folder + "/" + n);
    }
    if (handle)
        iterateDirectoryEnd(&handle);
    // Sorting by the number puts _9 before _10, which the order of names would turn round. The
    // list is complete before the first replay because a replay removes or renames files in the
    // folder being read.
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
        slog(4, "%s: %s holds a scan that was not finished, replaying it", fn, f.second.c_str());
        recoverRawFile(f.second);
    }
}

namespace {

// A plate that the crash cut short: its side file gets the rows the whole
// plate would have had ("PlateRows" of "RecoveredShort"), when the mode gives
// the plate's height; returns them, 0 when not known or not cut.
const Json::Value &recoveredShort(const Json::Value &plate)
{
    static const Json::Value none;
    // The type is tested at each level, because looking up a member in a value that is neither
    // object nor null is an error in jsoncpp. The reference returned points into plate or to the
    // static null value.
    const Json::Value &info = plate.isObject() ? plate["AdditionalScanInfo"] : none;
    return info.isObject() ? info["RecoveredShort"] : none;
}

int markRecoveredShort(Json::Value &plate)
{
    if (!recoveredShort(plate).isObject())
        return 0;
    // Read through a const reference: on the changeable value, operator[] would add each missing
    // member as null, and these would end up in the image's metadata.
    const Json::Value &meta = plate;
    const Json::Value &mode = meta["AcquisitionModeContent"];
    const Json::Value &spacing = meta["ImagerPixelSpacing"];
    const Json::Value &h = mode.isObject() ? mode["Height"] : Json::Value::nullSingleton();
    // The height may be stored as text or as a number. Text that does not begin with a number
    // gives 0 and, like a missing value, leads to the result "not known".
    const double height = h.isString() ? std::atof(h.asCString()) : h.isNumeric() ? h.asDouble() : 0.0;
    const double pitch = spacing.isArray() && spacing.size() > 1 && spacing[1].isNumeric() ? spacing[1].asDouble()
                                                                                           : 0.0;
    if (height <= 0.0 || pitch <= 0.0)
        return 0;
    // Height in metres, pixel spacing in millimetres.
    const int rows = static_cast<int>(height * 1000.0 / pitch + 0.5);
    // A height of 0.3 and a spacing of 0.1 give 0.3 * 1000 / 0.1 = 3000 rows; the added 0.5 rounds
    // to the nearest row instead of cutting off.
    plate["AdditionalScanInfo"]["RecoveredShort"]["PlateRows"] = rows;
    return rows;
}

} // namespace

// Makes images of the plates in a raw file that are not stored yet. The result is true only when
// the raw file has been removed; with false its data is still there, under its own name or set
// aside.
bool VROStandalone::recoverRawFile(const std::string &rawFile)
{
    static const char *const fn = "recoverRawFiles";
    std::vector<Json::Value> plates;
    const int found = findPlatesInRawFile(rawFile, &plates);
    if (found != 0) {
        slog(3, "%s: the scan in %s cannot be replayed (%d), the file is kept", fn, rawFile.c_str(), found);
        return false;
    }
    if (plates.empty()) {
        // The scan began, but not one line of its plate reached the card:
        // the plate has not been read.
        slog(3, "%s: a plate entered capture in %s, but none of its lines reached the card", fn, rawFile.c_str());
        // The loop below then has nothing to do, and the raw file is removed at the end like one
        // that was fully replayed.
        postedWarning = WARN_IMAGE_FAILED;
    }
    // The plates marked by markPlateStored() are left out, so a scan that was partly stored before
    // the crash does not give the same image twice.
    const std::set<std::string> stored = storedPlates(rawFile);
    int made = 0, before = 0, lost = 0, retry = 0;
    for (Json::Value &plate : plates) {
        // Leaving here loses nothing: the raw file stays, and the plates finished so far are
        // marked, so the next start goes on with the remaining ones.
        if (closing.load())
            return false;
        if (stored.count(plateKey(plate))) {
            ++before;
            continue;
        }
        // Comes before the image is made, because the generator copies the record in Init() and
        // later additions would not reach the side file.
        const int plateRows = markRecoveredShort(plate);
        std::string base;
        const int rc = makeImageFrom(plate, internalFolder(), &base, true);
        if (rc == 0) {
            // Marked only after the image is complete. A crash between the two steps leads to a
            // second copy at the next start; the other order could lose the plate.
            markPlateStored(plate);
            if (statistic)
                statistic->Event(STAT_IMAGE_COUNT, 1, -1);
            slog(4, "%s: a plate of %s is saved as lost image %s", fn, rawFile.c_str(), base.c_str());
            const Json::Value &cut = recoveredShort(plate);
            if (cut.isObject() && plateRows > 0)
                slog(4, "%s: lost image %s is cut short: %d rows of %d recovered", fn, base.c_str(),
                     cut["Rows"].asInt(), plateRows);
            else if (cut.isObject())
                slog(4, "%s: lost image %s is cut short: %d rows recovered, the plate's length is not known", fn,
                     base.c_str(), cut["Rows"].asInt());
            ++made;
        } else if (rc == kWriteFailed || rc == -8) {
            // Internal storage full or failing: tried again at the next start.
            ++retry;
        } else {
            slog(3, "%s: a plate of %s cannot be made into an image (%d)", fn, rawFile.c_str(), rc);
            ++lost;
        }
    }
    slog(4, "%s: %s: %d plate(s) saved as lost images, %d stored before, %d failed, %d to try again", fn,
         rawFile.c_str(), made, before, lost, retry);
    // Tested before lost: while one plate is to be tried again the file must keep its name, or the
    // next start would pass over it. Plates that counted as lost are then tried once more as well.
    if (retry > 0) {
        postedWarning = WARN_IMAGE_FAILED;
        return false;
    }
    if (lost > 0) {
        postedWarning = WARN_IMAGE_FAILED;
        // The scan stays for service, under a name the next replay passes
        // over (and the writer does not reuse): a plate that could not be
        // made into an image is not deleted with its file.
        const std::string kept = rawFile + ".failed";
        if (::rename(scannerPath(rawFile).c_str(), scannerPath(kept).c_str()) == 0) {
            ::rename(scannerPath(rawFileJournal(rawFile)).c_str(), scannerPath(rawFileJournal(kept)).c_str());
            slog(3, "%s: %s is kept as %s", fn, rawFile.c_str(), kept.c_str());
        } else {
            slog(3, "%s: %s cannot be set aside (%s), it is replayed again at the next start", fn, rawFile.c_str(),
                 strerror(errno));
        }
        ::sync();
        return false;
    }
    slog(5, "%s: removing temp file %s", fn, rawFile.c_str());
    removeRawFile(rawFile);
    ::sync();
    return true;
}

void VROStandalone::imagingThread()
{
    while (imageRun.load() > 0) {
        if (!infoSource || !infoSource->hasImages()) {
            // Only a 2 goes back to 0. A 1 that the main loop has not noticed yet stays, so even
            // an image that is finished quickly leads through S_GENERATE_IMAGE once.
            int seen = 2;
            generating.compare_exchange_strong(seen, 0);
            usleep(kImagingPollMs * 1000);
            continue;
        }
        generateOne();
    }
    // Tells setSessionMetadata() that no session is running any more. stopImagingThread() still
    // has to join the thread after this.
    imageRun = -1;
    slog(7, "%s terminated", "void VROStandalone::imagingThread()");
}

// ---------------------------------------------------------------------------
// State machine
// ---------------------------------------------------------------------------

int VROStandalone::execute()
{
    // Warnings of the imaging thread are raised here, in the main loop, so
    // that the module's alarm is only ever changed by one thread.
    const int warning = postedWarning.exchange(0);
    if (warning != 0)
        setWarning(warning);
    const StateAction action = getStateAction();
    switch (getState()) {
    case S_INIT:
        // The constructor has set the variables up; S_INIT is never entered
        // again. Setting them up once more here would drop what a client
        // stored before this first step (the property server serves before
        // the main loop's first pass), such as the session metadata.
        if (action == DO && checkCommand(CMD_INIT)) {
            // The result is not needed here, as the listing follows with or without a card.
            checkStorageMedia();
            stateTransition(S_COLLECT_IMAGE_INFORMATION);
        }
        break;

    case S_IDLE:
        if (action == ENTRY) {
            startStateTimeout(kCardCheckTicks);
        } else if (action == STATE_TIMEOUT) {
            // The card is checked only here and in S_INIT, when neither the search nor the imaging
            // thread runs, so mounted does not change while they read it. The price is that a card
            // pulled during a session is noticed only after it.
            if (checkStorageMedia())
                stateTransition(S_COLLECT_IMAGE_INFORMATION);
            else
                startStateTimeout(kCardCheckTicks);
        } else if (action == DO) {
            if (checkCommand(CMD_START)) {
                if (startImagingThread(true) != 0) {
                    slog(3, "%s", "start image_thread failed");
                    stateTransition(S_ERROR);
                } else {
                    slog(6, "%s", "start image_thread OK");
                    stateTransition(S_STANDALONE_ACTIVE);
                }
            } else if (checkCommand(CMD_RECOVER)) {
                if (startImagingThread(false) != 0) {
                    slog(3, "%s", "start image_thread failed");
                    stateTransition(S_ERROR);
                } else {
                    slog(6, "%s", "start image_thread OK");
                    stateTransition(S_IMAGERECOVERY);
                }
            } else if (checkCommand(CMD_STOP)) {
                // A stop that came while the pool was listing: nothing
                // runs, and a stale command would keep the pool busy.
            }
        }
        break;

    case S_COLLECT_IMAGE_INFORMATION:
        if (action == ENTRY) {
            {
                std::lock_guard<std::mutex> guard(listLock);
                // From here until the swap below getImages() is empty and listedPath() answers -17
                // for each listed id. The files get fresh ids from getNextMapIndex(), so ids from
                // before should not be kept.
                images.clear();
            }
            joinSearchThread();
            // Set before the thread is created. Set afterwards, it could overwrite the -1 of a
            // search that was already finished, and this state would never be left.
            searchRun = 1;
            if (pthread_create(&searchThread, nullptr, &VROStandalone::searchThreadMain, this) != 0) {
                // Without a thread the next DO step finds the search ended and goes to S_IDLE with
                // empty lists, so the pool stays usable for new images.
                searchRun = -1;
                newImages.clear();
                newLostImages.clear();
                slog(3, "%s", "start searchimages_thread failed");
            } else {
                searchThreadStarted = true;
            }
        } else if (action == DO && searchRun.load() <= 0) {
            // The join comes before the swap: only then has the thread surely let go of both
            // lists. The old contents that the swap leaves in them are cleared when the next
            // search starts.
            joinSearchThread();
            {
                std::lock_guard<std::mutex> guard(listLock);
                images.swap(newImages);
                lostImages.swap(newLostImages);
            }
            stateTransition(S_IDLE);
        }
        break;

    case S_STANDALONE_ACTIVE:
        if (action == DO) {
            if (generating.load() > 0) {
                stateTransition(S_GENERATE_IMAGE);
            } else if (checkCommand(CMD_STOP)) {
                // Reached only with generating at 0, which the thread sets when no record is
                // waiting. A stop given during a run of plates therefore takes effect after the
                // last of them. The join that follows holds up the main loop.
                slog(5, "%s: CMD_STOP: waiting for image thread", getStateName(-1));
                stopImagingThread();
                slog(5, "%s", "image thread joined");
                stateTransition(S_IDLE);
            }
        }
        break;

    case S_GENERATE_IMAGE:
        if (action == ENTRY) {
            // Confirms the image to the imaging thread, which may put the value back to 0 only
            // from now on.
            generating = 2;
        } else if (action == DO) {
            int seen = 1;
            // A 1 is the next image of a run: it becomes 2 and the state stays. If the exchange
            // fails, seen holds the actual value: 2 means the image is still being made or the
            // thread has not polled since, and 0 that nothing is left to do.
            if (!generating.compare_exchange_strong(seen, 2) && seen == 0)
                stateTransition(S_STANDALONE_ACTIVE);
        }
        break;

    case S_IMAGERECOVERY:
        if (action == DO) {
            slog(4, "%s", "starting image recovery!");
            // Recovery has no steps of its own: the imaging thread was started on leaving S_IDLE,
            // and the run goes on and is stopped in the same way as a session.
            stateTransition(S_STANDALONE_ACTIVE);
        }
        break;

    default:
        break;
    }
    propState = getState();
    propError = getError();
    return 0;
}
