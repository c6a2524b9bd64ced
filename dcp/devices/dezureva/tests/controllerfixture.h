// Test fixture of the property server: the controller in this process (the
// demo model on the simulated board and card, main loop in a thread of its
// own) with its property server on a free loopback port; the protocol
// clients of the tests are in protocolclient.h.
//
// The gtest fixture ControllerServerTest (controllerservertest.h) makes a
// fresh controller for each test:
//   TEST_F(ControllerServerTest, ...) {
//       DcpClient c(controller->url());
//       int32_t state = 0;
//       ASSERT_EQ(0, c.getInt("SystemState", &state));
//   }
#ifndef DEZUREVA_TESTS_CONTROLLERFIXTURE_H
#define DEZUREVA_TESTS_CONTROLLERFIXTURE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dezureva.h"
#include "protocolclient.h"

class DemoModel;
class DemoApp;

namespace dezureva {
namespace test {

struct ControllerOptions {
    // Passed to the server (port 0: a free one the server picks).
    int port = 0;
    int listenTries = 1;
    int listenRetryMs = 2000;
    std::string portFile;
    // The constructor waits until the server listens (else waitListening).
    bool waitForServer = true;
    int receiveTimeoutMs = 30000;
    int checkTimeoutMs = 20;
    // Timeout of the server's connection watchdog (10 ms ticks).
    int watchdogTicks = 6000;
    // A device table to serve instead of the controller's (it must keep the
    // controller's as device 0 to serve the controller's tree).
    const DeviceDesc* devices = nullptr;
    int ndevices = 0;
};

// The controller with its property server. Construction boots it in a fresh
// temporary SCANNER_ROOT and waits until the server listens (started()
// tells whether it did); destruction stops the server (its clients are
// removed with their clean-ups), then the main loop, then the model.
class ControllerUnderTest {
public:
    explicit ControllerUnderTest(const ControllerOptions& options = ControllerOptions());
    ~ControllerUnderTest();
    ControllerUnderTest(const ControllerUnderTest&) = delete;
    ControllerUnderTest& operator=(const ControllerUnderTest&) = delete;

    bool started() const { return serverPort > 0; }
    // Waits until the server listens: started().
    bool waitListening(int timeoutMs);
    int port() const { return serverPort; }
    std::string url() const { return "TCP:127.0.0.1:" + std::to_string(serverPort); }
    const std::string& root() const { return rootDir; }
    DemoModel& model() { return *demoModel; }
    DemoApp& app();

    // The system module's state, read under threadMutex.
    int systemState();
    // Waits until the system module is in state s.
    bool waitForSystemState(int s, int timeoutMs = kEventWaitMs);
    // The controller's log file so far.
    std::string logText() const;
    // Waits until the log holds the line (the time only bounds a controller
    // that never writes it).
    bool waitForLog(const std::string& line, int timeoutMs = kEventWaitMs) const;
    // Waits until the main loop has ended by itself: main()'s result, or
    // -1 when it still runs.
    int waitForExit(int timeoutMs);

private:
    std::string rootDir;
    std::unique_ptr<DemoApp> application;
    std::unique_ptr<DemoModel> demoModel;
    std::thread mainLoop;
    std::atomic<int> exitCode{-1};
    std::atomic<bool> ended{false};
    int serverPort = -1;
};

} // namespace test
} // namespace dezureva

#endif
