// The scroll list at 480x272: pages of three, geometry and font, the pool
// of scrollers, the checked index, exclusive and non-exclusive groups, the
// forwarded clicks, hiding, showing and removing through the list.
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "defaultpagescroller.h"
#include "pagescrolltestscreen.h"
#include "scrolllist.h"
#include "scrolllisttestsupport.h"

using namespace pagescrolltest;

namespace {

// Runs paged lists on a screen that is set up once for the suite, and against the pool
// g_scrollers, which outlives each list and carries its entries from one test to the next. The
// tests hand a group of buttons to a list and check the result both through the list and through
// its scroller. Buttons of a destroyed list may wait for a deferred delete, so TearDown delivers
// those before the next test starts.
class ScrollListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpPagedListScreen(SCREEN_480x272); }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Equal to the pool's size exactly when no list holds a scroller any more.
    static int freeEntries()
    {
        int n = 0;
        for (const PageScrollerEntry &entry : g_scrollers)
            n += entry.inUse ? 0 : 1;
        return n;
    }
};

TEST_F(ScrollListTest, EightRadioButtonsInPagesOfThree)
{
    auto area = contentArea();
    // Asserted, not just expected: the geometry figures below are worked out from this height of
    // 181.
    ASSERT_EQ(area->size(), QSize(480, 181));
    ScrollList list(area.get());
    auto group = choices(8, Kind::Radio, 4);
    list.setItems(group.get());
    area->show();
    // setItems takes the buttons out of the caller's group, which is left empty. Eight buttons
    // make the pages 0-2, 3-5 and 6-7.
    EXPECT_TRUE(group->buttons().isEmpty());
    EXPECT_EQ(list.getNumberOfPages(), 3);
    EXPECT_EQ(list.buttons().size(), 8);
    EXPECT_EQ(list.getCheckedIndex(), 4);
    list.scroller->setCurrentRow(4);
    settle();

    // The list and its scroller fill the area; buttons 337 x 36 behind a
    // margin of 33, 23 above and 19 below.
    EXPECT_EQ(list.geometry(), QRect(0, 0, 480, 181));
    EXPECT_EQ(list.scroller->geometry(), QRect(0, 0, 480, 181));
    EXPECT_EQ(list.scroller->parentWidget(), &list);
    EXPECT_EQ(list.scroller->buttonSize(), QSize(337, 36));
    EXPECT_EQ(list.scroller->layout()->contentsMargins(), QMargins(33, 23, 0, 19));
    // 181 less the two margins and 2 more pixels leaves 137: room for three buttons of 36 (108),
    // not for four (144).
    EXPECT_EQ(list.scroller->listWidget()->height(), 181 - 23 - 19 - 2);
    EXPECT_EQ(list.font().pointSize(), (*ScreenGeometryManager::getInstance())(FontSize(3)));
    QAbstractButton *four = list.item(4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->font().pointSize(), list.font().pointSize());
    EXPECT_EQ(four->iconSize().width(), four->iconSize().height());
    EXPECT_EQ(four->objectName(), QStringLiteral("listbutton4"));
    // Within the page's frame of 2 pixels on each side.
    EXPECT_EQ(four->size(), QSize(337 - 4, 36));

    // The preselected row's page is on view, its indicator the active one.
    EXPECT_EQ(list.scroller->verticalScrollBar()->value(), 1);
    const QImage image = area->grab().toImage();
    savePicture(image, "scrolllist_radio.png");
    EXPECT_TRUE(area->rect().contains(four->mapTo(area.get(), four->rect().center())));
    EXPECT_GT(pixelsOf(image, area.get(), four, radioOnColor()), 100);
    // Button 3 shares page 1 with button 4, so one picture shows both states: the checked button
    // in the on colour, its neighbour with none of it.
    EXPECT_EQ(pixelsOf(image, area.get(), list.item(3), radioOnColor()), 0);
    EXPECT_GT(pixelsOf(image, area.get(), list.item(3), radioOffColor()), 100);
    // Indexes run from 0 to 7; one past either end gives null.
    EXPECT_EQ(list.item(8), nullptr);
    EXPECT_EQ(list.item(-1), nullptr);
}

