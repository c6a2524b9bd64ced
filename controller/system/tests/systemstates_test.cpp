// State machine of the system module over the bench's doubles.
#include <functional>

#include "systemfixture.h"

namespace {

using States = std::vector<int>;

} // namespace

// Every state of the table, reached the way the scanner reaches it: start,
// a scan with a plate, a stop request, a model's problem-solve pause with
// its delayed action, an error with recovery, the spin-down, a restart,
// the service state, a state number outside the table and the final
// unusable state.
TEST_F(SystemTest, WalksTheWholeStateTable)
{
    build();
    EXPECT_EQ(sys->getState(), SYS_INIT);
    boot();

    ASSERT_EQ(sys->connectDevice(), 0);
    step();
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    ASSERT_EQ(sys->start(), 0);
    step(2);
    EXPECT_EQ(sys->getState(), SYS_CAPTURE_IDLE);

    slot.busy = 1; // a plate comes
    step();
    EXPECT_EQ(sys->getState(), SYS_CAPTURING);
    ASSERT_EQ(sys->stopRequest(), 0);
    step(); // slots stopped, plate done
    EXPECT_EQ(sys->getState(), SYS_STOPPING);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED, 5));

    // A model pauses a scan for an action and resumes on recover.
    ASSERT_EQ(sys->start(), 0);
    step(2);
    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    sys->delayedAction = 204;
    sys->enter(SYS_PROBLEM_SOLVE);
    advance(101);
    step();
    EXPECT_EQ(sys->actionsRun, 1); // the delayed action ran on the timeout
    EXPECT_EQ(sys->delayedAction, 0);
    ASSERT_EQ(sys->recover(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_CAPTURING);

    // An error of the sampler stops the scan; recover clears it.
    sampler.fail(-1023);
    step();
    EXPECT_EQ(sys->getState(), SYS_ERROR);
    EXPECT_EQ(sys->getError(), -1153);
    ASSERT_EQ(sys->recover(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_RECOVER);
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);
    EXPECT_EQ(sys->getError(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->disconnectDevice(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);

    // The spin-down is never left by itself; clearing the scanner restarts.
    sys->enter(SYS_SPIN_DOWN);
    advance(101);
    step(3);
    EXPECT_EQ(sys->getState(), SYS_SPIN_DOWN);
    ASSERT_EQ(sys->clearScanner(), 0);
    EXPECT_EQ(sys->getState(), SYS_INIT);
    ASSERT_TRUE(stepUntil(SYS_IDLE, 5));

    sys->enter(SYS_SERVICE);
    step(2);
    EXPECT_EQ(sys->getState(), SYS_SERVICE);

    // A state number outside the table runs no handler.
    sys->setState(50);
    step(3);
    EXPECT_EQ(sys->getState(), 50);

    // Useless slots in ERROR end in USELESS, which nothing leaves.
    sys->enter(SYS_ERROR);
    slot.setState(200);
    step();
    EXPECT_EQ(sys->getState(), SYS_USELESS);
    EXPECT_EQ(sys->clearScanner(), -11);
    EXPECT_EQ(sys->recover(), 0);
    step(3);
    EXPECT_EQ(sys->getState(), SYS_USELESS);

    const States expected = {
        SYS_INITWAIT,  SYS_IDLE,    SYS_CONNECTED,    SYS_STARTUP,   SYS_CAPTURE_IDLE,  SYS_CAPTURING, SYS_STOPPING,
        SYS_CONNECTED, SYS_STARTUP, SYS_CAPTURE_IDLE, SYS_CAPTURING, SYS_PROBLEM_SOLVE, SYS_CAPTURING, SYS_ERROR,
        SYS_RECOVER,   SYS_IDLE,    SYS_CONNECTED,    SYS_IDLE,      SYS_SPIN_DOWN,     SYS_INIT,      SYS_INITWAIT,
        SYS_IDLE,      SYS_SERVICE, SYS_ERROR,        SYS_USELESS,
    };
    EXPECT_EQ(sys->visited, expected);
}

TEST_F(SystemTest, StartUpReadsTheFilesAndSetsUpTheStartMode)
{
    build();
    step();
    EXPECT_EQ(sys->connectDevice(), -1022); // no client before the settings are read
    EXPECT_EQ(display->getSystemLeds(), 0x0300u);
    boot();
    EXPECT_EQ(display->getSystemLeds(), 0x0200u);
    EXPECT_EQ(display->getCurrentScreen(), 1); // ready, with reference and serial number
    EXPECT_NE(display->getAppOutput().find("REF-1"), std::string::npos);
    EXPECT_NE(display->getAppOutput().find("SN0815"), std::string::npos);
    EXPECT_EQ(sys->getMode(), SYS_START_MODE);
    EXPECT_EQ(sys->getModeName(), "Start mode");
    EXPECT_STREQ(gDeviceId, "Vista Scan 0815");
    EXPECT_EQ(slot.inits, 1);
    EXPECT_EQ(slot.initArg, 1); // [System] StopAtInit
    EXPECT_EQ(pool.inits, 1);
    EXPECT_STREQ(sys->getTempFilePath(), "/mnt/SD1/scan.tmp");
    EXPECT_EQ(sys->getError(), 0);
}

struct InitFailure {
    const char* name;
    std::function<void(SystemTest*, TestSystem&, FakeSlot&)> prepare;
    int code;
};

void PrintTo(const InitFailure& f, std::ostream* os)
{
    *os << f.name;
}

class InitFailureTest : public SystemTest, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(InitFailureTest, EndsUseless)
{
    build();
    GetParam().prepare(this, *sys, slot);
    ASSERT_TRUE(stepUntil(SYS_USELESS, 6)) << "state " << sys->getState();
    EXPECT_EQ(sys->getError(), GetParam().code);
    EXPECT_EQ(sys->clearScanner(), -11);
    step(2);
    EXPECT_EQ(sys->getState(), SYS_USELESS);
}

INSTANTIATE_TEST_SUITE_P(
    System, InitFailureTest,
    ::testing::Values(
        InitFailure{"MissingDeviceIni",
                    [](SystemTest* t, TestSystem&, FakeSlot&) { t->writeFile("/opt/device.ini", ""); }, -11},
        InitFailure{"DeviceIniOfNineBytes",
                    [](SystemTest* t, TestSystem&, FakeSlot&) { t->writeFile("/opt/device.ini", "[A]\nb=12\n"); }, -11},
        InitFailure{"NoDeviceId",
                    [](SystemTest* t, TestSystem&, FakeSlot&) {
                        t->writeFile("/opt/device.ini", "[System]\nDeviceSerNo=1\n[Log]\nLogVerbosity=5\n");
                    },
                    -11},
        InitFailure{"BlanknumOutOfRange",
                    [](SystemTest* t, TestSystem&, FakeSlot&) {
                        t->writeFile("/opt/device.ini", "[System]\nDeviceID=a b c\n[Sampling]\nBlanknum=17\n");
                    },
                    -20},
        InitFailure{"StartModeMissing",
                    [](SystemTest* t, TestSystem&, FakeSlot&) {
                        t->writeFile("/opt/modes.ini", "[Mode-{00000010}]\nModeName=Standard\n");
                    },
                    -3},
        InitFailure{"SlotErrorWhileWaiting", [](SystemTest*, TestSystem&, FakeSlot& s) { s.fail(-1104); }, -1153},
        InitFailure{"TemperatureTooHigh", [](SystemTest*, TestSystem& sys, FakeSlot&) { sys.temperature = -1010; },
                    -1010}),
    [](const ::testing::TestParamInfo<InitFailure>& info) { return std::string(info.param.name); });

TEST_F(SystemTest, InitWaitWaitsForBusySlotsAndImagePool)
{
    build();
    slot.busy = 1;
    pool.busy = 1;
    step(4);
    EXPECT_EQ(sys->getState(), SYS_INITWAIT);
    slot.busy = 0;
    step(2);
    EXPECT_EQ(sys->getState(), SYS_INITWAIT);
    pool.busy = 0;
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);
}

TEST_F(SystemTest, InitWaitRaisesMaintenanceAndTemperatureWarnings)
{
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[UserSettings]\nMaintenanceEnabled=1\n");
    build();
    sys->maintenanceDue = 1;
    boot();
    EXPECT_EQ(sys->getWarning(), -10018);

    // A temperature warning is set, and cleared again once it is gone.
    sys->temperature = -10008;
    ASSERT_EQ(sys->clearScanner(), 0);
    ASSERT_TRUE(stepUntil(SYS_IDLE, 5));
    EXPECT_EQ(sys->getWarning(), -10008);
}

// Results of the commands state by state.
TEST_F(SystemTest, CommandResults)
{
    boot();
    EXPECT_EQ(sys->stopRequest(), 0);
    EXPECT_EQ(sys->start(), -1020); // no client yet
    EXPECT_EQ(sys->disconnectDevice(), -1020);
    EXPECT_EQ(sys->connectDevice(), 0);
    EXPECT_EQ(sys->connectDevice(), -7); // a second client
    step();
    ASSERT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->connectDevice(), -7);

    EXPECT_EQ(sys->getMode(), 0); // connect clears the selection
    EXPECT_EQ(sys->start(), -2006);
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->setMode(0x1234), -1026);
    EXPECT_EQ(sys->getMode(), 0);
    EXPECT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->setMode(0x1234), -1026);
    EXPECT_EQ(sys->getMode(), kScanMode); // a failed selection keeps the old one
    EXPECT_EQ(sys->getModeName(), "Standard");

    EXPECT_EQ(sys->start(), 0);
    EXPECT_EQ(sys->start(), -1020); // one is pending
    step();
    EXPECT_EQ(sys->getState(), SYS_STARTUP);
    EXPECT_EQ(sys->start(), 0); // already started
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURE_IDLE);
    EXPECT_EQ(sys->start(), 0);
    EXPECT_EQ(sys->connectDevice(), -7);
    EXPECT_EQ(sys->stopRequest(), 0);
    EXPECT_EQ(sys->stopRequest(), -1020); // one is pending
    EXPECT_EQ(sys->stop(), 0);            // a stop replaces it
    EXPECT_EQ(sys->pendingCommand, SYSCMD_STOP);
    step(); // no plate came: back at once
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->pendingCommand, 0);

    EXPECT_EQ(sys->recover(), 0);
    sys->enter(SYS_SERVICE);
    EXPECT_EQ(sys->start(), -1025);
    EXPECT_EQ(sys->stop(), 0);
    EXPECT_EQ(sys->disconnectDevice(), 0);
    EXPECT_EQ(sys->connectDevice(), 0); // SERVICE accepts a client
    sys->enter(SYS_SPIN_DOWN);
    EXPECT_EQ(sys->disconnectDevice(), 0);
    EXPECT_EQ(sys->connectDevice(), -1020);
}

