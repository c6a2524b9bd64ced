// Operations under the names and with the behaviour that the system's code
// expects from another platform's runtime.
#pragma once

#include <cstddef>

// Case-insensitive comparison (as strcasecmp and strncasecmp).
int stricmp(const char *a, const char *b);
int strnicmp(const char *a, const char *b, size_t length);

// Converts the text to upper case in place; returns it.
char *_strupr(char *text);

// Writes the value in the radix (2 to 36, digits 0-9 then a-z, a negative
// value as "-" and its magnitude) and returns the buffer (at least 34
// bytes). Another radix leaves the buffer untouched; a null buffer gives
// null.
char *itoa(int value, char *buffer, int radix);

// Size of the open file in bytes; 0 when it cannot be read. A size beyond
// long (a file past 2 GiB on a 32-bit system) gives LONG_MAX, never a cut one.
long filelength(int fd);

// Suspends the calling thread for that many milliseconds.
void Sleep(unsigned long milliseconds);

// Sets / returns the system's error number (errno).
void SetLastError(int code);
int GetLastError();

// Single-key input from standard input.
// init_keyboard: saves the terminal settings, switches to raw single-byte
// input (no echo, no line editing, no signal keys) and restores the saved
// settings at process exit. Without a terminal on standard input the
// settings stay as they are.
void init_keyboard();
void close_keyboard();
// The next key (0 to 255), waiting for it; -1 when standard input fails or
// has ended.
int getch();
// 1 when a key is waiting (it is kept for the next getch), else 0 at once.
int kbhit();
