// The event history and its filter at one screen type per program
// (TEST_SCREEN_TYPE): entries of a fixture prop.ini and of the real
// history observer, read through the settings-file connector
// "PropConnector", listed newest first; the empty history; a tap opening
// the alarm screen; the filter round trip; the delete question answered
// both ways, with and without the connector; both screens grabbed into
// PNGs (test_output). The message and alarm screens are stand-ins.
#include <memory>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "eventfilterselectscreen.h"
#include "eventscreen.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "messagecapture.h"
#include "propdbalarmobserver.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "scrolllist.h"
#include "standinscreens.h"
#include "testfileconnector.h"

#ifndef TEST_SCREEN_TYPE
// Set together or not at all: a build that gives its own TEST_SCREEN_TYPE also has to give
// TEST_SCREEN_NAME, which grab() puts into the picture names.
#define TEST_SCREEN_TYPE SCREEN_480x272
#define TEST_SCREEN_NAME "480x272"
#endif

namespace {

QString str(const char *text)
{
    // Literals here hold characters outside ASCII, such as the "ä" in the export message, so they
    // must be read as UTF-8 to equal the screen's texts.
    return QString::fromUtf8(text);
}

// The colours of the importance icons of the test data.
const QColor FaultColour(220, 0, 0);
// Both colours are compared exactly, without tolerance, so blended pixels at an icon's edge do not
// count.
const QColor InformationColour(0, 160, 60);

// Each test writes its own prop.ini into a temporary folder, starts the connector on it and opens
// the history above Home. The alarm list, the property database and the screen stack are
// singletons shared by all tests, so TearDown has to empty them or entries would leak into the
// next history.
class EventScreenTest : public ::testing::Test {
protected:
    // Both observers have to exist before a test inserts TestAlarm, because the entry events/msg_5
    // that some tests read is written in reaction to that alarm.
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA "/eventscreens"));
        // As the application's constructor does.
        PropDbAlarmObserver::create();
        GuiAlarmObserver::getInstance();
        StandIns::useMessageStandIn();
        StandIns::useAlarmScreenStandIn();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StandIns::reset();
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        home = manager()->openScreen(nullptr, str("Home"));
        ASSERT_NE(home, nullptr);
    }

    void TearDown() override
    {
        // Taken down from the user to the source: the screens showing the entries, then the
        // alarms, then the connector, and the properties last, when the settings files are no
        // longer connected to them.
        manager()->closeScreensToScreen(nullptr);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AlarmManager *alarms = AlarmManager::getInstance();
        // Takes the first alarm each time and asks for the size again, since erasing moves the
        // others up; a counted loop over the old size would skip some.
        while (alarms->size() > 0)
            alarms->erase(alarms->at(0));
        stopConnector();
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys())
            db->remove(db->id(key));
        // Delivers the notifications of the removals now, so that they do not arrive in the next
        // test.
        QCoreApplication::processEvents();
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    QString path(const char *name) const { return dir.filePath(str(name)); }

    // "PropConnector" over prop.ini (the text) and prop_user.ini.
    void startConnector(const char *propIni)
    {
        // Truncating matters for the test that calls this twice: the second text must replace the
        // first one and not mix with it.
        QFile f(path("prop.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(propIni);
        // Closing flushes the text to disk before the connector reads the file.
        f.close();
        // A failed assertion leaves only this helper, not the calling test, which then fails at
        // its own checks. prop_user.ini is not created here; changes made while running, such as a
        // new entry, end up in it.
        ASSERT_TRUE(connector.start(path("prop.ini"), path("prop_user.ini")));
    }
    void stopConnector() { connector.stop(); }
    QSettings::SettingsMap userFile()
    {
        // Gives the connector time to write pending changes; reading at once could show the state
        // before them.
        connector.settle();
        QSettings user(path("prop_user.ini"), QSettings::IniFormat);
        QSettings::SettingsMap map;
        for (const QString &key : user.allKeys())
            map.insert(key, user.value(key));
        return map;
    }

    EventScreen *openHistory()
    {
        auto *screen = qobject_cast<EventScreen *>(home->openScreen(str("EventScreen")));
        // The check keeps the wait from using a null screen. Callers get the null and stop at
        // their own assertion.
        if (screen) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        }
        return screen;
    }
    static StandInScreen *activeStandIn() { return qobject_cast<StandInScreen *>(manager()->getActiveScreen()); }
    // Searches the whole stack and not just the top, because a message may lie above a history
    // that is still open.
    static bool historyOnStack()
    {
        for (BaseScreen *s : manager()->screens())
            if (qobject_cast<EventScreen *>(s))
                return true;
        return false;
    }
    static QAbstractButton *menuButton(BaseScreen *screen, const char *id)
    {
        return screen->findChild<MenuBar *>()->button(str(id));
    }
    // A row's whole text: a row too narrow for it shows it ending in "…".
    static QStringList rowTexts(EventScreen *screen)
    {
        QStringList texts;
        // The tooltip holds the full text, so returning it makes the expected rows the same for
        // every screen width. What is really shown is checked on the way: a shortened text, less
        // its one ellipsis character, must be the start of the tooltip, and an unshortened one
        // must equal it.
        for (QAbstractButton *b : screen->list()->buttons()) {
            const QString shown = b->text();
            if (shown.endsWith(QChar(0x2026)))
                EXPECT_TRUE(b->toolTip().startsWith(shown.chopped(1))) << shown.toStdString();
            else
                EXPECT_EQ(shown, b->toolTip());
            texts.append(b->toolTip());
        }
        return texts;
    }
    // "1" for a shown row, "0" for a hidden one.
    static QString shownRows(EventScreen *screen)
    {
        QString rows;
        // isHidden() tells whether the row itself was hidden, which is what the filter does.
        // isVisible() would also be false for a row whose parent is hidden.
        for (QAbstractButton *b : screen->list()->buttons())
            rows += b->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
        return rows;
    }

    // The screen as shown, kept as <name>_<type>.png.
    static QImage grab(QWidget *screen, const char *name)
    {
        settle();
        const QImage image = screen->grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(QDir().mkpath(folder));
        // With "eventscreen" at the default type the file is called eventscreen_480x272.png.
        EXPECT_TRUE(image.save(folder + str("/%1_%2.png").arg(str(name), str(TEST_SCREEN_NAME))));
        return image;
    }

    // Declared before the connector, so it is destroyed after it: the folder must outlive the
    // object that works on the files inside.
    QTemporaryDir dir;
    TestFileConnector connector;
    QWidget main;
    BaseScreen *home = nullptr;
    MessageCapture log;
};

