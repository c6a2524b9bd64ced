/*
 * Stands in for the scanner's I2C bus and the devices on it. open() hands out a made-up
 * descriptor, selectDevice() ties it to an address, and a transfer then looks the address up,
 * brings the physics up to date, applies a configured fault, reaches the device object and is
 * journalled. Motor speed and high voltage are not driven by a thread: update() computes them from
 * the time passed since its last call, on the real or a manual clock. One recursive mutex guards
 * the state, because locked methods call each other. A board takes effect with install() and gives
 * the bus back with uninstall().
 */
#include "simboard.h"

#include "i2cdevices.h"
#include "scannerpath.h"
#include "systemclock.h"
#include "vrostatistic.h"

#include <linux/i2c.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// The clock setter is a plain function without an object, so recordClock() finds its board here.
std::atomic<SimBoard *> clockBoard{nullptr};

// The steady clock does not jump when the system time is set, so simulated motion stays
// continuous.
uint64_t steadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Moves value towards target in a straight line and stops exactly on it. From 0 to 300 at 100 per
// second, 2 seconds give 200 and one more gives 300. A rate of 0 or less means no ramp: the target
// is reached at once.
double approach(double value, double target, double rate, double seconds)
{
    if (rate <= 0.0)
        return target;
    const double step = rate * seconds;
    if (std::fabs(target - value) <= step)
        return target;
    return value < target ? value + step : value - step;
}

} // namespace

SimBoard::SimBoard(bool persistent)
{
    // Sets the starting point for update(); otherwise the first call would count the whole time
    // since the steady clock's origin as elapsed.
    lastUpdateMs = steadyMs();
    devices[I2C_ADDR_CPU_FPGA].reset(new SimFpga(*this, true));
    devices[I2C_ADDR_MAIN_FPGA].reset(new SimFpga(*this, false));
    devices[I2C_ADDR_ANALOG_IO].reset(new SimAnalogIo(*this));
    devices[I2C_ADDR_MONITOR_ADC].reset(new SimMonitorAdc(*this));
    devices[I2C_ADDR_HV_DAC].reset(new SimDac(*this, SimDac::HighVoltage));
    devices[I2C_ADDR_LASER_DAC].reset(new SimDac(*this, SimDac::LaserPower));
    for (int address : {I2C_ADDR_FM75_LASER, I2C_ADDR_FM75_MAIN, I2C_ADDR_FM75_ERASER})
        devices[address].reset(new SimFm75());
    // Only a persistent board gets a file for its counters; the focus EEPROM below gets none in
    // either case.
    const std::string file = persistent ? scannerPath(counterEepromPath()) : std::string();
    // A fresh counter EEPROM holds zeros: both banks valid, every counter 0.
    devices[I2C_ADDR_STATISTIC_EEPROM].reset(new SimEeprom(8192, 0x00, file));
    devices[I2C_ADDR_FOCUS_EEPROM].reset(new SimEeprom(8192, 0x00, std::string()));
    for (int address : {I2C_ADDR_RTC, I2C_ADDR_PEMO_LED, I2C_ADDR_TARSEL_IO_EXPANDER})
        devices[address].reset(new SimRegisterFile());

    // These setters look the device up by address and do nothing when it is absent, so they have
    // to follow its creation.
    setTemperature(I2C_ADDR_FM75_MAIN, 35.0);
    setTemperature(I2C_ADDR_FM75_LASER, 30.0);
    setTemperature(I2C_ADDR_FM75_ERASER, 32.0);
    setFpgaVersion(I2C_ADDR_CPU_FPGA, 3, 12);
    setFpgaVersion(I2C_ADDR_MAIN_FPGA, 4, 7);
}

SimBoard::~SimBoard()
{
    // The I2C layer and the clock setter must not keep pointing at a board that is gone.
    uninstall();
}

// A second call does nothing; otherwise the board would be stored as its own predecessor and
// uninstall() could not give the bus back.
void SimBoard::install()
{
    if (installed)
        return;
    previousBackend = i2cSetBackend(this);
    clockBoard.store(this);
    setSystemClockSetter(&SimBoard::recordClock);
    installed = true;
}

void SimBoard::uninstall()
{
    if (!installed)
        return;
    i2cSetBackend(previousBackend);
    // The exchange clears clockBoard only if it still names this board, so a board installed later
    // keeps its clock setter. It needs a local copy because a failed exchange overwrites the
    // expected value.
    SimBoard *self = this;
    if (clockBoard.compare_exchange_strong(self, nullptr))
        setSystemClockSetter(nullptr);
    installed = false;
}

