/*
 * Passes printf-style log messages through one shared hook to a replaceable sink, by default the
 * daemon's log or, when built without the framework, stderr for levels up to 3.
 */
#include "hwlog.h"

#include "loghook.h"

#include <cstdarg>
#include <cstdio>

#ifdef VROHW_WITH_FRAMEWORK
#include "vroglobals.h"

// The daemon's log channel.
static void defaultSink(int level, const char *text)
{
    ::slog(level, "%s", text);
}
#else
static void defaultSink(int level, const char *text)
{
    if (level <= 3)
        std::fprintf(stderr, "%s\n", text);
}
#endif

static LogHook hook(defaultSink);

HwLogSink hwSetLogSink(HwLogSink sink)
{
    return hook.setSink(sink);
}

void hwlog(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    hook.vwrite(level, format, args);
    va_end(args);
}
