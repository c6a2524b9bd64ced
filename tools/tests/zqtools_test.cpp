/*
 * Checks a library of helpers for time, identifiers, strings, the environment, descriptors and
 * files. Most cases stand in tables of input and expected result, edge cases beside plain ones.
 * The file tests share the TempDir fixture, which gives each test its own folder and removes it
 * through the library's own recursive delete. Tests that change environment variables clear them
 * again, and LANG gets its earlier value back.
 */
#include "zqtools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A fresh folder below the system's temporary folder, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zqtools_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // This uses a function under test, so a fault in remove_ex_recursive() can also show as
    // folders left behind.
    void TearDown() override { remove_ex_recursive(dir.c_str()); }

    std::string path(const std::string &rel) const { return dir + "/" + rel; }
    // The temporary stream closes at the end of the statement, so the content is on file before
    // the next call. The parent folder must exist already, since a failed open is not reported.
    void touch(const std::string &rel, const std::string &content = "x") const { std::ofstream(path(rel)) << content; }

    std::string dir;
};

// Reads bytes unchanged. A file that cannot be opened gives an empty string, so compare with
// content that is not empty.
std::string readFile(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

TEST(TimeBase, TicksAreHundredthsOfSecondsIn32Bits)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // Seconds times 100 plus the microseconds in units of 10000, cut to 32 bits. The sum is made
    // in 64 bits first, so that only the final cast wraps.
    const uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 100u + tv.tv_usec / 10000);
    const unsigned long now = GetTime();
    EXPECT_LE(now, 0xFFFFFFFFul);
    // The clock is read before GetTime(), so the result may be up to two ticks (20 ms) later.
    // Subtracting in 32 bits keeps this right when the counter wraps between the two readings.
    EXPECT_LE(static_cast<uint32_t>(now - expected), 2u);
}

// The start at now + 0x10 lies 16 ticks ahead, which in 32 bits reads as 4294967280 ticks elapsed.
// That is still below the limit of 4294967295, so the time is not over. A start 10 ticks ago is
// over for a limit of 5 but not for 1000.
TEST(TimeBase, IsTimeOverUsesThe32BitDifference)
{
    const uint32_t now = static_cast<uint32_t>(GetTime());
    const uint32_t tenAgo = now - 10u; // wraps below 0 when the counter is small
    EXPECT_FALSE(IsTimeOver(tenAgo, 1000));
    EXPECT_TRUE(IsTimeOver(tenAgo, 5));
    // A start just below the wrap, seen from a counter past it: only the
    // 32-bit difference counts, never the 64-bit one.
    EXPECT_FALSE(IsTimeOver(static_cast<uint32_t>(now + 0x10u), 0xFFFFFFFFul));
    EXPECT_FALSE(IsTimeOver(now, 100));
}

