// The slot status display on the 480x272 screen with the wide preview
// (W = 439), built by the host screen from its parameters: the layouts of
// LEDs and animations, LED colours from the slot state text, blinking by
// tick, the plate-feeding animation's phases and its stop state. The
// display's timer is driven by sending its timer event; nothing waits.
// Each step leaves a PNG in test_output.
#include <memory>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "previewhost.h"
#include "screensetup.h"
#include "slotstatusled.h"

namespace {

// Decodes the literal as UTF-8 whatever the build's cast settings; a null pointer would give a
// null string.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The order matters: colourName() indexes its table with these values.
enum Colour { Grey, Red, Orange, Green, Other };

// The table must keep the order and the number of the enumerators; a new colour without a name
// here would be read past the table's end.
const char *colourName(Colour c)
{
    static const char *const names[] = {"grey", "red", "orange", "green", "other"};
    return names[c];
}

// The LED colours as the style sheets paint them, taken in the middle of
// the bar.
Colour classify(QColor c)
{
    // Each range is wide enough for the shading of the painted bar, and no two overlap: red and
    // orange, for instance, both need much red, but red takes green up to 85 and orange takes it
    // from 140.
    const int r = c.red(), g = c.green(), b = c.blue();
    // Grey needs nearly equal channels of middle brightness, so (192, 192, 192) passes while white
    // (255) and black (0) end up as Other.
    if (qAbs(r - g) < 8 && qAbs(g - b) < 8 && r >= 140 && r <= 215)
        return Grey;
    if (r >= 195 && g >= 45 && g <= 85 && b < 10)
        return Red;
    if (r >= 250 && g >= 140 && g <= 205 && b < 10)
        return Orange;
    // A light green: it needs 120 to 170 of red as well, so a pure (0, 255, 0) is Other.
    if (r >= 120 && r <= 170 && g >= 205 && b < 40)
        return Green;
    // A colour outside the ranges is not rounded to the nearest one, so a wrongly painted LED
    // fails the comparison.
    return Other;
}

// These are compared with single pixels for equality, without the tolerance that classify()
// allows.
const QColor Hand1(160, 0, 160);
const QColor Hand2(0, 160, 160);
// The hand colours expected when one animation spans the whole width; the narrow animations must
// show Hand1 and Hand2 instead.
const QColor Hand1Wide(120, 0, 120);
const QColor Hand2Wide(0, 120, 120);
const QColor Arrow(0, 160, 0);
const QColor Foreground(0, 0, 200);

// Fixture for the display inside its host. The slot text and the screen rotation live outside the
// host, so SetUp() and TearDown() bring them back to a known state around each test.
class SlotDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        // Creates missing parent directories too. The result of saving a picture is not checked,
        // so without the directory the PNGs would be missing unnoticed.
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }
    void SetUp() override { setSlotLeds(str("0,0,0,0,0,0")); }
    void TearDown() override
    {
        // Back to no rotation (360 gives 0).
        if (ScreenGeometryManager::getInstance()->screenRotation() != 0)
            ScreenGeometryManager::getInstance()->setScreenRotation(360);
    }

    // Builds a shown host whose display moves on only by host->tick(). The display's own timer is
    // stopped before settle() processes events; otherwise a 200 ms tick could slip in and shift
    // every tick count the tests rely on. The caller owns the host.
    static std::unique_ptr<PreviewHostScreen> makeHost(const QVariantMap &params)
    {
        auto host = std::make_unique<PreviewHostScreen>(nullptr);
        host->screenInit(params);
        host->stopDisplayTimer();
        host->show();
        settle();
        return host;
    }

    // Lets pending changes be processed, then renders the display with its children. The checks
    // use the returned image; the PNG is only for looking at.
    static QImage shot(PreviewHostScreen *host, const QString &name)
    {
        settle();
        const QImage image = host->display()->grab().toImage();
        image.save(str(GUI_TEST_OUTPUT "/slotdisplay_") + name + str(".png"));
        return image;
    }

    // Takes a zero-based LED index and reads one pixel, translated from the label to the display.
    // With four LEDs 96 wide, the second label is 92 wide and starts at 114 + 2, so the pixel is
    // (116 + 46, 2 + 4) = (162, 6).
    static Colour ledColour(const QImage &image, PreviewHostScreen *host, int led)
    {
        const QLabel *label = host->display()->leds().at(led)->ledLabel();
        const QPoint centre = label->mapTo(host->display(), QPoint(label->width() / 2, 4));
        return classify(image.pixelColor(centre));
    }
};

