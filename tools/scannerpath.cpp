#include "scannerpath.h"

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

std::string scannerPath(const std::string &fixedPath)
{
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
