// Resident memory of the Pemo controller program (vroctrl -sim) over many
// scans: short simulated plates (1 cm, 0.2 s apart), one plate a session
// driven by pemoscan (connect, start, the plate, stop, disconnect), the
// controller's VmRSS read after every session. Whether it levels off: the
// growth over the first and over the second half of the sessions, beside
// each other (a leak grows alike in both halves; a cache or allocator
// arena that fills grows in the first only).
//   platememory_bench [plates]
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filestream.h"
#include "programrun.h"

namespace {

// The shipped settings with short plates and the TCP console off.
bool writeSettings(const std::string &root)
{
    std::ifstream shipped(PEMO_DEVICE_INI);
    std::stringstream text;
    text << shipped.rdbuf();
    std::string ini = withSetting(withSetting(text.str(), "PlateDelay", "0.2"), "PlateLength", "0.01");
    ini += "\n[Console]\nPort=0\n";
    mkdir((root + "/opt").c_str(), 0755);
    std::ofstream out(root + "/opt/device.ini");
    out << ini;
    return shipped.good() && out.good();
}

// VmRSS of the process in KiB, -1 when unreadable.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const int plates = argc > 1 ? std::max(4, std::atoi(argv[1])) : 100;
    char pattern[] = "/tmp/platememory_bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern;
    const int port = freePort();
    if (port <= 0 || !writeSettings(root)) {
        std::fprintf(stderr, "set-up of %s failed\n", root.c_str());
        return 1;
    }
    const pid_t controller =
        launch({VROCTRL_PEMO_PROGRAM, "-sim"},
               {"SCANNER_ROOT=" + root, "SCANNER_DCP_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"},
               root + "/out.txt");
    auto finish = [&](int code) {
        if (controller > 0) {
            kill(controller, SIGTERM);
            waitExit(controller, 10000);
        }
        if (code == 0)
            (void)std::system(("rm -rf '" + root + "'").c_str());
        return code;
    };
    const std::string url = "TCP:127.0.0.1:" + std::to_string(port);
    std::vector<long> rss;
    const long start = residentKiB(controller);
    for (int k = 0; k < plates; ++k) {
        const pid_t client = launch({PEMOSCAN_PROGRAM, url, "0x31", "60"}, {"PATH=/usr/bin:/bin"},
                                    root + "/client.txt");
        if (client <= 0 || waitExit(client, 70000) != 0) {
            std::fprintf(stderr, "session %d failed (its output: %s/client.txt)\n", k + 1, root.c_str());
            return finish(1);
        }
        rss.push_back(residentKiB(controller));
    }
    const int sets = imageSetsOnCard(root + "/mnt/card");
    const int half = plates / 2;
    const double first = (rss[half - 1] - rss[0]) / 1024.0, second = (rss[plates - 1] - rss[half - 1]) / 1024.0;
    std::printf("vroctrl -sim, %d one-plate sessions (%d image sets on the card): resident memory at start %.1f MB\n",
                plates, sets, start / 1024.0);
    for (int k : {1, 10, 20, 40, 60, 80, 100, plates})
        if (k <= plates)
            std::printf("  after %3d plates: %.1f MB\n", k, rss[k - 1] / 1024.0);
    std::printf("growth over plates 1-%d: %.2f MB (%.1f KB a plate); over plates %d-%d: %.2f MB (%.1f KB a plate)\n",
                half, first, first * 1024 / (half - 1), half, plates, second, second * 1024 / (plates - half));
    char what[96];
    std::snprintf(what, sizeof what, "RSS growth, second half of %d plates, vroctrl -sim", plates);
    plain::tableRow(what, plain::format("%.2f MB", second), plain::format("first half %.2f MB", first),
                    first > 0 ? second / first : 0, "< 1 MB", second < 1.0 && sets >= plates);
    return finish(sets >= plates ? 0 : 2);
}
