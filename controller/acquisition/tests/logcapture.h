// Records the acquisition log while a test runs.
#pragma once

#include "acqlog.h"

#include <mutex>
#include <string>
#include <vector>

// Takes over the acquisition log's sink for the lifetime of an object and keeps each line with its
// level, so that tests can search or print them. The lines and their mutex are static and shared
// by all objects: a new capture empties the list, and the end of any capture removes the sink.
class LogCapture {
public:
    LogCapture()
    {
        acqSetLogSink(&LogCapture::sink);
        clearLines();
    }
    ~LogCapture() { acqSetLogSink(nullptr); }

    // True when a line of the level (any level for -1) contains the text.
    static bool has(const std::string &text, int level = -1)
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const auto &l : lines())
            if ((level < 0 || l.first == level) && l.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::string dump()
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::string s;
        for (const auto &l : lines())
            s += std::to_string(l.first) + " " + l.second + "\n";
        return s;
    }
    static void clearLines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }

private:
    static void sink(int level, const char *text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        // The text is copied into a string, so the caller's buffer may change after the call.
        lines().emplace_back(level, text);
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    // Callers hold the mutex while they use the returned reference.
    static std::vector<std::pair<int, std::string>> &lines()
    {
        static std::vector<std::pair<int, std::string>> l;
        return l;
    }
};
