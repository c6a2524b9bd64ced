// Console timers, key input, line editor and terminal modes.
#include "consoleinput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zqcompat.h"
#include "zqtools.h"

namespace {

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

struct ConsoleTimer {
    uint32_t start;
    // Time of the latest hasTimeout query; the elapsed time is measured from start, not from here.
    uint32_t last;
    // Nonzero from startTimer until stopTimer, or until hasTimeout finds the time over.
    uint32_t busy;
    uint32_t timeout;
};

const int kTimers = 5; // record 0 is never handed out
ConsoleTimer timers[kTimers];

void systemTime(struct timeval* now)
{
    gettimeofday(now, nullptr);
}
// Never null: setConsoleTimeSource puts systemTime in place of a null source, so consoleTime calls
// it unchecked.
ConsoleTimeSource timeSource = systemTime;

uint32_t nowMs()
{
    struct timeval tv;
    consoleTime(&tv);
    return tv2msec(tv);
}

// ---------------------------------------------------------------------------
// Escape sequences and line editor
// ---------------------------------------------------------------------------

const int kEscapeBytes = 15;
bool inEscape = false;
int escPos = 0;
char escapeSeq[kEscapeBytes];
// Outlives its sequence, so that getLineInputAsync can ask for it after receiving 27; the first
// byte of the next sequence sets it back to 0.
int escapeIntValue = 0;

const int kHistory = 5;
const int kLineChars = 60;
char lines[kHistory][kLineChars + 1];
int history = 0;
char* pLine = lines[0];
int linePos = 0;

void selectHistoryLine(int n)
{
    history = n;
    // The stored line itself is edited, not a copy, so changes to a recalled line replace what the
    // history held. The cursor goes to its end.
    pLine = lines[history];
    linePos = static_cast<int>(strnlen(pLine, kLineChars));
}

// ---------------------------------------------------------------------------
// Terminal
// ---------------------------------------------------------------------------

struct termios termOrig;
struct termios termTt;
bool termSaved = false;

// One byte of standard input, passed through the escape decoding; -1 when
// the input has ended or failed (a hung-up terminal).
int readKey()
{
    unsigned char c = 0;
    ssize_t n;
    do {
        n = read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    // A read of 0 bytes means the input has ended and gives -1, while EAGAIN only means that no
    // byte is there yet and gives 0, no key.
    if (n != 1)
        return n < 0 && errno == EAGAIN ? 0 : -1;
    return static_cast<unsigned char>(EscapeSequenceExpander(c));
}

} // namespace

uint32_t tv2msec(struct timeval tv)
{
    // The integer divisions drop everything below 100 ms: 12 s and 345678 microseconds give 12000
    // + 300 = 12300.
    const uint32_t tenths = static_cast<uint32_t>(tv.tv_usec / 1000 / 100) * 100u;
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u) + tenths;
}

void setConsoleTimeSource(ConsoleTimeSource source)
{
    timeSource = source ? source : systemTime;
}

void consoleTime(struct timeval* now)
{
    timeSource(now);
}

int findFreeTimer()
{
    // Stops at 1, which leaves 0 free to mean that no timer was found.
    for (int n = kTimers - 1; n >= 1; --n)
        if (!timers[n].busy)
            return n;
    return 0;
}

int startTimer(unsigned ms)
{
    const int n = findFreeTimer();
    if (n == 0)
        return 0;
    const uint32_t now = nowMs();
    timers[n].start = now;
    timers[n].last = now;
    timers[n].timeout = ms;
    timers[n].busy = 1;
    return n;
}

uint32_t hasTimeout(int n)
{
    if (n < 1 || n >= kTimers)
        return 1;
    ConsoleTimer& t = timers[n];
    t.last = nowMs();
    // Unsigned subtraction stays right when the millisecond count wraps: start 4294967000 and last
    // 704 give 1000.
    const uint32_t elapsed = t.last - t.start;
    // Equality still counts as running, which keeps the excess returned below nonzero.
    if (elapsed <= t.timeout)
        return 0;
    // Only busy is cleared; start and timeout stay for later queries. Once startTimer hands the
    // number out again, an old holder would be asking about the new timer, so a number should be
    // dropped after it has run out.
    t.busy = 0;
    return elapsed - t.timeout;
}

int stopTimer(int n)
{
    if (n >= 1 && n < kTimers)
        timers[n].busy = 0;
    return n;
}

int getSingleInputWait(int ms)
{
    // An interrupting signal is no failure of the terminal: no key.
    const int r = waitForReadable(STDIN_FILENO, ms);
    if (r < 0) {
        printf("error in select()");
        return 0;
    }
    if (r == 0)
        return 0;
    const int key = readKey();
    if (key < 0) {
        // Ended input stays readable: the wait is kept, so that the
        // console's loop does not spin.
        Sleep(ms > 0 ? static_cast<unsigned long>(ms) : 0);
        return 0;
    }
    return key;
}

int getSingleInput()
{
    return getSingleInputWait(0);
}

