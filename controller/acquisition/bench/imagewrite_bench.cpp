// Image writing benchmark: a synthetic plate, stored as a raw stream file,
// is assembled and written as the 16-bit PNG (with its thumbnail,
// downsized copy and side file) by the image generator.
//
// The baseline writes the very bytes of that file set (PNG, thumbnail,
// downsized copy, side file) with plain write() calls and syncs each file
// to the medium, as the image files are synced: in writes of 1 MiB, of the
// whole file at once, and in 1 MiB writes that send each file on its way
// to the medium after every 8 MB, as the generator does. The ratio counts
// against the fastest of them. All alternate in the same run and the
// medians count; the generator's write calls (counted by the kernel,
// /proc/self/io) are printed beside them, and so is the time of the
// checksums the format asks for over the same bytes (zlib's Adler-32 and
// CRC-32), the part of the set's own work that libpng and zlib do however
// the rows are made, and the time of the PNG library alone (libpng and zlib
// with the writer's settings over rows of the same sizes, writing nowhere).
// The last PNG is decoded and every row is compared with
// the raw data, so that a fast but wrong file cannot pass (exit code 2).
// Peak memory is printed after a short and after a long plate: it must
// not grow with the plate's height.
//
// Plate sizes 1240 x 1640, 3000 x 4000 and 6922 x 4000, each with its own
// medians; the set is made as the image pool makes it (thumbnail
// and downsized copy).
//
// Usage: acq_imagewrite_bench [width lines [runs]]   (the three sizes, 5 runs)

#include "acqlog.h"
#include "imagegenerator.h"
#include "loadaverage.h"
#include "pngcheck.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "writecalls.h"
#include "zqtools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

const char *const kSetSuffixes[] = {".png", "_thumb.png", "_small.png", ".json"};

// The raw value of pixel x of line y.
uint16_t pixelAt(int x, int y)
{
    return static_cast<uint16_t>(1000 + ((x * 7 + y * 3) & 0x3FFF));
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peakRssKb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

bool writeRaw(const std::string &path, int width, int lines)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint16_t> line(width + 2);
    for (int y = 0; y < lines; ++y) {
        line[0] = STK_SOL;
        line[1] = 0;
        for (int x = 0; x < width; ++x)
            line[x + 2] = pixelAt(x, y);
        std::fwrite(line.data(), 2, line.size(), f); // little-endian host
    }
    const uint16_t tail[4] = {STK_SOL, 0, STK_EOT, STK_EOT};
    std::fwrite(tail, 2, 4, f);
    return std::fclose(f) == 0;
}

// Writes the plate's file set below dir as KF000001; the files stay. -1
// when the generator failed.
double writePlate(const std::string &dir, const std::string &raw, int width, int lines)
{
    Json::Value meta(Json::objectValue);
    meta["AcquisitionModeContent"]["Binning"] = "1";
    meta["AcquisitionModeContent"]["Interpolate_y"] = "1";
    meta["ImagerPixelSpacing"].append(0.0254);
    meta["ImagerPixelSpacing"].append(0.0254);
    meta["ManufacturerModelName"] = "bench";
    Json::Value &info = meta["AdditionalScanInfo"];
    info["X_anf"] = 0;
    info["X_end"] = width - 1;
    info["Y_anf"] = 1;
    info["Y_end"] = lines;
    info["Filepos"] = 0;
    info["PathTempfile"] = raw;

    ImageGenerator gen;
    // As the image pool makes a plate's set: thumbnail and downsized copy.
    gen.enableThumbnailCreation(true);
    gen.enableSmallImageCreation(true, 2000);
    gen.setEndOfStream([] { return true; });
    gen.Init(meta);
    std::string base = dir + "/KF000001";
    double t0 = now();
    int r = gen.generateImage(base.c_str());
    double t = now() - t0;
    if (r != 0) {
        std::fprintf(stderr, "generateImage failed: %d\n", r);
        return -1;
    }
    return t;
}

void removeSet(const std::string &dir)
{
    for (const char *s : kSetSuffixes)
        std::remove((dir + "/KF000001" + s).c_str());
}

std::vector<std::string> readSet(const std::string &dir)
{
    std::vector<std::string> files;
    for (const char *s : kSetSuffixes) {
        std::string bytes;
        if (FILE *f = std::fopen((dir + "/KF000001" + s).c_str(), "rb")) {
            char chunk[1 << 16];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.append(chunk, n);
            std::fclose(f);
        }
        files.push_back(bytes);
    }
    return files;
}

