// The operating-time screens as a user works them, on the 480x272 screen,
// over the settings-file connector "PropConnector" and its files: the new
// entry (weekday buttons, digit wheels, the bar's two states, what OK
// stores and where), the entry list (one box per weekday, the bar
// following the selection, deleting weekdays, new entries appended), the
// week overview's records and its rebuild after the list, and damaged
// entries as one table over the overview and the list.
#include <QLabel>
#include <QPushButton>

#include "operatingtimeconfigscreen.h"
#include "operatingtimefixture.h"
#include "operatingtimeowersetter.h"
#include "operatingtimeowerviewer.h"
#include "recordingscreen.h"
#include "scrolllist.h"

namespace {

// One factory serves both registered names, so "Opener" and "MessageScreen" are built as the same
// kind of screen. It stands at file scope because the screen manager is given its address once for
// the whole suite and uses it whenever a test opens one of the two.
RecordingScreenFactory openerFactory;

// The plainest valid settings: the group exists, the index is 0 and there is no entry. The first
// entry stored from here therefore lands under entryKey(0) and moves the index to 1.
const char *const PropIni = "[operating_time]\nindex=0\n";

// The tests share one pattern: start the connector on a settings text, open a screen, work it
// through taps, then compare three places: value() for the database, userFile() for what was
// written out, and the opener's lastResult for what the screen returned. The helpers here count
// weekdays from 1 (Monday) to 7 (Sunday), as the stored entries do.
class OperatingTimeTest : public OperatingTimeFixture {
protected:
    // Runs once before the first test of the suite, so the registered screens are shared by all
    // tests, while the settings and the connector are set up in each test.
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA "/optimes"));
        // The opener of the tests, and the message screen: both keep their
        // parameters and results.
        manager()->registerScreen(str("Opener"), &openerFactory);
        // With a recording screen under this name a message does not block the test: its
        // parameters can be read, and the test itself decides when it closes and with which
        // result.
        manager()->registerScreen(str("MessageScreen"), &openerFactory);
    }

    // The new-entry screen opened from a recording opener.
    OperatingTimeConfigScreen *openConfig()
    {
        // The cast is unchecked and relies on "Opener" being registered with openerFactory. The
        // pointer is kept in the member so that a test can read the result after the opened screen
        // has closed.
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
        // Opened through the opener and not through the manager, so that the opener is the one to
        // receive the result.
        auto *config = qobject_cast<OperatingTimeConfigScreen *>(opener->openScreen(str("OperatingTimeConfigScreen")));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. Callers must therefore check the returned pointer
        // themselves.
        EXPECT_NE(config, nullptr);
        if (config) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(config));
        }
        return config;
    }

    // Taps the weekdays in the order given. Button ids count from 0, so day 6 is button 5. A tap
    // toggles: naming a day that is already checked would uncheck it again.
    static void check(OperatingTimeConfigScreen *config, std::initializer_list<int> days)
    {
        for (int day : days)
            tap(config->weekdayButtons().button(day - 1));
    }

    // Texts of all boxes the screen keeps, in their order, including those hidden after a
    // deletion. Use shownLabels() for what the user still sees.
    static QStringList labels(const OperatingTimeOwerSetter *setter)
    {
        QStringList texts;
        for (const IndexedCheckBox *box : setter->boxes())
            texts << box->text();
        return texts;
    }
    // Asks isHidden() and not isVisible(), since the latter is also false for a box whose parent
    // is not on the screen.
    static QStringList shownLabels(const OperatingTimeOwerSetter *setter)
    {
        QStringList texts;
        for (const IndexedCheckBox *box : setter->boxes())
            if (!box->isHidden())
                texts << box->text();
        return texts;
    }
    // The list's box of the weekday of the entry.
    static IndexedCheckBox *box(const OperatingTimeOwerSetter *setter, int id, int day)
    {
        // The index of a box is the database id of its entry, not the number in the key. Only id
        // and day together name one box, because an entry with several weekdays has one box for
        // each. Hidden boxes are found too, and the result is null when nothing matches.
        for (IndexedCheckBox *b : setter->boxes())
            if (b->index == id && b->day == day)
                return b;
        return nullptr;
    }

    // Null until a test or openConfig() sets it. Tests that loop over cases close all screens at
    // the end of a round and open a new opener in the next, so the pointer must not be used across
    // rounds.
    RecordingScreen *opener = nullptr;
    // Collects messages over the whole test, not per round. Loops that expect the same text more
    // than once therefore compare with a count taken earlier.
    MessageCapture log;
};

// ---------------------------------------------------------------------------
// The new entry

