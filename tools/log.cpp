/*
 * Turns messages into finished lines and delivers them to a standard stream, a UDP socket or a
 * rotating file. Log drops messages above its verbosity, composes the rest in a 1024-byte stack
 * buffer and switches on its kind to deliver them. For files it borrows a LogFileWriter from
 * LogManager, whose table maps each resolved path to one writer, so several Log objects can append
 * to the same open file. Each writer guards its file and line count with its own lock, while the
 * manager's mutex guards the table; GetFileWriter holds the mutex while it takes a new writer's
 * lock.
 */
#include "log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scannerpath.h"
#include "zqtools.h"

const char *const prioritynames[10] = {"emerg  ", "alert  ", "crit   ", "err    ", "warning",
                                       "notice ", "info   ", "debug  ", "debug1 ", "debug2 "};

namespace {

const char kFallbackText[] =
    "An error occured while opening log destination. Fallback used (hopefully somebody can read this ;) )";

const long kPurgeAgeSeconds = 604800; // seven days

std::atomic<int> g_managerState{0}; // 0 not set up, 1 being set up, 2 ready

// Keeps any level usable as an index into the ten prioritynames: -3 becomes 0 and 12 becomes 9.
int clampLevel(int level)
{
    return level < 0 ? 0 : (level > 9 ? 9 : level);
}

// Splits a log file name into its directory (with the trailing "/", or "./")
// and its base name.
void splitName(const char *name, std::string &dir, std::string &base)
{
    // "/var/log/a.log" gives "/var/log/" and "a.log". The slash stays with the directory so that
    // DeleteOldLogFiles can join directory and entry without adding a separator.
    const char *slash = strrchr(name, '/');
    if (slash == nullptr) {
        dir = "./";
        base = name;
    } else {
        dir.assign(name, static_cast<size_t>(slash - name) + 1);
        base = slash + 1;
    }
}

// Calls `visit` with the name of every entry of `dir` that is a generation
// of `base` (the base name, a dot, any text). False when the directory
// cannot be read.
bool forEachGeneration(const std::string &dir, const std::string &base, const std::function<void(const char *)> &visit)
{
    const std::string pattern = base + ".*";
    void *handle = nullptr;
    const char *entry = nullptr;
    if (iterateDirectory(&handle, dir.c_str(), pattern.c_str(), &entry) != 0)
        return false;
    // The visitor runs while the directory is still being read, so a visitor that renames entries
    // should collect the names first, as OpenNextLogFile does.
    while (entry != nullptr) {
        visit(entry);
        iterateDirectory(&handle, dir.c_str(), pattern.c_str(), &entry);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// LogFileWriter
// ---------------------------------------------------------------------------

int LogFileWriter::maxLogLines = 7000;
int LogFileWriter::maxLogFiles = 10;

LogFileWriter::LogFileWriter() : file(nullptr), lock("LogFileWriter", 0xFFFFFFFFul, 8), loggers(0), lines(0)
{
    fileName[0] = '\0';
}

LogFileWriter::~LogFileWriter()
{
    closeFile();
}

void LogFileWriter::closeFile()
{
    if (file != nullptr) {
        fclose(file);
        file = nullptr;
    }
}

void LogFileWriter::SetDuration(int lines, int files)
{
    maxLogLines = lines;
    maxLogFiles = files;
}

int LogFileWriter::SetFileName(const char *name)
{
    if (name == nullptr)
        return -2;
    lock.Lock("SetFileName");
    closeFile();
    snprintf(fileName, sizeof(fileName), "%s", name);
    // Purging before rotating means that expired generations are already gone when OpenNextLogFile
    // collects the numbers to move.
    DeleteOldLogFiles(fileName);
    int result = OpenNextLogFile(fileName);
    lock.Release("SetFileName");
    return result;
}

int LogFileWriter::Write(const char *line)
{
    lock.Lock("Write");
    if (lines >= maxLogLines) {
        closeFile();
        OpenNextLogFile(fileName);
    }
    int result = 0;
    if (line == nullptr) {
        result = -2;
    } else if (file == nullptr) {
        result = -4;
    } else {
        // Counts attempts, so a short write counts too; a null line or a closed file does not.
        ++lines;
        const size_t len = strlen(line);
        const size_t written = fwrite(line, 1, len, file);
        // Flushing per line hands the text to the system at once, so lines already written survive
        // a crash of the process.
        fflush(file);
        result = written < len ? -11 : 0;
    }
    lock.Release("Write");
    return result;
}

int LogFileWriter::OpenNextLogFile(const char *name)
{
    // Takes no lock itself: SetFileName and Write call it with the writer's lock held. They
    // release that lock by hand, which is why the allocation failures below are caught here and
    // not passed on.
    closeFile();
    if (name == nullptr)
        return -4;
    try {
        std::string dir, base;
        splitName(name, dir, base);

        // The numbers of the generations on disk, highest first. Only numbers
        // that exist are visited, so a stray file with a huge suffix costs one
        // rename and not one per number below it.
        std::vector<long> numbers;
        // The whole listing is gathered before the first rename, because renaming during the
        // listing could make an entry appear twice or not at all.
        forEachGeneration(dir, base, [&numbers](const char *entry) {
            // The dot is always found, since the pattern demands one after the base name. The last
            // dot counts: "a.log.003" gives 3, while "a.log.003.gz" gives 0 and is left alone.
            const char *dot = strrchr(entry, '.');
            long n = strtol(dot + 1, nullptr, 10);
            // A number too large to move up (strtol's cap) stays where it
            // is and goes only by age.
            if (n >= 1 && n < LONG_MAX)
                numbers.push_back(n);
        });
        // Highest first, because rename replaces an existing target: moving 001 before 002 had
        // moved on would destroy 002.
        std::sort(numbers.begin(), numbers.end(), std::greater<long>());
        // Differently written suffixes can give the same number ("7" and "007"); a second pass for
        // 7 would be pointless, as the first has already moved the file.
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

        char from[1100];
        char to[1100];
        // With maxLogFiles at 10 and generations 1, 2 and 10 on disk, 010 is deleted, 002 becomes
        // 003 and 001 becomes 002, which frees 001 for the new file.
        for (long n : numbers) {
            snprintf(from, sizeof(from), "%s.%03ld", name, n);
            if (n == maxLogFiles) {
                unlink(from);
            } else {
                snprintf(to, sizeof(to), "%s.%03ld", name, n + 1);
                rename(from, to);
            }
        }
    } catch (const std::exception &) {
        // Out of memory: open the new generation without rotating.
    }

    char newest[1100];
    snprintf(newest, sizeof(newest), "%s.001", name);
    file = fopen_ex(newest, "w+");
    if (file == nullptr)
        return -4; // the line count stays, so the next Write tries again
    // Reset only after a successful open; a count still at the limit is what makes Write attempt
    // the rotation again.
    lines = 0;
    return 0;
}

int LogFileWriter::DeleteOldLogFiles(const char *name)
{
    if (name == nullptr)
        return -1;
    // Age is measured from the last modification, which a rename leaves unchanged, so moving a
    // generation up does not extend its life.
    const time_t limit = time(nullptr) - kPurgeAgeSeconds;
    try {
        std::string dir, base;
        splitName(name, dir, base);
        bool ok = forEachGeneration(dir, base, [&dir, limit](const char *entry) {
            char path[1024];
            snprintf(path, sizeof(path), "%s%s", dir.c_str(), entry);
            struct stat st;
            if (stat(path, &st) == 0 && st.st_mtime < limit)
                unlink(path);
        });
        return ok ? 0 : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

// The count is bookkeeping only: reaching zero neither closes the file nor destroys the writer.
void LogFileWriter::RegisterLogger()
{
    lock.Lock("RegisterLogger");
    ++loggers;
    lock.Release("RegisterLogger");
}

void LogFileWriter::DeregisterLogger()
{
    lock.Lock("DeregisterLogger");
    --loggers;
    lock.Release("DeregisterLogger");
}

int LogFileWriter::GetLoggerCount()
{
    lock.Lock("GetLoggerCount");
    int n = loggers;
    lock.Release("GetLoggerCount");
    return n;
}

// ---------------------------------------------------------------------------
// LogManager
// ---------------------------------------------------------------------------

LogFileWriter **LogManager::fileWriter = nullptr;
int LogManager::fileWriterCount = 0;
zqmutex *LogManager::mutex = nullptr;

// The thread that moves the state from 0 to 1 does the allocation, while others sleep briefly and
// look again. If an allocation fails the state returns to 0, so a later call retries and allocates
// only what is still null.
int LogManager::initInstance()
{
    for (;;) {
        int state = g_managerState.load();
        if (state == 2)
            return 0;
        if (state == 1) {
            usleep(10);
            continue;
        }
        int expected = 0;
        // Losing this exchange means another thread has just started the set-up; going round again
        // waits for its outcome.
        if (!g_managerState.compare_exchange_strong(expected, 1))
            continue;
        if (fileWriter == nullptr)
            fileWriter = new (std::nothrow) LogFileWriter *[100]();
        if (mutex == nullptr)
            mutex = new (std::nothrow) zqmutex("LogManager", 0xFFFFFFFFul, 8);
        const bool ready = fileWriter != nullptr && mutex != nullptr;
        g_managerState.store(ready ? 2 : 0);
        return ready ? 0 : -11;
    }
}

LogFileWriter *LogManager::GetFileWriter(const char *path)
{
    if (initInstance() != 0 || path == nullptr)
        return nullptr;
    std::string real;
    try {
        real = scannerPath(path);
    } catch (const std::exception &) {
        return nullptr;
    }
    // A refused path (".." parts) names no file.
    if (real.empty())
        return nullptr;

    // Held across both search and creation, so two threads asking for the same new path cannot
    // each open and rotate it. The resolved path is compared because that is what SetFileName
    // stored.
    mutex->Lock("GetFileWriter");
    LogFileWriter *writer = nullptr;
    for (int i = 0; i < fileWriterCount; ++i) {
        if (strcmp(fileWriter[i]->GetFileName(), real.c_str()) == 0) {
            writer = fileWriter[i];
            break;
        }
    }
    if (writer == nullptr) {
        writer = new (std::nothrow) LogFileWriter;
        // A writer that could not open its file has not been entered in the table yet, so it can
        // simply be deleted.
        if (writer != nullptr && writer->SetFileName(real.c_str()) != 0) {
            delete writer;
            writer = nullptr;
        }
        if (writer != nullptr && fileWriterCount < 99)
            fileWriter[fileWriterCount++] = writer;
    }
    mutex->Release("GetFileWriter");
    return writer;
}

int LogManager::RemoveFileWriter(LogFileWriter *writer)
{
    if (writer == nullptr)
        return -2;
    if (initInstance() != 0)
        return 0;
    mutex->Lock("RemoveFileWriter");
    for (int i = 0; i < fileWriterCount; ++i) {
        if (fileWriter[i] == writer) {
            // Closes the gap so that slots 0 to fileWriterCount - 1 stay non-null, which the
            // search in GetFileWriter relies on when it dereferences them.
            for (int j = i; j + 1 < fileWriterCount; ++j)
                fileWriter[j] = fileWriter[j + 1];
            fileWriter[--fileWriterCount] = nullptr;
            break;
        }
    }
    mutex->Release("RemoveFileWriter");
    // The logger count is not consulted, so the caller must make sure that no Log still holds this
    // writer.
    delete writer;
    return 0;
}

// ---------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------

Log::Log(const char *destination, int verbosity, const char *userName, const char *tag)
    : verbosity(verbosity > 3 ? verbosity : 3), kind(KIND_UDP), tag(nullptr), userName(nullptr), fileWriter(nullptr),
      udpSocket(-1)
{
    memset(&receiver, 0, sizeof(receiver));
    receiver.sin_family = AF_INET;
    receiver.sin_port = htons(514);
    receiver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // On failure no writer has been attached, so switching the kind to UDP is enough to make the
    // Log usable.
    if (setDestination(destination) != 0) {
        kind = KIND_UDP;
        prepareForUDP("127.0.0.1");
        // The notice has level 4, so a Log at the floor verbosity of 3 sends no datagram; standard
        // output gets the text either way.
        if (this->verbosity >= 4)
            writeMessage(4, kFallbackText);
        fputs(kFallbackText, stdout);
        fputc('\n', stdout);
    }
    // Set last, so a fallback datagram sent above carries empty tag and user fields.
    setTag(tag);
    setUserName(userName);
}

Log::~Log()
{
    free(tag);
    free(userName);
    // The writer belongs to LogManager's table and stays open for later Log objects; only the
    // count drops.
    if (fileWriter != nullptr)
        fileWriter->DeregisterLogger();
    if (udpSocket >= 0)
        close(udpSocket);
}

int Log::setTag(const char *text)
{
    if (text == nullptr)
        return -2;
    // If strdup fails the tag is null, and the formatting code then prints an empty field.
    free(tag);
    tag = strdup(text);
    return tag != nullptr ? 0 : 1;
}

int Log::setUserName(const char *text)
{
    if (text == nullptr)
        return -2;
    free(userName);
    userName = strdup(text);
    return userName != nullptr ? 0 : 1;
}

int Log::setDestination(const char *destination)
{
    if (destination == nullptr)
        return -11;
    // Only the beginning is compared, and whatever matches no known word is treated as UDP.
    Kind newKind = KIND_UDP;
    if (strncmp(destination, "file", 4) == 0)
        newKind = KIND_FILE;
    else if (strncmp(destination, "stdout", 6) == 0)
        newKind = KIND_STDOUT;
    else if (strncmp(destination, "stderr", 6) == 0)
        newKind = KIND_STDERR;
    const char *sep = strstr(destination, "://");
    const char *argument = sep != nullptr ? sep + 3 : nullptr;

    LogFileWriter *newWriter = nullptr;
    if (newKind == KIND_FILE) {
        if (argument == nullptr || argument[0] == '\0')
            return -11;
        newWriter = LogManager::GetFileWriter(argument);
        if (newWriter == nullptr)
            return -11;
        newWriter->RegisterLogger();
    } else if (newKind == KIND_UDP) {
        if (prepareForUDP(argument) != 0)
            return -11;
    }
    // The new writer was registered first, so reopening the same shared file takes its count from
    // 1 to 2 and back to 1, never through 0.
    if (fileWriter != nullptr)
        fileWriter->DeregisterLogger();
    fileWriter = newWriter;
    kind = newKind;
    return 0;
}

int Log::prepareForUDP(const char *host)
{
    // The socket is created once and kept, even when the Log later changes to another kind; only
    // the receiver address is replaced.
    if (udpSocket < 0) {
        udpSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (udpSocket < 0) {
            udpSocket = -1;
            return -11;
        }
    }
    receiver.sin_family = AF_INET;
    receiver.sin_port = htons(514);

    bool ok = false;
    // A leading letter means a host name to resolve; anything else must be a dotted IPv4 address.
    // A null host leaves ok false.
    if (host != nullptr && isalpha(static_cast<unsigned char>(host[0]))) {
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        struct addrinfo *res = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &res) == 0 && res != nullptr) {
            // The hints admit only AF_INET results, which makes the cast to sockaddr_in valid. The
            // first result is used.
            receiver.sin_addr = reinterpret_cast<struct sockaddr_in *>(res->ai_addr)->sin_addr;
            ok = true;
        }
        if (res != nullptr)
            freeaddrinfo(res);
    } else if (host != nullptr) {
        struct in_addr addr;
        if (inet_pton(AF_INET, host, &addr) == 1) {
            receiver.sin_addr = addr;
            ok = true;
        }
    }
    if (!ok) {
        receiver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return -2001;
    }
    return 0;
}

int Log::udpsend(const char *text)
{
    if (udpSocket < 0 || text == nullptr)
        return -11;
    // Zero means the system accepted the datagram; UDP gives no word on whether it arrived.
    ssize_t n = sendto(udpSocket, text, strlen(text), 0, reinterpret_cast<const struct sockaddr *>(&receiver),
                       sizeof(receiver));
    return n < 0 ? -11 : 0;
}

// The output buffer must hold 1024 bytes. The result is snprintf's count, the length the full line
// would have had, so it can exceed 1023 when the text was cut.
int Log::formatFileLine(int level, char *output, const char *message)
{
    char stamp[24];
    localtime_stamp(stamp);
    return snprintf(output, 1024, "%s %s %s %s %i %i %s\n", prioritynames[clampLevel(level)], stamp,
                    tag != nullptr ? tag : "", userName != nullptr ? userName : "", static_cast<int>(getpid()), -1,
                    message != nullptr ? message : "");
}

int Log::WriteFileStatement(int level, char *output, const char *message)
{
    if (output == nullptr)
        return 0;
    return formatFileLine(level, output, message);
}

int Log::writeMessage(int level, const char *message)
{
    // Clamped for the output only; the verbosity test in the callers has already used the level as
    // given.
    const int lvl = clampLevel(level);
    char line[1024];
    switch (kind) {
    case KIND_UDP:
        snprintf(line, sizeof(line), "<%i><|%s|%s|%i|%i>:%s ", lvl, tag != nullptr ? tag : "",
                 userName != nullptr ? userName : "", static_cast<int>(getpid()), -1, message);
        return udpsend(line);
    case KIND_STDOUT:
        formatFileLine(lvl, line, message);
        fputs(line, stdout);
        return 0;
    case KIND_STDERR:
        formatFileLine(lvl, line, message);
        fputs(line, stderr);
        return 0;
    case KIND_FILE:
        if (fileWriter == nullptr)
            return -4;
        formatFileLine(lvl, line, message);
        return fileWriter->Write(line);
    }
    return 0;
}

int Log::printf(int level, const char *format, ...)
{
    if (verbosity < level)
        return 0;
    char message[1024];
    // A null format therefore sends an empty message instead of uninitialized bytes.
    message[0] = '\0';
    if (format != nullptr) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(message, sizeof(message), format, ap);
        va_end(ap);
    }
    return writeMessage(level, message);
}

int Log::log(int level, const char *prefix, const char *format, ...)
{
    if (level > verbosity)
        return 0;
    char message[1024];
    // snprintf returns the length it wanted, not the length it stored: a prefix of 2000 characters
    // gives 2001. The test below then skips the formatted text, which keeps message + n inside the
    // buffer and the size subtraction from wrapping.
    int n = snprintf(message, sizeof(message), "%s ", prefix != nullptr ? prefix : "");
    if (n < 0)
        n = 0;
    if (n < static_cast<int>(sizeof(message)) - 1 && format != nullptr) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(message + n, sizeof(message) - static_cast<size_t>(n), format, ap);
        va_end(ap);
    }
    return writeMessage(level, message);
}
