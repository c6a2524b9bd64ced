// The screen base class: its four frame widgets by name in their areas, its
// markers and parameters, the headline in the info field, and the buttons
// of its bars reaching its slots by name with no connection of its own.
#include <algorithm>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "basescreen.h"
#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "recordingscreen.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "statusbar.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A screen with buttons in both bars; records the slots that run.
class ButtonScreen : public BaseScreen {
    Q_OBJECT

public:
    explicit ButtonScreen(QWidget *parent) : BaseScreen(parent)
    {
        // The ids decide which slots run: ButtonOk and ButtonBack have a matching on_<id>_clicked
        // slot below, ButtonNext has none on purpose. The exclamation mark makes ButtonBack start
        // disabled, and the part after the equals sign is the text key.
        QList<MenuEntry> menu = MenuBar::createMenuEntryList(str("ButtonOk,!ButtonBack,,ButtonNext=TXT_NEXT"));
        menuBar->setButtons(menu);
        QList<MenuEntry> status = MenuBar::createMenuEntryList(str("ButtonHelp=TXT_HELP"));
        statusBar->autoConnectableBar()->setButtons(status);
    }
    // Writes the protected member directly, so the getters can be tested without screenInit, which
    // would also read the markers.
    void setParameters(const QVariantMap &params) { parameters = params; }
    MenuBar *menu() const { return menuBar; }
    StatusBar *status() const { return statusBar; }
    InfoField *info() const { return infoArea; }
    ContentRealm *content() const { return centralArea; }

    QStringList calls;
    QStringList breadcrumb;

    // Replaces the breadcrumb that would come from the stack of open screens, so changeLanguage
    // can be tested on a single screen.
    QStringList getBreadcrumb() const override { return breadcrumb; }

private slots:
    // Found by name through the meta-object, which is why they can be private. Renaming a slot or
    // a button id breaks the link without a compile error.
    void on_ButtonOk_clicked() { calls.append(str("ok")); }
    void on_ButtonBack_clicked() { calls.append(str("back")); }
    void on_ButtonHelp_clicked() { calls.append(str("help")); }
};

class ScreenTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the areas the tests compare with come from
    // this screen type.
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    // GoogleTest builds a new fixture for each test, so each starts with a translator holding just
    // these three texts and adds what else it needs.
    void SetUp() override
    {
        translator.set("TransCommon", "TXT_HEADLINE", str("Network settings"));
        translator.set("TransCommon", "TXT_A", str("Settings"));
        translator.set("TransCommon", "TXT_B", str("Network"));
    }

    TestTranslator translator;
};

TEST_F(ScreenTest, FrameWidgetsByNameInTheirAreas)
{
    BaseScreen screen(nullptr);
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_STREQ(screen.metaObject()->className(), "BaseScreen");
    EXPECT_EQ(screen.size(), geo(AREA_SCREEN).size());
    EXPECT_EQ(screen.font().family(), str("DejaVu Sans"));

    struct Frame {
        const char *name;
        const char *className;
        ScreenArea area;
    };
    const Frame frames[] = {
        {"statusBar", "StatusBar", AREA_STATUSBAR},
        {"centralArea", "ContentRealm", AREA_CONTENT},
        {"menuBar", "MenuBar", AREA_MENUBAR},
        {"infoArea", "InfoField", AREA_INFO},
    };
    // Children in the order made, which is also their stacking order.
    QStringList order;
    // The child list can also hold objects that are not widgets; they are left out, as they have
    // no place in the stacking order.
    for (QObject *child : screen.children())
        if (child->isWidgetType())
            order.append(child->objectName());
    EXPECT_EQ(order, QStringList({str("statusBar"), str("centralArea"), str("menuBar"), str("infoArea")}));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        // Searching direct children only keeps a namesake deeper in the tree from satisfying the
        // check.
        auto *w = screen.findChild<QWidget *>(str(f.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), f.className);
        EXPECT_EQ(w->geometry(), geo(f.area));
    }
    // The bars found the screen as the receiver of their buttons' slots.
    EXPECT_EQ(screen.findChild<MenuBar *>()->receiver(), &screen);
    // The status bar is not a connectable bar itself but contains one, so the receiver has to be
    // found from one level further down.
    EXPECT_EQ(screen.findChild<StatusBar *>()->autoConnectableBar()->receiver(), &screen);
}