TEST(TimeText, LocalTimeStampLayout)
{
    // The layout takes 23 characters, as in "2024/03/05 14:07:09,123", and the closing zero fills
    // the buffer.
    char buf[24];
    EXPECT_EQ(localtime_stamp(buf), buf);
    EXPECT_TRUE(std::regex_match(buf, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,\d{3})"))) << buf;
    EXPECT_TRUE(std::regex_match(localtime_ex(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,\d{3})")));
}

TEST(TimeText, FormatRfc1123UsesEnglishNamesAndLeavesXxxOutOfRange)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    t.tm_wday = 2;
    char buf[30];
    format_rfc1123_time(buf, &t);
    EXPECT_STREQ(buf, "Tue, 05 Mar 2024 14:07:09 GMT");

    // Weekdays end at 6 and months at 11. Both values lie past the name tables and must give XXX
    // instead of reading beyond them.
    t.tm_wday = 9;
    t.tm_mon = 12;
    format_rfc1123_time(buf, &t);
    EXPECT_STREQ(buf, "XXX, 05 XXX 2024 14:07:09 GMT");

    // A year that does not fit gives an empty text, never stale bytes.
    t.tm_year = 12000;
    // Year 13900 has five digits, which makes 30 characters and leaves no room in the 30 bytes for
    // the closing zero.
    format_rfc1123_time(buf, &t);
    EXPECT_STREQ(buf, "");

    get_rfc1123_time(buf);
    EXPECT_EQ(strlen(buf), 29u);
    EXPECT_STREQ(buf + 26, "GMT");
}

TEST(TimeText, ParseRfc1123)
{
    struct tm t;
    ASSERT_EQ(parse_rfc1123_time("Tue, 05 Mar 2024 14:07:09 GMT", &t), 0);
    EXPECT_EQ(t.tm_wday, 2);
    EXPECT_EQ(t.tm_mday, 5);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 7);
    EXPECT_EQ(t.tm_sec, 9);
    // The text is in GMT, so daylight saving is set to off and not left for the system to work
    // out.
    EXPECT_EQ(t.tm_isdst, 0);

    char back[30];
    format_rfc1123_time(back, &t);
    EXPECT_STREQ(back, "Tue, 05 Mar 2024 14:07:09 GMT");

    EXPECT_EQ(parse_rfc1123_time(nullptr, &t), -1);
}

// Only a date the clock can hold passes; anything else is refused before
// it could reach mktime and the clock (and no number is read that could
// overflow).
TEST(TimeText, ParseRfc1123RefusesWhatIsNoDate)
{
    // Two refused rows have a wrong length, 28 and 30 characters. The other refused rows keep the
    // 29 characters of the layout, so a length check alone cannot turn them away and the fields
    // themselves must be checked. The first two rows are the outermost dates accepted, the start
    // of 2000 and the end of 2099.
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"Sun, 01 Jan 2000 00:00:00 GMT", 0},   {"Thu, 31 Dec 2099 23:59:59 GMT", 0},
        {"Thu, 29 Feb 2024 12:00:00 GMT", 0},                                          // leap year
        {"Tue,  5 Mar 2024 14:07:09 GMT", 0},                                          // day with a leading blank
        {"Xyz, 05 Mar 2024 14:07:09 GMT", -1},                                         // unknown weekday
        {"Tue, 05 Qqq 2024 14:07:09 GMT", -1},                                         // unknown month
        {"tue, 05 mar 2024 14:07:09 GMT", -1},                                         // names compare exactly
        {"Tue, 05 Mar 2024 24:00:00 GMT", -1},                                         // hour past 23
        {"Tue, 05 Mar 2024 14:60:09 GMT", -1},                                         // minute past 59
        {"Tue, 05 Mar 2024 14:07:60 GMT", -1},                                         // second past 59
        {"Tue, 00 Mar 2024 14:07:09 GMT", -1},                                         // day 0
        {"Tue, 32 Mar 2024 14:07:09 GMT", -1},  {"Fri, 31 Apr 2024 14:07:09 GMT", -1}, // April has 30 days
        {"Thu, 29 Feb 2100 12:00:00 GMT", -1},                                         // outside the clock's years
        {"Fri, 31 Dec 1999 23:59:59 GMT", -1},  {"Sat, 01 Jan 2100 00:00:00 GMT", -1},
        {"Tue, 05 Mar 9999 14:07:09 GMT", -1},  {"Tue, 05 Mar -024 14:07:09 GMT", -1}, // signs are no digits
        {"Tue, -5 Mar 2024 14:07:09 GMT", -1},  {"Tue, 05 Mar 2024 +4:07:09 GMT", -1},
        {"Tue, 05 Mar 2024 14:07:09 UTC", -1}, // the layout's zone label
        {"Tue; 05 Mar 2024 14:07:09 GMT", -1},  {"Tue, 05 Mar 2024 14-07-09 GMT", -1},
        {"Tue, 5 Mar 2024 14:07:09 GMT", -1},   // 28 characters
        {"Tue, 05 Mar 2024 14:07:09 GMT ", -1}, // 30 characters
        {"Tue, 05 Mar 2024 14:07 GMT   ", -1},  // seconds missing
        {"Tue, 05 Mar 2024 99999999999 ", -1},  // a number too big for an int
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        struct tm t;
        // Every byte gets a known pattern, so an int the parser has not written reads 0x5a5a5a5a.
        // This shows that a refused text does not leave a half-filled year.
        memset(&t, 0x5a, sizeof t);
        EXPECT_EQ(parse_rfc1123_time(c.text, &t), c.result);
        if (c.result != 0) {
            EXPECT_EQ(t.tm_year, 0x5a5a5a5a) << "a refused text leaves the record";
        }
    }
}

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------

