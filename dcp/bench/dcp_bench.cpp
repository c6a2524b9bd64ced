// Loopback benchmark of the property protocol client:
//   1. round trip of a small GET, beside a plain one-packet ping-pong;
//   2. throughput of a 16 MiB value read in slices, beside a plain bulk send
//      of the same bytes; after every read the bytes are checked.
// Both plain exchanges run on the same machine in the same run.
//   dcp_bench [rounds] [bulk reads] [split] [onecpu]
// With "split" the device writes a value and its STATUS separately and the
// plain server answers with two writes likewise; by default both answer in
// one segment. By default the servers run on one CPU and the client on
// another; "onecpu" pins client and servers to the same CPU, as on the
// target board, which has one core (two otherwise idle CPUs waking each
// other hide the protocol's own cost).
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dcpclient.h"
#include "plainserver.h"
#include "testdevice.h"

namespace {

using plain::Clock;
using plain::median;
using plain::readAll;
using plain::seconds;
using plain::writeAll;

dctoken tokenOf(DCDevice *dev, const char *name)
{
    dctoken t = 0, prev = 0;
    while (dcProperty_Select(dev, 0, prev, &t) == 0) {
        char buf[127];
        DCValue v{};
        v.value.p = buf;
        v.len = sizeof buf;
        if (dcProperty_GetName(dev, t, &v) == 0 && std::strcmp(buf, name) == 0)
            return t;
        prev = t;
    }
    return DC_TOKEN_NONE;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 20000;
    int reads = 20;
    bool split = false;
    bool oneCpu = false;
    for (int a = 1, number = 0; a < argc; ++a) {
        if (std::strcmp(argv[a], "split") == 0) {
            split = true;
        } else if (std::strcmp(argv[a], "onecpu") == 0) {
            oneCpu = true;
        } else if (argv[a][0] >= '0' && argv[a][0] <= '9' && number < 2) {
            (number++ == 0 ? rounds : reads) = std::max(1, std::atoi(argv[a]));
        } else {
            std::fprintf(stderr, "usage: %s [rounds] [bulk reads] [split] [onecpu]\n", argv[0]);
            return 1;
        }
    }
    const size_t bulk = 16u << 20;

    // Both servers run on one CPU and the client on another (or, with
    // onecpu, on the same one), so that both exchanges see the same thread
    // placement (threads inherit the mask).
    int cpus[2];
    plain::usableCpus(cpus);
    if (oneCpu || cpus[1] < 0)
        cpus[1] = cpus[0];
    plain::pinTo(cpus[1]);
    TestDevice device(bulk);
    device.setCorked(!split);
    plain::Server plain(bulk, split);
    plain::pinTo(cpus[0]);

    DCDevice *dev = nullptr;
    if (dcDeviceOpen(device.url().c_str(), &dev) != 0) {
        std::fprintf(stderr, "cannot open %s\n", device.url().c_str());
        return 1;
    }
    dctoken small = tokenOf(dev, "SystemState");
    dctoken big = tokenOf(dev, "BigData");
    int fd = plain.connect();
    if (small == DC_TOKEN_NONE || big == DC_TOKEN_NONE || fd < 0) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }

    // Warm up both paths.
    char req[14] = {}, ans[32];
    for (int k = 0; k < 200; k++) {
        DCValue v{};
        dcDevice_GetProperty(dev, small, &v);
        writeAll(fd, req, sizeof req);
        readAll(fd, ans, sizeof ans);
    }

    // The two sides run in alternating batches, and the median batch of each
    // is reported, so that load from elsewhere on the machine hits both alike.
    const int batches = 20;
    const int per = rounds / batches > 0 ? rounds / batches : 1;
    std::vector<double> dcpRt, plainRt, dcpTp, plainTp;
    std::vector<char> buf(bulk);
    // The bytes each bulk read must bring: the device's value and the plain
    // server's filler.
    std::vector<char> deviceBytes(bulk), plainBytes(bulk, 'x');
    for (size_t k = 0; k < bulk; k++)
        deviceBytes[k] = static_cast<char>(static_cast<uint8_t>(k * 7 + k / 65522));
    // Compares the buffer with what a read must bring, then clears it for
    // the next read.
    auto bytesAre = [&](const std::vector<char> &want, const char *what) {
        const bool same = std::memcmp(buf.data(), want.data(), bulk) == 0;
        if (!same)
            std::fprintf(stderr, "%s brought wrong bytes\n", what);
        std::memset(buf.data(), 0, bulk);
        return same;
    };
    for (int b = 0; b < batches; b++) {
        auto t0 = Clock::now();
        for (int k = 0; k < per; k++) {
            DCValue v{};
            if (dcDevice_GetProperty(dev, small, &v) != 0 || v.value.i != 42) {
                std::fprintf(stderr, "GET failed\n");
                return 1;
            }
        }
        auto t1 = Clock::now();
        req[0] = 0;
        for (int k = 0; k < per; k++) {
            writeAll(fd, req, sizeof req);
            readAll(fd, ans, sizeof ans);
        }
        auto t2 = Clock::now();
        dcpRt.push_back(seconds(t0, t1) / per * 1e6);
        plainRt.push_back(seconds(t1, t2) / per * 1e6);
    }
    for (int b = 0; b < reads; b++) {
        // Cleared before and checked after each read, outside the timing:
        // a fast read of wrong or missing bytes must not count.
        std::memset(buf.data(), 0, bulk);
        auto t3 = Clock::now();
        DCValue v{};
        v.value.p = buf.data();
        v.len = (uint32_t)buf.size();
        if (dcDevice_GetProperty(dev, big, &v) != 0 || v.len != bulk) {
            std::fprintf(stderr, "bulk GET failed\n");
            return 1;
        }
        auto t4 = Clock::now();
        if (!bytesAre(deviceBytes, "bulk GET"))
            return 2;
        auto t5 = Clock::now();
        req[0] = 'B';
        if (!writeAll(fd, req, sizeof req) || !readAll(fd, buf.data(), bulk)) {
            std::fprintf(stderr, "plain bulk send failed\n");
            return 1;
        }
        auto t6 = Clock::now();
        if (!bytesAre(plainBytes, "plain bulk send"))
            return 2;
        double mib = (double)bulk / (1 << 20);
        dcpTp.push_back(mib / seconds(t3, t4));
        plainTp.push_back(mib / seconds(t5, t6));
    }
    double rtDcp = median(dcpRt), rtPlain = median(plainRt);
    double tpDcp = median(dcpTp), tpPlain = median(plainTp);

    ::close(fd);
    dcDeviceClose(dev);

    std::printf("medians of %d batches of %d round trips and of %d reads of 16 MiB (bytes checked)%s, %s\n", batches,
                per, reads, split ? ", answers in two writes" : "",
                cpus[0] == cpus[1] ? "client and servers on one CPU" : "servers and client on two CPUs");
    std::printf("small GET round trip : %8.2f us    plain ping-pong: %8.2f us    ratio %.2f (target <= 2)\n", rtDcp,
                rtPlain, rtDcp / rtPlain);
    std::printf("16 MiB sliced read   : %8.1f MiB/s plain bulk send: %8.1f MiB/s ratio %.2f (target >= 0.5)\n", tpDcp,
                tpPlain, tpDcp / tpPlain);
    return 0;
}
