// The operating-time screens as a user sees them, at one screen type per
// program (FRAME_SCREEN_TYPE): the week overview probed pixel by pixel
// (bars, hour bands, intervals, the least height, the middle line, the
// scale and the day names; on the 480x272 screen at the worked positions),
// the new-entry screen with checked and unchecked weekdays, and the entry
// list. Each picture is kept as <name>_<type>.png in test_output.
#include <QLabel>

#include "scrolllist.h"

#include "contentrealm.h"
#include "operatingtimeconfigscreen.h"
#include "operatingtimefixture.h"
#include "operatingtimeowersetter.h"
#include "operatingtimeowerviewer.h"

namespace {

const bool Small = QLatin1String(FRAME_SCREEN_NAME) == QLatin1String("480x272");

const QColor Background(250, 250, 250);
const char *const StyleSheet = "ContentRealm#centralArea { background: rgb(250, 250, 250); }";

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The pixels of the rectangle that differ clearly from the colour.
int ink(const QImage &image, const QRect &box, const QColor &colour)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += !near(image.pixelColor(x, y), colour, 30);
    return n;
}

// The pixels of the rectangle close to the colour.
int count(const QImage &image, const QRect &box, const QColor &colour, int tolerance = 40)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

std::string colourText(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

class OperatingTimesPictureTest : public OperatingTimeFixture {
protected:
    static void SetUpTestSuite() { setUpTestScreen(FRAME_SCREEN_TYPE, str(GUI_TEST_DATA "/optimes")); }

    static const ScreenGeometryManager &geo() { return *ScreenGeometryManager::getInstance(); }

    // Shows the screen, grabs the widget and keeps the picture.
    static QImage grab(BaseScreen *screen, QWidget *widget, const char *name)
    {
        screen->setStyleSheet(str(StyleSheet));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        settle();
        const QImage image = widget->grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(
            folder + QLatin1Char('/') + str(name) + QLatin1Char('_') + str(FRAME_SCREEN_NAME) + str(".png"), "PNG"));
        return image;
    }
};

