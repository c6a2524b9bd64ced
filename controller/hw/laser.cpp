/*
 * Controls laser power, mode, time constant and focus through I2C registers, in variants that
 * differ in the device addressed and the modes passed on. The simpler ones write straight to one
 * FPGA. LaserZt58Focus uses a converter for power, the main FPGA for mode and focus motor, and an
 * EEPROM for its focus table. The constructor loads that table, and setFocus and setPower refuse
 * to work without it, since the chosen entry gives both the motor position and the power scale.
 */
#include "laser.h"

#include "i2cdevices.h"

#include <cstdint>
#include <cstdlib>

LaserFpga::LaserFpga() : dev(new i2cDev(I2C_ADDR_CPU_FPGA)) {}

int LaserFpga::setPower(unsigned char step)
{
    if (step >= 8)
        return -2;
    return dev->writeb(FPGA_LASER_POWER, step, __func__, __LINE__);
}

// The mode takes the two lowest bits and the control mode those above: mode 2 with control mode 1
// gives 6.
int LaserFpga::setMode(unsigned char mode, unsigned char controlMode)
{
    return dev->writeb(FPGA_LASER_MODE, static_cast<unsigned char>(mode + 4 * controlMode), __func__, __LINE__);
}

// Returns an error and leaves the output untouched.
int LaserFpga::status(unsigned char *)
{
    return -13;
}

int LaserFpga::setTimeConstant(unsigned char code)
{
    return dev->writeb(FPGA_LASER_TIMECONST, code, __func__, __LINE__);
}

int LaserFpga::setFocus(unsigned char)
{
    return 0;
}

int LaserPemo::status(unsigned char *out)
{
    return dev->readb(FPGA_LASER_POWER, out, __func__, __LINE__);
}

// The new device is created before reset destroys the old one, so the count of live devices does
// not drop to 0 and the shared bus stays open.
LaserPemoView::LaserPemoView()
{
    dev.reset(new i2cDev(I2C_ADDR_MAIN_FPGA));
}

// Mode 3 is sent as 2: mode 3 with control mode 1 writes 6, not 7.
int LaserZt74::setMode(unsigned char mode, unsigned char controlMode)
{
    return LaserFpga::setMode(mode == 3 ? 2 : mode, controlMode);
}

int LaserQuennNet::setMode(unsigned char mode, unsigned char controlMode)
{
    return LaserFpga::setMode(mode == 3 ? 2 : mode, controlMode);
}

// ---------------------------------------------------------------------------

