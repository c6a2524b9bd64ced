// Module object access handlers: the named integer properties of the
// controller's modules, selected by index (objSelect, objPropSelect) or as a
// list by name (objPropSelectByName), read and written (objProperty) and
// read as property texts with their limits (objPropertyInfo).
#include <cmath>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "handlers.h"
#include "vrobase.h"
#include "vroctrl.h"

namespace dezureva {

namespace {

// The selection (by index and by name) is the connection's own.
constexpr int kMaxSelected = kMaxSelectedProperties;

// Longest selection text a client may send, and the room of one property
// text.
constexpr uint32_t kMaxSelectionText = 1023;
constexpr int kPropertyTextSize = 1024;

// The module at a pool index; null for an invalid index. Under threadMutex.
VROBase* moduleAt(int index)
{
    if (!objpool || index < 0 || index >= objpoolsize)
        return nullptr;
    return objpool[index];
}

// One number about the selected module: -2 for an invalid index.
int moduleNumber(RemoteDevice* dev, DCValue* v, int (*read)(VROBase&))
{
    const int module = connectionState(dev).objSelect;
    int r = 0;
    int n = 0;
    {
        ModuleLock lock;
        VROBase* m = moduleAt(module);
        if (m)
            n = read(*m);
        else
            r = -2;
    }
    v->type = DC_INT;
    v->value.i = n;
    return r;
}

int propCount(VROBase& m)
{
    return m.getPropCount();
}
int revision(VROBase& m)
{
    return m.getRevision();
}

// The entries of the selection list, as "ENTITY.property" names or as
// property texts with their limits, joined by "|". Under threadMutex.
std::string selectionText(const ConnectionState& c, bool asPropertyTexts)
{
    std::string out;
    char text[kPropertyTextSize];
    for (int i = 0; i < c.selectedCount; ++i) {
        VROBase* m = moduleAt(c.selectedModules[i]);
        if (i > 0)
            out += "|";
        if (!m)
            continue;
        if (asPropertyTexts) {
            text[0] = 0;
            m->serializeProperty(c.selectedProperties[i], text, sizeof text, true);
            out += text;
        } else {
            out += m->getEntityName();
            out += ".";
            out += m->getPropName(c.selectedProperties[i]);
        }
    }
    return out;
}

// A selection item: "MODULE.property", both parts prefixes of the names.
struct Match {
    int module = -1;
    int property = -1;
};

Match findByPrefix(const std::string& modulePart, const std::string& propertyPart)
{
    Match found;
    for (int i = 0; objpool && i < objpoolsize; ++i) {
        VROBase* m = objpool[i];
        if (!m)
            continue;
        const char* entity = m->getEntityName();
        if (!entity || std::strncmp(entity, modulePart.c_str(), modulePart.size()) != 0)
            continue;
        // The first module that matches; its properties decide.
        for (int p = 0; p < m->getPropCount(); ++p) {
            const char* name = m->getPropName(p);
            if (name && std::strncmp(name, propertyPart.c_str(), propertyPart.size()) == 0) {
                found.module = i;
                found.property = p;
                break;
            }
        }
        break;
    }
    return found;
}

// Log lines of a selection, written once the lock is given up.
struct SelectionLog {
    int level;
    std::string line;
};

int selectByName(ConnectionState& c, const std::string& text)
{
    static const char* const fn = "set_objPropSelectByName";
    std::vector<SelectionLog> log;
    int r = 0;
    {
        ModuleLock lock;
        size_t pos = 0;
        int i = 0;
        for (;;) {
            const std::string rest = text.substr(pos);
            const size_t dot = rest.find('.');
            if (dot == std::string::npos) {
                log.push_back({DCLOG_ERROR, std::string(fn) + " prop " + text + " misses separator '.'"});
                r = -2;
                break;
            }
            if (i >= kMaxSelected) {
                log.push_back({DCLOG_ERROR, std::string(fn) + " prop " + rest + ": more than " +
                                                std::to_string(kMaxSelected) + " names, not selected"});
                r = -2;
                break;
            }
            const size_t bar = rest.find('|', dot);
            const std::string modulePart = rest.substr(0, dot);
            const std::string propertyPart = rest.substr(dot + 1,
                                                         bar == std::string::npos ? std::string::npos : bar - dot - 1);
            const Match m = findByPrefix(modulePart, propertyPart);
            if (m.module < 0) {
                log.push_back({DCLOG_ERROR, std::string(fn) + " prop " + rest + " not found"});
                r = -2;
                break;
            }
            c.selectedModules[i] = m.module;
            c.selectedProperties[i] = m.property;
            if (i == 0) {
                c.objSelect = m.module;
                c.objPropSelect = m.property;
            }
            c.selectedCount = i + 1;
            log.push_back({DCLOG_DEBUG, std::string(fn) + " prop " + rest.substr(0, bar) + " matches obj=" +
                                            std::to_string(m.module) + " prop=" + std::to_string(m.property)});
            ++i;
            if (bar == std::string::npos || pos + bar + 1 >= text.size())
                break;
            pos += bar + 1;
        }
    }
    for (const SelectionLog& l : log)
        dcp_log(l.level, "%s", l.line.c_str());
    return r;
}

// A value of any number type as the module's integer: a float is rounded,
// never read as its bits.
bool integerOf(const DCValue* v, int* out)
{
    if (v->type == DC_FLOAT) {
        const float f = v->value.f;
        if (!std::isfinite(f))
            return false;
        const double d = std::round(static_cast<double>(f));
        *out = d >= INT_MAX ? INT_MAX : d <= INT_MIN ? INT_MIN : static_cast<int>(d);
        return true;
    }
    *out = v->value.i;
    return true;
}

} // namespace

int get_objCnt(RemoteDevice*, DCValue* v)
{
    ModuleLock lock;
    v->type = DC_INT;
    v->value.i = objpool ? objpoolsize : 0;
    return 0;
}

int get_objPropCnt(RemoteDevice* dev, DCValue* v)
{
    return moduleNumber(dev, v, propCount);
}

int get_objRev(RemoteDevice* dev, DCValue* v)
{
    return moduleNumber(dev, v, revision);
}

int get_objType(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v))
        return 0;
    const int module = connectionState(dev).objSelect;
    std::string name;
    bool valid = false;
    {
        ModuleLock lock;
        if (VROBase* m = moduleAt(module)) {
            const char* entity = m->getEntityName();
            name = entity ? entity : "";
            valid = true;
        }
    }
    if (!valid) {
        v->len = 0;
        return -2;
    }
    dcp_log(DCLOG_DEBUG, "%s obj=%d name=%s", "getObjTypeName", module, name.c_str());
    return replyText(dev, v, name.data(), name.size());
}

