// The plate finder: finds the image plates in the sample stream.
//
// The finder's thread reads its FIFO (a copy of the raw stream, written by
// the sampler), collects the runs of samples of every line (blocks), groups
// touching blocks into rectangles (ranges), decides when a range is complete
// and whether it is a plate, and queues one image-info record (a JSON object:
// a copy of the scan's image-find configuration plus the plate's geometry and
// stream position) per accepted plate. The configuration arrives in the stream
// itself as a configuration block ahead of the data it applies to.
//
// Threads: the finder thread alone parses and changes the tables, counters and
// settings. WriteFIFO may be called from any thread (writes are serialised).
// The record queue has a lock of its own; a record handed out by front()
// stays valid until the same consumer pops it.
#pragma once

#include "fifo.h"
#include "goodput.h"

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <pthread.h>

class ImagePreviewData;

// Common base of the finder and the image generator.
class Image {
public:
    virtual ~Image() = default;
};

class ImageFind3 : public Image {
public:
    // Table limits.
    static constexpr int kBlockTableSize = 100000;
    static constexpr int kMaxBlocks = 99999;
    static constexpr int kMaxRanges = 1000;
    // FIFO geometry and chunk size of one read.
    static constexpr unsigned kFifoBlockSize = 1048576;
    static constexpr unsigned kFifoBlocks = 4;
    // How long stop() lets the thread take in what is left in its FIFO.
    static constexpr int kStopDrainMs = 1000;
    static constexpr unsigned kChunk = 40960;
    // A thread that waits for its next chunk is woken once this much waits
    // (or when its wait ends): a fast stream wakes it seldom.
    static constexpr unsigned kWakeFill = 8 * kChunk;

    // Stream positions are 64-bit, so a scan beyond 2 GB keeps counting.
    struct Block {
        int line, first, last;
        int64_t filepos;
    };
    struct Range { // _Range_Tag
        int xStart, yStart, xEnd, yEnd;
        int64_t filepos;
    };

    ImageFind3();
    ~ImageFind3() override;
    ImageFind3(const ImageFind3 &) = delete;
    ImageFind3 &operator=(const ImageFind3 &) = delete;

    // Starts the finder thread: 0, -8 when it cannot be created.
    virtual int start();
    // Stops and joins the thread, empties the FIFO; the record queue stays.
    virtual void stop();
    // Raw temp-file name for "PathTempfile" (at most 63 characters kept).
    virtual void setFileName(const char *name);
    // A configuration text received in the stream (JSON, or an INI text
    // whose section JSON holds the JSON text): 0 or an error code.
    virtual int Init(const char *text, int len);
    // Takes the finder's settings from a configuration: 0, or -11 when a
    // divisor (pixels per line, slot count, pixel spacing, line
    // interpolation) is missing or not positive; the settings then stay.
    virtual int Init(const Json::Value &root);
    // The thread loop; runs until stop().
    virtual void image_find();

    // Stream bytes from the sampler: 0, -1 when they do not fit (dropped).
    int WriteFIFO(const char *data, unsigned len);
    // The same for bytes that the sampler produces straight into the FIFO
    // (Fifo::Space): false, with nothing reserved or logged, when len bytes
    // would not fit, as WriteFIFO would refuse them.
    bool reserveFIFO(unsigned len, Fifo::Space &space);
    // Publishes the bytes appended to the space and wakes the thread.
    void commitFIFO(Fifo::Space &space);
    int IsBusy() const { return m_busy.load() ? 1 : 0; }
    // The preview collector fed from the stream (null: none).
    void connect(ImagePreviewData *preview) { m_preview.store(preview); }
    // Replay of a raw file that a crash cut short: a plate still under the
    // scan line where the stream ends is taken whatever its size and shape,
    // and its record says that it is cut ("RecoveredShort" in
    // "AdditionalScanInfo", with the rows it has). Set before start().
    void setRecovering(bool on) { m_recovering = on; }
    // After stop(): a record of every line the stream brought after its
    // configuration, the whole line wide, marked short like a cut plate;
    // false when no line came or no configuration was parsed.
    bool wholeStreamRecord(Json::Value &info);

    // Record queue.
    bool empty();
    Json::Value *front();
    void pop();
    void clear();
    void push(Json::Value *record);
    size_t queueSize();

