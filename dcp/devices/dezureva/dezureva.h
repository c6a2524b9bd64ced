// The controller's property server: the property protocol served on TCP
// port 2006 from the controller's property table.
//
// installPropertyServer() fills the controller application's start hook:
// at start the protocol log goes through the controller's log ("[DCP] "
// prefix), the server thread registers the table and runs dcp_server(),
// which listens, serves every connected client in turn, accepts new ones
// and drops the connected client when a connection watchdog expires.
#ifndef DEZUREVA_DEZUREVA_H
#define DEZUREVA_DEZUREVA_H

#include <string>

#include "dcpport.h"
#include "proptable.h"

class vroctrl;

namespace dezureva {

struct ServerSettings {
    // TCP port; 0 takes any free port (tests). The environment variable
    // SCANNER_DCP_PORT sets it for a process whose code does not.
    int port = 2006;
    // Local address to listen on (dotted IPv4); empty: every address.
    std::string bindAddress;
    // Time a client may take to complete a packet, or between two slices of
    // a sliced write, before it is dropped (ms).
    int receiveTimeoutMs = 30000;
    // Longest wait of one pass for requests (ms).
    int checkTimeoutMs = 20;
    // Timeout of the server's connection watchdog, in 10 ms ticks.
    int watchdogTicks = 6000;
    // A port that cannot be had (another program holds it) is tried this
    // many times, listenRetryMs apart, each failure logged; then the server
    // gives up and the controller ends with kServerCannotListen.
    int listenTries = 5;
    int listenRetryMs = 2000;
    // When not empty: the file the server writes the port it listens on to
    // (decimal, one line; written whole, then renamed into place), for a
    // launcher that started it on port 0. The environment variable
    // SCANNER_DCP_PORT_FILE sets it for a process whose code does not.
    std::string portFile;
};
void setServerSettings(const ServerSettings& settings);
// The settings in force (SCANNER_DCP_PORT and SCANNER_DCP_PORT_FILE applied).
ServerSettings serverSettings();

// The device table the server registers (default: the controller's).
void setServedDevices(const DeviceDesc* devices, int n);

// Fills the controller's property-server start hook.
void installPropertyServer();

// The log hook: installs log_dcp as the protocol library's log function.
void dcp_log_init(vroctrl* app);
// Drops debug lines below verbosity 8, maps the levels to the controller's
// (error 3, debug and verbose 7), and writes "[DCP] " and the message
// through the controller's log, which orders its lines itself: it never
// waits for threadMutex. No code should log through it while holding
// threadMutex (such lines are counted as breaches of that rule).
void log_dcp(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Version texts of the library as the controller reports them.
const char* get_dcp_version();
int dcDeviceGetDllVersion(DCDevice* device, int* major, int* minor, const char** text);
// The controller's texts of the status codes.
const char* dcGetErrorString(int code);

// The server loop; returns -1 when the socket cannot be made (after the
// tries of listenTries), 0 after a stop request.
int dcp_server(vroctrl* app);

// Ends the server loop at its next turn (the clients are disconnected as
// on removal).
void requestServerStop();
// Waits until the server listens: its port, or -1 when it failed or did not
// come up in time.
int waitServerListening(int timeoutMs);
// Waits until the server loop has ended: true when it has.
bool waitServerStopped(int timeoutMs);
// Number of connected clients (as last counted by the server thread).
int serverClientCount();
// Waits until the server thread has counted n clients: false when the time
// ran out first.
bool waitServerClientCount(int n, int timeoutMs);

} // namespace dezureva

#endif
