// Time base, time texts, identifiers, string helpers and file utilities of
// the tools library.
//
// All functions are free functions. Failures come back as return values;
// no exception leaves any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// ---------------------------------------------------------------------------
// Version and error registry
// ---------------------------------------------------------------------------

// The library version text, "1.18.0.589 from 'R1.18'".
const char *zqtGetVersion();

// A process-wide error pointer (not thread-safe).
int zqtSetLastError(void *error);
void *zqtGetLastError();
// Always the empty text.
const char *zqtErrorMessage();

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// English month names, index 0 ("Jan") to 11 ("Dec"), whatever the locale.
extern const char *const MONTH_NAMES[12];
// English weekday names, index 0 ("Sun") to 6 ("Sat").
extern const char *const WEEKDAY_NAMES[7];

// Current time in ticks of 10 ms: seconds * 100 + microseconds / 10000, in
// unsigned 32-bit arithmetic (wraps about every 497 days). The value always
// fits in 32 bits.
unsigned long GetTime();

// True when more than `span` ticks have passed since `start` (a value of
// GetTime()). The difference is taken in 32 bits, so it is right across the
// wrap of the tick counter.
bool IsTimeOver(unsigned long start, unsigned long span);

// Local time as "%Y/%m/%d %X,mmm" (e.g. 2024/03/05 14:07:09,042) into
// `buffer` (at least 24 bytes); returns the buffer.
char *localtime_stamp(char *buffer);
// The same into a static 24-byte buffer (not thread-safe).
char *localtime_ex();

// Formats the broken-down time as "Tue, 05 Mar 2024 14:07:09 GMT" (29
// characters) into `buffer` (at least 30 bytes). The English weekday and
// month names are taken from the record; a value out of range leaves "XXX".
// The record is formatted unchanged (no zone conversion). Returns the buffer
// (empty when the record does not fit in 29 characters).
char *format_rfc1123_time(char *buffer, const struct tm *time);
// The current local time formatted by format_rfc1123_time.
char *get_rfc1123_time(char *buffer);
// Parses a 29-character text "Www, dd Mmm yyyy hh:mm:ss GMT" into the record
// (cleared first): 0, or -1 (record untouched) for what is not such a date:
// another layout, an unknown weekday or month name, a day that the month
// lacks, hours past 23, minutes or seconds past 59, a year outside the
// clock's 2000 to 2099. The day may be written with a leading blank. The
// weekday is taken as written, not checked against the date.
int parse_rfc1123_time(const char *text, struct tm *time);

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------

// Writes the 32-bit id as "{%08x}" (11 bytes with the terminator).
// -1 for a null buffer, else 0.
int uuidToStr(char *buffer, long id);
// Reads "{%08x}" into *id (as a signed 32-bit value, so "{ffffffff}" gives
// -1). -1 when a pointer is null, else 0; a text that does not match leaves
// *id unchanged and still gives 0.
int strToUuid(long *id, const char *text);
// A random 32-bit id: rand() * 65536 + rand(); the generator is seeded with
// the time on the first call (not thread-safe).
long createUuid();
// 1 when both ids are equal, else 0.
int uuidMatch(long a, long b);

extern "C" {
int c_uuidToStr(char *buffer, long id);
int c_strToUuid(long *id, const char *text);
long c_createUuid();
int c_uuidMatch(long a, long b);
}

// Tests a 32-bit mode against a filter (the class is the top byte). A
// non-zero result means a match.
unsigned long MatchModeFilter(unsigned long filter, unsigned long mode);

// Splits a device identification text into the last word, the word before
// it and the trimmed rest before those (each output at least 256 bytes,
// each part at most 255 characters). 0 when all three parts are non-empty;
// otherwise all outputs are emptied and the result is -11.
int parseDeviceId(const char *text, char *rest, char *middle, char *last);
// Writes "%s %s %s" into a 1024-byte buffer. -2 when a pointer is null.
int assembleDeviceId(char *buffer, const char *rest, const char *middle, const char *last);
// Backward word scanner: *pos is the index in `text` of the character to
// look at first (-1 when nothing is left). Steps back over white space, then
// over one word, copies the word (at most 255 characters) to `output`,
// leaves *pos just before the word and returns the word's length.
int findNextField(const char *text, long *pos, char *output);

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

