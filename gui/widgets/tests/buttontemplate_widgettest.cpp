// The button template: bars ordered by the named and numbered positions and
// the markers of the first fitting line of a template file read through the
// include preprocessor; bars that fit no line keep their order.
#include <QAbstractButton>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "autoconnectablebar.h"
#include "autoconnectablebarbuttontemplate.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Empty ids are kept, so the free positions of a sorted bar stay visible when two lists are
// compared.
QStringList ids(const QList<MenuEntry> &entries)
{
    QStringList result;
    for (const MenuEntry &e : entries)
        result.append(e.id);
    return result;
}

QStringList texts(const QList<MenuEntry> &entries)
{
    QStringList result;
    for (const MenuEntry &e : entries)
        result.append(e.text);
    return result;
}

// Entries whose captions tell them apart: the id, or "empty <n>".
QList<MenuEntry> entriesOf(const QStringList &idList)
{
    // The counter rises only for entries without an id: "ButtonOk", "", "ButtonAbort" get the
    // texts "ButtonOk", "empty 0", "ButtonAbort".
    QList<MenuEntry> entries;
    int n = 0;
    for (const QString &id : idList)
        entries.append(MenuEntry(id, id.isEmpty() ? str("empty %1").arg(n++) : id, QString()));
    return entries;
}

// The template is one shared object that outlives each test, so every test starts with three
// loaded lines and leaves none behind.
class ButtonTemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    void SetUp() override
    {
        // Stored before the directory changes. TearDown also runs when an assertion in SetUp fails
        // and needs this path to go back to.
        saved = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(str(GUI_TEST_DATA)));
        load("buttontemplate.cfg");
        // A file that cannot be read leaves the template as it was, without an error here, so the
        // line count is the proof that the load worked.
        ASSERT_EQ(AutoConnectableBarButtonTemplate::getInstance()->lines().size(), 3);
    }
    void TearDown() override
    {
        // Must come before the directory is restored: the bare file name is found only in the test
        // data directory, and an unreadable file would leave the lines loaded for the next test.
        load("buttontemplate_array.cfg"); // no object: empties the template

        QDir::setCurrent(saved);
    }
    // Takes bare file names, which resolve against the current directory that SetUp has set.
    static void load(const char *file) { AutoConnectableBarButtonTemplate::getInstance()->init(str(file)); }

    QString saved;
};

