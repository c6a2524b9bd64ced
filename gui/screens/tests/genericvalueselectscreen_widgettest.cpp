// The value selection screen: list and group parsing, preselection in
// value and index mode with the page of the checked entry, taps, the
// accepting buttons with "doNotSaveToDatabase", and changeList.
#include <QListWidget>
#include <QTest>

#include "defaultpagescroller.h"
#include "genericvalueselectscreen.h"
#include "recordingscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "testtranslator.h"

namespace {

// Opens the selection screen from a recording opener screen and compares what it shows, returns
// and stores with tables of expected results. The fixture registers the opener's factory once,
// then files the records and opens a new opener before each test. Parameters go in through the
// opener, so a closing selection screen hands its result map back to it, where the tests read
// lastResult. Stored values are read separately with dbValue, because returning a value and
// storing it are different outcomes here.
RecordingScreenFactory openerFactory;

using Entries = QList<QPair<QString, QString>>;

// Pairs texts and values by position and stops at the shorter list, so neither index runs past its
// end. Three texts with two values give two pairs, which then differ from an expected list of
// three.
Entries entriesOf(const QStringList &texts, const QStringList &values)
{
    Entries e;
    for (int i = 0; i < texts.size() && i < values.size(); ++i)
        e.append({texts[i], values[i]});
    return e;
}

class ValueSelectTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        // The manager gets the factory's address, so the factory has to outlive the whole suite;
        // that is why it sits at namespace scope and not in a test.
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The fields are value, label and pattern. The pattern admits a single digit, which the
        // storing test relies on when it offers 10.
        fileRecord("sel/level", {"1", "TXT_LEVEL", "[0-9]"});
        fileRecord("sel/other", {"x", "TXT_OTHER"});
        // Filed with en ahead of de on purpose: the expected order de, en, fr_x then has to come
        // from the screen. The empty values of en and fr_x make their names stand in as values.
        fileRecord("lang/02_en", {""});
        fileRecord("lang/01_de", {"de_DE"});
        fileRecord("lang/fr_x", {""});
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    GenericValueSelectScreen *open(const QVariantMap &params)
    {
        // The cast gives null when a screen of another class or none was opened, so callers check
        // the pointer before using it.
        return qobject_cast<GenericValueSelectScreen *>(opener->openScreen(str("GenericValueSelectScreen"), params));
    }
    static int checkedIndex(GenericValueSelectScreen *s) { return s->scrollList()->getCheckedIndex(); }

    RecordingScreen *opener = nullptr;
};

