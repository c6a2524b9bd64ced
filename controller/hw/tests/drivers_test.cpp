/*
 * Runs the motor, clock and laser drivers against the simulated board of the fixture and compares
 * what arrives in its registers, journal and motor model with fixed values. A test prepares the
 * board, for instance with table bytes or a fault, calls a driver and looks at the board again.
 * For LaserZt58Focus this order is strict, since its constructor already reads the EEPROM and
 * moves the focus.
 */
#include "../../sim/tests/boardfixture.h"

#include "i2cdevices.h"
#include "laser.h"
#include "pentaprisma.h"
#include "rtc.h"

#include <array>
#include <memory>

using DriverTest = BoardTest;

// Polygon motor ---------------------------------------------------------------

TEST_F(DriverTest, PolygonSpeedWords)
{
    // Off adds 4096 to the word, so 4000 rpm turns from 2723 into 6819, the word that speed 0
    // gives in either state. 1421 rpm has the period 4222 and so the word 1.
    struct Case {
        int on;
        unsigned rpm;
        uint16_t word;
    } cases[] = {
        {1, 4000, 2723}, {0, 4000, 6819}, {1, 0, 6819}, {0, 0, 6819}, {1, 6000, 3223}, {1, 1421, 1},
    };
    PentaPrisma cpu;
    PentaPrismaView main;
    for (const Case &c : cases) {
        EXPECT_EQ(cpu.setRpm(c.on, c.rpm), 0);
        EXPECT_EQ(board->fpgaWord(I2C_ADDR_CPU_FPGA, FPGA_POLYGON_SPEED), c.word) << c.on << " " << c.rpm;
        EXPECT_EQ(main.setRpm(c.on, c.rpm), 0);
        EXPECT_EQ(board->fpgaWord(I2C_ADDR_MAIN_FPGA, FPGA_POLYGON_SPEED), c.word) << c.on << " " << c.rpm;
    }
    board->setFault(I2C_ADDR_CPU_FPGA, SimFault::NoAnswer);
    EXPECT_EQ(cpu.setRpm(1, 4000), -11);
}

TEST_F(DriverTest, PolygonReachesItsSpeed)
{
    board->useManualClock(true);
    // With this ramp the model is near 2000 rpm after advance(1000) and needs 2000 in all for 4000
    // rpm; the further 1100 go just past that.
    board->setPolygonRamp(2000.0);
    PentaPrismaView motor;
    ASSERT_EQ(motor.setRpm(1, 4000), 0);
    EXPECT_EQ(motor.isRpmReached(), 0);
    board->advance(1000);
    EXPECT_EQ(motor.isRpmReached(), 0);
    EXPECT_NEAR(board->polygonRpm(), 2000.0, 1.0);
    board->advance(1100);
    EXPECT_EQ(motor.isRpmReached(), 1);
    board->setFault(I2C_ADDR_MAIN_FPGA, SimFault::NoAnswer);
    EXPECT_EQ(motor.isRpmReached(), 0); // a failed read is "not reached"
    board->clearFaults();
    ASSERT_EQ(motor.setRpm(0, 4000), 0);
    board->advance(3000);
    EXPECT_EQ(motor.isRpmReached(), 0);
    EXPECT_EQ(board->polygonRpm(), 0.0);
}

// Real-time clock -------------------------------------------------------------

