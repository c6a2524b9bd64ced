// The real demo controller (vrodemo on the simulated board and card) as a
// child process of a test: in a temporary folder of its own (SCANNER_ROOT)
// on a free loopback port (SCANNER_DCP_PORT). Its output goes to run<n>.log
// in that folder; the folder is removed unless the test failed.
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

extern char **environ;

class DemoController
{
public:
    DemoController() = default;
    DemoController(const DemoController &) = delete;
    DemoController &operator=(const DemoController &) = delete;
    ~DemoController()
    {
        stop();
        if (hold >= 0)
            ::close(hold);
    }

    // Makes the folder and picks the port; false when either failed.
    bool prepare(const char *prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return false;
        root = pattern;
        port = reservePort();
        return port > 0;
    }

    // Starts the program in the folder on the port; false when fork failed.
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
            if (entry.rfind("SCANNER_ROOT=", 0) != 0 && entry.rfind("SCANNER_DCP_PORT=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("SCANNER_ROOT=" + root);
        env.push_back("SCANNER_DCP_PORT=" + std::to_string(port));
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string path = program;
        std::string name = "vrodemo";
        char *argv[] = {&name[0], nullptr};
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
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
        return true;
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

private:
    // A loopback port that stays ours while the controller is stopped and
    // started again: a socket bound to it (never listening) holds it, so no
    // other program's socket takes it in between; the controller binds it
    // beside that socket (both reuse the address).
    int reservePort()
    {
        hold = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (hold < 0)
            return -1;
        const int one = 1;
        ::setsockopt(hold, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (::bind(hold, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
            || ::getsockname(hold, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
            return -1;
        return ntohs(sa.sin_port);
    }

    int hold = -1;
};
