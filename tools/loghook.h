// A replaceable log sink for a library that must not depend on the program
// that logs its lines: messages are formatted here (at most 1023 characters)
// and the finished text is handed to the installed sink, or to the library's
// fallback while none is installed. Texts reach the sink as data.
#pragma once

#include <atomic>
#include <cstdarg>

class LogHook {
public:
    // A sink receives the level (lower is more important) and the finished
    // text; it must be callable from any thread.
    using Sink = void (*)(int level, const char *text);

    // constexpr, so a hook of static storage is ready before any static
    // constructor of the program logs through it.
    explicit constexpr LogHook(Sink fallback) : m_fallback(fallback) {}

    // Installs a sink (null restores the fallback) and returns the previous
    // one (null when the fallback was in use).
    Sink setSink(Sink sink) { return m_sink.exchange(sink); }

    // Formats and sends one message.
    void vwrite(int level, const char *format, va_list args);

private:
    std::atomic<Sink> m_sink{nullptr};
    Sink m_fallback;
};