// The same bytes as the file set, in writes of the given size (0: each
// file in one write), each file synced; with `early`, each file is also
// sent on its way to the medium after every 8 MB, as the generator does.
// -1 when a write or a sync failed.
double plainWrite(const std::string &dir, const std::vector<std::string> &files, size_t writeSize, bool early)
{
    double t0 = now();
    bool ok = true;
    for (size_t i = 0; i < files.size() && ok; ++i) {
        const std::string path = dir + "/plain" + std::to_string(i) + ".bin";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            ok = false;
            break;
        }
        size_t unsent = 0;
        const size_t piece = writeSize > 0 ? writeSize : std::max<size_t>(1, files[i].size());
        for (size_t at = 0; at < files[i].size() && ok; at += piece) {
            const size_t n = std::min(piece, files[i].size() - at);
            ok = ::write(fd, files[i].data() + at, n) == static_cast<ssize_t>(n);
            unsent += n;
            if (early && unsent >= (size_t(8) << 20)) {
                (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                unsent = 0;
            }
        }
        ok = fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    double t = now() - t0;
    for (size_t i = 0; i < files.size(); ++i)
        std::remove((dir + "/plain" + std::to_string(i) + ".bin").c_str());
    if (!ok)
        std::fprintf(stderr, "the plain writes failed\n");
    return ok ? t : -1;
}

// The checksums that the PNG format asks for over the set's bytes, with the
// zlib that libpng writes with: zlib's Adler-32 of the image data (the
// rows' bytes, about the size of each PNG) and the chunks' CRC-32 (each
// PNG whole). libpng and zlib do this however the rows are made; seconds.
double checksumsOnly(const std::vector<std::string> &files)
{
    double t0 = now();
    uLong sink = 0;
    for (size_t i = 0; i + 1 < files.size(); ++i) { // the three PNGs
        const Bytef *b = reinterpret_cast<const Bytef *>(files[i].data());
        sink ^= adler32(1, b, static_cast<uInt>(files[i].size()));
        sink ^= crc32(0, b, static_cast<uInt>(files[i].size()));
    }
    double t = now() - t0;
    static volatile uLong keep = 0;
    keep = keep ^ sink; // the sums are used
    return t;
}

// The PNG library's own work for one PNG of the set (its size and bit
// depth from its header): libpng and zlib with the writer's settings
// (stored blocks, no filter, image-data chunks of ten rows, a flush every
// ten rows) over rows of that size, the bytes handed to a sink that keeps
// none of them. The rows' content does not change this work; seconds, or 0
// when the file is not a PNG.
void discardBytes(png_structp, png_bytep, size_t) {}
void flushNothing(png_structp) {}

double pngLibraryOnly(const std::string &file)
{
    if (file.size() < 33 || file.compare(12, 4, "IHDR") != 0)
        return 0;
    auto be32 = [&](size_t at) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(file.data()) + at;
        return (png_uint_32(b[0]) << 24) | (png_uint_32(b[1]) << 16) | (png_uint_32(b[2]) << 8) | b[3];
    };
    const png_uint_32 width = be32(16), height = be32(20);
    const int depth = static_cast<unsigned char>(file[24]);
    const size_t rowBytes = static_cast<size_t>(width) * (depth / 8);
    std::vector<png_byte> rows(16 * rowBytes);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<png_byte>(i * 7 + (i >> 9));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    const double t0 = now();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, nullptr, discardBytes, flushNothing);
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, 10 * (1 + rowBytes));
    png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_flush(png, 10);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, rows.data() + (y % 16) * rowBytes);
    png_write_end(png, info);
    const double t = now() - t0;
    png_destroy_write_struct(&png, &info);
    return t;
}

double pngLibraryOnly(const std::vector<std::string> &files)
{
    double t = 0;
    for (size_t i = 0; i + 1 < files.size(); ++i) // the three PNGs
        t += pngLibraryOnly(files[i]);
    return t;
}

// Decodes the PNG and compares every row with the raw data: the number of
// wrong rows (all of them when the file cannot be read or has another size).
int wrongRows(const std::string &png, int width, int lines)
{
    pngcheck::Image img = pngcheck::read(png);
    if (!img.ok || img.width != width || img.height != lines || img.bitDepth != 16)
        return lines;
    int wrong = 0;
    for (int y = 0; y < lines; ++y) {
        const uint16_t *row = img.pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x] != pixelAt(x, y)) {
                ++wrong;
                break;
            }
    }
    return wrong;
}

