// The X-ray image model on a full plate: a 6922 x 4000 16-bit grey image
// with noise, written with libpng at the controller's compression level 6
// (about 41 MB). In the same run:
//   - its read through the reader "pnghalvik" beside a plain libpng read of
//     the same file into a sample buffer (target: within 1.2x);
//   - XrayImageView::setImage to the first pixmap() (target: within the
//     plain read plus three table passes);
//   - one gamma operation to the new picture (target: within two table
//     passes);
//   - as the second baseline, one table pass: every sample through a
//     65536-entry table into a 32-bit picture, a new one (as for a new
//     image: opening is measured against it) and one already there (as an
//     adjustment can reuse its picture: the adjustment is measured
//     against it).
// Best of the rounds each; peak memory. The file goes to /dev/shm when there
// is one, so the figures are the decoder's and not the disk's.
//
//   xrayimage_bench [rounds] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtPlugin>

#include <png.h>
#include <sys/resource.h>

#include "benchplate.h"
#include "benchsupport.h"
#include "xrayimageview.h"

Q_IMPORT_PLUGIN(PngHalvikPlugin)

namespace {

using BenchPlate::Height;
using BenchPlate::Width;
using BenchPlate::writePlate;

double best(int rounds, const std::function<void()> &f)
{
    double b = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        b = std::min(b, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return b;
}

// The plain read: libpng into a new buffer of host-order samples (not
// cleared first, as a reader's image is not).
bool plainRead(const QString &path, std::unique_ptr<uint16_t[]> &samples)
{
    FILE *fp = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!fp)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_read_info(png, info);
        png_set_swap(png);
        const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        samples.reset();
        samples.reset(new uint16_t[static_cast<size_t>(w) * h]);
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(samples.get() + static_cast<size_t>(y) * w), nullptr);
        png_read_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(fp);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    prepareGuiBench();
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                                 : QDir::tempPath());
    QTemporaryDir dir(folder + QStringLiteral("/xrayimage_bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("plate.png"));
    if (!dir.isValid() || !writePlate(path)) {
        std::fprintf(stderr, "cannot write the plate into %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("plate %d x %d, 16-bit grey, compression level 6: %.1f MB\n", Width, Height,
                QFileInfo(path).size() / 1e6);

    std::unique_ptr<uint16_t[]> plain;
    QImage image;
    double plainSeconds = 0, readerSeconds = 0;
    // Alternated, so that neither profits from the other's warm caches.
    for (int i = 0; i < rounds; ++i) {
        plainSeconds = i ? std::min(plainSeconds, best(1, [&] { plainRead(path, plain); }))
                         : best(1, [&] { plainRead(path, plain); });
        const double r = best(1, [&] { image = QImageReader(path, "pnghalvik").read(); });
        readerSeconds = i ? std::min(readerSeconds, r) : r;
    }
    if (image.format() != QImage::Format_RGB16 || !plain || image.size() != QSize(Width, Height)) {
        std::fprintf(stderr, "the plate did not read\n");
        return 1;
    }
    for (int y = 0; y < Height; ++y)
        if (std::memcmp(image.constScanLine(y), plain.get() + size_t(y) * Width, 2 * Width) != 0) {
            std::fprintf(stderr, "line %d differs from the plain read\n", y);
            return 1;
        }

    // The table pass: the plain read's samples through a 32-bit table.
    std::vector<QRgb> table(65536);
    for (int v = 0; v < 65536; ++v)
        table[v] = 0xFF000000u | (v >> 8) * 0x010101u;
    // Into a new picture, as a new image needs one; and into one that is
    // already there, as an adjustment can reuse it.
    QImage picture;
    auto pass = [&] {
        for (int y = 0; y < Height; ++y) {
            const uint16_t *in = plain.get() + size_t(y) * Width;
            QRgb *out = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < Width; ++x)
                out[x] = table[in[x]];
        }
    };
    const double passSeconds = best(rounds, [&] {
        picture = QImage();
        picture = QImage(Width, Height, QImage::Format_RGB32);
        pass();
    });
    const double warmPassSeconds = best(rounds, pass);
    picture = QImage();
    image = QImage();

    double openSeconds = 0, adjustSeconds = 0, histogramSeconds = 0, pictureSeconds = 0;
    for (int i = 0; i < rounds; ++i) {
        XrayImageView view;
        const double o = best(1, [&] {
            view.setImage(path, QByteArray());
            view.pixmap();
        });
        const double a = best(1, [&] {
            view.applyImageOperation({Image::OperationGamma, 2.0, 1.0}, true);
            view.pixmap();
        });
        openSeconds = i ? std::min(openSeconds, o) : o;
        adjustSeconds = i ? std::min(adjustSeconds, a) : a;
        // The parts of the opening: the histogram, and a first picture.
        const double h = best(1, [&] { view.calculateHistogram(); });
        histogramSeconds = i ? std::min(histogramSeconds, h) : h;
        XrayImageView fresh;
        fresh.image = view.image;
        const double p = best(1, [&] { fresh.pixmap(); });
        pictureSeconds = i ? std::min(pictureSeconds, p) : p;
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double openTarget = plainSeconds + 3 * passSeconds;
    std::printf("plain libpng read      %7.3f s\n", plainSeconds);
    std::printf("read via pnghalvik     %7.3f s  %.2fx the plain read (target 1.20x)  %s\n", readerSeconds,
                readerSeconds / plainSeconds, readerSeconds <= 1.2 * plainSeconds ? "ok" : "MISSED");
    std::printf("table pass             %7.3f s into a new picture, %.3f s into one already there\n", passSeconds,
                warmPassSeconds);
    std::printf("setImage to pixmap()   %7.3f s  target %.3f s (plain read + 3 table passes)  %s\n", openSeconds,
                openTarget, openSeconds <= openTarget ? "ok" : "MISSED");
    std::printf("  of which histogram   %7.3f s, first picture %.3f s\n", histogramSeconds, pictureSeconds);
    std::printf("gamma to new pixmap()  %7.3f s  %.2f table passes into a picture already there (target 2)  %s\n",
                adjustSeconds, adjustSeconds / warmPassSeconds, adjustSeconds <= 2 * warmPassSeconds ? "ok" : "MISSED");
    std::printf("peak memory            %7.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
