/*
 * Delivers the pixel stream to a callback, either from a Video4Linux2 driver through memory-mapped
 * buffers or from a class-wide memory buffer that a stream source fills. On the driver path
 * initFormat() only stores the geometry, open() passes it to the driver and maps the buffers,
 * captureStart() queues them, and getFrame() lends one to the callback before queueing it again.
 * On the memory path appendData() adds bytes and getFrame() hands over everything held in one
 * call, both under the same mutex.
 */
#include "capturedevice.h"

#include "acqlog.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

class LinuxV4l2 : public V4l2Backend {
public:
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        int r;
        // A signal can interrupt the call before it has done its work. Repeating it keeps EINTR
        // away from the callers, which take a negative result as a device failure.
        do {
            r = ::ioctl(fd, request, arg);
        } while (r < 0 && errno == EINTR);
        return r;
    }
    void *mmap(size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int munmap(void *addr, size_t length) override { return ::munmap(addr, length); }
    // A signal that arrives during the wait is no device error: it counts
    // as a time-out, and the capture loop polls again.
    int waitReadable(int fd, int timeoutMs) override { return waitForReadable(fd, timeoutMs); }
};

// A capture buffer of the memory-mapped stream, as the queue ioctls take it.
struct v4l2_buffer mmapBuffer(unsigned index)
{
    struct v4l2_buffer buf;
    memset(&buf, 0, sizeof buf);
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = index;
    return buf;
}

} // namespace

// The one backend object is built on first use and holds no state, so all devices created without
// a backend of their own can share it.
V4l2Backend &linuxV4l2Backend()
{
    static LinuxV4l2 os;
    return os;
}

// ---- Video4LinuxDevice ------------------------------------------------------

Video4LinuxDevice::Video4LinuxDevice(V4l2Backend *backend) : m_os(backend ? *backend : linuxV4l2Backend()) {}

Video4LinuxDevice::~Video4LinuxDevice()
{
    close();
}

// Only stores the values, so a change made while the device is open reaches the driver at the next
// open(). A data rate of zero or less keeps the caller's size; otherwise the virtual
// optimizeFrameSize() may overwrite it, and the caller sees the result through the pointers.
int Video4LinuxDevice::initFormat(int *width, int *height, int pixelFormat, int bufferCount, int dataRate)
{
    if (!width || !height)
        return -2;
    if (dataRate > 0)
        optimizeFrameSize(dataRate, pixelFormat, width, height);
    m_width = *width;
    m_height = *height;
    m_pixelFormat = pixelFormat;
    m_bufferCount = static_cast<uint16_t>(bufferCount);
    return 0;
}

int Video4LinuxDevice::optimizeFrameSize(int, int, int *, int *)
{
    return 0;
}

// At one byte per pixel the steps hold the rate at about 15 frames per second or less up to
// 4600000 bytes per second; beyond that the size stays at 800x480 and the frame rate rises.
// Example: 2000000 falls in the 640x240 step, 153600 bytes a frame, about 13 frames per second.
// The limits are exclusive: exactly 700000 already gives 320x240.
int CCICDevice::optimizeFrameSize(int dataRate, int, int *width, int *height)
{
    if (!width || !height)
        return -2;
    if (dataRate < 700000) {
        *width = 320;
        *height = 144;
    } else if (dataRate < 1100000) {
        *width = 320;
        *height = 240;
    } else if (dataRate < 2300000) {
        *width = 640;
        *height = 240;
    } else if (dataRate < 3000000) {
        *width = 640;
        *height = 320;
    } else if (dataRate < 4600000) {
        *width = 640;
        *height = 480;
    } else {
        *width = 800;
        *height = 480;
    }
    return 0;
}

