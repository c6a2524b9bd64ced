// Image assembly: mode and geometry, the row collector, de-flash, binning,
// relevant-pixel statistics and the file set.

#include "imagegenerator.h"

#include "acqlog.h"
#include "atomicfile.h"
#include "jsonconv.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool hasMember(const Json::Value &obj, const char *key)
{
    // The type is tested first because JsonCpp's isMember raises an error on a value that is
    // neither an object nor null.
    return obj.isObject() && obj.isMember(key);
}

int modeInt(const Json::Value &mode, const char *key, int def)
{
    // The default stands in for a missing key only; a key that is present is converted, whatever
    // its value.
    return hasMember(mode, key) ? Json::asInt(Json::member(mode, key)) : def;
}

// The integer after "key" in a Range text, 0 when the key is missing.
long rangeNumber(const std::string &range, const char *key)
{
    size_t p = range.find(key);
    if (p == std::string::npos)
        return 0;
    // strtol stops at the first character that is no digit, so "lo=5000 up=990000" yields 5000 for
    // "lo=".
    return std::strtol(range.c_str() + p + std::strlen(key), nullptr, 10);
}

Json::Value presentationStates(const Json::Value &mode, int mirror)
{
    // The list has two entries in a fixed order, ORIGINAL and then INITIAL. Optional members are
    // left out when the mode has no matching key, while Rotation falls back to 0.
    Json::Value states(Json::arrayValue);
    Json::Value original(Json::objectValue);
    original["PresentationStateType"] = "ORIGINAL";
    original["Rotation"] = hasMember(mode, "Rotation") ? Json::member(mode, "Rotation") : Json::Value(0);
    original["MirrorMode"] = mirror >= 1 ? "HORIZONTAL" : "NONE";
    if (hasMember(mode, "NoiseReductionScript"))
        original["LegacyFilterScript"] = Json::member(mode, "NoiseReductionScript");
    states.append(original);

    Json::Value initial(Json::objectValue);
    initial["PresentationStateType"] = "INITIAL";
    std::string range = hasMember(mode, "Range") ? Json::asString(Json::member(mode, "Range")) : std::string();
    // Window limits and gamma are given only for a range that contains AutoGrayRange. The limits
    // are scaled by a million: "AutoGrayRange lo=5000 up=990000 htyp=3" gives 0.005, 0.99 and a
    // gamma of 2.0.
    if (range.find("AutoGrayRange") != std::string::npos) {
        long lo = rangeNumber(range, "lo=");
        long up = rangeNumber(range, "up=");
        long htyp = rangeNumber(range, "htyp=");
        initial["WindowingMode"] = "AUTOMATIC";
        initial["LimitLow"] = lo / 1000000.0;
        initial["LimitHigh"] = up / 1000000.0;
        initial["Gamma"] = htyp == 3 ? 2.0 : (htyp == 9 ? 0.5 : 1.0);
    }
    if (hasMember(mode, "Script"))
        initial["LegacyFilterScript"] = Json::member(mode, "Script");
    states.append(initial);
    return states;
}

// base + suffix in a 1024-byte name; false when it does not fit.
bool fileName(std::string &out, const char *base, const char *suffix)
{
    char buf[1024];
    // snprintf returns the length the full text would have had, so a cut name is noticed. The
    // longest name that fits has 1023 characters.
    int n = std::snprintf(buf, sizeof buf, "%s%s", base, suffix);
    if (n < 0 || n >= static_cast<int>(sizeof buf))
        return false;
    out = buf;
    return true;
}

// The per-pixel loops below run for every sample of every image; they are
// written so that the compiler can vectorise them.
#if defined(__GNUC__) && !defined(__clang__)
#define ACQ_VECTOR_LOOP __attribute__((optimize("O3")))
#else
#define ACQ_VECTOR_LOOP
#endif

// Index of the first token word at or after j (n when there is none).
// Blocks of 32 words are tested at once: a union of flags has no early
// exit, so the compiler can vectorise it.
ACQ_VECTOR_LOOP long sampleRunEnd(const uint16_t *__restrict w, long j, long n)
{
    while (j + 32 <= n) {
        uint16_t tokens = 0;
        for (int k = 0; k < 32; ++k)
            tokens |= w[j + k] >= STK_SCAN_END ? 1 : 0;
        if (tokens != 0)
            break;
        j += 32;
    }
    // Finds the exact position, either within the block that holds a token or in the last words,
    // which are too few for a block.
    while (j < n && w[j] < STK_SCAN_END)
        ++j;
    return j;
}

