// The status bar at 480x272: the widths of its two buttons, the places of
// text, icons, date and time, the marks on the icons, its text line and its
// clock.
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "autoconnectablebar.h"
#include "buttonwidthoptimizer.h"
#include "screensetup.h"
#include "statusbar.h"
#include "testtranslator.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(ButtonWidthOptimizerTest, SharesTheWidthByTheCaptions)
{
    // One run of the optimizer: captions are the text widths in the order of the buttons, and a
    // null warning means that none may be logged.
    struct Case {
        const char *what;
        unsigned count, available;
        std::vector<unsigned> captions;
        std::vector<int> widths; // one more than appended: 0
        const char *warning;
    };
    // For two buttons in 177 pixels the base width is 88, the minimum 44 and the maximum 176. With
    // {60, 100} the start is 88 + 100 = 188, and the narrow button gives the 11 too many: 77. With
    // {30, 160} it gives 44 of the 71 too many and stops at the minimum, so the wide one gives the
    // other 27: 133. With {0, 120} the hidden button goes to 44 in one step, though 31 pixels less
    // would do.
    const Case cases[] = {
        {"narrow caption raised to the minimum, then shrunk to it; the wide one gives the rest",
         2,
         177,
         {30, 160},
         {44, 133, 0},
         nullptr},
        {"the excess below the narrow room: the narrow one gives it", 2, 177, {60, 100}, {77, 100, 0}, nullptr},
        {"two at the maximum: each gives half, one pixel is left over",
         2,
         177,
         {176, 176},
         {89, 89, 0},
         "ButtonWidthOptimizer: after shrink#4: need width exceeds availble space by 1px"},
        {"captions above the maximum are cut to it",
         2,
         177,
         {300, 400},
         {89, 89, 0},
         "need width exceeds availble space by 1px"},
        {"a hidden button keeps the base width when both fit", 2, 177, {0, 60}, {88, 88, 0}, nullptr},
        {"a hidden button gives way to a wide one, first to the minimum, then further",
         2,
         177,
         {0, 150},
         {27, 150, 0},
         nullptr},
        {"a hidden button at the minimum is enough", 2, 177, {0, 120}, {44, 120, 0}, nullptr},
        {"buttons past the count are ignored", 2, 177, {10, 10, 10}, {88, 88, 0}, nullptr},
        {"no buttons are one button", 0, 100, {30, 40}, {100, 0}, "ButtonWidthOptimizer: 0 buttons, using 1"},
        {"more than five are five",
         9,
         500,
         {1, 1, 1, 1, 1, 1},
         {100, 100, 100, 100, 100, 0},
         "ButtonWidthOptimizer: 9 buttons, using 5"},
        {"three buttons, one wide", 3, 300, {20, 50, 200}, {50, 50, 200, 0}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture messages;
        // The last two arguments are percentages of the base width: 50 and 200 of 88 give the
        // limits 44 and 176.
        ButtonWidthOptimizer optimizer(c.count, c.available, 50, 200);
        for (unsigned w : c.captions)
            optimizer.append(w);
        // The captions must all be appended before this call, and the widths are read after it.
        optimizer.optimize();
        std::vector<int> widths;
        for (unsigned i = 0; i < c.widths.size(); ++i)
            widths.push_back(optimizer.width(i));
        EXPECT_EQ(widths, c.widths);
        // Captured warnings start with "W "; other messages do not count.
        const QStringList warnings = messages.all().filter(QRegularExpression(str("^W ")));
        if (c.warning) {
            // Exactly one warning per run, and the index below needs it to be there.
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].contains(str(c.warning))) << warnings[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(str("\n")).toStdString();
        }
    }

    // Nothing is optimized here: the caption is raised to the minimum as soon as it is appended,
    // while the button's width stays at the base.
    ButtonWidthOptimizer status(2, 177, 50, 200);
    EXPECT_EQ(status.baseWidth(), 88);
    EXPECT_EQ(status.minimumWidth(), 44);
    EXPECT_EQ(status.maximumWidth(), 176);
    status.append(30);
    EXPECT_EQ(status.captionWidth(0), 44);
    EXPECT_EQ(status.width(0), 88);
}

// A 16 x 16 icon in one colour that is neither red nor green.
QPixmap plainIcon()
{
    // Blue, so that pixels of the icon can be told from both marks.
    QPixmap icon(16, 16);
    icon.fill(QColor(40, 40, 200));
    return icon;
}

// Only fully opaque, strong red counts; a transparent pixel or one blended with the icon at the
// edge of a line does not.
bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() == 255;
}

// The counterpart of isRed() for the check mark, with the same limits.
bool isGreen(QColor c)
{
    return c.green() > 200 && c.red() < 60 && c.blue() < 60 && c.alpha() == 255;
}