static int32_t le32(const unsigned char *b)
{
    // Widening to unsigned first keeps the shift by 24 out of the sign bit of an int; FF FF FF FF
    // gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

static void putLe32(unsigned char *b, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

LaserZt58Focus::LaserZt58Focus() : mainFpga(new i2cDev(I2C_ADDR_MAIN_FPGA)), eeprom(new i2cDev16(I2C_ADDR_FOCUS_EEPROM))
{
    dev.reset(new i2cDev(I2C_ADDR_LASER_DAC));
    initLaserZT58();
}

// Entry i has its focus at 8i+4, its position at 8i+5 to 8i+8 and its maximum power at 8i+9.
// entryCount becomes 0 for an empty table and -1 after a read error.
void LaserZt58Focus::initLaserZT58()
{
    static const char *const tag = "initLaserZT58";
    unsigned char count = 0;
    if (eeprom->readb(0, &count, tag, __LINE__) != 0) {
        entryCount = -1;
        return;
    }
    int n = count;
    if (n <= 0) {
        entryCount = 0;
        return;
    }
    unsigned char raw[4];
    // The last entry's position is at 8(n-1)+5 = 8n-3, so 21 for three entries. A 16-bit device
    // returns 0 for a complete block, hence the test for negative only.
    if (eeprom->read(static_cast<unsigned>(8 * n - 3), raw, 4, tag, __LINE__) < 0) {
        entryCount = -1;
        return;
    }
    const int32_t last = le32(raw);
    std::vector<FocusEntry> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        unsigned char focus = 0, maxPower = 0;
        if (eeprom->readb(static_cast<unsigned>(8 * i + 4), &focus, tag, __LINE__) != 0 ||
            eeprom->read(static_cast<unsigned>(8 * i + 5), raw, 4, tag, __LINE__) < 0 ||
            eeprom->readb(static_cast<unsigned>(8 * i + 9), &maxPower, tag, __LINE__) != 0) {
            // A table read only in part is no table: the motor is not moved.
            entryCount = -1;
            return;
        }
        // Positions are kept relative to the last entry: 100, 400, 900 become 800, 500, 0.
        entries[static_cast<size_t>(i)] = FocusEntry{focus, static_cast<int>(last - le32(raw)), maxPower};
    }
    table.swap(entries);
    entryCount = n;

    // The motor is taken to stand at the last entry (position 0).
    unsigned char zero[4];
    putLe32(zero, table.back().position);
    mainFpga->writeb(FPGA_FOCUS_CTRL, 0, tag, __LINE__);
    mainFpga->writeb(FPGA_FOCUS_RUN, 0, tag, __LINE__);
    mainFpga->write(FPGA_FOCUS_POS, zero, 4, tag, __LINE__);
    // With several entries this makes moveTo(1) start the motor; with one it returns at once.
    currentEntry = n;
    moveTo(1);
}

// Takes a 1-based entry up to entryCount and needs a loaded table. It returns once the motor is
// started, without waiting for arrival. A failed step leaves currentEntry unchanged, so repeating
// the request is not skipped.
int LaserZt58Focus::moveTo(int entry)
{
    if (entry == currentEntry)
        return 0;
    int r = mainFpga->writeb(FPGA_FOCUS_RUN, 0, __func__, __LINE__);
    if (r < 0)
        return r;
    unsigned char pos[4];
    r = mainFpga->read(FPGA_FOCUS_POS, pos, 4, __func__, __LINE__);
    if (r < 0)
        return r;
    putLe32(pos, le32(pos) - 512);
    r = mainFpga->write(FPGA_FOCUS_POS, pos, 4, __func__, __LINE__);
    if (r < 0)
        return r;

    // The list leads to entry 1 first, whatever the target.
    unsigned char record[8] = {0, 0, 0x80, 0, 0, 0, 0, 0};
    putLe32(record + 4, table[0].position);
    r = mainFpga->write(FPGA_FOCUS_CMD, record, 8, __func__, __LINE__);
    if (r < 0)
        return r;
    // The leading bytes count through the list: entry 1 gives 0 and end mark 1, a later entry
    // gives 0, 1 and end mark 2.
    unsigned char endRecord[2] = {1, 0x81};
    if (entry >= 2) {
        unsigned char second[8] = {1, 1, 0x80, 0, 0, 0, 0, 0};
        putLe32(second + 4, table[static_cast<size_t>(entry - 1)].position);
        r = mainFpga->write(FPGA_FOCUS_CMD, second, 8, __func__, __LINE__);
        if (r < 0)
            return r;
        endRecord[0] = 2;
    }
    r = mainFpga->write(FPGA_FOCUS_CMD, endRecord, 2, __func__, __LINE__);
    if (r < 0)
        return r;
    const unsigned char finish = 0;
    r = mainFpga->write(FPGA_FOCUS_CMD, &finish, 1, __func__, __LINE__);
    if (r < 0)
        return r;
    r = mainFpga->writeb(FPGA_FOCUS_RUN, 128, __func__, __LINE__);
    if (r < 0)
        return r;
    currentEntry = entry;
    return 0;
}

// Picks the nearest entry, the earlier one on a tie: with 10, 20, 30 in the table, 25 selects 20.
int LaserZt58Focus::setFocus(unsigned char focus)
{
    if (entryCount <= 0)
        return -11; // no focus table
    int best = 0;
    for (int i = 1; i < entryCount; ++i) {
        int d = std::abs(static_cast<int>(table[static_cast<size_t>(i)].focus) - focus);
        int bestD = std::abs(static_cast<int>(table[static_cast<size_t>(best)].focus) - focus);
        if (d < bestD)
            best = i;
    }
    int r = moveTo(best + 1);
    if (r < 0)
        return r;
    // The new entry may have another maximum, so the same step needs a new converter value.
    return setPower(powerStep);
}

// Step 7 gives the entry's full maximum. With maximum 200, step 3 gives 200 * 4 / 8 = 100 = 0x64,
// sent as command 0x06 with data 0x40.
int LaserZt58Focus::setPower(unsigned char step)
{
    if (step >= 8)
        return -2;
    if (entryCount <= 0 || currentEntry < 1)
        return -11; // without a table the power scale is unknown
    double maxPower = table[static_cast<size_t>(currentEntry - 1)].maxPower;
    int value = static_cast<int>(maxPower * (step + 1) / 8 + 0.5);
    if (value < 0 || value > 255)
        return -2;
    int r = dev->writeb(static_cast<unsigned>((value >> 4) & 0x0F), static_cast<unsigned char>((value << 4) & 0xFF),
                        __func__, __LINE__);
    // Kept even if the write failed, so the next setFocus sends this step again.
    powerStep = step;
    return r;
}

// Goes through mainFpga because dev is the power converter in this class.
int LaserZt58Focus::setMode(unsigned char mode, unsigned char controlMode)
{
    return mainFpga->writeb(FPGA_LASER_MODE, static_cast<unsigned char>(mode + 4 * controlMode), __func__, __LINE__);
}

int LaserZt58Focus::status(unsigned char *out)
{
    return mainFpga->readb(FPGA_LASER_POWER, out, __func__, __LINE__);
}

int LaserZt58Focus::setTimeConstant(unsigned char)
{
    return 0;
}
