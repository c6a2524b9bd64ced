/*
 * Checks how captured frames, tokens and configuration texts become the byte stream in two FIFOs,
 * one for raw data and one inside the image finder. Input is written as 16-bit words, turned into
 * little-endian bytes, passed to a StreamFilter already connected to its FIFOs, and read back for
 * an exact comparison. The tests empty the FIFOs themselves, so fill levels can be checked to the
 * byte. The helpers for filler removal, token search and block layout are also called directly,
 * without a filter.
 */
#include "fifo.h"
#include "logcapture.h"
#include "platefinder.h"
#include "samplestream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The low byte goes first, so 0x1234 becomes 34 12 whatever the byte order of the host.
std::vector<uint8_t> le(const std::vector<uint16_t> &words)
{
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w & 0xFF));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

// Empties the FIFO by reading until a read yields nothing, because one read need not return all
// that is held. Each piece is copied before release hands it back. A second drain therefore sees
// only what was written after the first.
std::string drain(Fifo &f)
{
    std::string s;
    for (;;) {
        char *p = nullptr;
        unsigned got = 0;
        f.read(&p, 1u << 20, &got);
        if (!got)
            return s;
        s.append(p, got);
        f.release(&p);
    }
}

// The test framework builds a new fixture object for each test, so each one gets its own temporary
// directory as SCANNER_ROOT and a LogCapture that lives as long as the test.
class StreamFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/acqstreamXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root = tmpl;
        setenv("SCANNER_ROOT", root.c_str(), 1);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    std::string root;
    LogCapture log;
};

} // namespace

TEST(ConfigBlock, LayoutPadsToEvenLength)
{
    // The length word counts the text and its closing zero, rounded up to even: 5 + 1 = 6 here,
    // while six characters give 6 + 1 = 7 and are padded to 8. The marker and the length word add
    // 4 bytes, hence 10 and 12 in all.
    std::string five = makeConfigBlock("abcde");
    // The literal is split because a hex escape swallows all hex digits after it, and "abcde"
    // consists of them. The explicit size keeps the zeros inside the string.
    EXPECT_EQ(std::string("\xFC\xFF\x06\x00"
                          "abcde\0",
                          10),
              five);
    std::string six = makeConfigBlock("abcdef");
    EXPECT_EQ(std::string("\xFC\xFF\x08\x00"
                          "abcdef\0\0",
                          12),
              six);
    EXPECT_TRUE(makeConfigBlock("").empty());
    EXPECT_TRUE(makeConfigBlock(nullptr).empty());
    EXPECT_TRUE(makeConfigBlock(std::string(70000, 'x').c_str()).empty());
}

