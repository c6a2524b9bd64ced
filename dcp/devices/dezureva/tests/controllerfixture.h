// Test fixture of the property server: the controller in this process (the
// demo model on the simulated board and card, main loop in a thread of its
// own) with its property server on a free loopback port, and a protocol
// client (the project's client library) with short calls for the tests.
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

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dcpclient.h"
#include "dezureva.h"

class DemoModel;
class DemoApp;

namespace dezureva {
namespace test {

struct ControllerOptions {
    // Passed to the server (the port is always a free one).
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
    int port() const { return serverPort; }
    std::string url() const { return "TCP:127.0.0.1:" + std::to_string(serverPort); }
    const std::string& root() const { return rootDir; }
    DemoModel& model() { return *demoModel; }
    DemoApp& app();

    // The system module's state, read under threadMutex.
    int systemState();
    // Waits until the system module is in state s.
    bool waitForSystemState(int s, int timeoutMs = 10000);
    // The controller's log file so far.
    std::string logText() const;

private:
    std::string rootDir;
    std::unique_ptr<DemoApp> application;
    std::unique_ptr<DemoModel> demoModel;
    std::thread mainLoop;
    int serverPort = -1;
};

// One protocol connection. Every call answers the protocol's code.
class DcpClient {
public:
    explicit DcpClient(const std::string& url);
    ~DcpClient();
    DcpClient(const DcpClient&) = delete;
    DcpClient& operator=(const DcpClient&) = delete;

    bool connected() const { return dev != nullptr; }
    int openResult() const { return openCode; }
    DCDevice* device() { return dev; }

    // The token of a name or path ("File.test"); DC_TOKEN_NONE when unknown.
    dctoken token(const std::string& name);
    int parseName(const std::string& name, dctoken* t);
    // Children of a node in listing order.
    std::vector<dctoken> children(dctoken parent);
    std::string name(dctoken t);
    // Type and length of a property.
    int describe(dctoken t, DCValue* desc);

    int getInt(const std::string& name, int32_t* out);
    int getInt(dctoken t, int32_t* out);
    int setInt(const std::string& name, int32_t value);
    int setInt(dctoken t, int32_t value);
    int getFloat(dctoken t, float* out);
    int setFloat(dctoken t, float value);
    // A text into a client buffer of `room` bytes; *needed gets the length
    // the controller asked for when it answers -2347.
    int getText(const std::string& name, std::string* out, uint32_t room = 65536, uint32_t* needed = nullptr);
    int getText(dctoken t, std::string* out, uint32_t room = 65536, uint32_t* needed = nullptr);
    int setText(const std::string& name, const std::string& text);
    int setText(dctoken t, const std::string& text);
    int getBytes(dctoken t, std::vector<uint8_t>* out, uint32_t room);
    int setBytes(dctoken t, const std::vector<uint8_t>& bytes);
    // A command (DC_COMMAND) with its value.
    int command(const std::string& name, int32_t value = 0);

private:
    DCDevice* dev = nullptr;
    int openCode = 0;
};

} // namespace test
} // namespace dezureva

#endif