// Notes the requested time instead of changing the host's clock. Without a board or a time it
// fails with EINVAL, and with the failure switched on it gives EPERM and notes nothing.
int SimBoard::recordClock(const struct timeval *time)
{
    SimBoard *board = clockBoard.load();
    if (!board || !time) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(board->mutex);
    if (board->clockFails) {
        errno = EPERM;
        return -1;
    }
    board->clockSets.push_back(*time);
    return 0;
}

// Bus back-end -----------------------------------------------------------------

int SimBoard::open(const char *)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (busMissing) {
        errno = ENOENT;
        return -1;
    }
    ++opens;
    int fd = nextFd++;
    // -1 means that no address is selected yet; a transfer in this state finds no device and ends
    // with ENXIO.
    selected[fd] = -1;
    return fd;
}

void SimBoard::close(int fd)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    selected.erase(fd);
}

int SimBoard::getFunctionality(int fd, unsigned long *funcs)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!selected.count(fd) || !funcs) {
        errno = EBADF;
        return -1;
    }
    *funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA | (noQuick ? 0 : I2C_FUNC_SMBUS_QUICK);
    return 0;
}

// Selecting succeeds for an address without a device; its absence shows only at the first
// transfer. A due busy fault refuses the call and leaves the earlier selection in place. Selecting
// does not count down the fault's after value, only admit() does.
int SimBoard::selectDevice(int fd, int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = selected.find(fd);
    if (it == selected.end()) {
        errno = EBADF;
        return -1;
    }
    ++selects;
    auto f = faults.find(address);
    if (f != faults.end() && f->second.fault == SimFault::Busy && f->second.after == 0) {
        spendFault(address);
        record(SimTransfer::Select, address, -1, nullptr, 0, false);
        errno = EBUSY;
        return -1;
    }
    it->second = address;
    record(SimTransfer::Select, address, -1, nullptr, 0, true);
    return 0;
}

SimDevice *SimBoard::device(int address) const
{
    auto it = devices.find(address);
    return it == devices.end() ? nullptr : it->second.get();
}

// Takes ownership of dev and destroys the device it replaces; null removes the device, so the
// address stops answering.
void SimBoard::putDevice(int address, SimDevice *dev)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (dev)
        devices[address].reset(dev);
    else
        devices.erase(address);
}

// Uses up one occurrence of the fault. A times value of 0 has no end, and any other value counts
// down until the entry is erased.
void SimBoard::spendFault(int address)
{
    auto f = faults.find(address);
    if (f == faults.end() || f->second.times == 0)
        return;
    if (--f->second.times == 0)
        faults.erase(f);
}

// Decides whether a transfer reaches its device. With after 2 and times 1, two transfers pass, the
// third meets the fault and the fourth passes again. A missing device fails first and uses up no
// fault. ShortRead is let through and reported in active, because only the caller knows how to
// shorten its transfer. The caller holds the lock.
bool SimBoard::admit(int address, SimFault *active)
{
    *active = SimFault::None;
    if (!device(address)) {
        errno = ENXIO;
        return false;
    }
    auto f = faults.find(address);
    if (f == faults.end() || f->second.fault == SimFault::None)
        return true;
    if (f->second.after > 0) {
        --f->second.after;
        return true;
    }
    *active = f->second.fault;
    // The fault was copied out first, because this call may erase the entry that f points to.
    spendFault(address);
    switch (*active) {
    case SimFault::NoAnswer:
        errno = ENXIO;
        return false;
    case SimFault::Busy:
        errno = EBUSY;
        return false;
    default:
        return true;
    }
}

bool SimBoard::transferAddress(int fd, bool argumentsValid, int *address)
{
    auto it = selected.find(fd);
    if (it == selected.end() || !argumentsValid) {
        errno = EBADF;
        return false;
    }
    // Brings the physics to the present before the device is reached, so that a register read
    // returns current values.
    update();
    *address = it->second;
    return true;
}

// The command is -1 for transfers without a command byte. Data may be null, as for a transfer that
// failed before any byte moved. The caller holds the lock.
void SimBoard::record(SimTransfer::Kind kind, int address, int command, const uint8_t *data, size_t len, bool ok)
{
    if (!journalOn)
        return;
    SimTransfer t{kind, address, command, std::vector<uint8_t>(), ok};
    if (data)
        t.data.assign(data, data + len);
    transfers.push_back(std::move(t));
}