// Fields are divided by "|": date, time, importance, signature, a number and the text. The entries
// are deliberately out of time order (09:00, 11:30, 10:15, then the day before), so reversing the
// stored order is not enough to get newest first. msg_1 has two lines of text, of which a row
// shows the first, and the importance 7 of msg_4 has no icon. The index is the number of the last
// entry, so the next one becomes msg_5.
const char *const FourEntries = "[events]\n"
                                "index=4\n"
                                "msg_1=\"2014-03-03|09:00:00|3|123|0|Motor blockiert\\nAchse 2\"\n"
                                "msg_2=2014-03-03|11:30:00|4|124|0|Deckel offen|10:00:00\n"
                                "msg_3=2014-03-03|10:15:00|6|125|0|Scan beendet\n"
                                "msg_4=2014-03-02|23:59:00|7|126|0|Unbekannte Wichtigkeit\n"
                                "[config]\n"
                                "name=scanner\n";

TEST_F(EventScreenTest, TheHistoryListsEveryEntryNewestFirstWithItsIconAndFirstLine)
{
    startConnector(FourEntries);
    // One more entry now, from the real history observer.
    ASSERT_TRUE(AlarmManager::getInstance()->insert(TestAlarm, 0));
    const QString fifth = PropertyDatabase::getInstance()->find(str("events/msg_5")).value;
    ASSERT_FALSE(fifth.isEmpty());
    // The expected date is read back from the stored entry and not from the clock, so a minute
    // that ends between insertion and check cannot break the comparison.
    GuiAlarmElement now;
    now << fifth;

    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);
    // 15 is 1 + 2 + 4 + 8: all four importance bits set, nothing filtered.
    EXPECT_EQ(screen->filterMask(), 15u);
    const QStringList expected{now.creationDate().toString(str("dd-MMM, hh:mm, ")) + str("This alarm is a test only"),
                               str("03-Mar, 11:30, Deckel offen"), str("03-Mar, 10:15, Scan beendet"),
                               str("03-Mar, 09:00, Motor blockiert"), str("02-Mar, 23:59, Unbekannte Wichtigkeit")};
    EXPECT_EQ(rowTexts(screen), expected);
    // An icon for each importance of 3 to 6; none, and a log line, for 7.
    const QList<QAbstractButton *> rows = screen->list()->buttons();
    ASSERT_EQ(rows.size(), 5);
    // The first four rows have importances with an icon; the last is msg_4, the oldest entry, with
    // importance 7.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(rows.at(i)->icon().isNull()) << i;
    EXPECT_TRUE(rows.at(4)->icon().isNull());
    EXPECT_EQ(log.containing(str("createNewButton unknown code of importance  7")).size(), 1);
    // The rows in the content area, the bar's four buttons in their order.
    EXPECT_EQ(screen->list()->parentWidget(), screen->findChild<ContentRealm *>());
    QStringList bar;
    for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
        bar.append(b->objectName() + QLatin1Char('=') + b->text());
    EXPECT_EQ(bar, (QStringList{str("ButtonExport=Exportieren"), str("ButtonDelete=Loeschen"),
                                str("ButtonFilter=Filter"), str("ButtonBack=Zurueck")}));

    // Back closes with an empty result.
    QTest::mouseClick(menuButton(screen, "ButtonBack"), Qt::LeftButton);
    EXPECT_EQ(manager()->getActiveScreen(), home);
    // Being back at Home could also mean that the history is still somewhere on the stack, so that
    // is checked apart.
    EXPECT_FALSE(historyOnStack());
}

