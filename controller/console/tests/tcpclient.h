// A test client of the console's TCP side on the loopback address, and a
// free port to listen on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

namespace consoletest {

// A TCP port that nothing listens on now.
inline int freeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// A screen of the console ends with the cursor move to the command line.
inline bool screenDone(const std::string& text)
{
    static const std::regex end("\33\\[20;[0-9]+H$");
    return std::regex_search(text, end);
}

// True when fd has something to read within ms milliseconds.
inline bool readable(int fd, int ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, ms) > 0;
}

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient() { disconnect(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // With a receive buffer of that many bytes (0: the system's).
    bool connectTo(int port, int receiveBuffer = 0)
    {
        disconnect();
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        if (receiveBuffer > 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        struct sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0;
    }
    void disconnect()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        closed = false;
    }
    bool sendText(const std::string& text) const
    {
        return fd >= 0 && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Everything that arrives within ms milliseconds of quiet.
    std::string readFor(int ms)
    {
        std::string out;
        while (readOnce(ms, &out)) {
        }
        return out;
    }
    // Reads until the received text satisfies the condition or the server
    // closed, at most seconds long; false when it did not hold.
    bool readUntil(std::string* text, const std::function<bool(const std::string&)>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done(*text)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readOnce(static_cast<int>(left.count()), text))
                return done(*text);
        }
        return true;
    }
    bool readUntilContains(std::string* text, const std::string& part, int seconds = 10)
    {
        return readUntil(
            text, [&](const std::string& t) { return t.find(part) != std::string::npos; }, seconds);
    }
    // The server has closed the connection (seen by a read).
    bool peerClosed() const { return closed; }
    // Reads to the end of the connection (at most seconds): true when the
    // server closed it.
    bool readToEnd(std::string* text, int seconds = 10)
    {
        readUntil(
            text, [this](const std::string&) { return closed; }, seconds);
        return closed;
    }
    int descriptor() const { return fd; }

    // One read of what arrives within ms: false on time-out or end.
    bool readOnce(int ms, std::string* out)
    {
        if (closed || !readable(fd, ms))
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed = true;
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
        return true;
    }

private:
    int fd = -1;
    bool closed = false;
};

} // namespace consoletest
