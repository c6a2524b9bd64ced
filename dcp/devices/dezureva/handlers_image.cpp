// Image, preview and image-pool handlers: the session texts a client gives
// for the images of its session, the session's and the pool's metadata and
// image lists, the raw image stream and the preview lines.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "clienttext.h"
#include "handlers.h"
#include "jsonconv.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vrosampler.h"

namespace dezureva {

namespace {

// Preview size given by the client, passed to the sampler as a whole.
int preWid = 0;
int preHei = 0;
int preDepth = 8;
// The size the panel asked for last: the size of its own view of the
// preview while another host drives the session (under threadMutex).
int panelWid = 0;
int panelHei = 0;

// The panel reads its own view while a host from elsewhere is connected.
bool readsPanelView(RemoteDevice* dev)
{
    if (!dev || !isPanelConnection(dev))
        return false;
    bool isConnected = false;
    const uint32_t client = connectedAddressNow(&isConnected);
    return isConnected && client != htonl(INADDR_LOOPBACK);
}

// Where an empty value points: an empty value is sent, not an absent one.
char g_noBytes[1] = {0};

int emptyValue(DCValue* v)
{
    v->value.p = g_noBytes;
    v->len = 0;
    return 0;
}

// A heap copy of n bytes and a zero byte behind them (the session texts are
// freed with free() wherever they are replaced).
char* heapCopy(const char* bytes, size_t n)
{
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p)
        return nullptr;
    if (n)
        std::memcpy(p, bytes, n);
    p[n] = 0;
    return p;
}

// ---- session texts ----

// The bytes received on the connection as a heap copy swapped in under
// threadMutex for what *slot held (freed after). With size, every byte
// received counts and *size gets their number; without, the text up to its
// zero byte.
int storeReceived(RemoteDevice* dev, const DCValue* v, char** slot, int* size)
{
    size_t n = 0;
    const char* received = receivedText(dev, v, &n, true);
    if (!size)
        n = std::strlen(received);
    char* copy = heapCopy(received, n);
    receiveAbort(dev);
    if (!copy)
        return DCERR_MALLOC;
    {
        ModuleLock lock;
        std::swap(*slot, copy);
        if (size)
            *size = static_cast<int>(n);
    }
    std::free(copy);
    return 0;
}

// GET of a session text (with its zero byte) or, with size, of the
// header's bytes; no value (length 0) when none is set.
int getSessionValue(RemoteDevice* dev, DCValue* v, char* const* slot, const int* size)
{
    if (isRelease(v))
        return 0;
    std::string copy;
    bool set = false;
    {
        ModuleLock lock;
        if (*slot && (!size || *size > 0)) {
            copy = size ? std::string(*slot, static_cast<size_t>(*size)) : std::string(*slot);
            set = true;
        }
    }
    if (!set)
        return emptyValue(v);
    return size ? replyBytes(dev, v, copy.data(), copy.size()) : replyText(dev, v, copy.data(), copy.size());
}

// The longest session text (an operator, software or image name) a client
// may send, with its zero byte.
constexpr uint32_t kMostSessionText = 65536;

// SET: received into the connection's buffer, then swapped in under
// threadMutex (the main loop reads the texts when it builds an image's
// metadata and clears them when the client disconnects).
int setSessionText(RemoteDevice* dev, DCValue* v, char** text, const char* property)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING)
            return 0;
        if (v->len > kMostSessionText)
            return refuseLongValue(dev, property, v, kMostSessionText);
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v))
            return 0;
        return storeReceived(dev, v, text, nullptr);
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return 0;
    }
}

// ---- metadata ----

// A metadata text must be one JSON object; anything else changes nothing.
bool isJsonObject(const char* text)
{
    Json::Value root;
    return Json::parseText(std::string(text), root) && root.isObject();
}

