/*
 * Supplies string, number, file-size, sleep, error-number and single-key functions by mapping them
 * onto POSIX calls. The key functions share file-level state: the saved terminal settings, the
 * key-input settings and one held key. kbhit has to read a byte to learn whether one is waiting,
 * so it parks that byte in g_peekedKey, and getch hands it out before it reads again. Both set up
 * the keyboard themselves when init_keyboard has not run.
 */
#include "zqcompat.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

int stricmp(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int strnicmp(const char *a, const char *b, size_t length)
{
    return strncasecmp(a, b, length);
}

char *_strupr(char *text)
{
    if (text == nullptr)
        return nullptr;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char *p = text; *p; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return text;
}

char *itoa(int value, char *buffer, int radix)
{
    if (buffer == nullptr)
        return nullptr;
    if (radix < 2 || radix > 36)
        return buffer;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Radix 2 needs the most digits, 32 for a 32-bit int. They arrive lowest first and are copied
    // out backwards: -10 in radix 2 collects "0101" and gives "-1010".
    char tmp[34];
    int n = 0;
    // Negating as unsigned keeps INT_MIN defined, whose magnitude does not fit an int.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        tmp[n++] = digits[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char *out = buffer;
    if (value < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = tmp[--n];
    *out = '\0';
    return buffer;
}

long filelength(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    return st.st_size > static_cast<off_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(st.st_size);
}

void Sleep(unsigned long milliseconds)
{
    struct timespec left;
    left.tv_sec = static_cast<time_t>(milliseconds / 1000);
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep stores the time still to wait in `left`, so the loop sleeps just
    // the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SetLastError(int code)
{
    errno = code;
}

int GetLastError()
{
    return errno;
}

// ---------------------------------------------------------------------------
// Single-key input
// ---------------------------------------------------------------------------

namespace {

struct termios g_savedSettings;
struct termios g_keySettings;
bool g_haveTerminal = false;
bool g_initialised = false;
// -2 before the first init_keyboard, -1 when no key is held, otherwise the held byte.
int g_peekedKey = -2;

// Reads one byte from standard input; -1 on failure or end of input.
int readByte()
{
    for (;;) {
        unsigned char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

} // namespace

void init_keyboard()
{
    g_peekedKey = -1;
    // The settings found at the first call are the ones restored at exit; a
    // second call must not take the key-input settings for them.
    if (!g_haveTerminal && tcgetattr(STDIN_FILENO, &g_savedSettings) == 0) {
        g_keySettings = g_savedSettings;
        g_keySettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        g_keySettings.c_cc[VMIN] = 1;
        g_keySettings.c_cc[VTIME] = 0;
        g_haveTerminal = true;
    }
    if (g_haveTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_keySettings);
    if (!g_initialised) {
        g_initialised = true;
        atexit(close_keyboard);
    }
}

void close_keyboard()
{
    // g_haveTerminal stays set, so a later init_keyboard reuses the settings first saved.
    if (g_haveTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedSettings);
}

int getch()
{
    if (g_peekedKey == -2)
        init_keyboard();
    if (g_peekedKey >= 0) {
        int key = g_peekedKey;
        g_peekedKey = -1;
        return key;
    }
    return readByte();
}

int kbhit()
{
    if (g_peekedKey == -2)
        init_keyboard();
    if (g_peekedKey >= 0)
        return 1;
    int key = -1;
    if (g_haveTerminal) {
        // With VMIN and VTIME both 0, read returns at once even without input. VMIN goes back to 1
        // afterwards, or getch would no longer wait.
        g_keySettings.c_cc[VMIN] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_keySettings);
        unsigned char c = 0;
        if (read(STDIN_FILENO, &c, 1) == 1)
            key = c;
        g_keySettings.c_cc[VMIN] = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_keySettings);
    } else {
        // No terminal (a pipe or a file): look without blocking.
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN))
            key = readByte();
    }
    if (key < 0)
        return 0;
    g_peekedKey = key;
    return 1;
}
