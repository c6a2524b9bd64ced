// The firmware alarm bridge: values of "ActiveAlarms" in the property
// database raise, confirm and remove alarms in the alarm container, as a
// test observer of the container sees them; the user's confirmation comes
// back through the user interface's alarm observer.
#include <vector>

#include <QDateTime>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "fwalarmmanager.h"
#include "genericvaluerecord.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "waitfor.h"

namespace {

struct Event {
    ALARM_EVENT event;
    unsigned signature;
    int facilityNo;
    int action;
    bool confirmed;
    long creationTime;
    const BasicAlarmDescriptor *descriptor;
};

// Every event of the container.
class RecordingObserver : public IAlarmObserver {
public:
    RecordingObserver() { AlarmManager::getInstance()->attach(this); }
    ~RecordingObserver() { AlarmManager::detachObserver(this); }
    void update(ALARM_EVENT event, const IAlarmElement *alarm) override
    {
        events.push_back({event, alarm->getSignature(), alarm->getFacilityNo(), alarm->getAction(),
                          alarm->isConfirmed(), alarm->getCreationTime(), alarm->getAlarmDescriptor()});
    }
    std::vector<Event> events;
};

// The scanner's kind of bridge: records what reaches confirmAlarm, and
// whether it was the bridge's own copy.
class TestBridge : public FwAlarmManager {
public:
    void confirmAlarm(const IAlarmElement *alarm) override
    {
        confirmed.push_back(alarm);
        ownCopy.push_back(knownAlarms.contains(const_cast<IAlarmElement *>(alarm)));
    }
    int known() const { return int(knownAlarms.size()); }
    std::vector<const IAlarmElement *> confirmed;
    std::vector<bool> ownCopy;
};

// Importance 4, facility 101, problem 3: a confirmable warning of facility
// number 1 (action 1), created at 0x5F5E1000.
const char *const kWarning = "Ae(1,40650003,1,1,0,5F5E1000,0)";
const char *const kWarningConfirmed = "Ae(1,40650003,1,1,0,5F5E1000,5F5E1234)";
const unsigned kWarningSignature = 0x40650003u;

class FwAlarms : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiAlarmObserver::getInstance(); // before the test observer: screens hear first
        ASSERT_EQ(AlarmManager::getInstance()->size(), 0u);
        QObject::connect(GuiAlarmObserver::getInstance(), &GuiAlarmObserver::alarmUpdated, &context,
                         [this](ALARM_EVENT event, GuiAlarmElement *element) {
                             if (event == ALARM_ADD)
                                 shown.push_back(element);
                         });
    }
    void TearDown() override { EXPECT_EQ(AlarmManager::getInstance()->size(), 0u); }

    // The record of "ActiveAlarms" in the database, with a value.
    static int activeAlarms(const QString &value)
    {
        PropertyDatabase *db = PropertyDatabase::getInstance();
        const QString key = QStringLiteral("Firmware/ActiveAlarms");
        if (db->id(key) < 0) {
            GenericValueRecord record(QString(), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
            db->insert(key, record);
        }
        db->update(db->find(key), value);
        return db->id(key);
    }

    // Sets the value and waits until the bridge has taken it.
    void putValue(const QString &value)
    {
        MessageCapture capture;
        activeAlarms(value);
        ASSERT_TRUE(waitFor([&] { return !capture.containing(QStringLiteral("ActiveAlarms:")).isEmpty(); }));
    }

    RecordingObserver observer;
    QObject context;
    std::vector<GuiAlarmElement *> shown;
};

TEST_F(FwAlarms, DatabaseValuesRaiseConfirmAndRemove)
{
    TestBridge bridge;
    const int id = activeAlarms(QString());
    bridge.setDatabaseId(id);
    EXPECT_TRUE(observer.events.empty());

    putValue(QString::fromLatin1(kWarning));
    ASSERT_EQ(observer.events.size(), 1u);
    const Event &added = observer.events[0];
    EXPECT_EQ(added.event, ALARM_ADD);
    EXPECT_EQ(added.signature, kWarningSignature);
    EXPECT_EQ(added.facilityNo, 1);
    EXPECT_EQ(added.action, 1);
    EXPECT_FALSE(added.confirmed);
    EXPECT_EQ(added.creationTime, 0x5F5E1000L);
    ASSERT_EQ(AlarmManager::getInstance()->size(), 1u);
    EXPECT_STREQ(AlarmManager::getInstance()->at(0)->getMsg(),
                 "Alarm from Firmware. No further information available.");

    // The same alarm again (blanks around it) changes nothing.
    putValue(QStringLiteral("  %1 ").arg(QString::fromLatin1(kWarning)));
    EXPECT_EQ(observer.events.size(), 1u);

    // Confirmed by the controller: confirmed in the container, and the
    // confirmation comes back once, with the bridge's copy.
    putValue(QString::fromLatin1(kWarningConfirmed));
    ASSERT_EQ(observer.events.size(), 2u);
    EXPECT_EQ(observer.events[1].event, ALARM_CONFIRM);
    EXPECT_TRUE(AlarmManager::getInstance()->at(0)->isConfirmed());
    ASSERT_EQ(bridge.confirmed.size(), 1u);
    EXPECT_TRUE(bridge.ownCopy[0]);
    EXPECT_NE(bridge.confirmed[0], AlarmManager::getInstance()->at(0));
    EXPECT_EQ(bridge.confirmed[0]->getSignature(), kWarningSignature);
    EXPECT_EQ(bridge.confirmed[0]->getFacilityNo(), 1);
    putValue(QString::fromLatin1(kWarningConfirmed) + QStringLiteral("|"));
    EXPECT_EQ(observer.events.size(), 2u);
    EXPECT_EQ(bridge.confirmed.size(), 1u);

    // A blank value removes every alarm of the bridge.
    putValue(QStringLiteral("   "));
    ASSERT_EQ(observer.events.size(), 3u);
    EXPECT_EQ(observer.events[2].event, ALARM_REMOVE);
    EXPECT_EQ(AlarmManager::getInstance()->size(), 0u);
    EXPECT_EQ(bridge.known(), 0);
}