TEST_F(DriverTest, ClockRegistersInBcd)
{
    // Registers run from seconds to year. Weekday 1 is stored as 2, and December becomes 0x12 |
    // 0x80 = 0x92.
    struct Case {
        int year, mon, mday, wday, hour, min, sec;
        std::vector<uint8_t> regs;
    } cases[] = {
        {2026, 1, 5, 1, 14, 7, 9, {0x09, 0x07, 0x14, 0x02, 0x05, 0x81, 0x26}},
        {2099, 12, 31, 4, 23, 59, 59, {0x59, 0x59, 0x23, 0x05, 0x31, 0x92, 0x99}},
    };
    Isl12057Rtc rtc;
    for (const Case &c : cases) {
        struct tm t = {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.mon - 1;
        t.tm_mday = c.mday;
        t.tm_wday = c.wday;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        EXPECT_EQ(rtc.setTime(&t), 0);
        EXPECT_EQ(board->rtcRegisters(), c.regs) << c.year;
    }
}

TEST_F(DriverTest, ClockRefusesWhatItCannotHold)
{
    Isl12057Rtc rtc;
    struct tm t = {};
    t.tm_year = 99; // 1999
    t.tm_mday = 1;
    board->clearJournal();
    EXPECT_EQ(rtc.setTime(&t), -2);
    t.tm_year = 200; // 2100
    EXPECT_EQ(rtc.setTime(&t), -2);
    EXPECT_EQ(rtc.setTime(nullptr), -2);
    EXPECT_TRUE(transfersTo(I2C_ADDR_RTC, SimTransfer::SmbusWrite).empty());

    t.tm_year = 126;
    // Three transfers pass before the fault sets in, so seven writes show that the loop goes on
    // after a failure. The refused calls above added none to the count.
    board->setFault(I2C_ADDR_RTC, SimFault::NoAnswer, 3);
    EXPECT_EQ(rtc.setTime(&t), -11);
    EXPECT_EQ(transfersTo(I2C_ADDR_RTC, SimTransfer::SmbusWrite).size(), 7u); // all tried
}

// Lasers ------------------------------------------------------------------------

TEST_F(DriverTest, LaserRegisterDrivers)
{
    // The arrays run in parallel: index i is one driver, its bus address, its mode register after
    // setMode(3, 1) and its status() result.
    std::unique_ptr<ILaser> lasers[] = {
        std::make_unique<LaserFpga>(),       std::make_unique<LaserPemo>(), std::make_unique<LaserPemoView>(),
        std::make_unique<LaserTarselView>(), std::make_unique<LaserZt74>(), std::make_unique<LaserQuennNet>(),
    };
    const int address[] = {0x70, 0x70, 0x71, 0x71, 0x70, 0x70};
    // Control mode 1 adds 4 to the mode: 3 + 4 = 7, or 2 + 4 = 6 for the drivers that send mode 3
    // as 2.
    const uint8_t mode31[] = {7, 7, 7, 7, 6, 6};
    const int status[] = {-13, 0, 0, 0, -13, -13};
    board->setLaserError(true);
    for (size_t i = 0; i < 6; ++i) {
        ILaser &laser = *lasers[i];
        board->clearJournal();
        EXPECT_EQ(laser.setPower(8), -2);
        EXPECT_TRUE(board->journal().empty()) << i;
        EXPECT_EQ(laser.setPower(5), 0);
        EXPECT_EQ(board->fpgaRegister(address[i], FPGA_LASER_POWER), 5) << i;
        EXPECT_EQ(laser.setMode(3, 1), 0);
        EXPECT_EQ(board->fpgaRegister(address[i], FPGA_LASER_MODE), mode31[i]) << i;
        EXPECT_EQ(laser.setMode(1, 0), 0);
        EXPECT_EQ(board->fpgaRegister(address[i], FPGA_LASER_MODE), 1) << i;
        EXPECT_EQ(laser.setTimeConstant(3), 0);
        EXPECT_EQ(board->fpgaRegister(address[i], FPGA_LASER_TIMECONST), 3) << i;
        EXPECT_EQ(laser.setFocus(40), 0);
        unsigned char s = 0;
        EXPECT_EQ(laser.status(&s), status[i]) << i;
        if (status[i] == 0) {
            EXPECT_EQ(s, 0x85) << i; // power step 5 and the error bit
        }
    }
    board->setFault(0x71, SimFault::NoAnswer);
    unsigned char s;
    // A failed register read gives -11 but a failed mode write -1, so a caller cannot test for one
    // code.
    EXPECT_EQ(lasers[2]->status(&s), -11);
    EXPECT_EQ(lasers[2]->setMode(1, 0), -1);
}

class FocusLaserTest : public BoardTest {
protected:
    // Entries: focus value, raw position, maximum power.
    void writeTable(const std::vector<std::array<int, 3>> &entries)
    {
        std::vector<uint8_t> &memory = board->eeprom(I2C_ADDR_FOCUS_EEPROM)->bytes();
        memory[0] = static_cast<uint8_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            // Byte 0 holds the count; entries start at offset 4, 8 bytes apart, with the position
            // low byte first. The second entry starts at 12, and a position of 600 (0x258) is
            // stored as 58 02 00 00.
            uint8_t *e = &memory[4 + 8 * i];
            e[0] = static_cast<uint8_t>(entries[i][0]);
            uint32_t raw = static_cast<uint32_t>(entries[i][1]);
            for (int b = 0; b < 4; ++b)
                e[1 + b] = static_cast<uint8_t>(raw >> (8 * b));
            e[5] = static_cast<uint8_t>(entries[i][2]);
        }
    }
    std::vector<std::vector<uint8_t>> runs() { return board->fpga(I2C_ADDR_MAIN_FPGA)->focusRuns(); }
};

