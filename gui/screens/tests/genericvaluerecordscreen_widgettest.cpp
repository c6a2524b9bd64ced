// The value list screen: enable keys (live, evaluated once, "readOnly"),
// groups before keys before records, rows above the user level left out
// (their conditions following by key), the restore button, accepting and
// other buttons with their results, nothing stored before an accepting
// button, rows without a property returned but not stored, fixed values.
#include <QTextDocument>

#include "genericvaluerecordscreen.h"
#include "menubar.h"
#include "recordingscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "testtranslator.h"
#include "valuerow.h"

namespace {

RecordingScreenFactory openerFactory;

using Records = QList<GenericValueRecord>;

class ValueListTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useKeyboardStandIn();
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The fields are value, label, pattern, type, unit, confidential, changeability and
        // visibility level; those left out keep their defaults. The pattern "[0-1]" makes the row
        // a switch that a tap turns over.
        fileRecord("v/a", {"0", "TXT_A", "[0-1]"});
        fileRecord("v/b", {"b1", "TXT_B"});
        fileRecord("v/c", {"c1", "TXT_C"});
        fileRecord("v/n", {"12", "TXT_N", "[0-9]+", ZQUi::Number, "mm"});
        fileRecord("v/spin", {"3", "TXT_SPIN", "[0-9]+", ZQUi::ValueSpinBox});
        fileRecord("v/high", {"1", "TXT_HIGH", "[0-1]", ZQUi::Unspecified, "", false, ZQUi::Changeable, 2});
        fileRecord("v/empty", {"", "TXT_EMPTY"});
        fileRecord("v/fixed", {"5", "TXT_FIXED", "[0-9]+", ZQUi::Number, "", false, ZQUi::Fixed});
        fileRecord("v/secret", {"pw", "TXT_SECRET", "", ZQUi::Textstring, "", true});
        // The label comes from another property: v/which holds MODE, which leads to the text
        // TXT_MODE and its translation "Mode".
        fileRecord("v/dyn", {"d", "$prop(v/which)"});
        fileRecord("v/which", {"MODE"});
        fileRecord("cond/on", {"1"});
        fileRecord("cond/off", {"0"});
        fileRecord("grp/x", {"gx", "TXT_GX"});
        translator.set("TransCommon", "TXT_MODE", str("Mode"));
        translator.set("GenericValueRecordScreen", "Wert fuer %1 (%2) ist ungueltig", str("Bad %1 (%2)"));
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    GenericValueRecordScreen *open(const QVariantMap &params)
    {
        // Null if nothing opened or the screen is of another type, so the tests check the pointer
        // before use.
        return qobject_cast<GenericValueRecordScreen *>(opener->openScreen(str("GenericValueRecordScreen"), params));
    }
    GenericValueRecordScreen *openKeys(const QStringList &keys, const QVariantMap &more = QVariantMap())
    {
        QVariantMap params = more;
        params.insert(str("keys"), keys);
        // Callers that test other buttons pass their own; the default offers one button that
        // discards and one that stores.
        if (!params.contains(str("buttons")))
            params.insert(str("buttons"), str("ButtonAbort,ButtonOk"));
        return open(params);
    }
    static QStringList labels(GenericValueRecordScreen *s)
    {
        QStringList l;
        for (const GenericValueRecord &r : s->values())
            l.append(r.label);
        return l;
    }
    // "+" for an enabled row, "-" for a disabled one, in row order.
    static QString enabled(GenericValueRecordScreen *s)
    {
        QString e;
        for (QAbstractButton *b : s->scrollList()->buttons())
            e += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return e;
    }
    static QStringList valuesOf(const QVariant &records)
    {
        QStringList l;
        // A missing entry or one of another type gives an empty list here, not an error.
        for (const GenericValueRecord &r : records.value<Records>())
            l.append(r.label + QLatin1Char('=') + r.value);
        return l;
    }
    // Calls the screen by button name without looking up the widget; the overload with a number
    // means a tap on that row.
    void press(GenericValueRecordScreen *s, const char *button) { s->buttonClicked(str(button)); }

    TestTranslator translator;
    RecordingScreen *opener = nullptr;
};