// A pixel that stands out above the pixel above it by more than t becomes
// the mean of its neighbours above and below.
// A threshold of 0 to 65535 is worked in 16-bit lanes: p - a > t is then
// a saturated difference above t, and (a + b) / 2 the mean without carry.
ACQ_VECTOR_LOOP void deflashRow(uint16_t *__restrict row, const uint16_t *__restrict above,
                                const uint16_t *__restrict below, int width, int t)
{
    // The row above has been through this filter already, since collect works in place from top to
    // bottom. With t = 5000, a pixel of 9000 between 3000 above and 3200 below rises by 6000 and
    // becomes 3100.
    if (t >= 0 && t <= 0xFFFF) {
        const uint16_t t16 = static_cast<uint16_t>(t);
        for (int x = 0; x < width; ++x) {
            const uint16_t p = row[x], a = above[x], b = below[x];
            const uint16_t rise = static_cast<uint16_t>(p > a ? p - a : 0);
            // Common bits plus half of the differing bits give the mean without a 17th bit: for 7
            // and 4 this is 4 + 1 = 5, the same as 11 / 2.
            const uint16_t mean = static_cast<uint16_t>((a & b) + ((a ^ b) >> 1));
            row[x] = rise > t16 ? mean : p;
        }
        return;
    }
    // Thresholds outside 16 bits take plain int arithmetic. Above 65535 no pixel can qualify;
    // below 0 even a pixel slightly darker than the one above is replaced.
    for (int x = 0; x < width; ++x) {
        int p = row[x], a = above[x], b = below[x];
        row[x] = static_cast<uint16_t>(p - a > t ? (a + b) / 2 : p);
    }
}

// Running values that measureRow takes in and updates, so a window can be measured row by row.
struct WindowStats {
    uint16_t maxPix, minPix;
    uint64_t sum;
};

// The window's part of one row. The sum runs in 32-bit pieces of at most
// 65536 samples (65536 x 65535 < 2^32), which vectorise where a 64-bit sum
// of 16-bit values does not; so does the minimum without a branch.
ACQ_VECTOR_LOOP void measureRow(const uint16_t *__restrict row, long long from, long long to, uint16_t def,
                                WindowStats *st)
{
    uint16_t mx = st->maxPix, mn = st->minPix;
    uint64_t sum = 0;
    const uint16_t *p = row + from;
    long long left = to - from;
    while (left > 0) {
        const int n = left > 65536 ? 65536 : static_cast<int>(left);
        uint32_t part = 0;
        for (int x = 0; x < n; ++x) {
            const uint16_t v = p[x];
            mx = v > mx ? v : mx;
            // 0 and the no-data value count as 0xFFFF (a mask, not a branch)
            const uint16_t ignored = static_cast<uint16_t>(-static_cast<uint16_t>((v == 0) | (v == def)));
            // Setting all bits makes an ignored sample 0xFFFF, which cannot lower the minimum: 0
            // becomes 0xFFFF while 1200 stays 1200. Maximum and sum still take in every sample.
            const uint16_t candidate = static_cast<uint16_t>(v | ignored);
            mn = candidate < mn ? candidate : mn;
            part += v;
        }
        sum += part;
        p += n;
        left -= n;
    }
    st->maxPix = mx;
    st->minPix = mn;
    st->sum += sum;
}

} // namespace

// The table gets 65536 entries, as many as a 16-bit sample has values.
ImageGenerator::ImageGenerator() : m_lut(65536, 0) {}

ImageGenerator::~ImageGenerator()
{
    // An image that is still being written when the object goes away is aborted and not left open.
    if (m_png || m_file)
        PNGabort();
}

int ImageGenerator::imageWidth() const
{
    // Both bounds belong to the image, so X_anf 10 and X_end 19 make 10 columns. The result is
    // zero or negative when the end lies before the start, and callers must test for that.
    long long w = static_cast<long long>(m_xEnd) - m_xAnf + 1;
    return w > 0xFFFF ? 0 : static_cast<int>(w); // a stream line has at most 65535 columns
}