int SimBoard::smbus(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int address;
    if (!transferAddress(fd, data != nullptr, &address))
        return -1;
    const bool isRead = readWrite == I2C_SMBUS_READ;
    const SimTransfer::Kind kind = isRead ? SimTransfer::SmbusRead : SimTransfer::SmbusWrite;
    if (size != I2C_SMBUS_BYTE_DATA && size != I2C_SMBUS_WORD_DATA) {
        errno = EINVAL;
        return -1;
    }
    SimFault active;
    // An SMBus read has a fixed size and cannot end halfway, so a short read becomes an EIO
    // failure here; for the other faults admit() has already set errno.
    if (!admit(address, &active) || (isRead && active == SimFault::ShortRead)) {
        if (active == SimFault::ShortRead)
            errno = EIO;
        record(kind, address, command, nullptr, 0, false);
        return -1;
    }
    SimDevice *dev = device(address);
    const size_t n = size == I2C_SMBUS_BYTE_DATA ? 1 : 2;
    // The command sits in front of the data, so a write can pass the whole array on; a word takes
    // all three bytes.
    uint8_t bytes[3] = {command, 0, 0};
    bool ok;
    if (isRead) {
        // A read first writes the command byte to choose the register and then fetches n bytes
        // behind it.
        ok = dev->write(bytes, 1) && dev->read(bytes + 1, n) == n;
        if (ok) {
            if (n == 1)
                data->byte = bytes[1];
            else
                data->word = static_cast<__u16>(bytes[1] | bytes[2] << 8);
        }
    } else {
        if (n == 1) {
            bytes[1] = data->byte;
        } else {
            // Words travel low byte first: 0x1234 goes out as 0x34, 0x12, and the read branch puts
            // them together the same way.
            bytes[1] = static_cast<uint8_t>(data->word & 0xFF);
            bytes[2] = static_cast<uint8_t>(data->word >> 8);
        }
        ok = dev->write(bytes, n + 1);
    }
    record(kind, address, command, bytes + 1, n, ok);
    if (!ok) {
        errno = ENXIO;
        return -1;
    }
    return 0;
}

ssize_t SimBoard::read(int fd, void *buffer, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int address;
    if (!transferAddress(fd, buffer || !length, &address))
        return -1;
    SimFault active;
    if (!admit(address, &active)) {
        record(SimTransfer::Read, address, -1, nullptr, 0, false);
        return -1;
    }
    // A short read returns half, rounded down, without an error: 5 bytes asked give at most 2. The
    // caller notices only by the count, and the journal marks the transfer as failed.
    const size_t wanted = active == SimFault::ShortRead ? length / 2 : length;
    size_t got = device(address)->read(static_cast<uint8_t *>(buffer), wanted);
    record(SimTransfer::Read, address, -1, static_cast<uint8_t *>(buffer), got, got == length);
    return static_cast<ssize_t>(got);
}

ssize_t SimBoard::write(int fd, const void *buffer, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    int address;
    // A transfer of length 0 may come without a buffer.
    if (!transferAddress(fd, buffer || !length, &address))
        return -1;
    SimFault active;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    if (!admit(address, &active) || !device(address)->write(bytes, length)) {
        // EBUSY from admit() has to reach the caller unchanged, so that a busy device can be told
        // from one that does not answer.
        if (errno != EBUSY)
            errno = ENXIO;
        record(SimTransfer::Write, address, -1, bytes, length, false);
        return -1;
    }
    record(SimTransfer::Write, address, -1, bytes, length, true);
    return static_cast<ssize_t>(length);
}

// Faults and journal -----------------------------------------------------------

void SimBoard::setFault(int address, SimFault fault, int after, int times)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // An address holds one fault, and a new one replaces it. Negative counts become 0: after 0
    // strikes at the next transfer, and times 0 lasts until the faults are cleared.
    faults[address] = FaultState{fault, after < 0 ? 0 : after, times < 0 ? 0 : times};
}

// Also brings back a missing bus and the quick command, but not devices taken away with
// removeDevice().
void SimBoard::clearFaults()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    faults.clear();
    busMissing = false;
    noQuick = false;
}

