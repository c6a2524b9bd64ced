// pemoscan: one scan of a scanner driven over the property protocol, as a
// client of the controller's property server (TCP port 2006).
//
//   pemoscan [URL] [mode] [timeout-seconds]
//
// URL defaults to "TCP:127.0.0.1:2006" (a host[:port] is taken over TCP),
// the mode to 0x31 (the Pemo's 100 um mode), the time-out to 120 s. The
// client waits until the scanner is idle, connects, asks the controller to
// make the images itself, selects the mode and starts; once a plate has
// been captured and the scanner waits for the next one, it asks for the
// stop, waits until the session has ended (the image set is written then)
// and disconnects. Exit code 0, or 1 with a message on standard error (also
// when the session wrote no image).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dcpclient.h"

namespace {

// System states as the controller reports them (SystemState).
enum {
    STATE_IDLE = 1,
    STATE_CONNECTED = 2,
    STATE_STARTUP = 3,
    STATE_CAPTURING = 4,
    STATE_STOPPING = 5,
    STATE_CAPTURE_IDLE = 6,
    STATE_ERROR = 100,
};

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Session {
public:
    Session(DCDevice *device, long long deadline) : dev(device), until(deadline) {}

    // The protocol's code; *out on success.
    int getInt(const char *name, int *out)
    {
        dctoken t = 0;
        int r = dcProperty_ParseName(dev, name, &t);
        if (r < 0)
            return r;
        DCValue v{};
        v.type = DC_INT;
        r = dcDevice_GetProperty(dev, t, &v);
        if (r >= 0)
            *out = v.value.i;
        return r;
    }
    int setInt(const char *name, int value, int type = DC_INT)
    {
        dctoken t = 0;
        int r = dcProperty_ParseName(dev, name, &t);
        if (r < 0)
            return r;
        DCValue v{};
        v.type = static_cast<decltype(v.type)>(type);
        v.value.i = value;
        return dcDevice_SetProperty(dev, t, &v);
    }
    int command(const char *name) { return setInt(name, 0, DC_COMMAND); }
    // Number of ids in an image list (a buffer of 32-bit ids), or the
    // protocol's code.
    int listLength(const char *name)
    {
        dctoken t = 0;
        int r = dcProperty_ParseName(dev, name, &t);
        if (r < 0)
            return r;
        std::vector<char> buf(4096);
        DCValue v{};
        v.type = DC_BUFFER;
        v.value.p = buf.data();
        v.len = static_cast<uint32_t>(buf.size());
        r = dcDevice_GetProperty(dev, t, &v);
        return r < 0 ? r : static_cast<int>(v.len / 4);
    }

    // Waits until SystemState is one of the two states: true, or false with
    // a message (error state, time-out, failed read).
    bool waitFor(int a, int b, const char *what)
    {
        for (;;) {
            int s = 0;
            const int r = getInt("SystemState", &s);
            if (r < 0)
                return fail(std::string("reading SystemState while waiting for ") + what, r);
            state = s;
            if (s == a || s == b)
                return true;
            if (s >= STATE_ERROR) {
                fprintf(stderr, "pemoscan: waiting for %s, the scanner went to state %d\n", what, s);
                return false;
            }
            if (nowMs() > until) {
                fprintf(stderr, "pemoscan: time-out waiting for %s (state %d)\n", what, s);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool fail(const std::string &what, int code)
    {
        fprintf(stderr, "pemoscan: %s failed with %d\n", what.c_str(), code);
        return false;
    }
    int lastState() const { return state; }

private:
    DCDevice *dev;
    long long until;
    int state = 0;
};

bool scan(Session &s, int mode)
{
    int r;
    if (!s.waitFor(STATE_IDLE, STATE_IDLE, "the scanner to become ready"))
        return false;
    if ((r = s.command("Connect")) < 0)
        return s.fail("Connect", r);
    if (!s.waitFor(STATE_CONNECTED, STATE_CONNECTED, "the connection"))
        return false;
    if ((r = s.setInt("CreateImage", 1)) < 0)
        return s.fail("CreateImage", r);
    if ((r = s.setInt("Mode", mode)) < 0)
        return s.fail("Mode", r);
    if ((r = s.command("Start")) < 0)
        return s.fail("Start", r);
    printf("started mode 0x%08x, waiting for a plate\n", static_cast<unsigned>(mode));
    fflush(stdout);
    if (!s.waitFor(STATE_CAPTURING, STATE_CAPTURING, "a plate"))
        return false;
    printf("capturing a plate\n");
    fflush(stdout);
    if (!s.waitFor(STATE_CAPTURE_IDLE, STATE_CAPTURE_IDLE, "the end of the plate"))
        return false;
    if ((r = s.command("StopRequest")) < 0)
        return s.fail("StopRequest", r);
    if (!s.waitFor(STATE_CONNECTED, STATE_CONNECTED, "the end of the session"))
        return false;
    // A plate that left no image (the laser off, no signal) is a failed scan.
    const int images = s.listLength("ImageList");
    if (images < 0)
        return s.fail("reading ImageList", images);
    if (images == 0) {
        fprintf(stderr, "pemoscan: the session wrote no image\n");
        return false;
    }
    printf("session ended, %d image set(s) written\n", images);
    if ((r = s.command("Disconnect")) < 0)
        return s.fail("Disconnect", r);
    return s.waitFor(STATE_IDLE, STATE_IDLE, "the disconnect");
}

} // namespace

int main(int argc, char **argv)
{
    const char *url = argc > 1 ? argv[1] : "TCP:127.0.0.1:2006";
    const int mode = argc > 2 ? static_cast<int>(strtoul(argv[2], nullptr, 0)) : 0x31;
    const long seconds = argc > 3 ? strtol(argv[3], nullptr, 10) : 120;
    if (argc > 4 || seconds <= 0) {
        fprintf(stderr, "usage: %s [URL] [mode] [timeout-seconds]\n", argc > 0 ? argv[0] : "pemoscan");
        return 2;
    }
    const long long deadline = nowMs() + seconds * 1000;
    // The controller may still be starting: the connection is tried again.
    DCDevice *dev = nullptr;
    int r = -1;
    while ((r = dcDeviceOpen(url, &dev)) < 0 && nowMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (r < 0) {
        fprintf(stderr, "pemoscan: %s cannot be opened (%d)\n", url, r);
        return 1;
    }
    Session session(dev, deadline);
    const bool ok = scan(session, mode);
    if (!ok && session.lastState() >= STATE_CONNECTED)
        session.command("Disconnect");
    dcDeviceClose(dev);
    if (!ok)
        return 1;
    printf("scan done\n");
    return 0;
}
