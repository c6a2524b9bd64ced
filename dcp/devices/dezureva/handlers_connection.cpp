// Connection, scan control and watchdog handlers.
#include <arpa/inet.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "handlers.h"
#include "log.h"
#include "simplewatchdog.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrosystem.h"

namespace dezureva {

int isConnectionWatchdogEnabled = 0;

namespace {

// The dotted address of the last successful Connect, and the same for the
// readers that must not wait for the modules' lock.
char g_connectAddress[16] = "";
std::atomic<uint32_t> g_connectedIp{0};
// The connection whose Connect installed the clean-up (the connected
// client), or null.
RemoteDevice* g_client = nullptr;

// The sampler's poll-mode hook: the sampler reads gPollMode when a scan
// starts, so there is nothing to pass on.
int setSamplePollMode()
{
    return 0;
}

int doSystemConnect(const char* address, int port)
{
    Log* replaced = nullptr;
    {
        ModuleLock lock;
        const int r = sysctrl ? sysctrl->connectDevice() : -11;
        if (r != 0)
            return r;
        setGlobalArray(gRemoteHost, address);
        snprintf(g_connectAddress, sizeof g_connectAddress, "%s", address);
        struct in_addr a {};
        g_connectedIp = inet_pton(AF_INET, address, &a) == 1 ? a.s_addr : 0;
        if (port != 0) {
            if (glogFollowsConnection && std::strcmp(address, "127.0.0.1") != 0) {
                // The log goes to the client's log receiver while it is
                // connected.
                char destination[32];
                snprintf(destination, sizeof destination, "://%s", address);
                replaced = exchangeConnectLog(new Log(destination, gLogVerbosity, gLogUsrName, pFirmwareName));
                if (replaced == stdlog)
                    replaced = nullptr;
            }
            gPollMode = 0;
        } else {
            gPollMode = 1;
        }
    }
    delete replaced;
    dcp_log(DCLOG_DEBUG, "connected to %s:%d", address, port);
    return 0;
}

// The standard log becomes the per-connection log again; the client's own
// goes.
void restoreStandardLog()
{
    Log* dropped = nullptr;
    {
        ModuleLock lock;
        if (connectlog != stdlog) {
            dropped = exchangeConnectLog(stdlog);
            if (dropped == stdlog)
                dropped = nullptr;
        }
    }
    delete dropped;
}

int doSystemDisconnect()
{
    int r;
    {
        ModuleLock lock;
        r = sysctrl ? sysctrl->disconnectDevice() : -11;
    }
    connectWatchdog().disable();
    isConnectionWatchdogEnabled = 0;
    // The log follows the client only while it is connected.
    restoreStandardLog();
    return r;
}

int doCleanup()
{
    dcp_log(DCLOG_DEBUG, "%s", "int doCleanup()");
    bool held;
    {
        ModuleLock lock;
        held = sysctrl && sysctrl->isConnected();
    }
    if (held) {
        dcp_log(DCLOG_ERROR, "%s: connection closed while device still connected, disconnecting now", "doCleanup");
        ModuleLock lock;
        sysctrl->disconnectDevice();
    }
    restoreStandardLog();
    return 0;
}

// Run by the server when it removes the connected client's connection.
int cleanup(RemoteDevice* dev)
{
    dcp_log(DCLOG_DEBUG, "Calling cleanup()");
    if (g_client == dev)
        g_client = nullptr;
    return doCleanup();
}

// A module command without a value: the system module's call under the
// lock, its answer unchanged.
int systemCommand(RemoteDevice* dev, const char* who, int (VROSystem::*call)())
{
    dcp_log(DCLOG_DEBUG, "%s", who);
    if (int r = changeAllowedFrom(dev))
        return r;
    ModuleLock lock;
    return sysctrl ? (sysctrl->*call)() : -11;
}

} // namespace

SimpleWatchdog& connectWatchdog()
{
    // Made disabled; a client switches it on.
    static SimpleWatchdog watchdog(6000);
    return watchdog;
}

bool hasWatchdogTriggered()
{
    return connectWatchdog().hasTriggered();
}

bool connectionWatchdogsExpired()
{
    // Both watchdogs count 10 ms ticks: within the tick in which they were
    // last asked neither can expire (a reset or disable only ends an expiry),
    // so the passes of a busy client ask them once a tick.
    static thread_local unsigned long t_askedAt = 0;
    static thread_local bool t_asked = false;
    const unsigned long now = vroGetTime();
    if (t_asked && now == t_askedAt)
        return false;
    t_asked = false;
    bool fired = false;
    if (hasWatchdogTriggered()) {
        connectWatchdog().disable();
        connectWatchdog().reset();
        isConnectionWatchdogEnabled = 0;
        fired = true;
    }
    // While a module holds the lock (for long stretches of a scan) the
    // system module's watchdog is asked on a later pass, and the requests
    // waiting meanwhile are served.
    if (!tryLockModules())
        return fired;
    if (sysctrl && sysctrl->hasConnectionWatchdogTriggered() != 0) {
        sysctrl->getWatchdog().disable();
        sysctrl->getWatchdog().reset();
        fired = true;
    }
    unlockModules();
    t_asked = !fired;
    t_askedAt = now;
    return fired;
}

void resetConnectionState(unsigned long watchdogTicks)
{
    connectWatchdog().setTime(watchdogTicks);
    connectWatchdog().disable();
    isConnectionWatchdogEnabled = 0;
    g_client = nullptr;
    g_connectAddress[0] = 0;
}

int set_connect(RemoteDevice* dev, DCValue*)
{
    const char* hub = nullptr;
    int r = dcDevice_GetHubName(dev, &hub);
    if (r != 0)
        return r;
    gImmediateTimeUpdate = 0;
    char address[INET_ADDRSTRLEN] = "";
    if (strcasecmp(hub, "TCP") == 0) {
        uint32_t ip = 0;
        uint16_t port = 0;
        tcp_getremoteaddr(dev, &ip, &port);
        inet_ntop(AF_INET, &ip, address, sizeof address);
        r = doSystemConnect(address, ntohs(port));
        if (r == 0) {
            tcp_set_disconnect_cleanup(dev, cleanup);
            g_client = dev;
        }
    } else {
        r = doSystemConnect("", 0);
    }
    dcp_log(DCLOG_DEBUG, "%s to %s return %d", "set_connect", address, r);
    return r;
}

int set_disconnect(RemoteDevice* dev, DCValue*)
{
    dcp_log(DCLOG_DEBUG, "%s", "set_disconnect");
    if (int r = changeAllowedFrom(dev))
        return r;
    // The connected client stops being it, whichever of its connections
    // asks.
    if (g_client)
        tcp_set_disconnect_cleanup(g_client, nullptr);
    g_client = nullptr;
    if (dev)
        tcp_set_disconnect_cleanup(dev, nullptr);
    return doSystemDisconnect();
}

int set_start(RemoteDevice* dev, DCValue*)
{
    if (changeAllowedFrom(dev) == 0)
        preparePanelView(dev);
    return systemCommand(dev, "set_start", &VROSystem::start);
}

int set_stop(RemoteDevice* dev, DCValue*)
{
    return systemCommand(dev, "set_stop", &VROSystem::stop);
}

int set_stopRequest(RemoteDevice* dev, DCValue*)
{
    return systemCommand(dev, "set_stopRequest", &VROSystem::stopRequest);
}

int get_mode(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "get_mode");
    int mode;
    {
        ModuleLock lock;
        if (!sysctrl)
            return -11;
        mode = sysctrl->getMode();
    }
    v->type = DC_INT;
    v->value.i = mode;
    return 0;
}

