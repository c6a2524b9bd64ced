/*
 * Carries register reads and writes to devices over one shared I2C bus descriptor. A public
 * transfer takes the bus lock, has getHandle open the bus and select the address where needed,
 * runs a virtual transfer method (SMBus calls, or plain reads and writes for 16-bit addresses) and
 * logs the bytes to the optional trace. The descriptor, selected address, object count and trace
 * stream are static and shared by the device objects under i2cMutex. The first object tries to
 * open the bus, the last one closes it, and an access that finds it closed tries again.
 */
#include "i2cdev.h"

#include "hwlog.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Statically initialised, so device objects built before main can lock it. It is not recursive:
// code that holds it must not call a method that takes a BusLock, such as readb or setTrace.
pthread_mutex_t i2cMutex = PTHREAD_MUTEX_INITIALIZER;

int i2cDev::i2cFP = -1;
int i2cDev::i2cActualAddr = -1;
int i2cDev::i2cObjectCount = 0;
FILE *i2cDev::i2cLogfile = nullptr;

namespace {

// Holds i2cMutex for a scope, so the early returns in the transfers unlock it too. A copy would
// unlock the mutex a second time, hence the deleted copy operations.
class BusLock {
public:
    BusLock() { pthread_mutex_lock(&i2cMutex); }
    ~BusLock() { pthread_mutex_unlock(&i2cMutex); }
    BusLock(const BusLock &) = delete;
    BusLock &operator=(const BusLock &) = delete;
};

// Folds the ioctl results to 0 or -1 and leaves errno as the system call set it; OpenDevice,
// getHandle, read and write build their messages from it.
class LinuxI2cBackend : public I2cBackend {
public:
    int open(const char *path) override { return ::open(path, O_RDWR); }
    void close(int fd) override { ::close(fd); }
    int getFunctionality(int fd, unsigned long *funcs) override { return ioctl(fd, I2C_FUNCS, funcs) < 0 ? -1 : 0; }
    // I2C_SLAVE_FORCE selects the address even when a kernel driver has claimed it; plain
    // I2C_SLAVE would fail with EBUSY there.
    int selectDevice(int fd, int address) override { return ioctl(fd, I2C_SLAVE_FORCE, address) < 0 ? -1 : 0; }
    int smbus(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data) override
    {
        struct i2c_smbus_ioctl_data args;
        args.read_write = static_cast<__u8>(readWrite);
        args.command = command;
        args.size = static_cast<__u32>(size);
        args.data = data;
        return ioctl(fd, I2C_SMBUS, &args) < 0 ? -1 : 0;
    }
    ssize_t read(int fd, void *buffer, size_t length) override { return ::read(fd, buffer, length); }
    ssize_t write(int fd, const void *buffer, size_t length) override { return ::write(fd, buffer, length); }
};

I2cBackend *currentBackend = nullptr; // guarded by i2cMutex; null = real bus

// Takes both parts from one reading of the clock so that they belong together: 12345 ticks give
// 123 and 45, which the trace prints as 123.450.
void splitTicks(long *seconds, long *hundredths)
{
    unsigned long ticks = GetTime();
    *seconds = static_cast<long>(ticks / 100);
    *hundredths = static_cast<long>(ticks % 100);
}

// A register value as it is logged: low byte first; the number of bytes.
unsigned valueBytes(unsigned char value, unsigned char *bytes)
{
    bytes[0] = value;
    return 1;
}

// Shifts make the order independent of the host: 0x1234 is logged as 34 12. The caller supplies
// room for two bytes.
unsigned valueBytes(unsigned short value, unsigned char *bytes)
{
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    return 2;
}

} // namespace

// The static is built on the first call, so it is ready even for a device object constructed
// during static initialisation.
I2cBackend &linuxI2cBackend()
{
    static LinuxI2cBackend backend;
    return backend;
}

I2cBackend &i2cBackend()
{
    return currentBackend ? *currentBackend : linuxI2cBackend();
}

// The close must come before the switch, while i2cBackend() still yields the back-end that issued
// the descriptor. Clearing the selected address forces a new selection on the next descriptor.
// Only the pointer is stored, so the back-end must live as long as it is installed.
I2cBackend *i2cSetBackend(I2cBackend *backend)
{
    BusLock lock;
    I2cBackend *previous = currentBackend;
    if (i2cDev::i2cFP >= 0) {
        i2cBackend().close(i2cDev::i2cFP);
        i2cDev::i2cFP = -1;
        i2cDev::i2cActualAddr = -1;
    }
    currentBackend = backend;
    return previous;
}

