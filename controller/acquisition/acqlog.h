// Log hook of the image acquisition code.
//
// The acquisition classes run in threads of their own and are built into a
// library of their own, so they do not call the daemon's log directly: every
// message goes through acqlog(), which formats it and hands the finished text
// to one replaceable sink. The controller installs a sink that forwards to its
// log; tests install one that records the lines. Without a sink, messages of
// level 3 and more important are printed on standard error.
#pragma once

// A sink receives the level (as in Log: lower is more important) and the
// finished text. It must be callable from any thread.
using AcqLogSink = void (*)(int level, const char *text);

// Installs a sink (null restores the default) and returns the previous one.
AcqLogSink acqSetLogSink(AcqLogSink sink);

// Installs a sink for the life of the object and puts the previous one back
// when it goes (a model whose modules and threads log through its sink
// holds one that outlives them).
class AcqLogSinkScope {
public:
    AcqLogSinkScope() = default;
    ~AcqLogSinkScope()
    {
        if (installed)
            acqSetLogSink(previous);
    }
    AcqLogSinkScope(const AcqLogSinkScope &) = delete;
    AcqLogSinkScope &operator=(const AcqLogSinkScope &) = delete;
    // Installs the sink once; a second call does nothing.
    void install(AcqLogSink sink)
    {
        if (installed)
            return;
        previous = acqSetLogSink(sink);
        installed = true;
    }

private:
    bool installed = false;
    AcqLogSink previous = nullptr;
};

// Messages with a level above this verbosity are dropped before they are
// formatted (default 9: everything reaches the sink, which filters itself).
void acqSetLogVerbosity(int verbosity);
int acqLogVerbosity();
inline bool acqLogEnabled(int level);

// Formats (at most 1023 characters) and sends one message.
void acqlog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---- inline ----
extern int g_acqLogVerbosity;
inline bool acqLogEnabled(int level)
{
    return level <= __atomic_load_n(&g_acqLogVerbosity, __ATOMIC_RELAXED);
}