int Video4LinuxDevice::open()
{
    acqlog(7, "%s", __PRETTY_FUNCTION__);
    if (m_fd != 0) {
        acqlog(3, "%s WAS OPEN %s fd = %d", __PRETTY_FUNCTION__, kPath, m_fd);
        return -1023;
    }
    const char *used = kPath;
    int fd = m_os.open(scannerPath(kPath).c_str(), O_RDONLY);
    if (fd < 0) {
        used = kFallbackPath;
        fd = m_os.open(scannerPath(kFallbackPath).c_str(), O_RDONLY);
    }
    if (fd < 0) {
        acqlog(3, "Opening video device failed: %s", strerror(errno));
        m_fd = 0;
        return -1023;
    }
    m_fd = fd;
    acqlog(7, "%s open %s fd = %d", __PRETTY_FUNCTION__, used, m_fd);

    // The device stays open after a failed set-up; close() releases it.
    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof fmt);
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<__u32>(m_width);
    fmt.fmt.pix.height = static_cast<__u32>(m_height);
    fmt.fmt.pix.pixelformat = static_cast<__u32>(m_pixelFormat);
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (m_os.ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0) {
        acqlog(3, "Could not set image stream format in %s error: %s", __PRETTY_FUNCTION__, strerror(errno));
        return -1023;
    }
    // The driver may adjust the requested size to one it supports, so the values it wrote back
    // replace the stored ones. The buffers are requested only after this, since their length
    // depends on the format.
    m_width = static_cast<int>(fmt.fmt.pix.width);
    m_height = static_cast<int>(fmt.fmt.pix.height);
    if (alloc_buffers() < 0) {
        acqlog(3, "%s Failed to allocate buffers, useless", __PRETTY_FUNCTION__);
        return -1023;
    }
    acqlog(7, "%s configured image size %dx%d", __PRETTY_FUNCTION__, m_width, m_height);
    return 0;
}

int Video4LinuxDevice::isOpen()
{
    return m_fd != 0 ? 1 : 0;
}

// Either maps all granted buffers and returns 0, or returns -1 with no buffer left mapped.
int Video4LinuxDevice::alloc_buffers()
{
    if (m_fd == 0)
        return -1;
    // Releases the mappings of an earlier call first; overwriting m_buffers would leak them.
    dealloc_buffers();
    struct v4l2_requestbuffers req;
    memset(&req, 0, sizeof req);
    req.count = m_bufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (m_os.ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0) {
        if (errno == EINVAL)
            acqlog(3, "Video capturing or mmap-streaming is not supported\n");
        else
            acqlog(3, "VIDIOC_REQBUFS %s (fd=%d)", strerror(errno), m_fd);
        return -1;
    }
    // The driver writes the number it really granted into req.count, which can be lower than
    // requested. With a single buffer it would have nothing to fill while the callback works on a
    // frame.
    if (req.count < 2) {
        acqlog(3, "Not enough buffer memory");
        return -1;
    }
    // The zeroed entries let dealloc_buffers() tell mapped buffers from those not reached yet.
    m_buffers = static_cast<Buffer *>(calloc(req.count, sizeof(Buffer)));
    if (!m_buffers) {
        acqlog(3, "alloc() of buffer memory failed (%s=", strerror(errno));
        return -1;
    }
    // Set before the loop because dealloc_buffers() counts by it. If 4 are granted and index 2
    // fails, entries 0 and 1 are unmapped and 2 and 3 are skipped for their null start.
    m_granted = req.count;
    for (unsigned i = 0; i < req.count; ++i) {
        struct v4l2_buffer buf = mmapBuffer(i);
        // Fills in the length and the offset that the mmap below needs for this buffer.
        if (m_os.ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) {
            acqlog(3, "%s VIDIOC_QUERYBUF failed for index %d of %d, errno=%d", __PRETTY_FUNCTION__, i, req.count,
                   errno);
            dealloc_buffers();
            return -1;
        }
        void *p = m_os.mmap(buf.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_fd, buf.m.offset);
        if (p == MAP_FAILED) {
            acqlog(3, "%s mmap failed for index %d of %d, errno=%d", __PRETTY_FUNCTION__, i, req.count, errno);
            dealloc_buffers();
            return -1;
        }
        m_buffers[i].start = p;
        m_buffers[i].length = buf.length;
    }
    acqlog(7, "%s return %d", __PRETTY_FUNCTION__, 0);
    return 0;
}

// Does nothing when no buffers are held, so the set-up, its failure paths and close() can all call
// it without checking first.
void Video4LinuxDevice::dealloc_buffers()
{
    if (!m_buffers)
        return;
    for (unsigned i = 0; i < m_granted; ++i)
        if (m_buffers[i].start)
            m_os.munmap(m_buffers[i].start, m_buffers[i].length);
    free(m_buffers);
    m_buffers = nullptr;
    m_granted = 0;
}