int set_mode(RemoteDevice* dev, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "set_mode");
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    if (int r = changeAllowedFrom(dev))
        return r;
    // doSystemSetup
    ModuleLock lock;
    return sysctrl ? sysctrl->setMode(v->value.i) : -11;
}

// The connected client is the connection whose Connect installed a clean-up;
// its reads feed both connection watchdogs.
int get_systemState(RemoteDevice* dev, DCValue* v)
{
    const bool client = dev && dev->cleanup;
    int state = 0;
    {
        ModuleLock lock;
        if (client) {
            connectWatchdog().reset();
            if (sysctrl)
                sysctrl->resetWatchdog();
        }
        if (sysctrl)
            state = sysctrl->getState();
    }
    v->type = DC_INT;
    v->value.i = state;
    return 0;
}

int get_PollMode(RemoteDevice*, DCValue* v)
{
    int mode;
    {
        ModuleLock lock;
        mode = gPollMode;
    }
    dcp_log(DCLOG_DEBUG, "%s %d", "get_PollMode", mode);
    v->type = DC_INT;
    v->value.i = mode;
    return 0;
}

int set_PollMode(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    if (int r = changeAllowedFrom(dev))
        return r;
    int r;
    {
        // The system module reads it when a scan starts.
        ModuleLock lock;
        gPollMode = v->value.i;
        r = setSamplePollMode();
    }
    dcp_log(DCLOG_DEBUG, "%s %d", "set_PollMode", v->value.i);
    return r;
}

int get_WatchdogEnable(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "get_WatchdogEnable");
    v->type = DC_INT;
    v->value.i = isConnectionWatchdogEnabled;
    return 0;
}

int set_WatchdogEnable(RemoteDevice* dev, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s %d", "set_WatchdogEnable", v->value.i);
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    if (int r = changeAllowedFrom(dev))
        return r;
    isConnectionWatchdogEnabled = v->value.i;
    if (v->value.i != 0)
        connectWatchdog().enable();
    else
        connectWatchdog().disable();
    return 0;
}

int get_WatchdogTimeout(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "get_WatchdogTimeout");
    v->type = DC_INT;
    v->value.i = static_cast<int32_t>(connectWatchdog().getTimeoutTime() / 100);
    return 0;
}

uint32_t connectedAddressNow(bool* isConnected)
{
    *isConnected = __atomic_load_n(&connected, __ATOMIC_ACQUIRE) != 0;
    return g_connectedIp.load();
}

} // namespace dezureva