// A client that connects, selects its mode and starts before the main loop
// has made the change to CONNECTED: the start is taken, not refused.
TEST_F(SystemTest, AStartRightAfterTheConnectWaitsForTheConnectedState)
{
    boot();
    ASSERT_EQ(sys->getState(), SYS_IDLE);
    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->start(), 0);
    EXPECT_EQ(sys->start(), -1020); // one is pending
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    step();
    EXPECT_EQ(sys->getState(), SYS_STARTUP);
}

// A client that disconnects and connects again before the main loop has
// gone back to IDLE is taken, not refused as a second client.
TEST_F(SystemTest, AConnectRightAfterTheDisconnectIsTaken)
{
    boot();
    ASSERT_EQ(sys->connectDevice(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_CONNECTED);
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->disconnectDevice(), 0);
    EXPECT_EQ(sys->connectDevice(), 0);
    EXPECT_EQ(sys->connectDevice(), -7); // now a second client
    EXPECT_EQ(sys->getMode(), 0);        // connect clears the selection
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->start(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_STARTUP);
}

TEST_F(SystemTest, ScanWithOnePlate)
{
    startScan();
    // STARTUP: stream to the client's host, slots started; with the laser
    // on, the sampler waits for the plate.
    EXPECT_EQ(sampler.clears, 1);
    EXPECT_EQ(sampler.transferMode, 0);
    EXPECT_EQ(sampler.starts, 0);
    EXPECT_EQ(slot.starts, 1);
    EXPECT_EQ(pool.sessionStarts, 0);

    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    EXPECT_EQ(sampler.starts, 1);
    step(3);
    EXPECT_EQ(sampler.idles, 0); // the plate is still in the slot
    slot.busy = 0;
    step();
    EXPECT_EQ(sampler.idles, 1); // end of the scan announced once
    EXPECT_EQ(sys->getState(), SYS_CAPTURING);
    step();
    EXPECT_EQ(sys->getState(), SYS_CAPTURE_IDLE);
    EXPECT_EQ(sampler.stops, 1);
    EXPECT_EQ(sampler.idles, 1);

    // A stop request with the sampler idle and no image creation goes back
    // to CONNECTED at once.
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(pool.sessionStops, 1);
    EXPECT_EQ(sys->pendingCommand, 0);
    ASSERT_EQ(sys->disconnectDevice(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);
    EXPECT_EQ(slot.offs, 1);
}

TEST_F(SystemTest, PollModeAndImageCreationChooseTheDataPath)
{
    gPollMode = 1;
    startScan();
    EXPECT_EQ(sampler.transferMode, 1);
    EXPECT_EQ(sampler.destination, "/mnt/SD1/scan.tmp");
    EXPECT_TRUE(sys->getWatchdog().isEnabled());
    EXPECT_EQ(sys->getWatchdog().getTimeoutTime(), 6000u);
    advance(6001);
    EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 1);
    sys->resetWatchdog();
    EXPECT_EQ(sys->hasConnectionWatchdogTriggered(), 0);
    ASSERT_EQ(sys->stop(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED, 4));
    EXPECT_FALSE(sys->getWatchdog().isEnabled());

    // With image creation the pool holds a session; a stop then passes
    // STOPPING even with the sampler idle.
    gImageCreationMode = 1;
    ASSERT_EQ(sys->start(), 0);
    step(2);
    ASSERT_EQ(sys->getState(), SYS_CAPTURE_IDLE);
    EXPECT_EQ(pool.sessionStarts, 1);
    EXPECT_EQ(sampler.transferMode, 2);
    sampler.running = 0;
    ASSERT_EQ(sys->stop(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_STOPPING);
}

TEST_F(SystemTest, StopRequestWhileCapturingDrainsThroughStopping)
{
    startScan();
    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    sampler.bufferLevel = 3;
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_STOPPING);
    int stops = sampler.stops;
    step(3);
    EXPECT_EQ(sampler.stops, stops); // data still in the buffer
    sampler.bufferLevel = 0;
    step();
    EXPECT_EQ(sampler.idles, 1);
    EXPECT_EQ(sampler.stops, stops);
    pool.busy = 1; // the pool still writes images
    step();
    EXPECT_EQ(sampler.stops, stops + 1);
    int sessionStops = pool.sessionStops;
    step(3);
    EXPECT_EQ(sys->getState(), SYS_STOPPING);
    pool.busy = 0;
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sampler.stops, stops + 1);
    EXPECT_EQ(sampler.halts, 0);
    EXPECT_EQ(pool.sessionStops, sessionStops);
}

