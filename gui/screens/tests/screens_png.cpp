// The screen frames as a user sees them, at one screen type per program
// (FRAME_SCREEN_TYPE): a full screen, an operative screen with its two
// status-bar buttons, a storybook screen and the help screen, each painted with a style
// sheet that colours the frame widgets, grabbed into a PNG in the build
// folder (test_output) and probed for the areas' places and colours.
#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "autoconnectablebar.h"
#include "contentrealm.h"
#include "fullscreen.h"
#include "guialarmobserver.h"
#include "helpscreen.h"
#include "infofield.h"
#include "menubar.h"
#include "operativescreen.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "statusbar.h"
#include "storybookscreen.h"
#include "testtranslator.h"
#include "texteditwidget.h"

namespace {

// Each test builds a screen from the real widgets, lets grab() style, show and render it into a
// QImage, and then checks widget geometry against the areas of ScreenGeometryManager and pixels
// against the colours of the style sheet. Probe reaches the frame widgets by inheritance, while
// filled() and ink() do the pixel work. The screen type is set up once for the suite; the
// translator is new for each test, and the alarms live in a singleton that TearDown empties.
// Alarms and translated texts have to be in place before the grab, because the picture is a
// snapshot that later changes don't reach.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// These repeat the rgb() values of the style sheet below, since the probes compare exact pixels. A
// colour changed in one place alone makes the probes of its area fail.
const QColor StatusColour(20, 60, 140);
const QColor InfoColour(30, 120, 60);
const QColor ContentColour(90, 90, 90);
const QColor MenuColour(140, 50, 30);
const QColor Background(250, 250, 0);

// The selectors with # match the object name as well as the class, so a renamed status bar or
// content widget would lose its background here. The white label text is what the help screen test
// later finds by brightness.
const char *const StyleSheet = "BaseScreen { background: rgb(250, 250, 0); }"
                               "StatusBar#statusBar { background: rgb(20, 60, 140); }"
                               "InfoField { background: rgb(30, 120, 60); }"
                               "ContentRealm#centralArea { background: rgb(90, 90, 90); }"
                               "MenuBar { background: rgb(140, 50, 30); }"
                               "QLabel { color: white; }";

// The frame widgets of a screen, for the probes.
template <typename Base> class Probe : public Base {
public:
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes it
    // do so. The template has no Q_OBJECT, so its meta-object is that of Base and the BaseScreen
    // selector still matches.
    explicit Probe(QWidget *parent = nullptr) : Base(parent) { this->setAttribute(Qt::WA_StyledBackground); }
    // The this-> is needed in these getters: the members belong to a base class that depends on
    // the template parameter, and a bare name would not be looked up there.
    StatusBar *status() const { return this->statusBar; }
    InfoField *info() const { return this->infoArea; }
    ContentRealm *content() const { return this->centralArea; }
    MenuBar *menu() const { return this->menuBar; }
};

// Whether every pixel of the rectangle has the colour.
bool filled(const QImage &image, const QRect &box, const QColor &colour)
{
    // QRect's right() and bottom() lie inside the rectangle, hence the <=: QRect(0, 0, 480, 30)
    // ends at x 479 and y 29. An empty rectangle runs no loop and counts as filled.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// The number of pixels in the rectangle that differ from the colour.
int ink(const QImage &image, const QRect &box, const QColor &colour)
{
    int n = 0;
    // The bounds are inclusive as in filled(), so a result of 0 means the same as filled() being
    // true.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) != colour;
    return n;
}

class ScreensPictureTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, which is enough because the screen type is
    // fixed for the program.
    static void SetUpTestSuite() { setUpTestScreen(FRAME_SCREEN_TYPE, str(GUI_TEST_DATA)); }
    void SetUp() override
    {
        translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("HH:mm"));
        translator.set("TransTechnical", "TXT_ONSCREEN_DATE_FORMAT", str("dd.MM.yy"));
        translator.set("OperativeScreen", "Help", str("Hilfe"));
        translator.set("OperativeScreen", "Messages", str("Meldungen"));
        translator.set("TransCommon", "TXT_INFO", str("Choose a network"));
        translator.set("TransCommon", "TXT_SCREENHEADLINE_HELP", str("Help"));
        translator.set("TransHelp", "TXT_HELP_NETWORK",
                       str("<b>Network</b><br>Enter the address of the scanner, its network mask and the gateway."));
    }
    // The alarm manager outlives the test, and the message button shows the number of alarms, so
    // leftovers would change the count in a later test. Taking entry 0 until none is left avoids
    // indexes that shift while erasing.
    void TearDown() override
    {
        while (AlarmManager::getInstance()->size() > 0)
            AlarmManager::getInstance()->erase(AlarmManager::getInstance()->at(0));
    }

