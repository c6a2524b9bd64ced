// Throughput meter over a fixed interval, in KB/s (1024 bytes).
// Times are GetTime() ticks of 10 ms. Used by one thread.
#pragma once

#include <cstdint>

class GoodPut {
public:
    GoodPut() : GoodPut(10) {}
    explicit GoodPut(int intervalSeconds) { setInterval(intervalSeconds); }

    // An interval below 1 s is taken as 1 s.
    void setInterval(int seconds) { m_interval = seconds < 1 ? 1 : seconds; }

    // Accounts bytes at the current time; true when an interval has just
    // completed and the rate was updated.
    bool add(unsigned bytes);
    // The same at a given tick (for callers that have the time already).
    bool add(unsigned bytes, unsigned long now);

    // Rate of the last completed interval, KB/s.
    unsigned get() const { return m_rate; }
    // Average rate since the first add, KB/s.
    unsigned getMedian() const;

    // Rate and total to 0; the next add starts afresh.
    void clear()
    {
        m_rate = 0;
        m_total = 0;
    }

private:
    unsigned m_rate = 0;
    uint64_t m_total = 0;
    int m_interval = 10;
    uint32_t m_accTicks = 0;
    uint32_t m_last = 0;
    uint32_t m_intervalStart = 0;
    uint64_t m_intervalBytes = 0;
};
