// Date and time at one screen type per program (TEST_SCREEN_TYPE): each
// entry opens the spin-box stand-in with a record of its kind; abort; OK
// giving one change of the request property "variables/SetDateTime" (seen
// by a recorder of the database's changes); an invalid value; a result of
// another screen; Back and Home; the property missing at first. The list is
// grabbed into a PNG (test_output).
#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "contentrealm.h"
#include "datetimesettingscreen.h"
#include "genericvaluerecord.h"
#include "menubar.h"
#include "messagecapture.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "scrolllist.h"
#include "standinscreens.h"

#ifndef TEST_SCREEN_TYPE
// A build that defines TEST_SCREEN_TYPE has to define TEST_SCREEN_NAME along with it, since this
// fallback sets both or neither. The name goes only into the PNG's file name.
#define TEST_SCREEN_TYPE SCREEN_480x272
#define TEST_SCREEN_NAME "480x272"
#endif

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QString Key = QStringLiteral("variables/SetDateTime");
const QString Format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
// Differs from every value the tests hand back from the spin box (those lie in 2030), so an
// unwanted write shows up as a changed value().
const QString Stored = QStringLiteral("01.01.2020 12:00:00");

// The request property, as the property meta-information gives it.
void insertRequestProperty()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // A negative id means the key is unknown. The early return lets each SetUp call this again,
    // although the database is shared by all tests of the process and keeps the property.
    if (db->id(Key) >= 0)
        return;
    GenericValueRecord record(Stored, ZQUi::DateTime, ZQUi::Changeable, ZQUi::VisibleToAll);
    record.format = Format;
    ASSERT_TRUE(db->insert(Key, record));
}

// Common ground of both suites below: a stack of Home, SettingsMenu and the screen under test,
// plus a recorder of the database's change signal. The suites differ only in whether the request
// property exists before the screen is opened.
class DateTimeFixture : public ::testing::Test {
protected:
    // Runs once per derived suite, so twice in a full run of this program.
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA "/eventscreens"));
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
    }

    void SetUp() override
    {
        StandIns::reset();
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        // The marker tells the Home button's target apart. With the menu between home and the
        // screen under test, Back and Home end on different screens and cannot be mistaken for
        // each other.
        home = manager()->openScreen(nullptr, str("Home"), {{str("screenmarkers"), str("home")}});
        menu = home->openScreen(str("SettingsMenu"));
        screen = qobject_cast<DateTimeSettingScreen *>(menu->openScreen(str("DateTimeSettingScreen")));
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests may
        // use `screen` without a check of their own.
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
        // Connected last, so that opening the screens is not recorded. `context` ends the
        // connection when the fixture goes; without it the singleton database would call into a
        // destroyed fixture.
        QObject::connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, &context,
                         [this](int id) { changes.append(id); });
    }

    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        settle();
        // Delivers outstanding deleteLater() requests at once, so that objects waiting for one are
        // gone before `main` and the other members are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    static StandInScreen *activeStandIn() { return qobject_cast<StandInScreen *>(manager()->getActiveScreen()); }
    static QAbstractButton *menuButton(BaseScreen *s, const char *id)
    {
        return s->findChild<MenuBar *>()->button(str(id));
    }
    void tap(int row) { QTest::mouseClick(screen->list()->item(row), Qt::LeftButton); }
    static QString value() { return PropertyDatabase::getInstance()->find(Key).value; }
    // Counts by id, so changes of other properties do not disturb the result. Changes are noted
    // when the signal arrives; tests call processEvents() first to let queued ones in.
    int changesOfTheRequest() const { return int(changes.count(PropertyDatabase::getInstance()->id(Key))); }

    QWidget main;
    BaseScreen *home = nullptr;
    BaseScreen *menu = nullptr;
    DateTimeSettingScreen *screen = nullptr;
    QObject context;
    QList<int> changes;
    MessageCapture log;
};

// Runs first: the property is not there yet.
class DateTimeWithoutPropertyTest : public DateTimeFixture {};

