// Service actions, the action list, the client connection, the connection
// watchdog and information, the eraser switch, the maintenance settings,
// the disk-space check and the scan-manager clean-up of the system module.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "ini2.h"
#include "scannerpath.h"
#include "testemulator.h"
#include "systemfixture.h"
#include "vroctrl.h"
#include "vroscanmanager.h"
#include "zqtools.h"

namespace {

// The I/O module as a double that records what the actions ask of it.
struct RecordingIo : VROIo {
    std::vector<std::string> calls;
    void note(const std::string& c) { calls.push_back(c); }
    int startPenta(int on) override
    {
        note("startPenta(" + std::to_string(on) + ")");
        return 0;
    }
    int stopPenta() override
    {
        note("stopPenta");
        return 0;
    }
    int startPmt() override
    {
        note("startPmt");
        return 0;
    }
    int stopPmt() override
    {
        note("stopPmt");
        return 0;
    }
    int setLaser(int on) override
    {
        note("setLaser(" + std::to_string(on) + ")");
        return 0;
    }
    int setOpmode(int m) override
    {
        note("setOpmode(" + std::to_string(m) + ")");
        return VROIo::setOpmode(m);
    }
};

// The display with its screen parameters readable.
struct ProbeDisplay : VRODisplay {
    const std::string& param(int i) const { return parameter[i]; }
};

// The system module with its own disk-space check.
struct DiskSystem : TestSystem {
    int checkMemory() override { return VROSystem::checkMemory(); }
};

// Network of the bench.
struct FakeNetwork {
    static std::string address;
    static std::string interface;
    static int getAddress(char* text)
    {
        if (address.empty()) {
            std::strcpy(text, "??:??:??:??");
            return -1;
        }
        std::strcpy(text, address.c_str());
        return 0;
    }
    static int getInterface(char** name)
    {
        static char buffer[16];
        std::strcpy(buffer, interface.c_str());
        *name = buffer;
        return 0;
    }
};
std::string FakeNetwork::address;
std::string FakeNetwork::interface;

// Limits the size of the files this process writes to 0 bytes, so that
// every write of a settings file fails.
class NoFileWrites {
public:
    NoFileWrites()
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~NoFileWrites() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    struct rlimit saved;
};

std::string actionList(VROSystem& sys, int filter)
{
    char* text = nullptr;
    int size = 0;
    EXPECT_EQ(sys.getActionList(&text, &size, filter), 0);
    EXPECT_EQ(size, static_cast<int>(std::strlen(text)) + 1);
    return text;
}

class SystemServiceTest : public SystemTest {
public:
    void SetUp() override
    {
        SystemTest::SetUp();
        recordingIo = new RecordingIo();
        io.reset(recordingIo);
        probe = new ProbeDisplay();
        display.reset(probe);
        FakeNetwork::address = "10.0.0.5";
        FakeNetwork::interface = "eth0";
        VRONetworkInfo net;
        net.getAddress = &FakeNetwork::getAddress;
        net.getInterface = &FakeNetwork::getInterface;
        setNetworkInfo(net);
        setGlobalArray(gInterface, "");
        gSmActiveJobId[0] = 0;
    }
    void TearDown() override
    {
        setNetworkInfo(VRONetworkInfo());
        objpool = nullptr;
        objpoolsize = 0;
        gSmActiveJobId[0] = 0;
        SystemTest::TearDown();
    }
    // The bench with the system's own disk-space check.
    void buildWithDiskCheck()
    {
        sys.reset(new DiskSystem());
        sys->connect(&slot);
        sys->connect(statistic.get(), &erasor, &transport, &sampler, io.get(), display.get(), nullptr, &pool);
    }

    RecordingIo* recordingIo = nullptr;
    ProbeDisplay* probe = nullptr;
};

} // namespace

