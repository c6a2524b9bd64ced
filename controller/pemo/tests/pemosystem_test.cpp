// The Pemo system module in the whole controller on the simulated board:
// its service actions and counters, service mode with the Pemo's LEDs and
// keys, the temperature judgement, the laser power clamping of a mode, and
// the wiring of the pool.
#include "scannerfixture.h"

#include "i2cdevices.h"
#include "vroctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the system module inside the running controller and checks the outcome both in the
// modules and on the simulated board. Apart from the pool check and the calibration, the tests
// first tick the system to its idle state, because the start-up itself moves the transport and
// counts its run. Requests go in through action(), setup() or start(), and effects that take time
// are awaited with a limit counted in ticks of 10 ms. The order inside a test matters, since later
// checks build on counters, warnings and settings left by earlier steps.
class PemoSystemTest : public PemoScannerTest {};

TEST_F(PemoSystemTest, PoolHoldsTheTwelveModulesInExecutionOrder)
{
    // Must stop the test on failure, because the loop below indexes objpool up to 11.
    ASSERT_EQ(12, objpoolsize);
    const int entities[12] = {ENTITY_STATISTIC, ENTITY_HWIO,      ENTITY_DISPLAY,     ENTITY_ENTRY,
                              ENTITY_SLOT,      ENTITY_TRANSPORT, ENTITY_ERASE,       ENTITY_IMAGER,
                              ENTITY_KEYBOARD,  ENTITY_IMAGEPOOL, ENTITY_SCANMANAGER, ENTITY_SYSTEM};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(entities[i], objpool[i]->getEntityId()) << i;
    // Both casts go to the pointer type of the global, so the same object is compared at the same
    // base-class address.
    EXPECT_EQ(&sys(), static_cast<VROBase *>(sysctrl));
    EXPECT_EQ(static_cast<VROSlot *>(&model->slot()), slot);
    EXPECT_EQ(nullptr, TCon);
    // The slot has no instance number.
    EXPECT_STREQ("SLOT", model->slot().getEntityName());
    char section[64] = "";
    model->slot().GetReportSection(section, sizeof section);
    EXPECT_STREQ("SLOT", section);
    EXPECT_STREQ("PemoCTRL", pFirmwareName);
    // Without the demo flag the board's acquisition FPGA streams.
    EXPECT_FALSE(model->usesDemoChain());
    EXPECT_NE(nullptr, model->grabber());
}

