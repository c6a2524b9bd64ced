// The controller's property server: socket, clients, log hook, versions.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "dezureva.h"
#include "devproto.h"
#include "handlers.h"
#include "envport.h"
#include "propengine.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vrolinks.h"

namespace dezureva {

void countLockRuleBreach();

namespace {

std::mutex g_settingsMutex;
ServerSettings g_settings;
bool g_portSet = false;
const DeviceDesc* g_served = g_devices;
int g_nserved = g_ndevices;

// State of the server loop, for those who wait for it.
std::mutex g_stateMutex;
std::condition_variable g_stateCv;
int g_listening = 0; // 0 not yet, > 0 the port, -1 failed
bool g_running = false;
std::atomic<bool> g_stop{false};
std::atomic<int> g_clients{0};

// The hub of every served connection: its name is what handlers see.
DynPropertyDesc g_peerHub;

int controllerPeer(Peer* peer)
{
    const ServerSettings s = serverSettings();
    const int r = peer_init(peer, DCP_TCP_BUFSIZE, 0x10000, static_cast<uint16_t>(s.receiveTimeoutMs),
                            static_cast<uint16_t>(s.checkTimeoutMs));
    peer->dialect = DCP_DIALECT_DEVICE;
    peer->hub = &g_peerHub;
    return r;
}

void setState(int listening, bool running)
{
    std::lock_guard<std::mutex> g(g_stateMutex);
    g_listening = listening;
    g_running = running;
    g_stateCv.notify_all();
}

// Publishes the number of connections to those who wait for a change.
void setClientCount(int n)
{
    if (g_clients.load() == n)
        return;
    std::lock_guard<std::mutex> g(g_stateMutex);
    g_clients = n;
    g_stateCv.notify_all();
}

// Removes every connection with a clean-up: the connected client.
void dropConnectedClients(DCServerContext* ctx)
{
    DynPropertyDesc* ph = desc_fromtoken(ctx->peer_hub);
    DlistPool* p = ph ? portbay_fromtoken(ph->u.hub.ports) : nullptr;
    for (int i = p ? p->first : -1; i >= 0;) {
        const int next = p->base[i].next;
        DCDevice* dev = p->base[i].u.device.dev;
        if (dev && dev->cleanup) {
            dcp_log(DCLOG_ERROR, "%s: closing down connection for %s due to communication timeout", "dcp_server",
                    p->base[i].name);
            remotedevice_remove(ctx, DCP_NODE_TOKEN(p->id, i));
        }
        i = next;
    }
}

// Sleeps ms in short steps; false when a stop was asked for meanwhile.
bool waitBeforeNextTry(int ms)
{
    for (int slept = 0; slept < ms && !g_stop; slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !g_stop;
}

// The port as one line, written beside the file and renamed onto it, so a
// reader sees the whole number or nothing.
bool writePortFile(const std::string& path, int port)
{
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return false;
    const bool written = std::fprintf(f, "%d\n", port) > 0;
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void registerServedTable()
{
    const DeviceDesc* d;
    int n;
    {
        std::lock_guard<std::mutex> g(g_settingsMutex);
        d = g_served;
        n = g_nserved;
    }
    register_proplist(d, n);
}

} // namespace

void setServerSettings(const ServerSettings& settings)
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    g_settings = settings;
    g_portSet = true;
}

ServerSettings serverSettings()
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    ServerSettings s = g_settings;
    if (!g_portSet) {
        const int port = environmentPort("SCANNER_DCP_PORT");
        if (port >= 0)
            s.port = port;
        const char* file = std::getenv("SCANNER_DCP_PORT_FILE");
        if (file && *file)
            s.portFile = file;
    }
    if (s.listenTries < 1)
        s.listenTries = 1;
    if (s.listenRetryMs < 0)
        s.listenRetryMs = 2000;
    if (s.receiveTimeoutMs < 1 || s.receiveTimeoutMs > 65535)
        s.receiveTimeoutMs = 30000;
    if (s.checkTimeoutMs < 0 || s.checkTimeoutMs > 65535)
        s.checkTimeoutMs = 20;
    if (s.watchdogTicks < 1)
        s.watchdogTicks = 6000;
    return s;
}

void setServedDevices(const DeviceDesc* devices, int n)
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    g_served = devices ? devices : g_devices;
    g_nserved = devices ? n : g_ndevices;
}

void installPropertyServer()
{
    VROPropertyServerHooks hooks;
    hooks.logInit = dcp_log_init;
    hooks.registerProperties = registerServedTable;
    hooks.serve = dcp_server;
    hooks.version = get_dcp_version;
    hooks.stop = [] {
        requestServerStop();
        waitServerStopped(2000);
    };
    setPropertyServerHooks(hooks);
}

void dcp_log_init(vroctrl*)
{
    dcSetLogFunc(log_dcp);
}

