// Temporary raw files: the writer of the raw FIFO and the replaying reader.
#include "logcapture.h"
#include "scannerpath.h"
#include "tempfile.h"
#include "testroot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeScannerRoot("tempfile_test");
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override { ASSERT_TRUE(removeScannerRoot(root)); }
    static std::string slurp(const std::string &fixed)
    {
        std::ifstream f(scannerPath(fixed), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool exists(const std::string &fixed) { return access(scannerPath(fixed).c_str(), F_OK) == 0; }

    std::string root;
};

template <class F> bool waitFor(F cond, int ms = 2000)
{
    return waitUntil(cond, ms);
}

} // namespace

TEST_F(TempFileTest, ProcessorNamesFilesByRunAndWritesTheFifo)
{
    TempFileProcessor p;
    p.setPacing(false);
    char base[] = "/mnt/card/tmp/default.tmp";
    ASSERT_EQ(0, p.open(base));
    EXPECT_STREQ("/mnt/card/tmp/default.tmp_0", p.destination());
    EXPECT_TRUE(p.isWriting("/mnt/card/tmp/default.tmp_0"));
    EXPECT_EQ(100000, p.pause());

    Fifo fifo;
    ASSERT_EQ(0, fifo.init(64, 4, false));
    ASSERT_EQ(0, fifo.write("\xFC\xFF\x02\x00" "a", 6));
    EXPECT_EQ(6, p.process(fifo, false));
    EXPECT_EQ(120000, p.pause()); // little data: the writer slows down
    EXPECT_EQ(0, p.process(fifo, true)); // empty FIFO
    p.close();
    EXPECT_FALSE(p.isWriting("/mnt/card/tmp/default.tmp_0"));
    EXPECT_EQ(std::string("\xFC\xFF\x02\x00" "a\0", 6), slurp("/mnt/card/tmp/default.tmp_0"));

    // The counter belongs to the process, also when a file was removed.
    std::remove(scannerPath("/mnt/card/tmp/default.tmp_0").c_str());
    ASSERT_EQ(0, p.open(base));
    EXPECT_STREQ("/mnt/card/tmp/default.tmp_1", p.destination());
    p.close();

    char empty[] = "";
    EXPECT_EQ(-1, p.open(empty));
    EXPECT_EQ(2, p.counter());
}

TEST_F(TempFileTest, FailedWriteIsAnError)
{
    LogCapture log;
    // A medium that takes nothing: the file name leads to /dev/full.
    ASSERT_EQ(0, system(("mkdir -p '" + root + "/mnt/card' && ln -s /dev/full '" + root +
                         "/mnt/card/full.tmp_0'").c_str()));
    TempFileProcessor p;
    p.setPacing(false);
    char base[] = "/mnt/card/full.tmp";
    ASSERT_EQ(0, p.open(base));
    Fifo fifo;
    ASSERT_EQ(0, fifo.init(64, 4, false));
    ASSERT_EQ(0, fifo.write("0123456789", 10));
    EXPECT_EQ(-11, p.process(fifo, false));
    EXPECT_EQ(0u, fifo.fill()); // the piece is gone, and that is reported
    EXPECT_TRUE(LogCapture::has("writing /mnt/card/full.tmp_0 failed", 2));
}

TEST_F(TempFileTest, ReaderFollowsAGrowingFileUntilStopped)
{
    const std::string name = "/tmp/scan.tmp_0";
    ASSERT_EQ(0, system(("mkdir -p '" + root + "/tmp'").c_str()));
    FILE *f = fopen((root + "/tmp/scan.tmp_0").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite("first-", 1, 6, f);
    fflush(f);

    TempFileReader r;
    r.setPacing(false);
    EXPECT_FALSE(r.isBusy());
    r.open(name.c_str());
    ASSERT_EQ(0, r.start());
    EXPECT_TRUE(r.isBusy());

    std::string got;
    auto drain = [&] {
        char *p = nullptr;
        unsigned n = 0;
        EXPECT_EQ(0, r.FifoRead(&p, 1000, &n));
        got.append(p ? p : "", n);
        EXPECT_EQ(0, r.FifoRelease(&p));
    };
    ASSERT_TRUE(waitFor([&] { drain(); return got.size() >= 6; }));
    fwrite("second", 1, 6, f);
    fclose(f);
    ASSERT_TRUE(waitFor([&] { drain(); return got.size() >= 12; }));
    EXPECT_EQ("first-second", got);

    // Still running: the file may grow. stop() lets it end once drained.
    EXPECT_TRUE(r.isBusy());
    r.stop();
    ASSERT_TRUE(r.waitEnded(2000));
    EXPECT_FALSE(r.isBusy());

    TempFileReader missing;
    missing.open("/tmp/none");
    EXPECT_EQ(-1, missing.start());
    EXPECT_FALSE(missing.isBusy());
}

TEST_F(TempFileTest, ReaderStopsFillingAFullFifoUntilItDrainsTo20Percent)
{
    ASSERT_EQ(0, system(("mkdir -p '" + root + "/tmp'").c_str()));
    // Nine pieces: one more than the reader FIFO holds.
    const unsigned piece = TempFileReader::kPiece;
    {
        std::ofstream f(root + "/tmp/big.tmp_0", std::ios::binary);
        std::string block(piece, 'x');
        for (int i = 0; i < 9; ++i)
            f << block;
    }
    TempFileReader r;
    r.setPacing(false);
    r.open("/tmp/big.tmp_0");
    ASSERT_EQ(0, r.start());
    ASSERT_TRUE(waitFor([&] { return !r.fillEnabled(); }));
    unsigned full = r.fifo().fill();
    EXPECT_EQ(7u * piece, full); // an eighth piece would fill it completely

    // Drain to just above 20 percent: nothing more is read.
    auto take = [&](unsigned bytes) {
        while (bytes > 0) {
            char *p = nullptr;
            unsigned n = 0;
            ASSERT_EQ(0, r.FifoRead(&p, bytes, &n));
            ASSERT_EQ(0, r.FifoRelease(&p));
            bytes -= n;
        }
    };
    take(full - 2 * piece);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(2u * piece, r.fifo().fill());
    EXPECT_FALSE(r.fillEnabled());
    take(piece / 2); // 1.5 of 8 pieces: below 20 percent
    ASSERT_TRUE(waitFor([&] { return r.fifo().fill() > 3 * piece / 2; }));
    r.stop();
    r.close();
    ASSERT_TRUE(r.waitEnded(2000));
}
