/*
 * Tests the logger from the destination string to the bytes that arrive in files, standard streams
 * or datagrams. A Log picks its kind from the destination; file Logs of the same path share one
 * writer from LogManager, which numbers the generations .001, .002 and so on and shifts them up on
 * rotation. Tests prepare old generations, log some lines, and then compare the files by number.
 * The rotation limits are static and thus shared by all writers, so the fixture sets them before
 * and after each test.
 */
#include "log.h"

#include "scannerpath.h"
#include "zqtools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A missing file reads as an empty text, so tests that care about the difference also call
// exists().
std::string readFile(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A last line without a line feed counts as a line too, and the line feeds themselves are not
// kept.
std::vector<std::string> readLines(const std::string &p)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(p));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string kFallback =
    "An error occured while opening log destination. Fallback used (hopefully somebody can read this ;) )";

// Each test logs below a root folder of its own (SCANNER_ROOT), so the
// system's /opt/log is never touched and no two tests share a writer.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/log_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("SCANNER_ROOT", root.c_str(), 1);
        // The first number is the lines per generation, the second the number of generations kept.
        LogFileWriter::SetDuration(7000, 10);
    }
    void TearDown() override
    {
        LogFileWriter::SetDuration(7000, 10);
        unsetenv("SCANNER_ROOT");
        remove_ex_recursive(root.c_str());
    }

    // The real path of a generation of /opt/log/<name>.
    std::string gen(const std::string &name, int n) const
    {
        char suffix[16];
        // Numbers are padded to three digits: generation 1 is ".001" and generation 10 is ".010".
        snprintf(suffix, sizeof(suffix), ".%03d", n);
        return root + "/opt/log/" + name + suffix;
    }
    void makeFile(const std::string &p, const std::string &content, long ageSeconds = 0) const
    {
        // The folders above the file must exist first, because an output stream does not create
        // them.
        mkdir_ex2(p.c_str());
        std::ofstream(p) << content;
        // The stream above is a temporary that is closed at the end of its statement, so no later
        // write can renew the time set back here. Both the access and the modification time are
        // changed.
        if (ageSeconds > 0) {
            struct timeval times[2];
            gettimeofday(&times[0], nullptr);
            times[0].tv_sec -= ageSeconds;
            times[1] = times[0];
            utimes(p.c_str(), times);
        }
    }

    std::string root;
};

// A receiver for the log datagrams on 127.0.0.1 port 514.
class SyslogReceiver {
public:
    // Binding may fail, because ports below 1024 often need special rights and 514 may be taken by
    // a running log service. fd is then -1, ok() returns false and the test can skip itself.
    SyslogReceiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(514);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~SyslogReceiver()
    {
        if (fd >= 0)
            close(fd);
    }
    bool ok() const { return fd >= 0; }
    // The next datagram that contains `marker` (others may come from other
    // programs that log to the local host), or "" after two seconds.
    std::string next(const std::string &marker)
    {
        // Fifty rounds of 40 ms make up the two seconds. A datagram without the marker is dropped
        // and uses up one round.
        for (int i = 0; i < 50; ++i) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 40) != 1)
                continue;
            char buf[2048];
            ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                continue;
            // The text is built with the received length, so tests can check the exact size of a
            // datagram.
            std::string d(buf, static_cast<size_t>(n));
            if (d.find(marker) != std::string::npos)
                return d;
        }
        return "";
    }

private:
    int fd;
};

TEST_F(LogTest, FileLineLayoutUnderScannerRoot)
{
    Log log("file:///opt/log/vro.log", 5, "user", "TAG");
    ASSERT_EQ(log.getKind(), Log::KIND_FILE);
    ASSERT_NE(log.getFileWriter(), nullptr);
    // The writer reports the real path below the root, without the generation suffix.
    EXPECT_EQ(log.getFileWriter()->GetFileName(), root + "/opt/log/vro.log");
    EXPECT_EQ(log.printf(5, "hello %d %s", 42, "world"), 0);

    EXPECT_FALSE(exists((root + "/opt/log/vro.log").c_str())); // the plain name is never written
    const auto lines = readLines(gen("vro.log", 1));
    ASSERT_EQ(lines.size(), 1u);
    // The level name is padded to eight characters. Date, time with milliseconds, tag, user name,
    // process id and -1 follow, and then the message.
    const std::regex layout(R"(notice  \d{4}/\d\d/\d\d \d\d:\d\d:\d\d,\d{3} TAG user )" + std::to_string(getpid()) +
                            " -1 hello 42 world");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];

    char out[1024];
    const int n = log.WriteFileStatement(3, out, "statement");
    // The returned length includes the line feed at the end of the statement.
    EXPECT_EQ(n, static_cast<int>(strlen(out)));
    EXPECT_EQ(std::string(out).rfind("err     ", 0), 0u);
    EXPECT_NE(std::string(out).find(" TAG user " + std::to_string(getpid()) + " -1 statement\n"), std::string::npos);
}

