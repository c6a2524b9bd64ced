#include "tarselmodel.h"

#include "i2cdevices.h"

#include <string>

class TarselSlotTest : public TarselModelTest {
protected:
    TarselSlot &slot(int i) { return *slots[i]; }
    TarselEntry &entry(int i) { return *entries[i]; }
    int untilAll(int state, int limit)
    {
        return tickUntil([&] { return allIn(state); }, limit);
    }
    int until(int i, int state, int limit)
    {
        return tickUntil([&] { return slot(i).getState() == state; }, limit);
    }
    // A plate at the entry, the ticks until its slot runs.
    int plateAt(int i, uint32_t length = SimPlates::kDefaultLength)
    {
        tarsel().putPlate(i, 0, length);
        return until(i, TarselSlot::RUNNING, 200);
    }
    // Everything back to waiting for the next plate.
    int settle(int limit = 1000)
    {
        return tickUntil([&] { return allIn(TarselSlot::WAITFORIP) && !transport->isBusy(0); }, limit);
    }
};

TEST_F(TarselSlotTest, FourSlotsStartUpToIdleAndWaitForPlatesOnceTheMirrorIsAtSpeed)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i).getState(), TarselSlot::SYSTEM_STARTUP);
        EXPECT_EQ(slot(i).getCondition()->entity[1], 1 << i);
        EXPECT_EQ(slot(i).getInstance(), i);
    }
    tick(5);
    EXPECT_EQ(slot(0).getState(), TarselSlot::SYSTEM_STARTUP); // until the system's INIT
    // A plate lying at entry 3 at power-on is carried out by the start-up
    // run of the transport.
    tarsel().putPlate(3);
    tick(10); // the inputs are read every tenth tick
    startUp();
    EXPECT_TRUE(allIn(TarselSlot::IDLE));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry(i).getState(), TarselEntry::IDLE) << i;
        EXPECT_EQ(leds(i), 0u) << i;
        EXPECT_FALSE(erasor->isOn(i)) << i;
        EXPECT_EQ(erasor->isEnabled(i), 0) << i; // the scan mode enables the lamps
    }
    EXPECT_EQ(tarsel().platesThrough(3), 1u);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_4), 0u); // no feed: the plate was not scanned
    EXPECT_TRUE(logged("[SLOT_1] stateTransition: STARTUP -> IDLE"));

    // The mirror needs 1.5 s from its start on.
    tarsel().setPolygonReachDelay(1500);
    io->startPenta(0);
    io->startPenta(1);
    for (int i = 0; i < 4; ++i)
        erasor->enable(i, 1);
    slotList.start();
    tick();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i).getState(), TarselSlot::WAITSLOTISSETUP) << i;
        EXPECT_EQ(leds(i), TarselSlot::LED_MIRROR) << i;
    }
    const int ticks = untilAll(TarselSlot::WAITFORIP, 300);
    EXPECT_GE(ticks, 148);
    EXPECT_LE(ticks, 151);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(leds(i), TarselSlot::LED_WAITING) << i;
        EXPECT_EQ(entry(i).getState(), TarselEntry::WAITFORIP) << i;
    }
    // start() outside IDLE only clears the stop flag.
    slot(1).stop();
    EXPECT_TRUE(slot(1).stopRequested());
    slot(1).start();
    EXPECT_FALSE(slot(1).stopRequested());
    tick();
    EXPECT_EQ(slot(1).getState(), TarselSlot::WAITFORIP);
    EXPECT_EQ(leds(1), 0u); // stop took the waiting bit
}

