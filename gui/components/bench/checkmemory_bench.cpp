// Memory checker benchmark: the time of one whole check of a full arena.
//
//   checkmemory_bench [payload bytes] [runs]
//
// Fills the 10,000,000-byte arena with blocks of the payload size (default
// 4 bytes, 16 bytes per block with its overhead: 625,000 blocks), releases
// every second block (a released block's payload is checked byte by byte),
// then times checkTotalMemory, which holds the checker's lock for the
// whole walk once a second in the event loop. Prints the median, best and
// worst of the runs (default 21); target: below 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "checkmemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Standard output to /dev/null and back: the summary line of every timed
// check would bury the result.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

} // namespace

int main(int argc, char **argv)
{
    const unsigned payload = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 4u;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

    CheckMemory *checker = CheckMemory::getInstance();
    std::vector<void *> blocks;
    {
        QuietStdout quiet; // the one out-of-memory line that ends the filling
        for (;;) {
            void *p = CheckMemory::getNewMemory(payload);
            if (p == nullptr)
                break;
            blocks.push_back(p);
        }
    }
    for (size_t i = 0; i < blocks.size(); i += 2)
        CheckMemory::releaseMemory(blocks[i]);
    std::printf("arena: %zu blocks of %u bytes, every second one released\n", blocks.size(), payload);

    std::vector<double> ms;
    {
        QuietStdout quiet;
        for (int i = 0; i < runs; ++i) {
            const Clock::time_point start = Clock::now();
            checker->checkTotalMemory();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    checker->checkTotalMemory(); // its summary line, once
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("whole check: median %.2f ms, best %.2f ms, worst %.2f ms over %d runs (target below 50 ms): %s\n",
                median, ms.front(), ms.back(), runs, median < 50.0 ? "met" : "MISSED");
    return 0;
}
