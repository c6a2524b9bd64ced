// Configuration, diagnostics and status handlers.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "alarmmanager.h"
#include "clienttext.h"
#include "dynamiccstring.h"
#include "handlers.h"
#include "ini2.h"
#include "log.h"
#include "secretsettings.h"
#include "settingscheck.h"
#include "vroctrl.h"
#include "vrodisplay.h"
#include "vroglobals.h"
#include "vroio.h"
#include "vrostatistic.h"
#include "vrosystem.h"

namespace dezureva {

int gImmediateTimeUpdate = 0;

namespace {

// Counters of StatisticCounter: the one a SET of DC_INT adds to, and the
// one a GET reads (a GET cannot select, so it stays 0).
int g_writeCounter = 0;
const int g_readCounter = 0;

// Writes completed by clients (noteClientWrite).
std::atomic<unsigned long> g_clientWrites{0};

// The report: every module writes its part, which costs about a
// millisecond of the serving thread under the module lock. It is built at
// most once a tick for a verbosity and handed to every client that asks in
// that tick, unless a client wrote something meanwhile: within a tick the
// modules do not run, so the copy is what a new build would give. Twenty
// clients asking at once cost one build. Under the module lock.
struct ReportCopy {
    bool valid = false;
    unsigned long tick = 0;
    int verbosity = 0;
    unsigned long writes = 0;
    std::string text;
};
ReportCopy g_report;

// Files served unchanged, loaded on first use.
std::unique_ptr<DynamicCString> g_modeDescription;
std::unique_ptr<DynamicCString> g_diagnosticGroups;

// Room of the alarm text, the zero byte included.
constexpr size_t kAlarmTextRoom = 640;

// The integer field of a number of any type; texts and buffers have none.
bool integerField(const DCValue* v, int32_t* out)
{
    if (dc_type_is_bytes(v->type))
        return false;
    *out = v->value.i;
    return true;
}

// A number for a call of the system module: DC_INT only (else wrongType),
// or with anyNumber the integer of any number (else -2348); then the guard
// and the call under the lock, whose answer is the handler's.
template <typename Call>
int systemNumber(RemoteDevice* dev, const DCValue* v, const char* who, bool anyNumber, int wrongType, Call call)
{
    int32_t n = 0;
    if (anyNumber ? !integerField(v, &n) : v->type != DC_INT)
        return anyNumber ? DCERR_PROPERTY_TYPE_MATCH : wrongType;
    n = v->value.i;
    dcp_log(DCLOG_DEBUG, "%s %d", who, n);
    if (int r = changeAllowedFrom(dev))
        return r;
    ModuleLock lock;
    return sysctrl ? call(n) : -11;
}

// A text that a module hands out (a pointer to its text and the length
// with the zero byte), read under the lock and copied for the client.
template <typename Read> int moduleText(RemoteDevice* dev, DCValue* v, const char* who, Read read)
{
    dcp_log(DCLOG_DEBUG, "%s", who);
    return replyTextRead(dev, v, [&read](std::string& out) {
        char* text = nullptr;
        int length = 0;
        const int r = read(&text, &length);
        if (r == 0 && text && length > 0)
            out.assign(text, strnlen(text, static_cast<size_t>(length)));
        return r;
    });
}

// A text that a client sends to a module: received into the connection's
// buffer, nothing applied before the commit, which hands the text (and its
// length with the zero byte) to apply under the lock. Numbers answer
// otherTypes.
template <typename Apply> int moduleTextSet(RemoteDevice* dev, DCValue* v, const char* who, int otherTypes, Apply apply)
{
    switch (receiveStep(v)) {
    case RX_BEGIN:
        dcp_log(DCLOG_DEBUG, "%s len=%u", who, v->len);
        if (int r = changeAllowedFrom(dev))
            return r;
        if (v->len > static_cast<uint32_t>(kMaxClientTextBytes))
            return DCERR_PROPERTY_SIZE_MATCH;
        return receiveBegin(dev, v);
    case RX_COMMIT: {
        // A command sent on its own has no text to commit.
        if (!isReceivedCommit(dev, v))
            return DCERR_PROPERTY_TYPE_MATCH;
        if (int r = changeAllowedFrom(dev))
            return r;
        size_t n = 0;
        char* text = receivedText(dev, v, &n);
        ModuleLock lock;
        return apply(text, static_cast<int>(n + 1));
    }
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    default:
        return otherTypes;
    }
}

// The same for the system module's texts.
int systemText(RemoteDevice* dev, DCValue* v, const char* who, int (VROSystem::*get)(char**, int*))
{
    return moduleText(dev, v, who,
                      [get](char** text, int* length) { return sysctrl ? (sysctrl->*get)(text, length) : -11; });
}

int systemTextSet(RemoteDevice* dev, DCValue* v, const char* who, int (VROSystem::*set)(char*, int))
{
    return moduleTextSet(dev, v, who, 0,
                         [set](char* text, int length) { return sysctrl ? (sysctrl->*set)(text, length) : -11; });
}

// One of the files served as they are: loaded into its cache when the
// cache is empty; an unreadable file leaves it empty and is tried again.
int fileText(RemoteDevice* dev, DCValue* v, std::unique_ptr<DynamicCString>& cache, const char* path, const char* who)
{
    dcp_log(DCLOG_DEBUG, "%s", who);
    if (v->type != DC_STRING)
        return 0;
    if (!cache)
        cache.reset(new DynamicCString());
    if (cache->size() <= 0 && cache->load(path) != 0)
        dcp_log(DCLOG_DEBUG, "%s: %s cannot be read", who, path);
    if (cache->size() <= 0)
        return replyText(dev, v, "", 0);
    return replyBytes(dev, v, cache->getBuffer(), static_cast<size_t>(cache->getSize()));
}

// Whether a counter can be read and written (under the lock): 0, -11
// without counters, -2344 for a number outside 0 to 30.
int counterCheck(int counter)
{
    if (!statistic || !statistic->hasCounters())
        return -11;
    return counter < 0 || counter >= STAT_COUNT ? DCERR_PROPERTY_RANGE : 0;
}

int getPmtVoltage(float* volts)
{
    ModuleLock lock;
    if (!mio)
        return -11;
    *volts = mio->getPmtVoltage();
    return 0;
}

// The high voltage: 0 (off), or within the device's limits ([PMT]
// VoltageMin, VoltageMax); any other value is refused with -2344, whatever
// the path (the module's own check holds it for every other caller).
int setPmtVoltage(float volts)
{
    ModuleLock lock;
    if (!mio)
        return -11;
    if (std::isnan(volts) || !mio->isPmtVoltageAllowed(volts)) {
        logRefusal("%s: %.1f V refused: outside the high voltage's limits", "setPmtVoltage",
                   static_cast<double>(volts));
        return DCERR_PROPERTY_RANGE;
    }
    return mio->setPmtVoltage(volts);
}

} // namespace

// ---- settings and mode files ----

int get_deviceConfig(RemoteDevice* dev, DCValue* v)
{
    // The service console's password hash goes to the panel only; every
    // other host reads the settings without it.
    const bool panel = !dev || isPanelConnection(dev);
    dcp_log(DCLOG_DEBUG, "%s", "doSystemGetDeviceConfig");
    return replyTextRead(dev, v, [panel](std::string& out) {
        char* text = nullptr;
        int length = 0;
        const int r = sysctrl ? sysctrl->getDeviceConfig(&text, &length) : -11;
        if (r == 0 && text && length > 0)
            out.assign(text, strnlen(text, static_cast<size_t>(length)));
        if (!panel)
            out = secretsettings::withoutSecrets(out);
        return r;
    });
}

int set_deviceConfig(RemoteDevice* dev, DCValue* v)
{
    // Who may reach or change the device is set on the device itself: a
    // text from any other connection than the panel's that would change
    // such a setting is refused whole.
    const bool panel = !dev || isPanelConnection(dev);
    std::string refused;
    const int r = moduleTextSet(dev, v, "doSystemSetDeviceConfig", 0, [&](char* text, int length) -> int {
        if (!sysctrl)
            return -11;
        if (!panel) {
            const std::string t(text, strnlen(text, static_cast<size_t>(length)));
            ini2 incoming(t.c_str(), static_cast<int>(t.size()));
            refused = settingscheck::accessSettingChange(incoming, sysctrl->getDeviceIni());
            if (!refused.empty())
                return DCERR_PROPERTY_ACCESS;
        }
        return sysctrl->setDeviceConfig(text, length);
    });
    if (!refused.empty())
        logRefusal("%s: refused, %s changes only from the panel", "set_deviceConfig", refused.c_str());
    return r;
}

int get_modeList(RemoteDevice* dev, DCValue* v)
{
    return systemText(dev, v, "doSystemGetModes", &VROSystem::getModes);
}

int set_modeList(RemoteDevice* dev, DCValue* v)
{
    if (dc_type_is_bytes(v->type))
        dcp_log(DCLOG_VERBOSE, "%s DC_STRING len=%d", "set_modeList", static_cast<int>(v->len));
    else if (v->type == DC_COMMAND && !(v->flags & DCV_ABORTED))
        dcp_log(DCLOG_VERBOSE, "%s DC_COMMAND len=%d", "set_modeList", static_cast<int>(v->len));
    return systemTextSet(dev, v, "doSystemSetModes", &VROSystem::setModes);
}

int set_modeRemove(RemoteDevice* dev, DCValue* v)
{
    return systemNumber(dev, v, "doSystemRemoveMode", false, DCERR_PROPERTY_TYPE_MATCH,
                        [](int id) { return sysctrl->removeMode(id); });
}

int get_modeDescription(RemoteDevice* dev, DCValue* v)
{
    return fileText(dev, v, g_modeDescription, "/opt/ONetMode.xml", "get_modeDescription");
}

int get_DiagnosticGroups(RemoteDevice* dev, DCValue* v)
{
    return fileText(dev, v, g_diagnosticGroups, "/opt/diagnostic.json", "get_DiagnosticGroups");
}

// ---- service actions ----

int get_actionList(RemoteDevice* dev, DCValue* v)
{
    return moduleText(dev, v, "doSystemGetActions", [](char** text, int* length) {
        return sysctrl ? sysctrl->getActionList(text, length, ActionListFilter) : -11;
    });
}

int get_ActionQualifier(RemoteDevice*, DCValue* v)
{
    v->type = DC_INT;
    v->value.i = ActionListFilter;
    return 0;
}

int set_ActionQualifier(RemoteDevice*, DCValue* v)
{
    int32_t filter = 0;
    if (!integerField(v, &filter))
        return DCERR_PROPERTY_TYPE_MATCH;
    ActionListFilter = filter;
    return 0;
}

int set_diagAction(RemoteDevice* dev, DCValue* v)
{
    // Any type: the value's integer field is the action number; a text
    // gives it in decimal.
    const auto run = [](int id) { return sysctrl->action(id); };
    switch (receiveStep(v)) {
    case RX_BEGIN:
        if (v->len > 32)
            return DCERR_PROPERTY_SIZE_MATCH;
        return receiveBegin(dev, v);
    case RX_ABORT:
        receiveAbort(dev);
        return 0;
    case RX_COMMIT:
        if (isReceivedCommit(dev, v)) {
            const char* text = receivedText(dev, v);
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text, &end, 10);
            if (end == text || *end || errno || n < INT32_MIN || n > INT32_MAX)
                return DCERR_PROPERTY_TYPE_MATCH;
            DCValue number{};
            number.type = DC_INT;
            number.value.i = static_cast<int32_t>(n);
            return systemNumber(dev, &number, "doSystemAction", true, 0, run);
        }
        break;
    default:
        break;
    }
    return systemNumber(dev, v, "doSystemAction", true, 0, run);
}