// Neither locks nor selects: the transfer reaches whatever address was last selected on fd, so the
// device methods hold the bus lock from getHandle to the end of the transfer.
int i2c_smbus_access(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data)
{
    return i2cBackend().smbus(fd, readWrite, command, size, data);
}

// The byte comes back as 0 to 255, which keeps -1 free as the failure mark: a register holding
// 0xFF gives 255.
int i2c_smbus_read_byte_data(int fd, unsigned char command)
{
    union i2c_smbus_data data;
    if (i2c_smbus_access(fd, I2C_SMBUS_READ, command, I2C_SMBUS_BYTE_DATA, &data) != 0)
        return -1;
    return data.byte & 0xFF;
}

int i2c_smbus_read_word_data(int fd, unsigned char command)
{
    union i2c_smbus_data data;
    if (i2c_smbus_access(fd, I2C_SMBUS_READ, command, I2C_SMBUS_WORD_DATA, &data) != 0)
        return -1;
    return data.word & 0xFFFF;
}

int i2c_smbus_write_byte_data(int fd, unsigned char command, unsigned char value)
{
    union i2c_smbus_data data;
    data.byte = value;
    return i2c_smbus_access(fd, I2C_SMBUS_WRITE, command, I2C_SMBUS_BYTE_DATA, &data);
}

// SMBus sends the low byte of a word first, so 0x1234 travels as 34 12.
int i2c_smbus_write_word_data(int fd, unsigned char command, unsigned short value)
{
    union i2c_smbus_data data;
    data.word = value;
    return i2c_smbus_access(fd, I2C_SMBUS_WRITE, command, I2C_SMBUS_WORD_DATA, &data);
}

// ---------------------------------------------------------------------------

i2cDev::i2cDev(int address) : address(address), caller("(constructor)"), line(0), wide(false)
{
    construct();
}

i2cDev::i2cDev(int address, bool sixteenBit) : address(address), caller("(constructor)"), line(0), wide(sixteenBit)
{
    construct();
}

// Only the first object tries to open the bus here; later ones leave a closed bus to getHandle.
// The count rises even if the open fails, because the destructor will take it down again.
void i2cDev::construct()
{
    BusLock lock;
    if (i2cObjectCount == 0 && i2cFP < 0)
        OpenDevice(); // a failure is logged; the accesses retry
    ++i2cObjectCount;
}

// The last object also ends the trace, so a device created afterwards reopens the bus but logs
// nothing until setTrace is called again.
i2cDev::~i2cDev()
{
    BusLock lock;
    if (i2cObjectCount > 0)
        --i2cObjectCount;
    if (i2cObjectCount == 0)
        CloseDevice();
}

// The lock keeps the stream from being swapped while a transfer writes its line.
void i2cDev::setTrace(FILE *stream)
{
    BusLock lock;
    i2cLogfile = stream;
}

// Resets only the note of the last access; the descriptor and the selected address stay. It takes
// no lock, so CloseDevice can call it while holding one.
void i2cDev::release()
{
    caller = "(released)";
    line = 0;
}

// Needs the bus lock. i2cFP is set only after the adapter has passed both checks; a descriptor
// that fails one is closed here, so the other methods do not see it.
int i2cDev::OpenDevice()
{
    const std::string path = scannerPath(I2C_DEVICE_PATH);
    I2cBackend &bus = i2cBackend();
    int fd = bus.open(path.c_str());
    if (fd < 0) {
        // Copied at once, since the logging calls may change errno before it is used again.
        int error = errno;
        // A missing device file gets no message here; getHandle still logs the failed open once an
        // access needs the bus.
        if (error != ENOENT) {
            hwlog(3, "i2c: Could not open file '%s' : %s", I2C_DEVICE_PATH, std::strerror(error));
            if (error == EACCES)
                hwlog(3, "i2c: Run as root?");
        }
        return -1;
    }
    unsigned long funcs = 0;
    if (bus.getFunctionality(fd, &funcs) != 0) {
        hwlog(3, "i2c: I2C open: Could not get the adapter functionality matrix: %s", std::strerror(errno));
        bus.close(fd);
        return -1;
    }
    if (!(funcs & I2C_FUNC_SMBUS_QUICK)) {
        hwlog(3, "i2c: I2C open: Can't use SMBus Quick Write command on this bus (ISA bus?)");
        bus.close(fd);
        return -1;
    }
    hwlog(7, "i2c: I2C open ok, chipaddr 0x%02x, functionality: %08lX", address, funcs);
    i2cFP = fd;
    return 0;
}

