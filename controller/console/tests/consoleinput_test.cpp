// Console timers, key decoding, line editor and terminal modes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "consolefixture.h"
#include "consoleinput.h"

using namespace consoletest;

namespace {

class ConsoleInput : public ConsoleTest {};

// Standard input replaced by a pipe for the test's lifetime.
class PipedStdin {
public:
    // The old standard input lives on as a duplicate, because dup2 closes descriptor 0 before
    // reusing it. The destructor needs that duplicate to put things back.
    PipedStdin()
    {
        if (pipe(fds) != 0)
            fds[0] = fds[1] = -1;
        saved = dup(0);
        dup2(fds[0], 0);
    }
    ~PipedStdin()
    {
        dup2(saved, 0);
        close(saved);
        close(fds[0]);
        close(fds[1]);
    }
    void write(const std::string& bytes) { (void)!::write(fds[1], bytes.data(), bytes.size()); }
    // The pipe's only write end is closed here, so readers see end of input. The -1 keeps the
    // destructor from closing a descriptor number that may have been given out again.
    void end()
    {
        close(fds[1]);
        fds[1] = -1;
    }

private:
    int fds[2];
    int saved;
};

} // namespace

TEST_F(ConsoleInput, TimestampsHaveTenthsOfASecond)
{
    // The milliseconds are cut down to full tenths, not rounded: 1.999999 s gives 1900, and
    // 1.099999 s gives 1000.
    EXPECT_EQ(1900u, tv2msec({1, 999999}));
    EXPECT_EQ(1000u, tv2msec({1, 99999}));
    // 4294968 s wrap around 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(4294968000ull + 300), tv2msec({4294968, 300000}));
}

TEST_F(ConsoleInput, TimerRunsOutAfterItsTimeAtTenthOfSecondResolution)
{
    struct Case {
        long afterMs;
        bool runOut;
    };
    // The start at 1000.05 s counts as 1000000 ms. After 300 ms the clock reads 1000300, a
    // difference of exactly 300, and the timer still runs; only at 1000400 has it run out.
    for (const Case& c : std::vector<Case>{{0, false}, {300, false}, {400, true}, {5000, true}}) {
        resetConsoleInput();
        setClock(1000, 50000);
        const int t = startTimer(300);
        ASSERT_NE(0, t);
        advanceMs(c.afterMs);
        EXPECT_EQ(c.runOut, hasTimeout(t) != 0) << c.afterMs;
        if (c.runOut) {
            // Asking again still says run out.
            EXPECT_NE(0u, hasTimeout(t));
        }
    }
    // Across the 32-bit wrap of the millisecond count.
    resetConsoleInput();
    // The count starts at 4294967100, just below 2^32 = 4294967296, so the end time wraps to 104.
    // After 200 ms the count is 4 and the timer still runs. After 500 ms it is 304, and the result
    // is the 200 ms by which the timer is overdue.
    setClock(4294967, 100000);
    const int t = startTimer(300);
    advanceMs(200);
    EXPECT_EQ(0u, hasTimeout(t));
    advanceMs(300);
    EXPECT_EQ(200u, hasTimeout(t));
}

// Timers are numbered 4 down to 1, and 0 means that none was free. Numbers outside 1 to 4 count as
// run out, so a caller that got no timer does not wait forever. Stopping hands back the number it
// was given, even 7, and a stopped timer is the next one given out.
TEST_F(ConsoleInput, AllTimersBusyGivesNoTimerWhichCountsAsRunOut)
{
    EXPECT_EQ(4, startTimer(1000));
    EXPECT_EQ(3, startTimer(1000));
    EXPECT_EQ(2, startTimer(1000));
    EXPECT_EQ(1, startTimer(1000));
    EXPECT_EQ(0, findFreeTimer());
    EXPECT_EQ(0, startTimer(1000));
    EXPECT_EQ(1u, hasTimeout(0));
    EXPECT_EQ(1u, hasTimeout(5));
    EXPECT_EQ(0u, hasTimeout(3));
    EXPECT_EQ(3, stopTimer(3));
    EXPECT_EQ(3, startTimer(10));
    EXPECT_EQ(7, stopTimer(7));
}

// The decoder answers 0 while a sequence is incomplete and 27 on its third byte; which key it was
// is then read with getEscapeInput. Up gives 123, down 124, and the other two sequences here 100.
TEST_F(ConsoleInput, EscapeSequencesBecomeOneKeyWithTheDecodedValue)
{
    struct Case {
        std::string bytes;
        std::vector<int> keys;
        int value;
    };
    const std::vector<Case> cases = {
        {"a", {'a'}, 0},
        {"\33[A", {0, 0, 27}, 123},
        {"\33[B", {0, 0, 27}, 124},
        {"\33[C", {0, 0, 27}, 100},
        // Bytes of a longer sequence after the second are plain keys.
        {"\33[5~", {0, 0, 27, '~'}, 100},
    };
    for (const Case& c : cases) {
        resetConsoleInput();
        std::vector<int> keys;
        for (unsigned char b : c.bytes)
            keys.push_back(EscapeSequenceExpander(b));
        // The first byte is left out of the message, so that a failure does not print a raw escape
        // character.
        EXPECT_EQ(c.keys, keys) << c.bytes.substr(1);
        EXPECT_EQ(c.value, getEscapeInput()) << c.bytes.substr(1);
    }
    // Cursor right is ignored by the line editor.
    resetConsoleInput();
    EscapeSequenceExpander(27);
    EscapeSequenceExpander('[');
    EscapeSequenceExpander('C');
    getLineInputAsync('7');
    EXPECT_EQ(0, getLineInputAsync(27));
    EXPECT_STREQ("7", getLine());
}

