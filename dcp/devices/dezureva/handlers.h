// The handlers behind the controller's property table, and the conventions
// every one of them follows.
//
// Conventions:
// 1. A handler that calls into a module holds threadMutex (ModuleLock) for
//    that call only. It never logs through the protocol log hook while it
//    holds the lock (the line would lengthen the hold): log before locking
//    or after unlocking.
// 2. Most handlers log their own name on entry at DCLOG_DEBUG (visible at
//    controller verbosity 8 or more).
// 3. Setters of numeric properties answer -2348 unless the received value is
//    DC_INT, where the property says nothing else. Getters are called with
//    the entry's own type, or with DC_COMMAND for the release of a text or
//    buffer (isRelease), which answers 0 unless said otherwise.
// 4. Text and buffer replies go through replyText / replyBytes: the value is
//    copied into the connection's reply buffer, so it stays unchanged until
//    it has been sent; a client buffer too small answers -2347 with the
//    length needed.
// 5. Received texts and buffers go through the connection's intermediate
//    buffer (receiveStep / receiveBegin / receivedText): the first call grows
//    it to the announced length and hands it out, the commit acts on the
//    bytes received (a text is terminated at its last received byte), and a
//    failed reception ends with a release (RX_ABORT) on which nothing is
//    acted.
// 6. Module results (0 or the module's negative code) are answered unchanged.
//
// The intermediate buffer belongs to the connection, not to the server: the
// server serves the slices of one client's sliced write between the
// requests of the others, so two writes may be in progress at once.

#ifndef DEZUREVA_HANDLERS_H
#define DEZUREVA_HANDLERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dcpport.h"
#include "dcptypes.h"
#include "fileaccess.h"
#include "propengine.h"

class SimpleWatchdog;