TEST_F(ScrollListTest, ClicksAreForwardedWithTheButtonId)
{
    auto area = contentArea();
    ScrollList list(area.get());
    auto group = choices(5, Kind::Radio, 0);
    list.setItems(group.get());
    area->show();
    settle();
    // The spy starts after the setup, so the single click it counts is the tap. The reported 2 is
    // the id that choices gave the button.
    QSignalSpy clicks(&list, &ScrollList::buttonClicked);
    tap(list.item(2));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
    EXPECT_EQ(list.getCheckedIndex(), 2);
}

TEST_F(ScrollListTest, GroupsDecideWhetherOneOrSeveralAreChecked)
{
    auto area = contentArea();
    ScrollList list(area.get());
    // Whether several buttons can be checked is decided by the exclusive flag of the group passed
    // in: false here, true for the second set.
    auto several = choices(4, Kind::Check, -1, false);
    list.setItems(several.get());
    area->show();
    settle();
    tap(list.item(0));
    tap(list.item(1));
    EXPECT_TRUE(list.item(0)->isChecked() && list.item(1)->isChecked());

    auto one = choices(4, Kind::Check, -1, true);
    // A second setItems replaces the buttons instead of adding to them: there are still four, and
    // their ids start at 0 again.
    list.setItems(one.get());
    settle();
    EXPECT_EQ(list.buttons().size(), 4);
    EXPECT_EQ(list.scroller->buttonGroup()->id(list.buttons().at(0)), 0);
    tap(list.item(0));
    tap(list.item(1));
    EXPECT_FALSE(list.item(0)->isChecked());
    EXPECT_TRUE(list.item(1)->isChecked());
    savePicture(area->grab().toImage(), "scrolllist_check.png");

    // Push buttons are not checkable by default, so a tap leaves no checked index.
    auto push = choices(3, Kind::Push);
    list.setItems(push.get());
    settle();
    tap(list.item(1));
    EXPECT_EQ(list.getCheckedIndex(), -1);
}

TEST_F(ScrollListTest, ItemsAndPagesHiddenShownAndRemoved)
{
    auto area = contentArea();
    ScrollList list(area.get());
    auto group = choices(8, Kind::Push);
    list.setItems(group.get());
    area->show();
    list.hideItem(1);
    // Seven visible buttons at three a page still need three pages; hiding one more leaves six,
    // which fit on two.
    EXPECT_EQ(list.getNumberOfPages(), 3);
    EXPECT_TRUE(list.item(1)->isHidden());
    list.hideItem(2);
    EXPECT_EQ(list.getNumberOfPages(), 2);
    list.showItem(1);
    list.showItem(2);
    // Buttons shown again return to their old places, not to the end.
    EXPECT_EQ(list.scroller->items().at(1), list.item(1));
    // Hiding a page only hides its row in the list widget, so showing it brings the same row back.
    list.hidePage(2);
    EXPECT_TRUE(list.scroller->listWidget()->isRowHidden(2));
    list.showPage(2);
    EXPECT_FALSE(list.scroller->listWidget()->isRowHidden(2));

    // The pointer is fetched first because index 7 finds nothing after the removal. removeItem
    // leaves the button alive, so the test detaches and deletes it.
    QAbstractButton *last = list.item(7);
    list.removeItem(7);
    EXPECT_EQ(list.buttons().size(), 7);
    last->setParent(nullptr);
    delete last;
    QAbstractButton *first = list.item(0);
    list.removeItem(first);
    first->setParent(nullptr);
    delete first;
    // Six buttons are left, and the indexes have moved down: the former button 1 now answers to 0.
    EXPECT_EQ(list.getNumberOfPages(), 2);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Choice 1"));

    auto *added = new QPushButton(QStringLiteral("added"));
    list.addItem(added);
    // The seventh button gets the next index, 6, and opens a third page.
    EXPECT_EQ(list.item(6), added);
    EXPECT_EQ(list.getNumberOfPages(), 3);
}

