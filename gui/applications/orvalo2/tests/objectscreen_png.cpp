// The object selection screen and the X-ray station editor as a user sees
// them, at one screen type per program (FRAME_SCREEN_TYPE), both opened by
// name from a recording opener over the settings of tests/data/objectscreen
// (the object tree and three stations, read by the settings-file connector
// "PropConnector"): the three presentations, the bar, the selection with
// its exclusive kinds, the jumps and the breadcrumb, each grabbed into
// test_output after the taps; the stations' list, new, delete and edit with
// what reaches prop_user.ini.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <QCheckBox>
#include "defaultpagescroller.h"
#include "genericvalueinfomanager.h"
#include "genericvaluerecordscreen.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "infofield.h"
#include "menubar.h"
#include "objectfixture.h"
#include "openerscreen.h"
#include "scannermodemanager.h"
#include "scannerobjectselectionmanager.h"
#include "scannerobjectselectionscreen.h"
#include "scannerxrayloceditscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "sectionviewwidget.h"
#include "testtranslator.h"

namespace {

// Every fixture picture is one flat colour of its own, so a single pixel or a count of pixels
// tells which picture, and which state of it, was painted. Two pictures sharing a colour would
// make the painted checks below pass for the wrong state.
const QColor ToothOff(200, 0, 0);
const QColor ToothOn(0, 0, 230);
const QColor Bite(230, 230, 0);
const QColor JawsOff(90, 90, 90);
const QColor JawsOn(0, 170, 0);
const QColor BoxOn(0, 200, 0);
const QColor BoxOff(120, 0, 120);

const QString ScreenName = QStringLiteral("ScannerObjectSelectionScreen");
const QString Data = QStringLiteral(GUI_TEST_DATA "/objectscreen");

// What lives for the whole program run. Members are destroyed in reverse order, so the folder,
// declared first, goes last: the connector, which was given a file path inside it, is gone before
// the directory is removed. Keep the folder at the top.
struct State {
    QTemporaryDir folder;
    TestFileConnector connector;
    TestTranslator translator;
    // The user settings lie in the temporary folder, so what the tests store goes away with it and
    // the fixture data stays as it is.
    QString userIni() const { return folder.filePath(QStringLiteral("prop_user.ini")); }
};

// Runs once around all tests of the program. It publishes the state only when the pictures were
// drawn and the connector started; otherwise instance() stays null and each ObjectScreenTest stops
// in its SetUp instead of failing later in ways that are hard to read.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Built in a local pointer and moved to instance() as the last step, so a set-up that goes
        // wrong half way leaves nothing for the tests to find.
        auto state = std::make_unique<State>();
        state->translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("HH:mm"));
        state->translator.set("TransTechnical", "TXT_ONSCREEN_DATE_FORMAT", str("dd.MM.yy"));
        const QString type = QStringLiteral(FRAME_SCREEN_NAME);
        const QString icons = state->folder.filePath(QStringLiteral("Resources/%1/icons").arg(type));
        // The conversion to int cuts the fraction: at 800x480 the side is 40 * 1.6667 = 66.668, so
        // 66 pixels; at the other screen types it stays 40.
        const double scale = type == QLatin1String("800x480") ? 1.6667 : 1.0;
        const QSize icon(int(40 * scale), int(40 * scale));
        // The && chain stops at the first picture that cannot be drawn, and the later steps carry
        // the result on, so one flag at the end speaks for all the pictures.
        bool drawn = ObjectFixture::drawPicture(icons, "TOOTH_OFF.PNG", icon, ToothOff) &&
                     ObjectFixture::drawPicture(icons, "TOOTH_ON.PNG", icon, ToothOn) &&
                     ObjectFixture::drawPicture(icons, "BITE.PNG", icon, Bite) &&
                     ObjectFixture::drawPicture(icons, "JAWS_OFF.PNG", QSize(200, 160), JawsOff) &&
                     ObjectFixture::drawPicture(icons, "JAWS_ON.PNG", QSize(200, 160), JawsOn);
        setUpTestScreen(FRAME_SCREEN_TYPE, state->folder.path());
        const QString buttons = state->folder.filePath(QStringLiteral("Resources/%1/buttons").arg(type));
        const int side = ScreenGeometryManager::getInstance()->scaleX(20);
        // The first eight characters decide the direction: the names beginning with ARROW_UP pass
        // true, those with ARROW_DOWN false. Once a picture has failed, the && skips the rest.
        for (const char *name : {"ARROW_UP_ACTIVE.PNG", "ARROW_UP_PRESSED.PNG", "ARROW_UP_INACTIVE.PNG",
                                 "ARROW_DOWN_ACTIVE.PNG", "ARROW_DOWN_PRESSED.PNG", "ARROW_DOWN_INACTIVE.PNG"})
            drawn = drawn && ObjectFixture::drawArrow(buttons, name, side, qstrncmp(name, "ARROW_UP", 8) == 0);
        // The check boxes' indicators.
        drawn = drawn && ObjectFixture::drawPicture(buttons, "RADIOBUTTON_ACTIVE.PNG", QSize(side, side), BoxOn) &&
                ObjectFixture::drawPicture(buttons, "RADIOBUTTON_INACTIVE.PNG", QSize(side, side), BoxOff);
        EXPECT_TRUE(drawn);
        // The image maps are named relative to the fixture folder.
        EXPECT_TRUE(QDir::setCurrent(Data));
        // The order matters from here on: the value descriptions are loaded first, then the
        // connector reads the settings files, and loadObjects() comes last because the object tree
        // is made from those settings.
        GenericValueInfoManager::getInstance()->init(Data + QStringLiteral("/propinfo.cfg"));
        const bool started = state->connector.start(Data + QStringLiteral("/prop.ini"), state->userIni());
        EXPECT_TRUE(started);
        ScannerObjectSelectionManager::getInstance()->loadObjects(QStringLiteral("head"));
        if (drawn && started)
            instance() = std::move(state);
    }
    // Destroys the state while the program is still running its tests' end, not during the
    // destruction of static objects, where the order against other singletons would be hard to
    // foresee.
    void TearDown() override { instance().reset(); }
    static std::unique_ptr<State> &instance()
    {
        static std::unique_ptr<State> state;
        return state;
    }
};

// Registered while the static objects are initialised, which is before the tests are run.
// GoogleTest takes ownership of the environment, so it must not be deleted here; the variable
// exists just to have the call made.
const auto *environment = ::testing::AddGlobalTestEnvironment(new Environment);

QStringList strs(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(str(item));
    return list;
}

// The ids of the bar's buttons in bar order ("" for an empty place).
QStringList barIds(BaseScreen *screen)
{
    QStringList ids;
    for (QAbstractButton *b : screen->findChild<MenuBar *>(str("menuBar"))->buttons())
        ids.append(b->objectName());
    return ids;
}

// The screen must have a child named menuBar, as it is used without a check. An id the bar does
// not hold is for the caller to test; the id "" gives an empty place.
QAbstractButton *barButton(BaseScreen *screen, const char *id)
{
    return screen->findChild<MenuBar *>(str("menuBar"))->button(str(id));
}

// What a user must never see on the screen's own parts (info field,
// content, bar): a raw text key, a bar button's id as its caption, a
// visible text cut off, or a button outside the screen.
template <class T> QList<T *> ownChildren(BaseScreen *screen)
{
    // Looks below the three named parts, at any depth, and skips a part the screen does not have.
    // Widgets that belong to none of the three are left out, so they cannot fail the checks of
    // expectReadable().
    QList<T *> found;
    for (const char *part : {"infoArea", "centralArea", "menuBar"})
        if (QWidget *w = screen->findChild<QWidget *>(str(part)))
            found += w->findChildren<T *>();
    return found;
}