TEST_F(OperatingTimesPictureTest, TheWeekOverviewDrawsBarsBandsIntervalsScaleAndDayNames)
{
    startConnector("[operating_time]\nindex=3\ntime_0=1:2:3:4:5.07-30:18-00\ntime_1=3.06-00:08-00\n"
                   "time_2=7.10-00:10-05\n");
    auto *viewer = qobject_cast<OperatingTimeOwerViewer *>(manager()->openScreen(str("OperatingTimeOwerViewer")));
    ASSERT_NE(viewer, nullptr);
    auto *content = viewer->findChild<ContentRealm *>();
    const QImage image = grab(viewer, content, "operatingtimeviewer");
    ASSERT_EQ(image.size(), geo()(AREA_CONTENT).size());
    EXPECT_EQ(image.pixelColor(image.width() - 3, 3), Background);

    // Where the bars stand: on the 480x272 screen at the worked positions,
    // on the others from the scaled design values.
    const ScreenGeometryManager &g = geo();
    const int areaWidth = g(AREA_CONTENT).width() - g.scaleX(23);
    const int w = (areaWidth - g.scaleX(138) - g.scaleX(66)) / 7;
    const QRect barRows = g(QRect(QPoint(0, 23), QPoint(0, 147)), false);
    const QRect dayRows = g(QRect(QPoint(0, 11), QPoint(0, 16)), false);
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        const Indicator *indicator = viewer->indicator(day);
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->geometry(), content->rect());
        const int k = day - 1;
        const int left = g.scaleX(66) + k * w + (k ? g.scaleX(23 * k) : 0);
        EXPECT_EQ(indicator->barRect(), QRect(QPoint(left, barRows.top()), QPoint(left + w - 1, barRows.bottom())));
        EXPECT_EQ(indicator->dayRect(), QRect(QPoint(left, dayRows.top()), QPoint(left + w - 1, dayRows.bottom())));
    }
    EXPECT_EQ(viewer->indicator(1)->scaleRect(), g(QRect(QPoint(23, 23), QPoint(42, 147)), false));
    EXPECT_TRUE(viewer->indicator(2)->scaleRect().isNull());
    if (Small) {
        const int lefts[] = {66, 125, 184, 243, 302, 361, 420};
        for (int day = 1; day <= 7; ++day)
            EXPECT_EQ(viewer->indicator(day)->barRect(),
                      QRect(QPoint(lefts[day - 1], 23), QPoint(lefts[day - 1] + 35, 147)))
                << day;
    } else {
        EXPECT_EQ(w, 60);
        EXPECT_EQ(viewer->indicator(1)->barRect(), QRect(QPoint(110, 41), QPoint(169, 261)));
        EXPECT_EQ(viewer->indicator(7)->barRect(), QRect(QPoint(700, 41), QPoint(759, 261)));
    }

    // The bands and intervals, probed in the middle of every hour band:
    // the band's colour unless an interval covers the row. Rows next to an
    // edge are left out (the outlines are drawn antialiased).
    struct Interval {
        int top, bottom; // rows of the bar
    };
    auto interval = [](const QRect &b, QTime on, QTime off) {
        const int h = b.height();
        const int top = h * (60 * on.hour() + on.minute()) / 1440;
        const int span = h * (60 * off.hour() + off.minute()) / 1440 - top;
        return Interval{b.top() + top, span < 3 ? b.top() + top + 2 : b.top() + top + span - 1};
    };
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE(day);
        const QRect b = viewer->indicator(day)->barRect();
        QList<Interval> intervals;
        if (day <= 5)
            intervals << interval(b, QTime(7, 30), QTime(18, 0));
        if (day == 3)
            intervals << interval(b, QTime(6, 0), QTime(8, 0));
        if (day == 7)
            intervals << interval(b, QTime(10, 0), QTime(10, 5));
        const int c = b.height() / 24;
        const int x = b.center().x();
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 12; ++i) {
                const int y = b.top() + half * (b.height() / 2) + i * c + c / 2;
                bool inside = false;
                bool edge = false;
                for (const Interval &iv : intervals) {
                    inside |= y > iv.top && y < iv.bottom;
                    edge |= qAbs(y - iv.top) <= 1 || qAbs(y - iv.bottom) <= 1;
                }
                if (edge)
                    continue;
                const QColor expected = inside ? Indicator::intervalColour()
                                               : (i % 2 ? QColor(Qt::white) : Indicator::bandColour());
                EXPECT_TRUE(near(image.pixelColor(x, y), expected))
                    << "row " << y << " " << colourText(image.pixelColor(x, y)) << " expected " << colourText(expected);
            }
        }
        // Every interval filled from its first to its last row.
        for (const Interval &iv : intervals) {
            const int mid = (iv.top + iv.bottom) / 2;
            EXPECT_TRUE(near(image.pixelColor(x, mid), Indicator::intervalColour())) << "row " << mid;
        }
    }

    // The middle line: dotted across the bar at 12:00, in the frame colour.
    for (int day : {6, 7}) {
        const QRect b = viewer->indicator(day)->barRect();
        const int m = b.top() + b.height() / 2;
        const int dots = count(image, QRect(b.left() + 3, m - 1, b.width() - 6, 2), Indicator::frameColour());
        EXPECT_GT(dots, b.width() / 3) << day;
        EXPECT_LT(dots, 2 * (b.width() - 6)) << day;
        EXPECT_EQ(count(image, QRect(b.left() + 3, m + 2, b.width() - 6, 1), Indicator::frameColour(), 10), 0) << day;
    }

    // The bar outline in the frame colour along its left edge.
    const QRect monday = viewer->indicator(1)->barRect();
    EXPECT_GT(count(image, QRect(monday.left() - 1, monday.top() + 10, 2, monday.height() - 20),
                    Indicator::frameColour(), 60),
              monday.height() - 20);

    // The scale left of Monday: five times, each above its baseline, with
    // nothing between them.
    const QRect s = viewer->indicator(1)->scaleRect();
    const int sh = s.height();
    const int x = int(s.left() + 0.5 * (s.right() + 1 - s.left()) - g.scaleX(25));
    const int baselines[] = {s.top() + 5, int(s.top() + 0.25 * sh + g.scaleY(2)), int(s.top() + 0.5 * sh + g.scaleY(2)),
                             int(s.top() + 0.75 * sh + g.scaleY(2)), s.bottom() + 1};
    if (Small) {
        EXPECT_EQ(x, 8);
        EXPECT_EQ(QList<int>(std::begin(baselines), std::end(baselines)), (QList<int>{28, 56, 87, 118, 148}));
        EXPECT_EQ(monday, QRect(QPoint(66, 23), QPoint(101, 147)));
    }
    const int textHeight = QFontMetrics(QFont(viewer->font().family(), g(FontSize(7)))).ascent();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QRect glyphs(QPoint(x, baselines[i] - textHeight + 2), QPoint(monday.left() - 4, baselines[i] - 1));
        EXPECT_GT(ink(image, glyphs, Background), 15);
        if (i < 4) {
            const QRect gap(QPoint(x, baselines[i] + 4), QPoint(monday.left() - 4, baselines[i + 1] - textHeight - 1));
            if (gap.height() > 0) {
                EXPECT_EQ(ink(image, gap, Background), 0);
            }
        }
    }

    // The day names above the bars, baseline 3/4 down the name's rows.
    for (int day = 1; day <= 7; ++day) {
        const QRect d = viewer->indicator(day)->dayRect();
        const int baseline = int(d.top() + 0.75 * d.height());
        if (Small) {
            EXPECT_EQ(baseline, 15);
        }
        EXPECT_GT(ink(image,
                      QRect(QPoint(d.left() + g.scaleX(5), qMax(0, baseline - textHeight + 1)),
                            QPoint(d.left() + g.scaleX(5) + 2 * textHeight, baseline - 1)),
                      Background),
                  10)
            << day;
        // Nothing between the columns.
        if (day < 7) {
            const int next = viewer->indicator(day + 1)->barRect().left();
            EXPECT_EQ(ink(image, QRect(QPoint(d.right() + 3, 0), QPoint(next - 3, image.height() - 1)), Background), 0)
                << day;
        }
    }

    // The worked positions of the 480x272 screen.
    if (Small) {
        const struct {
            int x, y;
            QColor colour;
        } probes[] = {
            {378, 25, Indicator::bandColour()},     // first band, 23 to 27
            {378, 30, Qt::white},                   // second band
            {378, 80, Qt::white},                   // last upper band, 78 to 82
            {378, 87, Indicator::bandColour()},     // first lower band from 85
            {378, 142, Qt::white},                  // last lower band, 140 to 144
            {83, 62, Indicator::intervalColour()},  // 07:30 at 62
            {83, 115, Indicator::intervalColour()}, // 18:00 ends at 115
            {83, 60, Qt::white},
            {83, 118, Indicator::bandColour()},
            {201, 56, Indicator::intervalColour()}, // Wednesday from 06:00 at 54
            {437, 75, Indicator::intervalColour()}, // Sunday 10:00 to 10:05: at least
            {437, 76, Indicator::intervalColour()}, // three rows, 75 to 77
            {437, 77, Indicator::intervalColour()},
            {437, 73, Indicator::bandColour()},
            {437, 80, Qt::white},
            {378, 76, Indicator::bandColour()}, // Saturday stays empty
        };
        for (const auto &p : probes)
            EXPECT_TRUE(near(image.pixelColor(p.x, p.y), p.colour))
                << p.x << "," << p.y << " " << colourText(image.pixelColor(p.x, p.y)) << " expected "
                << colourText(p.colour);
        // The middle line in rows 84 and 85 of an empty bar.
        EXPECT_GT(count(image, QRect(364, 84, 30, 2), Indicator::frameColour()), 10);
    }
}

