// The menu screen with value rows: rows per user level, switches stored at
// once, values edited through the keyboard and spin-box stand-ins, the
// invalid-value message (its arguments escaped), plain rows, Back and Home.
#include <QDir>
#include <QTextDocument>

#include "defaultpagescroller.h"
#include "menubar.h"
#include "menumanager.h"
#include "menuscreen.h"
#include "recordingscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "testtranslator.h"
#include "valuerow.h"

namespace {

RecordingScreenFactory probeFactory;

// Fixture for menus with value rows. The tests share the loaded menus and registered factories,
// but each gets a new fixture object and so its own translator.
class MenuScreenTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        // The path is joined at compile time, so GUI_TEST_DATA has to be a string literal.
        MenuManager::getInstance()->init(str(GUI_TEST_DATA "/menus/menuscreen.cfg"));
        // The manager gets the factory's address, which is why the factory is a namespace-scope
        // object: the registration outlives any single fixture.
        manager()->registerScreen(str("Probe"), &probeFactory);
        StandIns::useKeyboardStandIn();
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
    }
    void SetUp() override
    {
        // The override replaces the base fixture's set-up, so it has to be called by hand.
        ScreenTest::SetUp();
        // The fields are value, label, pattern, type, unit, confidential flag and access. A switch
        // is known by its pattern "[0-1]": this record gives no type, yet its row shows an on-off
        // indicator. Tests overwrite these values, so they are filed again before each one.
        fileRecord("m/switch", {"0", "TXT_SWITCH", "[0-1]"});
        fileRecord("m/spin", {"7", "TXT_SPIN", "[0-9]+", ZQUi::ValueSpinBox, "s"});
        fileRecord("m/number", {"42", "TXT_NUMBER", "[0-9]+", ZQUi::Number, "mm"});
        fileRecord("m/secret", {"abc", "TXT_SECRET", "", ZQUi::Textstring, "", true});
        fileRecord("m/fixed", {"1", "TXT_FIXED", "[0-1]", ZQUi::Unspecified, "", false, ZQUi::Fixed});
        // Only these two keys get a translation. The others show as themselves, which is why the
        // expected rows hold "Pause" beside "TXT_NUMBER".
        translator.set("TransCommon", "TXT_SPIN", str("Pause"));
        translator.set("TransCommon", "TXT_OPEN", str("Open"));
        // The German source text is the lookup key and has to match the screen's text exactly. %1
        // takes the label, %2 the value with its unit.
        translator.set("MenuScreen", "Wert fuer %1 (%2) ist ungueltig", str("Value for %1 (%2) is invalid"));
    }
    // Opens a screen on top of the given one, or of the active one if none is given. The result is
    // null when the opened screen is no menu screen, so callers assert on it before use.
    MenuScreen *open(const char *id, BaseScreen *from = nullptr)
    {
        BaseScreen *s = manager()->openScreen(from ? from : active(), str(id));
        return qobject_cast<MenuScreen *>(s);
    }
    // One text per row: the object name, then the row's labels joined by bars. "TXT_NUMBER:
    // |TXT_NUMBER|42mm" is the name, an empty icon, the label and the value with its unit.
    static QStringList rows(MenuScreen *menu)
    {
        QStringList texts;
        for (QAbstractButton *b : menu->scrollList()->buttons())
            texts.append(b->objectName() + str(": ") + rowText(b));
        return texts;
    }
    // The text of the latest message as a user would read it. The parameter is parsed as HTML, so
    // escaped markup comes back as typed ("&lt;b&gt;" as "<b>"), while unescaped markup would
    // disappear and fail the comparison.
    QString messageText()
    {
        const QList<StandIns::Opening> messages = StandIns::openingsOf(str("MessageScreen"));
        // last() needs a non-empty list; the marker text makes a missing message readable in the
        // failure output.
        if (messages.isEmpty())
            return str("<no message>");
        QTextDocument doc;
        doc.setHtml(messages.last().params.value(str("text")).toString());
        return doc.toPlainText();
    }

    TestTranslator translator;
};

