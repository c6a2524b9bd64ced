// The alarm view element: texts in German and English from the test
// translation files, the history line and its reader, the HTML description.
#include <QVariant>

#include <gtest/gtest.h>

#include "alarmelement.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "messagecapture.h"
#include "screengeometrymanager.h"
#include "testlanguage.h"

namespace {

// The literals are UTF-8. Umlauts and the broken bar in the expected texts come out right through
// fromUtf8, whatever encoding the platform uses.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Takes the clock time in the machine's own time zone. The expected QDateTime values are built the
// same way, so the comparisons hold in any zone; a fixed number of seconds would tie the tests to
// one.
long localTime(int hour, int minute, int second)
{
    return static_cast<long>(QDateTime(QDate(2014, 3, 3), QTime(hour, minute, second)).toSecsSinceEpoch());
}

// Importance sits in the top four bits, the facility from bit 16 and the problem code in the low
// 16 bits. 3, 0x101 and 1 give 0x31010001, which is 822149121 in the history lines and 31010001 in
// the HTML.
const unsigned InternalGuiErrorSignature = (3u << 28) | (0x101u << 16) | 1u;

class GuiAlarmElementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestLanguage(); }
    // The layout belongs to a singleton and outlives the test that sets it. Resetting it here
    // works after a failed test too, so SimpleHtml can't change the output a later test sees.
    void TearDown() override { ScreenGeometryManager::getInstance()->setApplicationLayout(APP_DEFAULT); }
};

TEST_F(GuiAlarmElementTest, AContainerAlarmAndItsHistoryLine)
{
    BasicAlarmElement alarm(InternalGuiError, 0);
    alarm.setCreationTime(localTime(14, 5, 9));
    GuiAlarmElement element(&alarm);

    EXPECT_EQ(element.alarmElement(), &alarm);
    EXPECT_EQ(element.msg(), str("Internal GUI error"));
    EXPECT_EQ(element.creationDate(), QDateTime(QDate(2014, 3, 3), QTime(14, 5, 9)));
    EXPECT_FALSE(element.confirmationDate().isValid());
    EXPECT_EQ(element.importance(), 3);
    EXPECT_EQ(element.signature(), InternalGuiErrorSignature);
    EXPECT_EQ(element.facilityNo(), 0u);
    EXPECT_EQ(element.action(), 0);
    EXPECT_FALSE(element.isConfirmed());

    // One alarm has three texts: msg() is the message of the container alarm, text() the
    // translation for the user, and textInServiceLanguage() the English one. The history line
    // carries the last, so its wording doesn't depend on the user's language.
    EXPECT_EQ(element.text(), str("Interner Fehler der Bedienoberfläche"));
    EXPECT_EQ(element.textInServiceLanguage(), str("Internal GUI error, in English"));
    EXPECT_EQ(element.formatStringForDB(), str("2014-03-03|14:05:09|3|822149121|0|Internal GUI error, in English"));
    // Facility 0x101 is shown as its decimal number, 257, while 103 and 104 in the tests below
    // come out as names.
    EXPECT_EQ(element.facilityText(), str("257"));

    // Copies keep everything, the source too, and travel in a QVariant.
    const GuiAlarmElement copy(element);
    EXPECT_EQ(copy.alarmElement(), &alarm);
    EXPECT_EQ(copy.formatStringForDB(), element.formatStringForDB());
    // The copy has no parent, so its lifetime is up to whoever made it.
    EXPECT_EQ(copy.parent(), nullptr);
    const QVariant v = QVariant::fromValue(element);
    EXPECT_EQ(v.metaType(), QMetaType::fromName("GuiAlarmElement"));
    EXPECT_EQ(v.value<GuiAlarmElement>().text(), element.text());

    // A confirmation reaches the element with update().
    BasicAlarmElement confirmable(TestError, 4);
    confirmable.setCreationTime(localTime(14, 5, 9));
    GuiAlarmElement pending(&confirmable);
    confirmable.setConfirmTime(localTime(14, 7, 0));
    // The element holds values read when it was built. The confirmation in the container alarm
    // stays invisible until update() reads the alarm again.
    EXPECT_FALSE(pending.isConfirmed());
    pending.update();
    EXPECT_TRUE(pending.isConfirmed());
    EXPECT_EQ(pending.confirmationDate(), QDateTime(QDate(2014, 3, 3), QTime(14, 7, 0)));
    EXPECT_EQ(pending.action(), 1);
    EXPECT_EQ(pending.facilityNo(), 4u);
}