TEST_F(OperatingTimeTest, TheNewEntryScreenPlacesItsButtonsLabelsAndFieldsAndOffersItsActionsFromTheStart)
{
    startConnector(PropIni);
    OperatingTimeConfigScreen *config = openConfig();
    ASSERT_NE(config, nullptr);

    // Buttons: the middle one centred on the screen, the others at equal
    // steps; labels spread evenly over the row, above the buttons. Each
    // button is as large as the smallest of the layout, 25 pixels.
    const int buttonX[] = {23, 91, 159, 227, 295, 363, 431};
    // Both rows come out at the same x because buttons and labels are 25 wide. With the labels at
    // y 90 and the buttons at 103, each name starts 13 pixels above its button.
    const int labelX[] = {23, 91, 159, 227, 295, 363, 431};
    const char *const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    ASSERT_EQ(config->weekdayButtons().buttons().size(), 7);
    ASSERT_EQ(config->weekdayLabels().size(), 7);
    // Not exclusive, since one entry may hold several weekdays: checking one button must leave the
    // others as they are.
    EXPECT_FALSE(config->weekdayButtons().exclusive());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        QAbstractButton *button = config->weekdayButtons().button(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget(), config);
        // The middle button has x = (480 - 25) / 2 = 227, rounded down. The step is 68, so the
        // first is at 227 - 3 * 68 = 23 and the last at 227 + 3 * 68 = 431. The geometry is
        // relative to the parent, which the check above fixes as the screen itself.
        EXPECT_EQ(button->geometry(), QRect(buttonX[i], 103, 25, 25));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_FALSE(button->isChecked());
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
        const QLabel *label = config->weekdayLabels().at(i);
        EXPECT_EQ(label->text(), str(names[i]));
        EXPECT_EQ(label->geometry().topLeft(), QPoint(labelX[i], 90));
        EXPECT_EQ(label->width(), 25);
    }
    // The two time fields at their rectangles, "bis" between them.
    EXPECT_EQ(config->onTimeRect(), QRect(QPoint(23, 140), QPoint(187, 220)));
    // A QRect made from two points includes both corners, so each field is 187 - 23 + 1 = 165 wide
    // and 220 - 140 + 1 = 81 high.
    EXPECT_EQ(config->offTimeRect(), QRect(QPoint(293, 140), QPoint(457, 220)));
    EXPECT_EQ(config->onTimeField()->pos(), QPoint(23, 140));
    EXPECT_EQ(config->offTimeField()->pos(), QPoint(293, 140));
    EXPECT_EQ(config->untilLabel()->text(), str("bis"));
    EXPECT_EQ(config->untilLabel()->geometry().topLeft(), QPoint(193, 170));
    // From x = 193 the label takes 100 pixels and so ends exactly where the off field begins, at
    // 293.
    EXPECT_EQ(config->untilLabel()->width(), 100);
    EXPECT_EQ(shown(config->onTimeField()), str("0000"));
    EXPECT_EQ(shown(config->offTimeField()), str("0000"));

    // The bar holds its three actions from the start and keeps them.
    const QStringList actions{str("Abbrechen"), str("Loeschen"), str("OK")};
    EXPECT_EQ(barTexts(config), actions);
    check(config, {1, 3});
    EXPECT_TRUE(config->weekdayButtons().button(0)->isChecked());
    EXPECT_TRUE(config->weekdayButtons().button(2)->isChecked());
    EXPECT_EQ(barTexts(config), actions);
    // Wheel 0 is the tens digit of the hour: one step up turns 0000 into 1000, and the record
    // gives that as "10-00", with a hyphen between hours and minutes.
    tap(config->offTimeField()->spinBoxes().at(0)->upButton());
    EXPECT_EQ(barTexts(config), actions);
    EXPECT_EQ(config->offTimeRecord().value, str("10-00"));
    setTime(config->onTimeField(), 0, 5);
    EXPECT_EQ(barTexts(config), (QStringList{str("Abbrechen"), str("Loeschen"), str("OK")}));
    // The record keeps leading zeros, so 0 and 5 become "00-05". The stored entry has the same
    // fixed width.
    EXPECT_EQ(config->onTimeRecord().value, str("00-05"));
}

// The cases run one after the other on the same settings without clearing, so each round also
// shows that the index left by the round before leads to a new key.
TEST_F(OperatingTimeTest, OkStoresTheEntryInTheUserFileAdvancesTheIndexAndReturnsTheId)
{
    struct Case {
        const char *what;
        std::initializer_list<int> days;
        int onH, onM, offH, offM; // -1: that field is not touched
        // Stored form: the weekdays in ascending order joined by ':', a '.', then on time and off
        // time joined by ':'. "2:6.09-00:12-30" means Tuesday and Saturday from 09:00 to 12:30,
        // though the taps came as 6, 2.
        const char *stored;
    };
    const Case cases[] = {
        {"Monday to Friday", {1, 2, 3, 4, 5}, 7, 30, 18, 0, "1:2:3:4:5.07-30:18-00"},
        {"Sunday alone", {7}, 9, 0, 12, 30, "7.09-00:12-30"},
        {"days in any tap order", {6, 2}, 9, 0, 12, 30, "2:6.09-00:12-30"},
        {"only the off time changed", {1}, -1, -1, 6, 15, "1.00-00:06-15"},
    };
    startConnector(PropIni);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OperatingTimeConfigScreen *config = openConfig();
        ASSERT_NE(config, nullptr);
        check(config, c.days);
        // A field that is left alone still counts as 00:00, so the last case is stored with
        // "00-00" as its on time and is valid because 06:15 lies after it.
        if (c.onH >= 0)
            setTime(config->onTimeField(), c.onH, c.onM);
        if (c.offH >= 0)
            setTime(config->offTimeField(), c.offH, c.offM);
        // ButtonExit2 is the third action of this bar, "OK"; ButtonExit is "Abbrechen" and
        // ButtonExit1 "Loeschen".
        tapBar(config, "ButtonExit2");

        // The index still read n when OK was tapped, so the entry is under key n, and the index is
        // one higher afterwards: in the first round key 0 and then index 1.
        const QString key = entryKey(n);
        EXPECT_EQ(manager()->getActiveScreen(), opener);
        EXPECT_EQ(value(key), str(c.stored));
        EXPECT_EQ(userFile(key), str(c.stored));
        ++n;
        EXPECT_EQ(value(OperatingTimes::indexKey()), QString::number(n));
        EXPECT_EQ(userFile(OperatingTimes::indexKey()), QString::number(n));
        EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(true));
        // The id handed back is the database id of the new record, not the number from the index.
        // The entry list needs it to find the entry it has to add.
        EXPECT_EQ(opener->lastResult.value(str("id")), QVariant(db()->id(key)));
        // Closes the opener as well. Objects given to deleteLater() go only when a deferred-delete
        // event is handled, and no event loop runs here to do that, so the events are sent by
        // hand. Otherwise old screens would live on into the next round.
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // entries() leaves out the index, so the count is exactly the number of cases.
    EXPECT_EQ(entries().size(), n);
}

TEST_F(OperatingTimeTest, AWheelTurnedDownPastZeroStillGivesARealTime)
{
    startConnector(PropIni);
    OperatingTimeConfigScreen *config = openConfig();
    ASSERT_NE(config, nullptr);
    check(config, {6});
    // Each wheel down once from 0: 2 9 : 5 9, which is no time; the field
    // delivers the last time of the day instead.
    for (SpinBox *wheel : config->offTimeField()->spinBoxes()) {
        // Each wheel wraps from 0 to its own highest digit: 2 for the tens of the hour, 5 for the
        // tens of the minute, 9 for the other two.
        QTest::mouseClick(wheel->edit(), Qt::LeftButton);
        QTest::mouseClick(wheel->downButton(), Qt::LeftButton);
    }
    // The wheels go on showing 29:59. Only the record is limited to a real time, so what is stored
    // can differ from the digits on the screen.
    EXPECT_EQ(shown(config->offTimeField()), str("2959"));
    EXPECT_EQ(config->offTimeRecord().value, str("23-59"));
    tapBar(config, "ButtonExit2");
    EXPECT_EQ(value(entryKey(0)), str("6.00-00:23-59"));
}

