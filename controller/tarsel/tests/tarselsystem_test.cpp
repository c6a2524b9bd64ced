// The Tarsel system module in the whole controller on the simulated
// four-entry board: its service and transport actions (a transport start
// asked for while plates are captured waits for PROBLEM_SOLVE), the start
// condition each scan mode's "ModeFlags" chooses, the Kanvo-only device
// variant and the main-board temperature from the board's sensor.
#include "tarselscanner.h"

#include "i2cdevices.h"
#include "vroctrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TarselSystemTest : public TarselScannerTest {
protected:
    void customiseSettings() override
    {
        setDeviceSetting("System", "TempMax", "60");
        setDeviceSetting("System", "TempWarn", "50");
    }

    // A copy of the shipped mode 0x31 under id with other "ModeFlags".
    void addMode(int id, const char *flags)
    {
        ini2 &modes = sys().getModesIni();
        const std::string from = VROSystem::modeSection(0x31);
        const std::string to = VROSystem::modeSection(id);
        for (const char *key : {"ModeName", "Res_X", "Res_Y", "PMT_HV", "Laser", "TimeConstant", "Pentaspd",
                                "Threshold", "LampOnTime", "EraseEnable"}) {
            char value[1024] = "";
            ASSERT_EQ(0, modes.get(from.c_str(), key, value)) << key;
            modes.set(to.c_str(), key, value);
        }
        modes.set(to.c_str(), "ModeFlags", flags);
    }

    bool transportRuns(int limit = 50)
    {
        return tickUntil([&] { return transport().isBusy(0) == 1; }, limit);
    }
};

TEST_F(TarselSystemTest, PoolHoldsTheSeventeenModulesInExecutionOrder)
{
    ASSERT_EQ(17, objpoolsize);
    const int entities[17] = {ENTITY_STATISTIC,   ENTITY_HWIO,      ENTITY_DISPLAY, ENTITY_ENTRY,  ENTITY_ENTRY,
                              ENTITY_ENTRY,       ENTITY_ENTRY,     ENTITY_SLOT,    ENTITY_SLOT,   ENTITY_SLOT,
                              ENTITY_SLOT,        ENTITY_TRANSPORT, ENTITY_ERASE,   ENTITY_IMAGER, ENTITY_IMAGEPOOL,
                              ENTITY_SCANMANAGER, ENTITY_SYSTEM};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(entities[i], objpool[i]->getEntityId()) << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<VROBase *>(&model->entry(i)), objpool[3 + i]) << i;
        EXPECT_EQ(static_cast<VROBase *>(&model->slot(i)), objpool[7 + i]) << i;
    }
    EXPECT_EQ(&sys(), static_cast<VROBase *>(sysctrl));
    EXPECT_EQ(&sys(), vroctrl::getSystemObject(ENTITY_SYSTEM));
    const VROPort *entries[4] = {entry1, entry2, entry3, entry4};
    const VROSlot *slots[4] = {slot, slot2, slot3, slot4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<VROPort *>(&model->entry(i)), entries[i]) << i;
        EXPECT_EQ(static_cast<VROSlot *>(&model->slot(i)), slots[i]) << i;
    }
    EXPECT_EQ(static_cast<VROIo *>(&model->io()), mio);
    EXPECT_EQ(static_cast<VROErasor *>(&model->erasor()), eraser);
    EXPECT_EQ(static_cast<VROStatistic *>(&model->statistic()), statistic);
    EXPECT_EQ(static_cast<VROSampler *>(&model->sampler()), sampler);
    EXPECT_EQ(static_cast<VROImagePool *>(&model->imagePool()), imagepool);
    EXPECT_EQ(&model->display(), display);
    // Without the demo flag the board's acquisition FPGA streams.
    EXPECT_FALSE(model->usesDemoChain());
    EXPECT_NE(nullptr, model->grabber());
}

class TarselDemoTest : public TarselSystemTest {
protected:
    void customiseSettings() override { gDemoMode = 1; }
    void TearDown() override
    {
        TarselSystemTest::TearDown();
        gDemoMode = 0;
    }
};

TEST_F(TarselDemoTest, DemoFlagChoosesTheDemoCaptureChain)
{
    EXPECT_TRUE(model->usesDemoChain());
    EXPECT_EQ(nullptr, model->grabber()) << "no stream of the board's acquisition FPGA";
    EXPECT_NE(nullptr, model->simulatedCard());
}