TEST_F(LogTest, VerbosityAndLevelNames)
{
    Log log("file:///opt/log/levels.log", 1, "u", "t");
    EXPECT_EQ(log.getVerbosity(), 3); // the constructor keeps at least 3
    EXPECT_EQ(log.printf(3, "three"), 0);
    EXPECT_EQ(log.printf(4, "four"), 0); // dropped, still 0
    EXPECT_EQ(log.printf(-5, "negative"), 0);
    // setVerbosity takes the value as it is, so unlike the constructor it can go below 3; level 2
    // is dropped from here on.
    log.setVerbosity(1);
    EXPECT_EQ(log.printf(2, "two"), 0);
    EXPECT_EQ(log.printf(1, "one"), 0);
    log.setVerbosity(15);
    EXPECT_EQ(log.printf(12, "twelve"), 0);
    EXPECT_EQ(log.log(9, "[x]", "nine"), 0);
    log.setVerbosity(2);
    EXPECT_EQ(log.log(3, "[x]", "dropped"), 0);

    std::vector<std::string> got;
    for (const std::string &line : readLines(gen("levels.log", 1)))
        got.push_back(line.substr(0, 7) + "|" + line.substr(line.rfind(" -1 ") + 4));
    // Negative levels appear as emerg and levels above the named ones, here 9 and 12, as debug2.
    // Dropped messages leave no trace in the file.
    EXPECT_EQ(got, (std::vector<std::string>{"err    |three", "emerg  |negative", "alert  |one", "debug2 |twelve",
                                             "debug2 |[x] nine"}));
}

TEST_F(LogTest, ComposedTextIsNeverFormattedAgain)
{
    Log log("file:///opt/log/literal.log", 7, "u", "t");
    // The argument itself contains percent sequences. If the composed text were used as a format
    // once more, %s would read and %n would write through arguments that do not exist.
    EXPECT_EQ(log.log(5, "[vroctrl]", "saving %s", "KF%d%s%n.png"), 0);
    const auto lines = readLines(gen("literal.log", 1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" -1 [vroctrl] saving KF%d%s%n.png"), std::string::npos) << lines[0];
    // Nothing may be appended after the message, not even a blank as in the datagrams.
    EXPECT_EQ(lines[0].back(), 'g');
}

TEST_F(LogTest, LongMessagesAreCutAt1023Characters)
{
    Log log("file:///opt/log/long.log", 7, "u", "t");
    const std::string message(1100, 'm');
    // The 1023 characters cover the line head as well as the message. The line feed comes last and
    // is therefore cut off too, so the next line continues directly behind this one.
    EXPECT_EQ(log.printf(5, "%s", message.c_str()), 0);
    EXPECT_EQ(log.log(5, "[p]", "%s", message.c_str()), 0);
    const std::string content = readFile(gen("long.log", 1));
    // Two cut lines of 1023 characters each, without their newlines.
    EXPECT_EQ(content.size(), 2 * 1023u);
    EXPECT_EQ(content.find('\n'), std::string::npos);
}

TEST_F(LogTest, LogsOfOnePathShareOneWriter)
{
    // Declared outside the block because it is used again after the Logs are destroyed.
    LogFileWriter *writer = nullptr;
    {
        Log a("file:///opt/log/shared.log", 7, "ua", "A");
        Log b("file:///opt/log/shared.log", 7, "ub", "B");
        Log other("file:///opt/log/other.log", 7, "uo", "O");
        writer = a.getFileWriter();
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(b.getFileWriter(), writer);
        EXPECT_NE(other.getFileWriter(), writer);
        // The two Logs of shared.log are counted; the third one has a writer of its own.
        EXPECT_EQ(writer->GetLoggerCount(), 2);
        a.printf(5, "from a");
        b.printf(5, "from b");
        a.printf(5, "from a again");
        // A second writer for the same path would have rotated the first
        // generation away: both Logs write into generation 001.
        const auto lines = readLines(gen("shared.log", 1));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[1].find(" B ub "), std::string::npos);
        EXPECT_FALSE(exists(gen("shared.log", 2).c_str()));
    }
    // The writer outlives its Logs and is found again.
    EXPECT_EQ(writer->GetLoggerCount(), 0);
    EXPECT_EQ(LogManager::GetFileWriter("/opt/log/shared.log"), writer);
}

