// The factory reset over real settings-file connectors in a temporary
// folder: "ButtonNo" keeps every file; "ButtonYes" empties prop_user.ini
// only (prop.ini, app.ini and app_user.ini stay as they were) before the
// restart request shows, whose OK leaves the running event loop with -1;
// a file that cannot be written gives a message and the program goes on.
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "factorysettingsscreen.h"
#include "recordingscreen.h"
#include "settingstest.h"
#include "testfileconnector.h"

namespace {

RecordingScreenFactory openerFactory;

class FactorySettings : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useMessageStandIn();
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The key "changed" is in both files and "last" in the user file alone, so the reset is
        // checked for a value that overrides a default and for one that has none.
        write("prop.ini", "[fr]\nkeep=1\nchanged=1\n");
        write("prop_user.ini", "[fr]\nchanged=2\n[events]\nlast=3\n");
        write("app.ini", "[app]\nlevel=0\n");
        write("app_user.ini", "[app]\nlevel=2\n");
        ASSERT_TRUE(props.start(path("prop.ini"), path("prop_user.ini")));
        ASSERT_TRUE(app.start(path("app.ini"), path("app_user.ini")));
        // Taken after both connectors have started, so anything a start writes itself does not
        // count as a change.
        before = snapshot();
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        // The connectors stop while the temporary folder still exists; it goes with the fixture's
        // members, after this method.
        props.stop();
        app.stop();
    }
    QString path(const char *name) const { return dir.filePath(str(name)); }
    void write(const char *name, const char *text)
    {
        QFile f(path(name));
        // The assertion returns from the function around it, which must be void for that; a
        // failure ends this helper and not SetUp.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray read(const char *name) const
    {
        QFile f(path(name));
        // A marker instead of an empty array keeps a deleted file apart from an emptied one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QList<QByteArray> snapshot() const
    {
        return {read("prop.ini"), read("prop_user.ini"), read("app.ini"), read("app_user.ini")};
    }
    static QList<StandIns::Opening> messages() { return StandIns::openingsOf(str("MessageScreen")); }
    BaseScreen *open() { return opener->openScreen(str("FactorySettingsScreen")); }

    QTemporaryDir dir;
    TestFileConnector props{str("PropConnector")};
    TestFileConnector app{str("ApplicationConnector")};
    QList<QByteArray> before;
    RecordingScreen *opener = nullptr;
};

TEST_F(FactorySettings, NoKeepsEveryFile)
{
    StandIns::answer(str("MessageScreen"), str("ButtonNo"));
    open();
    ASSERT_TRUE(activeIs(opener));
    ASSERT_EQ(messages().size(), 1);
    const QVariantMap question = messages()[0].params;
    EXPECT_EQ(question.value(str("action")).toString(), str("QuestionReset"));
    EXPECT_EQ(question.value(str("importance")).toInt(), 4);
    EXPECT_EQ(question.value(str("text")).toString(),
              str("Alle Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.\nSind Sie sicher?"));
    EXPECT_EQ(question.value(str("buttons")).toStringList(), QStringList({str("ButtonNo"), str("ButtonYes")}));
    props.settle();
    // Whole contents are compared, so even a rewrite that kept the values but changed the layout
    // would fail.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(FactorySettings, YesEmptiesTheUserFileBeforeTheRestartRequestWhoseOkEndsTheEventLoop)
{
    StandIns::answer(str("MessageScreen"), str("ButtonYes"));
    BaseScreen *screen = open();
    ASSERT_TRUE(waitFor([] { return messages().size() == 2; }, 5000));
    // The file is written before the request shows.
    EXPECT_FALSE(read("prop_user.ini").contains("changed"));
    EXPECT_FALSE(read("prop_user.ini").contains("last"));
    const QList<QByteArray> after = snapshot();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    const QVariantMap reboot = messages()[1].params;
    EXPECT_EQ(reboot.value(str("action")).toString(), str("Reboot"));
    EXPECT_EQ(reboot.value(str("importance")).toInt(), 5);
    EXPECT_EQ(reboot.value(str("text")).toString(), str("Bitte starten Sie das Geraet neu."));
    EXPECT_EQ(reboot.value(str("buttons")).toStringList(),
              QStringList({str(""), str(""), str(""), str(""), str("ButtonOk")}));
    // The program runs on until OK, which ends the event loop with -1.
    auto *request = qobject_cast<StandInScreen *>(active());
    ASSERT_NE(request, nullptr);
    // The opener is at 0, so the reset screen still lies open under the request.
    EXPECT_EQ(manager()->screens().at(1), screen);
    // The zero timer fires once the loop below runs; pressed directly, OK would come before
    // loop.exec() and could not end it.
    QTimer::singleShot(0, request, [request] { request->press(str("ButtonOk")); });
    QEventLoop loop;
    // Ends a loop that OK did not leave, with 1, so the test fails rather than hangs.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), -1);
}

TEST_F(FactorySettings, AFileThatCannotBeWrittenIsReportedAndTheProgramGoesOn)
{
    // A folder in the file's place: no settings file can be written there.
    props.settle();
    // The file goes first because a folder cannot be made under a name already in use.
    ASSERT_TRUE(QFile::remove(path("prop_user.ini")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(str("prop_user.ini")));
    StandIns::answer(str("MessageScreen"), str("ButtonYes"));
    open();
    ASSERT_TRUE(waitFor([] { return messages().size() == 2; }, 5000));
    EXPECT_EQ(messages()[1].params.value(str("action")).toString(), str("ResetFailed"));
    EXPECT_EQ(messages()[1].params.value(str("text")).toString(),
              str("Die Einstellungen konnten nicht zurueckgesetzt werden."));
    qobject_cast<StandInScreen *>(active())->press(str("ButtonOk"));
    EXPECT_TRUE(activeIs(opener));
    QDir(path("prop_user.ini")).removeRecursively();
}

} // namespace