// One menu stays open while the level goes 0, 1, 2 and back to 0, so rows have to appear and also
// vanish again in place.
TEST_F(MenuScreenTest, RowsFollowTheUserLevelAndAreNumberedAnew)
{
    MenuScreen *menu = open("LevelMenu");
    ASSERT_NE(menu, nullptr);
    struct Case {
        int level;
        QStringList rows;
    };
    // Every row keeps the icon column (an empty label here), also while
    // the only entry with an icon is hidden.
    const Case cases[] = {
        {0, {str("TXT_B: |TXT_B"), str("TXT_SWITCH: |TXT_SWITCH|off")}},
        {1, {str("TXT_NUMBER: |TXT_NUMBER|42mm"), str("TXT_B: |TXT_B"), str("TXT_SWITCH: |TXT_SWITCH|off")}},
        {2,
         {str("TXT_NUMBER: |TXT_NUMBER|42mm"), str("TXT_B: |TXT_B"), str("TXT_C: |TXT_C"),
          str("TXT_SWITCH: |TXT_SWITCH|off")}},
        {0, {str("TXT_B: |TXT_B"), str("TXT_SWITCH: |TXT_SWITCH|off")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        manager()->setUserLevel(c.level);
        EXPECT_EQ(rows(menu), c.rows);
        EXPECT_EQ(menu->rowCount(), c.rows.size());
        // The last row is the switch, whatever its number.
        EXPECT_EQ(menu->rowRecord(int(c.rows.size()) - 1).pattern, str("[0-1]"));
        // Row 0 changes its meaning with the level: a plain row without a property, id -1, at
        // level 0, and the number's row from level 1 on.
        EXPECT_EQ(menu->rowRecord(0).id, c.level >= 1 ? PropertyDatabase::getInstance()->id(str("m/number")) : -1);
    }
    // At level 0 row 0 is the plain row B: it opens B's action.
    menu->buttonClicked(0);
    // A tap that still used the numbering of level 1 would open the number's keyboard here.
    EXPECT_EQ(active()->getScreenName(), str("Probe"));
    EXPECT_EQ(active()->getScreenHeadline(), str("TXT_B"));
}

// Covers the texts of all nine rows. Later tests rely on the order checked here: 1 is the switch,
// 2 the spin box, 3 the number, 4 the secret, 5 the fixed value and 6 the missing property.
TEST_F(MenuScreenTest, ValueRowsShowTranslatedLabelsAndValuesWithTheirUnits)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    // The missing property gives an empty row; the confidential one
    // "*****"; the row texts are the labels, not the entries' texts.
    EXPECT_EQ(rows(menu), QStringList({str("TXT_OPEN: |Open"), str("TXT_SWITCH: |TXT_SWITCH|off"),
                                       str("TXT_SPIN: |Pause|7s"), str("TXT_NUMBER: |TXT_NUMBER|42mm"),
                                       str("TXT_SECRET: |TXT_SECRET|*****"), str("TXT_FIXED: |TXT_FIXED|on"),
                                       str(": ||"), str("TXT_SUBROW: |TXT_SUBROW"), str("TXT_OWNHEAD: |TXT_OWNHEAD")}));
    // The labels are plain text.
    for (QLabel *l : rowLabels(menu->scrollList()->item(2)))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // An empty confidential value shows nothing.
    GenericValueRecord secret = makeRecord({"", "L", "", ZQUi::Textstring, "u", true});
    // The unit "u" shows in neither case: an empty value gives no text at all, and "x" gives the
    // mask alone.
    EXPECT_EQ(displayText(secret, QString()), QString());
    EXPECT_EQ(displayText(secret, str("x")), str("*****"));
    EXPECT_EQ(menu->getScreenHeadline(), str("TXT_VALUES"));
    EXPECT_TRUE(menu->isMarker(str("breadcrumb")));
    EXPECT_EQ(menu->getHelpText(), QString());
}

// Nine rows make three pages of three: rows 0 to 2, 3 to 5 and 6 to 8. State set on a row before
// its page is built must not get lost when the page is built.
TEST_F(MenuScreenTest, ARowOnALaterPageIsBuiltWhenPagedToAndShowsTheStateSetBefore)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    DefaultPageScroller *pages = menu->scrollList()->scroller;
    const QList<QAbstractButton *> buttons = menu->entryButtons();
    ASSERT_EQ(buttons.size(), 9);
    // Rendering the menu and handling the pending events brings the first page into its final
    // layout, so that the checks below see a settled state.
    menu->grab();
    QCoreApplication::processEvents();
    // Only the page on view is built and styled; the rows of the others
    // wait off screen.
    EXPECT_TRUE(pages->isPageBuilt(0));
    EXPECT_FALSE(pages->isPageBuilt(1));
    EXPECT_FALSE(pages->isPageBuilt(2));
    EXPECT_TRUE(buttons[0]->isVisible());
    EXPECT_FALSE(buttons[3]->isVisible());
    // Qt sets this attribute once a widget has been styled, so its absence shows that the row has
    // not been styled yet.
    EXPECT_FALSE(buttons[3]->testAttribute(Qt::WA_WState_Polished));
    // Mapped to the menu's coordinates, so that it can be compared with a row of another page.
    const QRect firstRow(buttons[0]->mapTo(menu, QPoint(0, 0)), buttons[0]->size());

    // The screen changes rows it does not show: an accepted value, a
    // disabled row.
    GenericValueRecord number = menu->rowRecord(3);
    number.value = str("43");
    // Stands for the keyboard closing with Ok for row 3, whose page is still unbuilt.
    menu->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")},
                             {str("ok"), true},
                             {str("buttonNr"), 3},
                             {str("record"), QVariant::fromValue(number)}});
    // Set on the button itself, not through the menu; building the page must not enable it again.
    buttons[4]->setEnabled(false);

    // Paged to as a user does: the rows stand where the first page's did,
    // with that state.
    auto *down = menu->findChild<QAbstractButton *>(str("barDown"));
    ASSERT_NE(down, nullptr);
    down->click();
    menu->grab();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pages->isPageBuilt(1));
    // Paging down builds just the page it reaches.
    EXPECT_FALSE(pages->isPageBuilt(2));
    ASSERT_TRUE(buttons[3]->isVisible());
    // Row 3 is the first of its page and so takes the place row 0 had.
    EXPECT_EQ(QRect(buttons[3]->mapTo(menu, QPoint(0, 0)), buttons[3]->size()), firstRow);
    EXPECT_EQ(rowText(buttons[3]), str("|TXT_NUMBER|43mm"));
    EXPECT_FALSE(buttons[4]->isEnabled());
    EXPECT_EQ(rowText(buttons[5]), str("|TXT_FIXED|on"));
    EXPECT_EQ(buttons[5]->objectName(), str("TXT_FIXED"));
    // A row asked for by number is built at once.
    EXPECT_EQ(menu->scrollList()->item(7), buttons[7]);
    // Row 7 lies on the third page, which is built without being paged to.
    EXPECT_TRUE(pages->isPageBuilt(2));
}