// Export writes the whole history, newest first, into the log folder and
// says so; where the folder cannot be made it says that it failed. The
// history stays open either way.
TEST_F(EventScreenTest, ExportWritesTheHistoryIntoTheLogFolderOrSaysWhyNot)
{
    startConnector(FourEntries);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A null result means that the variable was not set, which differs from set but empty; the end
    // of the test needs this to restore the right state.
    const QByteArray before = qgetenv("SCANNER_ROOT");
    // Puts the temporary folder in front of /opt/log, so the test neither needs nor touches the
    // real one. The message still names the path without this prefix.
    qputenv("SCANNER_ROOT", root.path().toUtf8());
    struct Case {
        const char *what;
        bool blocked; // "/opt" a file, so that no log folder can be made
        const char *text;
    };
    const Case cases[] = {
        {"exported", false, "Die Ereignisliste (Einträge: 4) wurde nach /opt/log/events.txt exportiert."},
        {"no folder", true, "Die Ereignisliste konnte nicht exportiert werden."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // "opt" may be a folder left by the exporting case or a plain file, and each of the two
        // calls removes one of these kinds.
        QDir(root.filePath(str("opt"))).removeRecursively();
        QFile::remove(root.filePath(str("opt")));
        if (c.blocked) {
            // A file in the place of a folder blocks creation even for a user whom missing write
            // permission would not stop. The inner scope closes it before the screen is used.
            QFile blocker(root.filePath(str("opt")));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        StandIns::reset();
        EventScreen *screen = openHistory();
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(menuButton(screen, "ButtonExport"), Qt::LeftButton);
        StandInScreen *message = activeStandIn();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getScreenName(), str("MessageScreen"));
        EXPECT_EQ(message->getParameters().value(str("text")).toString(), str(c.text));
        message->press(str("ButtonOk"));
        EXPECT_EQ(manager()->getActiveScreen(), screen);
        QFile file(root.filePath(str("opt/log/events.txt")));
        if (c.blocked) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The newline after the last entry would otherwise give an empty fifth line.
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 4);
            EXPECT_TRUE(lines.at(0).startsWith(str("20"))) << lines.at(0).toStdString();
            // Four tabs make five columns, and the line begins with the year, so the date comes
            // first.
            EXPECT_EQ(lines.at(0).count(QLatin1Char('\t')), 4) << lines.at(0).toStdString();
        }
        QTest::mouseClick(menuButton(screen, "ButtonBack"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), home);
    }
    if (before.isNull())
        qunsetenv("SCANNER_ROOT");
    else
        qputenv("SCANNER_ROOT", before);
}