TEST_F(TarselSystemTest, ServiceCountersOfTheActions)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    TarselStatistic &st = model->statistic();
    const auto fill = [&] {
        st.Memorize(STAT_SYSTEM_ON_TIME, 7200);
        st.Memorize(STAT_TRANSPORT_RUN, 12345);
        st.Memorize(STAT_ERASE_STARTS_1, 12);
        st.Memorize(STAT_ERASE_RUN_1, 340);
        st.Memorize(STAT_ERROR_ERASOR, 2);
        st.Memorize(STAT_ERROR_TRANSPORT_TIMEOUT, 5);
        st.Memorize(STAT_ERROR_ENTRY_BLOCKED, 3);
        st.Memorize(STAT_ENTRY_FEEDS_1, 40);
        st.Memorize(STAT_ENTRY_FEEDS_2, 41);
        st.Memorize(STAT_ENTRY_FEEDS_3, 42);
        st.Memorize(STAT_ENTRY_FEEDS_4, 43);
    };
    fill();

    // Maintenance done: the last-service counters take the current ones,
    // and the warning that asked for it goes with it.
    st.Memorize(STAT_SYSTEM_ON_TIME, 4500 * 3600 + 7200);
    ASSERT_TRUE(sys().isMaintenanceNeeded());
    sys().setWarning(-10018); // as the start-up raises it
    EXPECT_EQ(0, sys().action(40));
    EXPECT_FALSE(sys().isMaintenanceNeeded());
    EXPECT_EQ(0, sys().getWarning());
    EXPECT_EQ(0, sys().getCondition()->code);
    EXPECT_EQ(4500u * 3600 + 7200, counter(STAT_LAST_SERVICE_ON_TIME));
    st.Memorize(STAT_SYSTEM_ON_TIME, 7200);
    EXPECT_EQ(0, sys().action(40));
    EXPECT_EQ(7200u, counter(STAT_LAST_SERVICE_ON_TIME));
    EXPECT_EQ(12345u, counter(STAT_LAST_SERVICE_TRANSPORT_RUN));
    EXPECT_GT(counter(STAT_LAST_SERVICE_DATE), 1600000000u) << "the date of the service";
    EXPECT_TRUE(logged("SERVICE_DO_MAINTENANCE_NOW: reset maintenance counters"));

    // 51 clears the eraser statistic only, 602 its error counter as well.
    EXPECT_EQ(0, sys().action(51));
    EXPECT_EQ(0u, counter(STAT_ERASE_STARTS_1));
    EXPECT_EQ(0u, counter(STAT_ERASE_RUN_1));
    EXPECT_EQ(2u, counter(STAT_ERROR_ERASOR));
    fill();
    EXPECT_EQ(0, sys().action(602));
    EXPECT_EQ(0u, counter(STAT_ERASE_STARTS_1));
    EXPECT_EQ(0u, counter(STAT_ERASE_RUN_1));
    EXPECT_EQ(0u, counter(STAT_ERROR_ERASOR));
    EXPECT_EQ(12345u, counter(STAT_TRANSPORT_RUN)) << "602 leaves the transport";

    // 601 the transport, 603 the four entries; the last-service counters
    // stay.
    EXPECT_EQ(0, sys().action(601));
    EXPECT_EQ(0u, counter(STAT_TRANSPORT_RUN));
    EXPECT_EQ(0u, counter(STAT_ERROR_TRANSPORT_TIMEOUT));
    EXPECT_EQ(3u, counter(STAT_ERROR_ENTRY_BLOCKED));
    EXPECT_EQ(0, sys().action(603));
    for (int id :
         {STAT_ERROR_ENTRY_BLOCKED, STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4})
        EXPECT_EQ(0u, counter(id)) << id;
    EXPECT_EQ(12345u, counter(STAT_LAST_SERVICE_TRANSPORT_RUN));
    EXPECT_TRUE(logged("SERVICE_REPAIR_ENTRY: reset entry statistic and error counter"));

    // The counters were written to the EEPROM at once.
    uint32_t stored = 1;
    ASSERT_TRUE(board->storedCounter(STAT_ENTRY_FEEDS_4, &stored));
    EXPECT_EQ(0u, stored);
    ASSERT_TRUE(board->storedCounter(STAT_LAST_SERVICE_ON_TIME, &stored));
    EXPECT_EQ(7200u, stored);

    // The action list offers the Tarsel's rows to their filters; unknown
    // ids are the base's.
    char *text = nullptr;
    int length = 0;
    ASSERT_EQ(0, sys().getActionList(&text, &length, 4));
    const std::string list(text);
    EXPECT_NE(std::string::npos, list.find("Reverse direction image transport"));
    EXPECT_EQ(std::string::npos, list.find("Reset eraser statistic")) << "mask 3 is not offered to filter 4";
    EXPECT_EQ(-21, sys().action(4711));
}

