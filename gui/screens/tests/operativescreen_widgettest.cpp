// The operative screen's two status-bar buttons: texts from the translation
// files of the current language, enabled states from the help text and the
// number of alarms, kept current on every stacked screen while alarms come
// and go from another thread; the help button opens the help screen with
// the screen's help key (the screen framework's own help screen, which
// comes with the library), the messages button shows the alarm screen.
#include <thread>

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "autoconnectablebar.h"
#include "guialarmobserver.h"
#include "operativescreen.h"
#include "recordingscreen.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "statusbar.h"
#include "testlanguage.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

class OperativeScreenFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new OperativeScreen(parent); }
};

OperativeScreenFactory operativeFactory;
RecordingScreenFactory recordingFactory;

struct ButtonState {
    QString text;
    bool enabled = false;
    bool shown = false;
    bool operator==(const ButtonState &o) const { return text == o.text && enabled == o.enabled && shown == o.shown; }
};

void PrintTo(const ButtonState &s, std::ostream *out)
{
    *out << '"' << s.text.toStdString() << '"' << (s.enabled ? " enabled" : " disabled")
         << (s.shown ? " shown" : " hidden");
}

ButtonState state(const BaseScreen *screen, const char *id)
{
    const AutoConnectableBar *bar = screen->findChild<StatusBar *>()->autoConnectableBar();
    const QAbstractButton *b = bar->button(str(id));
    if (!b)
        return {str("<none>"), false, false};
    return {b->text(), b->isEnabled(), !b->isHidden()};
}

// Raises or removes the test alarms of the instances in a thread of its own.
void inWorker(bool raise, std::initializer_list<int> instances)
{
    std::thread worker([raise, instances] {
        for (int i : instances) {
            if (raise)
                AlarmManager::getInstance()->insert(TestAlarm, i);
            else
                AlarmManager::getInstance()->erase(TestAlarm, i);
        }
    });
    worker.join();
}

class OperativeScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Op"), &operativeFactory);
        manager()->registerScreen(str("ActiveMessageScreen"), &recordingFactory);
    }
    static void clearAlarms()
    {
        while (AlarmManager::getInstance()->size() > 0)
            AlarmManager::getInstance()->erase(AlarmManager::getInstance()->at(0));
    }
    void SetUp() override
    {
        clearAlarms();
        loadTestLanguage("de_DE");
        main.show();
        manager()->init(&main);
        RecordingScreen::journal().clear();
    }
    void TearDown() override
    {
        manager()->closeTopMostScreen();
        manager()->closeScreensToScreen(nullptr);
        clearAlarms();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static ScreenManager *manager() { return ScreenManager::getInstance(); }

    QWidget main;
};

TEST_F(OperativeScreenTest, ButtonTextsAndStatesFollowTheHelpTextTheAlarmsAndTheLanguage)
{
    // Built, not yet initialised: no buttons, and a recount does nothing.
    OperativeScreen alone(nullptr);
    EXPECT_EQ(alone.objectName(), str("OperativeScreen"));
    alone.updateAlarmCount(ALARM_ADD, nullptr);
    EXPECT_TRUE(alone.findChild<StatusBar *>()->autoConnectableBar()->buttons().isEmpty());

    BaseScreen *plain = manager()->openScreen(str("Op"));
    BaseScreen *helped = manager()->openScreen(plain, str("Op"), {{str("txtHelp"), str("TXT_HELP_NETWORK")}});
    ASSERT_NE(helped, nullptr);
    EXPECT_EQ(state(plain, "ButtonHelp"), (ButtonState{str("Hilfe"), false, true}));
    EXPECT_EQ(state(helped, "ButtonHelp"), (ButtonState{str("Hilfe"), true, true}));
    EXPECT_EQ(state(helped, "ButtonMessages"), (ButtonState{str("Meldungen"), false, true}));

    AlarmManager::getInstance()->insert(TestAlarm, 1);
    EXPECT_EQ(state(helped, "ButtonMessages"), (ButtonState{str("Meldungen (1)"), true, true}));

    // A language switch makes the buttons anew in the new language, with
    // the same states.
    setLocaleProperty("en_GB");
    LanguageManager::getInstance()->changeLanguage();
    settle();
    EXPECT_EQ(state(plain, "ButtonHelp"), (ButtonState{str("Help"), false, true}));
    EXPECT_EQ(state(helped, "ButtonHelp"), (ButtonState{str("Help"), true, true}));
    EXPECT_EQ(state(plain, "ButtonMessages"), (ButtonState{str("Messages (1)"), true, true}));
    AlarmManager::getInstance()->erase(TestAlarm, 1);
    EXPECT_EQ(state(plain, "ButtonMessages"), (ButtonState{str("Messages"), false, true}));
}

