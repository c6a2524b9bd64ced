// What the handlers share: the module lock, the buffers of a connection and
// the reply and receive helpers.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <new>
#include <stdexcept>

#include "devproto.h"
#include "handlers.h"
#include "vroglobals.h"

namespace dezureva {

namespace {
thread_local int t_lockDepth = 0;
std::atomic<long> g_breaches{0};
} // namespace

// threadMutex is not recursive: a thread that holds it through these (a
// handler that reads a variable entry under its module lock) only counts.
void lockModules()
{
    if (t_lockDepth++ == 0)
        pthread_mutex_lock(&threadMutex);
}

bool tryLockModules()
{
    if (t_lockDepth == 0 && pthread_mutex_trylock(&threadMutex) != 0)
        return false;
    ++t_lockDepth;
    return true;
}

void unlockModules()
{
    if (--t_lockDepth == 0)
        pthread_mutex_unlock(&threadMutex);
}

ModuleLock::ModuleLock()
{
    lockModules();
}

ModuleLock::~ModuleLock()
{
    unlockModules();
}

bool holdsModuleLock()
{
    return t_lockDepth > 0;
}

long lockRuleBreaches()
{
    return g_breaches.load();
}

void countLockRuleBreach()
{
    ++g_breaches;
}

namespace {

// The bytes the charged receive buffers of each host hold.
std::mutex g_heldLock;
std::map<uint32_t, size_t> g_held;

// Takes n bytes onto the host's count: false, and nothing taken, when it
// would pass kMostHeldByHost.
bool chargeHost(uint32_t address, size_t n)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    size_t& held = g_held[address];
    if (n > kMostHeldByHost - held) {
        if (held == 0)
            g_held.erase(address);
        return false;
    }
    held += n;
    return true;
}

void creditHost(uint32_t address, size_t n)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    auto it = g_held.find(address);
    if (it == g_held.end())
        return;
    it->second -= n < it->second ? n : it->second;
    if (it->second == 0)
        g_held.erase(it);
}

void logAllocationFailure()
{
    dcp_log(DCLOG_ERROR, "%s failed to allocate memory for intermediate dcp data.", "adjustTempBuffer");
}

} // namespace

size_t heldByHost(uint32_t address)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    auto it = g_held.find(address);
    return it == g_held.end() ? 0 : it->second;
}

TempBuffer::~TempBuffer()
{
    release();
}

void TempBuffer::chargeTo(uint32_t address)
{
    release();
    owner = address;
    charged = true;
}

int TempBuffer::allocate(size_t n)
{
    release();
    if (charged && !chargeHost(owner, n))
        return DCERR_MALLOC;
    // Not zeroed: the pages of a large buffer are touched only as the
    // bytes come in.
    bytes.reset(new (std::nothrow) char[n]);
    if (!bytes) {
        if (charged)
            creditHost(owner, n);
        logAllocationFailure();
        return DCERR_MALLOC;
    }
    count = n;
    return 0;
}

int TempBuffer::adjust(size_t n)
{
    if (bytes && count >= n)
        return 0;
    // Twice n must not wrap round to a small size.
    if (n > std::numeric_limits<size_t>::max() / 4) {
        release();
        logAllocationFailure();
        return DCERR_MALLOC;
    }
    return allocate(n >= 1024 ? 2 * n : 1024);
}

int TempBuffer::take(size_t n)
{
    if (bytes && count >= n)
        return 0;
    return allocate(n >= 1024 ? n : 1024);
}

void TempBuffer::release()
{
    if (bytes && charged)
        creditHost(owner, count);
    bytes.reset();
    count = 0;
}

TempBuffer& tempBuffer(RemoteDevice* dev)
{
    static TempBuffer shared;
    TempBuffer* b = sessionTempBuffer(dev);
    return b ? *b : shared;
}

TempBuffer& replyBuffer(RemoteDevice* dev)
{
    static TempBuffer shared;
    TempBuffer* b = sessionReplyBuffer(dev);
    return b ? *b : shared;
}