    // State for callers and tests.
    int imageCount() const { return m_imageCount.load(); }
    int running() const { return m_running.load(); }
    Fifo &fifo() { return m_fifo; }
    int pixLine() const { return m_pixLine; }
    int minImageArea() const { return m_minImageArea; }
    double maxImageRatio() const { return m_maxImageRatio; }

protected:
    // One chunk of the FIFO; *result: 0 data, > 0 empty lines or a
    // configuration finished, -1 nothing read, -2 end of transmission.
    int ReadFIFO(int *result);
    int FinishBlock();
    void Range2Image(bool final);
    void InitTempFifo();
    void GetImageInfo2Json(const Range &range, Json::Value &info);
    // Marks a record as a plate cut short by the end of its stream.
    static void markShort(Json::Value &info);
    // A range that the end of a replayed stream cuts, without the line the
    // end tore (one that lacks some of the range's columns): a recovered
    // plate holds whole rows only. Its end line is before its start line
    // when the torn line was its only one.
    Range wholeRows(Range range) const;
    // How long stop() waits for the thread to take in its FIFO:
    // kStopDrainMs.
    virtual int stopDrainMs() const { return kStopDrainMs; }

private:
    static void *image_find_thread(void *self);
    void ensureFifo();
    // Bytes waiting in the finder FIFO (0 while it is not set up).
    unsigned pendingBytes();
    void resetTables();
    void closeImage(const char *why, int emptyLines);
    // Sleeps up to ms until minFill bytes wait; writers wake it once
    // wakeFill (at least minFill) bytes wait.
    void pause(int ms, unsigned minFill, unsigned wakeFill = 0);
    void wake();
    void parseWords(const unsigned char *p, size_t words, int64_t base, int *result, int *ret, ImagePreviewData *pv);

    double m_scale = 1.0;
    int m_binning = 1;
    int m_interpolateY = 1;
    int m_slotCount = 1;
    int m_pentaspd = 0;

    std::mutex m_queueLock;
    std::deque<Json::Value *> m_queue;

    GoodPut m_throughput;
    Json::Value m_root;
    std::atomic<ImagePreviewData *> m_preview{nullptr};
    char m_tempFileName[64] = {};
    int m_lineCounter = 0;
    int64_t m_streamBytes = 0;
    int m_carry = -1; // odd byte left from the last chunk, -1 none
    std::atomic<bool> m_busy{false};
    double m_maxImageRatio = 1000.0;
    int m_minImageArea = 0;
    int m_pixLine = 1;
    int64_t m_lineStartPos = -1;
    std::atomic<int> m_running{0};
    pthread_t m_thread{};
    bool m_hasThread = false;
    Fifo m_fifo;
    std::mutex m_fifoSetup;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    // The fill the thread waits for in pause(), 0 while it does not wait: a
    // writer wakes it only when that much is there.
    std::atomic<unsigned> m_wantFill{0};
    std::atomic<int> m_imageCount{0};
    bool m_overflow = false;
    bool m_dataSeen = false; // samples parsed since the tables were reset
    bool m_recovering = false;
    bool m_cutByEnd = false;   // the stream ended on a line with samples (recovery)
    bool m_endInChunk = false; // an end of transmission was parsed in the current chunk
    int m_lastDataLine = 0;    // line of the last samples parsed
    // Recovery: the last line before the latest end of transmission and
    // the columns it reached (-1: its count word never came); a plate cut
    // by the end keeps that line only when it holds all of its columns.
    int m_endLine = 0;
    int m_endLineColumns = 0;
    bool m_countLost = false;
    int64_t m_firstLinePos = -1; // stream position of the first line after the configuration
    int m_firstLine = 0;

    Block *m_blocks; // kBlockTableSize entries
    int m_blockCount = 0;
    Range m_ranges[kMaxRanges] = {};
    int m_rangeCount = 0;
    int m_assigned = 0;
    bool m_blockOpen = false;
    int m_column = 0;

    // Parser state lasting across reads.
    int m_state = 0;
    unsigned m_cfgLen = 0;
    unsigned m_cfgCount = 0;
    char *m_cfgBuf = nullptr;
    unsigned m_fifoFillMax = 0;
};
