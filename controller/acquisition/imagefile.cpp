// The PNG writer of the full 16-bit image.

#include "imagegenerator.h"

#include "acqlog.h"
#include "atomicfile.h"
#include "pngmessages.h"
#include "jsonconv.h"
#include "zqtools.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libpng reports errors by a long jump back to the setjmp of the call that
// failed. Every function below that sets one holds only plain C data, so no
// C++ object is skipped by the jump.

struct HeaderParams {
    png_uint_32 width;
    png_uint_32 height;
    int phys;
    png_uint_32 physX;
    png_uint_32 physY;
    png_text text[4];
};

int writeHeader(png_structp png, png_infop info, FILE *fp, const HeaderParams *h)
{
    if (setjmp(png_jmpbuf(png)))
        return -16;
    png_set_write_fn(png, fp, pngWriteToStream, pngKeepInStream);
    png_set_compression_level(png, 0);
    // The data is stored, not compressed: filtering would gain nothing and
    // cost most of the writing time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // An image-data chunk is written when the compression buffer is full
    // (a flush of the stream does not end one): a buffer of ten rows ends a
    // chunk at least every ten rows.
    png_set_compression_buffer_size(png, static_cast<size_t>(10) * (1 + 2 * static_cast<size_t>(h->width)));
    png_set_IHDR(png, info, h->width, h->height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (h->phys)
        png_set_pHYs(png, info, h->physX, h->physY, PNG_RESOLUTION_METER);
    png_set_text(png, info, h->text, 4);
    png_write_info(png, info);
    // The rows reach libpng big-endian already (see toBigEndian): libpng's
    // own byte swap goes sample by sample.
    png_set_flush(png, 10);
    return 0;
}

#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O3")))
#endif
// A row of host-order samples as PNG stores them, most significant byte
// first.
void toBigEndian(const uint16_t *__restrict in, uint16_t *__restrict out, size_t n)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>((in[i] >> 8) | (in[i] << 8));
#else
    std::memcpy(out, in, n * sizeof(uint16_t));
#endif
}

int writeRow(png_structp png, const uint16_t *row)
{
    if (setjmp(png_jmpbuf(png)))
        return -16;
    png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    return 0;
}

int writeEnd(png_structp png, png_infop info, const char *json)
{
    if (setjmp(png_jmpbuf(png)))
        return -16;
    png_text t;
    std::memset(&t, 0, sizeof t);
    t.compression = PNG_ITXT_COMPRESSION_NONE;
    t.key = const_cast<char *>("HalvikHeaderJson");
    t.text = const_cast<char *>(json);
    t.text_length = std::strlen(json);
    t.itxt_length = t.text_length;
    t.lang = nullptr;
    t.lang_key = nullptr;
    png_set_text(png, info, &t, 1);
    png_write_end(png, info);
    return 0;
}

// Pixels per metre from a spacing in millimetres; 0 when unusable.
png_uint_32 pixelsPerMetre(double spacingMm)
{
    if (!(spacingMm > 0.0))
        return 0;
    double v = 1.0 / (spacingMm / 1000.0);
    if (!(v < 2147483648.0)) // PNG allows at most 2^31 - 1
        return 0;
    return static_cast<png_uint_32>(static_cast<int>(v));
}

// The "Author" text: a text as it is, the texts of an array joined by ", ",
// anything else the lenient conversion's text.
std::string authorText(const Json::Value &v)
{
    if (v.isArray()) {
        std::string s;
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            const Json::Value &e = Json::element(v, i);
            if (!e.isString())
                continue;
            if (!s.empty())
                s += ", ";
            s += Json::asString(e);
        }
        return s;
    }
    return Json::asCString(v);
}

// The program that wrote the plate when no client named its own: the last
// entry of SoftwareVersions ("program^version", the controller's), as
// "program version" with the program's file name only.
std::string writerText(const Json::Value &versions)
{
    if (!versions.isArray() || versions.size() == 0)
        return std::string();
    const Json::Value &last = Json::element(versions, versions.size() - 1);
    if (!last.isString())
        return std::string();
    std::string entry = Json::asString(last);
    const size_t caret = entry.find('^');
    std::string name = entry.substr(0, caret);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string version = caret == std::string::npos ? std::string() : entry.substr(caret + 1);
    if (name.empty())
        return version;
    return version.empty() ? name : name + " " + version;
}

} // namespace