TEST(FillerRemoval, Cases)
{
    // Only 0xFFFD is dropped, wherever it stands; its neighbours 0xFFFC and 0xFFFE stay, and a
    // block of nothing but fillers shrinks to zero bytes.
    struct Case {
        std::vector<uint16_t> in, out;
    } cases[] = {
        {{0x1234, 0xFFFD, 0xFFFE, 0xFFFD}, {0x1234, 0xFFFE}},
        {{0xFFFD, 0xFFFD}, {}},
        {{0xFFF1, 0xFFFA, 7, 0xFFFB, 0xFFFC}, {0xFFF1, 0xFFFA, 7, 0xFFFB, 0xFFFC}},
        {{1, 0xFFFD, 2, 0xFFFD, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = le(c.in);
        ssize_t n = removeFillers(b.data(), static_cast<ssize_t>(b.size()));
        // The result is a byte count, not a word count; the kept words have been moved to the
        // front of the same buffer.
        b.resize(static_cast<size_t>(n));
        EXPECT_EQ(le(c.out), b);
        // The filter writes the same words straight into both FIFOs.
        Fifo raw;
        ASSERT_EQ(0, raw.init(4096, 1, false));
        ImageFind3 finder;
        StreamFilter filter;
        filter.connect(&raw, &finder);
        // The first pass changed and shortened the buffer, so the filter needs the input built
        // anew.
        b = le(c.in);
        EXPECT_EQ(0, filter.preProcessFrame(b.data(), static_cast<ssize_t>(b.size())));
        const std::vector<uint8_t> want = le(c.out);
        EXPECT_EQ(std::string(want.begin(), want.end()), drain(raw));
        EXPECT_EQ(std::string(want.begin(), want.end()), drain(finder.fifo()));
    }
    // An odd last byte is dropped.
    std::vector<uint8_t> odd = {0x34, 0x12, 0x99};
    EXPECT_EQ(2, removeFillers(odd.data(), 3));
}

// The scan for the next token, whichever of its widths meets it: a token
// (or a sample just below the threshold) at every place of a run, from
// every start.
TEST(FillerRemoval, NextTokenAtEveryPlace)
{
    for (unsigned least : {0xFFF1u, 0xFFF9u}) {
        // Lengths from 0 to 45 words, combined with all starts, cover short runs and the leftovers
        // before and after wider steps.
        for (size_t words = 0; words <= 45; ++words) {
            for (size_t at = 0; at <= words; ++at) {
                std::vector<uint16_t> w(words);
                // Background words stay below the threshold: every third is exactly one less than
                // it, and the others reach at most 64652 (k = 35) before they wrap, as with k =
                // 37, which gives 938. Values with and without the top bit occur, so a signed
                // comparison would be noticed.
                for (size_t k = 0; k < words; ++k)
                    w[k] = static_cast<uint16_t>(k % 3 == 0 ? least - 1 : 0x7FFF + k * 911);
                // With at equal to words no token is placed, and the search has to return the
                // length. Otherwise the value cycles through the range from least to 0xFFFF, 15
                // values for 0xFFF1 and 7 for 0xFFF9.
                if (at < words)
                    w[at] = static_cast<uint16_t>(least + at % (0x10000 - least));
                const std::vector<uint8_t> b = le(w);
                for (size_t from = 0; from <= words; ++from) {
                    // A start behind the token must not find it; as there is no second one, the
                    // result is then the length.
                    const size_t want = from <= at ? at : words;
                    ASSERT_EQ(want, firstWordAtLeast(b.data(), from, words, least))
                        << "least " << least << ", " << words << " words, token at " << at << ", from " << from;
                }
            }
        }
    }
}

TEST_F(StreamFilterTest, FramesReachBothFifosWithoutFillers)
{
    Fifo raw;
    ASSERT_EQ(0, raw.init(4096, 1, false));
    ImageFind3 finder;
    StreamFilter filter;
    filter.connect(&raw, &finder);

    std::vector<uint8_t> frame = le({0x1234, 0xFFFD, 0xFFFE, 0xFFFD});
    EXPECT_EQ(0, filter.preProcessFrame(frame.data(), static_cast<ssize_t>(frame.size())));
    EXPECT_EQ(0, filter.sendToken(STK_EOT));
    // A token is written as two equal words, so the end token appears as 0xFFFB twice after the
    // two words left of the frame.
    std::vector<uint8_t> want = le({0x1234, 0xFFFE, 0xFFFB, 0xFFFB});
    std::string expect(want.begin(), want.end());
    EXPECT_EQ(expect, drain(raw));
    EXPECT_EQ(expect, drain(finder.fifo()));

    // With removal off all four words pass, fillers included. The raw FIFO was drained above, so
    // the 8 bytes are this frame alone.
    filter.setRemoveFiller(false);
    frame = le({0x1234, 0xFFFD, 0xFFFE, 0xFFFD});
    EXPECT_EQ(0, filter.preProcessFrame(frame.data(), 8));
    EXPECT_EQ(8u, drain(raw).size());
}

TEST_F(StreamFilterTest, RlezAtFrameEndIsPassedOnComplete)
{
    Fifo raw;
    ASSERT_EQ(0, raw.init(4096, 1, false));
    StreamFilter filter;
    // A filter without a finder is allowed; only the raw FIFO is fed.
    filter.connect(&raw, nullptr);
    // The run token is the last word, so its count is missing. The frame still goes through whole,
    // with a message.
    std::vector<uint8_t> frame = le({0xFFFE, 0, 5, 0xFFFF});
    EXPECT_EQ(0, filter.preProcessFrame(frame.data(), 8));
    EXPECT_TRUE(LogCapture::has("Token RLEZ at end of block", 4));
    EXPECT_EQ(8u, drain(raw).size());
    // The message shows the count in hexadecimal: 20000 is 0x4e20.
    frame = le({0xFFFF, 20000});
    filter.preProcessFrame(frame.data(), 4);
    EXPECT_TRUE(LogCapture::has("RLEZ with 4e20", 4));
}

// A raw FIFO of 100 bytes: a frame is refused when its words without the
// fillers would leave less than the margin of 16 bytes, not when the frame
// as captured would; the finder FIFO gets it either way.
TEST_F(StreamFilterTest, RawOverflowKeepsMarginAndFinderStillFed)
{
    struct Case {
        unsigned held;
        std::vector<uint16_t> frame;
        int rc;
        unsigned rawFill;
    } cases[] = {
        {80, {1, 2, 3}, -1024, 80},                         // 80 + 6 + 16 is not below 100
        {76, {1, 0xFFFD, 2, 0xFFFD, 3, 0xFFFD}, 0, 76 + 6}, // 76 + 12 + 16 is not, 76 + 6 + 16 is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        Fifo raw;
        ASSERT_EQ(0, raw.init(100, 1, false));
        const std::string held(c.held, 'x');
        // Filling with plain bytes sets the level directly, without going through the filter and
        // its margin check.
        ASSERT_EQ(0, raw.write(held.data(), c.held));
        ImageFind3 finder;
        StreamFilter filter;
        filter.connect(&raw, &finder);
        std::vector<uint8_t> frame = le(c.frame);
        EXPECT_EQ(c.rc, filter.preProcessFrame(frame.data(), static_cast<ssize_t>(frame.size())));
        EXPECT_EQ(c.rawFill, raw.fill());
        EXPECT_EQ(std::string("\x01\0\x02\0\x03\0", 6), drain(finder.fifo()));
        if (c.rc == 0) {
            EXPECT_EQ(held + std::string("\x01\0\x02\0\x03\0", 6), drain(raw));
            continue;
        }
        EXPECT_TRUE(LogCapture::has("int VROSample2::preProcessFrame(void*, ssize_t) FIFO overflow - no space "
                                    "available for new data",
                                    3));
        // The sampler's own tokens still fit in the margin.
        EXPECT_EQ(0, filter.sendToken(STK_EOT));
        // The 80 bytes held plus two token words make 84, which also shows that the refused frame
        // left nothing behind.
        EXPECT_EQ(84u, raw.fill());
    }
}

// Tokens sent while frames stream in land between two frames, in the same
// place in both FIFOs.
TEST_F(StreamFilterTest, TokensFromAnotherThreadLandBetweenFrames)
{
    Fifo raw;
    // Nothing is read until both writers are done, so the FIFO must hold everything: 2000 x 63 x 2
    // bytes of samples and 200 x 4 of tokens, 252800 bytes, fit into 1 MiB.
    ASSERT_EQ(0, raw.init(1u << 20, 1, false));
    ImageFind3 finder;
    StreamFilter filter;
    filter.connect(&raw, &finder);
    const int frames = 2000, tokens = 200;
    const size_t frameWords = 64;
    std::thread tokenWriter([&] {
        for (int t = 0; t < tokens; ++t)
            filter.sendToken(STK_SCAN_END);
    });
    for (int f = 0; f < frames; ++f) {
        // Frame f: its number in every sample, a filler in the middle.
        std::vector<uint16_t> words(frameWords, static_cast<uint16_t>(f));
        // The filler splits the frame into pieces of 32 and 31 words. A token let in between the
        // two pieces would show up as a broken run below.
        words[frameWords / 2] = STK_FILLER;
        std::vector<uint8_t> b = le(words);
        ASSERT_EQ(0, filter.preProcessFrame(b.data(), static_cast<ssize_t>(b.size())));
    }
    // Both writers must have finished before draining, or late tokens would be missing from the
    // count.
    tokenWriter.join();
    const std::string r = drain(raw);
    EXPECT_EQ(r, drain(finder.fifo()));
    // Walk the stream: runs of 63 equal samples numbered 0, 1, ..., with
    // pairs of tokens only between them.
    size_t at = 0;
    int next = 0, seenTokens = 0;
    // The casts to uint8_t matter where char is signed: a byte such as 0xF9 would otherwise be
    // sign-extended and spoil the word.
    auto word = [&](size_t i) {
        return static_cast<unsigned>(static_cast<uint8_t>(r[2 * i]) | (static_cast<uint8_t>(r[2 * i + 1]) << 8));
    };
    ASSERT_EQ(0u, r.size() % 2);
    const size_t words = r.size() / 2;
    while (at < words) {
        // Frame numbers end at 1999, far below the token values, so a sample can't be taken for a
        // token.
        if (word(at) == STK_SCAN_END) {
            ASSERT_LT(at + 1, words);
            ASSERT_EQ(unsigned(STK_SCAN_END), word(at + 1));
            seenTokens += 2;
            at += 2;
            continue;
        }
        ASSERT_LE(at + frameWords - 1, words);
        for (size_t k = 0; k < frameWords - 1; ++k)
            ASSERT_EQ(static_cast<unsigned>(next), word(at + k)) << "frame " << next << " word " << k;
        at += frameWords - 1;
        ++next;
    }
    EXPECT_EQ(frames, next);
    EXPECT_EQ(2 * tokens, seenTokens);
}

TEST_F(StreamFilterTest, OscilloscopeModeFeedsOnlyTheFinder)
{
    Fifo raw;
    ASSERT_EQ(0, raw.init(4096, 1, false));
    ImageFind3 finder;
    StreamFilter filter;
    filter.connect(&raw, &finder);
    // In mode 2 the raw FIFO gets no frames, but configuration and tokens still go to both sides.
    filter.setOpmode(2);
    EXPECT_EQ(0, filter.sendConfig("{}"));
    std::vector<uint8_t> frame = le({0xFFFE, 0, 9, 9});
    EXPECT_EQ(0, filter.preProcessFrame(frame.data(), 8));
    EXPECT_EQ(0, filter.sendToken(STK_SCAN_END));
    // The configuration block (4 + 4) and the two tokens only.
    std::string r = drain(raw);
    EXPECT_EQ(std::string("\xFC\xFF\x04\x00{}\0\0\xF9\xFF\xF9\xFF", 12), r);
    // The finder holds the same 12 bytes and, in addition, the frame of four words.
    EXPECT_EQ(12u + 8u, finder.fifo().fill());
}

// A text too long for the 16-bit length word is reported, not silently
// skipped, and nothing reaches the FIFOs.
TEST_F(StreamFilterTest, ConfigurationTooLongForABlockFails)
{
    Fifo raw;
    ASSERT_EQ(0, raw.init(1u << 18, 1, false));
    ImageFind3 finder;
    StreamFilter filter;
    filter.connect(&raw, &finder);
    // An empty text counts as success and writes nothing, which the fill checks of 0 below confirm
    // as well.
    EXPECT_EQ(0, filter.sendConfig(""));
    std::string big(65534, 'x'); // N would be 65536
    EXPECT_EQ(-8, filter.sendConfig(big.c_str()));
    EXPECT_TRUE(LogCapture::has("does not fit into a configuration block", 3));
    EXPECT_EQ(0u, raw.fill());
    EXPECT_EQ(0u, finder.fifo().fill());
    // The longest text that fits: 65533 characters and the closing zero make 65534, already even.
    big.resize(65533); // N = 65534
    EXPECT_EQ(0, filter.sendConfig(big.c_str()));
    EXPECT_EQ(4u + 65534u, raw.fill());
    EXPECT_EQ(4u + 65534u, finder.fifo().fill());
}

TEST_F(StreamFilterTest, FinderFifoOverflowIsReported)
{
    ImageFind3 finder;
    // Even an empty FIFO refuses a block as large as its whole capacity, and it takes no part of
    // it.
    std::vector<char> big(ImageFind3::kFifoBlockSize * ImageFind3::kFifoBlocks, 0);
    EXPECT_EQ(-1, finder.WriteFIFO(big.data(), static_cast<unsigned>(big.size())));
    EXPECT_TRUE(LogCapture::has("int ImageFind3::WriteFIFO(const char*, unsigned int) FIFO overflow[0% with 0 byte] - "
                                "no space available for 4194304 new data",
                                3));
    EXPECT_EQ(0u, finder.fifo().fill());
}