// Call this when the window is exposed: on a hidden screen each visible region is empty,
// everything would be skipped and the check would pass without having looked at anything. It uses
// EXPECT throughout, so one run reports all offending widgets.
void expectReadable(BaseScreen *screen)
{
    const QRect whole(QPoint(0, 0), screen->size());
    for (QAbstractButton *b : ownChildren<QAbstractButton>(screen)) {
        // isVisibleTo() tells whether a widget is hidden by itself or a parent, the visible region
        // whether its parents clip it away entirely. Both are needed: a list entry scrolled off
        // the page is not hidden, yet it may lie outside the screen and would fail the check of
        // its position.
        if (!b->isVisibleTo(screen) || b->visibleRegion().isEmpty())
            continue;
        SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
        EXPECT_FALSE(b->text().startsWith(str("TXT_")));
        EXPECT_FALSE(b->text().startsWith(str("Button")));
        // The position is mapped to the screen first, since a button's own geometry is relative to
        // its parent and could not be compared with the screen's rectangle.
        EXPECT_TRUE(whole.contains(QRect(b->mapTo(screen, QPoint(0, 0)), b->size())));
        if (!b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        }
    }
    for (QLabel *l : ownChildren<QLabel>(screen)) {
        if (!l->isVisibleTo(screen) || l->visibleRegion().isEmpty() || l->text().isEmpty())
            continue;
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_FALSE(l->text().startsWith(str("TXT_")));
        // A label with word wrap may break its text into lines, so its width need not hold the
        // whole text; for the others a text wider than the label is cut off.
        if (!l->wordWrap()) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
        }
    }
}

// Base of the screen tests. Each test starts with the recording opener on the stack, opens a
// screen above it, acts on it with taps and then looks either at the screen still on top or, after
// it closed, at what the opener recorded in OpenerScreen::results.
class ObjectScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(Environment::instance(), nullptr);
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory),
                                        StandIns::useKeyboardStandIn(), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        // The results are static and outlive a test. Without this, results[0] would be the answer
        // an earlier test got and the size checks would count it too.
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }

    ScannerObjectSelectionScreen *open(QVariantMap params)
    {
        // Tests that do not care about the bar get the usual three buttons; a test that passes its
        // own, as a list or as one comma-separated string, keeps them.
        if (!params.contains(str("buttons")))
            params.insert(str("buttons"), strs({"ButtonAbort", "ButtonUp", "ButtonOk"}));
        opener->openScreen(ScreenName, params);
        return shown();
    }
    // The object screen on top, null (with a failure) when there is none.
    static ScannerObjectSelectionScreen *shown()
    {
        // The top screen is asked for after settle(), so that a change of screens begun by the
        // last action has been carried out. For the same reason a pointer taken before a tap
        // should be fetched again when the tap may have led to another object.
        settle();
        auto *screen = qobject_cast<ScannerObjectSelectionScreen *>(active());
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    // Adds up the comparisons, each counting as 0 or 1. The walks use it to show that moving
    // through the tree does not pile up object screens.
    static int instancesOnStack()
    {
        int n = 0;
        for (BaseScreen *s : manager()->screens())
            n += qobject_cast<ScannerObjectSelectionScreen *>(s) != nullptr;
        return n;
    }
    static QAbstractButton *listButton(ScannerObjectSelectionScreen *screen, const QString &label)
    {
        // Stays empty when the screen shows the picture, which has no list; the result is then
        // null, as it is for a label that is not found.
        QList<QAbstractButton *> buttons;
        if (screen->textList())
            buttons = screen->textList()->buttons();
        else if (screen->iconList())
            buttons = screen->iconList()->buttons();
        // The text list names its entries itself: they are found by text.
        for (QAbstractButton *b : buttons)
            if (b->objectName() == label || (screen->textList() && b->text() == label))
                return b;
        return nullptr;
    }
    // The centre of the shape's bounding rectangle in coordinates of the section view, so it can
    // serve both for a click on the view and for a pixel of its grab. (-1, -1) stands for an
    // unknown name; act() tests for the negative x. A switched-off shape is found like any other.
    static QPoint shapeCentre(ScannerObjectSelectionScreen *screen, const QString &name)
    {
        for (const Shape &s : screen->sectionView()->getShapes())
            if (s.name == name)
                return s.polygon.boundingRect().center();
        return QPoint(-1, -1);
    }
    // One user action: "list:<label>" (a tap on the list entry, paged to
    // it first), "shape:<href>" (a tap at the shape's centre),
    // "bar:<id>" (a tap on the bar button). False when the target is
    // missing.
    static bool act(const QString &action)
    {
        ScannerObjectSelectionScreen *screen = shown();
        if (!screen)
            return false;
        // Splits at the first colon: "list:Zahn 11" gives "list" and "Zahn 11". The target runs to
        // the end of the string, so a further colon would stay part of it.
        const QString what = action.section(QLatin1Char(':'), 0, 0);
        const QString target = action.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("list")) {
            QAbstractButton *b = listButton(screen, target);
            if (!b)
                return false;
            // An entry on another page cannot be clicked, so its index among the buttons is made
            // the current row first. The repaint and settle() let the list take its new place
            // before the entry's visibility is tested and its centre clicked.
            if (screen->textList()) {
                screen->textList()->scroller->setCurrentRow(screen->textList()->buttons().indexOf(b));
                screen->repaint();
                settle();
            }
            if (!b->isVisible())
                return false;
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        } else if (what == QLatin1String("shape")) {
            const QPoint at = shapeCentre(screen, target);
            if (at.x() < 0)
                return false;
            QTest::mouseClick(screen->sectionView(), Qt::LeftButton, {}, at);
        } else {
            // Whatever is neither list nor shape is taken as a bar action. An empty place or
            // another hidden button counts as a missing target, because a user could not tap it.
            QAbstractButton *b = screen->findChild<MenuBar *>(str("menuBar"))->button(target);
            if (!b || !b->isVisible())
                return false;
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        }
        // True says that the tap was delivered, not that it changed something: a tap on a
        // switched-off shape returns true as well, and the test has to look at the outcome itself.
        settle();
        return true;
    }
    // Returns void because ASSERT_TRUE needs that; when the folder cannot be made, this function
    // ends early but the calling test goes on. At 800x480 the picture "textlist" becomes
    // objectscreen_800x480_textlist.png, so the programs for different screen types do not
    // overwrite each other's pictures.
    static void save(QWidget *w, const QString &what)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(w->grab().save(folder + str("/objectscreen_") + str(FRAME_SCREEN_NAME) + QLatin1Char('_') + what +
                                   str(".png")));
    }
    // Joins the labels shown with "|". Comparing the result with a plain text therefore also
    // proves that no second label is visible in the info field.
    static QString infoText(BaseScreen *screen)
    {
        QStringList texts;
        for (QLabel *l : screen->findChild<InfoField *>()->findChildren<QLabel *>())
            if (l->isVisibleTo(screen))
                texts.append(l->text());
        return texts.join(QLatin1Char('|'));
    }
    // False both when the screen has no help button and when the button is disabled; the tests do
    // not tell the two apart.
    static bool helpEnabled(BaseScreen *screen)
    {
        auto *help = screen->findChild<QAbstractButton *>(str("ButtonHelp"));
        return help && help->isEnabled();
    }

    // The screen at the bottom of the stack. When it is the active one again, the screen under
    // test has closed.
    BaseScreen *opener = nullptr;
};

