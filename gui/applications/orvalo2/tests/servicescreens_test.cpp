// The service workflows in the process, over the recording command layer
// and the message screen's stand-in: what each sends for each answer, what
// it closes with, and the openings it turns away at once.
#include <QTest>

#include <gtest/gtest.h>

#include "servicecommand.h"
#include "recordingscreen.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "standinscreens.h"
#include "waitfor.h"

namespace {

// The literals here are UTF-8, and some hold umlauts: read as Latin-1, the "ä" of "Die Zählerwerte
// ..." would become two characters and the comparison would fail.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Registered by its address, so it stands at namespace scope instead of in SetUpTestSuite, where
// it would be gone before the first test.
RecordingScreenFactory openerFactory;

ScreenManager *manager()
{
    return ScreenManager::getInstance();
}

class ServiceScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useMessageStandIn();
        // The menu is replaced as well, so that the service menu workflow can be left by a queued
        // button just like a message.
        StandIns::useStandInAs(str("ScanServiceMenu"));
        ServiceCommand::instance();
    }

    void SetUp() override
    {
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        StandIns::reset();
        ServiceCommand::instance().reset();
        // The cast is unchecked: it holds because "Opener" is registered with the recording
        // factory and nothing else.
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
        ASSERT_NE(opener, nullptr);
        opener->lastResult.clear();
    }

    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        // Objects given to deleteLater() go only when their event is delivered, and no event loop
        // runs between two tests. Delivering it here removes them while the main widget still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the screen with its answers queued and waits until the opener
    // is shown again; false when it is not.
    bool play(const char *name, const QVariantMap &params, const QStringList &answers = {})
    {
        // Queued before the opening, since a workflow may open its message inside the openScreen
        // call itself.
        for (const QString &button : answers)
            StandIns::answer(str("MessageScreen"), button);
        opener->openScreen(str(name), params);
        return waitFor([this] { return manager()->getActiveScreen() == opener; });
    }
    // The recorded commands in the order sent, with a space between, such as "DiagAction=2
    // DiagAction=1"; empty when nothing was sent.
    static QString calls() { return ServiceCommand::instance().callText(); }
    static QList<StandIns::Opening> messages() { return StandIns::openingsOf(str("MessageScreen")); }

    QWidget main;
    RecordingScreen *opener = nullptr;
};

TEST_F(ServiceScreensTest, AResetOrRepairWithoutAKnownActionClosesAtOnceAndSendsNothing)
{
    // Near misses of what the other tests send: "scanmode" differs from "Scanmode" only in case,
    // 600 lies just below the repair 601, and the empty maps leave the action out altogether.
    struct Case {
        const char *screen;
        QVariantMap params;
    } cases[] = {
        {"ScannerResetSettingsScreen", {{str("action"), str("scanmode")}}},
        {"ScannerResetSettingsScreen", {{str("action"), str("")}}},
        {"ScannerResetSettingsScreen", {}},
        {"WorkflowFactoryTechnician", {{str("action"), 600}}},
        {"WorkflowFactoryTechnician", {{str("action"), str("transport")}}},
        {"WorkflowFactoryTechnician", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.params.value(str("action")).toString().toStdString());
        StandIns::reset();
        EXPECT_TRUE(play(c.screen, c.params));
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(calls(), QString());
        EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str(c.screen));
    }
}

TEST_F(ServiceScreensTest, TheResetSendsItsActionOnlyForYesAndTellsTheOutcome)
{
    // A null notice means that the question is the only message. With "ButtonYes" and failure -1
    // the command still counts as sent, so "DiagAction=50" is expected along with the notice of
    // the failure.
    struct Case {
        const char *action;
        QStringList answers;
        int failure;
        const char *sent;
        const char *notice;
    } cases[] = {
        {"Scanmode", {str("ButtonNo")}, 0, "", nullptr},
        {"Scanmode", {str("ButtonYes"), str("ButtonOk")}, 0, "DiagAction=50", "zurueckgesetzt."},
        {"Scanmode", {str("ButtonYes"), str("ButtonOk")}, -1, "DiagAction=50", "konnten nicht"},
        // Nothing to restore: the notice says so instead of a reset.
        {"ScanWorkflow", {str("ButtonYes"), str("ButtonOk")}, 0, "", "es wurde nichts geaendert."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.answers.join(str(",")).toStdString() + " " +
                     std::to_string(c.failure));
        StandIns::reset();
        ServiceCommand::instance().reset();
        // Zero sets no entry, so the command succeeds.
        if (c.failure)
            ServiceCommand::instance().failures[str("DiagAction")] = c.failure;
        ASSERT_TRUE(play("ScannerResetSettingsScreen", {{str("action"), str(c.action)}}, c.answers));
        EXPECT_EQ(calls(), str(c.sent));
        const QList<StandIns::Opening> opened = messages();
        // One message for the question, and a second when a notice is expected. It asserts,
        // because at(1) below must not be reached with a shorter list.
        ASSERT_EQ(opened.size(), c.notice ? 2 : 1);
        EXPECT_EQ(opened.at(0).params.value(str("action")).toString(), str(c.action));
        EXPECT_EQ(opened.at(0).params.value(str("buttons")).toString(), str("ButtonNo,ButtonYes"));
        // Only the closing question is compared; the text before it is left open here.
        EXPECT_TRUE(opened.at(0).params.value(str("text")).toString().endsWith(str("\nSind Sie sicher?")));
        if (c.notice) {
            EXPECT_EQ(opened.at(1).params.value(str("action")).toString(), str("Done"));
            EXPECT_TRUE(opened.at(1).params.value(str("text")).toString().contains(str(c.notice)))
                << opened.at(1).params.value(str("text")).toString().toStdString();
        }
        // The opener gets nothing but its own keys back.
        EXPECT_FALSE(opener->lastResult.contains(str("button")));
    }
}