// ---- settings kept by the system module ----

int get_DemoMode(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    v->value.i = gDemoMode;
    return 0;
}

int set_DemoMode(RemoteDevice* dev, DCValue* v)
{
    // Through the system module's settings, so that its document and the
    // file stay one; the capture chain follows at the next start.
    return systemNumber(dev, v, "set_DemoMode", false, DCERR_PROPERTY_TYPE_MATCH, [](int on) {
        char text[64];
        snprintf(text, sizeof text, "[System]\nDemoMode=%d\n", on);
        const int r = sysctrl->setDeviceConfig(text, static_cast<int>(std::strlen(text)) + 1);
        if (r == 0)
            gDemoMode = on;
        return r;
    });
}

int get_MaintenanceInterval(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    ModuleLock lock;
    if (!sysctrl)
        return -11;
    v->value.i = sysctrl->getMaintenanceInterval();
    return 0;
}

int set_MaintenanceInterval(RemoteDevice* dev, DCValue* v)
{
    return systemNumber(dev, v, "set_MaintenanceInterval", false, DCERR_PROPERTY_TYPE_MATCH,
                        [](int hours) { return sysctrl->setMaintenanceInterval(hours); });
}

int get_MaintenanceEnabled(RemoteDevice*, DCValue* v)
{
    v->type = DC_INT;
    v->value.i = gIsMaintenanceSurveillanceEnabled;
    return 0;
}

