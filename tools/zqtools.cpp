/*
 * Offers largely independent helpers over the C library and POSIX: clock and date text, 32-bit
 * identifiers, device names, strings, environment variables, files and directories. Several
 * functions write to caller buffers whose size is fixed in the code, so the caller must provide
 * the full size. The last error, the seed flag, the locale text and the time stamp are
 * process-wide and have no lock. Larger operations build on smaller ones: fopen_ex goes through
 * mkdir_ex2 to mkdir_ex, and iterateDirectory filters names with wildcard_match.
 */
#include "zqtools.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kept as a bare pointer: it is neither read through nor freed here, so its owner must keep the
// object alive while others may fetch it.
void *g_lastError = nullptr;
bool g_randSeeded = false;
char g_locale[6] = "en";
// Result buffer of localtime_ex, overwritten by each call. "YYYY/MM/DD hh:mm:ss,mmm" and its
// terminator fill it exactly.
char g_timeStamp[24];

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Copies a path into `out` without one trailing "/" (the root "/" stays).
// False for null, empty or over-long paths.
bool normalisedPath(const char *path, char (&out)[1024])
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // The scan stops at the buffer size, so the longest accepted path has 1023 characters and the
    // copy below includes the terminator.
    size_t len = strnlen(path, sizeof(out));
    if (len >= sizeof(out))
        return false;
    memcpy(out, path, len + 1);
    if (len > 1 && out[len - 1] == '/')
        out[len - 1] = '\0';
    return true;
}

// State of one directory walk, reached through the caller's handle. `current` holds a copy of the
// entry name, because the next readdir may overwrite the entry it came from.
struct DirIter {
    DIR *dir;
    std::string current;
};

} // namespace

// ---------------------------------------------------------------------------
// Version and error registry
// ---------------------------------------------------------------------------

const char *zqtGetVersion()
{
    return "1.18.0.589 from 'R1.18'";
}

int zqtSetLastError(void *error)
{
    g_lastError = error;
    return 0;
}

void *zqtGetLastError()
{
    return g_lastError;
}

const char *zqtErrorMessage()
{
    return "";
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

const char *const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const WEEKDAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Wall-clock time in hundredths of a second, kept modulo 2^32, so it wraps about every 497 days.
// Two values must be compared through their 32-bit difference, as IsTimeOver does, not with < or
// >.
unsigned long GetTime()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t ticks = static_cast<uint32_t>(tv.tv_sec) * 100u + static_cast<uint32_t>(tv.tv_usec / 10000);
    return ticks;
}

bool IsTimeOver(unsigned long start, unsigned long span)
{
    // Subtracting in 32 bits keeps the elapsed time right across a wrap: start 4294967290 and now
    // 4 give 10. The comparison is strict, so a span of 10 is not yet over then.
    uint32_t diff = static_cast<uint32_t>(GetTime()) - static_cast<uint32_t>(start);
    return diff > span;
}

char *localtime_stamp(char *buffer)
{
    if (buffer == nullptr)
        return nullptr;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    struct tm lt;
    localtime_r(&secs, &lt);
    // %X follows the locale, so the length can vary. In the C locale n is 19; text that does not
    // fit gives 0, and only the milliseconds remain.
    size_t n = strftime(buffer, 24, "%Y/%m/%d %X", &lt);
    if (n > 23)
        n = 0;
    buffer[n] = '\0';
    // Limited to the room left in the 24 bytes; 45678 microseconds become ",045".
    snprintf(buffer + n, 24 - n, ",%03ld", static_cast<long>(tv.tv_usec / 1000));
    return buffer;
}

char *localtime_ex()
{
    return localtime_stamp(g_timeStamp);
}