int replyBytes(RemoteDevice* dev, DCValue* v, const void* bytes, size_t n)
{
    if (n > 0xFFFFFFFEu)
        return DCERR_PROPERTY_SIZE_MATCH;
    if (v->len < n) {
        v->len = static_cast<uint32_t>(n);
        return DCERR_PROPERTY_SIZE_MATCH;
    }
    TempBuffer& b = replyBuffer(dev);
    int r = b.adjust(n ? n : 1);
    if (r < 0)
        return r;
    if (n)
        std::memcpy(b.data(), bytes, n);
    v->value.p = b.data();
    v->len = static_cast<uint32_t>(n);
    return 0;
}

int replyText(RemoteDevice* dev, DCValue* v, const char* text, size_t n)
{
    if (n >= 0xFFFFFFFEu)
        return DCERR_PROPERTY_SIZE_MATCH;
    if (v->len < n + 1) {
        v->len = static_cast<uint32_t>(n + 1);
        return DCERR_PROPERTY_SIZE_MATCH;
    }
    TempBuffer& b = replyBuffer(dev);
    int r = b.adjust(n + 1);
    if (r < 0)
        return r;
    if (n)
        std::memcpy(b.data(), text, n);
    b.data()[n] = 0;
    v->value.p = b.data();
    v->len = static_cast<uint32_t>(n + 1);
    return 0;
}

int replyText(RemoteDevice* dev, DCValue* v, const char* text)
{
    return replyText(dev, v, text ? text : "", text ? std::strlen(text) : 0);
}

int replyTextRead(RemoteDevice* dev, DCValue* v, const std::function<int(std::string&)>& read)
{
    if (isRelease(v))
        return 0;
    if (v->type != DC_STRING)
        return DCERR_PROPERTY_TYPE_MATCH;
    std::string text;
    int r;
    {
        ModuleLock lock;
        r = read(text);
    }
    if (r != 0) {
        v->value.p = nullptr;
        v->len = 0;
        return r;
    }
    return replyText(dev, v, text.data(), text.size());
}

ReceiveStep receiveStep(const DCValue* v)
{
    if (v->type == DC_COMMAND)
        return (v->flags & DCV_ABORTED) ? RX_ABORT : RX_COMMIT;
    if (dc_type_is_bytes(v->type))
        return RX_BEGIN;
    return RX_NUMBER;
}

int receiveBegin(RemoteDevice* dev, DCValue* v)
{
    if (v->len > kMostReceived)
        return refuseLongValue(dev, "a value", v, kMostReceived);
    TempBuffer& b = tempBuffer(dev);
    int r = b.take(static_cast<size_t>(v->len) + 1);
    if (r < 0) {
        if (dev) {
            char address[INET_ADDRSTRLEN] = "";
            logRefusal("%u bytes announced by %s refused: its unfinished values would hold more than %zu bytes",
                       static_cast<unsigned>(v->len), peerAddressText(dev, address), kMostHeldByHost);
        }
        return r;
    }
    v->value.p = b.data();
    return 0;
}

int refuseLongValue(RemoteDevice* dev, const char* property, const DCValue* v, uint32_t most)
{
    char address[INET_ADDRSTRLEN] = "";
    logRefusal("%s refused for %s: %u bytes announced, at most %u taken", property, peerAddressText(dev, address),
               static_cast<unsigned>(v->len), static_cast<unsigned>(most));
    return DCERR_PROPERTY_SIZE_MATCH;
}

char* receivedText(RemoteDevice* dev, const DCValue* v, size_t* n, bool keepAll)
{
    TempBuffer& b = tempBuffer(dev);
    if (!b.data() || b.size() == 0) {
        if (n)
            *n = 0;
        return nullptr;
    }
    size_t len = v->len < b.size() ? v->len : b.size() - 1;
    // The text ends at its last received byte (the zero byte a client sends),
    // or behind it when the caller keeps every byte.
    size_t end = keepAll ? len : (len > 0 ? len - 1 : 0);
    b.data()[end] = 0;
    if (n)
        *n = end;
    return b.data();
}

void receiveAbort(RemoteDevice* dev)
{
    tempBuffer(dev).release();
}

bool isReceivedCommit(RemoteDevice* dev, const DCValue* v)
{
    if (receiveStep(v) != RX_COMMIT)
        return false;
    const char* b = tempBuffer(dev).data();
    return b && v->value.p == b;
}