TEST_F(EventScreenTest, AnEmptyHistorySaysSoAndKeepsItsFilterExportAndBack)
{
    // Two ways to be empty: a counter of 7 without a single entry, and no events group at all. The
    // counter alone must not make the screen expect rows.
    const char *const cases[] = {"[events]\nindex=7\n", "[config]\nname=scanner\n"};
    for (const char *propIni : cases) {
        SCOPED_TRACE(propIni);
        StandIns::reset();
        startConnector(propIni);
        auto *screen = qobject_cast<EventScreen *>(home->openScreen(str("EventScreen")));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(manager()->getActiveScreen(), screen);
        ASSERT_NE(screen->emptyNote(), nullptr);
        EXPECT_TRUE(screen->emptyNote()->isVisible());
        EXPECT_EQ(screen->emptyNote()->text(), str("Keine Ereignisse vorhanden!"));
        for (const char *id : {"ButtonExport", "ButtonFilter", "ButtonBack"}) {
            QAbstractButton *button = menuButton(screen, id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(button->isVisible() && button->isEnabled()) << id;
        }
        // The filter opens and comes back without a word about filtering.
        QTest::mouseClick(menuButton(screen, "ButtonFilter"), Qt::LeftButton);
        auto *filter = qobject_cast<EventFilterSelectScreen *>(manager()->getActiveScreen());
        ASSERT_NE(filter, nullptr);
        // Unchecks the first box, so the mask really changes. Even then no message about filtered
        // entries may come, as there were none to filter.
        QTest::mouseClick(filter->checkBoxes()->button(0), Qt::LeftButton);
        QTest::mouseClick(menuButton(filter, "ButtonOk"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), screen);
        EXPECT_TRUE(StandIns::openingsOf(str("MessageScreen")).isEmpty());
        QTest::mouseClick(menuButton(screen, "ButtonBack"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), home);
        // Repeats part of TearDown inside the loop: events/index=7 of the first case would
        // otherwise still be in the database, and the second case would not test a missing group.
        stopConnector();
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys())
            db->remove(db->id(key));
    }
}

TEST_F(EventScreenTest, ATapOnARowShowsItsEntryInTheAlarmScreen)
{
    startConnector(FourEntries);
    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);
    // Newest first the rows are 11:30, 10:15, 09:00 and the day before, so index 2 is msg_1. Its
    // position in the file differs from its row, which shows whether the tap is matched to the
    // right entry.
    QAbstractButton *third = screen->list()->item(2);
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton);

    const QList<StandIns::Opening> opened = StandIns::openingsOf(str("AlarmScreen"));
    ASSERT_EQ(opened.size(), 1);
    const QVariant alarm = opened.first().params.value(str("alarm"));
    // Makes sure that the parameter really is an alarm element; value<>() on another type would
    // give a default one, and the checks below would then fail less clearly.
    ASSERT_EQ(alarm.userType(), qMetaTypeId<GuiAlarmElement>());
    const GuiAlarmElement element = alarm.value<GuiAlarmElement>();
    EXPECT_EQ(element.creationDate(), QDateTime(QDate(2014, 3, 3), QTime(9, 0)));
    EXPECT_EQ(element.importance(), 3);
    EXPECT_EQ(element.signature(), 123u);
    // Both lines arrive here, although the row shows just the first.
    EXPECT_EQ(element.msg(), str("Motor blockiert\nAchse 2"));
    EXPECT_EQ(opened.first().params.value(str("buttons")).toStringList(),
              (QStringList{QString(), QString(), str("ButtonOk")}));

    // Its OK leads back to the unchanged history.
    StandInScreen *alarmScreen = activeStandIn();
    ASSERT_NE(alarmScreen, nullptr);
    alarmScreen->press(str("ButtonOk"));
    EXPECT_EQ(manager()->getActiveScreen(), screen);
    EXPECT_EQ(shownRows(screen), str("1111"));
    EXPECT_EQ(screen->elements().size(), 4);
}

