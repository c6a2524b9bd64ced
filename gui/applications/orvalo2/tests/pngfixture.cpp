/*
 * Packs a fixture's channel values into PNG rows and has libpng write them with the chunks the
 * fixture asks for. write() builds the rows and opens the file, then writeFile() makes the libpng
 * calls in the order the chunks take in the file. The text list is split in two by texts(), for
 * the chunks before and after the image data. The last two functions move whole files to and from
 * memory, so that tests can cut or replace the bytes.
 */
#include "pngfixture.h"

#include <QFile>

#include <png.h>

#include <cstdio>

PngFixture PngFixture::grey(int width, int height, int depth, std::vector<uint16_t> samples)
{
    PngFixture f;
    f.width = width;
    f.height = height;
    f.depth = depth;
    f.samples = std::move(samples);
    return f;
}

namespace {

int channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

std::vector<png_text> texts(const std::vector<PngText> &list, bool after)
{
    std::vector<png_text> out;
    for (const PngText &t : list) {
        if (t.afterImage != after)
            continue;
        png_text p{};
        p.compression = t.compression;
        // libpng's struct wants non-const pointers. The entries borrow the strings of the list,
        // which must outlive them.
        p.key = const_cast<char *>(t.key.c_str());
        p.text = const_cast<char *>(t.text.c_str());
        p.text_length = t.text.size();
        p.itxt_length = t.compression > 0 ? t.text.size() : 0;
        out.push_back(p);
    }
    return out;
}

bool writeFile(FILE *fp, const PngFixture &f, const std::vector<std::vector<png_byte>> &rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One branch for both failures: info is also null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_text> before = texts(f.texts, false), after = texts(f.texts, true);
    std::vector<png_color> palette;
    for (uint32_t c : f.palette)
        palette.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    std::vector<png_bytep> pointers;
    for (const auto &r : rows)
        pointers.push_back(const_cast<png_bytep>(r.data()));
    png_color_16 trans{};
    trans.gray = f.trnsGrey;
    // libpng reports errors by longjmp to this point, which runs no destructors. The vectors are
    // therefore built above it, and no object with a destructor may be added below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_compression_level(png, f.compressionLevel);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Palette alpha wins over trns. It may be shorter than the palette; the colours left over are
    // opaque.
    if (!f.paletteAlpha.empty())
        png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()), nullptr);
    else if (f.trns)
        png_set_tRNS(png, info, nullptr, 0, &trans);
    if (!before.empty())
        png_set_text(png, info, before.data(), static_cast<int>(before.size()));
    // Texts set before this call land ahead of the image data; those set after png_write_image are
    // written by png_write_end.
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    if (!after.empty())
        png_set_text(png, info, after.data(), static_cast<int>(after.size()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool PngFixture::write(const QString &path) const
{
    // Rows packed as PNG stores them: 16-bit big-endian, low depths packed
    // from the high bit on.
    const int perRow = width * channels(colorType);
    std::vector<std::vector<png_byte>> rows(height);
    for (int y = 0; y < height; ++y) {
        std::vector<png_byte> &row = rows[y];
        // Rounded up to whole bytes: 9 samples of 1 bit take 2. The zero fill matters, as low
        // depths are combined into the bytes with OR.
        row.assign(static_cast<size_t>((perRow * depth + 7) / 8), 0);
        for (int i = 0; i < perRow; ++i) {
            // Too few samples throw here, before the file is opened; surplus ones are ignored.
            const uint16_t v = samples.at(static_cast<size_t>(y * perRow + i));
            if (depth == 16) {
                row[2 * i] = png_byte(v >> 8);
                row[2 * i + 1] = png_byte(v);
            } else if (depth == 8) {
                row[i] = png_byte(v);
            } else {
                const int bit = i * depth;
                // At depth 2 the third sample starts at bit 4 and is shifted left by 2, so the
                // value 2 adds 0x08. A value too large for the depth would spill into its
                // neighbour.
                row[bit / 8] |= png_byte(v << (8 - depth - bit % 8));
            }
        }
    }
    FILE *fp = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!fp)
        return false;
    const bool ok = writeFile(fp, *this, rows);
    // fclose comes first so that the file is closed even after a libpng error, and a failed last
    // flush counts as failure.
    return std::fclose(fp) == 0 && ok;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