// The text list at the head: nodes as push buttons, leaves as check boxes,
// the menu-bar area as a checkable bar button; checks shown as the
// selection says; the picture after each tap; Ok returns the selection.
TEST_F(ObjectScreenTest, TextListShowsRowsAndTheBarAreaAndReturnsTheTappedLeaves)
{
    // The short id 62 is turned into HEAD.62 by the screen: it shows up below as the checked row
    // "Hand" and as the first id of the result.
    ScannerObjectSelectionScreen *screen = open({{str("objectIds"), strs({"62"})}});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->prefix(), str("HEAD"));
    ASSERT_NE(screen->textList(), nullptr);
    EXPECT_EQ(screen->iconList(), nullptr);
    EXPECT_EQ(screen->sectionView(), nullptr);
    // Each row becomes one string that holds its text, its kind (a check box is a leaf) and a star
    // when checked, so one comparison covers the content, the order and the state of the list.
    QStringList rows;
    for (QAbstractButton *b : screen->textList()->buttons())
        rows.append(b->text() + (qobject_cast<QCheckBox *>(b) ? str("[leaf]") : str("[node]")) +
                    (b->isChecked() ? str("*") : str("")));
    EXPECT_EQ(rows, strs({"Intraoral[node]", "Kiefer[node]", "Fernroentgen[leaf]", "Hand[leaf]*"}));
    // ButtonUp, as asked for by open(), is an empty place at the top of the tree and appears as
    // ButtonBack further down. "Notiz" is no button asked for but the menu-bar area of the object,
    // added behind them.
    EXPECT_EQ(barIds(screen), strs({"ButtonAbort", "", "ButtonOk", "Notiz"}));
    QAbstractButton *note = barButton(screen, "Notiz");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isCheckable());
    EXPECT_FALSE(note->isChecked());
    EXPECT_EQ(note->text(), str("Notiz"));
    EXPECT_FALSE(barButton(screen, "")->isVisible()) << "an empty place at the top";
    EXPECT_EQ(screen->getBreadcrumb(), strs({"Aufnahmeobjekt"}));
    EXPECT_EQ(infoText(screen), str("Aufnahmeobjekt"));
    EXPECT_TRUE(helpEnabled(screen));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    save(screen, str("textlist"));
    expectReadable(screen);

    ASSERT_TRUE(act(str("list:Fernroentgen")));
    EXPECT_TRUE(listButton(screen, str("Fernroentgen"))->isChecked());
    EXPECT_TRUE(listButton(screen, str("Hand"))->isChecked()) << "the head's kind unchecks nodes only";
    save(screen, str("textlist_tapped"));
    // The tapped box shows its checked indicator.
    QAbstractButton *tapped = listButton(screen, str("Fernroentgen"));
    // The row's rectangle is mapped to the screen because the grab is of the whole screen. The
    // count of the on colour needs just a lower bound, as the indicator may be painted scaled;
    // that not one pixel has the off colour is what rules out the unchecked indicator.
    const QRect row(tapped->mapTo(screen, QPoint(0, 0)), tapped->size());
    const QImage image = screen->grab().toImage();
    EXPECT_GT(countColour(image, row, BoxOn), 50);
    EXPECT_EQ(countColour(image, row, BoxOff), 0);
    ASSERT_TRUE(act(str("bar:Notiz")));
    // The button pointer fetched at the start is used again here, which holds as long as taps on
    // leaves and bar areas leave the screen and its bar in place.
    EXPECT_TRUE(note->isChecked());
    save(screen, str("textlist_bar"));
    expectReadable(screen);
    ASSERT_TRUE(act(str("bar:ButtonOk")));
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    const QVariantMap result = OpenerScreen::results[0];
    EXPECT_EQ(result.value(str("screenname")).toString(), ScreenName);
    EXPECT_EQ(result.value(str("button")).toString(), str("ButtonOk"));
    // The ids keep the order in which they were selected: 62 was given at opening, 61 is the
    // tapped "Fernroentgen" and 70 the bar area "Notiz".
    EXPECT_EQ(result.value(str("objectIds")).toStringList(), strs({"HEAD.62", "HEAD.61", "HEAD.70"}));
}

// The icon list: buttons at (0, 50), unscaled, with the pictures of their
// alt texts; the switched-off object has none; a leaf closes at once.
// With modes known, an object whose class has no scan mode is not offered:
// here only intraoral modes, so the extraoral objects leave the list; with
// no mode known the list is whole again.
TEST_F(ObjectScreenTest, ObjectsOfAClassWithoutScanModesAreNotOffered)
{
    // The two filter records give the objects 61 and 62 the class 0x10, and INTRA and JAWS the
    // class 0x1. The tree is loaded again after the inserts so that it takes them in.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord filter;
    filter.value = str("0x10:61|62");
    ASSERT_TRUE(db->insert(str("ModeFilter/extraoral"), filter));
    GenericValueRecord intra;
    intra.value = str("0x1:intra|jaws");
    ASSERT_TRUE(db->insert(str("ModeFilter/intraoral"), intra));
    ScannerObjectSelectionManager::getInstance()->loadObjects(str("head"));
    ScannerModeManager *modes = ScannerModeManager::getInstance();
    // The first mode has the flag 1 and serves the class 0x1. The second has the bit 0x10 set too,
    // but also the top bit, so the objects of class 0x10 still count as having no mode.
    ASSERT_TRUE(modes->load(QByteArray("[Mode-{00000031}]\nModeName=Intra\nModeFlags=1\n\n"
                                       "[Mode-{80000002}]\nModeName=Scope\nModeFlags=0x80000010\n")));
    const auto rowsOf = [](ScannerObjectSelectionScreen *screen) {
        QStringList rows;
        for (QAbstractButton *b : screen->textList()->buttons())
            rows.append(b->text());
        return rows;
    };
    ScannerObjectSelectionScreen *screen = open({});
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->textList(), nullptr);
    // The service category's mode of class 0x10 does not count.
    EXPECT_EQ(rowsOf(screen), strs({"Intraoral", "Kiefer"}));
    // The screen is closed before the modes change, and a new one is opened afterwards, so that
    // the second list is built from the changed modes.
    screen->closeScreen(QVariantMap());
    settle();

    ASSERT_TRUE(modes->load(QByteArray()));
    screen = open({});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(rowsOf(screen), strs({"Intraoral", "Kiefer", "Fernroentgen", "Hand"}));
    screen->closeScreen(QVariantMap());
    settle();
    // The database and the object tree are singletons shared by all tests, and the fixture does
    // not load the tree again. The records go first and the tree is loaded after that, or later
    // tests would still find the filtered classes.
    db->remove(db->id(str("ModeFilter/extraoral")));
    db->remove(db->id(str("ModeFilter/intraoral")));
    ScannerObjectSelectionManager::getInstance()->loadObjects(str("head"));
}