// A list inside a window that is closed for good, with a hidden row: its
// buttons and pages go with it at once, the scroller goes back to the pool
// whole and empty.
TEST_F(ScrollListTest, AListWithAHiddenRowGoesWithItsWindow)
{
    // The window owns the area and the area owns the list, so resetting the window destroys all
    // three.
    auto window = std::make_unique<QWidget>();
    auto *area = new QWidget(window.get());
    area->resize((*ScreenGeometryManager::getInstance())(AREA_CONTENT).size());
    auto *list = new ScrollList(area);
    auto group = choices(5, Kind::Push);
    list->setItems(group.get());
    window->show();
    list->hideItem(3);
    // QPointers turn null when their object is deleted, so they can still be read after the window
    // is gone.
    QPointer<QAbstractButton> shown = list->item(0);
    QPointer<QAbstractButton> hidden = list->item(3);
    QPointer<DefaultPageScroller> scroller = list->scroller;
    window.reset();
    // No event has been processed since the reset, so a button that was merely scheduled for
    // deletion would fail here.
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(hidden.isNull());
    ASSERT_FALSE(scroller.isNull());
    EXPECT_EQ(scroller->parentWidget(), nullptr);
    EXPECT_TRUE(scroller->pages().isEmpty());
    EXPECT_TRUE(scroller->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(ScrollListTest, ScrollersComeFromThePoolAndGoBack)
{
    auto area = contentArea();
    DefaultPageScroller *first = nullptr;
    QPointer<QAbstractButton> button;
    {
        ScrollList list(area.get());
        // This pointer is used after the list is gone; it stays valid because the pool keeps the
        // scroller alive.
        first = list.scroller;
        auto group = choices(4, Kind::Radio, 0);
        list.setItems(group.get());
        area->show();
        button = list.item(0);
        // A hidden row makes the cleanup cover a button that is on no visible page.
        list.hideItem(3);
    }
    // Free, hidden, empty and without parent; the buttons go with the
    // event loop.
    const qsizetype poolSize = g_scrollers.size();
    EXPECT_GE(freeEntries(), 1);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(first->items().isEmpty());
    EXPECT_TRUE(first->buttonGroup()->buttons().isEmpty());
    // The test runs no event loop, so the deferred deletes are delivered by hand before the button
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(first->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    // The next list reuses it: still as many scrollers, the same settings.
    {
        ScrollList again(area.get());
        EXPECT_EQ(g_scrollers.size(), poolSize);
        EXPECT_EQ(again.scroller->buttonSize(), QSize(337, 36));
        EXPECT_FALSE(again.scroller->isHidden());
        EXPECT_EQ(again.getNumberOfPages(), 0);
    }

    // Two at once take two; after both the first free one is taken again.
    DefaultPageScroller *a = nullptr;
    DefaultPageScroller *b = nullptr;
    {
        ScrollList one(area.get());
        ScrollList two(area.get());
        a = one.scroller;
        b = two.scroller;
        // Both lists are alive at once, so neither can take the other's scroller.
        EXPECT_NE(a, b);
        EXPECT_GE(g_scrollers.size(), 2);
    }
    const qsizetype grown = g_scrollers.size();
    EXPECT_EQ(freeEntries(), grown);
    int firstFree = -1;
    // Stops at the lowest index that holds either scroller. All entries are free at this point,
    // and the next list is expected to take that one.
    for (int i = 0; i < g_scrollers.size() && firstFree < 0; ++i)
        firstFree = g_scrollers[i].scroller == a || g_scrollers[i].scroller == b ? i : -1;
    ScrollList next(area.get());
    EXPECT_EQ(next.scroller, g_scrollers[firstFree].scroller);
    EXPECT_EQ(g_scrollers.size(), grown);

    // A scroller from elsewhere is left alone.
    DefaultPageScroller stranger(area.get());
    // The scroller lives on the stack, so a pool that adopted it would hold a dangling pointer
    // after the test.
    freeScroller(&stranger);
    EXPECT_EQ(stranger.parentWidget(), area.get());
    EXPECT_EQ(g_scrollers.size(), grown);
}

} // namespace