TEST_F(ServiceScreensTest, EachRepairAsksForItsUnitAndSendsItsActionOnYes)
{
    // The action comes as a number or as text: 601 and "601" must lead to the same question and
    // the same command.
    struct Case {
        QVariant action;
        const char *answer;
        const char *question;
        const char *sent;
    } cases[] = {
        {601, "ButtonYes", "QuestionTransport", "DiagAction=601"},
        {str("601"), "ButtonYes", "QuestionTransport", "DiagAction=601"},
        {602, "ButtonYes", "QuestionEraser", "DiagAction=602"},
        {str("603"), "ButtonYes", "QuestionEntry", "DiagAction=603"},
        {602, "ButtonNo", "QuestionEraser", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action.toString().toStdString() + " " + c.answer);
        StandIns::reset();
        ServiceCommand::instance().reset();
        // A repair done is told: the question answered, then the word of
        // success closed.
        const bool yes = str(c.answer) == str("ButtonYes");
        // Yes brings two messages and so needs two queued answers; No ends the workflow after the
        // first.
        ASSERT_TRUE(play("WorkflowFactoryTechnician", {{str("action"), c.action}},
                         yes ? QStringList{str(c.answer), str("ButtonOk")} : QStringList{str(c.answer)}));
        ASSERT_EQ(messages().size(), yes ? 2 : 1);
        if (yes) {
            EXPECT_EQ(messages().at(1).params.value(str("text")).toString(),
                      str("Die Zählerwerte wurden auf 0 gesetzt."));
            EXPECT_EQ(messages().at(1).params.value(str("importance")).toInt(), 6);
        }
        EXPECT_EQ(messages().at(0).params.value(str("action")).toString(), str(c.question));
        EXPECT_EQ(calls(), str(c.sent));
    }

    // A refused repair is told once the workflow has closed.
    StandIns::reset();
    // The recorder is emptied so that the last check sees this repair's command alone, without the
    // calls of the cases above.
    ServiceCommand::instance().reset();
    ServiceCommand::instance().failures[str("DiagAction")] = -1;
    StandIns::answer(str("MessageScreen"), str("ButtonYes"));
    // Opened directly and not through play(): only the question has an answer queued, and the wait
    // is for the second message instead of for the opener.
    opener->openScreen(str("WorkflowFactoryTechnician"), {{str("action"), 601}});
    ASSERT_TRUE(waitFor([] { return messages().size() == 2; }));
    EXPECT_TRUE(messages().at(1).params.value(str("text")).toString().contains(str("nicht")));
    EXPECT_EQ(calls(), str("DiagAction=601"));
}

TEST_F(ServiceScreensTest, CleaningHoldsServiceModeWhileItsMessageShowsAndTheServiceMenuEndsWithItsMenu)
{
    StandIns::answer(str("MessageScreen"), str("ButtonOk"));
    opener->openScreen(str("ScannerWorkflowCleaning"));
    // Checked without a wait: the message and the first command must come within the openScreen
    // call.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().at(0).params.value(str("text")).toString(), str("Reinigungsposition anfahren."));
    EXPECT_EQ(messages().at(0).params.value(str("importance")).toInt(), 6);
    // The queued "ButtonOk" has not taken effect yet. Were it handled during the opening, the text
    // would already read "DiagAction=2 DiagAction=1" and nothing would show that the mode is held
    // while the message stands.
    EXPECT_EQ(calls(), str("DiagAction=2"));
    ASSERT_TRUE(waitFor([this] { return manager()->getActiveScreen() == opener; }));
    // The second command is there only after the message was answered and the opener is back,
    // which fixes the order of entering and leaving.
    EXPECT_EQ(calls(), str("DiagAction=2 DiagAction=1"));
    EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("ScannerWorkflowCleaning"));

    // Whatever button leaves the menu, the workflow closes with it.
    for (const char *button : {"ButtonBack", "ButtonHome"}) {
        SCOPED_TRACE(button);
        StandIns::reset();
        StandIns::answer(str("ScanServiceMenu"), str(button));
        ASSERT_TRUE(play("ScannerWorkflowServiceMenu", {}));
        // Exactly one opening: the workflow must not show the menu again after its button.
        EXPECT_EQ(StandIns::openingsOf(str("ScanServiceMenu")).size(), 1);
        EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("ScannerWorkflowServiceMenu"));
    }
}

} // namespace
