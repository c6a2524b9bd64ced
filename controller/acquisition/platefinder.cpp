/*
 * Turns a byte stream of little-endian 16-bit words into JSON records, one for each rectangle of
 * samples that passes the size and shape checks. A producer fills the FIFO through WriteFIFO() or
 * reserveFIFO()/commitFIFO(); the thread begun by start() runs image_find(), which reads chunks,
 * lets parseWords() split them into tokens and sample runs, and lets Range2Image() join the runs
 * into ranges. The configuration travels in the same stream and is applied by Init() where it
 * occurs, so it has to come before the samples it describes. Finished records wait in a locked
 * queue until the consumer takes them with front() and pop(). Parser state, blocks and ranges have
 * no lock: they belong to the thread until stop() has joined it.
 */
#include "platefinder.h"

#include <unistd.h>

#include "acqlog.h"
#include "atomicfile.h"
#include "ini2.h"
#include "jsonconv.h"
#include "preview.h"
#include "samplestream.h"
#include "scannerpath.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A member of an object, a null value for anything else (never throws).
const Json::Value &field(const Json::Value &v, const char *key)
{
    // One shared null outlives each call, so the reference returned for a missing member stays
    // valid. A reference to a found member lives no longer than v.
    static const Json::Value null;
    if (!v.isObject())
        return null;
    const Json::Value *m = v.find(key, key + std::strlen(key));
    return m ? *m : null;
}

// The member of an object, made an object when it is none.
Json::Value &objectField(Json::Value &v, const char *key)
{
    // operator[] creates a missing member as null, which the test below then turns into an object.
    // A member of another type is replaced, so its old value is lost.
    Json::Value &m = v[key];
    if (!m.isObject())
        m = Json::Value(Json::objectValue);
    return m;
}

// Reads the low byte first: the bytes 0x34 0x12 give 0x1234. Working byte by byte also allows an
// odd address, which ReadFIFO() passes when a chunk begins with the second half of a word.
inline unsigned wordAt(const unsigned char *p, size_t i)
{
    return p[2 * i] | (p[2 * i + 1] << 8);
}

} // namespace

ImageFind3::ImageFind3() : m_blocks(new Block[kBlockTableSize])
{
    // resetTables() clears just the entries used since the last reset, so the whole table has to
    // start out cleared here.
    for (int i = 0; i < kBlockTableSize; ++i)
        m_blocks[i] = Block{0, 0, 0, -1};
}

ImageFind3::~ImageFind3()
{
    // The thread is joined first, because it still writes to the block table, the configuration
    // buffer and the queue that are freed next.
    stop();
    clear();
    delete[] m_blocks;
    delete[] m_cfgBuf;
}

// ---------------------------------------------------------------- queue

bool ImageFind3::empty()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.empty();
}

// The queue keeps ownership: the pointer is valid until pop() or clear() deletes the record. The
// lock covers the look-up, not the later use of the record.
Json::Value *ImageFind3::front()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.empty() ? nullptr : m_queue.front();
}

void ImageFind3::pop()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty())
        return;
    delete m_queue.front();
    m_queue.pop_front();
}

void ImageFind3::clear()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (Json::Value *v : m_queue)
        delete v;
    m_queue.clear();
}

// Takes ownership of a record made with new; pop() or clear() deletes it. Null is ignored, so
// front() returns null for an empty queue and for nothing else.
void ImageFind3::push(Json::Value *record)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(record);
}

size_t ImageFind3::queueSize()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.size();
}

// ---------------------------------------------------------------- thread

void *ImageFind3::image_find_thread(void *self)
{
    static_cast<ImageFind3 *>(self)->image_find();
    return nullptr;
}

// m_running is 1 while the thread works, -1 when its loop has ended but it is not joined yet, and
// 0 when stopped. Any value but 0 counts as an existing thread, so a new start needs a stop()
// first. Returns 0 also when the thread exists, -8 when it cannot be created.
int ImageFind3::start()
{
    m_imageCount = 0;
    if (m_running.load() != 0) {
        acqlog(7, "%s image_find_thread exists - nothing to do", "start");
        return 0;
    }
    // Set before the thread runs, so that a stop() right after start()
    // cannot be overtaken by the thread.
    m_running = 1;
    if (pthread_create(&m_thread, nullptr, image_find_thread, this) != 0) {
        m_running = 0;
        acqlog(3, "start image_find_thread failed");
        return -8;
    }
    m_hasThread = true;
    acqlog(6, "start image_find_thread OK");
    return 0;
}

