// The library's log hook.
#include <cstdarg>
#include <cstdio>

#include "dcptypes.h"

// Library messages go through the pointer dcp_log, which starts as this printer and returns to it
// when dcSetLogFunc gets null, so call sites use it without a null check.
extern "C" void dc_default_log(int level, const char *format, ...)
{
    FILE *out;
    if (level == DCLOG_ERROR || level == DCLOG_DEBUG)
        out = stderr;
    else if (level == DCLOG_VERBOSE)
        out = stdout;
    else
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(out, format, ap);
    va_end(ap);
    fputc('\n', out);
}

extern "C" {
dc_log_func dcp_log = dc_default_log;
}

extern "C" dc_log_func dcSetLogFunc(dc_log_func func)
{
    dc_log_func prev = dcp_log;
    dcp_log = func ? func : dc_default_log;
    return prev;
}
