// File transfer and firmware-update handlers.
//
// A client copies a file to the controller with FileName, FileOpen 1, one
// FileData SET per block and FileClose, and from it with FileName, FileSize,
// FileOpen 0, FileData GETs until a block of length 0 and FileClose. Where a
// client may read and write is fileaccess.cpp's list. A file being written
// takes its place only at FileClose (it is written beside it, in the folder
// opened at FileOpen, and renamed over it), so a transfer that breaks off,
// or that grows past the bound of its place, leaves the old file whole.
// Each connection has its own FileName and transfer file: another client
// reads its own files and never touches the connected client's.
//
// The firmware update: FuSendFile clears the update folder, the client
// uploads the package and its signature there, FuInfo checks and unpacks it
// and describes it, FuPerform 1 installs it (0 aborts). Only a package whose
// signature is good is unpacked or installed (updatepackage.h), and only by
// the connection whose FuInfo found it.
//
// None of these handlers calls a module; they take threadMutex only to read
// settings and the connection state.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "atomicfile.h"
#include "commandrunner.h"
#include "devproto.h"
#include "dynamiccstring.h"
#include "fileaccess.h"
#include "handlers.h"
#include "jsonconv.h"
#include "networkconf.h"
#include "scannerpath.h"
#include "secretsettings.h"
#include "updatepackage.h"
#include "vroglobals.h"
#include "zqtools.h"