TEST_F(ValueSelectTest, ListsAndGroupsAreParsedIntoTextKeysAndValues)
{
    struct Case {
        const char *what;
        QVariantMap params;
        Entries entries;
    };
    // An item splits at a single equals sign, and an empty value takes the text: "b=" gives b and
    // b. With two equals signs, as in "c=d=e", nothing is split and the whole item serves as both.
    // An empty text still makes one entry.
    const Case cases[] = {
        {"list of items",
         {{str("list"), QVariantList{str("a=1"), str("b="), str("c=d=e")}}},
         {{str("a"), str("1")}, {str("b"), str("b")}, {str("c=d=e"), str("c=d=e")}}},
        {"string list", {{str("list"), QStringList{str("k")}}}, {{str("k"), str("k")}}},
        {"one text", {{str("list"), str("\"x=1\",\"y=2\"")}}, {{str("x"), str("1")}, {str("y"), str("2")}}},
        {"empty text", {{str("list"), str("")}}, {{str(""), str("")}}},
        {"group by text order, numbers dropped, empty values named",
         {{str("listgroup"), str("lang")}},
         {{str("de"), str("de_DE")}, {str("en"), str("en")}, {str("fr_x"), str("fr_x")}}},
        {"list before group",
         {{str("listgroup"), str("lang")}, {str("list"), QStringList{str("z=9")}}},
         {{str("z"), str("9")}, {str("de"), str("de_DE")}, {str("en"), str("en")}, {str("fr_x"), str("fr_x")}}},
        {"JSON array of a screen string", {}, {{str("p"), str("1")}, {str("q"), str("q")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empty params mark the case whose parameters travel as JSON behind the screen name
        // instead of in a map.
        GenericValueSelectScreen *s = c.params.isEmpty()
                                          ? qobject_cast<GenericValueSelectScreen *>(opener->openScreen(
                                                str("GenericValueSelectScreen{\"list\":[\"p=1\",\"q\"]}")))
                                          : open(c.params);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(entriesOf(s->texts(), s->entryValues()), c.entries);
        // One check box per entry, named by its text key.
        ASSERT_EQ(s->scrollList()->buttons().size(), c.entries.size());
        EXPECT_EQ(s->scrollList()->item(0)->objectName(), c.entries[0].first);
        // Closing here lets the next case open its screen from the opener again.
        s->closeScreen();
    }
}

TEST_F(ValueSelectTest, TheRecordComesFromRecordOverKeyAndTheEntriesAreTranslated)
{
    TestTranslator translator;
    translator.set("TransCommon", "TXT_ONE", str("One"));
    // The label differs from the TXT_OTHER filed under the key, so the label alone tells which
    // source won.
    const GenericValueRecord own = makeRecord({"b", "TXT_OWN"});
    GenericValueSelectScreen *s = open({{str("record"), QVariant::fromValue(own)},
                                        {str("key"), str("sel/other")},
                                        {str("list"), QStringList{str("TXT_ONE=a"), str("b")}}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getRecord().label, str("TXT_OWN"));
    EXPECT_EQ(s->getRecord().id, -1);
    EXPECT_EQ(s->scrollList()->item(0)->text(), str("One"));
    // The record's value b matches the second entry, whose value is b; the first entry's value is
    // a, not its text.
    EXPECT_EQ(checkedIndex(s), 1);
    // A record parameter of another type gives the default record.
    GenericValueSelectScreen *t = open({{str("record"), str("b")}, {str("list"), QStringList{str("b")}}});
    EXPECT_EQ(t->getRecord().id, -1);
    // This b comes from the list, not from the ill-typed parameter: the default record's value
    // matches nothing, so the first entry is checked and supplies its value.
    EXPECT_EQ(t->getRecord().value, str("b"));
}

TEST_F(ValueSelectTest, PreselectionChecksTheMatchingEntryAndOpensItsPage)
{
    // Values equal positions, so the same numbers serve value mode and index mode. With three
    // entries to a page, the eight fill pages 0 to 2.
    const QStringList eight{str("a=0"), str("b=1"), str("c=2"), str("d=3"),
                            str("e=4"), str("f=5"), str("g=6"), str("h=7")};
    struct Case {
        const char *what;
        const char *value;
        bool storeIndex;
        bool select;
        bool fixed;
        int checked;
        const char *valueAfter;
    };
    // When nothing fits, the first entry is checked and its value or position replaces the
    // record's, so 99 becomes 0. A fixed record also shows the first entry but keeps 99. In index
    // mode "x" reads as position 0, which exists, so the text stays "x", while 9 lies beyond the
    // entries and turns into 0.
    const Case cases[] = {
        {"value mode", "1", false, true, false, 1, "1"},
        {"value mode, third page", "7", false, true, false, 7, "7"},
        {"value mode, no match", "99", false, true, false, 0, "0"},
        {"select off", "7", false, false, false, 0, "0"},
        {"fixed, no match", "99", false, true, true, 0, "99"},
        {"index mode", "2", true, true, false, 2, "2"},
        {"index mode, no number reads 0", "x", true, true, false, 0, "x"},
        {"index mode, beyond the entries", "9", true, true, false, 0, "0"},
        {"index mode, select off", "5", true, false, false, 0, "0"},
        {"index mode, fixed, beyond", "9", true, true, true, 0, "9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GenericValueRecord record = makeRecord({c.value, "TXT_R"});
        if (c.fixed)
            record.modifier = ZQUi::Fixed;
        GenericValueSelectScreen *s = open({{str("record"), QVariant::fromValue(record)},
                                            {str("list"), eight},
                                            {str("storeIndex"), c.storeIndex},
                                            {str("select"), c.select}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(checkedIndex(s), c.checked);
        EXPECT_EQ(s->getRecord().value, str(c.valueAfter));
        // valueInit keeps the value the screen was opened with, even where preselection has
        // changed the record: 99 here against 0 in the record.
        EXPECT_EQ(s->getParameters().value(str("valueInit")).toString(), str(c.value));
        // The page of the checked entry is shown at the next paint.
        EXPECT_EQ(s->scrollList()->scroller->pendingPage(), c.checked / 3);
        // The pending page has to be read before this point, since painting consumes it and sets
        // it back to -1.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
        s->repaint();
        settle();
        EXPECT_EQ(s->scrollList()->scroller->pendingPage(), -1);
        QListWidget *pages = s->scrollList()->scroller->listWidget();
        // A point near the top left corner hits the page now in view, so its row is the page
        // number: entry 7 gives 7 / 3 = 2.
        EXPECT_EQ(pages->indexAt(QPoint(5, 5)).row(), c.checked / 3);
        s->closeScreen();
    }
}

TEST_F(ValueSelectTest, TapsSetTheValueOrThePositionUnlessTheRecordIsFixed)
{
    struct Case {
        const char *what;
        bool storeIndex;
        bool fixed;
        int tap;
        const char *value;
    };
    const Case cases[] = {
        {"value mode", false, false, 2, "c"},
        {"index mode", true, false, 0, "0"},
        {"index mode, last", true, false, 3, "3"},
        {"beyond the entries", false, false, 4, ""},
        {"fixed", false, true, 0, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both start values preselect the second entry, as value b or as position 1, so a tap on
        // another entry has to change something.
        GenericValueRecord record = makeRecord({c.storeIndex ? "1" : "b", "TXT_R"});
        if (c.fixed)
            record.modifier = ZQUi::Fixed;
        GenericValueSelectScreen *s = open({{str("record"), QVariant::fromValue(record)},
                                            {str("list"), QStringList{str("a"), str("b"), str("c"), str("d")}},
                                            {str("storeIndex"), c.storeIndex}});
        ASSERT_NE(s, nullptr);
        // Position 4 has no check box to click, so the slot is called directly; the value is then
        // expected to become empty.
        if (c.tap < 4)
            s->scrollList()->item(c.tap)->click();
        else
            s->buttonClicked(c.tap);
        EXPECT_EQ(s->getRecord().value, str(c.value));
        if (c.tap < 4 && !c.fixed) {
            EXPECT_EQ(checkedIndex(s), c.tap);
        }
        s->closeScreen();
    }
}

TEST_F(ValueSelectTest, AcceptingButtonsStoreAndReturnTheValueOtherButtonsOnlyClose)
{
    struct Case {
        const char *button;
        bool accepting;
        bool doNotSave;
        const char *stored;
    };
    const Case cases[] = {
        {"ButtonOk", true, false, "2"},     {"ButtonSave2", true, false, "2"}, {"ButtonBack", true, false, "2"},
        {"ButtonAbort", false, false, "1"}, {"ButtonOk", true, true, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.doNotSave ? " doNotSaveToDatabase" : ""));
        // Puts the value back to 1 after a case that stored 2. Label and pattern from SetUp stay,
        // as the TXT_LEVEL check below needs.
        fileRecord("sel/level", {"1"});
        QVariantMap params{{str("key"), str("sel/level")},
                           {str("list"), QStringList{str("L0=0"), str("L1=1"), str("L2=2")}},
                           {str("buttons"), str(c.button) + str("=TXT_PRESS")}};
        if (c.doNotSave)
            params.insert(str("doNotSaveToDatabase"), true);
        GenericValueSelectScreen *s = open(params);
        ASSERT_NE(s, nullptr);
        s->scrollList()->item(2)->click();
        // Emptied so that a result left from the previous case cannot satisfy the checks.
        opener->lastResult.clear();
        s->findChild<QAbstractButton *>(str(c.button))->click();
        ASSERT_EQ(active(), opener);
        const QVariantMap &r = opener->lastResult;
        EXPECT_EQ(r.value(str("button")).toString(), str(c.button));
        EXPECT_EQ(r.value(str("valueInit")).toString(), str("1"));
        // The presence of "value" tells the opener whether the choice was accepted; button and
        // valueInit come back either way.
        EXPECT_EQ(r.contains(str("value")), c.accepting);
        if (c.accepting) {
            EXPECT_EQ(r.value(str("value")).toString(), str("2"));
            EXPECT_EQ(r.value(str("record")).value<GenericValueRecord>().label, str("TXT_LEVEL"));
        }
        // With doNotSaveToDatabase the opener still receives 2 while the database keeps 1.
        EXPECT_EQ(dbValue("sel/level"), str(c.stored));
    }
    // An invalid value is returned, not stored.
    GenericValueSelectScreen *s = open(
        {{str("key"), str("sel/level")}, {str("list"), QStringList{str("ten=10")}}, {str("buttons"), str("ButtonOk")}});
    // No tap is needed: the stored 1 matches no entry, so the first entry's 10 is already the
    // value. Its two digits break the one-digit pattern.
    s->buttonClicked(str("ButtonOk"));
    EXPECT_EQ(opener->lastResult.value(str("value")).toString(), str("10"));
    EXPECT_EQ(dbValue("sel/level"), str("1"));

    // Index mode, the stored position beyond the entries: accepting
    // without a tap stores the checked first entry's position.
    fileRecord("sel/level", {"7"});
    s = open({{str("key"), str("sel/level")},
              {str("list"), QStringList{str("a"), str("b")}},
              {str("storeIndex"), true},
              {str("buttons"), str("ButtonOk")}});
    ASSERT_NE(s, nullptr);
    s->buttonClicked(str("ButtonOk"));
    EXPECT_EQ(opener->lastResult.value(str("valueInit")).toString(), str("7"));
    EXPECT_EQ(opener->lastResult.value(str("value")).toString(), str("0"));
    EXPECT_EQ(dbValue("sel/level"), str("0"));
}

TEST_F(ValueSelectTest, ChangeListReplacesTheEntriesAndPreselectsWithTheCurrentValue)
{
    GenericValueSelectScreen *s = open({{str("record"), QVariant::fromValue(makeRecord({"b", "TXT_R"}))},
                                        {str("list"), QStringList{str("a"), str("b")}}});
    ASSERT_NE(s, nullptr);
    // The value b moves from position 1 to 2, so a check mark kept by position would land on y.
    s->changeList({{str("list"), QStringList{str("x"), str("y"), str("b")}}});
    EXPECT_EQ(s->texts(), QStringList({str("x"), str("y"), str("b")}));
    EXPECT_EQ(checkedIndex(s), 2);
    EXPECT_EQ(s->scrollList()->buttons().size(), 3);
    // Through the slot, as another object would call it.
    const QVariantMap withoutList{{str("listgroup"), str("lang")}};
    // The call by name returns false if no invokable method takes this argument type. Within one
    // thread it runs at once, so the lists can be checked right after it.
    EXPECT_TRUE(QMetaObject::invokeMethod(s, "changeList", Q_ARG(QVariantMap, withoutList)));
    // The group has three records, yet no entry appears: changeList takes its entries from "list"
    // and a missing list empties the screen.
    EXPECT_TRUE(s->texts().isEmpty());
    EXPECT_TRUE(s->scrollList()->buttons().isEmpty());
    EXPECT_EQ(s->getParameters().value(str("valueInit")).toString(), str("b"));
}

} // namespace
