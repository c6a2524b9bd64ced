// The Pemo controller program (vroctrl -sim) over its protocol on loopback:
// one client's small GETs (SystemState) while twenty other clients ask for
// the controller's Report again and again and never read their answers,
// beside the same client's GETs with no other client, in the same run.
//   1. the Report GET of a client that reads it (median, for its cost);
//   2. SystemState GETs one after the other, a millisecond apart, alone;
//   3. the same while the twenty clients ask: all connect at once, each
//      sends a burst of Report GETs and one more every 20 ms, reads
//      nothing, and connects again whenever the controller has dropped it
//      (the peer list holds eight connections: the server makes room for
//      newcomers); the first 300 GETs, while they connect, are reported on
//      their own and count for the worst;
//   the reading client must keep its connection throughout.
//   costlyget_bench [rounds] [clients]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dcpclient.h"
#include "dcppacket.h"
#include "filestream.h"
#include "plainserver.h"
#include "pemosim.h"

namespace {

const uint32_t kReportRoom = 65536;

double millis(plain::Clock::time_point a, plain::Clock::time_point b)
{
    return plain::seconds(a, b) * 1e3;
}

// One client that asks for the Report and never reads, for as long as the
// run lasts; counts the times the controller dropped it.
struct CostlyClient {
    int port = 0;
    dctoken report = 0;
    std::atomic<bool> *stop = nullptr;
    std::atomic<int> drops{0};
    std::atomic<long> asked{0};

    bool ask(int fd)
    {
        PropertyPacketHdr h{};
        pkt_set16(&h, 0, PP_GET);
        pkt_set32(&h, 4, report);
        pkt_set32(&h, 8, kReportRoom);
        pkt_set16(&h, 12, DC_STRING);
        const ssize_t n = ::send(fd, h.b, sizeof h.b, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(sizeof h.b))
            ++asked;
        return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    void run()
    {
        while (!stop->load()) {
            const int fd = plain::connectLoopback(static_cast<uint16_t>(port));
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            bool alive = true;
            for (int k = 0; k < 16 && alive; ++k)
                alive = ask(fd);
            while (alive && !stop->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // A connection the controller has closed reads as its end
                // (the answers are left unread: only the end is looked for).
                char probe;
                const ssize_t r = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    alive = false;
                else
                    alive = ask(fd);
            }
            ::close(fd);
            if (!alive)
                ++drops;
        }
    }
};

// SystemState GETs a millisecond apart: the round trip of each (ms), or an
// empty list when one failed.
std::vector<double> stateLatencies(DCDevice *dev, dctoken state, int rounds)
{
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        DCValue v{};
        v.type = DC_INT;
        const auto t0 = plain::Clock::now();
        if (dcDevice_GetProperty(dev, state, &v) < 0)
            return {};
        ms.push_back(millis(t0, plain::Clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ms;
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 3000;
    int clients = 20;
    if (argc > 1)
        rounds = std::max(100, std::atoi(argv[1]));
    if (argc > 2)
        clients = std::max(1, std::atoi(argv[2]));

    PemoSim sim;
    if (!sim.prepare("costlyget_bench") || !sim.start())
        return 1;
    auto finish = [&](int code) { return sim.finish(code); };
    const int port = sim.port;
    dctoken state = 0, report = 0;
    DCDevice *dev = sim.openWhenIdle(&state);
    if (!dev || dcProperty_ParseName(dev, "Report", &report) != 0) {
        if (dev)
            dcDeviceClose(dev);
        return finish(1);
    }

    // 1. The Report of a client that reads it.
    std::vector<char> text(kReportRoom);
    std::vector<double> reportMs;
    size_t reportBytes = 0;
    for (int k = 0; k < 60; ++k) {
        DCValue v{};
        v.type = DC_STRING;
        v.value.p = text.data();
        v.len = kReportRoom;
        const auto t0 = plain::Clock::now();
        if (dcDevice_GetProperty(dev, report, &v) < 0) {
            std::fprintf(stderr, "GET of Report failed\n");
            dcDeviceClose(dev);
            return finish(1);
        }
        reportMs.push_back(millis(t0, plain::Clock::now()));
        reportBytes = v.len;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }

    std::printf("Report GET of a reading client (%zu bytes): median %.3f ms, worst %.3f ms\n", reportBytes,
                plain::median(reportMs), worst(reportMs));
    std::fflush(stdout);

    // 2. Alone.
    stateLatencies(dev, state, 100);
    const std::vector<double> alone = stateLatencies(dev, state, rounds);

    // 3. Beside the clients that ask for the Report and never read.
    std::atomic<bool> stop{false};
    std::vector<CostlyClient> costly(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (CostlyClient &c : costly) {
        c.port = port;
        c.report = report;
        c.stop = &stop;
        threads.emplace_back([&c] { c.run(); });
    }
    // The reading client polls on while they come, all at once (as the
    // panel's mirror does): that burst of connections is measured on its
    // own, then the run beside them.
    const std::vector<double> burst = stateLatencies(dev, state, 300);
    const std::vector<double> beside = stateLatencies(dev, state, rounds);
    stop = true;
    for (std::thread &t : threads)
        t.join();
    dcDeviceClose(dev);
    if (alone.empty() || beside.empty() || burst.empty()) {
        std::fprintf(stderr, "the reading client's GET failed%s\n",
                     beside.empty() ? " beside the never-reading clients (was it dropped?)" : "");
        return finish(1);
    }
    long asked = 0;
    int drops = 0;
    for (const CostlyClient &c : costly) {
        asked += c.asked;
        drops += c.drops;
    }

    const double aloneMedian = plain::median(alone), besideMedian = plain::median(beside);
    const double besideWorst = std::max(worst(beside), worst(burst));
    std::printf("vroctrl -sim on loopback: %d SystemState GETs a millisecond apart, alone and beside %d clients that "
                "ask for the Report and never read (%ld asked, %d times dropped and connected again)\n",
                rounds, clients, asked, drops);
    std::printf("SystemState GET alone          : median %.3f ms, worst %.3f ms\n", aloneMedian, worst(alone));
    std::printf("SystemState GET while they connect: median %.3f ms, worst %.3f ms (the first 300)\n",
                plain::median(burst), worst(burst));
    std::printf(
        "SystemState GET beside them    : median %.3f ms, worst %.3f ms (targets: median < 2 ms, worst < 50 ms, "
        "the connecting burst counted)\n",
        besideMedian, besideWorst);
    char what[128];
    std::snprintf(what, sizeof what, "GET median beside %d never-reading Report clients, vroctrl -sim", clients);
    plain::tableRow(what, plain::format("%.3f ms", besideMedian), plain::format("alone %.3f ms", aloneMedian),
                    besideMedian / aloneMedian, "< 2 ms", besideMedian < 2.0);
    std::snprintf(what, sizeof what, "GET worst beside %d never-reading Report clients, vroctrl -sim", clients);
    plain::tableRow(what, plain::format("%.3f ms", besideWorst), plain::format("alone %.3f ms", worst(alone)),
                    besideWorst / std::max(worst(alone), 1e-3), "< 50 ms", besideWorst < 50.0);
    return finish(0);
}
