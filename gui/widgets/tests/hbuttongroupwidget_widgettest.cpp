// The paged button row: arrows, pages, fillers on a short last page and the
// arrow states for several numbers of buttons, the order of the click
// signals, one rebuild after a series of additions, and rows of fewer than
// two places.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Counts the layouts that the row is given.
class LayoutCounter : public QObject {
public:
    int count = 0;
    // A widget that is given a layout becomes its parent and gets ChildAdded for it. Buttons,
    // arrows and fillers arrive through the same event but fail the cast, so only layouts raise
    // the count.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && qobject_cast<QLayout *>(static_cast<QChildEvent *>(event)->child()))
            ++count;
        // False passes the event on to the row; the counter only watches.
        return false;
    }
};

// The helpers build a row and read it back by button index, so a test can state a page as a list
// such as 4, 5.
class HButtonGroupWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The style applies to the whole application, so the sizes measured below do not depend on
        // the platform's default style.
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    }
    // A shown row of the places, filled with buttons "B0", "B1", ...
    std::unique_ptr<HButtonGroupWidget> makeRow(int places, int buttons)
    {
        auto row = std::make_unique<HButtonGroupWidget>(nullptr, places);
        row->resize(480, 80);
        for (int i = 0; i < buttons; ++i)
            row->addButton(makeButton(i));
        row->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(row.get()));
        // The row lays itself out from the event loop, so its geometry and page are read only
        // after this.
        settle();
        return row;
    }
    // The button starts without a parent and ends up as a child of the row that it is added to.
    static IconTextButton *makeButton(int i)
    {
        auto *button = new IconTextButton(nullptr, false);
        button->setIcon(buttonIcon(str("buttons:BUTTON_ICON.PNG"), str("buttons:BUTTON_ICON_PRESSED.PNG")));
        button->setText(str("B%1").arg(i));
        return button;
    }
    // isVisibleTo ignores whether the row itself is on the screen, so this also works for a row
    // that was never shown.
    static QList<int> shown(const HButtonGroupWidget &row)
    {
        QList<int> result;
        const QList<QAbstractButton *> all = row.buttons();
        for (int i = 0; i < all.size(); ++i)
            if (all[i]->isVisibleTo(&row))
                result.append(i);
        return result;
    }
    // Direct children only: a label nested inside another child is not a filler. The size test
    // relies on the order of this list.
    static QList<QLabel *> fillers(const HButtonGroupWidget &row)
    {
        return row.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // isVisible needs a row that is really shown, unlike shown() above. Each true counts as 1.
    static int shownFillers(const HButtonGroupWidget &row)
    {
        int n = 0;
        for (QLabel *filler : fillers(row))
            n += filler->isVisible();
        return n;
    }
};

