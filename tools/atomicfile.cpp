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
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real) {
        // A dangling link: write to the name it holds.
        std::vector<char> target(PATH_MAX + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
        if (n <= 0)
            return path;
        std::string t(target.data(), static_cast<size_t>(n));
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

int writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0)
            return -EIO;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

int fail(int fd, const std::string &tmpName, int rc)
{
    if (fd >= 0)
        ::close(fd);
    if (!tmpName.empty())
        ::unlink(tmpName.c_str());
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

int writeFileAtomic(const std::string &path, const void *data, size_t length)
try {
    if (path.empty() || (!data && length > 0) || path.back() == '/') {
        errno = EINVAL;
        return -EINVAL;
    }

    const std::string target = resolveLink(path);
    const std::string folder = folderOf(target);

    std::string tmpl = folder + "/." + nameOf(target) + ".tmpXXXXXX";
    std::vector<char> tmpBuf(tmpl.begin(), tmpl.end());
    tmpBuf.push_back('\0');
    const int fd = mkostemp(tmpBuf.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(-1, std::string(), -errno);
    const std::string tmpName(tmpBuf.data());

    // mkstemp creates the file as 0600: give it the old file's mode, or the
    // usual mode of a new file.
    struct stat old;
    mode_t mode;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~currentUmask();
    }
    if (fchmod(fd, mode) != 0)
        return fail(fd, tmpName, -errno);

    int rc = writeAll(fd, static_cast<const char *>(data), length);
    if (rc != 0)
        return fail(fd, tmpName, rc);
    if (fsync(fd) != 0)
        return fail(fd, tmpName, -errno);
    if (::close(fd) != 0)
        return fail(-1, tmpName, -errno);

    if (rename(tmpName.c_str(), target.c_str()) != 0)
        return fail(-1, tmpName, -errno);

    syncFolderOf(target);
    return 0;
} catch (...) {
    errno = ENOMEM;
    return -ENOMEM;
}

int writeFileAtomic(const std::string &path, const std::string &content)
{
    return writeFileAtomic(path, content.data(), content.size());
}
