#include "preview.h"

#include "acqlog.h"
#include "zqtools.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

std::mutex ImagePreviewDataMutex;

ImagePreviewData::~ImagePreviewData()
{
    m_active = false;
    std::free(m_line);
    m_line = nullptr;
    std::lock_guard<std::mutex> lock(ImagePreviewDataMutex);
    m_fifo.queue_free();
}

void ImagePreviewData::setScanLineLength(int pixels)
{
    m_scanLineLength = pixels;
    m_active = false;
    if (ImagePreviewData *f = m_follower.load())
        f->setScanLineLength(pixels);
}

void ImagePreviewData::setPrescanlength(int width)
{
    m_width = width;
    m_active = false;
}

void ImagePreviewData::setMaxPrescanLines(int lines)
{
    m_lines = lines;
    m_active = false;
}

void ImagePreviewData::setPixelScale(int bits)
{
    m_scale = bits;
    m_active = false;
}

long ImagePreviewData::estimatedDataRate(int pixelsPerLine, int rpm)
{
    return 2L * pixelsPerLine * (rpm / 60);
}

int ImagePreviewData::Init()
{
    // The follower's size is its own; a missing one leaves it off.
    if (ImagePreviewData *f = m_follower.load())
        f->Init();
    m_active = false;
    m_inProgress = false;
    if (m_width <= 0 || m_lines <= 0 || m_scanLineLength <= 0) {
        acqlog(5, "%s: Preview deactivated", __PRETTY_FUNCTION__);
        return -3;
    }
    int binX = m_binX < 1 ? 1 : m_binX;
    int binY = m_binY < 1 ? 1 : m_binY;
    m_skipX = static_cast<double>(m_scanLineLength) / m_width;
    m_skipY = (static_cast<double>(binX) / binY) * m_skipX;
    if (m_skipX == 0)
        m_skipX = 1.0;
    if (m_skipY == 0)
        m_skipY = 1.0;
    // -1: nothing taken yet, so line 0 and column 0 are taken too.
    m_lastColumn = -1;
    m_lastRow = -1;
    int bytes = m_scale > 8 ? 2 * m_width : m_width;
    uint64_t fifoSize = static_cast<uint64_t>(bytes) * m_lines + 1;
    if (fifoSize > 0x7FFFFFFF) {
        acqlog(3, "%s: preview of %dx%d is too large", __PRETTY_FUNCTION__, m_width, m_lines);
        return -8;
    }
    std::free(m_line);
    m_line = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!m_line)
        return -8;
    int rc;
    {
        std::unique_lock<std::mutex> lock(ImagePreviewDataMutex);
        // A reader may still copy out of the old FIFO: give it time to
        // give the read back before the memory goes.
        if (!m_released.wait_for(lock, std::chrono::milliseconds(500), [this] { return !m_access.load(); })) {
            acqlog(3, "%s: preview reader holds its read, preview not set up", __PRETTY_FUNCTION__);
            return -11;
        }
        m_lineBytes = bytes;
        rc = m_fifo.init(static_cast<unsigned>(fifoSize), 1, false);
        if (rc == 0)
            m_active = true;
    }
    acqlog(5, "%s: PrescanSkipX=%d PrescanSkipY=%d (%dx%d)", __PRETTY_FUNCTION__, static_cast<int>(m_skipX),
           static_cast<int>(m_skipY), m_width, m_lines);
    acqlog(5, "%s: Prescan BinningX=%d BinningY=%d", __PRETTY_FUNCTION__, binX, binY);
    return rc;
}

int ImagePreviewData::startPrescanLine(int line)
{
    if (ImagePreviewData *f = m_follower.load(std::memory_order_relaxed))
        f->startPrescanLine(line);
    if (!m_active.load(std::memory_order_relaxed))
        return 0;
    int rc = 0;
    if (m_inProgress) {
        int r = FifoFill();
        if (r < 0) {
            acqlog(7, "%s FifoFill: err=%d", __PRETTY_FUNCTION__, r);
            rc = r;
        }
        m_inProgress = false;
    }
    double y = line / m_skipY;
    double whole = std::floor(y);
    if (y - whole <= 0.4 && static_cast<int>(whole) != m_lastRow) {
        m_lastRow = static_cast<int>(whole);
        std::memset(m_line, 0, static_cast<size_t>(m_lineBytes));
        m_lastColumn = -1;
        m_inProgress = true;
    }
    return rc;
}

// The sample at a column, when the column is one of the preview line's.
inline void ImagePreviewData::takeSample(unsigned short sample, int column)
{
    double x = column / m_skipX;
    double whole = std::floor(x);
    int c = static_cast<int>(whole);
    // The first scan column of each preview column is taken. (Taking only a
    // column that starts within 0.4 of a preview column left those preview
    // columns black whose first scan column starts later, whenever fewer
    // than 2.5 scan columns make one: irregular black stripes.)
    if (c == m_lastColumn)
        return;
    m_lastColumn = c;
    int pos = m_mirrored ? m_width - 1 - c : c;
    if (pos < 0 || pos >= m_width)
        return;
    if (m_inverted && sample != 0)
        sample = static_cast<unsigned short>(~sample);
    if (m_scale > 8) {
        m_line[2 * pos] = static_cast<unsigned char>(sample & 0xFF);
        m_line[2 * pos + 1] = static_cast<unsigned char>(sample >> 8);
    } else {
        m_line[pos] = static_cast<unsigned char>(sample >> 8);
    }
}

