/*
 * Drives a simulated Pemo board from two sides. Register transfers through i2cDev and i2cDev16
 * stand for the controller, while pemo() and board set sensors and faults and show what the board
 * recorded. Most tests write a register and check the effect on the board object, or change the
 * board object and read the register back. The slider and sequencer tests switch to the manual
 * clock, so their positions follow from the milliseconds given to advance() and not from how fast
 * the test runs.
 */
#include "pemoboardfixture.h"

#include "i2cdev.h"
#include "i2cdevices.h"
#include "vrostatistic.h"

#include <cmath>
#include <cstring>
#include <filesystem>

using SimPemoBoardTest = PemoBoardTest;

TEST_F(SimPemoBoardTest, AnswersExactlyThePemoDevices)
{
    expectFitted({
        {I2C_ADDR_CPU_FPGA, true},
        {I2C_ADDR_MAIN_FPGA, true},
        {I2C_ADDR_HV_DAC, true},
        {I2C_ADDR_MONITOR_ADC, true},
        {I2C_ADDR_FM75_MAIN, true},
        {I2C_ADDR_FM75_ERASER, true},
        {I2C_ADDR_PEMO_LED, true},
        {I2C_ADDR_RTC, true},
        {I2C_ADDR_ANALOG_IO, false},
        {I2C_ADDR_FM75_LASER, false},
        {I2C_ADDR_LASER_DAC, false},
        {I2C_ADDR_TARSEL_IO_EXPANDER, false},
    });
    // The EEPROMs go through i2cDev16, whose read gives 0 on success. The focus EEPROM is not
    // fitted, and its read gives -11, the same result the NoAnswer fault produces further down.
    i2cDev16 eeprom(I2C_ADDR_STATISTIC_EEPROM);
    unsigned char bytes[2];
    EXPECT_EQ(eeprom.read(0, bytes, 2, "test", 2), 0);
    i2cDev16 focus(I2C_ADDR_FOCUS_EEPROM);
    EXPECT_EQ(focus.read(0, bytes, 2, "test", 3), -11);
}

TEST_F(SimPemoBoardTest, EraserRegisterSwitchesTheLampAndReportsABrokenLitLamp)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    // Starts at 0xFF so that the 0 expected below must have come from the read.
    unsigned char v = 0xFF;
    ASSERT_EQ(main.writeb(PEMO_FPGA_ERASER, 1, "test", 1), 0);
    EXPECT_EQ(pemo().lampMask(), 1);
    EXPECT_TRUE(pemo().lampLit(0));
    // Reading this register does not give back the mask written: with lamp 0 on and working it
    // reads 0, because the read side carries the lamp faults.
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 2), 0);
    EXPECT_EQ(v, 0);

    // The mask stays 1 here. The broken lamp alone turns lampLit() false and raises the fault bit,
    // without another write.
    pemo().setLampBroken(0, true);
    EXPECT_FALSE(pemo().lampLit(0));
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 3), 0);
    EXPECT_EQ(v, PEMO_ERASER_LAMP_FAULT);
    // Switched off, a broken lamp shows nothing.
    ASSERT_EQ(main.writeb(PEMO_FPGA_ERASER, 0, "test", 4), 0);
    ASSERT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 5), 0);
    EXPECT_EQ(v, 0);
    // Counts the two writes, 1 and then 0. The three reads and the broken lamp add nothing.
    EXPECT_EQ(pemo().lampMaskWrites(), 2u);
}