TEST_F(FocusLaserTest, StartUpReadsTheTableAndMovesToEntryOne)
{
    writeTable({{10, 1000, 200}, {20, 600, 160}, {30, 100, 120}});
    board->setFpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_FOCUS_POS, 0x55); // anything
    LaserZt58Focus laser;
    ASSERT_EQ(laser.getEntryCount(), 3);
    // Positions become relative to the last entry: 100 - 1000 = -900 and 100 - 600 = -500, which
    // leaves 0 for the last.
    EXPECT_EQ(laser.getTable()[0].position, -900);
    EXPECT_EQ(laser.getTable()[1].position, -500);
    EXPECT_EQ(laser.getTable()[2].position, 0);
    EXPECT_EQ(laser.getTable()[1].focus, 20);
    EXPECT_EQ(laser.getTable()[2].maxPower, 120);
    EXPECT_EQ(laser.getCurrentEntry(), 1);
    // In the run, -900 (0xFFFFFC7C) appears low byte first as 7C FC FF FF.
    ASSERT_EQ(runs().size(), 1u);
    // One move record (to entry 1), the end record and the closing 0.
    EXPECT_EQ(runs()[0], (std::vector<uint8_t>{0, 0, 0x80, 0, 0x7C, 0xFC, 0xFF, 0xFF, 1, 0x81, 0}));
    EXPECT_EQ(board->fpga(I2C_ADDR_MAIN_FPGA)->focusPosition(), -900);

    // To entry 3: over entry 1, then to the target.
    ASSERT_EQ(laser.setFocus(200), 0);
    EXPECT_EQ(laser.getCurrentEntry(), 3);
    // The run passes entry 1 even though the laser already stands there; the target's position 0
    // gives four zero bytes.
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1],
              (std::vector<uint8_t>{0, 0, 0x80, 0, 0x7C, 0xFC, 0xFF, 0xFF, 1, 1, 0x80, 0, 0, 0, 0, 0, 2, 0x81, 0}));
    EXPECT_EQ(board->fpga(I2C_ADDR_MAIN_FPGA)->focusPosition(), 0);
}

TEST_F(FocusLaserTest, FocusChoosesTheNearestEntryAndRescalesThePower)
{
    writeTable({{10, 300, 200}, {20, 200, 160}, {30, 100, 120}});
    LaserZt58Focus laser;
    // 24 is 4 away from 20 and 6 from 30. 25 is equally far from both, and the lower entry wins.
    // 200 and 0 lie outside the table and take its nearest end. The last case leaves the laser on
    // entry 1 for the power checks below.
    struct Case {
        int focus;
        int entry;
    } cases[] = {{20, 2}, {24, 2}, {25, 2}, {200, 3}, {0, 1}};
    for (const Case &c : cases) {
        ASSERT_EQ(laser.setFocus(static_cast<unsigned char>(c.focus)), 0);
        EXPECT_EQ(laser.getCurrentEntry(), c.entry) << c.focus;
    }
    // Entry 1 with a maximum of 200: step 3 gives 100 (command 6, data 0x40).
    board->clearJournal();
    ASSERT_EQ(laser.setPower(3), 0);
    auto writes = transfersTo(I2C_ADDR_LASER_DAC, SimTransfer::SmbusWrite);
    // 100 is 0x64: its high digit 6 travels as the command, its low digit 4 in the upper half of
    // the data byte.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].command, 6);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{0x40}));
    EXPECT_EQ(board->dacValue(I2C_ADDR_LASER_DAC), 100);
    // Moving the focus applies the step again on the new scale: 120 x 4 / 8.
    ASSERT_EQ(laser.setFocus(30), 0);
    EXPECT_EQ(board->dacValue(I2C_ADDR_LASER_DAC), 60);
    EXPECT_EQ(laser.setPower(8), -2);

    board->setFpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_POWER, 0);
    board->setLaserError(true);
    unsigned char s = 0;
    EXPECT_EQ(laser.status(&s), 0);
    EXPECT_TRUE(s & 0x80);
    EXPECT_EQ(laser.setMode(3, 1), 0);
    EXPECT_EQ(board->fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE), 7);
}

TEST_F(FocusLaserTest, WithoutATableNothingMoves)
{
    {
        // With no entry there is neither a maximum power to scale nor a position to go to, so both
        // calls are refused before any transfer.
        LaserZt58Focus empty; // the EEPROM holds no entries
        EXPECT_EQ(empty.getEntryCount(), 0);
        board->clearJournal();
        EXPECT_EQ(empty.setPower(3), -11);
        EXPECT_EQ(empty.setFocus(20), -11);
        EXPECT_TRUE(board->journal().empty());
    }
    writeTable({{10, 300, 200}});
    // The table itself is good, so -1 can only come from the failed read, distinct from the 0 of
    // an empty EEPROM.
    board->setFault(I2C_ADDR_FOCUS_EEPROM, SimFault::NoAnswer);
    LaserZt58Focus unreadable;
    EXPECT_EQ(unreadable.getEntryCount(), -1);
    EXPECT_TRUE(runs().empty());
}
