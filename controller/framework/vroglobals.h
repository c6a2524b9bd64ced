// Global configuration values of the controller daemon, its log call and the
// process-wide lock threadMutex.
#ifndef CONTROLLER_FRAMEWORK_VROGLOBALS_H
#define CONTROLLER_FRAMEWORK_VROGLOBALS_H

#include <pthread.h>

#include <atomic>

class Log;

// One process-wide mutex of the default (not recursive) kind. The main loop
// holds it around each module step; every property handler that touches a
// module holds it. Code running under it does not take it again.
extern pthread_mutex_t threadMutex;

// Texts of 255 bytes written only through setGlobalArray.
extern char gInterface[255];
extern char gFwVersion[255];
extern char gRemoteHost[255];
extern char gStoragePath[255];
extern char gLogDestination[255];
// Accepts only the five arrays above (others are ignored); copies at most
// 254 characters and always terminates.
void setGlobalArray(char* dst, const char* src);

// Texts written in place by their owners.
extern char gDeviceId[255];
extern char gLogUsrName[255];
extern char gUpdateFileMask[255];
extern char gUpdateFilePath[255];
extern char gGuiVersion[255];
extern char gSmActiveJobId[255];
extern char gLocale[255];
extern char pAWBId[63];

// Heap strings written only through setGlobalString.
extern char* pAppId;
extern char* pUserId;
extern char* pImageId;
extern char* pExtHeader;
extern int ExtHeaderSize;
extern char* pFirmwareName;
extern char* pDemoImageName;
// Accepts only the six pointers above (others are ignored): frees the old
// copy and stores a heap copy of text (null clears).
void setGlobalString(char** p, const char* text);
void setGlobalPointer(char** p, const char* text);
void init_globals();
void destroy_globals();

// Read by every thread that logs (the property server's log hook too),
// set by the settings, the console and the protocol.
extern std::atomic<int> gLogVerbosity;
extern int glogFollowsConnection;
extern int gDemoMode;
extern int ActionListFilter;
extern int gDemoImageOffsetX;
extern int gDemoImageOffsetY;
extern int gConfigurationChangeCount;
extern int connected;
extern int gImageCreationMode;
extern int gPollMode;
extern int gIsMaintenanceSurveillanceEnabled;
extern int gIsSmModeEnabled;
extern int gSmJobListIsModified;

// Standard channel (made by the logging set-up) and the channel to the
// connected client (made and dropped by the property server).
extern Log* stdlog;
extern Log* connectlog;
extern const char* NO_VERSION;

// The daemon's log call: formats into 1024 bytes and writes the text through
// connectlog, else stdlog, with the tag "[vroctrl]"; without a channel it
// prints "no logger: (...)".
void slog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same line, and, when the channel is not the device's own log file
// ("/opt/log/vro.log"), that file as well whatever the verbosity: refusals
// of access stay on the device when the log goes to a network receiver (the
// connected client's, or [Log] LogDestination).
void slogOnDevice(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Threads that do not hold threadMutex (image acquisition, the property
// server's own loop) log through slog as well: a channel that slog may use is
// replaced only through these. Each stores the new channel under the log
// lock and returns the previous one; once it returns, no slog call uses the
// previous channel any more, so the caller may delete it.
Log* exchangeConnectLog(Log* channel);
// The same for stdlog; a connection channel that was the old standard
// channel is dropped with it.
Log* exchangeStandardLog(Log* channel);

// Time base of the controller in 10 ms ticks: GetTime() of the tools library
// unless a test installs a clock of its own.
typedef unsigned long (*VROClockSource)();
void setClockSource(VROClockSource source); // null: GetTime()
unsigned long vroGetTime();
// True when vroGetTime() - start, in 32 bits, is greater than span.
bool vroIsTimeOver(unsigned long start, unsigned long span);

#endif