TEST_F(SlotDisplayTest, LaysOutLedsAndAnimations)
{
    // The LEDs take the top 14 rows and leave 128 - 14 = 114 for the animations.
    const int W = 439, H = 128, led = 14, a = H - led;
    struct Case {
        const char *name;
        QVariantMap params;
        bool rotated;
        QList<int> ledX; // by LED number 1, 2, ...
        int ledWidth;
        QList<QRect> animations; // placed animations, in order
        QList<int> numbers;      // their numbers
    };
    // Beside four animations the LEDs are 96 wide at a step of 114, with gaps of 18: 342 + 96 =
    // 438, one pixel short of W. Above a single animation they are 91 wide at a step of 116, with
    // gaps of 25: 348 + 91 = 439. A single animation shared by four LEDs, or one without any LED,
    // carries the number 0.
    const QList<Case> cases = {
        {"one_led", {{str("numSlots"), 1}}, false, {0}, W, {QRect(0, led, W, a)}, {1}},
        {"four_and_four",
         {{str("numSlots"), 4}},
         false,
         {0, 114, 228, 342},
         96,
         {QRect(0, led, 96, a), QRect(114, led, 96, a), QRect(228, led, 96, a), QRect(342, led, 96, a)},
         {1, 2, 3, 4}},
        {"four_and_one",
         {{str("numSlots"), 4}, {str("singleAnimationWidget"), true}},
         false,
         {0, 116, 232, 348},
         91,
         {QRect(0, led, W, a)},
         {0}},
        {"four_and_preview",
         {{str("numSlots"), 4}, {str("scanning"), true}},
         false,
         {0, 116, 232, 348},
         91,
         {QRect(0, led, W, a)},
         {0}},
        // Rotated screens reverse the LEDs: number 1 at the right; each
        // animation stays under its own LED.
        {"four_and_four_reversed",
         {{str("numSlots"), 4}},
         true,
         {342, 228, 114, 0},
         96,
         {QRect(342, led, 96, a), QRect(228, led, 96, a), QRect(114, led, 96, a), QRect(0, led, 96, a)},
         {1, 2, 3, 4}},
        {"four_and_one_reversed",
         {{str("numSlots"), 4}, {str("singleAnimationWidget"), true}},
         true,
         {348, 232, 116, 0},
         91,
         {QRect(0, led, W, a)},
         {0}},
        // No LED: the first animation takes the whole display.
        {"no_led",
         {{str("numSlots"), 0}, {str("singleAnimationWidget"), true}},
         false,
         {},
         0,
         {QRect(0, 0, W, H)},
         {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rotation has to be set before makeHost(), so that the display is built under it.
        if (c.rotated)
            ScreenGeometryManager::getInstance()->setScreenRotation(90);
        auto host = makeHost(c.params);
        SlotInformation *display = host->display();
        EXPECT_EQ(display->isReversed(), c.rotated);
        EXPECT_EQ(display->size(), QSize(W, H));
        // Stops the test here on a wrong count, because the loop below indexes both lists
        // together.
        ASSERT_EQ(display->leds().size(), c.ledX.size());
        for (int i = 0; i < c.ledX.size(); ++i) {
            SlotStatusLed *l = display->leds().at(i);
            EXPECT_EQ(l->geometry(), QRect(c.ledX[i], 0, c.ledWidth, led)) << i;
            // The list follows the LED numbers, not the places: on the reversed screen
            // leds().at(0) is still number 1, though it stands at x = 342.
            EXPECT_EQ(l->numberLabel()->text(), QString::number(i + 1));
            // The label starts 2 pixels down but is as high as its LED, so its lowest two rows are
            // clipped.
            EXPECT_EQ(l->ledLabel()->geometry(), QRect(2, 2, c.ledWidth - 4, led)) << i;
        }
        for (int j = 0; j < c.animations.size(); ++j) {
            ISingleSlot *slot = display->animations().at(j);
            EXPECT_EQ(slot->geometry(), c.animations[j]) << j;
            EXPECT_EQ(slot->numberLabel()->text(), QString::number(c.numbers[j])) << j;
            EXPECT_TRUE(slot->numberLabel()->isHidden());
        }
        const QImage image = shot(host.get(), str(c.name));
        // Before any colour the LEDs show the white of their slot; the
        // animations show their foreground only.
        for (int i = 0; i < c.ledX.size(); ++i)
            EXPECT_EQ(ledColour(image, host.get(), i), Grey) << i; // "0,0,..." is grey
        // A slot that is not a SlotAnimation gives null here and skips the picture checks.
        if (auto *animation = qobject_cast<SlotAnimation *>(display->animations().first())) {
            EXPECT_TRUE(animation->firstHandLabel()->isHidden());
            EXPECT_TRUE(animation->arrowLabel()->isHidden());
            const QPoint fg = animation->foregroundLabel()->mapTo(display, QPoint(150, 20));
            // The point lies 150 pixels into the foreground, which can be beyond a 96 pixel wide
            // animation, where it is clipped; then there is nothing to compare.
            if (display->rect().contains(fg) && fg.x() < animation->geometry().right()) {
                EXPECT_EQ(image.pixelColor(fg), Foreground);
            }
        }
        // The host goes while its rotation is still set, then TearDown(), called by hand, restores
        // the screen for the next case. The framework's own call at the end does no harm, since it
        // acts only on a rotation other than 0, and it also covers a case left early by an ASSERT.
        host.reset();
        TearDown();
    }
}

TEST_F(SlotDisplayTest, OneTimerOf200MsDrivesTheDisplay)
{
    // Built without a host, so that its timer is still running and can be found.
    SlotInformation display(nullptr, 2, false);
    const QList<QAbstractEventDispatcher::TimerInfo> timers = QAbstractEventDispatcher::instance()->registeredTimers(
        &display);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].timerId, display.tickTimerId());
    EXPECT_EQ(timers[0].interval, 200);
    // Timer events of other timers are not ticks.
    QTimerEvent other(display.tickTimerId() + 1000);
    // sendEvent() delivers at once, so the count can be read on the next line.
    QCoreApplication::sendEvent(&display, &other);
    EXPECT_EQ(display.tick(), 0);
    QTimerEvent own(display.tickTimerId());
    QCoreApplication::sendEvent(&display, &own);
    EXPECT_EQ(display.tick(), 1);
}

