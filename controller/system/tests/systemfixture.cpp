/*
 * Gives system-module tests a scanner of their own: a temporary directory for the files, a clock
 * moved by hand, and modules wired to one TestSystem. SetUp prepares the environment and the
 * connected modules but leaves sys empty, so a test can replace the files before build or boot
 * creates it. After that nothing runs by itself: step calls execute and moves the clock. The walks
 * build on each other, startScan calling connectAndSelect and that calling boot. TearDown releases
 * everything and resets the global settings for the next test.
 */
#include "systemfixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "scannerpath.h"
#include "zqtools.h"

// Tests depend on single values here: the report expects this DeviceID, and the log test expects
// LogVerbosity=5 after boot.
const char* const kDeviceIni = "[System]\n"
                               "DeviceID=Vista Scan 0815\n"
                               "DeviceSerNo=SN0815\n"
                               "DeviceRefNo=REF-1\n"
                               "AWBId=0x1234\n"
                               "StopAtInit=1\n"
                               "[Log]\n"
                               "LogVerbosity=5\n"
                               "[Storage]\n"
                               "TempPath=/mnt/SD1\n"
                               "TempFile=scan.tmp\n"
                               "Path=/mnt/card\n"
                               "Device=/dev/mmcblk0p1\n"
                               "[Transport]\n"
                               "Increment=0.0001\n"
                               "MicroStepMode=8\n"
                               "Length=0.25\n"
                               "DistToScan=0.05\n"
                               "[Sampling]\n"
                               "Blanknum=0\n";

// The second section is the mode that kScanMode (0x00000010) selects. Reports list modes in file
// order, so reordering the sections changes expected strings.
const char* const kModesIni = "[Mode-{80000001}]\n"
                              "ModeName=Start mode\n"
                              "Res_X=25\n"
                              "[Mode-{00000010}]\n"
                              "ModeName=Standard\n"
                              "Res_X=40\n";

// Static because the clock source is a plain function without an object. The value outlives a
// test, so SetUp sets it again.
unsigned long SystemTest::ticks = 0;

void SystemTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vrosystem-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Must come before the first writeFile, whose paths are resolved through scannerPath.
    setenv("SCANNER_ROOT", root.c_str(), 1);
    ticks = 100000;
    setClockSource(&SystemTest::clock);
    connected = 0;
    gPollMode = 0;
    gImageCreationMode = 0;
    gIsMaintenanceSurveillanceEnabled = 0;
    gConfigurationChangeCount = 0;

    // The simulated board is installed before the modules that run on it are created; TearDown
    // goes the opposite way.
    board.reset(new SimBoard(false));
    board->install();
    io.reset(new VROIo());
    display.reset(new VRODisplay());
    statistic.reset(new TestStatistic());
    // With the laser on, the sampler starts when a plate comes.
    io->setLaserPower(8);

    writeFile("/opt/device.ini", kDeviceIni);
    writeFile("/opt/modes.ini", kModesIni);
}

void SystemTest::TearDown()
{
    // The system goes first because it was given plain pointers to the modules released below.
    sys.reset();
    statistic.reset();
    display.reset();
    io.reset();
    // The board is still null when SetUp stopped at its assertion, since TearDown runs even then.
    if (board)
        board->uninstall();
    board.reset();
    setClockSource(nullptr);
    connected = 0;
    gPollMode = 0;
    gImageCreationMode = 0;
    remove_ex_recursive(root.c_str());
    unsetenv("SCANNER_ROOT");
}

void SystemTest::writeFile(const std::string& fixedPath, const std::string& content)
{
    std::string path = scannerPath(fixedPath);
    // An ofstream creates no directories, so the ones in the path have to exist before it opens
    // the file.
    mkdir_ex2(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string SystemTest::readFile(const std::string& fixedPath)
{
    // A missing file gives an empty string, just as an empty one does; fileExists tells them
    // apart.
    std::ifstream in(scannerPath(fixedPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool SystemTest::fileExists(const std::string& fixedPath)
{
    struct stat st;
    return stat(scannerPath(fixedPath).c_str(), &st) == 0;
}

void SystemTest::build()
{
    sys.reset(new TestSystem());
    // The fixture keeps ownership of the modules, so they must outlive sys.
    sys->connect(&slot);
    sys->connect(statistic.get(), &erasor, &transport, &sampler, io.get(), display.get(), nullptr, &pool);
}

void SystemTest::step(int n)
{
    for (int i = 0; i < n; ++i) {
        sys->execute();
        // The clock moves after execute, so the first step still sees the current time and n steps
        // take n ticks.
        ++ticks;
    }
}

bool SystemTest::stepUntil(int s, int n)
{
    // The state is checked before each step: if it is already s, no step runs and the clock stands
    // still.
    for (int i = 0; i < n && sys->getState() != s; ++i)
        step();
    return sys->getState() == s;
}

void SystemTest::advance(unsigned long t)
{
    // Moves time without running the module; the effect shows at the next step.
    ticks += t;
}

void SystemTest::boot()
{
    // A system the test has already built is kept, together with what the test changed in it.
    if (!sys)
        build();
    ASSERT_TRUE(stepUntil(SYS_IDLE)) << "state " << sys->getState() << " error " << sys->getError();
}

void SystemTest::connectAndSelect()
{
    boot();
    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED));
    ASSERT_EQ(sys->setMode(kScanMode), 0);
}

void SystemTest::startScan()
{
    connectAndSelect();
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_CAPTURE_IDLE)) << "state " << sys->getState() << " error " << sys->getError();
}
