// The screen manager over screens that record their life-cycle calls: the
// stack, the top-most screen, results handed down, closing to a screen and
// to a marker, re-entrant calls from screenInit and screenChildClosed,
// refusals, user levels, headlines and the breadcrumb.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "guialarmobserver.h"
#include "infofield.h"
#include "messagecapture.h"
#include "recordingscreen.h"
#include "screensetup.h"
#include "squeezelabel.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// One factory serves all the names: a journal entry takes its prefix from the screen's own name,
// so "A:init" and "B:init" stay apart. It lives at namespace scope because the manager keeps using
// it through every test.
RecordingScreenFactory factory;

// The manager is a singleton, so its stack, top-most slot and user level would carry over from one
// test to the next. The fixture therefore registers the names once for the suite, gives the
// manager a new main widget before each test, and empties everything again in TearDown.
class ScreenManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        for (const char *name : {"A", "B", "C", "D", "E", "HelpScreen", "Alarm", "Other"})
            manager()->registerScreen(str(name), &factory);
    }

    void SetUp() override
    {
        // As in the program, the main widget is shown before any screen.
        main.show();
        // Each test has its own main widget, and the previous one is gone with its fixture, so the
        // manager must be given the current one before a screen opens.
        manager()->init(&main);
        // The closes in the previous TearDown were journalled as well, after that test had
        // finished with the journal.
        RecordingScreen::journal().clear();
    }

    void TearDown() override
    {
        // The hooks go first: the closes below call screenChildClosed, and a hook left unused
        // would run there with references to locals of a test that has already returned.
        RecordingScreen::initHook() = nullptr;
        RecordingScreen::childHook() = nullptr;
        // The top-most screen is not part of the stack and needs its own close. The null target on
        // the next line matches no screen, so the whole stack goes.
        manager()->closeTopMostScreen();
        manager()->closeScreensToScreen(nullptr);
        // Setting an unchanged level tells no screen, so a level left at 2 would make a later
        // setUserLevel(2) silent.
        manager()->setUserLevel(0);
        settle();
        // Deferred deletions are requested by type, as ordinary event processing outside a running
        // event loop leaves them pending. It happens here while the main widget, the parent of the
        // screens, still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    static QStringList &journal() { return RecordingScreen::journal(); }

    // Opens the screens one above the other; the journal starts afresh.
    QList<BaseScreen *> stack(const QStringList &strings)
    {
        QList<BaseScreen *> screens;
        for (const QString &s : strings)
            screens.append(manager()->openScreen(s));
        journal().clear();
        return screens;
    }

    // isHidden looks at the screen's own flag, while isVisible would also depend on whether its
    // parents are visible.
    static bool shown(const BaseScreen *screen) { return !screen->isHidden(); }

    QWidget main;
};

TEST_F(ScreenManagerTest, OpeningFromTheActiveScreenHidesItAndStacksTheNewOneAbove)
{
    BaseScreen *a = stack({str("A")}).first();
    // Context object of the connection: when it is destroyed at the end of the test the lambda is
    // disconnected, so the closes in TearDown do not append to a list that is gone.
    QObject receiver;
    QList<BaseScreen *> active;
    QObject::connect(manager(), &ScreenManager::activeScreenChanged, &receiver,
                     [&active](BaseScreen *s) { active.append(s); });

    // Parameters come from two places, the part after the question mark and the map; both must
    // arrive in one set, and the name must be left without the query.
    BaseScreen *help = manager()->openScreen(a, str("HelpScreen?topic=x"), {{str("extra"), 1}});

    ASSERT_NE(help, nullptr);
    // The old screen is hidden before the new one is initialised, and the new one gets its texts
    // before it is shown. The prefix on the init entry also proves that the name is set before
    // screenInit runs.
    EXPECT_EQ(journal(),
              QStringList({str("A:hide"), str("HelpScreen:init"), str("HelpScreen:lang"), str("HelpScreen:show")}));
    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({a, help}));
    EXPECT_EQ(help->getParameters().value(str("topic")), str("x"));
    EXPECT_EQ(help->getParameters().value(str("extra")), 1);
    EXPECT_EQ(help->getScreenName(), str("HelpScreen"));
    EXPECT_EQ(help->parentWidget(), &main);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0), help);
}