TEST_F(OperatingTimesPictureTest, TheNewEntryScreenShowsItsWeekdaysTimesAndBar)
{
    startConnector("[operating_time]\nindex=0\n");
    auto *config = qobject_cast<OperatingTimeConfigScreen *>(manager()->openScreen(str("OperatingTimeConfigScreen")));
    ASSERT_NE(config, nullptr);
    tap(config->weekdayButtons().button(0));
    tap(config->weekdayButtons().button(4));
    setTime(config->onTimeField(), 7, 30);
    const QImage image = grab(config, config, "operatingtimeconfig");
    ASSERT_EQ(image.size(), geo()(AREA_SCREEN).size());

    // The day buttons as large as the layout's smallest buttons (25 and 44).
    const int buttonX480[] = {23, 91, 159, 227, 295, 363, 431};
    const int buttonX800[] = {38, 151, 264, 378, 491, 604, 717};
    const int labelX480[] = {23, 91, 159, 227, 295, 363, 431};
    const int labelX800[] = {38, 151, 264, 377, 490, 603, 716};
    const QColor on(0, 160, 0);
    const QColor off(200, 0, 0);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        QAbstractButton *button = config->weekdayButtons().button(i);
        const QRect r = button->geometry();
        if (Small) {
            EXPECT_EQ(r, QRect(buttonX480[i], 103, 25, 25));
            EXPECT_EQ(config->weekdayLabels().at(i)->geometry().topLeft(), QPoint(labelX480[i], 90));
        } else {
            EXPECT_EQ(r, QRect(buttonX800[i], 182, 44, 44));
            EXPECT_EQ(config->weekdayLabels().at(i)->geometry().topLeft(), QPoint(labelX800[i], 159));
        }
        // The checked days show the "on" picture, the others the "off" one.
        const bool checked = i == 0 || i == 4;
        EXPECT_EQ(button->isChecked(), checked);
        EXPECT_GT(count(image, r, checked ? on : off, 10), 100);
        EXPECT_EQ(count(image, r, checked ? off : on, 10), 0);
        // The label's text is inked above its button.
        const QRect label = config->weekdayLabels().at(i)->geometry();
        EXPECT_GT(ink(image, label, image.pixelColor(label.left(), label.bottom())), 5);
    }
    // The middle button is centred on the screen.
    const QRect middle = config->weekdayButtons().button(3)->geometry();
    EXPECT_LE(qAbs(middle.left() + middle.right() + 1 - geo()(AREA_SCREEN).width()), 1);

    // The two time fields show their wheels; "bis" between them.
    const QRect onField(config->onTimeField()->geometry());
    const QRect offField(config->offTimeField()->geometry());
    EXPECT_EQ(config->onTimeRect(), geo()(QRect(QPoint(23, 140), QPoint(187, 220)), false));
    EXPECT_EQ(onField.topLeft(), config->onTimeRect().topLeft());
    EXPECT_EQ(offField.topLeft(), config->offTimeRect().topLeft());
    EXPECT_LT(onField.right(), config->untilLabel()->geometry().left());
    EXPECT_LT(config->untilLabel()->geometry().left(), offField.left());
    const QColor ground = image.pixelColor(2, geo()(AREA_CONTENT).top() + 2);
    EXPECT_GT(ink(image, onField, ground), 200);
    EXPECT_GT(ink(image, offField, ground), 200);
    EXPECT_EQ(shown(config->onTimeField()), str("0730"));

    // The bar: its three buttons from the start, each painted.
    ASSERT_EQ(barTexts(config), (QStringList{str("Abbrechen"), str("Loeschen"), str("OK")}));
    const QRect menu = geo()(AREA_MENUBAR);
    for (const char *id : {"ButtonExit", "ButtonExit1", "ButtonExit2"}) {
        QAbstractButton *button = barButton(config, id);
        const QRect onScreen(button->mapTo(config, QPoint(0, 0)), button->size());
        EXPECT_TRUE(menu.contains(onScreen)) << id;
        EXPECT_GT(ink(image, onScreen, image.pixelColor(onScreen.topLeft())), 20) << id;
    }
    // Cleared: the wheels at 0, the bar as it was.
    tapBar(config, "ButtonExit1");
    EXPECT_EQ(barTexts(config), (QStringList{str("Abbrechen"), str("Loeschen"), str("OK")}));
    const QImage cleared = grab(config, config, "operatingtimeconfig_cleared");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(count(cleared, config->weekdayButtons().button(i)->geometry(), on, 10), 0) << i;
}

