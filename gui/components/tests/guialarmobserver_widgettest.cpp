// The user interface's alarm observer and the event history: alarms of the
// alarm container come out as alarmUpdated in the event-loop thread and are
// recorded through the settings-file connector "PropConnector", whose user
// file keeps them across a restart.
#include <memory>
#include <thread>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "connectorwatch.h"
#include "fileconnector.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "messagecapture.h"
#include "propdbalarmobserver.h"
#include "propertydatabase.h"
#include "testfileconnector.h"
#include "testlanguage.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// An alarm to be confirmed whose action has a further bit. Descriptors
// outlive the alarms of the container.
const BasicAlarmDescriptor confirmWithSound(4, 0x121, 77, "action 3", 3, 0);

// What a receiver of alarmUpdated saw: the event, the element's data at the
// time, and the thread it ran in.
struct Seen {
    // The element is a copy. After ALARM_REMOVE the observer deletes its own element, so a stored
    // pointer would dangle by the time the test looks at it.
    ALARM_EVENT event;
    GuiAlarmElement element;
    QThread *thread;
};

class GuiAlarmObserverTest : public ::testing::Test {
protected:
    // Runs once for the suite. Both observers are singletons shared by the tests, so the tests
    // have to clean up the alarms and the database keys themselves.
    static void SetUpTestSuite()
    {
        loadTestLanguage();
        // As the application's constructor does.
        PropDbAlarmObserver::create();
        GuiAlarmObserver::getInstance();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        observer = GuiAlarmObserver::getInstance();
        // The observer outlives the fixture. With context as the receiver, Qt drops the connection
        // when the fixture is destroyed, so a later alarm can't call the lambda with a dead this.
        QObject::connect(observer, &GuiAlarmObserver::alarmUpdated, &context,
                         [this](ALARM_EVENT event, GuiAlarmElement *element) {
                             seen.push_back({event, *element, QThread::currentThread()});
                         });
    }

    void TearDown() override
    {
        AlarmManager *alarms = AlarmManager::getInstance();
        // Goes through the container rather than clearing it behind the observer's back: each
        // erase also makes the observer drop its element. Otherwise leftovers such as
        // InternalGuiError would keep the next test's alarm from being new.
        while (alarms->size() > 0)
            alarms->erase(alarms->at(0));
        stopConnector();
        // Every key of the test goes, so the next test starts afresh.
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys()) {
            // The language is loaded once for the suite, so its key has to survive the cleanup
            // between tests.
            if (key != str("UI/locale"))
                db->remove(db->id(key));
        }
        // Delivers what is still queued from the cleanup now, so that it doesn't land in the next
        // test.
        QCoreApplication::processEvents();
    }

    QString path(const char *name) const { return dir.filePath(str(name)); }
    // Replaces the whole file. QFile closes on return, so the text is on disk before a connector
    // reads it. A failed ASSERT leaves this helper but not the calling test.
    void write(const char *name, const char *text)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The connection string names the base file first and the user file after the comma.
    QString connection() const { return path("prop.ini") + QLatin1Char(',') + path("prop_user.ini"); }

    // Starts "PropConnector" over prop.ini and prop_user.ini on the
    // program's database and registers it.
    void startConnector() { ASSERT_TRUE(connector.start(path("prop.ini"), path("prop_user.ini"))); }
    void stopConnector() { connector.stop(); }

    static QString value(const char *key) { return PropertyDatabase::getInstance()->find(str(key)).value; }
    // Finds the observer's element by signature, which doesn't contain the facility number: the
    // same descriptor at facilities 0 and 3 can't be told apart, and the first match wins. The
    // element belongs to the observer and goes when its alarm is removed. Returns null if nothing
    // matches.
    static GuiAlarmElement *elementOf(const BasicAlarmDescriptor &d)
    {
        for (GuiAlarmElement *e : GuiAlarmObserver::getInstance()->elements()) {
            if (e->signature() == d.getSignature())
                return e;
        }
        return nullptr;
    }
    // Same format as the seventh field of a history line.
    static QString timeOf(const QDateTime &t) { return t.time().toString(str("hh:mm:ss")); }

    QTemporaryDir dir;
    GuiAlarmObserver *observer = nullptr;
    TestFileConnector connector;
    QObject context;
    std::vector<Seen> seen;
    MessageCapture log;
};