// The list holds the rows whose mask meets the filter, numbered without
// gaps in table order; row 20 (mask 0) is never listed. A second call
// rebuilds the same text.
TEST_F(SystemServiceTest, ActionListFollowsTheFilter)
{
    build();
    const struct {
        int filter;
        std::vector<int> ids;
    } cases[] = {
        {1, {101, 100, 50, 301, 300, 2, 1, 800, 1000, 1002, 1003, 207, 206, 205, 204, 783, 782, 701, 700}},
        {8, {101, 100}},
        {4, {101, 100, 50, 301, 300, 2, 1, 800}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::string text = actionList(*sys, c.filter);
        EXPECT_EQ(actionList(*sys, c.filter), text);
        ini2 list(text.c_str(), static_cast<int>(text.size()));
        long cnt = -1;
        EXPECT_EQ(list.get("Actions", "cnt", &cnt, -1), 0);
        ASSERT_EQ(cnt, static_cast<long>(c.ids.size()));
        for (size_t n = 0; n < c.ids.size(); ++n) {
            char key[256];
            long id = 0;
            EXPECT_EQ(list.get("Actions", ini2::index(key, "Action#", static_cast<int>(n)), &id, 0), 0);
            EXPECT_EQ(id, c.ids[n]);
            char hint[1024] = "";
            EXPECT_EQ(list.get("Actions", ini2::index(key, "ActionHint#", static_cast<int>(n)), hint), 0);
            for (const actElement& a : sys->getActions()) {
                if (a.id == c.ids[n]) {
                    EXPECT_STREQ(hint, a.hint);
                }
            }
        }
        EXPECT_EQ(list.count("Actions"), 2 * cnt + 1);
    }
    // A model's row (appended after the base rows) is listed with its hint.
    const std::string text = actionList(*sys, 1);
    EXPECT_NE(text.find("Action#18=700"), std::string::npos);
    EXPECT_NE(text.find("ActionHint#0=Try to recover from errors"), std::string::npos);
}

// The polygon mirror, PMT and laser actions drive the I/O module in the
// order of the table.
TEST_F(SystemServiceTest, HardwareActionsDriveTheIoModule)
{
    boot();
    const struct {
        int id;
        std::vector<std::string> calls;
    } cases[] = {
        {205, {"setOpmode(1)", "startPenta(1)"}},
        {204, {"stopPenta", "setOpmode(0)"}},
        {207, {"startPmt"}},
        {206, {"stopPmt"}},
        {783, {"setLaser(1)"}},
        {782, {"setLaser(0)"}},
        {701, {"setOpmode(1)", "startPenta(1)", "setLaser(1)"}},
        {700, {"setLaser(0)", "stopPenta", "setOpmode(0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        recordingIo->calls.clear();
        EXPECT_EQ(sys->action(c.id), 0);
        EXPECT_EQ(recordingIo->calls, c.calls);
    }
    EXPECT_EQ(sys->action(4711), -21);
}

// The eraser actions run over every slot index.
TEST_F(SystemServiceTest, EraserActionsRunOverAllSlots)
{
    build();
    FakeSlot second;
    sys->connect(&second);
    ASSERT_TRUE(stepUntil(SYS_IDLE));
    erasor.enables.clear();
    erasor.stopped.clear();
    EXPECT_EQ(sys->action(301), 0);
    EXPECT_EQ(erasor.enables, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(erasor.started, (std::vector<int>{0, 1}));
    EXPECT_EQ(sys->action(300), 0);
    EXPECT_EQ(erasor.stopped, (std::vector<int>{0, 1}));
}

// Service mode, the display test that only works in it, confirming
// warnings, recover and clearing the scanner.
TEST_F(SystemServiceTest, ModeAndStateActions)
{
    boot();
    EXPECT_EQ(sys->action(800), -1020); // not in service mode
    EXPECT_EQ(display->getOpmode(), 0);

    EXPECT_EQ(sys->action(2), 0);
    EXPECT_EQ(sys->getOpmode(), 1);
    EXPECT_EQ(slot.getOpmode(), 1);
    EXPECT_EQ(sys->action(800), 0);
    EXPECT_EQ(display->getOpmode(), 1);
    EXPECT_EQ(sys->action(800), 0);
    EXPECT_EQ(display->getOpmode(), 0);
    display->setOpmode(5);
    EXPECT_EQ(sys->action(800), 0);
    EXPECT_EQ(display->getOpmode(), 5); // any other mode stays
    EXPECT_EQ(sys->action(1), 0);
    EXPECT_EQ(sys->getOpmode(), 0);
    EXPECT_EQ(sys->action(5), 0);
    EXPECT_EQ(sys->getOpmode(), 2);
    EXPECT_EQ(sys->action(6), 0);
    EXPECT_EQ(sys->getOpmode(), 0);

    transport.setWarning(-10005);
    sys->setWarning(-10018);
    EXPECT_EQ(sys->action(20), 0);
    EXPECT_EQ(transport.getCondition()->code, 0);
    EXPECT_EQ(sys->getCondition()->code, 0);

    slot.fail(-1200);
    EXPECT_EQ(sys->action(101), 0); // outside ERROR the slots recover
    EXPECT_EQ(slot.recovers, 1);
    EXPECT_EQ(sys->action(100), 0); // clearing the scanner restarts at INIT
    EXPECT_EQ(sys->getState(), SYS_INIT);
}

// Action 50 puts the factory modes in place; without a usable factory file
// the modes stay as they are.
TEST_F(SystemServiceTest, ResetModesTakesTheFactoryFile)
{
    boot();
    const std::string factory = "[Mode-{80000001}]\nModeName=Factory start\n";
    const std::string modes = readFile("/opt/modes.ini");
    int count = gConfigurationChangeCount;

    EXPECT_EQ(sys->action(50), -11); // no factory file
    EXPECT_EQ(readFile("/opt/modes.ini"), modes);
    EXPECT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(gConfigurationChangeCount, count);

    writeFile("/opt/modes.default", factory);
    EXPECT_EQ(sys->action(50), 0);
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    ini2 written("/opt/modes.ini");
    char name[1024] = "";
    EXPECT_EQ(written.get("Mode-{80000001}", "ModeName", name), 0);
    EXPECT_STREQ(name, "Factory start");
    EXPECT_EQ(sys->setMode(kScanMode), -1026); // the old modes are gone
}

// Assembly mode is stored as [System] StopAtInit and reaches the slots at
// the next INIT; a failed write keeps the mode as it was.
TEST_F(SystemServiceTest, AssemblyModeActions)
{
    std::string settings = kDeviceIni;
    settings.replace(settings.find("StopAtInit=1"), 12, "StopAtInit=0");
    writeFile("/opt/device.ini", settings);
    boot();
    EXPECT_EQ(slot.initArg, 0);
    int count = gConfigurationChangeCount;
    {
        NoFileWrites blocked;
        EXPECT_EQ(sys->action(1002), -11);
    }
    EXPECT_EQ(sys->assemblyMode, 0);
    EXPECT_EQ(gConfigurationChangeCount, count);

    EXPECT_EQ(sys->action(1002), 0);
    EXPECT_EQ(sys->assemblyMode, 1);
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    ini2 file("/opt/device.ini");
    int stop = -1;
    file.get("System", "StopAtInit", &stop, -1);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(sys->action(1002), 0); // already in assembly mode: nothing written
    EXPECT_EQ(gConfigurationChangeCount, count + 1);

    sys->clearScanner();
    ASSERT_TRUE(stepUntil(SYS_IDLE));
    EXPECT_EQ(slot.initArg, 1);

    EXPECT_EQ(sys->action(1003), 0);
    EXPECT_EQ(sys->assemblyMode, 0);
    file.load("/opt/device.ini");
    file.get("System", "StopAtInit", &stop, -1);
    EXPECT_EQ(stop, 0);
}

TEST_F(SystemServiceTest, RestartActionEndsTheProcess)
{
    // The threadsafe death test starts the test's own file again, which
    // only the kernel can do (binfmt_misc), not the emulator's prefix.
    if (!testemulator::command().empty())
        GTEST_SKIP() << "a death test that starts this file again does not run on an emulator";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    boot();
    EXPECT_EXIT(sys->action(1000), ::testing::ExitedWithCode(0), "");
}

// Connecting clears the selected mode; disconnecting clears the session
// and the active scan-manager job and refuses when nobody was connected.
TEST_F(SystemServiceTest, ConnectionStartsAndEndsASession)
{
    VROScanManager manager;
    VROBase* poolStore[] = {&manager};
    objpool = poolStore;
    objpoolsize = 1;
    gIsSmModeEnabled = 1;
    ASSERT_EQ(manager.addJob("{\"AcquisitionJobUID\":\"job-1\"}"), 0);
    gIsSmModeEnabled = 0;

    connectAndSelect();
    EXPECT_NE(display->getSystemLeds() & 0x0400u, 0u);
    ASSERT_EQ(sys->disconnectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_IDLE));
    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED));
    EXPECT_EQ(sys->getMode(), 0);
    EXPECT_EQ(sys->start(), -2006); // a new client selects its mode first

    setGlobalString(&pAppId, "app");
    setGlobalString(&pUserId, "user");
    setGlobalString(&pImageId, "image");
    setGlobalString(&pExtHeader, "header");
    gImageCreationMode = 1;
    std::strcpy(gSmActiveJobId, "job-1");
    EXPECT_EQ(sys->isConnected(), 1);

    EXPECT_EQ(sys->disconnectDevice(), 0);
    EXPECT_EQ(sys->isConnected(), 0);
    EXPECT_EQ(display->getSystemLeds() & 0x0400u, 0u);
    EXPECT_EQ(pAppId, nullptr);
    EXPECT_EQ(pUserId, nullptr);
    EXPECT_EQ(pImageId, nullptr);
    EXPECT_EQ(pExtHeader, nullptr);
    EXPECT_EQ(ExtHeaderSize, 0);
    EXPECT_EQ(gImageCreationMode, 0);
    EXPECT_STREQ(gSmActiveJobId, "");
    EXPECT_EQ(manager.getJobCount(), 0); // the job left the queue
    EXPECT_EQ(sys->disconnectDevice(), -1020);
}

TEST(SimpleWatchdog, TriggersOnlyWhenEnabledAndPastItsTimeout)
{
    static unsigned long now;
    now = 0xFFFFFF00ul; // the tick counter wraps during the test
    setClockSource([] { return now & 0xFFFFFFFFul; });
    SimpleWatchdog dog(6000);
    EXPECT_EQ(dog.getTimeoutTime(), 6000u);
    now += 100000;
    EXPECT_FALSE(dog.hasTriggered()); // disabled, whatever the time
    dog.enable();
    now += 6000;
    EXPECT_EQ(dog.getElapsedTime(), 6000u);
    EXPECT_FALSE(dog.hasTriggered()); // strictly greater than the timeout
    now += 1;
    EXPECT_TRUE(dog.hasTriggered());
    now += 50000;
    EXPECT_TRUE(dog.hasTriggered()); // stays until reset
    dog.reset();
    EXPECT_FALSE(dog.hasTriggered());
    now += 6001;
    dog.setTime(10000); // a new timeout restarts the watch
    now += 9000;
    EXPECT_FALSE(dog.hasTriggered());
    now += 1001;
    EXPECT_TRUE(dog.hasTriggered());
    dog.disable();
    EXPECT_FALSE(dog.hasTriggered());
    EXPECT_EQ(SimpleWatchdog().getTimeoutTime(), 100u);
    setClockSource(nullptr);
}

// In poll mode a client that reads SystemState in time keeps the
// connection; one that stops reading is dropped; [System] WatchdogEnabled 0
// and disconnecting switch the watch off.
TEST_F(SystemServiceTest, ConnectionWatchdogInPollMode)
{
    gPollMode = 1;
    startScan();
    sys->resetWatchdog();
    for (int i = 0; i < 3; ++i) {
        advance(5999);
        EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 0);
        sys->resetWatchdog();
    }
    advance(6001);
    EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 1);
    sys->disconnectDevice();
    EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 0);
    ASSERT_TRUE(stepUntil(SYS_IDLE));

    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[System]\nWatchdogEnabled=0\n");
    sys->clearScanner();
    startScan();
    advance(100000);
    EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 0);
}

