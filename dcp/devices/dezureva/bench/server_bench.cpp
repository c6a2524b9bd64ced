// Benchmark of the controller's property server on loopback, beside plain
// sockets in the same run:
//   1. round trip of a small GET of SystemState against the real server
//      (the demo controller in this process), with one client and with two
//      more idle clients connected, beside a one-packet ping-pong;
//   2. a 32 MiB file on the card read with FileData GETs of 1 MiB, beside a
//      plain TCP stream of the same file with the same read size;
//   3. a second client's GET latency (median and worst) with a client that
//      asks for the 16 MB value and never reads, and without it.
//   dezureva_bench [rounds] [bulk reads]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "controllerfixture.h"
#include "filestream.h"
#include "handlers.h"
#include "plainserver.h"
#include "vrosystem.h"

using namespace dezureva;
using namespace dezureva::test;

namespace {

const size_t kBulk = 16u << 20;
std::vector<char> g_bulk(kBulk, 'x');

// The bulk value: a handler entry that hands out the 16 MB as it is.
int bulkGet(RemoteDevice*, DCValue* v)
{
    if (isRelease(v))
        return 0;
    if (v->len < g_bulk.size()) {
        v->len = static_cast<uint32_t>(g_bulk.size());
        return DCERR_PROPERTY_SIZE_MATCH;
    }
    v->value.p = g_bulk.data();
    v->len = static_cast<uint32_t>(g_bulk.size());
    return 0;
}
const PROPINDEX kRoot[] = {1, kPropEnd};
const PropertyDesc kBench[] = {
    {"Bench", DC_ROOT, DCF_READONLY, DC_STATIC, PropAccess(), kRoot},
    {"BigData", DC_BUFFER, DCF_READONLY, DC_HANDLER, handlerAccess(bulkGet, nullptr), nullptr},
    {nullptr, DC_INVALID, 0, DC_ADDR, PropAccess(), nullptr},
};
const DeviceDesc kDevices[] = {{g_props_vro, 0, 0, 94}, {kBench, 0, 0, 2}};
const dctoken kBigData = 0x10000001u;

struct RoundTrips {
    double dcp;
    double plain;
};

RoundTrips roundTrips(DcpClient& client, dctoken state, int fd, int rounds)
{
    const int batches = 20;
    const int per = rounds / batches > 0 ? rounds / batches : 1;
    std::vector<double> dcp, plainRt;
    char req[14] = {}, ans[32];
    for (int b = 0; b < batches; ++b) {
        auto t0 = plain::Clock::now();
        for (int k = 0; k < per; ++k) {
            int32_t s = -1;
            if (client.getInt(state, &s) != 0 || s != SYS_IDLE) {
                std::fprintf(stderr, "GET of SystemState failed\n");
                std::exit(1);
            }
        }
        auto t1 = plain::Clock::now();
        for (int k = 0; k < per; ++k) {
            plain::writeAll(fd, req, sizeof req);
            plain::readAll(fd, ans, sizeof ans);
        }
        auto t2 = plain::Clock::now();
        dcp.push_back(plain::seconds(t0, t1) / per * 1e6);
        plainRt.push_back(plain::seconds(t1, t2) / per * 1e6);
    }
    return {plain::median(dcp), plain::median(plainRt)};
}

// Each GET of SystemState in ms, one after another.
std::vector<double> getLatencies(DcpClient& client, dctoken state, int rounds)
{
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        const auto t0 = plain::Clock::now();
        int32_t s = -1;
        if (client.getInt(state, &s) != 0) {
            std::fprintf(stderr, "GET of SystemState failed\n");
            std::exit(1);
        }
        ms.push_back(plain::seconds(t0, plain::Clock::now()) * 1e3);
    }
    return ms;
}

