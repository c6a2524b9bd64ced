// Captures the protocol library's log lines in a test.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "dcptypes.h"

// Redirects the library's log output into one process-wide list of lines that a test can search or
// print. The constructor installs the hook, keeps the previous log function and empties the list;
// the destructor puts that function back. The list and its mutex are static, so the lines outlive
// the object until the next clear.
class LogCapture {
public:
    LogCapture()
    {
        prev_ = dcSetLogFunc(&LogCapture::hook);
        clear();
    }
    ~LogCapture() { dcSetLogFunc(prev_); }

    static void clear()
    {
        std::lock_guard<std::mutex> l(mu());
        lines().clear();
    }
    static bool contains(const std::string &text)
    {
        std::lock_guard<std::mutex> l(mu());
        for (const auto &s : lines())
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::string all()
    {
        std::lock_guard<std::mutex> l(mu());
        std::string out;
        for (const auto &s : lines())
            out += s + "\n";
        return out;
    }

private:
    static void hook(int level, const char *format, ...)
    {
        // A longer message is cut to 511 characters; vsnprintf still ends it with a NUL.
        char buf[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        std::lock_guard<std::mutex> l(mu());
        lines().push_back(std::to_string(level) + " " + buf);
    }
    static std::mutex &mu()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> v;
        return v;
    }
    dc_log_func prev_;
};
