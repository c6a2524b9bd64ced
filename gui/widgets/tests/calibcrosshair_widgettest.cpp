// The calibration target under a scripted touch device, at one screen type
// per program (CROSSHAIR_SCREEN_TYPE): its place and picture, short and
// long presses, the sampling limits, the drain at the release, a press
// while the report waits, no device at all. Its timer is fired through its
// signal; each stage's picture is grabbed into a PNG (test_output).
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "calibcrosshair.h"
#include "screensetup.h"
#include "scriptedtouch.h"
#include "timeoutsetting_test.h"

#ifndef CROSSHAIR_SCREEN_TYPE
#define CROSSHAIR_SCREEN_TYPE SCREEN_480x272
#define CROSSHAIR_SCREEN_NAME "480x272"
#endif

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The colour at the centre of each picture of the test data.
const QColor Small(200, 0, 0);
const QColor Sampling(0, 0, 200);
const QColor Five(0, 180, 180);
const QColor Ten(220, 220, 0);
const QColor Fifteen(200, 0, 200);
const QColor Done(0, 170, 0);

class CalibCrossHairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestScreen(CROSSHAIR_SCREEN_TYPE, str(GUI_TEST_DATA)); }

    void SetUp() override
    {
        parent.resize(ScreenGeometryManager::getInstance()->operator()(AREA_SCREEN).size());
        parent.setStyleSheet(str("QWidget#parent { background: white; }"));
        parent.setObjectName(str("parent"));
        parent.setAttribute(Qt::WA_StyledBackground);
        cross = new CalibCrossHair(touch.open(str("/dev/test"), true), &parent);
        ASSERT_EQ(touch.configure(touch.handle()), 0);
        spy = std::make_unique<QSignalSpy>(cross, &CalibCrossHair::done);
        cross->setMiddlePoint(target());
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    QPoint target() const { return ScreenGeometryManager::getInstance()->operator()(QPoint(60, 60)); }

    void press() { sendTouchEvent(cross, QEvent::MouseButtonPress); }
    void release() { sendTouchEvent(cross, QEvent::MouseButtonRelease); }
    // One tick of the timer, which must be running.
    void tick()
    {
        ASSERT_TRUE(cross->samplingTimer()->isActive());
        fire(cross->samplingTimer());
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    // The parent as shown, kept as <name>_<type>.png; the colour at the
    // middle point. Rendered at once, without an event-loop turn, so the
    // sampling timer never runs by itself.
    QColor picture(const char *name)
    {
        const QImage image = parent.grab().toImage();
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + str("/crosshair_%1_%2.png").arg(str(name), str(CROSSHAIR_SCREEN_NAME))));
        // One pixel off the centre: the picture's cross runs through it.
        return image.pixelColor(cross->middlePoint() + QPoint(3, 3));
    }

    QWidget parent;
    ScriptedTouch touch;
    CalibCrossHair *cross = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(CalibCrossHairTest, TheTargetCoversItsParentAndCentresTheSmallPictureOnThePoint)
{
    EXPECT_EQ(cross->geometry(), parent.rect());
    EXPECT_EQ(cross->state(), CalibCrossHair::Idle);
    EXPECT_EQ(cross->iconPath(), str("buttons:CALIBRATION_SMALL.PNG"));
    const QSize size = QPixmap(str("buttons:CALIBRATION_SMALL.PNG")).size();
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(cross->iconLabel()->geometry(), QRect(target() - QPoint(size.width() / 2, size.height() / 2), size));
    EXPECT_EQ(picture("idle"), Small);

    // Moved to another point after the parent grew: the new size, the
    // picture on the new point, idle again.
    parent.resize(parent.size() + QSize(20, 10));
    const QPoint other(parent.width() - 70, parent.height() - 40);
    cross->setMiddlePoint(other);
    EXPECT_EQ(cross->geometry(), parent.rect());
    EXPECT_EQ(cross->iconLabel()->geometry().center(),
              QRect(other - QPoint(size.width() / 2, size.height() / 2), size).center());
    EXPECT_EQ(cross->middlePoint(), other);
}