TEST_F(OperatingTimesPictureTest, TheListShowsTheBoxesOfTheWeekdays)
{
    startConnector("[operating_time]\nindex=1\ntime_0=1:2:3:4:5.07-30:18-00\n");
    auto *setter = qobject_cast<OperatingTimeOwerSetter *>(manager()->openScreen(str("OperatingTimeOwerSetter")));
    ASSERT_NE(setter, nullptr);
    tap(setter->boxes().at(1));
    const QImage image = grab(setter, setter, "operatingtimesetter");
    const QRect content = geo()(AREA_CONTENT);
    ASSERT_EQ(setter->boxes().size(), 5);
    // The first page: Monday to Wednesday, one below the other, each inked.
    int previous = -1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        IndexedCheckBox *box = setter->boxes().at(i);
        ASSERT_TRUE(box->isVisible());
        const QRect onScreen(box->mapTo(setter, QPoint(0, 0)), box->size());
        EXPECT_TRUE(content.contains(onScreen));
        EXPECT_GT(onScreen.top(), previous);
        previous = onScreen.bottom();
        EXPECT_GT(ink(image, onScreen, image.pixelColor(onScreen.right() - 1, onScreen.top() + 1)), 50);
        // The check indicator: checked only for the tapped Tuesday.
        const bool checked = i == 1;
        EXPECT_EQ(count(image, onScreen, QColor(0, 160, 0), 10) > 100, checked);
        EXPECT_EQ(count(image, onScreen, QColor(200, 120, 0), 10) > 100, !checked);
    }
    EXPECT_EQ(setter->list()->getNumberOfPages(), 2);
    EXPECT_TRUE(setter->boxes().at(1)->isChecked());
    EXPECT_EQ(barTexts(setter), (QStringList{str("Abbrechen"), str("Neu"), str("Loeschen"), str("OK")}));
    // The times as the date-and-time screen writes them.
    EXPECT_EQ(setter->boxes().at(0)->text(), str("    Montag  07:30–18:00"));
}

} // namespace
