// The paged scroller and its pages at 480x272: pages of a fixed number of
// buttons, ids and display order through hiding, showing, adding and
// removing, the page brought into view at the next paint, hidden pages, the
// failure path without pages, buttons made on demand, and the page
// classes' layouts and defaults.
#include <algorithm>

#include <QButtonGroup>
#include <QGridLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include <gtest/gtest.h>

#include "../../../components/tests/messagecapture.h"
#include "abstractpagewidget.h"
#include "defaultpage.h"
#include "defaultpagescroller.h"
#include "gridpage.h"
#include "icontextbutton.h"
#include "pagescrolltestscreen.h"
#include "scrollbar.h"

using namespace pagescrolltest;

namespace {

class PageScrollerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpPagedListScreen(SCREEN_480x272); }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A shown scroller of 400 x 140 with pages of three 337 x 36 buttons.
    static std::unique_ptr<DefaultPageScroller> make(int buttons, AbstractPageWidget *pageTemplate = nullptr)
    {
        auto scroller = std::make_unique<DefaultPageScroller>(nullptr);
        scroller->setButtonSize(QSize(337, 36));
        QList<QWidget *> none;
        scroller->setItemsPerPage(&none, 3, pageTemplate ? pageTemplate : new DefaultPage(nullptr));
        for (int i = 0; i < buttons; ++i)
            scroller->addPageItem(new QPushButton(QStringLiteral("Item %1").arg(i)));
        scroller->resize(400, 140);
        scroller->show();
        settle();
        return scroller;
    }

    // The ids of the items in display order.
    static QList<int> order(const DefaultPageScroller &scroller)
    {
        QList<int> ids;
        for (QWidget *item : scroller.items())
            ids << scroller.buttonGroup()->id(qobject_cast<QAbstractButton *>(item));
        return ids;
    }

    static QList<int> pageSizes(const DefaultPageScroller &scroller)
    {
        QList<int> sizes;
        for (AbstractPageWidget *page : scroller.pages())
            sizes << int(page->findChildren<QAbstractButton *>().size());
        return sizes;
    }

    static QAbstractButton *button(const DefaultPageScroller &scroller, int id)
    {
        return scroller.buttonGroup()->button(id);
    }
};

TEST_F(PageScrollerTest, SevenButtonsMakePagesOfThreeThreeAndOne)
{
    auto scroller = make(7);
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 3, 1}));
    EXPECT_EQ(order(*scroller), QList<int>({0, 1, 2, 3, 4, 5, 6}));
    for (int id = 0; id < 7; ++id) {
        EXPECT_EQ(button(*scroller, id)->objectName(), QStringLiteral("listbutton%1").arg(id));
        EXPECT_EQ(button(*scroller, id)->height(), 36);
        EXPECT_LE(button(*scroller, id)->width(), 337);
    }
    // The last page keeps its two empty slots: its button stands where the
    // first button of a full page stands.
    EXPECT_EQ(button(*scroller, 6)->geometry(), button(*scroller, 0)->geometry());
    EXPECT_EQ(scroller->pages().at(2)->layout()->count(), 5);
    EXPECT_GT(button(*scroller, 1)->y(), button(*scroller, 0)->y() + 36);

    // One page fills the view, the scroll bar the room right of the buttons.
    QListWidget *list = scroller->listWidget();
    EXPECT_EQ(list->item(0)->sizeHint(), QSize(337, list->height()));
    EXPECT_EQ(scroller->verticalScrollBar()->minimumWidth(), list->width() - 337);
    EXPECT_NE(qobject_cast<ScrollBar *>(scroller->verticalScrollBar()), nullptr);
    EXPECT_FALSE(scroller->verticalScrollBar()->hasTracking());
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 2);
    EXPECT_EQ(scroller->verticalScrollBar()->pageStep(), 1);

    const QImage image = scroller->grab().toImage();
    savePicture(image, "pagescroller_first.png");
    // The up arrow of the bar right of the buttons, and the first page.
    ScrollBar *bar = qobject_cast<ScrollBar *>(scroller->verticalScrollBar());
    const QPoint arrow = bar->upButton()->mapTo(scroller.get(), bar->upButton()->rect().center());
    EXPECT_GT(arrow.x(), 337);
    EXPECT_EQ(image.pixelColor(arrow), arrowColor());
    EXPECT_TRUE(button(*scroller, 0)->isVisible());
    EXPECT_EQ(button(*scroller, 0)->mapTo(list->viewport(), QPoint()).y(), button(*scroller, 0)->y());
}

