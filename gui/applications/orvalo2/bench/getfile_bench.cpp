// getFile of a 32 MB file on the card of the Pemo controller (vroctrl -sim)
// through the command layer, as the user interface downloads an image,
// beside a plain TCP stream of the same file with the same read size
// (131072 bytes) written to a local file likewise, in interleaved rounds of
// the same run: the medians in MB/s and their ratio.
//
// The local files go to a folder in /dev/shm when there is one, so the
// figure is the transfer's and not the build disk's write-back; a third
// argument names another folder.
//
//   getfile_bench [MB] [rounds] [folder]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cardcontroller.h"
#include "filestream.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

const uint32_t kBlock = 131072;

// The plain stream of the file into a local file, 131072 bytes a read.
bool plainToFile(int fd, size_t size, const QString &path)
{
    std::vector<char> block(kBlock);
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char req[14] = {'F'};
    std::memcpy(req + 4, &kBlock, 4);
    bool ok = out >= 0 && plain::writeAll(fd, req, sizeof req);
    for (size_t at = 0; ok && at < size; at += kBlock) {
        const size_t n = std::min<size_t>(kBlock, size - at);
        ok = plain::readAll(fd, block.data(), n) && ::write(out, block.data(), n) == static_cast<ssize_t>(n);
    }
    return out >= 0 && ::close(out) == 0 && ok;
}

bool sameBytes(const QString &path, const std::vector<char> &content)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray(content.data(), int(content.size()));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 32;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const size_t size = megabytes * 1000 * 1000;
    qInstallMessageHandler(quiet);

    CardController card;
    const std::vector<char> content = plain::filePattern(size);
    const QString cardFile = QStringLiteral("/mnt/card/bench.png");
    if (!QDir().mkpath(card.real(QStringLiteral("/mnt/card"))) ||
        !plain::writeFile(card.real(cardFile).toStdString(), content) || !card.start(0)) {
        std::fprintf(stderr, "the controller did not come up\n");
        return 1;
    }
    DcpVroCommand &command = card.connection->command;
    plain::FileServer plainServer(card.real(cardFile).toStdString());
    const int fd = plainServer.connect();
    const QString base = argc > 3                                        ? QString::fromLocal8Bit(argv[3])
                         : QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                                         : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/getfile_bench-XXXXXX"));
    if (!dir.isValid() || fd < 0) {
        std::fprintf(stderr, "no folder in %s or no plain server\n", base.toLocal8Bit().constData());
        return 1;
    }
    const QString local = dir.path() + QStringLiteral("/bench.png");
    const QString plainLocal = dir.path() + QStringLiteral("/plain.png");

    std::vector<double> fileRate, plainRate;
    const double mb = double(size) / 1e6;
    for (int round = -1; round < rounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        if (command.getFile(local, cardFile) != 0) {
            std::fprintf(stderr, "getFile failed\n");
            return 1;
        }
        const double tFile = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        if (!plainToFile(fd, size, plainLocal)) {
            std::fprintf(stderr, "plain stream failed\n");
            return 1;
        }
        const double tPlain = seconds(t0);
        if (!sameBytes(local, content) || !sameBytes(plainLocal, content)) {
            std::fprintf(stderr, "a download wrote other bytes\n");
            return 2;
        }
        QFile::remove(local);
        QFile::remove(plainLocal);
        if (round >= 0) { // the first round warms up
            fileRate.push_back(mb / tFile);
            plainRate.push_back(mb / tPlain);
        }
    }
    ::close(fd);
    const double f = median(fileRate), p = median(plainRate);
    std::printf("getFile %zu MB from vroctrl -sim: %.1f MB/s (131072-byte blocks into a file in %s); plain TCP stream "
                "of the file, same read size, into a file: %.1f MB/s; ratio %.2f (target >= 0.8), median of %d "
                "interleaved rounds\n",
                megabytes, f, base.toLocal8Bit().constData(), p, f / p, rounds);
    plain::tableRow("getFile (user interface download, 128 KiB)", plain::format("%.0f MB/s", f),
                    plain::format("plain stream %.0f MB/s", p), f / p, ">= 0.8", f / p >= 0.8);
    return 0;
}