TEST_F(DateTimeWithoutPropertyTest, ATapSaysTheSettingIsMissingUntilThePropertyIsThere)
{
    // Holds only while no earlier test of this process has inserted the property, because TearDown
    // leaves it in the database.
    ASSERT_LT(PropertyDatabase::getInstance()->id(Key), 0);
    tap(0);
    EXPECT_TRUE(StandIns::openingsOf(str("SpinBoxScreen")).isEmpty());
    StandInScreen *message = activeStandIn();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getScreenName(), str("MessageScreen"));
    EXPECT_EQ(message->getParameters().value(str("text")).toString(),
              str("Datum und Uhrzeit koennen nicht eingestellt werden: die Einstellung fehlt."));
    EXPECT_EQ(message->getParameters().value(str("importance")).toInt(), 6);
    EXPECT_EQ(message->getParameters().value(str("buttons")).toStringList(),
              (QStringList{QString(), QString(), str("ButtonOk")}));
    // Closes the message, so that the setting screen is on top again for the second tap.
    message->press(str("ButtonOk"));
    // The failed look-up leaves the id at -1. It must not count as final, or the tap after the
    // insertion would fail as well.
    EXPECT_EQ(ID_SETTIMEDATE(), -1);

    // Read later (the settings came in after the first look): found now.
    insertRequestProperty();
    // The same screen object is used as for the first tap, so the id has to be looked up at the
    // tap and not just when the screen is built.
    tap(1);
    const QList<StandIns::Opening> spin = StandIns::openingsOf(str("SpinBoxScreen"));
    ASSERT_EQ(spin.size(), 1);
    EXPECT_EQ(spin.first().params.value(str("record")).value<GenericValueRecord>().id,
              PropertyDatabase::getInstance()->id(Key));
    EXPECT_EQ(ID_SETTIMEDATE(), PropertyDatabase::getInstance()->id(Key));
}

class DateTimeSettingScreenTest : public DateTimeFixture {
protected:
    void SetUp() override
    {
        // The order matters: the property must exist before it is reset, the reset undoes what an
        // earlier test wrote, and processEvents() delivers its notifications before the base SetUp
        // connects the recorder. Each test thus starts with Stored and an empty `changes`.
        insertRequestProperty();
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(Key), Stored);
        QCoreApplication::processEvents();
        DateTimeFixture::SetUp();
    }
};

TEST_F(DateTimeSettingScreenTest, EachEntryOpensTheSpinBoxWithARecordOfItsKindAtTheCurrentTime)
{
    struct Case {
        int row;
        const char *text;
        ZQUi::Announcement kind;
    };
    const Case cases[] = {{0, "Datum", ZQUi::Date}, {1, "Uhrzeit", ZQUi::Time}};
    ASSERT_EQ(screen->list()->buttons().size(), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        StandIns::reset();
        EXPECT_EQ(screen->list()->item(c.row)->text(), str(c.text));
        // The format has no milliseconds, so the shown time may seem older than the clock:
        // 12:00:05.700 is written as 12:00:05. One second of slack, giving 12:00:04.700 here,
        // absorbs that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        tap(c.row);
        const QList<StandIns::Opening> spin = StandIns::openingsOf(str("SpinBoxScreen"));
        ASSERT_EQ(spin.size(), 1);
        EXPECT_EQ(spin.first().params.value(str("screenheadline")).toString(), str(c.text));
        const QVariant carried = spin.first().params.value(str("record"));
        // Checked before the conversion, since value<>() on a variant of an unrelated type quietly
        // gives a default record instead of failing.
        ASSERT_EQ(carried.userType(), qMetaTypeId<GenericValueRecord>());
        const GenericValueRecord record = carried.value<GenericValueRecord>();
        EXPECT_EQ(record.id, PropertyDatabase::getInstance()->id(Key));
        // The kind is the entry's, Date or Time, although the property itself is a DateTime. The
        // value still carries the full date and time in both cases, as the format check below
        // needs.
        EXPECT_EQ(record.announcement, c.kind);
        EXPECT_EQ(record.numberType, 0);
        EXPECT_EQ(record.format, Format);
        const QDateTime shown = QDateTime::fromString(record.value, Format);
        ASSERT_TRUE(shown.isValid()) << record.value.toStdString();
        EXPECT_GE(shown, before);
        EXPECT_LE(shown, QDateTime::currentDateTime().addSecs(1));
        activeStandIn()->press(str("ButtonAbort"));
        EXPECT_EQ(manager()->getActiveScreen(), screen);
    }
    // Abort changed nothing and showed nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(changesOfTheRequest(), 0);
    EXPECT_EQ(value(), Stored);
    EXPECT_TRUE(StandIns::openingsOf(str("MessageScreen")).isEmpty());
}

