/*
 * Writes the sampler's raw stream to numbered files, replays such a file to a client, and works
 * out after a crash which plates in it still need images. The queue thread drives
 * TempFileProcessor: open() picks a name, repeated process() calls drain the FIFO into the file,
 * and close() ends it. TempFileReader runs a thread of its own that copies the file into a second
 * FIFO, and m_control, m_running and m_stopRequested carry the orders between its callers and that
 * thread. The recovery functions share one text key per plate: markPlateStored() appends it to the
 * journal, storedPlates() reads the journal back, and plateKey() gives the same key for the
 * records that findPlatesInRawFile() returns.
 */
#include "tempfile.h"

#include "acqlog.h"
#include "jsonconv.h"
#include "platefinder.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// ---- plates of a raw file after a crash --------------------------------------

std::string rawFileJournal(const std::string &rawFile)
{
    return rawFile + ".stored";
}

namespace {
// The raw file an image-info record names ("" when none).
std::string recordRawFile(const Json::Value &record)
{
    const Json::Value &name = Json::member(Json::member(record, "AdditionalScanInfo"), "PathTempfile");
    return name.isString() ? name.asString() : std::string();
}
} // namespace

// The key is compared as text, so its format must stay the same for as long as journals lie on the
// disk. A plate at Filepos 4096 with the corners (10, 20) and (110, 220) becomes "4096 10 20 110
// 220". Five numbers of full width still fit into the 160 bytes.
std::string plateKey(const Json::Value &record)
{
    if (recordRawFile(record).empty())
        return std::string();
    const Json::Value &info = Json::member(record, "AdditionalScanInfo");
    char key[160];
    snprintf(key, sizeof key, "%lld %d %d %d %d", static_cast<long long>(Json::asInt64(Json::member(info, "Filepos"))),
             Json::asInt(Json::member(info, "X_anf")), Json::asInt(Json::member(info, "Y_anf")),
             Json::asInt(Json::member(info, "X_end")), Json::asInt(Json::member(info, "Y_end")));
    return key;
}

// Call this after the image set is stored, not before: a plate entered in the journal counts as
// done, and a crash in between would lose its images. A record without a raw file is no error and
// gives 0.
int markPlateStored(const Json::Value &record)
{
    const std::string key = plateKey(record);
    if (key.empty())
        return 0;
    const std::string rawFile = recordRawFile(record);
    struct stat st;
    if (stat(scannerPath(rawFile).c_str(), &st) != 0)
        return 0; // the file is gone: nothing to replay
    const std::string journal = scannerPath(rawFileJournal(rawFile));
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        const int e = errno;
        acqlog(3, "%s cannot open %s: %s", "markPlateStored", journal.c_str(), strerror(e));
        return -e;
    }
    // The newline goes last, in the same write as the key, so it proves that the whole key reached
    // the file; storedPlates() ignores a last line without it.
    const std::string line = key + "\n";
    const ssize_t n = ::write(fd, line.data(), line.size());
    int rc = n == static_cast<ssize_t>(line.size()) ? 0 : -EIO;
    // Success is reported after the data is on the medium, so the entry also survives a loss of
    // power. A short write has no errno of its own and therefore counts as EIO.
    if (rc == 0 && fdatasync(fd) != 0)
        rc = -errno;
    ::close(fd);
    if (rc != 0)
        acqlog(3, "%s cannot write %s", "markPlateStored", journal.c_str());
    return rc;
}

// A missing journal gives an empty set, which means that no plate of the file counts as stored.
// Duplicate entries fall together in the set, so marking a plate twice does no harm.
std::set<std::string> storedPlates(const std::string &rawFile)
{
    std::set<std::string> keys;
    FILE *f = fopen(scannerPath(rawFileJournal(rawFile)).c_str(), "r");
    if (!f)
        return keys;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        const size_t n = strlen(line);
        if (n == 0 || line[n - 1] != '\n')
            continue; // a line cut short by a crash
        line[n - 1] = 0;
        keys.insert(line);
    }
    fclose(f);
    return keys;
}

void removeRawFile(const std::string &rawFile)
{
    // The raw file goes first. If a crash comes between the two steps, a journal without its file
    // is left, which open() removes before it uses the name again; the other order would leave a
    // file whose stored plates look unsaved.
    remove_ex(scannerPath(rawFile).c_str());
    remove_ex(scannerPath(rawFileJournal(rawFile)).c_str());
}