void SimBoard::setBusMissing(bool missing)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    busMissing = missing;
}

void SimBoard::setBusWithoutQuick(bool value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    noQuick = value;
}

void SimBoard::removeDevice(int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    devices.erase(address);
}

void SimBoard::enableJournal(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    journalOn = on;
}

// Returns a copy, so the caller can walk through it while transfers go on.
std::vector<SimTransfer> SimBoard::journal() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return transfers;
}

void SimBoard::clearJournal()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    transfers.clear();
    // The select and open counts start again with the journal, so that all three cover the same
    // span.
    selects = 0;
    opens = 0;
}

int SimBoard::openCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return opens;
}

int SimBoard::selectCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return selects;
}

// Time and physics -------------------------------------------------------------

uint64_t SimBoard::nowMs() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return manualClock ? manualMs : steadyMs();
}

void SimBoard::useManualClock(bool manual)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Settles the time passed on the old clock before the switch. The manual clock then starts at
    // that very moment, and on the way back lastUpdateMs is taken from the steady clock, so
    // neither switch makes the physics jump.
    update();
    if (manual && !manualClock)
        manualMs = lastUpdateMs;
    manualClock = manual;
    lastUpdateMs = nowMs();
}

// Moves only the manual clock. The physics follow at the next update(), which treats the whole
// advance as one step.
void SimBoard::advance(unsigned milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    manualMs += milliseconds;
}

// Const because plain getters call it; what it changes is the cached state at the present moment.
// Every setter of a target or a ramp has to call it first, or the time already passed would be
// computed with the new value.
void SimBoard::update() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint64_t now = manualClock ? manualMs : steadyMs();
    // A clock that stands still or lies behind counts as no time passed, so the unsigned
    // difference cannot wrap.
    const double seconds = now > lastUpdateMs ? static_cast<double>(now - lastUpdateMs) / 1000.0 : 0.0;
    lastUpdateMs = now;
    motorRpm = approach(motorRpm, motorTarget, polygonRamp, seconds);
    // Switched off, the voltage falls to 0 at the same slew rate at which it rises.
    hvOutput = approach(hvOutput, hvEnabled ? hvSetpoint : 0.0, hvSlew, seconds);
    // The variant's mechanics change the board's state, not only the
    // cached physics: the caller holds the lock.
    const_cast<SimBoard *>(this)->physics(seconds, now);
}

void SimBoard::physics(double, uint64_t) {}

void SimBoard::scanLinePlates(std::vector<SimScanLinePlate> &out) const
{
    out.clear();
}

// A repeatable pattern that depends on the place. For x 0.01 and y 0.05 it is 3000 + 1000 + 10000
// % 8000 = 6000; coordinates from 0 up stay between 3000 and 18998.
uint16_t simDefaultPlateValue(double x, double y)
{
    return static_cast<uint16_t>(3000 + static_cast<int>(x * 1e5) % 8000 + static_cast<int>(y * 2e5) % 8000);
}

// Adds the plate only if the line crosses it: y counts from its leading end, with 0 included and
// length excluded. A plate without its own value function gets the default pattern.
void addScanLinePlate(std::vector<SimScanLinePlate> &out, const SimPlateImage &plate, double y)
{
    if (y < 0 || y >= plate.length)
        return;
    SimScanLinePlate line;
    line.y = y;
    line.leftDeg = plate.leftDeg;
    line.width = plate.width;
    line.value = plate.value ? plate.value : simDefaultPlateValue;
    out.push_back(line);
}

// The base board keeps no past positions, so it answers for any time with the present ones.
void SimBoard::scanLinePlatesAt(std::vector<SimScanLinePlate> &out, uint64_t) const
{
    scanLinePlates(out);
}