// The display and gInterface show the address of the linked interface;
// the regular tasks follow a change at most every 5 s.
TEST_F(SystemServiceTest, ConnectionInformationFollowsTheNetwork)
{
    build();
    int count = gConfigurationChangeCount;
    step(); // INIT's entry
    EXPECT_EQ(probe->param(2), "IP: 10.0.0.5");
    EXPECT_STREQ(gInterface, "TCP: 10.0.0.5");
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    ASSERT_TRUE(stepUntil(SYS_IDLE));

    // Changes show after the refresh period.
    step();
    FakeNetwork::interface = "wlan0";
    FakeNetwork::address = "192.168.1.7";
    count = gConfigurationChangeCount;
    step(5);
    EXPECT_STREQ(gInterface, "TCP: 10.0.0.5");
    advance(500);
    step();
    EXPECT_EQ(probe->param(2), "IP: 192.168.1.7");
    EXPECT_STREQ(gInterface, "TCP: 192.168.1.7");
    EXPECT_EQ(gConfigurationChangeCount, count + 1);
    advance(501);
    step(); // nothing changed
    EXPECT_EQ(gConfigurationChangeCount, count + 1);

    // Without a link the placeholder is shown.
    FakeNetwork::address = "";
    EXPECT_EQ(sys->initConnectionInformation(), 0);
    EXPECT_EQ(probe->param(2), "IP:");
    EXPECT_STREQ(gInterface, "TCP: ??:??:??:??");

    // Over USB nothing of the network is kept or refreshed.
    sys->setCommunicationType(0);
    EXPECT_EQ(sys->initConnectionInformation(), 0);
    EXPECT_EQ(probe->param(2), "using USB");
    EXPECT_STREQ(gInterface, "USB");
    FakeNetwork::address = "10.1.1.1";
    advance(1000);
    step();
    EXPECT_STREQ(gInterface, "USB");
}