TEST_F(LogTest, RemovedWriterLeavesTheOthersInTheTable)
{
    LogFileWriter *w1 = LogManager::GetFileWriter("/opt/log/r1.log");
    LogFileWriter *w2 = LogManager::GetFileWriter("/opt/log/r2.log");
    LogFileWriter *w3 = LogManager::GetFileWriter("/opt/log/r3.log");
    ASSERT_TRUE(w1 && w2 && w3);
    // The middle one of three is removed, so that both the entry before it and the one after it
    // must still be found.
    EXPECT_EQ(LogManager::RemoveFileWriter(w2), 0);
    EXPECT_EQ(LogManager::RemoveFileWriter(nullptr), -2);
    EXPECT_EQ(LogManager::GetFileWriter("/opt/log/r1.log"), w1);
    EXPECT_EQ(LogManager::GetFileWriter("/opt/log/r3.log"), w3);
    LogFileWriter *again = LogManager::GetFileWriter("/opt/log/r2.log");
    ASSERT_NE(again, nullptr);
    // The new writer may have any address, so it is compared with a second lookup and not with the
    // removed one.
    EXPECT_EQ(LogManager::GetFileWriter("/opt/log/r2.log"), again);
    EXPECT_EQ(LogManager::GetFileWriter(nullptr), nullptr);
    // A path that climbs out of its folder names no file: no writer, and
    // no generation file appears anywhere.
    EXPECT_EQ(LogManager::GetFileWriter("/opt/log/../escape.log"), nullptr);
    EXPECT_FALSE(exists(scannerPath("/opt/escape.log.001").c_str()));
    for (LogFileWriter *w : {w1, w3, again})
        LogManager::RemoveFileWriter(w);
}

TEST_F(LogTest, RotationAfterTheLineLimit)
{
    // Generations left from an earlier run: 001 to 010 (010 is the oldest).
    for (int n = 1; n <= 10; ++n)
        makeFile(gen("rot.log", n), "old " + std::to_string(n) + "\n");

    Log log("file:///opt/log/rot.log", 7, "u", "t");
    // The start itself rotated: 010 went, 001..009 moved up, 001 is fresh.
    EXPECT_EQ(readFile(gen("rot.log", 10)), "old 9\n");
    EXPECT_EQ(readFile(gen("rot.log", 2)), "old 1\n");
    EXPECT_EQ(readFile(gen("rot.log", 1)), "");

    for (int i = 1; i <= 7001; ++i)
        ASSERT_EQ(log.printf(5, "line %d", i), 0);

    const auto newest = readLines(gen("rot.log", 1));
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_NE(newest[0].find(" line 7001"), std::string::npos);
    const auto previous = readLines(gen("rot.log", 2));
    ASSERT_EQ(previous.size(), 7000u);
    EXPECT_NE(previous.front().find(" line 1"), std::string::npos);
    EXPECT_NE(previous.back().find(" line 7000"), std::string::npos);
    // Two rotations have taken place, one at the start and one at the limit. "old 1" went from 001
    // over 002 to 003, and "old 8" is now the oldest, since "old 9" and "old 10" were dropped at
    // position 010.
    EXPECT_EQ(readFile(gen("rot.log", 3)), "old 1\n");
    EXPECT_EQ(readFile(gen("rot.log", 10)), "old 8\n");
    EXPECT_FALSE(exists(gen("rot.log", 11).c_str()));
}

