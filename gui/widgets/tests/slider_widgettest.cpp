// The touch slider and its labelled and paired forms: the time-out setting,
// layout, arrow and page steps with repeat, dragging, clamping, hiding
// after the time-out, and the pair's distance. Timers are fired through
// their signals; nothing waits.
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "icontextbutton.h"
#include "propertydatabase.h"
#include "screensetup.h"
#include "slider.h"
#include "timeoutsetting_test.h"

namespace {

// Long enough that no hide timer runs out for real while a test lets the
// event loop turn (the first paint of a process can take a while); the
// tests fire the timers themselves.
const char *const SuiteTimeOut = "600000";

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

class SliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
        setSliderTimeOutSetting(SuiteTimeOut);
    }

    // A slider of 300 by 40 pixels, shown.
    static std::unique_ptr<Slider> make(int minimum = 0, int maximum = 255)
    {
        auto slider = std::make_unique<Slider>(nullptr, minimum, maximum, 5000);
        slider->setFixedSize(300, 40);
        slider->show();
        settle();
        return slider;
    }
    static QPoint at(int x) { return QPoint(x, 20); }
};

TEST(SliderTimeoutTest, TakesTheSettingOrTheDefault)
{
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    MessageCapture messages;
    // This program's first slider: no setting yet.
    if (PropertyDatabase::getInstance()->id(str("gui/SliderTimeOut")) < 0) {
        Slider slider(nullptr, 0, 100, 5000);
        EXPECT_EQ(slider.timeout(), 5000);
        EXPECT_EQ(slider.hideTimer()->interval(), 5000);
        EXPECT_EQ(messages.containing(str("Slider: set default timeout 5000 mSec.")).size(), 1);
    }
    struct Case {
        const char *setting;
        int timeout;
    };
    for (const Case &c : {Case{"3000", 3000}, Case{"abc", 5000}, Case{"-5", 5000}, Case{"0", 0}}) {
        setSliderTimeOutSetting(c.setting);
        Slider slider(nullptr, 0, 100, 5000);
        EXPECT_EQ(slider.timeout(), c.timeout) << c.setting;
        EXPECT_FALSE(slider.hideTimer()->isActive());
        EXPECT_FALSE(slider.repeatTimer()->isActive());
    }
    EXPECT_EQ(messages.containing(str("Slider : set default timeout 5000 mSec.")).size(), 2);
    setSliderTimeOutSetting(SuiteTimeOut);
}

TEST_F(SliderTest, LaysOutTrackHandleAndArrows)
{
    auto slider = make();
    // The arrow pictures are 20 pixels high: the bar is 24.
    EXPECT_EQ(slider->minimumSizeHint(), QSize(0, 24));
    EXPECT_EQ(slider->sizeHint(), QSize(100000, 24));
    EXPECT_EQ(slider->track()->geometry(), QRect(50, 16, 200, 8));
    EXPECT_EQ(slider->handle()->size(), QSize(6, 18));
    EXPECT_EQ(slider->handle()->y(), 5);
    EXPECT_EQ(slider->rightButton()->pos(), QPoint(300 - 20 - 2, 2));
    EXPECT_EQ(slider->leftButton()->pos(), QPoint(2, 2));
    EXPECT_EQ(slider->handleX(), 50);

    const QImage image = slider->grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/slider_480x272.png")));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(50, 115, 138));
    EXPECT_EQ(image.pixelColor(150, 20), QColor(255, 255, 255));
    // The left arrow is disabled at the minimum: its grey picture.
    const QColor left = image.pixelColor(slider->leftButton()->geometry().center());
    EXPECT_EQ(left, QColor(128, 128, 128));
    const QColor right = image.pixelColor(slider->rightButton()->geometry().center());
    EXPECT_EQ(right, QColor(0, 200, 0));
}

