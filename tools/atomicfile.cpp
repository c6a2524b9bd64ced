/*
 * Replaces a file by filling a temporary sibling and renaming it over the target. The writers
 * check their arguments, follow a symbolic link where that is wanted, and hand over to
 * replaceWhole(), which creates, writes, syncs, closes and renames in that order. A step that
 * fails goes through fail(), which removes the temporary file and sets errno. The writers and
 * createFileBeside() turn a C++ exception into -ENOMEM.
 */
#include "atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link leads to, so the link itself survives.
std::string resolveLink(const std::string &path)
{
    struct stat st;
    // lstat() looks at the link itself; stat() would follow it and never report S_ISLNK. A missing
    // path or an ordinary file comes back as given.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real) {
        // A dangling link: write to the name it holds.
        std::vector<char> target(PATH_MAX + 1, '\0');
        // readlink() adds no terminator, so the string is built from the returned length.
        const ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
        if (n <= 0)
            return path;
        std::string t(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's folder, not from the working directory:
        // "/etc/a" holding "b/c" leads to "/etc/b/c".
        if (t[0] != '/')
            t = folderOf(path) + "/" + t;
        return t;
    }
    std::string result(real);
    free(real);
    return result;
}

// The process's umask, read without changing it (umask() itself would race
// with other threads creating files).
mode_t currentUmask()
{
    // Stays in force when the status file cannot be opened or has no Umask line.
    mode_t mask = 022;
    FILE *f = fopen("/proc/self/status", "re");
    if (!f)
        return mask;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        unsigned int value = 0;
        if (sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    fclose(f);
    return mask;
}

// Pass -1 for a descriptor that is already closed and an empty name when there is no temporary
// file.
int fail(int fd, const std::string &tmpName, int rc)
{
    if (fd >= 0)
        ::close(fd);
    if (!tmpName.empty())
        ::unlink(tmpName.c_str());
    // Set last, because close() and unlink() may change errno.
    errno = -rc;
    return rc;
}

} // namespace

void syncFolderOf(const std::string &path)
{
    const int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        ::close(dfd);
    }
}

int createFileBeside(const std::string &path, std::string *tempName)
try {
    if (path.empty() || path.back() == '/')
        return -EINVAL;
    // For "/etc/a.conf" this is "/etc/.a.conf.tmpXXXXXX". The same folder normally means the same
    // file system, and rename() cannot cross from one to another.
    std::string tmpl = folderOf(path) + "/." + nameOf(path) + ".tmpXXXXXX";
    // mkostemp() writes the unique name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> tmpBuf(tmpl.begin(), tmpl.end());
    tmpBuf.push_back('\0');
    const int fd = mkostemp(tmpBuf.data(), O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // mkstemp creates the file as 0600: the usual mode of a new file.
    if (fchmod(fd, 0666 & ~currentUmask()) != 0) {
        const int rc = -errno;
        ::close(fd);
        ::unlink(tmpBuf.data());
        return rc;
    }
    if (tempName)
        *tempName = tmpBuf.data();
    return fd;
} catch (...) {
    return -ENOMEM;
}

bool isFileBesideName(const std::string &name)
{
    // "." + at least one character + ".tmp" + the six characters of mkstemp.
    static const char kTag[] = ".tmp";
    // The shortest match has 12 characters, for example ".a.tmpAbC123".
    if (name.size() < 1 + 1 + 4 + 6 || name[0] != '.')
        return false;
    if (name.compare(name.size() - 10, 4, kTag) != 0)
        return false;
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

namespace {

// Writes the data beside target and renames it over target; with `sync`
// the data and the new name are synced to the medium.
int replaceWhole(const std::string &target, const void *data, size_t length, bool sync = true)
{
    std::string tmpName;
    const int fd = createFileBeside(target, &tmpName);
    if (fd < 0)
        return fail(-1, std::string(), fd);

    // A replaced file keeps its mode.
    struct stat old;
    // lstat() is used so that a link at target, which the rename replaces, does not pass on the
    // mode of the file it points to.
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0)
        return fail(fd, tmpName, -errno);

    int rc = writeAllBytes(fd, data, length);
    if (rc != 0)
        return fail(fd, tmpName, rc);
    // Must come before the rename; otherwise a power cut could leave the new name on the medium
    // without its data.
    if (sync && fsync(fd) != 0)
        return fail(fd, tmpName, -errno);
    // close() can report a delayed write error, so the old file is replaced only after it
    // succeeds.
    if (::close(fd) != 0)
        return fail(-1, tmpName, -errno);

    if (rename(tmpName.c_str(), target.c_str()) != 0)
        return fail(-1, tmpName, -errno);

    if (sync)
        syncFolderOf(target);
    return 0;
}

bool badArguments(const std::string &path, const void *data, size_t length)
{
    if (path.empty() || (!data && length > 0) || path.back() == '/') {
        errno = EINVAL;
        return true;
    }
    return false;
}

} // namespace

int writeAllBytes(int fd, const void *bytes, size_t length)
{
    const char *data = static_cast<const char *>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            // A signal came before any byte was taken, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return -errno;
        }
        // Without this a descriptor that takes nothing would keep the loop running forever.
        if (n == 0)
            return -EIO;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

int writeFileAtomic(const std::string &path, const void *data, size_t length)
try {
    if (badArguments(path, data, length))
        return -EINVAL;
    return replaceWhole(resolveLink(path), data, length);
} catch (...) {
    errno = ENOMEM;
    return -ENOMEM;
}

int replaceFileAtomic(const std::string &path, const void *data, size_t length)
try {
    if (badArguments(path, data, length))
        return -EINVAL;
    return replaceWhole(path, data, length);
} catch (...) {
    errno = ENOMEM;
    return -ENOMEM;
}

int writeFileWhole(const std::string &path, const void *data, size_t length)
try {
    if (badArguments(path, data, length))
        return -EINVAL;
    return replaceWhole(resolveLink(path), data, length, false);
} catch (...) {
    errno = ENOMEM;
    return -ENOMEM;
}

int replaceFileAtomic(const std::string &path, const std::string &content)
{
    return replaceFileAtomic(path, content.data(), content.size());
}

int writeFileAtomic(const std::string &path, const std::string &content)
{
    return writeFileAtomic(path, content.data(), content.size());
}