TEST_F(TarselSlotTest, APlateAtAnyEntryRunsItsSlotAndTheOthersFollowTheTransport)
{
    startUp();
    startScan();
    const VROSTAT feeds[4] = {STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4};
    for (int i = 0; i < 4; ++i) {
        board->clearJournal();
        const unsigned long run = counter(STAT_TRANSPORT_RUN);
        ASSERT_GT(plateAt(i), 0) << i;
        EXPECT_EQ(counter(feeds[i]), 1u) << i;
        EXPECT_EQ(entry(i).getState(), TarselEntry::IPINSIDE) << i;
        EXPECT_EQ(transport->isRunning(i), 1) << i;
        EXPECT_EQ(transport->isBusy(i), 1) << i;
        // The sequence went to the board and the motor runs.
        EXPECT_EQ(tarsel().motionStepCount(), 7) << i;
        EXPECT_TRUE(tarsel().motorOn()) << i;
        EXPECT_GT(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusWrite, TARSEL_FPGA_STEP_DIVIDER), 6u) << i;
        EXPECT_TRUE(erasor->isOn(i)) << i;
        tick();
        EXPECT_TRUE(tarsel().eraserOn()) << i;
        EXPECT_EQ(leds(i), TarselSlot::LED_PLATE) << i;
        // The slots that wait follow the transport, their lamps lit, but
        // hold nothing.
        for (int j = 0; j < 4; ++j) {
            if (j == i)
                continue;
            EXPECT_EQ(slot(j).getState(), TarselSlot::RUNNING) << i << " " << j;
            EXPECT_TRUE(erasor->isOn(j)) << i << " " << j;
            EXPECT_EQ(transport->isRunning(j), 0) << i << " " << j;
            EXPECT_EQ(leds(j), TarselSlot::LED_WAITING) << i << " " << j;
            EXPECT_EQ(counter(feeds[j]), j < i ? 1u : 0u) << i << " " << j;
        }
        ASSERT_GT(settle(), 0) << i;
        EXPECT_EQ(tarsel().platesThrough(i), 1u) << i;
        EXPECT_FALSE(tarsel().motorOn()) << i;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(leds(j), TarselSlot::LED_WAITING) << i << " " << j;
            EXPECT_FALSE(erasor->isOn(j)) << i << " " << j;
            EXPECT_EQ(entry(j).getState(), TarselEntry::WAITFORIP) << i << " " << j;
        }
        tick();
        EXPECT_FALSE(tarsel().eraserOn()) << i;
        EXPECT_GT(counter(STAT_TRANSPORT_RUN), run) << i;
    }
    EXPECT_GT(counter(STAT_ERASE_STARTS_1), 0u);
}

TEST_F(TarselSlotTest, PlatesAtAllFourEntries)
{
    startUp();
    startScan();
    for (int i = 0; i < 4; ++i)
        tarsel().putPlate(i);
    ASSERT_GT(untilAll(TarselSlot::RUNNING, 20), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(transport->isRunning(i), 1) << i;
        EXPECT_EQ(leds(i), TarselSlot::LED_PLATE) << i;
        EXPECT_TRUE(erasor->isOn(i)) << i;
    }
    EXPECT_EQ(transport->runningMask(), 0x0Fu);
    ASSERT_GT(settle(), 0);
    const VROSTAT feeds[4] = {STAT_ENTRY_FEEDS_1, STAT_ENTRY_FEEDS_2, STAT_ENTRY_FEEDS_3, STAT_ENTRY_FEEDS_4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(counter(feeds[i]), 1u) << i;
        EXPECT_EQ(tarsel().platesThrough(i), 1u) << i;
    }

    // One after the other while the transport runs: a following slot takes
    // the transport for its own plate, and the run lasts a run length past
    // the last plate.
    tarsel().putPlate(0);
    ASSERT_GT(until(0, TarselSlot::RUNNING, 20), 0);
    tick(50);
    tarsel().putPlate(3);
    ASSERT_GT(tickUntil([&] { return transport->isRunning(3) == 1; }, 20), 0);
    EXPECT_EQ(leds(3), TarselSlot::LED_PLATE);
    tick(40);
    tarsel().putPlate(1, 0, 40000);
    ASSERT_GT(tickUntil([&] { return transport->isRunning(1) == 1; }, 20), 0);
    ASSERT_GT(tickUntil([&] { return transport->isRunning(0) == 0; }, 300), 0);
    tick();                                             // the slot sees it in the next tick
    EXPECT_EQ(slot(0).getState(), TarselSlot::RUNNING); // following the others now
    EXPECT_EQ(leds(0), TarselSlot::LED_WAITING);
    EXPECT_EQ(entry(0).getState(), TarselEntry::WAITFORIP);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(counter(feeds[0]), 2u);
    EXPECT_EQ(counter(feeds[1]), 2u);
    EXPECT_EQ(counter(feeds[3]), 2u);
    EXPECT_EQ(tarsel().platesThrough(1), 2u);
}

