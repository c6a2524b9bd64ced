// The in-process controller and the protocol client of the server's tests.
#include "controllerfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "demoapp.h"
#include "demomodel.h"
#include "log.h"
#include "propengine.h"
#include "simboard.h"
#include "vroglobals.h"
#include "vrosystem.h"
#include "zqtools.h"

namespace dezureva {
namespace test {

namespace {

// The demo controller without a local terminal.
class TestApp : public DemoApp {
protected:
    int pollKey() override { return -1; }
};

} // namespace

// If the temporary directory can't be made, the constructor returns early: serverPort stays -1, so
// started() is false, and application and demoModel stay null, so app(), model() and systemState()
// must not be used.
ControllerUnderTest::ControllerUnderTest(const ControllerOptions& options)
{
    char pattern[] = "/tmp/dezureva-test-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    rootDir = pattern;
    // The environment belongs to the whole process, as do the globals reset below, so only one
    // controller can live at a time.
    setenv("SCANNER_ROOT", rootDir.c_str(), 1);
    connected = 0;
    gImageCreationMode = 0;
    gPollMode = 0;

    ServerSettings settings;
    settings.port = options.port;
    settings.listenTries = options.listenTries;
    settings.listenRetryMs = options.listenRetryMs;
    settings.portFile = options.portFile;
    settings.bindAddress = "127.0.0.1";
    settings.receiveTimeoutMs = options.receiveTimeoutMs;
    settings.checkTimeoutMs = options.checkTimeoutMs;
    settings.watchdogTicks = options.watchdogTicks;
    setServerSettings(settings);
    setServedDevices(options.devices, options.ndevices);
    installPropertyServer();

    // The application object first, then the modules and the pool.
    application.reset(new TestApp());
    demoModel.reset(new DemoModel());
    application->setModel(demoModel.get());
    // exitCode is stored before ended, so a waitForExit() that sees ended set reads main()'s real
    // result.
    mainLoop = std::thread([this] {
        char name[] = "vrodemo";
        char* argv[] = {name, nullptr};
        exitCode = application->main(1, argv);
        ended = true;
    });
    if (options.waitForServer)
        waitListening(20000);
}

bool ControllerUnderTest::waitListening(int timeoutMs)
{
    serverPort = waitServerListening(timeoutMs);
    return started();
}

ControllerUnderTest::~ControllerUnderTest()
{
    requestServerStop();
    waitServerStopped(20000);
    if (application)
        application->requestStop();
    // The thread uses both the application and the model, so it must be joined before either is
    // freed. After an early return of the constructor there is no thread to join.
    if (mainLoop.joinable())
        mainLoop.join();
    demoModel.reset();
    application.reset();
    // The log channels of this run go with it.
    Log* connection = exchangeConnectLog(nullptr);
    // Both channels can be the same object, which must be deleted only once.
    Log* standard = exchangeStandardLog(nullptr);
    if (connection != standard)
        delete connection;
    delete standard;
    stopSimulatedBoard();
    setServedDevices(nullptr, 0);
    // A test may have served a table of its own; the controller's is registered again so that no
    // pointer to the test's stays behind.
    register_proplist(g_devices, g_ndevices);
    dcSetLogFunc(nullptr);
    if (!rootDir.empty())
        remove_ex_recursive(rootDir.c_str());
    unsetenv("SCANNER_ROOT");
}

DemoApp& ControllerUnderTest::app()
{
    return *application;
}

int ControllerUnderTest::systemState()
{
    pthread_mutex_lock(&threadMutex);
    const int s = demoModel->system().getState();
    pthread_mutex_unlock(&threadMutex);
    return s;
}

bool ControllerUnderTest::waitForSystemState(int s, int timeoutMs)
{
    // Only the sleeps are counted, so the real wait can exceed timeoutMs: 20000 allows 4000 polls
    // plus their locking time. A state held for less than 5 ms can be missed.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (systemState() == s)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return systemState() == s;
}

int ControllerUnderTest::waitForExit(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && !ended; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ended ? exitCode.load() : -1;
}

std::string ControllerUnderTest::logText() const
{
    // The open generation of the log file.
    std::ifstream f(rootDir + "/opt/log/vro.log.001", std::ios::binary);
    // A log file that doesn't exist yet gives an empty string, so waitForLog() just keeps polling.
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool ControllerUnderTest::waitForLog(const std::string& line, int timeoutMs) const
{
    // Each poll rereads the open generation from its start, and a line that has moved to an older
    // generation is no longer found.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (logText().find(line) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return logText().find(line) != std::string::npos;
}

} // namespace test
} // namespace dezureva
