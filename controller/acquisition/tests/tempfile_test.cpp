// Temporary raw files: the writer of the raw FIFO and the replaying reader.
#include "imagegenerator.h"
#include "logcapture.h"
#include "pngcheck.h"
#include "scannerpath.h"
#include "streamgen.h"
#include "tempfile.h"
#include "testroot.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

template <class F> bool waitFor(F cond, int ms = kThreadWaitMs)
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
    ASSERT_EQ(0, fifo.write("\xFC\xFF\x02\x00"
                            "a",
                            6));
    EXPECT_EQ(6, p.process(fifo, false));
    EXPECT_EQ(120000, p.pause());        // little data: the writer slows down
    EXPECT_EQ(0, p.process(fifo, true)); // empty FIFO
    p.close();
    EXPECT_FALSE(p.isWriting("/mnt/card/tmp/default.tmp_0"));
    EXPECT_EQ(std::string("\xFC\xFF\x02\x00"
                          "a\0",
                          6),
              slurp("/mnt/card/tmp/default.tmp_0"));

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
    ASSERT_EQ(
        0, system(("mkdir -p '" + root + "/mnt/card' && ln -s /dev/full '" + root + "/mnt/card/full.tmp_0'").c_str()));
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
    ASSERT_TRUE(waitFor([&] {
        drain();
        return got.size() >= 6;
    }));
    fwrite("second", 1, 6, f);
    fclose(f);
    ASSERT_TRUE(waitFor([&] {
        drain();
        return got.size() >= 12;
    }));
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

namespace {

// The configuration a scan of the tests sends ahead of its stream.
const char kReplayConfig[] =
    R"({"AdditionalScanInfo":{"PixLine":200,"SlotCount":1},"ImagerPixelSpacing":[0.1,0.1],)"
    R"("AcquisitionModeContent":{"MinImageArea":"0","MaxImageRatio":"1000","Deflash":"0","Pentaspd":"6000"},)"
    R"("PatientName":"Doe^Crash"})";

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    ASSERT_EQ(0, system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()));
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

} // namespace

TEST_F(TempFileTest, ReplayFindsThePlatesOfAFileCutShortAnywhere)
{
    // Two plates side by side, then one that the crash cut after 16 of its
    // lines, and half a word at the very end.
    streamgen::Options o;
    o.pixLine = 200;
    streamgen::SyntheticScan scan(o);
    scan.config(kReplayConfig);
    scan.scan({{10, 3, 30, 20}, {100, 3, 40, 20}}, 25);
    scan.scan({{20, 30, 50, 40}}, 45);
    std::vector<uint8_t> bytes = scan.filtered();
    bytes.push_back(0x12);
    const std::string name = "/mnt/SD1/default.tmp_0";
    writeBytes(scannerPath(name), bytes);

    std::vector<Json::Value> records;
    LogCapture log;
    ASSERT_EQ(0, findPlatesInRawFile(name, &records));
    ASSERT_EQ(3u, records.size());
    const auto expected = scan.expected();
    std::set<std::string> keys;
    for (size_t i = 0; i < 3; ++i) {
        const Json::Value &info = records[i]["AdditionalScanInfo"];
        const auto &e = expected[i];
        EXPECT_EQ(e.xAnf, info["X_anf"].asInt()) << i;
        EXPECT_EQ(e.xEnd, info["X_end"].asInt()) << i;
        EXPECT_EQ(e.yAnf, info["Y_anf"].asInt()) << i;
        EXPECT_EQ(i < 2 ? e.yEnd : 45, info["Y_end"].asInt()) << i;
        EXPECT_EQ(e.filepos, info["Filepos"].asInt64()) << i;
        EXPECT_EQ(name, info["PathTempfile"].asString()) << i;
        EXPECT_EQ("Doe^Crash", records[i]["PatientName"].asString()) << i;
        keys.insert(plateKey(records[i]));
    }
    EXPECT_EQ(3u, keys.size()) << "each plate has a key of its own";
    EXPECT_EQ(-1, findPlatesInRawFile("/mnt/SD1/none", &records));
}

// A run that went idle (the sampler's two end-of-transmission tokens) and
// then read another plate into the same raw file, cut by the crash: the
// replay reads the file in large chunks, so the second plate's lines stand
// in the chunk of the tokens.
TEST_F(TempFileTest, ReplayFindsAPlateThatFollowsTheEndOfTransmissionInTheSameFile)
{
    streamgen::Options o;
    o.pixLine = 200;
    streamgen::SyntheticScan scan(o);
    scan.config(kReplayConfig);
    scan.scan({{10, 3, 30, 20}}, 25);
    scan.token(STK_EOT, 2);
    scan.emptyLines(3);
    scan.scan({{40, 31, 50, 40}}, 45);
    const std::string name = "/mnt/SD1/default.tmp_3";
    writeBytes(scannerPath(name), scan.filtered());

    std::vector<Json::Value> records;
    ASSERT_EQ(0, findPlatesInRawFile(name, &records));
    ASSERT_EQ(2u, records.size());
    const auto expected = scan.expected();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Json::Value &info = records[i]["AdditionalScanInfo"];
        EXPECT_EQ(expected[i].xAnf, info["X_anf"].asInt());
        EXPECT_EQ(expected[i].xEnd, info["X_end"].asInt());
        EXPECT_EQ(expected[i].yAnf, info["Y_anf"].asInt());
        EXPECT_EQ(i == 0 ? expected[i].yEnd : 45, info["Y_end"].asInt());
        EXPECT_EQ(expected[i].filepos, info["Filepos"].asInt64()) << "the plate's first line start";
        EXPECT_EQ(i == 1, info.isMember("RecoveredShort"));
    }
    EXPECT_EQ(15, records[1]["AdditionalScanInfo"]["RecoveredShort"]["Rows"].asInt());
}

