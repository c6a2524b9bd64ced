// The lock of the alarm container: a recursive mutex, so the thread that
// holds it (an observer called from inside a change) may take it again.
#ifndef ALARMS_ALARMMUTEX_H
#define ALARMS_ALARMMUTEX_H

#include <pthread.h>

class Mutex {
public:
    // Ends the process (status 1) when the mutex cannot be created.
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    // Tries once; while busy and ms is above 0, waits 20 ms and tries
    // again. True when the mutex was obtained.
    bool try_lock(int ms);

private:
    pthread_mutex_t mutex;
};

#endif