// A stop request whose plates never come to an end (a slot that stays busy
// behind a transport that does not stop) ends after a minute in ERROR, the
// transport and the sampler halted; Recover leaves it. A stop that only
// waits for the image pool's writing is not cut short.
TEST_F(SystemTest, StopThatDoesNotFinishEndsInErrorAfterAMinute)
{
    startScan();
    slot.busy = 1;
    transport.running = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_STOPPING);
    advance(5990);
    step();
    EXPECT_EQ(sys->getState(), SYS_STOPPING);
    EXPECT_EQ(transport.halts, 0);
    advance(20);
    step();
    ASSERT_EQ(sys->getState(), SYS_ERROR);
    EXPECT_EQ(sys->getError(), -1153);
    EXPECT_EQ(transport.halts, 1);
    EXPECT_EQ(sampler.halts, 1);
    EXPECT_GE(pool.sessionStops, 1);

    slot.busy = 0;
    ASSERT_EQ(sys->recover(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED, 5)) << "state " << sys->getState();
    EXPECT_EQ(sys->getError(), 0);

    // The slots are done; the image pool writes for longer than a minute.
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_CAPTURE_IDLE, 5));
    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_STOPPING);
    slot.busy = 0;
    pool.busy = 1;
    step(3);
    advance(12000);
    step();
    EXPECT_EQ(sys->getState(), SYS_STOPPING);
    pool.busy = 0;
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(transport.halts, 1);
}