// Outside a scan the eraser state is the selected mode's EraseEnable, also
// after the user switched the erasers; the switch spares busy slots.
TEST_F(SystemServiceTest, EraserSwitch)
{
    writeFile("/opt/modes.ini", std::string(kModesIni) + "EraseEnable=0\n");
    build();
    FakeSlot second;
    sys->connect(&second);
    ASSERT_TRUE(stepUntil(SYS_IDLE));
    EXPECT_EQ(sys->getErasorState(0), 1); // the start mode has no EraseEnable
    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED));
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->getErasorState(0), 0);

    erasor.enables.clear();
    second.busy = 1;
    EXPECT_EQ(sys->setErasorState(1), 0);
    EXPECT_EQ(erasor.enables, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(sys->getErasorState(0), 0);

    erasor.enables.clear();
    erasor.stopped.clear();
    EXPECT_EQ(sys->setErasorState(0), 0);
    EXPECT_EQ(erasor.enables, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(erasor.stopped, (std::vector<int>{0, 1}));
    EXPECT_EQ(sys->getErasorState(0), 0);

    // During a scan the eraser itself answers.
    second.busy = 0;
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_CAPTURE_IDLE));
    erasor.enable(0, 1);
    EXPECT_NE(sys->getErasorState(0), 0);
    erasor.enable(0, 0);
    EXPECT_EQ(sys->getErasorState(0), 0);
}