TEST_F(PageScrollerTest, ArrowAndBarMovePageByPage)
{
    auto scroller = make(9);
    auto *bar = qobject_cast<ScrollBar *>(scroller->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->downButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bar->value(), 1);
    // Page 1 now stands at the top of the view.
    QListWidget *list = scroller->listWidget();
    EXPECT_EQ(button(*scroller, 3)->mapTo(list->viewport(), QPoint()).y(), button(*scroller, 0)->y());
    QTest::mouseClick(bar->radioButtons().at(2), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_TRUE(bar->radioButtons().at(2)->isChecked());
}

TEST_F(PageScrollerTest, HiddenItemKeepsItsIdAndComesBackInPlace)
{
    auto scroller = make(5);
    QAbstractButton *one = button(*scroller, 1);
    scroller->hideItem(1);
    EXPECT_EQ(order(*scroller), QList<int>({0, 2, 3, 4, 1}));
    EXPECT_EQ(scroller->buttonGroup()->id(one), 1);
    EXPECT_TRUE(one->isHidden());
    EXPECT_EQ(one->parentWidget(), scroller.get());
    EXPECT_EQ(scroller->visibilityFlags(), QList<bool>({true, false, true, true, true}));
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 1}));
    // Hiding twice changes nothing; indexes outside are ignored.
    scroller->hideItem(1);
    scroller->hideItem(5);
    scroller->showItem(-1);
    EXPECT_EQ(order(*scroller), QList<int>({0, 2, 3, 4, 1}));

    // A new button while one is hidden: named by the visible buttons
    // before it, next id, before the hidden one.
    auto *extra = new QPushButton(QStringLiteral("extra"));
    scroller->addPageItem(extra);
    EXPECT_EQ(extra->objectName(), QStringLiteral("listbutton4"));
    EXPECT_EQ(scroller->buttonGroup()->id(extra), 5);
    EXPECT_EQ(order(*scroller), QList<int>({0, 2, 3, 4, 5, 1}));

    scroller->showItem(1);
    EXPECT_EQ(order(*scroller), QList<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 3}));
    settle();
    EXPECT_FALSE(one->isHidden());
    EXPECT_TRUE(one->isVisible());
    EXPECT_EQ(one->geometry(), button(*scroller, 4)->geometry());
}

