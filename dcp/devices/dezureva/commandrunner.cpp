// Child processes of the property server.
#include "commandrunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "dcptypes.h"

namespace dezureva {

// Starts programs as child processes and either waits for the exit code or records the pid so that
// the child can be reaped later. Both command functions go through runChild, which forks and
// leaves the child's set-up and exec to execChild. Pids of children not waited for go into a
// mutex-guarded list. That list is swept by reapEnded at each new start and by the two functions
// that report on such children.
const char* const kChildEnvironment = "PATH=/bin:/opt:/sbin:/usr/bin";

namespace {

// Not recursive, and reapEnded locks it itself, so callers must call reapEnded before taking it.
std::mutex g_startedMutex;
std::vector<pid_t> g_started; // children started without waiting

// A signal death maps above 128, as shells do: SIGKILL (9) gives 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int code = 128 + WTERMSIG(status);
        return code > 255 ? 255 : code;
    }
    return 255;
}

// Polls only the listed pids, never any child, so it cannot take the exit status that a waiting
// runChild needs.
void reapEnded()
{
    std::lock_guard<std::mutex> g(g_startedMutex);
    for (size_t i = 0; i < g_started.size();) {
        int status = 0;
        const pid_t w = waitpid(g_started[i], &status, WNOHANG);
        // ECHILD means the pid can no longer be waited for; dropping it lets the list become
        // empty. After an erase the index stays, since the next entry has moved into its place.
        if (w == g_started[i] || (w < 0 && errno == ECHILD))
            g_started.erase(g_started.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

// In the child: only async-signal-safe calls.
[[noreturn]] void execChild(const char* program, char* const argv[], char* const envp[], bool quietErrors, int maxFd)
{
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (quietErrors)
            dup2(null, STDERR_FILENO);
        // If a standard descriptor was closed, open may have returned 0 to 2, which must stay
        // open.
        if (null > STDERR_FILENO)
            close(null);
    } else {
        close(STDIN_FILENO);
    }
#ifdef SYS_close_range
    // When the system call is missing or fails, the loop below closes the descriptors one by one.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
        for (int fd = 3; fd < maxFd; ++fd)
            close(fd);
    struct sigaction dfl;
    sigemptyset(&dfl.sa_mask);
    dfl.sa_flags = 0;
    dfl.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored across exec. The calls for SIGKILL and SIGSTOP fail,
    // which does no harm.
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The blocked-signal mask also survives exec, so it is emptied here.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    static const char msg[] = "exec rc failed\n";
    ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
    (void)ignored;
    // Skips exit handlers and the flushing of stdio buffers copied from the parent.
    _exit(2);
}

int runChild(const char* program, const char* arg1, const char* arg2, bool quietErrors, int wait)
{
    reapEnded();
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    if (arg1) {
        argv.push_back(const_cast<char*>(arg1));
        if (arg2)
            argv.push_back(const_cast<char*>(arg2));
    }
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>(kChildEnvironment), nullptr};
    struct rlimit lim;
    int maxFd = 1024;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536)
        maxFd = static_cast<int>(lim.rlim_cur);

    const pid_t pid = fork();
    if (pid < 0) {
        dcp_log(DCLOG_DEBUG, "fork of rc shell failed\n");
        return 255;
    }
    if (pid == 0)
        execChild(program, argv.data(), envp, quietErrors, maxFd);
    if (!wait) {
        std::lock_guard<std::mutex> g(g_startedMutex);
        g_started.push_back(pid);
        return 0;
    }
    for (;;) {
        int status = 0;
        const pid_t w = waitpid(pid, &status, 0);
        if (w == pid)
            return exitCodeOf(status);
        // An interrupted wait is retried.
        if (w < 0 && errno != EINTR)
            return 0; // no child left to wait for
    }
}

} // namespace

int execute_command(const char* program, const char* arg1, const char* arg2, int wait)
{
    return runChild(program, arg1, arg2, true, wait);
}

int do_command(const char* program, const char* arg, int wait)
{
    return runChild(program, arg, nullptr, false, wait);
}

bool startedCommandsRunning()
{
    reapEnded();
    std::lock_guard<std::mutex> g(g_startedMutex);
    return !g_started.empty();
}

bool waitStartedCommands(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The pid is copied under the lock and waited for without it, so other threads can start
        // children meanwhile.
        pid_t next = -1;
        {
            std::lock_guard<std::mutex> g(g_startedMutex);
            if (g_started.empty())
                return true;
            next = g_started.front();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // A timeout of 0 ends here at once, leaving just the final sweep below.
        if (left <= 0)
            break;
            // The child's process descriptor becomes readable when it ends.
#ifdef SYS_pidfd_open
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, next, 0));
#else
        const int pidfd = -1;
#endif
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            // The result is not needed: reapEnded finds out what ended, and the loop recomputes
            // the time left.
            poll(&p, 1, static_cast<int>(left));
            close(pidfd);
        }
        reapEnded();
        if (pidfd < 0) {
            std::lock_guard<std::mutex> g(g_startedMutex);
            // If the front entry has changed, the sweep made progress and the loop goes on.
            if (!g_started.empty() && g_started.front() == next)
                break; // cannot wait for it without a descriptor
        }
    }
    reapEnded();
    std::lock_guard<std::mutex> g(g_startedMutex);
    return g_started.empty();
}

} // namespace dezureva