TEST_F(SlotDisplayTest, LedColoursFollowTheSlotStateText)
{
    auto host = makeHost({{str("numSlots"), 4}, {str("singleAnimationWidget"), true}});
    struct Case {
        const char *text;
        QList<Colour> colours;
    };
    // The entries are bit sets, one per LED from the left: 4 gives red, 1 or 16 orange, 2 green,
    // and the first match in that order wins. So 20 = 16 + 4 is red, 3 = 2 + 1 orange and 18 = 16
    // + 2 orange.
    const QList<Case> cases = {
        {"2,4,,64,0,0", {Green, Red, Grey, Grey}},
        {"20,1,16,65,0,0", {Red, Orange, Orange, Grey}}, // red before orange; 0x41 blinks
        {"3,6,5,18", {Orange, Red, Red, Orange}},
        // Not a number, and entries missing from a short text: state 0.
        {"abc,2", {Grey, Green, Grey, Grey}},
        {"", {Grey, Grey, Grey, Grey}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        setSlotLeds(str(c.text));
        // The offset of c in the list's storage is the case's index, which gives the pictures
        // leds_0 to leds_4.
        const QImage image = shot(host.get(), str("leds_") + QString::number(&c - cases.data()));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ledColour(image, host.get(), i), c.colours[i])
                << i << " is " << colourName(ledColour(image, host.get(), i));
    }
    // The style sheets are the LED's whole style.
    setSlotLeds(str("2,4,1,64,0,0"));
    // Pixels only tell the colour class; comparing the whole sheets also catches a change in any
    // other property.
    const QVector<SlotStatusLed *> &leds = host->display()->leds();
    EXPECT_EQ(leds[0]->ledLabel()->styleSheet(), SlotStatusLed::styleGreen());
    EXPECT_EQ(leds[1]->ledLabel()->styleSheet(), SlotStatusLed::styleRed());
    EXPECT_EQ(leds[2]->ledLabel()->styleSheet(), SlotStatusLed::styleOrange());
    EXPECT_EQ(leds[3]->ledLabel()->styleSheet(), SlotStatusLed::styleGrey());
}