// A tap turns any number other than 0 into "0", and "0" or a text that is no number into "1": "5"
// becomes "0", "x" becomes "1". A fixed value stays as it is.
TEST_F(MenuScreenTest, ASwitchTapIsStoredAtOnceUnlessTheValueIsFixed)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char *what;
        int row;
        const char *before;
        const char *after;
        const char *indicator;
    };
    const Case cases[] = {
        {"0 turns on", 1, "0", "1", "1"},
        {"on turns off", 1, "1", "0", "0"},
        {"5 turns off", 1, "5", "0", "0"},
        {"no number turns on", 1, "x", "1", "1"},
        {"fixed keeps its value", 5, "1", "1", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each switch case files its own starting value and so doesn't depend on the case before.
        // The fixed row keeps the value from SetUp.
        if (c.row == 1) {
            fileRecord("m/switch", {c.before});
            manager()->setUserLevel(1); // rebuilds the rows from the database
            manager()->setUserLevel(0);
        }
        menu->buttonClicked(c.row);
        QCoreApplication::processEvents();
        EXPECT_EQ(menu->rowRecord(c.row).value, str(c.after));
        // The database is checked right after the tap, as a switch has no editor that could store
        // its value.
        EXPECT_EQ(dbValue(c.row == 1 ? "m/switch" : "m/fixed"), str(c.after));
        EXPECT_EQ(menu->getValueLabel(c.row)->objectName(), str(c.indicator));
        // No editor or message may have opened over the menu.
        EXPECT_EQ(active(), menu);
    }
}

