// The user interface's own alarms of start-up and internal errors, raised in
// the alarm manager.
//
// Event-loop thread only.
#pragma once

// Logs a critical entry with the source file, line, failed expression and
// the formatted text, and raises the alarm "Internal GUI error". Always
// false, so a caller that tests it goes on to its failure path.
bool reportInternalError(const char *file, int line, const char *expression, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Raises "The system could not be started due to an internal error"
// (instance 0).
void raiseApplicationStartFailed();
