// Log output of the hardware layer (bus access and drivers).
//
// The bus layer logs through one replaceable sink. By default the lines go to
// the daemon's log call (slog); built without the controller framework,
// lines of level 3 and more important go to standard error. Texts are passed
// to the sink as data.
#pragma once

typedef void (*HwLogSink)(int level, const char *text);

// Installs a sink (null restores the default); returns the previous one.
HwLogSink hwSetLogSink(HwLogSink sink);

// Formats (at most 1023 characters) and hands the text to the sink.
void hwlog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