TEST_F(CalibCrossHairTest, PressesShorterThanTenSamplesReportNothingAndTenReportTheirAverage)
{
    struct Case {
        int accepted;
        bool reported;
    };
    const Case cases[] = {{9, false}, {10, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.accepted);
        spy->clear();
        cross->setMiddlePoint(target());
        // The accepted samples among empty reads and samples without
        // pressure, which count as ticks only.
        touch.press(100, 200, 3, 4);
        touch.nothing(2);
        touch.sample(999, 999, 0);
        touch.press(100, 200, c.accepted - 3, 4);
        press();
        ticks(c.accepted + 3 - 1);
        EXPECT_EQ(cross->sampleCount(), c.accepted);
        EXPECT_EQ(cross->tickCount(), c.accepted + 3);
        EXPECT_EQ(cross->state(), CalibCrossHair::Sampling);
        touch.lift();
        release();
        EXPECT_EQ(touch.left(), 0);
        if (!c.reported) {
            EXPECT_EQ(cross->state(), CalibCrossHair::Idle);
            EXPECT_FALSE(cross->samplingTimer()->isActive());
            EXPECT_EQ(cross->iconPath(), str("buttons:CALIBRATION_SMALL.PNG"));
            EXPECT_EQ(picture("tooshort"), Small);
            EXPECT_EQ(spy->count(), 0);
            continue;
        }
        EXPECT_EQ(cross->state(), CalibCrossHair::Reporting);
        EXPECT_EQ(cross->samplingTimer()->interval(), 100);
        EXPECT_EQ(picture("reporting"), Done);
        EXPECT_EQ(spy->count(), 0);
        tick();
        ASSERT_EQ(spy->count(), 1);
        // The jitter of +4 and -4 cancels out over an even count.
        EXPECT_EQ(spy->at(0).at(0).toPoint(), target());
        EXPECT_EQ(spy->at(0).at(1).toPoint(), QPoint(100, 200));
        EXPECT_TRUE(spy->at(0).at(2).toBool());
        EXPECT_EQ(cross->state(), CalibCrossHair::Idle);
        EXPECT_FALSE(cross->samplingTimer()->isActive());
        // The picture stays until the owner moves the target.
        EXPECT_EQ(cross->iconPath(), str("buttons:CALIBRATION_4.PNG"));
    }
    EXPECT_EQ(touch.badReads, 0);
}

TEST_F(CalibCrossHairTest, AHeldPressChangesPicturesEndsAtTwentySamplesAndIgnoresTheDrain)
{
    // 25 samples waiting: sampling takes 20, the release drains the rest.
    for (int i = 0; i < 25; ++i)
        touch.sample(i < 20 ? 1000 + i : 5000, i < 20 ? 2000 - i : 5000, 100);
    press();
    EXPECT_EQ(cross->samplingTimer()->interval(), 20);
    struct Stage {
        int samples;
        const char *picture;
        QColor colour;
    };
    const Stage stages[] = {{1, "buttons:CALIBRATION.PNG", Sampling},   {5, "buttons:CALIBRATION_1.PNG", Five},
                            {9, "buttons:CALIBRATION_1.PNG", Five},     {10, "buttons:CALIBRATION_2.PNG", Ten},
                            {15, "buttons:CALIBRATION_3.PNG", Fifteen}, {19, "buttons:CALIBRATION_3.PNG", Fifteen}};
    // The first press showed the sampling picture only at 0 samples: the
    // first sample already came at the press.
    EXPECT_EQ(cross->sampleCount(), 1);
    EXPECT_EQ(cross->iconPath(), str("buttons:CALIBRATION_SMALL.PNG"));
    for (const Stage &s : stages) {
        SCOPED_TRACE(s.samples);
        ticks(s.samples - cross->sampleCount());
        EXPECT_EQ(cross->sampleCount(), s.samples);
        if (s.samples > 1) {
            EXPECT_EQ(cross->iconPath(), str(s.picture));
            EXPECT_EQ(picture(QString(str("held_%1")).arg(s.samples).toUtf8().constData()), s.colour);
        }
    }
    tick();
    EXPECT_EQ(cross->sampleCount(), 20);
    EXPECT_EQ(cross->state(), CalibCrossHair::Sampled);
    EXPECT_FALSE(cross->samplingTimer()->isActive());
    EXPECT_EQ(picture("sampled"), Done);
    // A tick while sampled reads nothing.
    const int reads = touch.reads;
    fire(cross->samplingTimer());
    EXPECT_EQ(touch.reads, reads);
    EXPECT_EQ(touch.left(), 5);

    release();
    EXPECT_EQ(touch.left(), 0);
    EXPECT_EQ(cross->state(), CalibCrossHair::Reporting);
    // A press while the report waits is ignored.
    touch.press(7, 7, 3);
    press();
    EXPECT_EQ(cross->state(), CalibCrossHair::Reporting);
    EXPECT_EQ(touch.left(), 3);
    tick();
    ASSERT_EQ(spy->count(), 1);
    // (1000 + ... + 1019) / 20 and (2000 + ... + 1981) / 20, truncated.
    EXPECT_EQ(spy->at(0).at(1).toPoint(), QPoint(1009, 1990));
    EXPECT_TRUE(spy->at(0).at(2).toBool());
}

