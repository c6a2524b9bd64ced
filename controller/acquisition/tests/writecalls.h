// The write calls this process has made so far, all its threads together
// (the kernel's count in /proc/self/io): -1 where the kernel does not tell.
#pragma once

#include <cstdio>
#include <cstring>

inline long long writeCalls()
{
    long long n = -1;
    if (FILE *f = std::fopen("/proc/self/io", "r")) {
        char key[32];
        long long v;
        while (std::fscanf(f, "%31s %lld", key, &v) == 2)
            if (std::strcmp(key, "syscw:") == 0)
                n = v;
        std::fclose(f);
    }
    return n;
}
