// The scan-mode screens as a user sees them, at one screen type per program
// (FRAME_SCREEN_TYPE): the mode selection of a scan, the walk that edits
// one mode page by page through the record screen, and the list that
// creates, copies, edits, views and deletes modes. Opened by name from a
// screen of the test on a store filled from a mode list text and the
// fixture's mode metadata (tests/data/modes), in German with the
// fixture's translations; pictures in the build folder (test_output).
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include "checkbox.h"
#include "defaultpagescroller.h"
#include "genericvaluerecordscreen.h"
#include "languagemanager.h"
#include "objectfixture.h"
#include "openerscreen.h"
#include "playedcommand.h"
#include "scannermodemanager.h"
#include "scannermodeeditscreen.h"
#include "scannermodeselectionscreen.h"
#include "screentest.h"
#include "scrolllist.h"

namespace {

// Drives the screens from the outside: a test opens a screen from an opener, clicks or closes it
// with prepared values, and reads what the opener received in OpenerScreen::results. SetUp refills
// the shared mode store, its metadata and that result list, because tests change them. The
// fixtures build on each other, from the opener and store through the walk's pages to the mode
// list. Questions and editors are answered by StandIns, so an answer has to be queued before the
// click that raises the question. The table-driven tests take their expected rows, pages and
// values from the cases beside them.
const auto *environment = ::testing::AddGlobalTestEnvironment(new ObjectFixture::Environment(
    FRAME_SCREEN_TYPE, FRAME_SCREEN_NAME, str(FRAME_SCREEN_NAME) == str("480x272") ? QSize(32, 20) : QSize(53, 33)));

// The modes of the tests: category 1 (5, 9, 12), one of category 127
// without a name, one of category 2, one without object-class flags, and
// six of category 3 for the pages.
const char *const ModeList = "[Mode-{00000005}]\nModeName=Standard\nModeName_de=Standard DE\nModeFlags=0x01000003\n"
                             "[Mode-{00000009}]\nModeName=Fine\nModeFlags=0x01000001\n"
                             "[Mode-{0000000C}]\nModeName=Fast\nModeName_de=Schnell\nModeFlags=0x01000002\n"
                             "[Mode-{00000010}]\nModeFlags=0x7F000001\n"
                             "[Mode-{00000014}]\nModeName=Other\nModeFlags=0x02000001\n"
                             "[Mode-{00000018}]\nModeName=Flagless\nModeFlags=0x01000000\n"
                             "[Mode-{00000020}]\nModeName=P1\nModeFlags=0x03000004\n"
                             "[Mode-{00000021}]\nModeName=P2\nModeFlags=0x03000004\n"
                             "[Mode-{00000022}]\nModeName=P3\nModeFlags=0x03000004\n"
                             "[Mode-{00000023}]\nModeName=P4\nModeFlags=0x03000004\n"
                             "[Mode-{00000024}]\nModeName=P5\nModeFlags=0x03000004\n"
                             "[Mode-{00000025}]\nModeName=P6\nModeFlags=0x03000004\n";

// The pictures of the boxes' indicators, checked and not.
const QColor BoxOn(255, 128, 0);
// The two colours differ so that counting pixels of one exact colour in a row tells which
// indicator was painted there. Changing either to a colour that the row also uses for its text or
// background would upset the counts.
const QColor BoxOff(0, 0, 160);

// A file that cannot be opened gives an empty array, the same as an empty file, so the caller
// notices a wrong path only by what it then makes of the bytes.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Base of the fixtures here. SetUpTestSuite is inherited by the derived fixtures and therefore
// runs once for each suite, while its function-local statics are set up once per program. SetUp
// runs before every single test.
class ModeScreenTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        // Static because installTranslator keeps only the pointer: the translator has to outlive
        // this function, or the application would look up texts in a destroyed object. It also
        // keeps later suites from installing it a second time.
        static QTranslator translator;
        static const bool loaded = translator.load(str(MODE_TEST_TRANSLATIONS "/transcommon_de.qm")) &&
                                   QCoreApplication::installTranslator(&translator);
        EXPECT_TRUE(loaded);
        // The indicator pictures go into the fixture's own resource folder. Without a fixture
        // nothing is drawn, and the first assertion of SetUp then stops each test before its body
        // runs.
        if (ObjectFixture::State *fixture = ObjectFixture::Environment::instance().get()) {
            const QString buttons = fixture->folder.filePath(str("Resources/" FRAME_SCREEN_NAME "/buttons"));
            EXPECT_TRUE(ObjectFixture::drawPicture(buttons, "RADIOBUTTON_ACTIVE.PNG", QSize(30, 30), BoxOn));
            EXPECT_TRUE(ObjectFixture::drawPicture(buttons, "RADIOBUTTON_INACTIVE.PNG", QSize(30, 30), BoxOff));
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(ObjectFixture::Environment::instance());
        // The comma expression throws away the result of registerScreen and yields true, so the
        // static initialiser makes the registration happen once per program although SetUp runs
        // for each test. It has to come before the first openScreen of "Opener" below.
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        // The screens' questions and the record screen's editors answer as
        // the tests script them.
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
        StandIns::useKeyboardStandIn();
        // The expected texts depend on this locale: a mode with ModeName_de is listed as "Standard
        // DE", and one without it, such as "Fine", under its plain ModeName.
        LanguageManager::getInstance()->setLocale(QLocale(str("de_DE")));
        // The store is a singleton that outlives the test, and tests delete, rename and add modes
        // in it. Loading the list again gives each test the same uuids, names and row order.
        ASSERT_TRUE(store()->load(QByteArray(ModeList)));
        // Loaded anew as well, since two walk tests replace the metadata with a description of one
        // parameter or of none.
        ASSERT_TRUE(store()->loadMetaData(readFile(str(GUI_TEST_DATA "/modes/onetmode.xml"))));
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }
    static ScannerModeManager *store() { return ScannerModeManager::getInstance(); }