bool isPanelConnection(RemoteDevice* dev)
{
    return dev && dev->peer.ip.ipaddr == htonl(INADDR_LOOPBACK);
}

namespace {

// The connection's address as dotted text (empty when it has none).
void peerAddress(RemoteDevice* dev, char (&address)[INET_ADDRSTRLEN])
{
    struct in_addr a;
    a.s_addr = dev->peer.ip.ipaddr;
    if (!inet_ntop(AF_INET, &a, address, sizeof address))
        address[0] = 0;
}

} // namespace

const char* peerAddressText(RemoteDevice* dev, char (&address)[INET_ADDRSTRLEN])
{
    address[0] = 0;
    if (dev)
        peerAddress(dev, address);
    return address;
}

int changeAllowedFrom(RemoteDevice* dev)
{
    if (!dev)
        return 0;
    char address[INET_ADDRSTRLEN] = "";
    peerAddress(dev, address);
    const bool panel = isPanelConnection(dev);
    ModuleLock lock;
    if (!connected)
        return panel ? 0 : DCERR_PROPERTY_ACCESS;
    return std::strncmp(address, gRemoteHost, sizeof gRemoteHost) == 0 ? 0 : DCERR_PROPERTY_ACCESS;
}

namespace {

// Properties open to every connection: each connection has its own state
// behind them, or their handler decides (Connect: the system module; the
// file handlers: writing needs changeAllowedFrom). Scan jobs come from any
// workstation of the practice, connected or not, into the waiting list.
const char* const kOpenProperties[] = {
    "Connect",       "FileName",  "FileOpen",      "FileData",
    "FileClose",     "objSelect", "objPropSelect", "objPropSelectByName",
    "SaSelectImage", "SmJobAdd",  "SmJobRemove",   "SmJobState",
};

} // namespace

// The panel's own view of a session that another host drives: its size
// (the handlers keep it apart from the session's).
const char* const kPanelViewProperties[] = {"PreviewLength", "PreviewHeight"};

int writeGuard(RemoteDevice* dev, const PropertyDesc* e)
{
    if (!dev || !e || !e->name)
        return 0;
    for (const char* name : kOpenProperties)
        if (std::strcmp(name, e->name) == 0)
            return 0;
    if (isPanelConnection(dev))
        for (const char* name : kPanelViewProperties)
            if (std::strcmp(name, e->name) == 0)
                return 0;
    const int r = changeAllowedFrom(dev);
    if (r != 0) {
        char address[INET_ADDRSTRLEN] = "";
        peerAddress(dev, address);
        logRefusal("%s refused for %s: not the connected client, nor the panel while nobody is connected", e->name,
                   address);
    }
    return r;
}

int personalReadAllowedFrom(RemoteDevice* dev)
{
    if (!dev || isPanelConnection(dev))
        return 0;
    bool isConnected = false;
    const uint32_t client = connectedAddressNow(&isConnected);
    return isConnected && dev->peer.ip.ipaddr == client ? 0 : DCERR_PROPERTY_ACCESS;
}

namespace {

// changeAllowedFrom for reads: the same rule without the modules' lock.
int sessionReadAllowedFrom(RemoteDevice* dev)
{
    if (!dev)
        return 0;
    bool isConnected = false;
    const uint32_t client = connectedAddressNow(&isConnected);
    if (!isConnected)
        return isPanelConnection(dev) ? 0 : DCERR_PROPERTY_ACCESS;
    return dev->peer.ip.ipaddr == client ? 0 : DCERR_PROPERTY_ACCESS;
}

} // namespace

