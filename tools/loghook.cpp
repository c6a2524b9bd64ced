/*
 * Formats a message on the stack and hands it to one sink.
 */
#include "loghook.h"

#include <cstdio>

void LogHook::vwrite(int level, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // One load, so a concurrent setSink cannot null the pointer between test and call.
    Sink sink = m_sink.load();
    (sink ? sink : m_fallback)(level, text);
}
