// The message screen, the alarm screens and the spin-box input screen as a
// user sees them, at one screen type per program (TEST_SCREEN_TYPE): opened
// by name from a recording opener, painted into PNGs in the build folder
// (test_output) and probed for their layout, their importance looks and
// what goes back to the opener; the alarm screens over the real alarm
// container and its observer.
#include <thread>

#include <QAbstractButton>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "alarmscreen.h"
#include "autoconnectablebar.h"
#include "baseapplication.h"
#include "datainputfield.h"
#include "guialarmelement.h"
#include "guialarmobserver.h"
#include "icontextbutton.h"
#include "languagemanager.h"
#include "messagescreen.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "recordingscreen.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "spinboxscreen.h"
#include "statusbar.h"
#include "testtranslator.h"
#include "texteditwidget.h"
#include "waitfor.h"

namespace {

// Test texts are written as plain literals and read as UTF-8 here, so identifiers, parameter keys
// and expected labels are compared as QString without an implicit conversion.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Registered by address in SetUpTestSuite, so it lives at namespace scope and outlasts every test
// of the program.
RecordingScreenFactory openerFactory;

// The first number is the importance that decides title and rank: AlarmB with 3 shows "Stoerung".
// The tests lean on the differences: A and C share importance 4, N with 2 ranks before B, K is the
// one that asks for a confirmation, and Z with 0 never reaches the active list.
const BasicAlarmDescriptor AlarmB(3, 0x230, 1, "Alarm B", 0, 0);
const BasicAlarmDescriptor AlarmA(4, 0x230, 2, "Alarm A", 0, 0);
const BasicAlarmDescriptor AlarmC(4, 0x230, 3, "Alarm C", 0, 0);
const BasicAlarmDescriptor AlarmK(5, 0x230, 4, "Alarm K", 1, 0);
const BasicAlarmDescriptor AlarmN(2, 0x230, 5, "Alarm N", 0, 0);
const BasicAlarmDescriptor AlarmZ(0, 0x230, 6, "Alarm Z", 0, 0);

// The three stops of an importance's border gradient.
QList<QColor> borderColours(int importance)
{
    // An importance outside 3 to 6 gives an empty list, and the tests use that emptiness as the
    // sign that no icon, no frame style and no border colour may show.
    switch (importance) {
    case 3:
        return {QColor(207, 62, 0), QColor(231, 84, 21), QColor(255, 105, 41)};
    case 4:
        return {QColor(255, 143, 0), QColor(255, 172, 0), QColor(255, 200, 0)};
    case 5:
        return {QColor(40, 148, 173), QColor(47, 172, 201), QColor(53, 196, 229)};
    case 6:
        return {QColor(104, 173, 186), QColor(129, 190, 202), QColor(154, 207, 217)};
    default:
        return {};
    }
}

// Adds up the differences of the three channels, which leaves room for gradient steps and
// rounding. Stops of different importances are at least 73 apart, for example (47, 172, 201) of 5
// and (104, 173, 186) of 6, so with a limit below 30 no pixel can match two importances.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
}

// For an importance without colours the loop has nothing to compare and the answer is false.
bool isBorderColour(const QColor &pixel, int importance)
{
    for (const QColor &c : borderColours(importance))
        if (near(pixel, c))
            return true;
    return false;
}

// Screen type 1 has its own reference positions, so the layout tests pick their expected
// rectangles by this.
bool typeOne()
{
    return ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480;
}

// Expected places are written in reference coordinates and go through the same geometry manager
// that the program's scaling uses, so one set of numbers serves each screen type.
QPoint scaled(int x, int y)
{
    return (*ScreenGeometryManager::getInstance())(QPoint(x, y));
}

QRect scaled(int x, int y, int w, int h)
{
    return (*ScreenGeometryManager::getInstance())(QRect(x, y, w, h));
}

// Looks in the bar named "menuBar" and gives null when the screen has no such bar. Callers assert
// on the result or, as shownBy does, treat null as a disabled button.
QAbstractButton *barButton(BaseScreen *screen, const char *id)
{
    auto *bar = screen->findChild<MenuBar *>(str("menuBar"));
    return bar ? bar->button(str(id)) : nullptr;
}

// This button sits in the status bar's own bar, not in the menu bar, so barButton does not find
// it.
QAbstractButton *messagesButton(BaseScreen *screen)
{
    auto *status = screen->findChild<StatusBar *>();
    return status ? status->autoConnectableBar()->button(str("ButtonMessages")) : nullptr;
}

// The alarm container is one shared instance that outlives a test, so leftovers would show up in
// the next test's list. The size is read again after each erase because the entries move up.
void clearAlarms()
{
    AlarmManager *container = AlarmManager::getInstance();
    while (container->size() > 0)
        container->erase(container->at(0));
}

class MessageScreensTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The screen type has to be set before anything is scaled, and
    // the opener registered before SetUp asks for it by name. The observer's instance is fetched
    // only for the effect of having it, as its result is dropped. mkpath also succeeds when the
    // folder is already there.
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA));
        ScreenManager::getInstance()->registerScreen(str("Opener"), &openerFactory);
        GuiAlarmObserver::getInstance();
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }

    // The main widget gets its scaled size and is shown before the manager receives it, and the
    // alarms are cleared before the first screen opens. A failed assertion here makes googletest
    // skip the test body, so the tests can use opener without a check.
    void SetUp() override
    {
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        clearAlarms();
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
        ASSERT_NE(opener, nullptr);
    }

    // Screens closed here may be deleted later through the event loop, which does not run between
    // tests. The deferred deletions are therefore sent by hand, while the main widget still
    // exists, and the alarms go last, when no closed screen is waiting to be deleted.
    void TearDown() override
    {
        manager()->closeTopMostScreen();
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearAlarms();
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }

    // The main widget as shown, saved as <name>_<type>.png.
    QImage picture(const char *name)
    {
        // Pending work has to be done before the grab, or the picture and the pixels probed in it
        // could show a half-finished layout.
        settle();
        const QImage image = main.grab().toImage();
        // GUI_TEST_OUTPUT is joined to the pattern by literal concatenation, so it must expand to
        // a string literal. TEST_SCREEN_NAME keeps the pictures of the programs for different
        // screen types apart.
        image.save(str(GUI_TEST_OUTPUT "/%1_%2.png").arg(str(name), str(TEST_SCREEN_NAME)));
        return image;
    }

    template <typename T> T *openAs(const char *name, const QVariantMap &params)
    {
        // Opening through the opener is what makes the screen's result arrive in
        // opener->lastResult. A missing screen is reported with EXPECT because googletest's ASSERT
        // macros need a void function, so callers must still assert on the returned pointer.
        auto *screen = qobject_cast<T *>(opener->openScreen(str(name), params));
        EXPECT_NE(screen, nullptr) << name;
        if (screen) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        }
        return screen;
    }

    // googletest builds a new fixture for each test, so each one starts with a fresh main widget,
    // which is destroyed only after TearDown has closed the screens.
    QWidget main;
    // Set in SetUp and valid until TearDown closes the screens; the fixture itself does not delete
    // it.
    RecordingScreen *opener = nullptr;
};

// The message screen ------------------------------------------------------

TEST_F(MessageScreensTest, EachImportanceHasItsTitleIconAndFrameAndTheOthersNone)
{
    struct Case {
        int importance;
        const char *title;
    };
    // The values 0 and 7 are the neighbours that must show neither title, icon nor frame.
    const Case cases[] = {{3, "Stoerung"}, {4, "Warnung"}, {5, "Hinweis"}, {6, "Information"}, {0, ""}, {7, ""}};
    // The frame is 4 reference units wide, and half of this puts the probes below in the middle of
    // a border.
    const int frameWidth = ScreenGeometryManager::getInstance()->scaleX(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.importance);
        auto *message = qobject_cast<MessageScreen *>(
            MessageScreen::open(str("Der Deckel ist offen."), c.importance, str(",,ButtonOk")));
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(message));
        const QImage image = picture(qPrintable(str("message_importance_%1").arg(c.importance)));

        EXPECT_EQ(message->titleLabel()->text(), str(c.title));
        EXPECT_EQ(message->titleLabel()->objectName(), str("messagehead"));
        EXPECT_EQ(message->textArea()->objectName(), str("messagetext"));
        // Both sides are "is empty" answers: an importance with colours must have an icon, one
        // without must have none. The frame's style sheet is checked in the same way.
        EXPECT_EQ(message->iconLabel()->pixmap().isNull(), borderColours(c.importance).isEmpty());
        EXPECT_EQ(message->frame()->styleSheet().isEmpty(), borderColours(c.importance).isEmpty());

        // The frame covers the info field and the content area; its left
        // and bottom borders carry the importance's colour, nowhere else on
        // the picture does any border colour show at its edge.
        const QRect area = (*ScreenGeometryManager::getInstance())(AREA_INFO_CONTENT);
        const QPoint left(area.left() + frameWidth / 2, area.center().y());
        const QPoint bottom(area.center().x(), area.bottom() - frameWidth / 2);
        // Each probe is tested against all four importances, so a wrong colour fails as well as a
        // missing one. For 0 and 7 nothing is expected to match.
        for (int other : {3, 4, 5, 6}) {
            const bool expected = other == c.importance;
            EXPECT_EQ(isBorderColour(image.pixelColor(left), other), expected) << other;
            EXPECT_EQ(isBorderColour(image.pixelColor(bottom), other), expected) << other;
        }
        // The icon shows its picture at its place (reference x 30, or 40
        // on screen type 1).
        const QPoint icon = scaled(typeOne() ? 40 : 30, 25);
        EXPECT_EQ(message->iconLabel()->pos(), icon);
        if (!borderColours(c.importance).isEmpty()) {
            // The probe lies in the middle of the icon's width and a fifth of its height down. It
            // is compared with a background pixel two frame widths below the top edge, which is
            // clear of the top border.
            const QPoint middle = area.topLeft() + icon +
                                  QPoint(message->iconLabel()->width() / 2, message->iconLabel()->height() / 5);
            EXPECT_NE(image.pixelColor(middle), image.pixelColor(area.center().x(), area.top() + 2 * frameWidth));
        }
        manager()->closeScreen(message, {});
    }
}