// The buffer needs 30 bytes, 29 characters and the terminator. The names are copied over the XXX
// marks from the tables, since strftime's own %a and %b follow the locale and this format needs
// English names.
char *format_rfc1123_time(char *buffer, const struct tm *time)
{
    if (buffer == nullptr)
        return nullptr;
    if (time == nullptr) {
        buffer[0] = '\0';
        return buffer;
    }
    // strftime leaves the buffer undefined when the text does not fit.
    if (strftime(buffer, 30, "XXX, %d XXX %Y %H:%M:%S GMT", time) == 0) {
        buffer[0] = '\0';
        return buffer;
    }
    // A weekday outside 0 to 6 keeps its XXX instead of indexing beyond the table; the month is
    // handled likewise.
    if (time->tm_wday >= 0 && time->tm_wday <= 6)
        memcpy(buffer, WEEKDAY_NAMES[time->tm_wday], 3);
    if (time->tm_mon >= 0 && time->tm_mon <= 11 && strlen(buffer) >= 11)
        memcpy(buffer + 8, MONTH_NAMES[time->tm_mon], 3);
    return buffer;
}

char *get_rfc1123_time(char *buffer)
{
    time_t now = ::time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    return format_rfc1123_time(buffer, &lt);
}

namespace {

// The decimal number of `count` digits at text; false unless all are digits.
// A leading blank stands for a zero (" 5" is 5). At most four digits, so
// the value cannot overflow.
bool fixedNumber(const char *text, int count, bool leadingBlank, int *value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[i];
        if (c == ' ' && i == 0 && leadingBlank)
            continue;
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Compares three characters with regard to case, so "jan" is not found; -1 when no name matches.
int nameIndex(const char *text, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i)
        if (strncmp(text, names[i], 3) == 0)
            return i;
    return -1;
}

// The month counts from 0, as tm_mon does, and must be 0 to 11 because it indexes the table. Thus
// (2000, 1) gives 29 and (2100, 1) gives 28.
int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : days[month];
}

} // namespace

// Writes *time only after the last check, so a result of -1 leaves the caller's structure
// untouched. "Sun, 06 Nov 2022 08:49:37 GMT" gives tm_wday 0, tm_mday 6, tm_mon 10 and tm_year
// 122.
int parse_rfc1123_time(const char *text, struct tm *time)
{
    if (text == nullptr || time == nullptr)
        return -1;
    // With the length fixed at 29, the offsets used below stay inside the text.
    if (strnlen(text, 30) != 29)
        return -1;
    // "Www, dd Mmm yyyy hh:mm:ss GMT": every character in its place.
    static const char layout[] = "---, -- --- ---- --:--:-- GMT";
    for (int i = 0; i < 29; ++i)
        if (layout[i] != '-' && text[i] != layout[i])
            return -1;
    const int wday = nameIndex(text, WEEKDAY_NAMES, 7);
    const int mon = nameIndex(text + 8, MONTH_NAMES, 12);
    int mday = 0, year = 0, hour = 0, min = 0, sec = 0;
    // The month is tested here, before daysInMonth uses it as an index; a -1 must not get that
    // far.
    if (wday < 0 || mon < 0 || !fixedNumber(text + 5, 2, true, &mday) || !fixedNumber(text + 12, 4, false, &year) ||
        !fixedNumber(text + 17, 2, false, &hour) || !fixedNumber(text + 20, 2, false, &min) ||
        !fixedNumber(text + 23, 2, false, &sec))
        return -1;
    // The clock holds the years 2000 to 2099.
    if (year < 2000 || year > 2099 || mday < 1 || mday > daysInMonth(year, mon) || hour > 23 || min > 59 || sec > 59)
        return -1;
    // Clears the fields the text does not carry, such as tm_yday and tm_isdst.
    memset(time, 0, sizeof(*time));
    time->tm_mday = mday;
    time->tm_hour = hour;
    time->tm_min = min;
    time->tm_sec = sec;
    time->tm_year = year - 1900;
    time->tm_mon = mon;
    time->tm_wday = wday;
    return 0;
}

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------

int uuidToStr(char *buffer, long id)
{
    if (buffer == nullptr)
        return -1;
    // Needs 11 bytes: two braces, eight digits and the terminator. Only the low 32 bits are
    // written, so -1 gives "{ffffffff}" whatever the width of long.
    snprintf(buffer, 11, "{%08x}", static_cast<unsigned>(static_cast<uint32_t>(id)));
    return 0;
}