TEST_F(TarselSlotTest, ConditionZeroMakesTheSlotWaitWithItsPlate)
{
    startUp();
    startScan();
    transport->setStartCondition(TRANSPORT_CONDITION_0);
    tarsel().putPlate(2);
    ASSERT_GT(tickUntil([&] { return entry(2).getState() == TarselEntry::IPINSIDE; }, 20), 0);
    EXPECT_EQ(leds(2), TarselSlot::LED_PLATE);
    const int ticks = until(2, TarselSlot::RUNNING, 300);
    EXPECT_GE(ticks, 100);
    EXPECT_LE(ticks, 102);
    EXPECT_EQ(slot(0).getState(), TarselSlot::RUNNING);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(tarsel().platesThrough(2), 1u);
}

// A plate taken in just before a stop or a suspension, while it still
// waits at its barrier for the transport: the slot gives the transport back
// and the plate stays in its entry, so the transport does not start while
// the slot rests; the next start (or the resumption) takes the plate in and
// scans it. Once the transport runs, the slot follows the plate to its end.
TEST_F(TarselSlotTest, APlateTakenInJustBeforeAStopWaitsForTheNextStart)
{
    startUp();
    for (bool suspend : {false, true}) {
        SCOPED_TRACE(suspend ? "suspend" : "stop");
        startScan();
        transport->setStartCondition(TRANSPORT_CONDITION_0);
        tarsel().putPlate(2);
        ASSERT_GT(tickUntil([&] { return entry(2).getState() == TarselEntry::IPINSIDE; }, 20), 0);
        ASSERT_TRUE(transport->isRunning(2));
        if (suspend)
            slotList.suspend();
        else
            slotList.stop();
        tick();
        EXPECT_EQ(slot(2).getState(), suspend ? TarselSlot::SUSPENDED : TarselSlot::IDLE);
        EXPECT_EQ(entry(2).getState(), TarselEntry::IDLE);
        EXPECT_FALSE(transport->isRunning(2));
        EXPECT_EQ(leds(2) & TarselSlot::LED_PLATE, 0u);
        tick(300);
        EXPECT_EQ(transport->getState(), TarselTransport::IDLE) << "no transport run while the slots rest";
        EXPECT_EQ(tarsel().platesInEntry(2), 1);

        if (suspend)
            slotList.resume();
        else
            slotList.start();
        ASSERT_GT(until(2, TarselSlot::RUNNING, 400), 0);
        ASSERT_GT(settle(), 0);
        EXPECT_EQ(tarsel().platesInEntry(2), 0);
        EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
        slotList.stop();
        ASSERT_GT(tickUntil([&] { return allIn(TarselSlot::IDLE); }, 5), 0);
    }

    // The stop comes as the transport starts with the plate: the slot
    // follows it, and rests once the transport has stopped.
    startScan();
    tarsel().putPlate(1);
    ASSERT_GT(tickUntil([&] { return transport->isBusy(0) == 1; }, 200), 0);
    ASSERT_EQ(slot(1).getState(), TarselSlot::WAITFORIP);
    slotList.stop();
    tick();
    EXPECT_EQ(slot(1).getState(), TarselSlot::RUNNING);
    ASSERT_GT(tickUntil([&] { return allIn(TarselSlot::IDLE); }, 300), 0);
    EXPECT_EQ(transport->getState(), TarselTransport::IDLE);
    EXPECT_EQ(tarsel().platesThrough(1), 1u);
}