TEST_F(SliderTest, AtTheLargeScreenTheBarFollowsTheLargerArrows)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setScreenType(SCREEN_800x480);
    {
        SliderWithLabel labelled(nullptr, 0, 1200, 5000);
        labelled.resize(500, 90);
        labelled.show();
        settle();
        labelled.setSliderValue(600);
        Slider *slider = labelled.slider();
        // 34 pixel arrows and scaleY(4) = 7: a bar of 41.
        EXPECT_EQ(slider->minimumSizeHint(), QSize(0, 41));
        EXPECT_EQ(slider->leftButton()->pos(), QPoint(4, 4));
        const int h = slider->height();
        EXPECT_EQ(slider->track()->geometry(), QRect(int(1.25 * h), int(0.4 * h), int(500 - 2.5 * h), int(0.2 * h)));
        EXPECT_EQ(slider->rightButton()->pos(), QPoint(500 - 34 - 4, 4));
        const QImage image = labelled.grab().toImage();
        ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/slider_800x480.png")));
        EXPECT_EQ(labelled.label()->text(), str("600"));
    }
    geo->setScreenType(SCREEN_480x272);
}

TEST_F(SliderTest, ClampsAndReportsEveryValue)
{
    auto slider = make(0, 255);
    QSignalSpy values(slider.get(), &Slider::valueChanged);
    slider->setSliderValue(260);
    slider->setSliderValue(260);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1][0].toInt(), 255);
    EXPECT_FALSE(slider->rightButton()->isEnabled());
    EXPECT_TRUE(slider->leftButton()->isEnabled());
    EXPECT_EQ(slider->handleX(), 50 + 194);
    slider->setSliderValue(-3);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_FALSE(slider->leftButton()->isEnabled());
    slider->setSliderValue(100);
    EXPECT_EQ(slider->handleX(), 50 + 100 * 194 / 255);
    EXPECT_TRUE(slider->leftButton()->isEnabled() && slider->rightButton()->isEnabled());
}

TEST_F(SliderTest, WithoutRangeOrRoomTheHandleStaysAtTheTrackStart)
{
    // No range: the value is the minimum wherever it is set or dragged.
    auto flat = make(10, 10);
    QSignalSpy values(flat.get(), &Slider::valueChanged);
    flat->setSliderValue(50);
    EXPECT_EQ(flat->value(), 10);
    EXPECT_EQ(flat->handleX(), 50);
    flat->setSliderPos(120);
    EXPECT_EQ(flat->value(), 10);
    EXPECT_EQ(flat->handleX(), 50);
    QTest::mousePress(flat.get(), Qt::LeftButton, Qt::NoModifier, at(200));
    fire(flat->repeatTimer());
    QTest::mouseRelease(flat.get(), Qt::LeftButton, Qt::NoModifier, at(200));
    EXPECT_EQ(flat->value(), 10);
    EXPECT_EQ(values.last()[0].toInt(), 10);

    // A track no wider than the handle (100 - 2.5 * 40 = 0): the handle
    // stays at the start; a position gives the minimum; a value set by the
    // program is kept for the next size.
    auto narrow = std::make_unique<Slider>(nullptr, 0, 255, 5000);
    narrow->setFixedSize(100, 40);
    narrow->show();
    settle();
    ASSERT_LE(narrow->track()->width(), narrow->handle()->width());
    narrow->setSliderValue(100);
    EXPECT_EQ(narrow->handleX(), narrow->track()->x());
    EXPECT_EQ(narrow->value(), 100);
    narrow->setSliderPos(70);
    EXPECT_EQ(narrow->handleX(), narrow->track()->x());
    EXPECT_EQ(narrow->value(), 0);
    narrow->setSliderValue(100);
    narrow->setFixedSize(300, 40);
    settle();
    EXPECT_EQ(narrow->handleX(), 50 + 100 * 194 / 255);
}

