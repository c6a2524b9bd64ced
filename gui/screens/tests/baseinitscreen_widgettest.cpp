// The start screen's base: nothing happens before screenInit (progress,
// separators, ticks, texts); screenInit builds the headline from
// "UI/iniscreenname", the status line and the pie without needle and
// starts the 200 ms tick; progress reports and separators are converted
// from percent to degrees; ticks, fired through the timer's signal,
// advance the pie up to full and no further; finalInit reports the verdict.
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "baseinitscreen.h"
#include "pieprogress.h"
#include "contentrealm.h"
#include "progressdecorator.h"
#include "pieprogressfassade.h"
#include "propertydatabase.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Fires the start screen's tick through the timer's own signal.
void tick(BaseInitScreen &screen, int times = 1)
{
    for (int i = 0; i < times; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(screen.tickTimer(), "timeout"));
}

int pieValue(const BaseInitScreen &screen)
{
    return screen.pie()->value();
}

class BaseInitScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA)); }
};

// Runs first: the database holds no "UI/iniscreenname" yet.
TEST_F(BaseInitScreenTest, BeforeScreenInitNothingHappensAndWithoutTheNameTheHeadlineIsEmpty)
{
    BaseInitScreen screen(nullptr);
    EXPECT_EQ(screen.pie(), nullptr);
    EXPECT_EQ(screen.headLineLabel(), nullptr);
    EXPECT_EQ(screen.initLineLabel(), nullptr);
    EXPECT_FALSE(screen.tickTimer()->isActive());
    screen.setProgress(50);
    screen.setAltBorderList({0, 50, 100});
    screen.setHeadLine(str("early"));
    screen.setInitLine(str("early"));
    screen.timeout();
    tick(screen);
    EXPECT_EQ(screen.pie(), nullptr);
    EXPECT_EQ(screen.headLineLabel(), nullptr);
    EXPECT_EQ(screen.initLineLabel(), nullptr);

    screen.screenInit({});
    ASSERT_NE(screen.headLineLabel(), nullptr);
    EXPECT_TRUE(screen.headLineLabel()->text().isEmpty());
    EXPECT_EQ(pieValue(screen), 0);
}

TEST_F(BaseInitScreenTest, ScreenInitBuildsHeadlineStatusLineAndPieAndStartsTheTick)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    GenericValueRecord name;
    name.value = str("Orvalo2 <b>start</b>");
    db->insert(str("UI/iniscreenname"), name);

    BaseInitScreen screen(nullptr);
    screen.screenInit({{str("screenmarkers"), str("home")}});
    EXPECT_TRUE(screen.isMarker(str("home")));
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();

    QLabel *headline = screen.headLineLabel();
    QLabel *status = screen.initLineLabel();
    ASSERT_NE(headline, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(headline->parentWidget(), &screen);
    EXPECT_EQ(headline->geometry(), QRect(0, 10, 480, 40));
    EXPECT_EQ(status->geometry(), QRect(0, 230, 480, 40));
    EXPECT_EQ(headline->text(), str("Orvalo2 <b>start</b>"));
    EXPECT_EQ(status->text(), str("Initialisierung ..."));
    for (QLabel *label : {headline, status}) {
        EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        EXPECT_EQ(label->font().family(), screen.font().family());
        EXPECT_EQ(label->font().pointSize(), geo(FontSize(6)));
    }
    screen.setHeadLine(str("Scanner"));
    screen.setInitLine(str("Verbinde ..."));
    EXPECT_EQ(headline->text(), str("Scanner"));
    EXPECT_EQ(status->text(), str("Verbinde ..."));

    // The pie: the circle 160 x 160 at (180, 76), the needle layer 520 x
    // 312 at the origin of the central area, which covers the screen.
    PieProgressFassade *pie = screen.pie();
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->parentWidget(), screen.findChild<ContentRealm *>(str("centralArea")));
    EXPECT_EQ(BaseInitScreen::pieArea(), QRect(160, 56, 160, 160));
    EXPECT_EQ(pie->circle()->geometry(), QRect(180, 76, 160, 160));
    EXPECT_EQ(pie->needle()->geometry(), QRect(0, 0, 520, 312));
    EXPECT_TRUE(pie->needle()->isHidden());
    EXPECT_FALSE(pie->circle()->isHidden());
    EXPECT_EQ(pieValue(screen), 0);

    EXPECT_TRUE(screen.tickTimer()->isActive());
    EXPECT_EQ(screen.tickTimer()->interval(), 200);
    EXPECT_FALSE(screen.tickTimer()->isSingleShot());
}

TEST_F(BaseInitScreenTest, ProgressAndSeparatorsAreConvertedFromPercentToDegrees)
{
    BaseInitScreen screen(nullptr);
    screen.screenInit({});
    struct Case {
        int percent;
        int degrees; // what the pie shows afterwards
    };
    // Each report starts from 45 degrees; out-of-range reports leave it.
    const Case cases[] = {{25, 90}, {100, 360}, {50, 180}, {0, 0},    {33, 118},
                          {1, 3},   {101, 45},  {-1, 45},  {-10, 45}, {2147483647, 45}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        screen.pie()->setValue(45);
        screen.setProgress(c.percent);
        EXPECT_EQ(pieValue(screen), c.degrees);
        EXPECT_EQ(screen.pie()->circle()->value(), c.degrees);
    }
    screen.setAltBorderList({0, 25, 50, 75, 100});
    EXPECT_EQ(screen.pie()->circle()->altBorderList(), QList<int>({0, 90, 180, 270, 360}));
    screen.setAltBorderList({33, -5});
    EXPECT_EQ(screen.pie()->circle()->altBorderList(), QList<int>({118, -18}));
}

TEST_F(BaseInitScreenTest, TicksAdvanceThePieUpToFullAndNoFurther)
{
    BaseInitScreen screen(nullptr);
    screen.screenInit({});
    tick(screen, 3);
    EXPECT_EQ(pieValue(screen), 3);
    screen.setProgress(50);
    tick(screen, 5);
    EXPECT_EQ(pieValue(screen), 185);
    // A lower report moves the pie back; the ticks go on from there.
    screen.setProgress(25);
    tick(screen);
    EXPECT_EQ(pieValue(screen), 91);
    tick(screen, 268);
    EXPECT_EQ(pieValue(screen), 359);
    tick(screen);
    EXPECT_EQ(pieValue(screen), 360);
    tick(screen, 40);
    EXPECT_EQ(pieValue(screen), 360);
    EXPECT_EQ(screen.pie()->circle()->value(), 360);
}

TEST_F(BaseInitScreenTest, FinalInitReportsTheVerdictAndTheTickGoesOn)
{
    BaseInitScreen screen(nullptr);
    screen.screenInit({});
    QSignalSpy done(&screen, &BaseInitScreen::initDone);
    screen.finalInit(false);
    screen.finalInit(true);
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done.at(0).at(0).toBool(), false);
    EXPECT_EQ(done.at(1).at(0).toBool(), true);
    EXPECT_TRUE(screen.tickTimer()->isActive());
    // A second screenInit keeps the one pie and the one connection.
    screen.screenInit({});
    EXPECT_EQ(screen.findChildren<PieProgressFassade *>().size(), 1);
    tick(screen);
    EXPECT_EQ(pieValue(screen), 1);
}

} // namespace