TEST_F(SimPemoBoardTest, EntryInputsAndDriveCommand)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    unsigned char v = 0;
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_INPUTS, &v, "test", 1), 0);
    // The cover bit is inverted: it is set when the cover is missing, so a board at rest with its
    // cover on shows just the slider and eccentric sensors.
    EXPECT_EQ(v, PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER);
    pemo().setCoverInPlace(false);
    pemo().setTopFoil(true);
    // Clears the slider's centre bit alone. The eccentric bit stays set in the value expected
    // below, unlike during a real drive, where both go out.
    pemo().setSliderAtCenter(false);
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_INPUTS, &v, "test", 2), 0);
    EXPECT_EQ(v, PEMO_ENTRY_COVER_MISSING | PEMO_ENTRY_FOIL_TOP | PEMO_ENTRY_EXCENTER);
    // The state sits in bits 2 to 4, so 7 << 2 reads back as 28. The slider test takes it out
    // again with (status >> 2) & 7.
    pemo().setEntryStatus(7 << 2);
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_STATUS, &v, "test", 3), 0);
    EXPECT_EQ(v, 7 << 2);
    ASSERT_EQ(main.writeb(PEMO_FPGA_ENTRY_DRIVE, 3, "test", 4), 0);
    EXPECT_EQ(pemo().entryDriveCommand(), 3);
}

TEST_F(SimPemoBoardTest, CpuFpgaFanKeyStartOfLineFaultAndAdcMean)
{
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    ASSERT_EQ(cpu.writeb(FPGA_GPIO, 0x10, "test", 1), 0);
    EXPECT_EQ(pemo().fanLevel(), 1);
    pemo().setSpinDownKey(true);
    unsigned char v = 0;
    ASSERT_EQ(cpu.readb(FPGA_GPIO, &v, "test", 2), 0);
    // 0x12 is the fan bit 0x10 written above, still held, plus 0x02 for the pressed key.
    EXPECT_EQ(v, 0x12);

    // Without a ramp the polygon has its new speed at once, so the counter can be read straight
    // after the write.
    board->setPolygonRamp(0);
    ASSERT_EQ(cpu.writew(FPGA_POLYGON_SPEED, 2723, "test", 3), 0);
    unsigned char sol[4];
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(cpu.readb(FPGA_SOL_COUNT + i, &sol[i], "test", 4), 0);
    // The top byte has to be 0 before the fault is set, otherwise the 0x80 below would not prove
    // that the fault bit caused it.
    EXPECT_EQ(sol[3], 0);
    pemo().setStartOfLineFault(true);
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(cpu.readb(FPGA_SOL_COUNT + i, &sol[i], "test", 5), 0);
    EXPECT_EQ(sol[3], 0x80);

    // The two bytes differ, so a swapped byte order would show. Taken as signed 16 bits the value
    // is -200.
    pemo().setAdcMean(0xFF38);
    unsigned short mean = 0;
    ASSERT_EQ(cpu.readw(FPGA_ADC_MEAN, &mean, "test", 6), 0);
    EXPECT_EQ(mean, 0xFF38);
}

TEST_F(SimPemoBoardTest, HighVoltageConverterRecordsItsWordsAndTheVoltageFollows)
{
    // With no slew the voltage has its end value as soon as the words are written, and the test
    // need not wait.
    board->setHighVoltageSlew(0);
    i2cDev cpu(I2C_ADDR_CPU_FPGA);
    i2cDev dac(I2C_ADDR_HV_DAC);
    ASSERT_EQ(cpu.writeb(FPGA_HV_ENABLE, 1, "test", 1), 0);
    // The register argument is the word's high byte and the value its low byte, giving 0x0CC0. The
    // code is the word shifted right by four bits: 0x0CC0 >> 4 = 0xCC = 204, or about 996 V at
    // 4.883 V a step.
    ASSERT_EQ(dac.writeb(0x0C, 0xC0, "test", 2), 0);
    ASSERT_EQ(dac.writeb(0x00, 0x00, "test", 3), 0);
    // The repeated word must be recorded again, not merged with the first, and the last word
    // written decides the code.
    ASSERT_EQ(dac.writeb(0x0C, 0xC0, "test", 4), 0);
    EXPECT_EQ(pemo().highVoltageWords(), (std::vector<uint16_t>{0x0CC0, 0x0000, 0x0CC0}));
    EXPECT_EQ(pemo().highVoltageCode(), 204);
    EXPECT_NEAR(board->highVoltage(), 204 * 4.883, 0.01);

    // The monitor's channel 0 sees it, in the converter's bit order.
    i2cDev adc(I2C_ADDR_MONITOR_ADC);
    unsigned short word = 0;
    ASSERT_EQ(adc.readw(0x10, &word, "test", 5), 0);
    // Puts the 8-bit sample together from the outer nibbles of the word. 996.1 V * 0.002599 * 256
    // / 3.3 rounds to 201 = 0xC9, which arrives as 0x900C.
    const unsigned sample = ((word & 0x000F) << 4) | ((word & 0xF000) >> 12);
    EXPECT_EQ(sample, std::lround(204 * 4.883 * 0.002599 * 256 / 3.3));
    pemo().clearHighVoltageWords();
    EXPECT_TRUE(pemo().highVoltageWords().empty());
}

