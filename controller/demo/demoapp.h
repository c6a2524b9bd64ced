// The demo controller: the controller application with the demo model on the
// simulated board, in demo mode (memory capture device, trade-show stream
// source, simulated storage card).
//
// Besides the switches of the controller it takes "-scan": the program then
// runs one scripted scan itself, as a client would through the property
// server (connect, select the mode, send the session data, start, wait
// until the plate's image set is on the card, stop request, disconnect),
// prints the files written and
// ends with exit code 0, or with 1 and a message on failure or time-out.
// "-scan=N" scans N plates in the one session (one after another; the
// program can be killed at any point of it); "-scan=0" scans nothing: the
// program starts up (recovering what a crash left), lists the stored images
// once the scanner is ready, and ends.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vroctrl.h"

class DemoModel;
class DemoSlot;
class VROSystem;
class VROImagePool;

// The scripted scan: a stand-in for a client. It runs in a thread of its
// own beside the main loop and makes every call into the modules under
// threadMutex, as the property handlers do.
class DemoScan {
public:
    // The scan mode of the demo plate and the longest time a scan may take.
    static constexpr int kDefaultMode = 0x00000021;
    static constexpr long kDefaultTimeoutMs = 60000;

    DemoScan(VROSystem& system, VROImagePool& pool, int modeId = kDefaultMode, long timeoutMs = kDefaultTimeoutMs);

    // The whole script: 0, or -1 with message() telling what failed. The
    // controller is left disconnected in either case when it can be.
    int run();

    // The session data the client sends before the start (JSON, as the
    // user interface sends patient and object): it becomes part of every
    // image's metadata.
    void setSessionMetadata(const std::string& json) { session = json; }
    static const char* defaultSessionMetadata();
    // Plates of the session, fed by the slot (which the script then tells
    // how many plates a start lets come); 0: no session, only the wait for
    // the scanner to become ready and the list of the stored images.
    void setPlates(int n, DemoSlot* feeder)
    {
        plates = n < 0 ? 0 : n;
        slot = feeder;
    }

    const std::string& message() const { return text; }
    // The files of the image sets the session wrote (real paths), in the
    // order of the session's images: ".png", "_thumb.png", "_small.png"
    // (those present) and ".json" of each.
    const std::vector<std::string>& files() const { return written; }
    // The JSON side files of the session's images.
    const std::vector<std::string>& sideFiles() const { return sides; }
    // With no plates: the side files of every stored image (card and lost
    // images), as listed once the scanner was ready.
    const std::vector<std::string>& storedFiles() const { return stored; }
    int plateCount() const { return plates; }

private:
    int state();
    // Waits until the system state is s: true, or false with the message
    // set (time-out, or the system in an error state).
    bool waitForState(int s, const char* what);
    // Waits until the session holds an image whose files are all there and
    // the scanner waits for the next plate.
    bool waitForImageSet();
    bool timeLeft() const;
    int fail(const std::string& why);
    void collectFiles();
    void disconnect();

    VROSystem& sys;
    VROImagePool& pool;
    int modeId;
    long timeoutMs;
    long long deadline = 0; // steady clock, milliseconds
    std::string session;
    std::string text;
    std::vector<std::string> written;
    std::vector<std::string> sides;
    std::vector<std::string> stored;
    int plates = 1;
    DemoSlot* slot = nullptr;
};

class DemoApp : public vroctrl {
public:
    DemoApp() {}
    // The model the application drives (it lives as long as the process).
    void setModel(DemoModel* m) { model = m; }

    // Installs the default files (needs SCANNER_ROOT: the demo never works
    // on the machine's own folders), then runs the controller; with -scan
    // the result is that of the scripted scan.
    int main(int argc, char** argv) override;
    // The controller's switches without "-scan".
    void parseParameters(int argc, char** argv) override;
    // The controller's usage text and the demo's own switch.
    void printHelp(const char* name) override;
    // The model's wiring; with -scan it also starts the script.
    int connectObjects() override;

    bool scriptedScan() const { return scanRequested; }
    const DemoScan* scan() const { return script.get(); }
    int scanResult() const { return scanCode.load(); }
    bool scanFinished() const { return scanDone.load(); }

    // Waits for the script's thread (after the main loop has ended).
    void joinScan();

protected:
    DemoModel* model = nullptr;
    bool scanRequested = false;
    int scanPlates = 1;
    std::unique_ptr<DemoScan> script;
    std::thread scanThread;
    std::atomic<int> scanCode{0};
    std::atomic<bool> scanDone{false};
};