// The maintenance settings are written to the device file; a failed write
// keeps the old values.
TEST_F(SystemServiceTest, MaintenanceSettingsAreStored)
{
    boot();
    int count = gConfigurationChangeCount;
    {
        NoFileWrites blocked;
        EXPECT_EQ(sys->setMaintenanceInterval(100), -11);
        EXPECT_EQ(sys->setMaintenanceEnabled(1), -11);
    }
    EXPECT_EQ(sys->getMaintenanceInterval(), 4500);
    EXPECT_EQ(gIsMaintenanceSurveillanceEnabled, 0);
    EXPECT_EQ(gConfigurationChangeCount, count);
    EXPECT_EQ(sys->getDeviceIni().find("UserSettings", "MaintenanceInterval"), 0);

    EXPECT_EQ(sys->setMaintenanceInterval(100), 0);
    EXPECT_EQ(sys->setMaintenanceEnabled(1), 0);
    EXPECT_EQ(sys->getMaintenanceInterval(), 100);
    int value = 0;
    EXPECT_EQ(sys->getProperty("MaintenanceInterval", &value), 0);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(gIsMaintenanceSurveillanceEnabled, 1);
    EXPECT_EQ(gConfigurationChangeCount, count + 2);
    ini2 file("/opt/device.ini");
    int interval = 0, enabled = 0;
    file.get("UserSettings", "MaintenanceInterval", &interval, 0);
    file.get("UserSettings", "MaintenanceEnabled", &enabled, 0);
    EXPECT_EQ(interval, 100);
    EXPECT_EQ(enabled, 1);
}

// The scan refuses to start without the free space it needs on the
// temporary path and, when the controller creates the images, on the image
// path too.
TEST_F(SystemServiceTest, DiskSpaceCheck)
{
    mkdir_ex2(scannerPath("/mnt/SD1/x").c_str()); // the image path /mnt/card is missing
    const struct {
        const char* required;
        int imageCreation;
        int result;
    } cases[] = {
        {"0", 0, 0},
        {"1", 0, 0},
        {"1", 1, -11},          // no space can be found on the missing path
        {"1073741824", 0, -11}, // a petabyte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.required) + " " + std::to_string(c.imageCreation));
        writeFile("/opt/device.ini", std::string(kDeviceIni) + "[Storage]\nRequiredSpaceLeft=" + c.required + "\n");
        buildWithDiskCheck();
        ASSERT_TRUE(stepUntil(SYS_IDLE));
        gImageCreationMode = c.imageCreation;
        EXPECT_EQ(sys->checkMemory(), c.result);
    }

    // STARTUP fails with -78.
    gImageCreationMode = 0;
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[Storage]\nRequiredSpaceLeft=1\n");
    buildWithDiskCheck();
    connectAndSelect();
    gImageCreationMode = 1;
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_ERROR));
    EXPECT_EQ(sys->getError(), -78);
}