TEST_F(SimPemoBoardTest, AFaultCanLastForAGivenNumberOfTransfers)
{
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    unsigned char v;
    struct Case {
        // after is the number of transfers that still succeed, times the number that then fail.
        // With times 0 the fault lasts until clearFaults(). For {1, 2} the reads give 0, -11, -11,
        // 0.
        int after, times;
        std::vector<int> results;
    } cases[] = {
        {0, 1, {-11, 0, 0}},
        {1, 2, {0, -11, -11, 0}},
        {0, 0, {-11, -11, -11}},
    };
    for (const Case &c : cases) {
        board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer, c.after, c.times);
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(main.readb(PEMO_FPGA_ERASER, &v, "test", 1), c.results[i])
                << c.after << "/" << c.times << " #" << i;
        // Needed before the next case, and to end the last one, whose fault does not run out by
        // itself.
        board->clearFaults();
    }
}

TEST_F(SimPemoBoardTest, StoredCounterReadsTheValidBank)
{
    // A reference to the device's own memory, so the changes below take effect without a bus
    // transfer. Byte 0 names the bank, bytes 4 and 6 hold the CRCs of banks 0 and 1, and the banks
    // of 124 bytes start at 8 and 132.
    std::vector<uint8_t> &rom = board->eeprom(I2C_ADDR_STATISTIC_EEPROM)->bytes();
    uint32_t value = 0;
    EXPECT_TRUE(board->storedCounter(6, &value)); // all zero: valid, 0
    EXPECT_EQ(value, 0u);
    // Bank 1 named by the header but broken: bank 0 is read.
    rom[0] = 1;
    rom[8 + 4 * 6] = 9;
    // Must follow the change of the counter, since the CRC covers the whole bank.
    rom[4] = statisticCrc7(rom.data() + 8, 124);
    rom[132 + 4 * 6] = 5; // CRC of bank 1 stays 0: wrong
    EXPECT_TRUE(board->storedCounter(6, &value));
    EXPECT_EQ(value, 9u);
    // Now bank 1, still named by the header, passes its check, and its 5 replaces the 9 of bank 0.
    rom[6] = statisticCrc7(rom.data() + 132, 124);
    EXPECT_TRUE(board->storedCounter(6, &value));
    EXPECT_EQ(value, 5u);
    // A bank holds 124 / 4 = 31 counters, so 30 is the last valid index.
    EXPECT_FALSE(board->storedCounter(31, &value));
    std::memset(rom.data(), 0xFF, 256);
    EXPECT_FALSE(board->storedCounter(6, &value));
}

TEST(PemoDemoBoard, IsTheProcessBoardOnlyWhenNoOtherRuns)
{
    expectProcessWideVariant(&startSimulatedPemoBoard);
}