// The cases build on each other: "43" accepted in the second is what the aborted and the invalid
// one have to leave in place. Reordering them breaks the expected values.
TEST_F(MenuScreenTest, AValueRowOpensItsEditorWithItsRowNumberAndTakesTheAcceptedValue)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char *what;
        int row;
        const char *editor;
        const char *button;
        const char *value;
        const char *shown;  // the row's value label afterwards
        const char *stored; // the database afterwards
        bool message;
    };
    const Case cases[] = {
        {"spin box accepted", 2, "SpinBoxScreen", "ButtonOk", "9", "9s", "9", false},
        {"keyboard accepted", 3, "KeyboardInputScreen", "ButtonOk", "43", "43mm", "43", false},
        {"keyboard aborted", 3, "KeyboardInputScreen", "ButtonAbort", "44", "43mm", "43", false},
        {"invalid value", 3, "KeyboardInputScreen", "ButtonOk", "4x", "43mm", "43", true},
        {"missing property", 6, "KeyboardInputScreen", "ButtonOk", "", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the openings recorded so far, so the counts below belong to this case alone.
        StandIns::reset();
        StandIns::answer(str(c.editor), str(c.button), str(c.value));
        menu->buttonClicked(c.row);
        const QList<StandIns::Opening> opened = StandIns::openingsOf(str(c.editor));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].params.value(str("buttonNr")).toInt(), c.row);
        EXPECT_FALSE(opened[0].params.contains(str("doNotSaveToDatabase")));
        // The record's id ties the result to its property, independently of the row number.
        EXPECT_EQ(opened[0].params.value(str("record")).value<GenericValueRecord>().id, menu->rowRecord(c.row).id);
        if (c.message) {
            // The message may open only after the editor has closed, so wait for it before reading
            // its parameters.
            ASSERT_TRUE(waitFor([] { return !StandIns::openingsOf(str("MessageScreen")).isEmpty(); }));
            const QVariantMap m = StandIns::openingsOf(str("MessageScreen")).first().params;
            EXPECT_EQ(m.value(str("importance")).toInt(), 6);
            EXPECT_EQ(m.value(str("buttons")).toStringList(), QStringList({str(""), str(""), str("ButtonOk")}));
            // "4x" breaks the pattern "[0-9]+". The message shows the refused value with its unit,
            // while the row goes back to "43mm".
            EXPECT_EQ(messageText(), str("Value for TXT_NUMBER (4xmm) is invalid"));
            active()->closeScreen();
        }
        ASSERT_TRUE(activeIs(menu));
        EXPECT_EQ(menu->getValueLabel(c.row)->text(), str(c.shown));
        // Row 6 has no property, so there is no stored value to compare.
        if (c.row != 6) {
            EXPECT_EQ(dbValue(c.row == 2 ? "m/spin" : "m/number"), str(c.stored));
        }
        EXPECT_EQ(StandIns::openingsOf(str("MessageScreen")).size(), c.message ? 1 : 0);
    }
}

