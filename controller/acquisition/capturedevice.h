// Capture devices: where the sampler's capture thread gets the pixel stream.
//
// The acquisition FPGA presents the stream through the processor's camera
// interface, which the kernel offers as a Video4Linux2 capture device with an
// 8-bit grey "image" of fixed width and height; every captured frame is just
// the next piece of the stream. In demo mode and in tests a memory buffer
// takes its place, filled by a stream source (simulator thread).
//
// Calling order of the sampler: initFormat (at the set-up of a scan mode)
// -> open -> captureStart -> hasFrame / getFrame(callback) ... -> captureStop
// -> close. A device is used by the capture thread only, apart from
// MemoryMappedDevice::appendData, which the stream source calls.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/types.h>

// Four-character code of the 8-bit grey format.
constexpr int kPixelFormatGrey = 0x59455247; // 'G','R','E','Y'

class IVideoDevice {
public:
    // The interface declares no destructor of its own; the derived classes
    // declare a virtual one. Deleting through this pointer is not done.
    virtual int open() = 0;
    virtual int isOpen() = 0;
    virtual int captureStart() = 0;
    // Waits a short time for a frame: > 0 when one is ready, 0 time-out,
    // < 0 error.
    virtual int hasFrame() = 0;
    // Takes one frame, calls process with its bytes, gives the frame back.
    virtual int getFrame(int (*process)(void *data, int len)) = 0;
    virtual int captureStop() = 0;
    virtual int close() = 0;
    // Sets the frame geometry before open(); the device may change *width
    // and *height to suit the data rate (bytes per second).
    virtual int initFormat(int *width, int *height, int pixelFormat, int bufferCount, int dataRate) = 0;

protected:
    ~IVideoDevice() = default;
};

// The system calls a Video4Linux2 device needs, replaceable so that the
// device code can be run against a driver of our own in tests.
class V4l2Backend {
public:
    virtual ~V4l2Backend() = default;
    virtual int open(const char *path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    virtual void *mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void *addr, size_t length) = 0;
    // Waits at most timeoutMs for fd to become readable (select).
    virtual int waitReadable(int fd, int timeoutMs) = 0;
};

// The kernel's interface.
V4l2Backend &linuxV4l2Backend();

class Video4LinuxDevice : public IVideoDevice {
public:
    // Paths tried in this order (opened through scannerPath()).
    static constexpr const char *kPath = "/dev/video";
    static constexpr const char *kFallbackPath = "/dev/video0";

    explicit Video4LinuxDevice(V4l2Backend *backend = nullptr);
    virtual ~Video4LinuxDevice();
    Video4LinuxDevice(const Video4LinuxDevice &) = delete;
    Video4LinuxDevice &operator=(const Video4LinuxDevice &) = delete;

    int open() override;
    int isOpen() override;
    int captureStart() override;
    int hasFrame() override;
    int getFrame(int (*process)(void *data, int len)) override;
    int captureStop() override;
    int close() override;
    int initFormat(int *width, int *height, int pixelFormat, int bufferCount, int dataRate) override;

    virtual int alloc_buffers();
    virtual void dealloc_buffers();
    virtual int optimizeFrameSize(int dataRate, int pixelFormat, int *width, int *height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    unsigned grantedBuffers() const { return m_granted; }
    bool streaming() const { return m_streaming; }

protected:
    struct Buffer {
        void *start;
        size_t length;
    };

    V4l2Backend &m_os;
    int m_fd = 0; // 0 = closed
    Buffer *m_buffers = nullptr;
    uint16_t m_bufferCount = 10;
    unsigned m_granted = 0;
    int m_width = 0;
    int m_height = 0;
    int m_pixelFormat = kPixelFormatGrey;
    // Cleared by captureStop() in the main loop while the capture thread
    // reads it in getFrame().
    std::atomic<bool> m_streaming{false};
};

// The processor's camera interface: picks the frame size from the data rate,
// so that the frame rate stays moderate at every scan speed.
class CCICDevice : public Video4LinuxDevice {
public:
    using Video4LinuxDevice::Video4LinuxDevice;
    int optimizeFrameSize(int dataRate, int pixelFormat, int *width, int *height) override;
};

// Guards the frame buffer of the memory device.
extern std::mutex MemoryMappedDeviceMutex;

// A memory buffer in place of the camera interface. The buffer is
// class-wide: there is one instance.
class MemoryMappedDevice : public IVideoDevice {
public:
    MemoryMappedDevice() = default;
    virtual ~MemoryMappedDevice();
    MemoryMappedDevice(const MemoryMappedDevice &) = delete;
    MemoryMappedDevice &operator=(const MemoryMappedDevice &) = delete;

    int open() override;
    int isOpen() override;
    int captureStart() override;
    // 1 when bytes are held; else sleeps 20 ms and returns 0.
    int hasFrame() override;
    // Hands every held byte to process and empties the buffer.
    int getFrame(int (*process)(void *data, int len)) override;
    int captureStop() override;
    int close() override;
    // Makes the buffer at least width x height x 4 bytes and empties it
    // (while capturing, the held bytes are kept); the sizes are not changed.
    int initFormat(int *width, int *height, int pixelFormat, int bufferCount, int dataRate) override;

    // Appends bytes (stream source): 0, or -8 when they do not fit (index +
    // len must stay below the buffer size) or there is no buffer; nothing is
    // kept then.
    static int appendData(const void *data, int len);
    static size_t held();
    static size_t capacity();
    int isCapturing() const { return m_capture; }

private:
    static unsigned char *_buffer;
    static size_t _bufferSize;
    static std::atomic<size_t> _bufferIndex; // read without the lock by hasFrame()
    int m_open = 0;
    int m_capture = 0;
};
