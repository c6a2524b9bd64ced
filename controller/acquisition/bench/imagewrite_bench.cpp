// Image writing benchmark: a synthetic plate as wide as the default mode's
// scan line, stored as a raw stream file, is assembled and written as the
// 16-bit PNG (with its thumbnail and side file) by the image generator. The
// same number of pixel bytes is also written with plain write() in the same
// run for comparison. Peak memory is printed after a short and after a long
// plate: it must not grow with the plate's height.
//
// Usage: acq_imagewrite_bench [width] [lines] [runs]   (6922 4000 3)

#include "acqlog.h"
#include "imagegenerator.h"
#include "samplestream.h"
#include "scannerpath.h"
#include "zqtools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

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
            line[x + 2] = static_cast<uint16_t>(1000 + ((x * 7 + y * 3) & 0x3FFF));
        std::fwrite(line.data(), 2, line.size(), f); // little-endian host
    }
    const uint16_t tail[4] = {STK_SOL, 0, STK_EOT, STK_EOT};
    std::fwrite(tail, 2, 4, f);
    return std::fclose(f) == 0;
}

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
    gen.enableThumbnailCreation(true);
    gen.setEndOfStream([] { return true; });
    gen.Init(meta);
    std::string base = dir + "/KF000001";
    double t0 = now();
    int r = gen.generateImage(base.c_str());
    double t = now() - t0;
    if (r != 0) {
        std::fprintf(stderr, "generateImage failed: %d\n", r);
        std::exit(1);
    }
    for (const char *s : {".png", "_thumb.png", ".json"})
        std::remove((base + s).c_str());
    return t;
}

double plainWrite(const std::string &dir, int width, int lines)
{
    std::string path = dir + "/plain.bin";
    std::vector<uint16_t> row(width, 1234);
    double t0 = now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    for (int y = 0; y < lines; ++y)
        if (::write(fd, row.data(), row.size() * 2) != static_cast<ssize_t>(row.size() * 2))
            break;
    fsync(fd);
    ::close(fd);
    double t = now() - t0;
    std::remove(path.c_str());
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int width = argc > 1 ? std::atoi(argv[1]) : 6922;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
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
    const std::string rawShort = dir + "/short.tmp", rawLong = dir + "/long.tmp";
    const int shortLines = std::max(1, lines / 4);
    if (!writeRaw(rawShort, width, shortLines) || !writeRaw(rawLong, width, lines)) {
        std::fprintf(stderr, "cannot write the raw files in %s\n", dir.c_str());
        return 1;
    }

    long rssStart = peakRssKb();
    writePlate(dir, rawShort, width, shortLines);
    long rssShort = peakRssKb();

    std::vector<double> png, plain;
    for (int i = 0; i < runs; ++i) {
        png.push_back(writePlate(dir, rawLong, width, lines));
        plain.push_back(plainWrite(dir, width, lines));
    }
    long rssLong = peakRssKb();
    std::remove(rawShort.c_str());
    std::remove(rawLong.c_str());
    rmdir(dir.c_str());

    const double mb = 2.0 * width * lines / 1e6;
    const double tPng = median(png), tPlain = median(plain);
    std::printf("plate %d x %d, 16-bit: %.1f MB, median of %d runs\n", width, lines, mb, runs);
    std::printf("PNG (with thumbnail and side file): %.3f s per image, %.1f MB/s\n", tPng, mb / tPng);
    std::printf("plain write(): %.3f s, %.1f MB/s\n", tPlain, mb / tPlain);
    std::printf("ratio PNG / plain write: %.2f (target <= 3)\n", tPng / tPlain);
    std::printf("scanner delivers about 0.9 MB/s: PNG writing is %.0f times faster\n", (mb / tPng) / 0.9);
    std::printf("peak memory: %ld kB before, %ld kB after %d lines, %ld kB after %d lines\n", rssStart, rssShort,
                shortLines, rssLong, lines);
    return 0;
}
