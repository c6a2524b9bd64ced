// Scan-job queue.
#include "vroscanmanager.h"

#include <malloc.h>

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

// Serves for whole jobs and for single ids, which come out quoted and escaped. A failure in the
// writer is turned into an empty object, so the list stays valid JSON.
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

// Builds the text anew in listText, which is why a later call invalidates the earlier pointer. An
// empty queue gives "{}" and a line break, with a length of 4.
int VROScanManager::getJobList(const char** text, int* length)
{
    // The object the compact writer makes of the queue: the members in the
    // order of their names, each id written as the writer writes a text.
    listText = "{";
    bool first = true;
    for (const auto& job : queue) {
        if (!first)
            listText += ',';
        first = false;
        listText += compactText(Json::Value(job.first));
        listText += ':';
        listText += job.second.text;
    }
    listText += "}\n";
    if (text)
        *text = listText.c_str();
    if (length)
        *length = static_cast<int>(listText.size()) + 1;
    return 0;
}

// The mode is checked before the id, so a null id also gives SM_ERR_MODE_OFF while the mode is
// off. An id that is active counts as active even if it is in the queue too.
int VROScanManager::getJobState(const char* id)
{
    if (!gIsSmModeEnabled)
        return SM_ERR_MODE_OFF;
    if (!id)
        return SM_JOB_UNKNOWN;
    if (isActiveId(id))
        return SM_JOB_ACTIVE;
    return queue.count(id) ? SM_JOB_WAITING : SM_JOB_UNKNOWN;
}

// Looks only at waiting jobs; *poster is left unchanged when the result is false.
bool VROScanManager::jobPoster(const char* id, uint32_t* poster) const
{
    const auto it = id ? queue.find(id) : queue.end();
    if (it == queue.end())
        return false;
    if (poster)
        *poster = it->second.poster;
    return true;
}

// Only the active job is refused, with 1. A null or unknown id returns 0 as well, so 0 means that
// the job is not waiting, not that one was removed.
int VROScanManager::removeJob(const char* id)
{
    if (!id)
        return 0;
    if (isActiveId(id)) {
        slog(4, "%s: job with an ID of %zu bytes is active and cannot be deleted.", "removeJob", std::strlen(id));
        return 1;
    }
    const auto it = queue.find(id);
    if (it != queue.end()) {
        // Must come before the erase, which invalidates the iterator. It takes off the same sum
        // that addJob added, so bytes always matches the queue's contents.
        bytes -= it->first.size() + it->second.text.size();
        queue.erase(it);
        ++gSmJobListIsModified;
        // The job's memory goes back to the system, not only to the heap.
        malloc_trim(0);
    } else {
        slog(5, "%s: Job with an ID of %zu bytes does not exist.", "removeJob", std::strlen(id));
    }
    return 0;
}

// All checks come before the first change, so a refused job leaves the queue, the byte count and
// the modification counter as they were. A duplicate is reported as such even when the queue is
// full.
int VROScanManager::addJob(const char* text, uint32_t poster)
{
    if (!gIsSmModeEnabled) {
        slog(4, "%s: ScanManagerMode is not active.", "addJob");
        return SM_ERR_MODE_OFF;
    }
    Json::Value job;
    // The order matters: the text is tested before it is parsed, and the value must be an object
    // before a member is looked up.
    if (!text || !Json::parseText(text, job) || !job.isObject() || !job.isMember(kJobIdKey) ||
        job[kJobIdKey].isNull()) {
        slog(4, "%s: job has no ID! Not added to waiting queue.", "addJob");
        return -2;
    }
    const std::string id = Json::asString(job[kJobIdKey]);
    if (id.size() > kMostIdBytes) {
        slog(4, "%s: job ID of %zu bytes is longer than %zu! Not added to waiting queue.", "addJob", id.size(),
             kMostIdBytes);
        return -2;
    }
    if (queue.count(id)) {
        slog(4, "%s: job with an ID of %zu bytes already exists", "addJob", id.size());
        return SM_ERR_JOB_EXISTS;
    }
    // The rewritten text is stored and counted, so whitespace and comments sent by the host take
    // up no queue space.
    std::string compact = compactText(job);
    // The limit is tested by subtraction, which cannot wrap because bytes never exceeds
    // kMostQueueBytes. With 4194000 of 4194304 bytes used, a job of 304 bytes still fits and one
    // of 305 is refused.
    const size_t size = id.size() + compact.size();
    // The caller logs a full queue (a host that keeps posting must not
    // flood the log).
    if (static_cast<int>(queue.size()) >= kMostJobs || size > kMostQueueBytes - bytes)
        return SM_ERR_QUEUE_FULL;
    Job& stored = queue[id];
    stored.text = std::move(compact);
    stored.poster = poster;
    bytes += size;
    ++gSmJobListIsModified;
    slog(5, "%s: job with an ID of %zu bytes added to waiting queue", "addJob", id.size());
    return 0;
}

// The job ids appear from verbosity 7, the counts from 5. The base then adds its own keys to the
// same section, as both take its name from GetReportSection.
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
        for (const auto& job : queue) {
            char key[32];
            // The number is the position in id order, so it can change for a job when others come
            // or go.
            snprintf(key, sizeof key, "Job_%d", n++);
            document->set(section, key, job.first.c_str(), nullptr);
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
