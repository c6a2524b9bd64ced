// Menus of a menu file with an include: opened by id through the screen
// manager as menu screens with the records' fields, entries by user level,
// "params" reaching the action's screen whatever their key order.
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "menumanager.h"
#include "menuscreen.h"
#include "propertydatabase.h"
#include "recordingscreen.h"
#include "screensetup.h"
#include "scrolllist.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

RecordingScreenFactory factory;

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        const QString before = QDir::currentPath();
        QDir::setCurrent(str(GUI_TEST_DATA "/menus"));
        MenuManager::getInstance()->init(str("menu.cfg"));
        QDir::setCurrent(before);
        ScreenManager::getInstance()->registerScreen(str("Probe"), &factory);
        GenericValueRecord record;
        record.value = str("on");
        record.label = str("TXT_VALUE");
        PropertyDatabase::getInstance()->insert(str("menu/value"), record);
        GenericValueRecord onOff;
        onOff.value = str("1");
        onOff.pattern = str("[0-1]");
        PropertyDatabase::getInstance()->insert(str("menu/switch"), onOff);
    }
    void SetUp() override
    {
        main.show();
        ScreenManager::getInstance()->init(&main);
    }
    void TearDown() override
    {
        ScreenManager::getInstance()->closeScreensToScreen(nullptr);
        ScreenManager::getInstance()->setUserLevel(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Each row's name label and its value label's text, or the indicator's
    // name ("1" on, "0" off).
    static QStringList entryTexts(MenuScreen *menu)
    {
        QStringList texts;
        for (QAbstractButton *b : menu->scrollList()->buttons()) {
            QStringList parts;
            for (int i = 0; i < b->layout()->count(); ++i) {
                const auto *l = qobject_cast<QLabel *>(b->layout()->itemAt(i)->widget());
                if (!l->text().isEmpty())
                    parts.append(l->text());
                else if (l->objectName() == str("0") || l->objectName() == str("1"))
                    parts.append(l->objectName());
            }
            texts.append(parts.join(str(": ")));
        }
        return texts;
    }

    QWidget main;
};

TEST_F(MenuTest, AMenuOpensByIdWithTheFieldsOfTheLastRecordOfThatId)
{
    auto *menu = qobject_cast<MenuScreen *>(ScreenManager::getInstance()->openScreen(str("MainMenu")));
    ASSERT_NE(menu, nullptr);
    const MenuInfo *info = menu->menuInfo();
    ASSERT_EQ(info, MenuManager::getInstance()->menu(str("MainMenu")));
    EXPECT_EQ(info->txt, str("TXT_MAIN"));
    EXPECT_EQ(info->txtHelp, str("TXT_MAIN_HELP"));
    EXPECT_EQ(info->txtExit, str("TXT_BACK"));
    EXPECT_EQ(info->markers, str("home,,breadcrumb"));
    EXPECT_TRUE(info->buttonHome);
    ASSERT_EQ(info->entries.size(), 5);
    EXPECT_EQ(info->entries[0].icon, str("icons:NET.PNG"));
    EXPECT_EQ(info->entries[1].user, 2);
    EXPECT_EQ(info->entries[2].propkey, str("menu/value"));
    // A number for a text becomes its decimal text.
    EXPECT_EQ(info->entries[3].txt, str("42"));
    EXPECT_EQ(info->entries[3].action, str(""));

    EXPECT_EQ(menu->getScreenHeadline(), str("TXT_MAIN"));
    EXPECT_TRUE(menu->isMarker(str("home")));
    EXPECT_TRUE(menu->isMarker(str("breadcrumb")));
    EXPECT_FALSE(menu->isMarker(str("")));
    EXPECT_NE(menu->findChild<QAbstractButton *>(str("ButtonHome")), nullptr);
    EXPECT_EQ(menu->findChild<QAbstractButton *>(str("ButtonBack"))->text(), str("TXT_BACK"));
    // The included file's menu.
    EXPECT_NE(MenuManager::getInstance()->menu(str("SubMenu")), nullptr);
    EXPECT_EQ(MenuManager::getInstance()->createMenu(str("NoMenu"), nullptr), nullptr);
    // A registered screen of the same name comes first.
    ASSERT_NE(MenuManager::getInstance()->menu(str("Probe")), nullptr);
    BaseScreen *probe = ScreenManager::getInstance()->openScreen(str("Probe"));
    EXPECT_EQ(qobject_cast<MenuScreen *>(probe), nullptr);
}

TEST_F(MenuTest, EntriesShowUpToTheUserLevelWithTheirPropertysValue)
{
    auto *menu = qobject_cast<MenuScreen *>(ScreenManager::getInstance()->openScreen(str("MainMenu")));
    ASSERT_NE(menu, nullptr);
    // A value row shows the property's label and value; an on-off property
    // an indicator (its label named "1" for on); the switch record here has
    // no label.
    EXPECT_EQ(entryTexts(menu), QStringList({str("TXT_NET"), str("TXT_VALUE: on"), str("42"), str("1")}));
    ScreenManager::getInstance()->setUserLevel(2);
    EXPECT_EQ(entryTexts(menu),
              QStringList({str("TXT_NET"), str("TXT_NET_AGAIN"), str("TXT_VALUE: on"), str("42"), str("1")}));
}

TEST_F(MenuTest, TappingAnEntryOpensItsActionWithTheParametersInAnyKeyOrder)
{
    ScreenManager::getInstance()->setUserLevel(2);
    auto *menu = qobject_cast<MenuScreen *>(ScreenManager::getInstance()->openScreen(str("MainMenu")));
    ASSERT_NE(menu, nullptr);
    QVariantMap seen[2];
    for (int i = 0; i < 2; ++i) {
        menu->buttonClicked(i);
        BaseScreen *probe = ScreenManager::getInstance()->getActiveScreen();
        ASSERT_EQ(probe->getScreenName(), str("Probe"));
        seen[i] = probe->getParameters();
        probe->closeScreen();
    }
    EXPECT_EQ(seen[0].value(str("keys")).toStringList(), QStringList({str("server/addr")}));
    EXPECT_EQ(seen[0].value(str("n")).toInt(), 3);
    // Each with its own row's text key as headline.
    EXPECT_EQ(seen[0].take(str("screenheadline")).toString(), str("TXT_NET"));
    EXPECT_EQ(seen[1].take(str("screenheadline")).toString(), str("TXT_NET_AGAIN"));
    EXPECT_EQ(seen[0], seen[1]);

    // An entry that opens a further menu; the back button closes it.
    ScreenManager::getInstance()->openScreen(menu, str("SubMenu"));
    auto *sub = qobject_cast<MenuScreen *>(ScreenManager::getInstance()->getActiveScreen());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getScreenHeadline(), str("TXT_SUBMENU"));
    QTest::mouseClick(sub->findChild<QAbstractButton *>(str("ButtonBack")), Qt::LeftButton);
    EXPECT_EQ(ScreenManager::getInstance()->getActiveScreen(), menu);
}

