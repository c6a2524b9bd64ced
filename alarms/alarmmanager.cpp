/*
 * Keeps the active alarms in one list of owned copies and tells observers about changes. An
 * element passed in serves as a key: find looks up the stored alarm with the same identity, and
 * insert, erase and confirm act on that one. These three hold the recursive mutex from the lookup
 * until the observers have returned. The descriptor forms build a temporary element and go the
 * same way, and the plain functions at the end forward to the singleton. A separate guard protects
 * the singleton pointer.
 */
#include "alarmmanager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "alarmmutex.h"

namespace {

// Guards the creation and destruction of the singleton.
std::mutex& instanceGuard()
{
    // A local static is built on first use, so the guard is ready even when a static object of
    // another source file asks for the manager during start-up.
    static std::mutex guard;
    return guard;
}

bool sameAlarm(const IAlarmElement* a, const IAlarmElement* b)
{
    // This is the identity of an alarm in the list. Action, sound, text and times do not count, so
    // an alarm differing only in those is a duplicate.
    return a->getImportance() == b->getImportance() && a->getFacility() == b->getFacility() &&
           a->getProblem() == b->getProblem() && a->getFacilityNo() == b->getFacilityNo();
}

// Holds the container's mutex for one scope.
class Locked {
public:
    explicit Locked(Mutex* m) : m(m) { m->lock(); }
    // Releasing in the destructor covers the early returns in insert, erase and confirm.
    ~Locked() { m->unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Mutex* m;
};

} // namespace

const char* alarmEventName(ALARM_EVENT event)
{
    switch (event) {
    case ALARM_ADD:
        return "ADD";
    case ALARM_REMOVE:
        return "REMOVE";
    case ALARM_CONFIRM:
        return "CONFIRM";
    }
    return nullptr;
}

// ---- AlarmPublisher ----

void AlarmPublisher::attach(IAlarmObserver* observer)
{
    observers.push_back(observer);
}

void AlarmPublisher::detach(IAlarmObserver* observer)
{
    // Removes every entry of an observer that was attached more than once; an unknown observer
    // changes nothing.
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void AlarmPublisher::notify(ALARM_EVENT event, const IAlarmElement* alarm)
{
    // Over a copy: an observer may attach or detach observers (itself too)
    // from inside update. Every observer attached when the change happened
    // hears of it, unless it was taken out before its turn.
    const std::vector<IAlarmObserver*> list(observers);
    for (IAlarmObserver* o : list)
        if (std::find(observers.begin(), observers.end(), o) != observers.end())
            o->update(event, alarm);
}

// ---- AlarmManager ----

AlarmManager* AlarmManager::instance = nullptr;

AlarmManager::AlarmManager() : mutex(new Mutex) {}

AlarmManager::~AlarmManager()
{
    // Each erase shortens the list, which ends the loop. The mutex must be deleted afterwards
    // because erase locks it.
    while (!elements.empty())
        erase(elements.front());
    delete mutex;
    mutex = nullptr;
}

int AlarmManager::checkImportance(const IAlarmElement* a, const IAlarmElement* b)
{
    int ia = a->getImportance();
    int ib = b->getImportance();
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

bool AlarmManager::sortAlarms(const IAlarmElement* a, const IAlarmElement* b)
{
    int c = checkImportance(a, b);
    if (c != 0)
        return c < 0;
    int actA = a->getAction();
    int actB = b->getAction();
    // At equal importance an alarm with action 0 goes in front of one that needs confirmation,
    // whatever their times.
    if ((actA & 1) != 0 && actB == 0)
        return false;
    if (actA == 0 && (actB & 1) != 0)
        return true;
    // Among alarms that need confirmation, the unconfirmed ones come first.
    if ((actA & 1) != 0 && (actB & 1) != 0) {
        bool confA = a->isConfirmed();
        bool confB = b->isConfirmed();
        if (confA != confB)
            return !confA;
    }
    // Older alarms come first. Equal times give true in both directions, which insert relies on to
    // put the newcomer last; for the same reason this is not the strict ordering that std::sort
    // requires.
    return a->getCreationTime() <= b->getCreationTime();
}

// Writes *index only on a match and takes no lock itself.
IAlarmElement* AlarmManager::find(const IAlarmElement* e, unsigned* index) const
{
    if (e == nullptr)
        return nullptr;
    for (unsigned i = 0; i < elements.size(); ++i) {
        if (sameAlarm(elements[i], e)) {
            if (index != nullptr)
                *index = i;
            return elements[i];
        }
    }
    return nullptr;
}

IAlarmElement* AlarmManager::remove(unsigned index)
{
    // The caller must pass a valid index and becomes the owner of the element.
    IAlarmElement* e = elements[index];
    elements.erase(elements.begin() + index);
    return e;
}

IAlarmElement* AlarmManager::getWorst()
{
    return elements.empty() ? nullptr : elements.front();
}

void AlarmManager::print() const
{
    for (const IAlarmElement* e : elements)
        e->print();
}

unsigned AlarmManager::max_size() const
{
    return 0;
}

unsigned AlarmManager::size() const
{
    return static_cast<unsigned>(elements.size());
}

bool AlarmManager::exists(IAlarmElement* e)
{
    return find(e, nullptr) != nullptr;
}

bool AlarmManager::isConfirmed(IAlarmElement* e)
{
    IAlarmElement* found = find(e, nullptr);
    return found != nullptr && found->isConfirmed();
}

bool AlarmManager::insert(const IAlarmElement* e)
{
    if (e == nullptr)
        return false;
    Locked hold(mutex);
    if (find(e, nullptr) != nullptr)
        return false;
    // The list owns this copy, so the caller may free its own element right after the call.
    IAlarmElement* copy = e->clone();
    // Behind every alarm that sorts equal to the new one.
    auto pos = elements.begin();
    // With importances 3 (time 10) and 4 in the list and a new 3 (time 30) of the same action, the
    // loop passes the first, stops at the 4 and inserts at index 1.
    while (pos != elements.end() && sortAlarms(*pos, copy))
        ++pos;
    elements.insert(pos, copy);
    notify(ALARM_ADD, copy);
    return true;
}

bool AlarmManager::erase(IAlarmElement* e)
{
    if (e == nullptr)
        return true;
    Locked hold(mutex);
    unsigned index = 0;
    // An absent alarm counts as success, since the wanted state is already reached.
    if (find(e, &index) == nullptr)
        return true;
    IAlarmElement* gone = remove(index);
    // Observers run after the removal, so they see the list without the alarm, but before the
    // delete, so their pointer is still valid.
    notify(ALARM_REMOVE, gone);
    delete gone;
    return true;
}

bool AlarmManager::confirm(IAlarmElement* e)
{
    if (e == nullptr)
        return false;
    Locked hold(mutex);
    IAlarmElement* found = find(e, nullptr);
    // No event is sent when the alarm is absent, already confirmed or needs no confirmation.
    if (found == nullptr || !found->confirm())
        return false;
    notify(ALARM_CONFIRM, found);
    return true;
}

bool AlarmManager::confirmAll()
{
    // Index by index: each confirm locks by itself, and an observer may
    // change the list in between.
    for (unsigned i = 0; i < elements.size(); ++i)
        confirm(elements[i]);
    // The result does not tell whether any alarm changed.
    return true;
}

IAlarmElement* AlarmManager::at(unsigned i)
{
    // The element still belongs to the list, so the caller must not delete it.
    return i < elements.size() ? elements[i] : nullptr;
}

IAlarmElement* AlarmManager::operator[](unsigned i)
{
    return at(i);
}

// Descriptor forms: the same through a temporary element.

bool AlarmManager::exists(const AlarmDescriptor& d, int facilityNo)
{
    // The temporary gets a new creation time, which does no harm because the lookup ignores times.
    IAlarmElement* tmp = AlarmElementFactory(d, facilityNo);
    bool r = tmp != nullptr && exists(tmp);
    delete tmp;
    return r;
}

bool AlarmManager::isConfirmed(const AlarmDescriptor& d, int facilityNo)
{
    IAlarmElement* tmp = AlarmElementFactory(d, facilityNo);
    bool r = tmp != nullptr && isConfirmed(tmp);
    delete tmp;
    return r;
}

bool AlarmManager::insert(const AlarmDescriptor& d, int facilityNo)
{
    IAlarmElement* tmp = AlarmElementFactory(d, facilityNo);
    bool r = tmp != nullptr && insert(static_cast<const IAlarmElement*>(tmp));
    delete tmp;
    return r;
}

bool AlarmManager::erase(const AlarmDescriptor& d, int facilityNo)
{
    IAlarmElement* tmp = AlarmElementFactory(d, facilityNo);
    // An unsupported descriptor version gives false here, while a supported one gives true even if
    // no such alarm is listed.
    bool r = tmp != nullptr && erase(tmp);
    delete tmp;
    return r;
}

bool AlarmManager::confirm(const AlarmDescriptor& d, int facilityNo)
{
    IAlarmElement* tmp = AlarmElementFactory(d, facilityNo);
    bool r = tmp != nullptr && confirm(tmp);
    delete tmp;
    return r;
}

IAlarmElement* AlarmManager::AlarmElementFactory(const AlarmDescriptor& d, int facilityNo)
{
    // The version must be tested before the cast: the descriptor classes have no virtual
    // functions, so dynamic_cast could not check the type.
    if (d.version != 1)
        return nullptr;
    return new BasicAlarmElement(static_cast<const BasicAlarmDescriptor&>(d), facilityNo);
}

// ---- singleton ----

bool AlarmManager::createInstance()
{
    return getInstance() != nullptr;
}

AlarmManager* AlarmManager::getInstance()
{
    // Test and creation share one guarded section, so two threads making the first call get the
    // same manager.
    std::lock_guard<std::mutex> guard(instanceGuard());
    if (instance == nullptr)
        instance = new AlarmManager;
    return instance;
}

void AlarmManager::deleteInstance()
{
    AlarmManager* old;
    {
        // This guard is not recursive; if it were held during the delete, an observer calling
        // getInstance would block on its own thread.
        std::lock_guard<std::mutex> guard(instanceGuard());
        old = instance;
    }
    // Not under the guard: the removals notify observers, which may read
    // the instance.
    delete old;
    std::lock_guard<std::mutex> guard(instanceGuard());
    if (instance == old)
        instance = nullptr;
}

IAlarmActions* AlarmManager::getActionsInstance()
{
    return getInstance();
}

IAlarmContainer* AlarmManager::getContainerInstance()
{
    return getInstance();
}

void AlarmManager::attachObserver(IAlarmObserver* observer)
{
    // Attaching creates the manager when there is none yet.
    getInstance()->attach(observer);
}

void AlarmManager::detachObserver(IAlarmObserver* observer)
{
    std::lock_guard<std::mutex> guard(instanceGuard());
    // Does not go through getInstance, so an observer destroyed after deleteInstance does not
    // bring a new manager to life.
    if (instance != nullptr)
        instance->detach(observer);
}

// ---- DebugAlarmObserver ----

DebugAlarmObserver::DebugAlarmObserver()
{
    AlarmManager::attachObserver(this);
}

DebugAlarmObserver::~DebugAlarmObserver()
{
    AlarmManager::detachObserver(this);
}

void DebugAlarmObserver::update(ALARM_EVENT event, const IAlarmElement* alarm)
{
    printf("%s: ", "virtual void DebugAlarmObserver::update(ALARM_EVENT, const IAlarmElement*)");
    const char* name = alarmEventName(event);
    if (name != nullptr)
        printf("%s", name);
    else
        printf("unknown (%d)", static_cast<int>(event));
    printf("\n");
    if (alarm == nullptr)
        return;
    alarm->print();
    printf("alarm information in old format:");
    printf(" entity=%d.%d  ", alarm->getFacility(), alarm->getFacilityNo());
    printf(" ec=%d ", alarm->getProblem());
    printf("\n");
}

// ---- plain functions ----

bool createAlarmManager()
{
    // Like the other plain functions below, this creates the manager on first use.
    return AlarmManager::createInstance();
}

IAlarmActions* getAlarmManagerActionsInstance()
{
    return AlarmManager::getActionsInstance();
}

IAlarmContainer* getAlarmManagerContainerInstance()
{
    return AlarmManager::getContainerInstance();
}

bool AlarmManagerInsert(const IAlarmElement* e)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->insert(e);
}

bool AlarmManagerInsert(const AlarmDescriptor& d, int facilityNo)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->insert(d, facilityNo);
}

bool AlarmManagerErase(IAlarmElement* e)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->erase(e);
}

bool AlarmManagerErase(const AlarmDescriptor& d, int facilityNo)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->erase(d, facilityNo);
}

bool AlarmManagerIsConfirmed(IAlarmElement* e)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->isConfirmed(e);
}

bool AlarmManagerIsConfirmed(const AlarmDescriptor& d, int facilityNo)
{
    AlarmManager* m = AlarmManager::getInstance();
    return m != nullptr && m->isConfirmed(d, facilityNo);
}
