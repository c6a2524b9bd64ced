// The screen base class: its four frame widgets by name in their areas, its
// markers and parameters, the headline in the info field, and the buttons
// of its bars reaching its slots by name with no connection of its own.
#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "basescreen.h"
#include "contentrealm.h"
#include "infofield.h"
#include "menubar.h"
#include "screensetup.h"
#include "squeezelabel.h"
#include "statusbar.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A screen with buttons in both bars; records the slots that run.
class ButtonScreen : public BaseScreen
{
    Q_OBJECT

public:
    explicit ButtonScreen(QWidget *parent) : BaseScreen(parent)
    {
        QList<MenuEntry> menu = MenuBar::createMenuEntryList(str("ButtonOk,!ButtonBack,,ButtonNext=TXT_NEXT"));
        menuBar->setButtons(menu);
        QList<MenuEntry> status = MenuBar::createMenuEntryList(str("ButtonHelp=TXT_HELP"));
        statusBar->autoConnectableBar()->setButtons(status);
    }
    void setParameters(const QVariantMap &params) { parameters = params; }
    MenuBar *menu() const { return menuBar; }
    StatusBar *status() const { return statusBar; }
    InfoField *info() const { return infoArea; }
    ContentRealm *content() const { return centralArea; }

    QStringList calls;
    QStringList breadcrumb;

    QStringList getBreadcrumb() const override { return breadcrumb; }

private slots:
    void on_ButtonOk_clicked() { calls.append(str("ok")); }
    void on_ButtonBack_clicked() { calls.append(str("back")); }
    void on_ButtonHelp_clicked() { calls.append(str("help")); }
};

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    void SetUp() override
    {
        translator.set("TransCommon", "TXT_HEADLINE", str("Network settings"));
        translator.set("TransCommon", "TXT_A", str("Settings"));
        translator.set("TransCommon", "TXT_B", str("Network"));
    }

    TestTranslator translator;
};

TEST_F(ScreenTest, FrameWidgetsByNameInTheirAreas)
{
    BaseScreen screen(nullptr);
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_STREQ(screen.metaObject()->className(), "BaseScreen");
    EXPECT_EQ(screen.size(), geo(AREA_SCREEN).size());
    EXPECT_EQ(screen.font().family(), str("DejaVu Sans"));

    struct Frame {
        const char *name;
        const char *className;
        ScreenArea area;
    };
    const Frame frames[] = {
        {"statusBar", "StatusBar", AREA_STATUSBAR},
        {"centralArea", "ContentRealm", AREA_CONTENT},
        {"menuBar", "MenuBar", AREA_MENUBAR},
        {"infoArea", "InfoField", AREA_INFO},
    };
    // Children in the order made, which is also their stacking order.
    QStringList order;
    for (QObject *child : screen.children())
        if (child->isWidgetType())
            order.append(child->objectName());
    EXPECT_EQ(order, QStringList({str("statusBar"), str("centralArea"), str("menuBar"), str("infoArea")}));
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        auto *w = screen.findChild<QWidget *>(str(f.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), f.className);
        EXPECT_EQ(w->geometry(), geo(f.area));
    }
    // The bars found the screen as the receiver of their buttons' slots.
    EXPECT_EQ(screen.findChild<MenuBar *>()->receiver(), &screen);
    EXPECT_EQ(screen.findChild<StatusBar *>()->autoConnectableBar()->receiver(), &screen);
}

TEST_F(ScreenTest, ScreensAreFoundByTheirClassName)
{
    ButtonScreen screen(nullptr);
    EXPECT_TRUE(AutoConnectableBar::isScreen(&BaseScreen::staticMetaObject));
    EXPECT_TRUE(AutoConnectableBar::isScreen(screen.metaObject()));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&QWidget::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&QPushButton::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(&MenuBar::staticMetaObject));
    EXPECT_FALSE(AutoConnectableBar::isScreen(nullptr));

    auto *deep = new QPushButton(new QWidget(screen.content()));
    EXPECT_EQ(AutoConnectableBar::searchScreen(deep), &screen);
    EXPECT_EQ(AutoConnectableBar::searchScreen(&screen), &screen);
    QWidget alone;
    EXPECT_EQ(AutoConnectableBar::searchScreen(&alone), nullptr);
    EXPECT_EQ(AutoConnectableBar::searchScreen(nullptr), nullptr);
}

