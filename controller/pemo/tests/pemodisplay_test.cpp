#include "pemofixture.h"

#include "i2cdevices.h"
#include "pemodisplay.h"
#include "pemokeyboard.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

using Leds = std::array<int, 8>;

Leds leds(const PemoDisplay &d)
{
    Leds out;
    for (int n = 0; n < 8; ++n)
        out[n] = d.getLed(n);
    return out;
}

} // namespace

// No hardware: the display only computes its LED image.
TEST(PemoDisplay, TranslatesSystemAndSlotBitsIntoLedSelectors)
{
    struct Case {
        unsigned system, slot;
        Leds expected;
    } cases[] = {
        // LED         0  1  2  3  4  5  6  7
        {0x100, 0x00, {1, 0, 1, 0, 1, 1, 1, 0}},  // as at start: ready, nothing at the slot
        {0x8000, 0x00, {2, 1, 1, 2, 1, 1, 1, 0}}, // spin-down
        {0x200, 0x00, {0, 0, 1, 0, 1, 1, 1, 0}},  {0x600, 0x00, {0, 1, 1, 0, 1, 1, 1, 0}},
        {0x1000, 0x00, {1, 0, 0, 0, 1, 1, 1, 0}}, // service mode
        {0x3000, 0x00, {1, 0, 2, 0, 1, 1, 1, 0}}, // service mode, cover off
        {0x800, 0x00, {1, 0, 1, 0, 1, 1, 2, 0}},  // the system error shows at the slot
        {0x100, 0x01, {1, 0, 1, 0, 0, 1, 1, 0}},  // plate fed
        {0x100, 0x02, {1, 0, 1, 0, 1, 0, 1, 0}},  // ready for a plate
        {0x100, 0x42, {1, 0, 1, 0, 1, 2, 1, 0}},  // waiting for the polygon motor
        {0x100, 0x05, {1, 0, 1, 0, 1, 1, 2, 0}},  // error outranks the rest
        {0x100, 0x09, {1, 0, 1, 0, 2, 1, 2, 0}},
    };
    for (const Case &c : cases) {
        PemoDisplay display;
        display.clear(0xFFFFFFFFu);
        display.set(c.system);
        display.setSlot(0, c.slot);
        EXPECT_EQ(display.execute(), 1);
        EXPECT_EQ(leds(display), c.expected) << std::hex << c.system << " " << c.slot;
    }
    PemoDisplay display;
    display.clear(0xFFFFFFFFu);
    display.set(0x800);
    display.execute();
    EXPECT_EQ(display.getSlot(0), 4u);
}

TEST(PemoDisplay, UnchangedBitsLeaveTheImageAlone)
{
    PemoDisplay display;
    EXPECT_EQ(display.execute(), 1);
    const Leds first = leds(display);
    EXPECT_EQ(display.execute(), 0);
    EXPECT_EQ(leds(display), first);
    // A bit that changes nothing on the LEDs: translated, but no change.
    display.set(0x4);
    EXPECT_EQ(display.execute(), 0);
    display.setSlot(0, 2);
    EXPECT_EQ(display.execute(), 1);
    EXPECT_EQ(display.getLed(5), 0);
}

TEST(PemoDisplay, ServiceModeShowsItsPictureAndLeavingItRecomputesBothHalves)
{
    PemoDisplay display;
    display.setSlot(0, 1);
    display.execute();
    display.setOpmode(1);
    EXPECT_EQ(display.execute(), 1);
    EXPECT_EQ(leds(display), (Leds{2, 0, 2, 0, 2, 2, 2, 0}));
    EXPECT_EQ(display.execute(), 0);
    display.setOpmode(0);
    EXPECT_EQ(display.execute(), 1);
    EXPECT_EQ(leds(display), (Leds{1, 0, 1, 0, 0, 1, 1, 0}));
}

TEST(PemoDisplay, PublishesItsBitsAsProperties)
{
    PemoDisplay display;
    ASSERT_EQ(display.getPropCount(), 3);
    EXPECT_STREQ(display.getPropName(0), "opmode");
    EXPECT_STREQ(display.getPropName(1), "sys-leds");
    EXPECT_STREQ(display.getPropName(2), "slot-leds");
    display.set(0x1000);
    display.setSlot(0, 0x42);
    int v = 0;
    ASSERT_EQ(display.getProperty("sys-leds", &v), 0);
    EXPECT_EQ(v, 0x1100);
    ASSERT_EQ(display.getProperty("slot-leds", &v), 0);
    EXPECT_EQ(v, 0x42);
    // The image bytes: LED 0 in bits 0-1 of byte 0 ... LED 7 in bits 6-7 of byte 1.
    display.execute();
    EXPECT_EQ(display.getLedImage()[0], 0x01); // 1, 0, 0, 0
    EXPECT_EQ(display.getLedImage()[1], 0x19); // 1, 2, 1, 0
}

