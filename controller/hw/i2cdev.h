// Access to the devices on the scanner's I2C bus (/dev/i2c-0).
//
// An i2cDev stands for one device at a 7-bit address. All objects share one
// descriptor of the bus, opened by the first object and closed with the
// last one; every transfer runs under the global i2cMutex, the innermost
// lock of the controller. i2cDev16 is the kind for devices with 16-bit
// memory addresses (EEPROMs).
//
// The transfers go through a bus back-end chosen at start: the Linux I2C
// device interface on the scanner, or a simulated board (demo mode, tests).
#pragma once

#include <linux/i2c.h>
#include <pthread.h>
#include <sys/types.h>

#include <cstdio>

// Path of the bus device.
#define I2C_DEVICE_PATH "/dev/i2c-0"

// The operations the bus layer needs from the system: the Linux I2C device
// interface. Results and errno follow the system calls they stand for.
class I2cBackend {
public:
    virtual ~I2cBackend() = default;
    // open(path, O_RDWR): a descriptor or -1.
    virtual int open(const char *path) = 0;
    virtual void close(int fd) = 0;
    // ioctl(I2C_FUNCS): 0 or -1.
    virtual int getFunctionality(int fd, unsigned long *funcs) = 0;
    // ioctl(I2C_SLAVE_FORCE): 0 or -1.
    virtual int selectDevice(int fd, int address) = 0;
    // ioctl(I2C_SMBUS): 0 or -1.
    virtual int smbus(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data) = 0;
    // Plain read and write of the selected device.
    virtual ssize_t read(int fd, void *buffer, size_t length) = 0;
    virtual ssize_t write(int fd, const void *buffer, size_t length) = 0;
};

// The back-end of the real bus (Linux I2C device interface).
I2cBackend &linuxI2cBackend();

// Chooses the back-end for all devices (null = the real bus) and returns the
// previous one. An open descriptor of the previous back-end is closed first,
// so the next access opens the bus of the new one.
I2cBackend *i2cSetBackend(I2cBackend *backend);
I2cBackend &i2cBackend();

// SMBus transfers on an open descriptor with a selected device.
int i2c_smbus_access(int fd, char readWrite, unsigned char command, int size, union i2c_smbus_data *data);
int i2c_smbus_read_byte_data(int fd, unsigned char command); // byte or -1
int i2c_smbus_read_word_data(int fd, unsigned char command); // word or -1
int i2c_smbus_write_byte_data(int fd, unsigned char command, unsigned char value);
int i2c_smbus_write_word_data(int fd, unsigned char command, unsigned short value);

extern pthread_mutex_t i2cMutex;

class i2cDev {
public:
    explicit i2cDev(int address);
    virtual ~i2cDev();

    i2cDev(const i2cDev &) = delete;
    i2cDev &operator=(const i2cDev &) = delete;

    // The trailing pair names the access site (kept as the last access);
    // callers without a function of their own pass nothing ("top level").
    //
    // Block read of len bytes from reg: for 8-bit devices len, for 16-bit
    // devices 0; -11 on failure, also when fewer bytes than asked arrived.
    // len 0 gives 0 without touching the bus.
    int read(unsigned reg, void *buffer, int len, const char *caller = "top level", int line = 0);
    // Block write; len on success, -11 on failure.
    int write(unsigned reg, const void *buffer, int len, const char *caller = "top level", int line = 0);
    // Single byte and word transfers: 0 on success, negative on failure.
    int readb(unsigned reg, unsigned char *out, const char *caller = "top level", int line = 0);
    int readw(unsigned reg, unsigned short *out, const char *caller = "top level", int line = 0);
    int writeb(unsigned reg, unsigned char value, const char *caller = "top level", int line = 0);
    int writew(unsigned reg, unsigned short value, const char *caller = "top level", int line = 0);
    void release();

    int getAddress() const { return address; }
    const char *getCaller() const { return caller; }
    int getLine() const { return line; }

    // Class-wide state, guarded by i2cMutex.
    static int i2cFP;          // bus descriptor, -1 while closed
    static int i2cActualAddr;  // address selected on the descriptor, -1 = none
    static int i2cObjectCount; // live device objects
    static FILE *i2cLogfile;   // optional trace stream

    // Switches the trace on (stream) or off (null; the old stream is not
    // closed). The stream is closed by CloseDevice.
    static void setTrace(FILE *stream);

protected:
    i2cDev(int address, bool sixteenBit);

    virtual int readbyte(int fd, unsigned reg, unsigned char *out);
    virtual int readword(int fd, unsigned reg, unsigned short *out);
    // 8-bit kind: the number of bytes read before the first failure;
    // 16-bit kind: 0 or -11.
    virtual int readdata(int fd, unsigned reg, void *buffer, int len);
    virtual int writebyte(int fd, unsigned reg, unsigned char value);
    virtual int writeword(int fd, unsigned reg, unsigned short value);
    virtual int writedata(int fd, unsigned reg, const void *buffer, int len);

    int OpenDevice();
    void CloseDevice();
    int getHandle(int address, const char *caller, int line);
    void logData(int reg, bool write, const unsigned char *data, unsigned len, int result);
    void logDevice();

    int address;
    const char *caller;
    int line;

private:
    void construct();
    // One register transfer of a byte or a word under the bus lock, logged
    // low byte first. A read gives *out the value read, or `fallback` when
    // the bus cannot be reached.
    template <typename T>
    int readValue(unsigned reg, T *out, T fallback, int (i2cDev::*transfer)(int, unsigned, T *), const char *callerText,
                  int callerLine);
    template <typename T>
    int writeValue(unsigned reg, T value, int (i2cDev::*transfer)(int, unsigned, T), const char *callerText,
                   int callerLine);
    bool wide;
};

class i2cDev16 : public i2cDev {
public:
    explicit i2cDev16(int address);

protected:
    int readbyte(int fd, unsigned reg, unsigned char *out) override;
    int readword(int fd, unsigned reg, unsigned short *out) override;
    int readdata(int fd, unsigned reg, void *buffer, int len) override;
    int writebyte(int fd, unsigned reg, unsigned char value) override;
    int writeword(int fd, unsigned reg, unsigned short value) override;
    int writedata(int fd, unsigned reg, const void *buffer, int len) override;

private:
    int sendAddress(int fd, unsigned reg);
};