TEST(Identifiers, TextRoundTrip)
{
    // Two braces, eight hex digits and the closing zero need exactly 11 bytes.
    char buf[11];
    ASSERT_EQ(uuidToStr(buf, -1), 0);
    EXPECT_STREQ(buf, "{ffffffff}");
    long id = 0;
    ASSERT_EQ(strToUuid(&id, buf), 0);
    // The eight digits are read as a signed 32-bit number. Where long has 64 bits, reading them as
    // unsigned would give 4294967295, which no longer equals the id that was written.
    EXPECT_EQ(id, -1);

    ASSERT_EQ(c_uuidToStr(buf, 0x0012abcdL), 0);
    EXPECT_STREQ(buf, "{0012abcd}");
    ASSERT_EQ(c_strToUuid(&id, buf), 0);
    EXPECT_EQ(id, 0x0012abcdL);

    id = 42;
    // A text without an id returns 0 as well and leaves the target alone. A caller must preset the
    // target to notice this, since the return value does not tell.
    EXPECT_EQ(strToUuid(&id, "no id"), 0);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(strToUuid(nullptr, "{00000001}"), -1);
    EXPECT_EQ(strToUuid(&id, nullptr), -1);
    EXPECT_EQ(uuidToStr(nullptr, 1), -1);

    EXPECT_EQ(uuidMatch(5, 5), 1);
    EXPECT_EQ(c_uuidMatch(5, 6), 0);
}