TEST_F(MessageScreensTest, TheTitleSitsOnTheTextAndTheTextInItsRectangle)
{
    auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(str("Kurz"), 5, str(",,ButtonOk")));
    ASSERT_NE(message, nullptr);
    // Both variants end at the same right edge: 143 + 239 and 153 + 229 are 382 for the title, 141
    // + 319 and 151 + 309 are 460 for the text. Only the left edge moves with the wider icon place
    // of screen type 1.
    const QRect head = typeOne() ? scaled(143, 62, 239, 17) : scaled(153, 62, 229, 17);
    const QRect text = typeOne() ? scaled(141, 79, 319, 120) : scaled(151, 82, 309, 117);
    const QRect title = message->titleLabel()->geometry();
    EXPECT_EQ(title.left(), head.left());
    EXPECT_EQ(title.width(), head.width());
    // QRect::bottom() is the last row inside, so the + 1 asks for a title that ends directly above
    // head. With head at 62 its last row is 61, unscaled. The height is left to the font and only
    // has to be positive.
    EXPECT_EQ(title.bottom() + 1, head.top());
    EXPECT_GT(title.height(), 0);
    const QRect shown = message->textArea()->geometry();
    EXPECT_EQ(shown.left(), text.left());
    EXPECT_EQ(shown.width(), text.width());
    // The bottom edge is fixed while the top may reach higher than the reference rectangle. Both
    // variants end at the same row, 79 + 120 - 1 and 82 + 117 - 1 being 198.
    EXPECT_EQ(shown.bottom(), text.bottom());
    EXPECT_LT(shown.top(), text.top());
    // The info field gives its place to the message.
    EXPECT_FALSE(message->findChild<QWidget *>(str("infoArea"))->isVisible());
}

TEST_F(MessageScreensTest, TheScannerLayoutsShowNoFrameButTitleAndIcon)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    // The layout is kept in the shared geometry manager and outlives this test, so APP_DEFAULT
    // must stay last in the list for the tests that follow.
    for (AppType layout : {APP_ORVALO2, APP_PEMOVIEW, APP_DEFAULT}) {
        SCOPED_TRACE(int(layout));
        geo->setApplicationLayout(layout);
        auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(str("Kurz"), 5, str("ButtonOk")));
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(message));
        // The last two layouts save under the same name, so the file that stays is the one of
        // APP_DEFAULT.
        const QImage image = picture(layout == APP_ORVALO2 ? "message_orvalo2" : "message_layout");
        const QRect area = (*geo)(AREA_INFO_CONTENT);
        EXPECT_EQ(message->frame()->isVisible(), layout == APP_DEFAULT);
        // Probes one pixel inside the left edge, where importance 5 would have its border if the
        // frame were shown.
        EXPECT_EQ(isBorderColour(image.pixelColor(area.left() + 1, area.center().y()), 5), layout == APP_DEFAULT);
        EXPECT_EQ(message->titleLabel()->text(), str("Hinweis"));
        EXPECT_FALSE(message->iconLabel()->pixmap().isNull());
        manager()->closeScreen(message, {});
    }
}

TEST_F(MessageScreensTest, TheScrollBarShowsOnlyWhenTheTextDoesNotFit)
{
    QString longText;
    // Thirty lines are far more than the text rectangle of 120 reference units can show, whatever
    // the screen type.
    for (int i = 1; i <= 30; ++i)
        longText += str("Zeile %1 einer langen Meldung<br>").arg(i);
    for (const auto &[text, scrolls] : {std::pair{str("Eine Zeile."), false}, std::pair{longText, true}}) {
        SCOPED_TRACE(scrolls);
        auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(text, 6, str(",,ButtonOk")));
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(message));
        picture(scrolls ? "message_long" : "message_short");
        // The policy is always on in both cases, yet the bar may be visible only for the long
        // text. Visibility is therefore checked on the bar itself, as the policy says nothing
        // about it.
        QScrollBar *bar = message->textArea()->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), scrolls);
        EXPECT_EQ(message->textArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        if (scrolls) {
            // The bar is a touch target, so it has to be at least 75 reference units wide.
            EXPECT_GE(bar->width(), ScreenGeometryManager::getInstance()->scaleX(75));
        }
        manager()->closeScreen(message, {});
    }
}

