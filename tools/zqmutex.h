// The tools library's named lock: a plain (not recursive) POSIX mutex with a
// short name for diagnostics.
#pragma once

#include <pthread.h>

class zqmutex {
public:
    // Copies at most 19 characters of the name (empty when null). The two
    // numbers are kept without effect. When the mutex cannot be created the
    // process ends with exit status 255.
    zqmutex(const char *name = nullptr, unsigned long p1 = 0xFFFFFFFFul, unsigned long p2 = 8);
    virtual ~zqmutex();

    zqmutex(const zqmutex &) = delete;
    zqmutex &operator=(const zqmutex &) = delete;

    // Waits for the mutex; 0. The caller's name is not used.
    int Lock(const char *caller = nullptr);
    // Releases the mutex; the system's result, 0 on success.
    int Release(const char *caller = nullptr);

    const char *GetName() const { return name; }

private:
    char name[20];
    unsigned long param1;
    unsigned long param2;
    pthread_mutex_t mutex;
};
