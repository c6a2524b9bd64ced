// Module base of the controller: identity (entity and instance), the state
// machine with its ENTRY/DO/EXIT steps, state timeout and timer, the error,
// warning and info codes with the alarms they raise, the 8-byte condition
// record, the named integer properties and the module's report section.
//
// Every module of the controller derives from VROBase. The application steps
// each pooled module once per 10 ms tick by calling execute() under
// threadMutex; nothing here has a lock of its own.
//
// A derived module sets its entity and instance in its constructor
// (setEntity, setInstance), optionally enables the extended state machine and
// calls stateInit with its first state; its constructor also calls its own
// initProps when it has one (the base constructor runs the base version).
// A module that overrides one of the overloaded operations (getCondition,
// hasError, isBusy, Init, recover) adds "using VROBase::<name>;" so that the
// other overloads stay visible.
#ifndef CONTROLLER_FRAMEWORK_VROBASE_H
#define CONTROLLER_FRAMEWORK_VROBASE_H

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "alarmentities.h"

class ini2;
class BasicAlarmDescriptor;
class BasicAlarmElement;

// Step kinds of the module state machine.
enum state_action {
    ENTRY = 0,
    DO = 1,
    EXIT = 2,
    STATE_TIMEOUT = 3,
    TIMER_EXPIRED = 4,
};
typedef state_action StateAction;

// State bounds the base knows: below 100 working states, 100..199 error
// states, 200 unusable.
enum {
    STATE_ERROR_FIRST = 100,
    STATE_USELESS = 200,
};

// One module condition, 8 bytes: code (little-endian int32), then the
// subcode byte (only for a negative code, else 0), 255, the instance byte
// and the entity id byte. Also the record of the condition buffer.
struct COND_STRUCT {
    int32_t code;
    unsigned char entity[4];
};
static_assert(sizeof(COND_STRUCT) == 8, "condition records are 8 bytes");

// Subcode name table row; a table ends with code 0.
struct codeElement {
    int code;
    const char* name;
};

class VROBase;

// Setter of a property with limits: a member function of the module.
// A derived module's member is stored with a static_cast to this type.
typedef int (VROBase::*PropSetter)(int);

// Backing record of a property with limits. INT_MAX marks a value or limit
// as not given.
struct PropInfo {
    long is = 0;
    long set = INT_MAX;
    long limitlo = INT_MAX;
    long limithi = INT_MAX;
    long warnlo = INT_MAX;
    long warnhi = INT_MAX;
    long check = 1;  // not read or written by the module base
    long hidden = 0; // nonzero: not reportable
    PropSetter setter = nullptr;
};

// Warnings are -13000..-10000, both included; every other nonzero code is
// an error. There is no info range.
inline bool isWarningCode(int code)
{
    return code >= -13000 && code <= -10000;
}
inline bool isErrorCode(int code)
{
    return code != 0 && !isWarningCode(code);
}

class VROBase {
public:
    VROBase();
    VROBase(const VROBase&) = delete;
    VROBase& operator=(const VROBase&) = delete;