TEST_F(MessageScreensTest, OkTakesTheThirdPlaceAndTheTapGoesBackWithTheOpenersKeys)
{
    // The opener's own "text" and "importance" win over the arguments.
    auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(
        str("Argument"), 3, str(",,ButtonOk"),
        {{str("action"), str("ask1")}, {str("text"), str("Aus den Parametern")}, {str("importance"), 6}}));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(message));
    picture("message_ok_third");
    // The button string is split at its commas and the empty places are kept, because they are
    // what moves the OK button to the third place.
    EXPECT_EQ(message->getParameters().value(str("buttons")).toStringList(),
              QStringList({str(""), str(""), str("ButtonOk")}));
    EXPECT_EQ(message->textArea()->toPlainText(), str("Aus den Parametern"));
    EXPECT_EQ(message->titleLabel()->text(), str("Information"));
    QAbstractButton *ok = barButton(message, "ButtonOk");
    ASSERT_NE(ok, nullptr);
    // The bar is divided into five equal places. With a width of 640 a place is 128 wide, and the
    // centre of the third one must lie from 256 up to but not including 384.
    const int slot = message->findChild<MenuBar *>(str("menuBar"))->width() / 5;
    EXPECT_GE(ok->geometry().center().x(), 2 * slot);
    EXPECT_LT(ok->geometry().center().x(), 3 * slot);
    EXPECT_EQ(ok->text(), str("OK"));

    QTest::mouseClick(ok, Qt::LeftButton);
    // The return to the opener is waited for, as the result may only be read once the opener is
    // the active screen again.
    ASSERT_TRUE(waitFor([this] { return manager()->getActiveScreen() == opener; }));
    EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str("ButtonOk"));
    // "action" was passed in by the opener and means nothing to the message; it comes back
    // unchanged so that the opener can tell which question was answered.
    EXPECT_EQ(opener->lastResult.value(str("action")).toString(), str("ask1"));
    EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("MessageScreen"));
}

TEST_F(MessageScreensTest, AnAlarmWinsOverImportanceAndTextAndPlainTextShowsAsItIs)
{
    AlarmManager::getInstance()->insert(AlarmB, 0);
    // The element is built from the container's entry, so the alarm has to be inserted first.
    const GuiAlarmElement element(AlarmManager::getInstance()->at(0));
    auto *alarm = openAs<MessageScreen>(
        "MessageScreen",
        {{str("alarm"), QVariant::fromValue(element)}, {str("importance"), 6}, {str("text"), str("nicht dies")}});
    ASSERT_NE(alarm, nullptr);
    // The title follows importance 3 of Alarm B and not the 6 given beside it, which would read
    // "Information".
    EXPECT_EQ(alarm->titleLabel()->text(), str("Stoerung"));
    // Only the start is compared because more text follows the alarm's own message.
    EXPECT_TRUE(alarm->textArea()->toPlainText().startsWith(str("Alarm B")))
        << alarm->textArea()->toPlainText().toStdString();

    // Markup and a property reference of an escaped text stay as they are.
    const QString raw = str("<b>Fett</b> & $prop(UI/locale) 3 < 4");
    // plain() escapes the text before it is opened. Without that the tags would be taken as markup
    // and $prop(...) as a reference to a property.
    auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(MessageScreen::plain(raw), 6, str("ButtonOk")));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textArea()->toPlainText(), raw);
    // A text without markup shows as it is too.
    message->setText(str("a & b"));
    EXPECT_EQ(message->textArea()->toPlainText(), str("a & b"));
}

// The alarm screens -------------------------------------------------------

struct Shown {
    QString text;    // the start of the shown alarm's text, empty for none
    QString counter; // the counter's text when it shows, else empty
    // Whether the buttons for back, forward and confirm are enabled; a button that is missing
    // counts as disabled.
    bool prev, next, conf;
    QString confirmed; // the confirmation label when it shows, else empty
};

Shown shownBy(ActiveMessageScreen *screen)
{
    // Looks the button up at each call, so the answer is its state at that moment.
    auto enabled = [screen](const char *id) {
        QAbstractButton *b = barButton(screen, id);
        return b && b->isEnabled();
    };
    Shown s;
    // Cuts the text at the first " (", so "Alarm A (...)" becomes "Alarm A". A text without that
    // mark stays whole and an empty one stays empty.
    s.text = screen->textArea()->toPlainText().section(str(" ("), 0, 0);
    // A hidden label counts as empty even if it still holds an old text, because the tests compare
    // what the user sees.
    s.counter = screen->indexLabel()->isVisible() ? screen->indexLabel()->text() : QString();
    s.prev = enabled("ButtonPrev");
    s.next = enabled("ButtonNext");
    s.conf = enabled("ButtonConf");
    s.confirmed = screen->confirmedLabel()->isVisible() ? screen->confirmedLabel()->text() : QString();
    return s;
}