TEST_F(LogTest, GenerationsAboveTheLimitMoveUpAndStrayNumbersCostOneStep)
{
    // Two lines per generation and three generations keep the example small enough to follow by
    // hand.
    LogFileWriter::SetDuration(2, 3);
    makeFile(gen("gen.log", 1), "g1\n");
    // Generation 2 is missing on purpose, so the shift has to cope with a gap.
    makeFile(gen("gen.log", 3), "g3\n");
    makeFile(gen("gen.log", 5), "g5\n"); // left from a larger limit
    // A date in the suffix is a number as well and simply moves up by one, to 20261222. The
    // renaming goes by the files that exist; counting through all numbers up to this one would
    // take very long.
    makeFile(root + "/opt/log/gen.log.20261221", "dated\n");
    makeFile(root + "/opt/log/gen.log.bak", "bak\n");
    // The name starts with "gen.log" but has no dot after it, so it belongs to another log and
    // must stay.
    makeFile(root + "/opt/log/gen.logger.001", "other\n");
    // A number beyond the range of long cannot move up: it stays.
    const std::string huge = root + "/opt/log/gen.log.99999999999999999999";
    makeFile(huge, "huge\n");

    Log log("file:///opt/log/gen.log", 7, "u", "t");
    EXPECT_EQ(readFile(huge), "huge\n");
    EXPECT_EQ(readFile(gen("gen.log", 2)), "g1\n");
    EXPECT_FALSE(exists(gen("gen.log", 3).c_str())); // generation 3 was the last one kept
    // Generation 5 lies above the limit of 3 but moves up instead of being deleted; deletion hits
    // the one standing exactly at the limit.
    EXPECT_EQ(readFile(gen("gen.log", 6)), "g5\n");
    EXPECT_EQ(readFile(root + "/opt/log/gen.log.20261222"), "dated\n");
    EXPECT_EQ(readFile(root + "/opt/log/gen.log.bak"), "bak\n");
    EXPECT_EQ(readFile(root + "/opt/log/gen.logger.001"), "other\n");

    for (int i = 0; i < 5; ++i)
        log.printf(5, "x%d", i);
    // Two rotations (at the third and fifth line): g1 went from 002 over 003
    // to deletion.
    EXPECT_EQ(readLines(gen("gen.log", 1)).size(), 1u);
    // Five lines at two per generation: x4 is in 001, x2 and x3 are in 002, x0 and x1 are in 003.
    EXPECT_EQ(readLines(gen("gen.log", 2)).size(), 2u);
    EXPECT_EQ(readLines(gen("gen.log", 3)).size(), 2u);
    EXPECT_FALSE(exists(gen("gen.log", 4).c_str()));
    // One step at the start and two rotations take g5 from 005 to 008.
    EXPECT_EQ(readFile(gen("gen.log", 8)), "g5\n");
}

TEST_F(LogTest, NewWriterPurgesGenerationsOlderThanSevenDays)
{
    // The ages lie on both sides of the seven days: six days survives, eight and thirty do not.
    makeFile(gen("purge.log", 1), "recent\n", 6 * 86400);
    makeFile(gen("purge.log", 2), "old\n", 8 * 86400);
    makeFile(gen("purge.log", 7), "older\n", 30 * 86400);
    makeFile(root + "/opt/log/unrelated.txt", "keep\n", 30 * 86400);

    Log log("file:///opt/log/purge.log", 7, "u", "t");
    // The surviving file has also been shifted by the rotation at the start. The old ones are
    // therefore looked for under their next numbers, 003 and 008.
    EXPECT_EQ(readFile(gen("purge.log", 2)), "recent\n");
    EXPECT_FALSE(exists(gen("purge.log", 3).c_str()));
    EXPECT_FALSE(exists(gen("purge.log", 8).c_str()));
    // Age alone is no reason to delete; the name must belong to this log.
    EXPECT_EQ(readFile(root + "/opt/log/unrelated.txt"), "keep\n");
}

TEST_F(LogTest, PathWithoutDirectoryUsesTheCurrentDirectory)
{
    char saved[1024];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    // The current directory applies to the whole process, so the old one is saved first and
    // restored before the result is read.
    ASSERT_EQ(chdir(root.c_str()), 0);
    {
        Log log("file://plain.log", 7, "u", "t");
        EXPECT_EQ(log.printf(5, "here"), 0);
    }
    EXPECT_EQ(chdir(saved), 0);
    EXPECT_EQ(readLines(root + "/plain.log.001").size(), 1u);
}

