/*
 * Passes bytes from writers to one reader through a ring made of separately allocated blocks.
 * write() copies and publishes in one call; reserve(), Space::append() and commit() spread the
 * same steps over several calls under a single hold of the writer lock. Both ways copy through
 * copyIn(), and the reader sees nothing until the write position is stored. read() and release()
 * take no lock and must alternate once bytes were handed out. init() has to succeed before
 * anything can be stored, and repeating it discards the content.
 */
#include "fifo.h"

#include "acqlog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Copies into the ring. A FIFO's bytes are read by another thread, mostly
// long after the writer's caches have dropped them: larger pieces are
// stored past the caches, so that the writer neither loads the old lines
// of the ring before it overwrites them nor takes them back from the
// reader's caches; whole cache lines, so that each leaves in one piece.
// The stores are made visible by storeFence().
void ringCopy(char *dst, const char *src, unsigned n)
{
#if defined(__SSE2__)
    if (n >= 512) {
        // Streaming stores need an aligned target, so the bytes up to the next 64-byte boundary go
        // by memcpy: an address ending in 0x3A gives 6. The outer mask turns 64 into 0 for an
        // aligned dst.
        const unsigned head = (64 - static_cast<unsigned>(reinterpret_cast<uintptr_t>(dst) & 63)) & 63;
        std::memcpy(dst, src, head);
        dst += head;
        src += head;
        n -= head;
        for (; n >= 64; n -= 64, dst += 64, src += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 48));
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst), a);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 48), d);
        }
    }
#endif
    // The tail below 64 bytes, or the whole piece when it was too short for streaming.
    std::memcpy(dst, src, n);
}

// Orders the streamed stores before the write position that publishes them.
inline void storeFence()
{
#if defined(__SSE2__)
    // Streamed stores are weakly ordered, so the release store of the position alone would not
    // hold them back.
    _mm_sfence();
#endif
}

} // namespace

Fifo::Fifo() = default;

Fifo::~Fifo()
{
    queue_free();
}

// The caller holds m_writerLock. The mutex is not recursive, so init() must use this and not
// queue_free().
void Fifo::freeLocked()
{
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos.store(0, std::memory_order_relaxed);
    m_outPtr = nullptr;
    m_outLen = 0;
    std::free(m_outgoing);
    m_outgoing = nullptr;
    if (m_blocks) {
        for (unsigned i = 0; i < m_blockCount; ++i)
            std::free(m_blocks[i]);
        delete[] m_blocks;
        m_blocks = nullptr;
    }
    m_blockCount = 0;
    m_blockSize = 0;
    m_size = 0;
}

void Fifo::queue_free()
{
    std::lock_guard<std::mutex> lock(m_writerLock);
    freeLocked();
}

int Fifo::init(unsigned blockSize, unsigned blocks, bool noOutgoingBuffer)
{
    // Tested before the old memory is freed: a zero argument leaves an existing FIFO as it was.
    if (blockSize == 0 || blocks == 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_writerLock);
    freeLocked();
    // Positions are 32-bit: keep the capacity within that range.
    uint64_t maxBlocks = 0xFFFFFFFFull / blockSize;
    if (maxBlocks == 0)
        return -1;
    // With blocks of 65536 bytes the limit is 65535 blocks, so m_size still fits in 32 bits.
    if (blocks > maxBlocks) {
        acqlog(4, "%s size limited to %u blocks", __PRETTY_FUNCTION__, static_cast<unsigned>(maxBlocks));
        blocks = static_cast<unsigned>(maxBlocks);
    }
    acqlog(7, "%s trying to allocate %d blocks of %d bytes", __PRETTY_FUNCTION__, blocks, blockSize);
    m_blocks = new (std::nothrow) char *[blocks]();
    if (!m_blocks) {
        acqlog(2, "Fifo block table memory allocation failed");
        return -8;
    }
    unsigned got = 0;
    for (; got < blocks; ++got) {
        m_blocks[got] = static_cast<char *>(std::malloc(blockSize));
        if (!m_blocks[got]) {
            acqlog(4, "Fifo memory allocation failed at block %d", got);
            break;
        }
    }
    if (got == 0) {
        acqlog(2, "Fifo block memory allocation failed");
        delete[] m_blocks;
        m_blocks = nullptr;
        return -8;
    }
    if (got < blocks)
        acqlog(4, "Fifo size limited to %d blocks", got);
    // Failing to get this buffer is no error: read() then hands out pointers into the blocks.
    if (!noOutgoingBuffer) {
        m_outgoing = static_cast<char *>(std::malloc(blockSize));
        acqlog(7, " malloc result outgoing buffer memory: %p", static_cast<void *>(m_outgoing));
        if (!m_outgoing)
            acqlog(4, "Fifo outgoing buffer memory allocation failed. Disabling this high performance feature!");
    }
    m_blockCount = got;
    m_blockSize = blockSize;
    m_size = got * blockSize;
    return 0;
}

unsigned Fifo::fill() const
{
    const unsigned size = m_size.load(std::memory_order_acquire);
    if (size == 0)
        return 0;
    unsigned w = m_writePos.load(std::memory_order_acquire);
    unsigned r = m_readPos.load(std::memory_order_acquire);
    // Once the writer has wrapped, the gap is subtracted: size 1000, w 100 and r 900 give 200.
    return w >= r ? w - r : size - (r - w);
}

