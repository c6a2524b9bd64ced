// Global configuration values of the controller daemon and its log call.
#include "vroglobals.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "zqtools.h"

pthread_mutex_t threadMutex = PTHREAD_MUTEX_INITIALIZER;

char gInterface[255] = "";
char gFwVersion[255] = "";
char gRemoteHost[255] = "";
char gStoragePath[255] = "";
char gLogDestination[255] = "file:///opt/log/vro.log";

char gDeviceId[255] = "unknown id";
char gLogUsrName[255] = "VRO";
char gUpdateFileMask[255] = "*_app-update*";
char gUpdateFilePath[255] = "/tmp/";
char gGuiVersion[255] = "";
char gSmActiveJobId[255] = "";
char gLocale[255] = "";
char pAWBId[63] = "";

char* pAppId = nullptr;
char* pUserId = nullptr;
char* pImageId = nullptr;
char* pExtHeader = nullptr;
int ExtHeaderSize = 0;
char* pFirmwareName = nullptr;
char* pDemoImageName = nullptr;

std::atomic<int> gLogVerbosity{4};
int glogFollowsConnection = 1;
int gDemoMode = 0;
int ActionListFilter = 1;
int gDemoImageOffsetX = 50;
int gDemoImageOffsetY = 200;
int gConfigurationChangeCount = 0;
int connected = 0;
int gImageCreationMode = 0;
int gPollMode = 0;
int gIsMaintenanceSurveillanceEnabled = 0;
int gIsSmModeEnabled = 0;
int gSmJobListIsModified = 0;

Log* stdlog = nullptr;
Log* connectlog = nullptr;
const char* NO_VERSION = "---";

void setGlobalArray(char* dst, const char* src)
{
    if (dst != gInterface && dst != gFwVersion && dst != gRemoteHost && dst != gStoragePath && dst != gLogDestination)
        return;
    if (!src)
        src = "";
    // The source may be a part of the target itself.
    const size_t n = strnlen(src, 254);
    memmove(dst, src, n);
    dst[n] = '\0';
}

void setGlobalPointer(char** p, const char* text)
{
    free(*p);
    *p = nullptr;
    if (text) {
        const size_t n = strlen(text);
        *p = static_cast<char*>(malloc(n + 1));
        if (*p)
            memcpy(*p, text, n + 1);
    }
}

void setGlobalString(char** p, const char* text)
{
    if (p != &pAppId && p != &pUserId && p != &pImageId && p != &pExtHeader && p != &pFirmwareName &&
        p != &pDemoImageName)
        return;
    setGlobalPointer(p, text);
    if (p == &pExtHeader)
        ExtHeaderSize = pExtHeader ? static_cast<int>(strlen(pExtHeader)) : 0;
}

void init_globals() {}

void destroy_globals()
{
    setGlobalPointer(&pAppId, nullptr);
    setGlobalPointer(&pUserId, nullptr);
    setGlobalPointer(&pImageId, nullptr);
    setGlobalPointer(&pExtHeader, nullptr);
    ExtHeaderSize = 0;
    setGlobalPointer(&pFirmwareName, nullptr);
}

namespace {
// Held while a line is written and while a channel is exchanged, so that no
// line goes to a channel that is being deleted. Innermost lock: nothing is
// taken while it is held.
pthread_mutex_t logMutex = PTHREAD_MUTEX_INITIALIZER;
} // namespace

namespace {
const char* const kDeviceLogFile = "file:///opt/log/vro.log";

// The device's own log file, made at the first line that needs it (the
// writer of a file is shared by every Log of its path). Under logMutex.
Log* deviceLog()
{
    static Log* log = nullptr;
    if (!log)
        log = new Log(kDeviceLogFile, 9, gLogUsrName, pFirmwareName);
    return log;
}

// One line through the channel; with onDevice also into the device's own
// file when the channel has not written it there.
void writeLine(int level, bool onDevice, const char* format, va_list ap)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, ap);
    pthread_mutex_lock(&logMutex);
    Log* channel = connectlog ? connectlog : stdlog;
    if (channel)
        channel->log(level, "[vroctrl]", "%s", text);
    else if (!onDevice)
        printf("no logger: (%s)\n", text);
    if (onDevice) {
        Log* device = deviceLog();
        const bool written = channel && channel->getKind() == Log::KIND_FILE && channel->getFileWriter() &&
                             channel->getFileWriter() == device->getFileWriter() && level <= channel->getVerbosity();
        if (!written && device->getKind() == Log::KIND_FILE)
            device->log(level, "[vroctrl]", "%s", text);
    }
    pthread_mutex_unlock(&logMutex);
}
} // namespace

void slog(int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    writeLine(level, false, format, ap);
    va_end(ap);
}

void slogOnDevice(int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    writeLine(level, true, format, ap);
    va_end(ap);
}

Log* exchangeConnectLog(Log* channel)
{
    pthread_mutex_lock(&logMutex);
    Log* old = connectlog;
    connectlog = channel;
    pthread_mutex_unlock(&logMutex);
    return old;
}

Log* exchangeStandardLog(Log* channel)
{
    pthread_mutex_lock(&logMutex);
    Log* old = stdlog;
    stdlog = channel;
    if (connectlog == old)
        connectlog = nullptr;
    pthread_mutex_unlock(&logMutex);
    return old;
}

namespace {
std::atomic<VROClockSource> clockSource{nullptr};
}

void setClockSource(VROClockSource source)
{
    clockSource = source;
}

unsigned long vroGetTime()
{
    VROClockSource source = clockSource;
    return source ? source() : GetTime();
}

bool vroIsTimeOver(unsigned long start, unsigned long span)
{
    // Only the difference is taken in 32 bits (wrap of the tick counter);
    // a span beyond 32 bits never expires, as with IsTimeOver.
    const uint32_t diff = static_cast<uint32_t>(vroGetTime()) - static_cast<uint32_t>(start);
    return diff > span;
}