TEST_F(TarselSystemTest, TransportActionsWhileIdle)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    transport().setStartCondition(TRANSPORT_CONDITION_0);

    // 201: forward at once, for slot 0, whatever the barriers say.
    EXPECT_EQ(0, sys().action(201));
    EXPECT_EQ(TRANSPORT_CONDITION_10, transport().getStartCondition());
    EXPECT_EQ(1, transport().isRunning(0));
    EXPECT_EQ(0, transport().isReverse());
    ASSERT_TRUE(transportRuns());
    ticks(20);
    EXPECT_TRUE(tarsel().motorOn());
    EXPECT_FALSE(tarsel().motorReverse());
    EXPECT_GT(tarsel().motorPosition(), 0);

    // 202 while it runs: halted, then started again backwards.
    EXPECT_EQ(0, sys().action(202));
    EXPECT_EQ(1, transport().isReverse());
    EXPECT_EQ(1, transport().isRunning(0));
    ASSERT_TRUE(transportRuns());
    ticks(20);
    EXPECT_TRUE(tarsel().motorReverse());
    EXPECT_TRUE(logged("start image transport reverse direction"));

    // 200 stops it; the system stays idle.
    EXPECT_EQ(0, sys().action(200));
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_EQ(0u, transport().runningMask());
    ticks(5);
    EXPECT_FALSE(tarsel().motorOn());
    EXPECT_EQ(SYS_IDLE, sys().getState());
}

TEST_F(TarselSystemTest, TransportActionsWhileCapturingWaitForProblemSolve)
{
    bootAndConnect();
    startScan();
    tarsel().putPlate(0);
    ASSERT_TRUE(reachState(SYS_CAPTURING, 200)) << sys().getStateName(-1);
    ASSERT_TRUE(transportRuns());

    // 201 while capturing: the transport stops, the start waits for the
    // delayed action of PROBLEM_SOLVE (100 ticks).
    EXPECT_EQ(0, sys().action(201));
    EXPECT_EQ(SYS_PROBLEM_SOLVE, sys().getState());
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_TRUE(logged("action is delayed until state DS_PROBLEM_SOLVE is entered"));
    ticks(95);
    EXPECT_EQ(0, transport().isBusy(0)) << "not before the delayed action";
    EXPECT_EQ(0, transport().isRunning(0));
    ASSERT_TRUE(tickUntil([&] { return transport().isRunning(0) == 1; }, 20));
    EXPECT_TRUE(logged("performaing delayed action 201"));
    EXPECT_EQ(TRANSPORT_CONDITION_10, transport().getStartCondition());
    EXPECT_EQ(0, transport().isReverse());
    EXPECT_TRUE(transportRuns());

    // 200 stops it (in PROBLEM_SOLVE the state stays).
    EXPECT_EQ(0, sys().action(200));
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_EQ(SYS_PROBLEM_SOLVE, sys().getState());
}

TEST_F(TarselSystemTest, StopActionWhileCapturingGoesToProblemSolve)
{
    bootAndConnect();
    startScan();
    tarsel().putPlate(2);
    ASSERT_TRUE(reachState(SYS_CAPTURING, 200)) << sys().getStateName(-1);
    EXPECT_EQ(0, sys().action(200));
    EXPECT_EQ(0, transport().isBusy(0));
    EXPECT_EQ(SYS_PROBLEM_SOLVE, sys().getState());
    ticks(150);
    EXPECT_EQ(0, transport().isBusy(0)) << "no delayed action to run";
}