TEST_F(ObjectScreenTest, IconListShowsThePicturesOfTheAltTextsAndALeafClosesAtOnce)
{
    ScannerObjectSelectionScreen *screen = open(
        {{str("objectRef"), str("HEAD.INTRA")}, {str("objectIds"), strs({"12"})}});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->prefix(), str("HEAD.INTRA"));
    ASSERT_NE(screen->iconList(), nullptr);
    EXPECT_EQ(screen->iconList()->geometry().topLeft(), QPoint(0, 50));
    // Five places but four buttons: the switched-off object 14 counts as a place although no
    // button is made for it.
    EXPECT_EQ(screen->iconList()->places(), 5);
    QStringList names;
    for (QAbstractButton *b : screen->iconList()->buttons())
        names.append(b->objectName() + (b->isChecked() ? str("*") : str("")));
    EXPECT_EQ(names, strs({"Zahn 11", "Zahn 12*", "13", "Biss"})) << "14 is switched off";
    EXPECT_TRUE(helpEnabled(screen));
    EXPECT_EQ(barIds(screen), strs({"ButtonAbort", "ButtonBack", "ButtonOk"}));
    EXPECT_EQ(screen->getBreadcrumb(), strs({"Aufnahmeobjekt", "Intraoral"}));
    EXPECT_EQ(infoText(screen), str("Aufnahmeobjekt > Intraoral"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    settle();
    save(screen, str("iconlist"));
    expectReadable(screen);

    // Alt texts with two, one and no pictures: the off picture unchecked,
    // the on picture (where there is one) checked, no icon without any.
    struct {
        // An invalid colour means that there is no such picture. "Zahn 11" has both, "Zahn 12"
        // just the off picture, "13" none.
        const char *label;
        QColor off, on;
    } const pictures[] = {{"Zahn 11", ToothOff, ToothOn}, {"Zahn 12", ToothOff, QColor()}, {"13", QColor(), QColor()}};
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.label);
        QAbstractButton *b = listButton(screen, str(p.label));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), str(p.label));
        const QIcon icon = b->icon();
        if (!p.off.isValid()) {
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        // The icon is asked for its real size within 200 x 200, so that the pixmap is not assumed
        // larger than the picture; the pixel in its middle is then sure to lie on the flat colour.
        const QSize size = icon.actualSize(QSize(200, 200));
        EXPECT_EQ(
            icon.pixmap(size, QIcon::Normal, QIcon::Off).toImage().pixelColor(size.width() / 2, size.height() / 2),
            p.off);
        const QColor on =
            icon.pixmap(size, QIcon::Normal, QIcon::On).toImage().pixelColor(size.width() / 2, size.height() / 2);
        // QIcon falls back to the picture of the other state when one is missing, so a checked
        // "Zahn 12" is expected in the off colour.
        EXPECT_EQ(on, p.on.isValid() ? p.on : p.off);
    }
    // The picture as painted: the checked button shows the on state.
    QAbstractButton *b11 = listButton(screen, str("Zahn 11"));
    EXPECT_TRUE(screen->rect().contains(QRect(b11->mapTo(screen, QPoint(0, 0)), b11->size())));
    const QImage painted = screen->grab().toImage();
    const QRect box(b11->mapTo(screen, QPoint(0, 0)), b11->size());
    // "Zahn 11" is not selected at this point, so the colour expected in its box is that of the
    // off picture.
    EXPECT_GT(countColour(painted, box, ToothOff), 100);

    // There is no tap on Ok here: the leaf itself closes the screen, and the result still names
    // ButtonOk. The screen pointer must not be used after this.
    ASSERT_TRUE(act(str("list:Zahn 11")));
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_EQ(OpenerScreen::results[0].value(str("button")).toString(), str("ButtonOk"));
    EXPECT_EQ(OpenerScreen::results[0].value(str("objectIds")).toStringList(), strs({"HEAD.INTRA.11"}))
        << "the kind leafandnode unchecked 12";
}

// The picture: shapes with their checked and enabled states; the
// switched-off shape takes no tap and keeps its earlier selection; the
// bar areas, one with a picture in its alt text, as checkable buttons.
TEST_F(ObjectScreenTest, PictureShowsTheShapesAndTheBarAreas)
{
    // Opened by the short name JAWS together with the prefix HEAD, which leads to HEAD.JAWS. Of
    // the two selected ids, 33 belongs to the switched-off shape.
    ScannerObjectSelectionScreen *screen = open({{str("objectRef"), str("JAWS")},
                                                 {str("prefix"), str("HEAD")},
                                                 {str("objectIds"), strs({"HEAD.JAWS.33", "HEAD.JAWS.32"})}});
    ASSERT_NE(screen, nullptr);
    SectionViewWidget *view = screen->sectionView();
    ASSERT_NE(view, nullptr);
    // The picture takes the whole central area except for a strip of 10 pixels at the bottom.
    EXPECT_EQ(view->geometry(), QRect(0, 0, screen->findChild<QWidget *>(str("centralArea"))->width(),
                                      screen->findChild<QWidget *>(str("centralArea"))->height() - 10));
    QStringList shapes;
    for (const Shape &s : view->getShapes())
        shapes.append(s.name + (s.checked ? str("*") : str("")) + (s.enabled ? str("") : str("(off)")));
    // The shape 33 is selected but is not shown as checked, because it is switched off. Its id is
    // kept all the same, as the result at the end of the test shows.
    EXPECT_EQ(shapes, strs({"31", "32*", "33(off)"}));
    EXPECT_EQ(barIds(screen), strs({"ButtonAbort", "ButtonBack", "ButtonOk", "Alle", "Intraoral"}));
    EXPECT_TRUE(barButton(screen, "Alle")->isCheckable()) << "found by its label, the alt text holds a picture";
    EXPECT_FALSE(helpEnabled(screen)) << "the definition has no help";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    save(screen, str("graphic"));
    expectReadable(screen);
    // The checked shape shows the active picture, the others the inactive.
    QImage image = view->grab().toImage();
    // The grab is of the view, not of the screen, so the shape's centre can be used as a pixel
    // position without mapping.
    EXPECT_EQ(image.pixelColor(shapeCentre(screen, str("32"))), JawsOn);
    EXPECT_EQ(image.pixelColor(shapeCentre(screen, str("31"))), JawsOff);

    ASSERT_TRUE(act(str("shape:31")));
    // The target exists, so act() returns true although nothing may happen. If the tap got
    // through, 33 would be missing from the result or would have moved behind 32.
    ASSERT_TRUE(act(str("shape:33")));
    ASSERT_TRUE(act(str("bar:Alle")));
    EXPECT_TRUE(barButton(screen, "Alle")->isChecked());
    image = view->grab().toImage();
    EXPECT_EQ(image.pixelColor(shapeCentre(screen, str("31"))), JawsOn);
    save(screen, str("graphic_tapped"));
    ASSERT_TRUE(act(str("bar:ButtonOk")));
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(OpenerScreen::results[0].value(str("objectIds")).toStringList(),
              strs({"HEAD.JAWS.33", "HEAD.JAWS.32", "HEAD.JAWS.31", "HEAD.JAWS.38"}))
        << "no kind: several shapes; the switched-off one untouched";
}

TEST_F(ObjectScreenTest, AnUnknownObjectOffersAbortAlone)
{
    ScannerObjectSelectionScreen *screen = open({{str("objectRef"), str("NOWHERE")}});
    ASSERT_NE(screen, nullptr);
    auto *label = screen->findChild<QLabel *>(str("notFound"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), str("cannot find: NOWHERE"));
    // The three default buttons were asked for, yet the bar holds Abort alone, as there is no
    // object to move from or to confirm.
    EXPECT_EQ(barIds(screen), strs({"ButtonAbort"}));
    EXPECT_EQ(barButton(screen, "ButtonAbort")->text(), str("Abbrechen"));
    EXPECT_FALSE(helpEnabled(screen));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    save(screen, str("notfound"));
    expectReadable(screen);
    ASSERT_TRUE(act(str("bar:ButtonAbort")));
    ASSERT_TRUE(activeIs(opener));
    const QVariantMap result = OpenerScreen::results.value(0);
    EXPECT_EQ(result.value(str("button")).toString(), str("ButtonAbort"));
    // The missing key tells this case from an ordinary Abort, which hands back the selection (see
    // the walk "AbortReturnsTheSelection").
    EXPECT_FALSE(result.contains(str("objectIds")));
}

TEST_F(ObjectScreenTest, AnUnknownListTypeIsAnInternalErrorAndTheBarStillWorks)
{
    ScannerObjectSelectionScreen *screen = open({{str("objectRef"), str("HEAD.EMPTY")}});
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(internalErrorRaised());
    EXPECT_EQ(screen->textList(), nullptr);
    // Going back has to work although the screen has no content to show. The screen is fetched
    // again afterwards and must stand at the parent, HEAD.
    ASSERT_TRUE(act(str("bar:ButtonBack")));
    screen = shown();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->prefix(), str("HEAD"));
}

// Walks of taps through the tree: where the screen stands after opening and
// after the taps, one instance on the stack all the way, and what the
// opener gets.
struct Walk {
    // Also the last part of the test's name and of the saved picture's file name, so it must be
    // unique and consist of letters, digits and underscores.
    const char *name;
    QVariantMap params;
    // The prefix expected after opening, before the first action. It differs from the requested
    // object when the screen jumps to the selection.
    const char *opensAt;
    QStringList actions;
    const char *endsAt; // empty: the screen closed
    // Compared just when the walk closes the screen; rows that end on an open screen leave it
    // empty.
    const char *button;
    // For a closed screen the ids the opener received, otherwise the selection the open screen
    // holds. The order counts in both cases.
    QStringList objectIds;
};

