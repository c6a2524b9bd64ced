// Running a controller program in a test: the program started with its own
// arguments, environment and output file, its property server on a port no
// other socket can hold, waiting for its end, and the image sets it wrote.
//
// A controller of a test listens on a port the kernel picks (port 0) and
// writes the port it got to a file (SCANNER_DCP_PORT_FILE); the launcher
// waits for that file, so no port probed beforehand can be taken by another
// program in between:
//
//     int port = -1;
//     const pid_t pid = launchController({program, "-sim"}, root, root + "/out.txt", &port);
//
// The same environment works for a launcher of its own (controllerEnv,
// then waitListeningPort).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// (by its path: not every includer has the tools folder on its own)
#include "../../../tools/testemulator.h"

// A loopback port that is free now (another program may take it before it
// is used: a controller's server port comes from launchController).
inline int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = -1;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Starts the program with the arguments and environment; its output goes
// to the file.
inline pid_t launch(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &out)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int in = open("/dev/null", O_RDONLY);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || log < 0)
        _exit(127);
    dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    const std::vector<std::string> all = emulated(args);
    std::vector<char *> argv, envp;
    for (const std::string &a : all)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The file a controller started in root writes its server's port to.
inline std::string portFileOf(const std::string &root)
{
    return root + "/dcp.port";
}

// The file a controller started in root with consoleEnv writes its service
// console's port to.
inline std::string consolePortFileOf(const std::string &root)
{
    return root + "/console.port";
}

// The environment entry that has the service console of a controller in
// root listen on a port the kernel picks, reported in consolePortFileOf(root)
// (the console must be enabled in its settings).
inline std::string consoleEnv(const std::string &root)
{
    return "SCANNER_CONSOLE_PORT_FILE=" + consolePortFileOf(root);
}

// The environment of a controller in root (SCANNER_ROOT) whose server
// listens on port (0: one the kernel picks) and reports it in
// portFileOf(root); `extra` entries are added.
inline std::vector<std::string> controllerEnv(const std::string &root, int port = 0,
                                              const std::vector<std::string> &extra = {"PATH=/usr/bin:/bin"})
{
    std::vector<std::string> env = {"SCANNER_ROOT=" + root, "SCANNER_DCP_PORT=" + std::to_string(port),
                                    "SCANNER_DCP_PORT_FILE=" + portFileOf(root)};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// True while the child runs (it is not reaped: waitExit still gets its code).
inline bool childRuns(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// How long a test waits for a started program to do what it was asked: only
// a bound for a program that never does it (under the emulator on a busy
// machine one step may take seconds).
constexpr int kProgramWaitMs = 60000;

// Waits until the controller (child pid) has written its port to the file:
// the port, or -1 when the program ended first or the time ran out.
inline int waitListeningPort(const std::string &portFile, pid_t pid, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int port = -1;
        if (std::ifstream(portFile) >> port && port > 0)
            return port;
        if (!childRuns(pid) || std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The settings text with short simulated times for a test that is not
// about them: the transport's run after a plate, which is also the
// start-up's run ([Transport] Length 0.025 m still carries a plate past the
// scan line, 0.02 m on), and the simulated user's pause before the next
// plate ([Simulation] PlateDelay 0.2 s). Only lines at the shipped value
// change: a test's own value stays.
inline std::string withShortTimes(std::string text)
{
    const std::pair<const char *, const char *> shortened[] = {{"\nLength=0.0657\n", "\nLength=0.025\n"},
                                                               {"\nPlateDelay=1.0\n", "\nPlateDelay=0.2\n"}};
    for (const auto &kv : shortened)
        for (size_t at = text.find(kv.first); at != std::string::npos; at = text.find(kv.first, at + 1))
            text.replace(at, std::strlen(kv.first), kv.second);
    return text;
}

// The device settings of root (/opt/device.ini), or an empty text.
inline std::string deviceSettingsOf(const std::string &root)
{
    std::ifstream f(root + "/opt/device.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes text as the device settings of root, through a temporary file.
inline bool writeDeviceSettings(const std::string &root, const std::string &text)
{
    std::error_code ec;
    std::filesystem::create_directories(root + "/opt", ec);
    const std::string path = root + "/opt/device.ini", temp = path + ".new";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!(f << text) || !f.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Before a controller starts in root: the shipped settings (their text)
// with short simulated times as its /opt/device.ini, unless the test put
// settings there.
inline bool plantShippedSettings(const std::string &root, const std::string &shipped)
{
    if (std::filesystem::exists(root + "/opt/device.ini"))
        return true;
    return !shipped.empty() && writeDeviceSettings(root, withShortTimes(shipped));
}

// Starts the controller program in root with its server on a port the
// kernel picks (or on `port` when given, as for a restart) and waits until
// it listens: the pid (or -1), *port the port (or -1 when the program ended
// or did not listen in time; the program then still runs or has ended, the
// caller stops it as usual). Device settings the test put into root get
// short simulated times (withShortTimes) unless `shippedTimes`.
inline pid_t launchController(const std::vector<std::string> &args, const std::string &root, const std::string &out,
                              int *port, int timeoutMs = 60000,
                              const std::vector<std::string> &extra = {"PATH=/usr/bin:/bin"}, bool shippedTimes = false)
{
    const int wanted = port && *port > 0 ? *port : 0;
    const std::string settings = shippedTimes ? std::string() : deviceSettingsOf(root);
    if (!settings.empty() && withShortTimes(settings) != settings)
        writeDeviceSettings(root, withShortTimes(settings));
    std::remove(portFileOf(root).c_str());
    const pid_t pid = launch(args, controllerEnv(root, wanted, extra), out);
    const int got = pid > 0 ? waitListeningPort(portFileOf(root), pid, timeoutMs) : -1;
    if (port)
        *port = got;
    return pid;
}

// The exit code of the program, or -1 when it was killed after the time-out
// or ended by a signal.
inline int waitExit(pid_t pid, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The settings text with the line of key set to value (the key is one of
// the shipped file's; its first line in the text).
inline std::string withSetting(std::string text, const std::string &key, const std::string &value)
{
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return text;
    const size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, key + "=" + value);
}

// Complete image sets (KFnnnnnn.png with its .json beside it) below the
// card folder.
inline int imageSetsOnCard(const std::string &card)
{
    int sets = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(card, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("KF", 0) == 0 && name.size() == 12 && e.path().extension() == ".png" &&
            std::filesystem::exists(e.path().parent_path() / (e.path().stem().string() + ".json"), ec))
            ++sets;
    }
    return sets;
}