TEST_F(GuiAlarmObserverTest, AnAlarmsWayIntoTheHistoryAndBackAfterARestart)
{
    // The counter holds the last number used, so 0 makes the first entry msg_1.
    write("prop.ini", "[events]\nindex=0\n[config]\nname=scanner\n");
    startConnector();
    AlarmManager *alarms = AlarmManager::getInstance();

    ASSERT_TRUE(alarms->insert(TestAlarm, 0));
    ASSERT_TRUE(alarms->insert(TestError, 0));
    // No event loop has run since the inserts: in this thread the signal comes before insert()
    // returns.
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.event, ALARM_ADD);
        EXPECT_EQ(s.thread, QCoreApplication::instance()->thread());
    }
    EXPECT_EQ(seen[0].element.signature(), TestAlarm.getSignature());
    EXPECT_EQ(observer->elements().size(), 2);

    // Six fields for an alarm without confirmation, seven ending "0" for one
    // to be confirmed; the counter follows.
    GuiAlarmElement *info = elementOf(TestAlarm);
    GuiAlarmElement *error = elementOf(TestError);
    ASSERT_TRUE(info && error);
    const QString infoLine = info->formatStringForDB();
    EXPECT_EQ(infoLine.split(QLatin1Char('|')).size(), 6);
    EXPECT_TRUE(
        infoLine.endsWith(str("|6|") + QString::number(TestAlarm.getSignature()) + str("|0|This alarm is a test only")))
        << infoLine.toStdString();
    EXPECT_EQ(value("events/msg_1"), infoLine);
    // TestError has to be confirmed, so its entry ends in "|0". The marker comes from the
    // recording, not from formatStringForDB().
    EXPECT_EQ(value("events/msg_2"), error->formatStringForDB() + str("|0"));
    EXPECT_EQ(value("events/index"), str("2"));

    // A screen confirms: the container confirms, the element is refreshed,
    // and the entry gets the time of day of the confirmation.
    observer->confirmAlarm(error);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].event, ALARM_CONFIRM);
    EXPECT_TRUE(seen[2].element.isConfirmed());
    EXPECT_TRUE(alarms->isConfirmed(TestError, 0));
    const QString confirmedLine = error->formatStringForDB() + QLatin1Char('|') + timeOf(error->confirmationDate());
    EXPECT_EQ(value("events/msg_2"), confirmedLine);

    // Removal: receivers see the element, which goes afterwards; the
    // history keeps the entry.
    ASSERT_TRUE(alarms->erase(TestAlarm, 0));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].event, ALARM_REMOVE);
    EXPECT_EQ(seen[3].element.signature(), TestAlarm.getSignature());
    EXPECT_EQ(observer->elements().size(), 1);
    EXPECT_EQ(value("events/msg_1"), infoLine);

    // Restart: the user file holds the history, and a new connector on a
    // new database reads it back.
    stopConnector();
    {
        // Reads the user file independently of the connector. The block ends this QSettings before
        // the new connector opens the same file.
        QSettings user(path("prop_user.ini"), QSettings::IniFormat);
        EXPECT_EQ(user.value(str("events/index")).toString(), str("2"));
        EXPECT_EQ(user.value(str("events/msg_1")).toString(), infoLine);
    }
    // A separate, empty database makes sure that the values below come from the files and not from
    // what the first connector left in memory.
    PropertyDatabase restarted;
    FileConnector again(nullptr, true);
    again.setDatabase(&restarted);
    again.connectionString = connection();
    ConnectorWatch watch;
    // Watching begins before start(), so the initialisation can't be missed; waitFor() then waits
    // for it to be counted.
    watch.watch(again);
    again.start();
    ASSERT_TRUE(waitFor([&] { return watch.inits == 1; }));
    EXPECT_EQ(restarted.find(str("events/index")).value, str("2"));
    EXPECT_EQ(restarted.find(str("events/msg_1")).value, infoLine);
    EXPECT_EQ(restarted.find(str("events/msg_2")).value, confirmedLine);

    GuiAlarmElement fromHistory;
    fromHistory << restarted.find(str("events/msg_2")).value;
    EXPECT_EQ(fromHistory.signature(), TestError.getSignature());
    EXPECT_EQ(fromHistory.action(), 1);
    EXPECT_TRUE(fromHistory.isConfirmed());
    // An entry stores just the time of day of the confirmation, and the reader adds the creation
    // date. Comparing whole dates would fail if midnight fell between the two.
    EXPECT_EQ(timeOf(fromHistory.confirmationDate()), timeOf(error->confirmationDate()));
    EXPECT_EQ(fromHistory.creationDate(), error->creationDate());
    EXPECT_EQ(fromHistory.text(), error->text());
    // An element from the history confirms nothing.
    observer->confirmAlarm(&fromHistory);
    // The element has no container alarm behind it, so nothing is confirmed and no fifth event
    // comes.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(GuiAlarmObserverTest, AConfirmableActionWithMoreBitsIsRecordedAndConfirmed)
{
    // Counting goes on from the stored value: 7 gives msg_8 and a new counter of 8.
    write("prop.ini", "[events]\nindex=7\n");
    startConnector();
    ASSERT_TRUE(AlarmManager::getInstance()->insert(confirmWithSound, 1));
    GuiAlarmElement *element = elementOf(confirmWithSound);
    ASSERT_TRUE(element);
    // The action is 3, the confirmation bit 1 plus a further bit 2. Comparing the action with 1
    // would miss this alarm and leave out the "|0"; the bit has to be tested.
    EXPECT_EQ(value("events/msg_8"), element->formatStringForDB() + str("|0"));
    EXPECT_EQ(value("events/index"), str("8"));

    observer->confirmAlarm(element);
    EXPECT_TRUE(element->isConfirmed());
    EXPECT_EQ(value("events/msg_8"),
              element->formatStringForDB() + QLatin1Char('|') + timeOf(element->confirmationDate()));
    EXPECT_TRUE(log.containing(str("record not found")).isEmpty());
    // A failed lookup of the entry would have raised this alarm through a critical report.
    EXPECT_FALSE(AlarmManager::getInstance()->exists(InternalGuiError, 0));
}