// The owner sets range and steps before each use (as the image editor
// does for gamma, contrast and brightness): the knob and the end buttons
// follow the new range at once, silently; arrows and the track then step
// by the new amounts.
TEST_F(SliderTest, RangeAndStepsSetForEachUse)
{
    auto slider = make(0, 1200);
    slider->setSliderValue(600);
    QSignalSpy values(slider.get(), &Slider::valueChanged);
    slider->setMinimum(1);
    slider->setMaximum(100);
    slider->setRepeatStep(5);
    slider->setButtonStep(1);
    EXPECT_EQ(values.size(), 0);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->repeatStep(), 5);
    EXPECT_EQ(slider->buttonStep(), 1);
    // 600 lies above the new range: the knob at the right end, the right
    // arrow off.
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(slider->handleX(), 50 + 194);
    EXPECT_FALSE(slider->rightButton()->isEnabled());
    EXPECT_TRUE(slider->leftButton()->isEnabled());

    slider->setSliderValue(12);
    EXPECT_EQ(slider->handleX(), 50 + 11 * 194 / 99);
    QTest::mouseClick(slider->rightButton(), Qt::LeftButton);
    EXPECT_EQ(slider->value(), 13);
    QTest::mouseClick(slider->leftButton(), Qt::LeftButton);
    QTest::mouseClick(slider->leftButton(), Qt::LeftButton);
    EXPECT_EQ(slider->value(), 11);
    QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, at(240));
    EXPECT_EQ(slider->value(), 16);
    fire(slider->repeatTimer());
    EXPECT_EQ(slider->value(), 21);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, at(240));

    // Back to a wide range: the value stays, the knob moves to its place.
    slider->setMinimum(0);
    slider->setMaximum(1200);
    EXPECT_EQ(slider->value(), 21);
    EXPECT_EQ(slider->handleX(), 50 + 21 * 194 / 1200);
    EXPECT_TRUE(slider->leftButton()->isEnabled() && slider->rightButton()->isEnabled());
    // A minimum raised above the value clamps it up and turns the left arrow off.
    slider->setMinimum(50);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(slider->leftButton()->isEnabled());
    // Only the owner's value and the touches were reported (the release
    // reports once more).
    EXPECT_EQ(values.size(), 7);
}

TEST_F(SliderTest, ArrowAndPageStepsWithRepeat)
{
    auto slider = make(0, 255);
    QTest::mouseClick(slider->rightButton(), Qt::LeftButton);
    EXPECT_EQ(slider->value(), 10);
    QTest::mouseClick(slider->leftButton(), Qt::LeftButton);
    EXPECT_EQ(slider->value(), 0);

    // A finger right of the handle: one page at once, then the repeat.
    QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, at(240));
    EXPECT_EQ(slider->value(), 100);
    EXPECT_TRUE(slider->repeatTimer()->isActive());
    EXPECT_EQ(slider->repeatTimer()->interval(), 500);
    fire(slider->repeatTimer());
    EXPECT_EQ(slider->value(), 200);
    EXPECT_EQ(slider->repeatTimer()->interval(), 100);
    fire(slider->repeatTimer());
    EXPECT_EQ(slider->value(), 255);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, at(240));
    EXPECT_FALSE(slider->repeatTimer()->isActive());

    // Left of the handle; the repeat stops when the handle reaches the finger.
    slider->setSliderValue(255);
    QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, at(170));
    EXPECT_EQ(slider->value(), 155);
    fire(slider->repeatTimer());
    EXPECT_EQ(slider->value(), 155);
    EXPECT_FALSE(slider->repeatTimer()->isActive());
    QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, at(170));
}

TEST_F(SliderTest, DragsToBothEnds)
{
    auto slider = make(0, 1200);
    slider->setSliderValue(600);
    const int handle = slider->handleX();
    QSignalSpy values(slider.get(), &Slider::valueChanged);
    QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, at(handle + 2));
    EXPECT_TRUE(slider->isDragging());
    EXPECT_EQ(values.size(), 0);
    QTest::mouseMove(slider.get(), at(299));
    EXPECT_EQ(slider->value(), 1200);
    EXPECT_FALSE(slider->rightButton()->isEnabled());
    QTest::mouseMove(slider.get(), at(1));
    EXPECT_EQ(slider->value(), 0);
    EXPECT_FALSE(slider->leftButton()->isEnabled());
    QTest::mouseMove(slider.get(), at(2 + 50 + 97));
    EXPECT_EQ(slider->value(), 600);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, at(2 + 50 + 97));
    EXPECT_EQ(slider->value(), 600);
}