int findPlatesInRawFile(const std::string &rawFile, std::vector<Json::Value> *records, int timeoutMs)
{
    static const char fn[] = "findPlatesInRawFile";
    FILE *f = fopen(scannerPath(rawFile).c_str(), "rb");
    if (!f) {
        acqlog(3, "%s cannot open %s: %s", fn, rawFile.c_str(), strerror(errno));
        return -1;
    }
    struct stat st;
    // The stream consists of 16-bit words, so an odd last byte from a cut-off write is dropped:
    // 1001 bytes are replayed as 1000. When fstat fails the size is 0 and no file data is fed.
    const long long size = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) & ~1LL : 0;
    std::unique_ptr<ImageFind3> finder;
    try {
        finder.reset(new ImageFind3);
    } catch (...) {
        fclose(f);
        return -8;
    }
    finder->setFileName(rawFile.c_str());
    finder->setRecovering(true);
    if (finder->start() != 0) {
        fclose(f);
        return -8;
    }
    // Hands bytes to the finder as its FIFO takes them.
    auto feed = [&](const char *data, unsigned len) {
        // The timeout measures standstill, not the whole transfer: each change of the fill level
        // starts it again, so a slow finder may take far longer than timeoutMs for a large file.
        auto last = std::chrono::steady_clock::now();
        unsigned before = finder->fifo().fill();
        for (;;) {
            Fifo &fifo = finder->fifo();
            if (fifo.size() > 0 && fifo.fill() + len < fifo.size())
                return finder->WriteFIFO(data, len) == 0;
            const unsigned now = fifo.fill();
            if (now != before) {
                before = now;
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(timeoutMs)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    int rc = 0;
    std::vector<char> chunk(ImageFind3::kChunk);
    for (long long done = 0; done < size && rc == 0;) {
        const size_t want = static_cast<size_t>(std::min<long long>(size - done, static_cast<long long>(chunk.size())));
        const size_t got = fread(chunk.data(), 1, want, f);
        if (got != want) {
            acqlog(3, "%s read error in %s", fn, rawFile.c_str());
            rc = -1;
        } else if (!feed(chunk.data(), static_cast<unsigned>(got))) {
            acqlog(3, "%s the plate finder takes no data of %s", fn, rawFile.c_str());
            rc = -11;
        }
        done += static_cast<long long>(got);
    }
    fclose(f);
    // The end of the scan, as the sampler ends a scan: the finder emits what
    // it holds.
    const char eot[4] = {'\xFB', '\xFF', '\xFB', '\xFF'};
    if (rc == 0 && !feed(eot, sizeof eot))
        rc = -11;
    // The finder works through its FIFO in a thread of its own, so the bytes just handed over need
    // time to be consumed before it is stopped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (rc == 0 && finder->fifo().fill() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finder->stop();
    try {
        // Records are taken off the finder even after an error, but they are copied to the caller
        // only when the whole file went through. The copy must come before pop(), which takes the
        // record from the finder.
        while (Json::Value *r = finder->front()) {
            if (rc == 0 && records)
                records->push_back(*r);
            finder->pop();
        }
        // A plate entered capture with every scan run: when none of it is
        // found (the crash came before its first rows), what reached the file
        // is kept.
        Json::Value whole;
        if (rc == 0 && records && records->empty() && finder->wholeStreamRecord(whole)) {
            acqlog(4, "%s %s: no plate found, its %d line(s) are kept as they are", fn, rawFile.c_str(),
                   whole["Rows"].asInt());
            records->push_back(whole);
        }
    } catch (...) {
        finder->clear();
        return -8;
    }
    acqlog(5, "%s %s: %lld bytes, %zu plate(s)", fn, rawFile.c_str(), size, records ? records->size() : 0);
    return rc;
}

// ---- TempFileProcessor ------------------------------------------------------

namespace {
const char kProcessName[] = "virtual int TempFileProcessor::process(Fifo&, bool)";
}

TempFileProcessor::~TempFileProcessor()
{
    close();
}

// With the counter at 3, a filled "<base>_3" and no "<base>_4", the scan goes to "<base>_4" and
// the counter ends at 5. An empty file of the name holds nothing to recover and is used again.
// After 1000 skipped names the search ends and the next name is taken whatever it holds.
int TempFileProcessor::open(char *base)
{
    if (!base || !*base) {
        acqlog(3, "%s no destination for the temporary file", __PRETTY_FUNCTION__);
        return -1;
    }
    char name[128];
    for (int tries = 0;; ++tries) {
        int n = snprintf(name, sizeof name, "%s_%d", base, m_counter);
        if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
            acqlog(3, "%s temporary file name too long: %s_%d", __PRETTY_FUNCTION__, base, m_counter);
            return -1;
        }
        struct stat st;
        if (!m_keepFilled || tries >= 1000 || stat(scannerPath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size == 0)
            break;
        // A scan that was not made into images before a crash: it waits
        // for its recovery and is not overwritten.
        acqlog(4, "%s %s holds a scan not yet recovered, kept", __PRETTY_FUNCTION__, name);
        ++m_counter;
    }
    close();
    // A journal of an earlier file of this name would mark the new plates
    // as stored.
    const std::string journal = scannerPath(rawFileJournal(name));
    // The journal must be gone before the new file exists, so a failure here gives up the name
    // instead of going on. ENOENT is the usual case of a name without a journal.
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        acqlog(3, "%s cannot remove %s: %s", __PRETTY_FUNCTION__, journal.c_str(), strerror(errno));
        return -1;
    }
    FILE *f = fopen_ex(scannerPath(name).c_str(), "wb");
    if (!f) {
        acqlog(3, "%s cannot open %s: %s", __PRETTY_FUNCTION__, name, strerror(errno));
        return -1;
    }
    {
        // The name and the handle change together under the lock, so isWriting() in another thread
        // cannot see the new file under the old name.
        std::lock_guard<std::mutex> lock(m_nameLock);
        m_file = f;
        memcpy(m_name, name, sizeof m_name);
    }
    m_pause = 100000;
    ++m_counter;
    return 0;
}

// The name stays valid after close(), so the caller can still ask which file was written last. The
// pointer leads into m_name, whose text the next successful open() overwrites; copy it to keep it.
const char *TempFileProcessor::destination()
{
    return m_name[0] ? m_name : nullptr;
}

bool TempFileProcessor::isWriting(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_file && name == m_name;
}

int TempFileProcessor::process(Fifo &fifo, bool)
{
    char *data = nullptr;
    unsigned got = 0;
    int r = fifo.read(&data, m_pieceSize, &got);
    if (r < 0) {
        acqlog(3, "%s: fifo.read returned %d", kProcessName, r);
        return -11;
    }
    int result = static_cast<int>(got);
    if (got > 0) {
        if (!m_file) {
            acqlog(4, "%s: somebody stole the tempFilePointer!", kProcessName);
        } else {
            // A short write or a failed flush (full or removed medium) loses
            // data of the scan: that is an error of the run, not silence.
            size_t written = fwrite(data, 1, got, m_file);
            if (written != got || fflush(m_file) != 0) {
                acqlog(2, "%s: writing %s failed after %zu of %u bytes: %s", kProcessName, m_name, written, got,
                       strerror(errno));
                result = -11;
            }
        }
        // The piece goes back to the FIFO even when writing it failed.
        if (fifo.release(&data) < 0)
            acqlog(3, "%s Error Fifo Release", kProcessName);
    }
    if (result < 0)
        return result;
    // Small pieces mean that the writer is ahead of the sampler, so it waits longer; two full
    // pieces waiting (2 * 1048576 bytes) mean that it lags, so it waits less. From the 100 ms set
    // by open(), ten small pieces lead to the limit of 300 ms, and five steps down lead to 0.
    if (got < 699050 && m_pause <= 299999)
        m_pause += 20000;
    else if (fifo.fill() >= 2097152 && m_pause >= 20000)
        m_pause -= 20000;
    if (m_pacing && m_pause > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(m_pause));
    return result;
}

// May be called again without harm, and open() and the destructor rely on that. A failed fclose is
// logged but does not change the result.
int TempFileProcessor::close()
{
    std::lock_guard<std::mutex> lock(m_nameLock);
    if (m_file) {
        if (fclose(m_file) != 0)
            acqlog(2, "%s closing %s failed: %s", __PRETTY_FUNCTION__, m_name, strerror(errno));
        m_file = nullptr;
    }
    return 0;
}

// ---- TempFileReader ---------------------------------------------------------

TempFileReader::~TempFileReader()
{
    // The order matters: the file is closed and the thread told to end and woken first, then it is
    // joined, and m_piece is freed last because FifoFill() reads into it.
    close();
    m_control = m_control.load() != 0 ? -1 : 0;
    m_stopRequested = true;
    m_wakeCount++;
    m_napWake.notify_all();
    join();
    free(m_piece);
}

void TempFileReader::join()
{
    // A pthread may be joined once, so m_hasThread is cleared with the join and later calls do
    // nothing.
    if (m_hasThread) {
        pthread_join(m_thread, nullptr);
        m_hasThread = false;
    }
}

void TempFileReader::open(const char *path)
{
    // The whole name is kept: a name cut short could not be opened, and the
    // replay would never end.
    m_path = path ? path : "";
}

void *TempFileReader::thread(void *self)
{
    static_cast<TempFileReader *>(self)->readFile();
    return nullptr;
}

// While a thread is still running, this just resumes it and withdraws an earlier stop(); the file
// it has open stays, even if open() has set another path since. The FIFO and the piece buffer are
// made at the first start and kept for later replays.
int TempFileReader::start()
{
    m_running = true;
    m_stopRequested = false;
    if (m_control.load() != 0) {
        acqlog(7, "%s readFile_thread exists - nothing to do", __PRETTY_FUNCTION__);
        return 0;
    }
    join(); // a thread of an earlier replay has ended: collect it
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (m_file)
            fclose(m_file);
        m_file = m_path.empty() ? nullptr : fopen(scannerPath(m_path).c_str(), "rb");
        if (!m_file) {
            acqlog(3, "%s cannot open %s: %s", __PRETTY_FUNCTION__, m_path.c_str(), strerror(errno));
            return -1;
        }
    }
    if (!m_fifoReady) {
        if (m_fifo.init(kPiece, kFifoBlocks, false) != 0) {
            acqlog(3, "%s no memory for the replay FIFO", __PRETTY_FUNCTION__);
            return -8;
        }
        m_fifoReady = true;
    }
    if (!m_piece) {
        m_piece = static_cast<char *>(malloc(kPiece));
        if (!m_piece)
            return -8;
    }
    m_meter.clear();
    m_fillEnabled = true;
    // Set before the thread exists, so that isBusy() and a second start() see a running replay at
    // once and not when the thread gets its first time slice.
    m_control = 1;
    if (pthread_create(&m_thread, nullptr, &TempFileReader::thread, this) != 0) {
        m_control = 0;
        acqlog(3, "start readFile_thread failed");
        return -8;
    }
    m_hasThread = true;
    acqlog(6, "start readFile_thread OK");
    return 0;
}