// A client that asks for the 16 MB value again and again and never reads.
int neverReading(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    PropertyPacketHdr h{};
    pkt_set16(&h, 0, PP_GET);
    pkt_set32(&h, 4, kBigData);
    pkt_set32(&h, 8, static_cast<uint32_t>(kBulk));
    pkt_set16(&h, 12, DC_BUFFER);
    for (int k = 0; k < 16; ++k)
        ::send(fd, h.b, sizeof h.b, MSG_NOSIGNAL | MSG_DONTWAIT);
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int reads = argc > 2 ? std::atoi(argv[2]) : 20;

    // The servers (controller threads and the plain server) on one core, the
    // client on another, so that both exchanges see the same placement.
    int cpus[2];
    plain::usableCpus(cpus);
    plain::pinTo(cpus[1]);
    ControllerOptions options;
    options.devices = kDevices;
    options.ndevices = 2;
    std::unique_ptr<ControllerUnderTest> controller(new ControllerUnderTest(options));
    plain::Server plainServer(0, false);
    plain::pinTo(cpus[0]);
    if (!controller->started() || !controller->waitForSystemState(SYS_IDLE, 30000)) {
        std::fprintf(stderr, "the controller did not come up\n");
        return 1;
    }
    const int fd = plainServer.connect();
    DcpClient client(controller->url());
    const dctoken state = client.token("SystemState");
    if (fd < 0 || !client.connected() || state == DC_TOKEN_NONE) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    // Warm up both paths.
    roundTrips(client, state, fd, 400);

    const RoundTrips alone = roundTrips(client, state, fd, rounds);
    RoundTrips withIdle;
    {
        DcpClient idle1(controller->url()), idle2(controller->url());
        int32_t s = 0;
        idle1.getInt(state, &s);
        idle2.getInt(state, &s);
        withIdle = roundTrips(client, state, fd, rounds);
    }

    // A second client's GETs beside a client that has stopped reading.
    const int latencyRounds = std::max(200, rounds / 20);
    std::vector<double> calm = getLatencies(client, state, latencyRounds);
    std::vector<double> stalled;
    {
        const int stuck = neverReading(controller->port());
        if (stuck < 0) {
            std::fprintf(stderr, "the never-reading client cannot connect\n");
            return 1;
        }
        stalled = getLatencies(client, state, latencyRounds);
        ::close(stuck);
    }
    const double calmMedian = plain::median(calm), stalledMedian = plain::median(stalled);
    const double calmWorst = *std::max_element(calm.begin(), calm.end());
    const double stalledWorst = *std::max_element(stalled.begin(), stalled.end());

    // The file on the card, over the protocol and plain, in turn.
    const size_t fileSize = 32u << 20;
    const std::vector<char> content = plain::filePattern(fileSize);
    const std::string cardFile = "/mnt/card/bench.bin";
    mkdir((controller->root() + "/mnt").c_str(), 0755);
    mkdir((controller->root() + "/mnt/card").c_str(), 0755);
    if (!plain::writeFile(controller->root() + cardFile, content)) {
        std::fprintf(stderr, "cannot write the card's file\n");
        return 1;
    }
    plain::FileServer fileServer(controller->root() + cardFile);
    const int fileFd = fileServer.connect();
    std::vector<double> dcpTp, plainTp;
    std::vector<char> buf(fileSize);
    for (int b = -1; b < reads; ++b) {
        std::memset(buf.data(), 0, buf.size());
        auto t3 = plain::Clock::now();
        if (plain::fileDataRead(client.device(), cardFile, 1u << 20, buf) != static_cast<long long>(fileSize) ||
            buf != content) {
            std::fprintf(stderr, "FileData read failed\n");
            return 1;
        }
        auto t4 = plain::Clock::now();
        std::memset(buf.data(), 0, buf.size());
        auto t5 = plain::Clock::now();
        if (!plain::plainFileRead(fileFd, 1u << 20, buf) || buf != content) {
            std::fprintf(stderr, "plain file stream failed\n");
            return 1;
        }
        auto t6 = plain::Clock::now();
        const double mb = static_cast<double>(fileSize) / (1 << 20);
        if (b >= 0) {
            dcpTp.push_back(mb / plain::seconds(t3, t4));
            plainTp.push_back(mb / plain::seconds(t5, t6));
        }
    }
    const double tpDcp = plain::median(dcpTp), tpPlain = plain::median(plainTp);
    ::close(fd);
    ::close(fileFd);

    std::printf("property server on loopback: medians of 20 batches of %d round trips and of %d reads of 32 MiB\n",
                rounds / 20, reads);
    std::printf(
        "SystemState GET, one client      : %8.2f us   plain ping-pong: %8.2f us   ratio %.2f (target <= 1.5)\n",
        alone.dcp, alone.plain, alone.dcp / alone.plain);
    std::printf(
        "SystemState GET, two idle clients: %8.2f us   plain ping-pong: %8.2f us   added %.3f ms (target <= 1)\n",
        withIdle.dcp, withIdle.plain, (withIdle.dcp - alone.dcp) / 1000.0);
    std::printf("FileData, 1 MiB blocks           : %8.1f MiB/s plain stream: %8.1f MiB/s ratio %.2f (target >= 0.9)\n",
                tpDcp, tpPlain, tpDcp / tpPlain);
    std::printf("SystemState GET, %d each, no never-reading client: median %.3f ms, worst %.3f ms\n", latencyRounds,
                calmMedian, calmWorst);
    std::printf("SystemState GET, a never-reading client present: median %.3f ms, worst %.3f ms, median ratio %.2f "
                "(target: worst < 50 ms, ratio <= 1.5)\n",
                stalledMedian, stalledWorst, stalledMedian / calmMedian);
    controller.reset();
    return 0;
}