void SimPlateTrail::record(uint64_t fromMs, uint64_t toMs, std::vector<Carried> carried)
{
    // An interval without length would make the speed computed below a division by 0.
    if (fromMs == 0 || toMs <= fromMs)
        return;
    // Drops intervals that ended too long ago and makes room for one more, so that the list stays
    // within kMostIntervals after the push.
    while (!intervals.empty() && (intervals.front().to + kKeepMs < toMs || intervals.size() >= kMostIntervals))
        intervals.pop_front();
    // The same plates carried on at the same speed lengthen the last
    // interval (the board is brought up to date at every register access).
    if (!intervals.empty()) {
        Interval &last = intervals.back();
        bool same = last.to == fromMs && last.carried.size() == carried.size();
        const double rate = carried.empty() ? 0.0
                                            : (carried[0].y1 - carried[0].y0) / static_cast<double>(toMs - fromMs);
        for (size_t i = 0; same && i < carried.size(); ++i) {
            const Carried &was = last.carried[i];
            const double wasRate = (was.y1 - was.y0) / static_cast<double>(last.to - last.from);
            // Each plate must go on where it stopped, and its old speed may differ from the new
            // one by a thousandth at most. An interval 100 to 110 ms with y from 0 to 2, followed
            // by 110 to 115 ms with y from 2 to 3, becomes 100 to 115 ms with y from 0 to 3.
            same = std::fabs(was.y1 - carried[i].y0) < 1e-9 && std::fabs(wasRate - rate) <= 1e-3 * std::fabs(rate);
        }
        if (same) {
            last.to = toMs;
            for (size_t i = 0; i < carried.size(); ++i)
                last.carried[i].y1 = carried[i].y1;
            return;
        }
    }
    intervals.push_back(Interval{fromMs, toMs, std::move(carried)});
}

bool SimPlateTrail::at(uint64_t atMs, std::vector<SimScanLinePlate> &out) const
{
    // From the end of the last interval on, the trail knows nothing; false leaves out untouched.
    if (intervals.empty() || atMs >= intervals.back().to)
        return false;
    out.clear();
    // The latest interval that does not begin after atMs; before the first
    // one, or in a pause after an interval, the plates stood where the next
    // interval took them up.
    auto it = intervals.end();
    while (it != intervals.begin() && std::prev(it)->from > atMs)
        --it;
    // Inside an interval the position is interpolated: with y from 0 to 2 between 100 and 110 ms,
    // 105 ms gives a share of 0.5 and y 1.
    if (it != intervals.begin() && atMs < std::prev(it)->to) {
        const Interval &i = *std::prev(it);
        const double share = static_cast<double>(atMs - i.from) / static_cast<double>(i.to - i.from);
        for (const Carried &c : i.carried)
            addScanLinePlate(out, c.face, c.y0 + (c.y1 - c.y0) * share);
        return true;
    }
    // Here it points to an interval: atMs lies before the end of the last one, so had the search
    // stopped at end(), the branch above would have returned.
    for (const Carried &c : it->carried)
        addScanLinePlate(out, c.face, c.y0);
    return true;
}

bool SimBoard::laserEmitting() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Any bit set in the gate register blocks the light, whatever the driver's mode says.
    if (fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_GATE) != 0)
        return false;
    // The driver sits on either FPGA; mode bits 0-1 are 0 while it is off.
    return ((fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_LASER_MODE) | fpgaRegister(I2C_ADDR_MAIN_FPGA, FPGA_LASER_MODE)) &
            0x03) != 0;
}

bool SimBoard::highVoltageOn() const
{
    return highVoltage() > 100.0;
}

// The gain is 1 at the nominal voltage and follows a power law around it; at 100 V or less the
// tube counts as off and gives 0.
double SimBoard::pmtGain() const
{
    const double volts = highVoltage();
    return volts > 100.0 ? std::pow(volts / kNominalVolts, kPmtGainExponent) : 0.0;
}

// Steps count from 0, so step 0 gives 1/8 of full power and step 7 all of it; without emission the
// share is 0.
double SimBoard::laserShare() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return laserEmitting() ? ((laserStep & 0x07) + 1) / 8.0 : 0.0;
}

void SimBoard::setReferenceMean(double counts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    refMean = counts;
}

double SimBoard::referenceMean() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return refMean;
}

void SimBoard::setPolygonRamp(double rpmPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The first update applies the old ramp to the time already passed; the second makes a ramp of
    // 0 take the motor to its target at once.
    update();
    polygonRamp = rpmPerSecond;
    update();
}

double SimBoard::polygonRpm() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return motorRpm;
}

double SimBoard::polygonTargetRpm() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return motorTarget;
}

void SimBoard::setPolygonWord(uint16_t word)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    // The low twelve bits shorten the period. A value of 2223 leaves 4223 - 2223 = 2000 and so
    // 6000000 / 2000 = 3000 rpm; a larger value turns the motor faster.
    const int period = 4223 - static_cast<int>(word & 0x0FFF);
    motorTarget = (word & POLYGON_SPEED_MOTOR_OFF) || period <= 0 ? 0.0 : 6000000.0 / period;
    if (polygonRamp <= 0.0)
        motorRpm = motorTarget;
}