void ImageFind3::stop()
{
    acqlog(7, "%s waiting for threads to join", __PRETTY_FUNCTION__);
    // The end of the scan (its last lines and the end token) may still wait
    // in the FIFO: let the thread take it in before it is told to end, so the
    // last plate is not lost. The thread finishes the chunk it holds before
    // it looks at the running flag again. Bounded, so a stuck thread cannot
    // hold up the stopping scan.
    if (m_hasThread && m_running.load() > 0) {
        // Each turn sleeps about a millisecond, so the turn count serves as the time limit in
        // milliseconds.
        const int bound = stopDrainMs();
        for (int waited = 0; waited < bound && pendingBytes() > 0; ++waited)
            usleep(1000);
        if (unsigned left = pendingBytes())
            acqlog(4, "%s %u bytes not processed", __PRETTY_FUNCTION__, left);
    }
    // Cleared before the lock is taken: a thread in pause() either sees the 0 when it tests its
    // condition or is already waiting and gets the notification.
    m_running = 0;
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_wake.notify_all();
    }
    // After the join nothing else runs the parser, so the stream position, the carried byte and
    // the parser state can be reset below without a lock.
    if (m_hasThread)
        pthread_join(m_thread, nullptr);
    acqlog(7, "%s threads joined", __PRETTY_FUNCTION__);
    m_hasThread = false;
    m_thread = pthread_t{};
    // The ending thread has left -1 here, which start() would take for a thread that still exists.
    m_running = 0;
    m_fifo.clear();
    m_streamBytes = 0;
    m_carry = -1;
    // The bytes the parser was in the middle of are gone with the FIFO's
    // content: the next scan starts with a fresh word.
    m_state = 0;
    // The configuration, the line counter and the position of the first line are kept, because
    // wholeStreamRecord() reads them after the stop.
    m_cfgCount = 0;
}

void ImageFind3::setFileName(const char *name)
{
    if (!name)
        name = "";
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by
    // hand; a longer name is cut to one character less than the buffer.
    std::strncpy(m_tempFileName, name, sizeof m_tempFileName);
    m_tempFileName[sizeof m_tempFileName - 1] = 0;
}

unsigned ImageFind3::pendingBytes()
{
    // The FIFO may be being set up by the other side at this moment; the lock makes sure that it
    // is seen either not up, which counts as 0 bytes, or complete.
    std::lock_guard<std::mutex> lock(m_fifoSetup);
    return m_fifo.up() ? m_fifo.fill() : 0;
}

// Called by the producer as well as by the thread, in no fixed order. Test and set-up share one
// lock, so whoever comes first creates the FIFO and the other finds it up.
void ImageFind3::ensureFifo()
{
    std::lock_guard<std::mutex> lock(m_fifoSetup);
    if (!m_fifo.up())
        m_fifo.init(kFifoBlockSize, kFifoBlocks, true);
}

// Waits until minFill bytes are there, the thread is told to end, or ms milliseconds have passed.
// wakeFill may ask the writer to hold back its wake-up until more has gathered; a smaller fill is
// then picked up when the time runs out. m_wantFill is 0 while nobody waits.
void ImageFind3::pause(int ms, unsigned minFill, unsigned wakeFill)
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    // Announced before the fill is looked at, and a writer looks at this
    // after it has published its bytes: one of the two sees the other.
    m_wantFill.store(wakeFill > minFill ? wakeFill : minFill);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return m_running.load() <= 0 || m_fifo.fill() >= minFill; });
    m_wantFill.store(0, std::memory_order_relaxed);
}

void ImageFind3::InitTempFifo()
{
    resetTables();
    ensureFifo();
}

// Forgets the blocks and ranges of the current image. m_lineCounter is left alone, so the line
// numbers, and with them the Y values of the records, run on from one image to the next.
void ImageFind3::resetTables()
{
    m_dataSeen = false;
    m_cutByEnd = false;
    m_assigned = 0;
    m_rangeCount = 0;
    m_blockOpen = false;
    // Only the entries up to the block count (the open block's included)
    // have been written since the last reset.
    const int used = m_blockCount < kBlockTableSize - 1 ? m_blockCount + 1 : kBlockTableSize;
    m_blockCount = 0;
    m_column = 0;
    for (int i = 0; i < used; ++i)
        m_blocks[i] = Block{0, 0, 0, -1};
    std::memset(m_ranges, 0, sizeof m_ranges);
    m_overflow = false;
}

// Emits everything collected so far and starts a new image. Runs at the
// word that ends the image, so samples after it in the same chunk belong to
// the next image.
void ImageFind3::closeImage(const char *why, int emptyLines)
{
    if (why)
        acqlog(7, "%s EL=%i", why, emptyLines);
    // Final, so ranges that reach the current line are emitted too. The caller must have run
    // FinishBlock() before, since an open block is not yet counted and would be wiped by the
    // reset.
    Range2Image(true);
    resetTables();
}

