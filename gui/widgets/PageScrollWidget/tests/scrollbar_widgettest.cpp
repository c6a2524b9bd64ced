// The touch scroll bar at 480x272: its parts, the switch between radio
// icons and page numbers, taps on arrows, icons and the halves of the bar;
// and the read-only text view that pages one widget height at a time.
#include <algorithm>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "icontextbutton.h"
#include "pagescrolltestscreen.h"
#include "scrollbar.h"
#include "texteditwidget.h"

using namespace pagescrolltest;

namespace {

class ScrollBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpPagedListScreen(SCREEN_480x272); }

    // A shown bar of the height over `pages` pages of 10 (value 0).
    static std::unique_ptr<ScrollBar> make(int pages, int height = 200, int maximumExtra = 0)
    {
        auto bar = std::make_unique<ScrollBar>(nullptr);
        bar->setPageStep(10);
        bar->setSingleStep(1);
        bar->setRange(0, (pages - 1) * 10 + maximumExtra);
        bar->resize(bar->minimumWidth(), height);
        bar->show();
        settle();
        return bar;
    }

    static int visibleRadios(const ScrollBar &bar)
    {
        int n = 0;
        for (QAbstractButton *radio : bar.radioButtons())
            n += radio->isHidden() ? 0 : 1;
        return n;
    }
};

TEST_F(ScrollBarTest, ArrowsAndIndicatorPartsWithTheirNames)
{
    auto bar = make(1);
    IconTextButton *up = bar->findChild<IconTextButton *>(QStringLiteral("barUp"));
    IconTextButton *down = bar->findChild<IconTextButton *>(QStringLiteral("barDown"));
    ASSERT_TRUE(up && down);
    EXPECT_TRUE(up->autoRepeat() && down->autoRepeat());
    // Touch targets as wide as a key (36), the 20 pixel pictures centred.
    EXPECT_EQ(up->minimumSize(), QSize(36, 36));
    EXPECT_NE(bar->findChild<QLabel *>(QStringLiteral("labelBar")), nullptr);
    for (const char *name : {"indicatorPageNumber", "indicatorLine", "indicatorPageCount"})
        EXPECT_NE(bar->findChild<QLabel *>(QLatin1String(name)), nullptr) << name;

    // The arrow and two pixels on each side.
    EXPECT_EQ(bar->sizeBar(), QSize(40, 200));
    EXPECT_EQ(bar->minimumWidth(), 40);
    EXPECT_EQ(bar->sizeHint(), bar->minimumSize());
    EXPECT_EQ(bar->minimumSizeHint(), bar->minimumSize());
    EXPECT_EQ(bar->barLabel()->size(), QSize(40, 200));
    EXPECT_EQ(bar->barLabel()->styleSheet(), QStringLiteral("border-radius: 20px;"));

    // One page: only the arrows, at the ends of the bar.
    EXPECT_EQ(visibleRadios(*bar), 0);
    EXPECT_FALSE(bar->isNumberMode());
    EXPECT_TRUE(bar->pageNumberLabel()->isHidden() && bar->pageLineLabel()->isHidden());
    const QImage image = bar->grab().toImage();
    savePicture(image, "scrollbar_onepage.png");
    EXPECT_EQ(up->mapTo(bar.get(), QPoint(0, 0)), QPoint(2, 2));
    EXPECT_EQ(down->mapTo(bar.get(), QPoint(0, 0)), QPoint(2, 200 - 2 - 36));
    EXPECT_EQ(image.pixelColor(20, 20), arrowColor());
    EXPECT_EQ(image.pixelColor(20, 200 - 20), arrowColor());
    EXPECT_NE(image.pixelColor(20, 100), arrowColor());
}