// A hide or show places the buttons again from the page it touches on:
// earlier pages are kept as they are, later buttons move up or down a slot
// in id order, pages are added and dropped at the end.
TEST_F(PageScrollerTest, HidingAndShowingReplacesTheButtonsFromTheirPageOn)
{
    auto scroller = make(10);
    const QList<AbstractPageWidget *> before = scroller->pages();
    // The ids of the buttons on each page, top to bottom.
    auto layoutIds = [&] {
        QList<QList<int>> pages;
        for (AbstractPageWidget *page : scroller->pages()) {
            QList<int> ids;
            for (int i = 0; i < page->layout()->count(); ++i)
                if (auto *b = qobject_cast<QAbstractButton *>(page->layout()->itemAt(i)->widget()))
                    ids << scroller->buttonGroup()->id(b);
            pages << ids;
        }
        return pages;
    };

    scroller->hideItem(4);
    EXPECT_EQ(layoutIds(), QList<QList<int>>({{0, 1, 2}, {3, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(scroller->pages(), before.mid(0, 3));
    settle();
    // The moved buttons stand in the slots of their new pages.
    EXPECT_EQ(button(*scroller, 5)->geometry(), button(*scroller, 1)->geometry());
    EXPECT_EQ(button(*scroller, 7)->geometry(), button(*scroller, 0)->geometry());

    scroller->showItem(4);
    EXPECT_EQ(layoutIds(), QList<QList<int>>({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}));
    EXPECT_EQ(scroller->pages().mid(0, 3), before.mid(0, 3));
    EXPECT_EQ(scroller->listWidget()->count(), 4);

    // Many at once, from the first change on; nothing changed, nothing done.
    scroller->setItemsVisible({true, true, true, true, false, true, false, true, true, false});
    EXPECT_EQ(layoutIds(), QList<QList<int>>({{0, 1, 2}, {3, 5, 7}, {8}}));
    EXPECT_EQ(scroller->listWidget()->count(), 3);
    EXPECT_EQ(scroller->pages().first(), before.first());
    const QList<AbstractPageWidget *> filtered = scroller->pages();
    scroller->setItemsVisible(scroller->visibilityFlags());
    EXPECT_EQ(scroller->pages(), filtered);
    scroller->setItemsVisible(QList<bool>(10, true));
    EXPECT_EQ(order(*scroller), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 3, 3, 1}));
}

TEST_F(PageScrollerTest, RemovalRenumbersAndKeepsThePageOnView)
{
    auto scroller = make(5);
    QList<QAbstractButton *> before = scroller->buttonGroup()->buttons();
    scroller->listWidget()->verticalScrollBar()->setValue(1);
    QPointer<QAbstractButton> removed = before.at(1);
    scroller->removePageItem(1);
    const QList<QAbstractButton *> after = scroller->buttonGroup()->buttons();
    ASSERT_EQ(after, QList<QAbstractButton *>({before[0], before[2], before[3], before[4]}));
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(scroller->buttonGroup()->id(after[id]), id);
    EXPECT_EQ(scroller->visibilityFlags().size(), 4);
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 1}));
    EXPECT_EQ(scroller->pendingPage(), 1);
    // Not deleted by the call: it goes with its old page.
    ASSERT_FALSE(removed.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());

    // The page on view is gone: the new last page.
    scroller->listWidget()->verticalScrollBar()->setValue(1);
    scroller->removePageItem(3);
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3}));
    EXPECT_EQ(scroller->pendingPage(), 0);
    // An id that names no button changes nothing.
    scroller->removePageItem(7);
    EXPECT_EQ(scroller->buttonGroup()->buttons().size(), 3);

    // A hidden button removed goes the same way, so the pooled scroller
    // gathers no left-over buttons.
    scroller->addPageItem(new QPushButton);
    scroller->hideItem(3);
    QPointer<QAbstractButton> hiddenRemoved = scroller->buttonGroup()->button(3);
    scroller->removePageItem(3);
    ASSERT_FALSE(hiddenRemoved.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hiddenRemoved.isNull());
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3}));

    // By pointer: the page on view is not restored.
    settle();
    ASSERT_EQ(scroller->pendingPage(), -1);
    QAbstractButton *first = scroller->buttonGroup()->button(0);
    scroller->removePageItem(first);
    first->setParent(nullptr);
    delete first;
    EXPECT_EQ(scroller->pendingPage(), -1);
    EXPECT_EQ(order(*scroller), QList<int>({0, 1}));
}

TEST_F(PageScrollerTest, CurrentRowOpensItsPageAtTheNextPaint)
{
    auto scroller = make(9);
    button(*scroller, 7)->setStyleSheet(QStringLiteral("background: rgb(255, 0, 255); border: none;"));
    EXPECT_EQ(scroller->pendingPage(), -1);
    scroller->setCurrentRow(7);
    EXPECT_EQ(scroller->pendingPage(), 2);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 0);
    QAbstractButton *seven = button(*scroller, 7);
    EXPECT_FALSE(scroller->rect().contains(seven->mapTo(scroller.get(), seven->rect().center())));
    // The paint itself brings the page: the picture shows it.
    const QImage page = scroller->grab().toImage();
    settle();
    EXPECT_EQ(scroller->pendingPage(), -1);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 2);
    EXPECT_EQ(scroller->listWidget()->currentRow(), -1);
    savePicture(page, "pagescroller_row7.png");
    const QPoint centre = seven->mapTo(scroller.get(), seven->rect().center());
    EXPECT_TRUE(scroller->rect().contains(centre));
    EXPECT_EQ(page.pixelColor(centre), QColor(255, 0, 255));
}