int set_MaintenanceEnabled(RemoteDevice* dev, DCValue* v)
{
    return systemNumber(dev, v, "set_MaintenanceEnabled", false, DCERR_PROPERTY_TYPE_MATCH,
                        [](int on) { return sysctrl->setMaintenanceEnabled(on); });
}

int get_BeamDeflectorTimeout(RemoteDevice*, DCValue* v)
{
    int seconds = 0;
    int r;
    {
        ModuleLock lock;
        r = sysctrl ? sysctrl->getBeamDeflectorTimeout(&seconds) : -11;
    }
    if (r < 0)
        dcp_log(DCLOG_DEBUG, "%s: device do not support standby", "getBeamDeflectorTimeout");
    else
        dcp_log(DCLOG_DEBUG, "%s: timeout: %d", "getBeamDeflectorTimeout", seconds);
    v->type = DC_INT;
    v->value.i = seconds;
    return r;
}

int set_BeamDeflectorTimeout(RemoteDevice* dev, DCValue* v)
{
    if (v->type == DC_INT)
        dcp_log(DCLOG_VERBOSE, "%s: new timeout: %d", "setBeamDeflectorTimeout", v->value.i);
    // A value of another type is answered as a size mismatch.
    return systemNumber(dev, v, "setBeamDeflectorTimeout", false, DCERR_PROPERTY_SIZE_MATCH,
                        [](int seconds) { return sysctrl->setBeamDeflectorTimeout(seconds); });
}