TEST_F(ScrollBarTest, PageCountAndCurrentPage)
{
    ScrollBar bar(nullptr);
    bar.setPageStep(0);
    EXPECT_EQ(bar.calcPageCount(), 0);
    EXPECT_EQ(bar.calcActualPage(), 0);
    bar.setPageStep(10);
    struct Case {
        int maximum, value, pages, page;
    };
    // At the maximum the last page, even when the maximum is no multiple.
    for (const Case &c : {Case{0, 0, 1, 0}, Case{20, 0, 3, 0}, Case{20, 19, 3, 1}, Case{20, 20, 3, 2},
                          Case{25, 20, 4, 2}, Case{25, 25, 4, 3}}) {
        bar.setRange(0, c.maximum);
        bar.setValue(c.value);
        EXPECT_EQ(bar.calcPageCount(), c.pages) << c.maximum << " " << c.value;
        EXPECT_EQ(bar.calcActualPage(), c.page) << c.maximum << " " << c.value;
    }
}

TEST_F(ScrollBarTest, RadioIconsUpToTheLimitThenPageNumbers)
{
    // Five pages fit: five icons of 15 x 15, each a touch target of 25
    // (5 * 25 + 4 * 3 = 137 below 230 - 2.5 * 36), the current one checked.
    auto bar = make(5, 230);
    bar->setValue(20);
    ASSERT_EQ(visibleRadios(*bar), 5);
    EXPECT_FALSE(bar->isNumberMode());
    QAbstractButton *third = bar->findChild<QAbstractButton *>(QStringLiteral("bar2"));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->isChecked());
    EXPECT_EQ(third->iconSize(), QSize(15, 15));
    settle();
    QImage image = bar->grab().toImage();
    savePicture(image, "scrollbar_radio.png");
    const QPoint onCentre = third->mapTo(bar.get(), third->rect().center());
    EXPECT_EQ(image.pixelColor(onCentre), radioOnColor());
    QAbstractButton *first = bar->radioButtons().at(0);
    EXPECT_EQ(image.pixelColor(first->mapTo(bar.get(), first->rect().center())), radioOffColor());
    // Icons stacked top to bottom in page order.
    EXPECT_LT(first->mapTo(bar.get(), QPoint()).y(), third->mapTo(bar.get(), QPoint()).y());

    // Six pages: the current page over the count.
    auto many = make(6);
    many->setValue(30);
    EXPECT_TRUE(many->isNumberMode());
    EXPECT_EQ(visibleRadios(*many), 0);
    EXPECT_EQ(many->pageNumberLabel()->text(), QStringLiteral("4"));
    EXPECT_EQ(many->pageCountLabel()->text(), QStringLiteral("6"));
    EXPECT_FALSE(many->pageLineLabel()->isHidden());
    savePicture(many->grab().toImage(), "scrollbar_numbers.png");

    // A raised limit takes effect at the next change.
    many->setPageCountLimitForRadioButtons(6);
    many->setRange(0, 50);
    many->resize(many->width(), 256);
    settle();
    EXPECT_FALSE(many->isNumberMode());
    EXPECT_EQ(visibleRadios(*many), 6);
}

TEST_F(ScrollBarTest, ShortBarUsesNumbersAndIconsAreKeptForLater)
{
    // Four icons, touch targets of 25, need 4 * 25 + 3 * 3 = 109 pixels
    // below the height minus 2.5 arrow heights (90).
    EXPECT_TRUE(make(4, 199)->isNumberMode());
    auto bar = make(4, 200);
    EXPECT_FALSE(bar->isNumberMode());
    EXPECT_EQ(visibleRadios(*bar), 4);

    // Two pages: icons 2 and 3 are hidden, not deleted.
    bar->setRange(0, 10);
    ASSERT_EQ(bar->radioButtons().size(), 4);
    EXPECT_EQ(visibleRadios(*bar), 2);
    EXPECT_TRUE(bar->radioButtons().at(2)->isHidden() && bar->radioButtons().at(3)->isHidden());
    bar->setRange(0, 30);
    EXPECT_EQ(bar->radioButtons().size(), 4);
    EXPECT_EQ(visibleRadios(*bar), 4);
}

TEST_F(ScrollBarTest, TapOnARadioIconOpensItsPage)
{
    auto bar = make(5);
    QSignalSpy values(bar.get(), &QAbstractSlider::valueChanged);
    QTest::mouseClick(bar->radioButtons().at(3), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_TRUE(bar->radioButtons().at(3)->isChecked());
    EXPECT_FALSE(bar->radioButtons().at(0)->isChecked());
    // In radio mode a press on the bar itself changes nothing.
    QTest::mouseClick(bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 160));
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(values.size(), 1);
}

