// The touch scroll bar at 800x480: the bar grows with the arrow pictures of
// the screen type and the radio icons with the screen's scale.
#include <QLabel>

#include <gtest/gtest.h>

#include "icontextbutton.h"
#include "pagescrolltestscreen.h"
#include "scrollbar.h"

using namespace pagescrolltest;

namespace {

std::unique_ptr<ScrollBar> make(int pages, int height)
{
    auto bar = std::make_unique<ScrollBar>(nullptr);
    bar->setPageStep(1);
    bar->setRange(0, pages - 1);
    bar->resize(bar->minimumWidth(), height);
    bar->show();
    settle();
    return bar;
}

TEST(ScrollBar800Test, SizesFollowTheScreenType)
{
    setUpPagedListScreen(SCREEN_800x480);
    auto bar = make(3, 300);
    // 33-pixel arrow pictures in touch targets of scaleX(36) = 60, and
    // 2 * scaleX(2) = 2 * 3 pixels.
    EXPECT_EQ(bar->upButton()->minimumSize(), QSize(60, 60));
    EXPECT_EQ(bar->sizeBar().width(), 60 + 7);
    EXPECT_EQ(bar->minimumWidth(), 67);
    EXPECT_EQ(bar->barLabel()->styleSheet(), QStringLiteral("border-radius: 33px;"));
    EXPECT_EQ(bar->upButton()->mapTo(bar.get(), QPoint()), QPoint(3, 4));
    ASSERT_EQ(bar->radioButtons().size(), 3);
    // 15 x 15 scaled by 800/480 and 480/272.
    EXPECT_EQ(bar->radioButtons().at(0)->iconSize(), QSize(25, 26));
    const QImage image = bar->grab().toImage();
    savePicture(image, "scrollbar800_radio.png");
    QAbstractButton *first = bar->radioButtons().at(0);
    EXPECT_EQ(image.pixelColor(first->mapTo(bar.get(), first->rect().center())), radioOnColor());

    // Four icons, touch targets of 44, need 4 * 44 + 3 * 5 = 191 pixels
    // below the height minus 2.5 arrow heights (150).
    EXPECT_TRUE(make(4, 341)->isNumberMode());
    EXPECT_FALSE(make(4, 342)->isNumberMode());
}

} // namespace