namespace {

// Reads that take from the session or act: the image and preview streams
// hand out what they read only once, FuInfo unpacks the update package.
const char* const kSessionReads[] = {"ImageData", "PreviewData", "FuInfo"};
// Reads that give patient or operator values: the session's texts and
// metadata, the metadata of the stored images and the posted scan jobs.
const char* const kPersonalReads[] = {"AppId",           "ExtHeader", "ImageId", "ImageMetaData",
                                      "SaImageMetaData", "SmJobList", "UserId"};

template <size_t N> bool listed(const char* const (&names)[N], const char* name)
{
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

} // namespace

int readGuard(RemoteDevice* dev, const PropertyDesc* e)
{
    if (!dev || !e || !e->name)
        return 0;
    const bool session = listed(kSessionReads, e->name);
    if (!session && !listed(kPersonalReads, e->name))
        return 0;
    // The panel shows the preview of any session, in its own view while
    // another host drives it.
    if (isPanelConnection(dev) && std::strcmp(e->name, "PreviewData") == 0)
        return 0;
    const int r = session ? sessionReadAllowedFrom(dev) : personalReadAllowedFrom(dev);
    if (r != 0) {
        char address[INET_ADDRSTRLEN] = "";
        peerAddress(dev, address);
        logRefusal(session ? "%s read refused for %s: not the connected client, nor the panel while nobody is connected"
                           : "%s read refused for %s: neither the panel nor the connected client",
                   e->name, address);
    }
    return r;
}

namespace {

// Refusal lines: the same line again within kRepeatWindow is counted, not
// written, and told with the next one written; beyond that a burst of
// kRefusalBurst lines, then kRefusalsPerSecond. So a host that keeps asking
// cannot push the log's older generations out.
constexpr std::chrono::seconds kRepeatWindow{10};
constexpr double kRefusalBurst = 40;
constexpr double kRefusalsPerSecond = 10;
constexpr size_t kRememberedLines = 256;
struct Repeats {
    std::chrono::steady_clock::time_point written;
    long since = 0;
};
std::mutex g_refusalLock;
std::map<std::string, Repeats> g_refusalLines;
double g_refusalTokens = kRefusalBurst;
std::chrono::steady_clock::time_point g_refusalRefill;
long g_refusalsLeftOut = 0;

} // namespace

void logRefusal(const char* format, ...)
{
    char message[1000];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    long repeated = 0;
    long leftOut = 0;
    {
        std::lock_guard<std::mutex> g(g_refusalLock);
        const auto now = std::chrono::steady_clock::now();
        auto it = g_refusalLines.find(message);
        if (it != g_refusalLines.end() && now - it->second.written < kRepeatWindow) {
            ++it->second.since;
            return;
        }
        if (g_refusalRefill.time_since_epoch().count() != 0) {
            const double seconds = std::chrono::duration<double>(now - g_refusalRefill).count();
            g_refusalTokens = std::min(kRefusalBurst, g_refusalTokens + seconds * kRefusalsPerSecond);
        }
        g_refusalRefill = now;
        if (g_refusalTokens < 1) {
            ++g_refusalsLeftOut;
            return;
        }
        g_refusalTokens -= 1;
        leftOut = g_refusalsLeftOut;
        g_refusalsLeftOut = 0;
        if (it != g_refusalLines.end()) {
            repeated = it->second.since;
            it->second = Repeats{now, 0};
        } else {
            if (g_refusalLines.size() >= kRememberedLines) {
                for (auto old = g_refusalLines.begin(); old != g_refusalLines.end();)
                    old = now - old->second.written >= kRepeatWindow ? g_refusalLines.erase(old) : std::next(old);
            }
            if (g_refusalLines.size() < kRememberedLines)
                g_refusalLines.emplace(message, Repeats{now, 0});
        }
    }
    if (repeated > 0 || leftOut > 0)
        slogOnDevice(4, "[DCP] %s (%ld times more before, %ld other refusals not logged)", message, repeated, leftOut);
    else
        slogOnDevice(4, "[DCP] %s", message);
}

ConnectionState g_noConnection;

ConnectionState& connectionState(RemoteDevice* dev)
{
    ConnectionState* s = sessionConnectionState(dev);
    return s ? *s : g_noConnection;
}

void* connectionVariable(RemoteDevice* dev, void* var)
{
    ConnectionState* s = sessionConnectionState(dev);
    if (!s)
        return var;
    if (var == g_noConnection.fileName)
        return s->fileName;
    if (var == &g_noConnection.objSelect)
        return &s->objSelect;
    if (var == &g_noConnection.objPropSelect)
        return &s->objPropSelect;
    return var;
}

} // namespace dezureva
