// Small PNG files for the reader's and the image view's tests, written with
// libpng: any colour type and depth, tRNS, a palette and text chunks before
// or after the image data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

struct PngText {
    std::string key;
    std::string text;
    int compression = -1; // -1 tEXt, 0 zTXt, 1 iTXt, 2 compressed iTXt
    bool afterImage = false;
};

struct PngFixture {
    int width = 1;
    int height = 1;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int depth = 16;
    // Channel values row by row (width * height * channels of them).
    std::vector<uint16_t> samples;
    bool trns = false;
    uint16_t trnsGrey = 0;
    std::vector<uint32_t> palette;     // 0xRRGGBB
    std::vector<uint8_t> paletteAlpha; // the tRNS entries of a palette
    std::vector<PngText> texts;
    int compressionLevel = 6;

    // A grey image of the given depth with these samples.
    static PngFixture grey(int width, int height, int depth, std::vector<uint16_t> samples);

    bool write(const QString &path) const;
};

// The whole file as bytes; the file itself from bytes.
QByteArray fileBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);
