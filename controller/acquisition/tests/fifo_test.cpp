#include "fifo.h"
#include "goodput.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string readAll(Fifo &f, unsigned want)
{
    char *p = nullptr;
    unsigned got = 0;
    EXPECT_EQ(0, f.read(&p, want, &got));
    std::string s(p ? p : "", got);
    EXPECT_EQ(0, f.release(&p));
    return s;
}

} // namespace

TEST(Fifo, SetUpErrorsAndNeverFillsCompletely)
{
    LogCapture log;
    Fifo f;
    EXPECT_EQ(-8, f.write("x", 1));
    EXPECT_EQ(-1, f.init(0, 1, true));
    EXPECT_EQ(-1, f.init(16, 0, true));
    ASSERT_EQ(0, f.init(16, 1, true));
    EXPECT_EQ(16u, f.size());

    EXPECT_EQ(-1, f.write("0123456789abcdef", 16));
    EXPECT_TRUE(LogCapture::has("int Fifo::write(const char*, unsigned int) buffer overflow - data is skipped", 2));
    EXPECT_EQ(0u, f.fill());
    ASSERT_EQ(0, f.write("0123456789abcde", 15));
    EXPECT_EQ(-1, f.write("x", 1));
    EXPECT_EQ("0123456789", readAll(f, 10));
    // Ten more fit, wrapping at the end of the block.
    ASSERT_EQ(0, f.write("ABCDEFGHIJ", 10));
    EXPECT_EQ(15u, f.fill());
    EXPECT_EQ("abcdeA", readAll(f, 100)); // up to the end of the block
    EXPECT_EQ("BCDEFGHIJ", readAll(f, 100));
    EXPECT_EQ(0u, f.fill());

    f.clear();
    EXPECT_NE(nullptr, f.up());
    f.queue_free();
    EXPECT_EQ(nullptr, f.up());
    EXPECT_EQ(0u, f.size());
}

TEST(Fifo, PointerReadStopsAtBlockEnd)
{
    Fifo f;
    ASSERT_EQ(0, f.init(32, 2, true));
    std::string pre(58, '.');
    ASSERT_EQ(0, f.write(pre.data(), 58));
    EXPECT_EQ(32u, readAll(f, 100).size());
    EXPECT_EQ(26u, readAll(f, 26).size()); // read position 58: 6 bytes before the end
    std::string data;
    for (int i = 0; i < 26; ++i)
        data.push_back(static_cast<char>('a' + i));
    ASSERT_EQ(0, f.write(data.data(), 26)); // 6 before the wrap, 20 after it
    EXPECT_EQ(data.substr(0, 6), readAll(f, 100));
    EXPECT_EQ(data.substr(6), readAll(f, 100));
}

TEST(Fifo, CopyReadIsContiguousUpToOneBlock)
{
    Fifo f;
    ASSERT_EQ(0, f.init(8, 4, false));
    std::string pre(28, '.');
    ASSERT_EQ(0, f.write(pre.data(), 28));
    EXPECT_EQ(8u, readAll(f, 100).size());
    EXPECT_EQ(8u, readAll(f, 100).size());
    EXPECT_EQ(8u, readAll(f, 100).size());
    EXPECT_EQ(4u, readAll(f, 100).size()); // read position 28 of 32
    std::string data = "ABCDEFGHIJKLMNOPQRST";
    ASSERT_EQ(0, f.write(data.data(), 20));
    EXPECT_EQ("ABCDEFGH", readAll(f, 100)); // across the wrap, one block size
    EXPECT_EQ("IJKLMNOP", readAll(f, 100));
    EXPECT_EQ("QRST", readAll(f, 100));
}

TEST(Fifo, ReleaseRules)
{
    LogCapture log;
    for (bool noOutgoing : {true, false}) {
        Fifo f;
        ASSERT_EQ(0, f.init(64, 1, noOutgoing));
        char *p = nullptr;
        EXPECT_EQ(0, f.release(&p));
        ASSERT_EQ(0, f.write("hello world", 11));
        unsigned got = 0;
        ASSERT_EQ(0, f.read(&p, 5, &got));
        ASSERT_EQ(5u, got);
        char *again = nullptr;
        EXPECT_EQ(-1, f.read(&again, 5, &got));
        char foreign[4];
        char *fp = foreign;
        EXPECT_EQ(-1, f.release(&fp));
        EXPECT_TRUE(LogCapture::has("buffer mismatch or empty error", 3));
        EXPECT_EQ(0, f.release(&p));
        EXPECT_EQ(nullptr, p);
        EXPECT_EQ(" worl", readAll(f, 5));
        // An empty FIFO hands out nothing and nothing stays outstanding.
        readAll(f, 100);
        ASSERT_EQ(0, f.read(&p, 10, &got));
        EXPECT_EQ(0u, got);
        EXPECT_EQ(nullptr, p);
        ASSERT_EQ(0, f.read(&p, 10, &got));
    }
}