// Opening a long history writes no log line per stored entry (each
// opening would push earlier lines out of the rotated log): a few lines
// at most, however many entries there are.
TEST_F(EventScreenTest, OpeningALongHistoryWritesOnlyAFewLogLines)
{
    // Large enough that even one line for every hundredth entry would break the limit of 5 checked
    // below.
    const int entries = 3000;
    QByteArray ini = "[events]\nindex=" + QByteArray::number(entries) + "\n";
    for (int i = 1; i <= entries; ++i) {
        // 97 seconds apart, so every entry has its own time and the last, 291000 seconds on, falls
        // on 4 May at 16:50. The importance 3 + i % 4 stays within 3 to 6, since any other value
        // would log a line of its own. The first arg() fills both places of %1: i = 1 gives
        // msg_1=2024-05-01|08:01:37|4|1001|0|Event 1.
        const QDateTime created = QDateTime(QDate(2024, 5, 1), QTime(8, 0)).addSecs(qint64(i) * 97);
        // Modules of the controller (facility 0) and of the interface, with
        // signatures that have no text of their own.
        ini += QStringLiteral("msg_%1=%2|%3|%4|%5|0|Event %1\n")
                   .arg(i)
                   .arg(created.date().toString(Qt::ISODate), created.time().toString(Qt::ISODate))
                   .arg(3 + i % 4)
                   .arg(i % 2 ? 1000 + i : 0x3000000 + i)
                   .toUtf8();
    }
    startConnector(ini.constData());
    // Opened twice, because lines written at each opening are what fills the log; a first opening
    // alone could not show that the second stays quiet as well.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Only lines from here on are counted, which leaves out what the start of the connector
        // and the round before wrote.
        const int before = log.all().size();
        EventScreen *screen = openHistory();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->elements().size(), entries);
        settle();
        const QStringList lines = log.all().mid(before);
        // On failure the first ten lines are printed, enough to see which message repeats.
        EXPECT_LE(lines.size(), 5) << lines.mid(0, 10).join(QLatin1Char('\n')).toStdString();
        QTest::mouseClick(menuButton(screen, "ButtonBack"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), home);
    }
}