    // State names: decimal text of at most 4 characters in the base.
    virtual const char* createStateName(int s);
    virtual void startStateTimeout(unsigned long d);
    virtual void startTimer(unsigned long d);
    virtual void stopTimer();
    virtual int hasTimeout();
    virtual unsigned long getTimer();
    virtual StateAction getStateAction();
    virtual void enableExtendedStateMachine();
    virtual int checkCommand(int c);
    virtual void initProps();
    // Module log: "[ENTITY] " prefix (except for OTHER), then the text.
    virtual void slog(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual ~VROBase();
    virtual int Init(int);
    virtual int setOpmode(int mode);
    virtual int getOpmode();
    virtual int hasError();
    virtual int isUseless();
    virtual int getError();
    virtual int setError(int code, int subcode);
    virtual int getWarning();
    virtual int setWarning(int code);
    virtual int confirmWarning();
    virtual int setInfo(int code);
    virtual int getInfo();
    virtual const unsigned char* getErrorEntity();
    virtual COND_STRUCT* getCondition();
    virtual int getCondition(COND_STRUCT* out, int clear);
    virtual const char* getErrorSubcodename();
    virtual int getState();
    virtual int setState(int s);
    virtual int getLastState();
    virtual int stateInit(int s);
    virtual int stateTransition(int next);
    virtual const char* getStateName(int s);
    virtual int recover();
    virtual int setParams(ini2* settings);
    virtual int execute();
    virtual int isBusy();
    virtual int report(ini2* document, int index, int verbosity);
    virtual uint32_t getEntity() const;
    virtual int getRevision();
    virtual int getPropCount();
    virtual const char* getPropName(int i);
    virtual int getProperty(int i, int* out);
    virtual int getProperty(const char* name, int* out);
    virtual int setProperty(int i, int v);

    // Not virtual.
    void setErrorSubcodenames(const codeElement* table);
    // Module name: entity name, "_" and instance + 1 unless the instance
    // is 255; kept up to date by setEntity and setInstance.
    const char* getEntityName();
    static const char* getEntityName(int id);
    int getEntityId() const { return entityWord[3]; }
    int getInstance() const { return entityWord[2]; }

    void addProperty(const char* name, PropInfo* info);
    void addProperty(const char* name, long* value);
    int getPropNameIdx(const char* name);
    void cleanUpProps();
    bool isPropertyReportable(int i);
    // "VroProp(ENTITY.name,is=..[,set=..,warnlo=..,warnhi=..,limitlo=..,limithi=..])",
    // cut to size; returns the characters written, at most size.
    int serializeProperty(int i, char* buffer, int size, bool withLimits);
    // Appends the report section name to section.
    void GetReportSection(char* section, int size);
    // Name of the module's concrete class.
    const char* getTypeName();

    // The module's current alarm element (for tests and the alarm view).
    const BasicAlarmElement* getAlarmElement() const { return alarmElement; }
    int getSubcode() const { return subcode; }
    int getConfirmedCode() const { return confirmedCode; }
    bool isExtendedStateMachine() const { return extendedMode; }
    StateAction getStepKind() const { return stepKind; }
    unsigned long getStateTimeout() const { return stateTimeout; }

protected:
    void setEntity(int id)
    {
        entityWord[3] = static_cast<unsigned char>(id);
        dropEntityName();
    }
    void setInstance(int instance)
    {
        entityWord[2] = static_cast<unsigned char>(instance);
        dropEntityName();
    }
    // Replaces the module's alarm element and descriptor for code (not yet
    // in the container).
    void createAlarm(int code);

    bool extendedMode = false;
    bool entryPending = false;
    StateAction stepKind = ENTRY;
    unsigned long stateTimeout = 0;
    unsigned long stateTimeoutStart = 0;
    unsigned long timer = 0;
    unsigned long timerStart = 0;
    char decimalText[5] = {0};
    const codeElement* subcodeNames = nullptr;
    BasicAlarmDescriptor* alarmDescriptor = nullptr;
    BasicAlarmElement* alarmElement = nullptr;
    int state = 0;
    int lastState = 0;
    std::map<int, std::string> stateNames;
    long opmode = 0;
    // Property table, index order = registration order.
    std::vector<long*> propValues;
    std::vector<PropInfo*> propInfos;
    std::vector<const char*> propNames;
    int pendingCommand = 0;
    int code = 0;
    int subcode = 0;
    int confirmedCode = 0;
    unsigned char entityWord[4] = {0, 255, 255, ENTITY_OTHER};
    COND_STRUCT condition = {0, {0, 255, 255, ENTITY_OTHER}};
    char* entityName = nullptr;

private:
    void dropEntityName();
    void buildEntityName();
    void fillCondition(COND_STRUCT* out, bool subcodeOnlyWhenNegative);
    void replaceAlarm(int newCode);
    std::string typeName;
    bool forcedUseless = false;
};

#endif