void log_dcp(int level, const char* format, ...)
{
    // A line logged while this thread holds threadMutex breaks the handlers'
    // rule (log before locking or after unlocking): it is counted.
    if (holdsModuleLock())
        countLockRuleBreach();
    // Debug lines below verbosity 8 are dropped at once.
    if (level == DCLOG_DEBUG && gLogVerbosity.load(std::memory_order_relaxed) < 8)
        return;
    // The line never waits for the modules: the controller log orders its
    // lines with a lock of its own, and the server loop's lines (a burst of
    // connections brings several a pass) must not wait for the main loop to
    // let go of threadMutex while the other connections wait for answers.
    char message[1015];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    size_t n = strlen(message);
    while (n > 0 && message[n - 1] == '\n')
        message[--n] = 0;
    const int mapped = level == DCLOG_ERROR ? 3 : (level == DCLOG_DEBUG || level == DCLOG_VERBOSE) ? 7 : level;
    slog(mapped, "[DCP] %s", message);
}

const char* get_dcp_version()
{
    return "231 from 'R1.13'";
}

int dcDeviceGetDllVersion(DCDevice*, int* major, int* minor, const char** text)
{
    if (major)
        *major = 0;
    if (minor)
        *minor = 1;
    if (text)
        *text = "develop";
    return 0;
}

const char* dcGetErrorString(int code)
{
    return dcGetErrorStringDialect(code, DCP_DIALECT_DEVICE);
}

int dcp_server(vroctrl*)
{
    const ServerSettings settings = serverSettings();
    g_stop = false;
    std::memset(&g_peerHub, 0, sizeof g_peerHub);
    g_peerHub.type = DC_HUB;
    g_peerHub.inuse = 1;
    std::strcpy(g_peerHub.name, "TCP");
    g_peerHub.u.hub.methods = &tcp_methods;
    setVariableLock(VariableLock{lockModules, unlockModules});
    // Only the connected client, or the panel while nobody is connected,
    // changes anything.
    setWriteGuard(writeGuard);
    // Stream reads only for them as well; patient values for the panel and
    // the connected client.
    setReadGuard(readGuard);
    resetConnectionState(static_cast<unsigned long>(settings.watchdogTicks));

    DCServerContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.flags = DCP_SERVER_NAME_BY_ADDRESS;
    ctx.peer_init = controllerPeer;
    ctx.slave_handler = slave_handler;
    ctx.peer_exit = slave_peer_exit;
    if (!settings.bindAddress.empty())
        inet_pton(AF_INET, settings.bindAddress.c_str(), &ctx.bind_addr);
    // A port held by another program (a controller still ending, a client
    // socket on it) may come free: it is tried again a few times, and then
    // the server gives up rather than leave the controller running deaf.
    for (int attempt = 1;; ++attempt) {
        int r = serverports_init();
        if (r == 0)
            r = tcp_server_init(settings.port, &ctx);
        if (r >= 0)
            break;
        dcp_log(DCLOG_ERROR, "%s: Error initializing socket for Dcp-TCP: err=%d\n", "dcp_server", r);
        printf("Error initializing socket for Dcp-TCP: err=%d\n", r);
        fflush(stdout);
        serverports_exit();
        if (attempt >= settings.listenTries || !waitBeforeNextTry(settings.listenRetryMs)) {
            dcp_log(DCLOG_ERROR, "%s: cannot listen on port %d after %d tries, giving up", "dcp_server", settings.port,
                    attempt);
            setState(-1, false);
            return -1;
        }
        dcp_log(DCLOG_ERROR, "%s: port %d not available (try %d of %d), trying again", "dcp_server", settings.port,
                attempt, settings.listenTries);
    }
    const int port = server_port(&ctx);
    if (!settings.portFile.empty() && !writePortFile(settings.portFile, port))
        dcp_log(DCLOG_ERROR, "%s: cannot write the port to %s", "dcp_server", settings.portFile.c_str());
    setState(port, true);
    dcp_log(DCLOG_VERBOSE, "TCP listening on Port %d...", port);
    while (!g_stop) {
        tcp_serve_users(&ctx);
        if (tcp_listen_incoming(&ctx) != 0)
            dcp_log(DCLOG_ERROR, "TCP could not accept incoming connection");
        if (connectionWatchdogsExpired())
            dropConnectedClients(&ctx);
        setClientCount(ctx.usercount);
    }
    tcp_server_exit(&ctx);
    serverports_exit();
    setClientCount(0);
    setState(0, false);
    return 0;
}

void requestServerStop()
{
    g_stop = true;
}

int waitServerListening(int timeoutMs)
{
    std::unique_lock<std::mutex> g(g_stateMutex);
    g_stateCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return g_listening != 0; });
    return g_listening > 0 ? g_listening : -1;
}

bool waitServerStopped(int timeoutMs)
{
    std::unique_lock<std::mutex> g(g_stateMutex);
    if (!g_stateCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return !g_running; }))
        return false;
    // The next start is awaited afresh.
    g_listening = 0;
    return true;
}

int serverClientCount()
{
    return g_clients.load();
}

bool waitServerClientCount(int n, int timeoutMs)
{
    std::unique_lock<std::mutex> g(g_stateMutex);
    return g_stateCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [n] { return g_clients.load() == n; });
}

} // namespace dezureva