namespace dezureva {

// ---- locking ----

// Holds threadMutex for one module call (nested ones on the same thread only
// count, so an engine call under it does not wait for itself). While it is held the protocol log
// hook must not be used; the hook notices this thread holding it, writes the
// line and counts the breach. The hook itself never takes threadMutex.
class ModuleLock {
public:
    ModuleLock();
    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};
// The same lock without a scope (the engine's variable lock).
void lockModules();
void unlockModules();
// lockModules when threadMutex is free (or held by this thread already):
// whether it was taken.
bool tryLockModules();
// True while this thread holds threadMutex through a ModuleLock.
bool holdsModuleLock();
// Log lines that came through the hook while threadMutex was held.
long lockRuleBreaches();

// ---- buffers of a connection ----

// A growable byte buffer. adjust(n): a buffer of at least n bytes stays;
// otherwise the old one goes and 2 n bytes are taken when n is 1024 or more,
// else 1024. take(n), for a value being received: a buffer of at least n
// bytes stays, otherwise exactly n bytes are taken (1024 at the least), and
// its pages are touched only as the bytes come in. A failed allocation logs
// "%s failed to allocate memory for intermediate dcp data." with
// "adjustTempBuffer", leaves size 0 and answers -2398.
//
// A buffer charged to a host (chargeTo) counts against what all the
// buffers of that host's connections may hold at once
// (kMostHeldByHost): a take past it answers -2398 and takes nothing.
class TempBuffer {
public:
    TempBuffer() = default;
    ~TempBuffer();
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;
    int adjust(size_t n);
    int take(size_t n);
    char* data() { return bytes.get(); }
    size_t size() const { return count; }
    void release();
    void chargeTo(uint32_t address);

private:
    int allocate(size_t n);
    std::unique_ptr<char[]> bytes;
    size_t count = 0;
    bool charged = false;
    uint32_t owner = 0;
};

// What the receive buffers of one host's connections may hold at once: two
// file blocks of the largest size and the texts beside them.
constexpr size_t kMostHeldByHost = 40u << 20;
// Bytes the receive buffers of a host (network order) hold now.
size_t heldByHost(uint32_t address);

// The intermediate buffer of a connection (received texts and buffers) and
// its reply buffer (texts handed out by getters). Without a connection
// (handlers called directly) one shared pair is used.
TempBuffer& tempBuffer(RemoteDevice* dev);
TempBuffer& replyBuffer(RemoteDevice* dev);

// ---- getters ----

// The release call after a text or buffer was sent.
inline bool isRelease(const DCValue* v)
{
    return v->type == DC_COMMAND;
}
// Text reply (n bytes without the zero byte, which is added): copied into
// the connection's reply buffer. -2347 with len = n + 1 when the client's
// room is smaller; -2398 when the copy cannot be made.
int replyText(RemoteDevice* dev, DCValue* v, const char* text, size_t n);
int replyText(RemoteDevice* dev, DCValue* v, const char* text);
// Buffer reply of n bytes, likewise.
int replyBytes(RemoteDevice* dev, DCValue* v, const void* bytes, size_t n);
// A text GET whose text is read under threadMutex: the release call answers
// 0, another type than DC_STRING -2348. read fills the text and answers 0,
// or answers its code, which is then answered without a value.
int replyTextRead(RemoteDevice* dev, DCValue* v, const std::function<int(std::string&)>& read);

// ---- setters ----

enum ReceiveStep {
    RX_NUMBER, // a number (or a command's value): act on v->value
    RX_BEGIN,  // first call of a text or buffer: hand out a receive buffer
    RX_COMMIT, // all bytes are in: act on them
    RX_ABORT,  // the reception failed: release, act on nothing
};
ReceiveStep receiveStep(const DCValue* v);
// RX_BEGIN: grows the connection's intermediate buffer to v->len (and one
// byte for a terminating zero) and points v->value.p at it; 0 or -2398
// (also when the buffers of the connection's host would hold more than
// kMostHeldByHost, logged). A length past kMostReceived answers -2347.
int receiveBegin(RemoteDevice* dev, DCValue* v);
// The most bytes any one value may announce (a file block).
constexpr uint32_t kMostReceived = 16u << 20;
// A value announced longer than its property takes: logged as a refusal
// (property, host, both lengths), -2347; nothing is allocated.
int refuseLongValue(RemoteDevice* dev, const char* property, const DCValue* v, uint32_t most);
// RX_COMMIT: the received bytes as a terminated text (the zero byte written
// at the last received position, as the length less one) or, with
// keepAll, behind the last received byte; length in *n when asked.
char* receivedText(RemoteDevice* dev, const DCValue* v, size_t* n = nullptr, bool keepAll = false);
// RX_ABORT: drops what the intermediate buffer holds.
void receiveAbort(RemoteDevice* dev);
// True when a DC_COMMAND call is the commit of a reception whose buffer
// receiveBegin handed out on this connection. A client's command value sent
// to a text or buffer property comes with the same type; it must not commit
// what the intermediate buffer still holds from an earlier write.
bool isReceivedCommit(RemoteDevice* dev, const DCValue* v);

// True for a connection of the device's own touch panel: from 127.0.0.1
// (the server takes IPv4 connections only; the rest of 127.0.0.0/8 counts
// as the network).
bool isPanelConnection(RemoteDevice* dev);
// The connection's address as dotted text in address (empty without one).
const char* peerAddressText(RemoteDevice* dev, char (&address)[16]);

// Who may change the scanner's files, settings, hardware or session: while
// a client is connected, only connections from its address (gRemoteHost);
// while nobody is connected, only the panel's connections. 0, or -2349.
// Calls without a connection (the handlers called directly) pass.
int changeAllowedFrom(RemoteDevice* dev);

// Asked by the engine before every SET from a connection: the properties
// whose state each connection keeps for itself (the transfer file's name
// and the file, the module and image selections), Connect and the scan-job
// list pass (their handlers check what they do); every other property
// follows changeAllowedFrom. A refusal is logged.
int writeGuard(RemoteDevice* dev, const PropertyDesc* e);

// Without the modules' lock (the stream reads are served while the main
// loop holds it): whether a client is connected, and the address of the
// last Connect (network order).
uint32_t connectedAddressNow(bool* isConnected);

// Who may read patient and operator values (the session's texts and
// metadata, the stored images' metadata, the scan jobs, files of the image
// storage and the logs): the panel's connections, and while a client is
// connected the connections from its address. 0, or -2349.
int personalReadAllowedFrom(RemoteDevice* dev);

// Asked by the engine before every GET from a connection: the reads that
// take from the session or act (the image and preview streams, FuInfo)
// follow changeAllowedFrom, those of patient and operator values
// personalReadAllowedFrom; every other read passes. Neither waits for the
// modules' lock. A refusal is logged.
int readGuard(RemoteDevice* dev, const PropertyDesc* e);

// A refusal of access, logged at warning level in the device's own log file
// whatever the log destination (slogOnDevice), at most some ten lines a
// second after a burst.
void logRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- state each connection keeps for itself ----

// The transfer file of a connection (FileOpen, FileData, FileClose).
struct TransferFile {
    PlacedFile file;
    bool writing = false;
    // Writing: a block was refused or not written; FileClose drops the file.
    bool failed = false;
    uint64_t written = 0;
};

constexpr int kMaxSelectedProperties = 30;

struct ConnectionState {
    char fileName[256] = ""; // FileName
    TransferFile transfer;
    int objSelect = 0;     // objSelect
    int objPropSelect = 0; // objPropSelect
    // The selection by name (objPropSelectByName): module and property index.
    int selectedModules[kMaxSelectedProperties] = {};
    int selectedProperties[kMaxSelectedProperties] = {};
    int selectedCount = 0;
    long selectedImage = 0; // SaSelectImage (no check that it exists)
};

// The state of calls without a connection (handlers called directly). The
// variable entries FileName, objSelect and objPropSelect point into it; the
// engine gives each connection its own copy (connectionVariable).
extern ConnectionState g_noConnection;
ConnectionState& connectionState(RemoteDevice* dev);
// A variable of g_noConnection as the connection's own copy (var itself for
// any other variable and without a connection).
void* connectionVariable(RemoteDevice* dev, void* var);
// Ends a transfer file; a file being written is dropped (its target stays
// as it was). Run when a connection goes.
void endTransfer(TransferFile& t);

// ---- connection state shared with the server loop ----

// The server's connection watchdog (6000 ticks, disabled at start) and the
// client's switch for it.
SimpleWatchdog& connectWatchdog();
extern int isConnectionWatchdogEnabled;
// True when the server's watchdog is enabled and has expired.
bool hasWatchdogTriggered();
// True when the server loop must drop the connected client: the server's
// watchdog or the system module's connection watchdog has expired. The
// watchdog that fired is disabled and restarted here, so that a client that
// connects after the drop is not dropped as well.
bool connectionWatchdogsExpired();
// Called by the server loop when it starts: no connected client, the
// server's watchdog disabled with a timeout of watchdogTicks (10 ms ticks).
void resetConnectionState(unsigned long watchdogTicks);

// ---- variables bound to table entries ----

extern int gImmediateTimeUpdate; // ImmediateSystemDate

// Every write a client completes is counted, so that an answer built once
// for several clients (the report) is built again after a change.
void noteClientWrite();

// ---- handlers, by group ----

// Connection, scan control and watchdog (handlers_connection.cpp).
int set_connect(RemoteDevice* dev, DCValue* v);
int set_disconnect(RemoteDevice* dev, DCValue* v);
int set_start(RemoteDevice* dev, DCValue* v);
int set_stop(RemoteDevice* dev, DCValue* v);
int set_stopRequest(RemoteDevice* dev, DCValue* v);
int get_mode(RemoteDevice* dev, DCValue* v);
int set_mode(RemoteDevice* dev, DCValue* v);
int get_systemState(RemoteDevice* dev, DCValue* v);
int get_PollMode(RemoteDevice* dev, DCValue* v);
int set_PollMode(RemoteDevice* dev, DCValue* v);
int get_WatchdogEnable(RemoteDevice* dev, DCValue* v);
int set_WatchdogEnable(RemoteDevice* dev, DCValue* v);
int get_WatchdogTimeout(RemoteDevice* dev, DCValue* v);

// Configuration, diagnostics and status (handlers_config.cpp).
int get_deviceConfig(RemoteDevice* dev, DCValue* v);
int set_deviceConfig(RemoteDevice* dev, DCValue* v);
int get_modeList(RemoteDevice* dev, DCValue* v);
int set_modeList(RemoteDevice* dev, DCValue* v);
int set_modeRemove(RemoteDevice* dev, DCValue* v);
int get_modeDescription(RemoteDevice* dev, DCValue* v);
int get_DiagnosticGroups(RemoteDevice* dev, DCValue* v);
int get_actionList(RemoteDevice* dev, DCValue* v);
int get_ActionQualifier(RemoteDevice* dev, DCValue* v);
int set_ActionQualifier(RemoteDevice* dev, DCValue* v);
int set_diagAction(RemoteDevice* dev, DCValue* v);
int get_DemoMode(RemoteDevice* dev, DCValue* v);
int set_DemoMode(RemoteDevice* dev, DCValue* v);
int get_MaintenanceInterval(RemoteDevice* dev, DCValue* v);
int set_MaintenanceInterval(RemoteDevice* dev, DCValue* v);
int get_MaintenanceEnabled(RemoteDevice* dev, DCValue* v);
int set_MaintenanceEnabled(RemoteDevice* dev, DCValue* v);
int get_BeamDeflectorTimeout(RemoteDevice* dev, DCValue* v);
int set_BeamDeflectorTimeout(RemoteDevice* dev, DCValue* v);
int get_erasor(RemoteDevice* dev, DCValue* v);
int set_erasor(RemoteDevice* dev, DCValue* v);
int get_pmtVoltage(RemoteDevice* dev, DCValue* v);
int set_pmtVoltage(RemoteDevice* dev, DCValue* v);
int get_pmtVoltageInt(RemoteDevice* dev, DCValue* v);
int set_pmtVoltageInt(RemoteDevice* dev, DCValue* v);
int get_StatCnt(RemoteDevice* dev, DCValue* v);
int set_StatCnt(RemoteDevice* dev, DCValue* v);
int get_SlotFoilIn(RemoteDevice* dev, DCValue* v);
int get_SlotLeds(RemoteDevice* dev, DCValue* v);
int set_DisplayText(RemoteDevice* dev, DCValue* v);
int set_systemdate(RemoteDevice* dev, DCValue* v);
int get_verbosity(RemoteDevice* dev, DCValue* v);
int set_verbosity(RemoteDevice* dev, DCValue* v);
int get_report(RemoteDevice* dev, DCValue* v);
int get_systemCondition(RemoteDevice* dev, DCValue* v);
int get_ActiveAlarms(RemoteDevice* dev, DCValue* v);
int get_rfidData(RemoteDevice* dev, DCValue* v);
int set_rfidData(RemoteDevice* dev, DCValue* v);

// Images, previews and the image pool (handlers_image.cpp).
int get_AppId(RemoteDevice* dev, DCValue* v);
int set_AppId(RemoteDevice* dev, DCValue* v);
int get_UserId(RemoteDevice* dev, DCValue* v);
int set_UserId(RemoteDevice* dev, DCValue* v);
int get_ImageId(RemoteDevice* dev, DCValue* v);
int set_ImageId(RemoteDevice* dev, DCValue* v);
int get_ExtHeader(RemoteDevice* dev, DCValue* v);
int set_ExtHeader(RemoteDevice* dev, DCValue* v);
int get_ImageMetaData(RemoteDevice* dev, DCValue* v);
int set_ImageMetaData(RemoteDevice* dev, DCValue* v);
int get_ImageList(RemoteDevice* dev, DCValue* v);
int get_SaImageList(RemoteDevice* dev, DCValue* v);
int set_SaSelectImage(RemoteDevice* dev, DCValue* v);
int get_SaImageMetaData(RemoteDevice* dev, DCValue* v);
int set_SaImageMetaData(RemoteDevice* dev, DCValue* v);
int set_SaImageRemove(RemoteDevice* dev, DCValue* v);
int get_ImageData(RemoteDevice* dev, DCValue* v);
int get_PreviewData(RemoteDevice* dev, DCValue* v);
int set_PreviewLength(RemoteDevice* dev, DCValue* v);
int set_PreviewHeight(RemoteDevice* dev, DCValue* v);
int set_PreviewScale(RemoteDevice* dev, DCValue* v);
int set_PreviewMirrored(RemoteDevice* dev, DCValue* v);
// Before a scan starts: the panel's view of the preview is made, at the size
// the panel sent last, when a host from elsewhere starts the scan.
void preparePanelView(RemoteDevice* starter);

// File transfer and firmware update (handlers_file.cpp).
int set_file_open(RemoteDevice* dev, DCValue* v);
int set_file_close(RemoteDevice* dev, DCValue* v);
int get_filedata(RemoteDevice* dev, DCValue* v);
int set_filedata(RemoteDevice* dev, DCValue* v);
int get_filesize(RemoteDevice* dev, DCValue* v);
int get_filen(RemoteDevice* dev, DCValue* v);
int set_updateFilename(RemoteDevice* dev, DCValue* v);
int get_updateInfo(RemoteDevice* dev, DCValue* v);
int set_performUpdate(RemoteDevice* dev, DCValue* v);
// A file error as the file handlers answer it: -2195 no such file, -2192 no
// access, -2191 any other (the reason is printed on standard output).
int handle_ferror(int e);
// Versions read as up to four numbers separated by "."; -1, 0 or 1.
int compareVersions(const char* a, const char* b);

// Scan jobs (handlers_jobs.cpp).
int get_SmEnabled(RemoteDevice* dev, DCValue* v);
int set_SmEnabled(RemoteDevice* dev, DCValue* v);
int get_SmActiveJob(RemoteDevice* dev, DCValue* v);
int set_SmActiveJob(RemoteDevice* dev, DCValue* v);
int set_SmJobAdd(RemoteDevice* dev, DCValue* v);
int set_SmJobRemove(RemoteDevice* dev, DCValue* v);
int set_SmJobState(RemoteDevice* dev, DCValue* v);
int get_SmJobCount(RemoteDevice* dev, DCValue* v);
int get_SmJobList(RemoteDevice* dev, DCValue* v);

// Module objects (handlers_objects.cpp).
int get_objCnt(RemoteDevice* dev, DCValue* v);
int get_objPropCnt(RemoteDevice* dev, DCValue* v);
int get_objRev(RemoteDevice* dev, DCValue* v);
int get_objType(RemoteDevice* dev, DCValue* v);
int get_objPropType(RemoteDevice* dev, DCValue* v);
int get_objProperty(RemoteDevice* dev, DCValue* v);
int set_objProperty(RemoteDevice* dev, DCValue* v);
int get_objPropSelectByName(RemoteDevice* dev, DCValue* v);
int set_objPropSelectByName(RemoteDevice* dev, DCValue* v);
int get_objPropInfo(RemoteDevice* dev, DCValue* v);

} // namespace dezureva

#endif