// The pool's text with its zero byte, or the pool's error and no value.
int getMetadata(RemoteDevice* dev, DCValue* v, const char* fn, int (*read)(const char**, int*))
{
    if (!isRelease(v))
        dcp_log(DCLOG_DEBUG, "%s", fn);
    return replyTextRead(dev, v, [read](std::string& copy) {
        const char* text = nullptr;
        int length = 0;
        const int r = imagepool ? read(&text, &length) : -2;
        // The pool's length counts the zero byte.
        if (r == 0 && text && length > 0)
            copy.assign(text, strnlen(text, static_cast<size_t>(length)));
        return r;
    });
}

int setMetadata(RemoteDevice* dev, DCValue* v, const char* fn, int (*write)(const char*, int))
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING)
            return DCERR_PROPERTY_SIZE_MATCH;
        // No client makes the controller hold an unbounded text.
        if (v->len > static_cast<uint32_t>(kMaxClientTextBytes) + 1) {
            dcp_log(DCLOG_ERROR, "%s: %u bytes of metadata refused, at most %d", fn, v->len, kMaxClientTextBytes);
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v))
            return DCERR_PROPERTY_SIZE_MATCH;
        const char* text = receivedText(dev, v, nullptr, true);
        if (!isJsonObject(text)) {
            receiveAbort(dev);
            dcp_log(DCLOG_ERROR, "%s: metadata is no JSON object, nothing changed", fn);
            return -11;
        }
        const int length = static_cast<int>(std::strlen(text)) + 1;
        int r;
        {
            ModuleLock lock;
            r = imagepool ? write(text, length) : -2;
        }
        receiveAbort(dev);
        dcp_log(DCLOG_DEBUG, "%s %d bytes return %d", fn, length, r);
        return r;
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_SIZE_MATCH;
    }
}

// ---- image lists ----

int getImageList(RemoteDevice* dev, DCValue* v, VROImagePool::ImageList (*list)())
{
    if (v->type != DC_BUFFER)
        return 0;
    VROImagePool::ImageList images;
    {
        ModuleLock lock;
        if (imagepool)
            images = list();
    }
    if (images.empty())
        return emptyValue(v);
    // Ascending by id, each a 32-bit big-endian number.
    std::vector<uint8_t> bytes;
    bytes.reserve(images.size() * 4);
    for (const auto& image : images) {
        const uint32_t id = static_cast<uint32_t>(image.first);
        bytes.push_back(static_cast<uint8_t>(id >> 24));
        bytes.push_back(static_cast<uint8_t>(id >> 16));
        bytes.push_back(static_cast<uint8_t>(id >> 8));
        bytes.push_back(static_cast<uint8_t>(id));
    }
    return replyBytes(dev, v, bytes.data(), bytes.size());
}

// ---- stream blocks ----

// A sampler FIFO read out in blocks: the block handed out stays held until
// the release call that follows its sending. The image stream's reads
// depend on the sampler's transfer mode and take the module lock; the
// preview collector's FIFO has a lock of its own (a size change waits for a
// held read to come back), so its reads never wait for the modules, which
// may hold their lock for a long time while a scan runs.
struct StreamFifo {
    const char* getter;
    int (VROSampler::*read)(char**, unsigned int, unsigned int*);
    int (VROSampler::*release)(char**);
    char* held;
    bool moduleLock;
};

StreamFifo g_imageFifo = {"get_ImageData", &VROSampler::FifoRead, &VROSampler::FifoRelease, nullptr, true};
StreamFifo g_previewFifo = {"get_PreviewData", &VROSampler::previewFifoRead, &VROSampler::previewFifoRelease, nullptr,
                            false};
StreamFifo g_panelPreviewFifo = {"get_PreviewData", &VROSampler::panelPreviewFifoRead,
                                 &VROSampler::panelPreviewFifoRelease, nullptr, false};

// The module lock, when the FIFO's reads need it.
class FifoLock {
public:
    explicit FifoLock(const StreamFifo& fifo) : taken(fifo.moduleLock)
    {
        if (taken)
            lockModules();
    }
    ~FifoLock()
    {
        if (taken)
            unlockModules();
    }
    FifoLock(const FifoLock&) = delete;
    FifoLock& operator=(const FifoLock&) = delete;

private:
    const bool taken;
};

