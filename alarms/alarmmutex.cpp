/*
 * Wraps a recursive pthread mutex and adds a timed attempt that works by polling.
 */
#include "alarmmutex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (rc == 0)
            rc = pthread_mutex_init(&mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    if (rc != 0) {
        // The pthread calls return their error code instead of setting errno, which perror reads.
        errno = rc;
        perror("Mutex initialization failed");
        exit(1);
    }
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex);
}

void Mutex::lock()
{
    pthread_mutex_lock(&mutex);
}

void Mutex::unlock()
{
    pthread_mutex_unlock(&mutex);
}

bool Mutex::try_lock(int ms)
{
    if (pthread_mutex_trylock(&mutex) == 0)
        return true;
    while (ms > 0) {
        usleep(20 * 1000);
        // With ms 50 the remainder runs 30, 10, 0: three waits, with a new attempt after the first
        // two.
        ms = ms > 20 ? ms - 20 : 0;
        if (ms > 0 && pthread_mutex_trylock(&mutex) == 0)
            return true;
    }
    return false;
}
