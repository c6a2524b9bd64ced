// libpng's error and warning callbacks of the image writers and readers.
#ifndef PNGMESSAGES_H
#define PNGMESSAGES_H

#include "acqlog.h"

#include <png.h>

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

#endif