void ImagePreviewData::addPixelValue(unsigned short sample, int column)
{
    if (ImagePreviewData *f = m_follower.load(std::memory_order_relaxed))
        f->addPixelValue(sample, column);
    if (!m_inProgress || !m_active.load(std::memory_order_relaxed))
        return;
    takeSample(sample, column);
}

void ImagePreviewData::addPixelValues(const unsigned char *samples, size_t count, int column)
{
    if (ImagePreviewData *f = m_follower.load(std::memory_order_relaxed))
        f->addPixelValues(samples, count, column);
    // Most lines are no preview line: their runs cost one test.
    if (!m_inProgress || !m_active.load(std::memory_order_relaxed))
        return;
    for (size_t k = 0; k < count; ++k) {
        const int before = m_lastColumn;
        takeSample(static_cast<unsigned short>(samples[2 * k] | (samples[2 * k + 1] << 8)),
                   column + static_cast<int>(k));
        if (m_lastColumn == before || !(m_skipX > 1.0))
            continue;
        // Every scan column short of the next preview column's first falls
        // into the column just taken, which takes no second sample: those
        // are passed over (one column less, for the rounding of x).
        const double next = (m_lastColumn + 1) * m_skipX - 1.0 - column;
        if (next > static_cast<double>(k + 1))
            k = static_cast<size_t>(next) - 1;
    }
}

int ImagePreviewData::FifoFill()
{
    if (m_access.load()) {
        acqlog(8, "%s skipped preview line due to Access", __PRETTY_FUNCTION__);
        return 0;
    }
    int rc = 0;
    {
        std::lock_guard<std::mutex> lock(ImagePreviewDataMutex);
        if (m_access.load()) {
            acqlog(8, "%s #2 skipped preview line due to Access", __PRETTY_FUNCTION__);
            return 0;
        }
        unsigned len = static_cast<unsigned>(m_lineBytes);
        if (static_cast<uint64_t>(m_fifo.fill()) + len > m_fifo.size()) {
            char *p = nullptr;
            unsigned got = 0;
            int r = m_fifo.read(&p, len, &got);
            if (r < 0)
                acqlog(4, "%s prescanline fifo.read returned", "FifoFill");
            else if (got == 0)
                acqlog(4, "%s trying to clear prescanline fifo while it is empty", "FifoFill");
            m_fifo.release(&p);
        }
        rc = m_fifo.write(reinterpret_cast<const char *>(m_line), len);
    }
    if (rc != 0) {
        acqlog(4, "%s fifo write error %d - prescanline data corrupted", __PRETTY_FUNCTION__, rc);
        acqlog(4, "%s fifo.fill()=%d fifo.size()=%d linesize=%d", __PRETTY_FUNCTION__, m_fifo.fill(), m_fifo.size(),
               m_lineBytes);
    }
    return rc;
}

int ImagePreviewData::FifoReadPrescanlines(char **out, unsigned int want, unsigned int *got)
{
    if (got)
        *got = 0;
    if (out)
        *out = nullptr;
    if (!m_active.load() || !out || !got)
        return 0;
    int rc = 0;
    {
        std::lock_guard<std::mutex> lock(ImagePreviewDataMutex);
        unsigned line = static_cast<unsigned>(m_lineBytes);
        unsigned amount = m_oszi ? line : (line ? want / line * line : 0);
        if (amount > 0) {
            if (m_access.load())
                return -1;
            m_access = true;
            rc = m_fifo.read(out, amount, got);
            if (rc != 0 || *got == 0)
                m_access = false;
            else
                m_held = *out;
        }
    }
    m_readBytes += *got;
    unsigned long now = GetTime();
    if (m_readLogTime == 0)
        m_readLogTime = now;
    else if (static_cast<uint32_t>(now - m_readLogTime) > 1000) {
        acqlog(5, "%s transfered %ld B/s", __PRETTY_FUNCTION__, static_cast<long>(m_readBytes / 10));
        m_readBytes = 0;
        m_readLogTime = now;
    }
    return rc;
}

int ImagePreviewData::FifoReleasePrescanlines(char **p)
{
    std::lock_guard<std::mutex> lock(ImagePreviewDataMutex);
    // Also after a size setter made the collector inactive: the read must
    // end, or every later line would be dropped.
    if (!m_access.load())
        return 0;
    bool given = p && *p;
    int rc = m_fifo.release(p);
    // A null or foreign pointer leaves the FIFO's read open, and every
    // later read of the FIFO would be refused: end it with the pointer that
    // was handed out.
    if ((!given || rc != 0) && m_held) {
        char *held = m_held;
        m_fifo.release(&held);
    }
    m_held = nullptr;
    m_access = false;
    m_released.notify_all();
    return rc;
}
