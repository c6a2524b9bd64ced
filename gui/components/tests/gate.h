// A one-way gate between threads: wait() returns once open() was called.
// Built on the standard library's locks, which ThreadSanitizer sees.
#pragma once

#include <condition_variable>
#include <mutex>

class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_condition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};