TEST_F(OperatingTimeTest, ClearingEmptiesTheFormAndOkThenStoresWhatTheFieldsShow)
{
    startConnector(PropIni);
    OperatingTimeConfigScreen *config = openConfig();
    ASSERT_NE(config, nullptr);
    check(config, {2, 4});
    setTime(config->onTimeField(), 8, 0);
    setTime(config->offTimeField(), 17, 45);
    // "Loeschen" works on the open form and does not close it, so config stays valid for the
    // checks that follow.
    tapBar(config, "ButtonExit1");
    // No weekday, both fields at 00:00 (the records too), the bar empty.
    for (QAbstractButton *button : config->weekdayButtons().buttons())
        EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(shown(config->onTimeField()), str("0000"));
    EXPECT_EQ(shown(config->offTimeField()), str("0000"));
    // The records are checked besides the shown digits because OK stores from the records. A
    // clearing that reset the wheels alone would look right and still store 08:00.
    EXPECT_EQ(config->onTimeRecord().value, str("00-00"));
    EXPECT_EQ(config->offTimeRecord().value, str("00-00"));
    EXPECT_EQ(barTexts(config), (QStringList{str("Abbrechen"), str("Loeschen"), str("OK")}));

    // Only the off time again: the on time stored is the 00:00 shown, not
    // the 08:00 given before the clearing.
    check(config, {5});
    setTime(config->offTimeField(), 9, 0);
    tapBar(config, "ButtonExit2");
    EXPECT_EQ(value(entryKey(0)), str("5.00-00:09-00"));
}

TEST_F(OperatingTimeTest, AbbrechenStoresNothingAndReturnsAnEmptyResult)
{
    startConnector(PropIni);
    OperatingTimeConfigScreen *config = openConfig();
    ASSERT_NE(config, nullptr);
    check(config, {1});
    setTime(config->onTimeField(), 7, 0);
    tapBar(config, "ButtonExit");
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    // Compares the whole map: a cancelled form returns its screen name but neither "ok" nor "id".
    // The list and the overview act on those two values, so their absence is what leaves them
    // unchanged.
    EXPECT_EQ(opener->lastResult, (QVariantMap{{str("screenname"), str("OperatingTimeConfigScreen")}}));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(value(OperatingTimes::indexKey()), str("0"));
    EXPECT_EQ(userFile(entryKey(0)), str("<none>"));
    EXPECT_EQ(userFile(OperatingTimes::indexKey()), str("<none>"));
}

// Covers one message round trip: the form stays open beneath the message and keeps its input, and
// can then be completed and stored without starting again.
TEST_F(OperatingTimeTest, OkWithoutAWeekdayKeepsTheScreenOpenAndSaysWhy)
{
    startConnector(PropIni);
    OperatingTimeConfigScreen *config = openConfig();
    ASSERT_NE(config, nullptr);
    setTime(config->offTimeField(), 7, 0);
    tapBar(config, "ButtonExit2");

    // The message above the new-entry screen; nothing stored.
    BaseScreen *message = manager()->getActiveScreen();
    // An ASSERT, because the rest of the test takes the active screen for the message. If the form
    // were still on top, closing "the message" would close the form.
    ASSERT_NE(message, config);
    EXPECT_EQ(message->getScreenName(), str("MessageScreen"));
    EXPECT_EQ(message->getParameters().value(str("importance")).toInt(), 6);
    EXPECT_EQ(message->getParameters().value(str("text")).toString(),
              str("Bitte mindestens einen Wochentag auswaehlen."));
    EXPECT_EQ(message->getParameters().value(str("buttons")).toStringList(),
              (QStringList{QString(), QString(), str("ButtonOk")}));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(value(OperatingTimes::indexKey()), str("0"));

    // Back on the form, which kept its time; with a weekday OK stores.
    message->closeScreen({{str("button"), str("ButtonOk")}});
    // The recording screen was closed with the same kind of result a press on its button would
    // give. The form must take that as a plain acknowledgement and stay open.
    EXPECT_EQ(manager()->getActiveScreen(), config);
    EXPECT_EQ(config->offTimeRecord().value, str("07-00"));
    check(config, {3});
    tapBar(config, "ButtonExit2");
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    EXPECT_EQ(value(entryKey(0)), str("3.00-00:07-00"));
}

// An entry lies within one day and its end must be strictly later than its start. Night hours such
// as 20:00 to 08:00 cannot be given as one entry.
TEST_F(OperatingTimeTest, OkRefusesAnEndThatIsNotAfterTheStartAndStoresNothing)
{
    struct Case {
        const char *what;
        int onH, onM, offH, offM;
    };
    // Times compare as times of day, with 00:00 as the earliest: an end at midnight is minute 0
    // against minute 600 for 10:00, not the end of the day. Equal times, 09:30 and 09:30 or both
    // left at 00:00, are refused as well.
    const Case cases[] = {
        {"the end at midnight, before the start", 10, 0, 0, 0},
        {"the end before the start", 20, 0, 8, 0},
        {"the end at the start", 9, 30, 9, 30},
        {"both times left at 00:00", 0, 0, 0, 0},
    };
    // The alarm list belongs to a singleton that outlives the test, so the count before is
    // remembered and compared at the end instead of expecting zero.
    const size_t alarms = AlarmManager::getInstance()->size();
    startConnector(PropIni);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OperatingTimeConfigScreen *config = openConfig();
        ASSERT_NE(config, nullptr);
        check(config, {1});
        setTime(config->onTimeField(), c.onH, c.onM);
        setTime(config->offTimeField(), c.offH, c.offM);
        tapBar(config, "ButtonExit2");
        BaseScreen *message = manager()->getActiveScreen();
        ASSERT_NE(message, config);
        EXPECT_EQ(message->getScreenName(), str("MessageScreen"));
        EXPECT_EQ(message->getParameters().value(str("text")).toString(),
                  str("Die Endzeit muss nach der Startzeit am selben Tag liegen (spaetestens 23:59)."));
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_EQ(value(OperatingTimes::indexKey()), str("0"));
        // The save is also called directly, past the OK button. It refuses by itself with -1, so
        // the rule does not depend on the message having been shown.
        EXPECT_EQ(config->saveValuesInDatabase(), -1);
        EXPECT_TRUE(entries().isEmpty());
        // Back on the form: Abbrechen leaves without a trace.
        message->closeScreen({{str("button"), str("ButtonOk")}});
        // An ASSERT, since the next tap goes to the form and needs it on top again.
        ASSERT_EQ(manager()->getActiveScreen(), config);
        tapBar(config, "ButtonExit");
        EXPECT_EQ(manager()->getActiveScreen(), opener);
        EXPECT_TRUE(entries().isEmpty());
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(userFile(entryKey(0)), str("<none>"));
    EXPECT_EQ(AlarmManager::getInstance()->size(), alarms);
}

