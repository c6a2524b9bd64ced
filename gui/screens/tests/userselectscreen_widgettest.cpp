// The user level choice through the real value selection: levels 0 and 1
// stored at once, level 3 only with the password that matches the stored
// salted hash (also when 3 is active), level 2 (service) with its own
// password or that of level 3, a wrong, empty or clear-text stored
// value refused with "Password falsch!" above the opener, the keyboard left
// without a change, the selection aborted. The selection is painted into a
// PNG.
#include "consolelogin.h"
#include "genericvalueselectscreen.h"
#include "recordingscreen.h"
#include "settingstest.h"
#include "testtranslator.h"
#include "userselectscreen.h"

namespace {

RecordingScreenFactory openerFactory;
const char *const Password = "Geheim-3";

class UserLevel : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(TEST_SCREEN_TYPE, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
        StandIns::useKeyboardStandIn();
        StandIns::useMessageStandIn();
        s_hash = QString::fromStdString(consolelogin::makePasswordHash(Password, 1000));
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(s_hash.startsWith(str("pbkdf2-sha256$")));
        fileRecord("gui/user_level", {"0", "", "[0-9]+", ZQUi::Number});
        fileRecord("gui/user_level_password", {"", "", "", ZQUi::Textstring, "", true});
        fileRecord("gui/service_password", {"", "", "", ZQUi::Textstring, "", true});
        PropertyDatabase *db = PropertyDatabase::getInstance();
        GenericValueRecord pw = db->find(str("gui/user_level_password"));
        db->update(pw, s_hash);
        translator.set("TransCommon", "TXT_USER_1", str("Operator"));
        translator.set("TransCommon", "TXT_USER_2", str("Practice"));
        translator.set("TransCommon", "TXT_USER_3", str("Service"));
        translator.set("TransCommon", "TXT_USER_4", str("Factory"));
        opener = static_cast<RecordingScreen *>(manager()->openScreen(str("Opener")));
    }
    // Opens the choice and picks the entry in the selection.
    GenericValueSelectScreen *choose(int index, const char *button = "ButtonOk")
    {
        opener->openScreen(str("UserSelectScreen"), {{str("screenheadline"), str("TXT_USER")}});
        auto *select = qobject_cast<GenericValueSelectScreen *>(active());
        EXPECT_NE(select, nullptr);
        if (!select)
            return nullptr;
        select->buttonClicked(index);
        select->buttonClicked(str(button));
        return select;
    }
    static int messages() { return int(StandIns::openingsOf(str("MessageScreen")).size()); }

    TestTranslator translator;
    RecordingScreen *opener = nullptr;
    static inline QString s_hash;
};

TEST_F(UserLevel, LevelsUpToOneAreStoredAtOnceAndAbortStoresNothing)
{
    opener->openScreen(str("UserSelectScreen"));
    auto *select = qobject_cast<GenericValueSelectScreen *>(active());
    ASSERT_NE(select, nullptr);
    shoot(select, "userselect");
    select->buttonClicked(str("ButtonAbort"));
    EXPECT_EQ(active(), opener);
    EXPECT_EQ(dbValue("gui/user_level"), str("0"));
    for (int level : {1, 0}) {
        SCOPED_TRACE(level);
        choose(level);
        EXPECT_EQ(active(), opener);
        EXPECT_EQ(dbValue("gui/user_level"), QString::number(level));
    }
    EXPECT_TRUE(StandIns::openingsOf(str("KeyboardInputScreen")).isEmpty());
}