int Fifo::write(const char *src, unsigned len)
{
    std::lock_guard<std::mutex> lock(m_writerLock);
    if (!m_blocks)
        return -8;
    // Summed in 64 bits so that a huge len cannot wrap. With size 1000 and 600 bytes stored, 399
    // more fit and 400 are refused.
    if (static_cast<uint64_t>(len) + fill() >= m_size) {
        acqlog(2, "%s buffer overflow - data is skipped", __PRETTY_FUNCTION__);
        return -1;
    }
    if (len && !src)
        return -1;
    const unsigned w = copyIn(m_writePos.load(std::memory_order_relaxed), src, len);
    storeFence();
    m_writePos.store(w, std::memory_order_release);
    return 0;
}

// Splits the copy at block ends and leaves m_writePos alone; the caller holds the lock and has
// checked the room. With three blocks of 100, w 250 and len 120, 50 bytes end block 2, 70 start
// block 0, and 70 is returned.
unsigned Fifo::copyIn(unsigned w, const char *src, unsigned len)
{
    while (len) {
        unsigned block = w / m_blockSize;
        unsigned offset = w % m_blockSize;
        unsigned n = m_blockSize - offset;
        if (n > len)
            n = len;
        ringCopy(m_blocks[block] + offset, src, n);
        src += n;
        len -= n;
        w += n;
        if (w >= m_size)
            w = 0;
    }
    return w;
}

bool Fifo::reserve(unsigned len, Space &space, unsigned margin)
{
    std::unique_lock<std::mutex> lock(m_writerLock);
    if (!m_blocks || static_cast<uint64_t>(len) + margin + fill() >= m_size)
        return false;
    // The lock moves into the Space and stays held after the return, so the same thread must not
    // call write(), clear() or init() before commit(). On a refusal the local lock is released
    // instead.
    space.m_lock = std::move(lock);
    space.m_fifo = this;
    space.m_pos = m_writePos.load(std::memory_order_relaxed);
    space.m_room = len;
    space.m_len = 0;
    return true;
}

void Fifo::Space::append(const void *src, unsigned n)
{
    // m_len never exceeds m_room, so the subtraction cannot wrap.
    if (!m_fifo || n > m_room - m_len)
        return;
    m_pos = m_fifo->copyIn(m_pos, static_cast<const char *>(src), n);
    m_len += n;
}

void Fifo::commit(Space &space)
{
    if (space.m_fifo != this)
        return;
    storeFence();
    m_writePos.store(space.m_pos, std::memory_order_release);
    // Makes a second commit() or a late append() do nothing.
    space.m_fifo = nullptr;
    space.m_lock.unlock();
}

void Fifo::advanceRead(unsigned n)
{
    unsigned r = m_readPos.load(std::memory_order_relaxed);
    uint64_t next = static_cast<uint64_t>(r) + n;
    // One subtraction is enough, as n is at most the fill and so below m_size.
    if (next >= m_size)
        next -= m_size;
    m_readPos.store(static_cast<unsigned>(next), std::memory_order_release);
}

int Fifo::read(char **out, unsigned want, unsigned *got)
{
    if (m_outPtr) {
        acqlog(4, "%s: trying to read from FIFO while last read is not released!", __PRETTY_FUNCTION__);
        return -1;
    }
    if (got)
        *got = 0;
    if (out)
        *out = nullptr;
    if (!m_blocks || !out || !got)
        return 0;
    unsigned copied = 0;
    unsigned avail = fill();
    // With blocks of 100, a read position of 80 and plenty stored, a want of 150 copies 20, then
    // 80, and stops at 100.
    while (want > 0 && avail > 0 && copied < m_blockSize) {
        unsigned r = m_readPos.load(std::memory_order_relaxed);
        unsigned offset = r % m_blockSize;
        unsigned n = want;
        if (n > avail)
            n = avail;
        if (n > m_blockSize - offset)
            n = m_blockSize - offset;
        if (n > m_blockSize - copied)
            n = m_blockSize - copied;
        char *p = m_blocks[r / m_blockSize] + offset;
        *got += n;
        // The read position stays put until release(), which keeps writers off these bytes. The
        // piece ends at the block's end, so it can be shorter than want.
        if (!m_outgoing) {
            m_outPtr = p;
            m_outLen = n;
            *out = p;
            return 0;
        }
        std::memcpy(m_outgoing + copied, p, n);
        advanceRead(n);
        copied += n;
        want -= n;
        avail = fill();
    }
    if (m_outgoing && copied) {
        m_outPtr = m_outgoing;
        m_outLen = 0;
        *out = m_outgoing;
    }
    return 0;
}

int Fifo::release(char **p)
{
    if (!p || !*p)
        return 0;
    if (*p != m_outPtr) {
        acqlog(3, "%s buffer mismatch or empty error", __PRETTY_FUNCTION__);
        return -1;
    }
    // Bytes copied to the outgoing buffer were already freed by read().
    if (*p != m_outgoing)
        advanceRead(m_outLen);
    m_outPtr = nullptr;
    m_outLen = 0;
    *p = nullptr;
    return 0;
}

int Fifo::fillPercent() const
{
    unsigned f = fill();
    if (m_size == 0 || f == 0)
        return 0;
    unsigned s = m_size;
    if (s > 1048576) {
        f /= 1024;
        s /= 1024;
    }
    int pct = static_cast<int>(static_cast<uint64_t>(f) * 100 / s);
    // A FIFO that holds anything shows at least 1: 10 bytes of 4000 would round down to 0.
    return pct < 1 ? 1 : pct;
}

void Fifo::clear()
{
    std::lock_guard<std::mutex> lock(m_writerLock);
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos.store(0, std::memory_order_release);
    // A pointer still handed out is forgotten, and releasing it later returns -1.
    m_outPtr = nullptr;
    m_outLen = 0;
}
