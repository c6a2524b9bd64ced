// Scan-job queue: acquisition jobs handed over by protocol clients as JSON
// texts, kept in a waiting queue keyed by their job id.
#ifndef CONTROLLER_FRAMEWORK_VROSCANMANAGER_H
#define CONTROLLER_FRAMEWORK_VROSCANMANAGER_H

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
};

class VROScanManager : public VROBase {
public:
    VROScanManager();
    ~VROScanManager() override {}

    int getJobCount();
    // Whole queue as compact JSON and a line break; *length counts the
    // terminating zero. The text stays valid until the next call.
    int getJobList(const char** text, int* length);
    int getJobState(const char* id);
    int removeJob(const char* id);
    int addJob(const char* text);
    void InitVariables();
    int report(ini2* document, int index, int verbosity) override;

private:
    Json::Value queue{Json::objectValue};
    std::string listText;
};

#endif
