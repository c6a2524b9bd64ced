/*
 * Strips fillers from captured frames and feeds the finder and the raw FIFO with what remains,
 * together with the sampler's own configuration blocks and tokens. A frame first takes the direct
 * path, where space is reserved in both FIFOs, the runs between fillers are copied and both are
 * committed. If either lacks room, the frame is compacted in place and written to each FIFO
 * separately. Frames, blocks and tokens go out under one mutex, so none lands inside another.
 * Until connect has supplied a target, data is accepted and dropped.
 */
#include "samplestream.h"

#include "acqlog.h"
#include "fifo.h"
#include "platefinder.h"

#include <cstring>

namespace {
const char kFilterName[] = "int VROSample2::preProcessFrame(void*, ssize_t)";
}

unsigned configBlockTextSize(size_t textLen)
{
    // Adding 2 and clearing the lowest bit covers the zero and the rounding at once: lengths 4 and
    // 5 both give 6.
    return static_cast<unsigned>((textLen + 2) & ~static_cast<size_t>(1));
}

std::string makeConfigBlock(const char *text)
{
    if (!text || !*text)
        return std::string();
    size_t len = std::strlen(text);
    unsigned n = configBlockTextSize(len);
    // The size is even, so the longest text that fits has 65533 characters, for a size of 65534;
    // one more gives 65536.
    if (n > 0xFFFF)
        return std::string();
    std::string block;
    block.reserve(4 + n);
    // The STK_CFG word, low byte first. The text "abc" becomes FC FF 04 00 61 62 63 00.
    block.push_back(static_cast<char>(0xFC));
    block.push_back(static_cast<char>(0xFF));
    block.push_back(static_cast<char>(n & 0xFF));
    block.push_back(static_cast<char>(n >> 8));
    block.append(text, len);
    block.append(n - len, '\0');
    return block;
}

namespace {

// Walks the words of a frame in order, logs its token words as the filter
// does and hands every run of words between two fillers to keep(run,
// bytes), in order; returns the bytes kept.
template <class Keep> size_t filterRuns(const unsigned char *p, size_t words, Keep keep)
{
    size_t kept = 0;
    size_t run = 0; // first word of the current run
    // Hands over the words from run up to, but not including, at. Adjacent fillers leave an empty
    // run, which is skipped. For the words A, filler, B, C the calls are keep(A, 2) and keep(B C,
    // 4), and 6 is returned.
    auto endRun = [&](size_t at) {
        if (at > run) {
            keep(p + 2 * run, 2 * (at - run));
            kept += 2 * (at - run);
        }
    };
    for (size_t i = 0; i < words;) {
        // Samples up to the next token stay in the run.
        const size_t t = firstWordAtLeast(p, i, words, 0xFFF1);
        if (t == words)
            break;
        const unsigned w = p[2 * t] | (p[2 * t + 1] << 8);
        i = t + 1;
        switch (w) {
        // Only a filler ends a run; the other tokens are logged at most and stay in the data.
        case STK_FILLER:
            endRun(t);
            run = t + 1;
            break;
        case 0xFFF1:
            acqlog(8, "0xfff1");
            break;
        case STK_DBG_SEQNO:
            acqlog(8, "STK_DBG_SEQNO");
            break;
        case STK_EOT:
            acqlog(8, "STK_EOT");
            break;
        case STK_CFG:
            acqlog(8, "STK_CFG");
            break;
        case STK_RLEZ:
            // The count follows in the next word, which must not be read when the token is the
            // frame's last word.
            if (t + 1 == words)
                acqlog(4, "Token RLEZ at end of block");
            else {
                unsigned next = p[2 * t + 2] | (p[2 * t + 3] << 8);
                if (next > 10000)
                    acqlog(4, "RLEZ with %x", next);
            }
            break;
        default:
            break;
        }
    }
    // The words behind the last filler, or the whole frame if it has none, are still pending here.
    endRun(words);
    return kept;
}

} // namespace

ssize_t removeFillers(void *data, ssize_t len)
{
    if (!data || len <= 0)
        return 0;
    unsigned char *p = static_cast<unsigned char *>(data);
    unsigned char *out = p;
    filterRuns(p, static_cast<size_t>(len) / 2, [&](const unsigned char *run, size_t n) {
        // Source and target may overlap, hence memmove. Until the first filler is met, the data is
        // already in place and nothing moves.
        if (out != run)
            std::memmove(out, run, n);
        out += n;
    });
    return out - p;
}