int Video4LinuxDevice::captureStart()
{
    acqlog(7, "%s", __PRETTY_FUNCTION__);
    if (m_fd == 0 || !m_buffers)
        return -1023;
    // The driver fills only queued buffers, so all of them are handed over before the stream
    // starts.
    for (unsigned i = 0; i < m_granted; ++i) {
        struct v4l2_buffer buf = mmapBuffer(i);
        if (m_os.ioctl(m_fd, VIDIOC_QBUF, &buf) < 0) {
            acqlog(3, "%s Could not queue buffer", __PRETTY_FUNCTION__);
            return -1023;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_os.ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) {
        acqlog(3, "Could not start stream capture");
        return -1023;
    }
    m_streaming = true;
    return 0;
}

// The wait is limited to 200 ms, so the capture loop regains control regularly even when no data
// comes.
int Video4LinuxDevice::hasFrame()
{
    if (m_fd == 0)
        return -1;
    return m_os.waitReadable(m_fd, 200);
}

int Video4LinuxDevice::getFrame(int (*process)(void *data, int len))
{
    if (m_fd == 0)
        return -4;
    // Index 0 is only a placeholder: the dequeue overwrites it with the index of the filled
    // buffer.
    struct v4l2_buffer buf = mmapBuffer(0);
    if (m_os.ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
        // Once captureStop() has cleared the flag, a failing dequeue is the normal end of the
        // stream and counts as no frame, not as an error.
        if (!m_streaming)
            return 0;
        acqlog(3, "kernel space queue fetch failed: %s", strerror(errno));
        return -1023;
    }
    // The index comes from the driver and selects an entry of m_buffers, so it is checked against
    // the granted count first.
    if (buf.index >= m_granted) {
        acqlog(3, "kernel buffer index out of range: index=%d", buf.index);
        return -1023;
    }
    int result = 0;
    // Without a callback the frame is dropped, but its buffer still goes back to the driver.
    if (process) {
        // The reported byte count is cut to the mapped length, so the callback cannot read past
        // the mapping: 80000 reported for a 76800-byte buffer gives 76800.
        size_t used = buf.bytesused;
        if (used > m_buffers[buf.index].length)
            used = m_buffers[buf.index].length;
        int r = process(m_buffers[buf.index].start, static_cast<int>(used));
        if (r != 0) {
            acqlog(3, "failure while processing the data: process() returned %d", r);
            result = -1024;
        }
    }
    // Done even when the callback failed; otherwise each failed frame would cost the driver a
    // buffer until none were left. A failure here returns -1023 and takes precedence over the
    // callback's -1024.
    if (m_os.ioctl(m_fd, VIDIOC_QBUF, &buf) < 0) {
        acqlog(3, "release kernel queue buffer failed %s", strerror(errno));
        return -1023;
    }
    return result;
}

// Stopping a closed device succeeds. STREAMOFF also takes all buffers off the driver's queues,
// which is why captureStart() queues every one again.
int Video4LinuxDevice::captureStop()
{
    acqlog(7, "%s", __PRETTY_FUNCTION__);
    if (m_fd == 0)
        return 0;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_os.ioctl(m_fd, VIDIOC_STREAMOFF, &type) < 0) {
        acqlog(3, "%s Could not stop stream capture", "captureStop");
        return -1023;
    }
    m_streaming = false;
    return 0;
}

// Unmaps before closing the descriptor; a second call finds m_fd at 0 and does nothing.
int Video4LinuxDevice::close()
{
    if (m_fd != 0) {
        dealloc_buffers();
        m_os.close(m_fd);
        m_fd = 0;
        m_streaming = false;
    }
    return 0;
}

// ---- MemoryMappedDevice -----------------------------------------------------

std::mutex MemoryMappedDeviceMutex;
unsigned char *MemoryMappedDevice::_buffer = nullptr;
size_t MemoryMappedDevice::_bufferSize = 0;
// Count of held bytes and also the position of the next append. It is written under the mutex, and
// atomic because hasFrame() and held() read it without the lock.
std::atomic<size_t> MemoryMappedDevice::_bufferIndex{0};