int strToUuid(long *id, const char *text)
{
    if (id == nullptr || text == nullptr)
        return -1;
    unsigned value = 0;
    // The cast to int32_t extends the sign, so "{ffffffff}" comes back as -1, the value uuidToStr
    // writes that way. Text that does not match leaves *id unchanged, and the result is still 0.
    if (sscanf(text, "{%08x}", &value) == 1)
        *id = static_cast<int32_t>(value);
    return 0;
}

long createUuid()
{
    // Seeded once per process; seeding in each call would repeat the same identifier within one
    // second.
    if (!g_randSeeded) {
        srand(static_cast<unsigned>(::time(nullptr)));
        g_randSeeded = true;
    }
    uint32_t hi = static_cast<uint32_t>(rand());
    uint32_t lo = static_cast<uint32_t>(rand());
    // Unsigned arithmetic wraps modulo 2^32, so large rand values cannot overflow; hi 1 and lo 2
    // give 65538. The sign is extended as in strToUuid, so that uuidMatch can compare values from
    // both.
    return static_cast<int32_t>(hi * 65536u + lo);
}

int uuidMatch(long a, long b)
{
    return a == b ? 1 : 0;
}

extern "C" {
// These four wrappers have C linkage, so C code can link to them by their plain names.
int c_uuidToStr(char *buffer, long id)
{
    return uuidToStr(buffer, id);
}
int c_strToUuid(long *id, const char *text)
{
    return strToUuid(id, text);
}
long c_createUuid()
{
    return createUuid();
}
int c_uuidMatch(long a, long b)
{
    return uuidMatch(a, b);
}
}

// Treats the top byte as a class and the low 24 bits as flags. When the classes agree the result
// is the flags both have: filter 0x05000003 and mode 0x05000006 give 2, but mode 0x06000006 gives
// 0.
unsigned long MatchModeFilter(unsigned long filter, unsigned long mode)
{
    const uint32_t f = static_cast<uint32_t>(filter);
    const uint32_t m = static_cast<uint32_t>(mode);
    // Comes first because this filter accepts a mode without flags too, where the mask at the end
    // would give 0.
    if (f == 0xFFFFFFFFu)
        return 1;
    const uint32_t fClass = f >> 24;
    const uint32_t mClass = m >> 24;
    // Filter class 0x7F accepts the classes 0 to 0x7F, 0xFF accepts every class, and another value
    // accepts just its own.
    if (fClass == 0x7F) {
        if (mClass > 0x7F)
            return 0;
    } else if (fClass != 0xFF) {
        if (mClass != fClass)
            return 0;
    }
    return f & m & 0x00FFFFFFu;
}

// Takes the word that ends at or before *pos and moves *pos in front of it, so repeated calls give
// the words from last to first. For "ab cd" with *pos 4 the output is "cd", the result 2 and the
// new *pos 2. With no word left the output is empty, the result 0 and *pos -1. The output needs
// 256 bytes.
int findNextField(const char *text, long *pos, char *output)
{
    if (output)
        output[0] = '\0';
    if (text == nullptr || pos == nullptr || output == nullptr)
        return 0;
    long p = *pos;
    while (p >= 0 && isSpace(text[p]))
        --p;
    long end = p; // last character of the word
    while (p >= 0 && !isSpace(text[p]))
        --p;
    long len = end - p;
    // A longer word is cut in the output, while the result stays its full length.
    long copy = len > 255 ? 255 : len;
    if (copy > 0)
        memcpy(output, text + p + 1, static_cast<size_t>(copy));
    output[copy] = '\0';
    *pos = p;
    return static_cast<int>(len);
}

