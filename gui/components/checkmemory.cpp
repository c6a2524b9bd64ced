/*
 * Serves allocations from one preallocated arena and finds overruns, double releases and writes to
 * released blocks by reading back the marker words around a payload. The static entry points
 * choose between the C heap and the checker by the state in initializing, then pass on to allocate
 * and release, which work under m_lock. Blocks lie end to end and the fill level only grows, so
 * the walk in checkTotalMemory can step from one size word to the next block. Every verdict on a
 * block's contents comes from checkBlock. Until getInstance has built the checker, memory comes
 * from malloc.
 */
#include "checkmemory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

#include "threadhandoff.h"

std::atomic<int> CheckMemory::initializing{0};
std::atomic<CheckMemory *> CheckMemory::m_pInstance{nullptr};

namespace {

constexpr int kHeaderBytes = 8;
constexpr int kOverheadBytes = 12;

// Goes through memcpy, so the address needs no particular alignment and no aliasing rule is
// broken.
unsigned readWord(const unsigned char *at)
{
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void writeWord(unsigned char *at, unsigned value)
{
    const std::uint32_t w = value;
    std::memcpy(at, &w, sizeof w);
}

// Fill bytes behind a payload of n bytes.
unsigned padOf(unsigned n)
{
    // The outer remainder turns 4 into 0 when n is already a multiple of 4: n = 5 gives 3, n = 8
    // gives 0.
    return (4u - n % 4u) % 4u;
}

// Reports go to standard output, flushed after each.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
void report(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

} // namespace

CheckMemory *CheckMemory::getInstance()
{
    int expected = 0;
    // Only the caller that moves the state from 0 to 1 builds the checker. Others fall through and
    // may get null while that is still going on.
    if (initializing.compare_exchange_strong(expected, 1)) {
        // Allocations made while the checker is built come from the C heap.
        CheckMemory *checker = new CheckMemory;
        // The pointer is stored before the state becomes 2, so whoever sees 2 also finds the
        // checker.
        m_pInstance.store(checker);
        initializing.store(2);
    }
    return m_pInstance.load();
}

CheckMemory::CheckMemory()
{
    // Without an arena the checker still exists, but getNewMemory and releaseMemory keep using
    // malloc and free.
    m_arena = static_cast<unsigned char *>(std::malloc(kArenaSize));
    if (m_arena == nullptr)
        report("CheckMemory: no arena of %d bytes, allocations stay on the C heap\n", kArenaSize);
    m_timer.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CheckMemory::checkTotalMemory);
}

bool CheckMemory::isMyMemory(const void *address)
{
    const CheckMemory *checker = m_pInstance.load();
    if (checker == nullptr || checker->m_arena == nullptr)
        return false;
    // Compared as integers, since ordering pointers into different objects is not defined by the
    // language. Testing a >= start first keeps the subtraction from wrapping.
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(checker->m_arena);
    return a >= start && a - start < static_cast<std::uintptr_t>(kArenaSize);
}

void *CheckMemory::getNewMemory(unsigned int size)
{
    CheckMemory *checker = m_pInstance.load();
    // State 1 takes this way too, which keeps allocations made inside requestTimer from entering
    // allocate again.
    if (initializing.load() < 2 || checker == nullptr || checker->m_arena == nullptr)
        return std::malloc(size);
    return checker->allocate(size);
}

void CheckMemory::requestTimer()
{
    // The exchange lets exactly one thread post the call, even if several allocate at the same
    // moment.
    if (m_timerRequested.exchange(true))
        return;
    // The timer belongs to the checker's thread: it is started there, by a
    // queued call. What posting the call allocates comes from the C heap.
    initializing.store(1);
    threadHandoffRelease();
    QMetaObject::invokeMethod(this, &CheckMemory::startCheckTimer, Qt::QueuedConnection);
    initializing.store(2);
}

void CheckMemory::startCheckTimer()
{
    // A QTimer has to be started in the thread it lives in, which is why this runs as a queued
    // slot and not directly from allocate.
    if (!m_timer.isActive())
        m_timer.start();
}

void *CheckMemory::allocate(unsigned int size)
{
    // Outside the lock: a release made while the call is posted must be
    // able to take it.
    if (!m_timerRequested.load() && !QCoreApplication::startingUp())
        requestTimer();

    const unsigned pad = padOf(size);
    // Summed in 64 bits, so a size near the 32-bit limit cannot wrap and slip past the arena test.
    // Size 5 gives 5 + 3 + 12 = 20; size 0 still takes 12 bytes and so has an address of its own.
    const long long length = static_cast<long long>(size) + pad + kOverheadBytes;
    QMutexLocker lock(&m_lock);
    // A block may fill the arena exactly. A refused request changes nothing, so a smaller one can
    // still succeed afterwards.
    if (m_fillLevel + length > kArenaSize) {
        report("!!!!!!!! OUT OF MEMORY !!!!!!!!!!!!\n");
        return nullptr;
    }
    unsigned char *block = m_arena + m_fillLevel;
    writeWord(block, size);
    writeWord(block + 4, kLiveWord);
    // With size 5 the three fill bytes catch an overrun that is too short to reach the tail word.
    std::memset(block + kHeaderBytes + size, kFillByte, pad);
    writeWord(block + kHeaderBytes + size + pad, kTailWord);
    m_fillLevel += static_cast<int>(length);
    ++m_liveBlocks;
    m_liveBytes += static_cast<int>(size);
    return block + kHeaderBytes;
}

void CheckMemory::releaseMemory(void *payload)
{
    if (payload == nullptr)
        return;
    const CheckMemory *checker = m_pInstance.load();
    if (initializing.load() < 2 || checker == nullptr || checker->m_arena == nullptr) {
        std::free(payload); // handed out by the C heap, as all memory is then
        return;
    }
    // Once the checker is ready, a pointer outside its arena is none of its
    // blocks: it is left alone (giving it to free() could abort the program).
    if (!isMyMemory(payload))
        return;
    m_pInstance.load()->release(static_cast<unsigned char *>(payload));
}

void CheckMemory::release(unsigned char *payload)
{
    // Held from the place test to the marking, so two threads releasing one address cannot both
    // find the live head word.
    QMutexLocker lock(&m_lock);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(payload) - reinterpret_cast<std::uintptr_t>(m_arena);
    // The address must be where a payload can start: after a block header,
    // on a 4-byte boundary, within what was handed out.
    if (offset < static_cast<std::uintptr_t>(kHeaderBytes) || !isBlockPlace(offset - kHeaderBytes)) {
        report("!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p\n", static_cast<void *>(payload));
        return;
    }
    unsigned char *block = m_arena + (offset - kHeaderBytes);
    // Released blocks pass this check as well, but only with an untouched payload. A second
    // release of a block written to since the first is therefore reported as changed, not as
    // released twice.
    const int size = checkBlock(block);
    if (size < 0)
        return;
    if (readWord(block + 4) == kReleasedWord) {
        report("!!!!!!!!!!!! bad memory -> released twice !!!!!!!!!!!!! %d %p\n", size, static_cast<void *>(block));
        return;
    }
    writeWord(block + 4, kReleasedWord);
    // Only the payload is overwritten. The size word, fill bytes and tail stay, because later
    // walks still step over this block.
    std::memset(block + kHeaderBytes, kReleasedByte, static_cast<size_t>(size));
    --m_liveBlocks;
    m_liveBytes -= size;
}

int CheckMemory::checkMemory(unsigned char *block)
{
    if (!isMyMemory(block)) {
        report("!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p\n", static_cast<void *>(block));
        return -1;
    }
    QMutexLocker lock(&m_lock);
    return checkBlock(block);
}

bool CheckMemory::isBlockPlace(std::uintptr_t offset) const
{
    // Twelve bytes is the smallest block, one of size 0. With a fill level of 20, offset 8 passes
    // and offset 12 does not. Passing does not prove that a block starts there.
    return offset % 4 == 0 && offset + kOverheadBytes <= static_cast<std::uintptr_t>(m_fillLevel);
}

// Needs m_lock held. The tests go from place to size to marker words, because each one makes sure
// that the next reads below the fill level.
int CheckMemory::checkBlock(const unsigned char *block)
{
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(m_arena);
    const std::uintptr_t fillLevel = static_cast<std::uintptr_t>(m_fillLevel);
    if (!isBlockPlace(offset)) {
        report("!!!!!!!!!!!! bad memory -> not a block !!!!!!!!!!!!! %p\n", static_cast<const void *>(block));
        return -1;
    }
    const unsigned size = readWord(block);
    // A size word with its top bit set becomes negative here and is refused before its block end
    // matters.
    const int n = static_cast<int>(size);
    const unsigned head = readWord(block + 4);
    const unsigned pad = padOf(size);
    // A size word that would take the block past what was handed out.
    if (n < 0 || offset + kOverheadBytes + size + pad > fillLevel) {
        report("!!!!!!!!!!!! bad memory !!!!!!!!!!!!! %d %p\n", n, static_cast<const void *>(block));
        report("size corrupt! %08X fill level: %d\n", size, m_fillLevel);
        return -1;
    }

    const unsigned char *payload = block + kHeaderBytes;
    bool wrongFill = false;
    for (unsigned i = 0; i < pad; ++i)
        if (payload[size + i] != kFillByte)
            wrongFill = true;
    const unsigned tail = readWord(payload + size + pad);
    const bool knownHead = head == kLiveWord || head == kReleasedWord;

    if (knownHead && tail == kTailWord && !wrongFill) {
        if (head == kReleasedWord) {
            for (unsigned i = 0; i < size; ++i) {
                if (payload[i] != kReleasedByte) {
                    report("!!!!!!!!!!!! bad memory -> changed released object !!!!!!!!!!!!! %d %p\n", n,
                           static_cast<const void *>(block));
                    return -1;
                }
            }
        }
        return n;
    }

    // A wrong head word is reported alone, even if the tail is damaged too. A tail line with
    // wrongFill 1 and the proper tail word means that only fill bytes changed.
    report("!!!!!!!!!!!! bad memory !!!!!!!!!!!!! %d %p\n", n, static_cast<const void *>(block));
    if (!knownHead)
        report("head corrupt! %08X\n", head);
    else
        report("tail corrupt! %08X wrongFill: %d\n", tail, wrongFill ? 1 : 0);
    return -1;
}

void CheckMemory::checkTotalMemory()
{
    int blocks = 0;
    int fillLevel = 0;
    int liveBlocks = 0;
    int liveBytes = 0;
    {
        // Held for the whole walk, so allocations and releases in other threads wait until it
        // ends.
        QMutexLocker lock(&m_lock);
        int offset = 0;
        while (offset < m_fillLevel) {
            const int n = checkBlock(m_arena + offset);
            if (n < 0)
                return; // reported; the next walk stops at the same block
            ++blocks;
            // For n = 6 the step is 6 + 2 + 12 = 20. checkBlock has already made sure that this
            // does not pass the fill level.
            offset += n + static_cast<int>(padOf(static_cast<unsigned>(n))) + kOverheadBytes;
        }
        // Copied under the lock so that the figures belong to the same moment as the walk; the
        // summary is printed after the lock is gone.
        fillLevel = m_fillLevel;
        liveBlocks = m_liveBlocks;
        liveBytes = m_liveBytes;
    }
    report("checked blocks: %d total: %d objects: %d allocated: %d\n", blocks, fillLevel, liveBlocks, liveBytes);
}