namespace dezureva {

namespace {

constexpr int kFileError = -2191;
constexpr int kNoAccess = -2192;
constexpr int kCannotOpen = -2194;

// Largest block one FileData GET reads; a client with more room gets
// blocks of this size.
constexpr size_t kMaxBlock = 1u << 20;
// Largest block a FileData SET takes, and the longest text FuSendFile takes
// (the name keeps 1023 characters): a longer announcement is refused before
// any memory is taken for it.
constexpr uint32_t kMaxReceivedBlock = 16u << 20;
constexpr uint32_t kMaxUpdateFileText = 65536;

const char* const kShell = "/bin/sh";
const char* const kUpdateInfoFolder = "/tmp/";
const char* const kUpdateInfoPattern = "*_app-update.info";
const char* const kVersionKey = "VROCTRL_SVN_VER_TEXT";

// Installed scripts that FileOpen 2 runs without a signature, each with the
// reason a client runs it. Only the name decides; no argument of the client
// reaches the script.
struct InstalledScript {
    const char* path;
    const char* reason;
};
const InstalledScript kInstalledScripts[] = {
    {kNetworkSetup, "applies /etc/network.conf; run by the user interface's network settings"},
};

// The most bytes of the network settings read for their check (the place
// takes no more).
constexpr size_t kNetworkConfMost = 1u << 20;
// The most bytes of the device settings read to hide the password hash
// (the settings reader takes half a megabyte).
constexpr size_t kMaxSecretsFile = 4u << 20;

char fwUpdateFileName[1024] = "";
// The last text FuInfo gave.
std::string g_updateInfo;
// The connection whose FuInfo found a checked package (0: none).
unsigned long long g_checkedFor = 0;

bool isOpen(const TransferFile& t)
{
    return t.file.fd >= 0;
}

// A block that would take a file, or the files of its folder, past the
// bound of its place: refused and logged on the device, whoever sent it.
void logBoundRefusal(const char* fn, const char* fileName, const PlacedFile& f, bool folder)
{
    if (folder)
        logRefusal("%s: %s refused: the files of its folder would pass %llu bytes", fn, fileName,
                   static_cast<unsigned long long>(f.folderLimit));
    else
        logRefusal("%s: %s refused: it would grow past %llu bytes, the most its place takes", fn, fileName,
                   static_cast<unsigned long long>(f.limit));
}

// While a client is connected, only connections from its address may write
// files, run programs or update the firmware (changeAllowedFrom).
int refuseOtherClient(const char* fn)
{
    logRefusal("%s: refused, another client is connected", fn);
    return DCERR_PROPERTY_ACCESS;
}

// The whole of an open descriptor's file from its start, at most `most`
// bytes and one more (so that a longer file shows): false when it cannot be
// read.
bool readFromStart(int fd, size_t most, std::string* out)
{
    out->clear();
    char buf[65536];
    for (off_t at = 0; out->size() <= most;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buf, static_cast<size_t>(n));
        at += n;
    }
    return true;
}

// The network settings as the shell of /bin/netsetup would read them: 0, or
// the code of a refusal (logged with what is wrong).
int checkNetworkText(const char* fn, const std::string& text)
{
    std::string why;
    if (text.size() > kNetworkConfMost)
        why = "longer than the place takes";
    else if (isSafeNetworkConf(text, &why))
        return 0;
    logRefusal("%s: %s refused: %s", fn, kNetworkConf, why.c_str());
    return DCERR_PROPERTY_RANGE;
}

// The device settings for a host other than the panel: the file is read
// whole and the host reads a copy without the password hash. 0, or the
// code of a failed read (the file is closed then).
int hideSecrets(const char* fn, const char* fileName, PlacedFile& f)
{
    std::string text;
    if (!readFromStart(f.fd, kMaxSecretsFile, &text) || text.size() > kMaxSecretsFile) {
        dcp_log(DCLOG_ERROR, "%s: %s cannot be read whole", fn, fileName);
        return kCannotOpen;
    }
    const std::string shown = secretsettings::withoutSecrets(text);
    const int copy = memfd_create("settings", MFD_CLOEXEC);
    if (copy < 0 || writeAllBytes(copy, shown.data(), shown.size()) != 0 || lseek(copy, 0, SEEK_SET) != 0) {
        dcp_log(DCLOG_ERROR, "%s: no copy of %s: %s", fn, fileName, std::strerror(errno));
        if (copy >= 0)
            close(copy);
        return kCannotOpen;
    }
    close(f.fd);
    f.fd = copy;
    return 0;
}

// Before /bin/netsetup runs: the settings it will source.
int checkNetworkConfFile(const char* fn)
{
    PlacedFile f;
    const int r = openPlacedFile(kNetworkConf, FileUse::Read, &f);
    if (r != 0) {
        logRefusal("%s: %s not run: %s cannot be read (%d)", fn, kNetworkSetup, kNetworkConf, r);
        return r;
    }
    std::string text;
    const bool ok = readFromStart(f.fd, kNetworkConfMost, &text);
    closePlacedFile(f);
    if (!ok) {
        logRefusal("%s: %s not run: %s cannot be read", fn, kNetworkSetup, kNetworkConf);
        return kFileError;
    }
    return checkNetworkText(fn, text);
}

// The update script started by FuPerform works on the stage folder until it
// ends: nothing may clear or replace it meanwhile.
bool refuseWhileInstalling(const char* fn)
{
    if (!startedCommandsRunning())
        return false;
    logRefusal("%s: refused, the firmware update is still being installed", fn);
    return true;
}

int refuseLongAnnouncement(const char* fn, DCValue* v, uint32_t most)
{
    dcp_log(DCLOG_ERROR, "%s: %u bytes announced, at most %u taken", fn, static_cast<unsigned>(v->len),
            static_cast<unsigned>(most));
    v->len = most;
    return DCERR_PROPERTY_SIZE_MATCH;
}

std::string updateScript()
{
    return scannerPath(kUpdateScript);
}

// FileOpen 2: a listed script, or a file that passes the signature check.
int runFile(const char* fn, const char* fileName)
{
    for (const InstalledScript& s : kInstalledScripts) {
        if (std::strcmp(fileName, s.path) != 0)
            continue;
        // The set-up program sources the settings: it runs only on a file
        // that holds nothing else.
        if (std::strcmp(s.path, kNetworkSetup) == 0) {
            if (const int refused = checkNetworkConfFile(fn))
                return refused;
        }
        const int rc = do_command(kShell, scannerPath(s.path).c_str(), 1);
        dcp_log(DCLOG_DEBUG, "%s %s nach EXEC err=%d", fn, fileName, rc);
        return 0;
    }
    if (fileName[0] != '/' || hasParentPart(fileName)) {
        dcp_log(DCLOG_ERROR, "%s: %s not run: not an absolute path", fn, fileName);
        return kNoAccess;
    }
    std::string run, reason;
    const int r = stageSignedFile(resolveExistingPart(scannerPath(fileName)), &run, &reason);
    if (r != 0) {
        dcp_log(DCLOG_ERROR, "%s: %s not run: %s", fn, fileName, reason.c_str());
        return r;
    }
    const int rc = do_command(kShell, run.c_str(), 1);
    unlink(run.c_str());
    dcp_log(DCLOG_DEBUG, "%s %s nach EXEC err=%d", fn, fileName, rc);
    return 0;
}

// The new version text of an information file: after the key and the blank
// behind it, blanks and double quotes skipped, to the end of its line
// (trailing blanks, carriage return and double quotes dropped). False when
// the text has no key or no blank after it.
bool versionAfterKey(const char* text, std::string* version)
{
    const char* key = std::strstr(text, kVersionKey);
    if (!key)
        return false;
    const char* p = std::strchr(key + std::strlen(kVersionKey), ' ');
    if (!p)
        return false;
    while (*p == ' ' || *p == '\t' || *p == '"')
        ++p;
    const char* end = p;
    while (*end && *end != '\n')
        ++end;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '"'))
        --end;
    version->assign(p, end);
    return true;
}