TEST_F(LogTest, FailedRotationReturnsMinus4AndIsRetried)
{
    // With one line per generation every further line needs a rotation, so the next printf runs
    // into the obstacle.
    LogFileWriter::SetDuration(1, 10);
    Log log("file:///opt/log/sub/retry.log", 7, "u", "t");
    ASSERT_EQ(log.printf(5, "first"), 0);

    const std::string sub = root + "/opt/log/sub";
    remove_ex_recursive(sub.c_str());
    // A plain file now has the name of the folder, so neither the folder nor a generation in it
    // can be created.
    makeFile(sub, "a file in the way\n"); // the generation cannot be created
    EXPECT_EQ(log.printf(5, "lost"), -4);
    // The second -4 shows that the writer tries again with each message and does not give up after
    // the first failure.
    EXPECT_EQ(log.printf(5, "lost again"), -4);

    remove_ex(sub.c_str());
    EXPECT_EQ(log.printf(5, "back"), 0);
    const auto lines = readLines(sub + "/retry.log.001");
    // The two failed messages are lost: they are not held back and written later.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" back"), std::string::npos);
}

TEST_F(LogTest, FailedSetDestinationKeepsTheOldOne)
{
    Log log("file:///opt/log/keep.log", 7, "u", "t");
    makeFile(root + "/opt/blocker", "x");
    // Unlike the constructor, which falls back to a datagram destination, setDestination reports a
    // destination it cannot use and leaves the old one working.
    EXPECT_EQ(log.setDestination("file:///opt/blocker/x.log"), -11);
    EXPECT_EQ(log.setDestination("file:"), -11);
    EXPECT_EQ(log.setDestination("file://"), -11);
    EXPECT_EQ(log.setDestination(nullptr), -11);
    EXPECT_EQ(log.getKind(), Log::KIND_FILE);
    EXPECT_EQ(log.printf(5, "still here"), 0);
    EXPECT_EQ(readLines(gen("keep.log", 1)).size(), 1u);

    // A null tag or user name is refused here, although the constructor accepts null for both.
    EXPECT_EQ(log.setTag(nullptr), -2);
    EXPECT_EQ(log.setUserName(nullptr), -2);
    EXPECT_EQ(log.setTag("NEWTAG"), 0);
    EXPECT_EQ(log.setUserName("newuser"), 0);
    log.printf(5, "renamed");
    EXPECT_NE(readLines(gen("keep.log", 1)).back().find(" NEWTAG newuser "), std::string::npos);
}

TEST_F(LogTest, StandardStreams)
{
    // The capture starts before the Log is created, and the inner block destroys the Log before
    // the captured text is fetched.
    testing::internal::CaptureStdout();
    {
        // The destination has to begin with stdout; the characters after it are ignored.
        Log out("stdoutANYTHING", 5, "u", "OUT");
        EXPECT_EQ(out.getKind(), Log::KIND_STDOUT);
        out.printf(5, "to stdout");
    }
    const std::string o = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(o, std::regex(R"(notice  \S+ \S+ OUT u \d+ -1 to stdout\n)"))) << o;

    testing::internal::CaptureStderr();
    {
        Log err("stderr", 5, nullptr, nullptr);
        EXPECT_EQ(err.getKind(), Log::KIND_STDERR);
        err.printf(2, "to stderr");
    }
    const std::string e = testing::internal::GetCapturedStderr();
    // Tag and user name unset: written as empty texts.
    EXPECT_TRUE(std::regex_match(e, std::regex(R"(crit    \S+ \S+   \d+ -1 to stderr\n)"))) << e;
}

