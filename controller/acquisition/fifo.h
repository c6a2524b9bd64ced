// Block ring buffer of bytes with one reader and serialised writers.
//
// The buffer is held in equal blocks. Reading is two-phase: read() hands out
// stored bytes, release() gives them back. Without an outgoing buffer a read
// hands out a pointer into one block (no copy) and its release frees those
// bytes; with an outgoing buffer a read copies up to one block size of
// contiguous bytes (across block boundaries and the wrap) into it and frees
// them at once, and the release only ends the read.
//
// A write never fills the buffer completely, so equal positions always mean
// empty: a FIFO of size S holds at most S - 1 bytes. A write that does not
// fit is refused as a whole.
//
// Threads: any number of writers (serialised by the writer lock inside
// write(), held by a Space from reserve() to commit()), one reader. The
// reader publishes the read position and the writer the write position,
// each with release ordering after it has finished with the bytes.
#pragma once

#include <atomic>
#include <mutex>

class Fifo {
public:
    Fifo();
    virtual ~Fifo();

    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    // Frees any previous memory, then allocates blocks of blockSize bytes.
    // 0; -1 when an argument is 0; -8 when the table or the first block
    // cannot be allocated. An allocation shortfall after the first block
    // leaves a smaller FIFO (logged).
    int init(unsigned blockSize, unsigned blocks, bool noOutgoingBuffer);

    // Appends len bytes: 0; -8 not set up; -1 no room (nothing written).
    int write(const char *src, unsigned len);

    // Room for one write that is produced piece by piece straight into the
    // FIFO (a filter writing its output without a copy of its own). It
    // holds the writer lock from reserve() until commit() or its end; what
    // was appended becomes visible to the reader at commit() only, and a
    // Space that ends without commit() writes nothing.
    class Space {
    public:
        Space() = default;
        Space(const Space &) = delete;
        Space &operator=(const Space &) = delete;
        // Copies n more bytes; an append beyond the room reserved is
        // ignored.
        void append(const void *src, unsigned n);
        bool reserved() const { return m_fifo != nullptr; }
        unsigned appended() const { return m_len; }

    private:
        friend class Fifo;
        Fifo *m_fifo = nullptr;
        std::unique_lock<std::mutex> m_lock;
        unsigned m_pos = 0;
        unsigned m_room = 0;
        unsigned m_len = 0;
    };
    // Reserves room for up to len bytes with margin more bytes left free,
    // under the rule of write(): true, or false (nothing reserved, nothing
    // logged) when the FIFO is not set up or len + margin + fill() >= size().
    bool reserve(unsigned len, Space &space, unsigned margin = 0);
    // Publishes what was appended and gives the writer lock back.
    void commit(Space &space);

    // Hands out up to want stored bytes; *got = bytes handed out (0 when
    // empty, *out is then null). 0, or -1 when the last read is not yet
    // released.
    int read(char **out, unsigned want, unsigned *got);

    // Gives back the last read: 0 (also for a null *p), -1 when *p is not
    // the pointer handed out. Sets *p to null on success.
    int release(char **p);

    unsigned fill() const;
    unsigned size() const { return m_size.load(std::memory_order_acquire); }
    int fillPercent() const;
    char **up() const { return m_blocks; }

    // Empties the FIFO; the memory is kept.
    void clear();
    // Frees all memory; the FIFO is no longer set up.
    void queue_free();

private:
    void freeLocked();
    // Copies len bytes to the ring from position w on; the new position.
    unsigned copyIn(unsigned w, const char *src, unsigned len);
    void advanceRead(unsigned n);

    unsigned m_blockCount = 0;
    unsigned m_blockSize = 0;
    // Read by fill() from the other thread while the ring is set up or freed.
    std::atomic<unsigned> m_size{0};
    char **m_blocks = nullptr;
    std::atomic<unsigned> m_writePos{0};
    std::atomic<unsigned> m_readPos{0};
    char *m_outPtr = nullptr;
    unsigned m_outLen = 0;
    char *m_outgoing = nullptr;
    std::mutex m_writerLock;
};
