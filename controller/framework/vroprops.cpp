// Module base: named properties, property text and report section.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "ini2.h"
#include "vrobase.h"

void VROBase::initProps()
{
    addProperty("opmode", &opmode);
}

namespace {
// Returns the index of the first equal text, or -1. A null name matches nothing and null entries
// are skipped, so a property added without a name can be reached by index only.
int findName(const std::vector<const char*>& names, const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] && strcmp(names[i], name) == 0)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// The three vectors run in parallel: one index gives a property's name, value pointer and info, so
// they must grow and shrink together. A name that is already known is rebound in place and keeps
// its index, which lets a derived module replace a base property. Only the pointers are kept, so
// the name text and the info must outlive the list.
void VROBase::addProperty(const char* name, PropInfo* info)
{
    if (!info)
        return;
    const int i = findName(propNames, name);
    if (i >= 0) {
        propValues[i] = &info->is;
        propInfos[i] = info;
        return;
    }
    propNames.push_back(name);
    propValues.push_back(&info->is);
    propInfos.push_back(info);
}

void VROBase::addProperty(const char* name, long* value)
{
    if (!value)
        return;
    const int i = findName(propNames, name);
    if (i >= 0) {
        propValues[i] = value;
        // A null info marks a plain value, which is read and written directly and has no setter,
        // limits or hidden flag.
        propInfos[i] = nullptr;
        return;
    }
    propNames.push_back(name);
    propValues.push_back(value);
    propInfos.push_back(nullptr);
}

int VROBase::getPropNameIdx(const char* name)
{
    const int i = findName(propNames, name);
    if (i >= 0)
        slog(7, "%s prop %s matches prop=%d", "getPropNameIdx", name, i);
    return i;
}

// Drops only the pointers; the values and infos they refer to stay untouched.
void VROBase::cleanUpProps()
{
    propValues.clear();
    propInfos.clear();
    propNames.clear();
}

int VROBase::getPropCount()
{
    return static_cast<int>(propValues.size());
}

const char* VROBase::getPropName(int i)
{
    if (i < 0 || i >= getPropCount() || !propNames[i])
        return "";
    return propNames[i];
}

// Returns -1 for an index out of range and -2 for a null out; in both cases nothing is written.
int VROBase::getProperty(int i, int* out)
{
    if (i < 0 || i >= getPropCount())
        return -1;
    if (!out)
        return -2;
    *out = static_cast<int>(propInfos[i] ? propInfos[i]->is : *propValues[i]);
    return 0;
}

int VROBase::getProperty(const char* name, int* out)
{
    const int i = findName(propNames, name);
    if (i < 0)
        return -1;
    return getProperty(i, out);
}

// A plain value is overwritten at once. With an info, the setter takes over and its result is
// returned; without a setter only the set value changes, so getProperty goes on reading the old is
// value.
int VROBase::setProperty(int i, int v)
{
    if (i < 0 || i >= getPropCount())
        return -1;
    PropInfo* info = propInfos[i];
    if (info) {
        if (info->setter)
            return (this->*(info->setter))(v);
        info->set = v;
        return 0;
    }
    *propValues[i] = v;
    return 0;
}

bool VROBase::isPropertyReportable(int i)
{
    if (i < 0 || i >= getPropCount())
        return false;
    return !propInfos[i] || propInfos[i]->hidden == 0;
}

// Returns the text length if it fits, otherwise size, so a result equal to size means the text was
// cut. With size 10, a text of 9 characters returns 9; one of 23 is cut to 9 characters plus the
// zero byte and returns 10.
int VROBase::serializeProperty(int i, char* buffer, int size, bool withLimits)
{
    if (i < 0 || i >= getPropCount() || !buffer || size <= 0)
        return 0;
    char part[64];
    std::string text = "VroProp(";
    text += getEntityName();
    text += ".";
    text += getPropName(i);
    const PropInfo* info = propInfos[i];
    snprintf(part, sizeof part, ",is=%d", static_cast<int>(info ? info->is : *propValues[i]));
    text += part;
    if (info && withLimits) {
        const struct {
            const char* key;
            long value;
        } limits[] = {{"set", info->set},
                      {"warnlo", info->warnlo},
                      {"warnhi", info->warnhi},
                      {"limitlo", info->limitlo},
                      {"limithi", info->limithi}};
        for (const auto& l : limits) {
            // INT_MAX stands for a limit that is not set, so its key is left out.
            if (l.value == INT_MAX)
                continue;
            snprintf(part, sizeof part, ",%s=%d", l.key, static_cast<int>(l.value));
            text += part;
        }
    }
    text += ")";
    const int length = static_cast<int>(text.size());
    const int copied = length < size ? length : size - 1;
    memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return length < size ? length : size;
}

void VROBase::GetReportSection(char* section, int size)
{
    if (!section || size <= 10)
        return;
    const char* name = getEntityName(entityWord[3]);
    char idText[8];
    if (!name) {
        snprintf(idText, sizeof idText, "%d", entityWord[3]);
        name = idText;
    }
    // Appended to what the section holds already, within size.
    const size_t used = strnlen(section, static_cast<size_t>(size));
    // Keeps the unsigned subtraction for room from wrapping, also when the section has no zero
    // byte within size.
    if (used + 1 >= static_cast<size_t>(size))
        return;
    const size_t room = static_cast<size_t>(size) - 1 - used;
    const size_t limit = static_cast<size_t>(size - 10);
    strncat(section, name, room < limit ? room : limit);
    // Instances count from 0 but are shown from 1, so 0 gives "_1"; 255 gives no suffix.
    if (entityWord[2] != 255) {
        char suffix[8];
        snprintf(suffix, sizeof suffix, "_%d", entityWord[2] + 1);
        strncat(section, suffix, static_cast<size_t>(size) - strlen(section) - 1);
    }
}

const char* VROBase::getTypeName()
{
    // The type is looked up on the first call and kept, so the returned pointer stays good for
    // later calls. The demangled text is allocated with malloc and has to be released with free,
    // which accepts the null of a failed call.
    if (typeName.empty()) {
        const char* mangled = typeid(*this).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        typeName = status == 0 && demangled ? demangled : mangled;
        free(demangled);
    }
    return typeName.c_str();
}

// Verbosity 7 to 9 writes type, last code and properties; 3 to 9 adds the error details if there
// is an error. A module without error at verbosity 5 thus writes nothing and still returns 0.
int VROBase::report(ini2* document, int, int verbosity)
{
    if (!document) {
        slog(3, "%s %d", "report", -2);
        return -2;
    }
    char section[256] = "";
    GetReportSection(section, sizeof section);
    if (verbosity >= 7 && verbosity <= 9) {
        document->set(section, "type", getTypeName(), nullptr);
        document->set(section, isWarningCode(code) ? "lastWarning" : "lastError", static_cast<long>(code), nullptr);
        for (int i = 0; i < getPropCount(); ++i) {
            if (!isPropertyReportable(i))
                continue;
            int value = 0;
            getProperty(i, &value);
            document->set(section, getPropName(i), static_cast<long>(value), nullptr);
        }
        if (hasError() == 0)
            document->set(section, "StateName", getStateName(-1), nullptr);
    }
    if (verbosity >= 3 && verbosity <= 9 && hasError() != 0) {
        document->set(section, "StateName", getState() == STATE_USELESS ? "UNRECOVERABLE ERROR" : "ERROR", nullptr);
        document->set(section, "ErrorCode", static_cast<long>(code), nullptr);
        document->set(section, "PreviousState", getStateName(lastState), nullptr);
        document->set(section, "StateNumber", static_cast<long>(getState()), nullptr);
    }
    return 0;
}
