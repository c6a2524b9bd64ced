// Resident memory of the Pemo controller program (vroctrl -sim) over many
// scans: the shipped simulated plates (3 x 4 cm, about 240 KB of samples
// each) 0.2 s apart, one plate a session
// driven by pemoscan (connect, start, the plate, stop, disconnect), the
// controller's memory map read after every session. The growth is split
// into the anonymous mapping that grew most (the sampler's ring FIFO of
// 2 x 16 MiB: the write position goes on from session to session, so each
// plate touches pages of it for the first time until the whole ring is
// resident, some 70 plates) and everything else (heap, arenas, stacks,
// files). A leak grows outside the ring; the target is the growth outside
// it over the second half of the sessions. The root lies in $TMPDIR.
//   platememory_bench [plates]
#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filestream.h"
#include "pemosim.h"

namespace {

// Resident KiB of each mapping of the process (by its address range) and
// of all of them.
struct Resident {
    std::map<std::string, long> anonymous;
    long total = 0;
};

Resident resident(pid_t pid)
{
    Resident r;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, range;
    bool anon = false;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            std::istringstream fields(line);
            std::string perms, offset, dev, inode, path;
            fields >> range >> perms >> offset >> dev >> inode >> path;
            anon = path.empty();
        } else if (line.compare(0, 4, "Rss:") == 0) {
            const long kib = std::atol(line.c_str() + 4);
            r.total += kib;
            if (anon)
                r.anonymous[range] += kib;
        }
    }
    return r;
}

double megabytes(long kib)
{
    return kib / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    const int plates = argc > 1 ? std::max(4, std::atoi(argv[1])) : 100;
    PemoSim sim;
    const auto soon = [](std::string ini) { return withSetting(ini, "PlateDelay", "0.2"); };
    if (!sim.prepare("platememory_bench", soon) || !sim.start())
        return 1;
    auto finish = [&](int code) { return sim.finish(code); };
    const pid_t controller = sim.pid;
    const std::string root = sim.root;
    const std::string url = sim.url();
    std::vector<Resident> after;
    int failed = 0;
    for (int k = 0; k < plates; ++k) {
        const pid_t client = launch({PEMOSCAN_PROGRAM, url, "0x31", "60"}, {"PATH=/usr/bin:/bin"},
                                    root + "/client.txt");
        // A session that fails on a loaded machine is told and counted;
        // the next one waits until the controller is idle again.
        if (client <= 0 || waitExit(client, 130000) != 0) {
            std::fprintf(stderr, "session %d failed (its output: %s/client.txt)\n", k + 1, root.c_str());
            if (++failed > plates / 10)
                return finish(1);
        }
        after.push_back(resident(controller));
        if ((k + 1) % 10 == 0) {
            std::printf("  %3d sessions: %.1f MB\n", k + 1, megabytes(after.back().total));
            std::fflush(stdout);
        }
    }
    const int sets = imageSetsOnCard(root + "/mnt/card");
    // The ring: the anonymous mapping that grew most from the first plate.
    const Resident &first = after.front(), &last = after.back();
    std::string ring;
    long ringGrowth = -1;
    for (const auto &m : last.anonymous) {
        const auto before = first.anonymous.find(m.first);
        const long grown = m.second - (before == first.anonymous.end() ? 0 : before->second);
        if (grown > ringGrowth) {
            ring = m.first;
            ringGrowth = grown;
        }
    }
    const auto inRing = [&](const Resident &r) {
        const auto at = r.anonymous.find(ring);
        return at == r.anonymous.end() ? 0L : at->second;
    };
    const int half = plates / 2;
    const Resident &middle = after[static_cast<size_t>(half - 1)];
    const long ringFirst = inRing(middle) - inRing(first), ringSecond = inRing(last) - inRing(middle);
    const long restFirst = (middle.total - first.total) - ringFirst;
    const long restSecond = (last.total - middle.total) - ringSecond;
    std::printf("vroctrl -sim, %d one-plate sessions (%d failed, %d image sets on the card), resident memory (MB):\n",
                plates, failed, sets);
    int listed = 0;
    for (int k : {1, 10, 20, 40, 60, 80, 100, plates})
        if (k <= plates && k > listed) {
            listed = k;
            const Resident &r = after[static_cast<size_t>(k - 1)];
            std::printf("  after %3d plates: %6.1f   in the ring %6.1f   elsewhere %6.1f\n", k, megabytes(r.total),
                        megabytes(inRing(r)), megabytes(r.total - inRing(r)));
        }
    std::printf("growth over plates 1-%d: %.2f MB in the ring, %.2f MB elsewhere; over plates %d-%d: %.2f MB in the "
                "ring (%.1f KB a plate), %.2f MB elsewhere\n",
                half, megabytes(ringFirst), megabytes(restFirst), half, plates, megabytes(ringSecond),
                ringSecond / static_cast<double>(plates - half), megabytes(restSecond));
    char what[112];
    std::snprintf(what, sizeof what, "RSS growth outside the sampler ring, plates %d-%d, vroctrl -sim", half, plates);
    plain::tableRow(
        what, plain::format("%.2f MB", megabytes(restSecond)), plain::format("ring %.2f MB", megabytes(ringSecond)),
        ringSecond > 0 ? static_cast<double>(restSecond) / ringSecond : 0, "< 1 MB", megabytes(restSecond) < 1.0);
    return finish(0);
}
