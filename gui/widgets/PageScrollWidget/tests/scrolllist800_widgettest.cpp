// The scroll list at 800x480: scaled buttons and margins, pages of three,
// the preselected page opened.
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "defaultpagescroller.h"
#include "pagescrolltestscreen.h"
#include "scrollbar.h"
#include "scrolllist.h"
#include "scrolllisttestsupport.h"

using namespace pagescrolltest;

namespace {

TEST(ScrollList800Test, ScaledButtonsInPagesOfThree)
{
    setUpPagedListScreen(SCREEN_800x480);
    auto area = contentArea();
    ScrollList list(area.get());
    auto group = choices(8, Kind::Radio, 7);
    list.setItems(group.get());
    area->show();
    list.scroller->setCurrentRow(7);
    settle();

    // 337 x 36 and the margins 33, 23 and 19 scaled by 800/480 and 480/272.
    EXPECT_EQ(list.scroller->buttonSize(), QSize(562, 64));
    EXPECT_EQ(list.scroller->layout()->contentsMargins(), QMargins(55, 41, 0, 34));
    EXPECT_EQ(list.geometry(), QRect(QPoint(), area->size()));
    EXPECT_EQ(list.getNumberOfPages(), 3);
    QAbstractButton *seven = list.item(7);
    EXPECT_EQ(seven->size(), QSize(562 - 4, 64));
    EXPECT_EQ(list.scroller->verticalScrollBar()->value(), 2);

    const QImage image = area->grab().toImage();
    savePicture(image, "scrolllist800_radio.png");
    EXPECT_TRUE(area->rect().contains(seven->mapTo(area.get(), seven->rect().center())));
    EXPECT_GT(pixelsOf(image, area.get(), seven, radioOnColor()), 100);
    // The scroll bar right of the buttons. Three radio icons as touch
    // targets of 44 pixels do not fit between its 60-pixel arrows: the
    // third page of three as numbers.
    auto *bar = qobject_cast<ScrollBar *>(list.scroller->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->mapTo(area.get(), QPoint()).x(), 55 + 562);
    EXPECT_TRUE(bar->isNumberMode());
    EXPECT_EQ(bar->pageNumberLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(bar->pageCountLabel()->text(), QStringLiteral("3"));
}

} // namespace
