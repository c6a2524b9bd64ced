// Loopback benchmark of the property protocol client:
//   1. round trip of a small GET, beside a plain one-packet ping-pong;
//   2. throughput of a 16 MB value read in slices, beside a plain bulk send
//      of the same bytes.
// Both plain exchanges run on the same machine in the same run.
//   dcp_bench [rounds] [bulk reads] [split]
// With "split" the device writes a value and its STATUS separately and the
// plain server answers with two writes likewise; by default both answer in
// one segment.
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
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int reads = argc > 2 ? std::atoi(argv[2]) : 20;
    const bool split = argc > 3 && std::strcmp(argv[3], "split") == 0;
    const size_t bulk = 16u << 20;

    // Both servers run on one core and the client on another, so that both
    // exchanges see the same thread placement (threads inherit the mask).
    int cpus[2];
    plain::usableCpus(cpus);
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
        auto t3 = Clock::now();
        DCValue v{};
        v.value.p = buf.data();
        v.len = (uint32_t)buf.size();
        if (dcDevice_GetProperty(dev, big, &v) != 0 || v.len != bulk) {
            std::fprintf(stderr, "bulk GET failed\n");
            return 1;
        }
        auto t4 = Clock::now();
        req[0] = 'B';
        writeAll(fd, req, sizeof req);
        readAll(fd, buf.data(), bulk);
        auto t5 = Clock::now();
        double mb = (double)bulk / (1 << 20);
        dcpTp.push_back(mb / seconds(t3, t4));
        plainTp.push_back(mb / seconds(t4, t5));
    }
    double rtDcp = median(dcpRt), rtPlain = median(plainRt);
    double tpDcp = median(dcpTp), tpPlain = median(plainTp);

    ::close(fd);
    dcDeviceClose(dev);

    std::printf("medians of %d batches of %d round trips and of %d reads of 16 MB%s\n", batches, per, reads,
                split ? " (answers in two writes)" : "");
    std::printf("small GET round trip : %8.2f us   plain ping-pong: %8.2f us   ratio %.2f (target <= 2)\n", rtDcp,
                rtPlain, rtDcp / rtPlain);
    std::printf("16 MB sliced read    : %8.1f MB/s plain bulk send: %8.1f MB/s ratio %.2f (target >= 0.5)\n", tpDcp,
                tpPlain, tpDcp / tpPlain);
    return 0;
}
