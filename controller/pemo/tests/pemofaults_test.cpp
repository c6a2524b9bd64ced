// Faults of the Pemo scanner as the whole controller meets them on the
// simulated board: each gives the code the scanner shows for it, stops what
// must stop, and where the scanner can go on, it does.
#include "scannerfixture.h"

#include "i2cdevices.h"
#include "scannerpath.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Faults are set on the simulated board through pemo() and looked for in the modules, the slot and
// the system, since an error climbs through these one after the other.
class PemoFaultTest : public PemoScannerTest {
protected:
    // Ticks until the plate runs through the scanner and the system captures.
    void feedPlate(const SimPemoBoard::PlateSpec &plate = SimPemoBoard::PlateSpec())
    {
        startAndOpen();
        pemo().insertPlate(plate);
        // The slot runs first and the system follows within a few ticks, so both are awaited in
        // this order. A fault set after this helper meets a plate in motion.
        ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_RUNNING; }, 500)) << lastTransitions();
        ASSERT_TRUE(reachState(SYS_CAPTURING, 10));
    }
    // The code in the system's condition can differ from sys().getError(): with a missing slider
    // the system holds -1153 while the code shown is the entry's -1121.
    int shownCode() { return sys().getCondition()->code; }
};

TEST_F(PemoFaultTest, BlockedEntryStopsTheScanWithEntryBlocked)
{
    bootAndConnect();
    startAndOpen();
    // Only the difference is checked, so whatever was counted before the fault does not matter.
    const unsigned long counted = model->statistic().getEvent(STAT_ERROR_ENTRY_BLOCKED);
    pemo().setEntryBlocked(true);
    ASSERT_TRUE(reachState(SYS_ERROR, 100)) << lastTransitions();
    EXPECT_EQ(-1116, model->entry().getError());
    EXPECT_EQ(ENTRY_ERROR, model->entry().getState());
    // The slot takes the general code -1153 for a failed module; the cause stays with the entry.
    EXPECT_EQ(-1153, model->slot().getError());
    EXPECT_EQ(-1116, shownCode()) << "the scanner shows the entry's code";
    EXPECT_EQ(counted + 1, model->statistic().getEvent(STAT_ERROR_ENTRY_BLOCKED));
    EXPECT_TRUE(model->display().getSlot(0) & SLOT_LED_ERROR);
    // The stop reaches the drive with the entry's next read.
    ticks(210);
    EXPECT_EQ(ENTRY_CMD_STOP, pemo().entryDriveCommand()) << "the drive is stopped";
}

TEST_F(PemoFaultTest, MissingCoverIsAnErrorUntilItIsBackAndRecovered)
{
    bootAndConnect();
    pemo().setCoverInPlace(false);
    // The entry may be idle and reading only every 200 ticks, so 300 leave room for the read that
    // notices the cover.
    ASSERT_TRUE(reachState(SYS_ERROR, 300)) << lastTransitions();
    EXPECT_EQ(-1118, model->entry().getError());
    EXPECT_EQ(-1118, shownCode());
    EXPECT_EQ(ENTRY_ERROR, model->entry().getState());

    // Recovery with the cover still off goes back to the error.
    ASSERT_EQ(0, sys().recover());
    ticks(50);
    EXPECT_NE(SYS_IDLE, sys().getState());

    pemo().setCoverInPlace(true);
    ASSERT_EQ(0, sys().recover());
    // Either state ends the wait, because a recovered system may settle in one or the other. The
    // entry can still be on its way then, so it is awaited separately.
    ASSERT_TRUE(tickUntil([&] { return sys().getState() == SYS_IDLE || sys().getState() == SYS_CONNECTED; }, 3000))
        << lastTransitions();
    EXPECT_EQ(0, model->entry().getError());
    EXPECT_TRUE(tickUntil([&] { return model->entry().getState() == ENTRY_IDLE; }, 500)) << lastTransitions();
}