// The bytes of the reduced copy the generator keeps for a plate, with the
// downsized copy on (at most 2000 samples a side).
long reducedBytes(int width, int lines)
{
    const int limit = 2000;
    int step = static_cast<int>(width / static_cast<double>(limit)) + 1;
    if (lines / step > limit)
        step = static_cast<int>(lines / static_cast<double>(limit)) + 1;
    return 2L * (width / step) * (lines / step);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One plate size: its file set written `runs` times beside the plain
// writes of the same bytes; false when a file was wrong.
bool benchPlate(const std::string &dir, int width, int lines, int runs)
{
    const std::string rawShort = dir + "/short.tmp", rawLong = dir + "/long.tmp";
    const int shortLines = std::max(1, lines / 4);
    if (!writeRaw(rawShort, width, shortLines) || !writeRaw(rawLong, width, lines)) {
        std::fprintf(stderr, "cannot write the raw files in %s\n", dir.c_str());
        std::remove(rawShort.c_str());
        std::remove(rawLong.c_str());
        return false;
    }

    // A failed write (a full medium) ends the size with its files removed.
    auto failed = [&] {
        removeSet(dir);
        std::remove(rawShort.c_str());
        std::remove(rawLong.c_str());
        return false;
    };
    long rssStart = peakRssKb();
    if (writePlate(dir, rawShort, width, shortLines) < 0)
        return failed();
    removeSet(dir);
    long rssShort = peakRssKb();

    // The plain writers of the baseline.
    struct Plain {
        const char *name;
        size_t writeSize; // 0: the whole file at once
        bool early;
        std::vector<double> runs;
    };
    std::vector<Plain> writers = {{"1 MiB writes", size_t(1) << 20, false, {}},
                                  {"one write a file", 0, false, {}},
                                  {"1 MiB writes, sent every 8 MB", size_t(1) << 20, true, {}}};

    // The first long plate: its peak memory is the generator's (the copy of
    // the set for the baseline and the decoding come after).
    std::vector<double> png;
    removeSet(dir);
    const long long callsBefore = writeCalls();
    png.push_back(writePlate(dir, rawLong, width, lines));
    if (png.back() < 0)
        return failed();
    const long long calls = writeCalls() - callsBefore;
    long rssLong = peakRssKb();
    const std::vector<std::string> files = readSet(dir);
    size_t setBytes = 0;
    for (const std::string &f : files)
        setBytes += f.size();
    // The plain writers, in turn forwards and backwards, between the
    // generator's runs, so that load from elsewhere hits all alike.
    std::vector<double> checksums, library;
    auto plainRound = [&](bool backwards) {
        checksums.push_back(checksumsOnly(files));
        library.push_back(pngLibraryOnly(files));
        for (size_t k = 0; k < writers.size(); ++k) {
            Plain &w = writers[backwards ? writers.size() - 1 - k : k];
            w.runs.push_back(plainWrite(dir, files, w.writeSize, w.early));
            if (w.runs.back() < 0)
                return false;
        }
        return true;
    };
    if (!plainRound(false))
        return failed();
    for (int i = 1; i < runs; ++i) {
        removeSet(dir);
        png.push_back(writePlate(dir, rawLong, width, lines));
        if (png.back() < 0 || !plainRound(i % 2 == 1))
            return failed();
    }
    const int wrong = wrongRows(dir + "/KF000001.png", width, lines);
    removeSet(dir);
    std::remove(rawShort.c_str());
    std::remove(rawLong.c_str());

    const double mb = 2.0 * width * lines / 1e6;
    const double tPng = median(png);
    const auto [pngLeast, pngMost] = std::minmax_element(png.begin(), png.end());
    std::printf("plate %d x %d, 16-bit: %.1f MB of pixels; file set %.1f MB (PNG %.1f MB, thumbnail %.0f kB, "
                "downsized copy %.0f kB, side file %zu bytes); median of %d runs, load %.1f\n",
                width, lines, mb, setBytes / 1e6, files[0].size() / 1e6, files[1].size() / 1e3, files[2].size() / 1e3,
                files[3].size(), runs, loadAverage());
    std::printf("PNG set %.3f s (%.3f to %.3f; %.1f MB/s of pixels; %lld write calls, %.0f bytes each on average)\n",
                tPng, *pngLeast, *pngMost, mb / tPng, calls, calls > 0 ? double(setBytes) / double(calls) : 0.0);
    // Against the fastest plain writer.
    const Plain *fastest = &writers[0];
    for (const Plain &w : writers) {
        const auto [least, most] = std::minmax_element(w.runs.begin(), w.runs.end());
        std::printf("  same bytes, %s + fsync: %.3f s (%.3f to %.3f; %.1f MB/s), ratio %.2f\n", w.name, median(w.runs),
                    *least, *most, setBytes / 1e6 / median(w.runs), tPng / median(w.runs));
        if (median(w.runs) < median(fastest->runs))
            fastest = &w;
    }
    const double tBase = median(fastest->runs);
    const auto [baseLeast, baseMost] = std::minmax_element(fastest->runs.begin(), fastest->runs.end());
    std::printf("ratio to the fastest plain writer (%s): %.2f (target <= 2)\n", fastest->name, tPng / tBase);
    // The floor of any writer of this format: the plain writer and the
    // checksums; the share of the set's time that each takes.
    const double tSums = median(checksums);
    std::printf(
        "checksums of the same bytes (Adler-32 and CRC-32, zlib): %.3f s; plain writer + checksums %.3f s = "
        "%.2f x the plain writer; of the set's time: plain writes %.0f %%, checksums %.0f %%, the rest %.0f %%\n",
        tSums, tBase + tSums, (tBase + tSums) / tBase, 100.0 * tBase / tPng, 100.0 * tSums / tPng,
        100.0 * (tPng - tBase - tSums) / tPng);
    const double tLib = median(library);
    std::printf("the PNG library alone over rows of the same sizes (libpng and zlib, the checksums included, writing "
                "nowhere): %.3f s; plain writer + library %.3f s = %.2f x the plain writer; of the set's time: plain "
                "writes %.0f %%, library %.0f %%, the rest (rows, statistics, reduced copies, files) %.0f %%\n",
                tLib, tBase + tLib, (tBase + tLib) / tBase, 100.0 * tBase / tPng, 100.0 * tLib / tPng,
                100.0 * (tPng - tBase - tLib) / tPng);
    std::printf("last PNG decoded: %d of %d rows wrong\n", wrong, lines);
    std::printf("peak memory: %ld kB before, %ld kB after %d lines, %ld kB after %d lines (the reduced copy %ld kB "
                "larger)\n",
                rssStart, rssShort, shortLines, rssLong, lines,
                (reducedBytes(width, lines) - reducedBytes(width, shortLines)) / 1024);
    // Flat: the long plate needs at most 4 MB more than the short one
    // beyond the larger reduced copy the generator keeps (of at most 2000 x
    // 2000 samples, however long the plate).
    const long reducedGrowth = (reducedBytes(width, lines) - reducedBytes(width, shortLines)) / 1024;
    const bool flat = rssLong - rssShort - reducedGrowth < 4096;
    std::printf("TABLE|PNG image set %d x %d, thumbnail, downsized copy, side file|%.3f s (%.3f-%.3f), %lld writes|"
                "fastest plain writer of the same bytes + fsync (%s): %.3f s (%.3f-%.3f)|%.3f|"
                "<= 2x, memory flat|%s\n",
                width, lines, tPng, *pngLeast, *pngMost, calls, fastest->name, tBase, *baseLeast, *baseMost,
                tPng / tBase, tPng / tBase <= 2 && flat ? "met" : "MISSED");
    return wrong == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // One size when given, else the plate sizes from the smallest to the
    // full scan line.
    std::vector<std::pair<int, int>> sizes{{1240, 1640}, {3000, 4000}, {6922, 4000}};
    if (argc > 2)
        sizes = {{std::atoi(argv[1]), std::atoi(argv[2])}};
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    acqSetLogVerbosity(3);

    std::string tmpl = scannerPath("/tmp") + "/imagewrite_bench.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    mkdir_ex(scannerPath("/tmp").c_str());
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = buf.data();
    bool ok = true;
    for (const auto &[width, lines] : sizes)
        ok = benchPlate(dir, width, lines, runs) && ok;
    rmdir(dir.c_str());
    return ok ? 0 : 2;
}