TEST_F(TarselSlotTest, ASlotThatTakesTheTransportAgainWhileItsStopIsPendingKeepsIt)
{
    startUp();
    startScan();
    ASSERT_GT(plateAt(0), 0);
    ASSERT_GT(tickUntil([&] { return transport->slotState(0) == TarselTransport::SLOT_STOP_REQUESTED; }, 300), 0);
    const int firstStop = transport->stopPosition(0);
    tarsel().putPlate(0); // the next plate before the transport has stopped
    ASSERT_GT(tickUntil([&] { return transport->slotState(0) == TarselTransport::SLOT_RUNNING; }, 20), 0);
    board->clearJournal();
    ASSERT_GT(tickUntil([&] { return transport->slotState(0) == TarselTransport::SLOT_STOP_REQUESTED; }, 300), 0);
    EXPECT_GT(transport->stopPosition(0), firstStop + 15000);
    EXPECT_TRUE(transport->isBusy(0));
    ASSERT_GT(settle(), 0);
    // One run: no second sequence was written.
    EXPECT_EQ(transfers(I2C_ADDR_MAIN_FPGA, SimTransfer::SmbusWrite, TARSEL_FPGA_STEP_DIVIDER), 0u);
    EXPECT_EQ(tarsel().platesThrough(0), 2u);
    EXPECT_EQ(tarsel().motorPosition(), 0);
}

TEST_F(TarselSlotTest, DriveFaultMinus1120StopsEverySlotUntilTheTransportIsHalted)
{
    tick(2); // the counters are restored in the statistic's second step
    tarsel().setDriveFault(true);
    transport->Init();
    startUp();
    EXPECT_EQ(transport->hasError(), -1120);
    EXPECT_EQ(counter(STAT_ERROR_TRANSPORT_TIMEOUT), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i).getState(), TarselSlot::ERROR) << i;
        EXPECT_EQ(slot(i).getError(), -1153) << i;
        EXPECT_EQ(slot(i).getCondition()->code, -1120) << i; // the transport's condition
        EXPECT_EQ(leds(i) & TarselSlot::LED_COMPONENT_ERROR, TarselSlot::LED_COMPONENT_ERROR) << i;
    }
    slotList.start();
    tick(50);
    EXPECT_TRUE(allIn(TarselSlot::ERROR));

    tarsel().setDriveFault(false);
    transport->halt();
    tick();
    EXPECT_TRUE(allIn(TarselSlot::WAITSLOTISSETUP)) << "the scan started during the error goes on";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i).getError(), 0) << i;
        EXPECT_EQ(leds(i) & TarselSlot::LED_COMPONENT_ERROR, 0u) << i;
    }
    startScan();
    ASSERT_GT(plateAt(1), 0);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(tarsel().platesThrough(1), 1u);
}

TEST_F(TarselSlotTest, AnUnreadablePositionMinus1117StopsTheRunAndHaltBringsItBack)
{
    startUp();
    startScan();
    ASSERT_GT(plateAt(2), 0);
    tick(20);
    tarsel().setPositionReadFault(true, 0, 1);
    ASSERT_GT(tickUntil([&] { return transport->hasError() == -1117; }, 12), 0);
    tick();
    EXPECT_EQ(counter(STAT_ERROR_TRANSPORT_TIMEOUT), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot(i).getState(), TarselSlot::ERROR) << i;
        EXPECT_EQ(slot(i).getError(), -1153) << i;
        EXPECT_FALSE(erasor->isOn(i)) << i;
    }
    tick();
    EXPECT_FALSE(tarsel().eraserOn());
    EXPECT_FALSE(tarsel().motorOn());
    EXPECT_EQ(tarsel().platesInEntry(2), 1); // the plate stopped in the entry

    slotList.stop(); // as the system's ERROR does
    transport->halt();
    tick();
    EXPECT_TRUE(allIn(TarselSlot::IDLE));
    startScan();
    ASSERT_GT(until(2, TarselSlot::RUNNING, 20), 0); // the plate is fed in again
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(tarsel().platesThrough(2), 1u);
}