TEST_F(SlotDisplayTest, BlinkingLedFollowsTheTick)
{
    auto host = makeHost({{str("numSlots"), 4}, {str("singleAnimationWidget"), true}});
    setSlotLeds(str("2,4,,64,0,0"));
    // The colour changes at each multiple of three: green for ticks 3 to 5, grey for 6 to 8, green
    // again from 9. At 200 ms a tick that is 600 ms for each colour.
    const QList<Colour> blink = {Grey, Grey, Green, Green, Green, Grey, Grey, Grey, Green}; // ticks 1 .. 9
    for (int t = 1; t <= blink.size(); ++t) {
        host->tick();
        EXPECT_EQ(host->display()->tick(), t);
        const QImage image = shot(host.get(), str("blink_tick") + QString::number(t));
        EXPECT_EQ(ledColour(image, host.get(), 3), blink[t - 1]) << "tick " << t;
        // The steady LEDs keep their colours.
        EXPECT_EQ(ledColour(image, host.get(), 0), Green);
        EXPECT_EQ(ledColour(image, host.get(), 1), Red);
    }
    // A new text starts the count again: grey until the third tick.
    host->tick();
    host->tick();
    // Only the sixth entry differs, which has no LED here, yet the count must restart for all.
    // Running on from 11, the third tick below would be 14, a grey one, so the last check would
    // fail.
    setSlotLeds(str("2,4,,64,0,1"));
    EXPECT_EQ(host->display()->tick(), 0);
    host->tick();
    host->tick();
    EXPECT_EQ(ledColour(shot(host.get(), str("blink_again")), host.get(), 3), Grey);
    host->tick();
    EXPECT_EQ(ledColour(shot(host.get(), str("blink_again3")), host.get(), 3), Green);
}