void ImageFind3::image_find()
{
    acqlog(7, "%s starting up", "image_find");
    m_busy = false;
    InitTempFifo();
    m_lineCounter = 0;
    m_endLine = 0;
    m_endLineColumns = 0;
    m_countLost = false;
    m_throughput.clear();
    m_lineStartPos = -1;
    m_firstLinePos = -1;
    m_fifoFillMax = 0;
    int passes = 0;
    while (m_running.load() > 0) {
        bool up;
        {
            std::lock_guard<std::mutex> lock(m_fifoSetup);
            up = m_fifo.up() != nullptr;
        }
        if (!up) {
            InitTempFifo();
            m_lineCounter = 0;
            continue;
        }
        unsigned fill = m_fifo.fill();
        if (fill > m_fifoFillMax)
            m_fifoFillMax = fill;
        // ReadFIFO() sets 0 when it parsed words and no image ended, a positive value after an
        // empty line or a configuration block, -2 after an end token, and -1 when there was no
        // whole word to parse.
        int result = 0;
        int rc = ReadFIFO(&result);
        if (rc != 0) {
            acqlog(3, "%s ReadFifo return = %i", "image_find", rc);
            m_busy = false;
        }
        if (result == 0) {
            m_busy = true;
            // Lets plates that are already complete go out while the scan still runs. The old
            // value is compared, so from 0 this happens on the 52nd pass with data, and the count
            // then starts again.
            if (passes++ > 50) {
                Range2Image(false);
                passes = 0;
            }
            // Sleep only while less than a chunk waits.
            pause(1, kChunk, kWakeFill);
        } else if (result > 0) {
            // The parser has closed the image at the empty line or the
            // configuration block.
            if (!m_dataSeen) {
                passes = 0;
                m_busy = false;
            }
            // An image has just ended or the lines are empty, so a longer wait costs little; a
            // single new byte is enough to end it.
            pause(20, 1);
        } else if (result == -2) {
            // The parser has closed the image at the token already.
            passes = 0;
            // No pause here: the chunk may be followed at once by the data of the next plate, and
            // the loop reads on.
            m_busy = false;
        } else {
            // An empty FIFO does not mean the plate is over. While samples are collected the
            // object stays busy.
            if (!m_dataSeen)
                m_busy = false;
            pause(50, 1);
        }
    }
    // Marks the loop as ended but the thread as not joined; stop() sets it to 0.
    m_running = -1;
    acqlog(7, "%s terminating", "image_find");
    acqlog(7, "%s fifo fill max: %d", "image_find", m_fifoFillMax);
}

// Takes all of the data or none of it, returning -1 when it does not fit. The FIFO is never filled
// to the brim: with a size of 1000 and a fill of 900, 99 bytes are accepted and 100 are refused.
int ImageFind3::WriteFIFO(const char *data, unsigned len)
{
    ensureFifo();
    unsigned fill = m_fifo.fill();
    // Added in 64 bits, so a large len cannot wrap round and pass the test.
    if (static_cast<uint64_t>(fill) + len >= m_fifo.size()) {
        acqlog(3, "%s FIFO overflow[%d%% with %d byte] - no space available for %d new data", __PRETTY_FUNCTION__,
               m_fifo.fillPercent(), fill, len);
        return -1;
    }
    if (m_fifo.write(data, len) != 0) {
        acqlog(2, "%s FIFO write error - image data corrupted", __PRETTY_FUNCTION__);
        return -1;
    }
    wake();
    return 0;
}

// Gives the producer room to write into directly. commitFIFO() must follow with the same space, as
// that call, not this one, wakes the thread.
bool ImageFind3::reserveFIFO(unsigned len, Fifo::Space &space)
{
    ensureFifo();
    return m_fifo.reserve(len, space);
}

void ImageFind3::commitFIFO(Fifo::Space &space)
{
    m_fifo.commit(space);
    wake();
}

void ImageFind3::wake()
{
    // A thread that is busy, or waits for more than there is, is not
    // disturbed (it looks at the FIFO again when its wait ends).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const unsigned want = m_wantFill.load(std::memory_order_relaxed);
    if (want == 0 || m_fifo.fill() < want)
        return;
    // Under the lock of the wait: a thread that has just found the FIFO
    // short is then already waiting and cannot miss this wake-up.
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake.notify_one();
}

// ---------------------------------------------------------------- parser

int ImageFind3::FinishBlock()
{
    // An open block lies at index m_blockCount and becomes part of the table when the count goes
    // up, so calling this with none open is harmless. At kMaxBlocks the count stays, and the next
    // run reuses the same entry; the table therefore has to be larger than kMaxBlocks.
    if (!m_blockOpen)
        return 0;
    m_blockOpen = false;
    if (m_blockCount >= kMaxBlocks) {
        // Reported once per image. Range2Image() uses the same flag for its own table, and
        // resetTables() clears it.
        if (!m_overflow) {
            acqlog(3, "internal Blockbuffer overflow, this may be caused by too much light");
            m_overflow = true;
            return -1024;
        }
        return 0;
    }
    int rc = 0;
    Block &b = m_blocks[m_blockCount];
    if (b.first > m_pixLine + 1) {
        acqlog(5, "Block length terminate at Start %i,%i", b.first, b.line);
        b.first = m_pixLine;
        rc = -1024;
    }
    if (b.last > m_pixLine + 1) {
        acqlog(5, "Block length terminate at End %i,%i", b.last, b.line);
        b.last = m_pixLine;
        rc = -1024;
    }
    ++m_blockCount;
    return rc;
}