TEST_F(ScreenTest, ParametersAndMarkers)
{
    ButtonScreen screen(nullptr);
    EXPECT_TRUE(screen.getScreenName().isEmpty());
    EXPECT_TRUE(screen.getScreenHeadline().isEmpty());
    const QVariantMap params{{str("screenname"), str("NetworkScreen")},
                             {str("screenheadline"), str("TXT_HEADLINE")},
                             {str("screenmarkers"), str("home,,breadcrumb, spaced")}};
    screen.setParameters(params);
    EXPECT_EQ(screen.getScreenName(), str("NetworkScreen"));
    EXPECT_EQ(screen.getScreenHeadline(), str("TXT_HEADLINE"));
    EXPECT_FALSE(screen.isMarker(str("home")));

    screen.screenInit(params);
    EXPECT_TRUE(screen.isMarker(str("home")));
    EXPECT_TRUE(screen.isMarker(str("breadcrumb")));
    EXPECT_TRUE(screen.isMarker(str(" spaced")));
    EXPECT_FALSE(screen.isMarker(str("spaced")));
    EXPECT_FALSE(screen.isMarker(QString()));
    screen.setMarker(str("home"), false);
    EXPECT_FALSE(screen.isMarker(str("home")));

    // The other life-cycle operations do nothing by default.
    screen.screenChildClosed(QVariantMap{{str("ok"), true}});
    screen.changeUserLevel(3);
    screen.screenDeinit();
    EXPECT_TRUE(screen.calls.isEmpty());
}

TEST_F(ScreenTest, ChangeLanguageShowsTheHeadline)
{
    ButtonScreen screen(nullptr);
    SqueezeLabel *headline = screen.info()->headlineLabel();
    screen.setParameters({{str("screenheadline"), str("TXT_HEADLINE")}});
    screen.changeLanguage();
    EXPECT_EQ(headline->text(), str("Network settings"));
    EXPECT_EQ(headline->objectName(), str("TXT_HEADLINE"));

    translator.set("TransCommon", "TXT_HEADLINE", str("Netzwerk"));
    screen.changeLanguage();
    EXPECT_EQ(headline->text(), str("Netzwerk"));

    screen.setParameters({{str("screenheadline"), str("breadcrumb")}});
    screen.breadcrumb = QStringList({str("TXT_A"), str("TXT_B")});
    screen.changeLanguage();
    EXPECT_EQ(headline->text(), str("Settings > Network"));
    EXPECT_EQ(headline->objectName(), str("TXT_A > TXT_B"));

    // A plain screen has no breadcrumb of its own.
    BaseScreen plain(nullptr);
    plain.changeLanguage();
    EXPECT_TRUE(plain.findChild<InfoField *>()->headlineLabel()->text().isEmpty());
}

TEST_F(ScreenTest, ButtonsRunTheScreensSlotsByName)
{
    ButtonScreen screen(nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QSignalSpy menuClicks(screen.menu(), qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    QSignalSpy statusClicks(screen.status()->autoConnectableBar(),
                            qOverload<const QString &>(&AutoConnectableBar::buttonClicked));

    QTest::mouseClick(screen.menu()->button(str("ButtonOk")), Qt::LeftButton);
    EXPECT_EQ(screen.calls, QStringList{str("ok")});
    ASSERT_EQ(menuClicks.size(), 1);
    EXPECT_EQ(menuClicks[0][0].toString(), str("ButtonOk"));

    // A button without slot only reports its id.
    QTest::mouseClick(screen.menu()->button(str("ButtonNext")), Qt::LeftButton);
    EXPECT_EQ(screen.calls.size(), 1);
    EXPECT_EQ(menuClicks.last()[0].toString(), str("ButtonNext"));

    // The disabled button's slot runs once the screen enables it.
    QAbstractButton *back = screen.menu()->button(str("ButtonBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen.calls.size(), 1);
    EXPECT_EQ(menuClicks.size(), 2);
    back->setEnabled(true);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen.calls, QStringList({str("ok"), str("back")}));
    EXPECT_EQ(menuClicks.last()[0].toString(), str("ButtonBack"));

    QTest::mouseClick(screen.status()->autoConnectableBar()->button(str("ButtonHelp")), Qt::LeftButton);
    EXPECT_EQ(screen.calls.last(), str("help"));
    ASSERT_EQ(statusClicks.size(), 1);
    EXPECT_EQ(statusClicks[0][0].toString(), str("ButtonHelp"));
}

} // namespace

#include "basescreen_widgettest.moc"
