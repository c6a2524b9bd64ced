// Preview lines: a reduced copy of selected scan lines for the live preview
// and the service oscilloscope.
//
// The plate finder's thread feeds the collector with every line start and
// every sample with its column; selected scan lines become preview lines of a
// fixed number of pixels, queued in the preview FIFO, which always holds the
// newest lines. The property server reads whole lines (oldest first) through
// FifoReadPrescanlines/FifoReleasePrescanlines, always in pairs. A line
// finished while a reader holds a read is dropped, so the finder never waits.
//
// Pixels: one byte (the high byte of the sample) at a pixel scale of 8 or
// less, else the 16-bit sample little-endian. Inverted complements non-zero
// samples, mirrored reverses the column order. Columns without a sample are 0.
#pragma once

#include "fifo.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Guards every preview FIFO and its access flag.
extern std::mutex ImagePreviewDataMutex;

class ImagePreviewData {
public:
    ImagePreviewData() = default;
    ImagePreviewData(const ImagePreviewData &) = delete;
    ImagePreviewData &operator=(const ImagePreviewData &) = delete;

    // Pushes the line being collected (finder thread).
    virtual int FifoFill();
    virtual ~ImagePreviewData();
    // Sets the collector up from the sizes: 0, -3 when a size is missing
    // (preview deactivated), -8 out of memory, -11 when a reader did not
    // give back its read in time.
    virtual int Init();
    virtual void setScanLineLength(int pixels);
    virtual void setPrescanlength(int width);
    virtual void setMaxPrescanLines(int lines);
    virtual void setPixelScale(int bits);
    virtual void addPixelValue(unsigned short sample, int column);
    // A run of `count` little-endian samples from `column` on, as as many
    // addPixelValue calls would take them.
    virtual void addPixelValues(const unsigned char *samples, size_t count, int column);
    virtual int startPrescanLine(int line);
    virtual int FifoReadPrescanlines(char **out, unsigned int want, unsigned int *got);
    virtual int FifoReleasePrescanlines(char **p);

    // A collector of its own size that is fed whatever this one is fed (a
    // second view of the same lines, read from its own FIFO); null: none.
    // Set while the stream is not parsed.
    void follow(ImagePreviewData *follower) { m_follower.store(follower); }

    void setOsziMode(bool on) { m_oszi = on; }
    void setPreviewLineMirrored(bool on) { m_mirrored = on; }
    void setPreviewLineInverted(bool on) { m_inverted = on; }
    // The finder's Binning and Interpolate_y; values below 1 count as 1.
    void setBinning(int x, int y)
    {
        m_binX = x;
        m_binY = y;
        if (ImagePreviewData *f = m_follower.load())
            f->setBinning(x, y);
    }

    bool isActive() const { return m_active.load(); }
    int lineBytes() const
    {
        std::lock_guard<std::mutex> lock(ImagePreviewDataMutex);
        return m_lineBytes;
    }

    // Estimated data rate of a scan in bytes per second: two bytes per
    // pixel, (rpm / 60) lines per second (integer division first).
    static long estimatedDataRate(int pixelsPerLine, int rpm);
    // Whether a scan of that rate may feed the preview: rate below limit.
    static bool rateAllowsPreview(long rate, long limit) { return rate < limit; }

private:
    void takeSample(unsigned short sample, int column);

    std::atomic<bool> m_active{false};
    std::atomic<ImagePreviewData *> m_follower{nullptr};
    double m_skipX = 0;
    int m_lastColumn = 0;
    double m_skipY = 0;
    int m_lastRow = 0;
    int m_width = 0;
    int m_lines = 0;
    int m_scale = 8;
    int m_scanLineLength = 0;
    int m_lineBytes = 0;
    int m_binX = 1;
    int m_binY = 1;
    unsigned char *m_line = nullptr;
    std::atomic<bool> m_access{false};
    char *m_held = nullptr; // the pointer of the held read (under the mutex)
    bool m_oszi = false;
    bool m_inProgress = false;
    bool m_mirrored = false;
    bool m_inverted = false;
    Fifo m_fifo;
    std::condition_variable m_released;
    uint64_t m_readBytes = 0;
    unsigned long m_readLogTime = 0;
};
