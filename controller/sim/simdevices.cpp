/*
 * Simulates the board's devices as byte protocols: messages written to a device set registers,
 * set-points or a position, and later reads answer from that kept state. The FPGA and converter
 * classes hold no physics of their own; they hand set-points to the SimBoard and ask it for motor
 * speed, voltages and key state when read. The temperature sensor and the EEPROM answer from their
 * own members. Reads here fill the whole buffer asked for.
 */
#include "simdevices.h"

#include "atomicfile.h"
#include "i2cdevices.h"
#include "simboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Register file --------------------------------------------------------------

SimRegisterFile::SimRegisterFile()
{
    std::memset(regs, 0, sizeof regs);
}

bool SimRegisterFile::write(const uint8_t *data, size_t len)
{
    if (len == 0)
        return true;
    // A message of one byte only positions the pointer for a following read.
    pointer = data[0];
    const uint8_t first = pointer;
    for (size_t i = 1; i < len; ++i)
        writeReg(pointer++, data[i]);
    // Called after all bytes are stored, so a subclass can act on values that span several
    // registers.
    endWrite(first, data + 1, len - 1);
    return true;
}

size_t SimRegisterFile::read(uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        data[i] = readReg(pointer++);
    return len;
}

void SimRegisterFile::endWrite(uint8_t, const uint8_t *, size_t) {}

// FPGA -----------------------------------------------------------------------