void expectShown(ActiveMessageScreen *screen, const Shown &expected)
{
    // Takes one snapshot and uses EXPECT throughout, so one failed step reports all its
    // differences, and the test can go on to the next step.
    const Shown s = shownBy(screen);
    EXPECT_EQ(s.text, expected.text);
    EXPECT_EQ(s.counter, expected.counter);
    EXPECT_EQ(s.prev, expected.prev);
    EXPECT_EQ(s.next, expected.next);
    EXPECT_EQ(s.conf, expected.conf);
    EXPECT_EQ(s.confirmed, expected.confirmed);
}

TEST_F(MessageScreensTest, TheActiveAlarmsArePagedWorstFirstAndFollowTheContainer)
{
    AlarmManager *container = AlarmManager::getInstance();
    struct Step {
        const char *what;
        // Empty for a step that only checks the state after opening.
        std::function<void(ActiveMessageScreen *)> act;
        Shown shown;
    };
    struct Case {
        const char *name;
        QList<const BasicAlarmDescriptor *> alarms; // in the container's own order
        QList<Step> steps;
    };
    // Returns an action that finds the button when the step runs, not when the table is built,
    // since the screen does not exist yet. A click on a disabled button changes nothing, which
    // "Vor at the end" relies on.
    auto tap = [](const char *id) {
        return [id](ActiveMessageScreen *s) { QTest::mouseClick(barButton(s, id), Qt::LeftButton); };
    };
    // In "B, C, A" the view follows the shown alarm, not its index. At C, 2 of 3, adding N gives
    // N, B, C, A, so C becomes 3 of 4. Removing C leaves N, B, A and the view takes the one that
    // moved up, A at 3 of 3. Removing A leaves no successor, so it steps back to B at 2 of 2. A
    // single alarm shows no counter.
    const QList<Case> cases{
        {"none", {&AlarmZ}, {{"opened", nullptr, {"", "", false, false, false, ""}}}},
        {"one", {&AlarmA}, {{"opened", nullptr, {"Alarm A", "", false, false, false, ""}}}},
        {"B, C, A",
         {&AlarmB, &AlarmA, &AlarmC},
         {{"opened", nullptr, {"Alarm B", "Meldung 1 von 3", false, true, false, ""}},
          {"Vor", tap("ButtonNext"), {"Alarm C", "Meldung 2 von 3", true, true, false, ""}},
          {"Vor", tap("ButtonNext"), {"Alarm A", "Meldung 3 von 3", true, false, false, ""}},
          {"Vor at the end", tap("ButtonNext"), {"Alarm A", "Meldung 3 von 3", true, false, false, ""}},
          {"Zurueck", tap("ButtonPrev"), {"Alarm C", "Meldung 2 von 3", true, true, false, ""}},
          {"a worse one added",
           [container](ActiveMessageScreen *) { container->insert(AlarmN, 0); },
           {"Alarm C", "Meldung 3 von 4", true, true, false, ""}},
          {"the shown one removed",
           [container](ActiveMessageScreen *) { container->erase(AlarmC, 0); },
           {"Alarm A", "Meldung 3 von 3", true, false, false, ""}},
          {"the last one removed",
           [container](ActiveMessageScreen *) { container->erase(AlarmA, 0); },
           {"Alarm B", "Meldung 2 von 2", true, false, false, ""}}}},
        {"confirm",
         {&AlarmK},
         {{"opened", nullptr, {"Alarm K", "", false, false, true, "Bitte bestaetigen"}},
          {"Bestaetigen", tap("ButtonConf"), {"Alarm K", "", false, false, false, "Bestaetigt"}},
          {"gone",
           [container](ActiveMessageScreen *) { container->erase(AlarmK, 0); },
           {"", "", false, false, false, ""}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearAlarms();
        for (const BasicAlarmDescriptor *d : c.alarms)
            container->insert(*d, 0);
        ASSERT_EQ(container->size(), unsigned(c.alarms.size()));
        // Makes sure that the container holds A before C. The screen shows C first, so the order
        // checked below has to come from the screen's own sorting and not from the container.
        for (int i = 0; i < c.alarms.size(); ++i)
            ASSERT_STREQ(container->at(unsigned(i))->getMsg(), c.alarms.at(i)->getMsg()) << "the container's own order";
        // Opened on top through the manager and not by the opener, so no result is expected in
        // lastResult.
        auto *screen = qobject_cast<ActiveMessageScreen *>(manager()->openTopMostScreen(str("ActiveMessageScreen")));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
        int n = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.what);
            // The "opened" steps have no action, and calling an empty std::function would throw.
            if (step.act)
                step.act(screen);
            settle();
            expectShown(screen, step.shown);
            // The commas are dropped and the spaces replaced for the file name: the first step of
            // "B, C, A" gives "alarms_B_C_A_1", to which picture() adds the screen type.
            picture(
                qPrintable(str("alarms_%1_%2")
                               .arg(str(c.name).remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('_')))
                               .arg(++n)));
        }
        if (QLatin1String(c.name) == QLatin1String("confirm")) {
            // The time of the confirmation went with it; the empty list
            // hides the confirmation too.
            EXPECT_FALSE(screen->confirmTimeLabel()->isVisible());
            EXPECT_TRUE(screen->titleLabel()->text().isEmpty());
            EXPECT_TRUE(screen->iconLabel()->pixmap().isNull());
        }
        // The screen is closed and its deletion carried out before the next case clears and
        // refills the container, so an old screen does not follow those changes.
        manager()->closeTopMostScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MessageScreensTest, AConfirmationShowsItsTime)
{
    AlarmManager::getInstance()->insert(AlarmK, 0);
    auto *screen = qobject_cast<ActiveMessageScreen *>(manager()->openTopMostScreen(str("ActiveMessageScreen")));
    ASSERT_NE(screen, nullptr);
    // Before the confirmation the time label is visible but empty; it is filled by the tap below.
    EXPECT_TRUE(screen->confirmTimeLabel()->isVisible());
    EXPECT_TRUE(screen->confirmTimeLabel()->text().isEmpty());
    QTest::mouseClick(barButton(screen, "ButtonConf"), Qt::LeftButton);
    // A failure inside the confirmation would be raised as an internal error alarm, so its absence
    // is checked first. The size then proves that the confirmed alarm stays in the container and
    // was not added twice.
    EXPECT_FALSE(AlarmManager::getInstance()->exists(InternalGuiError, 0));
    ASSERT_EQ(AlarmManager::getInstance()->size(), 1u);
    // Built again after the tap, because the confirmation and its date are to be read from the
    // container's entry.
    const GuiAlarmElement element(AlarmManager::getInstance()->at(0));
    ASSERT_TRUE(element.isConfirmed());
    EXPECT_EQ(screen->confirmTimeLabel()->text(), LanguageManager::getInstance()->translateDateTime(
                                                      element.confirmationDate(), LanguageManager::DATETIME_NORMAL));
    EXPECT_FALSE(screen->confirmTimeLabel()->text().isEmpty());
    EXPECT_EQ(screen->confirmedLabel()->pos(), typeOne() ? scaled(15, 175) : scaled(15, 160));
    EXPECT_EQ(screen->confirmTimeLabel()->pos(), typeOne() ? scaled(15, 190) : scaled(15, 180));
    picture("alarms_confirmed");
}

TEST_F(MessageScreensTest, AnInternalErrorFromAWorkerThreadAppearsInTheOpenList)
{
    auto *screen = qobject_cast<ActiveMessageScreen *>(manager()->openTopMostScreen(str("ActiveMessageScreen")));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->alarms().isEmpty());
    // The critical message is raised outside the GUI thread. After join() it has been sent, but
    // the list belongs to the GUI thread, so its arrival still has to be waited for before the
    // widgets are read.
    std::thread worker([] { printCritical("screens/tests", __LINE__, "false", "from a worker"); });
    worker.join();
    ASSERT_TRUE(waitFor([screen] { return screen->alarms().size() == 1; }));
    EXPECT_TRUE(screen->textArea()->toPlainText().startsWith(str("Internal GUI error")))
        << screen->textArea()->toPlainText().toStdString();
    // An internal error ranks as importance 3, whose title this is.
    EXPECT_EQ(screen->titleLabel()->text(), str("Stoerung"));
}

