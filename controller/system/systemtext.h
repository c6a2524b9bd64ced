// Bounded copy of a text into a fixed field of the system module.
#pragma once

#include <cstddef>

#include "zqtools.h"

// Copies as much of src (null counts as empty) as fits into capacity bytes,
// always terminated.
inline void copyText(char* dst, size_t capacity, const char* src)
{
    if (capacity == 0)
        return;
    dst[0] = 0;
    strxcat(dst, src ? src : "", capacity);
}