TEST_F(SlotDisplayTest, AnimationPhasesAndStop)
{
    // Expected places and colours for one width of the animation. With whole-number division the
    // narrow arrow is at 38 and its hands at 52, the wide ones at 209 and 179.
    struct Kind {
        const char *name;
        QVariantMap params;
        int arrowX;
        int handX;
        QColor hand1;
        QColor hand2;
    };
    // Narrow: 96 wide, hands shifted by 24; wide: 439.
    for (const Kind &k : {Kind{"narrow", {{str("numSlots"), 4}}, (96 - 20) / 2, 24 + (96 - 40) / 2, Hand1, Hand2},
                          Kind{"wide",
                               {{str("numSlots"), 4}, {str("singleAnimationWidget"), true}},
                               (439 - 20) / 2,
                               (439 - 80) / 2,
                               Hand1Wide,
                               Hand2Wide}}) {
        SCOPED_TRACE(k.name);
        auto host = makeHost(k.params);
        auto *animation = qobject_cast<SlotAnimation *>(host->display()->animations().first());
        ASSERT_NE(animation, nullptr);
        QLabel *hand1 = animation->firstHandLabel();
        QLabel *hand2 = animation->secondHandLabel();
        QLabel *arrow = animation->arrowLabel();
        EXPECT_EQ(animation->arrowX(), k.arrowX);
        EXPECT_EQ(animation->handX(), k.handX);
        EXPECT_EQ(animation->foregroundLabel()->y(), 116 - 40 - 2);

        // State 0: still, foreground only.
        host->tick();
        EXPECT_TRUE(hand1->isHidden() && hand2->isHidden() && arrow->isHidden());

        // The new text also sets the tick count to 0, so t below is the display's own count.
        setSlotLeds(str("1,0,0,0,0,0"));
        int lastP = 0;
        QImage pictures[2]; // ticks 21 and 22
        for (int t = 1; t <= 22; ++t) {
            host->tick();
            // One round takes 22 ticks: phases 0 to 17 move, 18 to 20 rest and 21 already shows
            // the start again.
            const int phase = t % 22;
            if (phase >= 18 && phase <= 20) {
                // The last picture rests: nothing moves.
                EXPECT_TRUE(hand1->isHidden()) << t;
                EXPECT_FALSE(hand2->isHidden()) << t;
                EXPECT_FALSE(arrow->isHidden()) << t;
                // The arrow stays where phase 17 left it, at y = 4 + 17 = 21.
                EXPECT_EQ(arrow->pos(), QPoint(k.arrowX, 4 + lastP)) << t;
                continue;
            }
            const int p = phase <= 17 ? phase : 0;
            lastP = p;
            // The arrow moves one pixel a tick and the hands two. The second hand runs 6 pixels
            // higher and takes over after p = 8: at p = 9 the first is hidden at y = 22 and the
            // second shows at y = 16.
            EXPECT_EQ(arrow->geometry(), QRect(k.arrowX, 4 + p, 1000, 1000)) << t;
            EXPECT_EQ(hand1->pos(), QPoint(k.handX, 4 + 2 * p)) << t;
            EXPECT_EQ(hand2->pos(), QPoint(k.handX, 4 + 2 * p - 6)) << t;
            EXPECT_EQ(hand1->isHidden(), p > 8) << t;
            EXPECT_EQ(hand2->isHidden(), p <= 8) << t;
            EXPECT_FALSE(arrow->isHidden()) << t;
            // The first step, the first one with the second hand, and the two ticks whose pictures
            // must be equal.
            if (t == 1 || t == 9 || t == 21 || t == 22) {
                const QImage image = shot(host.get(),
                                          str("animation_") + str(k.name) + str("_tick") + QString::number(t));
                if (t >= 21)
                    pictures[t - 21] = image;
                QLabel *hand = p > 8 ? hand2 : hand1;
                // Right of the arrow, above the foreground.
                const QPoint at = hand->mapTo(host->display(), QPoint(hand->pixmap().width() - 5, 10));
                EXPECT_EQ(image.pixelColor(at), p > 8 ? k.hand2 : k.hand1) << t;
                EXPECT_EQ(image.pixelColor(arrow->mapTo(host->display(), QPoint(10, 10))), Arrow) << t;
            }
        }
        // Phase 21 (tick 21) and phase 0 (tick 22) show the same picture.
        ASSERT_FALSE(pictures[0].isNull());
        // Two null images would compare equal, hence the check before.
        EXPECT_EQ(pictures[0], pictures[1]);

        // State 0 leaves everything as it was.
        host->tick();
        // Ticks 23 and 24 are phases 1 and 2, so the arrow has left its starting place and a jump
        // back to it would be noticed.
        host->tick();
        const QPoint arrowAt = arrow->pos();
        setSlotLeds(str("0,0,0,0,0,0"));
        for (int i = 0; i < 5; ++i)
            host->tick();
        EXPECT_EQ(arrow->pos(), arrowAt);
        EXPECT_FALSE(arrow->isHidden());

        // Bit 0x40 hides hands and arrow at once and keeps them still.
        setSlotLeds(str("64,0,0,0,0,0"));
        // Checked before any tick: the new text alone has to hide them.
        EXPECT_TRUE(hand1->isHidden() && hand2->isHidden() && arrow->isHidden());
        for (int i = 0; i < 5; ++i)
            host->tick();
        EXPECT_TRUE(hand1->isHidden() && hand2->isHidden() && arrow->isHidden());
        const QImage stopped = shot(host.get(), str("animation_") + str(k.name) + str("_stopped"));
        // A hidden label keeps its place, so the arrow's position still maps to the display; the
        // slot's white shows there now.
        EXPECT_EQ(stopped.pixelColor(arrow->mapTo(host->display(), QPoint(10, 10))), QColor(255, 255, 255));
    }
}

} // namespace