TEST_F(EventScreenTest, TheFilterHidesAndShowsRowsByImportance)
{
    // Newest first: fault, an importance without a bit (follows the row
    // before it), importance 0, warning, notice, information, no bit again.
    startConnector("[events]\n"
                   "index=7\n"
                   "msg_1=2014-03-03|12:00:00|3|1|0|Fault\n"
                   "msg_2=2014-03-03|11:00:00|9|2|0|Nine after fault\n"
                   "msg_3=2014-03-03|10:00:00|0|3|0|Zero\n"
                   "msg_4=2014-03-03|09:00:00|4|4|0|Warning\n"
                   "msg_5=2014-03-03|08:00:00|5|5|0|Notice\n"
                   "msg_6=2014-03-03|07:00:00|6|6|0|Information\n"
                   "msg_7=2014-03-03|06:00:00|9|7|0|Nine after information\n");
    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);
    // The row with importance 0 is visible only until the first filtering; no later step shows it
    // again, not even mask 15.
    ASSERT_EQ(shownRows(screen), str("1111111"));

    struct Step {
        unsigned mask;
        bool ok;
        const char *shown;
        bool allFiltered;
    };
    // The steps build on each other, as each starts with the mask and the rows the one before
    // left. Bit 0 stands for importance 3, bit 1 for 4, bit 2 for 5 and bit 3 for 6. Mask 5 is 1 +
    // 4: the fault and the notice show, the nine after the fault goes with it, the nine after the
    // hidden information stays hidden, giving "1100100".
    const Step steps[] = {
        {14, true, "0001111", false}, // no faults: importance 0 goes too
        {1, false, "0001111", false}, // boxes changed, then aborted
        {15, true, "1101111", false}, // faults back, importance 0 stays hidden
        {15, true, "1101111", false}, // the same boxes: nothing changes
        {5, true, "1100100", false},  // faults and notices
        {8, true, "0000011", false},  // information only
        {0, true, "0000000", true},   // nothing: the history stays below the message
        {15, true, "1101111", false},
    };
    // The mask the history should hold; it follows a step only when that step ends with OK.
    unsigned current = 15;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "mask " << s.mask << (s.ok ? " OK" : " abort"));
        StandIns::reset();
        QTest::mouseClick(menuButton(screen, "ButtonFilter"), Qt::LeftButton);
        auto *filter = qobject_cast<EventFilterSelectScreen *>(manager()->getActiveScreen());
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->getParameters().value(str("filter")).toUInt(), current);
        // The boxes show the mask passed in; a tap toggles one.
        for (int id = 0; id < 4; ++id) {
            QAbstractButton *box = filter->checkBoxes()->button(id);
            ASSERT_NE(box, nullptr);
            // Taps only the boxes that differ from the wanted mask. From 15 to 14 that is the
            // first box alone; in the aborted step from 14 to 1 it is all four, so a mask taken
            // over despite the abort would show clearly.
            EXPECT_EQ(box->isChecked(), (current & (1u << id)) != 0) << id;
            if (box->isChecked() != ((s.mask & (1u << id)) != 0))
                QTest::mouseClick(box, Qt::LeftButton);
        }
        QTest::mouseClick(menuButton(filter, s.ok ? "ButtonOk" : "ButtonAbort"), Qt::LeftButton);
        if (s.ok)
            current = s.mask;
        EXPECT_EQ(screen->filterMask(), current);
        EXPECT_EQ(shownRows(screen), str(s.shown));
        const QList<StandIns::Opening> messages = StandIns::openingsOf(str("MessageScreen"));
        // Counted since the reset at the start of the step, so a message of an earlier step cannot
        // stand in for a missing one.
        ASSERT_EQ(messages.size(), s.allFiltered ? 1 : 0);
        if (s.allFiltered) {
            EXPECT_EQ(messages.first().params.value(str("text")).toString(),
                      str("Alle Ereignisse wurden herausgefiltert!"));
            EXPECT_EQ(messages.first().params.value(str("importance")).toInt(), 6);
            EXPECT_EQ(messages.first().params.value(str("buttons")).toString(), str("ButtonOk"));
            ASSERT_NE(activeStandIn(), nullptr);
            // The screen directly below the top must be the history, so the message covers it and
            // does not replace it.
            EXPECT_EQ(manager()->screens().at(manager()->screens().size() - 2), screen);
            activeStandIn()->press(str("ButtonOk"));
        }
        EXPECT_EQ(manager()->getActiveScreen(), screen);
    }
}

