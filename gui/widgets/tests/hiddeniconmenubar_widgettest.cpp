// The hidden icon menu bar on a screen: the grid, its pages and the scroll
// bar for the combinations of wanted columns and rows; the panel pulled
// inside near the screen's edges; opening, paging, closing and closing by
// itself counted from the last page change; a tap reaching the screen's
// slot; the close strip with and without its picture; a null icon; the
// time-out setting. Pictures at 480x272 and 800x480. Timers are fired
// through their signals.
#include <algorithm>

#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "alarmmanager.h"
#include "basescreen.h"
#include "hiddeniconmenubar.h"
#include "icontextbutton.h"
#include "propertydatabase.h"
#include "screensetup.h"
#include "scrollbar.h"
#include "timeoutsetting_test.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QPixmap icon(int side = 40)
{
    QPixmap pixmap(side, side);
    pixmap.fill(QColor(0, 90, 160));
    return pixmap;
}

// n entries ButtonIcon0 .. ButtonIcon<n-1>, each with a picture; the first
// one is ButtonGamma.
QList<MenuEntry> entries(int n)
{
    QList<MenuEntry> list;
    for (int i = 0; i < n; ++i) {
        const QString id = i == 0 ? str("ButtonGamma") : str("ButtonIcon%1").arg(i);
        list.append(MenuEntry(id, QString(), QString(), QIcon(icon())));
    }
    return list;
}

// The indices of the visible menu buttons.
QList<int> visibleButtons(const HiddenIconMenuBar &bar)
{
    QList<int> shown;
    const QList<QAbstractButton *> all = bar.buttons();
    for (int k = 0; k < all.size(); ++k)
        if (all.at(k)->isVisibleTo(bar.panel()))
            shown.append(k);
    return shown;
}

QList<int> range(int first, int last)
{
    QList<int> list;
    for (int k = first; k <= last; ++k)
        list.append(k);
    return list;
}

class IconMenuScreen : public BaseScreen {
    Q_OBJECT

public:
    using BaseScreen::BaseScreen;
    int gamma = 0;

public slots:
    void on_ButtonGamma_clicked() { ++gamma; }
};

class IconMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
        setSliderTimeOutSetting("2000");
    }
    void SetUp() override
    {
        screen.setGeometry(0, 0, 480, 272);
        screen.show();
        settle();
    }
    std::unique_ptr<HiddenIconMenuBar> make(int n, int columns, int rows, QPoint position = QPoint(10, 10),
                                            bool closeToLeft = false)
    {
        return std::make_unique<HiddenIconMenuBar>(entries(n), icon(), position, str("ToolMenu"), &screen, closeToLeft,
                                                   columns, rows, false);
    }
    void open(HiddenIconMenuBar &bar) { QTest::mouseClick(bar.openButton(), Qt::LeftButton); }

    IconMenuScreen screen;
};

TEST_F(IconMenuTest, GridPagesAndScrollBarFollowTheWantedColumnsAndRows)
{
    struct Case {
        int buttons, columns, rows;
        int expectedColumns, expectedRows, pages;
        bool scrollBar;
        int width, height; // of the open panel, 40 by 40 icons
    };
    // Beside several pages the scroll bar's room: 1.25 times its width of
    // 36-pixel arrows and 2 + 2.
    const int bar = 50;
    const Case cases[] = {
        {10, 2, 0, 2, 3, 2, true, 7 * 2 + 29 + 2 * 40 + bar, 7 * 3 + 7 + 3 * 40},
        {4, 0, 1, 4, 1, 1, false, 7 * 4 + 15 + 4 * 40, 7 + 7 + 40},
        {7, 0, 1, 4, 2, 1, false, 7 * 4 + 15 + 4 * 40, 7 * 2 + 7 + 2 * 40},
        // Seven columns become three: three pages, reachable by the scroll bar.
        {13, 0, 2, 3, 2, 3, true, 7 * 3 + 29 + 3 * 40 + bar, 7 * 2 + 7 + 2 * 40},
        // Columns win when both are given.
        {5, 2, 1, 2, 3, 1, true, 7 * 2 + 15 + 2 * 40, 7 * 3 + 7 + 3 * 40},
        {5, 0, 0, 2, 3, 1, true, 7 * 2 + 15 + 2 * 40, 7 * 3 + 7 + 3 * 40},
        {4, 3, 0, 3, 2, 1, false, 7 * 3 + 15 + 3 * 40, 7 * 2 + 7 + 2 * 40},
        {30, 4, 0, 4, 3, 3, true, 7 * 4 + 29 + 4 * 40 + bar, 7 * 3 + 7 + 3 * 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " buttons, columns " << c.columns << ", rows " << c.rows);
        auto bar = make(c.buttons, c.columns, c.rows);
        EXPECT_EQ(bar->columns(), c.expectedColumns);
        EXPECT_EQ(bar->rows(), c.expectedRows);
        EXPECT_EQ(bar->pages(), c.pages);
        EXPECT_EQ(bar->scrollBar()->maximum(), c.pages - 1);
        EXPECT_EQ(bar->openedRect(), QRect(10, 10, c.width, c.height));
        EXPECT_EQ(bar->hiddenRect(), QRect(10, 10, 40, 40));

        open(*bar);
        EXPECT_EQ(bar->scrollBar()->isVisibleTo(bar->panel()), c.scrollBar);
        const int perPage = c.expectedColumns * c.expectedRows;
        for (int page = 0; page < c.pages; ++page) {
            bar->scrollBar()->setValue(page);
            EXPECT_EQ(visibleButtons(*bar), range(page * perPage, std::min(c.buttons, (page + 1) * perPage) - 1))
                << "page " << page;
        }
        // Button k in column k mod columns and row (k / columns) mod rows.
        const QList<QAbstractButton *> all = bar->buttons();
        for (int k = 0; k < all.size(); ++k) {
            const int column = k % c.expectedColumns;
            const int row = (k / c.expectedColumns) % c.expectedRows;
            EXPECT_EQ(all.at(k)->geometry(), QRect(29 + column * 47, 7 + row * 47, 40, 40)) << k;
        }
    }
}

