// The name and value lists: paging with the scroll bar, column widths,
// translated, picture and plain cells with the safe handling of "icon:",
// rows per page, and the form that pages with two arrow buttons.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "corneredframe.h"
#include "icontextbutton.h"
#include "namevaluelistwidget.h"
#include "screensetup.h"
#include "scrollbar.h"
#include "testtranslator.h"

namespace {

// Tests a paged table from the data to the labels that show it. setList() hands over rows, the
// scroll bar's value or the arrow form's current page picks a page, and a fixed set of labels, one
// per cell of a page, is refilled. The tests therefore read labels rather than the table, and an
// unused row shows as empty texts. Both fixtures show a window of 400 by 200 first, since
// visibility and widths depend on it; the second puts the arrow form in place of the plain list.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Rows "name<i>" / "value<i>".
QList<NameValue> rows(int count)
{
    // A count of 0 gives an empty table, which the paging cases use.
    QList<NameValue> result;
    for (int i = 0; i < count; ++i)
        result.append(NameValue{{str("name%1").arg(i), str("value%1").arg(i)}});
    return result;
}

// Alignment, share of the width in percent, and font size. 129 is AlignLeft (1) plus AlignVCenter
// (128), and 130 is AlignRight (2) plus AlignVCenter.
const QList<ColData> TwoColumns = {{129, 35, 9}, {130, 65, 11}};

// Shows one list with two columns; a new window and list are made for each test.
class NameValueListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fixed style, so that sizes do not depend on the platform's default one.
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    }
    void SetUp() override
    {
        window.resize(400, 200);
        window.setFont(QFont(str("DejaVu Sans")));
        // Owned by the window, which deletes it at the end of the test.
        list = new NameValueListWidget(TwoColumns, &window);
        list->setGeometry(0, 0, 400, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The texts of the page rows, columns joined by "|".
    QStringList page() const
    {
        QStringList result;
        // Goes by the rows of a page and not of the table, so a row without data gives "|". It
        // reads columns 0 and 1, so it fits lists with at least two columns.
        for (int j = 0; j < list->maxEntries(); ++j)
            result.append(list->label(j, 0)->text() + str("|") + list->label(j, 1)->text());
        return result;
    }

    QWidget window;
    NameValueListWidget *list = nullptr;
};

TEST_F(NameValueListTest, PagesWithTheScrollBar)
{
    struct Case {
        int rows;
        bool bar;
        int maximum;
        int lastPageFirstRow;
    };
    // With five rows per page, 12 rows need three pages: maximum 2, and the last page begins at
    // row 10. 5 rows just fill one page and need no bar, while 6 begin a second page with row 5.
    const Case cases[] = {{12, true, 2, 10}, {5, false, 0, 0}, {6, true, 1, 5}, {0, false, 0, 0}, {1, false, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        list->setList(rows(c.rows));
        ScrollBar *bar = list->scrollBar();
        EXPECT_EQ(bar->isVisibleTo(list), c.bar);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), c.maximum);
        // The bar counts pages, not rows, so a step of 1 turns a whole page.
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), 1);
        bar->setValue(c.maximum);
        const QStringList shown = page();
        for (int j = 0; j < 5; ++j) {
            const int r = c.lastPageFirstRow + j;
            const QString expected = r < c.rows ? str("name%1|value%1").arg(r) : str("|");
            EXPECT_EQ(shown[j], expected) << j;
        }
        // Back to the first page, because a new list keeps the current one and the next case
        // should not start from this one's last page.
        bar->setValue(0);
    }
    // A new table keeps the page as far as it has one.
    list->setList(rows(12));
    list->scrollBar()->setValue(2);
    EXPECT_EQ(page()[0], str("name10|value10"));
    // 7 rows have two pages, so page 2 is cut back to page 1, which begins at row 5.
    list->setList(rows(7));
    EXPECT_EQ(list->scrollBar()->value(), 1);
    EXPECT_EQ(page(), QStringList({str("name5|value5"), str("name6|value6"), str("|"), str("|"), str("|")}));
    // A longer table does not bring the earlier page 2 back; the list stays on page 1.
    list->setList(rows(20));
    EXPECT_EQ(list->scrollBar()->value(), 1);
    EXPECT_EQ(page()[0], str("name5|value5"));
}