// The index only proposes a number. The key used is the first free one from there on, and the
// index is then set to one past it.
TEST_F(OperatingTimeTest, TheKeyComesFromTheIndexAsANumberAndANewEntryNeverReplacesAnother)
{
    struct Case {
        const char *what;
        const char *propIni;
        const char *key;    // of the new entry
        const char *index;  // afterwards
        const char *report; // printCritical text, or null
        // False where the settings have no operating_time group: the entry then reaches the
        // database, but not the user file.
        bool inUserFile;    // the connector owns the group
    };
    // The whole index text must be a number: "2/../../g" is not read as 2 but counts as 0, like
    // "x1", and both are reported. With index 3 and time_3 and time_4 taken, the search goes on to
    // 5 and leaves the index at 6. With no index the entry goes under 0, and no index is created.
    const Case cases[] = {
        {"a number", "[operating_time]\nindex=12\n", "operating_time/time_12", "13", nullptr, true},
        {"no number", "[operating_time]\nindex=x1\n", "operating_time/time_0", "1", "value of index x1 corrupted",
         true},
        {"text after the number", "[operating_time]\nindex=2/../../g\n", "operating_time/time_0", "1",
         "value of index 2/../../g corrupted", true},
        {"index set back onto entries", "[operating_time]\nindex=3\ntime_3=1.01-00:02-00\ntime_4=2.01-00:02-00\n",
         "operating_time/time_5", "6", nullptr, true},
        {"index missing", "[other]\nkey=1\n", "operating_time/time_0", "", "value of index  corrupted", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startConnector(c.propIni);
        // Taken after the connector has loaded the settings, so it holds the entries the case
        // brings along; in the fourth case these are time_3 and time_4.
        const QMap<QString, QString> before = entries();
        OperatingTimeConfigScreen *config = openConfig();
        ASSERT_NE(config, nullptr);
        check(config, {1});
        setTime(config->offTimeField(), 1, 0);
        // The log spans all rounds, so the number of reports so far is remembered and only the
        // later ones are looked at below.
        const int reportsBefore = int(log.containing(str("Critical")).size());
        tapBar(config, "ButtonExit2");

        EXPECT_EQ(value(str(c.key)), str("1.00-00:01-00"));
        EXPECT_EQ(userFile(str(c.key)), str(c.inUserFile ? "1.00-00:01-00" : "<none>"));
        EXPECT_EQ(opener->lastResult.value(str("id")), QVariant(db()->id(str(c.key))));
        EXPECT_EQ(value(OperatingTimes::indexKey()), str(c.index));
        // The entries there before are unchanged.
        QMap<QString, QString> after = entries();
        // With the new key taken out, the rest must equal the entries from before. An overwritten
        // or dropped entry would show up here.
        after.remove(str(c.key));
        EXPECT_EQ(after, before);
        const QStringList reports = log.containing(str("Critical")).mid(reportsBefore);
        if (c.report) {
            ASSERT_EQ(reports.size(), 1);
            // The text is searched for with its quotation marks, so it has to be the complete
            // message and not just a part of a longer one.
            EXPECT_TRUE(reports.first().contains(str("\"%1\"").arg(str(c.report)))) << reports.first().toStdString();
        } else {
            EXPECT_TRUE(reports.isEmpty());
        }
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stopConnector();
        // The database is shared between rounds. Entries left behind would occupy keys, and since
        // the search skips those, the next case would get another key than its table row says.
        clearEntries();
    }
    // Counted over all five cases: one note in total. The case without an index is the one where
    // advancing it has no record to update.
    EXPECT_EQ(log.containing(str("NOTE: cannot insert new items with update(GenericValueRecord&)")).size(), 1);
}

// A failed save differs from refused input: the form closes all the same and reports the failure
// in its result, where a missing weekday or a wrong end time keeps it open.
TEST_F(OperatingTimeTest, WithoutTheConnectorOrWhenItRefusesNothingIsStoredAndTheResultIsNotOk)
{
    struct Case {
        const char *what;
        // Selects between the two ways a save can fail: the connector name is not found, or it is
        // found and its insert fails.
        bool refusing; // else no connector at all
        const char *line;
    };
    const Case cases[] = {
        {"no connector", false, "Connector PropConnector does not exist. Cannot insert operation-times to DB."},
        {"a connector that refuses", true, "did not insert"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startConnector(PropIni);
        // The connector is started first so that the database holds the index, and only then taken
        // out of the registry. What is tested is thus the lookup at saving time, not missing
        // settings.
        unregisterConnector();
        RefusingConnector refusing;
        if (c.refusing)
            AbstractConnector::appendConnector(OperatingTimes::connectorName(), &refusing);
        OperatingTimeConfigScreen *config = openConfig();
        ASSERT_NE(config, nullptr);
        check(config, {2});
        setTime(config->offTimeField(), 6, 0);
        tapBar(config, "ButtonExit2");
        EXPECT_EQ(manager()->getActiveScreen(), opener);
        EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(false));
        EXPECT_EQ(opener->lastResult.value(str("id")), QVariant(-1));
        EXPECT_TRUE(entries().isEmpty());
        // The index moves on only after a successful insert, so a failed attempt uses up no
        // number.
        EXPECT_EQ(value(OperatingTimes::indexKey()), str("0"));
        // Each case has its own log text, so a count of one holds although the log runs over both
        // rounds.
        EXPECT_EQ(log.containing(str(c.line)).size(), 1);
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The registry was given the address of an object that lives only in this round, so it
        // must be taken out before the closing brace ends its life.
        if (c.refusing)
            unregisterConnector();
        stopConnector();
        clearEntries();
    }
}

// ---------------------------------------------------------------------------
// The entry list

TEST_F(OperatingTimeTest, TheListShowsOneBoxPerWeekdayWithTheNameTheTimesAndTheEntry)
{
    startConnector("[operating_time]\nindex=2\ntime_0=1:2:3:4:5.07-30:18-00\ntime_1=6:7.09-00:12-30\n");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setter));
    const int first = db()->id(entryKey(0));
    const int second = db()->id(entryKey(1));
    // The names carry their own padding, with one blank after "Donnerstag" and two after the
    // others. The times follow directly, so a changed blank changes the box text.
    const char *const names[] = {"    Montag  ",  "    Dienstag  ", "    Mittwoch  ", "    Donnerstag ",
                                 "    Freitag  ", "    Samstag  ",  "    Sonntag  "};
    ASSERT_EQ(setter->boxes().size(), 7);
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        // Monday to Friday come from the first entry and the weekend from the second. The two
        // groups must carry different ids, or a deletion would change the wrong entry.
        const int id = day <= 5 ? first : second;
        IndexedCheckBox *b = box(setter, id, day);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), str(names[day - 1]) + str(day <= 5 ? "07:30–18:00" : "09:00–12:30"));
        EXPECT_FALSE(b->isChecked());
    }
    // Within an entry the boxes follow its days; all live in the list.
    const QList<QAbstractButton *> listed = setter->list()->buttons();
    ASSERT_EQ(listed.size(), 7);
    // The scroll list reports clicks by item number, so its order and that of boxes() have to
    // agree: item i must be boxes().at(i).
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(listed.at(i), setter->boxes().at(i));
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("OK")}));
    EXPECT_TRUE(log.containing(str("Critical")).isEmpty());
}