int EscapeSequenceExpander(int c)
{
    // Cursor up arrives as 27, '[', 'A' and yields 0, 0, 27. After any 27 the next two bytes are
    // swallowed, whatever they are, so a lone escape key shows its effect only two keys later.
    if (!inEscape) {
        if (c == 27) {
            inEscape = true;
            escPos = 0;
            memset(escapeSeq, 0, sizeof escapeSeq);
            return 0;
        }
        return c;
    }
    // Leaves the last byte of the zeroed buffer as its terminator.
    if (escPos < kEscapeBytes - 1)
        escapeSeq[escPos++] = static_cast<char>(c);
    if (parseEscapeSequence() != 0) {
        inEscape = false;
        return 27;
    }
    return 0;
}

int parseEscapeSequence()
{
    if (escPos < 2) {
        escapeIntValue = 0;
    } else if (escapeSeq[0] == '[' && escapeSeq[1] == 'A') {
        escapeIntValue = 123;
    } else if (escapeSeq[0] == '[' && escapeSeq[1] == 'B') {
        escapeIntValue = 124;
    } else {
        escapeIntValue = 100;
    }
    return escapeIntValue;
}

int getEscapeInput()
{
    return escapeIntValue;
}

void clearLine()
{
    // The line just left stays as history; with five lines, the fifth call from here comes back to
    // it and empties it.
    history = (history + 1) % kHistory;
    pLine = lines[history];
    pLine[0] = '\0';
    linePos = 0;
}

char* getLine()
{
    return pLine;
}

int getLineInputAsync(int c)
{
    switch (c) {
    case 8:
    case 127: // the backspace key of most terminals sends DEL
        if (linePos > 0)
            pLine[--linePos] = '\0';
        return 0;
    case 0:
    case 9:
        return 0;
    case 10:
    case 13:
        return 10;
    case 27:
        if (getEscapeInput() == 123)
            selectHistoryLine((history + kHistory - 1) % kHistory);
        else if (getEscapeInput() == 124)
            selectHistoryLine((history + 1) % kHistory);
        return 0;
    default:
        // At 60 characters the position steps back to 59, so the new byte replaces the last one
        // and the terminator lands at index 60, the extra byte of the array.
        if (linePos >= kLineChars)
            linePos = kLineChars - 1;
        pLine[linePos++] = static_cast<char>(c);
        pLine[linePos] = '\0';
        return 0;
    }
}

char* getLineInput()
{
    clearLine();
    while (getLineInputAsync(getSingleInput()) != 10) {
    }
    return pLine;
}

int term_rawmode(int fd)
{
    struct termios current;
    if (tcgetattr(fd, &current) != 0)
        return -1;
    // Whatever is in force now becomes the saved state. Call term_originalmode before calling this
    // again, or the raw settings would be saved as the original ones.
    termOrig = current;
    termSaved = true;
    termTt = current;
    // Without ICANON each byte can be read at once, not only after Enter, which single-key input
    // depends on.
    termTt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    termTt.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    termTt.c_cflag &= ~static_cast<tcflag_t>(PARENB | HUPCL);
    return tcsetattr(fd, TCSANOW, &termTt) == 0 ? 0 : -1;
}

int term_originalmode(int fd)
{
    if (!termSaved)
        return 0;
    return tcsetattr(fd, TCSANOW, &termOrig) == 0 ? 0 : -1;
}

int open_serial(const char* device, int baud, int dataBits, int stopBits, int parity, int hwFlow)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process.
    const int fd = open(device, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (dataBits != 8) {
        close(fd);
        return -2;
    }
    speed_t speed;
    switch (baud) {
    case 4800:
        speed = B4800;
        break;
    case 19200:
        speed = B19200;
        break;
    case 38400:
        speed = B38400;
        break;
    case 57600:
        speed = B57600;
        break;
    case 115200:
        speed = B115200;
        break;
    default:
        speed = B9600;
        break;
    }
    struct termios tio;
    // Zeroed flags leave input, output and local processing off. VMIN and VTIME are 0 too, so a
    // read returns at once even when nothing has arrived.
    memset(&tio, 0, sizeof tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    if (parity == 2)
        tio.c_cflag |= PARENB;
    else if (parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    if (stopBits != 1)
        tio.c_cflag |= CSTOPB;
    if (hwFlow == 1)
        tio.c_cflag |= CRTSCTS;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // Drops bytes that came in before the new settings.
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return -3;
    }
    // The caller owns the descriptor and releases it with close_serial.
    return fd;
}

void close_serial(int fd)
{
    // Negative values are skipped, so a failure code of open_serial may be passed in.
    if (fd >= 0)
        close(fd);
}

void forgetLines()
{
    inEscape = false;
    escPos = 0;
    memset(escapeSeq, 0, sizeof escapeSeq);
    escapeIntValue = 0;
    memset(lines, 0, sizeof lines);
    history = 0;
    // Index, pointer and position are reset together, because the editor relies on pLine being
    // lines[history].
    pLine = lines[0];
    linePos = 0;
}

void resetConsoleInput()
{
    memset(timers, 0, sizeof timers);
    forgetLines();
}