TEST_F(NameValueListTest, ColumnWidths)
{
    struct Case {
        QList<ColData> columns;
        int width;
        QList<int> widths;
    };
    // Ten pixels between neighbouring columns are taken off before the shares. At 300 with two
    // columns, 290 * 35 / 100 = 101 and 290 * 65 / 100 = 188, both cut. At 400 with three, 380 is
    // shared as 76, 114 and 190. A single column has no gap and gets all 250.
    const Case cases[] = {
        {TwoColumns, 300, {101, 188}},
        {{{129, 20, 9}, {132, 30, 9}, {130, 50, 9}}, 400, {76, 114, 190}},
        {{{129, 100, 9}}, 250, {250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        NameValueListWidget widget(c.columns, nullptr);
        widget.setMaxEntries(3);
        // This widget is not shown, so the signal that announces a new size of the cell area is
        // sent by hand.
        emit widget.cellArea()->resizeWidget(QSize(c.width, 120));
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < c.widths.size(); ++i) {
                // Equal minimum and maximum fix the width, so a long text cannot widen its column.
                EXPECT_EQ(widget.label(j, i)->minimumWidth(), c.widths[i]);
                EXPECT_EQ(widget.label(j, i)->maximumWidth(), c.widths[i]);
            }
    }
    // In a shown list the cell area follows the list's width.
    settle();
    const int room = list->cellArea()->width();
    // Makes sure that the area has been laid out before its width is used to work out an
    // expectation.
    EXPECT_GT(room, 200);
    EXPECT_EQ(list->label(0, 0)->width(), (room - 10) * 35 / 100);
    // The frame covers the whole list.
    EXPECT_EQ(list->frame()->geometry(), QRect(0, 0, 400, 200));
    // The frame has to follow at once; no settling comes between the resize and the check.
    list->resize(300, 150);
    EXPECT_EQ(list->frame()->geometry(), QRect(0, 0, 300, 150));
}

TEST_F(NameValueListTest, LabelsOfTheColumns)
{
    EXPECT_EQ(list->label(0, 0)->objectName(), QString());
    EXPECT_EQ(list->label(4, 1)->objectName(), str("Value"));
    EXPECT_EQ(list->label(0, 0)->font().pointSize(), 9);
    EXPECT_EQ(list->label(0, 1)->font().pointSize(), 11);
    EXPECT_EQ(list->label(0, 1)->font().family(), str("DejaVu Sans"));
    EXPECT_EQ(list->label(0, 0)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(list->label(0, 1)->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // Rows run from 0 to 4 and columns from 0 to 1. An index outside the page gives null rather
    // than a label.
    EXPECT_EQ(list->label(5, 0), nullptr);
    EXPECT_EQ(list->label(0, 2), nullptr);
    EXPECT_EQ(list->frame()->part(CorneredFrame::TopLine)->styleSheet(), str("background:rgb(101,176,202);"));
}

TEST_F(NameValueListTest, CellsTranslatedPicturesAndPlainText)
{
    TestTranslator translator;
    translator.set("TransCommon", "TXT_LASER", str("Laser power"));
    // One cell and what its label should show. A null text means a picture of the given size,
    // while an empty text means that the label shows nothing.
    struct Case {
        const char *cell;
        const char *text; // shown text; null for a picture
        QSize picture;
    };
    const Case cases[] = {
        {"TXT_LASER", "Laser power", QSize()},
        {"TXT_UNKNOWN", "TXT_UNKNOWN", QSize()}, // no translation: the key
        {"TXTLASER", "TXTLASER", QSize()},
        {"icon:icons:CELL_ICON.PNG", nullptr, QSize(24, 16)},
        {"icon:buttons:ARROW_UP_ACTIVE.PNG", nullptr, QSize(20, 20)},
        {"icon:icons:MISSING.PNG", "", QSize()}, // a missing picture shows nothing
        // Not a picture of the library's folders: shown as text.
        {"icon:/etc/passwd", "icon:/etc/passwd", QSize()},
        {"icon:icons:../../secret.png", "icon:icons:../../secret.png", QSize()},
        {"icon:" GUI_TEST_DATA "/Resources/480x272/icons/CELL_ICON.PNG",
         "icon:" GUI_TEST_DATA "/Resources/480x272/icons/CELL_ICON.PNG", QSize()},
        {"Icon:icons:CELL_ICON.PNG", "Icon:icons:CELL_ICON.PNG", QSize()},
        // Markup stays text.
        {"<b>bold</b><img src=\"icons:CELL_ICON.PNG\">", "<b>bold</b><img src=\"icons:CELL_ICON.PNG\">", QSize()},
    };
    // Each case becomes one row, with the cell in column 1.
    QList<NameValue> table;
    for (const Case &c : cases)
        table.append(NameValue{{str("row"), str(c.cell)}});
    // Puts all cases on one page, so that label row j belongs to case j.
    list->setMaxEntries(int(table.size()));
    list->setList(table);
    for (int j = 0; j < table.size(); ++j) {
        const Case &c = cases[j];
        SCOPED_TRACE(c.cell);
        QLabel *label = list->label(j, 1);
        // Plain text applies to every cell, pictures included, so a later text in the same label
        // cannot be read as markup either.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const QPixmap picture = label->pixmap();
        if (c.text) {
            EXPECT_EQ(label->text(), str(c.text));
            EXPECT_TRUE(picture.isNull());
        } else {
            EXPECT_TRUE(label->text().isEmpty());
            EXPECT_EQ(picture.size(), c.picture);
        }
    }
    // A row with fewer texts than columns: the missing cell is empty; a
    // picture cell that later holds text loses its picture.
    list->setList({NameValue{{str("only")}}, NameValue{{str("a"), str("b")}}, NameValue{{str("c"), str("text")}}});
    EXPECT_EQ(list->label(0, 0)->text(), str("only"));
    EXPECT_EQ(list->label(0, 1)->text(), QString());
    // Rows 3 and 4 held the two pictures of the first table. The new table has three rows, so
    // these labels have to be emptied although no data reaches them.
    EXPECT_TRUE(list->label(3, 1)->pixmap().isNull());
    EXPECT_TRUE(list->label(4, 1)->pixmap().isNull());
    EXPECT_EQ(list->label(4, 1)->text(), QString());
    // So does a picture cell that later holds an empty text (the label's
    // text was empty all along).
    list->setList({NameValue{{str("a"), str("icon:icons:CELL_ICON.PNG")}}});
    // Without a picture here, the check after the next setList() would prove nothing.
    ASSERT_FALSE(list->label(0, 1)->pixmap().isNull());
    list->setList({NameValue{{str("a"), QString()}}});
    EXPECT_TRUE(list->label(0, 1)->pixmap().isNull());
}

TEST_F(NameValueListTest, RowsPerPage)
{
    list->setList(rows(12));
    // Kept to compare the pointer: the same value must not rebuild the labels.
    QLabel *before = list->label(0, 0);
    list->setMaxEntries(5); // unchanged: the labels stay
    EXPECT_EQ(list->label(0, 0), before);
    list->setMaxEntries(4);
    EXPECT_EQ(list->maxEntries(), 4);
    EXPECT_EQ(list->label(4, 0), nullptr);
    // 12 rows at four per page make three full pages, so page 2 shows rows 8 to 11.
    EXPECT_EQ(list->scrollBar()->maximum(), 2);
    list->scrollBar()->setValue(2);
    EXPECT_EQ(page(),
              QStringList({str("name8|value8"), str("name9|value9"), str("name10|value10"), str("name11|value11")}));
    // The new labels have the column widths at once.
    const int room = list->cellArea()->width();
    EXPECT_EQ(list->label(3, 1)->maximumWidth(), (room - 10) * 65 / 100);

    // Begins here so that the messages of the two refused values can be counted below.
    MessageCapture messages;
    for (int bad : {0, -2}) {
        list->setMaxEntries(bad);
        EXPECT_EQ(list->maxEntries(), 4);
    }
    EXPECT_EQ(messages.containing(str("setMaxEntries: ignored")).size(), 2);
    // Three rows fit on a page of four, so the bar goes away.
    list->setList(rows(3));
    EXPECT_FALSE(list->scrollBar()->isVisibleTo(list));
}

// Reuses the suite's set-up and the window. Its SetUp() replaces the inherited one without calling
// it, so the inherited list stays null and page() must not be used here; shownRows() takes its
// place.
class NameValueListWithNextButtonTest : public NameValueListTest {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        arrows = new NameValueListWithNextButton(TwoColumns, &window);
        arrows->setGeometry(0, 0, 400, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QStringList shownRows() const
    {
        QStringList result;
        NameValueListWidget *inner = arrows->list();
        // Skips rows with an empty name, so the result is as long as the page's data: one entry
        // for the last page of 11 rows.
        for (int j = 0; j < inner->maxEntries(); ++j)
            if (!inner->label(j, 0)->text().isEmpty())
                result.append(inner->label(j, 0)->text());
        return result;
    }
    // Checks everything that depends on the page together. The inner list's own scroll bar has to
    // stay hidden in every state, because the arrows do the paging.
    void expectState(int page, bool arrowsShown, bool leftEnabled, bool rightEnabled)
    {
        EXPECT_EQ(arrows->currentPage(), page);
        // isVisible() also needs the window to be shown, which SetUp() waits for.
        EXPECT_EQ(arrows->leftButton()->isVisible(), arrowsShown);
        EXPECT_EQ(arrows->rightButton()->isVisible(), arrowsShown);
        EXPECT_EQ(arrows->leftButton()->isEnabled(), leftEnabled);
        EXPECT_EQ(arrows->rightButton()->isEnabled(), rightEnabled);
        EXPECT_FALSE(arrows->list()->scrollBar()->isVisibleTo(arrows->list()));
    }

    NameValueListWithNextButton *arrows = nullptr;
};

TEST_F(NameValueListWithNextButtonTest, PagesWithTheArrows)
{
    // A new list: nothing to page.
    EXPECT_EQ(arrows->pageCount(), 0);
    EXPECT_FALSE(arrows->leftButton()->isVisible());

    MessageCapture messages;
    // 11 rows at five per page give three pages, the last with a single row.
    arrows->setList(rows(11));
    EXPECT_EQ(arrows->pageCount(), 3);
    expectState(0, true, false, true);
    EXPECT_EQ(shownRows(), QStringList({str("name0"), str("name1"), str("name2"), str("name3"), str("name4")}));
    EXPECT_FALSE(
        messages.containing(str("void NameValueListWithNextButton::calculateList() we have 3 pages. actual page=0"))
            .isEmpty());
    EXPECT_FALSE(messages.containing(str("void NameValueListWithNextButton::calculateList() adding entry 4 to view."))
                     .isEmpty());

    // A real click reaches the button only if it is shown and enabled, so this tests the arrow's
    // state as well as its slot.
    QTest::mouseClick(arrows->rightButton(), Qt::LeftButton);
    expectState(1, true, true, true);
    QTest::mouseClick(arrows->rightButton(), Qt::LeftButton);
    expectState(2, true, true, false);
    EXPECT_EQ(shownRows(), QStringList({str("name10")}));
    EXPECT_FALSE(messages.containing(str("void NameValueListWithNextButton::buttonRightClicked()")).isEmpty());
    QTest::mouseClick(arrows->leftButton(), Qt::LeftButton);
    expectState(1, true, true, true);
    EXPECT_FALSE(messages.containing(str("void NameValueListWithNextButton::buttonLeftClicked()")).isEmpty());

    // A shorter table keeps the page as far as it has one.
    arrows->setList(rows(7));
    expectState(1, true, true, false);
    EXPECT_EQ(shownRows(), QStringList({str("name5"), str("name6")}));
    // One page leaves nothing to turn: page 1 falls back to 0 and both arrows are hidden and
    // disabled.
    arrows->setList(rows(4));
    EXPECT_EQ(arrows->pageCount(), 1);
    expectState(0, false, false, false);
    arrows->setList({});
    EXPECT_EQ(arrows->pageCount(), 0);
    expectState(0, false, false, false);
    EXPECT_TRUE(shownRows().isEmpty());
}

TEST_F(NameValueListWithNextButtonTest, RowsPerPageReturnToTheFirstPage)
{
    arrows->setList(rows(11));
    QTest::mouseClick(arrows->rightButton(), Qt::LeftButton);
    QTest::mouseClick(arrows->rightButton(), Qt::LeftButton);
    // The return to page 0 can be seen only from another page.
    ASSERT_EQ(arrows->currentPage(), 2);
    // 11 rows at three per page give four pages. Page 2 would still exist, yet the form goes back
    // to page 0, unlike after setList(), which keeps the page.
    arrows->setMaxEntries(3);
    EXPECT_EQ(arrows->maxEntries(), 3);
    EXPECT_EQ(arrows->list()->maxEntries(), 3);
    EXPECT_EQ(arrows->pageCount(), 4);
    expectState(0, true, false, true);
    EXPECT_EQ(shownRows(), QStringList({str("name0"), str("name1"), str("name2")}));
    // Below 1: ignored, the page stays.
    QTest::mouseClick(arrows->rightButton(), Qt::LeftButton);
    for (int bad : {0, -1}) {
        arrows->setMaxEntries(bad);
        EXPECT_EQ(arrows->maxEntries(), 3);
        EXPECT_EQ(arrows->currentPage(), 1);
    }
    // As many rows per page as there are rows: one full page, and no second, empty one.
    arrows->setMaxEntries(11);
    EXPECT_EQ(arrows->pageCount(), 1);
    expectState(0, false, false, false);
}

TEST_F(NameValueListWithNextButtonTest, ArrowsBesideTheList)
{
    // Arrow pictures of 20 by 20 on the 480x272 screen type, each in a
    // touch target of the smallest button's 25 pixels around it.
    EXPECT_EQ(arrows->leftButton()->geometry(), QRect(7, 87, 25, 25));
    EXPECT_EQ(arrows->leftButton()->geometry().center(), QRect(10, 90, 20, 20).center());
    EXPECT_EQ(arrows->rightButton()->geometry(), touchTargetAround(QRect(400 - 20 - 10, 90, 20, 20)));
    // Ten pixels of margin, 20 of picture and ten more give 40 on each side, so 400 - 80 = 320
    // remain.
    EXPECT_EQ(arrows->list()->geometry(), QRect(40, 0, 320, 200));
    // An odd height: (101 - 20) / 2 is cut to 40. The right picture moves to 300 - 20 - 10 = 270,
    // and the list keeps 300 - 80 = 220.
    arrows->resize(300, 101);
    EXPECT_EQ(arrows->leftButton()->geometry(), touchTargetAround(QRect(10, 40, 20, 20)));
    EXPECT_EQ(arrows->rightButton()->geometry(), touchTargetAround(QRect(270, 40, 20, 20)));
    EXPECT_EQ(arrows->list()->geometry(), QRect(40, 0, 220, 101));
    EXPECT_FALSE(arrows->leftButton()->icon().isNull());
}

} // namespace