TEST_F(TarselSlotTest, TheMirrorNotAtSpeedIsMinus1160AfterTwentySeconds)
{
    startUp();
    tarsel().setPolygonReachDelay(SimTarselBoard::kPolygonNever);
    slot(0).start();
    EXPECT_EQ(leds(0), TarselSlot::LED_MIRROR);
    EXPECT_EQ(until(0, TarselSlot::ERROR, 2100), 2001);
    EXPECT_EQ(slot(0).getError(), -1160);
    EXPECT_EQ(leds(0), 0u);
    EXPECT_TRUE(logged("[SLOT_1] WAITSLOTISSETUP Prisma speed not reached after 20 seconds."));
    EXPECT_EQ(slot(1).getState(), TarselSlot::IDLE); // the others go on
    tick(100);
    EXPECT_EQ(slot(0).getState(), TarselSlot::ERROR); // stays until recovered

    // Recovered while its scan runs on, the slot takes part in it again.
    tarsel().usePolygonRamp();
    slotList.recover();
    EXPECT_EQ(slot(0).getState(), TarselSlot::RECOVER);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITSLOTISSETUP);
    EXPECT_EQ(slot(0).getError(), 0);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITFORIP);
    // Stopped first, it rests.
    tarsel().setPolygonReachDelay(SimTarselBoard::kPolygonNever);
    slot(0).stop();
    tick();
    slot(0).start();
    EXPECT_EQ(until(0, TarselSlot::ERROR, 2100), 2001);
    slot(0).stop();
    tarsel().usePolygonRamp();
    slotList.recover();
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::IDLE);
}

TEST_F(TarselSlotTest, NoStartOfLineIsMinus1172WhileRunning)
{
    startUp();
    startScan();
    board->setStartOfLineFault(true);
    ASSERT_GT(plateAt(0, 80000), 0); // four seconds under the barrier
    const int ticks = until(0, TarselSlot::ERROR, 400);
    EXPECT_GE(ticks, 200);
    EXPECT_LE(ticks, 202);
    EXPECT_EQ(slot(0).getError(), -1172);
    EXPECT_TRUE(logged("[SLOT_1] RUNNING Laser or SOL do not work = -1172"));
    EXPECT_FALSE(erasor->isOn(0)); // the lamp and the transport share given back
    EXPECT_EQ(transport->slotState(0), TarselTransport::SLOT_STOP_REQUESTED);
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0);
    EXPECT_EQ(tarsel().platesInEntry(0), 1); // still under the barrier

    // Recovery with the plate at the barrier: waiting for plates again, only
    // the error bit cleared; the plate is taken on.
    // The slots that followed had the same error; without a plate they take
    // part in the scan again.
    board->setStartOfLineFault(false);
    slotList.recover();
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITFORIP);
    EXPECT_EQ(slot(0).getError(), 0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(slot(i).getError(), 0) << i;
        EXPECT_EQ(slot(i).getState(), TarselSlot::WAITSLOTISSETUP) << i;
    }
    ASSERT_GT(tickUntil([&] { return tarsel().platesThrough(0) == 1 && !transport->isBusy(0); }, 600), 0);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITFORIP);
    EXPECT_FALSE(tarsel().motorOn());
}