// ---- hardware ----

int get_erasor(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "getSystemErasorState");
    ModuleLock lock;
    if (!sysctrl)
        return -11;
    v->type = DC_INT;
    v->value.i = sysctrl->getErasorState(0);
    return 0;
}

int set_erasor(RemoteDevice* dev, DCValue* v)
{
    return systemNumber(dev, v, "setSystemErasorState", true, 0, [](int on) { return sysctrl->setErasorState(on); });
}

int get_pmtVoltage(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "getPmtVoltage");
    float volts = 0.0f;
    const int r = getPmtVoltage(&volts);
    v->type = DC_FLOAT;
    v->value.f = volts;
    return r;
}

int set_pmtVoltage(RemoteDevice* dev, DCValue* v)
{
    // A float in volts, or whole volts as the user interface sends them.
    float volts;
    if (v->type == DC_FLOAT)
        volts = v->value.f;
    else if (v->type == DC_INT)
        volts = static_cast<float>(v->value.i);
    else
        return DCERR_PROPERTY_TYPE_MATCH;
    dcp_log(DCLOG_DEBUG, "%s %f", "setPmtVoltage", static_cast<double>(volts));
    if (int r = changeAllowedFrom(dev))
        return r;
    return setPmtVoltage(volts);
}

int get_pmtVoltageInt(RemoteDevice*, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "getPmtVoltage");
    float volts = 0.0f;
    const int r = getPmtVoltage(&volts);
    v->type = DC_INT;
    v->value.i = static_cast<int32_t>(volts);
    return r;
}