// A stop that reaches STOPPING (here through a disconnect while the stop
// request winds down) halts the sampler at once.
TEST_F(SystemTest, StopInStoppingHaltsAtOnce)
{
    startScan();
    slot.busy = 1;
    step();
    sampler.bufferLevel = 5;
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_STOPPING);
    EXPECT_EQ(sys->disconnectDevice(), -10007);
    EXPECT_EQ(sys->pendingCommand, SYSCMD_STOP);
    step();
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sampler.halts, 1);
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);
}

struct DisconnectCase {
    const char* name;
    int recoverAbility;
    int command;
    int transferMode;
    int recovered;
    int halts;
};

void PrintTo(const DisconnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisconnectDuringScan : public SystemTest, public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(DisconnectDuringScan, WindsTheScanDownToIdle)
{
    const DisconnectCase& c = GetParam();
    pool.recoverAbility = c.recoverAbility;
    startScan();
    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    EXPECT_EQ(sys->disconnectDevice(), -10007);
    EXPECT_EQ(sys->isConnected(), 0);
    EXPECT_EQ(sys->pendingCommand, c.command);
    EXPECT_EQ(sampler.transferMode, c.transferMode);
    EXPECT_EQ(pool.recovered, c.recovered);
    ASSERT_TRUE(stepUntil(SYS_IDLE, 10)) << "state " << sys->getState();
    EXPECT_EQ(sampler.halts, c.halts);
    EXPECT_EQ(sys->connectDevice(), 0);
}

INSTANTIATE_TEST_SUITE_P(System, DisconnectDuringScan,
                         ::testing::Values(DisconnectCase{"PoolKeepsTheImages", 1, SYSCMD_STOP_REQUEST, 2, 1, 0},
                                           DisconnectCase{"StopAtOnce", 0, SYSCMD_STOP, 0, 0, 1}),
                         [](const ::testing::TestParamInfo<DisconnectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SystemTest, StartUpFailuresEndInError)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int code;
    };
    const Case cases[] = {
        {"disk full", [this] { sys->memory = -11; }, -78},
        {"set-up", [this] { sys->setupFailure = -20; }, -1026},
        {"sampler start",
         [this] {
             sampler.startResult = -1023;
             io->setLaserPower(0);
         },
         -1153},
        {"slot start", [this] { slot.startResult = -11; }, -11},
        {"temperature", [this] { sys->temperature = -1150; }, -1150},
    };
    connectAndSelect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys->memory = 0;
        sys->setupFailure = 0;
        sys->temperature = 0;
        sampler.startResult = 0;
        slot.startResult = 0;
        c.prepare();
        ASSERT_EQ(sys->start(), 0);
        step(2);
        EXPECT_EQ(sys->getState(), SYS_ERROR);
        EXPECT_EQ(sys->getError(), c.code);
        // Back to CONNECTED for the next case.
        sys->memory = 0;
        sys->setupFailure = 0;
        sys->temperature = 0;
        sampler.startResult = 0;
        slot.startResult = 0;
        sampler.running = 0;
        io->setLaserPower(8);
        ASSERT_EQ(sys->recover(), 0);
        ASSERT_TRUE(stepUntil(SYS_CONNECTED, 5)) << "state " << sys->getState();
    }
}

