// getFile of a 32 MB controller file from a loopback test peer, beside the
// protocol library's own sliced read of the same bytes in one exchange, in
// the same run: MB/s of each and their ratio (target: getFile at least half).
//
// The local file goes to a folder in /dev/shm when there is one, so the
// figure is the transfer's and not the build disk's write-back; a third
// argument names another folder.
//
//   getfile_bench [MB] [rounds] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "dcpconnector.h"
#include "dcpvrocommand.h"
#include "propertydatabase.h"
#include "scannerpeer.h"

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 32;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const size_t size = megabytes * 1000 * 1000;
    qInstallMessageHandler(quiet);

    ScannerPeer peer;
    std::vector<uint8_t> content(size);
    for (size_t k = 0; k < size; ++k)
        content[k] = uint8_t(k * 7 + k / 65522);
    peer.putFile("/mnt/card/bench.png", content);
    peer.device.addProperty({900, 0, "BenchData", 8, content});

    PropertyDatabase db;
    DcpConnector mirror;
    mirror.setDatabase(&db);
    mirror.connectionString = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.device.port());
    AbstractConnector::appendConnector(QStringLiteral("GlobalDcp"), &mirror);
    mirror.start();
    if (!mirror.waitForInitialized(60000)) {
        std::fprintf(stderr, "the mirror did not walk the peer\n");
        return 1;
    }
    DcpVroCommand command;
    command.connectionString = QStringLiteral("GlobalDcp");
    if (!command.initConnection()) {
        std::fprintf(stderr, "no connection to the peer\n");
        return 1;
    }

    // The library's own sliced read on a connection of its own.
    DCDevice *device = nullptr;
    {
        std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
        if (dcDeviceOpen(peer.device.url().c_str(), &device) != 0) {
            std::fprintf(stderr, "no second connection\n");
            return 1;
        }
    }
    std::vector<uint8_t> buffer(size);
    const QString base = argc > 3                                   ? QString::fromLocal8Bit(argv[3])
                         : QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                                         : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/getfile_bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no folder in %s\n", base.toLocal8Bit().constData());
        return 1;
    }
    const QString local = dir.path() + QStringLiteral("/bench.png");

    // The same chunked exchanges without the command layer and without a
    // local file: what the 131072-byte exchanges themselves cost.
    auto chunkedRead = [&]() {
        DCValue n{};
        n.type = DC_STRING;
        QByteArray path("/mnt/card/bench.png");
        n.value.p = path.data();
        dctoken name = 0, open = 0, data = 0, close = 0;
        dcProperty_ParseName(device, "FileName", &name);
        dcProperty_ParseName(device, "FileOpen", &open);
        dcProperty_ParseName(device, "FileData", &data);
        dcProperty_ParseName(device, "FileClose", &close);
        if (dcDevice_SetProperty(device, name, &n) < 0)
            return false;
        DCValue c{};
        c.type = DC_COMMAND;
        if (dcDevice_SetProperty(device, open, &c) < 0)
            return false;
        size_t at = 0;
        while (at < size) {
            DCValue v{};
            v.type = DC_BUFFER;
            v.value.p = buffer.data() + at;
            v.len = uint32_t(std::min<size_t>(131072, size - at));
            if (dcDevice_GetProperty(device, data, &v) < 0 || v.len == 0)
                return false;
            at += v.len;
        }
        c = DCValue{};
        c.type = DC_COMMAND;
        return dcDevice_SetProperty(device, close, &c) >= 0 && buffer == content;
    };

    double bestPlain = 1e9, bestFile = 1e9, bestChunked = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        DCValue v{};
        v.type = DC_BUFFER;
        v.value.p = buffer.data();
        v.len = uint32_t(size);
        if (dcDevice_GetProperty(device, 900, &v) != 0 || v.len != size || buffer != content) {
            std::fprintf(stderr, "sliced read failed\n");
            return 1;
        }
        bestPlain = std::min(bestPlain, seconds(t0));

        t0 = std::chrono::steady_clock::now();
        if (command.getFile(local, QStringLiteral("/mnt/card/bench.png")) != 0) {
            std::fprintf(stderr, "getFile failed\n");
            return 1;
        }
        bestFile = std::min(bestFile, seconds(t0));

        t0 = std::chrono::steady_clock::now();
        if (!chunkedRead()) {
            std::fprintf(stderr, "chunked read failed\n");
            return 1;
        }
        bestChunked = std::min(bestChunked, seconds(t0));
        QFile f(local);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != QByteArray(reinterpret_cast<const char *>(content.data()), int(size))) {
            std::fprintf(stderr, "getFile wrote other bytes\n");
            return 1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(DcpConnector::deviceOpenMutex());
        dcDeviceClose(device);
    }
    const double mb = double(size) / 1e6;
    std::printf("getFile %zu MB: %.1f MB/s (131072-byte chunks into a file in %s); library sliced read in one "
                "exchange: %.1f MB/s; ratio %.2f (target >= 0.50), best of %d rounds\n",
                megabytes, mb / bestFile, base.toLocal8Bit().constData(), mb / bestPlain, bestPlain / bestFile, rounds);
    std::printf("  for comparison: the same 131072-byte exchanges straight through the library into memory: %.1f MB/s\n",
                mb / bestChunked);
    AbstractConnector::removeConnector(QStringLiteral("GlobalDcp"));
    return 0;
}