int set_pmtVoltageInt(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    dcp_log(DCLOG_DEBUG, "%s %d", "setPmtVoltage", v->value.i);
    if (int r = changeAllowedFrom(dev))
        return r;
    return setPmtVoltage(static_cast<float>(v->value.i));
}

int get_StatCnt(RemoteDevice*, DCValue* v)
{
    const int counter = g_readCounter;
    unsigned long value = 0;
    int r = 0;
    {
        ModuleLock lock;
        r = counterCheck(counter);
        if (r == 0)
            value = statistic->getEvent(static_cast<VROSTAT>(counter));
    }
    dcp_log(DCLOG_DEBUG, "%s %d", "getStatCnt", counter);
    v->type = DC_INT;
    v->value.i = static_cast<int32_t>(value);
    return r;
}

int set_StatCnt(RemoteDevice* dev, DCValue* v)
{
    int32_t number = 0;
    if (!integerField(v, &number))
        return DCERR_PROPERTY_TYPE_MATCH;
    if (int r = changeAllowedFrom(dev))
        return r;
    if (v->type != DC_INT) {
        // Any other type selects the counter of later writes.
        g_writeCounter = number;
        return 0;
    }
    const int counter = g_writeCounter;
    int r = 0;
    {
        ModuleLock lock;
        r = counterCheck(counter);
        if (r == 0)
            statistic->Event(static_cast<VROSTAT>(counter), number, 0);
    }
    dcp_log(DCLOG_DEBUG, "%s, %d %d", "setStatCnt", counter, number);
    return r;
}

int get_SlotFoilIn(RemoteDevice*, DCValue* v)
{
    if (v->type != DC_INT)
        return DCERR_PROPERTY_TYPE_MATCH;
    int bits = 0;
    {
        ModuleLock lock;
        if (!display)
            return -11;
        for (int i = 0; i < 6; ++i)
            if (display->getSlot(i) & 0x11u)
                bits |= 1 << i;
    }
    v->value.i = bits;
    return 0;
}

int get_SlotLeds(RemoteDevice* dev, DCValue* v)
{
    return replyTextRead(dev, v, [](std::string& out) {
        if (!display)
            return -11;
        char number[16];
        for (int i = 0; i < 6; ++i) {
            snprintf(number, sizeof number, i ? ",%d" : "%d", static_cast<int>(display->getSlot(i)));
            out += number;
        }
        return 0;
    });
}

int set_DisplayText(RemoteDevice* dev, DCValue* v)
{
    if (v->type != DC_STRING && v->type != DC_COMMAND)
        return DCERR_PROPERTY_SIZE_MATCH;
    return moduleTextSet(dev, v, "setDisplayText", 0, [](char* text, int) {
        if (!display)
            return -11;
        display->setAppOutput(text);
        return 0;
    });
}

// ---- clock, log and reports ----