TEST(Identifiers, CreatedIdsAreSigned32BitAndVary)
{
    // Odd rounds use one function and even rounds the other. At least 16 of the 20 ids must
    // differ, which leaves room for a chance repeat but fails for a constant or a short cycle.
    std::set<long> seen;
    for (int i = 0; i < 20; ++i) {
        long id = i % 2 ? createUuid() : c_createUuid();
        EXPECT_GE(id, INT32_MIN);
        EXPECT_LE(id, INT32_MAX);
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(Identifiers, ModeFilter)
{
    // The top byte is a class and the lower 24 bits are mode bits; the class must fit and at least
    // one mode bit must be shared. Filter 0xFF000003 with mode 0x80000002 matches, because 0xFF
    // takes any class and bit 2 is common. In the last row the classes are equal, but the mode
    // bits are all zero, so it fails.
    struct Case {
        unsigned long filter, mode;
        bool match;
    } cases[] = {
        {0xFFFFFFFF, 0x12345678, true},  {0x7F000001, 0x01000001, true},  // class 0x7F: any class up to 0x7F
        {0x7F000001, 0x80000001, false},                                  // ... but not one with the top bit set
        {0xFF000003, 0x80000002, true},                                   // class 0xFF: any class
        {0xFF000001, 0x80000002, false}, {0x80000001, 0x80000001, true},  // other classes must be equal
        {0x80000001, 0x81000001, false}, {0x01000000, 0x01000000, false}, // no common mode bit
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchModeFilter(c.filter, c.mode) != 0, c.match) << std::hex << c.filter << " " << c.mode;
}

TEST(Identifiers, ParseDeviceId)
{
    char rest[256], middle[256], last[256];
    // The text is split from its end: the last word, the word before it, and whatever stands in
    // front. This lets the first part contain blanks.
    ASSERT_EQ(parseDeviceId("Model X 123456", rest, middle, last), 0);
    EXPECT_STREQ(rest, "Model");
    EXPECT_STREQ(middle, "X");
    EXPECT_STREQ(last, "123456");

    // Blanks, tabs and line ends around the parts are dropped, but the two blanks inside the first
    // part stay as they are.
    ASSERT_EQ(parseDeviceId("  Pemo  Plus\tS2  0815 \n", rest, middle, last), 0);
    EXPECT_STREQ(rest, "Pemo  Plus");
    EXPECT_STREQ(middle, "S2");
    EXPECT_STREQ(last, "0815");

    // Fewer than three words is an error, and all three outputs are emptied so that no parts of an
    // earlier call remain.
    for (const char *bad : {"two words", "one", "", "   "}) {
        EXPECT_EQ(parseDeviceId(bad, rest, middle, last), -11) << bad;
        EXPECT_STREQ(rest, "");
        EXPECT_STREQ(middle, "");
        EXPECT_STREQ(last, "");
    }
    EXPECT_EQ(parseDeviceId(nullptr, rest, middle, last), -11);

    const std::string longRest(300, 'r');
    // The first part is cut to 255 characters to fit its 256-byte buffer. The call still reports
    // success, so the cut is silent.
    ASSERT_EQ(parseDeviceId((longRest + " M 1").c_str(), rest, middle, last), 0);
    EXPECT_EQ(std::string(rest), longRest.substr(0, 255));

    char buf[1024];
    EXPECT_EQ(assembleDeviceId(buf, "Model", "X", "123456"), 0);
    EXPECT_STREQ(buf, "Model X 123456");
    EXPECT_EQ(assembleDeviceId(buf, nullptr, "X", "1"), -2);
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

TEST(Strings, WildcardMatch)
{
    // A star may match nothing, so "*.info" takes ".info", while a question mark needs exactly one
    // character. Letters compare by case. In "aXbYbZc" the second star has to run over a further b
    // to reach the c, so stopping at the first fit is not enough.
    struct Case {
        const char *pattern, *text;
        int expected;
    } cases[] = {
        {"*.info", ".info", 1},
        {"*.info", "a_app-update.info", 1},
        {"*.info", "a.info.x", 0},
        {"?", "", 0},
        {"?", "a", 1},
        {"a*", "A", 0},
        {"a*b*c", "aXbYbZc", 1},
        {"a*b*c", "aXbYbZ", 0},
        {"vro.log.*", "vro.log.001", 1},
        {"vro.log.*", "vro.log", 0},
        {"*", "", 1},
        {"", "", 1},
        {"", "x", 0},
        {"**?", "x", 1},
        {"a?c", "abc", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
    EXPECT_EQ(wildcard_match(nullptr, "x"), 0);

    // Many stars against a long non-matching text must not take exponential time.
    const std::string text(2000, 'a');
    // Trying every way to spread the nine stars over 2000 letters would practically never end. No
    // time limit is set, so such a matcher would show as a hanging test.
    EXPECT_EQ(wildcard_match("*a*a*a*a*a*a*a*a*b", text.c_str()), 0);
}

TEST(Strings, StrxcatKeepsWithinSize)
{
    char buf[8] = "abc";
    strxcat(buf, "de", sizeof(buf));
    EXPECT_STREQ(buf, "abcde");
    // The size is that of the whole buffer, not the room left: after "abcde" only "fg" and the
    // closing zero fit into 8 bytes.
    strxcat(buf, "fghij", sizeof(buf));
    EXPECT_STREQ(buf, "abcdefg");

    // This array has no closing zero. The function must not search past its size, and it ends the
    // text by overwriting the last byte.
    char full[4] = {'w', 'x', 'y', 'z'};
    strxcat(full, "more", sizeof(full));
    // The length is given so that the comparison includes the zero byte, where a plain C string
    // would stop.
    EXPECT_EQ(std::string(full, 4), std::string("wxy\0", 4));
}

TEST(Strings, SmallHelpers)
{
    const char *text = "abcabcab";
    EXPECT_EQ(strrstr(text, "ab"), text + 6);
    EXPECT_EQ(strrstr(text, "x"), nullptr);

    char bits[64];
    // The third argument is the number of digits and the last one turns on a blank between groups
    // of eight. Groups count from the low end, so 0x1FF in 12 digits is "0001 11111111". Digits
    // beyond the value's 32 bits are zeros, and exactly eight digits get no blank.
    EXPECT_STREQ(ltobin(0x5, bits, 4, 0), "0101");
    EXPECT_STREQ(ltobin(0x1FF, bits, 12, 1), "0001 11111111");
    EXPECT_STREQ(ltobin(0xFFFFFFFFul, bits, 34, 0), "0011111111111111111111111111111111");
    EXPECT_STREQ(ltobin(0xAB, bits, 8, 1), "10101011");

    EXPECT_EQ(SwapEndian(0x11223344u), 0x44332211u);
    // The version text is fixed here, so raising it in the library means changing this line too.
    EXPECT_STREQ(zqtGetVersion(), "1.18.0.589 from 'R1.18'");
    EXPECT_EQ(zqtSetLastError(bits), 0);
    // This compares pointers: the address that was set comes back, not a text of equal content.
    EXPECT_EQ(zqtGetLastError(), bits);
    EXPECT_STREQ(zqtErrorMessage(), "");
}

TEST(Strings, DottedAddressCheck)
{
    for (const char *good : {"192.168.0.1", "...", "0.0.0.0", "999.1.1.1"})
        EXPECT_TRUE(isValidIPaddr(good)) << good;
    for (const char *bad : {"", "192.168.0", "10.0.0.a", "1.2.3.4.5", " 1.2.3.4", "??:??:??:??"})
        EXPECT_FALSE(isValidIPaddr(bad)) << bad;
    EXPECT_FALSE(isValidIPaddr(nullptr));
}

TEST(Descriptors, WaitForReadable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // An empty pipe whose write end is open runs into the timeout, which is 0 and not an error.
    // Data gives a positive result, and a closed descriptor a negative one.
    EXPECT_EQ(waitForReadable(fds[0], 10), 0);
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_GT(waitForReadable(fds[0], 1000), 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_LT(waitForReadable(fds[0], 0), 0);
}

TEST(Strings, ResenvReplacesEnvironmentReferences)
{
    setenv("ZQT_A", "alpha", 1);
    unsetenv("ZQT_NONE");
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"x%ZQT_A%y", "xalphay"},   {"%ZQT_A%/dir", "alpha/dir"},
        {"a%ZQT_NONE%b", "ab"},                              // unset variables vanish
        {"pre%ZQT_A%", "prealpha"}, {"50%ZQT_A", "50ZQT_A"}, // an unclosed last name stays literal
        {"plain", "plain"},         {"", ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        // resenv() edits in place, so the constant input is copied into a buffer with room to
        // grow.
        snprintf(buf, sizeof(buf), "%s", c.in);
        EXPECT_EQ(resenv(buf, sizeof(buf)), buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    char small[8] = "%ZQT_A%";
    // The size passed counts, not the array's real one: 4 bytes hold three letters of "alpha" and
    // the closing zero. The input itself is longer than that size.
    resenv(small, 4);
    EXPECT_STREQ(small, "alp");
    unsetenv("ZQT_A");
}

TEST(Strings, EnvironmentAndLocale)
{
    char text[32] = "ZQT_PUT=one";
    ASSERT_EQ(zqputenv(text), 0);
    // Plain putenv() keeps the caller's buffer, so this overwrite would change the environment. It
    // proves that zqputenv() does not.
    strcpy(text, "ZQT_PUT=two");
    EXPECT_STREQ(getenv("ZQT_PUT"), "one"); // the environment keeps its own copy
    unsetenv("ZQT_PUT");
    EXPECT_EQ(zqputenv("no_equals_sign"), -1);
    EXPECT_EQ(zqputenv("=value"), -1);

    char out[8] = "junk";
    EXPECT_EQ(expandvars("%X%", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");

    const char *lang = getenv("LANG");
    // The value is copied because changing the environment can make the pointer from getenv()
    // invalid.
    const std::string savedLang = lang ? lang : "";
    setenv("LANG", "de_DE.UTF-8", 1);
    // The encoding after the dot is cut off. With LANG unset, LC_MESSAGES is used, and with both
    // unset the answer is "en".
    EXPECT_STREQ(getlocale(), "de_DE");
    unsetenv("LANG");
    setenv("LC_MESSAGES", "fr", 1);
    EXPECT_STREQ(getlocale(), "fr");
    unsetenv("LC_MESSAGES");
    EXPECT_STREQ(getlocale(), "en");
    if (lang)
        setenv("LANG", savedLang.c_str(), 1);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

using Files = TempDir;

TEST_F(Files, ExistsAndIsDirectory)
{
    touch("f");
    EXPECT_EQ(exists(path("f").c_str()), 1);
    // The system call would refuse a plain file with a slash behind it, so the slash has to be
    // removed first.
    EXPECT_EQ(exists((path("f") + "/").c_str()), 1);
    EXPECT_EQ(is_directory(path("f").c_str()), 0);
    EXPECT_EQ(is_directory((dir + "/").c_str()), 1);
    EXPECT_EQ(exists(path("missing").c_str()), 0);
    EXPECT_EQ(exists(""), 0);
    EXPECT_EQ(exists(nullptr), 0);
    EXPECT_EQ(is_directory("/"), 1);
    // Longer than a file name may be. The answer is plain "no", without a cut path that might name
    // something else.
    const std::string tooLong = "/" + std::string(1100, 'a');
    EXPECT_EQ(exists(tooLong.c_str()), 0);
}

TEST_F(Files, MkdirCreatesEveryLevel)
{
    // Doubled and closing slashes must not count as levels with an empty name.
    EXPECT_EQ(mkdir_ex((dir + "/a//b/").c_str()), 0);
    EXPECT_EQ(is_directory(path("a/b").c_str()), 1);
    EXPECT_EQ(mkdir_ex(path("a/b").c_str()), 0); // already there

    touch("file");
    EXPECT_NE(mkdir_ex(path("file/sub").c_str()), 0); // a file in the way
    EXPECT_EQ(mkdir_ex(nullptr), 2);

    // The last part is taken as a file name: the folders above it are made, the file itself is
    // not.
    EXPECT_EQ(mkdir_ex2(path("c/d/name.txt").c_str()), 0);
    EXPECT_EQ(is_directory(path("c/d").c_str()), 1);
    EXPECT_EQ(exists(path("c/d/name.txt").c_str()), 0);

    // Opening for writing first makes the missing folders e and e/f. Where a file stands in place
    // of a folder, the result is a null pointer.
    FILE *f = fopen_ex(path("e/f/g.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(exists(path("e/f/g.txt").c_str()), 1);
    EXPECT_EQ(fopen_ex(path("file/x.txt").c_str(), "w"), nullptr);
}

TEST_F(Files, RemoveAndRemoveRecursive)
{
    mkdir_ex(path("tree/sub/deeper").c_str());
    touch("tree/a");
    touch("tree/sub/b");
    remove_ex(path("tree").c_str()); // not empty: stays
    EXPECT_EQ(is_directory(path("tree").c_str()), 1);
    remove_ex(path("tree/a").c_str());
    EXPECT_EQ(exists(path("tree/a").c_str()), 0);

    // A link inside the tree is removed, not followed.
    mkdir_ex(path("outside").c_str());
    touch("outside/keep");
    ASSERT_EQ(symlink(path("outside").c_str(), path("tree/sub/link").c_str()), 0);
    EXPECT_EQ(remove_ex_recursive(path("tree").c_str()), 0);
    EXPECT_EQ(exists(path("tree").c_str()), 0);
    EXPECT_EQ(exists(path("outside/keep").c_str()), 1);
    // Nothing to remove counts as success, so callers need not check first.
    EXPECT_EQ(remove_ex_recursive(path("missing").c_str()), 0);
}

TEST_F(Files, IterateDirectory)
{
    touch("one.info");
    touch("two.info");
    touch("other.txt");
    // The pattern looks at names only, so a folder that fits is listed along with the files.
    mkdir_ex(path("sub.info").c_str());

    std::set<std::string> names;
    // A null handle starts a new listing, and the function keeps its state there between calls.
    // The end comes as result 0 with a null name, after which the handle is null again and can
    // serve the next listing.
    void *handle = nullptr;
    const char *name = nullptr;
    do {
        ASSERT_EQ(iterateDirectory(&handle, dir.c_str(), "*.info", &name), 0);
        if (name)
            names.insert(name);
    } while (name != nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(names, (std::set<std::string>{"one.info", "two.info", "sub.info"}));

    size_t all = 0;
    do {
        ASSERT_EQ(iterateDirectory(&handle, dir.c_str(), nullptr, &name), 0);
        all += name != nullptr;
    } while (name != nullptr);
    // Three files and one folder: a null pattern lets everything through, but "." and ".." are not
    // reported.
    EXPECT_EQ(all, 4u);

    // Stopping early and closing the handle.
    ASSERT_EQ(iterateDirectory(&handle, dir.c_str(), nullptr, &name), 0);
    ASSERT_NE(handle, nullptr);
    // A listing left before its end still holds the handle, and this call must release it. It also
    // sets the handle to null, so the variable can be used again.
    iterateDirectoryEnd(&handle);
    EXPECT_EQ(handle, nullptr);

    // A failed start must clear the old name, or a loop that tests only the name would go on with
    // it.
    name = "stale";
    EXPECT_EQ(iterateDirectory(&handle, path("missing").c_str(), nullptr, &name), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(iterateDirectory(&handle, nullptr, nullptr, &name), -1);
}

TEST_F(Files, CopyFile)
{
    // The pattern runs through all byte values, zero included, so a copy that treats the data as
    // text would stop early.
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    touch("src", content);
    EXPECT_EQ(copyFile(path("src").c_str(), path("dst").c_str()), 0);
    EXPECT_EQ(readFile(path("dst")), content);

    // Empty names give -2, a source or target that cannot be opened gives -1118, and a failed
    // write gives -16. Writing to /dev/full fails as on a full disk.
    EXPECT_EQ(copyFile("", path("dst").c_str()), -2);
    EXPECT_EQ(copyFile(path("src").c_str(), ""), -2);
    EXPECT_EQ(copyFile(path("missing").c_str(), path("dst2").c_str()), -1118);
    EXPECT_EQ(copyFile(path("src").c_str(), path("no/dir/dst").c_str()), -1118);
    EXPECT_EQ(copyFile(path("src").c_str(), "/dev/full"), -16);

    // Copying a file onto itself keeps its content.
    EXPECT_EQ(copyFile(path("src").c_str(), (dir + "/./src").c_str()), 0);
    EXPECT_EQ(readFile(path("src")), content);
}

TEST_F(Files, DiskFreeAsDfReportsIt)
{
    const uint64_t free1 = DiskFree(dir.c_str());
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.c_str(), &vfs), 0);
    // f_bavail counts the blocks open to ordinary users and leaves out those reserved for root.
    const double expected = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
    ASSERT_GT(free1, 0u);
    EXPECT_EQ(free1 % 1024, 0u);
    // Other programs may write between the two readings, hence the margin of 5 percent plus 64
    // MiB.
    EXPECT_NEAR(static_cast<double>(free1), expected, expected * 0.05 + 64.0 * 1024 * 1024);

    // A failure gives 0, which a caller cannot tell from a full disk.
    EXPECT_EQ(DiskFree(path("missing").c_str()), 0u);
    EXPECT_EQ(DiskFree(nullptr), 0u);
}

TEST_F(Files, DiskFreeNeverHandsThePathToAShell)
{
    // If a shell read one of these texts, it would create this file, through a semicolon, a
    // "$(...)" or backquotes. Taken as plain paths they name no folder, so the result is 0. The
    // missing marker is the real proof, since 0 alone could also follow a failed command.
    const std::string marker = path("pwned");
    for (const std::string &evil :
         {dir + "; touch " + marker, dir + "$(touch " + marker + ")", std::string("`touch ") + marker + "`"}) {
        EXPECT_EQ(DiskFree(evil.c_str()), 0u) << evil;
        EXPECT_EQ(exists(marker.c_str()), 0) << evil;
    }
}

} // namespace
