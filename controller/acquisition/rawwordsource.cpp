#include "rawwordsource.h"

#include "acqlog.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

TempFileWordSource::TempFileWordSource(const std::string &path, std::function<bool()> endOfStream,
                                       std::function<bool()> abort)
    : m_path(path), m_endOfStream(std::move(endOfStream)), m_abort(std::move(abort))
{}

TempFileWordSource::~TempFileWordSource()
{
    close();
}

int TempFileWordSource::open()
{
    if (m_file)
        return 0;
    m_buffer.resize(kReadBuffer);
    m_file = std::fopen(m_path.c_str(), "rb");
    m_oddByte = -1;
    if (!m_file)
        return -1;
    // A buffer of our own: one the C library makes itself has the file
    // system's block size whatever size is asked for, and a plate then
    // takes a read call every 4 KB.
    std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
    return 0;
}

int TempFileWordSource::seek(int64_t byteOffset)
{
    if (!m_file || byteOffset < 0)
        return -1;
    m_oddByte = -1;
    return fseeko(m_file, static_cast<off_t>(byteOffset), SEEK_SET) == 0 ? 0 : -1;
}

long TempFileWordSource::read(uint16_t *words, size_t maxWords)
{
    if (!m_file || !words)
        return -1;
    if (maxWords == 0)
        return 0;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(words);
    size_t have = 0;
    if (m_oddByte >= 0) {
        bytes[0] = static_cast<unsigned char>(m_oddByte);
        have = 1;
    }
    size_t n = std::fread(bytes + have, 1, maxWords * 2 - have, m_file);
    if (n < maxWords * 2 - have) {
        if (std::ferror(m_file))
            return -1;
        std::clearerr(m_file); // the writer may append more
    }
    have += n;
    m_oddByte = (have & 1) ? bytes[have - 1] : -1;
    size_t count = have / 2;
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    for (size_t i = 0; i < count; ++i) // the file is little-endian
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
#endif
    return static_cast<long>(count);
}

bool TempFileWordSource::moreInFile()
{
    struct stat st;
    if (!m_file || fstat(fileno(m_file), &st) != 0)
        return false;
    off_t pos = ftello(m_file);
    return pos >= 0 && st.st_size - pos >= (m_oddByte >= 0 ? 1 : 2);
}

RawWordSource::WaitResult TempFileWordSource::wait(int ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    for (;;) {
        if (m_abort && m_abort())
            return kAborted;
        if (moreInFile())
            return kData;
        // The writer's end is checked before the size is looked at again,
        // so words written just before it are never missed.
        if (m_endOfStream && m_endOfStream())
            return moreInFile() ? kData : kEnd;
        if (clock::now() >= deadline)
            return kPending;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TempFileWordSource::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_oddByte = -1;
}