// Fixture with a bar of 480 x 30 on a screen that is not shown yet: some tests need the time
// before the first show. The screen owns the bar and deletes it.
class StatusBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
    void SetUp() override
    {
        // Text in single quotes is copied literally by Qt's date and time formats, so the labels
        // show T1 and D1 at any time of day.
        translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("'T1'"));
        translator.set("TransTechnical", "TXT_ONSCREEN_DATE_FORMAT", str("'D1'"));
        screen.resize(480, 272);
        bar = new StatusBar(&screen);
        bar->setGeometry(0, 0, 480, 30);
    }
    // Finds a label of the bar by its object name; an icon's label is named by the icon's id.
    // Gives null when there is none, which the tests use to see a label gone.
    QLabel *label(const char *name) { return bar->findChild<QLabel *>(str(name)); }

    // Declared before the screen and so destroyed after it: the translator outlives the bar that
    // uses its texts.
    TestTranslator translator;
    QWidget screen;
    StatusBar *bar = nullptr;
};

TEST_F(StatusBarTest, DesignLayoutWithoutIcons)
{
    screen.show(); // the first layout comes with the first resize event
    EXPECT_EQ(bar->objectName(), str("StatusBarClass"));
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    EXPECT_EQ(bar->font().pointSize(), geo(FontSize(0)));
    for (const char *name : {"date", "time", "text"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(label(name), nullptr);
        EXPECT_EQ(label(name)->font().pointSize(), geo(FontSize(1)));
        EXPECT_EQ(label(name)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Gaps of 3 pixels separate the parts: 177 + 3 = 180, 180 + 171 + 3 = 354, 354 + 80 + 3 = 437,
    // and 437 + 40 + 3 = 480 fills the width.
    EXPECT_EQ(bar->autoConnectableBar()->geometry(), QRect(0, 0, 177, 25));
    EXPECT_EQ(label("text")->geometry(), QRect(180, 0, 171, 25));
    EXPECT_EQ(label("date")->geometry(), QRect(354, 0, 80, 25));
    EXPECT_EQ(label("time")->geometry(), QRect(437, 0, 40, 25));
    // The line takes the lowest three of the bar's 30 rows, 27 to 29, below the 25 rows of the
    // other parts.
    EXPECT_EQ(label("line")->geometry(), QRect(0, 27, 480, 3));
    EXPECT_EQ(label("line")->frameShape(), QFrame::HLine);
    EXPECT_EQ(bar->autoConnectableBar()->receiver(), nullptr); // no screen around it
}

TEST_F(StatusBarTest, IconsFromTheRightEndOfTheTextLeftwards)
{
    MessageCapture messages;
    // Set in the opposite order to their ids, so that the places below can only come from sorting.
    bar->setIcon(str("WLAN"), plainIcon());
    bar->setIcon(str("SDCARD"), plainIcon(), StatusBar::INDICATOR_OK);
    QLabel *sd = label("SDCARD");
    QLabel *wlan = label("WLAN");
    ASSERT_NE(sd, nullptr);
    ASSERT_NE(wlan, nullptr);
    // "SDCARD" sorts first: rightmost, next to the date; the mark makes it
    // 18 x 18.
    EXPECT_EQ(sd->geometry(), QRect(354 - 3 - 18, 3, 18, 18));
    // Each icon adds 18 pixels and a gap of 3, so WLAN lands at 333 - 21 = 312. Its y is half of
    // what is left of 25 rows: (25 - 18) / 2 = 3.
    EXPECT_EQ(wlan->geometry(), QRect(354 - 3 - 18 - 3 - 18, 3, 18, 18));
    EXPECT_FALSE(sd->isHidden());
    // The text gives up the icons' room: 129 pixels from 180 end at 309, and the gap of 3 leads to
    // WLAN at 312.
    EXPECT_EQ(label("text")->width(), 174 - 3 - 18 - 3 - 18 - 3);
    EXPECT_FALSE(messages.containing(str("Icon \"SDCARD\" Pos: QRect(333,3 18x18)")).isEmpty())
        << messages.all().join(str("\n")).toStdString();

    // A null pixmap for an id that is not there changes nothing, but lays
    // out again.
    const int before = int(messages.containing(str("Icon \"WLAN\"")).size());
    bar->setIcon(str("OTHER"), QPixmap());
    // Each layout logs the place of every icon, so one more message about WLAN means one more
    // layout.
    EXPECT_EQ(messages.containing(str("Icon \"WLAN\"")).size(), before + 1);
    EXPECT_EQ(wlan->geometry(), QRect(312, 3, 18, 18));

    // Removing SDCARD moves WLAN to the right end.
    bar->setIcon(str("SDCARD"), QPixmap());
    EXPECT_EQ(label("SDCARD"), sd); // deleted later
    // Hidden at once, because the label itself lives on until its deferred deletion is processed.
    EXPECT_TRUE(sd->isHidden());
    EXPECT_EQ(wlan->geometry(), QRect(333, 3, 18, 18));
    // No event loop runs here that would carry out the deletion, so it is forced; sd must not be
    // used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(label("SDCARD"), nullptr);

    // Replacing keeps the label.
    bar->setIcon(str("WLAN"), QPixmap(20, 20), StatusBar::INDICATOR_NONE);
    EXPECT_EQ(label("WLAN"), wlan);
    // The room for a mark is added without one too: 20 + 2 = 22. In the 25 rows that leaves y =
    // (25 - 22) / 2 = 1.
    EXPECT_EQ(wlan->size(), QSize(22, 22));
    EXPECT_EQ(wlan->y(), 1);
}

TEST_F(StatusBarTest, MarksInTheLowerRightCorner)
{
    // The 16 x 16 icon keeps the upper left of the 18 x 18 picture, and the mark covers the 8 x 8
    // square from (10, 10), reaching 2 pixels beyond the icon.
    const QImage cross = bar->overlayIcon(plainIcon(), StatusBar::INDICATOR_ERROR).toImage();
    ASSERT_EQ(cross.size(), QSize(18, 18));
    int red = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const QColor c = cross.pixelColor(x, y);
            if (isRed(c)) {
                ++red;
                EXPECT_TRUE(x >= 10 && y >= 10) << x << "," << y;
            }
        }
    // A lower limit only, since the exact number of pixels depends on how the lines are drawn.
    EXPECT_GE(red, 16);
    EXPECT_TRUE(isRed(cross.pixelColor(13, 13)));
    EXPECT_TRUE(isRed(cross.pixelColor(14, 13)));
    // At the left edge of the square, halfway down, between the two strokes of the cross.
    EXPECT_FALSE(isRed(cross.pixelColor(10, 13)));
    EXPECT_EQ(cross.pixelColor(5, 5), QColor(40, 40, 200));
    EXPECT_EQ(cross.pixelColor(17, 5).alpha(), 0);  // beside the icon: transparent
    EXPECT_EQ(cross.pixelColor(12, 17).alpha(), 0); // inside the mark's square, off its lines

    const QImage check = bar->overlayIcon(plainIcon(), StatusBar::INDICATOR_OK).toImage();
    int green = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (isGreen(check.pixelColor(x, y))) {
                ++green;
                EXPECT_TRUE(x >= 10 && y >= 10) << x << "," << y;
            }
    EXPECT_GE(green, 12);
    EXPECT_TRUE(isGreen(check.pixelColor(13, 15))); // near the bend of the check
    EXPECT_TRUE(isGreen(check.pixelColor(16, 11))); // up the long stroke
    EXPECT_FALSE(isGreen(check.pixelColor(10, 11)));

    // Neither value draws a mark, yet the picture still grows to 18 x 18, so an icon keeps its
    // size and place when its mark comes or goes.
    for (int sta : {0, 3}) {
        const QImage plain = bar->overlayIcon(plainIcon(), StatusBar::StatusIndicator(sta)).toImage();
        EXPECT_EQ(plain.size(), QSize(18, 18));
        EXPECT_EQ(plain.pixelColor(17, 17).alpha(), 0) << sta;
        EXPECT_EQ(plain.pixelColor(15, 15), QColor(40, 40, 200)) << sta;
    }
}

TEST_F(StatusBarTest, TheTextLineShowsTheTextSetLast)
{
    bar->setText(str("INTERFACE"), str("Demo mode"));
    EXPECT_EQ(label("text")->text(), str("Demo mode"));
    // The value is also kept as a dynamic property named by the id.
    EXPECT_EQ(bar->property("INTERFACE").toString(), str("Demo mode"));
    bar->setText(str("OTHER"), str("Other"));
    EXPECT_EQ(label("text")->text(), str("Other"));
    // The property already holds this value, so a setter that skipped unchanged values would leave
    // "Other" on the line.
    bar->setText(str("INTERFACE"), str("Demo mode")); // unchanged value, shown again
    EXPECT_EQ(label("text")->text(), str("Demo mode"));
    bar->setText(str("INTERFACE"), QString());
    EXPECT_EQ(label("text")->text(), QString());
}

// A text from outside (a PC's user id): never markup, elided when it does
// not fit beside the icons, whole again when there is room.
TEST_F(StatusBarTest, TheTextLineIsPlainAndElided)
{
    const QString markup = str("<b>PC</b> <img src=/etc/passwd> of the practice's front desk");
    bar->setText(str("INTERFACE"), markup);
    QLabel *text = label("text");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // The property keeps the full text; what the label holds may be shortened.
    EXPECT_EQ(bar->property("INTERFACE").toString(), markup);
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << text->text().toStdString();
    // Without its last character, the ellipsis, the shown text must be the beginning of the full
    // one.
    EXPECT_TRUE(markup.startsWith(text->text().chopped(1)));
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width());
    // An icon takes room: still elided to the narrower line.
    bar->setIcon(str("WLAN"), plainIcon());
    // One icon leaves 174 - 3 - 18 - 3 = 150 of the 171 pixels, so the text has to be shortened
    // anew.
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width());
    bar->setText(str("INTERFACE"), str("<b>eth0</b>"));
    EXPECT_EQ(text->text(), str("<b>eth0</b>"));
}