// A crash may cut the raw file at any byte of a plate's last line: the
// line start, its count, or any sample. The replay keeps whole rows only:
// the torn line is left out (the record's rows say so), and the image made
// from the record holds no row padded where the line was cut.
TEST_F(TempFileTest, ReplayOfAFileCutInsideItsLastLineKeepsWholeRowsOnly)
{
    streamgen::Options o;
    o.pixLine = 200;
    streamgen::SyntheticScan scan(o);
    scan.config(kReplayConfig);
    // Lines 3..12, columns 30..69; a full last line is 4 + 80 bytes.
    scan.scan({{30, 3, 40, 10}}, 11);
    const size_t lastLine = scan.filtered().size();
    scan.scan({}, 12);
    const std::vector<uint8_t> whole = scan.filtered();
    const std::string name = "/mnt/SD1/default.tmp_0";
    for (size_t cut = lastLine; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        writeBytes(scannerPath(name), std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        std::vector<Json::Value> records;
        ASSERT_EQ(0, findPlatesInRawFile(name, &records));
        ASSERT_EQ(1u, records.size());
        const bool complete = (cut & ~size_t(1)) == whole.size();
        const int rows = complete ? 10 : 9;
        const Json::Value &info = records[0]["AdditionalScanInfo"];
        EXPECT_EQ(3, info["Y_anf"].asInt());
        EXPECT_EQ(2 + rows, info["Y_end"].asInt());
        EXPECT_EQ(rows, records[0]["Rows"].asInt());
        EXPECT_EQ(rows, info["RecoveredShort"]["Rows"].asInt());

        // The image of the record, as the recovery makes it.
        ImageGenerator gen;
        gen.setEndOfStream([] { return true; });
        gen.Init(records[0]);
        const std::string base = scannerPath("/mnt/SD1/KF000001");
        ASSERT_EQ(0, gen.generateImage(base.c_str()));
        const pngcheck::Image img = pngcheck::read(base + ".png");
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(40, img.width);
        ASSERT_EQ(rows, img.height);
        int empty = 0;
        for (uint16_t v : img.pixels)
            empty += v == 0;
        EXPECT_EQ(0, empty) << "pixels without data";
    }
}

TEST_F(TempFileTest, JournalOfStoredPlatesAndTheWriterKeepsAnUnrecoveredScan)
{
    const std::string raw = "/mnt/SD1/default.tmp_0";
    writeBytes(scannerPath(raw), {1, 2, 3, 4});
    Json::Value record;
    Json::Value &info = record["AdditionalScanInfo"];
    info["PathTempfile"] = raw;
    info["Filepos"] = 4096;
    info["X_anf"] = 10;
    info["Y_anf"] = 3;
    info["X_end"] = 39;
    info["Y_end"] = 22;
    ASSERT_EQ(0, markPlateStored(record));
    // A line the crash cut short does not count.
    {
        FILE *f = fopen(scannerPath(rawFileJournal(raw)).c_str(), "a");
        fputs("8192 1 2", f);
        fclose(f);
    }
    EXPECT_EQ(std::set<std::string>{plateKey(record)}, storedPlates(raw));
    // Records without a raw file, or of a file that is gone, leave no journal.
    EXPECT_EQ(0, markPlateStored(Json::Value(Json::objectValue)));
    info["PathTempfile"] = "/mnt/SD1/gone.tmp_0";
    EXPECT_EQ(0, markPlateStored(record));
    EXPECT_FALSE(exists("/mnt/SD1/gone.tmp_0.stored"));

    // The writer keeps the file that holds the unrecovered scan and takes
    // the next name; a journal left of an earlier file of that name goes.
    writeBytes(scannerPath("/mnt/SD1/default.tmp_1.stored"), {'1', '\n'});
    TempFileProcessor p;
    p.setPacing(false);
    char base[] = "/mnt/SD1/default.tmp";
    LogCapture log;
    ASSERT_EQ(0, p.open(base));
    EXPECT_STREQ("/mnt/SD1/default.tmp_1", p.destination());
    EXPECT_FALSE(exists("/mnt/SD1/default.tmp_1.stored"));
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), slurp(raw));
    EXPECT_TRUE(LogCapture::has("default.tmp_0 holds a scan not yet recovered", 4));
    p.close();

    // Streamed to a peer (no recovery there), the old file is written over.
    TempFileProcessor q;
    q.setKeepFilledFiles(false);
    ASSERT_EQ(0, q.open(base));
    EXPECT_STREQ("/mnt/SD1/default.tmp_0", q.destination());
    q.close();
    EXPECT_EQ("", slurp(raw));

    removeRawFile(raw);
    EXPECT_FALSE(exists(raw));
    EXPECT_FALSE(exists(rawFileJournal(raw)));
}
