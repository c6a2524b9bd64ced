// The sample stream: 16-bit little-endian words from the acquisition
// hardware. 0x0000..0xFFF8 are samples, 0xFFF9..0xFFFF are tokens.
//
// The stream filter of the sampler removes fillers from every captured frame
// and copies the frame into the finder FIFO and the raw FIFO; the sampler adds
// its own words (the configuration block at the head of a scan, the stop
// request and the end-of-transmission mark) to both FIFOs, so both receive
// the same byte sequence and a stream position counted by the finder is the
// byte offset of the same word in the scan's raw file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/types.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class Fifo;
class ImageFind3;

enum : uint16_t {
    STK_SCAN_END = 0xFFF9,  // stop request (scan-once); no argument
    STK_DBG_SEQNO = 0xFFFA, // debug sequence number; one argument
    STK_EOT = 0xFFFB,       // end of transmission; no argument
    STK_CFG = 0xFFFC,       // configuration block: length N, then N bytes
    STK_FILLER = 0xFFFD,    // filler; carries nothing
    STK_SOL = 0xFFFE,       // start of line; one argument: leading empty columns
    STK_RLEZ = 0xFFFF,      // run of empty columns; one argument: the count
};

// Size of the text field of a configuration block for a text of textLen
// characters: the text with its zero, rounded up to an even count.
unsigned configBlockTextSize(size_t textLen);

// The configuration block for a text: FC FF, N (little-endian), the text,
// its zero and, for an odd text length plus one, one more zero. Empty for an
// empty or null text, and for a text too long for a 16-bit N.
std::string makeConfigBlock(const char *text);

// The index of the first of the little-endian words p[from..words) that is
// at least `least` (a token threshold of 0xFFF1 or more), or `words` when
// none is. With SSE2 sixteen words are tested at once: w + (0xFFFF - least),
// saturated, is 0xFFFF when w is at least `least`. Else four: a word w is at
// least least = 0x10000 - k when w + k carries out of its 16 bits, which is
// its top bit and the carry of its low 15 bits plus k into bit 15.
inline size_t firstWordAtLeast(const unsigned char *p, size_t from, size_t words, unsigned least)
{
    const uint64_t k = 0x10000u - least;
    const uint64_t add = k * 0x0001000100010001ull;
    const uint64_t low = 0x7FFF7FFF7FFF7FFFull, top = 0x8000800080008000ull;
    size_t i = from;
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0xFFFFu - least));
    const __m128i all = _mm_set1_epi16(-1);
    for (; i + 16 <= words; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i + 16));
        const __m128i ha = _mm_cmpeq_epi16(_mm_adds_epu16(a, bias), all);
        const __m128i hb = _mm_cmpeq_epi16(_mm_adds_epu16(b, bias), all);
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ha)) |
                           (static_cast<unsigned>(_mm_movemask_epi8(hb)) << 16);
        if (m)
            return i + static_cast<size_t>(__builtin_ctz(m) / 2);
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 4 <= words; i += 4) {
        uint64_t x;
        std::memcpy(&x, p + 2 * i, 8);
        if (x & ((x & low) + add) & top)
            break;
    }
#else
    (void)add;
    (void)low;
    (void)top;
#endif
    for (; i < words; ++i)
        if (static_cast<unsigned>(p[2 * i] | (p[2 * i + 1] << 8)) >= least)
            return i;
    return words;
}

// Removes the filler words of a frame in place and returns the new length in
// bytes (twice the number of words kept; an odd last byte is dropped). Logs
// the token words it meets as the filter does.
ssize_t removeFillers(void *data, ssize_t len);

// The sampler's stream filter and token writers.
class StreamFilter {
public:
    // The raw FIFO may be null (no raw FIFO); the finder may be null (no
    // finder FIFO).
    void connect(Fifo *raw, ImageFind3 *finder);
    // [Fifo] RemoveFiller (default on).
    void setRemoveFiller(bool on) { m_removeFiller = on; }
    // The sampler's opmode; in opmode 2 (oscilloscope) frames go to the
    // finder FIFO only.
    void setOpmode(int opmode) { m_opmode = opmode; }

    // One captured frame: 0, or -1024 when the frame could not be stored in
    // the raw FIFO. Fillers are removed on the way into the FIFOs; only when
    // a FIFO has no room for the whole frame is the frame filtered in place
    // first, so a FIFO refuses what it would refuse of the filtered frame.
    int preProcessFrame(void *data, ssize_t len);

    // The configuration block of a scan, to the raw FIFO and then the finder
    // FIFO: 0, or the first failing write result. Nothing is written for an
    // empty text, nor (-8, logged) for a text too long for a block.
    int sendConfig(const char *text);

    // Two copies of a token (STK_SCAN_END or STK_EOT), to the finder FIFO
    // and then the raw FIFO; returns the raw FIFO's write result (0 without
    // a raw FIFO).
    int sendToken(uint16_t token);

private:
    // Filters the frame straight into the finder FIFO and the raw FIFO
    // (unless opmode 2); false, with nothing written, when one of them has
    // no room for the whole frame.
    bool filterIntoFifos(const unsigned char *frame, size_t len);

    Fifo *m_raw = nullptr;
    ImageFind3 *m_finder = nullptr;
    // Set from the main loop, read by the capture thread.
    std::atomic<bool> m_removeFiller{true};
    std::atomic<int> m_opmode{0};
    // Keeps the sampler's tokens from landing inside a frame's pair of
    // writes.
    std::mutex m_lock;
};