TEST_F(StatusBarTest, TheClockRunsOnlyWhileTheBarIsVisible)
{
    QTimerEvent tick(bar->clockTimerId());
    // The bar's own timer, but the bar is hidden, so the tick must not fill in the time.
    QCoreApplication::sendEvent(bar, &tick);
    EXPECT_TRUE(label("time")->text().isEmpty()); // never shown yet

    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_EQ(label("time")->text(), str("T1"));
    EXPECT_EQ(label("date")->text(), str("D1"));

    translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("'T2'"));
    QTimerEvent other(bar->clockTimerId() + 1000);
    QCoreApplication::sendEvent(bar, &other);
    // The format has changed, so T1 shows that the foreign timer's event did not refresh the
    // label.
    EXPECT_EQ(label("time")->text(), str("T1"));
    // The event carries the id read before the first show, so the bar has to keep the same timer
    // through showing.
    QCoreApplication::sendEvent(bar, &tick);
    EXPECT_EQ(label("time")->text(), str("T2"));

    bar->hide();
    translator.set("TransTechnical", "TXT_ONSCREEN_TIMESHORT_FORMAT", str("'T3'"));
    QCoreApplication::sendEvent(bar, &tick);
    EXPECT_EQ(label("time")->text(), str("T2"));
    // Showing refreshes the time at once, without a tick; otherwise the bar would come back with
    // the old T2.
    bar->show();
    EXPECT_EQ(label("time")->text(), str("T3"));
}