// The record's property id decides which row takes a result; "buttonNr" alone would be wrong once
// a level change has renumbered the rows. If the property has no row any more, no other row may
// take the value.
TEST_F(MenuScreenTest, AValueAcceptedAfterTheRowsWereRebuiltGoesToTheRowOfItsProperty)
{
    manager()->setUserLevel(1);
    MenuScreen *menu = open("LevelMenu");
    ASSERT_NE(menu, nullptr);
    // Row 0 is the number; the keyboard opens for it.
    StandIns::reset();
    menu->buttonClicked(0);
    const QList<StandIns::Opening> opened = StandIns::openingsOf(str("KeyboardInputScreen"));
    ASSERT_EQ(opened.size(), 1);
    // Only the value is changed; the id stays that of m/number, as in a record coming back from
    // the keyboard.
    GenericValueRecord edited = opened[0].params.value(str("record")).value<GenericValueRecord>();
    edited.value = str("17");
    // Closes the keyboard without an accepted value; the accepted result is handed over by hand
    // after the level change.
    active()->closeScreen();
    // The level drops while the keyboard is open: the number's row is gone
    // and row 0 is the plain row B, row 1 the switch.
    manager()->setUserLevel(0);
    menu->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")},
                             {str("ok"), true},
                             {str("buttonNr"), 1},
                             {str("record"), QVariant::fromValue(edited)}});
    // Going by the number 1 would have put "17" into the switch.
    EXPECT_EQ(menu->rowRecord(1).value, str("0"));
    EXPECT_EQ(menu->getValueLabel(1)->objectName(), str("0"));
    EXPECT_EQ(menu->getValueLabel(1)->text(), QString());
    // Back at level 1 with the number below a new row: the value still
    // finds its row.
    GenericValueRecord switchRecord = menu->rowRecord(1);
    manager()->setUserLevel(1);
    // The rows are now the number, B and the switch. "buttonNr" 2 names the switch, but the id
    // leads to row 0.
    menu->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")},
                             {str("ok"), true},
                             {str("buttonNr"), 2},
                             {str("record"), QVariant::fromValue(edited)}});
    EXPECT_EQ(menu->rowRecord(0).value, str("17"));
    EXPECT_EQ(menu->getValueLabel(0)->text(), str("17mm"));
    EXPECT_EQ(menu->rowRecord(2).value, switchRecord.value);
}

// Label and value go into an HTML text with placeholders, so each could be taken for markup, for a
// placeholder or for a property reference.
TEST_F(MenuScreenTest, TheInvalidValueMessageShowsLabelAndValueAsPlainText)
{
    // The "%2" in the label would be replaced by the value if the arguments were filled in one
    // after the other.
    translator.set("TransCommon", "TXT_NUMBER", str("<b>Number</b> %2"));
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    // The value breaks "[0-9]+" and so brings up the message; it holds a tag and a reference to
    // the confidential property, whose "abc" must not show.
    StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str("<img src=x>$prop(m/secret)"));
    menu->buttonClicked(3);
    ASSERT_TRUE(waitFor([] { return !StandIns::openingsOf(str("MessageScreen")).isEmpty(); }));
    // Neither the markup nor the placeholder in the label nor the property
    // reference in the value does anything.
    EXPECT_EQ(messageText(), str("Value for <b>Number</b> %2 (<img src=x>$prop(m/secret)mm) is invalid"));

    // A confidential value shows as "*****".
    StandIns::reset();
    active()->closeScreen();
    // A copy of the row's record. The filed one has an empty pattern, so a pattern is added that
    // "B4D" fails.
    GenericValueRecord secret = menu->rowRecord(4);
    secret.pattern = str("[a-z]+");
    secret.value = str("B4D");
    menu->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")},
                             {str("ok"), true},
                             {str("buttonNr"), 4},
                             {str("record"), QVariant::fromValue(secret)}});
    EXPECT_EQ(messageText(), str("Value for TXT_SECRET (*****) is invalid"));
}