// The slider drive in the board's time: open, close, forward, each after its
// time; the sensors show the slider only at rest; a blocked drive moves
// nothing and reports it; a plate put into the open entry is pulled in by
// closing and given back by moving forward.
TEST_F(SimPemoBoardTest, SliderDriveMovesInItsTimesAndTakesPlates)
{
    board->useManualClock(true);
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    // A failing ASSERT leaves just this lambda, not the test. Command 3 opens, 2 closes and 1
    // moves forward.
    auto command = [&](unsigned char c) { ASSERT_EQ(main.writeb(PEMO_FPGA_ENTRY_DRIVE, c, "test", 1), 0); };
    auto inputs = [&] {
        unsigned char v = 0;
        EXPECT_EQ(main.readb(PEMO_FPGA_ENTRY_INPUTS, &v, "test", 2), 0);
        return v;
    };
    using Slider = SimPemoBoard::Slider;
    EXPECT_EQ(PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER, inputs());

    command(3);
    EXPECT_EQ(Slider::Between, pemo().sliderPosition());
    EXPECT_EQ(0, inputs()) << "moving: no slider sensor, the eccentric off its sensor";
    // One millisecond short and then the last one: the slider must arrive exactly at kOpenMs.
    board->advance(SimPemoBoard::kOpenMs - 1);
    EXPECT_EQ(Slider::Between, pemo().sliderPosition());
    board->advance(1);
    EXPECT_EQ(Slider::Back, pemo().sliderPosition());
    EXPECT_EQ(PEMO_ENTRY_SLIDER_BACK, inputs());

    pemo().insertPlate();
    EXPECT_EQ(PEMO_ENTRY_SLIDER_BACK | PEMO_ENTRY_FOIL_TOP, inputs());
    command(2);
    unsigned char status = 0;
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_STATUS, &status, "test", 3), 0);
    EXPECT_EQ(3, (status >> 2) & 7) << "closing";
    board->advance(SimPemoBoard::kCloseMs);
    // Once pulled in, the plate leaves the top foil sensor and covers the left and right ones.
    EXPECT_EQ(PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER | PEMO_ENTRY_FOIL_LEFT | PEMO_ENTRY_FOIL_RIGHT, inputs());
    EXPECT_EQ(1, pemo().platesInside());

    // Forward gives the plate back (it has not been carried yet).
    command(1);
    board->advance(SimPemoBoard::kForwardMs);
    EXPECT_EQ(Slider::Front, pemo().sliderPosition());
    EXPECT_EQ(PEMO_ENTRY_SLIDER_FRONT | PEMO_ENTRY_FOIL_TOP, inputs());
    pemo().removePlates();
    EXPECT_EQ(PEMO_ENTRY_SLIDER_FRONT, inputs());

    // Open, then close before the slider is back: it ends closed.
    command(3);
    board->advance(100);
    command(2);
    // The closing time counts from the close command, even though the slider was still on its way
    // back.
    board->advance(SimPemoBoard::kCloseMs);
    EXPECT_EQ(Slider::Center, pemo().sliderPosition());
    EXPECT_EQ(PEMO_ENTRY_SLIDER_CENTER | PEMO_ENTRY_EXCENTER, inputs());

    pemo().setEntryBlocked(true);
    command(3);
    board->advance(SimPemoBoard::kOpenMs);
    EXPECT_EQ(Slider::Center, pemo().sliderPosition());
    ASSERT_EQ(main.readb(PEMO_FPGA_ENTRY_STATUS, &status, "test", 4), 0);
    // 7 is the state of a blocked drive, where a closing one shows 3.
    EXPECT_EQ(7, (status >> 2) & 7);
}