TEST_F(ScreenManagerTest, AScreenThatClosesItselfInScreenInitIsNotReturned)
{
    BaseScreen *a = stack({str("A")}).first();
    // The hook runs inside B's screenInit, so B closes while openScreen is still at work.
    // Returning B would hand the caller a screen that is already closed.
    RecordingScreen::initHook() = [](RecordingScreen *s) { s->closeScreen({{str("why"), str("gone")}}); };

    EXPECT_EQ(manager()->openScreen(str("B")), nullptr);

    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({a}));
    EXPECT_TRUE(shown(a));
    // B was already above A when it closed itself, so A gets the result as after any other close.
    EXPECT_EQ(static_cast<RecordingScreen *>(a)->lastResult.value(str("why")), str("gone"));
    EXPECT_TRUE(journal().contains(str("B:deinit")));
}

TEST_F(ScreenManagerTest, OpeningAboveAScreenBelowTheTopInsertsItHiddenAndSilently)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B")});
    QSignalSpy active(manager(), &ScreenManager::activeScreenChanged);

    // A is not the top, so C goes between A and B. B stays the active screen, which is why C is
    // hidden and no activeScreenChanged is sent.
    BaseScreen *c = manager()->openScreen(s[0], str("C"));

    ASSERT_NE(c, nullptr);
    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({s[0], c, s[1]}));
    EXPECT_TRUE(c->isHidden());
    EXPECT_TRUE(shown(s[1]));
    EXPECT_EQ(active.count(), 0);
}

TEST_F(ScreenManagerTest, AClosedScreensParametersAndResultReachTheScreenBelow)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B?x=1&ok=no")});
    QSignalSpy active(manager(), &ScreenManager::activeScreenChanged);

    // The receiver gets one map made of B's name, its parameters and this result. The key ok is in
    // both, and the result wins: "no" becomes true, while x keeps its parameter value "1".
    EXPECT_EQ(s[1]->closeScreen({{str("ok"), true}}), s[0]);

    const QVariantMap got = static_cast<RecordingScreen *>(s[0])->lastResult;
    EXPECT_EQ(got.value(str("screenname")), str("B"));
    EXPECT_EQ(got.value(str("x")), str("1"));
    EXPECT_EQ(got.value(str("ok")), true);
    // A gets the result before it is shown, which leaves it the chance to open a follow-up screen
    // without appearing in between.
    EXPECT_EQ(journal(), QStringList({str("B:hide"), str("B:deinit"), str("A:child"), str("A:show")}));
    EXPECT_EQ(active.count(), 1);
}

TEST_F(ScreenManagerTest, ClosingTheOnlyScreenReportsTheLastScreenClosed)
{
    BaseScreen *a = stack({str("A")}).first();
    QSignalSpy last(manager(), &ScreenManager::lastScreenClosed);
    EXPECT_EQ(manager()->closeScreen(a, {}), nullptr);
    EXPECT_EQ(last.count(), 1);
    EXPECT_TRUE(manager()->screens().isEmpty());
    // A screen in neither the stack nor the top-most slot.
    EXPECT_EQ(manager()->closeScreen(a, {}), nullptr);
    // Still 1: a refused close sends no signal, although the stack is empty.
    EXPECT_EQ(last.count(), 1);
}

