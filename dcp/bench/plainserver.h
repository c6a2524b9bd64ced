// Plain-socket counterparts of the protocol benchmarks: a one-packet
// ping-pong and a bulk send on loopback, for the same run and machine.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plain {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline bool readAll(int fd, void *dst, size_t n)
{
    char *p = static_cast<char *>(dst);
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

inline bool writeAll(int fd, const void *src, size_t n)
{
    const char *p = static_cast<const char *>(src);
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// A listener on a free loopback port, the port in *port.
inline int listenLoopback(uint16_t *port)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::listen(listener, 1);
    socklen_t sl = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &sl);
    *port = ntohs(sa.sin_port);
    return listener;
}

// A connection to a loopback port, or -1.
inline int connectLoopback(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A plain server: each 14-byte request is answered with `answer` bytes (one
// write), or with `bulk` bytes when the request's first byte is 'B'.
struct Server {
    int listener = -1;
    uint16_t port = 0;
    std::thread th;
    size_t bulk;
    bool split;

    Server(size_t bulkBytes, bool splitAnswer) : bulk(bulkBytes), split(splitAnswer)
    {
        listener = listenLoopback(&port);
        th = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::vector<char> big(bulk, 'x');
            char req[14], ans[32] = {};
            while (readAll(fd, req, sizeof req)) {
                if (req[0] == 'B') {
                    if (!writeAll(fd, big.data(), big.size()))
                        break;
                } else if (split) {
                    if (!writeAll(fd, ans, 18) || !writeAll(fd, ans + 18, 14))
                        break;
                } else if (!writeAll(fd, ans, sizeof ans)) {
                    break;
                }
            }
            ::close(fd);
        });
    }
    ~Server()
    {
        th.join();
        ::close(listener);
    }
    int connect() { return connectLoopback(port); }
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Servers on one core and the client on another, so that both exchanges see
// the same thread placement (threads inherit the mask): the first two cores
// this process may use, -1 where there is none.
inline void usableCpus(int cpus[2])
{
    cpus[0] = cpus[1] = -1;
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) == 0)
        for (int c = 0, k = 0; c < CPU_SETSIZE && k < 2; c++)
            if (CPU_ISSET(c, &all))
                cpus[k++] = c;
}

// Pins the calling thread to one core (nothing for -1).
inline void pinTo(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

} // namespace plain