// Any checked box brings "Loeschen" into the bar, and only unchecking the last one takes it out
// again.
TEST_F(OperatingTimeTest, TheBarFollowsTheSelectionAndAbbrechenAlwaysReportsOk)
{
    startConnector("[operating_time]\nindex=1\ntime_0=1:2:3.07-30:18-00\n");
    opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(opener->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setter));
    const int id = db()->id(entryKey(0));
    tap(box(setter, id, 1));
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("Loeschen"), str("OK")}));
    tap(box(setter, id, 3));
    EXPECT_EQ(setter->selection().size(), 2);
    // This unchecks Monday while Wednesday remains checked, so the delete action has to stay.
    tap(box(setter, id, 1));
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("Loeschen"), str("OK")}));
    tap(box(setter, id, 3));
    EXPECT_TRUE(setter->selection().isEmpty());
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("OK")}));
    // A click the list reports for an item it does not hold changes nothing.
    for (int item : {-1, 3, 99})
        setter->buttonClicked(item);
    // With three boxes the valid items are 0 to 2, so -1, 3 and 99 lie below, just past and far
    // past the range. Each is logged once and otherwise ignored.
    EXPECT_EQ(log.containing(str("\"dynamic casting failure\"")).size(), 3);
    EXPECT_TRUE(setter->selection().isEmpty());
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("OK")}));
    // Nothing changed: still {"ok": true}.
    tapBar(setter, "ButtonExit");
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    // Leaving the list reports "ok" even when nothing changed. The overview reads its records anew
    // on exactly this value.
    EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(true));
    EXPECT_EQ(value(entryKey(0)), str("1:2:3.07-30:18-00"));
}

// Both outcomes of a deletion on one entry: while weekdays remain, the value is rewritten with the
// same times, and when the last one goes, the record itself is removed.
TEST_F(OperatingTimeTest, DeletingCheckedWeekdaysRewritesTheEntryAndTheLastOneDestroysIt)
{
    startConnector("[operating_time]\nindex=7\ntime_0=1:2:3:4:5.07-30:18-00\ntime_6=6.10-00:11-00\n");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setter));
    const int id = db()->id(entryKey(0));
    IndexedCheckBox *monday = box(setter, id, 1);
    IndexedCheckBox *wednesday = box(setter, id, 3);
    tap(monday);
    tap(wednesday);
    // ButtonExit2 is "Loeschen" here, present only because boxes are checked. Both days belong to
    // one entry, so the two removals must add up: 1:2:3:4:5 without 1 and 3 gives 2:4:5.
    tapBar(setter, "ButtonExit2");
    EXPECT_EQ(value(entryKey(0)), str("2:4:5.07-30:18-00"));
    EXPECT_EQ(userFile(entryKey(0)), str("2:4:5.07-30:18-00"));
    // Hidden, still checked, kept among the boxes; the bar without delete.
    EXPECT_TRUE(monday->isHidden());
    EXPECT_TRUE(wednesday->isHidden());
    EXPECT_TRUE(monday->isChecked());
    // Still five boxes of the first entry and one of the second. selection() passes over the
    // hidden ones although they stay checked; otherwise the next deletion would try to remove the
    // same days again.
    EXPECT_EQ(setter->boxes().size(), 6);
    EXPECT_TRUE(setter->selection().isEmpty());
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("OK")}));

    // The last weekdays (the last alone): the entry is gone from the
    // database and the user file; the index keeps its value.
    for (int day : {2, 4})
        tap(box(setter, id, day));
    // From 2:4:5 the days 2 and 4 go together and leave 5 alone, which sets up the removal of a
    // last weekday below.
    tapBar(setter, "ButtonExit2");
    EXPECT_EQ(value(entryKey(0)), str("5.07-30:18-00"));
    // (A user's next tap comes after the connector wrote the change.)
    flush();
    tap(box(setter, id, 5));
    tapBar(setter, "ButtonExit2");
    EXPECT_EQ(db()->id(entryKey(0)), -1);
    EXPECT_EQ(userFile(entryKey(0)), str("<none>"));
    // The index does not go back when an entry is destroyed, so the number of a deleted entry is
    // not handed out again.
    EXPECT_EQ(value(OperatingTimes::indexKey()), str("7"));
    EXPECT_EQ(shownLabels(setter), QStringList{str("    Samstag  10:00–11:00")});
    EXPECT_TRUE(log.containing(str("Critical")).isEmpty())
        << log.containing(str("Critical")).join(QLatin1Char('\n')).toStdString();
}

