// Reading the stored sample stream of a scan for the image assembly.
//
// The sampler's queue thread appends the raw stream of a scan to its
// temporary raw file while the plates of that scan are already being made
// into images, so the rows of a plate may not all be in the file yet when
// the image generator starts on them. A RawWordSource hands out the 16-bit
// words from a stream position on and tells the reader, after a short read,
// whether more words may still come:
//
//   kData     more words can be read now
//   kPending  nothing new within the wait (the writer may still append)
//   kEnd      the writer has finished and every word has been read
//   kAborted  the owner asked the reader to give up (a stopping scan)
//
// The generator bounds its wait with these answers and its own timeout, so
// it never hangs on a file that stops growing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class RawWordSource {
public:
    enum WaitResult { kData = 0, kPending = 1, kEnd = 2, kAborted = 3 };

    virtual ~RawWordSource() = default;

    // 0, or -1 when the stream cannot be opened.
    virtual int open() = 0;
    // Positions the reader at a byte offset: 0, or -1.
    virtual int seek(int64_t byteOffset) = 0;
    // Reads up to maxWords words (host order) into words: the number read
    // (0 when nothing is there yet), or -1 on a read error.
    virtual long read(uint16_t *words, size_t maxWords) = 0;
    // Waits at most ms milliseconds for more words after a short read.
    virtual WaitResult wait(int ms) = 0;
    virtual void close() = 0;
    // The stream's name for log lines.
    virtual const char *name() const = 0;
};

// The temporary raw file of a scan (little-endian words, see the sampler).
// The file is still growing while the writer works on it. endOfStream tells
// whether the writer has finished the file (empty: unknown, only the
// caller's timeout ends the wait); abort tells whether to give up.
class TempFileWordSource : public RawWordSource {
public:
    TempFileWordSource(const std::string &path, std::function<bool()> endOfStream, std::function<bool()> abort);
    ~TempFileWordSource() override;
    TempFileWordSource(const TempFileWordSource &) = delete;
    TempFileWordSource &operator=(const TempFileWordSource &) = delete;

    int open() override;
    int seek(int64_t byteOffset) override;
    long read(uint16_t *words, size_t maxWords) override;
    WaitResult wait(int ms) override;
    void close() override;
    const char *name() const override { return m_path.c_str(); }

private:
    bool moreInFile();

    std::string m_path;
    std::function<bool()> m_endOfStream;
    std::function<bool()> m_abort;
    static constexpr size_t kReadBuffer = size_t(256) << 10;
    FILE *m_file = nullptr;
    std::vector<char> m_buffer; // m_file's buffer, kept until it is closed
    int m_oddByte = -1;         // a byte of a word whose second byte is not written yet
};
