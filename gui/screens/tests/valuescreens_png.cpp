// The menu, value list and value selection screens as a user sees them, at
// one screen type per program (FRAME_SCREEN_TYPE; the row sizes scale once
// per process): grabbed into PNGs in the build folder (test_output) and
// probed for the rows' column widths and for the pictures of the icon
// column, the switch indicators and the checked entry.
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "defaultpagescroller.h"
#include "genericvaluerecordscreen.h"
#include "genericvalueselectscreen.h"
#include "menumanager.h"
#include "menuscreen.h"
#include "recordingscreen.h"
#include "screentest.h"
#include "scrolllist.h"
#include "testtranslator.h"
#include "valuerow.h"

namespace {

RecordingScreenFactory probeFactory;

const QColor Blue(0, 0, 230);
const QColor Green(0, 200, 0);
const QColor Red(200, 0, 0);
const QColor Orange(255, 160, 0);

// Sizes in screen pixels of each type: icon column, name column with and
// without icons, left margin, and the pictures of the fixture.
struct Sizes {
    const char *type;
    int icon;
    int nameWithIcon;
    int nameNoIcon;
    int left;
    int right;
    QSize netPicture;
    QSize indicator;
};
const Sizes AllSizes[] = {{"480x272", 70, 120, 150, 19, 10, QSize(40, 30), QSize(32, 20)},
                          {"800x480", 117, 200, 250, 32, 17, QSize(67, 50), QSize(53, 33)}};

const Sizes &sizes()
{
    for (const Sizes &s : AllSizes)
        if (str(s.type) == str(FRAME_SCREEN_NAME))
            return s;
    return AllSizes[0];
}

class ValueScreensPicture : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(FRAME_SCREEN_TYPE, str(GUI_TEST_DATA));
        MenuManager::getInstance()->init(str(GUI_TEST_DATA "/menus/menuscreen.cfg"));
        manager()->registerScreen(str("Probe"), &probeFactory);
        StandIns::useMessageStandIn();
        StandIns::useSpinBoxStandIn();
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        fileRecord("p/on", {"1", "TXT_LIGHT", "[0-1]"});
        fileRecord("p/off", {"0", "TXT_HEATING", "[0-1]"});
        fileRecord("p/length", {"42", "TXT_LENGTH", "[0-9]+", ZQUi::Number, "mm"});
        fileRecord("p/name", {"Scanner 7", "TXT_NAME"});
        fileRecord("p/locked", {"xyz", "TXT_LOCKED"});
        translator.set("TransCommon", "TXT_NETWORK", str("Network"));
        translator.set("TransCommon", "TXT_LIGHT", str("Light"));
        translator.set("TransCommon", "TXT_HEATING", str("Heating"));
        translator.set("TransCommon", "TXT_LENGTH", str("Length"));
        translator.set("TransCommon", "TXT_BACK", str("Back"));
    }
    // Paints the screen and keeps the picture as <name>_<type>.png.
    QImage grab(BaseScreen *screen, const char *name)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        screen->repaint();
        settle();
        const QImage image = screen->grab().toImage();
        EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(
            folder + QLatin1Char('/') + str(name) + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png"), "PNG"));
        return image;
    }
    static QRect onScreen(QWidget *w, BaseScreen *screen) { return QRect(w->mapTo(screen, QPoint(0, 0)), w->size()); }

    TestTranslator translator;
};