TEST_F(ValueListTest, EnableKeysOfRowsFollowTheirRowsLiveAndNothingIsStoredBeforeAccepting)
{
    GenericValueRecordScreen *s = openKeys({str("v/a"), str("v/b?v/a"), str("v/c?!v/a")});
    ASSERT_NE(s, nullptr);
    // One entry per row: -1 is enabled for good, -2 disabled for good, and any other value is the
    // index of the row that decides. The top bit inverts the condition. A minus sign could not do
    // that for row 0, which is what "v/c?!v/a" refers to here.
    EXPECT_EQ(s->enables(), QList<int>({-1, 0, int(0x80000000u)}));
    EXPECT_EQ(enabled(s), str("+-+"));
    // Turns the switch from 0 to 1, which enables b and disables c at once.
    s->buttonClicked(0);
    EXPECT_EQ(s->values()[0].value, str("1"));
    EXPECT_EQ(enabled(s), str("++-"));
    // The label of a switch carries its value as the object name.
    EXPECT_EQ(s->getValueLabel(0)->objectName(), str("1"));
    EXPECT_EQ(dbValue("v/a"), str("0"));
    s->buttonClicked(0);
    EXPECT_EQ(enabled(s), str("+-+"));
}

TEST_F(ValueListTest, TheNetworkSettingsKeyListFollowsDhcpAndNeverUnlocksTheMacAddress)
{
    fileRecord("network/mac", {"00:11:22:33:44:55", "TXT_MAC"});
    fileRecord("network/name", {"scanner", "TXT_HOST"});
    fileRecord("network/interface", {"eth0", "TXT_IFACE"});
    fileRecord("network/dhcp", {"1", "TXT_DHCP", "[0-1]"});
    fileRecord("network/addr", {"10.0.0.2", "TXT_ADDR"});
    fileRecord("network/netmask", {"255.0.0.0", "TXT_MASK"});
    fileRecord("network/gateway", {"10.0.0.1", "TXT_GW"});
    GenericValueRecordScreen *s = openKeys({str("network/mac?readOnly"), str("network/name"), str("network/interface"),
                                            str("network/dhcp"), str("network/addr?!network/dhcp"),
                                            str("network/netmask?!network/dhcp"),
                                            str("network/gateway?!network/dhcp")});
    ASSERT_NE(s, nullptr);
    // The DHCP switch is row 3 of the key list; with the top bit set, the address rows are enabled
    // while it is 0.
    const int inverted = int(0x80000000u) | 3;
    EXPECT_EQ(s->enables(), QList<int>({-2, -1, -1, -1, inverted, inverted, inverted}));
    EXPECT_EQ(enabled(s), str("-+++---"));
    s->buttonClicked(3);
    // The MAC address stays disabled because its -2 depends on no row.
    EXPECT_EQ(enabled(s), str("-++++++"));
    press(s, "ButtonOk");
    // The address rows became editable but kept their values, so the switch is the one change
    // reported.
    EXPECT_EQ(valuesOf(opener->lastResult.value(str("changedRecords"))), QStringList({str("TXT_DHCP=0")}));
    EXPECT_EQ(dbValue("network/dhcp"), str("0"));
    EXPECT_EQ(dbValue("network/addr"), str("10.0.0.2"));
}

