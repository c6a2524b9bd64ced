// The demo controller and its scripted scan.
#include "demoapp.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demofiles.h"
#include "demomodel.h"
#include "scannerpath.h"
#include "vroglobals.h"
#include "vroimagepool.h"
#include "vrosystem.h"
#include "zqtools.h"

namespace {

// Runs the demo controller and, on request, plays a client that scans plates by itself. DemoApp
// takes the scan switches out of the command line, installs the demo files, enters the
// controller's main and, while the objects are wired, starts DemoScan::run() in a second thread.
// The script polls the system state, calls into the modules with threadMutex held and sleeps with
// it released. Its result comes back through scanCode and scanDone, which main() reads after
// joining the thread. parseParameters() has to come before connectObjects(), which looks at
// scanRequested.
long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Holds threadMutex for one block, so an early return or an exception still releases it. Copying
// is deleted because the copy's destructor would unlock the mutex a second time.
struct Locked {
    Locked() { pthread_mutex_lock(&threadMutex); }
    ~Locked() { pthread_mutex_unlock(&threadMutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Pause between two looks of the client at the controller.
const int kPollMs = 5;
// Time the controller gets to go back to IDLE after a failed scan.
const long kDisconnectMs = 10000;

// Follows links, as stat() does; a folder of that name does not count.
bool fileThere(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The base of an image set from the path of its side file.
std::string imageBase(const std::string& sideFile)
{
    // Cuts at the last dot: "0001.json" gives "0001", to which the callers add ".png" or
    // "_thumb.png". A path without a dot comes back whole.
    const size_t dot = sideFile.rfind('.');
    return dot == std::string::npos ? sideFile : sideFile.substr(0, dot);
}

const char* const kScanSwitch = "-scan";

} // namespace

// ---------------------------------------------------------------------------
// Scripted scan
// ---------------------------------------------------------------------------

DemoScan::DemoScan(VROSystem& system, VROImagePool& imagePool, int mode, long timeout)
    : sys(system), pool(imagePool), modeId(mode), timeoutMs(timeout), session(defaultSessionMetadata())
{}

const char* DemoScan::defaultSessionMetadata()
{
    return "{\"PatientName\":\"Demo^Plate\",\"PatientID\":\"DEMO-0001\",\"BodyPartExamined\":\"JAW\"}";
}

int DemoScan::state()
{
    Locked lock;
    return sys.getState();
}

// The waits share one deadline, so time spent early is missing later: with 60000 ms and 20 s until
// the scanner is ready, 40 s are left. Only disconnect() sets a new one.
bool DemoScan::timeLeft() const
{
    return steadyMs() < deadline;
}

// Returns -1 so that run() can store the message and leave in one statement.
int DemoScan::fail(const std::string& why)
{
    text = why;
    return -1;
}

// Polls instead of being notified. A state that comes and goes between two looks is missed, so s
// should be one the system stays in.
bool DemoScan::waitForState(int s, const char* what)
{
    for (;;) {
        int now;
        int code;
        std::string name;
        {
            // State, code and name are taken under one lock so that they belong together; the
            // message is then built without holding up other users of the mutex.
            Locked lock;
            now = sys.getState();
            code = sys.getCondition()->code;
            name = sys.getStateName(now);
        }
        // Tested before the error and the time-out, so a state reached at the last moment still
        // counts.
        if (now == s)
            return true;
        if (now >= SYS_ERROR) {
            char line[256];
            snprintf(line, sizeof line, "waiting for %s, the scanner went to %s (%d) with code %d", what, name.c_str(),
                     now, code);
            fail(line);
            return false;
        }
        if (!timeLeft()) {
            char line[256];
            snprintf(line, sizeof line, "time-out waiting for %s (the scanner is in %s)", what, name.c_str());
            fail(line);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

// Succeeds when the session holds at least as many images as plates were asked for, the side file
// and ".png" of each are on the card, and the system is in SYS_CAPTURE_IDLE.
bool DemoScan::waitForImageSet()
{
    // The start takes effect at the system's next step.
    bool running = false;
    for (;;) {
        VROImagePool::ImageList images;
        int now;
        int code;
        std::string name;
        {
            Locked lock;
            images = pool.getSessionImages();
            now = sys.getState();
            code = sys.getCondition()->code;
            name = sys.getStateName(now);
        }
        // Remembers that the session was once active. Right after the start the state is still
        // SYS_CONNECTED, and without this flag the check below would take that for the end of the
        // session.
        running = running || (now >= SYS_STARTUP && now <= SYS_CAPTURE_IDLE);
        bool complete = images.size() >= static_cast<size_t>(plates);
        for (const auto& image : images)
            complete = complete && fileThere(image.second) && fileThere(imageBase(image.second) + ".png");
        // The plate is through once the scanner waits for the next one.
        if (complete && now == SYS_CAPTURE_IDLE)
            return true;
        if (now >= SYS_ERROR || (running && (now == SYS_CONNECTED || now == SYS_IDLE))) {
            char line[256];
            snprintf(line, sizeof line, "the session ended in %s (%d) with code %d before an image set was written",
                     name.c_str(), now, code);
            fail(line);
            return false;
        }
        if (!timeLeft()) {
            char line[256];
            snprintf(line, sizeof line, "time-out: no image set on the card after %ld s (the scanner is in %s)",
                     timeoutMs / 1000, name.c_str());
            fail(line);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

void DemoScan::collectFiles()
{
    VROImagePool::ImageList images;
    {
        Locked lock;
        images = pool.getSessionImages();
    }
    // Old results are dropped first, so a repeated call does not list files twice.
    written.clear();
    sides.clear();
    for (const auto& image : images) {
        sides.push_back(image.second);
        const std::string base = imageBase(image.second);
        for (const char* suffix : {".png", "_thumb.png", "_small.png", ".json"})
            if (fileThere(base + suffix))
                written.push_back(base + suffix);
    }
}

// Clean-up after a failure. It gets kDisconnectMs of its own, since the script's deadline may be
// used up already.
void DemoScan::disconnect()
{
    {
        Locked lock;
        sys.disconnectDevice();
    }
    // waitForState() overwrites the text when it fails too; the first failure is the one to
    // report, so it is saved here and put back.
    const std::string why = text;
    deadline = steadyMs() + kDisconnectMs;
    waitForState(SYS_IDLE, "the disconnect");
    text = why;
}

// Goes through the session step by step. Once the connect has been accepted, a failing step up to
// the stop request and its wait calls disconnect() before returning -1, so the scanner is not left
// connected.
int DemoScan::run()
{
    deadline = steadyMs() + timeoutMs;
    text.clear();
    if (!waitForState(SYS_IDLE, "the scanner to become ready"))
        return -1;
    // With no plates the script only reads the list of stored images and does not connect.
    if (plates == 0) {
        VROImagePool::ImageList images;
        {
            Locked lock;
            images = pool.getImages();
        }
        stored.clear();
        for (const auto& image : images)
            stored.push_back(image.second);
        return 0;
    }

    int r;
    {
        // Mode and connection change under the same lock, so no other holder of threadMutex sees
        // the new connection with the old image creation mode.
        Locked lock;
        r = sys.connectDevice();
        // The client asks the controller to make the images itself.
        if (r == 0)
            gImageCreationMode = 1;
    }
    if (r != 0)
        return fail("connect refused with " + std::to_string(r));
    if (!waitForState(SYS_CONNECTED, "the connection")) {
        disconnect();
        return -1;
    }
    {
        Locked lock;
        r = sys.setMode(modeId);
    }
    if (r != 0) {
        char line[128];
        snprintf(line, sizeof line, "scan mode 0x%08x refused with %d", static_cast<unsigned>(modeId), r);
        fail(line);
        disconnect();
        return -1;
    }
    // An empty session text skips the call; r is then still the 0 of setMode().
    if (!session.empty()) {
        Locked lock;
        r = pool.setSessionMetadata(session.c_str(), static_cast<int>(session.size()));
    }
    if (r != 0) {
        fail("session data refused with " + std::to_string(r));
        disconnect();
        return -1;
    }
    {
        Locked lock;
        // The slot must know the number of plates before the start, because it works out the
        // remaining ones when it starts.
        if (slot)
            slot->setPlatesPerStart(plates);
        r = sys.start();
    }
    // Unlike the other calls, start() may return a nonzero value that is no error, so the code is
    // classified instead of compared with 0.
    if (isErrorCode(r)) {
        fail("start refused with " + std::to_string(r));
        disconnect();
        return -1;
    }
    if (!waitForImageSet()) {
        disconnect();
        return -1;
    }
    {
        Locked lock;
        r = sys.stopRequest();
    }
    if (r != 0) {
        fail("stop request refused with " + std::to_string(r));
        disconnect();
        return -1;
    }
    if (!waitForState(SYS_CONNECTED, "the end of the session")) {
        disconnect();
        return -1;
    }
    collectFiles();
    {
        Locked lock;
        r = sys.disconnectDevice();
    }
    if (r != 0)
        return fail("disconnect refused with " + std::to_string(r));
    if (!waitForState(SYS_IDLE, "the disconnect"))
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Application
// ---------------------------------------------------------------------------

void DemoApp::parseParameters(int argc, char** argv)
{
    // The controller's parser gets a copy of the arguments without the scan switches. Index 0 is
    // the program name and is kept whatever it says.
    std::vector<char*> args;
    const size_t switchLength = strlen(kScanSwitch);
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && argv[i] && strcmp(argv[i], kScanSwitch) == 0) {
            scanRequested = true;
            continue;
        }
        if (i > 0 && argv[i] && strncmp(argv[i], kScanSwitch, switchLength) == 0 && argv[i][switchLength] == '=') {
            char* end = nullptr;
            // The text after "=" must be a whole number from 0 to 99: "-scan=3" asks for three
            // plates, while "-scan=", "-scan=3x" and "-scan=100" stay in the list for the
            // controller's parser.
            const long n = strtol(argv[i] + switchLength + 1, &end, 10);
            if (end && *end == '\0' && end != argv[i] + switchLength + 1 && n >= 0 && n <= 99) {
                scanRequested = true;
                scanPlates = static_cast<int>(n);
                continue;
            }
        }
        args.push_back(argv[i]);
    }
    // The array ends with a null pointer as argv does; the count passed on leaves it out.
    args.push_back(nullptr);
    vroctrl::parseParameters(static_cast<int>(args.size()) - 1, args.data());
    // The simulated board has no camera interface and no card slot.
    gDemoMode = 1;
}

void DemoApp::printHelp(const char* name)
{
    vroctrl::printHelp(name);
    printf("  %-9s run one scripted scan on the simulated scanner, list the files, exit\n", kScanSwitch);
    printf("  %-9s the same with N plates (0..99); with 0 only start up, list the stored images, exit\n\n", "-scan=N");
}

int DemoApp::connectObjects()
{
    if (!model) {
        slog(0, "%s no model to wire", "connectObjects");
        return -11;
    }
    const int r = model->connectObjects();
    // The script is made once. A second call must not assign to scanThread while it is joinable,
    // since that would terminate the program.
    if (scanRequested && !script) {
        script.reset(new DemoScan(model->system(), model->imagePool()));
        script->setPlates(scanPlates, &model->slot());
        scanThread = std::thread([this] {
            const int code = script->run();
            scanCode = code;
            // Set after scanCode, so whoever sees scanDone also sees the final code. The stop
            // request follows last, when the result is complete.
            scanDone = true;
            requestStop();
        });
    }
    return r;
}

// Does nothing when no thread was started or it was joined before, so main() can call it in either
// case.
void DemoApp::joinScan()
{
    if (scanThread.joinable())
        scanThread.join();
}

int DemoApp::main(int argc, char** argv)
{
    // Checked before anything is written, because the demo files go below this folder. Exit code 2
    // marks a failed set-up, 1 a failed scan.
    if (scannerRoot().empty()) {
        fprintf(stderr, "%s: SCANNER_ROOT must name the folder that stands for the scanner's file system\n",
                argc > 0 && argv && argv[0] ? argv[0] : "vrodemo");
        return 2;
    }
    if (installDemoFiles() != 0) {
        fprintf(stderr, "%s: the demo files cannot be installed below %s\n",
                argc > 0 && argv && argv[0] ? argv[0] : "vrodemo", scannerRoot().c_str());
        return 2;
    }
    const int r = vroctrl::main(argc, argv);
    // The script must have ended before its message and lists are read below; they have no lock of
    // their own.
    joinScan();
    if (!scanRequested)
        return r;
    // Reached when the controller returned before connectObjects() could start the script.
    if (!script || !scanDone) {
        fprintf(stderr, "scripted scan failed: the controller did not start\n");
        return 1;
    }
    if (scanCode != 0) {
        fprintf(stderr, "scripted scan failed: %s\n", script->message().c_str());
        return 1;
    }
    if (script->plateCount() == 0) {
        printf("scanner ready: %zu stored image(s)\n", script->storedFiles().size());
        for (const std::string& f : script->storedFiles())
            printf("stored: %s\n", f.c_str());
        fflush(stdout);
        return 0;
    }
    printf("scripted scan done: %zu image set(s)\n", script->sideFiles().size());
    for (const std::string& f : script->files()) {
        struct stat st;
        // A file that has gone since the scan is listed with the size -1.
        const long long size = stat(f.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        printf("written: %s (%lld bytes)\n", f.c_str(), size);
    }
    fflush(stdout);
    return 0;
}