TEST_F(GuiAlarmElementTest, HistoryLinesReadBack)
{
    // These are the six fields: date, time, importance, decimal signature, facility number and
    // text. The cases append the optional seventh field.
    const QString six = str("2014-03-03|14:05:09|3|822149121|0|Internal GUI error");
    struct Case {
        const char *name;
        QString entry;
        int action;
        bool confirmed;
        QDateTime confirmation;
    } cases[] = {
        {"six fields", six, 0, false, QDateTime()},
        {"not yet confirmed", six + str("|0"), 1, false, QDateTime()},
        {"confirmed", six + str("|14:07:00"), 1, true, QDateTime(QDate(2014, 3, 3), QTime(14, 7, 0))},
        {"parts after the seventh", six + str("|14:07:00|x|y"), 1, true, QDateTime(QDate(2014, 3, 3), QTime(14, 7, 0))},
    };
    // The seventh field decides two things. Without it the action is 0; "0" means action 1 and
    // still open; a time means action 1 and confirmed. The field has no date, so the reader takes
    // the day from the first field: "14:07:00" becomes 3 March 2014, 14:07:00.
    for (const Case &c : cases) {
        GuiAlarmElement element;
        element << c.entry;
        EXPECT_EQ(element.creationDate(), QDateTime(QDate(2014, 3, 3), QTime(14, 5, 9))) << c.name;
        EXPECT_EQ(element.importance(), 3) << c.name;
        EXPECT_EQ(element.signature(), InternalGuiErrorSignature) << c.name;
        EXPECT_EQ(element.msg(), str("Internal GUI error")) << c.name;
        EXPECT_EQ(element.action(), c.action) << c.name;
        EXPECT_EQ(element.isConfirmed(), c.confirmed) << c.name;
        EXPECT_EQ(element.confirmationDate(), c.confirmation) << c.name;
        // A history line can't name a container alarm, so the pointer stays null.
        EXPECT_EQ(element.alarmElement(), nullptr) << c.name;
    }

    MessageCapture log;
    GuiAlarmElement shortLine;
    // Five fields are one too few. The line is refused as a whole and reported: even its valid
    // date and signature aren't taken over.
    shortLine << str("2014-03-03|14:05:09|3|822149121|0");
    EXPECT_EQ(shortLine.signature(), 0u);
    EXPECT_FALSE(shortLine.creationDate().isValid());
    EXPECT_EQ(log.containing(str("alarm has too less fields ")).size(), 1);

    GuiAlarmElement garbage;
    // Six fields pass the count, so each is read by itself. Unreadable numbers become 0, and so
    // does the facility number -1, since the value is unsigned. The date stays invalid, but the
    // text is kept.
    garbage << str("day|time|three|sig|-1|text");
    EXPECT_EQ(garbage.importance(), 0);
    EXPECT_EQ(garbage.signature(), 0u);
    EXPECT_EQ(garbage.facilityNo(), 0u);
    EXPECT_FALSE(garbage.creationDate().isValid());

    // Nothing to refresh for an element without a container alarm.
    garbage.update();
    EXPECT_EQ(log.containing(str("alarm pointer corrupted (null)")).size(), 1);
    EXPECT_EQ(garbage.msg(), str("text"));
}

TEST_F(GuiAlarmElementTest, ControllerErrorCodesUseTheTextOfTheirNumber)
{
    // Facility 103 belongs to the controller, so the code -10001 alone selects the translation. It
    // goes before the descriptor's own message, which would otherwise appear in both languages.
    const BasicAlarmDescriptor entryBlocked(3, 103, -10001, "entry blocked (controller text)", 0, 0);
    BasicAlarmElement alarm(entryBlocked, 255);
    const GuiAlarmElement element(&alarm);
    EXPECT_EQ(element.problemCode(), -10001);
    EXPECT_EQ(element.text(), str("Einzug blockiert"));
    EXPECT_EQ(element.textInServiceLanguage(), str("Entry blocked"));
    EXPECT_EQ(element.facilityText(), str("ENTRY"));

    // Above the controller's entity ids, no such fallback: the alarm's text.
    const BasicAlarmDescriptor notController(3, 0x121, -10001, "own text", 0, 0);
    BasicAlarmElement other(notController, 0);
    const GuiAlarmElement otherElement(&other);
    EXPECT_EQ(otherElement.text(), str("own text"));
    EXPECT_EQ(otherElement.textInServiceLanguage(), str("own text"));
    // 0x121 is 289 in decimal.
    EXPECT_EQ(otherElement.facilityText(), str("289"));
}

