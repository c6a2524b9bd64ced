// Low-level services of the service console: coarse software timers with
// 100 ms resolution, single-key input from the controller's terminal with
// the decoding of cursor-key escape sequences, the line editor with its
// short history used by every line-input menu, the raw terminal mode and a
// serial-port opener.
//
// Plain functions over global state (one console per process). Every
// caller holds the controller's threadMutex, except the screen thread's
// wait for a key (getSingleInputWait), which only the screen thread makes.
#ifndef CONTROLLER_CONSOLE_CONSOLEINPUT_H
#define CONTROLLER_CONSOLE_CONSOLEINPUT_H

#include <sys/time.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Timers: numbers 1 to 4; 0 means no timer.
// ---------------------------------------------------------------------------

// Seconds times 1000 plus the microseconds cut down to whole tenths of a
// second, as a wrapping 32-bit number.
uint32_t tv2msec(struct timeval tv);
// Number of a timer that is not busy (searched 4, 3, 2, 1), or 0.
int findFreeTimer();
// Starts a free timer running for ms milliseconds: its number, or 0 when
// all four are busy.
int startTimer(unsigned ms);
// 0 while timer n runs; once its time is over the excess in milliseconds
// (nonzero), also on every later query. A number outside 1 to 4 counts as
// run out (1).
uint32_t hasTimeout(int n);
// Frees timer n (1 to 4); returns n.
int stopTimer(int n);

// The clock of the timers and of the console's date line: gettimeofday
// unless a test installs one of its own (null: gettimeofday again).
typedef void (*ConsoleTimeSource)(struct timeval* now);
void setConsoleTimeSource(ConsoleTimeSource source);
void consoleTime(struct timeval* now);

// ---------------------------------------------------------------------------
// Keys from the controller's terminal (standard input)
// ---------------------------------------------------------------------------

// Waits up to ms milliseconds for one byte of standard input and passes it
// through EscapeSequenceExpander: the key (1 to 255), or 0 for none (time
// out, a swallowed part of an escape sequence). A select failure prints
// "error in select()" and counts as no key. At the end of the input (a
// hung-up terminal) the whole time is waited and 0 returned.
int getSingleInputWait(int ms);
// The same without waiting.
int getSingleInput();
// Outside a sequence: 27 starts one and gives 0, any other key comes back
// unchanged. Inside: the key is collected; once parseEscapeSequence decides
// the sequence ends and 27 is returned (the decoded value in
// getEscapeInput), else 0.
int EscapeSequenceExpander(int c);
// 0 while fewer than two characters were collected, else 123 for "[A"
// (cursor up), 124 for "[B" (cursor down), 100 for any other pair.
int parseEscapeSequence();
// The value of the last decoded sequence.
int getEscapeInput();

// ---------------------------------------------------------------------------
// Line editor: five history lines of at most 60 characters.
// ---------------------------------------------------------------------------

// Moves on to the next history line (after the fifth comes the first) and
// empties it.
void clearLine();
// The line being edited.
char* getLine();
// One key into the line: 10 when the line is complete (10 or 13), else 0.
// 8 and 127 remove the last character; 0 and 9 are ignored; 27 with cursor
// up or down brings back the previous or next history line; any other byte
// is appended (when the line is full it replaces the last character).
int getLineInputAsync(int c);
// A whole line read with getSingleInput (busy-waits for keys).
char* getLineInput();
// Empties the line being edited and every history line, and drops a
// half-read escape sequence (a new user of the console sees nothing the
// last one typed); the timers stay.
void forgetLines();

// ---------------------------------------------------------------------------
// Terminal
// ---------------------------------------------------------------------------

// Saves the settings of fd and applies a copy without canonical input,
// echo, newline mapping on output, parity and hang-up on close: 0, or -1
// when fd is no terminal (nothing changes then).
int term_rawmode(int fd);
// Applies the settings saved by term_rawmode (nothing when none were
// saved): 0 or -1.
int term_originalmode(int fd);

// Opens a serial device with 8 data bits: the descriptor, -1 when it
// cannot be opened, -2 for another number of data bits, -3 when the
// settings cannot be applied. baud 4800 to 115200 (others: 9600); parity
// 2 even, 1 odd, else none; stopBits 1 one, else two; hwFlow 1 RTS/CTS.
int open_serial(const char* device, int baud, int dataBits, int stopBits, int parity, int hwFlow);
void close_serial(int fd);

// Back to the state at program start: timers free, escape state and
// history lines empty, the current line the first.
void resetConsoleInput();

#endif