// Needs the bus lock. The selected address must be forgotten with the descriptor, or getHandle
// would find a match and skip the selection on a newly opened one. The trace is closed even if the
// bus was not open.
void i2cDev::CloseDevice()
{
    if (i2cFP >= 0) {
        i2cBackend().close(i2cFP);
        i2cFP = -1;
        i2cActualAddr = -1;
        release();
    }
    if (i2cLogfile) {
        long seconds, hundredths;
        splitTicks(&seconds, &hundredths);
        std::fprintf(i2cLogfile, "Logfile closed @%5ld.%02ld0\n", seconds, hundredths);
        std::fclose(i2cLogfile);
        i2cLogfile = nullptr;
    }
}

// Returns the descriptor with addr selected, -1 if the bus cannot be opened, or -2 if the
// selection fails. The caller must hold the bus lock until its transfer is done, or another thread
// could select a different device in between.
int i2cDev::getHandle(int addr, const char *callerText, int callerLine)
{
    // Only the pointer is kept, so the text must outlive this note; string literals and __func__
    // do.
    caller = callerText;
    line = callerLine;
    if (i2cFP < 0 && OpenDevice() != 0) {
        hwlog(3, "i2c: open of %s failed", I2C_DEVICE_PATH);
        return -1;
    }
    // A selection lasts as long as the descriptor, so repeated accesses to one device save the
    // ioctl: on a fresh descriptor, 0x48, 0x48, 0x49 selects twice.
    if (addr == i2cActualAddr)
        return i2cFP;
    if (i2cBackend().selectDevice(i2cFP, addr) != 0) {
        if (errno == EBUSY)
            hwlog(3, "i2c: device is busy");
        else
            hwlog(3, "i2c: ioctl(I2C_SLAVE_FORCE, %02X) failed", addr);
        return -2;
    }
    // Set only after success, so a failed selection is tried again at the next access.
    i2cActualAddr = addr;
    logDevice();
    return i2cFP;
}

// Writes one line per transfer, for example "A48_C41 < 7F" after the time. A negative result adds
// the error mark behind the bytes given.
void i2cDev::logData(int reg, bool isWrite, const unsigned char *data, unsigned len, int result)
{
    if (!i2cLogfile)
        return;
    long seconds, hundredths;
    splitTicks(&seconds, &hundredths);
    std::fprintf(i2cLogfile, "%5ld.%02ld0 A%02X_C%02X %c", seconds, hundredths, address, reg, isWrite ? '>' : '<');
    for (unsigned i = 0; data && i < len; ++i)
        std::fprintf(i2cLogfile, " %02X", data[i]);
    if (result < 0)
        std::fprintf(i2cLogfile, "----- Error -----");
    std::fprintf(i2cLogfile, "\n");
}

void i2cDev::logDevice()
{
    if (i2cLogfile)
        std::fprintf(i2cLogfile, "Device changed to %02X\n", i2cActualAddr);
}

// These checks run before the lock, and length 0 succeeds even with a null buffer.
int i2cDev::read(unsigned reg, void *buffer, int len, const char *callerText, int callerLine)
{
    if (len < 0)
        return -11;
    if (len == 0)
        return 0;
    if (!buffer)
        return -11;
    BusLock lock;
    bool ok = false;
    int fd = getHandle(address, callerText, callerLine);
    if (fd >= 0) {
        // A short transfer may set no errno; clearing it first lets that case be reported as EIO
        // below instead of with a stale error.
        errno = 0;
        int r = readdata(fd, reg, buffer, len);
        // A block that arrived only in part is a failure as a whole.
        ok = wide ? r == 0 : r == len;
        // The two kinds of readdata return different things. If the fifth of 8 bytes fails, the
        // 8-bit kind returns 4 and four bytes are logged; the 16-bit kind returns only -11, so
        // none are.
        unsigned got = wide ? (ok ? static_cast<unsigned>(len) : 0u) : (r > 0 ? static_cast<unsigned>(r) : 0u);
        logData(static_cast<int>(reg), false, static_cast<unsigned char *>(buffer), got, ok ? 0 : -1);
    }
    if (!ok) {
        if (errno == 0)
            errno = EIO;
        hwlog(3, "%s fail: %s cmd=%x len=%d", "read", std::strerror(errno), reg, len);
        return -11;
    }
    return wide ? 0 : len;
}