TEST_F(GuiAlarmObserverTest, ACorruptedCounterIsReportedAndBothAlarmsAreRecorded)
{
    // "abc" can't be read as a number, so counting starts from 0. The report about it raises
    // InternalGuiError while TestAlarm is still being recorded.
    write("prop.ini", "[events]\nindex=abc\n");
    startConnector();
    ASSERT_TRUE(AlarmManager::getInstance()->insert(TestAlarm, 0));

    EXPECT_EQ(log.containing(str("value of index abc corrupted")).size(), 1);
    // The report's own alarm is recorded from inside the first one.
    ASSERT_TRUE(AlarmManager::getInstance()->exists(InternalGuiError, 0));
    // TestAlarm has number 1 and the nested alarm number 2. Neither may overwrite the other's
    // entry, and the outer recording may not set the counter back to 1 after the inner one has
    // reached 2.
    EXPECT_EQ(value("events/index"), str("2"));
    EXPECT_EQ(value("events/msg_1"), elementOf(TestAlarm)->formatStringForDB());
    EXPECT_EQ(value("events/msg_2"), elementOf(InternalGuiError)->formatStringForDB());
}

TEST_F(GuiAlarmObserverTest, WithoutPropConnectorAlarmsReachTheScreensOnly)
{
    // No connector is started here. The signal to the screens doesn't depend on the history: the
    // alarm still comes out, and the missing connector is logged without writing a key.
    ASSERT_TRUE(AlarmManager::getInstance()->insert(ApplicationStartFailed, 0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].element.msg(), str("The system could not be started due to an internal error"));
    EXPECT_EQ(log.containing(str("Connector  PropConnector  does not exist. Cannot insert alarms to DB.")).size(), 1);
    EXPECT_TRUE(PropertyDatabase::getInstance()->allKeys(str("events")).isEmpty());
}

TEST_F(GuiAlarmObserverTest, ConfirmingADeletedEntryIsReportedAndChangesNothingElse)
{
    write("prop.ini", "[events]\nindex=0\n");
    startConnector();
    ASSERT_TRUE(AlarmManager::getInstance()->insert(TestAlarm, 0));
    ASSERT_TRUE(AlarmManager::getInstance()->insert(NoModesForClass, 0));
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString kept = value("events/msg_1");
    // Deletes the entry behind the history's back. The alarm itself remains in the container and
    // can still be confirmed.
    ASSERT_TRUE(connector->destroyProperty(db->id(str("events/msg_2"))));

    observer->confirmAlarm(elementOf(NoModesForClass));
    EXPECT_EQ(log.containing(str("alarm NOT FOUND ")).size(), 1);
    EXPECT_EQ(log.containing(str("record not found")).size(), 1);
    // The failed lookup is a critical report, which raises an alarm of its own. That alarm is
    // recorded like any other, at a new number: the counter stood at 2, so it becomes msg_3 and
    // the gap at msg_2 stays.
    EXPECT_TRUE(AlarmManager::getInstance()->exists(InternalGuiError, 0));
    EXPECT_EQ(value("events/msg_1"), kept);
    // The report's alarm took the next number.
    EXPECT_EQ(value("events/msg_3"), elementOf(InternalGuiError)->formatStringForDB());
}

