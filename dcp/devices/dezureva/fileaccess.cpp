// The places of the file-transfer properties.
#include "fileaccess.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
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

constexpr int kNoAccess = -2192;
constexpr int kNoFile = -2195;
constexpr int kCannotOpen = -2194;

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
    uint64_t maxBytes; // most bytes of a file written here
    const char* reason;
    // Its files hold patient values (images, their metadata, logs and
    // reports): read only by the panel and the connected client.
    bool personal = false;
    // Most bytes of all files directly in the folder while one is written
    // (0: no bound beyond maxBytes).
    uint64_t maxFolderBytes = 0;
    // It holds the service console's password hash: only the panel reads
    // it whole, every other host without the hash.
    bool secrets = false;
};

constexpr uint64_t kMiB = 1024 * 1024;

// Every place a client may reach, with the reason it needs it. Nothing else
// can be read or written through the file-transfer properties.
const Place kPlaces[] = {
    {"/mnt/card", kTree, true, false, 0, "image storage on the SD card: images, thumbnails and side files are fetched",
     true},
    {"/mnt/SD1", kTree, true, false, 0, "internal image storage: the same files when no card is used", true},
    {"/opt/log", kTree, true, false, 0, "the controller's log files and the reports, fetched for service", true},
    {"/opt/device.ini", kFile, true, false, 0, "device settings, fetched whole (changed only through DeviceConfig)",
     false, 0, true},
    {"/opt/modes.ini", kFile, true, false, 0, "scan modes, fetched whole (changed only through ModeList)"},
    {"/opt/diagnostic.json", kFile, true, false, 0, "diagnostic groups of the service screens"},
    {"/opt/ONetMode.xml", kFile, true, false, 0, "descriptions of the scan-mode parameters"},
    {"/opt/message", kFile, true, true, kMiB, "message the user interface shows once at start-up and then clears"},
    {"/etc/network.conf", kFile, true, true, kMiB,
     "network settings the user interface writes and /bin/netsetup applies"},
    // The update folder is in memory on the device: a package, its
    // signature or a service script larger than this is no update.
    // Three such files would fill it: all of its files together are bounded
    // too (one full package, its signature and some scripts).
    {"/tmp", kFolderFiles, false, true, 64 * kMiB,
     "update folder: update packages, their signatures and signed service scripts are uploaded here", false, 96 * kMiB},
    {"/opt/log/vro.report.", kNumbered, false, true, 4 * kMiB, "report exports that the user interface writes"},
};

// The configured storage folders count as image storage too when they lie
// where the system mounts its storage.
const char* const kStorageMounts = "/mnt";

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

// A client path at a place: the place's folder (fixed path) and the path
// below it.
struct Match {
    std::string folder;
    std::string below;
    uint64_t limit = 0;
    bool personal = false;
    uint64_t folderLimit = 0;
    bool secrets = false;
};

bool matchPlaceAt(const Place& place, const std::string& fixed, Match* m);

bool matchPlace(const Place& place, const std::string& fixed, Match* m)
{
    if (!matchPlaceAt(place, fixed, m))
        return false;
    m->personal = place.personal;
    m->folderLimit = place.maxFolderBytes;
    m->secrets = place.secrets;
    return true;
}