// Length 0 is valid here, with a null buffer too: unlike read, it still goes to the bus and sends
// just the register number or memory address.
int i2cDev::write(unsigned reg, const void *buffer, int len, const char *callerText, int callerLine)
{
    if (len < 0 || (len > 0 && !buffer))
        return -11;
    BusLock lock;
    bool ok = false;
    int fd = getHandle(address, callerText, callerLine);
    if (fd >= 0) {
        errno = 0;
        int r = writedata(fd, reg, buffer, len);
        ok = r == 0;
        logData(static_cast<int>(reg), true, static_cast<const unsigned char *>(buffer), static_cast<unsigned>(len), r);
    }
    if (!ok) {
        if (errno == 0)
            errno = EIO;
        hwlog(3, "%s fail: %s", "int i2cDev::write(unsigned int, const void*, int, const char*, int)",
              std::strerror(errno));
        return -11;
    }
    return len;
}

// Common path of readb and readw. The member pointer names a virtual method, so an i2cDev16 runs
// its own override. A failed read stores 0xFF or 0xFFFF, which can also be real data, so callers
// must test the result. A null out is accepted.
template <typename T>
int i2cDev::readValue(unsigned reg, T *out, T fallback, int (i2cDev::*transfer)(int, unsigned, T *),
                      const char *callerText, int callerLine)
{
    T value = fallback;
    BusLock lock;
    int fd = getHandle(address, callerText, callerLine);
    if (fd < 0) {
        if (out)
            *out = value;
        return -11;
    }
    int r = (this->*transfer)(fd, reg, &value);
    if (out)
        *out = value;
    unsigned char bytes[2];
    const unsigned n = valueBytes(value, bytes);
    logData(static_cast<int>(reg), false, bytes, n, r);
    return r < 0 ? -11 : 0;
}

// Passes on the transfer's own code: a failure is -1 from the SMBus path but -11 from the 16-bit
// one, so test for negative, not for one value.
template <typename T>
int i2cDev::writeValue(unsigned reg, T value, int (i2cDev::*transfer)(int, unsigned, T), const char *callerText,
                       int callerLine)
{
    BusLock lock;
    int fd = getHandle(address, callerText, callerLine);
    if (fd < 0)
        return -11;
    int r = (this->*transfer)(fd, reg, value);
    unsigned char bytes[2];
    const unsigned n = valueBytes(value, bytes);
    logData(static_cast<int>(reg), true, bytes, n, r);
    return r;
}

int i2cDev::readb(unsigned reg, unsigned char *out, const char *callerText, int callerLine)
{
    return readValue<unsigned char>(reg, out, 0xFF, &i2cDev::readbyte, callerText, callerLine);
}

int i2cDev::readw(unsigned reg, unsigned short *out, const char *callerText, int callerLine)
{
    return readValue<unsigned short>(reg, out, 0xFFFF, &i2cDev::readword, callerText, callerLine);
}

int i2cDev::writeb(unsigned reg, unsigned char value, const char *callerText, int callerLine)
{
    return writeValue<unsigned char>(reg, value, &i2cDev::writebyte, callerText, callerLine);
}

int i2cDev::writew(unsigned reg, unsigned short value, const char *callerText, int callerLine)
{
    return writeValue<unsigned short>(reg, value, &i2cDev::writeword, callerText, callerLine);
}

// 8-bit register numbers: SMBus transfers ----------------------------------

int i2cDev::readbyte(int fd, unsigned reg, unsigned char *out)
{
    // On failure v is -1 and its low byte stores 0xFF, the same value readb uses as fallback.
    int v = i2c_smbus_read_byte_data(fd, static_cast<unsigned char>(reg));
    *out = static_cast<unsigned char>(v & 0xFF);
    return v < 0 ? -11 : 0;
}

int i2cDev::readword(int fd, unsigned reg, unsigned short *out)
{
    int v = i2c_smbus_read_word_data(fd, static_cast<unsigned char>(reg));
    *out = static_cast<unsigned short>(v & 0xFFFF);
    return v < 0 ? -11 : 0;
}

// Reads byte by byte, with the register number wrapping at 256: reg 0xFE with len 4 reads FE, FF,
// 00, 01. The index of the failed byte equals the number that arrived before it.
int i2cDev::readdata(int fd, unsigned reg, void *buffer, int len)
{
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    for (int i = 0; i < len; ++i) {
        int v = i2c_smbus_read_byte_data(fd, static_cast<unsigned char>((reg + i) & 0xFF));
        bytes[i] = static_cast<unsigned char>(v & 0xFF);
        if (v < 0)
            return i;
    }
    return len;
}

