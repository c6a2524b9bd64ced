// The console object: the TCP client's keys and screens, the service
// password, the screen thread.
#include "testtool.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "atomicfile.h"
#include "console.h"
#include "consolelogin.h"
#include "envport.h"
#include "ini2.h"
#include "scannerpath.h"
#include "vroglobals.h"

// Serves one TCP client at a time with the console's keys and screens, driven by execute(), which
// the main loop calls once a step. A step opens the listener if that was never tried, sits out a
// pause after a wrong password, takes input, and then sends a screen when one is due. While
// loginPending is set, input goes to takePassword() and no screen is sent. Screens come from the
// screen thread's buffer if that thread runs, otherwise getScreen() runs the console itself;
// primed and startOver carry over what the next screen must redraw.
const char* const TestTool::kPasswordPrompt = "Service password: ";
const char* const TestTool::kDeniedText = "Access denied.\n\r";

namespace {

const char* const kLoopback = "127.0.0.1";

bool isLoopbackAddress(const std::string& address)
{
    struct in_addr a;
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret)
{
    // Writing through a volatile pointer keeps the compiler from dropping the writes as dead
    // stores just before clear().
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; p && i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace

ConsoleNetSettings ConsoleNetSettings::fromDeviceSettings()
{
    ConsoleNetSettings s;
    ini2 device(scannerPath("/opt/device.ini").c_str());
    long port = kDefaultPort;
    device.get("Console", "Port", &port, static_cast<long>(kDefaultPort));
    if (port < 0 || port > 65535) {
        slog(3, "service console: [Console] Port=%ld is no TCP port, %d used", port, kDefaultPort);
        port = kDefaultPort;
    }
    // A second controller on the same machine names its own port, as
    // SCANNER_DCP_PORT does for the property server.
    const int named = environmentPort("SCANNER_CONSOLE_PORT");
    // The environment wins over the file, even over Port=0 there; a named port of 0 turns the
    // console off.
    if (named >= 0) {
        slog(5, "service console: port %d of SCANNER_CONSOLE_PORT", named);
        port = named;
    } else if (const char* text = std::getenv("SCANNER_CONSOLE_PORT")) {
        if (*text)
            slog(3, "service console: SCANNER_CONSOLE_PORT is no TCP port, port %ld used", port);
    }
    // Decided before the port file below can set the port to 0: there 0 lets the system pick a
    // free port, and must not read as "off".
    s.enabled = port != 0;
    s.port = static_cast<int>(port);
    if (const char* file = std::getenv("SCANNER_CONSOLE_PORT_FILE")) {
        s.portFile = file;
        if (!s.portFile.empty() && named < 0)
            s.port = 0;
    }

    char address[1024] = "";
    device.get("Console", "ListenAddress", address, kLoopback);
    struct in_addr parsed;
    if (inet_pton(AF_INET, address, &parsed) != 1) {
        slog(3, "service console: [Console] ListenAddress=%s is no IPv4 address, %s used", address, kLoopback);
        snprintf(address, sizeof address, "%s", kLoopback);
    }
    s.address = address;

    char hash[1024] = "";
    device.get("Console", "PasswordHash", hash, "");
    s.passwordHash = hash;
    memset(hash, 0, sizeof hash);
    // Only an address outside loopback asks for a password. Without a usable hash the console
    // falls back to loopback and keeps its port.
    s.passwordRequired = !isLoopbackAddress(s.address);
    if (s.passwordRequired && !consolelogin::isPasswordHash(s.passwordHash)) {
        slog(3, "service console: [Console] ListenAddress=%s needs a valid PasswordHash; listening on %s only",
             s.address.c_str(), kLoopback);
        s.address = kLoopback;
        s.passwordRequired = false;
    }
    return s;
}

TestTool::TestTool() {}

TestTool::~TestTool()
{
    wipe(password);
}

bool TestTool::listen(const ConsoleNetSettings& wanted)
{
    // Set before anything can fail, so execute() does not try a refused or disabled listener again
    // on each step.
    configured = true;
    settings = wanted;
    closeClient();
    if (!settings.enabled) {
        listener.close();
        return false;
    }
    setListenAddress(settings.address);
    if (!connect(settings.port, false)) {
        slog(4, "service console: cannot listen on %s port %d, no TCP console", settings.address.c_str(),
             settings.port);
        return false;
    }
    slog(6, "service console listening on %s port %d%s", settings.address.c_str(), listeningPort(),
         settings.passwordRequired ? " (service password)" : "");
    // Writes the port really bound, which differs from settings.port when that is 0.
    if (!settings.portFile.empty() && replaceFileAtomic(settings.portFile, std::to_string(listeningPort()) + "\n") != 0)
        slog(3, "service console: cannot write the port to %s", settings.portFile.c_str());
    return true;
}

int TestTool::execute()
{
    if (!configured)
        listen(ConsoleNetSettings::fromDeviceSettings());
    // Times are 32-bit and compared by unsigned difference, which survives the wrap: from
    // 4294967290 to 10 gives 16 ticks.
    const uint32_t now = static_cast<uint32_t>(vroGetTime());
    if (pausing) {
        // Returning here leaves new connections neither accepted nor refused until the pause is
        // over.
        if (now - pauseStart <= kLoginPauseTicks)
            return 0;
        pausing = false;
    }
    refuseWaitingClients();
    flush();

    if (receive() && !incoming.empty()) {
        if (loginPending) {
            takePassword(incoming);
        } else {
            // One key per chunk; the rest is dropped.
            const unsigned char key = static_cast<unsigned char>(incoming[0]);
            // A key that would leave the console ends the connection instead and is not passed on,
            // so the console itself runs on.
            if (willCommandAbort(key)) {
                dropConnection();
            } else {
                setCommand(static_cast<char>(key));
                // Each key restarts the screen interval, so steady typing holds screens back until
                // kScreenTicks have passed without a key.
                lastScreenTime = now;
            }
        }
        incoming.clear();
    }
    // A client that does not give the password soon holds the console for
    // nobody: it is closed, and the next one is served at once (it guessed
    // nothing, so no pause follows).
    if (loginPending && hasClient() && now - loginStart > kLoginTicks)
        denyClient("no service password given in time", false);

    // checkConnection() must come first: it can accept a client, which sets loginPending and
    // lastScreenTime for the tests after it. While older text still waits, no screen is made, as
    // getScreen() would overwrite outgoing.
    if (checkConnection() && !loginPending && static_cast<uint32_t>(vroGetTime()) - lastScreenTime > kScreenTicks &&
        pendingBytes() == 0) {
        lastScreenTime = static_cast<uint32_t>(vroGetTime());
        getScreen(outgoing);
        transmit();
    }
    return 0;
}

std::string TestTool::ConnectionAccepted()
{
    const uint32_t now = static_cast<uint32_t>(vroGetTime());
    // Dated back 100 ticks so that the first screen is due in this same step.
    lastScreenTime = now - 100;
    std::string text = VRONetwork::ConnectionAccepted();
    loginPending = settings.passwordRequired;
    wipe(password);
    if (loginPending) {
        loginStart = now;
        text += kPasswordPrompt;
    } else {
        admitClient();
    }
    return text;
}

// With the screen thread the restart happens now, and clearing primed makes the next screen erase
// the terminal. Without it, startOver leaves the restart to getScreen().
void TestTool::admitClient()
{
    // Each login starts at the console's first screen with nothing left of
    // the one before (the first login of the run finds the console fresh).
    if (isGUIRunning()) {
        startOverForNewUser();
        primed = false;
    } else if (primed) {
        startOver = true;
    }
}

// Collects the password across chunks: "open " and then "sesame\r" give one attempt. What follows
// the line end in the same chunk is dropped.
void TestTool::takePassword(const std::string& chunk)
{
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            // A line end left over from the one before is no attempt.
            if (password.empty())
                continue;
            const bool ok = consolelogin::checkPassword(password, settings.passwordHash);
            wipe(password);
            if (!ok) {
                denyClient("wrong service password", true);
                return;
            }
            loginPending = false;
            admitClient();
            slog(5, "service console: client at %s logged in", client.getClientIP().c_str());
            lastScreenTime = static_cast<uint32_t>(vroGetTime()) - 100;
            return;
        }
        if (c == '\0')
            continue;
        if (password.size() >= consolelogin::kMaxPasswordChars) {
            wipe(password);
            denyClient("service password too long", true);
            return;
        }
        password += c;
    }
}

