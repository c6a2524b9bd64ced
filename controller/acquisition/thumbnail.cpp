// The 8-bit reduced images: thumbnail and downsized copy.

#include "imagegenerator.h"

#include "acqlog.h"
#include "pngmessages.h"
#include "zqtools.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Everything writeThumb needs comes through one pointer, so no object with a destructor lives in
// the function that a libpng error jumps back into. width and height are the output size,
// bufferWidth is the row length of the reduced image in samples, and step is the further reduction
// taken from it.
struct ThumbParams {
    FILE *fp;
    png_uint_32 width;
    png_uint_32 height;
    const uint16_t *buffer;
    int bufferWidth;
    int step;
    const uint8_t *lut;
    png_bytep row;
};

// One output row: every step-th sample through the lookup table. The
// pointers are local and unaliased, so that the byte stores do not make the
// compiler load them again for every pixel.
void mapRow(const uint16_t *__restrict src, int step, const uint8_t *__restrict lut, png_bytep __restrict out,
            png_uint_32 width)
{
    if (step == 1) {
        for (png_uint_32 c = 0; c < width; ++c)
            out[c] = lut[src[c]];
        return;
    }
    for (png_uint_32 c = 0; c < width; ++c)
        out[c] = lut[src[static_cast<size_t>(c) * step]];
}

// Plain C data only between setjmp and the jump (see imagefile.cpp).
int writeThumb(png_structp png, png_infop info, const ThumbParams *p)
{
    // An error jump from libpng arrives here a second time with a nonzero value. The caller still
    // owns the structs, the row and the stream, and cleans them up.
    if (setjmp(png_jmpbuf(png)))
        return -16;
    png_set_write_fn(png, p->fp, pngWriteToStream, pngKeepInStream);
    // Level 0 stores the pixels uncompressed, so the file size follows from width and height;
    // writeReduced sizes its stream buffer on that.
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, p->width, p->height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap(png);
    png_set_flush(png, 10);
    for (png_uint_32 r = 0; r < p->height; ++r) {
        // With a buffer width of 400 and step 2, output row 3 starts at sample 3 * 2 * 400 = 2400.
        // The cast comes first so that the whole product is computed in size_t.
        const uint16_t *src = p->buffer + static_cast<size_t>(r) * p->step * p->bufferWidth;
        mapRow(src, p->step, p->lut, p->row, p->width);
        png_write_row(png, p->row);
    }
    png_write_end(png, info);
    return 0;
}

} // namespace

void ImageGenerator::enableThumbnailCreation(bool on)
{
    m_thumbOn = on;
}

void ImageGenerator::enableSmallImageCreation(bool on, int size)
{
    m_smallOn = on;
    if (on) {
        // The factor ends up between 1 and 5: a size of 1000 gives 2, 300 is raised from 0 to 1,
        // and 5000 is capped to 2000 and gives 5. It takes effect at the next initThumbnailImage.
        int limited = std::min(size, 2000);
        acqlog(7, "%s  %d  %d", "enableSmallImageCreation", limited, 400);
        m_factor = std::max(1, limited / 400);
    } else {
        m_factor = 1;
    }
}

void ImageGenerator::initThumbnailImage(int width, int height)
{
    if (m_factor < 1)
        m_factor = 1;
    const int limit = 400 * m_factor;
    // The added 1 keeps the reduced side within the limit despite the truncation. With limit 400,
    // a 2000 x 5000 image first gets step 6, which leaves 833 rows, so the height decides instead:
    // step 13 and 153 x 384 samples.
    int step = static_cast<int>(width / static_cast<double>(limit)) + 1;
    if (height / step > limit)
        step = static_cast<int>(height / static_cast<double>(limit)) + 1;
    m_thumbStep = step;
    m_thumbW = width / step;
    m_thumbH = height / step;
    m_fullW = width;
    m_fullH = height;
    m_rowsSeen = 0;
    m_rowsFilled = 0;
    const size_t need = static_cast<size_t>(m_thumbW) * m_thumbH;
    // The buffer only grows. A larger one from an earlier image is kept and zeroed, so rows that
    // never arrive read as 0.
    if (m_thumb.size() < need)
        m_thumb.assign(need, 0); // the buffer is bounded by the limit, not by the image
    else
        std::fill(m_thumb.begin(), m_thumb.end(), 0);
    acqlog(7, "%s Thumbnail %dx%d", "initThumbnailImage", m_thumbW, m_thumbH);
    m_rowsSampled = 0;
    m_colsSampled = 0;
}

// Expects the full-resolution rows in scan order, one call per row. A null row fills nothing but
// still counts as seen, which keeps the sampling grid in place for the rows after it.
void ImageGenerator::thumbnailAddRow(const uint16_t *row)
{
    if (row && m_thumbStep > 0 && m_rowsSeen % m_thumbStep == 0) {
        ++m_rowsSampled;
        // Truncation can leave one sampled row too many: 1000 rows at step 3 give 333 stored rows,
        // but rows 0 to 999 are sampled 334 times. The last one is counted and not stored.
        if (m_rowsFilled < m_thumbH) {
            uint16_t *__restrict dst = m_thumb.data() + static_cast<size_t>(m_rowsFilled) * m_thumbW;
            const uint16_t *__restrict src = row;
            // The reduced width times the step never exceeds the full width.
            const int n = std::min(m_thumbW, (m_fullW + m_thumbStep - 1) / m_thumbStep);
            const int step = m_thumbStep;
            if (m_mirror != 0) {
                const int last = m_thumbW - 1;
                for (int j = 0; j < n; ++j)
                    dst[last - j] = src[static_cast<size_t>(j) * step];
            } else if (step == 1) {
                std::memcpy(dst, src, sizeof(uint16_t) * static_cast<size_t>(n));
            } else {
                for (int j = 0; j < n; ++j)
                    dst[j] = src[static_cast<size_t>(j) * step];
            }
            m_colsSampled = n;
            ++m_rowsFilled;
        }
    }
    ++m_rowsSeen;
}