TEST_F(MessageScreensTest, TheMessagesButtonOpensTheActiveAlarmsOnTopAndTheyShowNoSuchButton)
{
    AlarmManager::getInstance()->insert(AlarmA, 0);
    // Any operative screen, here a message.
    auto *message = qobject_cast<MessageScreen *>(MessageScreen::open(str("Kurz"), 6, str("ButtonOk")));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(message));
    QAbstractButton *messages = messagesButton(message);
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(messages->isVisible() && messages->isEnabled());
    QTest::mouseClick(messages, Qt::LeftButton);
    // Read directly after the click, so the alarm screen has to open within the click itself and
    // as the topmost screen, not as the message's successor.
    auto *alarms = qobject_cast<ActiveMessageScreen *>(manager()->getTopMostScreen());
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->getScreenName(), str("ActiveMessageScreen"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alarms));
    EXPECT_EQ(shownBy(alarms).text, str("Alarm A"));
    picture("alarms_from_messages_button");

    // Neither alarm screen has the button, also after a language switch.
    AlarmManager::getInstance()->insert(AlarmK, 0);
    // Either of the two alarms would do here, since only the messages button of the screen is
    // examined.
    const GuiAlarmElement element(AlarmManager::getInstance()->at(0));
    auto *single = openAs<AlarmScreen>("AlarmScreen", {{str("alarm"), QVariant::fromValue(element)}});
    ASSERT_NE(single, nullptr);
    for (BaseScreen *screen : {static_cast<BaseScreen *>(alarms), static_cast<BaseScreen *>(single)}) {
        SCOPED_TRACE(screen->getScreenName().toStdString());
        ASSERT_NE(messagesButton(screen), nullptr);
        // isHidden() asks for the button's own state. isVisible() would also be false when a
        // parent is not shown, and would then pass without the button having been hidden.
        EXPECT_TRUE(messagesButton(screen)->isHidden());
        {
            // The block limits the translator's life. The button is checked with the translation
            // in place and again after it has gone, since rebuilding the bar's texts must not
            // bring the button back.
            TestTranslator translator;
            translator.set("ActiveMessageScreen", "Vor", str("Next"));
            settle();
            EXPECT_TRUE(messagesButton(screen)->isHidden());
        }
        settle();
        EXPECT_TRUE(messagesButton(screen)->isHidden());
    }
}