// Starts writing the stream's file to the medium, without waiting for it:
// what the final sync then waits for is the rest, and the medium works
// while the next rows are made. A file system that cannot do this is left
// to the final sync.
static void startWriteBack(FILE *fp)
{
#ifdef SYNC_FILE_RANGE_WRITE
    const int fd = fileno(fp);
    if (fd >= 0 && std::fflush(fp) == 0)
        (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fp;
#endif
}

// Flushes, syncs and closes a stream: 0, or -16 when any step fails.
static int closeStream(FILE *fp)
{
    int r = 0;
    if (std::fflush(fp) != 0)
        r = -16;
    int fd = fileno(fp);
    if (fd < 1)
        acqlog(3, "Error while sync file");
    else if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        r = -16;
    if (std::fclose(fp) != 0)
        r = -16;
    return r;
}

bool ImageGenerator::geometryUsable() const
{
    const int width = imageWidth();
    const int height = imageHeight();
    return width > 0 && height > 0 && width <= 0x7FFFFFFF / 2;
}

FILE *ImageGenerator::createPartFile(const std::string &finalPath, std::string *partName)
{
    if (mkdir_ex2(finalPath.c_str()) != 0) {
        acqlog(3, "%s cannot make the folder of %s", "createPartFile", finalPath.c_str());
        return nullptr;
    }
    std::string name;
    const int fd = createFileBeside(finalPath, &name);
    if (fd < 0) {
        acqlog(3, "%s cannot create a file beside %s: %s", "createPartFile", finalPath.c_str(), std::strerror(-fd));
        return nullptr;
    }
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        ::close(fd);
        ::unlink(name.c_str());
        return nullptr;
    }
    if (partName)
        *partName = name;
    return fp;
}

int ImageGenerator::PNGwriteStart(const char *path)
{
    static const char *fn = "PNGwriteStart";
    acqlog(8, "%s entry", fn);
    if (m_png || m_file)
        PNGabort();
    if (!path)
        return -50;
    if (!geometryUsable())
        return -50;
    FILE *fp = fopen_ex(path, "wb");
    if (!fp)
        return -16;
    return beginImage(fp, path);
}

