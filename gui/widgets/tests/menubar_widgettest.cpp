// The menu bar: entries from button lists and screen parameters, default
// captions translated in the context "MenuBar", and the buttons laid out
// in five slots under a line along the top edge.
#include <QAbstractButton>
#include <QFrame>
#include <QLayout>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include "menubar.h"
#include "screensetup.h"
#include "testtranslator.h"

namespace {

// Tests the way from a button list to the widgets of the bar. A list, given as text or as a screen
// parameter, becomes menu entries in which an empty piece keeps its place; setButtons() then turns
// the entries into buttons in slots of equal width. The parsing tests compare entries as pairs of
// id and text, while the layout test shows a real window and waits for it to settle before reading
// positions. The fixture's translations decide which captions differ from the defaults.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

using Entry = std::pair<QString, QString>; // id, text

// Reduces entries to what the tables compare, and checks on the way that a list gives no entry an
// icon. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<Entry> pairs(const QList<MenuEntry> &entries)
{
    std::vector<Entry> result;
    for (const MenuEntry &e : entries) {
        EXPECT_TRUE(e.iconPath.isEmpty());
        EXPECT_TRUE(e.icon.isNull());
        result.emplace_back(e.id, e.text);
    }
    return result;
}

class MenuBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    // "Abbrechen" is set in two contexts with different results, so a default caption looked up in
    // "TransCommon" would come out as "wrong context". Texts written in the list, such as
    // TXT_MENU_WLAN, are looked up in "TransCommon".
    void SetUp() override
    {
        translator.set("MenuBar", "Abbrechen", str("Cancel"));
        translator.set("TransCommon", "Abbrechen", str("wrong context"));
        translator.set("TransCommon", "TXT_MENU_WLAN", str("Wireless"));
    }

    TestTranslator translator;
};

