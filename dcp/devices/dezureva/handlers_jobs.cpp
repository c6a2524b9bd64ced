// Scan-job handlers: scan-job mode, the waiting list of the scan manager and
// the active job. The main loop changes the list as well (the system module
// removes the active job when it clears it), so every scan-manager call
// holds threadMutex.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "handlers.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroscanmanager.h"
#include "vrosystem.h"

namespace dezureva {

namespace {

// The longest job text (with its zero byte) and the longest job id a
// client may send.
constexpr uint32_t kMostJobText = 65536;
constexpr uint32_t kMostJobIdText = VROScanManager::kMostIdBytes + 1;

// A job text received (SmJobAdd, SmJobRemove, SmJobState), at most most
// bytes, handed to the scan manager at its commit.
template <typename Act>
int receiveJobText(RemoteDevice* dev, DCValue* v, const char* fn, const char* property, uint32_t most, Act act)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING)
            return DCERR_PROPERTY_TYPE_MATCH;
        if (v->len > most)
            return refuseLongValue(dev, property, v, most);
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v))
            return DCERR_PROPERTY_SIZE_MATCH;
        const char* text = receivedText(dev, v, nullptr, true);
        int r;
        {
            ModuleLock lock;
            r = scanmgr ? act(*scanmgr, text) : -2;
        }
        receiveAbort(dev);
        dcp_log(DCLOG_DEBUG, "%s return %d", fn, r);
        return r;
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_TYPE_MATCH;
    }
}

uint32_t addressOf(RemoteDevice* dev)
{
    return dev ? dev->peer.ip.ipaddr : 0;
}

// Who may remove a waiting job: the host that posted it, the panel and the
// connected client (and the controller itself: calls without a
// connection).
bool mayRemove(RemoteDevice* dev, uint32_t poster)
{
    if (!dev || isPanelConnection(dev) || addressOf(dev) == poster)
        return true;
    bool isConnected = false;
    const uint32_t client = connectedAddressNow(&isConnected);
    return isConnected && client == addressOf(dev);
}

} // namespace

int get_SmEnabled(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    ModuleLock lock;
    v->value.i = gIsSmModeEnabled;
    return 0;
}

int set_SmEnabled(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    // The mode is recorded in the device settings.
    const int allowed = changeAllowedFrom(dev);
    if (allowed != 0)
        return allowed;
    int r;
    {
        ModuleLock lock;
        const int before = gIsSmModeEnabled;
        gIsSmModeEnabled = v->value.i;
        r = sysctrl ? sysctrl->setScanManagerMode(v->value.i) : -2;
        // A mode that could not be recorded is not taken either.
        if (r != 0)
            gIsSmModeEnabled = before;
    }
    dcp_log(DCLOG_DEBUG, "%s %d return %d", "set_SmEnabled", v->value.i, r);
    return r;
}

int get_SmActiveJob(RemoteDevice* dev, DCValue* v)
{
    return replyTextRead(dev, v, [](std::string& text) {
        text.assign(gSmActiveJobId, strnlen(gSmActiveJobId, sizeof gSmActiveJobId));
        return 0;
    });
}

int set_SmActiveJob(RemoteDevice* dev, DCValue* v)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING)
            return DCERR_PROPERTY_TYPE_MATCH;
        if (v->len > sizeof gSmActiveJobId)
            return DCERR_PROPERTY_SIZE_MATCH;
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v))
            return DCERR_PROPERTY_TYPE_MATCH;
        const char* text = receivedText(dev, v, nullptr, true);
        const size_t n = strnlen(text, sizeof gSmActiveJobId - 1);
        {
            // The system module reads and clears the id in the main loop.
            ModuleLock lock;
            std::memcpy(gSmActiveJobId, text, n);
            gSmActiveJobId[n] = 0;
        }
        receiveAbort(dev);
        return 0;
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_TYPE_MATCH;
    }
}

int set_SmJobAdd(RemoteDevice* dev, DCValue* v)
{
    const int r = receiveJobText(dev, v, "set_SmJobAdd", "SmJobAdd", kMostJobText,
                                 [dev](VROScanManager& m, const char* text) { return m.addJob(text, addressOf(dev)); });
    if (r == SM_ERR_QUEUE_FULL) {
        char address[INET_ADDRSTRLEN] = "";
        logRefusal("SmJobAdd refused for %s: the job queue is full (at most %d jobs, %zu bytes)",
                   peerAddressText(dev, address), VROScanManager::kMostJobs, VROScanManager::kMostQueueBytes);
    }
    return r;
}

// The active job stays, an unknown id is logged by the manager: 0. A job
// posted by another host: -2349, unless the panel or the connected client
// asks.
int set_SmJobRemove(RemoteDevice* dev, DCValue* v)
{
    bool refused = false;
    const int r = receiveJobText(dev, v, "set_SmJobRemove", "SmJobRemove", kMostJobIdText,
                                 [dev, &refused](VROScanManager& m, const char* id) {
                                     uint32_t poster = 0;
                                     if (m.jobPoster(id, &poster) && !mayRemove(dev, poster)) {
                                         refused = true;
                                         return static_cast<int>(DCERR_PROPERTY_ACCESS);
                                     }
                                     m.removeJob(id);
                                     return 0;
                                 });
    if (refused) {
        char address[INET_ADDRSTRLEN] = "";
        logRefusal("SmJobRemove refused for %s: the job was posted by another host", peerAddressText(dev, address));
    }
    return r;
}

// A query: the state reaches the client in the STATUS of its SET.
int set_SmJobState(RemoteDevice* dev, DCValue* v)
{
    return receiveJobText(dev, v, "set_SmJobState", "SmJobState", kMostJobIdText,
                          [](VROScanManager& m, const char* id) { return m.getJobState(id); });
}

int get_SmJobCount(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    ModuleLock lock;
    v->value.i = scanmgr ? scanmgr->getJobCount() : 0;
    return 0;
}

int get_SmJobList(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_BUFFER)
        return 0;
    std::string list;
    {
        ModuleLock lock;
        const char* text = nullptr;
        int length = 0;
        if (scanmgr && scanmgr->getJobList(&text, &length) == 0 && text && length > 0)
            list.assign(text, strnlen(text, static_cast<size_t>(length)));
    }
    if (list.empty())
        list = "{}\n";
    // The text and its zero byte.
    list.push_back('\0');
    return replyBytes(dev, v, list.data(), list.size());
}

} // namespace dezureva
