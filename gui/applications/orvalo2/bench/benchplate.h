// The plate of the image benchmarks: a full 6922 x 4000 16-bit grey plate
// with noise, written with libpng at the controller's compression level 6
// (about 41 MB).
#pragma once

#include <QFile>
#include <QString>

#include <png.h>

#include <cstdio>
#include <random>
#include <vector>

namespace BenchPlate {

const int Width = 6922;
const int Height = 4000;

// A plate: a soft gradient with noise in its low bits, as a scanned plate
// compresses.
inline bool writePlate(const QString &path)
{
    FILE *fp = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(2 * Width);
    std::mt19937 random(59);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_set_compression_level(png, 6);
        png_set_IHDR(png, info, Width, Height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const unsigned v = 8000u + 6u * static_cast<unsigned>(x) + 4u * static_cast<unsigned>(y) +
                                   (random() & 0x3FFu);
                row[2 * x] = png_byte(v >> 8);
                row[2 * x + 1] = png_byte(v);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(fp) == 0 && ok;
}

} // namespace BenchPlate
