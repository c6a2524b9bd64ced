// The small widgets as a user sees them, at one screen type per program
// (WIDGETS_SCREEN_TYPE; the widgets scale their design constants once per
// process): each widget in the content area of a screen-sized host, painted
// into a PNG in the build folder (test_output) for a look by eye, with
// geometry and pixel probes and taps. Qt's Fusion style and the family
// "DejaVu Sans" are pinned; the fixture pictures have their own size for
// each screen type.
#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "checkbox.h"
#include "corneredframe.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "namevaluelistwidget.h"
#include "screensetup.h"
#include "scrollbar.h"
#include "squeezelabel.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

const QColor Green(0, 200, 0);
const QColor Blue(0, 0, 200);
const QColor Red(200, 0, 0);

// The bounding box of the pixels that pass the test.
template <typename Test> QRect inkBox(const QImage &image, const QRect &area, Test test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool isDark(QColor c)
{
    return qGray(c.rgb()) < 90;
}

class WidgetsPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(str("Fusion"));
        setUpTestScreen(WIDGETS_SCREEN_TYPE, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }
    void SetUp() override
    {
        const ScreenGeometryManager &geo = *geometry();
        host.setFixedSize(geo(AREA_SCREEN).size());
        host.setObjectName(str("host"));
        host.setStyleSheet(str("QWidget#host { background: rgb(235, 235, 235); }"));
        host.setFont(geo.font());
        content = geo(AREA_CONTENT);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    static ScreenGeometryManager *geometry() { return ScreenGeometryManager::getInstance(); }
    static int s(int n) { return geometry()->scaleX(n); }

    // The host painted and kept as <name>_<screen type>.png.
    QImage save(const char *name)
    {
        settle();
        const QImage image = host.grab().toImage();
        const QString path = str("%1/%2_%3.png").arg(str(GUI_TEST_OUTPUT), str(name), str(WIDGETS_SCREEN_NAME));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_EQ(image.size(), host.size());
        return image;
    }
    // A widget's rectangle in the host.
    QRect onHost(const QWidget *w) const { return QRect(w->mapTo(&host, QPoint(0, 0)), w->size()); }

    QWidget host;
    QRect content;
};

TEST_F(WidgetsPictureTest, IconTextButton)
{
    const QSize icon = QIcon(str("buttons:BUTTON_ICON.PNG")).actualSize(QSize(10000, 10000));
    ASSERT_EQ(icon, geometry()->screenType() == SCREEN_480x272 ? QSize(40, 30) : QSize(66, 50));
    auto *button = new IconTextButton(&host, false);
    button->setIcon(buttonIcon(str("buttons:BUTTON_ICON.PNG"), str("buttons:BUTTON_ICON_PRESSED.PNG")));
    button->setText(str("Start scanning"));
    button->setGeometry(QRect(content.topLeft() + QPoint(s(20), s(10)), QSize(s(160), geometry()->scaleY(110))));
    auto *pressed = new IconTextButton(&host, false);
    pressed->setIcon(button->icon());
    pressed->setText(str("Held\ndown"));
    pressed->setGeometry(onHost(button).translated(s(200), 0));
    pressed->setDown(true);
    button->show();
    pressed->show();
    const QImage image = save("icontextbutton");

    const QRect area = onHost(button);
    const QFontMetrics metrics(button->font());
    const int spacing = geometry()->scaleY(10);
    const QSize hint = button->sizeHint();
    EXPECT_EQ(hint, QSize(icon.width(), icon.height() + spacing + metrics.height()));
    // The icon in the middle, at the top of the centred content.
    const QRect iconBox = inkBox(image, area, [](QColor c) { return c == Green; });
    EXPECT_EQ(iconBox.size(), icon);
    EXPECT_EQ(iconBox.top(), area.top() + (area.height() - hint.height()) / 2);
    EXPECT_LE(std::abs(iconBox.center().x() - area.center().x()), 1);
    // The text under it, centred on the button although wider than the icon.
    const QRect textArea(area.left(), iconBox.bottom() + 1, area.width(), area.bottom() - iconBox.bottom() - 2);
    const QRect textBox = inkBox(image, textArea, isDark);
    ASSERT_FALSE(textBox.isEmpty());
    EXPECT_GE(textBox.top(), iconBox.bottom() + spacing - 2);
    EXPECT_LT(textBox.left(), iconBox.left());
    EXPECT_GT(textBox.right(), iconBox.right());
    EXPECT_LE(std::abs((textBox.left() + textBox.right()) / 2 - (iconBox.left() + iconBox.right()) / 2), 3);

    // Held down: the pressed picture on a sunken, darker bevel, two lines.
    const QRect down = onHost(pressed);
    EXPECT_EQ(inkBox(image, down, [](QColor c) { return c == Blue; }).size(), icon);
    EXPECT_TRUE(inkBox(image, down, [](QColor c) { return c == Green; }).isEmpty());
    const QPoint bevel(s(4), down.height() - 6);
    EXPECT_LT(qGray(image.pixel(down.topLeft() + bevel)), qGray(image.pixel(area.topLeft() + bevel)));
    EXPECT_EQ(pressed->sizeHint().height(), icon.height() + spacing + 2 * metrics.height());
}

TEST_F(WidgetsPictureTest, CheckBox)
{
    auto *box = new CheckBox(str("Erase after scanning"), &host);
    box->setGeometry(QRect(content.topLeft() + QPoint(s(20), s(20)), QSize(s(300), s(40))));
    box->show();
    settle();
    const int ringX = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1;
    // Far right, away from indicator and label: the ring does not toggle,
    // the pixel inside it does.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - ringX, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 1 - ringX, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    const QImage image = save("checkbox");
    // The label's ink lies left of the middle: the right part is empty.
    const QRect area = onHost(box);
    const QRect ink = inkBox(image, area, isDark);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.right(), area.center().x() + s(60));
}