TEST_F(ScrollBarTest, ArrowsMoveOneStep)
{
    auto bar = make(6);
    QTest::mouseClick(bar->downButton(), Qt::LeftButton);
    QTest::mouseClick(bar->downButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 2);
    QTest::mouseClick(bar->upButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 1);
    bar->setValue(0);
    QTest::mouseClick(bar->upButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ScrollBarTest, TapsOnTheHalvesInNumberMode)
{
    // Height 200, arrows 36: the zones end 45 pixels from either end, the
    // middle row is 100.
    auto bar = make(8);
    ASSERT_TRUE(bar->isNumberMode());
    struct Case {
        int y, page;
    };
    for (const Case &c : {Case{46, 2}, Case{99, 2}, Case{100, 3}, Case{101, 4}, Case{154, 4}, Case{155, 3}, Case{45, 3},
                          Case{5, 3}, Case{195, 3}}) {
        bar->setValue(30);
        QTest::mouseClick(bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, c.y));
        EXPECT_EQ(bar->value(), c.page * 10) << "y " << c.y;
        EXPECT_EQ(bar->pageNumberLabel()->text(), QString::number(c.page + 1)) << "y " << c.y;
    }
    // Back from the first page stays at the minimum, forward from the last
    // at the maximum.
    bar->setValue(0);
    QTest::mouseClick(bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 50));
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(70);
    QTest::mouseClick(bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 150));
    EXPECT_EQ(bar->value(), 70);
    EXPECT_EQ(bar->pageNumberLabel()->text(), QStringLiteral("8"));
}

TEST(TextEditWidgetTest, PagesOneWidgetHeightOfTextAndTheArrowsTurnThem)
{
    setUpPagedListScreen(SCREEN_480x272);
    TextEditWidget view(nullptr);
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Base).alpha(), 0);
    EXPECT_EQ(view.palette().color(QPalette::Disabled, QPalette::Base).alpha(), 0);
    auto *bar = qobject_cast<ScrollBar *>(view.verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->singleStep(), view.fontMetrics().lineSpacing());

    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("Line %1 of the help text").arg(i);
    view.setPlainText(lines.join(QLatin1Char('\n')));
    view.resize(300, 150);
    view.show();
    settle();
    EXPECT_EQ(bar->pageStep(), 150);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->calcPageCount(), (150 + bar->maximum() + 149) / 150);
    EXPECT_TRUE(bar->isNumberMode());
    EXPECT_EQ(bar->pageNumberLabel()->text(), QStringLiteral("1"));

    // The arrows turn pages and the indicator follows each tap, up to the
    // last page and back; a tap on the lower half turns one page too.
    const int pages = bar->calcPageCount();
    ASSERT_GE(pages, 3);
    for (int page = 2; page <= pages + 1; ++page) {
        QTest::mouseClick(bar->downButton(), Qt::LeftButton);
        const int shown = std::min(page, pages);
        EXPECT_EQ(bar->pageNumberLabel()->text(), QString::number(shown)) << page;
        EXPECT_EQ(bar->value(), std::min((shown - 1) * 150, bar->maximum())) << page;
    }
    QTest::mouseClick(bar->upButton(), Qt::LeftButton);
    EXPECT_EQ(bar->pageNumberLabel()->text(), QString::number(pages - 1));
    EXPECT_EQ(bar->value(), (pages - 2) * 150);
    bar->setValue(0);
    // (between the middle and the zone of the 36-pixel down arrow)
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() / 2 + 10));
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(bar->pageNumberLabel()->text(), QStringLiteral("2"));
    settle();
    const QImage image = view.grab().toImage();
    savePicture(image, "texteditwidget.png");
    // The bar stands at the right edge, its arrow at the top.
    const QPoint arrow = bar->upButton()->mapTo(&view, bar->upButton()->rect().center());
    EXPECT_GT(arrow.x(), 300 - 30);
    EXPECT_EQ(image.pixelColor(arrow), arrowColor());
}

} // namespace