// Recover (action 101) brings the shared transport out of its errors as it
// brings the slots: an unreadable position (-1117) while a plate is carried,
// and a drive fault (-1120) once the drive is sound; a drive still at fault
// stays an error until it is sound.
TEST_F(TarselSystemTest, RecoverBringsTheTransportOutOfItsErrors)
{
    const auto backFromError = [&] { return tickUntil([&] { return sys().getState() == SYS_CONNECTED; }, 1000); };
    bootAndConnect();
    startScan();
    tarsel().putPlate(1);
    ASSERT_TRUE(reachState(SYS_CAPTURING, 200)) << where();
    ASSERT_TRUE(transportRuns());
    tarsel().setPositionReadFault(true, 0, 1);
    ASSERT_TRUE(reachState(SYS_ERROR, 300)) << where();
    EXPECT_EQ(-1117, transport().hasError());
    EXPECT_EQ(0, sys().action(101));
    ASSERT_TRUE(backFromError()) << where();
    EXPECT_EQ(0, transport().hasError());
    EXPECT_EQ(TarselTransport::IDLE, transport().getState());
    // The plate left in the entry is carried by the next scan.
    startScan();
    ASSERT_TRUE(tickUntil([&] { return tarsel().platesThrough(1) == 1; }, 3000)) << where();
    ASSERT_EQ(0, sys().stop());
    ASSERT_TRUE(backFromError()) << where();

    // A drive fault: Recover while the drive still reports it leaves the
    // system in its error; once the drive is sound Recover brings it back.
    tarsel().setDriveFault(true);
    transport().Init();
    ASSERT_TRUE(reachState(SYS_ERROR, 300)) << where();
    EXPECT_EQ(-1120, transport().hasError());
    const unsigned long faults = counter(STAT_ERROR_TRANSPORT_TIMEOUT);
    EXPECT_EQ(0, sys().action(101));
    ticks(100);
    EXPECT_EQ(-1120, transport().hasError());
    EXPECT_EQ(faults + 1, counter(STAT_ERROR_TRANSPORT_TIMEOUT)) << "the check found the fault again";
    ASSERT_TRUE(reachState(SYS_ERROR, 3100)) << "RECOVER times out back to ERROR: " << where();
    tarsel().setDriveFault(false);
    EXPECT_EQ(0, sys().action(101));
    ASSERT_TRUE(backFromError()) << where();
    EXPECT_EQ(0, transport().hasError());
    EXPECT_TRUE(logged("transport stopped, drive checked again"));
}

TEST_F(TarselSystemTest, ModeFlagsChooseTheStartCondition)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    EXPECT_FALSE(sys().isKanvoOnly());
    struct Case {
        const char *flags;
        TRANSPORT_CONDITIONS condition;
    };
    const Case cases[] = {
        {"1", TRANSPORT_CONDITION_0},           {"0x1000", TRANSPORT_CONDITION_0}, {"16", TRANSPORT_CONDITION_1},
        {"0x10000", TRANSPORT_CONDITION_1},     {"32", TRANSPORT_CONDITION_2},     {"0x20000", TRANSPORT_CONDITION_2},
        {"0x80000004", TRANSPORT_CONDITION_10}, {"64", TRANSPORT_CONDITION_10},
    };
    int id = 0x71;
    for (const Case &c : cases) {
        addMode(++id, c.flags);
        transport().setStartCondition(TRANSPORT_CONDITION_2);
        if (c.condition == TRANSPORT_CONDITION_2)
            transport().setStartCondition(TRANSPORT_CONDITION_10);
        EXPECT_EQ(0, sys().setup(id, 0, 0, 0)) << c.flags;
        EXPECT_EQ(c.condition, transport().getStartCondition()) << c.flags;
    }
}

class KanvoSystemTest : public TarselSystemTest {
protected:
    void customiseSettings() override
    {
        setDeviceSetting("System", "KanvoView", "1");
        // The start mode of a Kanvo device is no intraoral mode.
        ini2 modes("/opt/modes.default");
        modes.set(VROSystem::modeSection(static_cast<int>(0x80000001)).c_str(), "ModeFlags", "0x80000004");
        ASSERT_EQ(0, modes.write("/opt/modes.default"));
    }
};

// The shipped start mode is an intraoral one: a Kanvo-only device still
// boots with it.
class KanvoShippedStartModeTest : public TarselSystemTest {
protected:
    void customiseSettings() override { setDeviceSetting("System", "KanvoView", "1"); }
};