// Works as a state machine whose state outlives the call, so a chunk may end anywhere. State 0
// expects samples or a token, 1 the length of a configuration block, 2 its bytes, 4 the count
// after a line start or run token, and 5 a sequence number. base is the stream position of the
// first word in p.
void ImageFind3::parseWords(const unsigned char *p, size_t words, int64_t base, int *result, int *ret,
                            ImagePreviewData *pv)
{
    for (size_t i = 0; i < words; ++i) {
        unsigned w = wordAt(p, i);
        switch (m_state) {
        case 0:
            break;
        case 1: {
            m_cfgLen = w;
            m_cfgCount = 0;
            delete[] m_cfgBuf;
            // Bytes arrive in pairs, so an odd length stores one more: a length of 5 puts 6 bytes
            // in the buffer and the terminator at index 6, which fits in the 8 allocated. If the
            // allocation fails, state 2 counts the bytes and drops them.
            m_cfgBuf = new (std::nothrow) char[m_cfgLen + 3];
            acqlog(5, "Start ConfigMode with %u Bytes", m_cfgLen);
            // A block of length 0 has no data words, so the next word is parsed normally and
            // Init() is not called.
            m_state = m_cfgLen ? 2 : 0;
            continue;
        }
        case 2: {
            if (!m_cfgBuf) {
                acqlog(4, "RFIFO_CFG_DATA token received without RFIFO_START_CFG");
                // The data is dropped, but counted, so the stream after the
                // block is parsed again.
                m_cfgCount += 2;
                if (m_cfgCount >= m_cfgLen)
                    m_state = 0;
                continue;
            }
            m_cfgBuf[m_cfgCount++] = static_cast<char>(p[2 * i]);
            m_cfgBuf[m_cfgCount++] = static_cast<char>(p[2 * i + 1]);
            if (m_cfgCount >= m_cfgLen) {
                m_cfgBuf[m_cfgCount] = 0;
                m_state = 0;
                // Passes the announced length, which leaves out the padding byte of an odd block.
                // The new settings hold from the next word on, even within this chunk.
                int r = Init(m_cfgBuf, static_cast<int>(m_cfgLen));
                if (r != 0)
                    acqlog(3, "ConfigMode finished with error %i", r);
                acqlog(5, "ConfigMode finished");
                *result = 1;
                *ret = r;
            }
            continue;
        }
        case 4:
            if (m_recovering && w == STK_EOT) {
                // A replayed file that ends between a line start (or a run
                // token) and its count: the end of transmission the replay
                // appends is no count, and that line is torn.
                m_state = 0;
                m_countLost = true;
                // Leaves just this switch: the same word goes on to the token switch below and is
                // handled there as the end of transmission.
                break;
            }
            // The count is a number of columns without samples. A line start with count 200 and
            // three samples fills columns 200 to 202; a run token with count 50 then moves on to
            // column 253.
            m_column += static_cast<int>(w);
            m_state = 0;
            // A count that covers the whole line marks an empty line, which ends the image if
            // samples were collected. Each one raises *result, so image_find() sees a positive
            // value.
            if (static_cast<int>(w) >= m_pixLine) {
                ++*result;
                if (m_dataSeen)
                    closeImage("cleaning Tempfile", *result);
            }
            continue;
        case 5:
            acqlog(7, "Read Seqno : %u", w);
            m_state = 0;
            continue;
        default:
            m_state = 0;
            break;
        }

        if (w < STK_SCAN_END) {
            // A run of samples up to the next token.
            const size_t j = firstWordAtLeast(p, i + 1, words, STK_SCAN_END);
            // Samples before the first line start have no line or file position and are skipped.
            if (m_lineStartPos < 0) {
                i = j - 1;
                continue;
            }
            int first = m_column;
            if (pv)
                pv->addPixelValues(p + 2 * i, j - i, m_column);
            m_column += static_cast<int>(j - i);
            m_dataSeen = true;
            m_lastDataLine = m_lineCounter;
            // A run cut by the end of a chunk leaves its block open, and the next chunk extends
            // it: columns 200 to 202 and then 203 to 209 become one block from 200 to 209.
            if (!m_blockOpen) {
                m_blocks[m_blockCount] = Block{m_lineCounter, first, m_column - 1, m_lineStartPos};
                m_blockOpen = true;
            } else {
                m_blocks[m_blockCount].last = m_column - 1;
            }
            i = j - 1;
            continue;
        }

        switch (w) {
        case STK_SCAN_END:
            acqlog(5, "SCAN_END Token detectet");
            break;
        case STK_DBG_SEQNO:
            *ret = FinishBlock();
            m_state = 5;
            break;
        case STK_EOT:
            // Worked out before Range2Image() uses it. The stream counts as cut when it is
            // replayed and samples came in the current line or the one before, so a plate was
            // still being read at the end.
            m_cutByEnd = m_recovering && m_dataSeen && m_lastDataLine >= m_lineCounter - 1;
            if (m_lineStartPos >= 0) {
                m_endLine = m_lineCounter;
                // The number of columns that arrived in the last line, for wholeRows(). With -1
                // the line counts as torn whatever the width of the plate.
                m_endLineColumns = m_countLost ? -1 : m_column;
            }
            m_countLost = false;
            *ret = FinishBlock();
            acqlog(5, "End of Transmission Token detectet");
            // What follows the token in the chunk (the next plate of a run
            // that went on, or of a replayed raw file) starts a new image:
            // the collected one is closed here, at the token.
            acqlog(7, "EOT token - processing image data");
            Range2Image(true);
            resetTables();
            // Samples before the next line start belong to no line.
            m_lineStartPos = -1;
            // Kept in a member because ReadFIFO() may parse one chunk in two calls; it turns the
            // flag into -2 after the last of them.
            m_endInChunk = true;
            break;
        case STK_CFG:
            acqlog(5, "ConfigMode Token detectet");
            // The data before the block belongs to the configuration
            // before it.
            if (m_dataSeen || m_blockOpen) {
                *ret = FinishBlock();
                closeImage("configuration block, cleaning Tempfile", *result);
            }
            m_state = 1;
            // The next line start becomes the first line again, so wholeStreamRecord() covers the
            // lines that belong to the newest configuration.
            m_firstLinePos = -1;
            break;
        case STK_FILLER:
            *ret = FinishBlock();
            break;
        case STK_SOL:
            *ret = FinishBlock();
            // Called before the counter goes up: the preview counts lines from 0, while blocks and
            // ranges count from 1.
            if (pv)
                pv->startPrescanLine(m_lineCounter);
            m_column = 0;
            ++m_lineCounter;
            // The position of the token itself, two bytes for each word: base 4096 and i = 10 give
            // 4116.
            m_lineStartPos = base + 2 * static_cast<int64_t>(i);
            if (m_firstLinePos < 0) {
                m_firstLinePos = m_lineStartPos;
                m_firstLine = m_lineCounter;
            }
            m_state = 4;
            break;
        case STK_RLEZ:
            *ret = FinishBlock();
            m_state = 4;
            break;
        default:
            break;
        }
    }
}

