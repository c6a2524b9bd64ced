// Installation of the demo scanner's files.
#include "demofiles.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "atomicfile.h"
#include "demomodel.h"
#include "scannerpath.h"
#include "zqtools.h"

// Prepares the folders, settings files and plate image that the demo scanner starts from.
// installDemoFiles() goes through them in order and stops at the first failure. The plate is
// computed pixel by pixel, turned into big-endian rows, encoded by libpng into a memory buffer and
// only then written to disk in one atomic step, so a failed encoding leaves no file behind.
const char* const kDemoPlateName = "demoplate.png";

namespace {

// Handed to libpng as its io pointer. The vector belongs to writeGreyPng16(), outside the frame
// that longjmp may leave.
struct PngBuffer {
    std::vector<unsigned char>* bytes;
    bool failed;
};

// Called from inside libpng, which is C code, so no exception may leave it. A failed allocation is
// noted in the flag instead, and encodePng() reports it at the end.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    PngBuffer* out = static_cast<PngBuffer*>(png_get_io_ptr(png));
    try {
        out->bytes->insert(out->bytes->end(), data, data + length);
    } catch (...) {
        out->failed = true;
    }
}

// Memory needs no flush, but a null pointer would make libpng use its default, which treats the io
// pointer as a FILE.
void flushNothing(png_structp) {}

// libpng reports its errors by longjmp: nothing in this frame has a
// destructor, the buffers belong to the caller.
bool encodePng(PngBuffer* out, int width, int height, const unsigned char* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors in the libpng calls below come back to this point with a nonzero value. Both pointers
    // are set before it and not changed afterwards, so they are valid for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Two bytes per sample: 160 pixels make 320 bytes a row.
    const size_t stride = static_cast<size_t>(width) * 2;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + stride * static_cast<size_t>(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !out->failed;
}

} // namespace

uint16_t demoPlatePixel(int row, int col)
{
    // A soft gradient with a brighter dome in the middle, like a tooth. No
    // row rises above the one before by more than the de-flash threshold, so
    // the scanned image shows the plate unchanged.
    const double dx = (col - kDemoPlateWidth / 2) / (kDemoPlateWidth * 0.3);
    const double dy = (row - kDemoPlateHeight / 2) / (kDemoPlateHeight * 0.35);
    const double r2 = dx * dx + dy * dy;
    // At row 50, column 80 this gives 6000 + 3200 + 1500 = 10700, and the full dome lifts it to
    // 30700. The ramp ends at 15330 in the last corner, so even with the whole dome the sum stays
    // below 65535 and the cast loses nothing.
    int v = 6000 + col * 40 + row * 30;
    if (r2 < 1.0)
        v += static_cast<int>(20000.0 * (1.0 - r2));
    return static_cast<uint16_t>(v);
}

int writeGreyPng16(const std::string& realPath, int width, int height, const std::vector<uint16_t>& pixels)
{
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return -50;
    // PNG holds 16-bit samples big-endian.
    std::vector<unsigned char> rows(pixels.size() * 2);
    // 30700 is 0x77EC and becomes the bytes 0x77, 0xEC, whatever the byte order of the host.
    for (size_t i = 0; i < pixels.size(); ++i) {
        rows[2 * i] = static_cast<unsigned char>(pixels[i] >> 8);
        rows[2 * i + 1] = static_cast<unsigned char>(pixels[i] & 0xFF);
    }
    std::vector<unsigned char> bytes;
    PngBuffer out{&bytes, false};
    if (!encodePng(&out, width, height, rows.data()))
        return -8;
    return writeFileAtomic(realPath, bytes.data(), bytes.size());
}

int installDemoFiles()
{
    // Carries the first failure through the remaining steps, each of which runs only while it is
    // 0.
    int r = 0;
    const char* const folders[] = {"/opt", "/opt/log", "/mnt/SD1", DemoModel::kCardFolder};
    for (const char* folder : folders)
        if (r == 0)
            r = makeFixedFolder(folder);
    if (r == 0)
        r = installFixedFile("/opt/device.ini", kDemoDeviceIni);
    if (r == 0)
        r = installFixedFile("/opt/modes.default", kDemoModesDefault);
    if (r == 0) {
        const std::string fixed = std::string(DemoModel::kCardFolder) + "/" + kDemoPlateName;
        const std::string real = scannerPath(fixed);
        // An existing plate image is kept, so one put there by hand is played instead of the
        // computed one.
        if (!exists(real.c_str())) {
            std::vector<uint16_t> pixels(static_cast<size_t>(kDemoPlateWidth) * kDemoPlateHeight);
            for (int y = 0; y < kDemoPlateHeight; ++y)
                for (int x = 0; x < kDemoPlateWidth; ++x)
                    pixels[static_cast<size_t>(y) * kDemoPlateWidth + x] = demoPlatePixel(y, x);
            r = writeGreyPng16(real, kDemoPlateWidth, kDemoPlateHeight, pixels);
            if (r != 0)
                fprintf(stderr, "cannot write %s (%d)\n", fixed.c_str(), r);
        }
    }
    return r;
}
