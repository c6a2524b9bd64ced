// Capture devices: the camera interface against a driver of our own, the
// frame size by data rate, and the memory device of demo mode.
#include "capturedevice.h"
#include "logcapture.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A capture driver: grants a number of buffers, hands out queued buffers
// filled with a counter byte, and records the calls.
class FakeDriver : public V4l2Backend {
public:
    // open() accepts a path that ends in one of these names; with the set cleared, each open fails
    // with ENOENT.
    std::set<std::string> present{"/dev/video0"};
    // VIDIOC_REQBUFS answers with this count whatever the caller asked for, so a test can starve
    // the device of buffers.
    unsigned grant = 4;
    bool failFormat = false;
    int formatWidth = -1; // the driver's own choice of width (-1: as asked)
    // Backing store of the mapped buffers, 64 bytes each. mmap() hands out pointers into these
    // vectors, so they must not reallocate while a device has them mapped.
    std::vector<std::vector<unsigned char>> memory;
    // Buffer indices in the order they were queued; the front one is dequeued next.
    std::vector<unsigned> queued;
    bool streaming = false;
    std::string opened;
    std::vector<unsigned long> calls;

    int open(const char *path, int) override
    {
        std::string p(path);
        // Compares the end of the path only, so a path with a leading directory still matches, and
        // opened keeps the bare name from the set.
        for (const std::string &name : present)
            if (p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0) {
                opened = name;
                return 42;
            }
        errno = ENOENT;
        return -1;
    }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long request, void *arg) override
    {
        calls.push_back(request);
        switch (request) {
        case VIDIOC_S_FMT: {
            if (failFormat) {
                errno = EINVAL;
                return -1;
            }
            auto *f = static_cast<v4l2_format *>(arg);
            if (formatWidth > 0)
                f->fmt.pix.width = static_cast<__u32>(formatWidth);
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *r = static_cast<v4l2_requestbuffers *>(arg);
            r->count = grant;
            memory.assign(grant, std::vector<unsigned char>(64, 0));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *b = static_cast<v4l2_buffer *>(arg);
            b->length = 64;
            // One 4096-byte step per buffer lets mmap() find the buffer again: index 2 gives
            // offset 8192, and 8192 / 4096 is 2.
            b->m.offset = b->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF:
            queued.push_back(static_cast<v4l2_buffer *>(arg)->index);
            return 0;
        case VIDIOC_DQBUF: {
            // Stopped or out of buffers, the driver answers like a non-blocking one with nothing
            // ready: EAGAIN.
            if (!streaming || queued.empty()) {
                errno = EAGAIN;
                return -1;
            }
            auto *b = static_cast<v4l2_buffer *>(arg);
            b->index = queued.front();
            queued.erase(queued.begin());
            // The fill byte tells the buffers apart: 0x10 for buffer 0, 0x13 for buffer 3.
            // Assigning the same 64 bytes keeps the storage in place, so mapped pointers stay
            // valid.
            memory[b->index].assign(64, static_cast<unsigned char>(0x10 + b->index));
            // Less than the buffer length of 64, so a device that passed on the whole buffer
            // instead of the used bytes would be noticed.
            b->bytesused = 10;
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            // The queue keeps its entries; the cleared flag alone makes VIDIOC_DQBUF and
            // waitReadable() report nothing.
            streaming = false;
            return 0;
        }
        errno = EINVAL;
        return -1;
    }
    void *mmap(size_t, int, int, int, off_t offset) override
    {
        return memory[static_cast<size_t>(offset / 4096)].data();
    }
    int munmap(void *, size_t) override { return 0; }
    // Answers at once and ignores the time limit, so no test waits on the fake driver.
    int waitReadable(int, int) override { return streaming && !queued.empty() ? 1 : 0; }
};

// The frame callback is a plain function without a context argument, so the frame it saw and the
// result it shall return are kept in globals.
std::vector<unsigned char> g_frame;
int g_processResult = 0;
int keepFrame(void *data, int len)
{
    // Copies the bytes, because the buffer goes back to the driver once the callback has returned.
    g_frame.assign(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + len);
    return g_processResult;
}

} // namespace