TEST_F(ConsoleInput, KeysComeFromStandardInputThroughTheEscapeDecoding)
{
    PipedStdin in;
    EXPECT_EQ(0, getSingleInputWait(10)); // nothing typed
    in.write("x\33[B");
    EXPECT_EQ('x', getSingleInputWait(10));
    EXPECT_EQ(0, getSingleInput());
    EXPECT_EQ(0, getSingleInput());
    EXPECT_EQ(27, getSingleInput());
    EXPECT_EQ(124, getEscapeInput());
    // A byte above 127 has to arrive as a positive number, here 233, and not sign-extended.
    in.write(std::string(1, '\xe9'));
    EXPECT_EQ(0xe9, getSingleInput());

    // Ended input is always readable; the wait still takes its time, so a
    // loop over it does not spin.
    in.end();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, getSingleInputWait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(ConsoleInput, LineKeepsSixtyCharactersTheLastOneReplaced)
{
    const std::string sixty(60, 'a');
    for (char c : sixty)
        EXPECT_EQ(0, getLineInputAsync(c));
    EXPECT_EQ(0, getLineInputAsync('Z'));
    EXPECT_EQ(sixty.substr(0, 59) + "Z", getLine());
    // Carriage return and line feed both report 10, so callers have one value to test for.
    EXPECT_EQ(10, getLineInputAsync(13));
    // Backspace on an empty line, tab and zero change nothing.
    clearLine();
    for (int c : {8, 127, 9, 0})
        EXPECT_EQ(0, getLineInputAsync(c));
    EXPECT_STREQ("", getLine());
    EXPECT_EQ(10, getLineInputAsync(10));
}

TEST_F(ConsoleInput, HistoryKeepsTheFourLinesEnteredBefore)
{
    auto enter = [](const std::string& text) {
        for (char c : text)
            getLineInputAsync(c);
        EXPECT_EQ(10, getLineInputAsync('\n'));
        clearLine();
    };
    // The line editor only receives key 27 and takes the direction from the value the decoder
    // stored, so the three bytes must go through the decoder first.
    auto cursor = [](char dir) {
        EscapeSequenceExpander(27);
        EscapeSequenceExpander('[');
        EscapeSequenceExpander(dir);
        getLineInputAsync(27);
    };
    for (const char* line : {"one", "two", "three", "four", "five"})
        enter(line);
    getLineInputAsync('x'); // being typed
    std::vector<std::string> seen;
    // Five lines were entered and four are kept, so "one" has dropped out. The fifth step up comes
    // round to the unfinished "x", and one step down from there leads back to "two".
    for (int i = 0; i < 5; ++i) {
        cursor('A');
        seen.push_back(getLine());
    }
    EXPECT_EQ((std::vector<std::string>{"five", "four", "three", "two", "x"}), seen);
    cursor('B');
    EXPECT_STREQ("two", getLine());
    // The chosen line is edited at its end.
    getLineInputAsync('!');
    EXPECT_STREQ("two!", getLine());
}

TEST_F(ConsoleInput, RawModeOnATerminalAndBack)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios before;
    ASSERT_EQ(0, tcgetattr(fd, &before));
    // These flags are switched on first, so that finding them cleared later proves raw mode did
    // it, whatever the terminal's defaults were.
    before.c_cflag |= HUPCL;
    before.c_oflag |= ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &before));

    ASSERT_EQ(0, term_rawmode(fd));
    struct termios raw;
    ASSERT_EQ(0, tcgetattr(fd, &raw));
    EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(0u, raw.c_oflag & ONLCR);
    EXPECT_EQ(0u, raw.c_cflag & (PARENB | HUPCL));
    EXPECT_NE(0u, raw.c_lflag & ISIG); // Ctrl-C still ends the program

    ASSERT_EQ(0, term_originalmode(fd));
    struct termios after;
    ASSERT_EQ(0, tcgetattr(fd, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    close(fd);
    close(master);

    // A pipe is no terminal: nothing is changed.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    EXPECT_EQ(-1, term_rawmode(fds[0]));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(ConsoleInput, SerialOpenerRefusesWhatItCannotSetUp)
{
    EXPECT_EQ(-1, open_serial((root + "/no-such-tty").c_str(), 9600, 8, 1, 0, 0));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied.
    const std::string pts = ptsname(master);
    // This path does exist, so -2 stands for settings that are not supported, here 7 data bits, as
    // opposed to the -1 above for a device that cannot be opened.
    EXPECT_EQ(-2, open_serial(pts.c_str(), 9600, 7, 1, 0, 0));
    const int fd = open_serial(pts.c_str(), 115200, 8, 2, 2, 0);
    ASSERT_GE(fd, 0);
    struct termios tio;
    ASSERT_EQ(0, tcgetattr(fd, &tio));
    EXPECT_EQ(B115200, cfgetospeed(&tio));
    // (A pseudo-terminal keeps no parity setting.)
    EXPECT_EQ(static_cast<tcflag_t>(CS8 | CSTOPB), tio.c_cflag & (CSIZE | CSTOPB));
    close_serial(fd);
    close(master);
}
