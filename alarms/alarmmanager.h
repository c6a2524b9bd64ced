// The process-wide list of active alarms, kept sorted so that its first
// element is always the most pressing alarm, with observers that are told
// of every addition, removal and confirmation.
#ifndef ALARMS_ALARMMANAGER_H
#define ALARMS_ALARMMANAGER_H

#include <vector>

#include "alarmdescriptor.h"
#include "alarmelement.h"

class Mutex;

enum ALARM_EVENT {
    ALARM_ADD = 0,
    ALARM_REMOVE = 1,
    ALARM_CONFIRM = 2,
};

// "ADD", "REMOVE", "CONFIRM", or null for another value.
const char* alarmEventName(ALARM_EVENT event);

class IAlarmObserver {
public:
    // Called on the thread that changed the list, inside the container's
    // lock, with the container's own element. For a removal the element is
    // deleted as soon as update returns.
    virtual void update(ALARM_EVENT event, const IAlarmElement* alarm) = 0;

protected:
    ~IAlarmObserver() {}
};

// What producers of alarms see.
class IAlarmContainer {
public:
    virtual unsigned size() const = 0;
    virtual unsigned max_size() const = 0;
    virtual bool exists(const AlarmDescriptor& d, int facilityNo) = 0;
    virtual bool exists(IAlarmElement* e) = 0;
    virtual bool isConfirmed(const AlarmDescriptor& d, int facilityNo) = 0;
    virtual bool insert(const IAlarmElement* e) = 0;
    virtual bool insert(const AlarmDescriptor& d, int facilityNo) = 0;
    virtual bool erase(IAlarmElement* e) = 0;
    virtual bool erase(const AlarmDescriptor& d, int facilityNo) = 0;

protected:
    virtual ~IAlarmContainer() {}
};

// What consumers of alarms see.
class IAlarmActions {
public:
    virtual void print() const = 0;
    virtual IAlarmElement* getWorst() = 0;
    virtual bool confirm(IAlarmElement* e) = 0;
    virtual bool confirm(const AlarmDescriptor& d, int facilityNo) = 0;
    virtual bool confirmAll() = 0;
    virtual unsigned size() const = 0;
    virtual IAlarmElement* at(unsigned i) = 0;
    virtual IAlarmElement* operator[](unsigned i) = 0;

protected:
    virtual ~IAlarmActions() {}
};

class AlarmPublisher {
public:
    virtual IAlarmElement* getWorst() = 0;

    // Observers are not owned. Not locked: attach during start-up.
    void attach(IAlarmObserver* observer);
    // Takes the observer out (an observer that is destroyed before the
    // container must do so).
    void detach(IAlarmObserver* observer);

protected:
    virtual ~AlarmPublisher() {}
    void notify(ALARM_EVENT event, const IAlarmElement* alarm);

    std::vector<IAlarmObserver*> observers;
};

class AlarmManager : public virtual IAlarmContainer, public virtual IAlarmActions, private AlarmPublisher {
public:
    // Normally reached through the singleton (getInstance and friends).
    AlarmManager();
    AlarmManager(const AlarmManager&) = delete;
    AlarmManager& operator=(const AlarmManager&) = delete;

    IAlarmElement* getWorst() override;
    // Erases every alarm (front first, each notified REMOVE).
    ~AlarmManager() override;
    void print() const override;
    unsigned max_size() const override;
    unsigned size() const override;
    bool exists(const AlarmDescriptor& d, int facilityNo) override;
    bool exists(IAlarmElement* e) override;
    bool insert(const AlarmDescriptor& d, int facilityNo) override;
    bool insert(const IAlarmElement* e) override;
    bool erase(const AlarmDescriptor& d, int facilityNo) override;
    bool erase(IAlarmElement* e) override;
    bool confirm(IAlarmElement* e) override;
    bool confirm(const AlarmDescriptor& d, int facilityNo) override;
    bool confirmAll() override;
    bool isConfirmed(const AlarmDescriptor& d, int facilityNo) override;
    IAlarmElement* at(unsigned i) override;
    IAlarmElement* operator[](unsigned i) override;

    // Whether the container's alarm equal to e is confirmed; false when
    // there is none.
    bool isConfirmed(IAlarmElement* e);

    using AlarmPublisher::attach;
    using AlarmPublisher::detach;

    // Singleton.
    static bool createInstance();
    static AlarmManager* getInstance();
    static void deleteInstance();
    static IAlarmActions* getActionsInstance();
    static IAlarmContainer* getContainerInstance();
    static void attachObserver(IAlarmObserver* observer);
    // Takes the observer out of the instance, if there is one.
    static void detachObserver(IAlarmObserver* observer);

    // A new BasicAlarmElement for a version 1 descriptor, else null; the
    // caller owns it.
    static IAlarmElement* AlarmElementFactory(const AlarmDescriptor& d, int facilityNo);

    // True when a stays in front of b.
    static bool sortAlarms(const IAlarmElement* a, const IAlarmElement* b);
    static int checkImportance(const IAlarmElement* a, const IAlarmElement* b);

private:
    // First element with the same importance, facility, problem and
    // facilityNo; its index in *index.
    IAlarmElement* find(const IAlarmElement* e, unsigned* index) const;
    IAlarmElement* remove(unsigned index);

    std::vector<IAlarmElement*> elements;
    Mutex* mutex;

    static AlarmManager* instance;
};

// Prints every event of the container on standard output. Attaches itself
// to the singleton.
class DebugAlarmObserver : public IAlarmObserver {
public:
    DebugAlarmObserver();
    virtual ~DebugAlarmObserver();
    DebugAlarmObserver(const DebugAlarmObserver&) = delete;
    DebugAlarmObserver& operator=(const DebugAlarmObserver&) = delete;
    void update(ALARM_EVENT event, const IAlarmElement* alarm) override;
};

bool createAlarmManager();
IAlarmActions* getAlarmManagerActionsInstance();
IAlarmContainer* getAlarmManagerContainerInstance();
bool AlarmManagerInsert(const IAlarmElement* e);
bool AlarmManagerInsert(const AlarmDescriptor& d, int facilityNo);
bool AlarmManagerErase(IAlarmElement* e);
bool AlarmManagerErase(const AlarmDescriptor& d, int facilityNo);
bool AlarmManagerIsConfirmed(IAlarmElement* e);
bool AlarmManagerIsConfirmed(const AlarmDescriptor& d, int facilityNo);

#endif