void TempFileReader::nap(long us)
{
    if (!m_pacing || us <= 0)
        return;
    // The count tells a real wake from a spurious one: the nap ends early when m_wakeCount differs
    // from the value seen at its begin.
    std::unique_lock<std::mutex> lock(m_napLock);
    unsigned seen = m_wakeCount.load();
    m_napWake.wait_for(lock, std::chrono::microseconds(us), [&] { return m_wakeCount.load() != seen; });
}

// m_control is 1 while the loop shall run, negative when it shall end, and 0 once the thread is
// through. The size is asked anew in each round, so a file that is still being written is followed
// as it grows.
void TempFileReader::readFile()
{
    m_control = 1;
    long pause = 200000;
    int lastPiece = 0;
    while (m_control.load() > 0) {
        if (m_running.load()) {
            // File offsets in 64 bits: a raw file may pass 2 GiB, where a
            // 32-bit long (ftell) fails.
            long long remaining = 0;
            bool haveFile;
            {
                // Held over the size check and the read, so close() cannot take the file away in
                // the middle of a step.
                std::lock_guard<std::mutex> lock(m_fileLock);
                haveFile = m_file != nullptr;
                if (haveFile) {
                    struct stat st;
                    const off_t pos = ftello(m_file);
                    if (fstat(fileno(m_file), &st) == 0 && pos >= 0)
                        remaining = static_cast<long long>(st.st_size) - pos;
                    if (remaining > 0) {
                        // FifoFill() takes an int, so a larger rest is capped first: 3 GiB left
                        // becomes 2147483647, of which one piece of 1048576 bytes is read.
                        lastPiece = FifoFill(static_cast<int>(remaining > 0x7FFFFFFF ? 0x7FFFFFFF : remaining));
                        if (lastPiece < 0)
                            acqlog(3, "%s Error while write data to FIFO", "readFile");
                    }
                }
            }
            if (!haveFile) {
                m_control = -1;
                break;
            }
            // Reaching the end of the file is not enough, because the writer may still add to it.
            // The thread ends here when a stop was asked for and the client has emptied the FIFO
            // too.
            if (remaining <= 0 && m_stopRequested.load() && m_fifo.fill() == 0) {
                m_control = -1;
                break;
            }
            // Starts at 200 ms and moves in steps of 20 ms, down to 20 ms while full pieces come
            // and up to 1 s while they are short.
            if (lastPiece < static_cast<int>(kPiece) && pause <= 999999)
                pause += 20000;
            else if (lastPiece == static_cast<int>(kPiece) && pause > 20000)
                pause -= 20000;
            nap(pause);
        } else {
            // A suspended thread looks neither at the file nor at the stop request; resume() ends
            // this wait early.
            nap(2000000);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (m_file)
            fclose(m_file);
        m_file = nullptr;
    }
    acqlog(7, "%s readFile_thread joined", "readFile");
    m_control = 0;
}

// Filling works with two thresholds. When a piece no longer fits, reading is switched off, and it
// comes back once the FIFO is down to 20 percent, so the file is read in runs and not piece by
// piece at the brim. The calls that switch move nothing and return 0. The caller holds m_fileLock.
int TempFileReader::FifoFill(int n)
{
    unsigned piece = n < 0 ? 0 : static_cast<unsigned>(n);
    if (piece > kPiece)
        piece = kPiece;
    int got = 0;
    if (m_fillEnabled) {
        // Room is checked before the read, because bytes taken from the file without a place in
        // the FIFO would be missing from the stream.
        if (m_fifo.fill() + piece < m_fifo.size()) {
            size_t r = m_file && m_piece ? fread(m_piece, 1, piece, m_file) : 0;
            got = static_cast<int>(r);
            if (r > 0) {
                int w = m_fifo.write(m_piece, static_cast<unsigned>(r));
                if (w < 0) {
                    acqlog(2, "%s fifo write error - image data corrupted", "FifoFill");
                    return w;
                }
            }
        } else {
            m_fillEnabled = false;
        }
    } else if (m_fifo.fillPercent() <= 20) {
        m_fillEnabled = true;
    }
    return got;
}

void TempFileReader::stop()
{
    acqlog(7, "%s waiting for readFile_thread to join", __PRETTY_FUNCTION__);
    m_stopRequested = true;
    m_wakeCount++;
    m_napWake.notify_all();
}

// Takes effect at the thread's next round: a piece in work is finished, and the client can go on
// reading what the FIFO holds.
void TempFileReader::suspend()
{
    m_running = false;
}

void TempFileReader::resume()
{
    m_running = true;
    m_wakeCount++;
    m_napWake.notify_all();
}

int TempFileReader::isSuspended()
{
    return m_running.load() ? 0 : 1;
}

int TempFileReader::isBusy()
{
    return (m_control.load() != 0 || (m_fifoReady && m_fifo.fill() > 0)) ? 1 : 0;
}

void TempFileReader::close()
{
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        // Without an open file the FIFO is left alone, so the rest of a replay that has ended can
        // still be fetched.
        if (!m_file)
            return;
        fclose(m_file);
        m_file = nullptr;
        m_fifo.clear();
    }
    m_wakeCount++;
    m_napWake.notify_all();
}

int TempFileReader::FifoRead(char **out, unsigned int want, unsigned int *got)
{
    // Before the first successful setup the FIFO has no memory, so a client that asks early gets
    // "no data" and not an error.
    if (!m_fifoReady) {
        if (got)
            *got = 0;
        if (out)
            *out = nullptr;
        return 0;
    }
    int r = m_fifo.read(out, want, got);
    if (r == 0 && got && m_meter.add(*got))
        acqlog(5, "%s transfered %ld kB/s", "FifoRead", static_cast<long>(m_meter.get()));
    return r;
}

int TempFileReader::FifoRelease(char **p)
{
    if (!m_fifoReady)
        return 0;
    return m_fifo.release(p);
}

// m_control becomes 0 as the last act of readFile(), so the join after it hardly waits. On a
// timeout the thread goes on running and the call can be repeated; with ms = 0 it merely checks.
bool TempFileReader::waitEnded(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_control.load() != 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    join();
    return true;
}