// A box may disappear only when its weekday has really gone from the database. The test goes
// through three ways to fail and ends with a deletion that works.
TEST_F(OperatingTimeTest, ABoxStaysShownCheckedAndSelectedWhenItsWeekdayWasNotRemoved)
{
    startConnector("[operating_time]\nindex=2\ntime_0=1:2.07-30:18-00\ntime_1=5.08-00:09-00\n");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    const int first = db()->id(entryKey(0));
    const int second = db()->id(entryKey(1));

    // Monday was removed elsewhere meanwhile: "format of value failure",
    // the entry stays as it is now.
    db()->update(db()->find(first), str("2.07-30:18-00"));
    // The value was changed directly in the database, so the list still shows a Monday box for an
    // entry that now holds Tuesday only.
    IndexedCheckBox *monday = box(setter, first, 1);
    tap(monday);
    tapBar(setter, "ButtonExit2");
    EXPECT_EQ(log.containing(str("\"format of value failure\"")).size(), 1);
    EXPECT_EQ(value(entryKey(0)), str("2.07-30:18-00"));
    EXPECT_FALSE(monday->isHidden());
    EXPECT_TRUE(monday->isChecked());
    // The failed box remains selected, which is why the bar still offers the delete action. The
    // user can try again or uncheck it.
    EXPECT_EQ(setter->selection(), QList<IndexedCheckBox *>{monday});
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("Loeschen"), str("OK")}));
    // Unchecked by hand so that the next deletion concerns Friday alone and its log count is not
    // mixed with Monday's failure.
    tap(monday);
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("OK")}));

    // The last weekday of an entry without the connector (or with one that
    // refuses): the entry stays, its box too.
    unregisterConnector();
    IndexedCheckBox *friday = box(setter, second, 5);
    tap(friday);
    tapBar(setter, "ButtonExit2");
    EXPECT_EQ(
        log.containing(str("Connector PropConnector does not exist. Cannot remove operation-times from DB.")).size(),
        1);
    // Second failure, this time with a connector that is found but refuses. Friday is still
    // checked from the first attempt, so the button is tapped again without touching the box.
    RefusingConnector refusing;
    AbstractConnector::appendConnector(OperatingTimes::connectorName(), &refusing);
    tapBar(setter, "ButtonExit2");
    unregisterConnector();
    EXPECT_EQ(value(entryKey(1)), str("5.08-00:09-00"));
    EXPECT_EQ(userFile(entryKey(1)), str("<none>")); // never written: it came from prop.ini
    EXPECT_FALSE(friday->isHidden());
    EXPECT_TRUE(friday->isChecked());
    EXPECT_EQ(setter->selection(), QList<IndexedCheckBox *>{friday});

    // A weekday that really went: hidden.
    AbstractConnector::appendConnector(OperatingTimes::connectorName(), connector.get());
    // The working connector is back in the registry, and the same tap on the same selection now
    // succeeds. The failed attempts have left nothing behind that stands in its way.
    tapBar(setter, "ButtonExit2");
    EXPECT_TRUE(friday->isHidden());
    EXPECT_EQ(db()->id(entryKey(1)), -1);
}

TEST_F(OperatingTimeTest, NeuAppendsTheBoxesOfTheNewEntryAndAbbrechenThereChangesNothing)
{
    startConnector("[operating_time]\nindex=1\ntime_0=1:2.07-30:18-00\n");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setter));
    const QStringList before = labels(setter);

    tapBar(setter, "ButtonExit1");
    auto *config = qobject_cast<OperatingTimeConfigScreen *>(manager()->getActiveScreen());
    ASSERT_NE(config, nullptr);
    // This cancel returns no id, so the list has nothing to add.
    tapBar(config, "ButtonExit");
    EXPECT_EQ(manager()->getActiveScreen(), setter);
    EXPECT_EQ(labels(setter), before);

    tapBar(setter, "ButtonExit1");
    config = qobject_cast<OperatingTimeConfigScreen *>(manager()->getActiveScreen());
    ASSERT_NE(config, nullptr);
    check(config, {4, 6});
    setTime(config->onTimeField(), 6, 30);
    setTime(config->offTimeField(), 14, 0);
    tapBar(config, "ButtonExit2");
    EXPECT_EQ(manager()->getActiveScreen(), setter);
    const int id = db()->id(entryKey(1));
    // An id below 0 would mean that the entry was not stored, and the lookups of its boxes below
    // would then return null.
    ASSERT_GE(id, 0);
    EXPECT_EQ(labels(setter),
              before + (QStringList{str("    Donnerstag 06:30–14:00"), str("    Samstag  06:30–14:00")}));
    const QList<QAbstractButton *> listed = setter->list()->buttons();
    ASSERT_EQ(listed.size(), 4);
    // The new boxes come after the two old ones, in the order of the days, and at the same
    // positions in the scroll list. Clicks on the items 2 and 3 therefore find them.
    EXPECT_EQ(listed.at(2), box(setter, id, 4));
    EXPECT_EQ(listed.at(3), box(setter, id, 6));
    // The form has returned twice by now, but the line appears once, for the stored entry and not
    // for the cancelled one.
    EXPECT_EQ(log.containing(str("!!!! id=")).size(), 1);
    // The new boxes work as the others do.
    tap(box(setter, id, 4));
    tapBar(setter, "ButtonExit2");
    // Thursday was taken off the entry 4:6, so Saturday remains with the same times.
    EXPECT_EQ(value(entryKey(1)), str("6.06-30:14-00"));

    // An entry that could not be stored adds no box.
    const QStringList stored = labels(setter);
    // labels() counts the Thursday box too, which is hidden by now. The comparison below is
    // therefore about boxes added, not about what is visible.
    unregisterConnector();
    tapBar(setter, "ButtonExit1");
    config = qobject_cast<OperatingTimeConfigScreen *>(manager()->getActiveScreen());
    ASSERT_NE(config, nullptr);
    check(config, {1});
    setTime(config->offTimeField(), 5, 0);
    tapBar(config, "ButtonExit2");
    EXPECT_EQ(manager()->getActiveScreen(), setter);
    EXPECT_EQ(labels(setter), stored);
    // Index 1 became 2 with the entry stored above; the failed attempt did not move it further.
    EXPECT_EQ(value(OperatingTimes::indexKey()), str("2"));
}

// ---------------------------------------------------------------------------
// The week overview