int set_systemdate(RemoteDevice* dev, DCValue* v)
{
    return moduleTextSet(dev, v, "set_systemdate", 0, [](char* text, int) {
        // The clock is set through the controller's clock hook; the
        // immediate flag counts for this date only.
        const int r = ::setSystemDate(text, gImmediateTimeUpdate > 0);
        gImmediateTimeUpdate = 0;
        return r;
    });
}

int get_verbosity(RemoteDevice*, DCValue* v)
{
    v->type = DC_INT;
    v->value.i = gLogVerbosity;
    return 0;
}

int set_verbosity(RemoteDevice* dev, DCValue* v)
{
    int32_t verbosity = 0;
    if (!integerField(v, &verbosity))
        return DCERR_PROPERTY_TYPE_MATCH;
    dcp_log(DCLOG_DEBUG, "%s %d", "doUpdateVerbosity", verbosity);
    if (int r = changeAllowedFrom(dev))
        return r;
    ModuleLock lock;
    gLogVerbosity = verbosity;
    if (Log* current = connectlog ? connectlog : stdlog)
        current->setVerbosity(verbosity);
    return 0;
}

void noteClientWrite()
{
    ++g_clientWrites;
}

int get_report(RemoteDevice* dev, DCValue* v)
{
    dcp_log(DCLOG_DEBUG, "%s", "doSystemReport");
    return replyTextRead(dev, v, [](std::string& out) {
        const unsigned long tick = vroGetTime();
        const unsigned long writes = g_clientWrites.load();
        ReportCopy& c = g_report;
        if (!c.valid || c.tick != tick || c.verbosity != gLogVerbosity || c.writes != writes) {
            c.valid = false;
            char* text = nullptr;
            int length = 0;
            const int r = ::getReport(&text, &length);
            if (r != 0)
                return r;
            c.text.assign(text && length > 0 ? text : "",
                          text && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0);
            c.valid = true;
            c.tick = tick;
            c.verbosity = gLogVerbosity;
            c.writes = writes;
        }
        out = c.text;
        return 0;
    });
}

int get_systemCondition(RemoteDevice* dev, DCValue* v)
{
    if (isRelease(v))
        return 0;
    std::string records;
    int length = v->len > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v->len);
    int r;
    {
        ModuleLock lock;
        char* buffer = nullptr;
        r = ::getSystemCondition(&buffer, &length);
        if (r == 0 && buffer && length > 0)
            records.assign(buffer, static_cast<size_t>(length));
    }
    dcp_log(DCLOG_DEBUG, "%s %d", "doSystemGetCondition", r);
    if (r == DCERR_PROPERTY_SIZE_MATCH)
        v->len = static_cast<uint32_t>(length);
    if (r != 0)
        return r;
    return replyBytes(dev, v, records.data(), records.size());
}

int get_ActiveAlarms(RemoteDevice* dev, DCValue* v)
{
    return replyTextRead(dev, v, [](std::string& out) {
        IAlarmActions* alarms = getAlarmManagerActionsInstance();
        const unsigned n = alarms ? alarms->size() : 0;
        for (unsigned i = 0; i < n; ++i) {
            const IAlarmElement* alarm = alarms->at(i);
            char record[kAlarmTextRoom];
            unsigned length = 0;
            if (!alarm || !alarm->serialize(record, static_cast<unsigned>(sizeof record), &length))
                break;
            // Only whole records, each with its separator, and the zero byte.
            const size_t separator = out.empty() ? 0 : 1;
            if (out.size() + separator + length + 1 > kAlarmTextRoom)
                break;
            if (separator)
                out += '|';
            out.append(record, length);
        }
        return 0;
    });
}

int get_rfidData(RemoteDevice* dev, DCValue* v)
{
    return systemText(dev, v, "doSystemGetRfidData", &VROSystem::getImagePlateData);
}

int set_rfidData(RemoteDevice* dev, DCValue* v)
{
    return systemTextSet(dev, v, "doSystemSetRfidData", &VROSystem::setImagePlateData);
}

} // namespace dezureva
