// Test program of the memory checker: runs one scenario (the first
// argument) on a fresh arena and prints what it sees next to what the
// checker prints, all on standard output. checkmemory_test reads it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "checkmemory.h"

namespace {

unsigned char *take(unsigned size)
{
    return static_cast<unsigned char *>(CheckMemory::getNewMemory(size));
}

// The words are copied with memcpy because a cast to unsigned * would break the aliasing rules;
// setWord() does the same for writing. Both use the machine's own byte order.
unsigned word(const unsigned char *at)
{
    unsigned w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void setWord(unsigned char *at, unsigned w)
{
    std::memcpy(at, &w, sizeof w);
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed after each call, so the lines already printed are not lost if the process aborts
    // later in the scenario.
    std::fflush(stdout);
}

// The arena's start, found from the first block's payload.
unsigned char *arenaOf(unsigned char *firstPayload)
{
    // Two 4-byte words, size and head, come before the payload. This holds for the first block
    // only: for a later one the byte before the block is still in the arena and the answer would
    // be "no".
    unsigned char *start = firstPayload - 8;
    const bool ok = CheckMemory::isMyMemory(start) && !CheckMemory::isMyMemory(start - 1);
    say("arena start found: %s\n", ok ? "yes" : "no");
    return start;
}

// The sizes cover the rounding cases: 5 and 1 need three fill bytes each, 8 needs none and 0 has
// no payload at all. Offsets are printed instead of addresses, so the output is the same in every
// run.
int layout()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(5);
    unsigned char *arena = arenaOf(p);
    say("payload at %ld\n", static_cast<long>(p - arena));
    // The payload of 5 bytes fills offsets 8 to 12, so the fill is at 13 to 15 and the tail word
    // at 16.
    say("size %u head %08X fill %02X %02X %02X tail %08X\n", word(arena), word(arena + 4), arena[13], arena[14],
        arena[15], word(arena + 16));
    unsigned char *q = take(8);
    say("next block at %ld\n", static_cast<long>(q - 8 - arena));
    unsigned char *r = take(0);
    say("next block at %ld\n", static_cast<long>(r - 8 - arena));
    unsigned char *s = take(1);
    say("next block at %ld\n", static_cast<long>(s - 8 - arena));
    say("tail of 8 bytes at %ld: %08X\n", static_cast<long>(q + 8 - arena), word(q + 8));
    checker->checkTotalMemory();
    CheckMemory::releaseMemory(q);
    // Reading q after its release is intended: a released block stays in the arena, with its
    // payload overwritten by 0xFF.
    bool cleared = true;
    for (int i = 0; i < 8; ++i)
        cleared = cleared && q[i] == 0xFF;
    say("released head %08X payload FF: %s\n", word(q - 4), cleared ? "yes" : "no");
    // checkMemory() takes the start of the block, 8 bytes before the payload pointer that
    // releaseMemory() takes.
    say("released block check %d\n", checker->checkMemory(q - 8));
    say("live block check %d\n", checker->checkMemory(p - 8));
    checker->checkTotalMemory();
    return 0;
}

// Each block costs 12 bytes for its three words besides the rounded payload. The refused requests
// must use up nothing, or 9999988 would no longer fit.
int full()
{
    CheckMemory *checker = CheckMemory::getInstance();
    say("10000000: %s\n", take(10000000) == nullptr ? "null" : "block");
    // The largest unsigned value: with 12 added it wraps to 11 in 32 bits, so a limit test on the
    // wrapped sum would let it through.
    say("4294967295: %s\n", take(4294967295u) == nullptr ? "null" : "block");
    // Rounded up to 9999992, plus 12, this is 10000004 and 4 bytes too many; one byte less in the
    // next request fills the arena exactly.
    say("9999989: %s\n", take(9999989) == nullptr ? "null" : "block");
    say("9999988: %s\n", take(9999988) == nullptr ? "null" : "block");
    say("0: %s\n", take(0) == nullptr ? "null" : "block");
    checker->checkTotalMemory();
    return 0;
}

int heap()
{
    // Both blocks must be taken before getInstance(), since only then do they come from the C
    // heap.
    unsigned char *before = take(16);
    unsigned char *kept = take(32);
    say("before the checker, arena: %s\n", CheckMemory::isMyMemory(before) ? "yes" : "no");
    CheckMemory::releaseMemory(before);
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(8);
    say("ready, arena: %s\n", CheckMemory::isMyMemory(p) ? "yes" : "no");
    // Once the checker is ready, a pointer outside the arena is left alone:
    // the block from the C heap stays intact, and neither a stack address nor
    // a static one reaches free().
    std::memset(kept, 0x5A, 32);
    CheckMemory::releaseMemory(kept);
    say("outside the arena, left alone: %s\n", kept[0] == 0x5A && kept[31] == 0x5A ? "yes" : "no");
    // The release above did nothing, so the block still belongs to the probe and would otherwise
    // be reported as a leak.
    std::free(kept);
    unsigned char onStack[16] = {};
    static unsigned char inData[16];
    CheckMemory::releaseMemory(onStack);
    CheckMemory::releaseMemory(inData);
    CheckMemory::releaseMemory(nullptr);
    checker->checkTotalMemory();
    return 0;
}

int tail()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(5);
    say("block %p\n", static_cast<void *>(p - 8));
    // With 5 payload bytes, p[5] is the first fill byte: the smallest possible overrun, which
    // leaves the tail word itself intact.
    p[5] = 0x00;
    checker->checkTotalMemory();
    CheckMemory::releaseMemory(p); // refused: the block is damaged
    // With the fill value back the block is good again, and the last walk can show that the
    // refused release left it live.
    p[5] = 0xEE;
    checker->checkTotalMemory();
    return 0;
}