TEST_F(OperativeScreenTest, AlarmsFromAnotherThreadReachEveryStackedScreenQueued)
{
    QList<BaseScreen *> screens;
    screens.append(manager()->openScreen(str("Op")));
    for (int i = 0; i < 2; ++i)
        screens.append(manager()->openScreen(screens.last(), str("Op")));
    auto all = [&](const ButtonState &expected) {
        for (BaseScreen *s : screens)
            if (!(state(s, "ButtonMessages") == expected))
                return false;
        return true;
    };
    ASSERT_TRUE(all({str("Meldungen"), false, true}));

    inWorker(true, {1, 2, 3});
    EXPECT_EQ(AlarmManager::getInstance()->size(), 3u);
    // The changes wait in the event queue until the event loop runs.
    EXPECT_TRUE(all({str("Meldungen"), false, true}));
    EXPECT_TRUE(waitFor([&] { return all({str("Meldungen (3)"), true, true}); }));
    EXPECT_TRUE(screens[0]->isHidden());

    inWorker(false, {2});
    EXPECT_TRUE(waitFor([&] { return all({str("Meldungen (2)"), true, true}); }));
    inWorker(false, {1, 3});
    EXPECT_TRUE(waitFor([&] { return all({str("Meldungen"), false, true}); }));

    // The top screen closes: the one below shows what is current.
    inWorker(true, {7});
    screens.last()->closeScreen();
    screens.removeLast();
    EXPECT_TRUE(waitFor([&] { return all({str("Meldungen (1)"), true, true}); }));
    EXPECT_FALSE(screens.last()->isHidden());
}

TEST_F(OperativeScreenTest, TheHelpButtonOpensTheHelpScreenWithTheKeyAndTheMessagesButtonTheAlarmScreen)
{
    BaseScreen *screen = manager()->openScreen(str("Op"), {{str("txtHelp"), str("TXT_HELP_NETWORK")}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    AutoConnectableBar *bar = screen->findChild<StatusBar *>()->autoConnectableBar();

    QTest::mouseClick(bar->button(str("ButtonHelp")), Qt::LeftButton);
    ASSERT_EQ(manager()->screens().size(), 2);
    BaseScreen *help = manager()->getActiveScreen();
    EXPECT_STREQ(help->metaObject()->className(), "HelpScreen");
    EXPECT_EQ(help->getScreenName(), str("HelpScreen"));
    EXPECT_EQ(help->getParameters().value(str("text")).toString(), str("TXT_HELP_NETWORK"));
    EXPECT_TRUE(screen->isHidden());
    help->closeScreen();
    EXPECT_FALSE(screen->isHidden());

    // Disabled without alarms: a click does nothing.
    QTest::mouseClick(bar->button(str("ButtonMessages")), Qt::LeftButton);
    EXPECT_EQ(manager()->getTopMostScreen(), nullptr);
    AlarmManager::getInstance()->insert(TestAlarm, 1);
    QTest::mouseClick(bar->button(str("ButtonMessages")), Qt::LeftButton);
    ASSERT_NE(manager()->getTopMostScreen(), nullptr);
    EXPECT_EQ(manager()->getTopMostScreen()->getScreenName(), str("ActiveMessageScreen"));
    EXPECT_EQ(manager()->screens().size(), 1);
}

} // namespace
