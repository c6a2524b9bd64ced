#include "acqlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

int g_acqLogVerbosity = 9;

namespace {

void defaultSink(int level, const char *text)
{
    if (level <= 3)
        std::fprintf(stderr, "[acq] %d %s\n", level, text);
}

std::atomic<AcqLogSink> g_sink{defaultSink};

} // namespace

AcqLogSink acqSetLogSink(AcqLogSink sink)
{
    AcqLogSink old = g_sink.exchange(sink ? sink : defaultSink);
    return old == defaultSink ? nullptr : old;
}

void acqSetLogVerbosity(int verbosity) { __atomic_store_n(&g_acqLogVerbosity, verbosity, __ATOMIC_RELAXED); }

int acqLogVerbosity() { return __atomic_load_n(&g_acqLogVerbosity, __ATOMIC_RELAXED); }

void acqlog(int level, const char *format, ...)
{
    if (!acqLogEnabled(level) || !format)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_sink.load()(level, text);
}
