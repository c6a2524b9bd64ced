/*
 * Puts the console engine into a known start state before each test and takes it back down
 * afterwards, and builds the terminal byte strings that tests compare against. Time is one shared
 * value behind a mutex: tests set or advance it, and the console reads it through the function
 * installed as its time source. Typed keys go through the key queue, with a console pass after
 * each one.
 */
#include "consolefixture.h"

#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "consoleinput.h"
#include "hwlog.h"
#include "consolemenus.h"
#include "netinfo.h"
#include "vroctrl.h"
#include "vroglobals.h"
#include "zqtools.h"

namespace consoletest {

namespace {
// The console's screen thread reads the clock while the test advances it.
std::mutex clockLock;
struct timeval now = {0, 0};
void quiet(int, const char*) {}
HwLogSink previousSink = nullptr;
void manualClock(struct timeval* out)
{
    std::lock_guard<std::mutex> guard(clockLock);
    *out = now;
}
} // namespace

void setClock(long seconds, long micros)
{
    std::lock_guard<std::mutex> guard(clockLock);
    now.tv_sec = seconds;
    now.tv_usec = micros;
}

void advanceMs(long ms)
{
    std::lock_guard<std::mutex> guard(clockLock);
    // Adding up in microseconds makes the carry into the seconds come out right: 1000 s 900000 us
    // plus 200 ms gives 1001 s 100000 us.
    long long us = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec + ms * 1000LL;
    now.tv_sec = static_cast<time_t>(us / 1000000);
    now.tv_usec = static_cast<suseconds_t>(us % 1000000);
}

std::string viewRow(int r)
{
    return std::string(getGUIScreen() + r * CONSOLE_ROW_BYTES);
}

std::string move(int row, int col)
{
    return "\33[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string fullRedraw(const std::vector<std::string>& rows)
{
    std::string out = move(1, 1) + move(1, 1) + "\33[0J";
    for (size_t r = 0; r < rows.size(); ++r)
        out += move(static_cast<int>(r) + 1, 1) + rows[r] + "\33[K";
    // One column past the end of row 21: an info line of 30 characters gives column 31, no such
    // row gives column 1.
    const size_t info = rows.size() > 20 ? rows[20].size() : 0;
    return out + move(20, static_cast<int>(info) + 1);
}

void ConsoleTest::SetUp()
{
    char pattern[] = "/tmp/console-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root = pattern;
    setenv("SCANNER_ROOT", root.c_str(), 1);
    previousSink = hwSetLogSink(quiet);
    board.reset(new SimBoard(false));
    board->install();
    setenv("TZ", "UTC", 1);
    tzset();
    resetGUI();
    vro_data = ConsoleState();
    vroscan.screen = nullptr;
    vroscan.data = nullptr;
    vroscan.update = nullptr;
    // 2025-03-07 08:09:10 UTC
    setClock(1741334950);
    setConsoleTimeSource(manualClock);
    setNetworkInterfaceNames("lo", "nosuch0");
    setGlobalString(&pFirmwareName, "vrotest");
    setGlobalArray(gFwVersion, "1.2.1.1951 from Test");
    setGUIUseConsole(0);
}

void ConsoleTest::TearDown()
{
    setConsoleTimeSource(nullptr);
    setNetworkInterfaceNames(nullptr, nullptr);
    resetGUI();
    vroscan.root = &MAINMENU;
    board->uninstall();
    board.reset();
    hwSetLogSink(previousSink);
    remove_ex_recursive(root.c_str());
    unsetenv("SCANNER_ROOT");
}

void ConsoleTest::type(const std::string& keys)
{
    // A pass after each key empties the queue again, so a text may be longer than the queue holds.
    for (unsigned char c : keys) {
        pipeInput(c);
        executeGUI();
    }
}

} // namespace consoletest