bool matchPlaceAt(const Place& place, const std::string& fixed, Match* m)
{
    const std::string p = place.path;
    switch (place.kind) {
    case kFile:
        if (fixed != p)
            return false;
        *m = {parentOf(p), baseOf(p), place.maxBytes};
        return true;
    case kTree:
        if (!isPathBelow(fixed, p))
            return false;
        *m = {p, fixed.substr(p.size() + 1), place.maxBytes};
        return true;
    case kFolderFiles: {
        const std::string name = baseOf(fixed);
        if (parentOf(fixed) != p || name.empty() || name[0] == '.')
            return false;
        *m = {p, name, place.maxBytes};
        return true;
    }
    case kNumbered: {
        if (fixed.size() <= p.size() || fixed.compare(0, p.size(), p) != 0)
            return false;
        for (size_t i = p.size(); i < fixed.size(); ++i)
            if (fixed[i] < '0' || fixed[i] > '9')
                return false;
        *m = {parentOf(p), baseOf(fixed), place.maxBytes};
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

// The place of a client's fixed path for the use, or false.
bool findPlace(const char* fixedPath, FileUse use, Match* m)
{
    if (!fixedPath)
        return false;
    const std::string fixed = fixedPath;
    if (!isNormalisedAbsolutePath(fixed) || fixed == "/")
        return false;
    for (const Place& place : kPlaces) {
        if ((use == FileUse::Read ? place.read : place.write) && matchPlace(place, fixed, m))
            return true;
    }
    if (use == FileUse::Read) {
        for (const std::string& folder : configuredStorage()) {
            const Place storage = {folder.c_str(), kTree, true, false, 0, "configured image storage", true};
            if (matchPlace(storage, fixed, m))
                return true;
        }
    }
    return false;
}

// The code of a failed open below a place's folder.
int openError(int e)
{
    switch (e) {
    case ENOENT:
        return kNoFile;
    case ELOOP:   // a link on the way or at the file
    case EXDEV:   // the way leads out of the folder
    case ENOTDIR: // a link where a folder should be (the walk)
    case EACCES:
    case EPERM:
        return kNoAccess;
    default:
        return kCannotOpen;
    }
}

// The folder of a place, opened from the root (SCANNER_ROOT, or "/") with
// no link followed at any step: a place folder that is a link, or lies
// behind one, is refused as the paths below it are.
int openPlaceFolder(const std::string& folder, int flags)
{
    if (folder.empty() || folder[0] != '/' || hasParentPart(folder)) {
        errno = EACCES;
        return -1;
    }
    const std::string rootPath = scannerRoot().empty() ? std::string("/") : scannerRoot();
    const int root = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return -1;
    std::string below = folder.substr(1);
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    if (below.empty()) {
        const int fd = ::openat(root, ".", flags | O_DIRECTORY | O_CLOEXEC);
        const int e = errno;
        ::close(root);
        errno = e;
        return fd;
    }
    const int fd = openBeneathFolder(root, below, flags | O_DIRECTORY, 0, false);
    const int e = errno;
    ::close(root);
    errno = e;
    return fd;
}

// Bytes of the regular files directly in an opened folder, but for the one
// named skip (the file a new one replaces).
uint64_t folderBytes(int folder, const std::string& skip)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* d = fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    uint64_t total = 0;
    while (dirent* e = readdir(d)) {
        if (skip == e->d_name)
            continue;
        struct stat st;
        if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            total += static_cast<uint64_t>(st.st_size);
    }
    closedir(d);
    return total;
}

// A temporary name beside name, as createFileBeside makes them.
std::string tempNameFor(const std::string& name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[6] = {0, 0, 0, 0, 0, 0};
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof r; ++i)
            r[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string out = "." + name + ".tmp";
    for (unsigned char c : r)
        out += kChars[c % (sizeof kChars - 1)];
    return out;
}

} // namespace

int openBeneathFolder(int folder, const std::string& relative, int flags, mode_t mode, bool walkOnly)
{
    if (relative.empty() || relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    flags |= O_NOFOLLOW | O_CLOEXEC;
#ifdef SYS_openat2
    if (!walkOnly) {
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS)
            return static_cast<int>(fd);
    }
#endif
    // A walk from the folder: each part opened below the one before, none
    // through a link. Each part is a plain name (the places take normalised
    // paths only); "." and ".." are refused here as well.
    int current = folder;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type slash = relative.find('/', begin);
        const std::string part = relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (part.empty() || part == "." || part == "..") {
            if (current != folder)
                ::close(current);
            errno = EXDEV;
            return -1;
        }
        const bool last = slash == std::string::npos;
        const int next = last ? ::openat(current, part.c_str(), flags, mode)
                              : ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        if (current != folder)
            ::close(current);
        if (next < 0 || last) {
            errno = e;
            return next;
        }
        current = next;
        begin = slash + 1;
    }
}