TEST_F(EventScreenTest, TheFilterScreenReturnsTheMaskOfItsBoxes)
{
    struct Case {
        QVariantMap params;
        unsigned shown;
    };
    // Without the parameter the mask is 0, so no box is checked. Mask 5 checks the first and the
    // third box.
    const Case cases[] = {{{{str("filter"), 5u}}, 5}, {{}, 0}, {{{str("filter"), 15u}}, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        auto *filter = qobject_cast<EventFilterSelectScreen *>(
            home->openScreen(str("EventFilterSelectScreen"), c.params));
        ASSERT_NE(filter, nullptr);
        unsigned checked = 0;
        for (int id = 0; id < 4; ++id)
            checked |= filter->checkBoxes()->button(id)->isChecked() ? 1u << id : 0;
        EXPECT_EQ(checked, c.shown);
        // A button group is exclusive by default and would then allow one checked box at a time,
        // which could not show a mask such as 5.
        EXPECT_FALSE(filter->checkBoxes()->exclusive());
        QTest::mouseClick(menuButton(filter, "ButtonOk"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), home);
        // Removes the closed filter screen before the next case opens another one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EventScreenTest, TheDeleteQuestionKeepsOrRemovesTheWholeHistory)
{
    startConnector(FourEntries);
    ASSERT_TRUE(AlarmManager::getInstance()->insert(TestAlarm, 0));
    // The new entry has to reach the settings file, not just the database; otherwise its deletion
    // could not be seen in that file later.
    EXPECT_TRUE(userFile().contains(str("events/msg_5")));
    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);

    // "ButtonNo": nothing changes.
    QTest::mouseClick(menuButton(screen, "ButtonDelete"), Qt::LeftButton);
    StandInScreen *question = activeStandIn();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getParameters().value(str("text")).toString(), str("Alle Meldungen loeschen?"));
    EXPECT_EQ(question->getParameters().value(str("action")).toString(), str("QuestionDelete"));
    EXPECT_EQ(question->getParameters().value(str("buttons")).toString(), str("ButtonNo,ButtonYes"));
    EXPECT_EQ(question->getParameters().value(str("importance")).toInt(), 6);
    question->press(str("ButtonNo"));
    EXPECT_EQ(manager()->getActiveScreen(), screen);
    // Five entries and the counter.
    EXPECT_EQ(PropertyDatabase::getInstance()->allKeys(str("events")).size(), 6);
    EXPECT_EQ(userFile().value(str("events/index")).toString(), str("5"));

    // "ButtonYes": every entry goes, the counter is 0, the history is
    // replaced by the message.
    QTest::mouseClick(menuButton(screen, "ButtonDelete"), Qt::LeftButton);
    ASSERT_NE(activeStandIn(), nullptr);
    activeStandIn()->press(str("ButtonYes"));
    EXPECT_FALSE(historyOnStack());
    StandInScreen *done = activeStandIn();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->getParameters().value(str("text")).toString(), str("Alle Meldungen wurden geloescht!"));
    EXPECT_EQ(done->getParameters().value(str("buttons")).toString(), str("ButtonOk"));
    // Home and the message: the history was closed and not merely covered.
    EXPECT_EQ(manager()->screens().size(), 2);
    EXPECT_EQ(PropertyDatabase::getInstance()->allKeys(str("events")), QStringList{str("events/index")});
    EXPECT_EQ(PropertyDatabase::getInstance()->find(str("events/index")).value, str("0"));
    // The file is checked besides the database, since entries left in it would come back when the
    // settings are read again.
    const QSettings::SettingsMap user = userFile();
    EXPECT_EQ(user.value(str("events/index")).toString(), str("0"));
    for (const QString &key : user.keys())
        EXPECT_FALSE(key.startsWith(str("events/msg_"))) << key.toStdString();
    done->press(str("ButtonOk"));

    // Opened again: nothing left to show, and the screen says so.
    auto *empty = qobject_cast<EventScreen *>(home->openScreen(str("EventScreen")));
    ASSERT_NE(empty, nullptr);
    // With the counter at 0 and no entries, the screen must open with its note and not fail for
    // lack of rows.
    ASSERT_NE(empty->emptyNote(), nullptr);
    EXPECT_EQ(empty->emptyNote()->text(), str("Keine Ereignisse vorhanden!"));
}

TEST_F(EventScreenTest, WithoutTheConnectorNothingIsDeletedAndTheCounterStays)
{
    startConnector(FourEntries);
    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);
    // Takes the connector out of the registry while the object itself goes on existing, so
    // deleting finds none under this name. The history is already open and keeps the entries it
    // has read.
    AbstractConnector::removeConnector(str("PropConnector"));
    QTest::mouseClick(menuButton(screen, "ButtonDelete"), Qt::LeftButton);
    activeStandIn()->press(str("ButtonYes"));

    // One line for each of the four entries: the first failure does not end the deletion loop.
    EXPECT_EQ(log.containing(str("Connector PropConnector  does not exist. Cannot remove alarms from DB.")).size(), 4);
    // Four entries and the counter. The counter must stay at 4, because a counter set back to 0
    // would no longer match the entries that remain.
    EXPECT_EQ(PropertyDatabase::getInstance()->allKeys(str("events")).size(), 5);
    EXPECT_EQ(PropertyDatabase::getInstance()->find(str("events/index")).value, str("4"));
    // The history closes in this case too; only the text of the message tells the user that
    // entries remain.
    EXPECT_FALSE(historyOnStack());
    ASSERT_NE(activeStandIn(), nullptr);
    EXPECT_EQ(activeStandIn()->getParameters().value(str("text")).toString(),
              str("Nicht alle Meldungen konnten geloescht werden!"));
    // Registers the connector again, so that stopping it in TearDown finds the same state as in
    // the other tests.
    AbstractConnector::appendConnector(str("PropConnector"), connector.get());
}