TEST_F(PageScrollerTest, HiddenPagesAndPoliciesWithoutPages)
{
    auto scroller = make(7);
    QListWidget *list = scroller->listWidget();
    scroller->hidePage(1);
    scroller->hidePage(3);
    scroller->showPage(-1);
    EXPECT_TRUE(list->isRowHidden(1));
    EXPECT_FALSE(list->isRowHidden(0) || list->isRowHidden(2));
    scroller->showPage(1);
    EXPECT_FALSE(list->isRowHidden(1));
    scroller->hidePage(2);
    scroller->resetItems();
    EXPECT_FALSE(list->isRowHidden(2));

    scroller->setItemsPerPagePolicy(ItemsPerPagePolicy(1));
    EXPECT_EQ(scroller->pages().size(), 3);
    scroller->resetItems();
    EXPECT_TRUE(scroller->pages().isEmpty());
    EXPECT_EQ(list->count(), 0);
    scroller->addPageItem(new QPushButton);
    EXPECT_TRUE(scroller->pages().isEmpty());
    scroller->setItemsPerPagePolicy(FixedItemsPerPage);
    scroller->resetItems();
    EXPECT_EQ(pageSizes(*scroller), QList<int>({3, 3, 2}));
}

TEST_F(PageScrollerTest, NoPageFromTheTemplateIsReported)
{
    MessageCapture messages;
    auto scroller = make(2, new AbstractPageWidget);
    EXPECT_TRUE(scroller->pages().isEmpty());
    scroller->resetItems();
    EXPECT_EQ(scroller->listWidget()->count(), 0);
    EXPECT_EQ(scroller->items().size(), 2);
    EXPECT_EQ(messages.containing(QStringLiteral("newPage")).size(), 4);
}