// Parses up to kChunk bytes. The return value is the last error of the parser, while *result tells
// image_find() how the chunk ended; an empty or failed read returns 0 with *result at -1.
int ImageFind3::ReadFIFO(int *result)
{
    char *p = nullptr;
    unsigned got = 0;
    int rc = m_fifo.read(&p, kChunk, &got);
    if (rc < 0) {
        acqlog(4, "%s ReadFifo returns code %d (%d Bytes)", "ReadFIFO", rc, got);
        *result = -1;
        return 0;
    }
    if (got == 0) {
        *result = -1;
        return 0;
    }
    if (m_throughput.add(got))
        acqlog(5, "%s: throughput %d kB/s", "ReadFIFO", m_throughput.get());

    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(p);
    int64_t base = m_streamBytes;
    m_streamBytes += got;
    int ret = 0;
    *result = 0;
    // Loaded once, so the whole chunk goes to the same preview.
    ImagePreviewData *pv = m_preview.load(std::memory_order_relaxed);
    size_t start = 0;
    bool any = false;
    if (m_carry >= 0) {
        // The odd byte of the last chunk and the first byte of this one.
        unsigned char pair[2] = {static_cast<unsigned char>(m_carry), bytes[0]};
        m_carry = -1;
        // The word began with the last byte of the chunk before, hence base - 1. If this chunk
        // starts at position 101, the joined word lies at 100 and the rest is parsed from 102.
        parseWords(pair, 1, base - 1, result, &ret, pv);
        start = 1;
        base += 1;
        any = true;
    }
    size_t words = (got - start) / 2;
    if (words > 0) {
        parseWords(bytes + start, words, base, result, &ret, pv);
        any = true;
    }
    // An odd rest keeps its last byte for the next chunk: 8 bytes with one used for the carry
    // leave 7, which are three words and one byte. It is copied before the memory is released.
    if ((got - start) % 2)
        m_carry = bytes[got - 1];
    m_fifo.release(&p);
    if (!any)
        *result = -1;
    else if (m_endInChunk)
        *result = -2;
    m_endInChunk = false;
    return ret;
}

// ---------------------------------------------------------------- ranges