// Within 1 percent of the target counts as reached, which is 30 rpm at 3000. With the motor off
// the target is 0 and the answer is false, even at standstill.
bool SimBoard::polygonReached() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return motorTarget > 0.0 && std::fabs(motorRpm - motorTarget) <= motorTarget * 0.01;
}

void SimBoard::setHighVoltageSlew(double voltsPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    hvSlew = voltsPerSecond;
}

void SimBoard::setHighVoltageSetpoint(double volts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    hvSetpoint = volts;
    // Without a slew the output has to be set here, so that it follows at once. While the voltage
    // is disabled the setpoint is only remembered for the next enabling.
    if (hvSlew <= 0.0)
        hvOutput = hvEnabled ? hvSetpoint : 0.0;
}

void SimBoard::setHighVoltageEnabled(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    hvEnabled = on;
    if (hvSlew <= 0.0)
        hvOutput = hvEnabled ? hvSetpoint : 0.0;
}

double SimBoard::highVoltageSetpoint() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hvSetpoint;
}

bool SimBoard::highVoltageEnabled() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hvEnabled;
}

double SimBoard::highVoltage() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    update();
    return hvOutput;
}

void SimBoard::setSupplyVoltage(int channel, double volts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only channels 1 to 3 can be set; monitoredVoltage() answers for any other number with the
    // high voltage, which is computed.
    if (channel >= 1 && channel <= 3)
        supplies[channel] = volts;
}

double SimBoard::monitoredVoltage(int channel) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (channel <= 0 || channel > 3)
        return highVoltage();
    return supplies[channel];
}

void SimBoard::setTemperature(int address, double celsius)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The cast gives null for an absent device or one of another kind, and the call then changes
    // nothing.
    if (auto *sensor = dynamic_cast<SimFm75 *>(device(address)))
        sensor->setTemperature(celsius);
}

void SimBoard::setLaserError(bool error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    laserError = error;
}

void SimBoard::setLaserPowerStep(uint8_t step)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    laserStep = step;
}

uint8_t SimBoard::laserPowerStep() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return laserStep;
}

uint8_t SimBoard::laserStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The step sits in bits 0 to 2 and the error in bit 7: step 5 with an error reads 0x85.
    return static_cast<uint8_t>((laserStep & 0x07) | (laserError ? 0x80 : 0));
}

bool SimBoard::fanOn() const
{
    return (fpgaRegister(I2C_ADDR_CPU_FPGA, FPGA_GPIO) & 0x10) != 0;
}

void SimBoard::setKeyInput(bool pressed)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    key = pressed;
}

bool SimBoard::keyInput() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return key;
}

SimFpga *SimBoard::fpga(int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return dynamic_cast<SimFpga *>(device(address));
}

SimRegisterFile *SimBoard::registerFile(int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return dynamic_cast<SimRegisterFile *>(device(address));
}

void SimBoard::setFpgaVersion(int address, uint8_t hi, uint8_t lo)
{
    setFpgaRegister(address, FPGA_VERSION_HI, hi);
    setFpgaRegister(address, FPGA_VERSION_LO, lo);
}

uint8_t SimBoard::fpgaRegister(int address, unsigned reg) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto *f = dynamic_cast<SimRegisterFile *>(device(address));
    // A missing device reads as 0, the same as a register that holds 0.
    return f ? f->reg(reg) : 0;
}

void SimBoard::setFpgaRegister(int address, unsigned reg, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (auto *f = dynamic_cast<SimRegisterFile *>(device(address)))
        f->setReg(reg, value);
}

uint16_t SimBoard::fpgaWord(int address, unsigned reg) const
{
    // The low byte is at reg and the high byte at reg + 1: 0xF0 and 0x00 give 240.
    return static_cast<uint16_t>(fpgaRegister(address, reg) | fpgaRegister(address, reg + 1) << 8);
}

std::vector<uint8_t> SimBoard::rtcRegisters() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<uint8_t> regs;
    // Without the clock device the result is empty instead of seven zeros.
    if (auto *f = dynamic_cast<SimRegisterFile *>(device(I2C_ADDR_RTC)))
        for (unsigned r = 0; r < 7; ++r)
            regs.push_back(f->reg(r));
    return regs;
}