// GoogleTest finds this by the type's namespace and prints the name in its messages; without it
// the bytes of the struct would be printed.
void PrintTo(const Walk &w, std::ostream *out)
{
    *out << w.name;
}

class ObjectWalkTest : public ObjectScreenTest, public ::testing::WithParamInterface<Walk> {};

QVariantMap ids(std::initializer_list<const char *> items, QVariantMap more = {})
{
    // Adds the ids to the other parameters of a walk; an "objectIds" already among them would be
    // replaced.
    more.insert(str("objectIds"), strs(items));
    return more;
}

// How to read some rows: "11" becomes HEAD.INTRA.11, the empty id is dropped, and "x9", not in the
// tree, is kept as X9. With gotoSelection, BITE.21 and BITE.22 share HEAD.INTRA.BITE, so the
// screen opens there, while INTRA.11 and HEAD.61 share just HEAD. Entering "Intraoral" from the
// head with JAWS.31 and 61 selected drops both, as neither lies beneath it; entering "Kiefer" with
// JAWS.31 selected drops nothing, not even INTRA.12.
const Walk Walks[] = {
    {"ShortIdsBecomeFullPathsEmptyOnesGo",
     ids({"11", "", "22", "x9"}),
     "HEAD",
     {},
     "HEAD",
     "",
     strs({"HEAD.INTRA.11", "HEAD.INTRA.BITE.22", "X9"})},
    {"FullPathWithoutPrefixGoesBackToTheHead",
     {{str("objectRef"), str("HEAD.INTRA")}},
     "HEAD.INTRA",
     {str("bar:ButtonBack")},
     "HEAD",
     "",
     {}},
    {"ButtonsAsOneCommaList",
     {{str("objectRef"), str("HEAD.INTRA")}, {str("buttons"), str("ButtonAbort,ButtonUp,ButtonOk")}},
     "HEAD.INTRA",
     {str("bar:ButtonBack"), str("list:Hand"), str("bar:ButtonOk")},
     "",
     "ButtonOk",
     strs({"HEAD.62"})},
    {"GotoSelectionWithoutSelectionStays", {{str("gotoSelection"), true}}, "HEAD", {}, "HEAD", "", {}},
    {"GotoSelectionGoesToTheDeepestCommonObject",
     ids({"HEAD.INTRA.BITE.21", "HEAD.INTRA.BITE.22"}, {{str("gotoSelection"), true}}),
     "HEAD.INTRA.BITE",
     {},
     "HEAD.INTRA.BITE",
     "",
     strs({"HEAD.INTRA.BITE.21", "HEAD.INTRA.BITE.22"})},
    {"GotoSelectionOfOneLeafShowsItsObject",
     ids({"12"}, {{str("gotoSelection"), true}}),
     "HEAD.INTRA",
     {},
     "HEAD.INTRA",
     "",
     strs({"HEAD.INTRA.12"})},
    {"GotoSelectionAcrossBranchesStaysAtTheHead",
     ids({"HEAD.INTRA.11", "HEAD.61"}, {{str("gotoSelection"), true}}),
     "HEAD",
     {},
     "HEAD",
     "",
     strs({"HEAD.INTRA.11", "HEAD.61"})},
    {"BackDoesNotJumpDownAgain",
     ids({"HEAD.INTRA.BITE.21"}, {{str("gotoSelectionAlways"), true}}),
     "HEAD.INTRA.BITE",
     {str("bar:ButtonBack")},
     "HEAD.INTRA",
     "",
     strs({"HEAD.INTRA.BITE.21"})},
    {"GotoSelectionAlwaysJumpsOnAfterEnteringAnObject",
     ids({"HEAD.INTRA.BITE.21"}, {{str("gotoSelectionAlways"), true}, {str("objectRef"), str("HEAD.INTRA.BITE")}}),
     "HEAD.INTRA.BITE",
     {str("bar:ButtonBack"), str("bar:ButtonBack"), str("list:Intraoral")},
     "HEAD.INTRA.BITE",
     "",
     strs({"HEAD.INTRA.BITE.21"})},
    {"GotoSelectionOnlyOnceWithoutAlways",
     ids({"HEAD.INTRA.BITE.21"}, {{str("gotoSelection"), true}}),
     "HEAD.INTRA.BITE",
     {str("bar:ButtonBack"), str("bar:ButtonBack"), str("list:Intraoral")},
     "HEAD.INTRA",
     "",
     strs({"HEAD.INTRA.BITE.21"})},
    {"BackAtTheTopClosesWhenTheOpenerAskedForIt",
     ids({"HEAD.61"}, {{str("buttons"), strs({"ButtonBack", "ButtonUp", "ButtonOk"})}}),
     "HEAD",
     {str("bar:ButtonBack")},
     "",
     "ButtonBack",
     strs({"HEAD.61"})},
    {"AbortReturnsTheSelection",
     ids({"HEAD.61"}),
     "HEAD",
     {str("list:Hand"), str("bar:ButtonAbort")},
     "",
     "ButtonAbort",
     strs({"HEAD.61", "HEAD.62"})},
    {"TextListKindLeafUnchecksTheOtherLeaf",
     ids({"21"}),
     "HEAD",
     {str("list:Intraoral"), str("list:Biss"), str("list:Rechts"), str("bar:ButtonOk")},
     "",
     "ButtonOk",
     strs({"HEAD.INTRA.BITE.22"})},
    {"KindNodeEnteringAnUncheckedNodeUnchecksEverything",
     ids({"HEAD.JAWS.31", "HEAD.61"}),
     "HEAD",
     {str("list:Intraoral"), str("bar:ButtonAbort")},
     "",
     "ButtonAbort",
     {}},
    {"KindNodeEnteringACheckedNodeDropsNothing",
     ids({"HEAD.JAWS.31", "HEAD.INTRA.12"}),
     "HEAD",
     {str("list:Kiefer"), str("bar:ButtonAbort")},
     "",
     "ButtonAbort",
     strs({"HEAD.JAWS.31", "HEAD.INTRA.12"})},
    {"KindLeafAndNodeEnteringANodeUnchecksEverything",
     ids({"HEAD.INTRA.12", "HEAD.61"}, {{str("objectRef"), str("HEAD.INTRA")}}),
     "HEAD.INTRA",
     {str("list:Biss"), str("bar:ButtonAbort")},
     "",
     "ButtonAbort",
     strs({"HEAD.61"})},
    {"NoKindSelectionsSurviveMovingBetweenNodes",
     ids({"HEAD.JAWS.31"}, {{str("objectRef"), str("HEAD.JAWS")}}),
     "HEAD.JAWS",
     {str("bar:Intraoral"), str("list:Zahn 12")},
     "",
     "ButtonOk",
     strs({"HEAD.JAWS.31", "HEAD.JAWS.INTRA.12"})},
    {"OkWithNothingTakesTheLeafDefault",
     {{str("objectRef"), str("HEAD.INTRA")}},
     "HEAD.INTRA",
     {str("bar:ButtonOk")},
     "",
     "ButtonOk",
     strs({"HEAD.INTRA.11"})},
    {"OkWithNothingAndANodeDefaultIsEmpty", {}, "HEAD", {str("bar:ButtonOk")}, "", "ButtonOk", {}},
    {"ALeafClickedOffIsMissing",
     ids({"HEAD.INTRA.BITE.21"}, {{str("objectRef"), str("HEAD.INTRA.BITE")}}),
     "HEAD.INTRA.BITE",
     {str("list:Links"), str("bar:ButtonOk")},
     "",
     "ButtonOk",
     {}},
    {"TheDefaultClickedOffComesBackWhenNothingElseIs",
     ids({"HEAD.INTRA.11"}, {{str("objectRef"), str("HEAD.INTRA")}}),
     "HEAD.INTRA",
     {str("bar:ButtonOk")},
     "",
     "ButtonOk",
     strs({"HEAD.INTRA.11"})},
    {"DownAndUpTheWholeTree",
     {},
     "HEAD",
     {str("list:Intraoral"), str("list:Biss"), str("list:Links"), str("bar:ButtonBack"), str("bar:ButtonBack"),
      str("list:Kiefer"), str("shape:31"), str("bar:ButtonBack"), str("bar:ButtonForward")},
     "",
     "ButtonForward",
     strs({"HEAD.JAWS.31"})},
    // The head's default is the node JAWS: confirming keeps what lies
    // beneath it.
    {"ConfirmingKeepsTheSelectionBeneathANodeDefault",
     ids({"HEAD.JAWS.31"}),
     "HEAD",
     {str("bar:ButtonOk")},
     "",
     "ButtonOk",
     strs({"HEAD.JAWS.31"})},
};