TEST_F(OperatingTimeTest, TheOverviewHoldsEveryIntervalOfEveryDayAndRedrawsAfterTheList)
{
    // Wednesday appears in all three entries, with 07:30 to 18:00, 06:00 to 08:00 and 07:00 to
    // 09:00, so its intervals overlap.
    startConnector(
        "[operating_time]\nindex=3\ntime_0=1:2:3:4:5.07-30:18-00\ntime_1=3.06-00:08-00\ntime_2=3.07-00:09-00\n");
    opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    auto *viewer = qobject_cast<OperatingTimeOwerViewer *>(opener->openScreen(str("OperatingTimeOwerViewer")));
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(barTexts(viewer), (QStringList{str("Zurueck"), str("Bearbeiten")}));
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        const OperatingTime *record = viewer->record(day);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->day, day);
        // Compares pointers: the indicator draws from the very record the overview holds. Whoever
        // replaces a record must also give the indicator the new one.
        EXPECT_EQ(viewer->indicator(day)->operatingTime(), record);
        EXPECT_EQ(viewer->indicator(day)->hasScale(), day == 1);
        // onTimes and offTimes are parallel lists, where position i of both makes one interval, so
        // their lengths must match.
        EXPECT_EQ(record->onTimes.size(), record->offTimes.size());
        if (day == 3) {
            // The overlapping intervals, each of its own.
            EXPECT_EQ(record->onTimes.size(), 3);
            EXPECT_TRUE(record->onTimes.contains(QTime(6, 0)));
            EXPECT_TRUE(record->offTimes.contains(QTime(9, 0)));
        } else if (day <= 5) {
            EXPECT_EQ(record->onTimes, QList<QTime>{QTime(7, 30)});
            EXPECT_EQ(record->offTimes, QList<QTime>{QTime(18, 0)});
        } else {
            EXPECT_TRUE(record->onTimes.isEmpty());
        }
    }

    // "Bearbeiten", a new Sunday entry, back: the overview reads anew.
    tapBar(viewer, "ButtonExit1");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->getActiveScreen());
    ASSERT_NE(setter, nullptr);
    EXPECT_TRUE(viewer->isHidden());
    tapBar(setter, "ButtonExit1");
    auto *config = qobject_cast<OperatingTimeConfigScreen *>(manager()->getActiveScreen());
    ASSERT_NE(config, nullptr);
    check(config, {7});
    setTime(config->onTimeField(), 10, 0);
    setTime(config->offTimeField(), 10, 5);
    tapBar(config, "ButtonExit2");
    // OK is ButtonExit3 on the list, even with nothing checked: the place of ButtonExit2 is kept
    // for "Loeschen".
    tapBar(setter, "ButtonExit3");
    EXPECT_EQ(manager()->getActiveScreen(), viewer);
    EXPECT_FALSE(viewer->isHidden());
    ASSERT_NE(viewer->record(7), nullptr);
    EXPECT_EQ(viewer->record(7)->onTimes, QList<QTime>{QTime(10, 0)});
    EXPECT_EQ(viewer->record(7)->offTimes, QList<QTime>{QTime(10, 5)});
    // The indicators are looked at again after the rebuild because Qt leaves a child widget
    // created under a visible parent hidden until it is shown. Correct records alone would not
    // prove that anything can be seen.
    for (int day = 1; day <= 7; ++day) {
        ASSERT_NE(viewer->indicator(day), nullptr);
        EXPECT_TRUE(viewer->indicator(day)->isVisible()) << day;
    }

    // Another result than {"ok": true} keeps the records.
    const OperatingTime *kept = viewer->record(1);
    // Handed over directly, as the overview would get it from a closing list, but without "ok".
    // That the pointer stays the same shows that no rebuild took place.
    viewer->screenChildClosed({{str("screenname"), str("OperatingTimeOwerSetter")}});
    EXPECT_EQ(viewer->record(1), kept);

    tapBar(viewer, "ButtonExit");
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    EXPECT_EQ(opener->lastResult, (QVariantMap{{str("screenname"), str("OperatingTimeOwerViewer")}}));
    EXPECT_TRUE(log.containing(str("Critical")).isEmpty());
}

