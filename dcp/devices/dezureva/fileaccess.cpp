// The places of the file-transfer properties.
#include "fileaccess.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "handlers.h"
#include "ini2.h"
#include "scannerpath.h"
#include "vroctrl.h"
#include "vrosystem.h"

namespace dezureva {

namespace {

enum PlaceKind {
    kFile,        // this file
    kTree,        // any file below this folder
    kFolderFiles, // files directly in this folder, names not beginning with "."
    kNumbered,    // the path followed by one or more decimal digits
};

struct Place {
    const char* path; // fixed path
    PlaceKind kind;
    bool read;
    bool write;
    const char* reason;
};

// Every place a client may reach, with the reason it needs it. Nothing else
// can be read or written through the file-transfer properties.
const Place kPlaces[] = {
    {"/mnt/card", kTree, true, false, "image storage on the SD card: images, thumbnails and side files are fetched"},
    {"/mnt/SD1", kTree, true, false, "internal image storage: the same files when no card is used"},
    {"/opt/log", kTree, true, false, "the controller's log files and the reports, fetched for service"},
    {"/opt/device.ini", kFile, true, false, "device settings, fetched whole (changed only through DeviceConfig)"},
    {"/opt/modes.ini", kFile, true, false, "scan modes, fetched whole (changed only through ModeList)"},
    {"/opt/diagnostic.json", kFile, true, false, "diagnostic groups of the service screens"},
    {"/opt/ONetMode.xml", kFile, true, false, "descriptions of the scan-mode parameters"},
    {"/opt/message", kFile, true, true, "message the user interface shows once at start-up and then clears"},
    {"/etc/network.conf", kFile, true, true, "network settings the user interface writes and /bin/netsetup applies"},
    {"/tmp", kFolderFiles, false, true,
     "update folder: update packages, their signatures and signed service scripts are uploaded here"},
    {"/opt/log/vro.report.", kNumbered, false, true, "report exports that the user interface writes"},
};

// The configured storage folders count as image storage too when they lie
// where the system mounts its storage.
const char* const kStorageMounts = "/mnt";
const char* const kStorageReason = "configured image storage";

std::string parentOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool placeMatches(const Place& place, const std::string& placeReal, const std::string& real)
{
    switch (place.kind) {
    case kFile:
        return real == placeReal;
    case kTree:
        return isPathBelow(real, placeReal);
    case kFolderFiles: {
        const std::string name = baseOf(real);
        return parentOf(real) == placeReal && !name.empty() && name[0] != '.';
    }
    case kNumbered: {
        // The prefix's folder resolved, the name's prefix as written.
        const std::string prefix = joined(resolveExistingPart(parentOf(scannerPath(place.path))), baseOf(place.path));
        if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0)
            return false;
        for (size_t i = prefix.size(); i < real.size(); ++i)
            if (real[i] < '0' || real[i] > '9')
                return false;
        return true;
    }
    }
    return false;
}

std::vector<std::string> configuredStorage()
{
    std::vector<std::string> out;
    char path[1024] = "";
    char temp[1024] = "";
    {
        ModuleLock lock;
        if (!sysctrl)
            return out;
        sysctrl->getDeviceIni().get("Storage", "Path", path, "/mnt/card");
        sysctrl->getDeviceIni().get("Storage", "TempPath", temp, "/mnt/SD1");
    }
    for (const char* p : {path, temp})
        if (isNormalisedAbsolutePath(p) && isPathBelow(p, kStorageMounts))
            out.push_back(p);
    return out;
}

// The real path of a client's fixed path, or empty when it is not taken.
std::string realPathOf(const char* fixedPath)
{
    if (!fixedPath || fixedPath[0] != '/' || hasParentPart(fixedPath))
        return std::string();
    const std::string mapped = scannerPath(fixedPath);
    if (mapped.empty() || mapped.back() == '/')
        return std::string();
    return resolveExistingPart(mapped);
}

bool allowed(const std::string& real, FileUse use)
{
    if (real.empty() || !isNormalisedAbsolutePath(real))
        return false;
    for (const Place& place : kPlaces) {
        if (use == FileUse::Read ? !place.read : !place.write)
            continue;
        const std::string placeReal =
            place.kind == kNumbered ? std::string() : resolveExistingPart(scannerPath(place.path));
        if (placeMatches(place, placeReal, real))
            return true;
    }
    if (use == FileUse::Read) {
        const Place storage = {nullptr, kTree, true, false, kStorageReason};
        for (const std::string& folder : configuredStorage())
            if (placeMatches(storage, resolveExistingPart(scannerPath(folder)), real))
                return true;
    }
    return false;
}

} // namespace

std::string resolveExistingPart(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return std::string();
    std::string head = path;
    std::string rest;
    for (;;) {
        char buf[PATH_MAX];
        if (realpath(head.c_str(), buf)) {
            std::string out = buf;
            if (!rest.empty())
                out = joined(out, rest);
            return out;
        }
        if (head == "/")
            return std::string();
        const std::string name = baseOf(head);
        rest = rest.empty() ? name : name + "/" + rest;
        head = parentOf(head);
        if (head.empty())
            return std::string();
    }
}

int confineFilePath(const char* fixedPath, FileUse use, std::string* realPath)
{
    const std::string real = realPathOf(fixedPath);
    if (!allowed(real, use))
        return -2192;
    if (realPath)
        *realPath = real;
    return 0;
}

bool isClientWritable(const char* fixedPath) { return allowed(realPathOf(fixedPath), FileUse::Write); }

} // namespace dezureva
