// The test stand-ins of the message, spin-box and keyboard screens, and
// MessageScreen::open: openings recorded with their parameters, scripted
// answers pressed once the screen is open, the editors storing only an
// accepted valid value of a real property unless told not to.
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "guialarmobserver.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "recordingscreen.h"
#include "screensetup.h"
#include "standinscreens.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Registered by address in SetUpTestSuite and used by later tests, so it must outlive them; static
// storage gives it the lifetime of the program.
RecordingScreenFactory recordingFactory;

class StandInTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the registrations and the property are shared by its tests. A
    // test that depends on the stored value has to set it first.
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        ScreenManager::getInstance()->registerScreen(str("Opener"), &recordingFactory);
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
        GenericValueRecord record;
        record.value = str("10");
        // The pattern is what makes a value such as "x1" invalid for this property, while "12"
        // passes.
        record.pattern = str("[0-9]+");
        record.label = str("TXT_COUNT");
        PropertyDatabase::getInstance()->insert(str("standin/count"), record);
    }
    void SetUp() override
    {
        main.show();
        ScreenManager::getInstance()->init(&main);
        StandIns::reset();
        // The cast is unchecked. It holds because "Opener" is registered with recordingFactory
        // above.
        opener = static_cast<RecordingScreen *>(ScreenManager::getInstance()->openScreen(str("Opener")));
        ASSERT_NE(opener, nullptr);
    }
    void TearDown() override
    {
        ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        // A deferred delete waits for an event loop. Sending it here deletes closed screens while
        // main still exists, not during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looks the record up anew on each call, so a test compares what is stored now and not a copy
    // it took earlier.
    static GenericValueRecord count() { return PropertyDatabase::getInstance()->find(str("standin/count")); }
    void setCount(const char *value) { PropertyDatabase::getInstance()->update(count(), str(value)); }
    // A scripted answer is pressed after openScreen has returned, so the way back must be waited
    // for. False means the wait ended with another screen still on top.
    bool backAtOpener()
    {
        return waitFor(
            [] { return ScreenManager::getInstance()->getActiveScreen()->getScreenName() == str("Opener"); });
    }

    QWidget main;
    RecordingScreen *opener = nullptr;
};

TEST_F(StandInTest, AMessageIsOpenedAboveTheActiveScreenAndAnswersWithTheScriptedButton)
{
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    // The button list is positional: ",,ButtonOk" splits into two empty entries and "ButtonOk" in
    // third place. The extra "action" parameter is expected back in the result.
    BaseScreen *message = MessageScreen::open(str("<b>x</b>"), 6, str(",,ButtonOk"), {{str("action"), str("a1")}});
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(ScreenManager::getInstance()->getActiveScreen(), message);
    ASSERT_EQ(StandIns::openings().size(), 1);
    const QVariantMap p = StandIns::openings().first().params;
    EXPECT_EQ(p.value(str("importance")).toInt(), 6);
    EXPECT_EQ(p.value(str("text")).toString(), str("<b>x</b>"));
    EXPECT_EQ(p.value(str("buttons")).toStringList(), QStringList({str(""), str(""), str("ButtonOk")}));
    EXPECT_EQ(message->findChild<QLabel *>(str("messageText"))->textFormat(), Qt::RichText);
    ASSERT_TRUE(backAtOpener());
    EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("MessageScreen"));
    EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str("ButtonOk"));
    EXPECT_EQ(opener->lastResult.value(str("action")).toString(), str("a1"));
}

TEST_F(StandInTest, PlainTextReachesTheMessageUnchangedAndUnreplaced)
{
    const QString shown = MessageScreen::plain(str("<i>a</i> & $prop(standin/count)"));
    BaseScreen *message = MessageScreen::open(shown, 6, str("ButtonOk"));
    ASSERT_NE(message, nullptr);
    QLabel probe;
    probe.setTextFormat(Qt::RichText);
    probe.setText(StandIns::openings().first().params.value(str("text")).toString());
    // What the rich text shows is the text itself, the reference not
    // replaced by the property's value.
    QTextDocument doc;
    // QLabel::text returns the string as it was set, markup included, so a document has to turn it
    // into what a reader sees. Had "<i>" reached it unescaped, the tags would be missing from the
    // plain text.
    doc.setHtml(probe.text());
    EXPECT_EQ(doc.toPlainText(), str("<i>a</i> & $prop(standin/count)"));
}