TEST_F(IconMenuTest, TheOpenPanelIsPulledInsideNearTheEdgesWhileTheOpenButtonStays)
{
    auto bar = make(10, 2, 0, QPoint(440, 230));
    const QRect opened = bar->openedRect();
    EXPECT_EQ(opened.x() + opened.width(), 480 - 7);
    EXPECT_EQ(opened.y() + opened.height(), 272 - 7);
    EXPECT_EQ(opened.size(), QSize(173, 148));
    EXPECT_EQ(bar->hiddenRect(), QRect(440, 230, 40, 40));
    EXPECT_EQ(bar->openContainer()->geometry(), QRect(440, 230, 40, 40));
    EXPECT_EQ(bar->geometry(), bar->hiddenRect());
    open(*bar);
    EXPECT_EQ(bar->geometry(), opened);
    EXPECT_EQ(bar->panel()->geometry(), opened);
    // Never pushed right or down.
    auto corner = make(4, 0, 1, QPoint(0, 0));
    EXPECT_EQ(corner->openedRect().topLeft(), QPoint(0, 0));
}

TEST_F(IconMenuTest, OpensPagesClosesAndClosesByItselfAfterTheLastPageChange)
{
    MessageCapture messages;
    auto bar = make(10, 2, 0);
    EXPECT_EQ(messages.containing(str("PanelRect (opened):  QRect(10,10 173x148)")).size(), 1);
    EXPECT_EQ(messages.containing(str("PanelRect (hidden):  QRect(10,10 40x40)")).size(), 1);
    EXPECT_EQ(messages.containing(str("cols  2 rows  3  pagesQuantity:  2")).size(), 1);
    // Built closed, whatever the constructor was told.
    EXPECT_TRUE(bar->isClosed());
    EXPECT_FALSE(bar->panel()->isVisible());
    EXPECT_TRUE(bar->openButton()->isVisible());
    EXPECT_FALSE(bar->timer()->isActive());
    EXPECT_EQ(bar->timer()->interval(), 2000);
    EXPECT_EQ(bar->openButton()->objectName(), str("ToolMenu"));
    EXPECT_EQ(bar->closeButton()->objectName(), str("ToolMenuClose"));

    open(*bar);
    EXPECT_EQ(messages.containing(str("MenuOpenClicked()")).size(), 1);
    EXPECT_FALSE(bar->isClosed());
    EXPECT_TRUE(bar->panel()->isVisible());
    EXPECT_FALSE(bar->openContainer()->isVisible());
    EXPECT_TRUE(bar->timer()->isActive());
    EXPECT_EQ(visibleButtons(*bar), range(0, 5));

    const QImage picture = screen.grab().toImage();
    ASSERT_TRUE(picture.save(str(GUI_TEST_OUTPUT "/iconmenu_480x272.png")));
    EXPECT_EQ(picture.size(), QSize(480, 272));
    // Between the close strip (25 wide, the smallest button) and the icons.
    EXPECT_EQ(picture.pixelColor(10 + 27, 10 + 160 / 2), QColor(220, 235, 255)) << "panel background";
    EXPECT_EQ(picture.pixelColor(10 + 29 + 20, 10 + 7 + 20), QColor(0, 90, 160)) << "first icon";

    // A page change restarts the interval.
    bar->timer()->stop();
    QTest::mouseClick(bar->scrollBar()->findChild<QAbstractButton *>(str("barDown")), Qt::LeftButton);
    EXPECT_EQ(bar->scrollBar()->value(), 1);
    EXPECT_EQ(visibleButtons(*bar), range(6, 9));
    EXPECT_TRUE(bar->timer()->isActive());
    fire(bar->timer());
    EXPECT_TRUE(bar->isClosed());
    EXPECT_FALSE(bar->panel()->isVisible());
    EXPECT_TRUE(bar->openContainer()->isVisible());
    EXPECT_EQ(bar->geometry(), bar->hiddenRect());
    EXPECT_TRUE(visibleButtons(*bar).isEmpty());

    // Opening again starts at page 0; the close strip closes.
    open(*bar);
    EXPECT_EQ(bar->scrollBar()->value(), 0);
    EXPECT_EQ(visibleButtons(*bar), range(0, 5));
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isClosed());
    EXPECT_FALSE(bar->timer()->isActive());
}