TEST_F(DateTimeSettingScreenTest, OkWithAValidValueChangesTheRequestOnceAndAnInvalidOneIsReported)
{
    struct Case {
        int row;
        const char *edited;
        bool valid;
        const char *headline;
    };
    // The order counts, because the stored value carries over: both invalid cases must leave
    // 24.12.2030 07:05:00 from the second one. "kein Zeitpunkt" does not match the format at all,
    // while 31.02.2030 matches it but names a day that does not exist.
    const Case cases[] = {
        {0, "24.12.2030 18:30:00", true, "Datum"},
        {1, "24.12.2030 07:05:00", true, "Uhrzeit"},
        {1, "kein Zeitpunkt", false, "Uhrzeit"},
        {0, "31.02.2030 10:00:00", false, "Datum"},
    };
    QString expected = Stored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edited);
        StandIns::reset();
        changes.clear();
        tap(c.row);
        ASSERT_NE(activeStandIn(), nullptr);
        // The second argument is the text the spin box hands back as the edited value.
        activeStandIn()->press(str("ButtonOk"), str(c.edited));
        QCoreApplication::processEvents();
        if (c.valid) {
            expected = str(c.edited);
            EXPECT_EQ(changesOfTheRequest(), 1);
            EXPECT_EQ(manager()->getActiveScreen(), screen);
            // The log runs through the whole test and is not cleared per case; one hit is right
            // because each case enters a different text.
            EXPECT_EQ(log.containing(str("DateTimeSettingScreen new:  \"%1\"").arg(str(c.edited))).size(), 1);
        } else {
            EXPECT_EQ(changesOfTheRequest(), 0);
            const QList<StandIns::Opening> messages = StandIns::openingsOf(str("MessageScreen"));
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.first().params.value(str("text")).toString(),
                      str("Wert fuer %1 ist ungueltig").arg(str(c.headline)));
            EXPECT_EQ(messages.first().params.value(str("importance")).toInt(), 6);
            EXPECT_EQ(messages.first().params.value(str("buttons")).toStringList(),
                      (QStringList{QString(), QString(), str("ButtonOk")}));
            activeStandIn()->press(str("ButtonOk"));
        }
        EXPECT_EQ(value(), expected);
    }
}

TEST_F(DateTimeSettingScreenTest, AResultOfAnotherScreenIsIgnored)
{
    // A copy of the real record with a valid new value, so that nothing but the screen name or the
    // missing "ok" can be the reason for ignoring it.
    GenericValueRecord record = PropertyDatabase::getInstance()->find(Key);
    record.value = str("24.12.2030 18:30:00");
    screen->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")},
                               {str("ok"), true},
                               {str("record"), QVariant::fromValue(record)}});
    // The spin box's own result without "ok", and one with a record of
    // another type.
    screen->screenChildClosed(
        {{str("screenname"), str("SpinBoxScreen")}, {str("record"), QVariant::fromValue(record)}});
    screen->screenChildClosed(
        {{str("screenname"), str("SpinBoxScreen")}, {str("ok"), true}, {str("record"), str("24.12.2030 18:30:00")}});
    QCoreApplication::processEvents();
    EXPECT_EQ(value(), Stored);
    EXPECT_EQ(changesOfTheRequest(), 0);
    // The last one carries no record, so no value: reported as invalid.
    EXPECT_EQ(StandIns::openingsOf(str("MessageScreen")).size(), 1);
}

TEST_F(DateTimeSettingScreenTest, BackClosesThisScreenAndHomeReturnsToTheHomeScreen)
{
    QStringList bar;
    for (QAbstractButton *b : screen->findChild<MenuBar *>()->buttons())
        bar.append(b->objectName() + QLatin1Char('=') + b->text());
    EXPECT_EQ(bar, (QStringList{str("ButtonBack=Zurueck"), str("ButtonHome=Home")}));
    QTest::mouseClick(menuButton(screen, "ButtonBack"), Qt::LeftButton);
    EXPECT_EQ(manager()->getActiveScreen(), menu);

    // Back closed the earlier screen, so the pointer has to be replaced before it is used again.
    screen = qobject_cast<DateTimeSettingScreen *>(menu->openScreen(str("DateTimeSettingScreen")));
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(menuButton(screen, "ButtonHome"), Qt::LeftButton);
    EXPECT_EQ(manager()->getActiveScreen(), home);
    // One screen left means that the menu in between was closed too, not merely covered.
    EXPECT_EQ(manager()->screens().size(), 1);
}

TEST_F(DateTimeSettingScreenTest, TheTwoEntriesAsAUserSeesThem)
{
    settle();
    const QImage image = screen->grab().toImage();
    const QString folder = str(GUI_TEST_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + str("/datetimesettingscreen_%1.png").arg(str(TEST_SCREEN_NAME))));
    const QRect content = (*ScreenGeometryManager::getInstance())(AREA_CONTENT);
    EXPECT_EQ(screen->list()->parentWidget(), screen->findChild<ContentRealm *>());
    // Starts at -1 so that a first row at y = 0 passes. QRect::bottom() is the last row of pixels
    // inside, so rows that touch pass and overlapping ones fail: a 40 pixel row at 0 ends at 39,
    // and the next may start at 40.
    int previousBottom = -1;
    for (QAbstractButton *b : screen->list()->buttons()) {
        const QRect box(b->mapTo(screen, QPoint(0, 0)), b->size());
        EXPECT_TRUE(content.contains(box));
        EXPECT_GT(box.top(), previousBottom);
        previousBottom = box.bottom();
        // Some text ink in the button.
        int dark = 0;
        // Bounds are inclusive for the same reason. Widget coordinates index the image directly,
        // which fits a device pixel ratio of 1.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        // More than 20 pixels with a grey value below 100 are taken as text, so an empty or
        // unpainted button fails.
        EXPECT_GT(dark, 20) << b->text().toStdString();
    }
}

} // namespace
