// Logging: one Log object writes each message as one line (or datagram) to
// standard output, standard error, a rotating log file or a syslog-style
// UDP receiver on port 514.
//
// Levels run from 0 (emerg) to 9 (debug2); a message whose level is above
// the Log's verbosity is dropped. Log objects that name the same file share
// one LogFileWriter, obtained from the process-wide LogManager; the writer's
// lock keeps the lines of several threads apart.
//
// File lines:     "<level name> <yyyy/mm/dd hh:mm:ss,mmm> <tag> <user> <pid> -1 <message>\n"
// UDP datagrams:  "<level><|tag|user|pid|-1>:message "
#pragma once

#include <atomic>
#include <cstdio>

#include <netinet/in.h>

#include "zqmutex.h"

// Level names, padded with blanks to seven characters, indexed by level.
extern const char *const prioritynames[10];

class LogFileWriter {
public:
    LogFileWriter();
    virtual ~LogFileWriter();

    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    // Closes the open generation, stores the name, deletes generations older
    // than seven days and opens a fresh generation 001. -2 for null, else the
    // result of OpenNextLogFile.
    int SetFileName(const char *fileName);
    // Writes one line (rotating first when the line limit is reached) and
    // flushes it: 0; -2 null line; -4 no open file; -11 short write.
    int Write(const char *line);
    // Moves generation n to n + 1 (deleting generation maxLogFiles) and
    // opens "<name>.001": 0 or -4.
    int OpenNextLogFile(const char *fileName);
    // Deletes generations of the name older than seven days. 0, or -1 when
    // the directory cannot be read.
    int DeleteOldLogFiles(const char *fileName);

    void RegisterLogger();
    void DeregisterLogger();
    int GetLoggerCount();

    const char *GetFileName() const { return fileName; }

    // Line and generation limits of all writers of the process.
    static void SetDuration(int lines, int files);
    static int maxLogLines;
    static int maxLogFiles;

private:
    void closeFile();

    FILE *file;
    char fileName[1024];
    zqmutex lock;
    int loggers;
    int lines;
};

class LogManager {
public:
    // The shared writer of a log file path (placed below SCANNER_ROOT like
    // every fixed path), created on first use; null on failure.
    static LogFileWriter *GetFileWriter(const char *path);
    // Takes the writer out of the table and destroys it: 0; -2 for null.
    static int RemoveFileWriter(LogFileWriter *writer);
    // One-time set-up: 0 when ready, -11 otherwise.
    static int initInstance();

private:
    static LogFileWriter **fileWriter;
    static int fileWriterCount;
    static zqmutex *mutex;
};

class Log {
public:
    enum Kind { KIND_STDOUT, KIND_STDERR, KIND_FILE, KIND_UDP };

    // Destination texts: "file://<path>", "stdout", "stderr", anything else
    // "<scheme>://<host>" for UDP datagrams. The verbosity is raised to at
    // least 3. When the destination cannot be opened the Log sends to UDP
    // 127.0.0.1 and says so on standard output.
    Log(const char *destination, int verbosity, const char *userName, const char *tag);
    virtual ~Log();

    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    // Formats and writes one message. 0 when written or dropped by the
    // verbosity test, else the destination's failure code.
    int printf(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // Writes "<prefix> <formatted text>"; the composed text is written as it
    // stands (never formatted a second time).
    int log(int level, const char *prefix, const char *format, ...) __attribute__((format(printf, 4, 5)));

    // Stored as given: no floor, no clamp.
    void setVerbosity(int verbosity) { this->verbosity = verbosity; }
    int getVerbosity() const { return verbosity; }

    // -2 for null (nothing changes); 0; 1 when memory runs out (unset).
    int setTag(const char *tag);
    int setUserName(const char *userName);

    // Opens a destination: 0 or -11. On failure the Log keeps the
    // destination it had.
    int setDestination(const char *destination);
    // Creates the socket if needed and sets the receiver (port 514): 0; -11
    // no socket; -2001 no usable address (the receiver is then 127.0.0.1).
    int prepareForUDP(const char *host);
    // Sends the text as one datagram: 0, or -11.
    int udpsend(const char *text);

    // Formats a file line for the message into `output` (1024 bytes); the
    // formatting count.
    virtual int WriteFileStatement(int level, char *output, const char *message);

    Kind getKind() const { return kind; }
    LogFileWriter *getFileWriter() const { return fileWriter; }
    const struct sockaddr_in &getReceiver() const { return receiver; }

private:
    // Writes an already composed message (taken literally).
    int writeMessage(int level, const char *message);
    int formatFileLine(int level, char *output, const char *message);

    // Set by the main loop while other threads log.
    std::atomic<int> verbosity;
    Kind kind;
    char *tag;
    char *userName;
    LogFileWriter *fileWriter;
    int udpSocket;
    struct sockaddr_in receiver;
};