TEST_F(ValueScreensPicture, AMenuWithIconsHasTheIconColumnAndFixedNameWidthsOnValueRows)
{
    auto *menu = qobject_cast<MenuScreen *>(manager()->openScreen(str("PictureMenu")));
    ASSERT_NE(menu, nullptr);
    const QImage image = grab(menu, "menuscreen");
    const Sizes &s = sizes();
    EXPECT_EQ(ICON_WIDTH(), s.icon);
    EXPECT_EQ(NAME_WIDTH_WITHICON(), s.nameWithIcon);
    EXPECT_EQ(SPACE_LEFT(), s.left);

    // Rows 0 to 2 on the first page: plain row with the picture, the two
    // switches.
    struct Row {
        int row;
        bool valueRow;
        QColor picture; // of the last label
        QSize pictureSize;
    };
    const Row rows[] = {{0, false, QColor(), QSize()}, {1, true, Green, s.indicator}, {2, true, Red, s.indicator}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.row);
        QAbstractButton *button = menu->scrollList()->item(r.row);
        ASSERT_NE(button, nullptr);
        const QList<QLabel *> labels = rowLabels(button);
        ASSERT_EQ(labels.size(), r.valueRow ? 3 : 2);
        // The icon column: at the left margin, its fixed width.
        EXPECT_EQ(labels[0]->x(), s.left);
        EXPECT_EQ(labels[0]->width(), s.icon);
        if (r.valueRow) {
            EXPECT_EQ(labels[1]->width(), s.nameWithIcon);
            EXPECT_EQ(labels[2]->x(), labels[1]->geometry().right() + 1 + ROW_SPACING());
            const QRect indicator = onScreen(labels[2], menu);
            EXPECT_EQ(countColour(image, indicator, r.picture), r.pictureSize.width() * r.pictureSize.height());
        } else {
            // The plain row's name takes the rest of the row.
            EXPECT_EQ(labels[1]->geometry().right() + 1 + s.right, button->width());
        }
    }
    // The row picture, whole, in the icon column of row 0 only.
    const QRect icon0 = onScreen(rowLabels(menu->scrollList()->item(0))[0], menu);
    EXPECT_EQ(countColour(image, icon0, Blue), s.netPicture.width() * s.netPicture.height());
    EXPECT_EQ(countColour(image, onScreen(rowLabels(menu->scrollList()->item(1))[0], menu), Blue), 0);
    // The name texts are inked.
    const QRect name0 = onScreen(rowLabels(menu->scrollList()->item(0))[1], menu);
    EXPECT_GT(name0.width() * name0.height() - countColour(image, name0, image.pixelColor(name0.topLeft())), 30);
    // Back and Home in the menu bar.
    EXPECT_FALSE(menu->findChild<QAbstractButton *>(str("ButtonBack"))->isHidden());
    EXPECT_FALSE(menu->findChild<QAbstractButton *>(str("ButtonHome"))->isHidden());
}

TEST_F(ValueScreensPicture, AMenuWithoutIconsHasTheWiderNameColumn)
{
    auto *menu = qobject_cast<MenuScreen *>(manager()->openScreen(str("PlainMenu")));
    ASSERT_NE(menu, nullptr);
    grab(menu, "menuscreen_noicons");
    const QList<QLabel *> labels = rowLabels(menu->scrollList()->item(0));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->x(), sizes().left);
    EXPECT_EQ(labels[0]->width(), sizes().nameNoIcon);
    EXPECT_EQ(labels[1]->text(), str("42mm"));
}

TEST_F(ValueScreensPicture, AValueListShowsItsRowsWithTheDisabledOnesGreyed)
{
    auto *list = qobject_cast<GenericValueRecordScreen *>(
        manager()->openScreen(str("GenericValueRecordScreen"),
                              {{str("keys"), QStringList{str("p/name"), str("p/locked?readOnly"), str("p/on")}},
                               {str("buttons"), str("ButtonAbort,ButtonOk")}}));
    ASSERT_NE(list, nullptr);
    const QImage image = grab(list, "valuelist");
    EXPECT_TRUE(list->scrollList()->item(0)->isEnabled());
    EXPECT_FALSE(list->scrollList()->item(1)->isEnabled());
    const QList<QLabel *> labels = rowLabels(list->scrollList()->item(2));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->width(), sizes().nameNoIcon);
    EXPECT_EQ(countColour(image, onScreen(labels[1], list), Green),
              sizes().indicator.width() * sizes().indicator.height());
}

TEST_F(ValueScreensPicture, AValueSelectionOpensAtThePageOfTheCheckedEntry)
{
    GenericValueRecord record = makeRecord({"7", "TXT_R"});
    auto *select = qobject_cast<GenericValueSelectScreen *>(manager()->openScreen(
        str("GenericValueSelectScreen"), {{str("record"), QVariant::fromValue(record)},
                                          {str("list"), QStringList{str("a=0"), str("b=1"), str("c=2"), str("d=3"),
                                                                    str("e=4"), str("f=5"), str("g=6"), str("h=7")}},
                                          {str("buttons"), str("ButtonAbort,ButtonOk")}}));
    ASSERT_NE(select, nullptr);
    const QImage image = grab(select, "valueselect");
    QAbstractButton *checked = select->scrollList()->item(7);
    ASSERT_TRUE(checked->isChecked());
    // The checked entry is on the page in view, inside the content area,
    // with the filled indicator.
    const QRect box = onScreen(checked, select);
    EXPECT_TRUE((*ScreenGeometryManager::getInstance())(AREA_CONTENT).contains(box.center())) << box.y();
    EXPECT_GT(countColour(image, box, Orange), 100);
    const QRect first = onScreen(select->scrollList()->item(0), select);
    EXPECT_FALSE((*ScreenGeometryManager::getInstance())(AREA_CONTENT).intersects(first) &&
                 select->scrollList()->item(0)->isVisible() && countColour(image, first, Orange) > 0);
}

} // namespace