// 1 when the whole text matches the pattern ("*" any run, "?" one
// character, everything else itself, case-sensitive), else 0.
int wildcard_match(const char *pattern, const char *text);

// Appends as much of `source` as fits so that `destination` occupies at most
// `size` bytes with its terminator; always writes a terminator at size - 1.
char *strxcat(char *destination, const char *source, size_t size);

// The last occurrence of `part` in `text`, or null.
const char *strrstr(const char *text, const char *part);

// True when the text is a dotted IPv4 address as the settings give it: not
// empty, digits and dots only, exactly three dots (the parts are not
// checked further).
bool isValidIPaddr(const char *text);

// The lowest `count` bits of `value` as "0"/"1", most significant first;
// with `grouped` a blank stands before each further group of eight bits.
// The buffer needs count + count / 8 + 1 bytes. Returns the buffer.
char *ltobin(unsigned long value, char *buffer, int count, int grouped);

// The value with its four bytes in reverse order.
uint32_t SwapEndian(uint32_t value);

// Replaces %NAME% references in `text` (a buffer of `size` bytes) by the
// values of environment variables. Returns the text, or null when memory
// runs out.
char *resenv(char *text, int size);

// Expansion of variable references in a value: an empty step. Leaves an
// empty text in `output` (when given) and returns 0.
int expandvars(const char *text, char *output, int size);

// The language code: the first five characters of LANG, else of
// LC_MESSAGES, else "en" (static buffer, not thread-safe).
const char *getlocale();

// Puts "name=value" into the environment. The text is copied, so the caller
// may free or reuse its buffer. 0 on success; -1 for a text without a name
// and "=", or when the environment cannot take it.
int zqputenv(const char *text);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// Waits up to timeoutMs milliseconds until fd can be read: > 0 readable, 0
// time-out (a signal during the wait counts as one), < 0 error (errno).
int waitForReadable(int fd, int timeoutMs);

// 1 when the path exists (is_directory: and is a directory), else 0. A null
// or empty path or one of 1024 characters or more gives 0; one trailing "/"
// is ignored.
int exists(const char *path);
int is_directory(const char *path);

// Removes an empty directory or a file. Always 0.
int remove_ex(const char *path);
// Removes a directory with everything in it (depth first), or a file.
// Symbolic links are removed, never followed. Always 0.
int remove_ex_recursive(const char *path);

// Returns the next entry of `directory` (not "." or "..") that matches the
// pattern (all when null) through *name. Start with *handle null; after the
// last entry the handle is freed and *handle and *name come back null.
// -1 for a null directory or when it cannot be opened (then *name is null),
// else 0. A caller that stops early frees the handle with
// iterateDirectoryEnd.
int iterateDirectory(void **handle, const char *directory, const char *pattern, const char **name);
// Closes a handle of iterateDirectory that was not read to its end.
void iterateDirectoryEnd(void **handle);

// Creates every directory along the path (mode 0755). The error number of
// the last creation; 0 on success and when it already exists; 2 for a null
// path.
int mkdir_ex(const char *path);
// Creates the parent directories of a file path. Always 0.
int mkdir_ex2(const char *filePath);
// Creates the parent directories, then opens the file with fopen.
FILE *fopen_ex(const char *path, const char *mode);

// Copies a file: 0; -2 empty path; -1118 a file cannot be opened; -11 read
// error; -16 write error. A target that is the source itself is left as it
// is (0).
int copyFile(const char *source, const char *target);

// Free bytes of the file system that holds the path, as "/bin/df" reports
// them available (whole KiB; read with statvfs, no child process); 0 when
// the path cannot be asked.
uint64_t DiskFree(const char *path);