// Splits from the right, so the first part may itself contain blanks: "My Dev 12 3" gives last
// "3", middle "12" and rest "My Dev". Each output needs 256 bytes.
int parseDeviceId(const char *text, char *rest, char *middle, char *last)
{
    if (rest)
        rest[0] = '\0';
    if (middle)
        middle[0] = '\0';
    if (last)
        last[0] = '\0';
    if (text == nullptr || rest == nullptr || middle == nullptr || last == nullptr)
        return -11;
    // An empty text starts at -1, which findNextField takes as no word left.
    long pos = static_cast<long>(strlen(text)) - 1;
    findNextField(text, &pos, last);
    findNextField(text, &pos, middle);
    // What is left is text[0..pos]; trim both ends.
    long end = pos;
    while (end >= 0 && isSpace(text[end]))
        --end;
    long start = 0;
    while (start <= end && isSpace(text[start]))
        ++start;
    long len = end - start + 1;
    if (len > 255)
        len = 255;
    if (len > 0)
        memcpy(rest, text + start, static_cast<size_t>(len));
    rest[len > 0 ? len : 0] = '\0';
    // All three parts are required; with fewer, the outputs are emptied again so that no partial
    // result remains.
    if (rest[0] && middle[0] && last[0])
        return 0;
    rest[0] = middle[0] = last[0] = '\0';
    return -11;
}