TEST_F(SliderTest, HidesAfterTheTimeoutOnce)
{
    auto slider = make();
    QSignalSpy deactivated(slider.get(), &Slider::deactivated);
    EXPECT_EQ(slider->hideTimer()->interval(), 600000);
    EXPECT_TRUE(slider->hideTimer()->isActive());
    // A touch restarts the time.
    slider->hideTimer()->stop();
    QTest::mouseClick(slider->rightButton(), Qt::LeftButton);
    EXPECT_TRUE(slider->hideTimer()->isActive());
    fire(slider->hideTimer());
    EXPECT_FALSE(slider->isVisible());
    EXPECT_FALSE(slider->hideTimer()->isActive());
    slider->hide();
    EXPECT_EQ(deactivated.size(), 1);
    // Not used while hidden: the timer stays off.
    slider->setSliderValue(20);
    slider->keepSliderVisible();
    EXPECT_FALSE(slider->hideTimer()->isActive());
}

TEST_F(SliderTest, WithTimeoutZeroItHidesAtTheNextTurnOfTheEventLoop)
{
    setSliderTimeOutSetting("0");
    auto slider = std::make_unique<Slider>(nullptr, 0, 255, 5000);
    setSliderTimeOutSetting(SuiteTimeOut);
    slider->setFixedSize(300, 40);
    QSignalSpy deactivated(slider.get(), &Slider::deactivated);
    slider->show();
    EXPECT_TRUE(slider->hideTimer()->isActive());
    EXPECT_EQ(slider->hideTimer()->interval(), 0);
    fire(slider->hideTimer());
    EXPECT_FALSE(slider->isVisible());
    EXPECT_EQ(deactivated.size(), 1);
}

TEST_F(SliderTest, HidingChainReportsOncePerWidget)
{
    SliderWithLabel single(nullptr, 0, 1200, 5000);
    single.resize(300, 60);
    SliderMinMaxWithLabel pairWithLabels(nullptr, 0, 65520, 10, 5000);
    pairWithLabels.resize(300, 120);
    single.show();
    pairWithLabels.show();
    settle();
    SliderMinMax *pair = pairWithLabels.pair();
    QSignalSpy singleSlider(single.slider(), &Slider::deactivated);
    QSignalSpy singleLabelled(&single, &SliderWithLabel::deactivated);
    QSignalSpy minSlider(pair->minSlider(), &Slider::deactivated);
    QSignalSpy maxSlider(pair->maxSlider(), &Slider::deactivated);
    QSignalSpy pairSpy(pair, &SliderMinMax::deactivated);
    QSignalSpy labelled(&pairWithLabels, &SliderMinMaxWithLabel::deactivated);

    // The lower slider's time-out hides only that slider (its deactivated()
    // is not connected).
    fire(pair->minSlider()->hideTimer());
    EXPECT_FALSE(pair->minSlider()->isVisible());
    EXPECT_TRUE(pairWithLabels.isVisible());
    EXPECT_EQ(minSlider.size(), 1);
    EXPECT_EQ(pairSpy.size(), 0);
    // Showing the pair again shows both and starts both timers.
    pairWithLabels.hide();
    pairWithLabels.show();
    settle();
    EXPECT_TRUE(pair->minSlider()->isVisible() && pair->minSlider()->hideTimer()->isActive());
    minSlider.clear();
    maxSlider.clear();
    pairSpy.clear();
    labelled.clear();

    // The upper slider's time-out hides the chain; the lower slider, hidden
    // with its parent, was no longer visible by itself and says nothing,
    // but its timer stops.
    fire(pair->maxSlider()->hideTimer());
    fire(single.slider()->hideTimer());
    for (QWidget *w : std::initializer_list<QWidget *>{&single, single.slider(), &pairWithLabels, pair,
                                                       pair->minSlider(), pair->maxSlider()})
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    EXPECT_EQ(singleSlider.size(), 1);
    EXPECT_EQ(singleLabelled.size(), 1);
    EXPECT_EQ(minSlider.size(), 0);
    EXPECT_EQ(maxSlider.size(), 1);
    EXPECT_EQ(pairSpy.size(), 1);
    EXPECT_EQ(labelled.size(), 1);
    EXPECT_FALSE(pair->minSlider()->hideTimer()->isActive());
    EXPECT_FALSE(pair->maxSlider()->hideTimer()->isActive());
}