TEST_F(LogTest, UnusableDestinationsFallBackToTheLocalHost)
{
    // The four cases are a kind without a path, a file path without "://", an address with a
    // number above 255, and a kind without a host. Verbosity 3 keeps the fallback message, which
    // has level 4, from being sent as a datagram as well.
    for (const char *destination : {"file", "file/opt/log/x.log", "udp://999.1.2.3", "udp"}) {
        testing::internal::CaptureStdout();
        Log log(destination, 3, "u", "t");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, kFallback + "\n") << destination;
        EXPECT_EQ(log.getKind(), Log::KIND_UDP);
        // Address and port are stored in network byte order, so the expected values are converted
        // before comparing.
        EXPECT_EQ(log.getReceiver().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(log.getReceiver().sin_port, htons(514));
    }
    Log byName("udp://localhost", 3, "u", "t");
    EXPECT_EQ(byName.getKind(), Log::KIND_UDP);
    EXPECT_EQ(byName.getReceiver().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // An address that cannot be used and a null pointer give the same code, -2001.
    EXPECT_EQ(byName.prepareForUDP("300.0.0.1"), -2001);
    EXPECT_EQ(byName.prepareForUDP(nullptr), -2001);
    EXPECT_EQ(byName.prepareForUDP("127.0.0.1"), 0);
}

TEST_F(LogTest, DatagramLayout)
{
    SyslogReceiver receiver;
    if (!receiver.ok())
        GTEST_SKIP() << "port 514 on 127.0.0.1 is not free";
    const std::string pid = std::to_string(getpid());

    Log log("udp://127.0.0.1", 15, "dguser", "DGTAG");
    ASSERT_EQ(log.getKind(), Log::KIND_UDP);
    EXPECT_EQ(log.printf(12, "hello %d", 5), 0);
    // The number in front is the level limited to 0 to 9: 12 is sent as 9 and -1 as 0. A datagram
    // ends with a blank where a file line has its line feed.
    EXPECT_EQ(receiver.next("hello 5"), "<9><|DGTAG|dguser|" + pid + "|-1>:hello 5 ");
    EXPECT_EQ(log.printf(-1, "neg"), 0);
    EXPECT_EQ(receiver.next(":neg"), "<0><|DGTAG|dguser|" + pid + "|-1>:neg ");
    EXPECT_EQ(log.log(6, "[vroctrl]", "%s", "100%s"), 0);
    EXPECT_EQ(receiver.next("[vroctrl]"), "<6><|DGTAG|dguser|" + pid + "|-1>:[vroctrl] 100%s ");

    // The marker stands at the front of the message so that it is still there after the datagram
    // is cut to 1023 characters, head included.
    const std::string message = "LONG" + std::string(1100, 'x');
    EXPECT_EQ(log.printf(5, "%s", message.c_str()), 0);
    EXPECT_EQ(receiver.next("LONG").size(), 1023u);

    // The fallback message goes out as a datagram when the verbosity lets it.
    testing::internal::CaptureStdout();
    Log fallback("file", 4, "fbuser", "FBTAG");
    testing::internal::GetCapturedStdout();
    // The fields for tag and user name are empty although both were passed to the constructor. The
    // message must therefore be expected without them.
    EXPECT_EQ(receiver.next(kFallback), "<4><|||" + pid + "|-1>:" + kFallback + " ");
}

TEST_F(LogTest, LinesOfManyThreadsNeverMix)
{
    // 6 * 400 = 2400 lines at 150 per generation need 16 generations. The limit of 1000 makes sure
    // that none is deleted before the lines are counted.
    LogFileWriter::SetDuration(150, 1000); // rotate often while the threads write
    Log a("file:///opt/log/threads.log", 7, "ua", "A");
    Log b("file:///opt/log/threads.log", 7, "ub", "B");
    const int threads = 6, perThread = 400;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Log &log = t % 2 ? b : a;
            for (int i = 0; i < perThread; ++i)
                EXPECT_EQ(log.printf(5, "thread %d seq %d %s", t, i, std::string(50 + i % 30, 'p').c_str()), 0);
        });
    for (std::thread &w : workers)
        w.join();

    const std::regex layout(R"(notice  \S+ \S+ (A ua|B ub) \d+ -1 thread (\d) seq (\d+) p+)");
    std::map<int, std::vector<bool>> seen;
    int total = 0;
    // Rotation leaves no gaps, so the first missing number is the end.
    for (int n = 1; exists(gen("threads.log", n).c_str()); ++n) {
        const auto lines = readLines(gen("threads.log", n));
        EXPECT_LE(lines.size(), 150u);
        for (const std::string &line : lines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
            const int t = std::stoi(m[2]), i = std::stoi(m[3]);
            auto &flags = seen[t];
            flags.resize(perThread);
            // A flag already set would mean that a message was written twice.
            EXPECT_FALSE(flags[static_cast<size_t>(i)]);
            flags[static_cast<size_t>(i)] = true;
            ++total;
        }
    }
    // With no duplicates found above, the full count proves that each message arrived once,
    // including those written during a rotation.
    EXPECT_EQ(total, threads * perThread);
}

} // namespace
