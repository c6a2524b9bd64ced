// Scan-job handlers: scan-job mode, the waiting list of the scan manager and
// the active job. The main loop changes the list as well (the system module
// removes the active job when it clears it), so every scan-manager call
// holds threadMutex.
#include <cstring>
#include <string>

#include "handlers.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroscanmanager.h"
#include "vrosystem.h"

namespace dezureva {

namespace {

// A job text received (SmJobAdd, SmJobRemove, SmJobState) handed to the
// scan manager at its commit.
int receiveJobText(RemoteDevice* dev, DCValue* v, const char* fn, int (*act)(VROScanManager&, const char*))
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING)
            return DCERR_PROPERTY_TYPE_MATCH;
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

int addJob(VROScanManager& m, const char* text)
{
    return m.addJob(text);
}
// The active job stays, an unknown id is logged by the manager: 0 always.
int removeJob(VROScanManager& m, const char* id)
{
    m.removeJob(id);
    return 0;
}
int jobState(VROScanManager& m, const char* id)
{
    return m.getJobState(id);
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
    return receiveJobText(dev, v, "set_SmJobAdd", addJob);
}

int set_SmJobRemove(RemoteDevice* dev, DCValue* v)
{
    return receiveJobText(dev, v, "set_SmJobRemove", removeJob);
}

// A query: the state reaches the client in the STATUS of its SET.
int set_SmJobState(RemoteDevice* dev, DCValue* v)
{
    return receiveJobText(dev, v, "set_SmJobState", jobState);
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
