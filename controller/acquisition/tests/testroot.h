// Pieces shared by the acquisition tests: a temporary SCANNER_ROOT and a
// bounded wait for what other threads do.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Makes a fresh folder /tmp/<name>_XXXXXX and sets it as SCANNER_ROOT; the
// folder, or "" when none could be made.
inline std::string makeScannerRoot(const std::string &name)
{
    std::string pattern = "/tmp/" + name + "_XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return std::string();
    setenv("SCANNER_ROOT", pattern.c_str(), 1);
    return pattern;
}

// Unsets SCANNER_ROOT and removes the folder; whether the removal worked.
inline bool removeScannerRoot(const std::string &root)
{
    unsetenv("SCANNER_ROOT");
    return system(("rm -rf '" + root + "'").c_str()) == 0;
}

// How long a wait for another thread's work may last: only a bound for a
// thread that never does it (the emulator on a busy machine may take
// seconds to run it).
constexpr int kThreadWaitMs = 30000;

// Polls cond every millisecond until it holds, at most ms milliseconds;
// whether it held.
template <class F> bool waitUntil(F cond, int ms = kThreadWaitMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