// The first information file in the update folder that names a version.
// 0, 1 when none does, -1 when the folder cannot be opened.
int findNewVersion(const char* fn, std::string* version)
{
    const std::string folder = scannerPath(kUpdateInfoFolder);
    DIR* d = opendir(folder.c_str());
    if (!d) {
        dcp_log(DCLOG_VERBOSE, "%s Could not open /tmp\n", fn);
        return -1;
    }
    int found = 1;
    while (dirent* e = readdir(d)) {
        if (!wildcard_match(kUpdateInfoPattern, e->d_name))
            continue;
        DynamicCString text((std::string(kUpdateInfoFolder) + e->d_name).c_str());
        if (text.size() > 0 && versionAfterKey(text.c_str(), version)) {
            found = 0;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

int handle_ferror(int e)
{
    if (e == ENOENT) {
        puts("File does not exist");
        fflush(stdout);
        return -2195;
    }
    if (e == EACCES || e == EPERM) {
        puts("Could not access file");
        fflush(stdout);
        return kNoAccess;
    }
    printf("Generic File error %d\n", e);
    fflush(stdout);
    return kFileError;
}

int compareVersions(const char* a, const char* b)
{
    dcp_log(DCLOG_VERBOSE, "compareVersions(): %s <-> %s\n", a ? a : "", b ? b : "");
    long long na[4] = {0, 0, 0, 0};
    long long nb[4] = {0, 0, 0, 0};
    const char* texts[2] = {a ? a : "", b ? b : ""};
    long long* numbers[2] = {na, nb};
    for (int t = 0; t < 2; ++t) {
        const char* p = texts[t];
        for (int i = 0; i < 4 && p; ++i) {
            if (i > 0) {
                p = std::strchr(p, '.');
                if (!p)
                    break;
                ++p;
            }
            long long n = 0;
            for (const char* q = p; *q >= '0' && *q <= '9'; ++q)
                n = n < LLONG_MAX / 10 - 9 ? n * 10 + (*q - '0') : n;
            numbers[t][i] = n;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (na[i] != nb[i])
            return na[i] < nb[i] ? -1 : 1;
    }
    return 0;
}

void endTransfer(TransferFile& t)
{
    closePlacedFile(t.file);
    t = TransferFile();
}

int set_file_open(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "set_file_open";
    const ReceiveStep step = receiveStep(v);
    // A command: its number selects the mode; a text or buffer gets no room.
    if (step == RX_BEGIN)
        return DCERR_PROPERTY_TYPE_MATCH;
    if (step == RX_ABORT)
        return 0;
    const int mode = v->value.i;
    if ((mode == 1 || mode == 2) && changeAllowedFrom(dev) != 0)
        return refuseOtherClient(fn);
    ConnectionState& c = connectionState(dev);

    if (mode == 2) {
        dcp_log(DCLOG_VERBOSE, "%s executing file %s", fn, c.fileName);
        return runFile(fn, c.fileName);
    }
    TransferFile& t = c.transfer;
    endTransfer(t);
    int r;
    if (mode == 1) {
        dcp_log(DCLOG_VERBOSE, "%s opening file %s for writing", fn, c.fileName);
        r = openPlacedFile(c.fileName, FileUse::Write, &t.file);
        if (r == kNoAccess)
            dcp_log(DCLOG_ERROR, "%s: %s is not a place clients may write", fn, c.fileName);
        t.writing = r == 0;
    } else {
        if (mode == 0)
            dcp_log(DCLOG_VERBOSE, "%s opening file %s for reading", fn, c.fileName);
        // A guarded place is refused before anything is looked up in it: a
        // stranger learns nothing of which files are there.
        if (isPersonalPlace(c.fileName) && (r = personalReadAllowedFrom(dev)) != 0) {
            char address[INET_ADDRSTRLEN] = "";
            logRefusal("%s: %s refused for %s: images and logs only for the panel and the connected client", fn,
                       c.fileName, peerAddressText(dev, address));
            return r;
        }
        r = openPlacedFile(c.fileName, FileUse::Read, &t.file);
        if (r == kNoAccess)
            dcp_log(DCLOG_ERROR, "%s: %s is not a place clients may read", fn, c.fileName);
        if (r == -2195)
            return mode == 0 ? handle_ferror(ENOENT) : kCannotOpen;
        if (r == 0 && t.file.secrets && dev && !isPanelConnection(dev))
            r = hideSecrets(fn, c.fileName, t.file);
    }
    if (r == kCannotOpen)
        dcp_log(DCLOG_DEBUG, "%s couldn't open file", fn);
    if (r != 0)
        endTransfer(t);
    return r;
}

int set_file_close(RemoteDevice* dev, DCValue*)
{
    const char* fn = "set_file_close";
    ConnectionState& c = connectionState(dev);
    TransferFile& t = c.transfer;
    dcp_log(DCLOG_VERBOSE, "%s closing file %s", fn, c.fileName);
    if (!isOpen(t))
        return kFileError;
    if (t.writing && changeAllowedFrom(dev) != 0)
        return refuseOtherClient(fn);
    int err = 0;
    if (t.writing && t.failed) {
        dcp_log(DCLOG_ERROR, "%s: %s not written: a block was refused or lost, the file stays as it was", fn,
                c.fileName);
        endTransfer(t);
        return kFileError;
    }
    if (t.writing && std::strcmp(c.fileName, kNetworkConf) == 0) {
        // The settings are checked before they take the place of the old
        // ones: a refused file leaves them as they were.
        std::string text;
        const int fd = openat(t.file.folder, t.file.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool ok = fd >= 0 && readFromStart(fd, kNetworkConfMost, &text);
        if (fd >= 0)
            close(fd);
        const int refused = ok ? checkNetworkText(fn, text) : kFileError;
        if (refused != 0) {
            endTransfer(t);
            return refused;
        }
    }
    if (t.writing)
        err = -commitPlacedFile(t.file);
    endTransfer(t);
    if (err != 0)
        dcp_log(DCLOG_ERROR, "%s: %s failed: %s", fn, c.fileName, std::strerror(err));
    return err == 0 ? 0 : kFileError;
}

int get_filedata(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "get_filedata";
    ConnectionState& c = connectionState(dev);
    TransferFile& t = c.transfer;
    int ret = 0;
    if (!isRelease(v)) {
        if (!isOpen(t) || t.writing) {
            ret = kFileError;
        } else if (t.file.personal && (ret = personalReadAllowedFrom(dev)) != 0) {
            // The connection that opened it is no longer one that may read
            // it (its client disconnected, or another connected).
            char address[INET_ADDRSTRLEN] = "";
            logRefusal("%s: %s refused for %s: images and logs only for the panel and the connected client", fn,
                       c.fileName, peerAddressText(dev, address));
        } else if (v->len == 0) {
            v->len = 1;
            ret = DCERR_PROPERTY_SIZE_MATCH;
        } else {
            const size_t room = v->len < kMaxBlock ? v->len : kMaxBlock;
            TempBuffer& b = replyBuffer(dev);
            ret = b.adjust(room);
            ssize_t n = -1;
            while (ret == 0 && (n = read(t.file.fd, b.data(), room)) < 0 && errno == EINTR) {
            }
            if (ret == 0 && n < 0) {
                dcp_log(DCLOG_ERROR, "%s: reading %s failed: %s", fn, c.fileName, std::strerror(errno));
                ret = kFileError;
            } else if (ret == 0) {
                v->value.p = b.data();
                v->len = static_cast<uint32_t>(n);
            }
        }
    }
    dcp_log(DCLOG_VERBOSE, "%s EXIT type=%d len=%d ret=%d", fn, static_cast<int>(v->type), static_cast<int>(v->len),
            ret);
    return ret;
}

int set_filedata(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "set_filedata";
    ConnectionState& c = connectionState(dev);
    TransferFile& t = c.transfer;
    int ret = 0;
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (changeAllowedFrom(dev) != 0) {
            ret = refuseOtherClient(fn);
        } else if (!isOpen(t) || !t.writing) {
            ret = kFileError;
        } else if (v->len > kMaxReceivedBlock) {
            ret = refuseLongAnnouncement(fn, v, kMaxReceivedBlock);
        } else if (t.written + v->len > t.file.limit) {
            // The file would grow past what its place takes: it is dropped
            // at FileClose.
            logBoundRefusal(fn, c.fileName, t.file, false);
            t.failed = true;
            ret = DCERR_PROPERTY_SIZE_MATCH;
        } else if (!placedFolderTakes(t.file, v->len)) {
            logBoundRefusal(fn, c.fileName, t.file, true);
            t.failed = true;
            ret = DCERR_PROPERTY_SIZE_MATCH;
        } else {
            ret = receiveBegin(dev, v);
        }
        dcp_log(DCLOG_DEBUG, "%s BUFFER type=%d len=%d ret=%d", fn, static_cast<int>(v->type), static_cast<int>(v->len),
                ret);
        return ret;
    case RX_COMMIT: {
        TempBuffer& b = tempBuffer(dev);
        if (!b.data())
            return 0;
        dcp_log(DCLOG_DEBUG, "%s COMMAND type=%d len=%d ret=%d", fn, static_cast<int>(v->type),
                static_cast<int>(v->len), ret);
        // A file closed or replaced while the block came in gets nothing.
        if (!isOpen(t) || !t.writing)
            return kFileError;
        const size_t n = v->len < b.size() ? v->len : b.size();
        const bool fileFull = t.written + n > t.file.limit;
        if (fileFull || !placedFolderTakes(t.file, n)) {
            logBoundRefusal(fn, c.fileName, t.file, !fileFull);
            t.failed = true;
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        const int w = writeAllBytes(t.file.fd, b.data(), n);
        if (w != 0) {
            dcp_log(DCLOG_ERROR, "%s: writing %s failed: %s", fn, c.fileName, std::strerror(-w));
            t.failed = true;
            return kFileError;
        }
        t.written += n;
        return 0;
    }
    case RX_ABORT:
        dcp_log(DCLOG_DEBUG, "%s: block broken off, nothing written", fn);
        return 0;
    case RX_NUMBER:
        break;
    }
    return 0;
}

int get_filesize(RemoteDevice* dev, DCValue* v)
{
    const char* name = connectionState(dev).fileName;
    int64_t size = 0;
    const int r = placedFileSize(name, &size);
    if (r == kNoAccess) {
        dcp_log(DCLOG_ERROR, "%s: %s is not a place clients may reach", "get_filesize", name);
        return kNoAccess;
    }
    if (r != 0)
        return r == -2195 ? handle_ferror(ENOENT) : kFileError;
    if (dev && !isPanelConnection(dev) && placeHoldsSecrets(name)) {
        // The size of what this host reads: the file without the hash.
        PlacedFile f;
        std::string text;
        const bool read = openPlacedFile(name, FileUse::Read, &f) == 0 && readFromStart(f.fd, kMaxSecretsFile, &text);
        closePlacedFile(f);
        if (!read || text.size() > kMaxSecretsFile)
            return kFileError;
        size = static_cast<int64_t>(secretsettings::withoutSecrets(text).size());
    }
    if (size > INT32_MAX)
        return kFileError;
    v->type = DC_INT;
    v->value.i = static_cast<int32_t>(size);
    dcp_log(DCLOG_DEBUG, "get_filesize(): %d\n", v->value.i);
    return 0;
}

int get_filen(RemoteDevice* dev, DCValue* v)
{
    const char* name = connectionState(dev).fileName;
    v->type = DC_INT;
    v->value.i = static_cast<int32_t>(strnlen(name, sizeof connectionState(dev).fileName));
    return 0;
}

int set_updateFilename(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "set_updateFilename";
    dcp_log(DCLOG_DEBUG, "%s", fn);
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (changeAllowedFrom(dev) != 0)
            return refuseOtherClient(fn);
        if (refuseWhileInstalling(fn))
            return DCERR_PROPERTY_ACCESS;
        if (v->len > kMaxUpdateFileText)
            return refuseLongAnnouncement(fn, v, kMaxUpdateFileText);
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (refuseWhileInstalling(fn))
            return DCERR_PROPERTY_ACCESS;
        size_t n = 0;
        const char* text = receivedText(dev, v, &n);
        if (n > sizeof fwUpdateFileName - 1)
            n = sizeof fwUpdateFileName - 1;
        if (text)
            std::memcpy(fwUpdateFileName, text, n);
        fwUpdateFileName[text ? n : 0] = 0;
        g_checkedFor = 0;
        dcp_log(DCLOG_VERBOSE, "%s: Update File: %s", fn, fwUpdateFileName);
        dcp_log(DCLOG_VERBOSE, "%s: clearing update directory", fn);
        const int rc = execute_command(kShell, updateScript().c_str(), "-r", 1);
        if (rc != 0)
            dcp_log(DCLOG_ERROR, "%s: clearing update directory failed with %d", fn, rc);
        else
            dcp_log(DCLOG_VERBOSE, "%s: clearing update directory done", fn);
        return 0;
    }
    case RX_ABORT:
        return 0;
    case RX_NUMBER:
        break;
    }
    return DCERR_PROPERTY_TYPE_MATCH;
}

int get_updateInfo(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "get_updateInfo";
    dcp_log(DCLOG_DEBUG, "%s", fn);
    if (v->type == DC_BUFFER)
        dcp_log(DCLOG_ERROR, "%s type: DC_BUFFER that is wrong!", fn);
    else if (v->type != DC_STRING)
        return 0;
    if (changeAllowedFrom(dev) != 0)
        return refuseOtherClient(fn);
    if (refuseWhileInstalling(fn))
        return -1;
    dcp_log(DCLOG_VERBOSE, "%s DC_STRING", fn);
    dcp_log(DCLOG_VERBOSE, "%s:  checking firmware update packet", fn);
    g_checkedFor = 0;

    std::string name, reason;
    if (stageUpdatePackage(&name, &reason) != 0) {
        dcp_log(DCLOG_ERROR, "%s: update package refused: %s", fn, reason.c_str());
        return -1;
    }
    const int rc = execute_command(kShell, updateScript().c_str(), "-u", 1);
    dcp_log(DCLOG_VERBOSE, "%s: execute update -u command done. rc=%d\n", fn, rc);
    if (rc != 0) {
        dcp_log(DCLOG_ERROR, "%s: the update package %s failed its check (%d)", fn, name.c_str(), rc);
        return -1;
    }
    std::string version;
    if (findNewVersion(fn, &version) != 0)
        return -1;

    char current[sizeof gFwVersion];
    {
        ModuleLock lock;
        std::memcpy(current, gFwVersion, sizeof current);
    }
    current[sizeof current - 1] = 0;
    const int cmp = compareVersions(version.c_str(), current);
    const bool downgrade = cmp < 1;
    dcp_log(DCLOG_VERBOSE, "%s: compareVersions returns %d downgrade=%d\n", fn, cmp, downgrade ? 1 : 0);
    try {
        Json::Value info(Json::objectValue);
        info["CurrentVersion"] = current;
        info["NewVersion"] = version;
        info["IsDowngrade"] = downgrade;
        info["EstimatedDuration"] = 60;
        g_updateInfo = Json::asString(info);
    } catch (...) {
        g_updateInfo.clear();
        return DCERR_MALLOC;
    }
    if (g_updateInfo.empty())
        return DCERR_MALLOC;
    dcp_log(DCLOG_VERBOSE, "%s DC_STRING: send %s", fn, g_updateInfo.c_str());
    g_checkedFor = sessionSerial(dev);
    return replyText(dev, v, g_updateInfo.c_str(), g_updateInfo.size());
}

int set_performUpdate(RemoteDevice* dev, DCValue* v)
{
    const char* fn = "set_performUpdate";
    const int param = v->type == DC_COMMAND || !dc_type_is_bytes(v->type) ? v->value.i : 0;
    dcp_log(DCLOG_DEBUG, "%s: param=%d", fn, param);
    if (v->type != DC_COMMAND || (v->flags & DCV_ABORTED))
        return 0;
    if (param < 1) {
        dcp_log(DCLOG_VERBOSE, "%s: aborting firmware update\n", fn);
        g_checkedFor = 0;
        return 0;
    }
    dcp_log(DCLOG_VERBOSE, "%s: performing firmware update", fn);
    if (changeAllowedFrom(dev) != 0)
        return refuseOtherClient(fn);
    if (refuseWhileInstalling(fn))
        return DCERR_PROPERTY_ACCESS;
    const unsigned long long serial = sessionSerial(dev);
    std::string reason;
    if (serial == 0 || g_checkedFor != serial) {
        dcp_log(DCLOG_ERROR, "%s: refused: no checked update package on this connection", fn);
        return DCERR_PROPERTY_ACCESS;
    }
    if (checkStagedPackage(&reason) != 0) {
        g_checkedFor = 0;
        dcp_log(DCLOG_ERROR, "%s: refused: %s", fn, reason.c_str());
        return DCERR_PROPERTY_ACCESS;
    }
    g_checkedFor = 0;
    const int rc = do_command(kShell, updateScript().c_str(), 0);
    dcp_log(DCLOG_VERBOSE, "%s: execute update command done. rc=%d", fn, rc);
    return 0;
}

} // namespace dezureva