TEST_F(ScreenTest, ScreensAreFoundByTheirClassName)
{
    ButtonScreen screen(nullptr);
    EXPECT_TRUE(AutoConnectableBar::isScreen(&BaseScreen::staticMetaObject));
    // A derived class counts as a screen too, although its own class name is a different one.
    EXPECT_TRUE(AutoConnectableBar::isScreen(screen.metaObject()));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&QWidget::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&QPushButton::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&MenuBar::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(nullptr));

    // Two plain levels, the unnamed widget and the content area, lie between this button and the
    // screen, so the search has to climb past parents that are no screens. The screen owns both
    // new objects through the parent chain.
    auto *deep = new QPushButton(new QWidget(screen.content()));
    EXPECT_EQ(AutoConnectableBar::searchScreen(deep), &screen);
    // The search begins with the widget itself, not with its parent.
    EXPECT_EQ(AutoConnectableBar::searchScreen(&screen), &screen);
    QWidget alone;
    EXPECT_EQ(AutoConnectableBar::searchScreen(&alone), nullptr);
    EXPECT_EQ(AutoConnectableBar::searchScreen(nullptr), nullptr);
}

TEST_F(ScreenTest, ParametersAndMarkers)
{
    ButtonScreen screen(nullptr);
    EXPECT_TRUE(screen.getScreenName().isEmpty());
    EXPECT_TRUE(screen.getScreenHeadline().isEmpty());
    const QVariantMap params{{str("screenname"), str("NetworkScreen")},
                             {str("screenheadline"), str("TXT_HEADLINE")},
                             {str("screenmarkers"), str("home,,breadcrumb, spaced")}};
    // Setting the parameters is enough for name and headline, but not for markers: those are taken
    // over from the list by screenInit, so "home" is still unknown at the end of this block.
    screen.setParameters(params);
    EXPECT_EQ(screen.getScreenName(), str("NetworkScreen"));
    EXPECT_EQ(screen.getScreenHeadline(), str("TXT_HEADLINE"));
    EXPECT_FALSE(screen.isMarker(str("home")));

    screen.screenInit(params);
    EXPECT_TRUE(screen.isMarker(str("home")));
    EXPECT_TRUE(screen.isMarker(str("breadcrumb")));
    // The list is split at the commas and nothing is trimmed: "home,,breadcrumb, spaced" gives
    // "home", "breadcrumb" and " spaced" with its leading blank. The empty part gives no marker,
    // so asking for an empty name is answered with false.
    EXPECT_TRUE(screen.isMarker(str(" spaced")));
    EXPECT_FALSE(screen.isMarker(str("spaced")));
    EXPECT_FALSE(screen.isMarker(QString()));
    screen.setMarker(str("home"), false);
    EXPECT_FALSE(screen.isMarker(str("home")));

    // The other life-cycle operations do nothing by default.
    screen.screenChildClosed(QVariantMap{{str("ok"), true}});
    screen.changeUserLevel(3);
    screen.screenDeinit();
    EXPECT_TRUE(screen.calls.isEmpty());
}