TEST(CaptureDevice, FrameSizeFollowsTheDataRate)
{
    // Rates on both sides of a step pin the limits: 699999 still gives 320 x 144, 700000 already
    // 320 x 240; likewise at 2300000 and 4600000.
    struct Case {
        int rate, w, h;
    } cases[] = {{699999, 320, 144},  {700000, 320, 240},  {1100000, 640, 240}, {2299999, 640, 240},
                 {2300000, 640, 320}, {3000000, 640, 480}, {4599999, 640, 480}, {4600000, 800, 480}};
    for (const Case &c : cases) {
        CCICDevice dev;
        // A size that no row of the table expects, so a match can only come from the data rate.
        int w = 1024, h = 20;
        dev.initFormat(&w, &h, kPixelFormatGrey, 10, c.rate);
        EXPECT_EQ(c.w, w) << c.rate;
        EXPECT_EQ(c.h, h) << c.rate;
    }
    CCICDevice dev;
    int w = 1024, h = 20;
    // A rate of 0 selects nothing: the size asked for stays.
    dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(20, h);
}

TEST(CaptureDevice, CapturesFramesFromTheFallbackDevice)
{
    FakeDriver drv;
    // The driver answers a request for 320 with 640, and the device has to take over the answer.
    drv.formatWidth = 640;
    Video4LinuxDevice dev(&drv);
    int w = 320, h = 240;
    dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0);
    ASSERT_EQ(0, dev.open());
    EXPECT_EQ("/dev/video0", drv.opened);
    EXPECT_EQ(640, dev.width()); // what the driver set
    EXPECT_EQ(4u, dev.grantedBuffers());
    EXPECT_EQ(-1023, dev.open()); // already open

    ASSERT_EQ(0, dev.captureStart());
    EXPECT_EQ(4u, drv.queued.size());
    ASSERT_GT(dev.hasFrame(), 0);
    g_processResult = 0;
    EXPECT_EQ(0, dev.getFrame(&keepFrame));
    EXPECT_EQ(std::vector<unsigned char>(10, 0x10), g_frame); // bytes used of buffer 0
    EXPECT_EQ(4u, drv.queued.size());                         // given back

    // A callback error comes back as -1024, whatever its own value. The buffer must be queued
    // again even then, or each failed frame would cost one of the four.
    g_processResult = 5;
    EXPECT_EQ(-1024, dev.getFrame(&keepFrame));
    EXPECT_EQ(4u, drv.queued.size());

    EXPECT_EQ(0, dev.captureStop());
    EXPECT_EQ(0, dev.getFrame(&keepFrame)); // nothing to dequeue once stopped
    EXPECT_EQ(0, dev.close());
    EXPECT_EQ(0, dev.isOpen());
    EXPECT_EQ(-4, dev.getFrame(&keepFrame));
}

TEST(CaptureDevice, OpenFailures)
{
    LogCapture log;
    {
        FakeDriver drv;
        // No device name matches, so the fallback name fails as well.
        drv.present.clear();
        Video4LinuxDevice dev(&drv);
        EXPECT_EQ(-1023, dev.open());
        EXPECT_EQ(0, dev.isOpen());
        EXPECT_TRUE(LogCapture::has("Opening video device failed", 3));
    }
    {
        FakeDriver drv;
        // A single granted buffer is too few to capture with, so open() has to fail although the
        // driver reported success.
        drv.grant = 1;
        Video4LinuxDevice dev(&drv);
        EXPECT_EQ(-1023, dev.open());
        EXPECT_TRUE(LogCapture::has("Not enough buffer memory", 3));
    }
    {
        FakeDriver drv;
        drv.failFormat = true;
        Video4LinuxDevice dev(&drv);
        EXPECT_EQ(-1023, dev.open());
        EXPECT_TRUE(LogCapture::has("Could not set image stream format", 3));
        // close() after a failed open() is harmless and returns 0.
        EXPECT_EQ(0, dev.close());
    }
}

