// The help screen opened by an operative screen's help button: the help
// text of the opener's key in the current language in its view below the
// info line, the breadcrumb ending with the help headline, OK returning the
// help screen's own parameters to the opener; without a key, and with a
// key that has no help text.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "autoconnectablebar.h"
#include "contentrealm.h"
#include "helpscreen.h"
#include "infofield.h"
#include "menubar.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "statusbar.h"
#include "testlanguage.h"
#include "texteditwidget.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// An operative screen that keeps what its children return.
class Opener : public OperativeScreen {
    Q_OBJECT

public:
    explicit Opener(QWidget *parent) : OperativeScreen(parent) {}
    void screenChildClosed(const QVariantMap &result) override
    {
        results.append(result);
        OperativeScreen::screenChildClosed(result);
    }
    QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new Opener(parent); }
};

OpenerFactory openerFactory;

QAbstractButton *statusButton(const BaseScreen *screen, const char *id)
{
    return screen->findChild<StatusBar *>()->autoConnectableBar()->button(str(id));
}

QAbstractButton *menuButton(const BaseScreen *screen, const char *id)
{
    return screen->findChild<MenuBar *>()->button(str(id));
}

class HelpScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        manager()->registerScreen(str("Opener"), &openerFactory);
    }
    void SetUp() override
    {
        loadTestLanguage("de_DE");
        main.show();
        manager()->init(&main);
    }
    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static ScreenManager *manager() { return ScreenManager::getInstance(); }

    // The opener with the help key, shown; the help screen opened by a tap
    // on its help button.
    HelpScreen *openHelp(Opener *&opener, const QVariantMap &params)
    {
        opener = static_cast<Opener *>(manager()->openScreen(str("Opener"), params));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opener));
        QTest::mouseClick(statusButton(opener, "ButtonHelp"), Qt::LeftButton);
        auto *help = qobject_cast<HelpScreen *>(manager()->getActiveScreen());
        if (help) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(help));
        }
        return help;
    }

    QWidget main;
};

TEST_F(HelpScreenTest, TheHelpButtonShowsTheOpenersHelpAndOkReturnsToIt)
{
    Opener *opener = nullptr;
    HelpScreen *help = openHelp(opener, {{str("txtHelp"), str("TXT_HELP_NETWORK")},
                                         {str("screenheadline"), str("TXT_SETTINGS")},
                                         {str("screenmarkers"), str("breadcrumb")}});
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->objectName(), str("HelpScreen"));
    EXPECT_EQ(help->getScreenName(), str("HelpScreen"));
    EXPECT_TRUE(opener->isHidden());
    EXPECT_EQ(help->getParameters().value(str("text")).toString(), str("TXT_HELP_NETWORK"));

    // The help text of the key, in German, as rich text (the tags gone).
    TextEditWidget *view = help->textView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), str("TXT_HELP_NETWORK"));
    EXPECT_EQ(view->toPlainText(), str("Netzwerk\nDie Adresse des Scanners eingeben."));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->font().family(), help->font().family());
    EXPECT_EQ(view->font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(7)));
    // The self-tests find the shown help by its key.
    EXPECT_TRUE(help->getAllLabelTexts(5).contains(str("TXT_HELP_NETWORK")));

    // The frame: info line on top, the content right below it, the view
    // inside a margin of 10 pixels, no status bar.
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    auto *info = help->findChild<InfoField *>();
    auto *content = help->findChild<ContentRealm *>();
    EXPECT_TRUE(help->findChild<StatusBar *>()->isHidden());
    EXPECT_EQ(info->geometry(), QRect(QPoint(0, 0), geo(AREA_INFO).size()));
    EXPECT_EQ(content->geometry(), QRect(QPoint(0, geo(AREA_INFO).height()), geo(AREA_CONTENT).bottomRight()));
    EXPECT_EQ(view->parentWidget(), content);
    EXPECT_EQ(view->geometry(), content->rect().adjusted(10, 10, -10, -10));

    // The breadcrumb from the opener ends with the help headline.
    EXPECT_EQ(info->headlineLabel()->text(), str("Einstellungen > Hilfe zur Seite"));

    // A language switch refreshes the info line, not the help text.
    setLocaleProperty("en_GB");
    LanguageManager::getInstance()->changeLanguage();
    settle();
    EXPECT_EQ(info->headlineLabel()->text(), str("Settings > Help on this page"));
    EXPECT_EQ(view->toPlainText(), str("Netzwerk\nDie Adresse des Scanners eingeben."));
    QAbstractButton *ok = menuButton(help, "ButtonOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), str("Fertig"));

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(manager()->getActiveScreen(), opener);
    EXPECT_FALSE(opener->isHidden());
    ASSERT_EQ(opener->results.size(), 1);
    const QVariantMap expected{{str("text"), str("TXT_HELP_NETWORK")}, {str("screenname"), str("HelpScreen")}};
    EXPECT_EQ(opener->results.first(), expected);
}

TEST_F(HelpScreenTest, TheHeadlineIsAlwaysTheHelpHeadline)
{
    BaseScreen *below = manager()->openScreen(str("Opener"), {{str("screenheadline"), str("TXT_SETTINGS")}});
    auto *help = qobject_cast<HelpScreen *>(below->openScreen(
        str("HelpScreen"), {{str("text"), str("TXT_HELP_NETWORK")}, {str("screenheadline"), str("TXT_NETWORK")}}));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getScreenHeadline(), str("TXT_SCREENHEADLINE_HELP"));
    EXPECT_EQ(help->findChild<InfoField *>()->headlineLabel()->text(), str("Einstellungen > Hilfe zur Seite"));
}

TEST_F(HelpScreenTest, WithoutKeyAnEmptyViewAndAKeyWithoutHelpShownLiterally)
{
    struct Case {
        const char *what;
        QVariantMap params;
        const char *shown;
        const char *name;
    };
    const Case cases[] = {
        {"no key", {}, "", ""},
        {"no help text for the key", {{str("text"), str("TXT_HELP_MISSING")}}, "TXT_HELP_MISSING", "TXT_HELP_MISSING"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *opener = static_cast<Opener *>(manager()->openScreen(str("Opener")));
        auto *help = qobject_cast<HelpScreen *>(opener->openScreen(str("HelpScreen"), c.params));
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        EXPECT_EQ(help->textView()->toPlainText(), str(c.shown));
        EXPECT_EQ(help->textView()->objectName(), str(c.name));
        QTest::mouseClick(menuButton(help, "ButtonOk"), Qt::LeftButton);
        EXPECT_EQ(manager()->getActiveScreen(), opener);
        ASSERT_EQ(opener->results.size(), 1);
        EXPECT_EQ(opener->results.first().value(str("screenname")).toString(), str("HelpScreen"));
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

#include "helpscreen_widgettest.moc"