TEST_F(PageScrollerTest, ClearingEmptiesEverything)
{
    auto scroller = make(5);
    QPointer<QAbstractButton> shown = button(*scroller, 0);
    QPointer<QAbstractButton> hidden = button(*scroller, 2);
    scroller->hideItem(2);
    scroller->clearItems();
    EXPECT_TRUE(scroller->items().isEmpty());
    EXPECT_TRUE(scroller->pages().isEmpty());
    EXPECT_TRUE(scroller->visibilityFlags().isEmpty());
    EXPECT_TRUE(scroller->buttonGroup()->buttons().isEmpty());
    EXPECT_EQ(scroller->listWidget()->count(), 0);
    // The buttons, shown and hidden, go once the event loop runs.
    ASSERT_FALSE(shown.isNull() || hidden.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(hidden.isNull());
    // Filled again, ids start at 0.
    auto *again = new QPushButton;
    scroller->addPageItem(again);
    EXPECT_EQ(scroller->buttonGroup()->id(again), 0);
    EXPECT_EQ(again->objectName(), QStringLiteral("listbutton0"));
}

// Buttons made on demand: a shown scroller of 400 x 140 whose ten ids are
// made by a maker that counts what it made.
struct DemandScroller {
    DemandScroller()
    {
        scroller.setButtonSize(QSize(337, 36));
        QList<QWidget *> none;
        scroller.setItemsPerPage(&none, 3, new DefaultPage(nullptr));
        scroller.setItemsOnDemand(10, [this](int id) {
            made << id;
            auto *b = new QPushButton(QStringLiteral("Item %1").arg(id));
            b->setCheckable(true);
            return b;
        });
        scroller.resize(400, 140);
        scroller.show();
        settle();
    }
    DefaultPageScroller scroller{nullptr};
    QList<int> made;
};

TEST_F(PageScrollerTest, ItemsOnDemandAreMadeWithTheirPageAndKeptThroughAFilter)
{
    DemandScroller d;
    DefaultPageScroller &scroller = d.scroller;
    QSignalSpy clicked(scroller.buttonGroup(), &QButtonGroup::idClicked);
    // Only the page on view is made.
    EXPECT_EQ(d.made, QList<int>({0, 1, 2}));
    EXPECT_EQ(scroller.itemCount(), 10);
    EXPECT_EQ(scroller.pageCount(), 4);
    EXPECT_TRUE(scroller.isPageBuilt(0));
    EXPECT_FALSE(scroller.isPageBuilt(1));
    QAbstractButton *two = scroller.itemButton(2);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isVisible());
    two->setChecked(true);
    // A button asked for brings its page; a missing id gives none.
    QAbstractButton *seven = scroller.itemButton(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(d.made, QList<int>({0, 1, 2, 6, 7, 8}));
    EXPECT_TRUE(scroller.isPageBuilt(2));
    EXPECT_EQ(scroller.itemButton(10), nullptr);
    EXPECT_EQ(scroller.itemButton(-1), nullptr);

    // A filter: 0 and 1 hidden. The page on view holds 2, 3, 4; the
    // buttons made before are the same, with their state; a tap gives the
    // id.
    QList<bool> visible(10, true);
    visible[0] = visible[1] = false;
    scroller.setItemsVisible(visible);
    settle();
    EXPECT_EQ(scroller.pageCount(), 3);
    EXPECT_EQ(d.made, QList<int>({0, 1, 2, 6, 7, 8, 3, 4}));
    EXPECT_EQ(scroller.itemButton(2), two);
    EXPECT_TRUE(two->isChecked());
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(scroller.itemButton(0)->isVisible());
    const QPoint first = two->mapTo(&scroller, QPoint(0, 0));
    EXPECT_TRUE(scroller.rect().contains(first));
    QAbstractButton *three = scroller.itemButton(3);
    EXPECT_TRUE(three->isVisible());
    EXPECT_GT(three->mapTo(&scroller, QPoint(0, 0)).y(), first.y());
    QTest::mouseClick(three, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().first().toInt(), 3);
    // The same flags change nothing.
    scroller.setItemsVisible(visible);
    EXPECT_EQ(scroller.itemButton(2), two);

    // All made once each; from then on as buttons added one by one, the
    // page on view untouched.
    scroller.makeAllItems();
    EXPECT_FALSE(scroller.itemsOnDemand());
    QList<int> sorted = d.made;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(order(scroller), QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    const QList<QAbstractButton *> grouped = scroller.buttonGroup()->buttons();
    ASSERT_EQ(grouped.size(), 10);
    for (int id = 0; id < 10; ++id)
        EXPECT_EQ(scroller.buttonGroup()->id(grouped.at(id)), id);
    EXPECT_EQ(pageSizes(scroller), QList<int>({3, 3, 2}));
    EXPECT_EQ(two->mapTo(&scroller, QPoint(0, 0)), first);
    EXPECT_TRUE(scroller.isPageBuilt(0));
    EXPECT_FALSE(scroller.isPageBuilt(1));
    scroller.showItem(0);
    EXPECT_EQ(order(scroller), QList<int>({0, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
}

TEST_F(PageScrollerTest, ItemsOnDemandGoWithClearingAndDeleting)
{
    for (bool deleteNow : {false, true}) {
        DemandScroller d;
        QPointer<QAbstractButton> shown = d.scroller.itemButton(1);
        QList<bool> visible(10, true);
        visible[1] = false;
        d.scroller.setItemsVisible(visible);
        QPointer<QAbstractButton> hidden = d.scroller.itemButton(1);
        ASSERT_EQ(hidden, shown);
        QPointer<QAbstractButton> onView = d.scroller.itemButton(2);
        if (deleteNow) {
            d.scroller.deleteItems();
            EXPECT_TRUE(hidden.isNull()) << deleteNow;
            EXPECT_TRUE(onView.isNull()) << deleteNow;
        } else {
            d.scroller.clearItems();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(hidden.isNull()) << deleteNow;
            EXPECT_TRUE(onView.isNull()) << deleteNow;
        }
        EXPECT_FALSE(d.scroller.itemsOnDemand());
        EXPECT_EQ(d.scroller.itemCount(), 0);
        EXPECT_EQ(d.scroller.pageCount(), 0);
        EXPECT_EQ(d.scroller.listWidget()->count(), 0);
    }
}

TEST_F(PageScrollerTest, ButtonsGivenAtOnceWithTheDefaultTemplate)
{
    DefaultPageScroller scroller(nullptr);
    EXPECT_EQ(scroller.buttonSize(), QSize(337, 49));
    EXPECT_EQ(scroller.itemsPerPage(), 3);
    EXPECT_EQ(scroller.objectName(), QStringLiteral("PageScroller"));
    EXPECT_EQ(scroller.listWidget()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(scroller.listWidget()->palette().color(QPalette::Inactive, QPalette::Base).alpha(), 0);
    QList<QWidget *> widgets;
    for (int i = 0; i < 5; ++i)
        widgets << new QRadioButton(QStringLiteral("R%1").arg(i));
    scroller.setItemsPerPage(&widgets, 2, nullptr);
    EXPECT_EQ(pageSizes(scroller), QList<int>({2, 2, 1}));
    EXPECT_EQ(scroller.buttonGroup()->id(qobject_cast<QAbstractButton *>(widgets[4])), 4);
    EXPECT_EQ(qobject_cast<DefaultPage *>(scroller.pages().at(0)) != nullptr, true);
}

TEST(PageWidgetTest, DefaultPageSlotsAndGridPageCells)
{
    setUpPagedListScreen(SCREEN_480x272);
    DefaultPage page;
    EXPECT_EQ(page.objectName(), QStringLiteral("DefaultPage"));
    page.createPageLayout(3, 30);
    QLayout *column = page.layout();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 5);
    EXPECT_EQ(column->itemAt(0)->sizeHint().height(), 30);
    EXPECT_EQ(column->itemAt(1)->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    page.addPageItemWidget(nullptr);
    QPushButton first, second;
    page.addPageItemWidget(&first);
    page.addPageItemWidget(&second);
    EXPECT_EQ(column->itemAt(0)->widget(), &first);
    EXPECT_EQ(column->itemAt(2)->widget(), &second);
    EXPECT_EQ(first.minimumHeight(), 30);
    EXPECT_EQ(first.maximumHeight(), 30);
    EXPECT_EQ(first.parentWidget(), page.findChild<QFrame *>(QStringLiteral("frame")));
    std::unique_ptr<AbstractPageWidget> made(page.create());
    ASSERT_NE(qobject_cast<DefaultPage *>(made.get()), nullptr);
    EXPECT_EQ(made->parentWidget(), nullptr);

    GridPage grid;
    grid.createPageLayout(3, 30);
    EXPECT_EQ(grid.layout(), nullptr);
    QGridLayout *cells = grid.pageLayout();
    ASSERT_NE(cells, nullptr);
    QPushButton a, b, c;
    grid.addPageItemWidget(&a);
    grid.addPageItemWidget(nullptr);
    grid.addPageItemWidget(&b);
    grid.addPageItemWidget(&c);
    int row = -1, column2 = -1, span = 0;
    cells->getItemPosition(cells->indexOf(&b), &row, &column2, &span, &span);
    EXPECT_EQ(QPoint(column2, row), QPoint(1, 0));
    cells->getItemPosition(cells->indexOf(&c), &row, &column2, &span, &span);
    EXPECT_EQ(QPoint(column2, row), QPoint(0, 1));
    EXPECT_EQ(cells->rowMinimumHeight(1), 50);
    std::unique_ptr<AbstractPageWidget> grid2(grid.create());
    EXPECT_NE(qobject_cast<GridPage *>(grid2.get()), nullptr);
}

TEST(PageWidgetTest, ThePlainPageDoesNothing)
{
    MessageCapture messages;
    AbstractPageWidget page;
    QWidget parent;
    QPushButton item(&parent);
    item.hide();
    page.createPageLayout(3, 30);
    page.setPageText(QStringLiteral("text"));
    page.addPageItemWidget(&item);
    EXPECT_EQ(item.parentWidget(), &parent);
    EXPECT_TRUE(item.isHidden());
    EXPECT_EQ(page.create(), nullptr);
    EXPECT_EQ(page.layout(), nullptr);
    EXPECT_EQ(messages.containing(QStringLiteral("AbstractPageWidget::setPageItem")).size(), 1);
}

} // namespace