class PolygonTest : public PemoFaultTest {
protected:
    // Adds a mode to the default ones, under the number that bootAndConnect(0x32) asks for. The
    // file has to be in place before the controller reads its modes.
    void customiseSettings() override
    {
        const std::string modes = std::string(kPemoModesDefault) +
                                  "\n[Mode-{00000032}]\nModeName=Slow mirror\nRes_X=100\nRes_Y=100\nPMT_HV=850\n"
                                  "Laser=8\nPentaspd=5000\nThreshold=400\nLampOnTime=12\n";
        ini2 file(modes.c_str(), static_cast<int>(modes.size()));
        ASSERT_EQ(0, file.write("/opt/modes.ini"));
    }
};

TEST_F(PolygonTest, MirrorThatDoesNotReachItsSpeedInSeventySecondsStopsTheScan)
{
    bootAndConnect(0x32);
    pemo().setPolygonRamp(1.0); // the motor hardly turns faster
    ASSERT_EQ(0, sys().start());
    ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_WAITSLOTISSETUP; }, 100));
    ticks(100);
    // Only the low byte of the slot's display word is compared; other bits may be set above it.
    EXPECT_EQ(SLOT_LED_WAIT_POLYGON, model->display().getSlot(0) & 0xFF) << "waiting for the mirror";
    EXPECT_EQ(SimPemoBoard::Slider::Center, pemo().sliderPosition()) << "the entry stays closed meanwhile";
    // 7200 ticks are 72 s, which leaves a small margin over the 70 s limit.
    ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_ERROR; }, 7200)) << lastTransitions();
    EXPECT_EQ(-1160, model->slot().getError());
    EXPECT_TRUE(logged("Prisma speed not reached after 70 seconds."));
    ASSERT_TRUE(reachState(SYS_ERROR, 10));
    EXPECT_EQ(0, model->display().getSlot(0) & SLOT_LED_WAIT_POLYGON);
}

TEST_F(PemoFaultTest, LaserCurrentFaultWhileCapturingEndsTheScan)
{
    bootAndConnect();
    feedPlate();
    pemo().setLaserError(true);
    ASSERT_TRUE(reachState(SYS_ERROR, 110)) << lastTransitions();
    // This code is the system's own. The slot's general -1153 does not appear here, unlike with a
    // failing entry.
    EXPECT_EQ(-1171, sys().getError());
    EXPECT_TRUE(logged("Problem with laser current detected"));
}

class LaserLimitTest : public PemoFaultTest {
protected:
    void customiseSettings() override
    {
        setDeviceSetting("UserSettings", "LaserPowerAutomatic", "1");
        // The settings are written before the test body runs, so the test's name decides whether a
        // limit is set. Renaming that test without changing this string would give it the limit of
        // 5 as well.
        if (std::strcmp(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                        "WithoutALimitTheFaultStillEndsTheScan") != 0)
            setDeviceSetting("Laser", "PowerStepLimit", "5");
    }
};

TEST_F(LaserLimitTest, AutomaticReductionLowersTheLimitOnceThenTheFaultEndsTheScan)
{
    bootAndConnect();
    feedPlate();
    // The mode's power step was clamped to the limit before the set-up.
    ini2 modes("/opt/modes.ini");
    long step = 0;
    modes.get("Mode-{00000031}", "Laser", &step, 0L);
    EXPECT_EQ(5, step);
    // The driver's step is one below the mode's: power 5 gives 4 here, and power 4 gives 3 after
    // the reduction.
    EXPECT_EQ(4, pemo().laserPowerStep());

    pemo().setLaserError(true);
    // Opens the file anew on each call, because the controller writes the lowered limit there
    // while the test waits.
    auto limit = [] {
        ini2 device("/opt/device.ini");
        long value = 0;
        device.get("Laser", "PowerStepLimit", &value, 0L);
        return value;
    };
    ASSERT_TRUE(tickUntil([&] { return limit() == 4; }, 110)) << lastTransitions();
    EXPECT_EQ(SYS_CAPTURING, sys().getState()) << "the limit went down from 5 to 4, the scan goes on";
    EXPECT_EQ(4, model->io().getLaserPower());
    EXPECT_EQ(3, pemo().laserPowerStep()) << "the driver runs at step 4";
    // The laser fault is still set. The limit went from 5 to 4 once, and a second reduction is
    // refused, so the scan ends at power 4.
    ASSERT_TRUE(reachState(SYS_ERROR, 110)) << "no step left: " << lastTransitions();
    EXPECT_EQ(-1171, sys().getError());
    EXPECT_TRUE(logged("Can not reduce Laser power from 4"));
}