void ImageGenerator::buildLookupTable(bool inverted)
{
    const int lo = m_minPix, hi = m_maxPix;
    const int flip = inverted ? 255 : 0; // 255 - f, or f itself
    uint8_t *__restrict lut = m_lut.data();
    // Equal limits would divide by zero below, so the table becomes a threshold: values above the
    // limit get 255, the others 0, swapped when inverted.
    if (hi == lo) {
        for (int v = 0; v < 65536; ++v)
            lut[v] = static_cast<uint8_t>((v > lo ? 255 : 0) ^ flip);
        return;
    }
    // Scaling by 256 gives each grey level an equally wide range, and the clamp takes in the top
    // value. With limits 1000 and 5096 the scale is 0.0625: 3048 maps to 128, 5096 to 256 and so
    // to 255, and anything below 1000 to 0.
    const float scale = 256.0f / static_cast<float>(hi - lo);
    for (int v = 0; v < 65536; ++v) {
        float x = static_cast<float>(v - lo) * scale;
        x = std::min(255.0f, std::max(0.0f, x));
        lut[v] = static_cast<uint8_t>(static_cast<int>(x) ^ flip);
    }
}

// Uses the reduced rows and the lookup table as they stand, so the rows must have been added and
// buildLookupTable called first.
int ImageGenerator::generatePngThumbnail(const char *path, int step)
{
    static const char *fn = "generatePngThumbnail";
    acqlog(7, "%s entry", fn);
    if (!path)
        return -50;
    if (step < 1)
        step = 1;
    // A step larger than a reduced side divides to 0 and is refused before a file is created.
    if (m_thumbW / step <= 0 || m_thumbH / step <= 0 || m_thumb.size() < static_cast<size_t>(m_thumbW) * m_thumbH) {
        acqlog(3, "%s no reduced image of %dx%d", fn, m_thumbW / step, m_thumbH / step);
        return -16;
    }
    FILE *fp = fopen_ex(path, "wb");
    if (!fp)
        return -16;
    return writeReduced(fp, path, step);
}

std::string ImageGenerator::reducedPart(const std::string &finalPath, int step)
{
    if (step < 1)
        step = 1;
    if (m_thumbW / step <= 0 || m_thumbH / step <= 0 || m_thumb.size() < static_cast<size_t>(m_thumbW) * m_thumbH) {
        acqlog(3, "%s no reduced image of %dx%d", "generatePngThumbnail", m_thumbW / step, m_thumbH / step);
        return std::string();
    }
    std::string part;
    FILE *fp = createPartFile(finalPath, &part);
    if (!fp)
        return std::string();
    // A failed write has already removed the part file, so an empty name means that there is
    // nothing to pick up.
    return writeReduced(fp, part, step) == 0 ? part : std::string();
}

// Takes over the stream and closes it on every path. Both callers have made sure that step is at
// least 1 and that neither output side is 0.
int ImageGenerator::writeReduced(FILE *fp, const std::string &name, int step)
{
    static const char *fn = "generatePngThumbnail";
    const int outW = m_thumbW / step, outH = m_thumbH / step;
    acqlog(7, "%s thumbnail: %s", fn, name.c_str());
    acqlog(7, "%s downscaler: %d", fn, step);
    acqlog(7, "%s thumbrows: %d", fn, m_rowsSeen);
    acqlog(7, "%s thumbskip: %d", fn, m_thumbStep);
    acqlog(7, "%s thumb WxH: %dx%d", fn, m_thumbW, m_thumbH);
    acqlog(7, "%s thumb dummy: %dx%d", fn, m_colsSampled, m_rowsSampled);
    acqlog(7, "%s actualThumbNailRow: %d", fn, m_rowsFilled);
    // The stream's own buffer, kept until the stream is closed below.
    std::vector<char> buffer;
    int r = -16;
    try {
        // Up to the cap the buffer holds the whole uncompressed file, so that it leaves in few
        // write calls: 333 x 250 asks for 397 * 251 + 4096 = 103743 bytes. It must be set before
        // the first output to the stream.
        buffer.resize(std::min(kPngStreamBuffer, static_cast<size_t>(outW + 64) * (outH + 1) + 4096));
        std::setvbuf(fp, buffer.data(), _IOFBF, buffer.size());
        std::vector<png_byte> row(outW);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (png && info) {
            ThumbParams p;
            p.fp = fp;
            p.width = static_cast<png_uint_32>(outW);
            p.height = static_cast<png_uint_32>(outH);
            p.buffer = m_thumb.data();
            p.bufferWidth = m_thumbW;
            p.step = step;
            p.lut = m_lut.data();
            p.row = row.data();
            r = writeThumb(png, info, &p);
        }
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    } catch (...) {
        // A failed allocation ends here; the stream is still closed and the file removed below.
        r = -8;
    }
    // Write errors can show up as late as the flush, the sync or the close, so each of them can
    // still turn a success into -16. EINVAL and EROFS from fsync mean that the target cannot be
    // synced, and do not count.
    if (std::fflush(fp) != 0)
        r = -16;
    int fd = fileno(fp);
    if (fd > 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        r = -16;
    if (std::fclose(fp) != 0)
        r = -16;
    if (r != 0) {
        std::remove(name.c_str()); // a reduced image is complete or absent
        return r;
    }
    acqlog(7, "%s thumb png WxH: %dx%d", fn, outW, outH);
    acqlog(7, "%s thumb png WxH counted: %dx%d", fn, outW, outH);
    return 0;
}