    // The texts of the list's rows, in row order.
    static QStringList rowTexts(ScrollList *list)
    {
        QStringList texts;
        for (QAbstractButton *b : list->buttons())
            texts.append(b->text());
        return texts;
    }
    // Finds the button by its object name at any depth below the screen. A button that the bar
    // does not have gives null, which bar() and the read-only test use to tell a missing button
    // from a disabled one.
    static QAbstractButton *barButton(BaseScreen *screen, const char *id)
    {
        return screen->findChild<QAbstractButton *>(str(id));
    }
    // Grabs the screen as the user sees it into test_output.
    static QImage picture(BaseScreen *screen, const QString &name)
    {
        // The window has to be exposed, painted and settled before the grab, or the picture could
        // show a state that the user would not see. Tests that click right after a picture profit
        // from the same wait.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        screen->repaint();
        settle();
        const QImage image = screen->grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        // The screen name in the file name keeps the programs for the different screen types from
        // overwriting each other's pictures: "modeedit" becomes "modeedit_480x272.png" in one of
        // them.
        EXPECT_TRUE(image.save(
            folder + QLatin1Char('/') + name + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png"), "PNG"));
        return image;
    }
    // The pixels of the colour inside the row on the picture.
    static int colourInRow(const QImage &image, BaseScreen *screen, QAbstractButton *row, const QColor &colour)
    {
        // A row's position is relative to its parent widget, whereas the image starts at the
        // screen's corner, hence mapTo. Image pixels and widget units have to match for this, and
        // the tests compare the image size with the screen area.
        return countColour(image, QRect(row->mapTo(screen, QPoint(0, 0)), row->size()), colour);
    }
    // The row shown whole inside the content area, its text not cut.
    static bool rowShown(BaseScreen *screen, QAbstractButton *row)
    {
        const QRect content = (*ScreenGeometryManager::getInstance())(AREA_CONTENT);
        const QRect box(row->mapTo(screen, QPoint(0, 0)), row->size());
        // isVisibleTo alone is not enough: a row scrolled out of its parent's rectangle still
        // counts as visible in Qt. The rectangle test catches that, and the width test catches a
        // row squeezed below the width that its text asks for.
        return row->isVisibleTo(screen) && content.contains(box) && row->width() >= row->sizeHint().width();
    }

    // Parent of the screens under test and receiver of their results. It is opened again for each
    // test, so a pointer to it must not be carried from one test to the next.
    BaseScreen *opener = nullptr;
};

// --- mode selection ------------------------------------------------------

struct SelectionCase {
    // Serves as the test's name and as part of the picture's file name, so it may hold only
    // letters, digits and underscores and has to be unique among the cases.
    const char *name;
    QVariantMap params; // besides the buttons
    const char *button;
    QStringList rows;
    int checked;   // the checked row, -1 for none
    // A signed 64-bit type leaves room for -1 beside the whole range of a 32-bit uuid.
    qint64 result; // "modeUuid" returned, -1 for the opener's own value
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const SelectionCase &c, std::ostream *out)
{
    *out << c.name;
}

class ModeSelectionTest : public ModeScreenTest, public ::testing::WithParamInterface<SelectionCase> {};

// Follows one case from opening to result: the rows and the checked one as the list reports them,
// then as the picture shows them, and finally the values that the chosen button brings back to the
// opener.
TEST_P(ModeSelectionTest, ListsTheFittingModesChecksOneAndReturnsItsUuid)
{
    const SelectionCase &c = GetParam();
    // Works on a copy, because the untouched c.params is needed at the end to compare the opener's
    // own value with what came back.
    QVariantMap params = c.params;
    params.insert(str("buttons"), str("ButtonAbort,ButtonBack,,ButtonOk,ButtonForward"));
    params.insert(str("screenheadline"), str("Modus"));
    BaseScreen *screen = opener->openScreen(str("ScannerModeSelectionScreen"), params);
    auto *selection = qobject_cast<ScannerModeSelectionScreen *>(screen);
    // The cast gives null both when nothing was opened and when a screen of another class was, so
    // this one assertion covers both before the pointer is used.
    ASSERT_NE(selection, nullptr);
    ScrollList *list = selection->scrollList();
    EXPECT_EQ(rowTexts(list), c.rows);
    EXPECT_EQ(list->getCheckedIndex(), c.checked);
    // Counts the checked buttons themselves, since getCheckedIndex names a single row and would
    // not reveal a second box left checked.
    int checkedBoxes = 0;
    for (QAbstractButton *b : list->buttons())
        checkedBoxes += b->isChecked();
    EXPECT_EQ(checkedBoxes, c.checked >= 0 ? 1 : 0);

    const QImage image = picture(selection, str("modeselection_") + str(c.name));
    EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
    if (c.checked >= 0) {
        EXPECT_TRUE(rowShown(selection, list->item(c.checked))) << "the page of the checked box is shown";
        const int perPage = list->scroller->itemsPerPage();
        for (int i = 0; i < list->buttons().size(); ++i) {
            // Integer division gives the page of a row. With four rows per page and row 5 checked,
            // rows 4 and 5 are on page 1 and get their indicators counted, while rows 0 to 3 are
            // on page 0 and must not be shown.
            if (i / perPage != c.checked / perPage) {
                EXPECT_FALSE(rowShown(selection, list->item(i))) << i;
                continue;
            }
            // The indicator that the user sees: checked on this row only.
            EXPECT_EQ(colourInRow(image, selection, list->item(i), BoxOn), i == c.checked ? 900 : 0) << i;
            // 900 is the full area of the 30 x 30 indicator, which SetUpTestSuite paints in a
            // single colour. A scaled, clipped or partly covered indicator gives another count and
            // fails.
            EXPECT_EQ(colourInRow(image, selection, list->item(i), BoxOff), i == c.checked ? 0 : 900) << i;
        }
    }

    QAbstractButton *button = barButton(selection, c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    const QVariantMap result = OpenerScreen::results.first();
    EXPECT_EQ(result.value(str("screenname")).toString(), str("ScannerModeSelectionScreen"));
    EXPECT_EQ(result.value(str("button")).toString(), str(c.button));
    if (c.result >= 0) {
        // The type is checked as well as the number, because toUInt would also turn a text into
        // 12. The case "flags_pick" hands in the uuid as the text "12" and must get a real
        // unsigned number back.
        EXPECT_EQ(result.value(str("modeUuid")).typeId(), QMetaType::UInt);
        EXPECT_EQ(result.value(str("modeUuid")).toUInt(), quint32(c.result));
    } else {
        // Compares whole variants. In the case "abort" the checked mode is 12 and the opener's
        // value is the text "12", so a number from the screen would differ from it. If the opener
        // gave no uuid, none may come back.
        EXPECT_EQ(result.value(str("modeUuid")), c.params.value(str("modeUuid")))
            << "only the opener's value comes back";
    }
}

// Builds the opening parameters. An invalid QVariant leaves its key out altogether, which is how
// the cases "no_flags" and "no_category" differ from passing a zero.
QVariantMap selection(QVariant category, QVariant flags, QVariant uuid)
{
    QVariantMap m;
    if (category.isValid())
        m.insert(str("modeCategory"), category);
    if (flags.isValid())
        m.insert(str("modeFlags"), flags);
    if (uuid.isValid())
        m.insert(str("modeUuid"), uuid);
    return m;
}

// In the order of the uuids 5, 9 and 12, so a row index can be turned into its mode: row 2 is uuid
// 12.
const QStringList CategoryOne = {str("Standard DE"), str("Fine"), str("Schnell")};
const QStringList Pages = {str("P1"), str("P2"), str("P3"), str("P4"), str("P5"), str("P6")};

// The top byte of ModeFlags is the category, the lower 24 bits are the object-class flags. In
// "flags_pick" category 1 with flag 2 takes Standard (flags 3) and Schnell (flags 2) but not Fine
// (flags 1), which puts uuid 12 on row 1. In "unknown_uuid" no mode has uuid 7, so the first row
// is checked and 5 comes back. With an empty list the button still closes the screen and the
// result is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeSelectionTest,
    ::testing::Values(
        SelectionCase{"preselected", selection(1, 3, 9), "ButtonOk", CategoryOne, 1, 9},
        SelectionCase{"unknown_uuid", selection(1, 3, 7), "ButtonForward", CategoryOne, 0, 5},
        SelectionCase{"back", selection(1, 3, 12), "ButtonBack", CategoryOne, 2, 12},
        SelectionCase{"abort", selection(1, 3, str("12")), "ButtonAbort", CategoryOne, 2, -1},
        SelectionCase{
            "flags_pick", selection(1, 2, str("12")), "ButtonOk", {str("Standard DE"), str("Schnell")}, 1, 12},
        // 383 is 127: every category up to 127; the unnamed mode is listed
        // with an empty text; the flagless mode never.
        SelectionCase{"low_bits",
                      selection(383, 1, QVariant()),
                      "ButtonOk",
                      {str("Standard DE"), str("Fine"), QString(), str("Other")},
                      0,
                      5},
        SelectionCase{"no_flags", selection(1, QVariant(), 9), "ButtonOk", {}, -1, 0},
        SelectionCase{"no_category", selection(QVariant(), 3, 9), "ButtonBack", {}, -1, 0},
        SelectionCase{"second_page", selection(3, 4, 0x25), "ButtonForward", Pages, 5, 0x25},
        SelectionCase{"first_page", selection(3, 4, 0x21), "ButtonForward", Pages, 1, 0x21}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

// The check has to move from row 0 to row 2 without closing the screen; only the button hands the
// new choice, uuid 12, to the opener.
TEST_F(ModeScreenTest, ATapOnAnotherBoxMovesTheCheck)
{
    QVariantMap params = selection(1, 3, 5);
    params.insert(str("buttons"), str("ButtonAbort,,ButtonForward"));
    BaseScreen *screen = opener->openScreen(str("ScannerModeSelectionScreen"), params);
    auto *selectionScreen = qobject_cast<ScannerModeSelectionScreen *>(screen);
    ASSERT_NE(selectionScreen, nullptr);
    picture(selectionScreen, str("modeselection_tap"));
    QAbstractButton *fast = selectionScreen->scrollList()->item(2);
    ASSERT_NE(fast, nullptr);
    QTest::mouseClick(fast, Qt::LeftButton, {}, QPoint(fast->width() / 2, fast->height() / 2));
    EXPECT_EQ(selectionScreen->scrollList()->getCheckedIndex(), 2);
    // The boxes exclude each other, so the one checked on opening has to be cleared by the tap on
    // another.
    EXPECT_FALSE(selectionScreen->scrollList()->item(0)->isChecked());
    EXPECT_EQ(active(), screen) << "a tap on a box does not close";
    QTest::mouseClick(barButton(selectionScreen, "ButtonForward"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    // value(0) gives an empty map if no result arrived, so a missing result fails this comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(OpenerScreen::results.value(0).value(str("modeUuid")).toUInt(), 12u);
}

// --- mode edit walk ------------------------------------------------------

const QString FreeText = str("[^;\\r\\n]*");

// One record as the record screen gets it.
struct RecordCase {
    const char *label;
    ZQUi::Announcement announcement;
    QString pattern;
    int numberType;
    const char *unit;
    const char *minVal;
    const char *maxVal;
    const char *value;
};

// Puts a whole record on one line, so that a failed comparison shows all its fields at once. The
// overload for RecordCase has to list the same fields in the same order, or equal records would
// compare as different.
QString describe(const GenericValueRecord &r)
{
    return QStringList({r.label, QString::number(r.announcement), r.pattern, QString::number(r.numberType), r.unit,
                        r.minVal, r.maxVal, r.value, QString::number(r.id)})
        .join(str(" | "));
}

// RecordCase has no id. The fixed -1 in its place makes the comparison demand that id of each
// record the walk builds.
QString describe(const RecordCase &c)
{
    return QStringList({str(c.label), QString::number(c.announcement), c.pattern, QString::number(c.numberType),
                        str(c.unit), str(c.minVal), str(c.maxVal), str(c.value), str("-1")})
        .join(str(" | "));
}

// Adds the steps that the walk tests share: opening the walk, reading the records of a page and
// going forward through the pages. The walk itself stays hidden under the record screen of the
// current page, so the tests deal with two screens, walk and active().
class ModeWalkTest : public ModeScreenTest {
protected:
    // Opens the walk on a copy of the stored mode (or the mode given) with
    // further parameters; the record screen of its first page above it.
    GenericValueRecordScreen *openWalk(const ScanMode &mode, QVariantMap params = {})
    {
        params.insert(str("mode"), QVariant::fromValue(mode));
        walk = opener->openScreen(str("ScannerModeEditWorkflow"), params);
        EXPECT_NE(walk, nullptr);
        // The page is whatever is on top now, not the screen that openScreen returned. The result
        // is null if the walk ended at once or something other than a record screen is on top, so
        // callers check it before use.
        return qobject_cast<GenericValueRecordScreen *>(active());
    }
    // Returns a copy, so a test can edit it or keep it as the earlier state while the store
    // changes. ASSERT macros work only in functions without a return value, hence the EXPECT and
    // the empty mode as the way out when the uuid is unknown.
    static ScanMode stored(quint32 uuid)
    {
        const ScanMode *m = store()->getMode(uuid);
        EXPECT_NE(m, nullptr);
        return m ? *m : ScanMode();
    }
    static QList<GenericValueRecord> records(BaseScreen *page)
    {
        // Reads the records that the walk passed to the page as a parameter. If the parameter is
        // missing or of another type, the list is empty.
        return page->getParameters().value(str("records")).value<QList<GenericValueRecord>>();
    }
    // What the user walks: per page its headline, buttons and labels.
    QStringList walkForward(GenericValueRecordScreen *page)
    {
        QStringList pages;
        // Ends at a page whose Forward is missing or disabled, after 3 s without a change of
        // screen, or when the next screen is not a record screen. In the first two cases the last
        // page is still on top afterwards, which the caller uses to go back.
        while (page) {
            QStringList labels;
            for (const GenericValueRecord &r : records(page))
                labels.append(r.label);
            // The line is added before Forward is looked at, so the last page is part of the
            // result. Its three parts are joined with " | ", the form in which VisiblePages and
            // AllPages are written.
            pages.append(page->getParameters().value(str("screenheadline")).toString() + str(" | ") +
                         page->getParameters().value(str("buttons")).toString() + str(" | ") +
                         labels.join(QLatin1Char(',')));
            QAbstractButton *forward = barButton(page, "ButtonForward");
            if (!forward || !forward->isEnabled())
                break;
            QTest::mouseClick(forward, Qt::LeftButton);
            // The lambda compares only the address of the old page and does not read from it, so
            // it does not matter whether that page still exists.
            if (!waitFor([page] { return active() != page; }, 3000))
                break;
            page = qobject_cast<GenericValueRecordScreen *>(active());
        }
        return pages;
    }

    BaseScreen *walk = nullptr;
};

// Walks the four pages of a mode and compares each record in all its fields. Between them the
// pages cover texts, whole and decimal numbers, a selection and values with two states.
TEST_F(ModeWalkTest, EachParameterBecomesARecordOfItsKind)
{
    // Mode 9 has no German name, so its second name record is expected to fall back to "Fine" as
    // well.
    ScanMode mode = stored(9);
    // One value for each kind of parameter. The stored "Y" of Mirror is expected on the page as 1,
    // its number in the value set, while the "X" of Lamp is expected as it stands. Range_up and
    // Res_X get no value and have to appear empty.
    for (const auto &v : {qMakePair(str("PMT_HV"), str("600")), qMakePair(str("Gain"), str("1.5")),
                          qMakePair(str("Filter"), str("1")), qMakePair(str("Mirror"), str("Y")),
                          qMakePair(str("Lamp"), str("X")), qMakePair(str("Range_lo"), str("25000"))})
        mode.setValue(v.first, v.second);
    GenericValueRecordScreen *page = openWalk(mode);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(walk->getScreenHeadline(), QString());
    // The walk is not a screen for the user: it stays invisible and without a headline while its
    // record pages are on top.
    EXPECT_FALSE(walk->isVisible());

    const std::vector<std::vector<RecordCase>> expected = {
        {{"Modusname (englisch)", ZQUi::Textstring, str("[0-9a-zA-Z. ]*"), 0, "", "", "", "Fine"},
         {"Modusname", ZQUi::Textstring, FreeText, 0, "", "", "", "Fine"}},
        {{"Hochspannung", ZQUi::Value, str("[0-9]*"), 1, "V", "0", "1250", "600"},
         {"Gain", ZQUi::Value, str("[0-9.]*"), 2, "", "", "", "1.5"},
         {"Filter", ZQUi::ValueSpinBox, str("$SELECTION:weich=1,Sharp=Sharp"), 1, "", "", "", "1"},
         {"Mirror", ZQUi::Value, str("[0-1]"), 1, "", "", "", "1"},
         {"Lamp", ZQUi::Value, str("[0-1]"), 1, "", "", "", "X"},
         {"Comment", ZQUi::Textstring, FreeText, 0, "", "", "", ""}},
        {{"Range_lo", ZQUi::Value, str("[0-9.]*"), 2, "ppm", "0", "1000000", "25000"},
         {"Range_up", ZQUi::Value, str("[0-9.]*"), 2, "ppm", "0", "1000000", ""},
         {"Range_htyp", ZQUi::Value, str("[0-9]*"), 1, "", "", "", ""}},
        {{"Res_X", ZQUi::Value, str("[0-9]*"), 1, "", "", "", ""}}};
    for (size_t g = 0; g < expected.size(); ++g) {
        SCOPED_TRACE(g);
        ASSERT_NE(page, nullptr);
        const QList<GenericValueRecord> shown = records(page);
        // Fatal on purpose, since the loop below uses the expected indexes on the shown records
        // and would read past the end of a shorter list.
        ASSERT_EQ(size_t(shown.size()), expected[g].size());
        for (size_t i = 0; i < expected[g].size(); ++i)
            EXPECT_EQ(describe(shown[int(i)]), describe(expected[g][i]));
        if (g == 1) {
            const QImage image = picture(page, str("modewalk_operations"));
            EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
            // Only the rows of the first page have to be shown. If four of the six rows fit on a
            // page, rows 0 to 3 are checked and rows 4 and 5 are left out.
            for (QAbstractButton *row : page->scrollList()->buttons())
                if (page->scrollList()->scroller->itemsPerPage() > page->scrollList()->buttons().indexOf(row)) {
                    EXPECT_TRUE(rowShown(page, row)) << rowText(row).toStdString();
                }
        }
        if (g + 1 < expected.size()) {
            QTest::mouseClick(barButton(page, "ButtonForward"), Qt::LeftButton);
            ASSERT_TRUE(waitFor([page] { return active() != page; }, 3000));
            page = qobject_cast<GenericValueRecordScreen *>(active());
        }
    }
    // The mode's other name: the translation in the user interface language.
    QTest::mouseClick(barButton(page, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    // The first walk has to be closed by then, because the second one is opened from the same
    // opener.
    page = openWalk(stored(5));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(records(page).value(1).value, str("Standard DE"));
    EXPECT_EQ(records(page).value(0).value, str("Standard"));
}

struct WalkCase {
    const char *name;
    int userLevel;
    QVariant userMinForHidden; // invalid: not given
    bool readOnly;
    // One line per page in the form that walkForward builds, in the order in which the user meets
    // the pages.
    QStringList pages;
};

void PrintTo(const WalkCase &c, std::ostream *out)
{
    *out << c.name;
}

class ModeWalkPagesTest : public ModeWalkTest, public ::testing::WithParamInterface<WalkCase> {};

// Compares the pages that a user level sees, together with the state of their buttons, then takes
// one step back and aborts.
TEST_P(ModeWalkPagesTest, TheGroupsOfTheUserArePagesWithTheirButtons)
{
    const WalkCase &c = GetParam();
    // Set before the walk opens, so that its first page already follows this level.
    manager()->setUserLevel(c.userLevel);
    QVariantMap params = {{str("readOnly"), c.readOnly}};
    if (c.userMinForHidden.isValid())
        params.insert(str("userMinForHidden"), c.userMinForHidden);
    GenericValueRecordScreen *page = openWalk(stored(9), params);
    ASSERT_NE(page, nullptr);
    if (c.readOnly) {
        EXPECT_TRUE(page->getParameters().value(str("readOnly")).toBool());
    }
    const QStringList pages = walkForward(page);
    EXPECT_EQ(pages, c.pages);
    // Back from the last page shows the one before it again.
    if (pages.size() > 1) {
        auto *last = qobject_cast<GenericValueRecordScreen *>(active());
        ASSERT_NE(last, nullptr);
        QTest::mouseClick(barButton(last, "ButtonBack"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([last] { return active() != last; }, 3000));
        // Takes the headline out of the expected line, the part before the first " | ". For the
        // four lines of VisiblePages that is index 2, "Grey_value_range"; for the five of AllPages
        // it is index 3, whose headline is empty.
        EXPECT_EQ(active()->getParameters().value(str("screenheadline")).toString(),
                  pages.at(pages.size() - 2).section(str(" | "), 0, 0));
    }
    QTest::mouseClick(barButton(active(), "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    // Abort leaves the key out instead of passing false, so the test asks for its absence.
    EXPECT_FALSE(OpenerScreen::results.first().contains(str("ok")));
    EXPECT_FALSE(internalErrorRaised());
}

// A "!" before an id means that the button is present but disabled: Back on the first page and
// Forward on the last. The last group has no headline, so its line starts with the separator.
const QStringList VisiblePages = {
    str("root | ButtonAbort,ButtonSave,!ButtonBack,ButtonForward | Modusname (englisch),Modusname"),
    str("Betrieb | ButtonAbort,ButtonSave,ButtonBack,ButtonForward | Hochspannung,Gain,Filter,Mirror,Lamp,Comment"),
    str("Grey_value_range | ButtonAbort,ButtonSave,ButtonBack,ButtonForward | Range_lo,Range_up,Range_htyp"),
    str(" | ButtonAbort,ButtonSave,ButtonBack,!ButtonForward | Res_X")};
// Differs from VisiblePages by the three hidden parameters ModeFlags, Service and Offset. Offset
// has the group Calibration to itself, so a fifth page appears and the page of Res_X has Forward
// enabled.
const QStringList AllPages = {
    str("root | ButtonAbort,ButtonSave,!ButtonBack,ButtonForward | Modusname (englisch),Modusname,ModeFlags"),
    str("Betrieb | ButtonAbort,ButtonSave,ButtonBack,ButtonForward | "
        "Hochspannung,Gain,Filter,Mirror,Lamp,Comment,Service"),
    str("Grey_value_range | ButtonAbort,ButtonSave,ButtonBack,ButtonForward | Range_lo,Range_up,Range_htyp"),
    str(" | ButtonAbort,ButtonSave,ButtonBack,ButtonForward | Res_X"),
    str("Calibration | ButtonAbort,ButtonSave,ButtonBack,!ButtonForward | Offset")};

// Takes the list by value, so the constant passed in stays as it is. The comma is removed with the
// id: "ButtonAbort,ButtonSave,!ButtonBack" becomes "ButtonAbort,!ButtonBack".
QStringList readOnlyPages(QStringList pages)
{
    for (QString &p : pages)
        p.replace(str("ButtonSave,"), QString());
    return pages;
}

// Levels 2 and 3 lie on either side of the default minimum: at 2 the hidden parameters stay away,
// at 3 they appear. A minimum of 4 hides them from level 3 too, and a minimum of 0 shows them even
// to level 0.
INSTANTIATE_TEST_SUITE_P(Cases, ModeWalkPagesTest,
                         ::testing::Values(WalkCase{"user", 0, QVariant(), false, VisiblePages},
                                           WalkCase{"below_default", 2, QVariant(), false, VisiblePages},
                                           WalkCase{"service", 3, QVariant(), false, AllPages},
                                           WalkCase{"raised_minimum", 3, 4, false, VisiblePages},
                                           WalkCase{"lowered_minimum", 0, 0, false, AllPages},
                                           WalkCase{"read_only", 0, QVariant(), true, readOnlyPages(VisiblePages)}),
                         [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// With a single group the first page is also the last, so both directions are disabled at once and
// Save is still available.
TEST_F(ModeWalkTest, AWalkOfOneGroupHasBackAndForwardDisabled)
{
    ASSERT_TRUE(
        store()->loadMetaData(QByteArray("<mode><paramDescription><param name=\"ModeName\"><type>string</type></param>"
                                         "</paramDescription></mode>")));
    GenericValueRecordScreen *page = openWalk(stored(9));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getParameters().value(str("buttons")).toString(),
              str("ButtonAbort,ButtonSave,!ButtonBack,!ButtonForward"));
    picture(page, str("modewalk_single"));
    EXPECT_FALSE(barButton(page, "ButtonBack")->isEnabled());
    EXPECT_FALSE(barButton(page, "ButtonForward")->isEnabled());
    QTest::mouseClick(barButton(page, "ButtonSave"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    const QVariantMap result = OpenerScreen::results.value(0);
    EXPECT_TRUE(result.value(str("ok")).toBool());
    // Saving an unedited page must leave the values exactly as stored. Mode 9 has no ModeName_de,
    // so one added while writing back would already fail here.
    EXPECT_EQ(result.value(str("mode")).value<ScanMode>().values, stored(9).values);
}

// Metadata that loads but describes no parameters leaves the walk without a page. It reports this
// and ends the way an abort does, without "ok" in the result.
TEST_F(ModeWalkTest, WithoutGroupsANoticeEndsTheWalk)
{
    ASSERT_TRUE(store()->loadMetaData(QByteArray("<mode/>")));
    // Queued before openWalk, because the notice appears while the walk is opening.
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    openWalk(stored(9));
    ASSERT_TRUE(activeIs(opener));
    const QList<StandIns::Opening> notices = StandIns::openingsOf(str("MessageScreen"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].params.value(str("text")).toString(),
              str("Die Modusbeschreibung konnte nicht gelesen werden."));
    EXPECT_EQ(notices[0].params.value(str("importance")).toInt(), 5);
    EXPECT_EQ(notices[0].params.value(str("buttons")).toString(), str("ButtonOk"));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_FALSE(OpenerScreen::results.first().contains(str("ok")));
}

// What a page hands back lands in the mode: values by key, the name in the
// user interface language, booleans as the ids of their value set.
struct WriteBackCase {
    const char *name;
    // The index of the page to edit, which is also how many times Forward is pressed to reach it.
    int group;
    std::vector<std::pair<int, const char *>> edits;             // record index, value
    std::vector<std::pair<const char *, const char *>> expected; // key, value ("" key absent: see absent)
    std::vector<const char *> absent;
};

void PrintTo(const WriteBackCase &c, std::ostream *out)
{
    *out << c.name;
}

class ModeWriteBackTest : public ModeWalkTest, public ::testing::WithParamInterface<WriteBackCase> {};

// Goes to the page of the case, closes it with edited records as the record screen would, and
// compares the mode that the walk hands to the opener.
TEST_P(ModeWriteBackTest, APageReturnedWritesItsValuesAndSaveHandsTheModeOn)
{
    const WriteBackCase &c = GetParam();
    ScanMode mode = stored(5);
    mode.setValue(str("Mirror"), str("Y"));
    mode.setValue(str("Lamp"), str("X"));
    GenericValueRecordScreen *page = openWalk(mode);
    for (int g = 0; g < c.group; ++g) {
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(barButton(page, "ButtonForward"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([page] { return active() != page; }, 3000));
        page = qobject_cast<GenericValueRecordScreen *>(active());
    }
    ASSERT_NE(page, nullptr);
    QList<GenericValueRecord> edited = records(page);
    // The edits go into the records directly and not through the editors, so a case can return a
    // text that the pattern of the field does not allow, such as "abc" for [0-1].
    for (const auto &e : c.edits)
        edited[e.first].value = str(e.second);
    page->closeScreen({{str("records"), QVariant::fromValue(edited)}, {str("button"), str("ButtonSave")}});
    ASSERT_TRUE(activeIs(opener));
    const QVariantMap result = OpenerScreen::results.value(0);
    EXPECT_TRUE(result.value(str("ok")).toBool());
    const ScanMode saved = result.value(str("mode")).value<ScanMode>();
    EXPECT_EQ(saved.uuid, 5u);
    // Turned into a map so that the comparison goes by key and does not depend on the order of the
    // values.
    QMap<QString, QString> values;
    for (const auto &v : saved.values)
        values.insert(v.first, v.second);
    // The default text tells a missing key from an empty value: "new_keys" demands that Gain
    // exists and is empty, which a plain lookup could not distinguish from no Gain at all.
    for (const auto &e : c.expected)
        EXPECT_EQ(values.value(str(e.first), str("<absent>")), str(e.second)) << e.first;
    for (const char *key : c.absent)
        EXPECT_FALSE(values.contains(str(key))) << key;
    EXPECT_EQ(store()->getMode(5)->values, stored(5).values) << "the store is the opener's to change";
}

// The indexes of the edits count the records of the page: on page 1, record 0 is PMT_HV, 3 is
// Mirror and 4 is Lamp. Mirror is stored as "Y" and shown as 1, so it comes back as "Y" unedited,
// while an edit to 0 stores "N". Service is hidden at this user level and must not be written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeWriteBackTest,
    ::testing::Values(
        WriteBackCase{"unchanged_names", 0, {}, {{"ModeName", "Standard"}, {"ModeName_de", "Standard DE"}}, {}},
        WriteBackCase{"translated_name",
                      0,
                      {{1, "Standard neu"}},
                      {{"ModeName", "Standard"}, {"ModeName_de", "Standard neu"}},
                      {}},
        // The English name first drops the translation, which the next
        // record writes again.
        WriteBackCase{
            "both_names", 0, {{0, "Std"}, {1, "Std DE"}}, {{"ModeName", "Std"}, {"ModeName_de", "Std DE"}}, {}},
        WriteBackCase{"new_keys",
                      1,
                      {{0, "700"}},
                      {{"PMT_HV", "700"}, {"Gain", ""}, {"Filter", ""}, {"Comment", ""}},
                      {"Service"}},
        // A stored text outside the value set shows as it is and comes back
        // as no number: the first entry.
        WriteBackCase{"booleans_unchanged", 1, {}, {{"Mirror", "Y"}, {"Lamp", "L"}}, {}},
        WriteBackCase{"boolean_first", 1, {{3, "0"}, {4, "0"}}, {{"Mirror", "N"}, {"Lamp", "L"}}, {}},
        // Outside the value set of one entry, or not a number.
        WriteBackCase{"boolean_outside", 1, {{3, "abc"}, {4, "1"}}, {{"Mirror", "N"}, {"Lamp", "X"}}, {}}),
    [](const ::testing::TestParamInfo<WriteBackCase> &info) { return std::string(info.param.name); });

// A name with ";" or a line break would come back cut from the scanner:
// the record screen refuses it with its message, and a plain one is taken.
TEST_F(ModeWalkTest, ANameTheModeListCannotHoldIsRefusedOnTheKeyboard)
{
    GenericValueRecordScreen *page = openWalk(stored(9));
    ASSERT_NE(page, nullptr);
    for (const char *name : {"Fein;x", "Fein\nx", "Fein, sehr (1)"}) {
        SCOPED_TRACE(name);
        // Drops the answers and openings of the previous name, so the counts below belong to this
        // round alone.
        StandIns::reset();
        const bool plain = !QString::fromUtf8(name).contains(QRegularExpression(str("[;\\n]")));
        if (!plain)
            StandIns::answer(str("MessageScreen"), str("ButtonOk"));
        StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str(name));
        // Record 1 is the name in the user interface language, the one compared at the end.
        QAbstractButton *row = page->scrollList()->item(1);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        ASSERT_TRUE(waitFor(
            [&] {
                // The page is on top before the keyboard opens as well, so its being active proves
                // nothing by itself. Waiting also for the recorded openings makes sure that the
                // keyboard, and for a refused name the message, has come and gone.
                return active() == page && !StandIns::openingsOf(str("KeyboardInputScreen")).isEmpty() &&
                       (plain || !StandIns::openingsOf(str("MessageScreen")).isEmpty());
            },
            3000));
        EXPECT_EQ(StandIns::openingsOf(str("MessageScreen")).size(), plain ? 0 : 1);
    }
    QTest::mouseClick(barButton(page, "ButtonSave"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(opener));
    const ScanMode saved = OpenerScreen::results.value(0).value(str("mode")).value<ScanMode>();
    // The two refused names leave no trace: only the third one, typed last and accepted, is in the
    // saved mode.
    EXPECT_EQ(saved.getNameLanguage(str("de")), str("Fein, sehr (1)"));
}

// Returns one record fewer than the page was given, so records and parameters can no longer be
// matched by position. The walk has to write none of them, not even the edit in record 0, and
// still carry out Save.
TEST_F(ModeWalkTest, ARecordListOfAnotherSizeIsReportedAndTheButtonStillHandled)
{
    GenericValueRecordScreen *page = openWalk(stored(9));
    ASSERT_NE(page, nullptr);
    QList<GenericValueRecord> edited = records(page);
    edited[0].value = str("Changed");
    edited.removeLast();
    page->closeScreen({{str("records"), QVariant::fromValue(edited)}, {str("button"), str("ButtonSave")}});
    ASSERT_TRUE(activeIs(opener));
    EXPECT_TRUE(internalErrorRaised());
    EXPECT_EQ(OpenerScreen::results.value(0).value(str("mode")).value<ScanMode>().values, stored(9).values);
}

// --- mode list -----------------------------------------------------------

class ModeEditTest : public ModeWalkTest {
protected:
    ScannerModeEditScreen *openList(QVariantMap params = {})
    {
        params.insert(str("screenheadline"), str("Modi"));
        list = qobject_cast<ScannerModeEditScreen *>(opener->openScreen(str("ScannerModeEditScreen"), params));
        EXPECT_NE(list, nullptr);
        // Null if another screen or none was opened. Callers assert on it, since the helpers below
        // use the member without a check.
        return list;
    }
    // Enabled ids of the bar, "!" before a disabled one, in bar order.
    QStringList bar() const
    {
        QStringList ids;
        // An id that the bar lacks is skipped, so ButtonView turns up only in the read-only list.
        // The order of the result comes from this list of names, and expected lists have to follow
        // it.
        for (const char *id : {"ButtonBack", "ButtonNew", "ButtonCopy", "ButtonEdit", "ButtonDelete", "ButtonView"})
            if (QAbstractButton *b = barButton(list, id))
                ids.append((b->isEnabled() ? QString() : str("!")) + str(id));
        return ids;
    }
    // The id has to belong to a button that the bar has; a missing one gives a null pointer to the
    // click.
    void tap(const char *id) { QTest::mouseClick(barButton(list, id), Qt::LeftButton); }
    void tapRow(int row)
    {
        QAbstractButton *b = list->scrollList()->item(row);
        ASSERT_NE(b, nullptr);
        // The row may be on another page of the list, so it is scrolled into view and settled
        // before the click. A failed assertion above leaves only this helper, and the test itself
        // goes on.
        list->scrollList()->scroller->setCurrentRow(row);
        settle();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    }
    // The record screen of the walk's first page, once it is on top.
    GenericValueRecordScreen *firstPage()
    {
        // A record screen has to be on top, not merely a different screen from before. After 3 s
        // without one the result is null.
        if (!waitFor([] { return qobject_cast<GenericValueRecordScreen *>(active()) != nullptr; }, 3000))
            return nullptr;
        return qobject_cast<GenericValueRecordScreen *>(active());
    }
    static QList<quint32> uuids()
    {
        QList<quint32> u;
        // 255 and 0xFFFFFF ask for all categories and all 24 object-class flags, so the result can
        // be compared before and after a step to see whether a mode was added.
        for (const ScanMode *m : store()->getModes(255, 0xFFFFFF))
            u.append(m->uuid);
        return u;
    }

    ScannerModeEditScreen *list = nullptr;
};

// In the order of the uuids, with an empty text for the unnamed mode 16. The tests address modes
// by row: row 0 is uuid 5, row 1 is 9 and row 2 is 12.
const QStringList AllModes = {str("Standard DE"), str("Fine"), str("Schnell"), QString(), str("Other"), str("P1"),
                              str("P2"),          str("P3"),   str("P4"),      str("P5"), str("P6")};

// Unlike the selection screen, this list opens with nothing checked. Copy, Edit and Delete need a
// mode to work on, so they stay disabled until a row is tapped.
TEST_F(ModeEditTest, TheSelectionButtonsFollowTheCheckedRow)
{
    ASSERT_NE(openList(), nullptr);
    EXPECT_EQ(rowTexts(list->scrollList()), AllModes) << "the mode without object-class flags is not listed";
    EXPECT_EQ(list->scrollList()->getCheckedIndex(), -1);
    EXPECT_EQ(bar(), QStringList({str("ButtonBack"), str("ButtonNew"), str("!ButtonCopy"), str("!ButtonEdit"),
                                  str("!ButtonDelete")}));
    picture(list, str("modeedit"));
    tapRow(1);
    EXPECT_EQ(bar(), QStringList({str("ButtonBack"), str("ButtonNew"), str("ButtonCopy"), str("ButtonEdit"),
                                  str("ButtonDelete")}));
    const QImage image = picture(list, str("modeedit_checked"));
    EXPECT_TRUE(rowShown(list, list->scrollList()->item(1)));
    for (const char *id : {"ButtonBack", "ButtonNew", "ButtonCopy", "ButtonEdit", "ButtonDelete"}) {
        QAbstractButton *b = barButton(list, id);
        EXPECT_TRUE(b->isVisible() && b->width() >= b->sizeHint().width() / 2) << id;
    }
    EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
    // Back without a change sends nothing: it closes although there is no
    // scanner to send to.
    tap("ButtonBack");
    ASSERT_TRUE(activeIs(opener));
    EXPECT_TRUE(StandIns::openingsOf(str("MessageScreen")).isEmpty());
}

// Tries the read-only list twice: with an ordinary viewing that is aborted, and with a walk made
// to return a changed mode as if it had been saved. In both cases the store and the rows must stay
// as they were.
TEST_F(ModeEditTest, ReadOnlyOffersViewingOnlyAndLeavesTheStoreAlone)
{
    ASSERT_NE(openList({{str("readOnly"), true}}), nullptr);
    EXPECT_EQ(bar(), QStringList({str("ButtonBack"), str("!ButtonView")}));
    picture(list, str("modeedit_readonly"));
    tapRow(0);
    EXPECT_EQ(bar(), QStringList({str("ButtonBack"), str("ButtonView")}));
    tap("ButtonView");
    // A copy of the values, taken before either viewing, so that the comparison at the end has the
    // earlier state.
    const QList<QPair<QString, QString>> before = stored(5).values;
    GenericValueRecordScreen *page = firstPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->getParameters().value(str("readOnly")).toBool());
    EXPECT_EQ(barButton(page, "ButtonSave"), nullptr);
    // Even a walk that claimed a saved mode changes nothing.
    ScanMode changed = stored(5);
    changed.setValue(str("ModeName"), str("Changed"));
    page->closeScreen({{str("button"), str("ButtonAbort")}});
    ASSERT_TRUE(activeIs(list));
    tap("ButtonView");
    page = firstPage();
    ASSERT_NE(page, nullptr);
    // A button the walk does not know leaves the walk itself on top.
    page->closeScreen({{str("button"), str("ButtonOther")}});
    BaseScreen *viewed = active();
    // Makes sure that the walk itself is on top, because closing the list by mistake would make
    // the next step meaningless.
    ASSERT_NE(viewed, list);
    // Closes the walk with the result that a real save would give, which the pages cannot produce
    // here because they have no Save button.
    viewed->closeScreen({{str("ok"), true}, {str("mode"), QVariant::fromValue(changed)}});
    ASSERT_TRUE(activeIs(list));
    EXPECT_EQ(stored(5).values, before);
    EXPECT_EQ(rowTexts(list->scrollList()), AllModes);
    tap("ButtonBack");
    ASSERT_TRUE(activeIs(opener));
}

// The same row is deleted twice: the first time the question is answered with No and nothing may
// change, the second time with Yes.
TEST_F(ModeEditTest, DeletingAsksAndRemovesTheCheckedRowAndItsMode)
{
    ASSERT_NE(openList(), nullptr);
    tapRow(2);
    StandIns::answer(str("MessageScreen"), str("ButtonNo"));
    tap("ButtonDelete");
    // The list is on top before the question opens, too, so the number of openings is part of the
    // condition. Openings add up within a test, which is why the second wait asks for 2.
    ASSERT_TRUE(waitFor([this] { return active() == list && StandIns::openings().size() == 1; }, 3000));
    const StandIns::Opening question = StandIns::openings().first();
    EXPECT_EQ(question.params.value(str("text")).toString(), str("Modus loeschen?"));
    EXPECT_EQ(question.params.value(str("importance")).toInt(), 6);
    EXPECT_EQ(question.params.value(str("action")).toString(), str("QuestionDelete"));
    EXPECT_EQ(question.params.value(str("buttons")).toString(), str("ButtonNo,ButtonYes"));
    EXPECT_EQ(rowTexts(list->scrollList()), AllModes);
    EXPECT_NE(store()->getMode(12), nullptr);

    StandIns::answer(str("MessageScreen"), str("ButtonYes"));
    tap("ButtonDelete");
    ASSERT_TRUE(waitFor([this] { return active() == list && StandIns::openings().size() == 2; }, 3000));
    QStringList rest = AllModes;
    rest.removeAt(2);
    EXPECT_EQ(rowTexts(list->scrollList()), rest);
    EXPECT_EQ(store()->getMode(12), nullptr);
    // The row that moved into the gap must not inherit the check, or the next tap on Delete would
    // hit a mode that the user did not choose.
    EXPECT_EQ(list->scrollList()->getCheckedIndex(), -1);
    EXPECT_EQ(bar(), QStringList({str("ButtonBack"), str("ButtonNew"), str("!ButtonCopy"), str("!ButtonEdit"),
                                  str("!ButtonDelete")}));
    picture(list, str("modeedit_deleted"));
    // The rows behind it moved up: the next one edits its own mode.
    tapRow(2);
    tap("ButtonEdit");
    GenericValueRecordScreen *page = firstPage();
    ASSERT_NE(page, nullptr);
    // Shows that the rows and their modes still belong together: row 2 used to be mode 12, "Fast",
    // and now has to lead to mode 16, whose name is empty.
    EXPECT_EQ(records(page).value(0).value, QString()) << "the unnamed mode 16";
    QTest::mouseClick(barButton(page, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(list));
}

// The steps build on each other on one open list: an aborted new mode, a saved copy, a renamed
// mode, and finally Back, which has changes to send because of the two before it.
TEST_F(ModeEditTest, NewCopyAndEditGoIntoTheStoreAndTheRows)
{
    ASSERT_NE(openList({{str("userMinForHidden"), 0}}), nullptr);
    const QList<quint32> before = uuids();

    // New, then Abort: nothing added.
    tap("ButtonNew");
    GenericValueRecordScreen *page = firstPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(records(page).value(0).value, str("New mode"));
    // Two names and ModeFlags make three records. ModeFlags is hidden by default at this user
    // level, so a count of 2 would mean that the parameter was not passed on.
    EXPECT_EQ(records(page).size(), 3) << "userMinForHidden 0 was passed on: every parameter";
    QTest::mouseClick(barButton(page, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(list));
    EXPECT_EQ(uuids(), before);
    EXPECT_EQ(rowTexts(list->scrollList()), AllModes);

    // A copy saved with its names: a row at the end, the next uuid.
    tapRow(0);
    tap("ButtonCopy");
    page = firstPage();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(barButton(page, "ButtonSave"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(list));
    EXPECT_EQ(rowTexts(list->scrollList()), AllModes + QStringList({str("Copy of Standard DE")}));
    // The highest uuid in the store is 0x25, so the copy gets 0x26.
    ASSERT_NE(store()->getMode(0x26), nullptr);
    EXPECT_EQ(store()->getMode(0x26)->getNameLanguage(QString()), str("Copy of Standard DE"));
    // The list had eleven rows, 0 to 10, so the copy is row 11. It is added unchecked.
    EXPECT_FALSE(list->scrollList()->item(11)->isChecked());

    // An edited mode keeps its row and shows its new name.
    tapRow(1);
    tap("ButtonEdit");
    page = firstPage();
    ASSERT_NE(page, nullptr);
    StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str("Fein"));
    QAbstractButton *row = page->scrollList()->item(1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    ASSERT_TRUE(waitFor([page] { return active() == page && !StandIns::openings().isEmpty(); }, 3000));
    picture(page, str("modewalk_renamed"));
    QTest::mouseClick(barButton(page, "ButtonSave"), Qt::LeftButton);
    ASSERT_TRUE(activeIs(list));
    EXPECT_EQ(list->scrollList()->item(1)->text(), str("Fein"));
    EXPECT_EQ(store()->getMode(9)->getNameLanguage(str("de")), str("Fein"));
    // Only the German name was edited. Asking for the English one shows that the rename did not
    // overwrite ModeName.
    EXPECT_EQ(store()->getMode(9)->getNameLanguage(str("en")), str("Fine"));
    picture(list, str("modeedit_changed"));

    // Back with changes and no scanner to take them: the question whether
    // to discard them; "Nein" keeps the screen and the store's changes.
    StandIns::answer(str("MessageScreen"), str("ButtonNo"));
    tap("ButtonBack");
    ASSERT_TRUE(
        waitFor([this] { return active() == list && !StandIns::openingsOf(str("MessageScreen")).isEmpty(); }, 3000));
    const StandIns::Opening warning = StandIns::openingsOf(str("MessageScreen")).first();
    EXPECT_EQ(warning.params.value(str("text")).toString(),
              str("Die Modi konnten nicht zum Scanner gesendet werden.\nAenderungen verwerfen?"));
    EXPECT_EQ(warning.params.value(str("importance")).toInt(), 4);
    // The opener gets its result when the list closes, so an empty list here confirms that the
    // screen is still open.
    EXPECT_TRUE(OpenerScreen::results.isEmpty());
    EXPECT_NE(store()->getMode(0x26), nullptr);
}

// Back when the scanner does not take the changes: the question says what
// failed and offers to discard them. "Nein" keeps the screen and the
// changes (Back tries again); "Ja" reads the scanner's modes into the store
// again and closes the screen.
TEST_F(ModeEditTest, BackThatCannotSaveOffersToDiscardTheChanges)
{
    struct Case {
        const char *name;
        int writeResult;
        int removalCode;
        bool tooLong; // a mode that makes the list longer than the scanner holds
        const char *text;
        int sent; // mode lists sent by the two Backs
    };
    const Case cases[] = {
        {"list refused", -1, 0, false, "Die Modi konnten nicht zum Scanner gesendet werden.", 2},
        {"list too long for the scanner", 0, 0, true, "Die Modi konnten nicht zum Scanner gesendet werden.", 0},
        {"list taken, removal refused", 0, -2349, false,
         "Die Modi wurden zum Scanner gesendet, aber geloeschte Modi konnten dort nicht entfernt werden.", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayedCommand command;
        command.modeList = ModeList;
        command.writeResult = c.writeResult;
        command.removalCodes[12] = c.removalCode;
        // The connector is registered by a pointer to a local object, so it has to be removed
        // again at the end of the round, before the object goes out of scope.
        AbstractConnector::appendConnector(str("Command"), &command);
        // Without an argument the store reads the modes through the connector "Command", here the
        // list set in command.modeList, so store and played scanner start out equal.
        ASSERT_TRUE(store()->load());
        if (c.tooLong) {
            ScanMode padded = *store()->getMode(5);
            // 32000 characters in one value make the list too long to be sent. That is why this
            // case expects no sent list at all, although the scanner would accept one.
            padded.setValue(str("Note"), QString(32000, QLatin1Char('x')));
            ASSERT_TRUE(store()->setMode(padded));
        }
        StandIns::reset();
        ASSERT_NE(openList(), nullptr);
        tapRow(2);
        StandIns::answer(str("MessageScreen"), str("ButtonYes"));
        tap("ButtonDelete");
        // Deleting the row of mode 12 is the change that Back then has to send, and it is also
        // what makes the removal code for uuid 12 matter.
        ASSERT_TRUE(waitFor([] { return store()->getMode(12) == nullptr; }, 3000));

        StandIns::answer(str("MessageScreen"), str("ButtonNo"));
        tap("ButtonBack");
        // The question before deleting was the first message, so the one about discarding is the
        // second, and the last in the list.
        ASSERT_TRUE(waitFor(
            [this] { return active() == list && StandIns::openingsOf(str("MessageScreen")).size() == 2; }, 3000));
        const QVariantMap question = StandIns::openingsOf(str("MessageScreen")).last().params;
        EXPECT_EQ(question.value(str("text")).toString(), str(c.text) + str("\nAenderungen verwerfen?"));
        EXPECT_EQ(question.value(str("buttons")).toString(), str("ButtonNo,ButtonYes"));
        EXPECT_EQ(store()->getMode(12), nullptr) << "the change is kept";

        StandIns::answer(str("MessageScreen"), str("ButtonYes"));
        tap("ButtonBack");
        ASSERT_TRUE(waitFor([this] { return active() == opener; }, 3000));
        // One question for deleting and one for each of the two Backs.
        EXPECT_EQ(StandIns::openingsOf(str("MessageScreen")).size(), 3);
        EXPECT_EQ(command.sent.size(), c.sent);
        // Mode 12 was deleted in the store only; the played scanner still lists it, so reading its
        // modes brings it back. The long note disappears in the same way.
        EXPECT_NE(store()->getMode(12), nullptr) << "the scanner's modes again";
        EXPECT_FALSE(store()->getMode(5)->values.contains(qMakePair(str("Note"), QString(32000, QLatin1Char('x')))));
        AbstractConnector::removeConnector(str("Command"));
        // The next case's list starts from the test's own modes.
        ASSERT_TRUE(store()->load(QByteArray(ModeList)));
    }
}

// A service user sees every parameter unless the list's "userMinForHidden"
// reaches the walk and raises the minimum.
TEST_F(ModeEditTest, TheWalkGetsUserMinForHiddenOnlyWhenGiven)
{
    manager()->setUserLevel(3);
    // The value is given as the text "5", so the number has to be understood in that form too.
    // Level 3 lies below 5, which hides ModeFlags and leaves the two names.
    for (const QVariant &given : {QVariant(), QVariant(str("5"))}) {
        SCOPED_TRACE(given.toString().toStdString());
        // When nothing is given the key is left out entirely, so the default minimum applies and
        // level 3 sees all three records.
        ASSERT_NE(openList(given.isValid() ? QVariantMap({{str("userMinForHidden"), given}}) : QVariantMap()), nullptr);
        tapRow(0);
        tap("ButtonEdit");
        GenericValueRecordScreen *page = firstPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(records(page).size(), given.isValid() ? 2 : 3) << "ModeFlags is hidden";
        QTest::mouseClick(barButton(page, "ButtonAbort"), Qt::LeftButton);
        ASSERT_TRUE(activeIs(list));
        tap("ButtonBack");
        ASSERT_TRUE(activeIs(opener));
    }
}

} // namespace
