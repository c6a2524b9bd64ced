// A checking allocator for hunting memory errors.
//
// It hands out memory from one arena of 10,000,000 bytes taken from the C
// heap. Every block is bracketed by a size word, a head word, fill bytes
// and a tail word; a released block keeps its place, gets the released head
// word and has its payload filled with 0xFF, and its space is never handed
// out again. Once a second (a timer in the checker's thread, started by the
// first allocation after the application object exists) the whole arena is
// walked and what is found is printed on standard output.
//
// Block of payload size n, p = (4 - n % 4) % 4, words in the processor's
// byte order, each block at a multiple of 4 from the arena's start:
//   0      n (int32)
//   4      0x6A7B8C9D live / 0x00AABBEE released
//   8      payload (what the caller gets)
//   8+n    p fill bytes 0xEE
//   8+n+p  tail word 0x16B7C8D9
// A block occupies n + p + 12 bytes.
//
// Nothing in the user interface routes its allocations here; the calls are
// what a program's allocation and release would be routed to. Until the
// checker is ready (initializing below 2) allocations come from the C heap;
// a release made then goes back to the C heap. Once it is ready, a release
// of an address outside the arena is left alone.
//
// Any thread may allocate and release; one lock guards the counters, the
// writing and marking of blocks and the whole check. No check reads outside
// the part of the arena handed out so far.
#pragma once

#include <atomic>
#include <cstdint>

#include <QMutex>
#include <QObject>
#include <QTimer>

class CheckMemory : public QObject {
    Q_OBJECT

public:
    static constexpr int kArenaSize = 10000000;
    static constexpr unsigned kLiveWord = 0x6A7B8C9Du;
    static constexpr unsigned kReleasedWord = 0x00AABBEEu;
    static constexpr unsigned kTailWord = 0x16B7C8D9u;
    static constexpr unsigned char kFillByte = 0xEE;
    static constexpr unsigned char kReleasedByte = 0xFF;

    // 0 before the checker exists; 1 while it is created and while it asks
    // for its timer; 2 when it is ready.
    static std::atomic<int> initializing;
    // The checker; null until it has been created.
    static std::atomic<CheckMemory *> m_pInstance;

    // The checker, created on the first call; null for a call made while it
    // is being created.
    static CheckMemory *getInstance();

    // The payload address of a new block, or null when the arena is full
    // (after the line "!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!"). Before the
    // checker is ready, memory from the C heap.
    static void *getNewMemory(unsigned int size);
    // Marks the block of the payload address as released; a block that
    // fails its check (reported) or is released already (reported) stays
    // as it is. Null is ignored. Before the checker is ready the address
    // goes back to the C heap; after that an address outside the arena is
    // left alone.
    static void releaseMemory(void *payload);
    // Whether the address lies in the arena.
    static bool isMyMemory(const void *address);

    // The payload size of the block that starts at the address when it is
    // sound, -1 (after a report) otherwise.
    int checkMemory(unsigned char *block);

public slots:
    // Walks the whole arena; stops at the first damaged block (reported),
    // otherwise prints
    // "checked blocks: %d total: %d objects: %d allocated: %d".
    void checkTotalMemory();

private slots:
    void startCheckTimer();

private:
    CheckMemory();

    void *allocate(unsigned int size);
    void release(unsigned char *payload);
    // With the lock held: whether a block header fits at the arena offset
    // (4-byte boundary, within the fill level), and the check of one block.
    bool isBlockPlace(std::uintptr_t offset) const;
    int checkBlock(const unsigned char *block);
    // After the first allocation that finds the application object: the
    // timer is asked for in the checker's own thread.
    void requestTimer();

    QTimer m_timer;
    unsigned char *m_arena = nullptr;
    int m_fillLevel = 0;
    int m_liveBlocks = 0;
    int m_liveBytes = 0;
    QMutex m_lock;
    std::atomic<bool> m_timerRequested{false};
};