TEST_F(SliderTest, LabelShowsTheValueAndHidesWithItsSlider)
{
    SliderWithLabel labelled(nullptr, 0, 1200, 5000);
    labelled.resize(300, 60);
    labelled.show();
    settle();
    QSignalSpy values(&labelled, &SliderWithLabel::valueChanged);
    QSignalSpy deactivated(&labelled, &SliderWithLabel::deactivated);
    EXPECT_EQ(labelled.label()->text(), str("0"));
    labelled.setSliderValue(700);
    EXPECT_EQ(labelled.label()->text(), str("700"));
    EXPECT_EQ(values.last()[0].toInt(), 700);
    EXPECT_LT(labelled.label()->geometry().bottom(), labelled.slider()->geometry().top() + 1);
    fire(labelled.slider()->hideTimer());
    EXPECT_FALSE(labelled.isVisible());
    EXPECT_EQ(deactivated.size(), 1);
}

TEST_F(SliderTest, PairKeepsItsDistance)
{
    SliderMinMaxWithLabel labelled(nullptr, 0, 65520, 10, 5000);
    labelled.resize(300, 120);
    labelled.show();
    settle();
    SliderMinMax *pair = labelled.pair();
    QSignalSpy mins(pair, &SliderMinMax::valueChangedMin);
    QSignalSpy maxs(pair, &SliderMinMax::valueChangedMax);
    QSignalSpy deactivated(&labelled, &SliderMinMaxWithLabel::deactivated);
    labelled.setSliderValues(20, 30);
    EXPECT_EQ(pair->minSlider()->value(), 20);
    EXPECT_EQ(pair->maxSlider()->value(), 30);
    // The upper slider to 25 is pushed back to 30; only 30 is reported.
    maxs.clear();
    pair->maxSlider()->setSliderValue(25);
    EXPECT_EQ(pair->maxSlider()->value(), 30);
    ASSERT_EQ(maxs.size(), 1);
    EXPECT_EQ(maxs[0][0].toInt(), 30);
    // The lower one likewise.
    mins.clear();
    pair->minSlider()->setSliderValue(28);
    EXPECT_EQ(pair->minSlider()->value(), 20);
    EXPECT_EQ(mins.last()[0].toInt(), 20);

    // Upwards: the upper slider first.
    mins.clear();
    maxs.clear();
    QList<QString> order;
    QObject::connect(pair, &SliderMinMax::valueChangedMin, [&order](int v) { order << str("min %1").arg(v); });
    QObject::connect(pair, &SliderMinMax::valueChangedMax, [&order](int v) { order << str("max %1").arg(v); });
    labelled.setSliderValues(40, 60);
    EXPECT_EQ(order, (QList<QString>{str("max 60"), str("min 40")}));
    EXPECT_EQ(labelled.minLabel()->text(), str("40"));
    EXPECT_EQ(labelled.maxLabel()->text(), str("60"));
    // Max label on top, then the upper slider, 10 pixels, the lower slider.
    EXPECT_LT(labelled.maxLabel()->y(), pair->y());
    EXPECT_GT(labelled.minLabel()->y(), pair->y());
    EXPECT_EQ(pair->minSlider()->y() - pair->maxSlider()->geometry().bottom() - 1, 10);

    // The upper slider's time-out hides the whole chain once.
    fire(pair->maxSlider()->hideTimer());
    EXPECT_FALSE(labelled.isVisible());
    EXPECT_EQ(deactivated.size(), 1);
}

} // namespace