TEST_F(FwAlarms, SameControllerAlarmKeepsItsPooledDescriptor)
{
    TestBridge bridge;
    // Two records that differ only in the facility number: two alarms on
    // one descriptor.
    bridge.putActiveAlarms(QStringLiteral("Ae(1,40650003,1,1,0,100,0) | Ae(1,40650003,2,1,0,100,0)"));
    ASSERT_EQ(observer.events.size(), 2u);
    EXPECT_EQ(observer.events[0].facilityNo, 1);
    EXPECT_EQ(observer.events[1].facilityNo, 2);
    EXPECT_EQ(observer.events[0].descriptor, observer.events[1].descriptor);

    // A later value with the second one, at another creation time: the
    // same alarm, so only the first goes.
    bridge.putActiveAlarms(QStringLiteral("Ae(1,40650003,2,1,0,200,0)"));
    ASSERT_EQ(observer.events.size(), 3u);
    EXPECT_EQ(observer.events[2].event, ALARM_REMOVE);
    EXPECT_EQ(observer.events[2].facilityNo, 1);
    EXPECT_EQ(bridge.known(), 1);

    // Another action or sound is another descriptor.
    IAlarmElement *a = bridge.createAlarm(4, 101, 9, "x", 1, 0, 1, 0, 0);
    IAlarmElement *b = bridge.createAlarm(4, 101, 9, "other text", 1, 0, 1, 0, 0);
    IAlarmElement *c = bridge.createAlarm(4, 101, 9, "x", 1, 2, 1, 0, 0);
    EXPECT_EQ(a->getAlarmDescriptor(), b->getAlarmDescriptor());
    EXPECT_STREQ(b->getMsg(), "x"); // the first message stays
    EXPECT_NE(a->getAlarmDescriptor(), c->getAlarmDescriptor());
    EXPECT_TRUE(FwAlarmManager::contains({a}, b));
    EXPECT_FALSE(FwAlarmManager::contains({a}, c));
    delete a;
    delete b;
    delete c;

    bridge.putActiveAlarms(QString());
    EXPECT_EQ(observer.events.back().event, ALARM_REMOVE);
}

TEST_F(FwAlarms, MalformedRecordsAreSkipped)
{
    TestBridge bridge;
    const QString text = QStringLiteral("ae(1,40650003,1,1,0,100,0)|"  // prefix in lower case
                                        "Ae(1,40650003,1,1,0,100|"     // no closing bracket
                                        "Ae(1,40650003,1,1,0,100)|"    // six fields
                                        "Ae(1,00650003,1,1,0,100,0)|"  // importance 0
                                        "Ae(1,40650000,1,1,0,100,0)|"  // problem 0
                                        "Ae(1,80650003,1,1,0,100,0)|"  // importance 8: beyond a signed signature
                                        "Ae(1,40650003,1,zz,0,100,0)|" // not hexadecimal
                                        "||"
                                        " Ae(1,40650003,5,1,0,100,0,77) "); // eight fields: taken
    bridge.putActiveAlarms(text);
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_EQ(observer.events[0].facilityNo, 5);
    bridge.putActiveAlarms(QString());
}

TEST_F(FwAlarms, NewAlarmThatIsAlreadyConfirmed)
{
    TestBridge bridge;
    bridge.putActiveAlarms(QString::fromLatin1(kWarningConfirmed));
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_EQ(observer.events[0].event, ALARM_ADD);
    EXPECT_TRUE(observer.events[0].confirmed);
    EXPECT_EQ(AlarmManager::getInstance()->at(0)->getConfirmTime(), 0x5F5E1234L);
    EXPECT_TRUE(bridge.confirmed.empty());
    bridge.putActiveAlarms(QString());
}