void TestTool::denyClient(const char* why, bool pause)
{
    // Logged before closeClient(), while the client's address is still at hand.
    slog(4, "service console: %s from %s, connection closed", why, client.getClientIP().c_str());
    if (hasClient())
        client.send(kDeniedText);
    closeClient();
    wipe(password);
    loginPending = false;
    pausing = pause;
    pauseStart = static_cast<uint32_t>(vroGetTime());
}

void TestTool::getScreen(std::string& out)
{
    if (isGUIRunning()) {
        out = "\33[1;1H";
        if (!primed) {
            out += "\33[0J";
            primed = true;
        }
        const char* screen = getGUIScreen();
        for (int r = 0; r < CONSOLE_ROWS; ++r) {
            const char* row = screen + r * CONSOLE_ROW_BYTES;
            // A row that fills all its CONSOLE_ROW_BYTES may have no terminating zero, so the
            // length is bounded. The erase after it removes what a longer earlier row left behind.
            out.append(row, strnlen(row, CONSOLE_ROW_BYTES));
            out += "\33[K\r\n";
        }
        return;
    }
    // No screen thread: the console runs here.
    if (!primed) {
        // The first screen initialises the console; later calls either start it over or run one
        // step, and only the changes are sent.
        setGUIUseConsole(0);
        initGUI();
        primed = true;
    } else if (startOver) {
        startOver = false;
        startOverForNewUser();
    } else {
        executeGUI();
    }
    out = getScreenChanges();
}

int TestTool::appendTest(void* addOn)
{
    // addOn must point to a ConsoleAddOnFunction, which is called at once with this object; null
    // is ignored.
    if (addOn)
        reinterpret_cast<ConsoleAddOnFunction>(addOn)(this);
    return 0;
}

int TestTool::start(pthread_mutex_t* mutex)
{
    return startGUIThread(mutex);
}

int TestTool::stop()
{
    // A caller that needs the thread gone polls isRunning() afterwards.
    stopGUIThread();
    return 0;
}

int TestTool::isRunning()
{
    return isGUIRunning();
}

void TestTool::setInteractive(bool on)
{
    setGUIInteractive(on ? 1 : 0);
}

int TestTool::setCommand(char* keys)
{
    // Returns the number of keys queued, 0 for a null pointer.
    int n = 0;
    for (; keys && keys[n]; ++n)
        setCommand(keys[n]);
    return n;
}

int TestTool::setCommand(char key)
{
    // The cast keeps keys above 127 positive: byte 0xE4 is passed as 228, not as -28 where char is
    // signed.
    pipeInput(static_cast<unsigned char>(key));
    return 0;
}