TEST_F(LaserLimitTest, WithoutALimitTheFaultStillEndsTheScan)
{
    bootAndConnect();
    feedPlate();
    // Automatic reduction is switched on here too, but without PowerStepLimit there is no limit to
    // lower, so the first fault is final.
    pemo().setLaserError(true);
    ASSERT_TRUE(reachState(SYS_ERROR, 110)) << lastTransitions();
    EXPECT_EQ(-1171, sys().getError());
}

TEST_F(PemoFaultTest, HotEraserStopsTheWaitingScannerAndRunsTheFan)
{
    bootAndConnect();
    startAndOpen();
    pemo().setTemperature(I2C_ADDR_FM75_ERASER, 60.0); // at the limit: a warning
    ticks(250);
    EXPECT_EQ(SYS_CAPTURE_IDLE, sys().getState());
    EXPECT_EQ(-10008, sys().getWarning());
    EXPECT_EQ(0, pemo().fanLevel());
    // One degree decides: 60 only warns and leaves the fan off, 61 stops the scanner and sets the
    // fan to level 1.
    pemo().setTemperature(I2C_ADDR_FM75_ERASER, 61.0);
    ASSERT_TRUE(reachState(SYS_ERROR, 250)) << lastTransitions();
    EXPECT_EQ(-1150, sys().getError());
    EXPECT_EQ(1, pemo().fanLevel());
    EXPECT_TRUE(logged("Eraser overtemperature 61 deg.C (max. 60 deg.C)"));
}

TEST_F(PemoFaultTest, HotMainBoardAtStartUpLeavesTheScannerUseless)
{
    // Set before the first tick, so that the start-up itself meets the hot board. It then ends in
    // SYS_USELESS, not in the SYS_ERROR that a running scanner goes to.
    pemo().setTemperature(I2C_ADDR_FM75_MAIN, 61.0);
    ASSERT_TRUE(reachState(SYS_USELESS, 3000)) << lastTransitions();
    EXPECT_EQ(-1010, sys().getError());
    EXPECT_EQ(1, pemo().fanLevel());
}

TEST_F(PemoFaultTest, ButtonOneSpinsTheConnectedScannerDownButNotACapture)
{
    bootAndConnect();
    feedPlate();
    pemo().setSpinDownKey(true);
    ticks(30);
    EXPECT_EQ(SYS_CAPTURING, sys().getState()) << "a capture is not interrupted";
    // Released while the key still has no effect, so that the spin-down below comes from a new
    // press in the connected state.
    pemo().setSpinDownKey(false);
    ASSERT_TRUE(tickUntil([&] { return sys().getState() == SYS_CAPTURE_IDLE && pemo().platesThrough() == 1; }, 3000))
        << lastTransitions();
    // The system waits for the next plate at this point; the stop request takes it back to
    // SYS_CONNECTED.
    ASSERT_EQ(0, sys().stopRequest());
    ASSERT_TRUE(reachState(SYS_CONNECTED, 500)) << lastTransitions();

    pemo().setSpinDownKey(true);
    ASSERT_TRUE(reachState(SYS_SPIN_DOWN, 30)) << lastTransitions();
    // Spinning down is reported as a warning, not as an error.
    EXPECT_EQ(-10017, sys().getWarning());
    ticks(20);
    // This is the speed asked for, not the speed the mirror turns at, so the test need not wait
    // for it to run down.
    EXPECT_LT(pemo().polygonTargetRpm(), 1.0) << "the mirror is stopped";
}

