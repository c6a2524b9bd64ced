// The Pemo controller program (vroctrl -sim) as the benchmarks run it: a
// temporary root with the shipped device settings (changed as the benchmark
// needs, the service console on a port of its own), the program on a free
// loopback port, the wait until it is IDLE, and its end.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "dcpclient.h"
#include "programrun.h"

struct PemoSim {
    std::string root;
    int port = -1;
    pid_t pid = -1;

    // The root <name>-XXXXXX in $TMPDIR (default /tmp) with the settings;
    // false (told on standard error) when that failed.
    bool prepare(const char *name, const std::function<std::string(std::string)> &edit = {})
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return false;
        root = pattern;
        std::ifstream shipped(PEMO_DEVICE_INI);
        std::stringstream text;
        text << shipped.rdbuf();
        const int console = freePort();
        std::string ini = edit ? edit(text.str()) : text.str();
        ini += "\n[Console]\nPort=" + std::to_string(console) + "\n";
        mkdir((root + "/opt").c_str(), 0755);
        std::ofstream out(root + "/opt/device.ini");
        out << ini;
        if (!shipped.good() || !out.good() || console <= 0) {
            std::fprintf(stderr, "set-up of %s failed\n", root.c_str());
            return false;
        }
        return true;
    }
    // Starts the program (threads and the program inherit the CPU mask) and
    // waits until its server listens on the port it got.
    bool start()
    {
        pid = launchController({VROCTRL_PEMO_PROGRAM, "-sim"}, root, root + "/out.txt", &port);
        return pid > 0 && port > 0;
    }
    std::string url() const { return "TCP:127.0.0.1:" + std::to_string(port); }
    // A connection once SystemState reads 1 (IDLE), with the token of
    // SystemState; null (told) when the controller did not get there.
    DCDevice *openWhenIdle(dctoken *state, int seconds = 60)
    {
        const std::string address = url();
        DCDevice *dev = nullptr;
        int idle = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until && idle != 1) {
            if (!dev && dcDeviceOpen(address.c_str(), &dev) < 0)
                dev = nullptr;
            DCValue v{};
            v.type = DC_INT;
            if (dev && dcProperty_ParseName(dev, "SystemState", state) == 0 &&
                dcDevice_GetProperty(dev, *state, &v) >= 0)
                idle = v.value.i;
            if (idle != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (idle == 1)
            return dev;
        std::fprintf(stderr, "the controller did not reach IDLE (its output: %s/out.txt)\n", root.c_str());
        if (dev)
            dcDeviceClose(dev);
        return nullptr;
    }
    // Ends the program; the root goes unless the code tells a failure.
    int finish(int code)
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitExit(pid, 10000);
            pid = -1;
        }
        if (code == 0 && !root.empty())
            (void)std::system(("rm -rf '" + root + "'").c_str());
        return code;
    }
};
