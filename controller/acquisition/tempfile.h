// Temporary raw image files.
//
// Every scan run of the sampler is stored as one temporary raw file: the
// exact byte stream of the raw FIFO (configuration block, filtered frames,
// the sampler's tokens), little-endian words without a header of the file's
// own, so a byte offset in the file is the finder's stream position of the
// same word. The queue thread writes it through a frame processor
// (TempFileProcessor). In poll mode a TempFileReader replays the oldest file
// into a FIFO from which a client fetches the raw stream, following the file
// while it still grows.
//
// A raw file outlives a crash of the controller: it still holds the plates
// of the scan it was written for. Its journal ("<file>.stored") lists the
// plates whose image sets are stored; at the next start the image pool
// replays the file through a plate finder of its own (findPlatesInRawFile),
// makes the plates not in the journal into lost images and then removes the
// file, so that its name can be used again. Until then the writer does not
// truncate it.
//
// File names are the system's fixed paths (as the settings give them); the
// files themselves are opened through scannerPath().
#pragma once

#include "fifo.h"
#include "goodput.h"

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

// ---- plates of a raw file after a crash ----

// The journal of a raw file (fixed path): "<file>.stored".
std::string rawFileJournal(const std::string &rawFile);
// The key of a plate in its raw file: stream position and rectangle of the
// image-info record ("" when the record has no raw file).
std::string plateKey(const Json::Value &record);
// Enters the plate of an image-info record, whose image set is stored, into
// the journal of its raw file (when that file exists): 0, or the negative
// error number.
int markPlateStored(const Json::Value &record);
// The keys of the plates in the journal of a raw file.
std::set<std::string> storedPlates(const std::string &rawFile);
// Removes a raw file and its journal.
void removeRawFile(const std::string &rawFile);
// Replays a raw file (fixed path) through a plate finder of its own, as the
// finder saw the stream while it was written; the file may end anywhere (a
// scan cut short). *records gets the image-info records of its plates, in
// the finder's order, each naming the file as its PathTempfile. 0; -1 the
// file cannot be read; -8 the finder cannot be started; -11 the finder took
// no data for timeoutMs.
int findPlatesInRawFile(const std::string &rawFile, std::vector<Json::Value> *records, int timeoutMs = 10000);

// A consumer of the raw FIFO.
class IFrameProcessor {
public:
    // Opens the output for a base name: 0, or negative.
    virtual int open(char *base) = 0;
    // The name of the output opened last (null when there is none).
    virtual const char *destination() { return nullptr; }
    // Moves one piece of the FIFO to the output: bytes moved, or negative.
    virtual int process(Fifo &fifo, bool last) = 0;
    virtual int close() = 0;
    virtual int readData(char **out, unsigned int want, unsigned int *got) = 0;
    virtual int releaseData(char **p) = 0;
    virtual ~IFrameProcessor() = default;
};

class TempFileProcessor : public IFrameProcessor {
public:
    static constexpr unsigned kPiece = 1048576;

    TempFileProcessor() = default;
    ~TempFileProcessor() override;
    TempFileProcessor(const TempFileProcessor &) = delete;
    TempFileProcessor &operator=(const TempFileProcessor &) = delete;

    // Opens "<base>_<counter>" for writing (truncated; parent folders made)
    // and removes a journal left of an earlier file of the name: 0, or -1
    // when base is empty or the file cannot be opened (the counter then
    // stays). A file of the name that holds data is skipped (see
    // setKeepFilledFiles), the counter then advances past it.
    int open(char *base) override;
    const char *destination() override;
    // Moves up to one piece of the FIFO into the file and paces itself
    // (0..300 ms pause): the bytes moved; -11 when the FIFO read fails or
    // the bytes cannot be written to the file.
    int process(Fifo &fifo, bool last) override;
    int close() override;
    int readData(char **, unsigned int, unsigned int *got) override
    {
        if (got)
            *got = 0;
        return 0;
    }
    int releaseData(char **) override { return 0; }

    // Whether the file of that (fixed) name is the one being written; the
    // image assembly reads a file as complete once this is false. Any thread.
    bool isWriting(const std::string &name) const;
    int counter() const { return m_counter; }
    int pause() const { return m_pause; }
    // On (the default): a file of the next name that holds data (a scan not
    // yet recovered after a crash) is kept, and the next free name is used.
    void setKeepFilledFiles(bool on) { m_keepFilled = on; }
    // Off: no pauses between pieces (tests).
    void setPacing(bool on) { m_pacing = on; }

private:
    FILE *m_file = nullptr;
    unsigned m_pieceSize = kPiece;
    int m_pause = 0; // microseconds
    int m_counter = 0;
    char m_name[128] = {};
    bool m_pacing = true;
    bool m_keepFilled = true;
    mutable std::mutex m_nameLock; // m_name and m_file's presence for isWriting()
};

class TempFileReader {
public:
    static constexpr unsigned kPiece = 1048576;
    static constexpr unsigned kFifoBlocks = 8;

    TempFileReader() = default;
    virtual ~TempFileReader();
    TempFileReader(const TempFileReader &) = delete;
    TempFileReader &operator=(const TempFileReader &) = delete;

    // The reader thread's loop.
    virtual void readFile();
    // Moves at most one piece of the file's next n bytes into the FIFO:
    // the bytes read from the file, or the FIFO's write error.
    virtual int FifoFill(int n);

    // Keeps the path of the file to replay; touches no file.
    virtual void open(const char *path);
    // Opens the file and starts the reader thread: 0; -1 when the file
    // cannot be opened; -8 when the FIFO or the thread cannot be set up.
    virtual int start();
    // Asks the thread to end once the file is read to its end and the FIFO
    // is empty; does not wait.
    virtual void stop();
    virtual void suspend();
    virtual void resume();
    virtual int isSuspended();
    // The thread runs or the FIFO holds data.
    virtual int isBusy();
    // Closes the file and empties the FIFO (the thread then ends).
    virtual void close();
    virtual int FifoRead(char **out, unsigned int want, unsigned int *got);
    virtual int FifoRelease(char **p);

    const std::string &path() const { return m_path; }
    Fifo &fifo() { return m_fifo; }
    bool fillEnabled() const { return m_fillEnabled.load(); }
    int threadControl() const { return m_control.load(); }
    // Off: no pauses in the thread (tests).
    void setPacing(bool on) { m_pacing = on; }
    // Waits at most ms for the thread to end (tests and shutdown).
    bool waitEnded(int ms);

private:
    static void *thread(void *self);
    // Sleeps up to us microseconds; woken early by stop, resume and close.
    void nap(long us);
    void join();

    FILE *m_file = nullptr;
    std::string m_path;
    GoodPut m_meter{10};
    Fifo m_fifo;
    bool m_fifoReady = false;
    std::atomic<int> m_control{0};
    pthread_t m_thread{};
    bool m_hasThread = false;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_fillEnabled{true};
    bool m_pacing = true;
    char *m_piece = nullptr; // one piece read from the file

    std::mutex m_fileLock; // the file handle: close() and each step of the thread
    std::mutex m_napLock;
    std::condition_variable m_napWake;
    std::atomic<unsigned> m_wakeCount{0};
};