TEST_F(CalibCrossHairTest, SamplingEndsAfterFourHundredTicksAndWithoutSamplesReportsAFailure)
{
    touch.nothing(398);
    touch.sample(10, 10, 0);
    touch.press(40, 40, 1);
    press();
    ticks(398);
    EXPECT_EQ(cross->tickCount(), 399);
    EXPECT_EQ(cross->iconPath(), str("buttons:CALIBRATION.PNG"));
    tick();
    EXPECT_EQ(cross->tickCount(), 400);
    // The last tick took the one sample; the limit ended sampling anyway.
    EXPECT_EQ(cross->sampleCount(), 1);
    EXPECT_EQ(cross->state(), CalibCrossHair::Sampled);
    release();
    tick();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(1).toPoint(), QPoint(40, 40));
    EXPECT_TRUE(spy->at(0).at(2).toBool());

    // 400 ticks without one sample: the report says so, at (0, 0).
    spy->clear();
    cross->setMiddlePoint(target());
    press();
    ticks(399);
    EXPECT_EQ(cross->state(), CalibCrossHair::Sampled);
    EXPECT_EQ(cross->sampleCount(), 0);
    release();
    tick();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(1).toPoint(), QPoint(0, 0));
    EXPECT_FALSE(spy->at(0).at(2).toBool());
}

TEST_F(CalibCrossHairTest, TheAverageOfRawSumsTruncatesAndTheDrainStopsAtItsLimits)
{
    // Sums 905 and 419 over ten samples: (90, 41).
    const int xs[] = {90, 91, 90, 90, 91, 90, 90, 91, 90, 92};
    const int ys[] = {41, 42, 41, 42, 41, 42, 42, 42, 43, 43};
    for (int i = 0; i < 10; ++i)
        touch.sample(xs[i], ys[i], 50);
    press();
    ticks(9);
    // The drain stops at the first empty read and leaves the rest.
    touch.press(1, 1, 2);
    touch.nothing();
    touch.press(1, 1, 2);
    release();
    EXPECT_EQ(touch.left(), 2);
    tick();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(1).toPoint(), QPoint(90, 41));

    // It reads at most 100 samples.
    touch.press(1, 1, 110);
    release();
    EXPECT_EQ(touch.left(), 12);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(touch.badReads, 0);
}

TEST(CalibCrossHairWithoutDevice, TakesNoSamples)
{
    ScriptedTouch touch;
    QWidget parent;
    parent.resize(200, 100);
    CalibCrossHair cross(nullptr, &parent);
    QSignalSpy spy(&cross, &CalibCrossHair::done);
    cross.setMiddlePoint(QPoint(50, 50));
    touch.press(1, 1, 30);
    sendTouchEvent(&cross, QEvent::MouseButtonPress);
    EXPECT_EQ(cross.state(), CalibCrossHair::Idle);
    EXPECT_FALSE(cross.samplingTimer()->isActive());
    sendTouchEvent(&cross, QEvent::MouseButtonRelease);
    EXPECT_EQ(touch.reads, 0);
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
