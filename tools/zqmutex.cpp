/*
 * Wraps one POSIX mutex from construction to destruction; the thread that calls Lock must also
 * call Release.
 */
#include "zqmutex.h"

#include <cstdlib>
#include <cstring>

zqmutex::zqmutex(const char *name, unsigned long p1, unsigned long p2) : param1(p1), param2(p2)
{
    this->name[0] = '\0';
    if (name != nullptr) {
        // strncpy writes no terminator when it fills its limit, hence the next line.
        strncpy(this->name, name, sizeof(this->name) - 1);
        this->name[sizeof(this->name) - 1] = '\0';
    }
    if (pthread_mutex_init(&mutex, nullptr) != 0)
        exit(-1);
}

zqmutex::~zqmutex()
{
    pthread_mutex_destroy(&mutex);
}

int zqmutex::Lock(const char * /*caller*/)
{
    pthread_mutex_lock(&mutex);
    return 0;
}

int zqmutex::Release(const char * /*caller*/)
{
    return pthread_mutex_unlock(&mutex);
}
