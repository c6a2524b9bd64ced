/*
 * Maps fixed paths to real ones below an optional root, and creates files and folders there
 * without passing through symbolic links. The mapping functions work on text alone and read the
 * root from the environment at each call. The link checks use the file system: fixedParts splits a
 * path into names, and walkFolder opens them one after another from the root, holding one folder
 * descriptor at a time. installFixedFile and makeFixedFolder join the two halves and report
 * failures on standard error.
 */
#include "scannerpath.h"

#include "atomicfile.h"
#include "zqtools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cstdlib>

std::string scannerRoot()
{
    const char *env = std::getenv("SCANNER_ROOT");
    if (env == nullptr || *env == '\0')
        return std::string();
    std::string root(env);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // A root of "/" counts as none, since putting it before "/opt" would give "//opt". "/srv/x//"
    // comes out as "/srv/x".
    if (root == "/")
        return std::string();
    return root;
}

static bool isBelow(const std::string &path, const std::string &root)
{
    // The character after the prefix has to be a slash, so "/srv/rootx" is not below "/srv/root".
    // The root itself counts as below, unlike in isPathBelow.
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool hasParentPart(const std::string &path)
{
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type slash = path.find('/', begin);
        const std::string::size_type end = slash == std::string::npos ? path.size() : slash;
        // Only a whole part counts: "/a/..b" passes, "/a/../b" does not.
        if (end - begin == 2 && path.compare(begin, 2, "..") == 0)
            return true;
        if (slash == std::string::npos)
            return false;
        begin = slash + 1;
    }
}

bool isNormalisedAbsolutePath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path == "/")
        return true;
    std::string::size_type begin = 1;
    for (;;) {
        const std::string::size_type slash = path.find('/', begin);
        const std::string::size_type end = slash == std::string::npos ? path.size() : slash;
        const std::string::size_type n = end - begin;
        // A doubled or trailing slash shows up as a part of length 0: in "/a/" the last part
        // begins and ends at 3.
        if (n == 0 || (n == 1 && path[begin] == '.') || (n == 2 && path.compare(begin, 2, "..") == 0))
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

bool isPathBelow(const std::string &path, const std::string &folder)
{
    if (!isNormalisedAbsolutePath(path) || !isNormalisedAbsolutePath(folder))
        return false;
    // This folder already ends in its slash, so the test below, which looks for a slash after the
    // folder's name, would fail for "/opt".
    if (folder == "/")
        return path != "/";
    // The size has to exceed the folder and its slash, so at least one character of a name
    // follows.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string scannerPath(const std::string &fixedPath)
{
    if (hasParentPart(fixedPath))
        return std::string();
    const std::string root = scannerRoot();
    if (root.empty() || fixedPath.empty() || fixedPath[0] != '/')
        return fixedPath;
    // A path that was mapped before can be passed again; without this the root would be put in
    // front twice.
    if (isBelow(fixedPath, root))
        return fixedPath;
    return root + fixedPath;
}

std::string scannerUnmapPath(const std::string &realPath)
{
    const std::string root = scannerRoot();
    if (root.empty() || !isBelow(realPath, root))
        return realPath;
    std::string rest = realPath.substr(root.size());
    // The root itself maps back to "/", not to an empty text. With the root "/srv/x",
    // "/srv/x/opt/a" gives "/opt/a".
    return rest.empty() ? std::string("/") : rest;
}

namespace {

// The parts of a fixed path below the root, or false for a path that is
// not absolute or has an empty, "." or ".." part.
bool fixedParts(const std::string &fixedPath, std::vector<std::string> *parts)
{
    std::string rest = fixedPath;
    const std::string root = scannerRoot();
    // Takes a fixed path and an already mapped one alike, and leaves the same parts for both.
    if (!root.empty() && isBelow(rest, root))
        rest = rest.substr(root.size());
    while (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    if (rest == "/")
        return true;
    if (!isNormalisedAbsolutePath(rest))
        return false;
    std::string::size_type begin = 1;
    for (;;) {
        const std::string::size_type slash = rest.find('/', begin);
        parts->push_back(rest.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

// Walks the parts from the root (SCANNER_ROOT, or "/"), none of them
// through a link; with create, a missing part is made. The last folder's
// descriptor, or -1 with errno (ELOOP or ENOTDIR for a link on the way).
int walkFolder(const std::vector<std::string> &parts, size_t count, bool create)
{
    const std::string root = scannerRoot().empty() ? std::string("/") : scannerRoot();
    // O_PATH is enough for a descriptor that only serves as the base of the *at calls. O_NOFOLLOW
    // is left out here, so the root may be a link.
    int current = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i < count && current >= 0; ++i) {
        const char *part = parts[i].c_str();
        // EEXIST is no failure yet: the name may be a folder, a file or a link, and the openat
        // below decides.
        if (create && mkdirat(current, part, 0755) != 0 && errno != EEXIST) {
            // close may change errno, which the callers read, so it is kept across the call.
            const int e = errno;
            ::close(current);
            errno = e;
            return -1;
        }
        // The part is looked up in the open parent, so earlier names are not resolved again.
        // O_DIRECTORY with O_NOFOLLOW makes a link fail.
        const int next = ::openat(current, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        ::close(current);
        errno = e;
        current = next;
    }
    return current;
}

} // namespace

bool fixedPathHasLink(const std::string &fixedPath)
{
    std::vector<std::string> parts;
    // A path that cannot be split is reported as having a link, so installFixedFile refuses it.
    if (!fixedParts(fixedPath, &parts))
        return true;
    // The walk stops before the last part, which may be a file or not exist. A missing parent
    // gives ENOENT and so counts as no link.
    const int folder = walkFolder(parts, parts.empty() ? 0 : parts.size() - 1, false);
    if (folder < 0)
        return errno == ELOOP || errno == ENOTDIR;
    struct stat st;
    const bool link = !parts.empty() && fstatat(folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode);
    ::close(folder);
    return link;
}

int makeFolderWithoutLinks(const std::string &fixedPath)
{
    std::vector<std::string> parts;
    if (!fixedParts(fixedPath, &parts)) {
        errno = EINVAL;
        return -1;
    }
    // Folders made before a later part fails are not removed again.
    const int folder = walkFolder(parts, parts.size(), true);
    if (folder < 0)
        return -1;
    ::close(folder);
    return 0;
}

int installFixedFile(const char *fixedPath, const char *text)
{
    const std::string real = scannerPath(fixedPath);
    if (real.empty()) {
        fprintf(stderr, "cannot write %s (no usable path)\n", fixedPath);
        return -22;
    }
    // This has to come before the write, because writeFileAtomic follows a link at its target.
    if (fixedPathHasLink(fixedPath)) {
        fprintf(stderr, "cannot write %s (a link on its way)\n", fixedPath);
        return -ELOOP;
    }
    if (exists(real.c_str()))
        return 0;
    // A null text makes an empty file.
    const int r = writeFileAtomic(real, std::string(text ? text : ""));
    if (r != 0)
        fprintf(stderr, "cannot write %s (%s)\n", fixedPath, strerror(-r));
    return r;
}

int makeFixedFolder(const char *fixedPath)
{
    const std::string real = scannerPath(fixedPath);
    if (real.empty() || makeFolderWithoutLinks(fixedPath) != 0) {
        const bool link = errno == ELOOP || errno == ENOTDIR;
        fprintf(stderr, "cannot make the folder %s%s\n", fixedPath, link ? " (a link on its way)" : "");
        return -2;
    }
    return 0;
}
