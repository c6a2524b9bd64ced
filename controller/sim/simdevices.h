// Devices of the simulated scanner board, seen from the bus: each answers
// the write and read messages addressed to it, as the chip does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimBoard;

class SimDevice {
public:
    virtual ~SimDevice() = default;
    // One write message (the bytes after the address). false = not acknowledged.
    virtual bool write(const uint8_t *data, size_t len) = 0;
    // One read message; returns the number of bytes delivered.
    virtual size_t read(uint8_t *data, size_t len) = 0;
};

// 256 byte registers; the first byte of a write sets the register pointer,
// further bytes are stored with auto-increment; reads continue from the
// pointer.
class SimRegisterFile : public SimDevice {
public:
    SimRegisterFile();
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;

    uint8_t reg(unsigned r) const { return regs[r & 0xFF]; }
    void setReg(unsigned r, uint8_t v) { regs[r & 0xFF] = v; }

protected:
    virtual uint8_t readReg(uint8_t r) { return regs[r]; }
    virtual void writeReg(uint8_t r, uint8_t v) { regs[r] = v; }
    // After a write message that stored count bytes from first on.
    virtual void endWrite(uint8_t first, const uint8_t *data, size_t count);

    uint8_t regs[256];
    uint8_t pointer = 0;
};

// CPU or main FPGA.
class SimFpga : public SimRegisterFile {
public:
    SimFpga(SimBoard &board, bool cpu);

    // The focus stepper's command list as written since the last stop, and
    // the lists of every start.
    const std::vector<uint8_t> &focusCommands() const { return commands; }
    const std::vector<std::vector<uint8_t>> &focusRuns() const { return runs; }
    int32_t focusPosition() const;

protected:
    uint8_t readReg(uint8_t r) override;
    void writeReg(uint8_t r, uint8_t v) override;
    void endWrite(uint8_t first, const uint8_t *data, size_t count) override;

private:
    void latchStartOfLine();
    void runFocus();

    SimBoard &board;
    bool cpu;
    uint8_t solLatch[4] = {0, 0, 0, 0x80};
    std::vector<uint8_t> commands;
    std::vector<std::vector<uint8_t>> runs;
};

// Converter with one output (PMT set-point, command 0x40) and four monitor
// inputs (commands 0x41..0x44).
class SimAnalogIo : public SimDevice {
public:
    explicit SimAnalogIo(SimBoard &board) : board(board) {}
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;
    uint8_t setpoint() const { return output; }

private:
    SimBoard &board;
    int channel = 0;
    uint8_t output = 0;
};

// Voltage monitor of the Pemo board: a 16-bit read with command 0x10 << c
// returns channel c as an 8-bit result in bits 4-11, most significant byte
// first.
class SimMonitorAdc : public SimDevice {
public:
    explicit SimMonitorAdc(SimBoard &board) : board(board) {}
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;

private:
    SimBoard &board;
    int channel = 0;
};

// 8-bit converter written as two bytes: D7-D4 in the low nibble of the
// first, D3-D0 in the high nibble of the second. Every write of two bytes
// is kept as the word first byte << 8 | second byte.
class SimDac : public SimDevice {
public:
    enum Use { LaserPower, HighVoltage };
    SimDac(SimBoard &board, Use use) : board(board), use(use) {}
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;
    uint8_t value() const { return current; }
    const std::vector<uint16_t> &words() const { return written; }
    void clearWords() { written.clear(); }

private:
    SimBoard &board;
    Use use;
    uint8_t current = 0;
    std::vector<uint16_t> written;
};

// FM75 temperature sensor: register 0 temperature (16 bits, most
// significant byte first, 1/256 degree per unit, 12-bit resolution),
// 1 configuration, 2 hysteresis, 3 over-temperature limit.
class SimFm75 : public SimDevice {
public:
    SimFm75() = default;
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;
    void setTemperature(double celsius) { temperature = celsius; }
    double getTemperature() const { return temperature; }

private:
    double temperature = 25.0;
    uint8_t pointer = 0;
    uint8_t config = 0;
    uint16_t hysteresis = 75 * 256;
    uint16_t limit = 80 * 256;
};

// EEPROM with 16-bit addresses, high byte first. With a file the content is
// loaded at start and saved after every write, so it survives a restart.
class SimEeprom : public SimDevice {
public:
    SimEeprom(size_t size, uint8_t blank, const std::string &file);
    bool write(const uint8_t *data, size_t len) override;
    size_t read(uint8_t *data, size_t len) override;

    std::vector<uint8_t> &bytes() { return memory; }
    void save();
    unsigned writeCount() const { return writes; }

private:
    std::vector<uint8_t> memory;
    std::string file;
    size_t pointer = 0;
    unsigned writes = 0;
};