TEST_F(FwAlarms, UserConfirmationReachesConfirmAlarmOnce)
{
    TestBridge bridge;
    bridge.putActiveAlarms(QString::fromLatin1(kWarning));
    ASSERT_EQ(shown.size(), 1u);

    // Events other than a confirmation, and a null element, do nothing.
    bridge.alarmUpdated(ALARM_ADD, shown[0]);
    bridge.alarmUpdated(ALARM_REMOVE, shown[0]);
    bridge.alarmUpdated(ALARM_CONFIRM, nullptr);
    EXPECT_TRUE(bridge.confirmed.empty());

    GuiAlarmObserver::getInstance()->confirmAlarm(shown[0]);
    ASSERT_EQ(bridge.confirmed.size(), 1u);
    EXPECT_TRUE(bridge.ownCopy[0]);
    EXPECT_EQ(bridge.confirmed[0]->getSignature(), kWarningSignature);
    EXPECT_TRUE(AlarmManager::getInstance()->at(0)->isConfirmed());
    EXPECT_TRUE(shown[0]->isConfirmed());
    // Confirmed already: nothing more.
    GuiAlarmObserver::getInstance()->confirmAlarm(shown[0]);
    EXPECT_EQ(bridge.confirmed.size(), 1u);

    // An alarm that the bridge did not raise.
    const BasicAlarmDescriptor own(4, 0x121, 10, "No scanner modes for class available", 1, 0);
    AlarmManager::getInstance()->insert(own, 0);
    ASSERT_EQ(shown.size(), 2u);
    GuiAlarmObserver::getInstance()->confirmAlarm(shown[1]);
    EXPECT_EQ(bridge.confirmed.size(), 1u);
    AlarmManager::getInstance()->erase(own, 0);

    bridge.putActiveAlarms(QString());
}

TEST_F(FwAlarms, ErrorCodesBecomeFirmwareWarnings)
{
    TestBridge bridge;
    bridge.putActiveErrorCodes(QStringLiteral("64, 1A"));
    ASSERT_EQ(observer.events.size(), 2u);
    EXPECT_EQ(observer.events[0].signature, BasicAlarmDescriptor::makeSignature(4, 257, 100));
    EXPECT_EQ(observer.events[0].action, 1);
    EXPECT_EQ(observer.events[1].signature, BasicAlarmDescriptor::makeSignature(4, 257, 26));
    EXPECT_EQ(observer.events[1].action, 0);
    EXPECT_EQ(observer.events[0].facilityNo, 0);
    EXPECT_LE(QDateTime::currentSecsSinceEpoch() - observer.events[0].creationTime, 60);

    // Empty parts, 0 and text that is no number give no alarm.
    bridge.putActiveErrorCodes(QStringLiteral("0,, zz,1A"));
    ASSERT_EQ(observer.events.size(), 3u);
    EXPECT_EQ(observer.events[2].event, ALARM_REMOVE);
    EXPECT_EQ(observer.events[2].signature, BasicAlarmDescriptor::makeSignature(4, 257, 100));
    bridge.putActiveErrorCodes(QString());
    EXPECT_EQ(AlarmManager::getInstance()->size(), 0u);
}

TEST_F(FwAlarms, SecondDatabaseIdIsRefused)
{
    TestBridge bridge;
    const int id = activeAlarms(QString());
    {
        MessageCapture capture;
        bridge.setDatabaseId(id);
        bridge.setDatabaseId(id + 1000);
        EXPECT_EQ(capture.containing(QStringLiteral("setting Id of PropertyDatabase for serialized alarms:")).size(),
                  2);
        const QStringList refused = capture.containing(QStringLiteral("Id for alarms already exists with id="));
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused[0].startsWith(QLatin1String("C ")));
        EXPECT_TRUE(refused[0].contains(QStringLiteral("%1 . No change is done.").arg(id))) << refused[0].toStdString();
    }
    // Still watching the first record.
    putValue(QString::fromLatin1(kWarning));
    EXPECT_EQ(observer.events.size(), 1u);
    putValue(QString());
    EXPECT_EQ(observer.events.size(), 2u);
}

TEST_F(FwAlarms, BaseConfirmAlarmOnlyLogs)
{
    FwAlarmManager bridge;
    bridge.putActiveAlarms(QString::fromLatin1(kWarning));
    ASSERT_EQ(shown.size(), 1u);
    MessageCapture capture;
    GuiAlarmObserver::getInstance()->confirmAlarm(shown[0]);
    EXPECT_EQ(capture.containing(QStringLiteral("is not implemented. Signature:  \"40650003\"")).size(), 1)
        << capture.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        capture.containing(QStringLiteral("Please implement your own method to confirm a firmware alarm.")).size(), 1);
    bridge.putActiveAlarms(QString());
}

TEST_F(FwAlarms, DestroyedBridgeTakesItsAlarmsAlong)
{
    {
        TestBridge bridge;
        bridge.putActiveAlarms(QStringLiteral("Ae(1,40650003,1,1,0,100,0)|Ae(1,30650004,2,0,0,100,0)"));
        ASSERT_EQ(AlarmManager::getInstance()->size(), 2u);
    }
    EXPECT_EQ(AlarmManager::getInstance()->size(), 0u);
    ASSERT_EQ(observer.events.size(), 4u);
    EXPECT_EQ(observer.events[3].event, ALARM_REMOVE);
}

} // namespace
