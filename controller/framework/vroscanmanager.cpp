// Scan-job queue.
#include "vroscanmanager.h"

#include <cstring>
#include <memory>

#include <json/writer.h>

#include "ini2.h"
#include "jsonconv.h"
#include "vroglobals.h"

namespace {
const char* const kJobIdKey = "AcquisitionJobUID";

// An empty active id means that no job is active: it matches no id, not
// even the empty one.
bool isActiveId(const char* id)
{
    return gSmActiveJobId[0] != '\0' && strcmp(id, gSmActiveJobId) == 0;
}

std::string compactText(const Json::Value& v)
{
    try {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["commentStyle"] = "None";
        return Json::writeString(builder, v);
    } catch (...) {
        return "{}";
    }
}
} // namespace

VROScanManager::VROScanManager()
{
    setEntity(ENTITY_SCANMANAGER);
    setInstance(255);
    enableExtendedStateMachine();
    InitVariables();
    stateInit(0);
}

void VROScanManager::InitVariables()
{
    gSmJobListIsModified = 0;
}

int VROScanManager::getJobCount()
{
    return static_cast<int>(queue.size());
}

int VROScanManager::getJobList(const char** text, int* length)
{
    listText = compactText(queue) + "\n";
    if (text)
        *text = listText.c_str();
    if (length)
        *length = static_cast<int>(listText.size()) + 1;
    return 0;
}

int VROScanManager::getJobState(const char* id)
{
    if (!gIsSmModeEnabled)
        return SM_ERR_MODE_OFF;
    if (!id)
        return SM_JOB_UNKNOWN;
    if (isActiveId(id))
        return SM_JOB_ACTIVE;
    return queue.isMember(id) ? SM_JOB_WAITING : SM_JOB_UNKNOWN;
}

int VROScanManager::removeJob(const char* id)
{
    if (!id)
        return 0;
    if (isActiveId(id)) {
        slog(4, "%s: job with an ID of %zu bytes is active and cannot be deleted.", "removeJob", std::strlen(id));
        return 1;
    }
    if (queue.isMember(id)) {
        queue.removeMember(id);
        ++gSmJobListIsModified;
    } else {
        slog(5, "%s: Job with an ID of %zu bytes does not exist.", "removeJob", std::strlen(id));
    }
    return 0;
}

int VROScanManager::addJob(const char* text)
{
    if (!gIsSmModeEnabled) {
        slog(4, "%s: ScanManagerMode is not active.", "addJob");
        return SM_ERR_MODE_OFF;
    }
    Json::Value job;
    if (!text || !Json::parseText(text, job) || !job.isObject() || !job.isMember(kJobIdKey) ||
        job[kJobIdKey].isNull()) {
        slog(4, "%s: job has no ID! Not added to waiting queue.", "addJob");
        return -2;
    }
    const std::string id = Json::asString(job[kJobIdKey]);
    if (queue.isMember(id)) {
        slog(4, "%s: job with an ID of %zu bytes already exists", "addJob", id.size());
        return SM_ERR_JOB_EXISTS;
    }
    queue[id] = job;
    ++gSmJobListIsModified;
    slog(5, "%s: job with an ID of %zu bytes added to waiting queue", "addJob", id.size());
    return 0;
}

int VROScanManager::report(ini2* document, int index, int verbosity)
{
    static const char* const kWho = "virtual int VROScanManager::report(ini2*, int, int)";
    if (!document) {
        slog(3, "%s %d", kWho, -2);
        return -2;
    }
    char section[256] = "";
    GetReportSection(section, sizeof section);
    if (verbosity >= 7 && verbosity <= 9) {
        int n = 0;
        for (const std::string& id : queue.getMemberNames()) {
            char key[32];
            snprintf(key, sizeof key, "Job_%d", n++);
            document->set(section, key, id.c_str(), nullptr);
        }
    }
    if (verbosity >= 5 && verbosity <= 9) {
        document->set(section, "ScanManagerActive", static_cast<long>(gIsSmModeEnabled), nullptr);
        document->set(section, "ActiveJobId", gSmActiveJobId[0] ? gSmActiveJobId : "-- no active job --", nullptr);
        document->set(section, "JobsWaiting", static_cast<long>(queue.size()), nullptr);
    }
    const int result = VROBase::report(document, index, verbosity);
    if (result != 0)
        slog(3, "%s %d", kWho, result);
    return result;
}