int ImageGenerator::imageHeight() const
{
    if (m_binning < 1)
        return 0;
    // Binning divides the raw rows, dropping an odd last one, and interpolation repeats the
    // result: 11 rows with binning 2 and Interpolate_y 3 give 3 * 5 = 15. The 64-bit arithmetic
    // keeps extreme bounds from overflowing before the range check.
    long long h = static_cast<long long>(m_interpolateY) * ((static_cast<long long>(m_yEnd) - m_yAnf + 1) / m_binning);
    return h > 0x7FFFFFFFLL ? 0 : static_cast<int>(h); // 0: no usable image
}

int ImageGenerator::Init(Json::Value &metadata)
{
    try {
        // Works on a copy: the caller's metadata stays unchanged, and everything found out later
        // about the image is added to m_meta, which generateImage writes to the side file.
        m_meta = metadata;
        if (!m_meta.isObject())
            m_meta = Json::Value(Json::objectValue);
        const Json::Value &mode = Json::member(m_meta, "AcquisitionModeContent");
        m_binning = modeInt(mode, "Binning", 1);
        m_interpolateY = modeInt(mode, "Interpolate_y", 1);
        m_deflash = modeInt(mode, "Deflash", 5000);
        m_defPixel = static_cast<uint16_t>(modeInt(mode, "DefPixelValue", 0));
        // The windows are percentages of the image's width and height, held to 0 to 100 so that
        // GetDoseValue cannot get a start outside the image.
        m_windowX = std::min(100, std::max(0, modeInt(mode, "MWindow_X", 80)));
        m_windowY = std::min(100, std::max(0, modeInt(mode, "MWindow_Y", 80)));

        const Json::Value &info = Json::member(m_meta, "AdditionalScanInfo");
        m_xAnf = modeInt(info, "X_anf", 0);
        m_yAnf = modeInt(info, "Y_anf", 0);
        m_xEnd = modeInt(info, "X_end", 0);
        m_yEnd = modeInt(info, "Y_end", 0);
        m_filepos = hasMember(info, "Filepos") ? Json::asInt64(Json::member(info, "Filepos")) : 0;
        std::string temp = hasMember(info, "PathTempfile") ? Json::asString(Json::member(info, "PathTempfile")) : "";
        std::snprintf(m_tempFile, sizeof m_tempFile, "%s", temp.c_str());

        m_mirror = modeInt(mode, "Mirror", 0);
        m_meta["PresentationStates"] = presentationStates(mode, m_mirror);

        // Binning pairs two rows; other values have no defined image.
        m_modeValid = (m_binning == 1 || m_binning == 2) && m_interpolateY >= 1 && m_interpolateY <= 64;
        // generateImage refuses to run while m_modeValid is false, so a caller who ignores this
        // result still gets no image from such a mode.
        if (!m_modeValid) {
            acqlog(3, "Init unusable mode: Binning=%d Interpolate_y=%d", m_binning, m_interpolateY);
            return -50;
        }
        return 0;
    } catch (...) {
        // Values that cannot be converted end up here and also make the mode unusable.
        m_modeValid = false;
        return -8;
    }
}

int ImageGenerator::GetDoseValue(const uint16_t *row, int width, int height, int y, int final)
{
    // The pointer is needed for the final call too, even when that call measures nothing.
    if (!row)
        return -50;
    // The window is centred: a width of 1000 and a window of 80 percent give the columns 100 to
    // 899, with endX one past the last.
    const long long startX = (static_cast<long long>(100 - m_windowX) * width) / 200;
    const long long endX = width - startX;
    // The vertical window is worked in raw rows, because y is the raw row counter of collect. That
    // counter runs downwards, which does not matter as the window lies symmetrically. A height of
    // 500 with binning 2 makes 1000 rows, and 80 percent then starts at 100.
    const long long rows = static_cast<long long>(height) * m_binning;
    const long long startY = ((100 - m_windowY) * rows) / 200;
    const long long endY = rows - startY;
    if (y >= startY && y <= endY) {
        WindowStats st{m_maxPix, m_minPix, m_sum};
        measureRow(row, startX, endX, m_defPixel, &st);
        m_maxPix = st.maxPix;
        m_minPix = st.minPix;
        m_sum = st.sum;
    }
    if (final > 0) {
        // With binning 2 one averaged row stands for two raw ones, so the sample count is divided
        // as well.
        long long count = ((endX - startX) * (endY - startY)) / m_binning;
        acqlog(7, "GetDoseValue Start_X=%lld Start_Y=%lld End_X=%lld End_Y=%lld akt_y=%d Sum=%llu Cnt=%lld", startX,
               startY, endX, endY, y, static_cast<unsigned long long>(m_sum), count);
        // An empty window gives an average of 0 instead of a division by zero. The sum is cleared
        // afterwards, while maximum and minimum stay until collect resets them.
        m_avgPix = count > 0 ? static_cast<uint16_t>(m_sum / static_cast<unsigned long long>(count)) : 0;
        m_sum = 0;
    } else {
        m_avgPix = 0;
    }
    return 0;
}