TEST_F(PemoSystemTest, ServiceActionsListAndCounters)
{
    char *text = nullptr;
    int length = 0;
    // The last argument is the filter; an action whose mask does not match it is left out of the
    // text, while getActions() still holds the full table.
    ASSERT_EQ(0, sys().getActionList(&text, &length, 4));
    const std::string list(text);
    EXPECT_NE(std::string::npos, list.find("Start image transport"));
    EXPECT_EQ(std::string::npos, list.find("Reset eraser statistic")) << "mask 3 is not offered to filter 4";
    ASSERT_EQ(26u, sys().getActions().size());
    EXPECT_EQ(201, std::next(sys().getActions().begin(), 20)->id);
    EXPECT_EQ(332, sys().getActions().back().id);

    // The start-up run has to be over before counters are set, or its own counting would mix with
    // the values below.
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    PemoStatistic &st = model->statistic();
    st.Memorize(STAT_ERASE_STARTS_1, 12);
    st.Memorize(STAT_ERASE_RUN_1, 340);
    st.Memorize(STAT_ERROR_ERASOR, 2);
    st.Memorize(STAT_ERROR_ENTRY_BLOCKED, 3);
    st.Memorize(STAT_ENTRY_FEEDS_1, 40);
    st.Memorize(STAT_ERROR_TRANSPORT_TIMEOUT, 5);
    // Action 51 clears the eraser's starts and run time but leaves its error count of 2, which
    // takes action 602.
    EXPECT_EQ(0, sys().action(51));
    EXPECT_EQ(0u, st.getEvent(STAT_ERASE_STARTS_1));
    EXPECT_EQ(0u, st.getEvent(STAT_ERASE_RUN_1));
    EXPECT_EQ(2u, st.getEvent(STAT_ERROR_ERASOR));
    EXPECT_EQ(0, sys().action(602));
    EXPECT_EQ(0u, st.getEvent(STAT_ERROR_ERASOR));
    EXPECT_EQ(0, sys().action(603));
    EXPECT_EQ(0u, st.getEvent(STAT_ERROR_ENTRY_BLOCKED));
    EXPECT_EQ(0u, st.getEvent(STAT_ENTRY_FEEDS_1));
    // Kept for the comparison after action 40, which copies this distance as the state at the last
    // service. Action 601 clears the counter itself and therefore has to come later.
    const unsigned long run = st.getEvent(STAT_TRANSPORT_RUN);
    EXPECT_GT(run, 0u) << "the start-up run";
    // Maintenance done: the warning that asked for it goes with it.
    st.Memorize(STAT_SYSTEM_ON_TIME, 4500 * 3600 + 1);
    // The on-time was set to 4500 hours in seconds plus one, 16200001, which is enough to make
    // maintenance due.
    ASSERT_TRUE(sys().isMaintenanceNeeded());
    sys().setWarning(-10018); // as the start-up raises it
    EXPECT_EQ(0, sys().action(40));
    EXPECT_EQ(0, sys().getWarning());
    EXPECT_EQ(0, sys().getCondition()->code);
    EXPECT_EQ(run, st.getEvent(STAT_LAST_SERVICE_TRANSPORT_RUN));
    EXPECT_GT(st.getEvent(STAT_LAST_SERVICE_DATE), 1600000000u) << "the date of the service";
    EXPECT_EQ(0, sys().action(601));
    EXPECT_EQ(0u, st.getEvent(STAT_TRANSPORT_RUN));
    EXPECT_EQ(0u, st.getEvent(STAT_ERROR_TRANSPORT_TIMEOUT));

    // Transport and slider.
    EXPECT_EQ(0, sys().action(201));
    EXPECT_EQ(TRANSPORT_RUN, model->transport().getState());
    EXPECT_EQ(0, sys().action(200));
    EXPECT_EQ(TRANSPORT_IDLE, model->transport().getState());
    // Action 332 is refused with -13 in this state, while 331 moves the slider back and 330
    // returns it to the centre.
    EXPECT_EQ(-13, sys().action(332));
    EXPECT_EQ(0, sys().action(331));
    EXPECT_TRUE(tickUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Back; }, 200));
    EXPECT_EQ(0, sys().action(330));
    EXPECT_TRUE(tickUntil([&] { return pemo().sliderPosition() == SimPemoBoard::Slider::Center; }, 400));
    // A number that is not in the action table gives -21.
    EXPECT_EQ(-21, sys().action(4711));
}

TEST_F(PemoSystemTest, ServiceModeShowsItsLedsAndTheCoverTakenOff)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    // Action 2 enters service mode and action 1 further down leaves it again; slot and entry
    // follow some ticks later, so each is awaited separately.
    ASSERT_EQ(0, sys().action(2));
    ASSERT_TRUE(reachState(SYS_SERVICE, 5));
    EXPECT_EQ(3, model->display().getCurrentScreen());
    ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_SERVICE; }, 20));
    ASSERT_TRUE(tickUntil([&] { return model->entry().getState() == ENTRY_SERVICE_CLEAN; }, 300))
        << model->entry().getStateName(-1);
    ticks(30);
    long bits = 0;
    int value = 0;
    ASSERT_EQ(0, model->display().getProperty("sys-leds", &value));
    bits = value;
    // The mask 0x3000 picks the two service bits out of the LED word: 0x1000 in service mode,
    // 0x2000 with the cover off, and neither once service mode is left.
    EXPECT_EQ(0x1000, bits & 0x3000);

    // The cover taken off: the service LED changes; back on with the slider
    // at the centre: as before.
    pemo().setCoverInPlace(false);
    ticks(40);
    ASSERT_EQ(0, model->display().getProperty("sys-leds", &value));
    EXPECT_EQ(0x2000, value & 0x3000);
    pemo().setCoverInPlace(true);
    ticks(40);
    ASSERT_EQ(0, model->display().getProperty("sys-leds", &value));
    EXPECT_EQ(0x1000, value & 0x3000);

    ASSERT_EQ(0, sys().action(1));
    ASSERT_TRUE(reachState(SYS_IDLE, 5));
    ASSERT_EQ(0, model->display().getProperty("sys-leds", &value));
    EXPECT_EQ(0, value & 0x3000);
    ASSERT_TRUE(tickUntil([&] { return model->entry().getState() == ENTRY_IDLE; }, 500))
        << model->entry().getStateName(-1);
    EXPECT_EQ(0, model->entry().getError());
}