static int32_t le32(const uint8_t *b)
{
    // Each byte is widened to unsigned first, since a byte of 0x80 or more shifted by 24 would
    // reach the sign bit of an int. FE FF FF FF gives -2.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

SimFpga::SimFpga(SimBoard &board, bool cpu) : board(board), cpu(cpu)
{
    regs[FPGA_LASER_GATE] = 8;
    // Low byte first: 6819 is 0x1AA3, stored as A3 1A. The board is not told, so this alone does
    // not turn the motor.
    regs[FPGA_POLYGON_SPEED] = 6819 & 0xFF;
    regs[FPGA_POLYGON_SPEED + 1] = 6819 >> 8;
    regs[FPGA_LASER_TIMECONST] = 2;
}

int32_t SimFpga::focusPosition() const
{
    return le32(regs + FPGA_FOCUS_POS);
}

uint8_t SimFpga::readReg(uint8_t r)
{
    uint8_t input = 0;
    // The variant is asked first, so its answer overrides the cases below and leaves the stored
    // byte alone.
    if (board.readFpgaInput(cpu, r, &input))
        return input;
    switch (r) {
    case FPGA_POLYGON_STATUS:
        return static_cast<uint8_t>((regs[r] & 0xFE) | (board.polygonReached() ? 1 : 0));
    case FPGA_LASER_POWER:
        return board.laserStatus();
    case FPGA_GPIO:
        return static_cast<uint8_t>((regs[r] & ~0x02) | (board.keyInput() ? 0x02 : 0));
    case FPGA_SOL_COUNT:
        if (!cpu)
            break;
        // Reading the lowest byte freezes the count, so the bytes read after it belong to the same
        // count while the motor ramps. Read without it, they come from the previous latch.
        latchStartOfLine();
        return solLatch[0];
    case FPGA_SOL_COUNT + 1:
    case FPGA_SOL_COUNT + 2:
        if (!cpu)
            break;
        return solLatch[r - FPGA_SOL_COUNT];
    case FPGA_SOL_COUNT + 3:
        if (!cpu)
            break;
        // The fault is added on reading, not latched, so switching it acts on a count already
        // taken.
        return static_cast<uint8_t>(solLatch[3] | (board.startOfLineFault() ? 0x80 : 0));
    default:
        break;
    }
    return regs[r];
}

void SimFpga::writeReg(uint8_t r, uint8_t v)
{
    regs[r] = v;
    board.writeFpgaOutput(cpu, r, v);
    switch (r) {
    case FPGA_LASER_POWER:
        // Either FPGA sets the step of the one laser; 0x0B gives step 3.
        board.setLaserPowerStep(static_cast<uint8_t>(v & 0x07));
        break;
    case FPGA_HV_ENABLE:
        if (cpu)
            board.setHighVoltageEnabled((v & 1) != 0);
        break;
    case FPGA_ERASER_OUTPUT:
        if (!cpu)
            board.noteEraserOutput(v);
        break;
    case FPGA_FOCUS_RUN:
        // Running leaves the queue in place, so a 0 must be written before new records or the old
        // ones run again.
        if (v == 0)
            commands.clear();
        else if (v & 0x80)
            runFocus();
        break;
    default:
        break;
    }
}

void SimFpga::endWrite(uint8_t first, const uint8_t *data, size_t count)
{
    board.endFpgaWrite(cpu, first, data, count);
    // Messages append, so a record may arrive in pieces.
    if (first == FPGA_FOCUS_CMD)
        commands.insert(commands.end(), data, data + count);
    // True when the message touches either speed byte. The word goes to the motor once per
    // message, so writing both bytes together never yields a mix of old and new.
    if (count > 0 && first <= FPGA_POLYGON_SPEED + 1 && first + count > FPGA_POLYGON_SPEED)
        board.setPolygonWord(static_cast<uint16_t>(regs[FPGA_POLYGON_SPEED] | regs[FPGA_POLYGON_SPEED + 1] << 8));
}

void SimFpga::latchStartOfLine()
{
    const double rpm = board.polygonRpm();
    // 6000 rpm gives 100000. Below about 35.8 rpm the count no longer fits 24 bits and is reported
    // as not valid, like a standing motor.
    const double count = rpm >= 1.0 ? std::round(600000000.0 / rpm) : 0.0;
    if (count <= 0.0 || count > 0xFFFFFF) {
        solLatch[0] = solLatch[1] = solLatch[2] = 0;
        solLatch[3] = 0x80;
        return;
    }
    const uint32_t c = static_cast<uint32_t>(count);
    solLatch[0] = static_cast<uint8_t>(c);
    solLatch[1] = static_cast<uint8_t>(c >> 8);
    solLatch[2] = static_cast<uint8_t>(c >> 16);
    solLatch[3] = 0;
}

void SimFpga::runFocus()
{
    // Move records: index, index, 0x80, 0, target (int32); the motor ends
    // at the target of the last record.
    size_t i = 0;
    bool moved = false;
    int32_t target = 0;
    // Stops at the first incomplete or different record; the records before it still count.
    while (i + 8 <= commands.size() && commands[i + 2] == 0x80) {
        target = le32(commands.data() + i + 4);
        moved = true;
        i += 8;
    }
    if (moved)
        for (int b = 0; b < 4; ++b)
            regs[FPGA_FOCUS_POS + b] = static_cast<uint8_t>(static_cast<uint32_t>(target) >> (8 * b));
    // Recorded even when no move was found and the position stayed.
    runs.push_back(commands);
}

// Analogue converter ---------------------------------------------------------

static const double kAnalogReference = 2.511;
static const double kAnalogDivider[4] = {0.002, 0.5, 0.33333, 0.075};
static const double kPemoReference = 3.3;
static const double kPemoDivider[4] = {0.002599, 0.49383, 0.32787, 0.075188};
static const double kHighVoltagePerStep = 4.883;

static uint8_t sample(double volts, double divider, double reference)
{
    // 24 V on the last channel with divider 0.075 and reference 2.511 gives 183.5, rounded to 184.
    // The clamps keep the cast from wrapping.
    double raw = std::round(volts * divider * 256.0 / reference);
    if (raw < 0)
        raw = 0;
    if (raw > 255)
        raw = 255;
    return static_cast<uint8_t>(raw);
}

bool SimAnalogIo::write(const uint8_t *data, size_t len)
{
    if (len == 0)
        return true;
    const uint8_t command = data[0];
    if (command == ANALOG_IO_SETPOINT && len >= 2) {
        // With several set-points in one message the last one wins.
        output = data[len - 1];
        board.setHighVoltageSetpoint(output * kHighVoltagePerStep);
    } else if (command >= ANALOG_IO_MONITOR0 && command <= ANALOG_IO_MONITOR0 + 3) {
        channel = command - ANALOG_IO_MONITOR0;
    }
    return true;
}

size_t SimAnalogIo::read(uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        data[i] = sample(board.monitoredVoltage(channel), kAnalogDivider[channel], kAnalogReference);
    return len;
}

bool SimMonitorAdc::write(const uint8_t *data, size_t len)
{
    if (len == 0)
        return true;
    // 0x10, 0x20, 0x40 and 0x80 select channels 0 to 3; other values keep the channel.
    for (int c = 0; c < 4; ++c)
        if (data[0] == (0x10 << c))
            channel = c;
    return true;
}

size_t SimMonitorAdc::read(uint8_t *data, size_t len)
{
    // Sampled once per read so that both halves of a value match: 0xB8 is delivered as 0B 80.
    const uint8_t s = sample(board.monitoredVoltage(channel), kPemoDivider[channel], kPemoReference);
    for (size_t i = 0; i < len; ++i)
        data[i] = (i % 2 == 0) ? static_cast<uint8_t>((s >> 4) & 0x0F) : static_cast<uint8_t>((s << 4) & 0xF0);
    return len;
}

bool SimDac::write(const uint8_t *data, size_t len)
{
    if (len < 2)
        return true;
    written.push_back(static_cast<uint16_t>(data[0] << 8 | data[1]));
    // The code sits in bits 11 to 4 of the word: 0x0AE0 gives 0xAE, 174, which as a high-voltage
    // set-point is about 849.6 V.
    current = static_cast<uint8_t>(((data[0] & 0x0F) << 4) | (data[1] >> 4));
    if (use == HighVoltage)
        board.setHighVoltageSetpoint(current * kHighVoltagePerStep);
    return true;
}

size_t SimDac::read(uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        data[i] = (i % 2 == 0) ? static_cast<uint8_t>(current >> 4) : static_cast<uint8_t>(current << 4);
    return len;
}

// Temperature sensor ---------------------------------------------------------

bool SimFm75::write(const uint8_t *data, size_t len)
{
    if (len == 0)
        return true;
    pointer = data[0] & 0x03;
    if (pointer == 1 && len >= 2)
        config = data[1];
    // A threshold needs both bytes, high byte first; a shorter message only moves the pointer.
    if ((pointer == 2 || pointer == 3) && len >= 3) {
        uint16_t v = static_cast<uint16_t>(data[1] << 8 | data[2]);
        (pointer == 2 ? hysteresis : limit) = v;
    }
    return true;
}

size_t SimFm75::read(uint8_t *data, size_t len)
{
    uint16_t value;
    // Sixteenths of a degree in the upper 12 bits: 25.5 becomes 408, then 0x1980; -1 becomes
    // 0xFF00.
    if (pointer == 0)
        value = static_cast<uint16_t>(static_cast<int16_t>(std::lround(temperature * 16.0) * 16));
    else if (pointer == 2)
        value = hysteresis;
    else if (pointer == 3)
        value = limit;
    else
        value = static_cast<uint16_t>(config << 8 | config);
    for (size_t i = 0; i < len; ++i)
        data[i] = (i % 2 == 0) ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value & 0xFF);
    return len;
}