// Takes one finished raw row and writes whatever image rows it completes. Without binning that is
// the row itself; with binning the first row of a pair is only kept in pair, and the second one
// triggers the output. A negative result comes from the PNG writer.
int ImageGenerator::PushLine(const uint16_t *row, int width, uint16_t *pair, bool second, int y)
{
    const int height = (m_yEnd - m_yAnf + 1) / m_binning;
    if (m_binning <= 1) {
        // Each row is written m_interpolateY times but measured once, so repeated rows do not
        // count twice in the statistics.
        for (int i = 0; i < m_interpolateY; ++i) {
            int r = PNGwriteRow(row);
            if (r < 0)
                return r;
        }
        return GetDoseValue(row, width, height, y, 0);
    }
    if (!second) {
        std::memcpy(pair, row, sizeof(uint16_t) * width);
        return 0;
    }
    // The sum is formed in int and cannot overflow 16 bits; the mean is rounded down, so 5 and 8
    // give 6.
    for (int x = 0; x < width; ++x)
        pair[x] = static_cast<uint16_t>((pair[x] + row[x]) >> 1);
    for (int i = 0; i < m_interpolateY; ++i) {
        int r = PNGwriteRow(pair);
        if (r < 0)
            return r;
    }
    return GetDoseValue(pair, width, height, y, 0);
}

int ImageGenerator::CollectandWriteImagebyLineWithOneRange()
{
    // No exception leaves this method: each becomes a negative code, and the source is closed here
    // because collect had no chance to do so.
    try {
        return collect();
    } catch (const std::bad_alloc &) {
        acqlog(3, "can't allocate Buffer for line reconstruction");
        if (m_source)
            m_source->close();
        return -8;
    } catch (...) {
        if (m_source)
            m_source->close();
        return -11;
    }
}