void ImageFind3::Range2Image(bool final)
{
    // 1. Assign the new blocks to ranges.
    for (int bi = m_assigned; bi < m_blockCount; ++bi) {
        const Block &b = m_blocks[bi];
        bool joined = false;
        for (int r = 0; r < m_rangeCount; ++r) {
            Range &g = m_ranges[r];
            if (b.line <= g.yEnd + 1 && b.first <= g.xEnd + 1 && b.last + 1 >= g.xStart) {
                if (b.first < g.xStart)
                    g.xStart = b.first;
                if (b.last > g.xEnd)
                    g.xEnd = b.last;
                g.yEnd = b.line;
                joined = true;
                break;
            }
        }
        if (joined)
            continue;
        if (m_rangeCount >= kMaxRanges) {
            if (!m_overflow) {
                acqlog(3, "internal rangebuffer overflow, this may be caused by too much light or underexposed images");
                m_overflow = true;
            }
            // The block is dropped, but the loop goes on, as later blocks may still join a range
            // that exists.
            continue;
        }
        m_ranges[m_rangeCount++] = Range{b.first, b.line, b.last, b.line, b.filepos};
    }
    m_assigned = m_blockCount;

    // 2. Merge ranges that touch, until nothing merges.
    bool merged = true;
    // A merged range is the rectangle round both and may now touch a range it missed before. The
    // search starts over after each merge, since the removal has shifted the entries.
    while (merged) {
        merged = false;
        for (int a = 0; a < m_rangeCount && !merged; ++a) {
            for (int b = a + 1; b < m_rangeCount; ++b) {
                Range &ra = m_ranges[a];
                const Range &rb = m_ranges[b];
                if (rb.xEnd + 1 >= ra.xStart && ra.xEnd + 1 >= rb.xStart && rb.yEnd + 1 >= ra.yStart &&
                    ra.yEnd + 1 >= rb.yStart) {
                    if (rb.xStart < ra.xStart)
                        ra.xStart = rb.xStart;
                    if (rb.xEnd > ra.xEnd)
                        ra.xEnd = rb.xEnd;
                    if (rb.yEnd > ra.yEnd)
                        ra.yEnd = rb.yEnd;
                    if (rb.yStart < ra.yStart) {
                        ra.yStart = rb.yStart;
                        // The file position has to belong to the line in yStart, so it moves along
                        // with it.
                        ra.filepos = rb.filepos;
                    }
                    std::memmove(&m_ranges[b], &m_ranges[b + 1], sizeof(Range) * (m_rangeCount - b - 1));
                    --m_rangeCount;
                    merged = true;
                    break;
                }
            }
        }
    }

    // 3. Emit the complete ranges.
    int tooSmall = 0;
    int64_t maxSmall = 0;
    for (int r = 0; r < m_rangeCount;) {
        const Range g = m_ranges[r];
        if (!final && g.yEnd >= m_lineCounter - 1) {
            ++r;
            continue;
        }
        // Calculated in 64 bits, so the area of a very large range does not overflow.
        int64_t w = static_cast<int64_t>(g.xEnd) - g.xStart + 1;
        int64_t h = static_cast<int64_t>(g.yEnd) - g.yStart + 1;
        int64_t area = w * h;
        // A plate that the end of a cut stream cuts is kept as far as it came.
        const bool cut = final && m_cutByEnd && g.yEnd >= m_lineCounter - 1;
        const Range whole = cut ? wholeRows(g) : g;
        // A cut range is not measured against the area and ratio limits, because just a part of
        // the plate has arrived. One that is wider than the line falls through to the normal
        // checks.
        if (cut && g.xEnd <= m_pixLine && whole.yEnd < whole.yStart) {
            acqlog(4, "Image Range cut by the end of the stream inside its only line: Start X,Y=%d,%d, no whole row",
                   g.xStart, g.yStart);
        } else if (cut && g.xEnd <= m_pixLine) {
            acqlog(5, "Image Range cut by the end of the stream: Start X,Y=%d,%d  End X,Y=%d,%d", whole.xStart,
                   whole.yStart, whole.xEnd, whole.yEnd);
            ++m_imageCount;
            Json::Value *info = new (std::nothrow) Json::Value;
            if (info) {
                GetImageInfo2Json(whole, *info);
                markShort(*info);
                push(info);
            }
        } else if (area < m_minImageArea) {
            ++tooSmall;
            if (area > maxSmall)
                maxSmall = area;
        } else {
            double ratio = static_cast<double>(w) / static_cast<double>(h);
            // Tests both directions: with a limit of 10, a range of 500 x 40 has the ratio 12.5
            // and is removed, and so is one of 40 x 500, whose inverse is 12.5.
            if (ratio > m_maxImageRatio || 1.0 / ratio > m_maxImageRatio) {
                acqlog(5, "remove range with bad X/Y ratio, ratio: %5.2f", ratio);
            } else if (g.xEnd > m_pixLine) {
                acqlog(5, "remove range (too wide)");
            } else {
                acqlog(7, "Image Range: Start X,Y=%d,%d  End X,Y=%d,%d", g.xStart, g.yStart, g.xEnd, g.yEnd);
                acqlog(7, "Image Range: TempfilePos %lld", static_cast<long long>(g.filepos));
                ++m_imageCount;
                Json::Value *info = new (std::nothrow) Json::Value;
                if (info) {
                    GetImageInfo2Json(g, *info);
                    push(info);
                } else {
                    acqlog(2, "image info of range %d,%d lost: out of memory", g.xStart, g.yStart);
                }
            }
        }
        // Emitted or rejected, the range is taken out, and the next one moves into its place; r
        // therefore stays as it is.
        std::memmove(&m_ranges[r], &m_ranges[r + 1], sizeof(Range) * (m_rangeCount - r - 1));
        --m_rangeCount;
    }
    if (tooSmall)
        acqlog(5, "%i range(s) removed (too small), max area size = %i pixel", tooSmall, static_cast<int>(maxSmall));
}