TEST_F(MenuBarTest, ButtonListsGiveEntries)
{
    // Stands for an absent id or text. QString compares null and empty as equal, so either form
    // passes.
    const QString none;
    struct Case {
        const char *list;
        std::vector<Entry> expected;
    };
    // Captions without a translation in the fixture appear as they are, hence "Zurueck" or
    // "TXT_HOME". "ButtonSave=" gives an empty caption, whereas plain "ButtonSave" gets the
    // default "Speichern".
    const Case cases[] = {
        {"ButtonAbort,ButtonOk,,,ButtonWlan=TXT_MENU_WLAN",
         {{str("ButtonAbort"), str("Cancel")},
          {str("ButtonOk"), str("OK")},
          {none, none},
          {none, none},
          {str("ButtonWlan"), str("Wireless")}}},
        // "!" with a default caption: the id keeps it, the button is disabled.
        {"ButtonAbort,ButtonBack,!ButtonForward",
         {{str("ButtonAbort"), str("Cancel")},
          {str("ButtonBack"), str("Zurueck")},
          {str("!ButtonForward"), str("Weiter")}}},
        // "!" with Id=Text is dropped: the button is enabled.
        {"!ButtonHome=TXT_HOME", {{str("ButtonHome"), str("TXT_HOME")}}},
        // Ids outside the table without a text, two "=", other case: nothing.
        {"ButtonHome,ButtonOk,ButtonA=b=c,buttonok", {{str("ButtonOk"), str("OK")}}},
        {"#Marker,ButtonNo,ButtonSave=",
         {{str("#Marker"), none}, {str("ButtonNo"), str("Nein")}, {str("ButtonSave"), none}}},
        {"ButtonYes,ButtonEnd,ButtonEdit,ButtonDelete,ButtonCopy,ButtonNew,ButtonSave,ButtonView",
         {{str("ButtonYes"), str("Ja")},
          {str("ButtonEnd"), str("Beenden")},
          {str("ButtonEdit"), str("Bearbeiten")},
          {str("ButtonDelete"), str("Loeschen")},
          {str("ButtonCopy"), str("Kopieren")},
          {str("ButtonNew"), str("Neu")},
          {str("ButtonSave"), str("Speichern")},
          {str("ButtonView"), str("Anzeigen")}}},
        {"", {{none, none}}},
        {"!", {{str("!"), none}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(pairs(MenuBar::createMenuEntryList(str(c.list))), c.expected);
    }
}

TEST_F(MenuBarTest, TheParameterButtonsInItsForms)
{
    const QString text = str("ButtonAbort,,ButtonWlan=TXT_MENU_WLAN");
    // The text form, covered by the test above, serves as the measure for the other forms.
    const std::vector<Entry> expected = pairs(MenuBar::createMenuEntryList(text));
    // Without this, forms that all gave empty lists would pass as equal.
    ASSERT_EQ(expected.size(), 3u);

    // A missing parameter gives no entries at all, unlike an empty text, which gives one.
    EXPECT_TRUE(MenuBar::createMenuEntryList(QVariantMap()).isEmpty());
    EXPECT_EQ(pairs(MenuBar::createMenuEntryList(QVariantMap{{str("buttons"), text}})), expected);
    // split() keeps the empty middle piece, so the placeholder survives in the string list.
    EXPECT_EQ(pairs(MenuBar::createMenuEntryList(QVariantMap{{str("buttons"), text.split(QLatin1Char(','))}})),
              expected);
    // An array from JSON arrives as a list of variants and not as a QStringList, so it is a form
    // of its own.
    const QVariantMap fromJson =
        QJsonDocument::fromJson(R"({"buttons": ["ButtonAbort", "", "ButtonWlan=TXT_MENU_WLAN"]})").toVariant().toMap();
    EXPECT_EQ(pairs(MenuBar::createMenuEntryList(fromJson)), expected);
    // An empty text is one hidden placeholder.
    EXPECT_EQ(pairs(MenuBar::createMenuEntryList(QVariantMap{{str("buttons"), QString()}})),
              (std::vector<Entry>{{QString(), QString()}}));
}

TEST_F(MenuBarTest, ButtonsInFiveSlotsUnderTheLine)
{
    QWidget screen;
    QFont font(str("DejaVu Sans"));
    // Differs from the bar's expected size, which comes from the geometry manager; the family is
    // still inherited from the parent.
    font.setPointSize(5);
    screen.setFont(font);
    screen.resize(480, 272);
    // The screen owns the bar and deletes it.
    auto *bar = new MenuBar(&screen);
    EXPECT_EQ(bar->objectName(), str("MenuBarClass"));
    EXPECT_EQ(bar->font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(2)));
    EXPECT_EQ(bar->font().family(), str("DejaVu Sans"));
    bar->setGeometry(0, 241, 480, 31);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    QList<MenuEntry> entries = MenuBar::createMenuEntryList(str("ButtonBack,,!ButtonNew,,ButtonWlan=TXT_MENU_WLAN"));
    bar->setButtons(entries);
    settle();
    const QList<QAbstractButton *> buttons = bar->buttons();
    ASSERT_EQ(buttons.size(), 5);
    // x by slot, with -1 for a hidden placeholder. Five slots on 480 pixels are 96 wide, so slot 2
    // begins at 192 and slot 4 at 384: the hidden ones still take their room.
    const int xs[] = {0, -1, 192, -1, 384};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (xs[i] < 0) {
            EXPECT_TRUE(buttons[i]->isHidden());
            continue;
        }
        EXPECT_EQ(buttons[i]->x(), xs[i]);
        EXPECT_EQ(buttons[i]->width(), 96);
        EXPECT_EQ(buttons[i]->font().pointSize(), bar->font().pointSize());
    }
    // Found without the "!", which has become the disabled state.
    EXPECT_FALSE(bar->button(str("ButtonNew"))->isEnabled());
    auto *line = bar->findChild<QFrame *>(str("line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->geometry(), QRect(0, 0, 480, 3));

    // A resize lays out again, at the number of slots set.
    screen.resize(600, 272);
    // Six slots on 600 pixels are 100 wide, so slot 2 moves to 200 and slot 4 to 400. The sixth
    // has no entry but counts in the layout.
    bar->setNumberOfButtons(6);
    bar->resize(600, 31);
    settle();
    EXPECT_EQ(line->geometry(), QRect(0, 0, 600, 3));
    EXPECT_EQ(bar->button(str("ButtonNew"))->x(), 200);
    EXPECT_EQ(bar->button(str("ButtonWlan"))->geometry().width(), 100);
    EXPECT_EQ(bar->button(str("ButtonWlan"))->x(), 400);
    EXPECT_EQ(bar->layout()->count(), 6);

    // A new caption shows a placeholder in its slot.
    buttons[1]->setObjectName(str("ButtonLater"));
    bar->setTextOfButton(str("ButtonLater"), str("Later"));
    settle();
    EXPECT_FALSE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[1]->x(), 100);
}

} // namespace