// Reads the word stream block by block, sorts tokens from samples, and assembles one row at a time
// between the image's column bounds. Finished rows pass through arrive (de-flash), release
// (pairing) and PushLine (output and statistics). The loop ends when counter falls below zero or
// rc is set; both stay variables of this call, so the parser can stop and go on in the middle of a
// line.
int ImageGenerator::collect()
{
    static const char *fn = "CollectandWriteImagebyLineWithOneRange";
    acqlog(7, "%s entry", fn);
    acqlog(5, "%s opening tempfile %s", fn, m_tempFile);
    // A source that is already set is used as it is; only without one is the temporary file read.
    if (!m_source)
        m_source.reset(new TempFileWordSource(scannerPath(m_tempFile), m_endOfStream, m_abort));
    RawWordSource &src = *m_source;
    if (src.open() != 0) {
        acqlog(3, "%s Can't open temporary image data file from internal memory", fn);
        return -1;
    }
    // The extremes start at the opposite ends of the range so that the first measured sample
    // replaces them.
    m_maxPix = 0;
    m_minPix = 0xFFFF;
    m_sum = 0;

    const int width = imageWidth();
    const int rowsTotal = m_yEnd - m_yAnf + 1;
    const int height = m_binning > 0 ? rowsTotal / m_binning : 0;
    acqlog(5, "      Raw Size:   %i x %i", width, height);
    acqlog(5, "      Image Size: %u x %u = %lld Bytes", width, height * m_interpolateY,
           2LL * width * height * m_interpolateY);
    acqlog(5, "      Start X,Y=%i,%i , End X,Y=%i,%i", m_xAnf, m_yAnf, m_xEnd, m_yEnd);
    acqlog(5, "      Binning=%i ,Interpolate_Y=%i", m_binning, m_interpolateY);
    acqlog(5, "      R-Tempfile=%s, Startposition=%lld", src.name(), static_cast<long long>(m_filepos));
    // Must come before the buffers are made, since a negative width would turn into a huge vector
    // size.
    if (width <= 0 || rowsTotal <= 0) {
        src.close();
        return -50;
    }

    std::vector<uint16_t> row(width), pair(width);
    // Three buffers hold the row above, the row being judged and the row below; they are used in
    // rotation, which spares copying rows.
    std::vector<uint16_t> flash[3];
    if (m_deflash != 0)
        for (auto &b : flash)
            b.resize(width);

    if (src.seek(m_filepos) != 0) {
        // Reading from elsewhere would make a wrong image.
        acqlog(3, "%s can't set File readpointer to Offset %lld", fn, static_cast<long long>(m_filepos));
        src.close();
        return -11;
    }

    // Counts the rows still to start. Each line start lowers it, so with 3 rows it reads 2, 1 and
    // 0 during the rows, and -1 says that the last one is complete.
    int counter = rowsTotal;
    int rc = 0;
    bool second = false; // next released row is the second of a pair
    long arrived = 0;    // rows that reached the de-flash stage

    auto release = [&](const uint16_t *r, int y) {
        // After a failed write later rows are dropped and the first error code is kept.
        if (rc == 0)
            rc = PushLine(r, width, pair.data(), second, y);
        if (m_binning > 1)
            second = !second;
    };
    // The row in progress; with de-flash it is assembled in place in the
    // stage's next buffer (the one whose row has gone through already).
    uint16_t *rp = m_deflash != 0 ? flash[0].data() : row.data();
    auto arrive = [&](int y) {
        if (m_deflash == 0) {
            release(row.data(), y);
            return;
        }
        // A row can be judged only when the one below it is there, so output lags one row behind.
        // The first arrival releases nothing; the second releases row 1 unfiltered, as it has no
        // row above; the third filters row 2 between rows 1 and 3 and releases it. Buffer 0 is
        // then free for row 4, because the filtered row 2 is the upper neighbour from then on.
        uint16_t *cur = rp;
        ++arrived;
        rp = flash[arrived % 3].data();
        if (arrived >= 2) {
            uint16_t *prev = flash[(arrived - 2) % 3].data();
            if (arrived >= 3)
                deflashRow(prev, flash[(arrived - 3) % 3].data(), cur, width, m_deflash);
            release(prev, y);
        }
    };

    // Word parser state; an argument word may arrive in the next block.
    enum Expect { kNone, kSolCount, kRlezCount, kSeqno, kCfgLength, kCfgSkip };
    // Lives outside the read loop because a token may be the last word of one block and its
    // argument the first of the next.
    Expect expect = kNone;
    unsigned cfgSkip = 0;
    long col = 0;       // column of the next pixel
    int kept = 0;       // samples of the row in progress (high-water mark)
    bool inRow = false; // a line start of the image has been read
    bool eot = false;
    const long xAnf = m_xAnf, xEnd = m_xEnd;
    const uint16_t def = m_defPixel;

    auto emptyColumns = [&](long n) {
        if (counter >= 0 && inRow) {
            // Only the part inside the image's columns is stored. With xAnf 10 and col 0, a gap of
            // 15 fills the first 5 pixels and sets kept to 5. A count of 0 makes hi smaller than
            // lo and stores nothing.
            long lo = std::max(col, xAnf), hi = std::min(col + n - 1, xEnd);
            for (long c = lo; c <= hi; ++c)
                rp[c - xAnf] = def;
            if (hi >= lo)
                kept = static_cast<int>(hi - xAnf + 1);
        }
        // The column advances even when nothing is stored; otherwise later samples of the line
        // would land too far to the left.
        col += n;
    };
    auto finishRow = [&]() {
        // Columns the line did not reach get the no-data value. Without this they would show
        // pixels of an older row, since the buffers are reused.
        for (int x = kept; x < width; ++x)
            rp[x] = def;
        arrive(counter);
    };

    std::vector<uint16_t> words(kReadWords);
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastData = Clock::now(); // the wait is counted from here
    bool fresh = false;                        // words read since lastData
    bool warned = false;
    unsigned long blocks = 0;
    while (counter >= 0 && rc == 0) {
        // May return fewer words than asked for, or none, while the scan is still writing; only a
        // negative count is an error.
        long n = src.read(words.data(), kReadWords);
        if (n < 0) {
            acqlog(3, "%s read error in tempfile %s", fn, src.name());
            rc = -11;
            break;
        }
        for (long i = 0; i < n; ++i) {
            const uint16_t w = words[i];
            // Pending arguments are handled before the word is looked at as a token, because an
            // argument can be any 16-bit value, including one that equals a token.
            switch (expect) {
            case kSolCount:
                expect = kNone;
                emptyColumns(w);
                continue;
            case kRlezCount:
                expect = kNone;
                emptyColumns(w);
                continue;
            case kSeqno:
                expect = kNone;
                acqlog(7, "Read Seqno : %u", w);
                continue;
            case kCfgLength:
                acqlog(4, "Start wrong ConfigMode");
                // The length is rounded up to whole words at two per word, so 5 skips 3. At least
                // one word is skipped, as the unsigned counter would wrap round if it started from
                // 0.
                cfgSkip = std::max(1u, (static_cast<unsigned>(w) + 1) / 2);
                expect = kCfgSkip;
                continue;
            case kCfgSkip:
                if (--cfgSkip == 0)
                    expect = kNone;
                continue;
            case kNone:
                break;
            }
            if (w < STK_SCAN_END) {
                // A run of samples: columns col .. col + run - 1.
                long j = sampleRunEnd(words.data(), i + 1, n);
                const long run = j - i;
                if (counter >= 0 && inRow) {
                    long lo = std::max(col, xAnf), hi = std::min(col + run - 1, xEnd);
                    if (hi >= lo) {
                        // Copies only the overlap of the run with the image. For col 5, a run of
                        // 10 and the bounds 8 to 11, four samples are taken from the run's fourth
                        // word and put at the row's start.
                        std::memcpy(rp + (lo - xAnf), &words[i + (lo - col)], sizeof(uint16_t) * (hi - lo + 1));
                        kept = static_cast<int>(hi - xAnf + 1);
                    }
                }
                col += run;
                // The loop's own increment then lands on the token that ended the run.
                i = j - 1;
                continue;
            }
            switch (w) {
            case STK_SOL:
                // A line start also ends the line before it, so the image's last row is completed
                // by the line start that follows, by an end token or by the end of the file.
                if (counter >= 0 && inRow)
                    finishRow();
                inRow = true;
                kept = 0;
                col = 0;
                // Lines beyond the image push the counter below zero. The rest of the block is
                // still parsed, but the tests for counter >= 0 keep it from being stored.
                --counter;
                expect = kSolCount;
                break;
            case STK_RLEZ:
                expect = kRlezCount;
                break;
            case STK_FILLER:
                break;
            case STK_DBG_SEQNO:
                expect = kSeqno;
                break;
            case STK_CFG:
                acqlog(4, "Wrong ConfigMode Token detectet");
                expect = kCfgLength;
                break;
            case STK_EOT:
                acqlog(5, "%s End of Transmission Token detectet", fn);
                if (counter >= 0) {
                    if (inRow) {
                        // The end token completes the row in progress. If that was the last row,
                        // counter drops to -1 and the image is whole; otherwise eot marks a stream
                        // that is too short.
                        finishRow();
                        --counter;
                    }
                    inRow = false;
                    eot = true;
                } else {
                    acqlog(5, "%s setting rowCnt from %d to -1", fn, counter);
                    counter = -1;
                }
                break;
            case STK_SCAN_END:
                acqlog(5, "SCAN_END Token detectet");
                break;
            default:
                break;
            }
        }
        // Tested before eot, so that an end token which completes the last row counts as success.
        if (rc != 0 || counter < 0)
            break;
        if (eot) {
            acqlog(3, "%s stream ended after %d of %d rows", fn, rowsTotal - 1 - counter, rowsTotal);
            rc = -11;
            break;
        }
        if (n > 0)
            fresh = true;
        // While full blocks keep coming the wait below is never reached, so the abort request is
        // polled here, once in 1024 blocks to keep the cost low.
        if (++blocks % 1024 == 0 && m_abort && m_abort()) {
            acqlog(4, "%s image generation aborted", fn);
            rc = -11;
            break;
        }
        // A full block suggests that more data is ready, so reading goes on without touching the
        // clock.
        if (static_cast<size_t>(n) == kReadWords)
            continue;
        // The clock is read once the data runs short, not for every block.
        if (fresh) {
            lastData = Clock::now();
            fresh = false;
        }
        // Logged once per shortage; the flag is cleared when the wait reports new data.
        if (!warned) {
            acqlog(4, "%s End of tempfile reached. Can only read %li data words instead of %zu (rowCnt=%d of %d)", fn,
                   n, kReadWords, counter, rowsTotal);
            warned = true;
        }
        const long long idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastData).count();
        if (idleMs >= m_rowTimeoutMs) {
            acqlog(3, "%s no data for %lld ms, %d of %d rows missing - aborting the image generation", fn, idleMs,
                   counter + 1, rowsTotal);
            rc = -11;
            break;
        }
        // The wait never goes past the timeout: with 1000 ms allowed and 990 ms already idle it
        // lasts at most 10 ms.
        const int step = static_cast<int>(std::max(1LL, std::min<long long>(kRowWaitStepMs, m_rowTimeoutMs - idleMs)));
        RawWordSource::WaitResult wr = src.wait(step);
        // An abort request overrides the result of the wait, so it takes effect even if data or
        // the end of the stream arrived meanwhile.
        if (wr != RawWordSource::kAborted && m_abort && m_abort())
            wr = RawWordSource::kAborted;
        if (wr == RawWordSource::kData) {
            warned = false;
        } else if (wr == RawWordSource::kPending) {
            // counted against the timeout at the next turn
        } else if (wr == RawWordSource::kEnd && counter == 0 && inRow) {
            // The stream ends in the image's last row (a scan cut short, as
            // a crash leaves it): the row ends where the data ends.
            acqlog(4, "%s tempfile ends in the last row of the image", fn);
            finishRow();
            counter = -1;
        } else if (wr == RawWordSource::kEnd) {
            acqlog(3, "%s tempfile ended after %d of %d rows - aborting the image generation", fn,
                   rowsTotal - 1 - counter, rowsTotal);
            rc = -11;
        } else {
            acqlog(4, "%s image generation aborted", fn);
            rc = -11;
        }
    }

    if (rc == 0) {
        if (m_deflash != 0) {
            // The last row has no row below it and is released unfiltered once the loop is over.
            // The y of -1 lies outside the statistics window.
            if (arrived >= 1)
                release(flash[(arrived - 1) % 3].data(), -1);
            acqlog(5, "      using DeFlash filter DeFlash=%i", m_deflash);
        }
        // Closes the statistics by working out the average. The counter is negative by now, so the
        // row passed in is not measured again.
        if (rc == 0)
            GetDoseValue(m_binning > 1 ? pair.data() : row.data(), width, height, counter, 1);
    }
    // Compares the rows really written with the height expected, so an image with missing rows is
    // never reported as complete. Without an open PNG there is nothing to compare.
    if (rc == 0 && m_rowsWritten != m_height && m_png) {
        acqlog(3, "%s %d of %d image rows assembled", fn, m_rowsWritten, m_height);
        rc = -11;
    }
    acqlog(5, "%s closing tempfile %s", fn, src.name());
    src.close();
    if (rc != 0)
        return rc;

    // The minimum is still 0xFFFF if every measured sample was 0 or the no-data value; it is then
    // lowered to the maximum.
    if (m_minPix > m_maxPix)
        m_minPix = m_maxPix;
    m_meta["SmallestRelevantPixelValue"] = static_cast<int>(m_minPix);
    m_meta["LargestRelevantPixelValue"] = static_cast<int>(m_maxPix);
    m_meta["AverageRelevantPixelValue"] = static_cast<int>(m_avgPix);
    acqlog(5, "%s MaxPix=%i MinPix=%i AvgPix=%i", fn, m_maxPix, m_minPix, m_avgPix);
    acqlog(7, "%s exit", fn);
    return 0;
}