// Starts from a copy of the configuration and adds the values of the range, so a record can be
// used alone. The divisors used here are let in by Init() only when positive. An exception is
// logged and leaves the record partly filled.
void ImageFind3::GetImageInfo2Json(const Range &g, Json::Value &info)
{
    try {
        info = m_root.isObject() ? m_root : Json::Value(Json::objectValue);
        int w = g.xEnd - g.xStart + 1;
        int h = g.yEnd - g.yStart + 1;
        // The whole-number division drops an incomplete group of lines: 1001 lines with binning 2
        // and interpolation 3 give 500 * 3 = 1500 rows.
        int rows = (h / m_binning) * m_interpolateY;
        info["Columns"] = w;
        info["Rows"] = rows;
        info["EstimatedRadiographicMagnificationFactor"] = m_scale;
        Json::Value &asi = objectField(info, "AdditionalScanInfo");
        int processTime = 0;
        // 60000.0 keeps the sum in floating point. With a speed of 3000, 1500 rows and
        // interpolation 3 it is 20 * 1500 / 3 = 10000. Without a speed the time stays 0.
        if (m_pentaspd > 0)
            processTime = static_cast<int>(60000.0 / m_pentaspd * rows / m_interpolateY);
        asi["ProcessTime"] = processTime;
        asi["Offset_X"] = g.xStart;
        int mask = 0;
        int s = m_pixLine / m_slotCount;
        for (int k = 1; k <= 6 && k <= m_slotCount; ++k) {
            // Sets a bit for each slot the range overlaps. With 6000 columns and 3 slots s is
            // 2000; columns 1500 to 2500 touch slots 1 and 2, so the mask is 3.
            if (g.xStart < k * s && g.xEnd > (k - 1) * s)
                mask |= 1 << (k - 1);
        }
        asi["SlotMask"] = mask;
        asi["X_anf"] = g.xStart;
        asi["Y_anf"] = g.yStart;
        asi["X_end"] = g.xEnd;
        asi["Y_end"] = g.yEnd;
        asi["Filepos"] = static_cast<Json::Int64>(g.filepos);
        asi["PathTempfile"] = m_tempFileName;
    } catch (const std::exception &e) {
        acqlog(3, "%s %s", __PRETTY_FUNCTION__, e.what());
    }
}

ImageFind3::Range ImageFind3::wholeRows(Range range) const
{
    // Columns count from 0, so a plate up to column 199 needs 200 columns in the last line; with
    // 150 it ends one line earlier. A plate that had no other line comes back with yEnd below
    // yStart, which the callers must test.
    if (m_endLine > 0 && range.yEnd >= m_endLine && m_endLineColumns <= range.xEnd) {
        acqlog(5, "the end of the stream tore line %d after %d column(s): the plate ends at the line before", m_endLine,
               m_endLineColumns);
        range.yEnd = m_endLine - 1;
    }
    return range;
}

// Marks a record as cut and notes the rows it has. GetImageInfo2Json() must have filled in Rows
// before.
void ImageFind3::markShort(Json::Value &info)
{
    try {
        Json::Value &asi = objectField(info, "AdditionalScanInfo");
        Json::Value cut(Json::objectValue);
        cut["Rows"] = info["Rows"];
        asi["RecoveredShort"] = cut;
    } catch (const std::exception &e) {
        acqlog(3, "%s %s", __PRETTY_FUNCTION__, e.what());
    }
}

// Makes one record of all lines since the newest configuration, over the full line width, whatever
// ranges were found. It reads the fields of the parser without a lock and so refuses while the
// thread runs. Info is left untouched when false is returned.
bool ImageFind3::wholeStreamRecord(Json::Value &info)
{
    if (m_running.load() > 0 || !m_root.isObject())
        return false;
    if (m_firstLinePos < 0 || m_lineCounter < m_firstLine)
        return false;
    const Range g = wholeRows(Range{0, m_firstLine, m_pixLine - 1, m_lineCounter, m_firstLinePos});
    if (g.yEnd < g.yStart)
        return false;
    GetImageInfo2Json(g, info);
    markShort(info);
    return true;
}

// ---------------------------------------------------------------- configuration

