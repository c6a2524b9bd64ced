/*
 * Checks each message's level against one shared atomic threshold, then passes format and
 * arguments to a single hook that holds the current sink.
 */
#include "acqlog.h"

#include "loghook.h"

#include <cstdarg>
#include <cstdio>

int g_acqLogVerbosity = 9;

namespace {

void defaultSink(int level, const char *text)
{
    if (level <= 3)
        std::fprintf(stderr, "[acq] %d %s\n", level, text);
}

LogHook hook(defaultSink);

} // namespace

AcqLogSink acqSetLogSink(AcqLogSink sink)
{
    return hook.setSink(sink);
}

void acqSetLogVerbosity(int verbosity)
{
    // Relaxed order is enough because the number guards no other data; another thread may briefly
    // still use the old threshold.
    __atomic_store_n(&g_acqLogVerbosity, verbosity, __ATOMIC_RELAXED);
}

int acqLogVerbosity()
{
    return __atomic_load_n(&g_acqLogVerbosity, __ATOMIC_RELAXED);
}

void acqlog(int level, const char *format, ...)
{
    if (!acqLogEnabled(level) || !format)
        return;
    va_list ap;
    va_start(ap, format);
    hook.vwrite(level, format, ap);
    va_end(ap);
}