TEST_F(UserLevel, LevelThreeNeedsThePasswordThatMatchesTheStoredHash)
{
    const struct {
        const char *name;
        const char *stored; // null: the hash of Password
        const char *typed;
        const char *button;
        const char *level;
        int messages;
    } cases[] = {
        {"right", nullptr, Password, "ButtonOk", "3", 0},
        {"right, 3 active", nullptr, Password, "ButtonOk", "3", 0},
        {"case differs", nullptr, "geheim-3", "ButtonOk", "1", 1},
        {"empty typed", nullptr, "", "ButtonOk", "1", 1},
        {"keyboard left", nullptr, Password, "ButtonAbort", "1", 0},
        {"nothing stored", "", "", "ButtonOk", "1", 1},
        {"clear text stored", Password, Password, "ButtonOk", "1", 1},
        {"broken hash", "pbkdf2-sha256$1000$zz$00", Password, "ButtonOk", "1", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StandIns::reset();
        fileRecord("gui/user_level", {str(c.name) == str("right, 3 active") ? "3" : "1"});
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(str("gui/user_level_password")), c.stored ? str(c.stored) : s_hash);
        StandIns::answer(str("KeyboardInputScreen"), str(c.button), str(c.typed));
        choose(3);
        // The keyboard stand-in answers from the event loop.
        ASSERT_TRUE(waitFor([] { return manager()->screens().size() <= 2; }, 3000));
        const auto keyboard = StandIns::openingsOf(str("KeyboardInputScreen"));
        ASSERT_EQ(keyboard.size(), 1);
        const auto entry = keyboard[0].params.value(str("record")).value<GenericValueRecord>();
        EXPECT_EQ(entry.id, -1);
        EXPECT_TRUE(entry.confidential);
        EXPECT_TRUE(entry.value.isEmpty());
        EXPECT_EQ(entry.label, str("Password"));
        EXPECT_EQ(dbValue("gui/user_level"), str(c.level));
        EXPECT_EQ(messages(), c.messages);
        // The opener hears of the choice only, not of the keyboard.
        EXPECT_EQ(opener->lastResult.value(str("screenname")).toString(), str("UserSelectScreen"));
        EXPECT_FALSE(opener->lastResult.contains(str("record")));
        if (c.messages) {
            EXPECT_EQ(StandIns::openingsOf(str("MessageScreen"))[0].params.value(str("text")).toString(),
                      str("Password falsch!"));
            // Above the opener: the choice has left the stack.
            ASSERT_EQ(manager()->screens().size(), 2);
            EXPECT_EQ(manager()->screens().at(0), opener);
            active()->closeScreen();
        }
        ASSERT_EQ(active(), opener);
    }
}

// The service level changes the scanner: it asks a password, its own or
// the factory level's; without the right one the level stays.
TEST_F(UserLevel, TheServiceLevelNeedsItsPasswordOrTheFactoryOne)
{
    const std::string service = "Service-7";
    const QString serviceHash = QString::fromStdString(consolelogin::makePasswordHash(service, 1000));
    const struct {
        const char *name;
        bool ownHash;
        std::string typed;
        const char *level;
        int messages;
    } cases[] = {
        {"its own", true, service, "2", 0},
        {"the factory one", true, Password, "2", 0},
        {"the factory one, none of its own", false, Password, "2", 0},
        {"wrong", true, "Service-8", "0", 1},
        {"its own, not stored", false, service, "0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StandIns::reset();
        fileRecord("gui/user_level", {"0"});
        PropertyDatabase *db = PropertyDatabase::getInstance();
        db->update(db->find(str("gui/service_password")), c.ownHash ? serviceHash : QString());
        StandIns::answer(str("KeyboardInputScreen"), str("ButtonOk"), QString::fromStdString(c.typed));
        choose(2);
        ASSERT_TRUE(waitFor([] { return manager()->screens().size() <= 2; }, 3000));
        ASSERT_EQ(StandIns::openingsOf(str("KeyboardInputScreen")).size(), 1);
        EXPECT_EQ(dbValue("gui/user_level"), str(c.level));
        EXPECT_EQ(messages(), c.messages);
        if (c.messages)
            active()->closeScreen();
        ASSERT_EQ(active(), opener);
    }
}

} // namespace