TEST_F(ScreenManagerTest, ClosingToTheHomeMarkerClosesTopDownAndTellsEachReceiver)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B"), str("C"), str("D"), str("E")});
    s[0]->setMarker(str("home"), true);

    // Each screen on the way first receives the result of the one above and is then closed itself:
    // E closes, D is told, D closes, and so on down to A.
    EXPECT_EQ(manager()->closeScreensToMarker(s[4], str("home"), {{str("r"), 7}}), s[0]);

    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({s[0]}));
    EXPECT_EQ(journal().filter(str(":child")),
              QStringList({str("D:child"), str("C:child"), str("B:child"), str("A:child")}));
    EXPECT_EQ(journal().filter(str(":deinit")),
              QStringList({str("E:deinit"), str("D:deinit"), str("C:deinit"), str("B:deinit")}));
    // The result given for the close of E reaches A, although B, C and D were closed in between.
    EXPECT_EQ(static_cast<RecordingScreen *>(s[0])->lastResult.value(str("r")), 7);
    EXPECT_TRUE(shown(s[0]));
    // The home screen itself carries the marker: nothing to close.
    EXPECT_EQ(manager()->closeScreensToMarker(str("home")), s[0]);
    EXPECT_EQ(manager()->screens().size(), 1);
}

TEST_F(ScreenManagerTest, ClosingToAMarkerNoScreenCarriesClosesTheWholeStack)
{
    stack({str("A"), str("B"), str("C")});
    QSignalSpy last(manager(), &ScreenManager::lastScreenClosed);
    EXPECT_EQ(manager()->closeScreensToMarker(str("nowhere")), nullptr);
    EXPECT_TRUE(manager()->screens().isEmpty());
    // Three screens close, but the signal comes once, when the stack has become empty.
    EXPECT_EQ(last.count(), 1);
}

TEST_F(ScreenManagerTest, OpeningDuringACloseToIsRefusedButAFollowUpAfterAPlainCloseOpens)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B"), str("C")});
    // Starts as a non-null pointer, so the null found below proves that the hook ran and its open
    // was refused.
    BaseScreen *opened = s[0];
    // C closes first, so the hook is used up by B, which is itself about to be closed. A screen
    // opened there would get in the way of the close-to.
    RecordingScreen::childHook() = [&opened](RecordingScreen *r) { opened = r->openScreen(str("D")); };
    EXPECT_EQ(manager()->closeScreensToScreen(s[0]), s[0]);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({s[0]}));

    BaseScreen *b = manager()->openScreen(str("B"));
    journal().clear();
    RecordingScreen::childHook() = [&opened](RecordingScreen *r) { opened = r->openScreen(str("C")); };
    // The return value is the receiver of the result, A, even though A has opened C by then and C
    // is the active screen.
    EXPECT_EQ(b->closeScreen(), s[0]);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(manager()->getActiveScreen(), opened);
    // The receiver opened a follow-up, so it stays hidden.
    EXPECT_TRUE(s[0]->isHidden());
    EXPECT_TRUE(shown(opened));
}

TEST_F(ScreenManagerTest, AScreenChildClosedThatClosesFurtherScreensEndsTheCloseTo)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B"), str("C"), str("D")});
    // C, receiving D's result, closes itself as well.
    RecordingScreen::childHook() = [](RecordingScreen *r) { r->closeScreen(); };
    // The hook is cleared before it runs, so B, told of C's close, does not close itself in turn.
    EXPECT_EQ(manager()->closeScreensToScreen(s[3], s[0]), s[0]);
    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({s[0]}));
    // D, C and B, once each: the close-to does not close C a second time after C has closed
    // itself.
    EXPECT_EQ(journal().filter(str(":deinit")).size(), 3);
}

