// After deinit the screen manager has closed everything and refuses every
// open (its own program: the manager stays refusing for the process).
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "recordingscreen.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

RecordingScreenFactory factory;

TEST(ScreenManagerDeinit, ClosesTheStackAndTheTopMostScreenAndRefusesEveryOpen)
{
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    ScreenManager *manager = ScreenManager::getInstance();
    // Declared before the opens because the manager is handed this widget as the parent for its
    // screens.
    QWidget main;
    main.show();
    manager->init(&main);
    manager->registerScreen(str("A"), &factory);
    manager->openScreen(str("A"));
    // Kept for the replaceScreen call after deinit, where a screen that was once on the stack has
    // to be refused too.
    BaseScreen *b = manager->openScreen(str("A"));
    manager->openTopMostScreen(str("A"));
    QSignalSpy last(manager, &ScreenManager::lastScreenClosed);
    // Drops the entries of the three opens, so the count below covers deinit alone.
    RecordingScreen::journal().clear();

    manager->deinit();

    // All three screens are named A, so the entries can only be counted: two from the stack and
    // one from the top-most slot.
    EXPECT_EQ(RecordingScreen::journal().filter(str(":deinit")).size(), 3);
    // One signal for the emptied stack, not one for each closed screen.
    EXPECT_EQ(last.count(), 1);
    EXPECT_EQ(manager->getActiveScreen(), nullptr);
    EXPECT_EQ(manager->getTopMostScreen(), nullptr);
    EXPECT_EQ(manager->openScreen(str("A")), nullptr);
    EXPECT_EQ(manager->openScreen(nullptr, str("A"), {}), nullptr);
    EXPECT_EQ(manager->replaceScreen(b, str("A")), nullptr);
    EXPECT_EQ(manager->openTopMostScreen(str("A")), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