int assembleDeviceId(char *buffer, const char *rest, const char *middle, const char *last)
{
    if (buffer == nullptr || rest == nullptr || middle == nullptr || last == nullptr)
        return -2;
    // The buffer needs 1024 bytes. Three parts of 255 characters, the most parseDeviceId gives,
    // take 767 with the two blanks and so fit.
    snprintf(buffer, 1024, "%s %s %s", rest, middle, last);
    return 0;
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

int wildcard_match(const char *pattern, const char *text)
{
    if (pattern == nullptr || text == nullptr)
        return 0;
    // Greedy match with one back-track point: the last "*" seen.
    const char *p = pattern;
    const char *t = text;
    const char *star = nullptr;
    const char *starText = nullptr;
    while (*t) {
        // Tested before the literal comparison, so that a "*" in the pattern stays a wildcard even
        // where the text has a "*" too.
        if (*p == '*') {
            star = p++;
            starText = t;
        } else if (*p == '?' || (*p != '\0' && *p == *t)) {
            ++p;
            ++t;
        } else if (star) {
            // On a mismatch the last "*" takes one more character and the rest of the pattern
            // starts again. For "*ab" and "aab", "b" fails against the second "a"; the star then
            // takes the first "a" and "ab" matches.
            p = star + 1;
            t = ++starText;
        } else {
            return 0;
        }
    }
    // The text has ended, so the remaining pattern fits only if it consists of stars, which can
    // stand for nothing.
    while (*p == '*')
        ++p;
    return *p == '\0' ? 1 : 0;
}

// The size is that of the whole destination, not the room left. Text that does not fit is cut:
// "abcde" plus "xyz" with size 8 gives "abcdexy".
char *strxcat(char *destination, const char *source, size_t size)
{
    if (destination == nullptr || size == 0)
        return destination;
    size_t len = strnlen(destination, size);
    if (source != nullptr && len < size - 1) {
        size_t room = size - 1 - len;
        size_t n = strnlen(source, room);
        memcpy(destination + len, source, n);
        destination[len + n] = '\0';
    }
    // Also ends a destination that had no terminator within its size; nothing is appended to it
    // then.
    destination[size - 1] = '\0';
    return destination;
}

bool isValidIPaddr(const char *text)
{
    if (text == nullptr || *text == '\0')
        return false;
    int dots = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return dots == 3;
}

const char *strrstr(const char *text, const char *part)
{
    if (text == nullptr || part == nullptr)
        return nullptr;
    const char *found = nullptr;
    const char *p = strstr(text, part);
    while (p != nullptr) {
        found = p;
        // An empty part matches at the terminator as well; stopping there keeps p + 1 inside the
        // text.
        if (*p == '\0')
            break;
        // Moving on by one character, not by the length of the part, finds overlapping matches:
        // "aa" in "aaa" is found at index 1.
        p = strstr(p + 1, part);
    }
    return found;
}

// Writes the highest bit first. Value 0x0103 with count 16 and grouping gives "00000001 00000011".
// The buffer needs room for count digits, the blanks and the terminator; a count of 0 or less
// gives an empty string.
char *ltobin(unsigned long value, char *buffer, int count, int grouped)
{
    if (buffer == nullptr)
        return nullptr;
    char *out = buffer;
    for (int i = count - 1; i >= 0; --i) {
        if (grouped && i < count - 1 && (i + 1) % 8 == 0)
            *out++ = ' ';
        // Positions from 32 up are written as "0" without shifting, since a shift by the full
        // width or more is undefined.
        bool bit = i < 32 && ((static_cast<uint32_t>(value) >> i) & 1u);
        *out++ = bit ? '1' : '0';
    }
    *out = '\0';
    return buffer;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t SwapEndian(uint32_t value)
{
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

// Replaces %NAME% by the variable's value, in place. `size` is the capacity of text, and a longer
// result is cut to it. The result is built in a separate buffer, so a failed allocation returns
// null with the text unchanged.
char *resenv(char *text, int size)
{
    if (text == nullptr || size <= 0 || text[0] == '\0')
        return text;
    char *out = static_cast<char *>(malloc(static_cast<size_t>(size)));
    if (out == nullptr)
        return nullptr;
    // strxcat looks for the end of the existing text, so the fresh buffer must start out as an
    // empty string.
    out[0] = '\0';
    const size_t cap = static_cast<size_t>(size);

    // Cut into pieces at "%" (empty pieces vanish).
    std::vector<std::string> pieces;
    try {
        std::string cur;
        for (const char *p = text; *p; ++p) {
            if (*p == '%') {
                if (!cur.empty())
                    pieces.push_back(cur);
                cur.clear();
            } else {
                cur += *p;
            }
        }
        if (!cur.empty())
            pieces.push_back(cur);
    } catch (const std::bad_alloc &) {
        free(out);
        return nullptr;
    }

    const bool closedAtEnd = text[strlen(text) - 1] == '%';
    size_t i = 0;
    // Text before the first "%" is copied as it stands; from there on names and plain text
    // alternate. "a%HOME%b" gives the pieces "a", "HOME" and "b", and only the second is looked
    // up.
    if (text[0] != '%' && !pieces.empty()) {
        strxcat(out, pieces[0].c_str(), cap);
        i = 1;
    }
    bool isName = true;
    for (; i < pieces.size(); ++i, isName = !isName) {
        const std::string &piece = pieces[i];
        if (isName) {
            const bool lastPiece = i + 1 == pieces.size();
            // A last piece without a closing "%" is not a variable name and is copied as text.
            if (lastPiece && !closedAtEnd) {
                strxcat(out, piece.c_str(), cap);
            } else {
                const char *value = getenv(piece.c_str());
                // An unset variable adds nothing.
                if (value)
                    strxcat(out, value, cap);
            }
        } else {
            strxcat(out, piece.c_str(), cap);
        }
    }
    memcpy(text, out, strlen(out) + 1);
    free(out);
    return text;
}

int expandvars(const char * /*text*/, char *output, int size)
{
    if (output != nullptr && size > 0)
        output[0] = '\0';
    return 0;
}

const char *getlocale()
{
    const char *lang = getenv("LANG");
    if (lang == nullptr)
        lang = getenv("LC_MESSAGES");
    if (lang == nullptr)
        lang = "en";
    // Six bytes keep the language and country alone: "en_US.UTF-8" becomes "en_US". The returned
    // buffer is shared, so the next call overwrites it.
    snprintf(g_locale, sizeof(g_locale), "%s", lang);
    return g_locale;
}

int zqputenv(const char *text)
{
    if (text == nullptr)
        return -1;
    // The environment gets its own copy (setenv), so the caller keeps its
    // buffer and nothing is lost when a variable is set again.
    const char *eq = strchr(text, '=');
    // The first "=" divides name and value, so "A=b=c" sets A to "b=c". Text without "=" or with
    // an empty name is refused.
    if (eq == nullptr || eq == text)
        return -1;
    std::string name;
    try {
        name.assign(text, static_cast<size_t>(eq - text));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return setenv(name.c_str(), eq + 1, 1) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

int waitForReadable(int fd, int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv;
    // select wants whole seconds and microseconds apart: 1500 ms become 1 s and 500000 us.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    const int r = select(fd + 1, &set, nullptr, nullptr, &tv);
    // A signal counts as a timeout, so the caller sees 0 and can ask again. Otherwise 1 means
    // readable and -1 an error.
    if (r < 0 && errno == EINTR)
        return 0;
    return r;
}

int exists(const char *path)
{
    char p[1024];
    if (!normalisedPath(path, p))
        return 0;
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return stat(p, &st) == 0 ? 1 : 0;
}

int is_directory(const char *path)
{
    char p[1024];
    if (!normalisedPath(path, p))
        return 0;
    struct stat st;
    return (stat(p, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

int remove_ex(const char *path)
{
    if (path == nullptr)
        return 0;
    struct stat st;
    // lstat looks at a link itself, so a link to a directory is unlinked and its target stays. A
    // directory goes only when empty, as rmdir requires; the result is 0 in either case.
    if (lstat(path, &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        rmdir(path);
    else
        unlink(path);
    return 0;
}

// Deletes depth first, because rmdir needs an empty directory. Links are removed without being
// followed, so the deletion does not leave the tree through them. Failures are not reported.
int remove_ex_recursive(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    struct stat st;
    if (lstat(path, &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = opendir(path);
        if (dir != nullptr) {
            // The names are collected and the directory closed before the recursion, so entries do
            // not vanish during the reading and deep trees do not hold one open descriptor per
            // level.
            std::vector<std::string> names;
            try {
                while (struct dirent *e = readdir(dir)) {
                    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                        continue;
                    names.emplace_back(e->d_name);
                }
            } catch (const std::bad_alloc &) {
            }
            closedir(dir);
            std::string base(path);
            if (base.empty() || base.back() != '/')
                base += '/';
            for (const std::string &n : names)
                remove_ex_recursive((base + n).c_str());
        }
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

// Start with *handle null; the first call opens the directory and later calls continue with it. A
// result of 0 with a non-null *name is an entry, and 0 with a null *name is the end, where the
// handle has already been released. A caller that stops earlier must call iterateDirectoryEnd. The
// name stays valid until the next call with this handle.
int iterateDirectory(void **handle, const char *directory, const char *pattern, const char **name)
{
    if (name)
        *name = nullptr;
    if (handle == nullptr || directory == nullptr || name == nullptr)
        return -1;
    DirIter *it = static_cast<DirIter *>(*handle);
    if (it == nullptr) {
        // An empty directory name means the current directory.
        DIR *dir = opendir(directory[0] ? directory : "./");
        if (dir == nullptr)
            return -1;
        it = new (std::nothrow) DirIter;
        if (it == nullptr) {
            closedir(dir);
            return -1;
        }
        it->dir = dir;
        *handle = it;
    }
    while (struct dirent *e = readdir(it->dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        // A null pattern lets each name through.
        if (pattern != nullptr && !wildcard_match(pattern, e->d_name))
            continue;
        try {
            it->current = e->d_name;
        } catch (const std::bad_alloc &) {
            break;
        }
        *name = it->current.c_str();
        return 0;
    }
    iterateDirectoryEnd(handle);
    return 0;
}

// Sets the handle to null after freeing, so a second call does nothing and a new walk can begin
// with it.
void iterateDirectoryEnd(void **handle)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    DirIter *it = static_cast<DirIter *>(*handle);
    closedir(it->dir);
    delete it;
    *handle = nullptr;
}

// Creates each level in turn, from the outermost: "/a//b/" makes "/a" and then "/a/b", as repeated
// slashes count as one. The result is 0 or the errno of the last mkdir tried.
int mkdir_ex(const char *path)
{
    if (path == nullptr)
        return ENOENT;
    char built[1026];
    size_t used = 0;
    built[0] = '\0';
    if (path[0] == '/')
        built[used++] = '/';
    built[used] = '\0';
    const size_t plen = strnlen(path, 1024);
    int result = 0;
    size_t i = 0;
    while (i < plen) {
        while (i < plen && path[i] == '/')
            ++i;
        size_t start = i;
        while (i < plen && path[i] != '/')
            ++i;
        if (i == start)
            break;
        size_t n = i - start;
        // Keeps room for the slash and the terminator that follow each component.
        if (used + n + 1 >= sizeof(built))
            break;
        memcpy(built + used, path + start, n);
        used += n;
        built[used] = '\0';
        result = (mkdir(built, 0755) == 0) ? 0 : errno;
        // A level that is already there is the normal case and must not count as a failure.
        if (result == EEXIST || result == ENOENT)
            result = 0;
        built[used++] = '/';
        built[used] = '\0';
    }
    return result;
}

int mkdir_ex2(const char *filePath)
{
    if (filePath == nullptr)
        return 0;
    const char *slash = strrchr(filePath, '/');
    // Without a slash, or with only the leading one, the parent is the current directory or the
    // root, and there is nothing to create.
    if (slash == nullptr || slash == filePath)
        return 0;
    std::string dir;
    try {
        // Drops the file name: "logs/a/x.txt" leaves "logs/a".
        dir.assign(filePath, static_cast<size_t>(slash - filePath));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    mkdir_ex(dir.c_str());
    return 0;
}

FILE *fopen_ex(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // Runs for each mode, reading included. Its outcome is not looked at, because a missing
    // directory shows up as a null result from fopen.
    mkdir_ex2(path);
    return fopen(path, mode);
}

int copyFile(const char *source, const char *target)
{
    if (source == nullptr || target == nullptr || source[0] == '\0' || target[0] == '\0')
        return -2;
    FILE *in = fopen(source, "rb");
    if (in == nullptr)
        return -1118;
    // Opening the source itself as the target would empty it before a
    // single byte is read.
    struct stat srcStat, dstStat;
    // Device and inode together identify a file, so this also catches two different paths or links
    // to the same one. Nothing needs copying then, hence 0.
    if (fstat(fileno(in), &srcStat) == 0 && stat(target, &dstStat) == 0 && srcStat.st_dev == dstStat.st_dev &&
        srcStat.st_ino == dstStat.st_ino) {
        fclose(in);
        return 0;
    }
    FILE *out = fopen(target, "wb");
    if (out == nullptr) {
        fclose(in);
        return -1118;
    }
    int result = 0;
    char buf[8192];
    for (;;) {
        size_t n = fread(buf, 1, sizeof(buf), in);
        if (n > 0 && fwrite(buf, 1, n, out) != n) {
            result = -16;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A source of 10000 bytes
        // takes two rounds, 8192 and 1808.
        if (n < sizeof(buf)) {
            if (ferror(in))
                result = -11;
            break;
        }
    }
    fclose(in);
    // Buffered data may reach the file only in fclose, so its failure counts as a write error too,
    // unless an earlier error is already recorded.
    if (fclose(out) != 0 && result == 0)
        result = -16;
    return result;
}

uint64_t DiskFree(const char *path)
{
    if (path == nullptr)
        return 0;
    // What df reports as available (the blocks free to every user, in whole
    // KiB), asked of the file system itself: the controller asks under its
    // module lock (the report, the scan start), where a child process for
    // /bin/df forked the whole multi-threaded program twice a report, some
    // milliseconds each.
    struct statvfs vfs;
    if (statvfs(path, &vfs) != 0)
        return 0;
    // f_bavail counts in units of f_frsize; f_bsize stands in where the file system reports that
    // as 0.
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // Widened to 64 bits before multiplying, so large disks do not overflow. The division rounds
    // down: 3 blocks of 512 bytes give 1024.
    return static_cast<uint64_t>(vfs.f_bavail) * unit / 1024u * 1024u;
}