int getStreamBlock(StreamFifo& fifo, DCValue* v)
{
    if (v->type == DC_COMMAND) {
        if (!fifo.held)
            return 0;
        FifoLock lock(fifo);
        int r = sampler ? (sampler->*fifo.release)(&fifo.held) : 0;
        fifo.held = nullptr;
        return r;
    }
    if (v->type != DC_BUFFER && v->type != DC_INVALID)
        return DCERR_PROPERTY_TYPE_MATCH;
    const uint32_t room = v->len;
    char* block = nullptr;
    unsigned int got = 0;
    int r = 0;
    {
        FifoLock lock(fifo);
        // A block whose value could not be sent (the client went away) was
        // never released: give it back, or the FIFO stays closed.
        if (fifo.held && sampler)
            (sampler->*fifo.release)(&fifo.held);
        fifo.held = nullptr;
        // A read of at most the client's room less one byte; a room of 0 or
        // 1 byte reads nothing.
        if (room > 1 && sampler)
            r = (sampler->*fifo.read)(&block, room - 1, &got);
        if (r == 0 && block && got > 0)
            fifo.held = block;
    }
    if (!fifo.held) {
        emptyValue(v);
        return r;
    }
    dcp_log(DCLOG_DEBUG, "%s %d bytes", fifo.getter, static_cast<int>(got));
    v->value.p = fifo.held;
    v->len = got;
    return 0;
}

// ---- preview size ----

// A size the panel sends is also its view's (panelField); while another
// host drives the session, it is only that.
int setPreviewSize(RemoteDevice* dev, DCValue* v, const char* bridge, int* field, int* panelField = nullptr)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    dcp_log(DCLOG_DEBUG, "%s %d", bridge, v->value.i);
    const bool panel = panelField && dev && isPanelConnection(dev);
    if (panel) {
        ModuleLock lock;
        *panelField = v->value.i;
    }
    if (const int r = changeAllowedFrom(dev))
        return panel ? 0 : r;
    ModuleLock lock;
    *field = v->value.i;
    if (sampler)
        sampler->setPreviewSize(preWid, preHei, preDepth);
    return 0;
}

int readSessionMetadata(const char** text, int* len)
{
    return imagepool->getSessionMetadata(text, len);
}
int writeSessionMetadata(const char* text, int len)
{
    return imagepool->setSessionMetadata(text, len);
}
// The connection's selected pool image, for the readers and writers below
// (they run under threadMutex in the server thread).
long g_selectedImage = 0;

int readSelectedMetadata(const char** text, int* len)
{
    return imagepool->getImageMetaData(g_selectedImage, text, len);
}
int writeSelectedMetadata(const char* text, int len)
{
    return imagepool->changeImageMetaData(g_selectedImage, text, len);
}
VROImagePool::ImageList sessionImages()
{
    return imagepool->getSessionImages();
}
VROImagePool::ImageList poolImages()
{
    return imagepool->getImages();
}

} // namespace

int get_AppId(RemoteDevice* dev, DCValue* v)
{
    return getSessionValue(dev, v, &pAppId, nullptr);
}

int set_AppId(RemoteDevice* dev, DCValue* v)
{
    return setSessionText(dev, v, &pAppId, "AppId");
}

int get_UserId(RemoteDevice* dev, DCValue* v)
{
    return getSessionValue(dev, v, &pUserId, nullptr);
}

int set_UserId(RemoteDevice* dev, DCValue* v)
{
    return setSessionText(dev, v, &pUserId, "UserId");
}

int get_ImageId(RemoteDevice* dev, DCValue* v)
{
    return getSessionValue(dev, v, &pImageId, nullptr);
}

int set_ImageId(RemoteDevice* dev, DCValue* v)
{
    return setSessionText(dev, v, &pImageId, "ImageId");
}

int get_ExtHeader(RemoteDevice* dev, DCValue* v)
{
    return getSessionValue(dev, v, &pExtHeader, &ExtHeaderSize);
}