TEST_F(KanvoShippedStartModeTest, BootsToIdleAndStillRefusesIntraoralScans)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << where();
    EXPECT_TRUE(sys().isKanvoOnly());
    EXPECT_EQ(-11, sys().setup(0x31, 0, 0, 0));
}

TEST_F(KanvoSystemTest, RefusesIntraoralModesAndTheirResolution)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << where();
    EXPECT_TRUE(sys().isKanvoOnly());

    // Intraoral modes fail the set-up; service modes start on the Kanvo
    // barriers.
    addMode(0x72, "0x1000");
    addMode(0x73, "0x80000004");
    addMode(0x74, "64");
    EXPECT_EQ(-11, sys().setup(0x31, 0, 0, 0));
    EXPECT_EQ(-11, sys().setup(0x72, 0, 0, 0));
    EXPECT_TRUE(logged("Try to use Intra Scanmode with non Intra device."));
    EXPECT_EQ(0, sys().setup(0x73, 0, 0, 0));
    EXPECT_EQ(TRANSPORT_CONDITION_10, transport().getStartCondition());
    EXPECT_EQ(0, sys().setup(0x74, 0, 0, 0));
    EXPECT_EQ(TRANSPORT_CONDITION_1, transport().getStartCondition());
    EXPECT_TRUE(logged("Use Service Scanmode with non Intra device."));
    EXPECT_EQ(0, sys().setup(0x41, 0, 0, 0)) << "the Kanvo mode";

    // 50 um is the finest resolution.
    ini2 &modes = sys().getModesIni();
    modes.set(VROSystem::modeSection(0x41).c_str(), "Res_X", "40");
    modes.set(VROSystem::modeSection(0x41).c_str(), "Res_Y", "40");
    EXPECT_NE(0, sys().setup(0x41, 0, 0, 0));

    // A scan in an intraoral mode does not start.
    ASSERT_EQ(0, sys().connectDevice());
    ASSERT_TRUE(reachState(SYS_CONNECTED, 10));
    ASSERT_EQ(0, sys().setMode(0x31));
    sys().start();
    ticks(300);
    EXPECT_NE(SYS_CAPTURE_IDLE, sys().getState());
    EXPECT_TRUE(logged("mode {00000031} Error -11"));
}

TEST_F(TarselSystemTest, MainboardTemperatureFromTheBoardsSensor)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000));
    struct Case {
        double celsius;
        int result;
    };
    for (const Case &c :
         {Case{40.0, 0}, Case{50.0, 0}, Case{55.9, -10008}, Case{60.0, -10008}, Case{61.0, -1010}, Case{45.0, 0}}) {
        board->setTemperature(I2C_ADDR_FM75_MAIN, c.celsius);
        ticks(101); // a reading of the sensor
        EXPECT_EQ(c.result, sys().checkTemperatures()) << c.celsius;
    }
    EXPECT_TRUE(logged("High mainboard temperature 55 deg.C (warn 50 deg.C)"));
    EXPECT_TRUE(logged("Mainboard overtemperature 61 deg.C (max. 60 deg.C)"));

    // Too hot to start a scan: the error stops it.
    board->setTemperature(I2C_ADDR_FM75_MAIN, 65.0);
    ticks(101);
    ASSERT_EQ(0, sys().connectDevice());
    ASSERT_TRUE(reachState(SYS_CONNECTED, 10));
    ASSERT_EQ(0, sys().setMode(0x31));
    ASSERT_EQ(0, sys().start());
    ASSERT_TRUE(reachState(SYS_ERROR, 3000)) << sys().getStateName(-1);
    EXPECT_EQ(-1010, sys().getError());
}

// The board is warm before the controller starts: its first reading of the
// sensor already sees it.
class WarmBootTest : public TarselSystemTest {
protected:
    void customiseBoard() override
    {
        TarselSystemTest::customiseBoard();
        board->setTemperature(I2C_ADDR_FM75_MAIN, 55.9);
    }
};

TEST_F(WarmBootTest, AWarmBoardIsAWarning)
{
    ASSERT_TRUE(reachState(SYS_IDLE, 3000)) << sys().getStateName(-1);
    EXPECT_EQ(-10008, sys().getWarning()) << logTail();
}

} // namespace