// The manager makes no screen of its own: a menu and the empty screen of an
// unknown name come from the factories registered as "MenuScreen" and
// "BaseScreen", whoever registered them last.
TEST_F(MenuTest, MenusAndTheEmptyScreenComeFromTheirRegisteredFactories)
{
    struct Marked : IScreenFactory {
        bool menu;
        explicit Marked(bool m) : menu(m) {}
        BaseScreen *createScreen(QWidget *parent) override
        {
            BaseScreen *s = menu ? new MenuScreen(parent) : new BaseScreen(parent);
            s->setObjectName(str(menu ? "registeredMenu" : "registeredEmpty"));
            return s;
        }
    };
    ScreenManager *manager = ScreenManager::getInstance();
    IScreenFactory *menus = manager->registeredFactory(str("MenuScreen"));
    IScreenFactory *empty = manager->registeredFactory(str("BaseScreen"));
    ASSERT_TRUE(menus && empty) << "both are registered by their screens";
    Marked markedMenu(true), markedEmpty(false);
    manager->registerScreen(str("MenuScreen"), &markedMenu);
    manager->registerScreen(str("BaseScreen"), &markedEmpty);

    auto *menu = qobject_cast<MenuScreen *>(manager->openScreen(str("MainMenu")));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), str("registeredMenu"));
    EXPECT_EQ(menu->menuInfo(), MenuManager::getInstance()->menu(str("MainMenu")));
    EXPECT_GT(menu->rowCount(), 0);
    BaseScreen *unknown = manager->openScreen(str("NoSuchScreen"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->objectName(), str("registeredEmpty"));

    // A "MenuScreen" that makes no menu screen: the menu opens as the empty
    // screen, never as nothing.
    manager->registerScreen(str("MenuScreen"), &markedEmpty);
    BaseScreen *fallback = manager->openScreen(str("MainMenu"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(qobject_cast<MenuScreen *>(fallback), nullptr);
    EXPECT_EQ(fallback->objectName(), str("registeredEmpty"));

    manager->registerScreen(str("MenuScreen"), menus);
    manager->registerScreen(str("BaseScreen"), empty);
    manager->closeScreensToScreen(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_STREQ(manager->openScreen(str("MainMenu"))->metaObject()->className(), "MenuScreen");
}

} // namespace