TEST_F(SystemTest, ErrorStopsTheScanAndRecoverClearsIt)
{
    startScan();
    int slotStops = slot.stops;
    sampler.fail(-1023);
    step();
    ASSERT_EQ(sys->getState(), SYS_ERROR);
    EXPECT_EQ(sys->getError(), -1153);
    EXPECT_GT(slot.stops, slotStops);
    EXPECT_EQ(erasor.stopped, std::vector<int>{0});
    EXPECT_GE(pool.sessionStops, 1);
    EXPECT_EQ(sys->start(), -1020);
    EXPECT_NE(display->getSystemLeds() & 0x0800u, 0u);
    // The error screen shows the scanner's condition: the sampler's error.
    EXPECT_NE(display->getTextOutput().find("-1023"), std::string::npos);

    // RECOVER lets the sampler recover and, with its error gone, clears
    // the system's error and returns to IDLE.
    ASSERT_EQ(sys->recover(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_RECOVER);
    EXPECT_EQ(sampler.recovers, 1);
    step();
    EXPECT_EQ(sys->getState(), SYS_IDLE);
    EXPECT_EQ(sys->getError(), 0);
    EXPECT_EQ(display->getSystemLeds() & 0x0800u, 0u);
}

TEST_F(SystemTest, RecoverFallsBackToErrorWhileTheTemperatureStaysHigh)
{
    startScan();
    sys->temperature = -1010;
    advance(101);
    step(); // the state timeout checks the temperature
    ASSERT_EQ(sys->getState(), SYS_ERROR);
    EXPECT_EQ(sys->getError(), -1010);
    ASSERT_EQ(sys->recover(), 0);
    step(3);
    ASSERT_EQ(sys->getState(), SYS_RECOVER);
    advance(2990);
    step();
    EXPECT_EQ(sys->getState(), SYS_RECOVER);
    advance(20);
    step();
    EXPECT_EQ(sys->getState(), SYS_ERROR);
    EXPECT_EQ(sys->getError(), -1010);

    sys->temperature = 0;
    ASSERT_EQ(sys->recover(), 0);
    step(2);
    EXPECT_EQ(sys->getState(), SYS_IDLE);
    EXPECT_EQ(sys->getError(), 0);
}

TEST_F(SystemTest, BufferLevelSuspendsAndResumesTheSlotsWithHysteresis)
{
    startScan();
    slot.busy = 1;
    step();
    ASSERT_EQ(sys->getState(), SYS_CAPTURING);
    const struct {
        int level;
        int suspends;
        int resumes;
    } rows[] = {{10, 0, 0}, {11, 1, 0}, {40, 1, 0}, {5, 1, 0}, {4, 1, 1}, {8, 1, 1}, {11, 2, 1}};
    for (const auto& r : rows) {
        sampler.bufferLevel = r.level;
        step();
        EXPECT_EQ(slot.suspends, r.suspends) << "level " << r.level;
        EXPECT_EQ(slot.resumes, r.resumes) << "level " << r.level;
    }
}

TEST_F(SystemTest, CaptureIdleSetsUpForTheReportedPlateSize)
{
    startScan();
    slot.ipResult = 0;
    slot.ipWidth = 31;
    slot.ipHeight = 41;
    erasor.enable(0, 1);
    slot.busy = 1;
    int setups = sys->setupCalls;
    step();
    EXPECT_EQ(sys->getState(), SYS_CAPTURING);
    EXPECT_EQ(sys->setupCalls, setups + 1);
    // No setting gives the largest plate size, so a reported size is
    // capped to 0, which leaves the size to the mode.
    EXPECT_EQ(sys->lastSetupWidth, 0);
    EXPECT_EQ(sys->lastSetupHeight, 0);
    EXPECT_NE(erasor.isEnabled(0), 0);
}

TEST_F(SystemTest, StandbyStopsTheMirrorOnlyWhenEnabled)
{
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[PentaPrisma]\nUseStandby=1\nTimeToStandby=60\n");
    connectAndSelect();
    EXPECT_EQ(sys->standbyArmed, 1);
    advance(5900);
    step();
    EXPECT_EQ(sys->standbyArmed, 1);
    advance(200);
    step();
    EXPECT_EQ(sys->standbyArmed, 0); // mirror stopped

    // Armed again by the stop request of the next scan.
    ASSERT_EQ(sys->start(), 0);
    step(2);
    ASSERT_EQ(sys->stopRequest(), 0);
    EXPECT_EQ(sys->standbyArmed, 1);
}

TEST_F(SystemTest, StandbyNeverStopsTheMirrorWhenDisabled)
{
    connectAndSelect();
    advance(60000);
    step(2);
    EXPECT_EQ(sys->standbyArmed, 1);
}

TEST_F(SystemTest, OpmodeReachesTheDrivenModules)
{
    boot();
    ASSERT_EQ(sys->setOpmode(1), 0);
    EXPECT_EQ(sys->getOpmode(), 1);
    EXPECT_EQ(slot.getOpmode(), 1);
    EXPECT_EQ(erasor.getOpmode(), 1);
    EXPECT_EQ(transport.getOpmode(), 1);
    EXPECT_EQ(sampler.getOpmode(), 1);
    EXPECT_NE(display->getSystemLeds() & 0x1000u, 0u);
    display->setOpmode(1); // display test of the service mode
    ASSERT_EQ(sys->setOpmode(0), 0);
    EXPECT_EQ(slot.getOpmode(), 0);
    EXPECT_EQ(display->getOpmode(), 0);
    EXPECT_EQ(display->getSystemLeds() & 0x1000u, 0u);
}

// The first start after INIT checks the eraser lamp starts against their
// limit; the counters live in the simulated EEPROM.
TEST_F(SystemTest, LampCyclesAndMaintenanceFollowTheCounters)
{
    ASSERT_TRUE(statistic->startCounting());
    statistic->Event(STAT_ERASE_STARTS_1, 40000, 0);
    statistic->Event(STAT_SYSTEM_ON_TIME, 4500 * 3600 + 1, 0);
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[UserSettings]\nMaintenanceEnabled=1\n");
    connectAndSelect();
    EXPECT_EQ(sys->getWarning(), -10018); // maintenance due
    EXPECT_EQ(sys->start(), -10003);
    EXPECT_EQ(sys->getWarning(), -10003);
    step(2);
    EXPECT_EQ(sys->getState(), SYS_CAPTURE_IDLE);
    ASSERT_EQ(sys->stop(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->start(), 0); // checked once per INIT
}

// The maintenance warning goes at the next start once the maintenance is no
// longer due (here the last service taken over by the counters).
TEST_F(SystemTest, TheMaintenanceWarningGoesAtTheStartAfterTheMaintenance)
{
    ASSERT_TRUE(statistic->startCounting());
    statistic->Event(STAT_SYSTEM_ON_TIME, 4500 * 3600 + 1, 0);
    writeFile("/opt/device.ini", std::string(kDeviceIni) + "[UserSettings]\nMaintenanceEnabled=1\n");
    connectAndSelect();
    ASSERT_EQ(sys->getWarning(), -10018);
    EXPECT_EQ(sys->start(), 0);
    EXPECT_EQ(sys->getWarning(), -10018) << "still due";
    step(2);
    ASSERT_EQ(sys->stop(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED, 5));

    statistic->Memorize(STAT_LAST_SERVICE_ON_TIME, statistic->getEvent(STAT_SYSTEM_ON_TIME));
    EXPECT_EQ(sys->start(), 0);
    EXPECT_EQ(sys->getWarning(), 0);
    EXPECT_EQ(sys->getCondition()->code, 0);
}

// A command that the last client left behind is not carried over to the
// next one: neither a start that CONNECTED had not taken yet (it would
// start a scan nobody asked for) nor the stop request of a disconnect
// while STOPPING winds the scan down (it would refuse the next start).
TEST_F(SystemTest, CommandsOfTheLastClientDoNotReachTheNext)
{
    connectAndSelect();
    ASSERT_EQ(sys->start(), 0);
    ASSERT_EQ(sys->disconnectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_IDLE, 3));
    ASSERT_EQ(sys->connectDevice(), 0);
    step(3);
    EXPECT_EQ(sys->getState(), SYS_CONNECTED);
    EXPECT_EQ(sys->getError(), 0);

    pool.recoverAbility = 1;
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    ASSERT_EQ(sys->start(), 0);
    ASSERT_TRUE(stepUntil(SYS_CAPTURE_IDLE, 3));
    slot.busy = 1;
    step();
    sampler.bufferLevel = 5;
    ASSERT_EQ(sys->stopRequest(), 0);
    step();
    ASSERT_EQ(sys->getState(), SYS_STOPPING);
    EXPECT_EQ(sys->disconnectDevice(), -10007);
    sampler.bufferLevel = 0;
    ASSERT_TRUE(stepUntil(SYS_IDLE, 10)) << "state " << sys->getState();

    ASSERT_EQ(sys->connectDevice(), 0);
    ASSERT_TRUE(stepUntil(SYS_CONNECTED, 3));
    ASSERT_EQ(sys->setMode(kScanMode), 0);
    EXPECT_EQ(sys->start(), 0);
    step();
    EXPECT_EQ(sys->getState(), SYS_STARTUP);
}