TEST_F(ScreenManagerTest, TheTopMostScreenCoversTheStack)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B")});
    QObject receiver;
    QList<BaseScreen *> topMost;
    QObject::connect(manager(), &ScreenManager::topMostScreenChanged, &receiver,
                     [&topMost](BaseScreen *s) { topMost.append(s); });

    BaseScreen *alarm = manager()->openTopMostScreen(str("Alarm"));
    ASSERT_NE(alarm, nullptr);
    EXPECT_TRUE(s[1]->isHidden());
    // The same name is already in the slot, so the existing screen is returned, the new parameters
    // are dropped and no change is signalled.
    EXPECT_EQ(manager()->openTopMostScreen(str("Alarm?again=1")), alarm);
    EXPECT_FALSE(alarm->getParameters().contains(str("again")));
    EXPECT_EQ(topMost.count(), 1);

    journal().clear();
    BaseScreen *other = manager()->openTopMostScreen(str("Other"));
    ASSERT_NE(other, nullptr);
    // Only the first two entries matter here: the old top-most screen is completely closed before
    // anything of the new one is journalled.
    EXPECT_EQ(journal().mid(0, 2), QStringList({str("Alarm:hide"), str("Alarm:deinit")}));
    EXPECT_EQ(manager()->getTopMostScreen(), other);

    // Closing the active screen below does not uncover the new active one.
    EXPECT_EQ(manager()->closeScreen({}), s[0]);
    EXPECT_TRUE(s[0]->isHidden());
    EXPECT_EQ(manager()->closeTopMostScreen(), s[0]);
    EXPECT_TRUE(shown(s[0]));
    // One change each for opening Alarm, for Other taking its place, and for the final close,
    // which reports null. The swap sends no null in between.
    EXPECT_EQ(topMost.size(), 3);
    EXPECT_EQ(topMost.last(), nullptr);
    EXPECT_EQ(manager()->closeTopMostScreen(), nullptr);
}