TEST_F(WidgetsPictureTest, SqueezeLabel)
{
    auto *label = new SqueezeLabel(Qt::ElideMiddle, &host);
    label->setFont(QFont(str("DejaVu Sans"), (*geometry())(FontSize(5))));
    label->setGeometry(QRect(content.topLeft() + QPoint(s(20), s(20)), QSize(s(200), s(30))));
    const QString text = str("Settings > Network > Wireless LAN > Access points in range");
    label->setText(text);
    auto *fitting = new SqueezeLabel(Qt::ElideMiddle, &host);
    fitting->setFont(label->font());
    fitting->setGeometry(onHost(label).translated(0, s(40)));
    fitting->setText(str("Network"));
    label->show();
    fitting->show();
    settle();
    save("squeezelabel");
    EXPECT_EQ(fitting->text(), str("Network"));
    const QString shown = label->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(str("Sett"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(str("range"))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width());
}

TEST_F(WidgetsPictureTest, CorneredFrame)
{
    auto *frame = new CorneredFrame(&host);
    const int l = s(10);
    frame->setFrameSizes(l, 4, 2);
    frame->setFrameColor(QColor(101, 176, 202));
    frame->setGeometry(QRect(content.topLeft() + QPoint(s(40), s(10)), QSize(s(300), s(120))));
    frame->show();
    const QImage image = save("corneredframe");
    const QRect area = onHost(frame);
    const QColor colour(101, 176, 202);
    auto at = [&](int x, int y) { return image.pixelColor(area.topLeft() + QPoint(x, y)); };
    EXPECT_EQ(at(0, 0), colour);
    EXPECT_EQ(at(l - 1, 3), colour);
    EXPECT_NE(at(l, 1), colour); // the gap after the corner mark
    EXPECT_NE(at(2 * l - 1, 1), colour);
    EXPECT_EQ(at(2 * l, 1), colour); // the top line starts two corner lengths in
    EXPECT_EQ(at(area.width() - 1 - 2 * l, 2), colour);
    EXPECT_NE(at(area.width() - 2 * l, 2), colour);
    EXPECT_EQ(at(area.width() - 2, area.height() / 2), colour); // right line
    EXPECT_NE(at(area.width() / 2, area.height() / 2), colour);
}

TEST_F(WidgetsPictureTest, HButtonGroupWidget)
{
    auto *row = new HButtonGroupWidget(&host, 5);
    row->setGeometry(QRect(content.topLeft() + QPoint(0, s(10)), QSize(content.width(), geometry()->scaleY(100))));
    const QStringList names = {str("Full scan"), str("Quick"), str("Oscilloscope"),
                               str("PC mode"),   str("Jobs"),  str("Service")};
    for (const QString &name : names) {
        auto *button = new IconTextButton(nullptr, false);
        button->setIcon(buttonIcon(str("buttons:BUTTON_ICON.PNG"), str("buttons:BUTTON_ICON_PRESSED.PNG")));
        button->setText(name);
        row->addButton(button);
    }
    row->show();
    settle();
    const QImage first = save("hbuttongroup_page0");
    const int arrowWidth = QIcon(str("buttons:ARROW_LEFT_ACTIVE.PNG")).actualSize(QSize(10000, 10000)).width();
    EXPECT_EQ(arrowWidth, geometry()->screenType() == SCREEN_480x272 ? 20 : 34);
    const QRect left = onHost(row->leftArrow());
    const QRect right = onHost(row->rightArrow());
    // The arrow is a touch target of the keyboard key's width, wider than
    // its picture.
    EXPECT_EQ(left.width(), std::max(arrowWidth, geometry()->scaleX(36)));
    EXPECT_EQ(right.width(), left.width());
    EXPECT_EQ(left.left(), onHost(row).left());
    EXPECT_EQ(right.right(), onHost(row).right());
    // The inactive left arrow is grey, the right one green; four buttons.
    EXPECT_EQ(first.pixelColor(left.center()), QColor(128, 128, 128));
    EXPECT_EQ(first.pixelColor(right.center()), Green);
    int icons = 0;
    for (QAbstractButton *b : row->buttons())
        icons += b->isVisible();
    EXPECT_EQ(icons, 4);

    QTest::mouseClick(row->rightArrow(), Qt::LeftButton);
    const QImage second = save("hbuttongroup_page1");
    EXPECT_EQ(onHost(row->rightArrow()), right); // the short page is padded
    EXPECT_EQ(second.pixelColor(onHost(row->leftArrow()).center()), Green);
    EXPECT_EQ(second.pixelColor(right.center()), QColor(128, 128, 128));
    EXPECT_EQ(onHost(row->buttons()[4]).left(), onHost(row->buttons()[0]).left());
}

// Twelve rows of a name, a value and a picture cell, a translated name in
// the first row.
QList<NameValue> table()
{
    QList<NameValue> rows;
    for (int i = 0; i < 12; ++i)
        rows.append(NameValue{{i == 0 ? str("TXT_LASER") : str("Sensor %1").arg(i), str("%1 mV").arg(i * 125),
                               str("icon:icons:CELL_ICON.PNG")}});
    return rows;
}

const QList<ColData> ThreeColumns = {{129, 45, 9}, {130, 35, 9}, {132, 20, 9}};

TEST_F(WidgetsPictureTest, NameValueListWidget)
{
    TestTranslator translator;
    translator.set("TransCommon", "TXT_LASER", str("Laser power"));
    auto *list = new NameValueListWidget(ThreeColumns, &host);
    list->setGeometry(content.adjusted(s(20), s(5), -s(20), -s(5)));
    list->setList(table());
    list->show();
    const QImage image = save("namevaluelist");
    EXPECT_EQ(list->label(0, 0)->text(), str("Laser power"));
    // Widths of the columns from the cell area's width.
    const int room = list->cellArea()->width() - 2 * s(10);
    EXPECT_EQ(list->label(0, 0)->width(), room * 45 / 100);
    EXPECT_EQ(list->label(0, 2)->width(), room * 20 / 100);
    // The scroll bar at the right of the frame, three pages.
    ScrollBar *bar = list->scrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_GT(onHost(bar).left(), onHost(list->cellArea()).right());
    // The picture cell shows the picture of the screen type, centred.
    const QRect cell = onHost(list->label(0, 2));
    const QRect picture = inkBox(image, cell, [](QColor c) { return c == Red; });
    EXPECT_EQ(picture.size(), QIcon(str("icons:CELL_ICON.PNG")).actualSize(QSize(10000, 10000)));
    EXPECT_LE(std::abs(picture.center().x() - cell.center().x()), 1);
    // The frame's corner in the list's corner.
    EXPECT_EQ(image.pixelColor(onHost(list).topLeft()), QColor(101, 176, 202));

    bar->setValue(2);
    save("namevaluelist_page2");
    EXPECT_EQ(list->label(1, 0)->text(), str("Sensor 11"));
    EXPECT_TRUE(list->label(2, 0)->text().isEmpty());
}

TEST_F(WidgetsPictureTest, NameValueListWithNextButton)
{
    auto *list = new NameValueListWithNextButton(ThreeColumns, &host);
    list->setGeometry(content.adjusted(0, s(5), 0, -s(5)));
    list->setMaxEntries(4);
    list->setList(table());
    list->show();
    QTest::mouseClick(list->rightButton(), Qt::LeftButton);
    const QImage image = save("namevaluelist_arrows");
    EXPECT_EQ(list->pageCount(), 3);
    EXPECT_EQ(list->currentPage(), 1);
    const QSize arrow = QPixmap(str("buttons:ARROW_RIGHT_ACTIVE.PNG")).size();
    EXPECT_EQ(arrow.width(), geometry()->screenType() == SCREEN_480x272 ? 20 : 34);
    // The picture's place, its touch target at least the smallest button.
    const QRect left = onHost(list->leftButton());
    const int side = geometry()->smallestTouchSide();
    EXPECT_EQ(left.size(), arrow.expandedTo(QSize(side, side)));
    EXPECT_EQ(left.center().x(), onHost(list).left() + arrow.width() / 2 + (arrow.width() - 1) / 2);
    EXPECT_EQ(onHost(list->list()).left(), onHost(list).left() + 2 * arrow.width());
    EXPECT_EQ(image.pixelColor(left.center()), Green);
    EXPECT_EQ(image.pixelColor(onHost(list->rightButton()).center()), Green);
    QTest::mouseClick(list->rightButton(), Qt::LeftButton);
    const QImage last = save("namevaluelist_arrows_last");
    EXPECT_EQ(last.pixelColor(onHost(list->rightButton()).center()), QColor(128, 128, 128));
    EXPECT_EQ(list->list()->label(3, 0)->text(), str("Sensor 11"));
}

} // namespace
