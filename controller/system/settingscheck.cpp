#include "settingscheck.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "ini2.h"
#include "logsetting.h"
#include "scannerpath.h"

namespace settingscheck {

namespace {

bool cleanComponents(const std::string &relative)
{
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type slash = relative.find('/', begin);
        const std::string part = relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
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

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

std::string withoutTrailingSlashes(const std::string &path)
{
    std::string out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Where the system mounts its storage and where the kernel shows its
// block devices.
const char *const kStorageMounts = "/mnt";
const char *const kBlockDevices = "/sys/block";

// A storage folder: an absolute path without ".", ".." or empty parts below
// the storage mounts; a trailing "/" is dropped.
bool storageFolder(const std::string &value, std::string *stored)
{
    *stored = withoutTrailingSlashes(value);
    return isNormalisedAbsolutePath(*stored) && isPathBelow(*stored, kStorageMounts);
}

// The card's presence: a path below the kernel's block devices.
bool blockDevicePath(const std::string &value, std::string *stored)
{
    *stored = withoutTrailingSlashes(value);
    return isNormalisedAbsolutePath(*stored) && isPathBelow(*stored, kBlockDevices);
}

// The internal storage folder: as a storage folder, or empty for the root
// of the internal storage (the empty default of the raw file's folder).
bool internalFolder(const std::string &value, std::string *stored)
{
    if (value.empty()) {
        stored->clear();
        return true;
    }
    return storageFolder(value, stored);
}

// A whole number in decimal digits from low to high, without a sign, a
// leading zero (the settings reader takes "010" for octal) or anything
// after it.
template <long low, long high> bool wholeNumber(const std::string &value, std::string *stored)
{
    *stored = value;
    if (value.empty() || value.size() > 9 || (value.size() > 1 && value[0] == '0') ||
        !allDigits(value, 0, value.size()))
        return false;
    const long n = std::stol(value);
    return n >= low && n <= high;
}

template <bool (*accept)(const std::string &)> bool asIs(const std::string &value, std::string *stored)
{
    *stored = value;
    return accept(value);
}

struct Guarded {
    const char *section;
    const char *key;
    bool (*normalise)(const std::string &, std::string *);
    const char *rule;
};

const Guarded kGuarded[] = {
    {"Storage", "Path", storageFolder, "an absolute path below /mnt without \".\", \"..\" or empty parts"},
    {"Storage", "TempPath", internalFolder,
     "empty or an absolute path below /mnt without \".\", \"..\" or empty parts"},
    {"Storage", "MonitorPoint", blockDevicePath,
     "an absolute path below /sys/block without \".\", \"..\" or empty parts"},
    {"Storage", "TempFile", asIs<isNormalisedSubPath>, "a normalised file name without \"..\""},
    {"Storage", "Device", asIs<isMmcPartitionDevice>, "a device of the form /dev/mmcblkNpM"},
    {"System", "DeviceSerNo", asIs<isSafeFolderName>, "a folder name without \"/\" or control characters"},
    {"Log", "LogDestination", asIs<isAcceptedLogDestinationSetting>,
     "stdout, syslog, a dotted IPv4 address or a file inside /opt/log"},
    // The photomultiplier's limits hold every write of its high voltage;
    // the converter ends near 1245 V.
    {"PMT", "VoltageMin", wholeNumber<0, kMaxPmtVolts>, "a whole number of volts from 0 to 1250"},
    {"PMT", "VoltageMax", wholeNumber<0, kMaxPmtVolts>, "a whole number of volts from 0 to 1250"},
    {"Console", "Port", wholeNumber<0, 65535>, "a TCP port from 0 to 65535"},
};

// The value of a guarded key as the merge stores it and the readers read it.
std::string storedValue(ini2 &doc, const Guarded &g)
{
    char value[1024] = "";
    doc.get(g.section, g.key, value, nullptr);
    return value;
}

// Calls visit(guard, value, accepted, stored value) for every guarded key
// that the document holds, in table order, until visit returns false.
template <typename Visit> void visitGuarded(ini2 &doc, Visit visit)
{
    for (const Guarded &g : kGuarded) {
        if (!doc.find(g.section, g.key))
            continue;
        const std::string value = storedValue(doc, g);
        std::string stored;
        const bool accepted = g.normalise(value, &stored);
        if (!visit(g, value, accepted, stored))
            return;
    }
}

std::string describe(const Guarded &g, const std::string &value)
{
    return std::string("[") + g.section + "] " + g.key + "=" + value + " is not " + g.rule;
}

// The settings that decide who may reach or change the device: the service
// console, the update key, every setting that names a place of the system,
// and the limits of the photomultiplier's high voltage (every write of the
// voltage is held within them). A null key stands for every key of the
// section.
struct AccessSetting {
    const char *section;
    const char *key;
};

const AccessSetting kAccessSettings[] = {
    {"Console", nullptr},    {"Update", nullptr},   {"Storage", "Path"},         {"Storage", "TempPath"},
    {"Storage", "TempFile"}, {"Storage", "Device"}, {"Storage", "MonitorPoint"}, {"Log", "LogDestination"},
    {"PMT", "VoltageMin"},   {"PMT", "VoltageMax"},
};

} // namespace

bool isAccessSetting(const std::string &section, const std::string &key)
{
    for (const AccessSetting &a : kAccessSettings) {
        if (same(section, a.section) && (!a.key || same(key, a.key)))
            return true;
    }
    return false;
}

std::string accessSettingChange(ini2 &text, ini2 &current)
{
    void *it = nullptr;
    char section[256] = "";
    char key[256] = "";
    char value[1024] = "";
    while (text.iterate(&it, section, key, value, 1) == 0 && it) {
        if (!isAccessSetting(section, key))
            continue;
        char incoming[1024] = "";
        char stored[1024] = "";
        text.get(section, key, incoming, nullptr);
        std::string normalised;
        if (!normaliseValue(section, key, incoming, &normalised))
            normalised = incoming;
        const bool has = current.find(section, key) != 0;
        current.get(section, key, stored, nullptr);
        if (!has || normalised != stored) {
            text.iterEnd(&it);
            return std::string("[") + section + "] " + key;
        }
    }
    return std::string();
}

bool isDecimalNumber(const std::string &text, double *value)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const size_t begin = i;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    const size_t end = i;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (digits == 0 || digits > 15 || i != n)
        return false;
    if (value)
        *value = std::strtod(text.substr(begin, end - begin).c_str(), nullptr);
    return true;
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
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

bool normaliseValue(const std::string &section, const std::string &key, const std::string &value, std::string *stored)
{
    for (const Guarded &g : kGuarded) {
        if (same(section, g.section) && same(key, g.key))
            return g.normalise(value, stored);
    }
    *stored = value;
    return true;
}

bool isAcceptedValue(const std::string &section, const std::string &key, const std::string &value)
{
    std::string stored;
    return normaliseValue(section, key, value, &stored);
}

int checkSettingsText(ini2 &text, std::string *reason)
{
    std::vector<std::pair<const Guarded *, std::string>> normalised;
    bool refused = false;
    visitGuarded(text, [&](const Guarded &g, const std::string &value, bool accepted, const std::string &stored) {
        if (!accepted) {
            if (reason)
                *reason = describe(g, value);
            refused = true;
            return false;
        }
        if (stored != value)
            normalised.emplace_back(&g, stored);
        return true;
    });
    if (refused)
        return -11;
    for (const auto &n : normalised)
        text.set(n.first->section, n.first->key, n.second.c_str());
    return 0;
}

std::vector<std::string> checkLoadedSettings(ini2 &device)
{
    std::vector<std::string> removed;
    visitGuarded(device, [&](const Guarded &g, const std::string &value, bool accepted, const std::string &stored) {
        if (!accepted) {
            removed.push_back(describe(g, value));
            device.remove(g.section, g.key);
        } else if (stored != value) {
            device.set(g.section, g.key, stored.c_str());
        }
        return true;
    });
    return removed;
}

} // namespace settingscheck