SimEeprom *SimBoard::eeprom(int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return dynamic_cast<SimEeprom *>(device(address));
}

uint8_t SimBoard::dacValue(int address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto *dac = dynamic_cast<SimDac *>(device(address));
    return dac ? dac->value() : 0;
}

void SimBoard::setInputBits(uint8_t &byte, uint8_t bits, bool on)
{
    // The byte belongs to the board's state, so it is changed under the same lock that the bus
    // transfers hold.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    byte = static_cast<uint8_t>(on ? byte | bits : byte & ~bits);
}

void SimBoard::writeFpgaOutput(bool, uint8_t, uint8_t) {}

void SimBoard::endFpgaWrite(bool, uint8_t, const uint8_t *, size_t) {}

bool SimBoard::readFpgaInput(bool, uint8_t, uint8_t *) const
{
    // False says that the base board supplies no input, and the value is left untouched.
    return false;
}

std::vector<uint16_t> SimBoard::dacWords(int address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto *dac = dynamic_cast<SimDac *>(device(address));
    return dac ? dac->words() : std::vector<uint16_t>();
}

void SimBoard::clearDacWords(int address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (auto *dac = dynamic_cast<SimDac *>(device(address)))
        dac->clearWords();
}

void SimBoard::setStartOfLineFault(bool fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    solFault = fault;
}

bool SimBoard::startOfLineFault() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return solFault;
}

uint8_t SimBoard::eraserOutput() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return eraser;
}

unsigned SimBoard::eraserOutputWrites() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return eraserWrites;
}

void SimBoard::noteEraserOutput(uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    eraser = value;
    // Counts repeated writes of the same value too, so a test can tell a refresh from no write at
    // all.
    ++eraserWrites;
}

std::vector<struct timeval> SimBoard::clockRequests() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return clockSets;
}

void SimBoard::setClockSetFails(bool fails)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    clockFails = fails;
}

// Reads a counter straight from the EEPROM image, so it shows what has been saved and not what a
// module holds in memory. It returns false if an argument or the image is unusable, or if neither
// bank passes its checksum.
bool SimBoard::storedCounter(int id, uint32_t *value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    SimEeprom *rom = eeprom(I2C_ADDR_STATISTIC_EEPROM);
    if (!rom || !value || id < 0 || id >= STAT_COUNT || rom->bytes().size() < 256)
        return false;
    const uint8_t *image = rom->bytes().data();
    auto le32 = [](const uint8_t *b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    };
    // The banks start at bytes 8 and 132, behind a 32-bit header and one 16-bit checksum for each
    // bank. Counter 3 in bank 1 is at 132 + 4 * 3 = 144.
    const unsigned area[2] = {8, 132};
    const uint32_t header = le32(image);
    // A header of 1 names bank 1 and any other value bank 0. The loop tries that bank first and
    // turns to the other only when its checksum does not match.
    int bank = header == 1 ? 1 : 0;
    for (int attempt = 0; attempt < 2; ++attempt, bank ^= 1) {
        const unsigned stored = image[4 + 2 * bank] | image[5 + 2 * bank] << 8;
        if (statisticCrc7(image + area[bank], 4 * STAT_COUNT) == stored) {
            *value = le32(image + area[bank] + 4 * id);
            return true;
        }
    }
    return false;
}

// Demo mode ----------------------------------------------------------------------

// Kept until stopSimulatedBoard(), also through the static destructors at
// exit, so that modules that save their state on destruction (the counters)
// still reach the board.
static SimBoard *demoBoard = nullptr;

SimBoard *startSimulatedBoard()
{
    // The demo board is created as persistent, so its counters have a file; further calls return
    // the same board.
    return demoBoard ? demoBoard : adoptSimulatedBoard(new SimBoard(true));
}

SimBoard *simulatedBoard()
{
    return demoBoard;
}

// Takes ownership in every case. If a board is already running, the new one is deleted, so callers
// must go on with the returned pointer; null changes nothing.
SimBoard *adoptSimulatedBoard(SimBoard *board)
{
    if (demoBoard) {
        delete board;
    } else if (board) {
        demoBoard = board;
        demoBoard->install();
    }
    return demoBoard;
}

void stopSimulatedBoard()
{
    // The destructor uninstalls the board, and pointers handed out earlier are invalid from here
    // on. Clearing the variable lets a new board be started.
    delete demoBoard;
    demoBoard = nullptr;
}