// EEPROM ---------------------------------------------------------------------

SimEeprom::SimEeprom(size_t size, uint8_t blank, const std::string &file) : memory(size, blank), file(file)
{
    if (file.empty())
        return;
    if (FILE *f = std::fopen(file.c_str(), "rb")) {
        // A missing or short file leaves the remaining cells at the blank value.
        size_t n = std::fread(memory.data(), 1, memory.size(), f);
        (void)n;
        std::fclose(f);
    }
}

bool SimEeprom::write(const uint8_t *data, size_t len)
{
    if (len < 2)
        return true;
    // The address is taken high byte first and wrapped to the memory size; alone, it sets where
    // the next read starts.
    pointer = (static_cast<size_t>(data[0]) << 8 | data[1]) % memory.size();
    if (len == 2)
        return true;
    for (size_t i = 2; i < len; ++i) {
        memory[pointer] = data[i];
        pointer = (pointer + 1) % memory.size();
    }
    // Counted and saved once per message, however many bytes it carries.
    ++writes;
    save();
    return true;
}

size_t SimEeprom::read(uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        data[i] = memory[pointer];
        pointer = (pointer + 1) % memory.size();
    }
    return len;
}

void SimEeprom::save()
{
    if (file.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    // A killed program never leaves half a file. No sync: the board is
    // simulated, and a Backup writes it a few dozen times, each sync taking
    // up to a tenth of a second on a busy disk (the protocol's 5 s for a
    // repair's DiagAction ran out that way).
    writeFileWhole(file, memory.data(), memory.size());
}