TEST_P(ObjectWalkTest, TapsLeadThroughTheTree)
{
    const Walk &w = GetParam();
    QVariantMap params = w.params;
    // A walk that taps ButtonForward needs it in the bar, so it takes the place of Ok there.
    // insert() would replace buttons given by the row itself.
    if (w.actions.contains(str("bar:ButtonForward")))
        params.insert(str("buttons"), strs({"ButtonAbort", "ButtonUp", "ButtonForward"}));
    ScannerObjectSelectionScreen *screen = open(params);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->prefix(), str(w.opensAt));
    EXPECT_EQ(instancesOnStack(), 1);
    for (const QString &action : w.actions) {
        SCOPED_TRACE(action.toStdString());
        ASSERT_TRUE(act(action));
        // One while the screen is open, none after the action that closes it. The next check
        // counts the opener in, so it also notices a screen of another kind left on the stack.
        EXPECT_LE(instancesOnStack(), 1);
        EXPECT_EQ(manager()->screens().size(), instancesOnStack() + 1);
    }
    // An empty endsAt begins with the terminating zero and means that the walk closed the screen;
    // otherwise the open screen is checked and the opener must not have received a result yet.
    if (*w.endsAt) {
        screen = shown();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->prefix(), str(w.endsAt));
        EXPECT_EQ(screen->objectIds(), w.objectIds);
        EXPECT_TRUE(OpenerScreen::results.isEmpty());
        save(screen, str(w.name));
        expectReadable(screen);
        return;
    }
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(OpenerScreen::results.size(), 1);
    EXPECT_EQ(OpenerScreen::results[0].value(str("button")).toString(), str(w.button));
    EXPECT_EQ(OpenerScreen::results[0].value(str("objectIds")).toStringList(), w.objectIds);
}

INSTANTIATE_TEST_SUITE_P(Walks, ObjectWalkTest, ::testing::ValuesIn(Walks),
                         [](const ::testing::TestParamInfo<Walk> &info) { return std::string(info.param.name); });

TEST_F(ObjectScreenTest, AnUnknownBarIdDoesNothing)
{
    ScannerObjectSelectionScreen *screen = open(ids({"HEAD.61"}));
    ASSERT_NE(screen, nullptr);
    // Called directly, because no button in the bar has this id and a tap could not produce it.
    // The screen has to stay open with its selection unchanged.
    screen->buttonClicked(str("ButtonStrange"));
    settle();
    EXPECT_EQ(active(), screen);
    EXPECT_TRUE(OpenerScreen::results.isEmpty());
    EXPECT_EQ(screen->objectIds(), strs({"HEAD.61"}));
}

TEST(ObjectScreenHelpers, CommonStringComparesWholeSections)
{
    // A leaf's own id is not part of the common object: H.A.B.11 alone gives H.A.B. When one entry
    // is the start of another, it is the answer as a whole: H.A.B.11 and H.A give H.A. H.A.11 and
    // H.AB.2 give H, where a comparison by characters would wrongly find H.A.
    struct {
        QStringList list;
        const char *common;
    } const cases[] = {
        {{}, ""},
        {strs({"H"}), ""},
        {strs({"H.A.B.11"}), "H.A.B"},
        {strs({"H.A.B.11", "H.A.B.12"}), "H.A.B"},
        {strs({"H.A.11", "H.C.12"}), "H"},
        {strs({"H.A.B.11", "H.A"}), "H.A"},
        {strs({"H.A.11", "H.AB.2"}), "H"},
        {strs({"H.A.11", "X.A.11"}), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScannerObjectSelectionScreen::getCommonString(c.list), str(c.common))
            << c.list.join(str(",")).toStdString();
}

TEST_F(ObjectScreenTest, NextPrefixAndSelectionBookkeeping)
{
    ScannerObjectSelectionScreen *screen = open({{str("objectRef"), str("BITE")},
                                                 {str("prefix"), str("HEAD.INTRA")},
                                                 {str("objectIds"), strs({"HEAD.INTRA.BITE.21", "HEAD.61"})}});
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->prefix(), str("HEAD.INTRA.BITE"));
    // For an id on the current path HEAD.INTRA.BITE the result is the part in front of it, so
    // "BITE" gives HEAD.INTRA. An id that is not on the path gives the whole path, even for JAWS,
    // which stands elsewhere in the tree.
    struct {
        const char *id, *next;
    } const prefixes[] = {{"HEAD", ""},
                          {"INTRA", "HEAD"},
                          {"BITE", "HEAD.INTRA"},
                          {"21", "HEAD.INTRA.BITE"},
                          {"JAWS", "HEAD.INTRA.BITE"}};
    for (const auto &p : prefixes)
        EXPECT_EQ(screen->getNextPrefix(str(p.id)), str(p.next)) << p.id;

    // The steps build on each other, so their order must stay. Checking 22 twice adds it once.
    // Unchecking "2" removes nothing, although 21 and 22 begin with it, because whole sections are
    // compared; unchecking "X" does remove X.5, which lies beneath it.
    struct {
        const char *id;
        bool checked;
        QStringList after;
    } const steps[] = {
        {"22", true, strs({"HEAD.INTRA.BITE.21", "HEAD.61", "HEAD.INTRA.BITE.22"})},
        {"22", true, strs({"HEAD.INTRA.BITE.21", "HEAD.61", "HEAD.INTRA.BITE.22"})},
        {"MOLAR", true, strs({"HEAD.INTRA.BITE.21", "HEAD.61", "HEAD.INTRA.BITE.22"})},
        {"2", false, strs({"HEAD.INTRA.BITE.21", "HEAD.61", "HEAD.INTRA.BITE.22"})},
        {"21", false, strs({"HEAD.61", "HEAD.INTRA.BITE.22"})},
        {"X.5", true, strs({"HEAD.61", "HEAD.INTRA.BITE.22", "HEAD.INTRA.BITE.X.5"})},
        {"X", false, strs({"HEAD.61", "HEAD.INTRA.BITE.22"})},
    };
    for (const auto &s : steps) {
        screen->setObjectId(str(s.id), s.checked);
        EXPECT_EQ(screen->objectIds(), s.after) << s.id << " " << s.checked;
    }
}

// --- X-ray stations -------------------------------------------------------

// The five keys of station n as prop_user.ini holds them, sorted.
QStringList stationKeys(int n, const char *name, const char *current = "7", const char *kv = "60",
                        const char *ms = "120", const char *dose = "0")
{
    // The keys are put together in alphabetical order, as userKeys() returns them sorted and some
    // tests compare the two directly. The default arguments are the values a new station gets: for
    // station 8 the first entry is ExposureTime_8=120.
    QStringList keys;
    const QString s = QString::number(n);
    keys << str("ExposureTime_") + s + QLatin1Char('=') + str(ms)
         << str("ImageAndFluoroscopyAreaDoseProduct_") + s + QLatin1Char('=') + str(dose)
         << str("KVP_") + s + QLatin1Char('=') + str(kv) << str("XRayStationName_") + s + QLatin1Char('=') + str(name)
         << str("XRayTubeCurrent_") + s + QLatin1Char('=') + str(current);
    return keys;
}

