#include "settingscheck.h"

#include <strings.h>

#include <cctype>
#include <vector>

#include "ini2.h"

namespace settingscheck {

namespace {

std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (true) {
        std::string::size_type slash = path.find('/', begin);
        parts.push_back(path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return parts;
}

bool cleanComponents(const std::string &relative)
{
    for (const std::string &part : components(relative)) {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return true;
}

bool allDigits(const std::string &text, std::string::size_type begin, std::string::size_type end)
{
    if (begin >= end)
        return false;
    for (std::string::size_type i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

bool same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

struct Guarded {
    const char *section;
    const char *key;
    bool (*accept)(const std::string &);
    const char *rule;
};

const Guarded kGuarded[] = {
    {"Storage", "Path", isNormalisedAbsolutePath, "an absolute normalised path"},
    {"Storage", "TempPath", isNormalisedAbsolutePath, "an absolute normalised path"},
    {"Storage", "TempFile", isNormalisedSubPath, "a normalised file name without \"..\""},
    {"Storage", "Device", isMmcPartitionDevice, "a device of the form /dev/mmcblkNpM"},
    {"System", "DeviceSerNo", isSafeFolderName, "letters, digits, \".\", \"_\" and \"-\" only"},
};

} // namespace

bool isNormalisedAbsolutePath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path == "/")
        return true;
    return cleanComponents(path.substr(1));
}

bool isNormalisedSubPath(const std::string &path)
{
    if (path.empty())
        return false;
    return cleanComponents(path[0] == '/' ? path.substr(1) : path);
}

bool isMmcPartitionDevice(const std::string &device)
{
    static const std::string prefix = "/dev/mmcblk";
    if (device.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string::size_type p = device.find('p', prefix.size());
    if (p == std::string::npos)
        return false;
    return allDigits(device, prefix.size(), p) && allDigits(device, p + 1, device.size());
}

bool isSafeFolderName(const std::string &name)
{
    if (name == "." || name == "..")
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool isAcceptedValue(const std::string &section, const std::string &key, const std::string &value)
{
    for (const Guarded &g : kGuarded) {
        if (same(section, g.section) && same(key, g.key))
            return g.accept(value);
    }
    return true;
}

int checkSettingsText(ini2 &text, std::string *reason)
{
    for (const Guarded &g : kGuarded) {
        if (!text.find(g.section, g.key))
            continue;
        char value[1024] = "";
        text.get(g.section, g.key, value, nullptr);
        if (!g.accept(value)) {
            if (reason)
                *reason = std::string("[") + g.section + "] " + g.key + "=" + value + " is not " + g.rule;
            return -11;
        }
    }
    return 0;
}

} // namespace settingscheck