TEST_F(PemoFaultTest, StartOfLineCounterThatStopsEndsTheRunningPlate)
{
    bootAndConnect();
    feedPlate();
    pemo().setStartOfLineFault(true);
    // The slot finds this fault itself and keeps the precise code -1172; the system goes to its
    // error state within 10 ticks.
    ASSERT_TRUE(tickUntil([&] { return model->slot().getState() == SLOT_ERROR; }, 320)) << lastTransitions();
    EXPECT_EQ(-1172, model->slot().getError());
    ASSERT_TRUE(reachState(SYS_ERROR, 10));
}

TEST_F(PemoFaultTest, SkewedPlateRunsWithAWarning)
{
    bootAndConnect();
    SimPemoBoard::PlateSpec skewed;
    skewed.oneSided = true;
    feedPlate(skewed);
    // The skew is reported while the plate moves. The slot stays in SLOT_RUNNING and the plate
    // must still come out.
    ticks(205);
    EXPECT_EQ(-10015, model->slot().getWarning());
    EXPECT_EQ(SLOT_RUNNING, model->slot().getState());
    EXPECT_TRUE(tickUntil([&] { return pemo().platesThrough() == 1; }, 3000));
}

class StartUpFaultTest : public PemoFaultTest {
protected:
    void customiseSettings() override
    {
        // Start-up begins before the test body could set a fault, so it is chosen here by the
        // test's name. A renamed test would start with a sound scanner and fail in
        // expectUseless().
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name == "TransportMotorFault")
            pemo().setMotorFault(true);
        else if (name == "SliderMissing")
            pemo().setSliderMissing(true);
        else if (name == "PlateLeftInTheEntry")
            pemo().setTopFoil(true);
    }
    // The module's error, counted with its code, makes the scanner useless
    // at start-up.
    void expectUseless(int moduleCode, int counter)
    {
        // 1500 ticks also cover the entry's wait of about 1000 ticks before it reports a plate
        // held at the top.
        ASSERT_TRUE(reachState(SYS_USELESS, 1500)) << lastTransitions();
        EXPECT_EQ(-1153, sys().getError()) << "the slot tells an error at start-up";
        // The log line ties the counter to the module's own code, which the system's -1153 no
        // longer shows.
        EXPECT_TRUE(logged("Event code=" + std::to_string(counter) + " inc=1 error=" + std::to_string(moduleCode)));
    }
};

TEST_F(StartUpFaultTest, TransportMotorFault)
{
    expectUseless(-1120, STAT_ERROR_TRANSPORT_TIMEOUT);
    // The error state has to be proved from the log, because the transport has left it again by
    // the time the scanner is useless.
    EXPECT_TRUE(logged("[TRANSPORT] stateTransition: INIT -> ERROR"));
    // The useless scanner halts the transport.
    EXPECT_EQ(TRANSPORT_IDLE, model->transport().getState());
}

TEST_F(StartUpFaultTest, SliderMissing)
{
    // A missing slider shares its counter with a blocked entry; -1121 against -1116 tells them
    // apart.
    expectUseless(-1121, STAT_ERROR_ENTRY_BLOCKED);
    EXPECT_EQ(-1121, model->entry().getError());
    EXPECT_EQ(-1121, shownCode());
    EXPECT_TRUE(logged("Slider is missing"));
}

TEST_F(StartUpFaultTest, PlateLeftInTheEntry)
{
    // The foil was set before start-up, so the entry never gets as far as moving its slider.
    expectUseless(-1116, STAT_ERROR_ENTRY_BLOCKED);
    EXPECT_EQ(-1116, model->entry().getError());
    EXPECT_TRUE(logged("Object in Entry"));
}

} // namespace