TEST_F(ValueListTest, EnableKeysAsATable)
{
    struct Case {
        const char *what;
        QStringList keys;
        bool readOnly;
        QStringList rows;
        const char *enabled;
    };
    // A condition on a property outside the list decides when the screen opens whether the row
    // exists: "v/b?cond/off" drops b, and "v/b?!cond/off" shows it, enabled for good. A condition
    // on a listed row never drops anything and just enables or disables. The signs in the last
    // column therefore count the remaining rows, not the keys.
    const Case cases[] = {
        {"readOnly key", {str("v/b?readOnly"), str("v/c")}, false, {str("TXT_B"), str("TXT_C")}, "-+"},
        {"readOnly parameter, also the record rows",
         {str("v/b"), str("v/c?v/b")},
         true,
         {str("TXT_B"), str("TXT_C"), str("TXT_REC")},
         "---"},
        {"other property 0: left out", {str("v/b?cond/off"), str("v/c")}, false, {str("TXT_C")}, "+"},
        {"other property 1: shown, always enabled",
         {str("v/b?cond/on"), str("v/c")},
         false,
         {str("TXT_B"), str("TXT_C")},
         "++"},
        {"inverted other 0: shown", {str("v/b?!cond/off")}, false, {str("TXT_B")}, "+"},
        {"inverted other 1: left out", {str("v/b?!cond/on"), str("v/c")}, false, {str("TXT_C")}, "+"},
        {"unknown property reads 0", {str("v/b?no/such"), str("v/c")}, false, {str("TXT_C")}, "+"},
        {"trailing ? is no condition, a third part is ignored",
         {str("v/b?"), str("v/c?cond/on?x")},
         false,
         {str("TXT_B"), str("TXT_C")},
         "++"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap more{{str("readOnly"), c.readOnly}};
        // This extra row comes from no property, which shows that the parameter covers such rows
        // too.
        if (c.readOnly)
            more.insert(str("records"), QVariant::fromValue(Records{makeRecord({"r", "TXT_REC"})}));
        GenericValueRecordScreen *s = openKeys(c.keys, more);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(labels(s), c.rows);
        EXPECT_EQ(enabled(s), str(c.enabled));
        s->closeScreen();
    }
}

TEST_F(ValueListTest, GroupsComeBeforeKeysAndKeysBeforeRecordsAndLabelsWithPropertiesAreTranslated)
{
    // "records" may also be a plain variant list with one record per element. The group "grp"
    // brings in the record filed as grp/x.
    GenericValueRecordScreen *s = open(
        {{str("records"), QVariantList{QVariant::fromValue(makeRecord({"r", "TXT_REC"})), str("x")}},
         {str("keys"), QStringList{str("v/b"), str("v/dyn")}},
         {str("groups"), QStringList{str("grp")}}});
    ASSERT_NE(s, nullptr);
    // An element of another type in "records" gives the default record.
    EXPECT_EQ(labels(s), QStringList({str("TXT_GX"), str("TXT_B"), str("Mode"), str("TXT_REC"), str("")}));
    EXPECT_EQ(s->values()[4].id, -1);
    // Rows are found by their labels.
    EXPECT_EQ(s->scrollList()->item(1)->objectName(), str("TXT_B"));
    // No buttons but none.
    EXPECT_TRUE(s->findChild<QAbstractButton *>(str("ButtonRestoreEmptyValues")) == nullptr);
}

TEST_F(ValueListTest, RowsAboveTheUserLevelAreLeftOutAndConditionsFollowTheirRowsByKey)
{
    // At level 2 the rows are high 0, a 1, b 2, c 3 and n 4, so b follows 1 and c and n follow 0.
    // At level 1 high is gone and a moves up to 0, so the index of b has to move with it. With
    // high at 1, c becomes -1 and n becomes -2; at level 0 with high at 0 it is the other way
    // round. Unlike a condition outside the list, a hidden row never removes the rows that depend
    // on it.
    struct Case {
        int level;
        const char *high;
        QStringList rows;
        QList<int> enables;
        const char *enabled;
    };
    // Keys: high (visibility 2), a (switch, 0), b?v/a, c?v/high, n?!v/high.
    const Case cases[] = {
        {2,
         "1",
         {str("TXT_HIGH"), str("TXT_A"), str("TXT_B"), str("TXT_C"), str("TXT_N")},
         {-1, -1, 1, 0, int(0x80000000u)},
         "++-+-"},
        // Without the high row: b still follows a; c and n keep the high
        // row's value at opening.
        {1, "1", {str("TXT_A"), str("TXT_B"), str("TXT_C"), str("TXT_N")}, {-1, 0, -1, -2}, "+-+-"},
        {0, "0", {str("TXT_A"), str("TXT_B"), str("TXT_C"), str("TXT_N")}, {-1, 0, -2, -1}, "+--+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        manager()->setUserLevel(c.level);
        // Filing a value alone keeps the label, pattern and visibility given in SetUp.
        fileRecord("v/high", {c.high});
        GenericValueRecordScreen *s = openKeys(
            {str("v/high"), str("v/a"), str("v/b?v/a"), str("v/c?v/high"), str("v/n?!v/high")});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(labels(s), c.rows);
        EXPECT_EQ(s->enables(), c.enables);
        EXPECT_EQ(enabled(s), str(c.enabled));
        EXPECT_FALSE(internalErrorRaised());
        // The row left out is not returned either.
        press(s, "ButtonOk");
        EXPECT_EQ(valuesOf(opener->lastResult.value(str("records"))).size(), c.rows.size());
    }
}

TEST_F(ValueListTest, ButtonsCloseWithTheirResultsAndOnlyAcceptingOnesStore)
{
    struct Case {
        const char *button;
        bool accepting;
    };
    // The name decides: ButtonBack and ButtonForward store just like ButtonOk, and so does
    // ButtonSave2 with its number. ButtonHelpMe closes the list too, but discards the edits.
    const Case cases[] = {{"ButtonAbort", false}, {"ButtonOk", true},      {"ButtonBack", true},
                          {"ButtonSave2", true},  {"ButtonForward", true}, {"ButtonHelpMe", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // An accepting case before this one has stored 1, so the start value is filed again.
        fileRecord("v/a", {"0"});
        fileRecord("v/b", {"b1"});
        const GenericValueRecord extra = makeRecord({"e", "TXT_EXTRA"});
        GenericValueRecordScreen *s = openKeys({str("v/a"), str("v/b"), str("v/c")},
                                               {{str("records"), QVariant::fromValue(Records{extra})},
                                                {str("buttons"), str(c.button) + str("=TXT_PRESS")}});
        ASSERT_NE(s, nullptr);
        s->buttonClicked(0);
        // b edited and edited back: unchanged.
        s->updateValue(1, makeRecord({"b2", "TXT_B"}));
        // A change is found by comparing values, not by remembering that an edit took place.
        s->updateValue(1, makeRecord({"b1", "TXT_B"}));
        s->updateValue(3, makeRecord({"e2", "TXT_EXTRA"}));
        EXPECT_EQ(dbValue("v/a"), str("0"));
        // A reference, so it shows the new result after the click; clearing it removes what the
        // previous case left.
        QVariantMap &r = opener->lastResult;
        r.clear();
        s->findChild<QAbstractButton *>(str(c.button))->click();
        EXPECT_EQ(active(), opener);
        EXPECT_EQ(r.value(str("button")).toString(), str(c.button));
        // (The opener also sees this screen's own parameter "records".)
        EXPECT_EQ(r.contains(str("changedRecords")), c.accepting);
        EXPECT_EQ(dbValue("v/a"), str(c.accepting ? "1" : "0"));
        if (!c.accepting)
            continue;
        // The exact type matters, since an opener takes the list out as Records.
        EXPECT_EQ(r.value(str("records")).metaType(), QMetaType::fromType<Records>());
        EXPECT_EQ(valuesOf(r.value(str("records"))),
                  QStringList({str("TXT_A=1"), str("TXT_B=b1"), str("TXT_C=c1"), str("TXT_EXTRA=e2")}));
        // The record without a property is listed as changed, not stored.
        EXPECT_EQ(valuesOf(r.value(str("changedRecords"))), QStringList({str("TXT_A=1"), str("TXT_EXTRA=e2")}));
    }
}

TEST_F(ValueListTest, UpdateDatabaseStoresAndTheStoredValuesCountAsUnchangedAfterwards)
{
    GenericValueRecordScreen *s = openKeys({str("v/a"), str("v/b")});
    ASSERT_NE(s, nullptr);
    s->buttonClicked(0);
    // Stores while the screen stays open and makes the stored values the new basis for comparison.
    // The switch differs from its value at opening, yet the list reported below is empty.
    s->updateDatabase();
    EXPECT_EQ(dbValue("v/a"), str("1"));
    press(s, "ButtonOk");
    EXPECT_TRUE(opener->lastResult.value(str("changedRecords")).value<Records>().isEmpty());
}

TEST_F(ValueListTest, TheRestoreButtonShowsTheStoredValuesAgain)
{
    struct Case {
        const char *what;
        QStringList keys;
        QStringList shownAtStart;
        bool enabledAtStart;
        QStringList shownAfter;
    };
    const Case cases[] = {
        {"a text and an empty text",
         {str("v/b"), str("v/empty"), str("v/fixed")},
         {str(""), str(""), str("5")},
         true,
         {str("b1"), str(""), str("5")}},
        {"all empty", {str("v/empty")}, {str("")}, false, {str("")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The parameter is the button's caption, and its presence empties the changeable rows at
        // opening. The fixed row keeps its 5.
        GenericValueRecordScreen *s = openKeys(c.keys, {{str("emptyValuesWithRestoreButton"), str("TXT_RESTORE")}});
        ASSERT_NE(s, nullptr);
        auto *restore = s->findChild<QAbstractButton *>(str("ButtonRestoreEmptyValues"));
        ASSERT_NE(restore, nullptr);
        EXPECT_EQ(restore->text(), str("TXT_RESTORE"));
        QStringList shown;
        for (int i = 0; i < c.keys.size(); ++i)
            shown.append(s->getValueLabel(i)->text());
        EXPECT_EQ(shown, c.shownAtStart);
        // Enabled just while there is a text to bring back: v/empty alone offers none, and after a
        // restore nothing is left to do.
        EXPECT_EQ(restore->isEnabled(), c.enabledAtStart);
        if (c.enabledAtStart) {
            press(s, "ButtonRestoreEmptyValues");
            EXPECT_EQ(active(), s);
            shown.clear();
            for (int i = 0; i < c.keys.size(); ++i)
                shown.append(s->getValueLabel(i)->text());
            EXPECT_EQ(shown, c.shownAfter);
            EXPECT_FALSE(restore->isEnabled());
        }
        s->closeScreen();
    }
    // Accepting without restoring stores the empty values.
    GenericValueRecordScreen *s = openKeys({str("v/b")}, {{str("emptyValuesWithRestoreButton"), str("TXT_RESTORE")}});
    press(s, "ButtonOk");
    EXPECT_EQ(dbValue("v/b"), str(""));
}

TEST_F(ValueListTest, EditorsGetTheRowWithoutStoringAndValidValuesAreTakenOver)
{
    // The cases share one screen and build on each other: the first sets n to 13, so the aborted
    // and the refused edit must both leave 13mm, not the 12mm of the start.
    struct Case {
        const char *what;
        int row;
        const char *editor;
        const char *button;
        const char *value;
        const char *shown;
        bool message;
    };
    // Rows: n (Number), spin (ValueSpinBox), fixed, secret.
    const Case cases[] = {
        {"keyboard ok", 0, "KeyboardInputScreen", "ButtonOk", "13", "13mm", false},
        {"spin box ok", 1, "SpinBoxScreen", "ButtonOk", "4", "4", false},
        {"abort", 0, "KeyboardInputScreen", "ButtonAbort", "14", "13mm", false},
        {"invalid", 0, "KeyboardInputScreen", "ButtonOk", "1x", "13mm", true},
        {"fixed keeps its value", 2, "KeyboardInputScreen", "ButtonOk", "6", "5", false},
        {"confidential", 3, "KeyboardInputScreen", "ButtonOk", "new", "*****", false},
    };
    GenericValueRecordScreen *s = openKeys({str("v/n"), str("v/spin"), str("v/fixed"), str("v/secret")},
                                           {{str("buttons"), str("ButtonAbort")}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getValueLabel(3)->text(), str("*****"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the openings and answers of the previous case, so that exactly one opening is
        // expected below.
        StandIns::reset();
        StandIns::answer(str(c.editor), str(c.button), str(c.value));
        s->buttonClicked(c.row);
        const QList<StandIns::Opening> opened = StandIns::openingsOf(str(c.editor));
        ASSERT_EQ(opened.size(), 1);
        // The row number travels to the editor and comes back in its result, which is how the list
        // knows the row to update.
        EXPECT_EQ(opened[0].params.value(str("buttonNr")).toInt(), c.row);
        // Keeps the editor from storing the value itself; that is left to the list's accepting
        // buttons.
        EXPECT_TRUE(opened[0].params.value(str("doNotSaveToDatabase")).toBool());
        if (c.message) {
            ASSERT_TRUE(waitFor([] { return !StandIns::openingsOf(str("MessageScreen")).isEmpty(); }));
            QTextDocument doc;
            // The message is HTML, so it is compared as plain text. It quotes the refused 1x with
            // its unit, and adds no allowed range because "[0-9]+" without bounds gives none.
            doc.setHtml(StandIns::openingsOf(str("MessageScreen"))[0].params.value(str("text")).toString());
            EXPECT_EQ(doc.toPlainText(), str("Bad TXT_N (1xmm)"));
            // The answer was set for the editor, not for the message, so the test closes the
            // message itself.
            active()->closeScreen();
        }
        ASSERT_TRUE(activeIs(s));
        EXPECT_EQ(s->getValueLabel(c.row)->text(), str(c.shown));
    }
    // The editor opened and returned 6, but a fixed row drops the result without a message.
    EXPECT_EQ(s->values()[2].value, str("5"));
    // The mask is on the label; the list itself holds the real text.
    EXPECT_EQ(s->values()[3].value, str("new"));
    // Nothing reached the database.
    EXPECT_EQ(dbValue("v/n"), str("12"));
    EXPECT_EQ(dbValue("v/spin"), str("3"));
    EXPECT_EQ(dbValue("v/secret"), str("pw"));
}

TEST_F(ValueListTest, AFixedSwitchKeepsItsValueThroughTapsAndEmptying)
{
    fileRecord("v/fixsw", {"1", "TXT_FIXSW", "[0-1]", ZQUi::Unspecified, "", false, ZQUi::Fixed});
    GenericValueRecordScreen *s = openKeys({str("v/fixsw")}, {{str("emptyValuesWithRestoreButton"), str("TXT_R")}});
    ASSERT_NE(s, nullptr);
    // Being fixed protects the switch from the emptying at opening, and below from the tap that
    // would otherwise turn it to 0.
    EXPECT_EQ(s->values()[0].value, str("1"));
    s->buttonClicked(0);
    EXPECT_EQ(s->values()[0].value, str("1"));
    EXPECT_EQ(s->getValueLabel(0)->objectName(), str("1"));
}

TEST_F(ValueListTest, ImpossibleRowsAreReportedAndAnEmptyListStillCloses)
{
    GenericValueRecordScreen *s = openKeys({str("v/b")}, {{str("buttons"), str("ButtonAbort")}});
    ASSERT_NE(s, nullptr);
    // Row 0 is the only one, so a tap on row 3 must raise an internal error and not reach for a
    // record.
    s->buttonClicked(3);
    EXPECT_TRUE(internalErrorRaised());
    clearAlarms();
    // Passes in an editor's result directly, because no real editor would return a row that does
    // not exist.
    s->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")}, {str("ok"), true}, {str("buttonNr"), 5}});
    EXPECT_TRUE(internalErrorRaised());
    clearAlarms();
    // Results of other children and without "ok" are ignored.
    s->screenChildClosed({{str("screenname"), str("Opener")}, {str("ok"), true}, {str("buttonNr"), 5}});
    s->screenChildClosed({{str("screenname"), str("KeyboardInputScreen")}, {str("buttonNr"), 5}});
    EXPECT_FALSE(internalErrorRaised());
    s->closeScreen();

    GenericValueRecordScreen *empty = open({{str("buttons"), str("ButtonAbort")}});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->values().isEmpty());
    press(empty, "ButtonAbort");
    EXPECT_EQ(active(), opener);
    EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str("ButtonAbort"));
}

} // namespace

// A refused value's message says what the record takes: its bounds with
// the unit, or the length its pattern allows; nothing for other patterns.
TEST(AllowedRange, BoundsOrTheLengthOfThePattern)
{
    // With numberType 1 or 2 the bounds count, each followed by the unit, and a missing one gives
    // "ab" or "bis" alone. With 0 the length is read from the pattern instead: {1,24} gives a
    // span, {4} one length and {2,} a minimum. A pattern of several parts gives an empty text.
    struct Case {
        int numberType;
        const char *minVal, *maxVal, *unit, *pattern, *range;
    } const cases[] = {
        {1, "100", "20000", "h", "[0-9]*", "Erlaubt: 100h bis 20000h"},
        {2, "0.5", "", "", "", "Erlaubt: ab 0.5"},
        {1, "", "9", "", "", "Erlaubt: bis 9"},
        {0, "", "", "", ".{1,24}", "Erlaubt: 1 bis 24 Zeichen"},
        {0, "", "", "", "[0-9]{4}", "Erlaubt: 4 Zeichen"},
        {0, "", "", "", "[A-Z]{2,}", "Erlaubt: mindestens 2 Zeichen"},
        {0, "", "", "", "[0-9]+\\.[0-9]+", ""},
        {0, "1", "5", "", "", ""}, // bounds of a text are none
    };
    for (const Case &c : cases) {
        GenericValueRecord r;
        r.numberType = c.numberType;
        r.minVal = QString::fromUtf8(c.minVal);
        r.maxVal = QString::fromUtf8(c.maxVal);
        r.unit = QString::fromUtf8(c.unit);
        r.pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(allowedRange(r), QString::fromUtf8(c.range)) << c.pattern;
    }
    GenericValueRecord name;
    name.label = QStringLiteral("Name");
    name.pattern = QStringLiteral(".{1,24}");
    // One character more than the pattern allows.
    name.value = QString(25, QLatin1Char('x'));
    QTextDocument doc;
    // The allowed range is added after the translated sentence, whose placeholders take the label
    // first and then the value.
    doc.setHtml(invalidValueMessage(QStringLiteral("Wert fuer %1 (%2) ist ungueltig"), name));
    EXPECT_EQ(doc.toPlainText(),
              QStringLiteral("Wert fuer Name (%1) ist ungueltig. Erlaubt: 1 bis 24 Zeichen").arg(name.value));
}
