// The console's socket wrapper and its single-client text server.
#include "vronetwork.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "vroglobals.h"

namespace {
// Wraps one descriptor per Socket, with -1 meaning closed, and builds a one-client text server
// from two of them. After connect() has opened the listener, checkConnection() takes in a client
// when none is held, receive() fills the incoming text, and transmit() moves the outgoing text
// behind the unsent rest, which flush() hands to the socket. A failed send closes the socket
// itself, so callers look at isValid() again afterwards.
const int kBacklog = 7;
const int kReadBytes = 1000;
// Longest wait for room in the socket while a whole text is sent.
const int kSendWaitMs = 1000;
// Clients refused in one step at most.
const int kRefusalsPerStep = 8;
} // namespace

// ---------------------------------------------------------------------------
// Socket
// ---------------------------------------------------------------------------

Socket::Socket()
{
    memset(&addr, 0, sizeof addr);
}

Socket::~Socket()
{
    close();
}

bool Socket::create()
{
    // Closes a descriptor still held, which would otherwise leak when it is overwritten.
    close();
    sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    const int on = 1;
    // Address reuse lets a restarted program bind while old connections on the port still linger.
    // On failure the descriptor stays open, and the caller closes it.
    return setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool Socket::bind(int port)
{
    return bind("0.0.0.0", port);
}

bool Socket::bind(const char* address, int port)
{
    if (!isValid() || !address)
        return false;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Takes only dotted addresses: a host name gives 0 and so false, without any lookup.
    if (inet_pton(AF_INET, address, &addr.sin_addr) != 1)
        return false;
    return ::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
}

bool Socket::listen()
{
    return isValid() && ::listen(sock, kBacklog) == 0;
}

bool Socket::accept(Socket& other)
{
    if (!isValid())
        return false;
    // Whatever the target held is closed even when no client turns out to be waiting.
    other.close();
    socklen_t len = sizeof other.addr;
    // On Linux the new descriptor does not inherit the listener's non-blocking flag, so callers
    // set it themselves.
    const int fd = ::accept4(sock, reinterpret_cast<struct sockaddr*>(&other.addr), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fprintf(stderr, "Socket::accept: status %d error %d '%s'\n", fd, errno, strerror(errno));
        return false;
    }
    other.sock = fd;
    return true;
}

void Socket::setBlocking(bool blocking)
{
    if (!isValid())
        return;
    const int flags = fcntl(sock, F_GETFL);
    if (flags < 0)
        return;
    fcntl(sock, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

void Socket::setNoDelay()
{
    const int on = 1;
    if (isValid())
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int Socket::receive(std::string& out)
{
    if (!isValid())
        return -EBADF;
    char buffer[kReadBytes];
    const ssize_t n = ::read(sock, buffer, sizeof buffer);
    if (n > 0) {
        // Replaces the text; when nothing came, the caller's text stays as it was.
        out.assign(buffer, static_cast<size_t>(n));
        return static_cast<int>(n);
    }
    // A read of 0 means the peer has closed; it becomes -1 because 0 already stands for nothing
    // waiting.
    if (n == 0) {
        fprintf(stderr, "Socket::receive: received %d, socket had been closed\n", 0);
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    // Saved first, since printing may change errno.
    const int error = errno;
    fprintf(stderr, "Socket::receive: status %d error %d\n", static_cast<int>(n), error);
    return -error;
}

bool Socket::send(const std::string& text)
{
    return sendBinary(text.data(), static_cast<int>(text.size()), false);
}

bool Socket::sendBinary(const char* data, int len, bool more)
{
    if (!isValid())
        return false;
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    // One deadline for the whole text, not for each piece: after 400 ms of waiting, 600 ms remain
    // for all the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendWaitMs);
    size_t done = 0;
    // A negative length counts as empty, which sends nothing and succeeds.
    const size_t total = len > 0 ? static_cast<size_t>(len) : 0;
    while (done < total) {
        const ssize_t w = ::send(sock, data + done, total - done, flags);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest goes once the peer has taken some; a peer that takes
            // nothing for a second has failed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            struct pollfd p = {sock, POLLOUT, 0};
            // Readiness only leads to another send, which also brings out an error on the socket;
            // a time-out falls through to the failure below.
            if (left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0)
                continue;
        }
        fprintf(stderr, "send: %d error %d\n", static_cast<int>(w), errno);
        close();
        return false;
    }
    return true;
}

long Socket::sendSome(const char* data, size_t len)
{
    if (!isValid())
        return -1;
    for (;;) {
        // Does not wait even on a blocking socket, and a vanished peer gives an error instead of a
        // signal that would end the process.
        const ssize_t w = ::send(sock, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w >= 0)
            return static_cast<long>(w);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        fprintf(stderr, "send: %d error %d\n", static_cast<int>(w), errno);
        close();
        return -1;
    }
}

bool Socket::connect(std::string host, int port)
{
    if (!create())
        return false;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::connect(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        // Also after a bad address, so a failed connect leaves no open descriptor.
        close();
        return false;
    }
    return true;
}

bool Socket::close()
{
    if (isValid()) {
        ::close(sock);
        // Keeps a second close, such as the destructor's, from hitting a descriptor number that
        // has been reused since.
        sock = -1;
    }
    return true;
}

std::string Socket::getClientIP() const
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return text;
}

int Socket::localPort() const
{
    if (!isValid())
        return -1;
    struct sockaddr_in local;
    socklen_t len = sizeof local;
    // Asks the kernel, so after binding to port 0 this gives the port really chosen.
    if (getsockname(sock, reinterpret_cast<struct sockaddr*>(&local), &len) != 0)
        return -1;
    return ntohs(local.sin_port);
}

// ---------------------------------------------------------------------------
// VRONetwork
// ---------------------------------------------------------------------------

const char* const VRONetwork::kBusyText = "The service console is in use, please try again later.\n\r";

VRONetwork::VRONetwork() {}

VRONetwork::~VRONetwork()
{
    listener.close();
}

bool VRONetwork::connect(int port, bool blocking)
{
    listener.close();
    const bool ok = listener.create() && listener.bind(listenAddress.c_str(), port) && listener.listen();
    if (!ok) {
        // A half-opened listener would otherwise still be reported as listening.
        listener.close();
        return false;
    }
    listener.setBlocking(blocking);
    return true;
}

int VRONetwork::execute()
{
    // The swap makes the received text the outgoing one without a copy.
    if (receive())
        incoming.swap(outgoing);
    transmit();
    return 0;
}

bool VRONetwork::receive()
{
    if (!checkConnection())
        return false;
    // A result of 0 keeps the client; only a closed or failed connection is negative.
    const int r = client.receive(incoming);
    if (r < 0) {
        closeClient();
        return false;
    }
    return r > 0;
}

bool VRONetwork::transmit()
{
    if (!outgoing.empty()) {
        // May let in a new client, which then gets this text after its greeting. With no client
        // the text is discarded below.
        if (checkConnection()) {
            // Goes behind what is still queued, so the order is kept.
            unsent += outgoing;
            flush();
        }
        outgoing.clear();
    }
    return true;
}

bool VRONetwork::checkConnection()
{
    if (client.isValid())
        return true;
    if (!listener.isValid() || !listener.accept(client))
        return false;
    // A send that failed closed only the socket, so text for the previous client may still be here
    // and must not reach the new one.
    unsent.clear();
    incoming.clear();
    // Set before the greeting, so that a client that does not read holds up the send for about a
    // second at most.
    client.setBlocking(false);
    client.setNoDelay();
    const std::string text = ConnectionAccepted();
    if (!text.empty())
        client.send(text);
    // Asked again because a failed greeting has closed the client.
    return client.isValid();
}

void VRONetwork::dropConnection()
{
    if (client.isValid()) {
        // What is still queued goes first, then the farewell.
        const std::string text = unsent + ConnectionDropped();
        // Uses the waiting send, since the socket is closed right after and nothing could follow
        // later.
        if (!text.empty())
            client.send(text);
    }
    closeClient();
}

std::string VRONetwork::ConnectionAccepted()
{
    return "Welcome at HALVIK VRO\n\r";
}

std::string VRONetwork::ConnectionDropped()
{
    return "Bye, have a nice day.\n\r";
}

bool VRONetwork::flush()
{
    if (!client.isValid()) {
        unsent.clear();
        return false;
    }
    while (!unsent.empty()) {
        const long n = client.sendSome(unsent.data(), unsent.size());
        if (n < 0) {
            closeClient();
            return false;
        }
        if (n == 0)
            break;
        // Only the part taken is removed; the rest stays first in line.
        unsent.erase(0, static_cast<size_t>(n));
    }
    // Tested after sending, so only the remainder counts: of 300 KiB queued with 100 KiB taken,
    // 200 KiB stay and the client is kept.
    if (unsent.size() > kMaxUnsent) {
        slog(4, "service console: the client at %s takes no data, connection closed", client.getClientIP().c_str());
        closeClient();
        return false;
    }
    return true;
}

void VRONetwork::refuseWaitingClients()
{
    // Without a served client the next one waiting is left for checkConnection() to accept.
    if (!client.isValid() || !listener.isValid())
        return;
    // Bounds the work of one call: 20 waiting clients take three calls, refusing 8, 8 and 4.
    for (int i = 0; i < kRefusalsPerStep; ++i) {
        Socket other;
        if (!listener.accept(other))
            return;
        other.setBlocking(false);
        other.send(kBusyText);
        other.close();
    }
}

// Clears both texts with the socket, so nothing half sent or half read passes to the next client.
void VRONetwork::closeClient()
{
    client.close();
    unsent.clear();
    incoming.clear();
}