// The step sequencer: the motor runs the steps written, to their targets at
// their rates, holds the last rate with the sequencer off, stops with the
// motor bit and not at all with a motor fault; the plate inside goes with it.
TEST_F(SimPemoBoardTest, SequencerRunsTheWrittenStepsAndCarriesThePlate)
{
    board->useManualClock(true);
    i2cDev main(I2C_ADDR_MAIN_FPGA);
    struct Step {
        unsigned char action;
        unsigned short divider;
        int32_t target;
    };
    // The rate is 1000000 / divider steps per second: 200 gives 5000, 100 gives 10000 and 50 gives
    // 20000.
    const Step steps[] = {{0x06, 200, 1000}, {0x04, 100, 3000}, {0x00, 50, 0}};
    for (int i = 0; i < 3; ++i) {
        // The index comes first because it selects the step that the divider, target and action
        // writes fill in.
        ASSERT_EQ(main.writeb(120, static_cast<unsigned char>(i), "test", 1), 0);
        ASSERT_EQ(main.writew(122, steps[i].divider, "test", 2), 0);
        ASSERT_EQ(main.write(124, &steps[i].target, 4, "test", 3), 4);
        ASSERT_EQ(main.writeb(121, steps[i].action, "test", 4), 0);
    }
    ASSERT_EQ(3u, pemo().sequencerSteps().size());
    // Loading left the index at 2. It has to go back to 0 before the run bit 0x80 is written, so
    // that the sequence begins with the first step.
    ASSERT_EQ(main.writeb(120, 0, "test", 5), 0);
    const int32_t zero = 0;
    ASSERT_EQ(main.write(116, &zero, 4, "test", 6), 4);
    ASSERT_EQ(main.writeb(113, 0x80, "test", 7), 0);
    ASSERT_EQ(main.writeb(112, 0x59, "test", 8), 0);

    auto position = [&] {
        int32_t p = -1;
        EXPECT_EQ(main.read(116, &p, 4, "test", 9), 4);
        return p;
    };
    board->advance(100); // 5000 steps/s
    EXPECT_EQ(500, position());
    board->advance(200); // 1000 at 5000/s, then 10000/s for 100 ms
    EXPECT_EQ(2000, position());
    EXPECT_EQ(1, pemo().sequencerStep());
    board->advance(200); // to 3000, then the last step's rate (the target 0 ends the sequence)
    EXPECT_EQ(5000, position());
    EXPECT_NEAR(20000.0, pemo().motorRate(), 1e-6);
    ASSERT_EQ(main.writeb(113, 0x00, "test", 10), 0);
    board->advance(100);
    EXPECT_EQ(7000, position()) << "the sequencer off, the motor runs on";

    pemo().setMotorFault(true);
    unsigned char status = 0;
    ASSERT_EQ(main.readb(113, &status, "test", 11), 0);
    EXPECT_EQ(0x20, status);
    board->advance(100);
    EXPECT_EQ(7000, position());
    EXPECT_EQ(0.0, pemo().motorRate());
    // With the fault gone the motor runs on at its last 20000 steps/s without a new command, which
    // the plate's travel below relies on.
    pemo().setMotorFault(false);

    // A plate pulled in travels with the motor's steps.
    pemo().insertPlate();
    ASSERT_EQ(main.writeb(PEMO_FPGA_ENTRY_DRIVE, 3, "test", 12), 0);
    board->advance(SimPemoBoard::kOpenMs);
    ASSERT_EQ(main.writeb(PEMO_FPGA_ENTRY_DRIVE, 2, "test", 13), 0);
    board->advance(SimPemoBoard::kCloseMs);
    ASSERT_EQ(1, pemo().platesInside());
    std::vector<SimScanLinePlate> under;
    // The plate's way counts from being pulled in, not from the position counter, as the motor
    // kept running while the entry opened and closed. 20000 steps for 7.5 mm make 0.375 um a step.
    board->advance(1000); // 20000 steps: 7.5 mm
    pemo().scanLinePlates(under);
    EXPECT_TRUE(under.empty()) << "not yet at the scan line";
    board->advance(2000); // 22.5 mm
    pemo().scanLinePlates(under);
    ASSERT_EQ(1u, under.size());
    EXPECT_NEAR(0.0225 - SimPemoBoard::kScanLineDistance, under[0].y, 1e-3);
    const uint64_t seen = board->nowMs();
    board->advance(8000); // 82.5 mm: out of the scanner
    EXPECT_EQ(0, pemo().platesInside());
    EXPECT_EQ(1, pemo().platesThrough());
    // A line made late sees the plate where it lay at the line's time.
    pemo().scanLinePlatesAt(under, seen + 1000);
    ASSERT_EQ(1u, under.size());
    EXPECT_NEAR(0.030 - SimPemoBoard::kScanLineDistance, under[0].y, 1e-3);
    // Differs from the 0x59 of the start in bit 0 alone, the motor bit.
    ASSERT_EQ(main.writeb(112, 0x58, "test", 14), 0);
    const int32_t stopped = position();
    board->advance(100);
    EXPECT_EQ(stopped, position());
}