void StreamFilter::connect(Fifo *raw, ImageFind3 *finder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_raw = raw;
    m_finder = finder;
}

int StreamFilter::preProcessFrame(void *data, ssize_t len)
{
    if (!data || len <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_removeFiller.load(std::memory_order_relaxed)) {
        if (filterIntoFifos(static_cast<const unsigned char *>(data), static_cast<size_t>(len)))
            return 0;
        len = removeFillers(data, len);
    }
    // A frame made up of fillers alone ends here as a success.
    if (len == 0)
        return 0;
    const char *bytes = static_cast<const char *>(data);
    unsigned n = static_cast<unsigned>(len);
    // A failed finder write is only logged; the raw FIFO still gets the frame and alone decides
    // the return value.
    if (m_finder && m_finder->WriteFIFO(bytes, n) != 0)
        acqlog(2, "%s fifo write error - in ImageFind3", kFilterName);
    if (m_opmode.load(std::memory_order_relaxed) == 2 || !m_raw)
        return 0;
    // The sum is 64 bits wide so that it cannot wrap. The 16 bytes kept free match the reserve
    // call of the direct path: an empty FIFO of size 1024 takes 1007 bytes but not 1008.
    if (static_cast<uint64_t>(m_raw->fill()) + n + 16 < m_raw->size()) {
        if (m_raw->write(bytes, n) == 0)
            return 0;
        acqlog(2, "%s fifo write error - image data corrupted", kFilterName);
        return -1024;
    }
    acqlog(3, "%s FIFO overflow - no space available for new data", kFilterName);
    return -1024;
}

bool StreamFilter::filterIntoFifos(const unsigned char *frame, size_t len)
{
    const size_t words = len / 2;
    if (words * 2 > 0xFFFFFFFFu)
        return false;
    // The filtered length is not known yet, so the unfiltered one is reserved; filtering can only
    // shorten it.
    const unsigned room = static_cast<unsigned>(words * 2);
    const bool toRaw = m_raw && m_opmode.load(std::memory_order_relaxed) != 2;
    Fifo::Space finderSpace, rawSpace;
    if (m_finder && !m_finder->reserveFIFO(room, finderSpace))
        return false;
    // Both reservations must succeed before a byte is copied. On failure here the finder's space
    // is left uncommitted, and the caller can offer the frame again.
    if (toRaw && !m_raw->reserve(room, rawSpace, 16))
        return false;
    filterRuns(frame, words, [&](const unsigned char *run, size_t n) {
        finderSpace.append(run, static_cast<unsigned>(n));
        rawSpace.append(run, static_cast<unsigned>(n));
    });
    if (m_finder)
        m_finder->commitFIFO(finderSpace);
    if (toRaw)
        m_raw->commit(rawSpace);
    return true;
}

int StreamFilter::sendConfig(const char *text)
{
    std::string block = makeConfigBlock(text);
    if (block.empty()) {
        if (!text || !*text)
            return 0;
        // The length word holds at most 65535 bytes: the scan would run
        // with the settings of the one before.
        acqlog(3, "%s configuration of %zu bytes does not fit into a configuration block, not sent", __func__,
               std::strlen(text));
        return -8;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    int rc = 0;
    if (m_raw)
        rc = m_raw->write(block.data(), static_cast<unsigned>(block.size()));
    // The finder gets the block even if the raw write failed, but its own error is returned only
    // when the raw write succeeded.
    if (m_finder) {
        int frc = m_finder->WriteFIFO(block.data(), static_cast<unsigned>(block.size()));
        if (rc == 0)
            rc = frc;
    }
    return rc;
}

int StreamFilter::sendToken(uint16_t token)
{
    // Low byte first, twice: STK_EOT becomes FB FF FB FF.
    const char words[4] = {static_cast<char>(token & 0xFF), static_cast<char>(token >> 8),
                           static_cast<char>(token & 0xFF), static_cast<char>(token >> 8)};
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_finder)
        m_finder->WriteFIFO(words, sizeof words);
    return m_raw ? m_raw->write(words, sizeof words) : 0;
}