int ImageFind3::Init(const char *text, int len)
{
    if (!text || len < 0)
        return -2;
    int wr = writeFileAtomic(scannerPath("/opt/if3.meta"), text, static_cast<size_t>(len));
    if (wr != 0)
        acqlog(4, "%s could not write %s (%d)", __PRETTY_FUNCTION__, "/opt/if3.meta", wr);
    m_root = Json::Value();
    // Ends at the first zero byte or at len, whichever comes first, so the text needs no
    // terminator.
    std::string t(text, strnlen(text, static_cast<size_t>(len)));
    Json::Value parsed;
    if (Json::parseText(t, parsed)) {
        m_root = parsed;
        acqlog(8, "%s using the found JSON data.", __PRETTY_FUNCTION__);
    } else {
        ini2 ini(t.c_str(), static_cast<int>(t.size()));
        std::string json;
        long size = 0;
        // The first call, without a buffer, asks for the size; the second fetches the data into a
        // buffer of that size and one zero byte.
        if (ini.getBlob("JSON", nullptr, &size) == 0 && size > 1) {
            std::vector<char> buf(static_cast<size_t>(size) + 1, 0);
            long have = size;
            if (ini.getBlob("JSON", buf.data(), &have) == 0)
                json.assign(buf.data(), strnlen(buf.data(), static_cast<size_t>(have)));
        }
        if (json.empty()) {
            acqlog(3, "%s found ini2 data only. Aborting since it is not supported anymore!", __PRETTY_FUNCTION__);
            return -11;
        }
        acqlog(8, "%s found JSON data inside ini2, using JSON data only!", __PRETTY_FUNCTION__);
        Json::parseText(json, m_root);
    }
    int rc = Init(m_root);
    // A refused configuration is not copied into later records, and wholeStreamRecord() then
    // reports false. The numeric settings keep their previous values.
    if (rc != 0)
        m_root = Json::Value();
    return rc;
}

// Reads and checks everything in local variables first and stores it afterwards, so a refused
// configuration changes none of the settings.
int ImageFind3::Init(const Json::Value &root)
{
    acqlog(8, "%s entry", __PRETTY_FUNCTION__);
    const Json::Value &asi = field(root, "AdditionalScanInfo");
    const Json::Value &amc = field(root, "AcquisitionModeContent");
    const Json::Value &spacing = field(root, "ImagerPixelSpacing");

    int pixLine = Json::asInt(field(asi, "PixLine"));
    int slotCount = Json::asInt(field(asi, "SlotCount"));
    double sx = Json::asDouble(Json::element(spacing, 0));
    double sy = Json::asDouble(Json::element(spacing, 1));
    // The scan modes need not list these; the system module's defaults
    // then apply (square millimetres, and the ratio limit).
    const Json::Value &area = field(amc, "MinImageArea");
    double areaMm2 = area.isNull() ? 20.0 : Json::asDouble(area);
    const Json::Value &ratio = field(amc, "MaxImageRatio");
    double maxRatio = ratio.isNull() ? 10.0 : Json::asDouble(ratio);
    const Json::Value &bin = field(amc, "Binning");
    int binning = bin.isNull() ? 1 : Json::asInt(bin);
    // A binning of 0 is read as no binning; a negative one is refused below.
    if (binning == 0)
        binning = 1;
    const Json::Value &iy = field(amc, "Interpolate_y");
    int interpolateY = iy.isNull() ? 1 : Json::asInt(iy);
    const Json::Value &sc = field(amc, "Scale");
    double scale = sc.isNull() ? 1.0 : Json::asDouble(sc);
    int pentaspd = Json::asInt(field(amc, "Pentaspd"));

    const char *bad = nullptr;
    // The spacing is tested as !(sx > 0), which also catches a value that is not a number. The
    // first test that fails gives the name for the log.
    if (pixLine <= 0)
        bad = "AdditionalScanInfo/PixLine";
    else if (slotCount <= 0)
        bad = "AdditionalScanInfo/SlotCount";
    else if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        bad = "ImagerPixelSpacing";
    else if (binning < 0)
        bad = "AcquisitionModeContent/Binning";
    else if (interpolateY <= 0)
        bad = "AcquisitionModeContent/Interpolate_y";
    if (bad) {
        acqlog(3, "%s invalid configuration: %s missing or not positive, settings kept", __PRETTY_FUNCTION__, bad);
        return -11;
    }
    if (pentaspd <= 0)
        acqlog(4, "%s no mirror speed (Pentaspd) in the configuration: ProcessTime is 0", __PRETTY_FUNCTION__);

    m_pixLine = pixLine;
    m_slotCount = slotCount;
    m_pentaspd = pentaspd;
    // Square millimetres to pixels of sx x sy millimetres.
    double pixels = areaMm2 / (sx * sy);
    if (!(pixels > 0))
        m_minImageArea = 0;
    else if (pixels >= static_cast<double>(INT_MAX))
        m_minImageArea = INT_MAX;
    else
        m_minImageArea = static_cast<int>(pixels);
    m_maxImageRatio = maxRatio;
    m_binning = binning;
    m_interpolateY = interpolateY;
    m_scale = scale;

    ImagePreviewData *pv = m_preview.load();
    if (pv) {
        // The preview gets its line length and binning before its own Init() runs. If that fails
        // it is just logged, and plates are still found.
        pv->setScanLineLength(m_pixLine);
        pv->setBinning(m_binning, m_interpolateY);
        if (pv->Init() < 0)
            acqlog(4, "%s Missing configuration for image data preview", "Init");
    }
    return 0;
}
