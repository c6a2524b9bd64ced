// Scan-job queue: acquisition jobs handed over by protocol clients as JSON
// texts, kept in a waiting queue keyed by their job id. Each job is kept as
// its compact JSON text with the address of the host that posted it; the
// queue holds at most kMostJobs jobs and kMostQueueBytes bytes of texts and
// ids.
#ifndef CONTROLLER_FRAMEWORK_VROSCANMANAGER_H
#define CONTROLLER_FRAMEWORK_VROSCANMANAGER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <json/value.h>

#include "vrobase.h"

// Job states of getJobState.
enum {
    SM_JOB_WAITING = 0,
    SM_JOB_ACTIVE = 1,
    SM_JOB_UNKNOWN = 2,
    SM_ERR_MODE_OFF = -3300,
    SM_ERR_JOB_EXISTS = -3301,
    SM_ERR_QUEUE_FULL = -3302,
};

class VROScanManager : public VROBase {
public:
    static constexpr int kMostJobs = 256;
    static constexpr size_t kMostQueueBytes = 4u << 20;
    // A job id must fit the active job's id (255 bytes with its zero byte).
    static constexpr size_t kMostIdBytes = 254;

    VROScanManager();
    ~VROScanManager() override {}

    int getJobCount();
    // Whole queue as compact JSON and a line break; *length counts the
    // terminating zero. The text stays valid until the next call.
    int getJobList(const char** text, int* length);
    int getJobState(const char* id);
    int removeJob(const char* id);
    // poster: the address (network order) of the host that posts the job.
    int addJob(const char* text, uint32_t poster = 0);
    // Whether the job waits in the queue, and the address it came from.
    bool jobPoster(const char* id, uint32_t* poster) const;
    // Bytes of the waiting jobs' texts and ids.
    size_t queuedBytes() const { return bytes; }
    void InitVariables();
    int report(ini2* document, int index, int verbosity) override;

private:
    struct Job {
        std::string text;
        uint32_t poster = 0;
    };
    // Ordered by id, byte by byte, as the JSON object of the list is.
    std::map<std::string, Job> queue;
    size_t bytes = 0;
    std::string listText;
};

#endif