TEST_F(GuiAlarmElementTest, LastFallbacks)
{
    // A null message is allowed in a descriptor. The element puts a fixed sentence in its place
    // when it is built from the alarm, so msg() and text() agree here.
    const BasicAlarmDescriptor silent(4, 0x121, 99, nullptr, 0, 0);
    BasicAlarmElement alarm(silent, 0);
    const GuiAlarmElement element(&alarm);
    EXPECT_EQ(element.msg(), str("Sorry, no further information available"));
    EXPECT_EQ(element.text(), str("Sorry, no further information available"));

    GuiAlarmElement empty;
    // The same signature read from a line with an empty text has no message to fall back on. This
    // reaches the last step, where each language has its own fixed sentence.
    empty << str("2014-03-03|14:05:09|4|") + QString::number(alarm.getSignature()) + str("|0|");
    EXPECT_EQ(empty.text(), str("Unbekannter Fehlertext"));
    EXPECT_EQ(empty.textInServiceLanguage(), str("Sorry, no text information available."));

    // Six fields with an empty text and a translated signature.
    GuiAlarmElement translated;
    // The translation is found through the signature, so an empty text field does no harm for a
    // known alarm.
    translated << str("2014-03-03|14:05:09|3|822149121|0|");
    EXPECT_EQ(translated.text(), str("Interner Fehler der Bedienoberfläche"));
}

TEST_F(GuiAlarmElementTest, ABarInTheTextKeepsTheFields)
{
    // The bar separates the fields, so one inside the text would give seven parts, and the reader
    // would take " right" for the confirmation. The writer replaces it with a broken bar.
    const BasicAlarmDescriptor barred(4, 0x121, 98, "left | right", 0, 0);
    BasicAlarmElement alarm(barred, 0);
    const GuiAlarmElement element(&alarm);
    const QString line = element.formatStringForDB();
    EXPECT_EQ(line.split(QLatin1Char('|')).size(), 6) << line.toStdString();
    EXPECT_TRUE(line.endsWith(str("|left ¦ right"))) << line.toStdString();

    GuiAlarmElement back;
    // The seventh field is appended by the caller and isn't part of formatStringForDB(). That is
    // why the line written from the element read back equals the one without "|0".
    back << line + str("|0");
    EXPECT_EQ(back.action(), 1);
    EXPECT_FALSE(back.isConfirmed());
    // The replacement isn't undone on reading.
    EXPECT_EQ(back.msg(), str("left ¦ right"));
    // An element read back gives the same line.
    EXPECT_EQ(back.formatStringForDB(), line);
}

TEST_F(GuiAlarmElementTest, SimpleHtml)
{
    BasicAlarmElement atZero(InternalGuiError, 0);
    BasicAlarmElement atTwo(InternalGuiError, 2);
    const GuiAlarmElement zero(&atZero);
    const GuiAlarmElement two(&atTwo);
    const QString text = str("Interner Fehler der Bedienoberfläche");

    // The default layout gets the short form: the text and the signature in hexadecimal.
    EXPECT_EQ(GuiAlarmElement::asSimpleHtml(zero), text + str(" (31010001)"));
    // These two layouts get the internal details as well. Both elements are built before the
    // layout changes, so the layout counts at the time of the call.
    for (AppType layout : {APP_ORVALO2, APP_PEMOVIEW}) {
        ScreenGeometryManager::getInstance()->setApplicationLayout(layout);
        const QString head = text + str("<br><small><br>Internal Informations:<br>Problemcode: 1<br>Modul: 257");
        EXPECT_EQ(GuiAlarmElement::asSimpleHtml(zero), head + str("<br>Signature: 31010001</small>"));
        // A facility number other than 0 follows the module after a hyphen, here "257-2"; for 0
        // the hyphen is left out too.
        EXPECT_EQ(GuiAlarmElement::asSimpleHtml(two), head + str("-2<br>Signature: 31010001</small>"));
    }
    ScreenGeometryManager::getInstance()->setApplicationLayout(APP_DRAVENIX);
    EXPECT_EQ(GuiAlarmElement::asSimpleHtml(two), text + str(" (31010001)"));

    // A negative code shows its sign in the problem code line but goes into the signature as 16
    // bits: -1120 is 0xFBA0, and with importance 3 and facility 104 (0x68) this gives 3068FBA0.
    const BasicAlarmDescriptor negative(3, 104, -1120, "transport", 0, 0);
    BasicAlarmElement transport(negative, 0);
    ScreenGeometryManager::getInstance()->setApplicationLayout(APP_PEMOVIEW);
    EXPECT_TRUE(GuiAlarmElement::asSimpleHtml(GuiAlarmElement(&transport))
                    .endsWith(str("<br>Problemcode: -1120<br>Modul: TRANSPORT<br>Signature: 3068FBA0</small>")));
}

} // namespace
