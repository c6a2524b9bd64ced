// The Pemo controller program (vroctrl -sim) over its property protocol on
// loopback, beside plain sockets in the same run:
//   1. a small GET of SystemState beside a plain ping-pong of the wire's
//      sizes (a 14-byte request, a 32-byte answer);
//   2. a 32 MiB file on the controller's card read with FileData GETs of
//      1 MiB and of 128 KiB blocks (the user interface's download), beside
//      a plain TCP stream of the same file with the same read size.
// Every figure is the median of interleaved batches; the file's bytes are
// checked after every read, outside the timing.
//   vroctrl_bench [rounds] [file reads] [onecpu]
// With "onecpu" the controller, the plain servers and the client all run on
// one CPU, as on the target board.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dcpclient.h"
#include "filestream.h"
#include "plainserver.h"
#include "pemosim.h"

namespace {

const size_t kFileSize = 32u << 20;

double micros(plain::Clock::time_point a, plain::Clock::time_point b)
{
    return plain::seconds(a, b) * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 20000;
    int reads = 9;
    bool oneCpu = false;
    for (int a = 1, number = 0; a < argc; ++a) {
        if (std::strcmp(argv[a], "onecpu") == 0)
            oneCpu = true;
        else if (argv[a][0] >= '0' && argv[a][0] <= '9' && number < 2)
            (number++ == 0 ? rounds : reads) = std::max(1, std::atoi(argv[a]));
        else {
            std::fprintf(stderr, "usage: %s [rounds] [file reads] [onecpu]\n", argv[0]);
            return 1;
        }
    }
    if (oneCpu) {
        int cpus[2];
        plain::usableCpus(cpus);
        plain::pinTo(cpus[0]);
    }

    PemoSim sim;
    if (!sim.prepare("vroctrl_bench"))
        return 1;
    const std::string cardFile = "/mnt/card/bench.bin";
    const std::vector<char> content = plain::filePattern(kFileSize);
    mkdir((sim.root + "/mnt").c_str(), 0755);
    mkdir((sim.root + "/mnt/card").c_str(), 0755);
    if (!plain::writeFile(sim.root + cardFile, content) || !sim.start()) {
        std::fprintf(stderr, "set-up of %s failed\n", sim.root.c_str());
        return 1;
    }
    plain::Server pingPong(0, false);
    plain::FileServer fileServer(sim.root + cardFile);
    auto finish = [&](int code) { return sim.finish(code); };

    // The controller listens a while after its start; then it boots to IDLE.
    dctoken state = 0;
    DCDevice *dev = sim.openWhenIdle(&state);
    const int pingFd = pingPong.connect(), fileFd = fileServer.connect();
    if (!dev || pingFd < 0 || fileFd < 0) {
        if (dev)
            dcDeviceClose(dev);
        std::_Exit(finish(1)); // the plain servers' threads still wait
    }

    // 1. Small GETs and plain ping-pongs in alternating batches.
    char req[14] = {}, ans[32];
    const int batches = 20;
    const int per = std::max(1, rounds / batches);
    std::vector<double> getUs, pingUs;
    for (int b = -1; b < batches; ++b) {
        const auto t0 = plain::Clock::now();
        for (int k = 0; k < per; ++k) {
            DCValue v{};
            v.type = DC_INT;
            if (dcDevice_GetProperty(dev, state, &v) < 0 || v.value.i != 1) {
                std::fprintf(stderr, "GET of SystemState failed\n");
                dcDeviceClose(dev);
                std::_Exit(finish(1));
            }
        }
        const auto t1 = plain::Clock::now();
        for (int k = 0; k < per; ++k) {
            plain::writeAll(pingFd, req, sizeof req);
            plain::readAll(pingFd, ans, sizeof ans);
        }
        const auto t2 = plain::Clock::now();
        if (b >= 0) { // the first batch warms up
            getUs.push_back(micros(t0, t1) / per);
            pingUs.push_back(micros(t1, t2) / per);
        }
    }

    // 2. The file, in both block sizes, over the protocol and plain.
    const uint32_t blocks[2] = {1u << 20, 128u << 10};
    std::vector<double> fileRate[2], plainRate[2];
    std::vector<char> buffer(kFileSize);
    bool bytesOk = true;
    for (int r = -1; r < reads; ++r) {
        for (int k = 0; k < 2; ++k) {
            std::memset(buffer.data(), 0, buffer.size());
            const auto t0 = plain::Clock::now();
            const long long got = plain::fileDataRead(dev, cardFile, blocks[k], buffer);
            const auto t1 = plain::Clock::now();
            if (got != static_cast<long long>(kFileSize) || buffer != content) {
                std::fprintf(stderr, "FileData read of %u-byte blocks brought %lld bytes%s\n", blocks[k], got,
                             got == static_cast<long long>(kFileSize) ? ", other bytes" : "");
                bytesOk = false;
            }
            std::memset(buffer.data(), 0, buffer.size());
            const auto t2 = plain::Clock::now();
            const bool plainOk = plain::plainFileRead(fileFd, blocks[k], buffer);
            const auto t3 = plain::Clock::now();
            if (!plainOk || buffer != content) {
                std::fprintf(stderr, "plain file stream of %u-byte reads failed\n", blocks[k]);
                bytesOk = false;
            }
            if (r >= 0) {
                fileRate[k].push_back(kFileSize / 1048576.0 / plain::seconds(t0, t1));
                plainRate[k].push_back(kFileSize / 1048576.0 / plain::seconds(t2, t3));
            }
        }
    }
    dcDeviceClose(dev);
    ::close(pingFd);
    ::close(fileFd);

    const char *placement = oneCpu ? "one CPU" : "any CPU";
    const double get = plain::median(getUs), ping = plain::median(pingUs);
    std::printf("vroctrl -sim on loopback, %s: medians of %d batches of %d round trips and of %d reads of a %zu MiB "
                "file on the card (bytes checked)\n",
                placement, batches, per, reads, kFileSize >> 20);
    std::printf("SystemState GET      : %8.2f us    plain ping-pong 14/32 bytes: %8.2f us    ratio %.2f\n", get, ping,
                get / ping);
    const double getTarget = oneCpu ? 1.3 : 1.15;
    char what[96];
    std::snprintf(what, sizeof what, "small GET against vroctrl -sim, %s", placement);
    char target[32];
    std::snprintf(target, sizeof target, "<= %.2fx", getTarget);
    plain::tableRow(what, plain::format("%.2f us", get), plain::format("ping-pong %.2f us", ping), get / ping, target,
                    get / ping <= getTarget);
    const double fileTargets[2] = {0.9, 0.8};
    for (int k = 0; k < 2; ++k) {
        const double f = plain::median(fileRate[k]), p = plain::median(plainRate[k]);
        std::printf("FileData, %4u KiB blocks: %8.1f MiB/s  plain stream, same read size: %8.1f MiB/s  ratio %.2f\n",
                    blocks[k] >> 10, f, p, f / p);
        std::snprintf(what, sizeof what, "FileData %u KiB blocks, vroctrl -sim, %s", blocks[k] >> 10, placement);
        std::snprintf(target, sizeof target, ">= %.2f", fileTargets[k]);
        plain::tableRow(what, plain::format("%.0f MiB/s", f), plain::format("plain stream %.0f MiB/s", p), f / p,
                        target, f / p >= fileTargets[k]);
    }
    return finish(bytesOk ? 0 : 2);
}
