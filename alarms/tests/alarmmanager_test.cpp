/*
 * Exercises the alarm container: its sort order, its one-copy-per-alarm rule, confirming and
 * erasing, the events its observers receive, and its behaviour under several threads. Most tests
 * raise alarms on stack or fixture descriptors and then compare both the list and the events that
 * a recording observer collected. Since destroying a manager removes its remaining alarms and
 * notifies observers, an observer has to be detached before it dies or else outlive the manager,
 * and descriptors have to outlive the alarms built on them. The last test works on the shared
 * instance and deletes it at both ends, so that no state passes to or from other tests.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "alarmmutex.h"

namespace {

// One notification as the observer saw it. The signature and facility number are copied during the
// call, because the element may be gone by the time a test looks at the event.
struct Event {
    ALARM_EVENT event;
    unsigned signature;
    int facilityNo;
    // Kept for comparing addresses only; after an ALARM_REMOVE it must not be dereferenced.
    const IAlarmElement* element;
};

// Has no lock of its own: it relies on the manager running one change at a time, observers
// included.
class Recorder : public IAlarmObserver {
public:
    std::vector<Event> events;
    void update(ALARM_EVENT event, const IAlarmElement* alarm) override
    {
        events.push_back({event, alarm->getSignature(), alarm->getFacilityNo(), alarm});
    }
};

// Gives each test a fresh manager with a recorder attached. Members are destroyed in reverse
// order, so the recorder goes first, then the manager, then the descriptors that the manager's
// alarms still point to. Moving the manager above the descriptors would break that.
class AlarmManagerTest : public ::testing::Test {
protected:
    // Importance, facility, problem, text, action, sound.
    BasicAlarmDescriptor error{3, 10, -1001, "error", 0, 0};
    BasicAlarmDescriptor error2{3, 11, -1002, "error 2", 0, 0};
    BasicAlarmDescriptor warning{4, 10, -10001, "warning", 1, 0};
    BasicAlarmDescriptor warning2{4, 11, -10002, "warning 2", 1, 0};
    BasicAlarmDescriptor plain4{4, 12, -1003, "plain", 0, 0};
    BasicAlarmDescriptor odd4{4, 13, -1004, "action 2", 2, 0};

    AlarmManager manager;
    Recorder recorder;

    void SetUp() override { manager.attach(&recorder); }
    // Alarms left over from a test are removed, with notifications, when the manager is destroyed.
    // By then the recorder no longer exists, so it must be detached here.
    void TearDown() override { manager.detach(&recorder); }

    // Inserts an alarm with a chosen creation time, so that sorting by age does not depend on the
    // clock. The local element may die on return because the manager stores a copy.
    bool raise(const BasicAlarmDescriptor& d, long created, int facilityNo = 0)
    {
        BasicAlarmElement e(d, facilityNo);
        e.setCreationTime(created);
        return manager.insert(&e);
    }

    // Lists the descriptor addresses from front to back. Two alarms that differ only in facility
    // number look the same here.
    std::vector<const BasicAlarmDescriptor*> order()
    {
        std::vector<const BasicAlarmDescriptor*> out;
        for (unsigned i = 0; i < manager.size(); ++i)
            out.push_back(manager.at(i)->getAlarmDescriptor());
        return out;
    }
};

using Order = std::vector<const BasicAlarmDescriptor*>;

TEST_F(AlarmManagerTest, MoreImportantAndOlderAlarmsComeFirst)
{
    // Importance 3 sorts before 4, so warning ends up last although it is the oldest. Between the
    // two errors the creation time decides, 200 before 300.
    ASSERT_TRUE(raise(warning, 100));
    ASSERT_TRUE(raise(error2, 300));
    ASSERT_TRUE(raise(error, 200));
    EXPECT_EQ(order(), (Order{&error, &error2, &warning}));
    EXPECT_EQ(manager.getWorst(), manager.at(0));
    EXPECT_EQ(manager.getWorst()->getCreationTime(), 200);

    // Equal in every rule: the newcomer goes behind.
    ASSERT_TRUE(raise(error, 200, 1));
    EXPECT_EQ(manager.at(1)->getFacilityNo(), 1);
    EXPECT_EQ(manager.at(2)->getAlarmDescriptor(), &error2);
}

TEST_F(AlarmManagerTest, AtEqualImportanceUnconfirmableThenUnconfirmedThenConfirmed)
{
    ASSERT_TRUE(raise(warning, 100));
    // at(0) is the container's own element; confirming it gives warning the confirmation time that
    // the next insert is sorted against.
    ASSERT_TRUE(manager.confirm(manager.at(0)));
    ASSERT_TRUE(raise(warning2, 200));
    // Unconfirmed goes in front of confirmed, although newer.
    EXPECT_EQ(order(), (Order{&warning2, &warning}));
    // Action 0 goes in front of confirmable ones, although newer.
    ASSERT_TRUE(raise(plain4, 300));
    EXPECT_EQ(order(), (Order{&plain4, &warning2, &warning}));
    // Confirming does not move an alarm.
    ASSERT_TRUE(manager.confirm(manager.at(1)));
    EXPECT_EQ(order(), (Order{&plain4, &warning2, &warning}));
    // An action without bit 0 sorts by age alone: older than plain4, it
    // goes in front.
    ASSERT_TRUE(raise(odd4, 250));
    EXPECT_EQ(order(), (Order{&odd4, &plain4, &warning2, &warning}));
}

// Checks the comparison by itself, without a container. A true result means that the first alarm
// may stay in front of the second.
TEST(AlarmOrder, SortRules)
{
    BasicAlarmDescriptor i3(3, 1, 1, "", 0, 0), i4a0(4, 1, 2, "", 0, 0), i4a1(4, 1, 3, "", 1, 0),
        i4a2(4, 1, 4, "", 2, 0), neg(-1, 1, 5, "", 0, 0);
    // Builds an element with the given age; a confirmation time of 1 is enough to mark it
    // confirmed, as any value but 0 does.
    auto make = [](const BasicAlarmDescriptor& d, long t, bool confirmed) {
        BasicAlarmElement e(d, 0);
        e.setCreationTime(t);
        if (confirmed)
            e.setConfirmTime(1);
        return e;
    };
    // Several pairs appear in both directions, so that a comparison answering true regardless
    // would be caught. The times are mostly chosen to contradict the expected order, which shows
    // that importance, action and confirmation are weighed before age.
    struct Case {
        BasicAlarmElement a, b;
        bool aFirst;
    } cases[] = {
        {make(i3, 9, false), make(i4a0, 1, false), true},
        {make(i4a0, 1, false), make(i3, 9, false), false},
        {make(neg, 9, false), make(i3, 1, false), true}, // signed comparison
        {make(i4a1, 1, false), make(i4a0, 9, false), false},
        {make(i4a0, 9, false), make(i4a1, 1, false), true},
        {make(i4a1, 9, false), make(i4a1, 1, true), true},
        {make(i4a1, 1, true), make(i4a1, 9, false), false},
        {make(i4a1, 1, true), make(i4a1, 9, true), true},
        {make(i4a2, 9, false), make(i4a0, 1, false), false}, // age only
        {make(i4a2, 1, false), make(i4a1, 9, false), true},
        {make(i4a0, 5, false), make(i4a0, 5, false), true}, // equal: a stays
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(AlarmManager::sortAlarms(&cases[i].a, &cases[i].b), cases[i].aFirst) << i;
}

// Within the container an alarm is known by its signature and facility number. This is looser than
// IsIdentical, which wants the same descriptor object.
TEST_F(AlarmManagerTest, InsertKeepsOneCopyPerAlarm)
{
    BasicAlarmElement mine(error, 0);
    ASSERT_TRUE(manager.insert(&mine));
    EXPECT_FALSE(manager.insert(&mine));
    EXPECT_FALSE(manager.insert(error, 0));
    // Same keys on another descriptor object is the same alarm.
    BasicAlarmDescriptor twin(3, 10, -1001, "other text", 1, 5);
    // The differing text, action and sound of the twin do not count, and the stored alarm keeps
    // the descriptor it came with.
    EXPECT_FALSE(manager.insert(twin, 0));
    ASSERT_EQ(manager.size(), 1u);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, ALARM_ADD);
    // The container keeps its own copy, and the observer saw that copy.
    EXPECT_NE(manager.at(0), &mine);
    EXPECT_EQ(recorder.events[0].element, manager.at(0));
    EXPECT_TRUE(manager.exists(&mine));

    // Another facility number is another alarm.
    EXPECT_TRUE(manager.insert(error, 1));
    EXPECT_EQ(manager.size(), 2u);
    EXPECT_EQ(recorder.events.size(), 2u);

    EXPECT_FALSE(manager.insert(static_cast<const IAlarmElement*>(nullptr)));
}

TEST_F(AlarmManagerTest, EraseRemovesTheContainersAlarm)
{
    ASSERT_TRUE(raise(error, 1));
    ASSERT_TRUE(raise(warning, 2));
    recorder.events.clear();

    // Erasing reports true when the alarm is not in the list afterwards, so an absent alarm and a
    // null pointer succeed as well, but without an event.
    EXPECT_TRUE(manager.erase(error2, 0)); // absent
    EXPECT_TRUE(manager.erase(error, 7));  // absent: other facility number
    EXPECT_TRUE(manager.erase(nullptr));
    EXPECT_TRUE(recorder.events.empty());

    // A distinct element with the same keys erases the container's copy.
    BasicAlarmElement probe(warning, 0);
    EXPECT_TRUE(manager.erase(&probe));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, ALARM_REMOVE);
    EXPECT_EQ(recorder.events[0].signature, warning.getSignature());
    // The event carries the container's copy, not the element the caller used to find it.
    EXPECT_NE(recorder.events[0].element, &probe);
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_FALSE(manager.exists(&probe));

    // The container's own element may be passed in.
    EXPECT_TRUE(manager.erase(manager.getWorst()));
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_EQ(manager.getWorst(), nullptr);
}

TEST_F(AlarmManagerTest, ConfirmChangesOnlyConfirmableAlarmsOnce)
{
    ASSERT_TRUE(raise(error, 1));
    ASSERT_TRUE(raise(warning, 2));
    recorder.events.clear();

    // Action 0 cannot be confirmed, so the call fails, the alarm stays unconfirmed and nobody is
    // notified.
    EXPECT_FALSE(manager.confirm(error, 0));
    EXPECT_FALSE(manager.isConfirmed(error, 0));
    EXPECT_FALSE(manager.confirm(static_cast<IAlarmElement*>(nullptr)));
    EXPECT_FALSE(manager.confirm(warning2, 0)); // absent
    EXPECT_TRUE(recorder.events.empty());

    BasicAlarmElement probe(warning, 0);
    EXPECT_TRUE(manager.confirm(&probe));
    EXPECT_FALSE(probe.isConfirmed()); // the caller's element is not touched
    EXPECT_TRUE(manager.isConfirmed(warning, 0));
    EXPECT_TRUE(manager.isConfirmed(&probe));
    // A second confirmation fails and sends no event, so observers hear of a confirmation once.
    EXPECT_FALSE(manager.confirm(&probe));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, ALARM_CONFIRM);
    // The error is at the front, which puts the confirmed warning at index 1.
    EXPECT_EQ(recorder.events[0].element, manager.at(1));
}

TEST_F(AlarmManagerTest, ConfirmAllConfirmsEveryConfirmableAlarm)
{
    ASSERT_TRUE(raise(error, 1));
    ASSERT_TRUE(raise(warning, 2));
    ASSERT_TRUE(raise(warning2, 3));
    recorder.events.clear();
    // The events follow list order: warning (created at 2) before warning2 (created at 3). The
    // error has action 0 and is passed over without making the call fail.
    EXPECT_TRUE(manager.confirmAll());
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].signature, warning.getSignature());
    EXPECT_EQ(recorder.events[1].signature, warning2.getSignature());
    EXPECT_FALSE(manager.at(0)->isConfirmed());
    EXPECT_TRUE(manager.at(1)->isConfirmed());
    EXPECT_TRUE(manager.at(2)->isConfirmed());
}

TEST_F(AlarmManagerTest, ReadingPastTheEndAndForeignDescriptors)
{
    EXPECT_EQ(manager.getWorst(), nullptr);
    EXPECT_EQ(manager.at(0), nullptr);
    ASSERT_TRUE(raise(error, 1));
    // max_size() gives 0 even while an alarm is stored, so it cannot serve as a limit on the
    // number of alarms.
    EXPECT_EQ(manager.max_size(), 0u);
    EXPECT_EQ(manager[0], manager.at(0));
    EXPECT_EQ(manager.at(manager.size()), nullptr);
    EXPECT_EQ(manager[1], nullptr);

    // A descriptor of version 2, where BasicAlarmDescriptor has version 1. The factory makes no
    // element for it and returns null, and the descriptor overloads then have nothing to work
    // with.
    struct OtherDescriptor : AlarmDescriptor {
        OtherDescriptor() : AlarmDescriptor(2) {}
    } other;
    EXPECT_EQ(AlarmManager::AlarmElementFactory(other, 0), nullptr);
    EXPECT_FALSE(manager.insert(other, 0));
    EXPECT_FALSE(manager.exists(other, 0));
    EXPECT_FALSE(manager.isConfirmed(other, 0));
    EXPECT_FALSE(manager.confirm(other, 0));
    // False here differs from the true given for an absent alarm: no element could be made to
    // search with.
    EXPECT_FALSE(manager.erase(other, 0));
    EXPECT_EQ(manager.size(), 1u);

    IAlarmElement* made = AlarmManager::AlarmElementFactory(error, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsIdentical(error, 3));
    delete made;
}

// The recorder and the descriptors stand outside the inner block because the manager's destructor
// still uses both. The warning goes in first but sorts behind the error, so the events show that
// removal follows list order and not insertion order.
TEST(AlarmManagerLifetime, DestructionRemovesEveryAlarmFrontFirst)
{
    BasicAlarmDescriptor error(3, 1, 1, "e", 0, 0), warning(4, 1, 2, "w", 1, 0);
    Recorder recorder;
    {
        AlarmManager manager;
        manager.attach(&recorder);
        ASSERT_TRUE(manager.insert(warning, 0));
        ASSERT_TRUE(manager.insert(error, 0));
        recorder.events.clear();
    }
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].event, ALARM_REMOVE);
    EXPECT_EQ(recorder.events[0].signature, error.getSignature());
    EXPECT_EQ(recorder.events[1].event, ALARM_REMOVE);
    EXPECT_EQ(recorder.events[1].signature, warning.getSignature());
}

// An observer that reads the list and raises a follow-up alarm from inside
// a notification: the lock lets the changing thread in again.
class FollowUp : public IAlarmObserver {
public:
    AlarmManager& manager;
    const BasicAlarmDescriptor& trigger;
    const BasicAlarmDescriptor& follow;
    std::vector<std::string> seen;
    FollowUp(AlarmManager& m, const BasicAlarmDescriptor& t, const BasicAlarmDescriptor& f)
        : manager(m), trigger(t), follow(f)
    {}
    void update(ALARM_EVENT event, const IAlarmElement* alarm) override
    {
        // Notes the size as seen during the call. An added alarm is already counted and a removed
        // one no longer is, yet its text can still be read.
        seen.push_back(std::string(alarmEventName(event)) + " " + alarm->getMsg() + " " +
                       std::to_string(manager.size()));
        // Reacting to the trigger alone ends the recursion: the nested call for the follow-up
        // alarm changes nothing more.
        if (event == ALARM_ADD && alarm->getAlarmDescriptor() == &trigger)
            manager.insert(follow, 0);
        if (event == ALARM_REMOVE && alarm->getAlarmDescriptor() == &trigger)
            manager.erase(follow, 0);
    }
};

TEST(AlarmManagerObservers, CalledInAttachOrderAndMayReenter)
{
    BasicAlarmDescriptor trigger(3, 1, 1, "trigger", 0, 0), follow(4, 1, 2, "follow", 1, 0);
    AlarmManager manager;
    FollowUp first(manager, trigger, follow);
    Recorder second;
    manager.attach(&first);
    manager.attach(&second);

    ASSERT_TRUE(manager.insert(trigger, 0));
    EXPECT_EQ(manager.size(), 2u);
    ASSERT_TRUE(manager.erase(trigger, 0));
    EXPECT_EQ(manager.size(), 0u);
    // Inserting the trigger gives size 1, and the nested insert gives 2 before the outer call
    // returns. On erase the trigger is already out while the follow-up remains, hence 1, and the
    // nested erase brings it to 0.
    EXPECT_EQ(first.seen,
              (std::vector<std::string>{"ADD trigger 1", "ADD follow 2", "REMOVE trigger 1", "REMOVE follow 0"}));
    // The second observer hears of the nested change first.
    ASSERT_EQ(second.events.size(), 4u);
    // The first observer makes its nested change before the outer notification reaches the second
    // one. The second therefore sees follow and only then trigger, so event order is not the order
    // in which changes began.
    EXPECT_EQ(second.events[0].signature, follow.getSignature());
    EXPECT_EQ(second.events[1].signature, trigger.getSignature());

    // Both observers are declared after the manager and die before it, so they must be detached by
    // hand. Without the first, a new trigger raises no follow-up alarm.
    manager.detach(&first);
    manager.detach(&second);
    ASSERT_TRUE(manager.insert(trigger, 0));
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_EQ(second.events.size(), 4u);
}

// An observer that takes itself out when it hears of an alarm.
class OneShot : public IAlarmObserver {
public:
    AlarmManager& manager;
    int calls = 0;
    explicit OneShot(AlarmManager& m) : manager(m) {}
    void update(ALARM_EVENT, const IAlarmElement*) override
    {
        ++calls;
        manager.detach(this);
    }
};

// The first observer leaves the list while it is being walked. The one behind it must still get
// that same ALARM_ADD, and the later ALARM_REMOVE reaches it alone.
TEST(AlarmManagerObservers, DetachingInsideUpdateSkipsNoOtherObserver)
{
    BasicAlarmDescriptor d(3, 1, 1, "a", 0, 0);
    AlarmManager manager;
    OneShot once(manager);
    Recorder after;
    manager.attach(&once);
    manager.attach(&after);

    ASSERT_TRUE(manager.insert(d, 0));
    ASSERT_TRUE(manager.erase(d, 0));
    EXPECT_EQ(once.calls, 1);
    ASSERT_EQ(after.events.size(), 2u);
    EXPECT_EQ(after.events[0].event, ALARM_ADD);
    EXPECT_EQ(after.events[1].event, ALARM_REMOVE);
    manager.detach(&after);
}

// Changes from several threads: each runs whole, observers included.
TEST(AlarmManagerConcurrency, ChangesFromManyThreadsDoNotOverlap)
{
    // Detects overlapping notifications: fetch_add returns the value before the increment, so
    // anything but 0 means that another update is still running. The yield makes such an overlap
    // more likely to show.
    struct Guarded : IAlarmObserver {
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> adds{0}, removes{0};
        void update(ALARM_EVENT event, const IAlarmElement*) override
        {
            if (inside.fetch_add(1) != 0)
                overlaps++;
            std::this_thread::yield();
            (event == ALARM_ADD ? adds : removes)++;
            inside.fetch_sub(1);
        }
    } observer;
    const int threads = 4, rounds = 200;
    // The descriptors outlive the container's copies.
    std::vector<BasicAlarmDescriptor> descriptors;
    // The vector is filled before the first insert and not changed afterwards; a reallocation
    // would move the descriptors that the alarms point to.
    for (int t = 0; t < threads; ++t)
        descriptors.emplace_back(3 + t % 2, t, -1000 - t, "x", t % 2, 0);
    AlarmManager manager;
    manager.attach(&observer);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value since the loop goes on changing it. The rest is captured by
        // reference, which holds because the workers are joined before those locals go away.
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                manager.insert(descriptors[t], i);
                // Each odd round erases the alarm of the even round before it, so the odd facility
                // numbers stay.
                if (i % 2 == 1)
                    manager.erase(descriptors[t], i - 1);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(observer.overlaps.load(), 0);
    // With 4 threads of 200 rounds that makes 800 adds and 400 removes, leaving 400 alarms.
    EXPECT_EQ(observer.adds.load(), threads * rounds);
    EXPECT_EQ(observer.removes.load(), threads * rounds / 2);
    EXPECT_EQ(manager.size(), unsigned(threads * rounds / 2));
    // Comparing neighbours shows that the interleaved inserts and erases kept the list sorted.
    for (unsigned i = 1; i < manager.size(); ++i)
        EXPECT_TRUE(AlarmManager::sortAlarms(manager.at(i - 1), manager.at(i))) << i;
    manager.detach(&observer);
}

// Looking for the alarm and adding it must be one locked step. Otherwise two of the 400 calls
// could both find it absent and both add it.
TEST(AlarmManagerConcurrency, RacingInsertsOfOneAlarmAddItOnce)
{
    BasicAlarmDescriptor error(3, 1, -5, "e", 0, 0);
    AlarmManager manager;
    Recorder recorder;
    manager.attach(&recorder);
    std::atomic<int> added{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (manager.insert(error, 0))
                    added++;
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_EQ(recorder.events.size(), 1u);
    manager.detach(&recorder);
}

// The holder takes the mutex three times, through lock() twice and try_lock() once, and so must
// unlock it three times before another thread can get in.
TEST(AlarmMutex, RecursiveForItsHolderAndBusyForOthers)
{
    Mutex m;
    m.lock();
    m.lock();
    EXPECT_TRUE(m.try_lock(0));
    bool other = true;
    // The attempt needs a thread of its own, as the holder would be let in again. other starts as
    // true, so a false result comes from the call.
    std::thread([&] { other = m.try_lock(0); }).join();
    EXPECT_FALSE(other);
    m.unlock();
    m.unlock();
    m.unlock();
    std::thread([&] {
        // The thread that took the mutex also has to release it.
        other = m.try_lock(0);
        if (other)
            m.unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST(AlarmManagerSingleton, AccessorsShareOneInstanceUntilDeleted)
{
    // Drops an instance that an earlier test may have left, so the checks below start on an empty
    // one.
    AlarmManager::deleteInstance();
    BasicAlarmDescriptor warning(4, 7, -10001, "Cover open", 1, 0);

    EXPECT_TRUE(createAlarmManager());
    AlarmManager* m = AlarmManager::getInstance();
    ASSERT_NE(m, nullptr);
    // Creating again succeeds but keeps the existing instance, as the unchanged pointer shows.
    EXPECT_TRUE(AlarmManager::createInstance());
    EXPECT_EQ(AlarmManager::getInstance(), m);
    EXPECT_EQ(getAlarmManagerActionsInstance(), static_cast<IAlarmActions*>(m));
    EXPECT_EQ(getAlarmManagerContainerInstance(), static_cast<IAlarmContainer*>(m));

    EXPECT_TRUE(AlarmManagerInsert(warning, 2));
    EXPECT_FALSE(AlarmManagerIsConfirmed(warning, 2));
    EXPECT_TRUE(getAlarmManagerActionsInstance()->confirm(warning, 2));
    EXPECT_TRUE(AlarmManagerIsConfirmed(warning, 2));
    // The free functions take either a descriptor with a facility number or an element. Both forms
    // find the same alarm, so one inserted by one form can be checked and erased by the other.
    BasicAlarmElement probe(warning, 2);
    EXPECT_TRUE(AlarmManagerIsConfirmed(&probe));
    EXPECT_FALSE(AlarmManagerInsert(&probe));
    EXPECT_TRUE(AlarmManagerErase(&probe));
    EXPECT_EQ(m->size(), 0u);
    EXPECT_TRUE(AlarmManagerInsert(&probe));
    EXPECT_TRUE(AlarmManagerErase(warning, 2));

    {
        // Constructing it is enough to receive events from the shared instance; no attach() call
        // is needed here.
        DebugAlarmObserver debug;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(getAlarmManagerContainerInstance()->insert(warning, 2));
        std::string out = testing::internal::GetCapturedStdout();
        // The signature 4007D8EF is importance 4, facility 7 and problem -10001 as 0x10000 - 10001
        // = 0xD8EF. The line in the old format shows the problem with its sign instead.
        EXPECT_EQ(out.rfind("virtual void DebugAlarmObserver::update(ALARM_EVENT, const "
                            "IAlarmElement*): ADD\n4007D8EF-2 Cover open ",
                            0),
                  0u)
            << out;
        EXPECT_NE(out.find("\nalarm information in old format: entity=7.2   ec=-10001 \n"), std::string::npos) << out;

        testing::internal::CaptureStdout();
        // Calls the observer directly with a value outside the known events, so the list is not
        // changed.
        debug.update(static_cast<ALARM_EVENT>(9), m->at(0));
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(": unknown (9)\n"), std::string::npos) << out;

        // Deleting the instance notifies the debug observer of the removal.
        testing::internal::CaptureStdout();
        // Runs while the observer is still alive, so that it hears of the removal. The pointer m
        // is invalid from here on.
        AlarmManager::deleteInstance();
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(": REMOVE\n"), std::string::npos) << out;
    }
    // A new instance starts empty and without observers.
    AlarmManager* fresh = AlarmManager::getInstance();
    EXPECT_EQ(fresh->size(), 0u);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fresh->insert(warning, 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The instance still holds an alarm on the local descriptor, so it has to go before this
    // function returns.
    AlarmManager::deleteInstance();
}

} // namespace