TEST_F(IconMenuTest, ATapReachesTheScreensSlotAndLeavesThePanelOpen)
{
    auto bar = make(4, 0, 1);
    open(*bar);
    QAbstractButton *gamma = bar->button(str("ButtonGamma"));
    ASSERT_NE(gamma, nullptr);
    QSignalSpy clicked(bar.get(), qOverload<const QString &>(&AutoConnectableBar::buttonClicked));
    QTest::mouseClick(gamma, Qt::LeftButton);
    EXPECT_EQ(screen.gamma, 1);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), str("ButtonGamma"));
    EXPECT_FALSE(bar->isClosed());

    // New buttons: laid out again, closed.
    QList<MenuEntry> more = entries(8);
    bar->setButtons(more);
    EXPECT_TRUE(bar->isClosed());
    EXPECT_EQ(bar->rows(), 2);
    EXPECT_EQ(bar->columns(), 4);
    // A resize does not lay the bar out again.
    const QRect opened = bar->openedRect();
    bar->resize(100, 100);
    EXPECT_EQ(bar->openedRect(), opened);
}

// A slow tap is not lost: while the finger is on a button or the panel the
// panel does not close by itself, and its time starts anew on lifting.
TEST_F(IconMenuTest, APanelInUseStaysOpenWhileTheFingerIsOnIt)
{
    auto bar = make(4, 0, 1);
    open(*bar);
    QAbstractButton *gamma = bar->button(str("ButtonGamma"));
    ASSERT_NE(gamma, nullptr);
    for (QWidget *touched : {static_cast<QWidget *>(gamma), bar->panel()}) {
        SCOPED_TRACE(touched->objectName().toStdString());
        ASSERT_TRUE(bar->timer()->isActive());
        QTest::mousePress(touched, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_FALSE(bar->timer()->isActive());
        EXPECT_FALSE(bar->isClosed());
        QTest::mouseRelease(touched, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_TRUE(bar->timer()->isActive());
        EXPECT_FALSE(bar->isClosed());
    }
    // Closed, a touch starts no timer.
    bar->MenuCloseClicked();
    QTest::mouseRelease(bar->panel(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(bar->timer()->isActive());
}

TEST_F(IconMenuTest, TheCloseStripSitsLeftOrRightOfTheGridWithItsPictureOrAGradient)
{
    auto right = make(10, 2, 0);
    EXPECT_EQ(right->closeButton()->text(), str(" "));
    EXPECT_TRUE(right->closeButton()->styleSheet().startsWith(str("background: qlineargradient(")));
    // The strip as wide as the smallest button (25), within the first
    // column's margin of 29; the second page's bar has room for its arrows.
    EXPECT_EQ(right->closeButton()->geometry(), QRect(0, 0, 25, 148));
    const int barWidth = right->scrollBar()->sizeHint().width();
    const int panel = 43 + 2 * 40 + int(1.25 * barWidth);
    EXPECT_EQ(right->openedRect().width(), panel);
    EXPECT_EQ(right->scrollBar()->geometry(), QRect(int(panel - 7 - 1.25 * barWidth), 7, barWidth, 148 - 14));

    // The picture of the close strip pointing left is there.
    auto left = make(10, 2, 0, QPoint(10, 10), true);
    EXPECT_TRUE(left->closeButton()->text().isEmpty());
    EXPECT_FALSE(left->closeButton()->icon().isNull());
    // On the right the strip ends the panel, which is 10 wider for it, and
    // the bar stands clear of it.
    EXPECT_EQ(left->openedRect().width(), panel + 10);
    EXPECT_EQ(left->closeButton()->geometry(), QRect(panel + 10 - 25, 0, 25, 148));
    EXPECT_EQ(left->buttons().at(1)->geometry(), QRect(7 + 47, 7, 40, 40));
    EXPECT_EQ(left->scrollBar()->x(), int(panel + 10 - 7 - 25 - 1.25 * barWidth));
    EXPECT_LE(left->scrollBar()->geometry().right(), left->closeButton()->x());
}

TEST_F(IconMenuTest, TheContainersGoWithTheBarAndWithTheirParent)
{
    // A bar deleted before its screen leaves no open button behind.
    auto bar = make(4, 0, 1);
    QPointer<QWidget> panel = bar->panel();
    QPointer<QWidget> openContainer = bar->openContainer();
    bar.reset();
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(openContainer.isNull());

    // A screen deleted with an open bar on it takes bar and containers once.
    auto owner = std::make_unique<QWidget>();
    owner->resize(480, 272);
    QPointer<HiddenIconMenuBar> inside = new HiddenIconMenuBar(entries(10), icon(), QPoint(10, 10), str("Inside"),
                                                               owner.get(), false, 2, 0, false);
    panel = inside->panel();
    owner->show();
    QTest::mouseClick(inside->openButton(), Qt::LeftButton);
    owner.reset();
    EXPECT_TRUE(inside.isNull());
    EXPECT_TRUE(panel.isNull());
}

TEST_F(IconMenuTest, ANullIconIsReportedAndTheBarIsStillBuilt)
{
    MessageCapture messages;
    const int alarms = AlarmManager::getInstance()->size();
    HiddenIconMenuBar bar(entries(3), QPixmap(), QPoint(10, 10), str("Broken"), &screen, false, 0, 1, true);
    const QStringList critical = messages.containing(
        str("\"Critical\" widgets/HiddenIconMenuBar 14 !menuIcon.isNull() \"image corrupted\""));
    EXPECT_EQ(critical.size(), 1) << messages.all().join(str("\n")).toStdString();
    EXPECT_GE(AlarmManager::getInstance()->size(), std::max(alarms, 1));
    EXPECT_EQ(bar.buttons().size(), 3);
    EXPECT_EQ(bar.hiddenRect().size(), QSize(0, 0));
    EXPECT_TRUE(bar.isClosed());
}

TEST_F(IconMenuTest, TheIntervalComesFromTheSettingOrIs3000)
{
    MessageCapture messages;
    struct Case {
        const char *setting;
        int interval;
    };
    for (const Case &c : {Case{"1500", 1500}, Case{"x", 3000}, Case{"0", 0}}) {
        setSliderTimeOutSetting(c.setting);
        auto bar = make(2, 0, 1);
        EXPECT_EQ(bar->timer()->interval(), c.interval) << c.setting;
    }
    EXPECT_EQ(messages.containing(str("HiddenIconMenuBar : set default timeout 3000 mSec.")).size(), 1);
    setSliderTimeOutSetting("2000");
}

TEST(IconMenuTimeoutTest, WithoutTheSettingTheIntervalIs3000)
{
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    if (PropertyDatabase::getInstance()->id(str("gui/SliderTimeOut")) >= 0)
        GTEST_SKIP() << "the setting exists in this process";
    MessageCapture messages;
    QWidget parent;
    parent.resize(480, 272);
    HiddenIconMenuBar bar(entries(2), icon(), QPoint(0, 0), str("Menu"), &parent, false, 0, 1, false);
    EXPECT_EQ(bar.timer()->interval(), 3000);
    EXPECT_EQ(messages.containing(str("HiddenIconMenuBar: set default timeout 3000 mSec.")).size(), 1);
}

TEST_F(IconMenuTest, AtTheLargeScreenDistancesScale)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setScreenType(SCREEN_800x480);
    {
        QWidget large;
        large.resize(800, 480);
        HiddenIconMenuBar bar(entries(10), icon(60), QPoint(700, 20), str("Large"), &large, false, 2, 0, true);
        large.show();
        settle();
        // s(7) = 12, s(29) = 48, s(15) = 25 at 800 pixels wide.
        // The second page's bar takes its arrows' room beside the columns.
        const int barRoom = std::max(60, int(1.25 * bar.scrollBar()->sizeHint().width()));
        EXPECT_EQ(bar.openedRect().size(), QSize(geo->scaleX(43) + 2 * 60 + barRoom, geo->scaleX(28) + 3 * 60));
        EXPECT_EQ(bar.openedRect().right() + 1, 800 - 12);
        QTest::mouseClick(bar.openButton(), Qt::LeftButton);
        EXPECT_EQ(bar.buttons().at(1)->geometry(), QRect(48 + 60 + 12, 12, 60, 60));
        EXPECT_EQ(bar.closeButton()->width(), geo->smallestTouchSide());
        const QImage picture = large.grab().toImage();
        ASSERT_TRUE(picture.save(str(GUI_TEST_OUTPUT "/iconmenu_800x480.png")));
        EXPECT_EQ(picture.size(), QSize(800, 480));
    }
    geo->setScreenType(SCREEN_480x272);
}

} // namespace

#include "hiddeniconmenubar_widgettest.moc"
