#include "hwlog.h"

#include <atomic>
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

static std::atomic<HwLogSink> currentSink{nullptr};

HwLogSink hwSetLogSink(HwLogSink sink)
{
    return currentSink.exchange(sink);
}

void hwlog(int level, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    HwLogSink sink = currentSink.load();
    (sink ? sink : defaultSink)(level, text);
}
