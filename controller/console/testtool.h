// The service console object of the controller (TCon): the console on the
// controller's terminal (screen thread, console switch t or automatic-test
// switch a) and for one TCP client on port 2005 at any time.
//
// The main loop calls execute() once per 10 ms tick while it holds
// threadMutex: it serves the TCP client. Each client that is let in starts
// at the console's first screen, the whole screen drawn, with nothing left
// of the client before (menus, waiting keys, the line editor). The first key of each chunk the
// client sends goes into the console's key queue; the top menu's back key
// says goodbye and closes the connection instead of ending the console. A
// screen goes out at most every 300 ms and every key postpones it by
// 300 ms: with the screen thread running, the whole view screen; without
// it, the console runs inside execute() (inline) and the client gets the
// changed rows only.
//
// The listening socket is opened on the first step, from section [Console]
// of /opt/device.ini:
//   Port            TCP port, default 2005 (0: no TCP console)
//   ListenAddress   dotted IPv4 address to listen on, default 127.0.0.1
//   PasswordHash    salted hash of the service password (vroconsolepass)
// The console gives whoever connects full control of laser, high voltage
// and motors, so it listens on the loopback address unless ListenAddress
// names another one; then a client must give the service password after the
// greeting, within ten seconds (a silent client is closed and the next one
// served), and without a well-formed PasswordHash the console stays on the
// loopback address. There is no built-in password. Only the panel reads the
// hash over the property protocol.
#ifndef CONTROLLER_CONSOLE_TESTTOOL_H
#define CONTROLLER_CONSOLE_TESTTOOL_H

#include <pthread.h>

#include <cstdint>
#include <string>

#include "vrolinks.h"
#include "vronetwork.h"

class TestTool;

// The model's console add-on, as the application registers it
// (vroctrl::setTestToolAddOn): called once with the console object.
typedef void (*ConsoleAddOnFunction)(TestTool* console);

// The network settings of the console.
struct ConsoleNetSettings {
    static const int kDefaultPort = 2005;
    // False with Port=0: no TCP console.
    bool enabled = true;
    std::string address = "127.0.0.1";
    // 0 here takes any free port (tests).
    int port = kDefaultPort;
    std::string passwordHash;
    // A client must give the password (not on a loopback address).
    bool passwordRequired = false;
    // The file that receives the port listened on (SCANNER_CONSOLE_PORT_FILE;
    // none when empty).
    std::string portFile;

    // From [Console] of /opt/device.ini; a setting that cannot be used is
    // logged and replaced by its safe default. With SCANNER_CONSOLE_PORT_FILE
    // and no port of SCANNER_CONSOLE_PORT, an enabled console listens on a
    // port the kernel picks and writes it to that file, so that a test's
    // console cannot collide with another program's port.
    static ConsoleNetSettings fromDeviceSettings();
};

class TestTool : private VRONetwork, public VROConsoleLink {
public:
    // The ticks between two screens (300 ms).
    static const uint32_t kScreenTicks = 30;
    // Ticks a client has to give the password (then it is closed and the
    // next client is served), and the pause after a wrong one during which
    // no client is served.
    static const uint32_t kLoginTicks = 1000;
    static const uint32_t kLoginPauseTicks = 300;

    TestTool();
    ~TestTool() override;

    // One tick of the TCP side (caller holds threadMutex).
    int execute() override;

    // Calls the add-on (a ConsoleAddOnFunction) with this object.
    int appendTest(void* addOn) override;
    // The screen thread, which takes mutex around its work: 0 or the error.
    int start(pthread_mutex_t* mutex) override;
    // Asks the screen thread to end.
    virtual int stop();
    int isRunning() override;
    virtual void setInteractive(bool on);
    // Queues the keys of the text in order; their number.
    int setCommand(char* keys) override;
    virtual int setCommand(char key);

    // The screen for a client (see the header comment).
    void getScreen(std::string& out);

    // Opens the listener with these settings now (the first step then does
    // not read them): whether it listens.
    bool listen(const ConsoleNetSettings& settings);

    using VRONetwork::clientDescriptor;
    using VRONetwork::hasClient;
    using VRONetwork::isListening;
    using VRONetwork::listeningPort;
    using VRONetwork::pendingBytes;

    static const char* const kPasswordPrompt;
    static const char* const kDeniedText;

protected:
    std::string ConnectionAccepted() override;

private:
    // A chunk from a client that has not given the password yet.
    void takePassword(const std::string& chunk);
    // Closes the client; with pause, no client is served for a while.
    void denyClient(const char* why, bool pause);
    // A client may use the console now: it starts at the first screen.
    void admitClient();

    bool primed = false;
    // Inline: the next screen starts the console over for a new client.
    bool startOver = false;
    uint32_t lastScreenTime = 0;
    bool configured = false;
    ConsoleNetSettings settings;
    // The client has yet to give the password.
    bool loginPending = false;
    std::string password;
    uint32_t loginStart = 0;
    // After a wrong password no client is served until this tick.
    bool pausing = false;
    uint32_t pauseStart = 0;
};

#endif