TEST_F(MessageScreensTest, AnAlarmFromTheHistoryShowsItsConfirmationState)
{
    struct Case {
        const char *entry;
        const char *confirmed; // empty: the labels are hidden
        bool withTime;
    };
    // The last field decides the state: "0" means not confirmed, a time means confirmed at that
    // time, and a missing field means that nothing is known, so both labels stay away. The third
    // field, 4, gives the title "Warnung".
    const Case cases[] = {{"2014-03-03|11:30:00|4|124|0|Deckel offen|0", "Nicht bestaetigt", false},
                          {"2014-03-03|11:30:00|4|124|0|Deckel offen|11:42:10", "Bestaetigt", true},
                          {"2014-03-03|11:30:00|4|124|0|Deckel offen", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        GuiAlarmElement element;
        element << str(c.entry);
        auto *screen = openAs<AlarmScreen>("AlarmScreen",
                                           {{str("alarm"), QVariant::fromValue(element)},
                                            {str("buttons"), QStringList{str(""), str(""), str("ButtonOk")}}});
        ASSERT_NE(screen, nullptr);
        // Tests the first character, not the pointer, so it is true for the empty string. The
        // picture is taken only for the entry without a confirmation state.
        if (!*c.confirmed)
            picture("alarmscreen_history");
        EXPECT_EQ(screen->titleLabel()->text(), str("Warnung"));
        EXPECT_TRUE(screen->textArea()->toPlainText().contains(str("Deckel offen")));
        EXPECT_EQ(screen->confirmedLabel()->isVisible(), *c.confirmed != 0);
        if (*c.confirmed) {
            EXPECT_EQ(screen->confirmedLabel()->text(), str(c.confirmed));
        }
        // The time is also empty for "Nicht bestaetigt", where the confirmation label itself does
        // show.
        EXPECT_EQ(screen->confirmTimeLabel()->text().isEmpty(), !c.withTime);
        ASSERT_NE(barButton(screen, "ButtonOk"), nullptr);
        QTest::mouseClick(barButton(screen, "ButtonOk"), Qt::LeftButton);
        EXPECT_EQ(opener->lastResult.value(str("button")).toString(), str("ButtonOk"));
        EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("AlarmScreen"));
    }
}

// The spin-box input screen -------------------------------------------------

GenericValueRecord countRecord(const char *value)
{
    // No id is set, so the record stays unknown to the database until countId() inserts one. The
    // maximum of 50 gives the input two digits, and the label is a text key that the tests expect
    // back as it is.
    GenericValueRecord r;
    r.announcement = ZQUi::Value;
    r.numberType = 1;
    r.minVal = str("0");
    r.maxVal = str("50");
    r.label = str("TXT_SCAN_COUNT");
    r.value = str(value);
    return r;
}

int countId()
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    // A negative id means that the key is not known yet. The database is shared by the whole
    // program, so the record is inserted once only.
    if (db->id(str("spin/count")) < 0) {
        GenericValueRecord r = countRecord("12");
        db->insert(str("spin/count"), r);
    }
    // Runs at each call, so the function also resets the value: a test or case that stored 13 or
    // 22 does not influence the next.
    db->update(db->find(str("spin/count")), str("12"));
    return db->id(str("spin/count"));
}