TEST_F(StatusBarTest, TwoButtonsShareTheButtonArea)
{
    AutoConnectableBar *buttons = bar->autoConnectableBar();
    // The entry with empty texts gives a hidden button that still takes its place in the layout.
    QList<MenuEntry> entries{MenuEntry(QString(), QString(), QString()),
                             MenuEntry(str("ButtonMessages"), str("Msg"), QString()),
                             MenuEntry(str("ButtonThird"), str("Third"), QString())};
    buttons->setButtons(entries);
    const QList<QAbstractButton *> all = buttons->buttons();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0]->geometry(), QRect(0, 0, 88, 25)); // hidden, in its place
    EXPECT_EQ(all[1]->geometry(), QRect(88, 0, 88, 25));
    EXPECT_EQ(all[1]->font().pointSize(), bar->font().pointSize());

    const QFontMetrics metrics(bar->font());
    const QString wide = str("Messages and alarms of the scanner");
    // Makes sure that the caption is wider than the base width of 88 in the font in use; otherwise
    // the widths would not change.
    ASSERT_GT(metrics.horizontalAdvance(wide), 100);
    buttons->setTextOfButton(str("ButtonMessages"), wide);
    // The caption's button gets the maximum of 176. Together with the hidden one's 88 that is 87
    // too many: the hidden button gives 44 down to its minimum and then 43 more, which leaves 1.
    EXPECT_EQ(all[1]->geometry(), QRect(177 - 176, 0, 176, 25)); // hidden one shrunk to 1 pixel
}

TEST(StatusBarLayoutTest, TheReducedLayoutShowsOnlyTheIcons)
{
    // Not part of the fixture, so it sets up the screen itself and does not depend on the other
    // tests having run.
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    ScreenGeometryManager::getInstance()->setApplicationLayout(APP_DRAVENIX);
    QWidget screen;
    auto *bar = new StatusBar(&screen);
    // The bar keeps the layout it was built with. The manager is shared by the whole program, so
    // the default is restored before anything can fail and leave the reduced layout to later
    // tests.
    ScreenGeometryManager::getInstance()->setApplicationLayout(APP_DEFAULT);
    bar->setGeometry(0, 0, 480, 30);
    bar->setIcon(str("WLAN"), plainIcon());
    screen.show();
    // The labels exist in this layout too. isVisible() is false for any child of a hidden window,
    // so these checks mean something only after screen.show().
    for (const char *name : {"date", "time", "text", "line"})
        EXPECT_FALSE(bar->findChild<QLabel *>(str(name))->isVisible()) << name;
    EXPECT_FALSE(bar->autoConnectableBar()->isVisible());
    EXPECT_TRUE(bar->findChild<QLabel *>(str("WLAN"))->isVisible());
}

} // namespace