int released()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(16);
    say("block %p\n", static_cast<void *>(p - 8));
    CheckMemory::releaseMemory(p);
    // The payload of a released block must stay 0xFF throughout; a single other byte counts as a
    // late write.
    p[3] = 1;
    checker->checkTotalMemory();
    p[3] = 0xFF;
    checker->checkTotalMemory();
    return 0;
}

int head()
{
    CheckMemory *checker = CheckMemory::getInstance();
    // An intact block in front, so the walk has to step over it before it meets the damaged one.
    take(4);
    unsigned char *p = take(8);
    say("block %p\n", static_cast<void *>(p - 8));
    setWord(p - 4, 0x12345678u);
    checker->checkTotalMemory();
    checker->checkTotalMemory(); // stops at the same block
    return 0;
}

int releasedTail()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(8);
    say("block %p\n", static_cast<void *>(p - 8));
    CheckMemory::releaseMemory(p);
    // A payload of 8 bytes has no fill, so the tail word follows directly at p + 8.
    setWord(p + 8, 0xDEADBEEFu);
    checker->checkTotalMemory();
    return 0;
}

int twice()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(8);
    // A live block keeps the counters above zero, so a second release that was counted would show
    // in the totals.
    take(3);
    say("block %p\n", static_cast<void *>(p - 8));
    CheckMemory::releaseMemory(p);
    CheckMemory::releaseMemory(p);
    checker->checkTotalMemory();
    return 0;
}

int size()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *a = take(8);
    unsigned char *b = take(8);
    say("block %p\n", static_cast<void *>(b - 8));
    // The last block claims more than the arena holds, then a negative size.
    setWord(b - 8, 0x7FFFFFF0u);
    checker->checkTotalMemory();
    CheckMemory::releaseMemory(b);
    setWord(b - 8, 0xFFFFFFF0u);
    checker->checkTotalMemory();
    setWord(b - 8, 8);
    // The first block reaching just past the fill level.
    say("block %p\n", static_cast<void *>(a - 8));
    // 29 is rounded up to 32, and with 12 more the block would end at 44, past the fill level of
    // 40. A size of 28 would end exactly at 40, so 29 is the smallest that goes beyond.
    setWord(a - 8, 29);
    checker->checkTotalMemory();
    setWord(a - 8, 8);
    checker->checkTotalMemory();
    return 0;
}

int pointers()
{
    CheckMemory *checker = CheckMemory::getInstance();
    unsigned char *p = take(16);
    // Zeros make the size and head words read for the made-up block inside the payload known
    // values.
    std::memset(p, 0, 16);
    unsigned char *arena = p - 8;
    say("pointer %p\n", static_cast<void *>(p + 1));
    CheckMemory::releaseMemory(p + 1); // not on a block boundary
    say("pointer %p\n", static_cast<void *>(arena + 4));
    CheckMemory::releaseMemory(arena + 4); // before the first block
    // The arena is filled up to 28, while p + 40 lies at offset 48.
    say("pointer %p\n", static_cast<void *>(p + 40));
    CheckMemory::releaseMemory(p + 40); // beyond the fill level
    // Prints p although p + 8 is released, because the report names the start of the supposed
    // block, 8 bytes lower.
    say("block %p\n", static_cast<void *>(p));
    CheckMemory::releaseMemory(p + 8); // inside a payload of zeros
    unsigned char local[16];
    say("pointer %p\n", static_cast<void *>(local));
    say("check %d\n", checker->checkMemory(local));
    checker->checkTotalMemory();
    return 0;
}

// The timer starts in the checker's thread although the first allocation
// is made in another one, and fires there.
int timer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CheckMemory *checker = CheckMemory::getInstance();
    QTimer *checkTimer = checker->findChild<QTimer *>();
    if (checkTimer == nullptr) {
        say("no timer\n");
        return 1;
    }
    // Joined before the event loop runs, so the block is complete when the first tick walks the
    // arena.
    std::thread worker([] { take(24); });
    worker.join();
    QThread *tickThread = nullptr;
    QObject::connect(checkTimer, &QTimer::timeout, &app, [&] {
        tickThread = QThread::currentThread();
        app.quit();
    });
    // Ends the loop with a failing exit code if the timer never fires; at an interval of 1000 ms,
    // ten seconds leave ample room.
    QTimer::singleShot(10000, &app, [&] { app.exit(1); });
    const int result = app.exec();
    say("interval %d, fired in the checker's thread: %s\n", checkTimer->interval(),
        tickThread == checker->thread() ? "yes" : "no");
    return result;
}

} // namespace

// Each run handles one scenario, because damage and counters would carry over in the arena. An
// unknown name gives exit code 2 and a line on standard error, and the test reports both.
int main(int argc, char **argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "layout")
        return layout();
    if (scenario == "full")
        return full();
    if (scenario == "heap")
        return heap();
    if (scenario == "tail")
        return tail();
    if (scenario == "released")
        return released();
    if (scenario == "head")
        return head();
    if (scenario == "releasedtail")
        return releasedTail();
    if (scenario == "twice")
        return twice();
    if (scenario == "size")
        return size();
    if (scenario == "pointers")
        return pointers();
    if (scenario == "timer")
        return timer(argc, argv);
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
}