TEST_F(TarselSlotTest, APlateLeftInTheEntryIsMinus1116CountedAndTheSlotMinus1153)
{
    tarsel().leavePlate(2);
    tick(10);
    startUp();
    EXPECT_EQ(entry(2).hasError(), -1116);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 1u);
    EXPECT_EQ(slot(2).getState(), TarselSlot::ERROR);
    EXPECT_EQ(slot(2).getError(), -1153);
    EXPECT_EQ(slot(2).getCondition()->code, -1116);
    EXPECT_EQ(leds(2), TarselSlot::LED_COMPONENT_ERROR);
    EXPECT_TRUE(logged("Object in Entry"));
    for (int i : {0, 1, 3})
        EXPECT_EQ(slot(i).getState(), TarselSlot::IDLE) << i;
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0); // the start-up run ends

    // Recovery while the plate still lies there, and the scan started again
    // (as the system module does): 30 s again.
    slotList.recover();
    EXPECT_EQ(slot(2).getState(), TarselSlot::RECOVER);
    EXPECT_EQ(entry(2).getState(), TarselEntry::RECOVER);
    slotList.start();
    tick();
    EXPECT_EQ(slot(2).getState(), TarselSlot::WAITFORIP); // plate at the barrier
    EXPECT_EQ(leds(2), 0u);                               // the error bit cleared
    tick();
    EXPECT_EQ(leds(2), TarselSlot::LED_PLATE);
    EXPECT_GT(until(2, TarselSlot::ERROR, 3100), 2990);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 2u);

    // Taken away: the cause is gone, and with it the error; the slot takes
    // part in the scan that runs, and the entry works.
    tarsel().removePlates(2);
    ASSERT_GT(until(2, TarselSlot::WAITFORIP, 30), 0);
    EXPECT_EQ(entry(2).getError(), 0);
    EXPECT_EQ(slot(2).getError(), 0);
    EXPECT_EQ(leds(2), TarselSlot::LED_WAITING);
    EXPECT_TRUE(logged("barrier free again: error -1116 cleared"));
    ASSERT_GT(plateAt(2), 0);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_3), 1u);
}

// A scan started while an entry is in error checks the entry again: still
// blocked, the entry's error comes anew after its 30 s (the alarm is raised
// again); once the barrier is free the error goes by itself and the slot
// takes the scan's plates.
TEST_F(TarselSlotTest, AScanStartedWhileAnEntryIsBlockedChecksItAgainAndTakesItsPlatesOnceFree)
{
    tarsel().leavePlate(1);
    tick(10);
    startUp();
    ASSERT_EQ(slot(1).getState(), TarselSlot::ERROR);
    ASSERT_EQ(entry(1).hasError(), -1116);
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0);

    for (int i = 0; i < 4; ++i)
        erasor->enable(i, 1);
    slotList.start();
    EXPECT_EQ(slot(1).getState(), TarselSlot::RECOVER);
    EXPECT_EQ(entry(1).getError(), 0) << "the alarm is taken back while the entry is checked";
    EXPECT_TRUE(logged("entry error -1116, the entry is checked again for the scan"));
    EXPECT_GT(until(1, TarselSlot::ERROR, 3200), 2990);
    EXPECT_EQ(entry(1).hasError(), -1116);
    EXPECT_EQ(counter(STAT_ERROR_ENTRY_BLOCKED), 2u);
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0);

    tarsel().removePlates(1);
    ASSERT_GT(until(1, TarselSlot::WAITFORIP, 30), 0);
    EXPECT_EQ(leds(1), TarselSlot::LED_WAITING);
    ASSERT_GT(plateAt(1), 0);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(tarsel().platesThrough(1), 1u);
    EXPECT_EQ(counter(STAT_ENTRY_FEEDS_2), 1u);
}