class PemoKeyboardTest : public PemoTest {
protected:
    void SetUp() override
    {
        PemoTest::SetUp();
        keyboard.reset(new PemoKeyboard());
    }
    void TearDown() override
    {
        keyboard.reset();
        PemoTest::TearDown();
    }
    std::unique_ptr<PemoKeyboard> keyboard;
};

TEST_F(PemoKeyboardTest, SetsTheKeySelectorsAndStartsWithoutEvents)
{
    EXPECT_EQ(pemo().ledRegister(PEMO_LED_KEY_SELECT), 0x55);
    keyboard.reset();
    // Key held, cover off and a plate in sight at start: taken as they are.
    pemo().setSpinDownKey(true);
    pemo().setCoverInPlace(false);
    pemo().setTopFoil(true);
    keyboard.reset(new PemoKeyboard());
    run({keyboard.get()}, 100);
    for (int code = 1; code <= 10; ++code)
        EXPECT_EQ(keyboard->isKeyPressed(code), 0) << code;
    EXPECT_EQ(keyboard->getSensorState(1), 1);
    EXPECT_EQ(keyboard->getSensorState(3), 0);
    EXPECT_EQ(keyboard->getSensorState(4), 1);
    EXPECT_EQ(keyboard->getSensorState(5), 1);
    // A second Init does not double the keys.
    keyboard->Init(0);
    EXPECT_EQ(keyboard->getButtons().size(), 4u);
}

TEST_F(PemoKeyboardTest, DebouncedPressAndReleaseEvents)
{
    struct Case {
        const char *name;
        void (SimPemoBoard::*input)(bool);
        bool active; // input value of a pressed button
        int id, press, release, debounce;
    } cases[] = {
        {"key", &SimPemoBoard::setSpinDownKey, true, 1, 1, 2, 10},
        {"cover", &SimPemoBoard::setCoverInPlace, true, 3, 5, 6, 20},
        {"slider", &SimPemoBoard::setSliderAtCenter, true, 4, 7, 8, 20},
        {"foil", &SimPemoBoard::setTopFoil, true, 5, 9, 10, 20},
    };
    // Reads come every 5 ticks; a change counts once it has lasted for more
    // than the debounce time.
    for (const Case &c : cases) {
        const bool pressedNow = keyboard->getSensorState(c.id) > 0;
        const int first = pressedNow ? c.release : c.press;
        const int second = pressedNow ? c.press : c.release;
        (pemo().*c.input)(pressedNow ? !c.active : c.active);
        run({keyboard.get()}, c.debounce);
        EXPECT_EQ(keyboard->isKeyPressed(first), 0) << c.name << " too early";
        run({keyboard.get()}, 5);
        EXPECT_EQ(keyboard->isKeyPressed(first), first) << c.name;
        EXPECT_EQ(keyboard->isKeyPressed(first), 0) << c.name << " consumed";
        EXPECT_EQ(keyboard->getSensorState(c.id), pressedNow ? 0 : 1) << c.name;
        (pemo().*c.input)(pressedNow ? c.active : !c.active);
        run({keyboard.get()}, c.debounce + 5);
        EXPECT_EQ(keyboard->isKeyPressed(second), second) << c.name;
    }
}

TEST_F(PemoKeyboardTest, AShortPulseIsIgnoredAndInputsAreReadEveryFiveTicks)
{
    board->clearJournal();
    pemo().setSpinDownKey(true);
    run({keyboard.get()}, 10);
    pemo().setSpinDownKey(false);
    run({keyboard.get()}, 30);
    EXPECT_EQ(keyboard->isKeyPressed(1), 0);
    EXPECT_EQ(keyboard->getSensorState(1), 0);
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusRead, PEMO_FPGA_ENTRY_INPUTS), 8u);
    EXPECT_EQ(transfers(I2C_ADDR_CPU_FPGA, SimTransfer::SmbusRead, FPGA_GPIO), 8u);
}

TEST_F(PemoKeyboardTest, ASilentFpgaKeepsTheLastInputs)
{
    // A failed read must not look like a cover taken off and a plate in the
    // entry (all bits set).
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer);
    run({keyboard.get()}, 100);
    for (int code = 5; code <= 10; ++code)
        EXPECT_EQ(keyboard->isKeyPressed(code), 0) << code;
    EXPECT_EQ(keyboard->getSensorState(3), 1);
    EXPECT_TRUE(logged("[KEYBOARD] "));
    board->clearFaults();
    pemo().setCoverInPlace(false);
    run({keyboard.get()}, 25);
    EXPECT_EQ(keyboard->isKeyPressed(6), 6);
}
