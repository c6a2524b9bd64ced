// Timeout watch on the 10 ms tick counter.
//
// The system module keeps one as the connection watchdog of a poll-mode
// client; the property server keeps another one of its own.
#pragma once

class SimpleWatchdog {
public:
    SimpleWatchdog(); // timeout 100 ticks
    explicit SimpleWatchdog(unsigned long timeout);
    virtual ~SimpleWatchdog();

    void enable(); // enabled and reset
    void disable();
    void reset();                         // start = now
    void setTime(unsigned long timeout);  // new timeout, and reset
    unsigned long getElapsedTime() const; // now - start, in ticks
    unsigned long getTimeoutTime() const;
    // True while enabled and more than the timeout has passed since the last
    // reset; stays true until reset or disabled.
    bool hasTriggered() const;
    bool isEnabled() const { return enabled != 0; }

private:
    int enabled;
    unsigned long timeout;
    unsigned long start;
};
