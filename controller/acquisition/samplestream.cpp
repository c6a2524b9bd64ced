#include "samplestream.h"

#include "acqlog.h"
#include "fifo.h"
#include "platefinder.h"

#include <cstring>

namespace {
const char kFilterName[] = "int VROSample2::preProcessFrame(void*, ssize_t)";
}

unsigned configBlockTextSize(size_t textLen) { return static_cast<unsigned>((textLen + 2) & ~static_cast<size_t>(1)); }

std::string makeConfigBlock(const char *text)
{
    if (!text || !*text)
        return std::string();
    size_t len = std::strlen(text);
    unsigned n = configBlockTextSize(len);
    if (n > 0xFFFF)
        return std::string();
    std::string block;
    block.reserve(4 + n);
    block.push_back(static_cast<char>(0xFC));
    block.push_back(static_cast<char>(0xFF));
    block.push_back(static_cast<char>(n & 0xFF));
    block.push_back(static_cast<char>(n >> 8));
    block.append(text, len);
    block.append(n - len, '\0');
    return block;
}

ssize_t removeFillers(void *data, ssize_t len)
{
    if (!data || len <= 0)
        return 0;
    unsigned char *p = static_cast<unsigned char *>(data);
    size_t words = static_cast<size_t>(len) / 2;
    size_t kept = 0;
    for (size_t i = 0; i < words;) {
        // The samples up to the next token move as one run.
        const size_t t = firstWordAtLeast(p, i, words, 0xFFF1);
        if (kept != i && t > i)
            std::memmove(p + 2 * kept, p + 2 * i, 2 * (t - i));
        kept += t - i;
        if (t == words)
            break;
        const unsigned w = p[2 * t] | (p[2 * t + 1] << 8);
        i = t + 1;
        if (w == STK_FILLER)
            continue;
        switch (w) {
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
        if (kept != t) {
            p[2 * kept] = p[2 * t];
            p[2 * kept + 1] = p[2 * t + 1];
        }
        ++kept;
    }
    return static_cast<ssize_t>(kept * 2);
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
    if (m_removeFiller.load(std::memory_order_relaxed))
        len = removeFillers(data, len);
    if (len == 0)
        return 0;
    const char *bytes = static_cast<const char *>(data);
    unsigned n = static_cast<unsigned>(len);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_finder && m_finder->WriteFIFO(bytes, n) != 0)
        acqlog(2, "%s fifo write error - in ImageFind3", kFilterName);
    if (m_opmode.load(std::memory_order_relaxed) == 2 || !m_raw)
        return 0;
    if (static_cast<uint64_t>(m_raw->fill()) + n + 16 < m_raw->size()) {
        if (m_raw->write(bytes, n) == 0)
            return 0;
        acqlog(2, "%s fifo write error - image data corrupted", kFilterName);
        return -1024;
    }
    acqlog(3, "%s FIFO overflow - no space available for new data", kFilterName);
    return -1024;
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
    if (m_finder) {
        int frc = m_finder->WriteFIFO(block.data(), static_cast<unsigned>(block.size()));
        if (rc == 0)
            rc = frc;
    }
    return rc;
}

int StreamFilter::sendToken(uint16_t token)
{
    const char words[4] = {static_cast<char>(token & 0xFF), static_cast<char>(token >> 8),
                           static_cast<char>(token & 0xFF), static_cast<char>(token >> 8)};
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_finder)
        m_finder->WriteFIFO(words, sizeof words);
    return m_raw ? m_raw->write(words, sizeof words) : 0;
}