int get_objPropType(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v))
        return 0;
    const int module = connectionState(dev).objSelect;
    const int property = connectionState(dev).objPropSelect;
    std::string name;
    bool valid = false;
    {
        ModuleLock lock;
        if (VROBase* m = moduleAt(module)) {
            const char* p = m->getPropName(property);
            name = p ? p : "";
            valid = true;
        }
    }
    if (!valid) {
        v->len = 0;
        return -2;
    }
    dcp_log(DCLOG_DEBUG, "%s obj=%d num=%d name=%s", "getObjPropName", module, property, name.c_str());
    return replyText(dev, v, name.data(), name.size());
}

int get_objProperty(RemoteDevice* dev, DCValue* v)
{
    const ConnectionState& c = connectionState(dev);
    int r;
    int value = 0;
    {
        ModuleLock lock;
        VROBase* m = moduleAt(c.objSelect);
        r = m && m->getProperty(c.objPropSelect, &value) == 0 ? 0 : -2;
    }
    v->type = DC_INT;
    v->value.i = r == 0 ? value : 0;
    return r;
}

int set_objProperty(RemoteDevice* dev, DCValue* v)
{
    if (v->flags & DCV_ABORTED)
        return 0;
    int value = 0;
    if (dc_type_is_bytes(v->type) || !integerOf(v, &value))
        return DCERR_PROPERTY_TYPE_MATCH;
    // Module set points and limits: only the connected client, if any.
    const int allowed = changeAllowedFrom(dev);
    if (allowed != 0)
        return allowed;
    const ConnectionState& c = connectionState(dev);
    int r;
    {
        ModuleLock lock;
        VROBase* m = moduleAt(c.objSelect);
        r = m ? m->setProperty(c.objPropSelect, value) : -2;
    }
    // A value the module refuses as out of its range (the high voltage's
    // set value outside its limits) is answered as such; any other refusal
    // as -2.
    if (r != 0 && r != DCERR_PROPERTY_RANGE)
        r = -2;
    dcp_log(DCLOG_DEBUG, "%s obj=%d num=%d value=%d return %d", "setObjProperty", c.objSelect, c.objPropSelect, value,
            r);
    return r;
}

int get_objPropSelectByName(RemoteDevice* dev, DCValue* v)
{
    const ConnectionState& c = connectionState(dev);
    return replyTextRead(dev, v, [&c](std::string& text) {
        text = selectionText(c, false);
        return 0;
    });
}

int set_objPropSelectByName(RemoteDevice* dev, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "set_objPropSelectByName");
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->type != DC_STRING || v->len > kMaxSelectionText)
            return DCERR_PROPERTY_SIZE_MATCH;
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        if (!isReceivedCommit(dev, v))
            return DCERR_PROPERTY_SIZE_MATCH;
        const std::string text = receivedText(dev, v, nullptr, true);
        receiveAbort(dev);
        return selectByName(connectionState(dev), text);
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return DCERR_PROPERTY_SIZE_MATCH;
    }
}

int get_objPropInfo(RemoteDevice* dev, DCValue* v)
{
    const ConnectionState& c = connectionState(dev);
    return replyTextRead(dev, v, [&c](std::string& text) {
        if (!moduleAt(c.objSelect))
            return -2;
        text = selectionText(c, true);
        return 0;
    });
}

} // namespace dezureva