TEST(CaptureDevice, MemoryDeviceNeverFillsCompletely)
{
    MemoryMappedDevice dev;
    int w = 4, h = 2; // 32 bytes of buffer
    ASSERT_EQ(0, dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0));
    EXPECT_EQ(4, w);
    EXPECT_EQ(32u, MemoryMappedDevice::capacity());
    unsigned char bytes[32];
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // The largest fill is one byte below the capacity, so 32 bytes are refused even by an empty
    // buffer, and nothing of them is stored.
    EXPECT_EQ(-8, MemoryMappedDevice::appendData(bytes, 32)); // exactly the free space
    EXPECT_EQ(0, dev.hasFrame());
    EXPECT_EQ(0, MemoryMappedDevice::appendData(bytes, 20));
    // With 20 of 32 bytes held, 12 are free: 12 are refused and 11 accepted, which makes the 31
    // bytes read below.
    EXPECT_EQ(-8, MemoryMappedDevice::appendData(bytes, 12));
    EXPECT_EQ(0, MemoryMappedDevice::appendData(bytes + 20, 11));
    EXPECT_EQ(1, dev.hasFrame());

    g_processResult = 0;
    EXPECT_EQ(0, dev.getFrame(&keepFrame));
    std::vector<unsigned char> want(bytes, bytes + 31);
    EXPECT_EQ(want, g_frame);
    EXPECT_EQ(0u, MemoryMappedDevice::held());

    // A frame the filter could not keep is reported, as the camera does.
    EXPECT_EQ(0, MemoryMappedDevice::appendData(bytes, 4));
    g_processResult = -1024;
    // The bytes are consumed although the callback failed; they are not offered a second time.
    EXPECT_EQ(-1024, dev.getFrame(&keepFrame));
    EXPECT_EQ(0u, MemoryMappedDevice::held());
}

TEST(CaptureDevice, SetUpDuringCaptureKeepsTheHeldBytes)
{
    MemoryMappedDevice dev;
    int w = 4, h = 2;
    ASSERT_EQ(0, dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0));
    ASSERT_EQ(0, dev.open());
    ASSERT_EQ(0, dev.captureStart());
    ASSERT_EQ(0, MemoryMappedDevice::appendData("0123456789", 10));
    w = 8; // a mode set up again during the scan: a larger buffer
    // Four bytes per pixel: 4 x 2 gave 32 bytes, 8 x 2 gives 64. The ten held bytes must survive
    // the change because capture is running.
    ASSERT_EQ(0, dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0));
    EXPECT_EQ(64u, MemoryMappedDevice::capacity());
    ASSERT_EQ(10u, MemoryMappedDevice::held());
    g_processResult = 0;
    EXPECT_EQ(0, dev.getFrame(&keepFrame));
    EXPECT_EQ(std::vector<unsigned char>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}), g_frame);

    // Between runs a set-up empties the buffer.
    ASSERT_EQ(0, MemoryMappedDevice::appendData("ab", 2));
    ASSERT_EQ(0, dev.captureStop());
    // The size is the same as before, so it is the stopped capture, not a new capacity, that drops
    // the two bytes.
    ASSERT_EQ(0, dev.initFormat(&w, &h, kPixelFormatGrey, 10, 0));
    EXPECT_EQ(0u, MemoryMappedDevice::held());
}

TEST(CaptureDevice, SignalDuringTheFrameWaitIsATimeOut)
{
    // A signal that interrupts select() must not read as a device error:
    // the capture loop would end the scan with -1023.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // An empty handler, because an ignored signal would not interrupt the wait and the default
    // action would end the process.
    sa.sa_handler = [](int) {};
    struct sigaction old;
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));
    int fds[2];
    // Nothing is ever written to the pipe, so its read end cannot become readable and the wait
    // ends by signal or time limit only.
    ASSERT_EQ(0, pipe(fds));
    std::atomic<int> result{99};
    std::atomic<bool> waiting{false};
    std::thread t([&] {
        waiting = true;
        result = linuxV4l2Backend().waitReadable(fds[0], 200);
    });
    while (!waiting)
        std::this_thread::yield();
    // The flag only says that the thread is about to wait; the pause gives it time to get into
    // select().
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Aimed at the waiting thread; a signal sent to the process could be delivered to the main
    // thread instead.
    pthread_kill(t.native_handle(), SIGUSR1);
    t.join();
    EXPECT_EQ(0, result.load());
    sigaction(SIGUSR1, &old, nullptr);
    close(fds[0]);
    close(fds[1]);
}