TEST_F(HButtonGroupWidgetTest, PagesOfFivePlaces)
{
    struct Page {
        int offset;
        QList<int> buttons;
        int fillers;
        bool leftEnabled;
        bool rightEnabled;
    };
    struct Case {
        int buttons;
        bool arrows;
        QList<Page> pages; // reached by right presses, then back by left presses
    };
    // Up to five buttons fit without arrows. Beyond that a page holds four: 6 buttons give 0 to 3,
    // then 4 and 5 with two fillers; 12 give three full pages at offsets 0, 4 and 8. The enabled
    // states are checked for hidden arrows too.
    const Case cases[] = {
        {3, false, {{0, {0, 1, 2}, 0, false, false}}},
        {5, false, {{0, {0, 1, 2, 3, 4}, 0, false, true}}},
        {6, true, {{0, {0, 1, 2, 3}, 0, false, true}, {4, {4, 5}, 2, true, false}}},
        {12,
         true,
         {{0, {0, 1, 2, 3}, 0, false, true}, {4, {4, 5, 6, 7}, 0, true, true}, {8, {8, 9, 10, 11}, 0, true, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buttons);
        auto row = makeRow(5, c.buttons);
        EXPECT_EQ(row->leftArrow()->isVisible(), c.arrows);
        EXPECT_EQ(row->rightArrow()->isVisible(), c.arrows);
        auto check = [&](const Page &page) {
            SCOPED_TRACE(page.offset);
            EXPECT_EQ(row->offset(), page.offset);
            EXPECT_EQ(shown(*row), page.buttons);
            EXPECT_EQ(shownFillers(*row), page.fillers);
            EXPECT_EQ(row->leftArrow()->isEnabled(), page.leftEnabled);
            EXPECT_EQ(row->rightArrow()->isEnabled(), page.rightEnabled);
        };
        check(c.pages.first());
        // A single page has no arrow to press, so the paging and the filler count below are left
        // out.
        if (!c.arrows)
            continue;
        for (qsizetype p = 1; p < c.pages.size(); ++p) {
            QTest::mouseClick(row->rightArrow(), Qt::LeftButton);
            settle();
            check(c.pages[p]);
        }
        // A press with no page in its direction does nothing.
        QMetaObject::invokeMethod(row->rightArrow(), "clicked");
        // The signal was invoked directly because a disabled button ignores mouse clicks. The row
        // itself has to refuse the step: with 12 buttons the offset stays 8.
        check(c.pages.last());
        // The index is signed, so the loop can end at -1 after checking page 0.
        for (qsizetype p = c.pages.size() - 2; p >= 0; --p) {
            QTest::mouseClick(row->leftArrow(), Qt::LeftButton);
            settle();
            Page back = c.pages[p];
            check(back);
        }
        // The fillers made once stay, hidden away from the last page.
        EXPECT_EQ(fillers(*row).size(), c.pages.last().fillers);
    }
}

TEST_F(HButtonGroupWidgetTest, FillersTakeTheSizeOfTheColumnsTheyReplace)
{
    auto row = makeRow(5, 6);
    QBoxLayout *layout = qobject_cast<QBoxLayout *>(row->layout());
    ASSERT_NE(layout, nullptr);
    // Left arrow at 0, the six buttons at 1 to 6, right arrow at 7.
    ASSERT_EQ(layout->count(), 8);
    // Items 3 and 4 are buttons 2 and 3, the columns that stay empty on the last page. Their sizes
    // are taken before the press, while these buttons are still shown.
    const QSize third = layout->itemAt(3)->geometry().size();
    const QSize fourth = layout->itemAt(4)->geometry().size();
    QTest::mouseClick(row->rightArrow(), Qt::LeftButton);
    settle();
    const QList<QLabel *> made = fillers(*row);
    ASSERT_EQ(made.size(), 2);
    // Minimum and maximum are equal, so the layout can neither stretch nor shrink the filler.
    EXPECT_EQ(made[0]->minimumSize(), third);
    EXPECT_EQ(made[0]->maximumSize(), third);
    EXPECT_EQ(made[1]->maximumSize(), fourth);
    // Between the last button and the right arrow.
    EXPECT_EQ(layout->count(), 10);
    // The fillers go in at 7 and 8, directly after button 5, and push the right arrow to 9.
    EXPECT_EQ(layout->indexOf(made[0]), 7);
    EXPECT_EQ(layout->indexOf(made[1]), 8);
    // The last page has the places of a full one: the right arrow stays put.
    EXPECT_EQ(row->rightArrow()->mapTo(row.get(), QPoint(0, 0)).x(), layout->itemAt(9)->geometry().left());
}

TEST_F(HButtonGroupWidgetTest, ArrowsAreWideEnoughToTouchAndTakeTheFirstIconsHeight)
{
    auto row = makeRow(5, 7);
    // The arrow picture is 20 wide; the touch target at least 36 (the
    // keyboard key's size at 480x272).
    EXPECT_EQ(row->leftArrow()->maximumWidth(), 36);
    EXPECT_EQ(row->rightArrow()->maximumWidth(), 36);
    EXPECT_EQ(row->leftArrow()->minimumWidth(), 36);
    EXPECT_EQ(row->leftArrow()->minimumHeight(), 30); // the first button's icon
    // Button 6 is on the second page and still hidden, yet it has the height already.
    EXPECT_EQ(row->buttons()[6]->minimumHeight(), 30);
    // A held arrow keeps clicking and so pages on.
    EXPECT_TRUE(row->leftArrow()->autoRepeat());
    // Each widget at the top of its column.
    EXPECT_EQ(row->buttons()[0]->y(), 0);

    // A first button without an icon: no minimum height.
    HButtonGroupWidget plain(nullptr, 5);
    auto *bare = new IconTextButton(nullptr, false);
    bare->setText(str("text"));
    plain.addButton(bare);
    EXPECT_EQ(bare->minimumHeight(), 0);
    EXPECT_EQ(plain.leftArrow()->minimumHeight(), 0);
}

TEST_F(HButtonGroupWidgetTest, ClickReportsIndexButtonAndText)
{
    auto row = makeRow(5, 4);
    QStringList order;
    QAbstractButton *reported = nullptr;
    // Three signals share one name, so qOverload has to pick the one meant.
    QObject::connect(row.get(), qOverload<int>(&HButtonGroupWidget::buttonClicked), row.get(),
                     [&](int ix) { order.append(str("index %1").arg(ix)); });
    QObject::connect(row.get(), qOverload<QAbstractButton *>(&HButtonGroupWidget::buttonClicked), row.get(),
                     [&](QAbstractButton *b) {
                         reported = b;
                         order.append(str("button"));
                     });
    QObject::connect(row.get(), qOverload<QString>(&HButtonGroupWidget::buttonClicked), row.get(),
                     [&](const QString &t) { order.append(str("text ") + t); });
    QTest::mouseClick(row->buttons()[2], Qt::LeftButton);
    EXPECT_EQ(order, QStringList({str("index 2"), str("button"), str("text B2")}));
    EXPECT_EQ(reported, row->buttons()[2]);
    // The signal by name, as screens connect it.
    QSignalSpy byName(row.get(), SIGNAL(buttonClicked(int)));
    // A connection by name is resolved at run time; a misspelt signature would show up only here,
    // not when compiling.
    ASSERT_TRUE(byName.isValid());
    QTest::mouseClick(row->buttons()[0], Qt::LeftButton);
    ASSERT_EQ(byName.size(), 1);
    EXPECT_EQ(byName[0][0].toInt(), 0);
}

TEST_F(HButtonGroupWidgetTest, ExclusiveGroup)
{
    auto row = makeRow(5, 3);
    // A button that is not checkable never becomes checked, and the group would have nothing to
    // switch.
    for (QAbstractButton *b : row->buttons())
        b->setCheckable(true);
    row->setExclusive(true);
    QTest::mouseClick(row->buttons()[0], Qt::LeftButton);
    QTest::mouseClick(row->buttons()[1], Qt::LeftButton);
    EXPECT_FALSE(row->buttons()[0]->isChecked());
    EXPECT_TRUE(row->buttons()[1]->isChecked());
}

TEST_F(HButtonGroupWidgetTest, AdditionsBeforeTheEventLoopGiveOneRebuild)
{
    HButtonGroupWidget row(nullptr, 5);
    LayoutCounter layouts;
    // Installed before the first addition, so that the first layout is counted too.
    row.installEventFilter(&layouts);
    EXPECT_EQ(row.layout(), nullptr);
    for (int i = 0; i < 4; ++i)
        row.addButton(makeButton(i));
    EXPECT_EQ(row.layout(), nullptr); // nothing until the event loop runs
    EXPECT_FALSE(row.buttons()[0]->isVisibleTo(&row));
    settle();
    EXPECT_EQ(layouts.count, 1);
    ASSERT_NE(row.layout(), nullptr);
    // Four buttons and the two arrows.
    EXPECT_EQ(row.layout()->count(), 6);
    EXPECT_TRUE(row.buttons()[3]->isVisibleTo(&row));
    EXPECT_EQ(row.buttons()[3]->parent(), &row);

    // More buttons later: one more rebuild; the offset stays.
    for (int i = 4; i < 12; ++i)
        row.addButton(makeButton(i));
    settle();
    // QWidget refuses a second layout while it has one, so a count of 2 also shows that the old
    // layout was gone first.
    EXPECT_EQ(layouts.count, 2);
    // Twelve buttons and the same two arrows; nothing is left twice from the first build.
    EXPECT_EQ(row.layout()->count(), 14);
    QMetaObject::invokeMethod(row.rightArrow(), "clicked");
    EXPECT_EQ(row.offset(), 4);
    row.addButton(makeButton(12));
    settle();
    EXPECT_EQ(layouts.count, 3);
    // The rebuild for button 12 keeps the page the user was on and does not jump back to 0.
    EXPECT_EQ(row.offset(), 4);
    EXPECT_EQ(shown(row), QList<int>({4, 5, 6, 7}));
}

TEST_F(HButtonGroupWidgetTest, FewerThanTwoPlacesWorkAsTwo)
{
    for (int places : {1, 0, -3}) {
        SCOPED_TRACE(places);
        auto row = makeRow(places, 3);
        // With two places and three buttons the arrows are needed, which leaves one button per
        // page.
        EXPECT_EQ(row->places(), 2);
        EXPECT_TRUE(row->rightArrow()->isVisible());
        // Each round checks the page and then presses right. The third press, at offset 2, finds
        // no further page, so the offset is still 2 after the loop.
        for (int expected : {0, 1, 2}) {
            EXPECT_EQ(row->offset(), expected);
            EXPECT_EQ(shown(*row), QList<int>({expected}));
            QMetaObject::invokeMethod(row->rightArrow(), "clicked");
        }
        EXPECT_EQ(row->offset(), 2);
        // A page of one button is never short, so no filler is made.
        EXPECT_TRUE(fillers(*row).isEmpty());
    }
}

} // namespace
