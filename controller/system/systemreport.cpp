// The system module's condition, warning confirmation, report section and
// module properties.
//
// The system speaks for the whole scanner: its condition is the one of the
// driven module that matters most (useless before error before warning, and
// among equals eraser, transport, slots, sampler, I/O, image pool, then the
// system itself).
#include <cstring>
#include <string>
#include <vector>

#include "ini2.h"
#include "secretsettings.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vroio.h"
#include "vroport.h"
#include "vrosampler.h"
#include "vrosystem.h"

namespace {

// Property names in registration order; the values live in propValue.
const char* const kPropNames[6] = {"state", "error", "Standby", "StandbyTime_s", "AssemblyMode", "MaintenanceInterval"};
enum { PROP_STATE, PROP_ERROR, PROP_STANDBY, PROP_STANDBY_TIME, PROP_ASSEMBLY, PROP_MAINTENANCE };

// Section names of an INI text in the order of the text.
std::vector<std::string> sectionsInOrder(const char* text)
{
    std::vector<std::string> names;
    const char* p = text;
    while (p && *p) {
        const char* end = std::strchr(p, '\n');
        std::string line = end ? std::string(p, end) : std::string(p);
        p = end ? end + 1 : nullptr;
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos || line[first] != '[' || line[last] != ']' || last <= first)
            continue;
        names.push_back(line.substr(first + 1, last - first - 1));
    }
    return names;
}

} // namespace

void VROSystem::initProps()
{
    cleanUpProps();
    refreshPropValues();
    for (int i = 0; i < 6; ++i)
        addProperty(kPropNames[i], &propValue[i]);
}

void VROSystem::refreshPropValues()
{
    propValue[PROP_STATE] = getState();
    propValue[PROP_ERROR] = code;
    propValue[PROP_STANDBY] = useStandby;
    propValue[PROP_STANDBY_TIME] = standbyTime;
    propValue[PROP_ASSEMBLY] = assemblyMode;
    propValue[PROP_MAINTENANCE] = maintenanceInterval;
}

int VROSystem::getProperty(int i, int* out)
{
    refreshPropValues();
    return VROBase::getProperty(i, out);
}

int VROSystem::setProperty(int i, int v)
{
    if (i < 0 || i >= getPropCount())
        return -1;
    int* member = nullptr;
    if (propValues[i] == &propValue[PROP_STANDBY])
        member = &useStandby;
    else if (propValues[i] == &propValue[PROP_STANDBY_TIME])
        member = &standbyTime;
    else if (propValues[i] == &propValue[PROP_ASSEMBLY])
        member = &assemblyMode;
    else if (propValues[i] == &propValue[PROP_MAINTENANCE])
        member = &maintenanceInterval;
    else if (propValues[i] == &propValue[PROP_STATE] || propValues[i] == &propValue[PROP_ERROR])
        return -2; // the state machine and the modules own these
    if (!member)
        return VROBase::setProperty(i, v);
    *member = v;
    refreshPropValues();
    return 0;
}

COND_STRUCT* VROSystem::getCondition()
{
    // Useless modules first, ...
    if (erasor->isUseless())
        return erasor->getCondition();
    if (transport->isUseless())
        return transport->getCondition();
    if (slots.areUseless())
        return slots.getCondition();
    if (sampler->isUseless())
        return sampler->getCondition();
    if (io->isUseless())
        return io->getCondition();
    if (imagePool->isUseless())
        return imagePool->getCondition();
    // ... then errors, ...
    if (erasor->hasError(0))
        return erasor->getCondition();
    if (transport->hasError())
        return transport->getCondition();
    if (slots.haveError())
        return slots.getCondition();
    if (sampler->hasError())
        return sampler->getCondition();
    if (io->hasError())
        return io->getCondition();
    if (imagePool->hasError())
        return imagePool->getCondition();
    if (hasError())
        return VROBase::getCondition();
    // ... then warnings. A confirmed warning is no longer shown, so it does
    // not hide a pending one further down.
    if (erasor->getWarning() && erasor->getCondition()->code != 0)
        return erasor->getCondition();
    if (transport->getWarning() && transport->getCondition()->code != 0)
        return transport->getCondition();
    if (slots.hasWarning() && slots.getCondition()->code != 0)
        return slots.getCondition();
    if (sampler->getWarning() && sampler->getCondition()->code != 0)
        return sampler->getCondition();
    if (io->getWarning() && io->getCondition()->code != 0)
        return io->getCondition();
    if (imagePool->getWarning() && imagePool->getCondition()->code != 0)
        return imagePool->getCondition();
    return VROBase::getCondition();
}

int VROSystem::confirmWarnings(int)
{
    erasor->confirmWarning();
    transport->confirmWarning();
    slots.confirmWarning();
    sampler->confirmWarning();
    io->confirmWarning();
    imagePool->confirmWarning();
    confirmWarning();
    return 0;
}

int VROSystem::report(ini2* document, int index, int verbosity)
{
    const char* fn = __PRETTY_FUNCTION__;
    if (!document) {
        slog(3, "%s %d", fn, -2);
        return -2;
    }
    char section[256] = "";
    GetReportSection(section, sizeof section);

    char deviceId[1024] = "unknown id";
    device.get("System", "DeviceId", deviceId, "unknown id");
    document->set(section, "DeviceId", deviceId);

    if (verbosity >= 5 && verbosity <= 9) {
        // Copies, so that the texts handed out by getModes and
        // getDeviceConfig stay valid.
        ini2 modeCopy;
        modeCopy.copyFrom(modes);
        for (const std::string& name : sectionsInOrder(modeCopy.getBuffer())) {
            if (name.compare(0, 5, "Mode-") != 0)
                continue;
            char modeName[1024] = "";
            if (modeCopy.get(name.c_str(), "ModeName", modeName, nullptr) != 0)
                break;
            document->set("Modes", name.c_str(), modeName);
        }

        ini2 deviceCopy;
        deviceCopy.copyFrom(device);
        char sect[256] = "Components";
        char key[256];
        char value[1024];
        void* it = nullptr;
        while (deviceCopy.iterate(&it, sect, key, value, 0) == 0 && it) {
            // A password hash never goes into a report (it is logged and
            // read by every host).
            if (!secretsettings::isSecretLine(std::string(key) + "=" + value))
                document->set("Components", key, value);
        }
    }

    refreshPropValues();
    int r = VROBase::report(document, index, verbosity);
    if (r != 0)
        slog(3, "%s %d", fn, r);
    return r;
}

int VROSystem::appendReportToLogfile()
{
    slog(3, "showing actual device report due to an error condition:");
    // From now on every report has full detail.
    if (gLogVerbosity <= 6)
        gLogVerbosity = 7;
    char* text = nullptr;
    int length = 0;
    int r = getReport(&text, &length);
    if (r != 0 || !text) {
        slog(3, "%s no report (err=%d)", __PRETTY_FUNCTION__, r);
        return r != 0 ? r : -11;
    }
    ini2 copy(text, length);
    char sect[256] = "";
    char key[256];
    char value[1024];
    void* it = nullptr;
    while (copy.iterate(&it, sect, key, value, 1) == 0 && it) {
        slog(3, "[%s] %s=%s", sect, key, value);
    }
    slog(3, "device report finshed.");
    return 0;
}