TEST_F(GuiAlarmObserverTest, PrintCriticalLogsEveryTimeAndRaisesOneAlarm)
{
    // The arguments are place, line, failed condition and a printf-style format with its values.
    // The result is false.
    EXPECT_FALSE(printCritical("components/GuiAlarmObserver", 12, "false", "alarm not found. Operation %d.", 1));
    EXPECT_EQ(
        log.containing(str("C \"Critical\" components/GuiAlarmObserver 12 false \"alarm not found. Operation 1.\""))
            .size(),
        1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(AlarmManager::getInstance()->size(), 1u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].element.signature(), InternalGuiError.getSignature());

    // The second report is logged, but InternalGuiError is already in the container, so there is
    // no second alarm and no event. The percent sign comes from an argument and must not be read
    // as a format again.
    printCritical("widgets/keyboard", 7, "ok", "%s", "100% sure");
    EXPECT_EQ(log.containing(str("\"100% sure\"")).size(), 1);
    EXPECT_EQ(AlarmManager::getInstance()->size(), 1u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(GuiAlarmObserverTest, AReportFromAnotherThreadRaisesItsAlarmInTheEventLoopThread)
{
    // The worker writes the log itself, so the line is there after join(). Its alarm waits for the
    // event loop, which waitFor() runs. The lambda therefore fills seen in the test's thread, and
    // seen needs no lock.
    std::thread worker([] { printCritical("components/DcpConnector", 99, "false", "from thread %d", 2); });
    worker.join();
    EXPECT_EQ(log.containing(str("\"from thread 2\"")).size(), 1) << "logged at once";
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].event, ALARM_ADD);
    EXPECT_EQ(seen[0].thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(log.containing(str("outside the event-loop thread")).isEmpty());
}

TEST_F(GuiAlarmObserverTest, AlarmsTheObserverNeverSawAreReported)
{
    // An alarm that entered the container while the observer was detached.
    AlarmManager *alarms = AlarmManager::getInstance();
    // Attaching again doesn't replay the alarms already in the container, so the observer has no
    // element for this one.
    alarms->detach(observer);
    ASSERT_TRUE(alarms->insert(TestError, 3));
    alarms->attach(observer);

    // The container confirms and erases successfully all the same. The observer, finding no
    // element, reports the number of the event: 2 for a confirmation, 1 for a removal.
    ASSERT_TRUE(alarms->confirm(TestError, 3));
    EXPECT_EQ(log.containing(str("\"alarm not found. Operation 2.\"")).size(), 1);
    ASSERT_TRUE(alarms->erase(TestError, 3));
    EXPECT_EQ(log.containing(str("\"alarm not found. Operation 1.\"")).size(), 1);
    // Only the report's own alarm came out.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].element.signature(), InternalGuiError.getSignature());

    // An unknown event.
    BasicAlarmElement alarm(TestAlarm, 0);
    // An event outside the enumeration is reported with its number and sends no signal. A null
    // alarm sends none either, even with the valid event ALARM_ADD.
    observer->update(static_cast<ALARM_EVENT>(9), &alarm);
    EXPECT_EQ(log.containing(str("\"unknown operation 9\"")).size(), 1);
    observer->update(ALARM_ADD, nullptr);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(GuiAlarmObserverTest, AKeptCopyOfARemovedAlarmConfirmsNothing)
{
    AlarmManager *alarms = AlarmManager::getInstance();
    ASSERT_TRUE(alarms->insert(TestError, 5));
    // Copying keeps the pointer to the container alarm but doesn't keep that alarm alive.
    const GuiAlarmElement kept(*elementOf(TestError));
    ASSERT_TRUE(alarms->erase(TestError, 5));
    // The copy still names the deleted container alarm.
    GuiAlarmElement copy(kept);
    // The pointer can't be followed any more, as the alarm has been deleted. The confirmation may
    // not take effect: the two events seen are the insert and the erase.
    observer->confirmAlarm(&copy);
    EXPECT_EQ(alarms->size(), 0u);
    EXPECT_EQ(seen.size(), 2u);

    // A copy of a live alarm confirms it.
    ASSERT_TRUE(alarms->insert(TestError, 5));
    // What counts is the container alarm, not whether the element is the observer's own: a copy
    // confirms as well as the original.
    GuiAlarmElement live(*elementOf(TestError));
    observer->confirmAlarm(&live);
    EXPECT_TRUE(alarms->isConfirmed(TestError, 5));
}

TEST_F(GuiAlarmObserverTest, ASecondHistoryObserverIsRefused)
{
    PropDbAlarmObserver *first = PropDbAlarmObserver::instance();
    // The suite's setup has already created the instance. A second call logs its refusal and
    // leaves the first in place, so an alarm isn't recorded twice.
    PropDbAlarmObserver::create();
    EXPECT_EQ(PropDbAlarmObserver::instance(), first);
    // As a child of the alarm observer, the history observer is deleted along with it.
    EXPECT_EQ(first->parent(), observer);
    EXPECT_EQ(log.containing(str("tried to create second instance of PropDbAlarmObserver")).size(), 1);
}

} // namespace