// Having no entries is a normal state and is not reported as long as the group has a key, if only
// the index. The log line comes when the settings hold no key of the group.
TEST_F(OperatingTimeTest, AnOverviewWithoutKeysLogsItAndDrawsSevenEmptyDays)
{
    struct Case {
        const char *what;
        const char *propIni;
        int reports;
    };
    const Case cases[] = {{"the index alone", PropIni, 0}, {"no key at all", "[other]\nkey=1\n", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startConnector(c.propIni);
        const int before = int(log.containing(str("the settings hold no operating times")).size());
        // Built directly and not through the manager: reading the settings happens in the
        // constructor, so neither an opener nor showing the screen is needed.
        OperatingTimeOwerViewer viewer;
        EXPECT_EQ(int(log.containing(str("the settings hold no operating times")).size()) - before, c.reports);
        EXPECT_TRUE(log.containing(str("Critical")).isEmpty());
        for (int day = 1; day <= 7; ++day) {
            // A day without an interval still has a record, an empty one, so code that walks over
            // the week need not expect null.
            ASSERT_NE(viewer.record(day), nullptr);
            EXPECT_TRUE(viewer.record(day)->onTimes.isEmpty());
            ASSERT_NE(viewer.indicator(day), nullptr);
        }
        stopConnector();
        clearEntries();
    }
}

// ---------------------------------------------------------------------------
// Damaged entries, over the overview and the list

TEST_F(OperatingTimeTest, DamagedEntriesAreLoggedLeftOutOfTheWeekAndListedMarkedWithoutAnAlarm)
{
    // A damaged entry comes from the settings files: it is logged (once by
    // each screen), the week leaves it out, the list marks its weekdays so
    // they can be deleted, and no alarm is raised.
    struct Case {
        // The raw value is put into the database as it is, since the new-entry screen would not
        // produce such a text.
        const char *value;
        QList<int> drawnDays; // days that get its interval 07:30-18:00
        QList<int> listedDays;
        bool marked; // its boxes say "(ungueltig)"
    };
    // Weekdays and times are judged apart. A bad weekday is skipped and the good ones count: "x:2"
    // draws and lists Tuesday unmarked. Bad times spoil the entry for all its days:
    // "1:2.25-30:18-00" draws nothing but lists Monday and Tuesday marked. An end not after the
    // start counts as bad times too. With no valid weekday, or no '.' as in "1:2", there is
    // nothing to list.
    const Case cases[] = {
        {"x:2.07-30:18-00", {2}, {2}, false},
        {"9:3.07-30:18-00", {3}, {3}, false},
        {".07-30:18-00", {}, {}, false},
        {"1.xx-30:18-00", {}, {1}, true},
        {"1:2.25-30:18-00", {}, {1, 2}, true},
        {"1.07-75:18-00", {}, {1}, true},
        {"1.07-30:18-0y", {}, {1}, true},
        {"1.18-00:07-30", {}, {1}, true},
        {"1.10-00:00-00", {}, {1}, true},
        {"1.10-00:10-00", {}, {1}, true},
        {"1:2", {}, {}, false},
        {"", {}, {}, false},
        {"1.07-30", {}, {1}, true},
        {"1.0730:1800", {}, {1}, true},
        {"1.07-30:18", {}, {1}, true},
    };
    const size_t alarms = AlarmManager::getInstance()->size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        startConnector(PropIni);
        // A sound entry beside the damaged one is always drawn and listed.
        insert(entryKey(0), str("6.09-00:10-00"));
        // The id is kept to tell the boxes of the damaged entry from the one of the sound entry.
        const int id = insert(entryKey(1), str(c.value));

        int from = int(log.containing(str("damaged")).size());
        {
            OperatingTimeOwerViewer viewer;
            // Exactly one line per entry, even when several weekdays are affected, as in
            // "1:2.25-30:18-00".
            EXPECT_EQ(log.containing(str("damaged")).size(), from + 1);
            for (int day = 1; day <= 7; ++day) {
                SCOPED_TRACE(day);
                const OperatingTime *record = viewer.record(day);
                // Saturday belongs to the sound entry. None of the cases uses day 6, so its single
                // interval shows that a damaged neighbour does not disturb the reading.
                if (day == 6) {
                    EXPECT_EQ(record->onTimes, QList<QTime>{QTime(9, 0)});
                    continue;
                }
                if (c.drawnDays.contains(day)) {
                    EXPECT_EQ(record->onTimes, QList<QTime>{QTime(7, 30)});
                    EXPECT_EQ(record->offTimes, QList<QTime>{QTime(18, 0)});
                } else {
                    EXPECT_TRUE(record->onTimes.isEmpty());
                }
            }
            viewer.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
            // Painting the screen once makes the indicators draw this week, so a fault that occurs
            // only while drawing would appear here as well.
            viewer.grab();
        }
        // Counted afresh, because the overview has already logged the same entry and the list must
        // add just one line of its own.
        from = int(log.containing(str("damaged")).size());
        {
            OperatingTimeOwerSetter setter;
            EXPECT_EQ(log.containing(str("damaged")).size(), from + 1);
            QList<int> listed;
            for (const IndexedCheckBox *b : setter.boxes())
                if (b->index == id) {
                    listed << b->day;
                    // The mark is for unusable times only. In "9:3.07-30:18-00" the bad weekday is
                    // logged, but the Wednesday box carries no mark, since its times are sound.
                    EXPECT_EQ(b->text().endsWith(str(" (ungueltig)")), c.marked) << b->text().toStdString();
                }
            EXPECT_EQ(listed, c.listedDays);
            // One box more than the damaged entry gives, for the Saturday of the sound entry.
            EXPECT_EQ(setter.boxes().size(), c.listedDays.size() + 1);
        }
        EXPECT_TRUE(log.containing(str("Critical")).isEmpty());
        EXPECT_EQ(AlarmManager::getInstance()->size(), alarms);
        stopConnector();
        clearEntries();
    }
}

// Changes on the list go into the database at once, not at OK. "Abbrechen" therefore has to undo
// them: rewrite the shortened entry, insert the deleted one again and remove the new one.
TEST_F(OperatingTimeTest, AbbrechenOnTheListPutsBackItsNewEntriesAndDeletionsAndOkKeepsThem)
{
    // The index is 3 though only the keys 0 and 1 are in use, so the new entry gets key 3. Gaps
    // are not filled.
    const char *const ini = "[operating_time]\nindex=3\ntime_0=1:2.07-30:18-00\ntime_1=3.08-00:09-00\n";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "OK" : "Abbrechen");
        startConnector(ini);
        const QMap<QString, QString> before = entries();
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
        auto *setter = qobject_cast<OperatingTimeOwerSetter *>(opener->openScreen(str("OperatingTimeOwerSetter")));
        ASSERT_NE(setter, nullptr);
        // One weekday off an entry, the other entry gone, one new entry.
        tap(box(setter, db()->id(entryKey(0)), 1));
        tap(box(setter, db()->id(entryKey(1)), 3));
        // One tap covers both kinds of deletion: the first entry loses Monday and is rewritten,
        // while the second loses its only weekday and is removed.
        tapBar(setter, "ButtonExit2");
        // Lets the connector write the deletions before the new entry comes, as it would between
        // two taps of a user.
        flush();
        tapBar(setter, "ButtonExit1");
        auto *config = qobject_cast<OperatingTimeConfigScreen *>(manager()->getActiveScreen());
        ASSERT_NE(config, nullptr);
        check(config, {5});
        setTime(config->onTimeField(), 10, 0);
        setTime(config->offTimeField(), 12, 0);
        tapBar(config, "ButtonExit2");
        ASSERT_EQ(manager()->getActiveScreen(), setter);
        const QMap<QString, QString> changed{{entryKey(0), str("2.07-30:18-00")}, {entryKey(3), str("5.10-00:12-00")}};
        // Checked before leaving, so that the comparison after "Abbrechen" proves a real undoing
        // and not just that nothing had happened.
        EXPECT_EQ(entries(), changed);

        tapBar(setter, keep ? "ButtonExit3" : "ButtonExit");
        EXPECT_EQ(manager()->getActiveScreen(), opener);
        EXPECT_EQ(opener->lastResult.value(str("ok")), QVariant(true));
        const QMap<QString, QString> expected = keep ? changed : before;
        EXPECT_EQ(entries(), expected);
        // After "Abbrechen" the new entry must be gone from the user file too, or it would come
        // back when the settings are next read.
        EXPECT_EQ(userFile(entryKey(3)), keep ? str("5.10-00:12-00") : str("<none>"));
        // The index only ever counts up.
        EXPECT_EQ(value(OperatingTimes::indexKey()), str("4"));
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stopConnector();
        clearEntries();
    }
}

} // namespace