TEST_F(ScreenTest, ChangeLanguageShowsTheInfoTextOrTheBreadcrumb)
{
    ButtonScreen screen(nullptr);
    SqueezeLabel *headline = screen.info()->headlineLabel();
    EXPECT_TRUE(screen.getHelpText().isEmpty());
    // Without a "screeninfo" parameter the info text is the word "breadcrumb", which
    // changeLanguage takes as the order to show the breadcrumb instead of a text.
    EXPECT_EQ(screen.getInfoText(), str("breadcrumb"));

    // The info text, not the headline, is shown.
    screen.setParameters({{str("screenheadline"), str("TXT_A")},
                          {str("screeninfo"), str("TXT_HEADLINE")},
                          {str("txtHelp"), str("TXT_HELP_NETWORK")}});
    EXPECT_EQ(screen.getHelpText(), str("TXT_HELP_NETWORK"));
    screen.changeLanguage();
    EXPECT_EQ(headline->text(), str("Network settings"));
    // The label's object name keeps the untranslated key while its text is the translation, so a
    // test can identify the text in whatever language is set.
    EXPECT_EQ(headline->objectName(), str("TXT_HEADLINE"));

    // A language change event reaches the most derived changeLanguage.
    translator.set("TransCommon", "TXT_HEADLINE", str("Netzwerk"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns, so the event may live on the stack and the new text
    // can be checked on the next line.
    QCoreApplication::sendEvent(&screen, &change);
    EXPECT_EQ(headline->text(), str("Netzwerk"));

    // Without an info text the breadcrumb shows, whatever the headline.
    for (const char *headlineKey : {"breadcrumb", "TXT_A"}) {
        // The new map replaces the old one as a whole, so "screeninfo" is gone and the default
        // applies again. The headline "breadcrumb" is tried to show that the special word counts
        // in the info text only.
        screen.setParameters({{str("screenheadline"), str(headlineKey)}});
        screen.breadcrumb = QStringList({str("TXT_A"), str("TXT_B")});
        screen.changeLanguage();
        // Each part is translated by itself and then joined: TXT_A and TXT_B become "Settings" and
        // "Network". The object name joins the keys in the same way.
        EXPECT_EQ(headline->text(), str("Settings > Network")) << headlineKey;
        EXPECT_EQ(headline->objectName(), str("TXT_A > TXT_B"));
    }
}

// Three screens opened one above the other through the screen manager: A
// (marked, with a headline), B (no headline), C with the parameters of the
// case. C's info field, its markers, and what B receives when C closes.
TEST_F(ScreenTest, InfoTextBreadcrumbMarkersAndResultsOverAStackOfThreeScreens)
{
    // Static because the screen manager is a singleton that outlives this test and is given the
    // factory's address; a local object would leave it with a dangling pointer.
    static RecordingScreenFactory factory;
    ScreenManager *manager = ScreenManager::getInstance();
    for (const char *name : {"A", "B", "C"})
        manager->registerScreen(str(name), &factory);
    QWidget main;
    main.show();
    // The local main widget has to outlive the screens, so the stack is emptied before the test
    // ends.
    manager->init(&main);
    translator.set("TransCommon", "TXT_C", str("Wireless"));
    translator.set("TransCommon", "TXT_INFO", str("Pick a network"));

    struct Case {
        const char *what;
        QVariantMap aParams;
        QVariantMap cParams;
        const char *shown;
        const char *labelName;
    };
    const QVariantMap marked{{str("screenmarkers"), str("home,,breadcrumb")}, {str("screenheadline"), str("TXT_A")}};
    // The breadcrumb starts at the topmost screen marked "breadcrumb", or at the bottom if none is
    // marked, and skips screens without a headline. In the first row A gives TXT_A, B gives
    // nothing and C gives TXT_C, hence "TXT_A > TXT_C". In the row where C is marked as well, A is
    // cut off and TXT_C remains. An empty "screeninfo" differs from a missing one: it shows an
    // empty line, not the breadcrumb.
    const Case cases[] = {
        {"breadcrumb from the marked screen",
         marked,
         {{str("screenheadline"), str("TXT_C")}},
         "Settings > Wireless",
         "TXT_A > TXT_C"},
        {"info text given as breadcrumb", marked, {{str("screeninfo"), str("breadcrumb")}}, "Settings", "TXT_A"},
        {"info text present but empty",
         marked,
         {{str("screenheadline"), str("TXT_C")}, {str("screeninfo"), str("")}},
         "",
         ""},
        {"info text as a key",
         marked,
         {{str("screenheadline"), str("TXT_C")}, {str("screeninfo"), str("TXT_INFO")}},
         "Pick a network",
         "TXT_INFO"},
        {"the top screen starts its own breadcrumb",
         marked,
         {{str("screenheadline"), str("TXT_C")}, {str("screenmarkers"), str("breadcrumb")}},
         "Wireless",
         "TXT_C"},
        {"no marked screen: from the bottom",
         {{str("screenheadline"), str("TXT_B")}},
         {{str("screenheadline"), str("TXT_C")}},
         "Network > Wireless",
         "TXT_B > TXT_C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BaseScreen *a = manager->openScreen(str("A"), c.aParams);
        // B gets no parameters, so it has no headline and leaves no trace in the expected
        // breadcrumbs.
        BaseScreen *b = manager->openScreen(a, str("B"));
        BaseScreen *top = manager->openScreen(b, str("C"), c.cParams);
        ASSERT_NE(top, nullptr);
        SqueezeLabel *headline = top->findChild<InfoField *>()->headlineLabel();
        EXPECT_EQ(headline->text(), str(c.shown));
        EXPECT_EQ(headline->objectName(), str(c.labelName));
        manager->closeScreensToScreen(nullptr);
        // Closed screens are deleted later, through a posted event, and no event loop runs here.
        // Sending these events by hand removes the screens of this case before the next one opens
        // its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Markers of the comma list, the empty part left out.
    BaseScreen *a = manager->openScreen(str("A"), marked);
    EXPECT_TRUE(a->isMarker(str("home")));
    EXPECT_TRUE(a->isMarker(str("breadcrumb")));
    EXPECT_FALSE(a->isMarker(QString()));
    // The cast relies on the factory registered above, which makes a RecordingScreen for each of
    // the three names.
    auto *b = static_cast<RecordingScreen *>(manager->openScreen(a, str("B")));
    const QVariantMap record{{str("label"), str("TXT_PORT")}, {str("value"), str("2006")}};
    BaseScreen *top = b->openScreen(str("C"), {{str("record"), record}, {str("buttonNr"), 3}});
    ASSERT_NE(top, nullptr);

    // The child's result over its own parameters.
    EXPECT_EQ(top->closeScreen({{str("ok"), true}, {str("buttonNr"), 4}}), b);
    EXPECT_EQ(b->lastResult.value(str("screenname")).toString(), str("C"));
    EXPECT_EQ(b->lastResult.value(str("record")).toMap(), record);
    EXPECT_TRUE(b->lastResult.value(str("ok")).toBool());
    EXPECT_EQ(b->lastResult.value(str("buttonNr")).toInt(), 4);
    // The four entries are "screenname", "record", "buttonNr" and "ok"; the repeated "buttonNr"
    // replaces its entry and adds none.
    EXPECT_EQ(b->lastResult.size(), 4);

    // Home from the screen that carries it closes nothing; from above it
    // closes down to it, each screen handing the result on.
    EXPECT_EQ(a->closeScreensToMarker(str("home")), a);
    // A and B: C has already been closed above, and the call from A itself removed nothing.
    EXPECT_EQ(manager->screens().size(), 2);
    auto *ra = static_cast<RecordingScreen *>(a);
    EXPECT_EQ(b->closeScreensToMarker(str("home"), {{str("button"), str("ButtonHome")}}), a);
    EXPECT_EQ(manager->screens(), QList<BaseScreen *>{a});
    // The name is that of the screen that closed directly above A, so it is B here and no longer
    // C.
    EXPECT_EQ(ra->lastResult.value(str("screenname")).toString(), str("B"));
    EXPECT_EQ(ra->lastResult.value(str("button")).toString(), str("ButtonHome"));
    manager->closeScreensToScreen(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The self-test hooks over a screen of buttons, labels and a text edit:
// shown and hidden, with and without object name, and one button visible
// itself inside a hidden container. The fixture drops the status bar and
// the info field, so the lists hold the fixture's objects only.
class HookScreen : public BaseScreen {
    Q_OBJECT

public:
    HookScreen() : BaseScreen(nullptr)
    {
        delete statusBar;
        // Deleting a child takes it out of the screen's child list, but the base class still holds
        // the pointer. Setting it to null keeps later code from using the dead object, or deleting
        // it again.
        statusBar = nullptr;
        delete infoArea;
        infoArea = nullptr;
        // The order of creation matters: the hooks list the objects in this order, and the
        // expected lists of the test below follow it.
        okButton = button("ButtonOk", "Okay");
        plain = button("", "Plain");
        plainNamed = button("ButtonPlain", "Plain");
        hiddenOk = button("ButtonOk", "Secret");
        hiddenOk->hide();
        button("", "Ghost")->hide();
        auto *container = new QWidget(centralArea);
        // The container is hidden, the button inside is not hidden itself. It still cannot be
        // seen, so the hooks have to count it among the hidden ones.
        container->hide();
        inner = button("ButtonInner", "Inner", container);
        label("title", "Title");
        label("", "Note");
        label("hiddenLabel", "Hidden")->hide();
        auto *edit = new QTextEdit(centralArea);
        edit->setObjectName(str("helpView"));
        edit->setPlainText(str("Some help"));
    }
    // The base version writes into the headline label of the info field, which this screen has
    // deleted. A language change event must therefore end here.
    void changeLanguage() override {}

    // Plain pointers for the tests to compare and click; the objects belong to the screen through
    // their parents.
    QPushButton *okButton, *plain, *plainNamed, *hiddenOk, *inner;

private:
    // Without a parent given the button goes directly on the content area. An empty name leaves
    // the button without object name, the case in which the hooks may fall back to its text.
    QPushButton *button(const char *name, const char *text, QWidget *parent = nullptr)
    {
        auto *b = new QPushButton(str(text), parent ? parent : centralArea);
        b->setObjectName(str(name));
        return b;
    }
    QLabel *label(const char *name, const char *text)
    {
        auto *l = new QLabel(str(text), centralArea);
        l->setObjectName(str(name));
        return l;
    }
};

TEST_F(ScreenTest, SelfTestHooksListButtonsAndLabelsByMode)
{
    HookScreen screen;
    screen.show();
    // Widgets count as visible only once their window is shown, so before this the visible and
    // hidden lists would not differ as expected.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    struct Case {
        int mode;
        QStringList buttons;
        QStringList labels;
    };
    // What the modes without a choice give: the object name, or the text where the name is empty.
    // So the unnamed buttons appear as "Plain" and "Ghost", the unnamed label as "Note".
    const QStringList allNames{str("ButtonOk"), str("Plain"), str("ButtonPlain"),
                               str("ButtonOk"), str("Ghost"), str("ButtonInner")};
    const QStringList allLabels{str("title"), str("Note"), str("hiddenLabel"), str("helpView")};
    // The rows show the mode as a sum: 1 takes the visible objects, 2 the hidden ones, both or
    // neither take all; 4 asks for the object name, 8 for the text. Mode 6 is 2 + 4, hidden
    // objects by name: "ButtonOk", an empty string for the unnamed "Ghost", and "ButtonInner".
    // With 4 an empty name stays empty; with neither 4 nor 8 the text takes its place, so mode 2
    // gives "Ghost" there.
    const Case cases[] = {
        {5, {str("ButtonOk"), str(""), str("ButtonPlain")}, {str("title"), str(""), str("helpView")}},
        {9, {str("Okay"), str("Plain"), str("Plain")}, {str("Title"), str("Note"), str("Some help")}},
        {1, {str("ButtonOk"), str("Plain"), str("ButtonPlain")}, {str("title"), str("Note"), str("helpView")}},
        {6, {str("ButtonOk"), str(""), str("ButtonInner")}, {str("hiddenLabel")}},
        {10, {str("Secret"), str("Ghost"), str("Inner")}, {str("Hidden")}},
        {2, {str("ButtonOk"), str("Ghost"), str("ButtonInner")}, {str("hiddenLabel")}},
        {0, allNames, allLabels},
        {3, allNames, allLabels},
        {4,
         {str("ButtonOk"), str(""), str("ButtonPlain"), str("ButtonOk"), str(""), str("ButtonInner")},
         {str("title"), str(""), str("hiddenLabel"), str("helpView")}},
        {12,
         {str("Okay"), str("Plain"), str("Plain"), str("Secret"), str("Ghost"), str("Inner")},
         {str("Title"), str("Note"), str("Hidden"), str("Some help")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(screen.getAllButtonTexts(c.mode), c.buttons);
        EXPECT_EQ(screen.getAllLabelTexts(c.mode), c.labels);
    }
}

TEST_F(ScreenTest, ClickButtonByTextObjectNameAndTranslatedName)
{
    HookScreen screen;
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Gives the object name a translation that differs from the button's text "Okay", so the three
    // ways of finding the button can be told apart.
    translator.set("TransCommon", "ButtonOk", str("Confirm"));
    // The position in this list is the index in the spies and in the expected totals below.
    QList<QPushButton *> all{screen.okButton, screen.plain, screen.plainNamed, screen.hiddenOk, screen.inner};
    // A signal spy cannot be copied, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton *b : all)
        spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
    auto clicks = [&] {
        QList<int> n;
        for (auto &spy : spies)
            n.append(int(spy->size()));
        return n;
    };

    struct Case {
        const char *text;
        QList<int> clicked; // running totals per button
    };
    // The totals run on from row to row, so the order of the rows matters. The first three each
    // add one click to the same button, 1, 2, 3; "Plain" adds one to two buttons at once; the last
    // three must leave all totals as they are.
    const Case cases[] = {
        {"Okay", {1, 0, 0, 0, 0}},     // by text
        {"ButtonOk", {2, 0, 0, 0, 0}}, // by name; the hidden namesake stays
        {"Confirm", {3, 0, 0, 0, 0}},  // by the translation of the name
        {"Plain", {3, 1, 1, 0, 0}},    // every visible match
        {"Secret", {3, 1, 1, 0, 0}},   // hidden: not clicked
        {"Inner", {3, 1, 1, 0, 0}},    // inside a hidden container
        {"okay", {3, 1, 1, 0, 0}},     // exact case only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        screen.clickButton(str(c.text), 50);
        // Pressed at once, released with the click after the press time.
        for (int i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->isDown(), c.clicked[i] > clicks()[i]) << i;
        // Released together with the click: wait for that, not for a time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::none_of(all.cbegin(), all.cend(), [](const QPushButton *b) { return b->isDown(); }); }));
        EXPECT_EQ(clicks(), c.clicked);
        EXPECT_FALSE(screen.okButton->isDown());
    }

    // A second call while the button is held holds it longer: one click.
    screen.clickButton(str("Okay"), 50);
    screen.clickButton(str("Okay"), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.okButton->isDown(); }));
    // Handles events still pending after the release, so that a second click, if one were queued,
    // would be counted by the next line. The table left this button at 3, one click makes 4.
    QTest::qWait(0);
    EXPECT_EQ(spies[0]->size(), 4);
}

TEST_F(ScreenTest, ButtonsRunTheScreensSlotsByName)
{
    ButtonScreen screen(nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // buttonClicked is overloaded, so the variant that carries the id has to be chosen. The spies
    // listen to the bars themselves and thus also notice clicks for which the screen has no slot.
    QSignalSpy menuClicks(screen.menu(), qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    QSignalSpy statusClicks(screen.status()->autoConnectableBar(),
                            qOverload<const QString &>(&AutoConnectableBar::buttonClicked));

    // A simulated mouse click takes the same way as a real one, including the check whether the
    // button is enabled.
    QTest::mouseClick(screen.menu()->button(str("ButtonOk")), Qt::LeftButton);
    EXPECT_EQ(screen.calls, QStringList{str("ok")});
    ASSERT_EQ(menuClicks.size(), 1);
    EXPECT_EQ(menuClicks[0][0].toString(), str("ButtonOk"));

    // A button without slot only reports its id.
    QTest::mouseClick(screen.menu()->button(str("ButtonNext")), Qt::LeftButton);
    // The list of calls stays at one entry while the bar's signal comes a second time.
    EXPECT_EQ(screen.calls.size(), 1);
    EXPECT_EQ(menuClicks.last()[0].toString(), str("ButtonNext"));

    // The disabled button's slot runs once the screen enables it.
    QAbstractButton *back = screen.menu()->button(str("ButtonBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    // A disabled button swallows the click: neither the slot nor the bar's signal follows, so the
    // counts stay at 1 and 2.
    EXPECT_EQ(screen.calls.size(), 1);
    EXPECT_EQ(menuClicks.size(), 2);
    // Enabling is all that is needed; the link to the slot existed while the button was disabled.
    back->setEnabled(true);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen.calls, QStringList({str("ok"), str("back")}));
    EXPECT_EQ(menuClicks.last()[0].toString(), str("ButtonBack"));

    QTest::mouseClick(screen.status()->autoConnectableBar()->button(str("ButtonHelp")), Qt::LeftButton);
    EXPECT_EQ(screen.calls.last(), str("help"));
    // One signal only: the clicks in the menu bar before were not reported by the status bar, so
    // each bar speaks for its own buttons.
    ASSERT_EQ(statusClicks.size(), 1);
    EXPECT_EQ(statusClicks[0][0].toString(), str("ButtonHelp"));
}

} // namespace

#include "basescreen_widgettest.moc"