int set_ExtHeader(RemoteDevice* dev, DCValue* v)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_BUFFER || v->len == 0)
            return 0;
        if (v->len > static_cast<uint32_t>(kMaxClientTextBytes))
            return refuseLongValue(dev, "ExtHeader", v, static_cast<uint32_t>(kMaxClientTextBytes));
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v) || v->len == 0) {
            receiveAbort(dev);
            return 0;
        }
        return storeReceived(dev, v, &pExtHeader, &ExtHeaderSize);
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return 0;
    }
}

int get_ImageMetaData(RemoteDevice* dev, DCValue* v)
{
    return getMetadata(dev, v, "get_ImageMetaData", readSessionMetadata);
}

int set_ImageMetaData(RemoteDevice* dev, DCValue* v)
{
    return setMetadata(dev, v, "set_ImageMetaData", writeSessionMetadata);
}

int get_ImageList(RemoteDevice* dev, DCValue* v)
{
    return getImageList(dev, v, sessionImages);
}

int get_SaImageList(RemoteDevice* dev, DCValue* v)
{
    return getImageList(dev, v, poolImages);
}

int set_SaSelectImage(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    connectionState(dev).selectedImage = v->value.i;
    dcp_log(DCLOG_DEBUG, "%s %ld", "set_SaSelectImage", connectionState(dev).selectedImage);
    return 0;
}

int get_SaImageMetaData(RemoteDevice* dev, DCValue* v)
{
    g_selectedImage = connectionState(dev).selectedImage;
    return getMetadata(dev, v, "get_SaImageMetaData", readSelectedMetadata);
}

int set_SaImageMetaData(RemoteDevice* dev, DCValue* v)
{
    // The stored image files change: only the connected client, if any.
    if (receiveStep(v) == RX_BEGIN) {
        const int allowed = changeAllowedFrom(dev);
        if (allowed != 0)
            return allowed;
    }
    g_selectedImage = connectionState(dev).selectedImage;
    return setMetadata(dev, v, "set_SaImageMetaData", writeSelectedMetadata);
}

int set_SaImageRemove(RemoteDevice* dev, DCValue* v)
{
    if (dc_type_is_bytes(v->type) || (v->flags & DCV_ABORTED))
        return DCERR_PROPERTY_TYPE_MATCH;
    const int allowed = changeAllowedFrom(dev);
    if (allowed != 0)
        return allowed;
    // The command's value names the image, not the selection.
    const long id = v->value.i;
    int r;
    {
        ModuleLock lock;
        r = imagepool ? imagepool->removeImage(id) : -2;
    }
    dcp_log(DCLOG_DEBUG, "%s id=%ld return %d", "set_SaImageRemove", id, r);
    return r;
}

int get_ImageData(RemoteDevice*, DCValue* v)
{
    return getStreamBlock(g_imageFifo, v);
}

// The panel's own view while another host drives the session (neither takes
// the other's lines), else the session's preview.
int get_PreviewData(RemoteDevice* dev, DCValue* v)
{
    return getStreamBlock(readsPanelView(dev) ? g_panelPreviewFifo : g_previewFifo, v);
}

int set_PreviewLength(RemoteDevice* dev, DCValue* v)
{
    return setPreviewSize(dev, v, "setPreviewLength", &preWid, &panelWid);
}

int set_PreviewHeight(RemoteDevice* dev, DCValue* v)
{
    return setPreviewSize(dev, v, "setPreviewHeight", &preHei, &panelHei);
}

int set_PreviewScale(RemoteDevice* dev, DCValue* v)
{
    return setPreviewSize(dev, v, "setPreviewScale", &preDepth);
}

void preparePanelView(RemoteDevice* starter)
{
    // A scan the panel starts is its own: it reads the preview itself.
    const bool own = !starter || isPanelConnection(starter);
    ModuleLock lock;
    if (sampler)
        sampler->setPanelPreviewSize(own ? 0 : panelWid, own ? 0 : panelHei);
}

int set_PreviewMirrored(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    dcp_log(DCLOG_DEBUG, "%s %d", "setPreviewMirrored", v->value.i);
    // The flag is read by the sampler's set-up in the main loop.
    ModuleLock lock;
    if (sampler)
        sampler->setPreviewMirrored(v->value.i);
    return 0;
}

} // namespace dezureva