// A write produced in place: refused under the rule of write(), with a
// margin; visible at commit only, across the block ends and the wrap; a
// space given up writes nothing and lets the next writer in.
TEST(Fifo, SpaceWritesInPlace)
{
    Fifo f;
    {
        Fifo::Space none;
        EXPECT_FALSE(f.reserve(1, none)); // not set up
    }
    ASSERT_EQ(0, f.init(8, 2, true));
    ASSERT_EQ(0, f.write("0123456789", 10));
    EXPECT_EQ(10u, readAll(f, 8).size() + readAll(f, 8).size()); // read position 10 of 16
    {
        Fifo::Space s;
        EXPECT_FALSE(f.reserve(16, s));
        EXPECT_FALSE(f.reserve(12, s, 4));
        EXPECT_FALSE(s.reserved());
        ASSERT_TRUE(f.reserve(12, s, 3));
        s.append("abcdefg", 7);
        s.append("hijk", 4);
        EXPECT_EQ(11u, s.appended());
        EXPECT_EQ(0u, f.fill());
        f.commit(s);
        EXPECT_FALSE(s.reserved());
    }
    EXPECT_EQ(11u, f.fill());
    EXPECT_EQ("abcdef", readAll(f, 100)); // up to the end of the ring
    EXPECT_EQ("ghijk", readAll(f, 100));
    {
        Fifo::Space given;
        ASSERT_TRUE(f.reserve(4, given));
        given.append("lost", 4);
    }
    EXPECT_EQ(0u, f.fill());
    ASSERT_EQ(0, f.write("kept", 4));
    const std::string kept = readAll(f, 100); // up to the end of the block
    EXPECT_EQ("kept", kept + readAll(f, 100));
}

TEST(Fifo, FillPercent)
{
    Fifo big;
    ASSERT_EQ(0, big.init(32u << 20, 1, true));
    EXPECT_EQ(0, big.fillPercent());
    std::string data(100, 'x');
    ASSERT_EQ(0, big.write(data.data(), 100));
    EXPECT_EQ(1, big.fillPercent());
    Fifo small;
    ASSERT_EQ(0, small.init(200, 1, true));
    ASSERT_EQ(0, small.write(data.data(), 100));
    EXPECT_EQ(50, small.fillPercent());
}

// One writer and one reader thread: every byte arrives once, in order,
// written whole or in place in two pieces, in pieces below and above the
// size that is stored past the caches.
TEST(Fifo, ThreadsNeverLoseOrReorder)
{
    struct Mode {
        bool noOutgoing, inPlace;
        unsigned blockSize, maxWrite;
    };
    for (const Mode m : {Mode{true, false, 4096, 5000}, Mode{false, false, 4096, 5000}, Mode{true, true, 65536, 20000},
                         Mode{false, true, 65536, 20000}}) {
        const bool noOutgoing = m.noOutgoing;
        Fifo f;
        ASSERT_EQ(0, f.init(m.blockSize, 3, noOutgoing));
        const unsigned total = 4u << 20;
        std::thread writer([&] {
            std::mt19937 rng(7);
            std::vector<char> buf(m.maxWrite);
            unsigned sent = 0;
            while (sent < total) {
                unsigned n = std::min<unsigned>(1 + rng() % m.maxWrite, total - sent);
                for (unsigned i = 0; i < n; ++i)
                    buf[i] = static_cast<char>((sent + i) * 2654435761u >> 24);
                if (m.inPlace) {
                    Fifo::Space s;
                    while (!f.reserve(n, s))
                        std::this_thread::yield();
                    const unsigned first = static_cast<unsigned>(rng() % (n + 1));
                    s.append(buf.data(), first);
                    s.append(buf.data() + first, n - first);
                    f.commit(s);
                } else {
                    while (f.write(buf.data(), n) != 0)
                        std::this_thread::yield();
                }
                sent += n;
            }
        });
        unsigned seen = 0;
        bool ok = true;
        std::mt19937 rng(11);
        while (seen < total && ok) {
            char *p = nullptr;
            unsigned got = 0;
            ASSERT_EQ(0, f.read(&p, 1 + rng() % 9000, &got));
            for (unsigned i = 0; i < got && ok; ++i)
                ok = p[i] == static_cast<char>((seen + i) * 2654435761u >> 24);
            seen += got;
            ASSERT_EQ(0, f.release(&p));
            if (!got)
                std::this_thread::yield();
        }
        writer.join();
        EXPECT_TRUE(ok) << "byte " << seen << (noOutgoing ? " (pointer reads)" : " (copy reads)")
                        << (m.inPlace ? ", in place" : "");
        EXPECT_EQ(total, seen);
        EXPECT_EQ(0u, f.fill());
    }
}

TEST(GoodPut, RateOverInterval)
{
    GoodPut g(10);
    const unsigned long t0 = 500000;
    // 20,480,000 bytes in 11 adds; the last one 10.01 s after the first.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(g.add(2048000 - 204800, t0 + i * 100));
    EXPECT_TRUE(g.add(20480000 - 10 * (2048000 - 204800), t0 + 1001));
    EXPECT_EQ(2000u, g.get());
    EXPECT_EQ(2000u, g.getMedian()); // 20000 KB in 10 whole seconds
    g.clear();
    EXPECT_EQ(0u, g.get());
    EXPECT_FALSE(g.add(100, t0 + 5000)); // starts afresh
    EXPECT_EQ(0u, g.getMedian());
}

TEST(GoodPut, IntervalBelowOneSecondCountsAsOne)
{
    GoodPut g(0);
    EXPECT_FALSE(g.add(1024, 1000));
    EXPECT_TRUE(g.add(1024, 1101));
    EXPECT_EQ(2u, g.get());
}
