// The scroll list at 640x480: four buttons a page.
#include <gtest/gtest.h>

#include "abstractpagewidget.h"
#include "defaultpagescroller.h"
#include "pagescrolltestscreen.h"
#include "scrolllist.h"
#include "scrolllisttestsupport.h"

using namespace pagescrolltest;

namespace {

// Eight push buttons at four a page fill exactly two pages, so the page at index 1 must hold the
// other four. The area is shown and the events are settled before the sizes and pages are read.
TEST(ScrollList640Test, EightButtonsMakeTwoPagesOfFour)
{
    setUpPagedListScreen(SCREEN_640x480);
    auto area = contentArea();
    ScrollList list(area.get());
    auto group = choices(8, Kind::Push);
    list.setItems(group.get());
    area->show();
    settle();
    EXPECT_EQ(list.scroller->itemsPerPage(), 4);
    EXPECT_EQ(list.scroller->buttonSize(), QSize(449, 41));
    EXPECT_EQ(list.getNumberOfPages(), 2);
    EXPECT_EQ(list.scroller->pages().at(1)->findChildren<QAbstractButton *>().size(), 4);
    savePicture(area->grab().toImage(), "scrolllist640.png");
}

} // namespace
