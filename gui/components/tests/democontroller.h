// The real demo controller (vrodemo on the simulated board and card) as a
// child process of a test: in a temporary folder of its own (SCANNER_ROOT),
// its server on a port the kernel picks at the first start and reports
// (programrun.h), the same port again after a restart. Its output goes to
// run<n>.log in that folder; the folder is removed unless the test failed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QString>

#include "programrun.h"

extern char **environ;

class DemoController {
public:
    DemoController() = default;
    DemoController(const DemoController &) = delete;
    DemoController &operator=(const DemoController &) = delete;
    ~DemoController() { stop(); }

    // Makes the folder; false when that failed.
    bool prepare(const char *prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return false;
        root = pattern;
        return true;
    }

    // Starts the program in the folder and waits until it listens (on the
    // port of its first start, when it ran before); false when fork failed
    // or the program ended or did not listen in time.
    bool launch(const char *program)
    {
        if (child > 0)
            return false;
        const std::string log = root + "/run" + std::to_string(++runs) + ".log";
        // Everything the child needs is made before the fork: the test
        // process has threads, so the child only calls what is safe there.
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("SCANNER_ROOT=", 0) != 0 && entry.rfind("SCANNER_DCP_PORT", 0) != 0)
                env.push_back(entry);
        }
        for (const std::string &e : controllerEnv(root, port > 0 ? port : 0, {}))
            env.push_back(e);
        std::remove(portFileOf(root).c_str());
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        // Named "vrodemo"; through the emulator in a cross-build's test.
        std::vector<std::string> args = emulated({program});
        std::string path = args[0];
        if (args.size() == 1)
            args[0] = "vrodemo";
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // The controller ends with the test, also when the test dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (chdir(root.c_str()) != 0)
                _exit(126);
            execve(path.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        const int got = waitListeningPort(portFileOf(root), child, 60000);
        if (got > 0)
            port = got;
        return got > 0;
    }

    void stop()
    {
        if (child <= 0)
            return;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        child = 0;
    }

    // Stops the program; keeps the folder (and says so) when `keep`.
    void finish(bool keep)
    {
        stop();
        if (root.empty())
            return;
        if (keep)
            std::fprintf(stderr, "the controller's files and logs stay in %s\n", root.c_str());
        else
            QDir(QString::fromStdString(root)).removeRecursively();
        root.clear();
    }

    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port); }

    std::string root;
    int port = -1;
    pid_t child = 0;
    int runs = 0;
};