TEST_F(ButtonTemplateTest, OrdersBarsByTheFirstFittingLine)
{
    struct Case {
        const char *what;
        QStringList given;
        QStringList expectedIds;
        // Needed besides the ids because a free position and an entry without an id both have an
        // empty id. Only the text "empty 0" shows where the given entry went.
        QStringList expectedTexts;
    };
    const QString none;
    const Case cases[] = {
        {"both named positions of line 1, the middle two free",
         {str("ButtonOk"), str("ButtonAbort")},
         {str("ButtonAbort"), none, none, str("ButtonOk")},
         {str("ButtonAbort"), none, none, str("ButtonOk")}},
        {"line 2: unnamed buttons 0 and 1 between the named ones, the disabled one by its id without \"!\"",
         {str("ButtonAbort"), str("ButtonSave"), str("!ButtonBack"), str("ButtonForward")},
         {str("ButtonAbort"), str("ButtonSave"), str("!ButtonBack"), str("ButtonForward")},
         {str("ButtonAbort"), str("ButtonSave"), str("!ButtonBack"), str("ButtonForward")}},
        {"line 2 puts the named buttons in place whatever the given order",
         {str("ButtonForward"), str("ButtonSave"), str("ButtonAbort"), str("!ButtonBack")},
         {str("ButtonAbort"), str("ButtonSave"), str("!ButtonBack"), str("ButtonForward")},
         {str("ButtonAbort"), str("ButtonSave"), str("!ButtonBack"), str("ButtonForward")}},
        {"line 2: X and Y take the numbered positions, Z finds none and is dropped",
         {str("ButtonAbort"), str("ButtonForward"), str("X"), str("Y"), str("Z")},
         {str("ButtonAbort"), str("X"), str("Y"), str("ButtonForward")},
         {str("ButtonAbort"), str("X"), str("Y"), str("ButtonForward")}},
        {"no line fits: two named parts for three ids, line 2 lacks ButtonForward",
         {str("ButtonAbort"), str("ButtonOk"), str("ButtonHelp")},
         {str("ButtonAbort"), str("ButtonOk"), str("ButtonHelp")},
         {str("ButtonAbort"), str("ButtonOk"), str("ButtonHelp")}},
        {"an entry without id does not count and lands on the first free position",
         {str("ButtonOk"), none, str("ButtonAbort")},
         {str("ButtonAbort"), none, none, str("ButtonOk")},
         {str("ButtonAbort"), str("empty 0"), none, str("ButtonOk")}},
        {"only a bar with the marker fits line 3; the marker is named, ButtonHelp is number 0",
         {str("ButtonHelp"), str("#TestMarker"), str("ButtonOk")},
         {str("#TestMarker"), str("ButtonOk"), none, str("ButtonHelp")},
         {str("#TestMarker"), str("ButtonOk"), none, str("ButtonHelp")}},
        {"without the marker the same bar fits no line",
         {str("ButtonHelp"), str("ButtonOk")},
         {str("ButtonHelp"), str("ButtonOk")},
         {str("ButtonHelp"), str("ButtonOk")}},
        {"ids are compared exactly",
         {str("buttonabort"), str("ButtonOk")},
         {str("buttonabort"), str("ButtonOk")},
         {str("buttonabort"), str("ButtonOk")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<MenuEntry> sorted = AutoConnectableBarButtonTemplate::getInstance()->sortEntries(
            entriesOf(c.given));
        EXPECT_EQ(ids(sorted), c.expectedIds);
        EXPECT_EQ(texts(sorted), c.expectedTexts);
    }
}

TEST_F(ButtonTemplateTest, MatchGivesThePositionsOfTheLine)
{
    AutoConnectableBarButtonTemplate *t = AutoConnectableBarButtonTemplate::getInstance();
    EXPECT_EQ(t->match({str("ButtonOk"), str("ButtonAbort")}),
              QStringList({str("ButtonAbort"), QString(), QString(), str("ButtonOk")}));
    // The numbers come back as text, even though no unnamed button is there to fill them.
    EXPECT_EQ(t->match({str("ButtonAbort"), str("ButtonForward")}),
              QStringList({str("ButtonAbort"), str("0"), str("1"), str("ButtonForward")}));
    // An empty list is the sign that no line fits.
    EXPECT_TRUE(t->match({str("ButtonOk")}).isEmpty());
}

TEST_F(ButtonTemplateTest, FilesThatGiveNoLines)
{
    struct Case {
        const char *file;
        // 3 means the earlier lines survive the failed load, 0 that the file was read but gave no
        // usable list and cleared them.
        int linesAfter;
    };
    const Case cases[] = {
        {"missing.cfg", 3},                 // cannot be read: the lines stay
        {"buttontemplate_empty.cfg", 3},    // reads empty: the lines stay
        {"buttontemplate_broken.cfg", 0},   // no JSON
        {"buttontemplate_notalist.cfg", 0}, // "tab" is a text
        {"buttontemplate_array.cfg", 0},    // no object
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Reloaded for each file, since a row that clears the template would otherwise make a
        // later expected 3 impossible.
        load("buttontemplate.cfg");
        load(c.file);
        EXPECT_EQ(AutoConnectableBarButtonTemplate::getInstance()->lines().size(), c.linesAfter);
        if (c.linesAfter == 0) {
            const QList<MenuEntry> given = entriesOf({str("ButtonOk"), str("ButtonAbort")});
            EXPECT_EQ(ids(AutoConnectableBarButtonTemplate::getInstance()->sortEntries(given)), ids(given));
        }
    }
}

TEST_F(ButtonTemplateTest, SetButtonsMakesTheBarInTemplateOrder)
{
    AutoConnectableBar bar(nullptr, nullptr);
    // Connected before setButtons, because a spy records only signals sent after its creation.
    QSignalSpy changed(&bar, &AutoConnectableBar::buttonsChangedEvent);
    // ButtonOk is matched without its "!", but the sorted entry keeps the prefix, from which the
    // button becomes disabled.
    QList<MenuEntry> entries = entriesOf({str("ButtonHelp"), str("#TestMarker"), str("!ButtonOk")});
    bar.setButtons(entries);

    // The caller's list is the sorted one; the marker makes no button, the
    // free position a hidden one.
    EXPECT_EQ(ids(entries), QStringList({str("#TestMarker"), str("!ButtonOk"), QString(), str("ButtonHelp")}));
    const QList<QAbstractButton *> buttons = bar.buttons();
    // Four sorted entries give three buttons, so indexes shift by one: entry 1 is button 0. Stops
    // here on another size, as the lines below index the list.
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->objectName(), str("ButtonOk"));
    EXPECT_FALSE(buttons[0]->isEnabled());
    // Lookup uses the id without "!", the same as the object name.
    EXPECT_EQ(bar.button(str("ButtonOk")), buttons[0]);
    EXPECT_TRUE(buttons[1]->objectName().isEmpty());
    // isHidden() reads the button's own state. The test never shows the bar, so isVisible() could
    // not tell this button from the last one.
    EXPECT_TRUE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[2]->objectName(), str("ButtonHelp"));
    EXPECT_FALSE(buttons[2]->isHidden());
    EXPECT_EQ(bar.button(str("#TestMarker")), nullptr);
    // One signal for the whole bar, not one per button; the assertion also guards the access to
    // its first argument.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_FALSE(changed[0][0].toBool());
}

} // namespace