TEST_F(PemoSystemTest, TemperaturesAgainstTheLimitsAndTheFan)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    struct Case {
        double eraser, board;
        int result, fan;
    };
    // The rows run in order on one controller, so the returns to 40 degrees also prove that result
    // and fan fall back. The eraser still passes at 50, warns at 51 and 60 and fails at 61; the
    // board passes at 60 and fails at 61. In the row 55/61 the board's error takes precedence over
    // the eraser's warning.
    const Case cases[] = {
        {40, 40, 0, 0},     {50, 40, 0, 0}, {51, 40, -10008, 0}, {60, 40, -10008, 0},
        {61, 40, -1150, 1}, {40, 40, 0, 0}, {55, 61, -1010, 1},  {40, 60, 0, 0},
    };
    for (const Case &c : cases) {
        pemo().setTemperature(I2C_ADDR_FM75_ERASER, c.eraser);
        pemo().setTemperature(I2C_ADDR_FM75_MAIN, c.board);
        // 101 ticks are 1010 ms, just over a second.
        ticks(101); // a reading of the sensors
        EXPECT_EQ(c.result, sys().checkTemperatures()) << c.eraser << " " << c.board;
        EXPECT_EQ(c.fan, pemo().fanLevel()) << c.eraser << " " << c.board;
    }
}

TEST_F(PemoSystemTest, WithoutAutomaticLaserPowerTheModesAreNeverTouched)
{
    setDeviceSetting("Laser", "PowerStepLimit", "6");
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    sys().getDeviceIni().load("/opt/device.ini");
    // The text is copied out before the ini object goes out of scope, so it stays valid for the
    // comparison after setup().
    const std::string before = [] {
        ini2 m("/opt/modes.ini");
        return std::string(m.getBuffer());
    }();
    // Mode 0x31 is the section Mode-{00000031} read further down.
    EXPECT_EQ(0, sys().setup(0x31, 0, 0, 0));
    ini2 after("/opt/modes.ini");
    EXPECT_EQ(before, std::string(after.getBuffer()));
    EXPECT_EQ(0, sys().getLaserPowerAutomatic());

    // Switched on, the mode's power step 8 becomes the limit 6.
    ini2 &device = sys().getDeviceIni();
    // The reference leads to the system's own settings, so the change takes effect without loading
    // the file again.
    device.set("UserSettings", "LaserPowerAutomatic", 1L);
    EXPECT_EQ(0, sys().setup(0x31, 0, 0, 0));
    // A new object reads the file again, which shows that setup() stored the clamped step and not
    // only used it.
    ini2 clamped("/opt/modes.ini");
    long step = 0;
    clamped.get("Mode-{00000031}", "Laser", &step, 0L);
    EXPECT_EQ(6, step);
    EXPECT_NE(std::string::npos, std::string(clamped.getBuffer()).find("Reduce Laser power by FW"));
    // The driver counts its steps from 0, so step 6 is the value 5; SimBoard::laserShare() turns
    // that into (5 + 1) / 8 of full power.
    EXPECT_EQ(5, pemo().laserPowerStep()) << "the driver takes step 6";
    EXPECT_TRUE(logged("Laserpower=8 to high"));
}

} // namespace

namespace {

// The scan set-up measures the ADC offset with the high voltage off and the
// stray light with it on, on the board's own signal.
TEST_F(PemoSystemTest, CalibrationMeasuresTheBoardsOffsetAndStrayLight)
{
    bootAndConnect();
    pemo().setAdcZero(240);
    pemo().setAmbientLight(1000);
    startAndOpen();
    EXPECT_EQ(240, model->sampler().getADCOffset());
    // fpgaWord() returns an unsigned word, and the cast reads it as the signed offset.
    EXPECT_EQ(240, static_cast<int16_t>(pemo().fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_ADC_OFFSET)))
        << "the offset is programmed";
    EXPECT_EQ(-10000, model->sampler().getWarning()) << "the stray light is above the threshold's limit";
    EXPECT_TRUE(logged("Ambient light level too high: 1000"));

    // In the dark the next start finds nothing to warn about.
    ASSERT_EQ(0, sys().stopRequest());
    // The run has to be ended and the system back in its connected state before a second start.
    ASSERT_TRUE(reachState(SYS_CONNECTED, 500));
    pemo().setAmbientLight(10);
    // Cleared by hand so that the 0 expected below shows that the second calibration raised no
    // warning of its own.
    model->sampler().setWarning(0);
    startAndOpen();
    EXPECT_EQ(0, model->sampler().getWarning());
    EXPECT_TRUE(logged("Ambient light level is: 10"));
}

} // namespace