TEST_F(EventScreenTest, BothScreensAsAUserSeesThem)
{
    startConnector(FourEntries);
    EventScreen *screen = openHistory();
    ASSERT_NE(screen, nullptr);
    const QImage history = grab(screen, "eventscreen");
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    // Equal sizes mean that widget coordinates can be used directly as pixel positions in the
    // picture.
    EXPECT_EQ(history.size(), geo(AREA_SCREEN).size());
    // The first page: three rows in the content area, the fault icon red
    // and the information icon green inside their rows.
    const QList<QAbstractButton *> rows = screen->list()->buttons();
    // Counts the pixels of exactly this colour inside a row and checks along the way that the row
    // lies in the content area. The row is mapped to the screen first, because its own position is
    // relative to its parent.
    auto colourIn = [&](QAbstractButton *row, const QColor &colour) {
        const QRect box(row->mapTo(screen, QPoint(0, 0)), row->size());
        EXPECT_TRUE(geo(AREA_CONTENT).contains(box));
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += history.pixelColor(x, y) == colour;
        return n;
    };
    // Row 2 is the fault of 09:00 and row 1 the information of 10:15. The check for no red at all
    // in row 1 catches icons given to the wrong row, which the two counts alone might miss.
    EXPECT_GT(colourIn(rows.at(2), FaultColour), 40);
    EXPECT_GT(colourIn(rows.at(1), InformationColour), 40);
    EXPECT_EQ(colourIn(rows.at(1), FaultColour), 0);

    QTest::mouseClick(menuButton(screen, "ButtonFilter"), Qt::LeftButton);
    auto *filter = qobject_cast<EventFilterSelectScreen *>(manager()->getActiveScreen());
    ASSERT_NE(filter, nullptr);
    // Waits until the filter is really on display before it is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(filter));
    const QImage picture = grab(filter, "eventfilterselectscreen");
    const QRect content = geo(AREA_CONTENT);
    // The boxes at their design places in the content area, two by two.
    const QRect designs[] = {QRect(40, 30, 30, 30), QRect(260, 30, 30, 30), QRect(40, 90, 30, 30),
                             QRect(260, 90, 30, 30)};
    // geometry() is relative to the parent, the content area, so the converted design rectangle is
    // compared without adding the area's own offset.
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(filter->checkBoxes()->button(id)->geometry(), geo(designs[id], false)) << id;
    // The fault icon beside the first box, the label texts in the labels.
    const QRect faultIcon = geo(QRect(70, 30, 30, 30), false).translated(content.topLeft());
    const QPixmap icon(str("icons:alarms/ERROR_SMALL.PNG"));
    ASSERT_FALSE(icon.isNull());
    // Samples close to the icon's middle, measured from the left edge of its place by half the
    // icon's own width and from the vertical centre. This hits the red only if the icon sits at
    // the left and is centred in height.
    EXPECT_EQ(picture.pixelColor(faultIcon.left() + icon.width() / 2 + 2, faultIcon.center().y() + 2), FaultColour);
    QStringList labels;
    // Labels that carry just an icon have no text and are passed over, and the parent check leaves
    // out labels of other parts of the screen. The list follows the order of the child objects, so
    // the texts also have to be in the order of the boxes.
    for (QLabel *l : filter->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->parentWidget() == filter->findChild<ContentRealm *>())
            labels.append(l->text());
    EXPECT_EQ(labels, (QStringList{str("Stoerung"), str("Warnung"), str("Hinweis"), str("Information")}));
}

} // namespace
