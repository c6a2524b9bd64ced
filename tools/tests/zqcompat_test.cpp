/*
 * Checks a named mutex and a set of C helper functions for text, files, time, errors and key
 * input. The key input tests fork, because they replace standard input and may change terminal
 * settings. Each child reports its first failed step as its exit code, which the parent reads with
 * waitpid(). Pipes put the two processes in order where timing matters.
 */
#include "zqcompat.h"
#include "zqmutex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(NamedMutex, NameIsCutTo19Characters)
{
    zqmutex longName("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(longName.GetName(), "abcdefghijklmnopqrs");
    // A null name is allowed and reads back as an empty text, not as a null pointer.
    zqmutex noName(nullptr, 0xFFFFFFFF, 8);
    EXPECT_STREQ(noName.GetName(), "");
}

TEST(NamedMutex, ExcludesOtherThreads)
{
    zqmutex m("counter");
    long counter = 0; // deliberately not atomic: only the mutex protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EXPECT_EQ(m.Lock(__func__), 0);
                ++counter;
                EXPECT_EQ(m.Release(__func__), 0);
            }
        });
    // All threads must end before the counter is read without the lock. Four threads with 20000
    // rounds each give 80000, and a lost update would make it less.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Compat, CaseInsensitiveAndUpperCase)
{
    EXPECT_EQ(stricmp("Device", "dEVICE"), 0);
    EXPECT_LT(stricmp("abc", "ABD"), 0);
    // The first six characters differ in case only. The seventh, X against Y, decides the next
    // check.
    EXPECT_EQ(strnicmp("SystemX", "systemY", 6), 0);
    EXPECT_NE(strnicmp("SystemX", "systemY", 7), 0);
    char text[] = "mixed Case 42";
    EXPECT_EQ(_strupr(text), text);
    EXPECT_STREQ(text, "MIXED CASE 42");
}

TEST(Compat, Itoa)
{
    // A negative value gets a minus sign and its magnitude in every radix, so -255 in radix 16 is
    // "-ff" and not a two's complement pattern. The smallest int is a case of its own, because its
    // magnitude does not fit an int.
    struct Case {
        int value, radix;
        const char *text;
    } cases[] = {
        {-255, 16, "-ff"}, {0, 2, "0"},        {255, 2, "11111111"},
        {35, 36, "z"},     {1000, 10, "1000"}, {-2147483647 - 1, 10, "-2147483648"},
        {-1, 16, "-1"},
    };
    for (const Case &c : cases) {
        // Radix 2 needs the most room: 32 digits, a sign and the closing zero make 34 bytes.
        char buf[40];
        EXPECT_EQ(itoa(c.value, buf, c.radix), buf);
        EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
    }
    // Radixes outside 2 to 36 leave the buffer untouched, yet the call still returns it.
    for (int radix : {1, 37, 0, -2}) {
        char buf[8] = "same";
        EXPECT_EQ(itoa(5, buf, radix), buf);
        EXPECT_STREQ(buf, "same");
    }
    EXPECT_EQ(itoa(5, nullptr, 10), nullptr);
}

// Files past 2 GiB (sparse here): 64-bit offsets on every system, and a
// size that a 32-bit long cannot hold is its largest value, not a small or
// negative one.
TEST(Compat, FileLengthOfFilesPast2GiB)
{
    static_assert(sizeof(off_t) == 8, "64-bit file offsets (_FILE_OFFSET_BITS=64)");
    char name[] = "/tmp/zqcompat_test_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays behind even when
    // a later check ends the test.
    unlink(name);
    // Cut to 32 bits, the first size would turn negative and the second would become 5.
    for (const long long size : {0x80000001LL, 0x100000005LL}) {
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size))) << size;
        // With a 64-bit long the size itself is expected, with a 32-bit long 2147483647.
        const long long expected = size > LONG_MAX ? LONG_MAX : size;
        EXPECT_EQ(expected, filelength(fd)) << size;
    }
    close(fd);
}

TEST(Compat, FileLengthSleepAndLastError)
{
    char name[] = "/tmp/zqcompat_test_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    EXPECT_EQ(filelength(fd), 5);
    close(fd);
    unlink(name);
    // A bad descriptor gives 0, the same as an empty file.
    EXPECT_EQ(filelength(-1), 0);

    const auto start = std::chrono::steady_clock::now();
    Sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));

    SetLastError(ENOENT);
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(errno, ENOENT);
}

// The key input runs in a child process whose standard input is a pseudo
// terminal of the test, so the test's own terminal is never touched.
TEST(KeyInput, KbhitGetchOnAPseudoTerminal)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo terminal here";
    const char *slaveName = ptsname(master);
    ASSERT_NE(slaveName, nullptr);
    int slave = open(slaveName, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // The terminal must start in line mode, or the later check that kbhit() switched it off would
    // prove nothing.
    ASSERT_TRUE(before.c_lflag & ICANON);

    // The child reports on "ready" that the terminal is switched, and the parent reports on "go"
    // that the keys are typed. Keys typed earlier would meet line mode, which holds them back
    // until a line end.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    // Output still buffered at the fork would be copied into the child and printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(slave, STDIN_FILENO);
        int code = 0;
        if (kbhit() != 0) // nothing typed yet: 0 at once
            code = 1;
        // The first kbhit() also has to switch the terminal, so line mode, echo and signal keys
        // must be off by now.
        struct termios raw;
        tcgetattr(STDIN_FILENO, &raw);
        if ((raw.c_lflag & (ICANON | ECHO | ISIG)) != 0)
            code = 2;
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1); // the parent has typed "k" and "q"
        // The terminal passes the bytes on a moment later (at most 30 s, a
        // bound for one that never does).
        bool hit = false;
        for (int i = 0; i < 30000 && !hit; ++i) {
            hit = kbhit() == 1;
            if (!hit)
                usleep(1000);
        }
        if (!hit)
            code = 3;
        else if (kbhit() != 1) // the held key stays held
            code = 4;
        else if (getch() != 'k')
            code = 5;
        else if (getch() != 'q') // waits for the next byte
            code = 6;
        exit(code); // runs the restoring exit handler
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(write(master, "kq", 2), 2);
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The settings belong to the terminal and not to a process, so the parent's descriptor shows
    // whether the child put them back.
    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    for (int fd : {ready[0], ready[1], go[0], go[1], slave, master})
        close(fd);
}

TEST(KeyInput, WithoutTerminalReadsAPipe)
{
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], "a", 1), 1);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        // While any write end stays open, even the child's own copy, the last getch() would wait
        // instead of seeing the end of input.
        close(in[1]);
        int code = 0;
        if (kbhit() != 1)
            code = 1;
        else if (getch() != 'a')
            code = 2;
        else if (getch() != -1) // end of input
            code = 3;
        // _exit() skips the exit handlers and buffers inherited from the test process.
        _exit(code);
    }
    close(in[0]);
    // This must come before waitpid(): with the parent's write end open, the child would wait for
    // input and the parent for the child.
    close(in[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