int openPlacedFile(const char* fixedPath, FileUse use, PlacedFile* out)
{
    Match m;
    if (!out || !findPlace(fixedPath, use, &m))
        return kNoAccess;
    closePlacedFile(*out);
    if (use == FileUse::Read) {
        const int folder = openPlaceFolder(m.folder, O_PATH);
        if (folder < 0)
            return openError(errno);
        const int fd = openBeneathFolder(folder, m.below, O_RDONLY | O_NONBLOCK, 0, false);
        const int e = errno;
        ::close(folder);
        if (fd < 0)
            return openError(e);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return kCannotOpen;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        out->fd = fd;
        out->personal = m.personal;
        out->secrets = m.secrets;
        return 0;
    }

    // Writing: the folder that holds the file, opened below the place's.
    int folder = openPlaceFolder(m.folder, O_RDONLY);
    if (folder < 0)
        return errno == ENOENT ? kCannotOpen : openError(errno);
    const std::string::size_type slash = m.below.rfind('/');
    if (slash != std::string::npos) {
        const int inner = openBeneathFolder(folder, m.below.substr(0, slash), O_RDONLY | O_DIRECTORY, 0, false);
        const int e = errno;
        ::close(folder);
        if (inner < 0)
            return openError(e);
        folder = inner;
    }
    const std::string name = slash == std::string::npos ? m.below : m.below.substr(slash + 1);
    struct stat st;
    const bool exists = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        ::close(folder);
        return kNoAccess;
    }
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = tempNameFor(name);
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int e = errno;
        ::close(folder);
        return openError(e);
    }
    if (exists)
        fchmod(fd, st.st_mode & 07777);
    out->fd = fd;
    out->folder = folder;
    out->name = name;
    out->temp = temp;
    out->limit = m.limit;
    out->folderLimit = m.folderLimit;
    return 0;
}

bool placedFolderTakes(const PlacedFile& file, uint64_t more)
{
    if (file.folderLimit == 0 || file.folder < 0)
        return true;
    const uint64_t total = folderBytes(file.folder, file.name);
    return total <= file.folderLimit && more <= file.folderLimit - total;
}

int commitPlacedFile(PlacedFile& file)
{
    if (file.fd < 0 || file.folder < 0 || file.temp.empty())
        return -EBADF;
    if (fsync(file.fd) != 0)
        return -errno;
    if (renameat(file.folder, file.temp.c_str(), file.folder, file.name.c_str()) != 0)
        return -errno;
    file.temp.clear();
    fsync(file.folder);
    return 0;
}

void closePlacedFile(PlacedFile& file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    if (file.folder >= 0) {
        if (!file.temp.empty())
            unlinkat(file.folder, file.temp.c_str(), 0);
        ::close(file.folder);
    }
    file = PlacedFile();
}

int placedFileSize(const char* fixedPath, int64_t* size)
{
    Match m;
    if (!findPlace(fixedPath, FileUse::Read, &m) && !findPlace(fixedPath, FileUse::Write, &m))
        return kNoAccess;
    const int folder = openPlaceFolder(m.folder, O_PATH);
    if (folder < 0)
        return openError(errno);
    const int fd = openBeneathFolder(folder, m.below, O_PATH, 0, false);
    const int e = errno;
    ::close(folder);
    if (fd < 0)
        return openError(e);
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!ok)
        return kCannotOpen;
    *size = st.st_size;
    return 0;
}

bool isPersonalPlace(const char* fixedPath)
{
    Match m;
    return findPlace(fixedPath, FileUse::Read, &m) && m.personal;
}

bool placeHoldsSecrets(const char* fixedPath)
{
    Match m;
    return findPlace(fixedPath, FileUse::Read, &m) && m.secrets;
}

bool isClientWritable(const char* fixedPath)
{
    Match m;
    return findPlace(fixedPath, FileUse::Write, &m);
}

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

} // namespace dezureva