TEST_F(StandInTest, TheEditorsStoreOnlyAnAcceptedValidValueOfARealProperty)
{
    // The property outlives a test, so it starts from a known value that differs from the "12" of
    // the first row.
    setCount("10");
    // The rows run in order and "stored" carries over: the first row stores 12, the next four must
    // leave it at 12 although they enter other values, and the keyboard row changes it to 16.
    struct Case {
        const char *what;
        const char *screen;
        const char *button;
        const char *value;
        bool doNotSave;
        bool realRecord;
        const char *stored;
        bool ok;
    };
    const Case cases[] = {
        {"ok stores", "SpinBoxScreen", "ButtonOk", "12", false, true, "12", true},
        {"invalid is returned, not stored", "SpinBoxScreen", "ButtonOk", "x1", false, true, "12", true},
        {"doNotSaveToDatabase", "SpinBoxScreen", "ButtonOk", "13", true, true, "12", true},
        {"no property", "SpinBoxScreen", "ButtonOk", "14", false, false, "12", true},
        {"abort", "SpinBoxScreen", "ButtonAbort", "15", false, true, "12", false},
        {"keyboard ok stores", "KeyboardInputScreen", "ButtonOk", "16", false, true, "16", true},
    };
    StandIns::useKeyboardStandIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GenericValueRecord record = count();
        // The id is changed in this local copy alone; the stored record keeps its own and can
        // still be looked up by count().
        if (!c.realRecord)
            record.id = -1;
        StandIns::answer(str(c.screen), str(c.button), str(c.value));
        QVariantMap params{{str("record"), QVariant::fromValue(record)}, {str("buttonNr"), 4}};
        // The parameter is left out rather than passed as false, so the other rows also cover its
        // absence.
        if (c.doNotSave)
            params.insert(str("doNotSaveToDatabase"), true);
        ASSERT_NE(opener->openScreen(str(c.screen), params), nullptr);
        ASSERT_TRUE(backAtOpener());
        EXPECT_EQ(count().value, str(c.stored));
        const QVariantMap &r = opener->lastResult;
        EXPECT_EQ(r.value(str("buttonNr")).toInt(), 4);
        EXPECT_EQ(r.value(str("ok")).toBool(), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.value(str("record")).value<GenericValueRecord>().value, str(c.value));
            EXPECT_EQ(r.value(str("button")).toString(), str("ButtonOk"));
        } else {
            EXPECT_FALSE(r.contains(str("button")));
        }
    }
    // StandIns::reset runs in SetUp and not between rows, so the openings add up over the loop:
    // five spin-box rows and one keyboard row.
    EXPECT_EQ(StandIns::openingsOf(str("KeyboardInputScreen")).size(), 1);
    EXPECT_EQ(StandIns::openingsOf(str("SpinBoxScreen")).size(), 5);
}

TEST_F(StandInTest, WithoutAnAnswerTheStandInStaysOpenUntilPressed)
{
    auto *spin = static_cast<StandInScreen *>(
        opener->openScreen(str("SpinBoxScreen"), {{str("record"), QVariant::fromValue(count())}}));
    ASSERT_NE(spin, nullptr);
    // Gives a scripted press the chance to happen. Without this the next check would hold merely
    // because no event had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(ScreenManager::getInstance()->getActiveScreen(), spin);
    EXPECT_EQ(spin->record().label, str("TXT_COUNT"));
    spin->press(str("ButtonOther"));
    ASSERT_TRUE(backAtOpener());
    EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str("ButtonOther"));
}

} // namespace