TEST_F(TarselSlotTest, AnEntryErrorWhileRunningGivesBackTheTransportAndTheLamp)
{
    startUp();
    startScan();
    ASSERT_GT(plateAt(1, 60000), 0);
    tick(30);
    entry(1).setState(TarselEntry::USELESS); // the entry fails
    tick();
    EXPECT_EQ(entry(1).hasError(), -14);
    EXPECT_EQ(slot(1).getState(), TarselSlot::ERROR);
    EXPECT_EQ(slot(1).getError(), -1153);
    EXPECT_EQ(leds(1) & TarselSlot::LED_COMPONENT_ERROR, TarselSlot::LED_COMPONENT_ERROR);
    EXPECT_FALSE(erasor->isOn(1));
    EXPECT_EQ(transport->slotState(1), TarselTransport::SLOT_STOP_REQUESTED);
    // The others are not touched.
    EXPECT_EQ(slot(0).getState(), TarselSlot::RUNNING);
    EXPECT_TRUE(erasor->isOn(0));
    ASSERT_GT(tickUntil([&] { return !transport->isBusy(0); }, 300), 0);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITFORIP);

    // The plate still lies at the barrier: the slot waits for plates again,
    // only its error bit cleared, and the transport takes the plate out. The
    // entry checks its barrier again and is home once the plate has passed:
    // the slot lets go of the transport then.
    slotList.recover();
    slotList.start();
    ASSERT_GT(tickUntil([&] { return slot(1).getState() != TarselSlot::RECOVER; }, 20), 0);
    EXPECT_EQ(slot(1).getState(), TarselSlot::WAITFORIP);
    EXPECT_EQ(leds(1), TarselSlot::LED_PLATE);
    ASSERT_GT(tickUntil([&] { return tarsel().platesThrough(1) == 1; }, 600), 0);
    ASSERT_GT(settle(), 0);
    EXPECT_EQ(entry(1).getState(), TarselEntry::WAITFORIP);
    EXPECT_FALSE(tarsel().motorOn());
}

TEST_F(TarselSlotTest, StopSuspendResumeAndService)
{
    startUp();
    startScan();
    // Suspend: the entry goes off until resume.
    slotList.suspend();
    tick();
    EXPECT_TRUE(allIn(TarselSlot::SUSPENDED));
    EXPECT_EQ(entry(0).getState(), TarselEntry::IDLE);
    tick(10);
    EXPECT_TRUE(allIn(TarselSlot::SUSPENDED));
    slot(0).resume();
    EXPECT_EQ(slot(0).getState(), TarselSlot::WAITFORIP);
    EXPECT_EQ(entry(0).getState(), TarselEntry::WAITFORIP);
    EXPECT_EQ(leds(0) & TarselSlot::LED_WAITING, TarselSlot::LED_WAITING);
    tarsel().setPolygonReachDelay(SimTarselBoard::kPolygonNever);
    slot(1).resume();
    EXPECT_EQ(slot(1).getState(), TarselSlot::WAITSLOTISSETUP);
    EXPECT_EQ(leds(1) & TarselSlot::LED_MIRROR, TarselSlot::LED_MIRROR);
    tarsel().usePolygonRamp();
    tick();
    EXPECT_EQ(slot(1).getState(), TarselSlot::WAITFORIP);

    // Stop: from waiting straight to IDLE, the entry off.
    slotList.stop();
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::IDLE);
    EXPECT_EQ(slot(1).getState(), TarselSlot::IDLE);
    EXPECT_EQ(entry(0).getState(), TarselEntry::IDLE);
    EXPECT_EQ(leds(0) & TarselSlot::LED_WAITING, 0u);

    // Service: the slot lets go of the transport, the entry follows.
    slotList.setOpmode(1);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::GOTO_SERVICE);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::SERVICE);
    EXPECT_EQ(display->getSystemLeds() & TarselSlot::kServiceLed, TarselSlot::kServiceLed);
    EXPECT_EQ(leds(0), 0u);
    EXPECT_EQ(entry(0).getOpmode(), 1);
    tick();
    EXPECT_EQ(entry(0).getState(), TarselEntry::SERVICE);
    slotList.setOpmode(0);
    tick();
    EXPECT_EQ(slot(0).getState(), TarselSlot::IDLE);
    EXPECT_EQ(entry(0).getOpmode(), 0);
    tick(2); // the entry checks its barrier again
    EXPECT_EQ(entry(0).getState(), TarselEntry::IDLE);
    EXPECT_STREQ(slot(0).getStateName(201), "GOTO SERVICE");
    EXPECT_STREQ(slot(0).getStateName(0), "SYSTEM STARTUP");
}