// Frees the class-wide buffer under the lock, so an append that comes later finds no buffer and
// gets -8.
MemoryMappedDevice::~MemoryMappedDevice()
{
    std::lock_guard<std::mutex> lock(MemoryMappedDeviceMutex);
    free(_buffer);
    _buffer = nullptr;
    _bufferSize = 0;
    _bufferIndex = 0;
}

int MemoryMappedDevice::open()
{
    m_open = 1;
    return 0;
}

int MemoryMappedDevice::isOpen()
{
    return m_open;
}

// Besides marking the state, the flag decides whether initFormat() keeps the held bytes.
int MemoryMappedDevice::captureStart()
{
    m_capture = 1;
    return 0;
}

int MemoryMappedDevice::captureStop()
{
    m_capture = 0;
    return 0;
}

int MemoryMappedDevice::close()
{
    m_open = 0;
    m_capture = 0;
    return 0;
}

int MemoryMappedDevice::initFormat(int *width, int *height, int, int, int)
{
    if (!width || !height)
        return -2;
    size_t want = 0;
    // For 320x144 this asks for 184320 bytes. A size that is not positive asks for 0, which leaves
    // the buffer as large as it is.
    if (*width > 0 && *height > 0)
        want = static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4u;
    std::lock_guard<std::mutex> lock(MemoryMappedDeviceMutex);
    // A set-up while frames are captured (the plate size reported during a
    // scan) keeps the bytes not yet fetched; otherwise the buffer starts
    // empty, so that nothing of an earlier run reaches the next one.
    const size_t keep = m_capture ? _bufferIndex.load() : 0;
    // The buffer only grows; a smaller format reuses the larger one. If memory runs out, the old
    // buffer stays in use and the call still returns 0.
    if (_bufferSize < want) {
        unsigned char *b = static_cast<unsigned char *>(malloc(want));
        if (b) {
            if (keep > 0)
                memcpy(b, _buffer, keep);
            free(_buffer);
            _buffer = b;
            _bufferSize = want;
        } else {
            acqlog(3, "%s no memory for %zu bytes, keeping %zu", __PRETTY_FUNCTION__, want, _bufferSize);
        }
    }
    _bufferIndex = keep;
    return 0;
}

int MemoryMappedDevice::appendData(const void *data, int len)
{
    if (!data || len < 0)
        return -2;
    std::lock_guard<std::mutex> lock(MemoryMappedDeviceMutex);
    size_t index = _bufferIndex.load();
    // The last byte is never filled: with 184320 bytes and 184000 held, 319 more fit but 320 are
    // refused.
    if (!_buffer || index + static_cast<size_t>(len) >= _bufferSize)
        return -8;
    memcpy(_buffer + index, data, static_cast<size_t>(len));
    _bufferIndex = index + static_cast<size_t>(len);
    return 0;
}

size_t MemoryMappedDevice::held()
{
    return _bufferIndex.load();
}

size_t MemoryMappedDevice::capacity()
{
    std::lock_guard<std::mutex> lock(MemoryMappedDeviceMutex);
    return _bufferSize;
}

int MemoryMappedDevice::hasFrame()
{
    if (_bufferIndex.load() > 0)
        return 1;
    // The pause keeps a polling capture loop from spinning while the source has nothing to
    // deliver.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}

// process runs with the mutex held, so appendData() waits until it returns, and the callback
// itself must not call appendData(), initFormat() or capacity(), which would lock the same mutex
// again. With a null process the held bytes stay.
int MemoryMappedDevice::getFrame(int (*process)(void *data, int len))
{
    if (!process)
        return 0;
    std::lock_guard<std::mutex> lock(MemoryMappedDeviceMutex);
    // A frame the filter could not store is reported as the camera device
    // reports it (-1024), so a lost frame is an error in demo mode too.
    size_t n = _bufferIndex.load();
    int result = 0;
    if (_buffer && n > 0 && process(_buffer, static_cast<int>(n)) != 0)
        result = -1024;
    // Emptied even when process failed, so the same bytes are not offered twice and the source has
    // room again.
    _bufferIndex = 0;
    return result;
}