TEST_F(ScreenManagerTest, ReplacingPutsTheNewScreenInTheOldOnesPlace)
{
    const QList<BaseScreen *> s = stack({str("A"), str("B"), str("C")});
    // B lies below the top, so its replacement stays hidden under C. A gets no screenChildClosed,
    // as a replaced screen hands down no result.
    BaseScreen *d = s[1]->replaceScreen(str("D"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(manager()->screens(), QList<BaseScreen *>({s[0], d, s[2]}));
    EXPECT_TRUE(journal().contains(str("B:deinit")));
    EXPECT_TRUE(journal().filter(str(":child")).isEmpty());
    EXPECT_TRUE(d->isHidden());

    // Without a screen argument the active one is replaced, so E takes the place of C and is
    // shown.
    BaseScreen *e = manager()->replaceScreen(str("E"));
    EXPECT_EQ(manager()->getActiveScreen(), e);
    EXPECT_TRUE(shown(e));
}

TEST_F(ScreenManagerTest, RefusedOperationsReturnNullAndChangeNothing)
{
    const QList<BaseScreen *> s = stack({str("A")});
    // Never opened through the manager, so it is in neither the stack nor the top-most slot.
    RecordingScreen stranger(nullptr);
    EXPECT_EQ(manager()->openScreen(&stranger, str("B")), nullptr);
    EXPECT_EQ(manager()->replaceScreen(&stranger, str("B")), nullptr);
    EXPECT_EQ(manager()->openScreen(str("")), nullptr);
    // Parameters without a name: what is left before the question mark is empty and is refused
    // like an empty name.
    EXPECT_EQ(manager()->openScreen(str("?x=1")), nullptr);
    EXPECT_EQ(manager()->openTopMostScreen(str("")), nullptr);
    EXPECT_EQ(manager()->screens(), s);
    // Not even "A:hide" is there, so a refusal comes before the active screen is touched.
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(ScreenManagerTest, AnUnknownNameOpensAnEmptyScreen)
{
    MessageCapture log;
    BaseScreen *screen = manager()->openScreen(str("NoSuchScreen?a=b"));
    ASSERT_NE(screen, nullptr);
    // A RecordingScreen would report this class name too, as it has no meta-object of its own; the
    // logged message below is what shows that the name was not found.
    EXPECT_STREQ(screen->metaObject()->className(), "BaseScreen");
    EXPECT_EQ(screen->getScreenName(), str("NoSuchScreen"));
    EXPECT_EQ(log.containing(str("Screen not found:")).size(), 1);
}

TEST_F(ScreenManagerTest, ARegistrationOfATakenNameIsReportedAndTheLastOneWins)
{
    struct Other : IScreenFactory {
        BaseScreen *createScreen(QWidget *parent) override
        {
            auto *s = new BaseScreen(parent);
            // The mark that tells at the end which of the two factories made the screen.
            s->setObjectName(QStringLiteral("fromSecond"));
            return s;
        }
    };
    // Static, because the manager outlives this test and the name stays registered with these
    // factories.
    static Other second;
    static RecordingScreenFactory first;
    MessageCapture log;
    manager()->registerScreen(str("Twice"), &first);
    EXPECT_TRUE(log.containing(str("name conflict")).isEmpty());
    manager()->registerScreen(str("Twice"), &second);
    EXPECT_EQ(log.containing(str("name conflict with screenname Twice")).size(), 1);
    // The conflict is raised as an alarm as well as logged.
    EXPECT_TRUE(AlarmManager::getInstance()->exists(InternalGuiError, 0));
    EXPECT_EQ(manager()->openScreen(str("Twice"))->objectName(), str("fromSecond"));
}

TEST_F(ScreenManagerTest, AUserLevelChangeReachesTheStackFromTheBottomButNotTheTopMostScreen)
{
    stack({str("A"), str("B")});
    manager()->openTopMostScreen(str("Alarm"));
    journal().clear();
    manager()->setUserLevel(2);
    // The repeated level must add nothing: the journal below has one entry for each stacked
    // screen, A before B.
    manager()->setUserLevel(2);
    EXPECT_EQ(journal(), QStringList({str("A:level2"), str("B:level2")}));
    EXPECT_EQ(manager()->getUserLevel(), 2);
}

TEST_F(ScreenManagerTest, AChangeOfTheApplicationsLanguageShowsTheHeadlineAnew)
{
    BaseScreen *a = stack({str("A?screenheadline=TXT_A")}).first();
    // sendEvent delivers at once, so the journal can be checked without running the event loop.
    // The single entry shows that the screen is neither initialised again nor hidden.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(a, &change);
    EXPECT_EQ(journal(), QStringList({str("A:lang")}));
}

TEST_F(ScreenManagerTest, HeadlinesAndTheBreadcrumbFromTheNearestMarkedScreen)
{
    const QList<BaseScreen *> s = stack({str("A?screenheadline=TXT_A"),
                                         str("B?screenheadline=TXT_B&screenmarkers=breadcrumb"), str("C"),
                                         str("D?screenheadline=TXT_D"), str("E?screenheadline=breadcrumb")});
    // D is at index 3, and a start of -3 reaches down to A at the bottom. C has no headline and is
    // left out, so four screens give three entries.
    EXPECT_EQ(manager()->getScreenHeadlines(-3, s[3]), QStringList({str("TXT_A"), str("TXT_B"), str("TXT_D")}));
    // A null end means up to the top of the stack: from index 1 these are B, D and E, again
    // without C.
    EXPECT_EQ(manager()->getScreenHeadlines(1, nullptr), QStringList({str("TXT_B"), str("TXT_D"), str("breadcrumb")}));
    RecordingScreen stranger(nullptr);
    EXPECT_TRUE(manager()->getScreenHeadlines(0, &stranger).isEmpty());
    EXPECT_TRUE(manager()->getScreenHeadlinesFromMarker(str("breadcrumb"), &stranger).isEmpty());

    // The nearest marked screen downwards from D is B, so A is not part of the path.
    EXPECT_EQ(s[3]->getBreadcrumb(), QStringList({str("TXT_B"), str("TXT_D")}));
    // No screen from A downwards carries the marker, and only A's own headline remains.
    EXPECT_EQ(s[0]->getBreadcrumb(), QStringList({str("TXT_A")}));
    // The breadcrumb headline shows the path in the info field.
    InfoField *info = s[4]->findChild<InfoField *>(str("infoArea"));
    ASSERT_NE(info, nullptr);
    // E's headline is the word breadcrumb itself, which makes the field show the joined path from
    // B; the same word then stands at its end as E's own entry.
    EXPECT_EQ(info->headlineLabel()->text(), str("TXT_B > TXT_D > breadcrumb"));
}

} // namespace