// The opened screen gets the row's untranslated text key as headline, "TXT_OPEN" and not "Open". A
// headline given by the action wins: row 8 is labelled TXT_OWNHEAD but opens with TXT_FROM_ACTION.
TEST_F(MenuScreenTest, PlainRowsOpenTheirActionWithTheRowsTextKeyAsHeadline)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    struct Case {
        int row;
        const char *screen;
        const char *headline;
    };
    const Case cases[] = {{0, "Probe", "TXT_OPEN"}, {8, "Probe", "TXT_FROM_ACTION"}, {7, "Untitled", "TXT_SUBROW"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        menu->buttonClicked(c.row);
        BaseScreen *opened = active();
        EXPECT_EQ(opened->getScreenName(), str(c.screen));
        // The menu without a headline of its own shows the row's key.
        EXPECT_EQ(opened->getScreenHeadline(), str(c.headline));
        // The next case taps the menu again, so the opened screen has to go first.
        opened->closeScreen();
        EXPECT_EQ(active(), menu);
    }
    // The results of screens opened from plain rows change nothing.
    menu->screenChildClosed({{str("screenname"), str("Probe")}, {str("ok"), true}, {str("buttonNr"), 2}});
    // Row 2 is the spin box row, yet a result from "Probe" leaves it alone despite "ok" and a
    // matching number.
    EXPECT_EQ(menu->getValueLabel(2)->text(), str("7s"));
}

// Stacks three menus, each opened from the one before. Back removes the top one, then Home on the
// middle one leaves just the first.
TEST_F(MenuScreenTest, BackClosesTheMenuAndHomeClosesDownToTheHomeScreen)
{
    MenuScreen *home = open("HomeMenu");
    ASSERT_NE(home, nullptr);
    // Without buttonHome only Back, with the menu's exit text.
    EXPECT_EQ(home->findChild<QAbstractButton *>(str("ButtonHome")), nullptr);
    MenuScreen *levels = open("LevelMenu", home);
    ASSERT_NE(levels, nullptr);
    MenuScreen *untitled = open("Untitled", levels);
    ASSERT_NE(untitled, nullptr);
    auto *back = untitled->findChild<QAbstractButton *>(str("ButtonBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), str("TXT_BACK"));
    back->click();
    EXPECT_EQ(active(), levels);
    auto *homeButton = levels->findChild<QAbstractButton *>(str("ButtonHome"));
    ASSERT_NE(homeButton, nullptr);
    EXPECT_EQ(homeButton->text(), str("TXT_BUTTON_HOME"));
    homeButton->click();
    EXPECT_EQ(active(), home);
    // The active screen alone wouldn't show whether closed menus are still on the stack.
    EXPECT_EQ(manager()->screens().size(), 1);
}

// The menu has rows 0 to 8, so 9 is the first number past the end. Such numbers raise an internal
// error, and the number of open screens stays the same.
TEST_F(MenuScreenTest, ImpossibleRowNumbersAreReportedAndChangeNothing)
{
    MenuScreen *menu = open("ValueMenu");
    ASSERT_NE(menu, nullptr);
    const int before = int(manager()->screens().size());
    struct Case {
        const char *what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"tap beyond the rows", [menu] { menu->buttonClicked(9); }},
        {"negative tap", [menu] { menu->buttonClicked(-1); }},
        {"child with a row beyond the rows",
         [menu] {
             menu->screenChildClosed(
                 {{str("screenname"), str("SpinBoxScreen")}, {str("ok"), true}, {str("buttonNr"), 9}});
         }},
        {"label of a row that does not exist", [menu] { EXPECT_EQ(menu->getValueLabel(9), nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An alarm left from the previous case would let this one pass without raising its own.
        clearAlarms();
        c.call();
        EXPECT_TRUE(internalErrorRaised());
        EXPECT_EQ(int(manager()->screens().size()), before);
    }
    // A child without "ok", or a record of another type, changes nothing.
    clearAlarms();
    menu->screenChildClosed(
        {{str("screenname"), str("SpinBoxScreen")}, {str("buttonNr"), 2}, {str("record"), str("9")}});
    menu->screenChildClosed({{str("screenname"), str("SpinBoxScreen")}, {str("ok"), true}, {str("buttonNr"), 0}});
    // Neither result is an internal error: the first lacks "ok" and so counts as not accepted, the
    // second names the plain row 0 and brings no record.
    EXPECT_FALSE(internalErrorRaised());
    EXPECT_EQ(menu->getValueLabel(2)->text(), str("7s"));
}

} // namespace
