#include "scannerpath.h"

#include "atomicfile.h"
#include "zqtools.h"

#include <cstdio>
#include <cstring>

#include <cstdlib>

std::string scannerRoot()
{
    const char *env = std::getenv("SCANNER_ROOT");
    if (env == nullptr || *env == '\0')
        return std::string();
    std::string root(env);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        return std::string();
    return root;
}

static bool isBelow(const std::string &path, const std::string &root)
{
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool hasParentPart(const std::string &path)
{
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type slash = path.find('/', begin);
        const std::string::size_type end = slash == std::string::npos ? path.size() : slash;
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
    if (folder == "/")
        return path != "/";
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string scannerPath(const std::string &fixedPath)
{
    if (hasParentPart(fixedPath))
        return std::string();
    const std::string root = scannerRoot();
    if (root.empty() || fixedPath.empty() || fixedPath[0] != '/')
        return fixedPath;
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
    return rest.empty() ? std::string("/") : rest;
}

int installFixedFile(const char *fixedPath, const char *text)
{
    const std::string real = scannerPath(fixedPath);
    if (real.empty()) {
        fprintf(stderr, "cannot write %s (no usable path)\n", fixedPath);
        return -22;
    }
    if (exists(real.c_str()))
        return 0;
    const int r = writeFileAtomic(real, std::string(text ? text : ""));
    if (r != 0)
        fprintf(stderr, "cannot write %s (%s)\n", fixedPath, strerror(-r));
    return r;
}

int makeFixedFolder(const char *fixedPath)
{
    const std::string real = scannerPath(fixedPath);
    if (!real.empty())
        mkdir_ex(real.c_str());
    if (real.empty() || !exists(real.c_str())) {
        fprintf(stderr, "cannot make the folder %s\n", fixedPath);
        return -2;
    }
    return 0;
}
