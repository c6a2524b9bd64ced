// libpng's error and warning callbacks of the image writers and readers,
// and the writers' output to a stdio stream.
#ifndef PNGMESSAGES_H
#define PNGMESSAGES_H

#include "acqlog.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

// Logs the message and jumps back to the setjmp of the call that failed.
inline void pngError(png_structp png, png_const_charp message)
{
    acqlog(3, "libpng: %s", message ? message : "error");
    png_longjmp(png, 1);
}

inline void pngWarning(png_structp, png_const_charp message)
{
    acqlog(4, "libpng: %s", message ? message : "warning");
}

// The writers' streams get a buffer of this size of their own, so that
// the bytes reach the kernel in writes of that size.
constexpr size_t kPngStreamBuffer = size_t(1) << 20;

// Writes through the stream given as libpng's I/O pointer; a short write
// is libpng's write error.
inline void pngWriteToStream(png_structp png, png_bytep data, size_t length)
{
    FILE *fp = static_cast<FILE *>(png_get_io_ptr(png));
    if (length > 0 && std::fwrite(data, 1, length, fp) != length)
        png_error(png, "Write Error");
}

// libpng's flush every ten rows ends an image-data chunk; the bytes stay
// in the stream's buffer until it is full (the writers flush and sync the
// stream before they close it).
inline void pngKeepInStream(png_structp) {}

#endif
