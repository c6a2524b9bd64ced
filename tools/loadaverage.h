// The machine's load average over the last minute (/proc/loadavg), -1 when
// it cannot be read; the benchmarks print it beside their figures.
#pragma once

#include <cstdio>

inline double loadAverage()
{
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}