TEST_F(MessageScreensTest, TheSpinBoxStoresOnlyAValidValueOfAKnownRecord)
{
    const int id = countId();
    struct Case {
        const char *what;
        QVariantMap params;
        int digit; // 0 tens, 1 units: the part whose up arrow is tapped
        int taps;
        const char *returned;
        const char *stored;
    };
    // A copy of the record taken while the value is 12. Later storing does not change it, so both
    // cases that use it open at 12.
    const QVariant known = QVariant::fromValue(PropertyDatabase::getInstance()->find(id));
    // A tap adds 1 to its own digit: one on the units turns 12 into 13, one on the tens into 22.
    // Four on the tens give 52, above the maximum of 50; this value is still returned to the
    // opener but the database keeps 12. The same holds for a record without an id and for
    // doNotSaveToDatabase.
    const QList<Case> cases{
        {"by key", {{str("key"), str("spin/count")}}, 1, 1, "13", "13"},
        {"by record", {{str("record"), known}}, 0, 1, "22", "22"},
        {"not to be saved", {{str("key"), str("spin/count")}, {str("doNotSaveToDatabase"), true}}, 1, 1, "13", "12"},
        {"made up (id -1)", {{str("record"), QVariant::fromValue(countRecord("12"))}}, 1, 1, "13", "12"},
        {"above its maximum", {{str("record"), known}}, 0, 4, "52", "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the stored value back to 12, so an expected 12 proves that this case did not store.
        countId();
        auto *spin = openAs<SpinBoxScreen>("SpinBoxScreen", c.params);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->getScreenHeadline(), str("TXT_SCAN_COUNT"));
        const QList<SpinBox *> digits = spin->inputField()->spinBoxes();
        ASSERT_EQ(digits.size(), 2);
        for (int i = 0; i < c.taps; ++i)
            QTest::mouseClick(digits.at(c.digit)->upButton(), Qt::LeftButton);
        // The field itself does not limit the value: 52 can be read here before OK is tapped.
        EXPECT_EQ(spin->inputField()->getValue().value, str(c.returned));
        QTest::mouseClick(barButton(spin, "ButtonOk"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return manager()->getActiveScreen() == opener; }));
        const QVariantMap &result = opener->lastResult;
        EXPECT_EQ(result.value(str("screenname")).toString(), str("SpinBoxScreen"));
        // "ok" tells that the button was tapped, not that the value was stored; it is true for 52
        // as well.
        EXPECT_TRUE(result.value(str("ok")).toBool());
        EXPECT_EQ(result.value(str("button")).toString(), str("ButtonOk"));
        EXPECT_EQ(result.value(str("record")).value<GenericValueRecord>().value, str(c.returned));
        // Read from the database again by id, since the copies in known and in the result do not
        // show what was stored.
        EXPECT_EQ(PropertyDatabase::getInstance()->find(id).value, str(c.stored));
    }
}

TEST_F(MessageScreensTest, EachArrowTapOfTheSpinBoxSignalsOnceAndAbortGivesTheRecordBack)
{
    countId();
    const GenericValueRecord given = countRecord("12");
    auto *spin = openAs<SpinBoxScreen>(
        "SpinBoxScreen", {{str("record"), QVariant::fromValue(given)}, {str("screenheadline"), str("Anzahl")}});
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->getScreenHeadline(), str("Anzahl"));
    // Collects one entry for each signal, in order, so a doubled or lost signal changes the length
    // of the list.
    QStringList values;
    QObject::connect(spin, &SpinBoxScreen::valueChanged, [&values](GenericValueRecord &r) { values.append(r.value); });
    const QList<SpinBox *> digits = spin->inputField()->spinBoxes();
    ASSERT_EQ(digits.size(), 2);
    QTest::mouseClick(digits.at(1)->upButton(), Qt::LeftButton);
    QTest::mouseClick(digits.at(1)->upButton(), Qt::LeftButton);
    QTest::mouseClick(digits.at(0)->upButton(), Qt::LeftButton);
    // Starting at 12, two taps on the units give 13 and 14 and one on the tens gives 24.
    EXPECT_EQ(values, QStringList({str("13"), str("14"), str("24")}));

    // Layout: the input field and the name above it.
    const QRect field = typeOne() ? scaled(0, 50, 480, 80) : scaled(0, 60, 480, 110);
    for (SpinBox *digit : digits) {
        // The digits may be nested inside the input field, so their places are mapped to the
        // field's parent, the coordinates in which the reference rectangle is given.
        const QRect place(digit->mapTo(spin->inputField()->parentWidget(), QPoint(0, 0)), digit->size());
        EXPECT_TRUE(field.contains(place)) << place.y() << " " << place.height();
    }
    EXPECT_EQ(spin->nameLabel()->text(), str("TXT_SCAN_COUNT"));
    // The label may touch the first row of the field but not reach further down.
    EXPECT_LE(spin->nameLabel()->geometry().bottom(), field.top());
    picture("spinbox");

    QTest::mouseClick(barButton(spin, "ButtonAbort"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return manager()->getActiveScreen() == opener; }));
    const QVariantMap &result = opener->lastResult;
    EXPECT_EQ(result.value(str("screenname")).toString(), str("SpinBoxScreen"));
    // The opener recognises an abort by the absence of both keys, so they must not be present even
    // with a false or empty value.
    EXPECT_FALSE(result.contains(str("ok")));
    EXPECT_FALSE(result.contains(str("button")));
    // The field stood at 24 when the abort was tapped, so 12 shows that the given record comes
    // back and not the edited one.
    EXPECT_EQ(result.value(str("record")).value<GenericValueRecord>().value, str("12"));
}

} // namespace