    // Shows the screen, grabs it and keeps the picture as <name>_<type>.png.
    QImage grab(QWidget &screen, const char *name)
    {
        screen.setStyleSheet(str(StyleSheet));
        screen.show();
        // The checks in this function are EXPECT, not ASSERT, because a fatal assertion can't be
        // used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen));
        settle();
        // The widget renders itself into the picture, so window frames or other windows on top of
        // it don't show up.
        const QImage image = screen.grab().toImage();
        // The probes use area coordinates directly as pixel coordinates. With a device pixel ratio
        // of 2 the picture would be twice as wide and high, and this check would report it.
        EXPECT_EQ(image.size(), geo()(AREA_SCREEN).size());
        const QString folder = str(GUI_TEST_OUTPUT);
        // Succeeds too when the folder already exists.
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(
            folder + QLatin1Char('/') + str(name) + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png"), "PNG"));
        return image;
    }
    static const ScreenGeometryManager &geo() { return *ScreenGeometryManager::getInstance(); }

    TestTranslator translator;
};

TEST_F(ScreensPictureTest, AFullScreenShowsNothingButItsContentFromTheTopLeftCorner)
{
    Probe<FullScreen> screen;
    const QImage image = grab(screen, "fullscreen");
    const QRect all = geo()(AREA_SCREEN);
    EXPECT_EQ(all.topLeft(), QPoint(0, 0));
    EXPECT_EQ(screen.content()->geometry(), all);
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(screen.status()->isHidden());
    EXPECT_TRUE(screen.info()->isHidden());
    EXPECT_TRUE(screen.menu()->isHidden());
    // Beyond the geometry, this shows that no other widget covers part of the content.
    EXPECT_TRUE(filled(image, all, ContentColour));
}

TEST_F(ScreensPictureTest, AnOperativeScreenHasItsFourAreasAndTwoStatusButtons)
{
    // The same alarm with two different second arguments counts as two entries, which gives the
    // "(2)" expected on the message button.
    AlarmManager::getInstance()->insert(TestAlarm, 1);
    AlarmManager::getInstance()->insert(TestAlarm, 2);
    Probe<OperativeScreen> screen;
    screen.changeLanguage();
    const QImage image = grab(screen, "operativescreen");

    struct Area {
        QWidget *widget;
        ScreenArea area;
        QColor colour;
    };
    const Area areas[] = {{screen.status(), AREA_STATUSBAR, StatusColour},
                          {screen.info(), AREA_INFO, InfoColour},
                          {screen.content(), AREA_CONTENT, ContentColour},
                          {screen.menu(), AREA_MENUBAR, MenuColour}};
    for (const Area &a : areas) {
        // Adds the area's number to a failure message, as the loop's checks share their lines.
        SCOPED_TRACE(a.area);
        // Checked apart from the geometry, because a hidden widget can still have the right one.
        EXPECT_FALSE(a.widget->isHidden());
        EXPECT_EQ(a.widget->geometry(), geo()(a.area));
    }
    // The content and the ends of the bars in their colours; the info
    // field's colour right below the status bar.
    EXPECT_TRUE(filled(image, geo()(AREA_CONTENT), ContentColour));
    // One pixel in from the corner, clear of the buttons and texts: on 480x272 this is (478, 1),
    // and the info probe below is (1, 31).
    EXPECT_EQ(image.pixelColor(geo()(AREA_STATUSBAR).right() - 1, 1), StatusColour);
    EXPECT_EQ(image.pixelColor(1, geo()(AREA_INFO).top() + 1), InfoColour);
    EXPECT_EQ(image.pixelColor(geo()(AREA_MENUBAR).center()), MenuColour);
    // The checks above take their expected places from the geometry manager itself, so fixed
    // numbers for one type guard the manager too. The heights 30, 30, 181 and 31 add up to 272
    // without a gap.
    if (str(FRAME_SCREEN_NAME) == str("480x272")) {
        EXPECT_EQ(geo()(AREA_STATUSBAR), QRect(0, 0, 480, 30));
        EXPECT_EQ(geo()(AREA_INFO), QRect(0, 30, 480, 30));
        EXPECT_EQ(geo()(AREA_CONTENT), QRect(0, 60, 480, 181));
        EXPECT_EQ(geo()(AREA_MENUBAR), QRect(0, 241, 480, 31));
    }

    // The two buttons side by side in the status bar, each painted.
    AutoConnectableBar *bar = screen.status()->autoConnectableBar();
    QAbstractButton *help = bar->button(str("ButtonHelp"));
    QAbstractButton *messages = bar->button(str("ButtonMessages"));
    ASSERT_NE(help, nullptr);
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(help->text(), str("Hilfe"));
    EXPECT_FALSE(help->isEnabled());
    EXPECT_EQ(messages->text(), str("Meldungen (2)"));
    EXPECT_TRUE(messages->isEnabled());
    // mapTo() turns the button's own origin into screen coordinates, which are also those of the
    // picture.
    const QRect helpOnScreen(help->mapTo(&screen, QPoint(0, 0)), help->size());
    const QRect messagesOnScreen(messages->mapTo(&screen, QPoint(0, 0)), messages->size());
    EXPECT_TRUE(geo()(AREA_STATUSBAR).contains(helpOnScreen));
    EXPECT_TRUE(geo()(AREA_STATUSBAR).contains(messagesOnScreen));
    EXPECT_LE(helpOnScreen.right(), messagesOnScreen.left());
    // A bare stretch of status bar would give 0, so more than 50 differing pixels mean that the
    // button was painted.
    EXPECT_GT(ink(image, helpOnScreen, StatusColour), 50);
    EXPECT_GT(ink(image, messagesOnScreen, StatusColour), 50);
}

TEST_F(ScreensPictureTest, AStorybookScreenHasNoInfoAreaAndItsContentReachesUpToTheStatusBar)
{
    Probe<StorybookScreen> screen;
    EXPECT_EQ(screen.objectName(), str("StorybookScreen"));
    screen.changeLanguage();
    const QImage image = grab(screen, "storybookscreen");
    // The content takes over the info area's rows and keeps its lower right corner: on 480x272 it
    // covers rows 30 to 240, 211 rows instead of 181.
    const QRect content(QPoint(0, geo()(AREA_INFO).top()), geo()(AREA_CONTENT).bottomRight());
    EXPECT_EQ(screen.content()->geometry(), content);
    if (str(FRAME_SCREEN_NAME) == str("480x272")) {
        EXPECT_EQ(content, QRect(QPoint(0, 30), QPoint(479, 240)));
    }
    EXPECT_TRUE(screen.info()->isHidden());
    EXPECT_FALSE(screen.status()->isHidden());
    EXPECT_FALSE(screen.menu()->isHidden());
    EXPECT_TRUE(filled(image, content, ContentColour));
    EXPECT_EQ(ink(image, geo()(AREA_INFO), ContentColour), 0);
    EXPECT_EQ(image.pixelColor(geo()(AREA_MENUBAR).center()), MenuColour);
    EXPECT_EQ(screen.status()->autoConnectableBar()->buttons().size(), 2);
}

TEST_F(ScreensPictureTest, TheHelpScreenShowsItsInfoLineOnTopAndItsTextInsideItsMargins)
{
    // Opened by name through the screen manager, so its info line shows
    // its breadcrumb.
    struct Factory : IScreenFactory {
        BaseScreen *createScreen(QWidget *parent) override { return new Probe<HelpScreen>(parent); }
    } factory;
    ScreenManager *manager = ScreenManager::getInstance();
    manager->registerScreen(str("ProbeHelp"), &factory);
    QWidget main;
    main.resize(geo()(AREA_SCREEN).size());
    // The screen becomes a child of this widget, and a child of a hidden parent would not be
    // exposed in grab().
    main.show();
    manager->init(&main);
    // A static_cast, because Probe has no meta-object of its own for qobject_cast to test. It
    // holds since the factory registered under this name creates exactly this type.
    auto *opened = static_cast<Probe<HelpScreen> *>(
        manager->openScreen(str("ProbeHelp"), {{str("text"), str("TXT_HELP_NETWORK")}}));
    ASSERT_NE(opened, nullptr);
    Probe<HelpScreen> &screen = *opened;
    const QImage image = grab(screen, "helpscreen");

    // With the status bar hidden the info field moves to the top and the content follows it: on
    // 480x272 rows 0 to 29, then 30 to 240.
    const QRect info(QPoint(0, 0), geo()(AREA_INFO).size());
    const QRect content(QPoint(0, info.height()), geo()(AREA_CONTENT).bottomRight());
    EXPECT_TRUE(screen.status()->isHidden());
    EXPECT_EQ(screen.info()->geometry(), info);
    EXPECT_EQ(screen.content()->geometry(), content);
    EXPECT_EQ(screen.menu()->geometry(), geo()(AREA_MENUBAR));
    EXPECT_EQ(image.pixelColor(1, 1), InfoColour);
    EXPECT_EQ(image.pixelColor(info.right() - 1, info.bottom() - 1), InfoColour);
    EXPECT_EQ(screen.info()->headlineLabel()->text(), str("Help"));
    // Counts bright pixels as the sign of painted text. The info colour has a grey value of 79 and
    // white has 255, so a limit of 200 separates them.
    int white = 0;
    for (int y = info.top(); y <= info.bottom(); ++y)
        for (int x = info.left(); x <= info.right(); ++x)
            white += qGray(image.pixel(x, y)) > 200;
    EXPECT_GT(white, 30);

    // The view 10 pixels inside the content on every side, on the screen
    // of every type; the margin in the content's colour, the text inked.
    TextEditWidget *view = screen.textView();
    ASSERT_NE(view, nullptr);
    const QRect viewOnScreen(view->mapTo(&screen, QPoint(0, 0)), view->size());
    // On 480x272 the content from (0, 30) to (479, 240) leaves the view (10, 40) to (469, 230).
    EXPECT_EQ(viewOnScreen, content.adjusted(10, 10, -10, -10));
    EXPECT_TRUE(filled(image, QRect(content.left(), content.top(), content.width(), 10), ContentColour));
    EXPECT_TRUE(filled(image, QRect(content.left(), content.top(), 10, content.height()), ContentColour));
    // As right() is inside the rectangle, right() - 9 with a width of 10 covers the last ten
    // columns, 470 to 479 on 480x272. The bottom strip below works the same way.
    EXPECT_TRUE(filled(image, QRect(content.right() - 9, content.top(), 10, content.height()), ContentColour));
    EXPECT_TRUE(filled(image, QRect(content.left(), content.bottom() - 9, content.width(), 10), ContentColour));
    const QRect firstLine(viewOnScreen.topLeft(), QSize(viewOnScreen.width() / 2, view->fontMetrics().height() + 4));
    EXPECT_GT(ink(image, firstLine, ContentColour), 40);

    QAbstractButton *ok = screen.menu()->button(str("ButtonOk"));
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isHidden());
    // The screens are closed and their deferred deletions delivered by hand, as no event loop
    // follows in this test. This happens while the main widget and the local factory still exist.
    manager->closeScreensToScreen(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
