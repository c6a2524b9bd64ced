// Reading written PNG files back for tests: libpng's reader with every
// chunk checksum enforced, and a plain chunk walk that checks each CRC
// against zlib's.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pngcheck {

// One text entry of any of the three PNG text chunk kinds. The language fields stay empty when
// libpng supplies none, and compression is libpng's own code: -1 for tEXt, 0 for zTXt, above zero
// for iTXt.
struct Text {
    std::string key, text, lang, langKey;
    int compression = 0;
};

// The other fields mean something only when ok is true; a file that fails to open or decode leaves
// them at their defaults.
struct Image {
    bool ok = false;
    int width = 0, height = 0, bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<uint16_t> pixels; // row-major; 8-bit samples widened
    std::vector<Text> texts;      // in file order (header, then after the data)
    bool hasPhys = false;
    uint32_t physX = 0, physY = 0;
    // Stays -1 without a pHYs chunk, since 0 is a valid unit there (unknown).
    int physUnit = -1;
};

struct Chunk {
    std::string type;
    uint32_t length = 0;
    long long offset = 0; // of the length field
    bool crcOk = false;
};

namespace detail {
inline void quietWarning(png_structp, png_const_charp) {}

// Lives in the caller's frame, so the row buffer and libpng handles can still be released after an
// error jump.
struct Raw {
    FILE *fp;
    png_structp png;
    png_infop info, end;
    png_uint_32 w, h;
    int depth, color, interlace;
    png_bytep rows;
    size_t rowBytes;
};

// Plain C data only between setjmp and the jump.
inline int readRaw(Raw *r)
{
    // libpng reports errors by jumping back here, from any call below.
    if (setjmp(png_jmpbuf(r->png)))
        return -1;
    // Both arguments are needed: the first covers critical chunks, the second ancillary ones,
    // which libpng would otherwise drop with a warning.
    png_set_crc_action(r->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_init_io(r->png, r->fp);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &r->w, &r->h, &r->depth, &r->color, &r->interlace, nullptr, nullptr);
    // PNG stores 16-bit samples high byte first; swapping lets a little-endian host copy them
    // straight into uint16_t.
    if (r->depth == 16)
        png_set_swap(r->png);
    // Applies the swap to the row layout and must come before the row size is asked for.
    png_read_update_info(r->png, r->info);
    r->rowBytes = png_get_rowbytes(r->png, r->info);
    r->rows = static_cast<png_bytep>(png_malloc(r->png, r->rowBytes * r->h));
    for (png_uint_32 y = 0; y < r->h; ++y)
        png_read_row(r->png, r->rows + y * r->rowBytes, nullptr);
    // Reads on to IEND, so chunks behind the pixels are checked too and their texts land in end.
    png_read_end(r->png, r->end);
    return 0;
}
} // namespace detail

inline Image read(const std::string &path)
{
    Image img;
    detail::Raw r;
    // Null rows tell the cleanup that an error came before the buffer was allocated.
    std::memset(&r, 0, sizeof r);
    r.fp = std::fopen(path.c_str(), "rb");
    if (!r.fp)
        return img;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::quietWarning);
    r.info = png_create_info_struct(r.png);
    r.end = png_create_info_struct(r.png);
    if (detail::readRaw(&r) == 0) {
        img.ok = true;
        img.width = static_cast<int>(r.w);
        img.height = static_cast<int>(r.h);
        img.bitDepth = r.depth;
        img.colorType = r.color;
        img.interlace = r.interlace;
        img.pixels.resize(static_cast<size_t>(r.w) * r.h);
        for (png_uint_32 y = 0; y < r.h; ++y)
            for (png_uint_32 x = 0; x < r.w; ++x) {
                const png_bytep row = r.rows + y * r.rowBytes;
                uint16_t v;
                if (r.depth == 16)
                    std::memcpy(&v, row + 2 * x, 2);
                else
                    v = row[x];
                img.pixels[y * r.w + x] = v;
            }
        png_uint_32 px, py;
        int unit;
        if (png_get_pHYs(r.png, r.info, &px, &py, &unit)) {
            img.hasPhys = true;
            img.physX = px;
            img.physY = py;
            img.physUnit = unit;
        }
        // info holds texts from before the image data, end those after it, which gives file order.
        for (png_infop list : {r.info, r.end}) {
            png_textp t = nullptr;
            int n = 0;
            png_get_text(r.png, list, &t, &n);
            for (int i = 0; i < n; ++i) {
                Text e;
                e.key = t[i].key ? t[i].key : "";
                // libpng keeps the length of iTXt text in itxt_length and leaves text_length at 0,
                // so the field depends on the kind.
                e.text = t[i].text ? std::string(t[i].text, t[i].compression > 0 ? t[i].itxt_length : t[i].text_length)
                                   : "";
                e.lang = t[i].lang ? t[i].lang : "";
                e.langKey = t[i].lang_key ? t[i].lang_key : "";
                e.compression = t[i].compression;
                img.texts.push_back(e);
            }
        }
    }
    if (r.rows)
        png_free(r.png, r.rows);
    png_destroy_read_struct(&r.png, &r.info, &r.end);
    std::fclose(r.fp);
    return img;
}

// Walks the file without libpng, so a bad CRC is recorded and the walk continues. A truncated
// chunk ends the list and is not added; a complete walk ends with IEND.
inline std::vector<Chunk> chunks(const std::string &path)
{
    std::vector<Chunk> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f) != 8) {
        std::fclose(f);
        return out;
    }
    long long pos = 8;
    for (;;) {
        unsigned char h[8];
        if (std::fread(h, 1, 8, f) != 8)
            break;
        Chunk c;
        c.length = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
        c.type.assign(reinterpret_cast<char *>(h + 4), 4);
        c.offset = pos;
        // Chunk data plus the four CRC bytes behind it.
        std::vector<unsigned char> data(c.length + 4);
        if (std::fread(data.data(), 1, data.size(), f) != data.size())
            break;
        // The CRC covers type and data but not the length field.
        uLong crc = crc32(0L, h + 4, 4);
        crc = crc32(crc, data.data(), c.length);
        const unsigned char *t = data.data() + c.length;
        uint32_t stored = (uint32_t(t[0]) << 24) | (uint32_t(t[1]) << 16) | (uint32_t(t[2]) << 8) | t[3];
        c.crcOk = stored == static_cast<uint32_t>(crc);
        out.push_back(c);
        // Length, type and CRC take 12 bytes: IHDR at 8 with 13 data bytes puts the next chunk at
        // 33.
        pos += 12 + c.length;
        if (c.type == "IEND")
            break;
    }
    std::fclose(f);
    return out;
}

// A file that can't be opened gives the same empty string as an empty one.
inline std::string fileBytes(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// Tests by opening for reading, so an unreadable file counts as absent.
inline bool exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

} // namespace pngcheck