// Adds to the object screen's fixture a fresh set of stations for each test and the taps and
// readings for the station editor. The stations live in the shared database and in prop_user.ini,
// both of which outlast a test.
class StationTest : public ObjectScreenTest {
protected:
    void SetUp() override
    {
        ObjectScreenTest::SetUp();
        // Every test starts from the fixture's stations: the keys of the
        // group go, prop_user.ini goes, the connector reads the files again.
        PropertyDatabase *db = PropertyDatabase::getInstance();
        for (const QString &key : db->allKeys(str("XrayLocations")))
            db->remove(db->id(key));
        // The file has to go before the connector starts again, otherwise it would read back what
        // the previous test stored.
        QFile::remove(Environment::instance()->userIni());
        ASSERT_TRUE(
            Environment::instance()->connector.start(Data + str("/prop.ini"), Environment::instance()->userIni()));
    }
    ScannerXRayLocEditScreen *openEditor()
    {
        opener->openScreen(str("ScannerXRayLocEditScreen"), {});
        settle();
        auto *editor = qobject_cast<ScannerXRayLocEditScreen *>(active());
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    // One string per entry, with a star when selected. Station 7 has no name, so it shows up as ""
    // and, selected, as "*".
    static QStringList entries(ScannerXRayLocEditScreen *editor)
    {
        QStringList texts;
        for (QAbstractButton *b : editor->list()->buttons())
            texts.append(b->text() + (b->isChecked() ? str("*") : str("")));
        return texts;
    }
    static bool enabled(BaseScreen *screen, const char *id) { return barButton(screen, id)->isEnabled(); }
    // Works on any screen with a bar, while act() expects the object screen on top. A failed
    // ASSERT leaves just this function, not the calling test.
    static void tap(BaseScreen *screen, const char *id)
    {
        QAbstractButton *b = barButton(screen, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        settle();
    }
    // The index is the position in the list, not the station's number: with the fixture's stations
    // index 2 is station 5 and index 3 station 7. The entry's page is brought up before the click.
    static void tapEntry(ScannerXRayLocEditScreen *editor, int index)
    {
        QAbstractButton *b = editor->list()->item(index);
        ASSERT_NE(b, nullptr);
        editor->list()->scroller->setCurrentRow(index);
        editor->repaint();
        settle();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        settle();
    }
    // The stations' keys of prop_user.ini with their values, "key=value".
    static QStringList userKeys()
    {
        // The connector settles first, so that values still on their way are in the file when it
        // is read by a QSettings of its own, independent of the database.
        Environment::instance()->connector.settle();
        QSettings user(Environment::instance()->userIni(), QSettings::IniFormat);
        QStringList keys;
        // "XrayLocations/" has 14 characters, so mid(14) leaves the bare key:
        // "XrayLocations/KVP_8" becomes "KVP_8" and, with its value, "KVP_8=60". Other groups in
        // the file are passed over.
        for (const QString &key : user.allKeys())
            if (key.startsWith(str("XrayLocations/")))
                keys.append(key.mid(14) + QLatin1Char('=') + user.value(key).toString());
        keys.sort();
        return keys;
    }
};

TEST_F(StationTest, TheListShowsTheStationsAndTheEnablingRuleFollowsTheSelection)
{
    // 1, 2, 5 and 7 (a key of no known field): an empty name.
    const QMap<int, XRayLocation> stations = ScannerXRayLocEditScreen::getLocations();
    EXPECT_EQ(stations.keys(), QList<int>({1, 2, 5, 7}));
    EXPECT_EQ(stations.value(7).getName(), QString());
    EXPECT_EQ(stations.value(5).getVoltage(), str("65"));

    ScannerXRayLocEditScreen *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The list follows the station numbers in ascending order; the gaps between 2, 5 and 7 do not
    // show.
    EXPECT_EQ(entries(editor), strs({"Raum A", "Raum B", "Raum E", ""}));
    EXPECT_EQ(barIds(editor), strs({"ButtonAbort", "ButtonOk", "ButtonNew", "ButtonDelete", "ButtonEdit"}));
    QStringList captions;
    for (QAbstractButton *b : editor->findChild<MenuBar *>(str("menuBar"))->buttons())
        captions.append(b->text());
    EXPECT_EQ(captions, strs({"Abbrechen", "Ok", "Neu", "Loeschen", "Aendern"}));
    // Nothing is selected after opening, so there is nothing to edit or delete yet.
    EXPECT_FALSE(enabled(editor, "ButtonEdit"));
    EXPECT_FALSE(enabled(editor, "ButtonDelete"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    save(editor, str("stations"));
    expectReadable(editor);

    tapEntry(editor, 1);
    EXPECT_EQ(entries(editor), strs({"Raum A", "Raum B*", "Raum E", ""}));
    {
        QAbstractButton *b = editor->list()->item(1);
        const QImage image = editor->grab().toImage();
        EXPECT_GT(countColour(image, QRect(b->mapTo(editor, QPoint(0, 0)), b->size()), BoxOn), 50);
    }
    EXPECT_TRUE(enabled(editor, "ButtonEdit"));
    EXPECT_TRUE(enabled(editor, "ButtonDelete"));
    save(editor, str("stations_selected"));

    // Edit: the record screen with the five values and their units.
    tap(editor, "ButtonEdit");
    auto *records = qobject_cast<GenericValueRecordScreen *>(active());
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->scrollList()->buttons().size(), 5);
    QStringList rows;
    for (QAbstractButton *b : records->scrollList()->buttons())
        rows.append(rowText(b));
    // The values belong to station 2, the entry at index 1. The voltage row is searched for its
    // number and unit separately, so the exact spacing and format between them are left open.
    EXPECT_EQ(rows.value(0), str("Name|Raum B"));
    EXPECT_TRUE(rows.value(2).contains(str("70"))) << rows.value(2).toStdString();
    EXPECT_TRUE(rows.value(2).contains(str("kV"))) << rows.value(2).toStdString();
    EXPECT_EQ(barIds(records), strs({"ButtonAbort", "ButtonOk"}));
    save(records, str("stations_edit"));
    expectReadable(records);
    tap(records, "ButtonAbort");
    ASSERT_TRUE(activeIs(editor));
    tap(editor, "ButtonAbort");
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(OpenerScreen::results.value(0).value(str("button")), QVariant()) << "an empty result";
    // Opening, selecting and leaving both screens with Abort must not write a single station key
    // to the file.
    EXPECT_TRUE(userKeys().isEmpty());
}

// The record screen stores the edits of a stored station itself: they stay
// when the editor is left with Abort.
TEST_F(StationTest, EditsOfAStoredStationSurviveAbort)
{
    ScannerXRayLocEditScreen *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    tapEntry(editor, 0);
    tap(editor, "ButtonEdit");
    auto *records = qobject_cast<GenericValueRecordScreen *>(active());
    ASSERT_NE(records, nullptr);
    StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), str("Raum Z"));
    records->scrollList()->item(0)->click();
    settle();
    ASSERT_TRUE(activeIs(records));
    tap(records, "ButtonOk");
    ASSERT_TRUE(activeIs(editor));
    // The changed name is shown at once and the entry is still selected after the return from the
    // record screen.
    EXPECT_EQ(entries(editor), strs({"Raum Z*", "Raum B", "Raum E", ""}));
    save(editor, str("stations_edited"));
    tap(editor, "ButtonAbort");
    ASSERT_TRUE(activeIs(opener));
    EXPECT_EQ(dbValue("XrayLocations/XRayStationName_1"), str("Raum Z"));
    // Just the changed key reaches the file; the station's other values are not copied into the
    // user settings.
    EXPECT_EQ(userKeys(), strs({"XRayStationName_1=Raum Z"}));
}

TEST_F(StationTest, TheOnlyStationCannotBeDeleted)
{
    ScannerXRayLocEditScreen *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // After each deletion the rest moves up, so index 0 is in turn station 1, 2 and 5. Station 7,
    // the one without a name, is left. Each round selects anew, because a deletion leaves no entry
    // selected.
    for (int k = 0; k < 3; ++k) {
        tapEntry(editor, 0);
        tap(editor, "ButtonDelete");
    }
    ASSERT_EQ(entries(editor), strs({""}));
    tapEntry(editor, 0);
    EXPECT_TRUE(enabled(editor, "ButtonEdit"));
    EXPECT_FALSE(enabled(editor, "ButtonDelete"));
    // The button is disabled, so the method is called directly: it must refuse the last station by
    // itself, and keep the selection.
    editor->deleteXRayLocation();
    EXPECT_EQ(editor->locations().keys(), QList<int>({7}));
    EXPECT_EQ(entries(editor), strs({"*"}));
    tap(editor, "ButtonAbort");
}

TEST_F(StationTest, WithoutStationsNewMakesStationOne)
{
    // SetUp() has just read the fixture's stations, so they are taken out of the database again
    // before the editor opens.
    PropertyDatabase *db = PropertyDatabase::getInstance();
    for (const QString &key : db->allKeys(str("XrayLocations")))
        db->remove(db->id(key));
    ScannerXRayLocEditScreen *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(entries(editor).isEmpty());
    EXPECT_FALSE(enabled(editor, "ButtonEdit"));
    EXPECT_FALSE(enabled(editor, "ButtonDelete"));
    save(editor, str("stations_none"));
    expectReadable(editor);
    tap(editor, "ButtonNew");
    // With no station present the numbering starts at 1. The new station is selected at once,
    // which enables Edit; Delete stays disabled because it is the only one.
    EXPECT_EQ(entries(editor), strs({"Röntgenplatz 1*"}));
    EXPECT_TRUE(enabled(editor, "ButtonEdit"));
    EXPECT_FALSE(enabled(editor, "ButtonDelete"));
    tap(editor, "ButtonOk");
    ASSERT_TRUE(activeIs(opener));
    // A new station is stored with all five keys, unlike an edited one, where the changed key
    // alone is written.
    EXPECT_EQ(userKeys(), stationKeys(1, "Röntgenplatz 1"));
    // The created keys carry the templates' attributes.
    EXPECT_EQ(db->find(str("XrayLocations/KVP_1")).unit, str("kV"));
}

// The cases of the station list, each checked in prop_user.ini after Ok
// and after Abort.
struct StationCase {
    const char *name;
    // The index is a single digit and refers to the list as it stands at that step, so earlier
    // deletions and creations shift it.
    const char *steps; // n new, d<i> select entry i and delete, s<i> select entry i
    QStringList listAfter;
    // The station keys expected in prop_user.ini after Ok. A deleted fixture station leaves no
    // entry there, so it does not show up in this list.
    QStringList storedAfterOk;
    // Station 7 comes back after Ok: its key of no known field is none of
    // the five it destroys.
    bool sevenBack = false;
};

void PrintTo(const StationCase &c, std::ostream *out)
{
    *out << c.name;
}

class StationCaseTest : public StationTest,
                        public ::testing::WithParamInterface<std::tuple<StationCase, const char *>> {};

// A new station gets the highest number in the list plus one: after 1, 2, 5, 7 that is 8. In
// "d3d2nnn" the first step removes station 7 and the second station 5, which leaves 2 as the
// highest, so the three new ones are 3, 4 and 5. In "nd4" the new station 8 stands at index 4 and
// is deleted again.
const StationCase StationCases[] = {
    {"ANewStationTakesTheNextNumber", "n", strs({"Raum A", "Raum B", "Raum E", "", "Röntgenplatz 8*"}),
     stationKeys(8, "Röntgenplatz 8")},
    {"DeleteTheLastNumberAndCreate", "d3n", strs({"Raum A", "Raum B", "Raum E", "Röntgenplatz 6*"}),
     stationKeys(6, "Röntgenplatz 6"), true},
    // Station 5 deleted and made again: its stored keys go first, then
    // they are created anew with the defaults.
    {"ANumberFreedIsTakenAgain", "d3d2nnn",
     strs({"Raum A", "Raum B", "Röntgenplatz 3", "Röntgenplatz 4", "Röntgenplatz 5*"}),
     stationKeys(3, "Röntgenplatz 3") + stationKeys(4, "Röntgenplatz 4") + stationKeys(5, "Röntgenplatz 5"), true},
    {"DeleteAStoredStation", "d0", strs({"Raum B", "Raum E", ""}), {}},
    {"CreateAndDeleteLeavesNothing", "nd4", strs({"Raum A", "Raum B", "Raum E", ""}), {}},
};

TEST_P(StationCaseTest, CreationsAndDeletionsReachTheFileWithOkOnly)
{
    const StationCase &c = std::get<0>(GetParam());
    const QString button = str(std::get<1>(GetParam()));
    ScannerXRayLocEditScreen *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Each pass takes one step. The steps d and s are two characters long, so the digit is read
    // from the next place and skipped by the extra increment; both select the entry, and d then
    // deletes it.
    for (const char *s = c.steps; *s; ++s) {
        if (*s == 'n') {
            tap(editor, "ButtonNew");
        } else {
            tapEntry(editor, s[1] - '0');
            if (*s == 'd')
                tap(editor, "ButtonDelete");
            ++s;
        }
    }
    // Compared before the editor is left, so the list must look the same whether Ok or Abort
    // follows.
    EXPECT_EQ(entries(editor), c.listAfter);
    save(editor, str("stations_") + str(c.name));
    expectReadable(editor);
    tap(editor, button == QLatin1String("ButtonOk") ? "ButtonOk" : "ButtonAbort");
    ASSERT_TRUE(activeIs(opener));
    if (button == QLatin1String("ButtonAbort")) {
        EXPECT_TRUE(userKeys().isEmpty());
        // Abort leaves the database untouched as well: the stations can be read again with their
        // four numbers.
        EXPECT_EQ(ScannerXRayLocEditScreen::getLocations().keys(), QList<int>({1, 2, 5, 7}));
        return;
    }
    QStringList stored = c.storedAfterOk;
    // The expected keys are put together station by station, while userKeys() sorts across all of
    // them, so both sides need the same order.
    stored.sort();
    EXPECT_EQ(userKeys(), stored);
    const QMap<int, XRayLocation> after = ScannerXRayLocEditScreen::getLocations();
    QStringList names;
    for (const XRayLocation &l : after)
        names.append(l.getName());
    QStringList expected;
    // Taken by value, as remove() changes the string and the table is const. The star marks the
    // selection in the list and is no part of a stored name.
    for (QString entry : c.listAfter)
        expected.append(entry.remove(QLatin1Char('*')));
    // Appended at the end because the stations are read in the order of their numbers, and in the
    // rows concerned the others go no higher than 6.
    if (c.sevenBack)
        expected.append(QString());
    EXPECT_EQ(names, expected);
}

// Each case runs with both buttons, so the five rows make ten tests, for instance
// ANewStationTakesTheNextNumber_ButtonAbort.
INSTANTIATE_TEST_SUITE_P(Stations, StationCaseTest,
                         ::testing::Combine(::testing::ValuesIn(StationCases),
                                            ::testing::Values("ButtonOk", "ButtonAbort")),
                         [](const ::testing::TestParamInfo<std::tuple<StationCase, const char *>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

} // namespace