int ImageGenerator::beginImage(FILE *fp, const std::string &name)
{
    static const char *fn = "PNGwriteStart";
    if (m_png || m_file)
        PNGabort();
    m_file = fp;
    try {
        m_pngPath = name;
        const int width = imageWidth();
        const int height = imageHeight();
        if (!geometryUsable()) {
            PNGabort();
            return -50;
        }
        // The stream's own buffer (a buffer the C library makes itself has
        // the file system's block size, whatever size is asked for).
        m_streamBuffer.resize(kPngStreamBuffer);
        std::setvbuf(m_file, m_streamBuffer.data(), _IOFBF, m_streamBuffer.size());
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info) {
            PNGabort();
            return -16;
        }
        m_width = width;
        m_height = height;
        m_bigEndianRow.assign(static_cast<size_t>(width), 0);
        m_rowsWritten = 0;
        if (m_thumbOn || m_smallOn)
            initThumbnailImage(width, height);

        HeaderParams h;
        std::memset(&h, 0, sizeof h);
        h.width = static_cast<png_uint_32>(width);
        h.height = static_cast<png_uint_32>(height);
        const Json::Value &spacing = Json::member(m_meta, "ImagerPixelSpacing");
        double sx = spacing.isArray() ? Json::asDouble(Json::element(spacing, 0)) : 0.0;
        double sy = spacing.isArray() ? Json::asDouble(Json::element(spacing, 1)) : 0.0;
        h.physX = pixelsPerMetre(sx);
        h.physY = pixelsPerMetre(sy);
        h.phys = h.physX != 0 && h.physY != 0;
        if (!h.phys)
            acqlog(4, "%s image has invalid resolution for PNG file", fn);

        // One reading of the clock for the creation time and the content date.
        char rfc[32] = {};
        time_t now = time(nullptr);
        struct tm lt;
        localtime_r(&now, &lt);
        format_rfc1123_time(rfc, &lt);
        acqlog(7, "%s TIME:->%s<-", fn, rfc);
        char date[40], clock[40];
        std::snprintf(date, sizeof date, "%04d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
        std::snprintf(clock, sizeof clock, "%02d%02d%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
        m_meta["ContentDate"] = date;
        m_meta["ContentTime"] = clock;

        // Reading an absent member enters it as null, as the side file shows.
        std::string source = Json::asCString(Json::member(m_meta, "ManufacturerModelName"));
        const Json::Value &requesting = Json::member(m_meta, "RequestingSoftwareID");
        std::string software = Json::asCString(requesting);
        const bool unnamed = requesting.isNull() || (requesting.isString() && requesting.asString().empty());
        if (unnamed && m_meta.isMember("SoftwareVersions")) {
            const std::string writer = writerText(m_meta["SoftwareVersions"]);
            if (!writer.empty())
                software = writer;
        }
        std::string author = authorText(Json::member(m_meta, "OperatorsName"));
        const char *keys[4] = {"Creation Time", "Source", "Software", "Author"};
        const std::string *texts[4] = {nullptr, &source, &software, &author};
        for (int i = 0; i < 4; ++i) {
            h.text[i].compression = PNG_TEXT_COMPRESSION_NONE;
            h.text[i].key = const_cast<char *>(keys[i]);
            h.text[i].text = const_cast<char *>(i == 0 ? rfc : texts[i]->c_str());
            h.text[i].text_length = std::strlen(h.text[i].text);
        }
        if (writeHeader(m_png, m_info, m_file, &h) != 0) {
            PNGabort();
            return -16;
        }
        return 0;
    } catch (...) {
        PNGabort();
        return -8;
    }
}

int ImageGenerator::PNGwriteRow(const uint16_t *row)
{
    if (!m_png || !m_info || !row)
        return -50;
    if (m_rowsWritten >= m_height) // libpng would write past the image
        return -50;
    toBigEndian(row, m_bigEndianRow.data(), m_bigEndianRow.size());
    if (writeRow(m_png, m_bigEndianRow.data()) != 0) {
        acqlog(3, "PNGwriteRow write failed at row %d of %s", m_rowsWritten, m_pngPath.c_str());
        return -16;
    }
    ++m_rowsWritten;
    // About every 8 MB of samples the file goes on its way to the medium.
    const int rowsPerWriteBack = std::max(1, (8 << 20) / std::max(1, 2 * m_width));
    if (m_rowsWritten % rowsPerWriteBack == 0)
        startWriteBack(m_file);
    if (m_thumbOn || m_smallOn)
        thumbnailAddRow(row);
    return 0;
}

int ImageGenerator::PNGwriteEnd()
{
    static const char *fn = "PNGwriteEnd";
    acqlog(8, "%s entry", fn);
    int r = 0;
    if (!m_png || !m_info) {
        r = -50;
    } else if (m_rowsWritten != m_height) {
        acqlog(3, "%s only %d of %d rows written", fn, m_rowsWritten, m_height);
        r = -16;
    } else {
        try {
            Json::FastWriter writer;
            std::string json = writer.write(m_meta);
            r = writeEnd(m_png, m_info, json.c_str());
        } catch (...) {
            r = -8;
        }
    }
    if (m_png || m_info)
        png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    m_png = nullptr;
    m_info = nullptr;
    if (m_file) {
        int c = closeStream(m_file);
        m_file = nullptr;
        if (r == 0)
            r = c;
    }
    return r;
}

void ImageGenerator::PNGabort()
{
    if (m_png || m_info)
        png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    m_png = nullptr;
    m_info = nullptr;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        if (!m_pngPath.empty())
            std::remove(m_pngPath.c_str());
    }
    m_pngPath.clear();
}