// Makes the file set from a base name without an extension. All images are first written under
// temporary names and then renamed, and the JSON side file comes last. A failure of the main image
// or of the side file fails the whole set, while a missing reduced copy is only logged and noted
// in the metadata. Init must have accepted the mode before.
int ImageGenerator::generateImage(const char *base)
{
    static const char *fn = "generateImage";
    if (!base)
        return -50;
    if (!m_modeValid || imageWidth() <= 0 || imageHeight() <= 0) {
        acqlog(3, "%s unusable image geometry %dx%d for %s", fn, imageWidth(), imageHeight(), base);
        return -50;
    }
    // Files of the set: the parts not yet in place, and those renamed to
    // their names already (removed again when the set cannot be completed).
    std::vector<std::string> parts, placed;
    auto removeAll = [&]() {
        for (const auto &f : parts)
            std::remove(f.c_str());
        for (const auto &f : placed)
            std::remove(f.c_str());
    };
    try {
        std::string path, thumbPath, smallPath, jsonPath;
        // All four names are checked before the first file is created, so a name that is too long
        // leaves nothing behind.
        if (!fileName(path, base, ".png") || !fileName(thumbPath, base, "_thumb.png") ||
            !fileName(smallPath, base, "_small.png") || !fileName(jsonPath, base, ".json"))
            return -50;

        std::string pngPart;
        FILE *fp = createPartFile(path, &pngPart);
        if (!fp)
            return -16;
        int r = beginImage(fp, pngPart);
        if (r < 0)
            return r;
        r = CollectandWriteImagebyLineWithOneRange();
        // The row data failed, so the unfinished PNG is dropped before the code of collect is
        // passed on.
        if (r < 0) {
            PNGabort();
            return r;
        }
        // From here on removeAll takes care of the image's temporary file.
        parts.push_back(pngPart);
        r = PNGwriteEnd();
        if (r < 0) {
            acqlog(3, "%s could not complete %s (%d)", fn, path.c_str(), r);
            removeAll();
            return r;
        }

        // The reduced images, each whole under its temporary name.
        std::string thumbPart, smallPart;
        if (m_thumbOn) {
            buildLookupTable(true);
            acqlog(7, "%s downsizeFactorXY: %d", fn, m_factor);
            thumbPart = reducedPart(thumbPath, m_factor);
            // An empty name means that the reduced copy could not be made. The set goes on without
            // it.
            if (!thumbPart.empty())
                parts.push_back(thumbPart);
        }
        if (m_smallOn) {
            buildLookupTable(false);
            acqlog(7, "%s downsizeFactorXY: %d, using 1", fn, m_factor);
            smallPart = reducedPart(smallPath, 1);
            if (!smallPart.empty())
                parts.push_back(smallPart);
        }

        // Every file in place, the image first, then its reduced copies.
        auto place = [&](const std::string &part, const std::string &name) {
            // The part leaves its list before the rename, so it is never in both lists: success
            // adds the final name to placed, and failure deletes the part at once.
            parts.erase(std::remove(parts.begin(), parts.end(), part), parts.end());
            if (std::rename(part.c_str(), name.c_str()) != 0) {
                acqlog(3, "%s could not put %s in place: %s", fn, name.c_str(), std::strerror(errno));
                std::remove(part.c_str());
                return false;
            }
            placed.push_back(name);
            return true;
        };
        if (!place(pngPart, path)) {
            removeAll();
            return -16;
        }
        // The reference points into m_meta, so the paths set through it appear in the side file.
        // That is why the renames, which decide these entries, come before the JSON text is made.
        Json::Value &info = Json::member(m_meta, "AdditionalScanInfo");
        Json::member(info, "PathImage") = scannerUnmapPath(path);
        if (!m_thumbOn && !m_smallOn) {
            Json::member(info, "PathImageThumb") = "";
        } else {
            if (m_thumbOn) {
                if (!thumbPart.empty() && place(thumbPart, thumbPath)) {
                    Json::member(info, "PathImageThumb") = scannerUnmapPath(thumbPath);
                } else {
                    acqlog(4, "%s thumbnail %s not written", fn, thumbPath.c_str());
                    Json::member(info, "PathImageThumb") = "";
                }
            }
            if (m_smallOn) {
                if (!smallPart.empty() && place(smallPart, smallPath)) {
                    Json::member(info, "PathImageSmall") = scannerUnmapPath(smallPath);
                } else {
                    acqlog(4, "%s downsized image %s not written", fn, smallPath.c_str());
                    // JsonCpp's removeMember accepts only an object or null, hence the test.
                    // Removing the entry keeps a path from incoming metadata from pointing to a
                    // file that was not written.
                    if (info.isObject())
                        info.removeMember("PathImageSmall");
                }
            }
        }

        // The side file completes the set; without it the set is removed.
        Json::StyledWriter writer;
        const std::string text = writer.write(m_meta);
        // Written last, so that whoever finds a new side file also finds the images it names in
        // place.
        int w = replaceFileAtomic(jsonPath, text);
        if (w != 0) {
            acqlog(3, "%s could not write %s (%d)", fn, jsonPath.c_str(), w);
            // This also deletes the images that already carry their final names.
            removeAll();
            return -16;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        // An exception can strike while the PNG is open or between two renames, so both the writer
        // and the files of the set are cleared away.
        PNGabort();
        removeAll();
        return -8;
    } catch (...) {
        PNGabort();
        removeAll();
        return -11;
    }
}