int i2cDev::writebyte(int fd, unsigned reg, unsigned char value)
{
    return i2c_smbus_write_byte_data(fd, static_cast<unsigned char>(reg), value);
}

int i2cDev::writeword(int fd, unsigned reg, unsigned short value)
{
    return i2c_smbus_write_word_data(fd, static_cast<unsigned char>(reg), value);
}

// Unlike readdata, this sends the block as one message; the copy puts the register number in front
// of the data. A short write counts as a failure.
int i2cDev::writedata(int fd, unsigned reg, const void *buffer, int len)
{
    std::vector<unsigned char> message(static_cast<size_t>(len) + 1);
    message[0] = static_cast<unsigned char>(reg & 0xFF);
    if (len > 0)
        std::memcpy(message.data() + 1, buffer, static_cast<size_t>(len));
    ssize_t n = i2cBackend().write(fd, message.data(), message.size());
    return n == static_cast<ssize_t>(message.size()) ? 0 : -11;
}

// 16-bit memory addresses: plain transfers ----------------------------------

i2cDev16::i2cDev16(int address) : i2cDev(address, true) {}

// High byte first: 0x0123 goes out as 01 23. The read that follows starts at this address, so both
// calls must run under one bus lock.
int i2cDev16::sendAddress(int fd, unsigned reg)
{
    unsigned char a[2] = {static_cast<unsigned char>((reg >> 8) & 0xFF), static_cast<unsigned char>(reg & 0xFF)};
    return i2cBackend().write(fd, a, 2) == 2 ? 0 : -11;
}

int i2cDev16::readbyte(int fd, unsigned reg, unsigned char *out)
{
    if (sendAddress(fd, reg) != 0)
        return -11;
    return i2cBackend().read(fd, out, 1) == 1 ? 0 : -11;
}

// Bytes are copied as they arrive, so on a little-endian host the first is the low byte, matching
// writeword. On failure *out is untouched and keeps readValue's fallback.
int i2cDev16::readword(int fd, unsigned reg, unsigned short *out)
{
    if (sendAddress(fd, reg) != 0)
        return -11;
    unsigned char bytes[2];
    if (i2cBackend().read(fd, bytes, 2) != 2)
        return -11;
    std::memcpy(out, bytes, 2);
    return 0;
}

// The address is sent once, and the later chunks rely on the device advancing it. 150 bytes are
// read as 64, 64 and 22; exactly 64 skip the loop and take only the final read.
int i2cDev16::readdata(int fd, unsigned reg, void *buffer, int len)
{
    if (sendAddress(fd, reg) != 0)
        return -11;
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    int done = 0;
    // Every chunk must arrive completely; one failed chunk fails the block.
    while (len - done > 64) {
        if (i2cBackend().read(fd, bytes + done, 64) != 64)
            return -11;
        done += 64;
    }
    size_t rest = static_cast<size_t>(len - done);
    if (i2cBackend().read(fd, bytes + done, rest) != static_cast<ssize_t>(rest))
        return -11;
    return 0;
}

int i2cDev16::writebyte(int fd, unsigned reg, unsigned char value)
{
    unsigned char m[3] = {static_cast<unsigned char>((reg >> 8) & 0xFF), static_cast<unsigned char>(reg & 0xFF), value};
    return i2cBackend().write(fd, m, 3) == 3 ? 0 : -11;
}

// The address goes high byte first but the value low byte first: 0x1234 at 0x0010 is sent as 00 10
// 34 12.
int i2cDev16::writeword(int fd, unsigned reg, unsigned short value)
{
    unsigned char m[4] = {static_cast<unsigned char>((reg >> 8) & 0xFF), static_cast<unsigned char>(reg & 0xFF),
                          static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    return i2cBackend().write(fd, m, 4) == 4 ? 0 : -11;
}

// Sends address and data in a single write, not in chunks as readdata does.
int i2cDev16::writedata(int fd, unsigned reg, const void *buffer, int len)
{
    std::vector<unsigned char> message(static_cast<size_t>(len) + 2);
    message[0] = static_cast<unsigned char>((reg >> 8) & 0xFF);
    message[1] = static_cast<unsigned char>(reg & 0xFF);
    if (len > 0)
        std::memcpy(message.data() + 2, buffer, static_cast<size_t>(len));
    ssize_t n = i2cBackend().write(fd, message.data(), message.size());
    return n == static_cast<ssize_t>(message.size()) ? 0 : -11;
}
