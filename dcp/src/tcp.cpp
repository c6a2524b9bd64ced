// TCP peers, connection helpers shared with UDP, and TCP serving.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <new>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <vector>

#include "dcpport.h"
#include "dcpproto.h"

namespace {

int default_server_peer(Peer *peer)
{
    return peer_init(peer, DCP_TCP_BUFSIZE, DCP_TCP_PACKETSIZE, 5000, 1);
}

} // namespace

// Slices of a value held back to leave together in one send.
const int kHeldSlices = 32;

struct PeerOutput {
    std::deque<std::vector<char>> chunks; // one per slice, oldest first
    size_t head = 0;                      // bytes of the first chunk that have left
    size_t pending = 0;                   // bytes waiting in all chunks
    int64_t stalled = 0;                  // since when nothing has left while bytes wait; 0: moving
    std::vector<std::vector<char>> spare; // small chunks that have left, kept for the next ones
    // While a value is being sliced (holding), its slices are held here
    // (header copies, the sender's payloads) and sent together.
    struct Held {
        PropertyPacketHdr h;
        const void *data;
        uint32_t n;
    };
    Held held[kHeldSlices];
    int nheld = 0;
    bool holding = false;
};

namespace {

// Name of a served peer for the log.
const char *peer_label(const Peer *peer)
{
    DynPropertyDesc *node = desc_fromtoken((dctoken)(uintptr_t)peer->user);
    return node ? node->name : "peer";
}

// Sends what the socket takes of the iovecs without waiting: the bytes
// taken, or a negative code.
ssize_t send_nowait(Peer *peer, struct iovec *iov, int n, int flags)
{
    struct msghdr m;
    std::memset(&m, 0, sizeof m);
    m.msg_iov = iov;
    m.msg_iovlen = (size_t)n;
    for (;;) {
        ssize_t w = ::sendmsg(peer->fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT | flags);
        if (w >= 0)
            return w;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return handle_sockerr(errno, "socket write()");
    }
}

// Largest packet that waits for the one behind it (see queue_slice).
const size_t kJoinedSlice = 4096;
// Small chunks kept for reuse: a value and its STATUS.
const size_t kSpareChunks = 2;

// Queues the bytes of a slice from `done` on behind what waits already: 0,
// or DCERR_COMM_OVERRRUN past the limit.
int queue_rest(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n, size_t done)
{
    PeerOutput *out = peer->output;
    size_t total = DCP_HEADER_SIZE + (size_t)n;
    if (out->pending + (total - done) > DCP_OUTPUT_LIMIT) {
        dcp_log(DCLOG_ERROR, "Output of %s past %u bytes: peer dropped", peer_label(peer), (unsigned)DCP_OUTPUT_LIMIT);
        return DCERR_COMM_OVERRRUN;
    }
    // A small packet reuses the room of the last small chunk (a value that
    // waits for its STATUS costs no allocation).
    std::vector<char> chunk;
    if (total - done <= kJoinedSlice && !out->spare.empty()) {
        chunk.swap(out->spare.back());
        out->spare.pop_back();
    }
    chunk.clear();
    chunk.reserve(total - done);
    if (done < DCP_HEADER_SIZE)
        chunk.insert(chunk.end(), h->b + done, h->b + DCP_HEADER_SIZE);
    const char *payload = static_cast<const char *>(data);
    size_t from = done > DCP_HEADER_SIZE ? done - DCP_HEADER_SIZE : 0;
    chunk.insert(chunk.end(), payload + from, payload + n);
    out->pending += chunk.size();
    out->chunks.push_back(std::move(chunk));
    return 0;
}

// The held slices leave in one send; what the socket does not take joins
// the queue.
int send_held(Peer *peer)
{
    PeerOutput *out = peer->output;
    if (out->nheld == 0)
        return 0;
    struct iovec iov[2 * kHeldSlices];
    int k = 0;
    size_t total = 0;
    for (int i = 0; i < out->nheld; ++i) {
        const PeerOutput::Held &s = out->held[i];
        iov[k++] = {const_cast<unsigned char *>(s.h.b), DCP_HEADER_SIZE};
        if (s.n)
            iov[k++] = {const_cast<void *>(s.data), s.n};
        total += DCP_HEADER_SIZE + (size_t)s.n;
    }
    const int nheld = out->nheld;
    out->nheld = 0;
    ssize_t w = out->pending == 0 ? send_nowait(peer, iov, k, peer->sendflags) : 0;
    if (w < 0)
        return (int)w;
    if ((size_t)w == total)
        return 0;
    size_t done = (size_t)w;
    for (int i = 0; i < nheld; ++i) {
        const PeerOutput::Held &s = out->held[i];
        const size_t size = DCP_HEADER_SIZE + (size_t)s.n;
        if (done >= size) {
            done -= size;
            continue;
        }
        int r = queue_rest(peer, &s.h, s.data, s.n, done);
        if (r < 0)
            return r;
        done = 0;
    }
    return peer_output_flush(peer);
}

// A slice of a served stream peer: what the socket does not take at once
// joins the queue behind what already waits. The slices of a value are held
// and leave together, as many as the socket takes.
int queue_slice(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n)
{
    PeerOutput *out = peer->output;
    size_t total = DCP_HEADER_SIZE + (size_t)n;
    size_t done = 0;
    // A small packet that the next one follows at once (a value before its
    // STATUS) waits in the queue, so that both leave in one send.
    const bool joinNext = (peer->sendflags & MSG_MORE) && total <= kJoinedSlice;
    if (out->holding && !joinNext && out->pending == 0) {
        out->held[out->nheld++] = PeerOutput::Held{*h, data, n};
        return out->nheld < kHeldSlices ? 0 : send_held(peer);
    }
    int held = send_held(peer);
    if (held < 0)
        return held;
    if (out->pending == 0 && !joinNext) {
        struct iovec iov[2] = {{const_cast<unsigned char *>(h->b), DCP_HEADER_SIZE}, {const_cast<void *>(data), n}};
        ssize_t w = send_nowait(peer, iov, n ? 2 : 1, peer->sendflags);
        if (w < 0)
            return (int)w;
        done = (size_t)w;
        if (done == total)
            return 0;
    }
    int r = queue_rest(peer, h, data, n, done);
    if (r < 0)
        return r;
    return joinNext ? 0 : peer_output_flush(peer);
}

int tcp_send_slice(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n)
{
    if (peer->output && peer->fd >= 0)
        return queue_slice(peer, h, data, n);
    int staged = peer_stage_packet(peer, h, data, n);
    if (staged < 0)
        return staged;
    size_t total = DCP_HEADER_SIZE + (size_t)n;
    size_t done = 0;
    while (done < total) {
        ssize_t w = ::send(peer->fd, peer->sendbuf + done, total - done, MSG_NOSIGNAL | peer->sendflags);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The peer has stopped reading.
                dcp_log(DCLOG_ERROR, "Send timeout: %u of %u bytes", (unsigned)done, (unsigned)total);
                return DCERR_COMM_TIMEOUT;
            }
            return handle_sockerr(errno, "socket write()");
        }
        done += (size_t)w;
    }
    return 0;
}

// Bytes a client's read may take past the packet being received: enough
// for the STATUS behind a small value, little to move on.
const uint32_t kReadAhead = 512;

// Payloads from this size on go straight to a place a client's reader
// offers; smaller ones keep the read that brings their STATUS too.
const uint32_t kInPlaceFrom = 4096;

// Whether the packet whose header is complete is received at the place its
// reader offers: a client's slice of a text or buffer that fits there. The
// bytes of its payload that are in recvbuf already move there.
bool receive_in_place(Peer *peer)
{
    if (peer->output || !peer->recvinto || peer->recvfill > peer->recvneed)
        return false;
    const PropertyPacketHdr *hdr = reinterpret_cast<const PropertyPacketHdr *>(peer->recvbuf);
    const uint32_t payload = peer->recvneed - DCP_HEADER_SIZE;
    if ((pkthdr_type(hdr) & (PP_KIND_MASK | PP_DESC)) != PP_SET || !dc_type_is_bytes(pkthdr_vtype(hdr) & 0xFF) ||
        payload < kInPlaceFrom || payload > peer->recvintoroom)
        return false;
    if (peer->recvfill > DCP_HEADER_SIZE)
        std::memcpy(peer->recvinto, peer->recvbuf + DCP_HEADER_SIZE, peer->recvfill - DCP_HEADER_SIZE);
    peer->recvdest = peer->recvinto;
    peer->recvextra = 0;
    return true;
}

// The packet being received is gathered in the peer's receive buffer over
// as many reads as it takes: first its header, then the payload its header
// announces. A served peer's reads never go past the packet, so its next
// request stays in the socket while its answers wait; a client's reads may
// take up to kReadAhead bytes more, which the next call begins with.
// Returns the packet's size when it is complete, 0 while it is not, or a
// negative code; *got tells whether any byte came. With wait set, the first
// read waits for bytes as long as the socket's receive timeout allows (a
// client's wait for its answer is then one call, not a poll and a read).
int read_some(Peer *peer, bool *got, bool wait = false)
{
    peer->recvpayload = nullptr;
    if (peer->recvahead > 0) {
        std::memmove(peer->recvbuf, peer->recvbuf + peer->recvaheadat, peer->recvahead);
        peer->recvfill = peer->recvahead;
        peer->recvahead = 0;
        peer->recvstart = peer->lastrecv; // when these bytes came
    }
    for (;;) {
        uint32_t want = peer->recvneed ? peer->recvneed : DCP_HEADER_SIZE;
        if (peer->recvfill >= want) {
            if (!peer->recvneed) {
                PropertyPacketHdr *hdr = reinterpret_cast<PropertyPacketHdr *>(peer->recvbuf);
                uint16_t type = pkthdr_type(hdr);
                uint32_t len = get_packet_length_dialect(hdr, peer->dialect);
                uint32_t room = peer->bufsize > DCP_HEADER_SIZE ? peer->bufsize - DCP_HEADER_SIZE : 0;
                uint32_t cap = peer->packetsize < room ? peer->packetsize : room;
                if ((type & (PP_KIND_MASK | PP_DESC)) == PP_SET && !(type & PP_MORE) && len > cap) {
                    // The bytes past the slice would be taken as further packets.
                    dcp_log(DCLOG_ERROR, "Value of %u bytes in one packet (at most %u)", (unsigned)len, (unsigned)cap);
                    peer->recvfill = 0;
                    return DCERR_COMM_FRAME;
                }
                peer->recvneed = DCP_HEADER_SIZE + (len < cap ? len : cap);
                receive_in_place(peer);
                continue;
            }
            int n = (int)peer->recvneed;
            if (peer->recvdest) {
                // Received in place; what came past it waits behind the header.
                peer->recvpayload = peer->recvdest;
                peer->recvdest = nullptr;
                if (peer->recvextra > 0) {
                    peer->recvahead = peer->recvextra;
                    peer->recvaheadat = DCP_HEADER_SIZE;
                    peer->recvextra = 0;
                }
            } else if (peer->recvfill > peer->recvneed) {
                peer->recvahead = peer->recvfill - peer->recvneed;
                peer->recvaheadat = peer->recvneed;
            }
            peer->recvfill = 0;
            peer->recvneed = 0;
            return n;
        }
        uint32_t ask = want - peer->recvfill;
        const int flags = wait ? 0 : MSG_DONTWAIT;
        const bool waited = wait;
        wait = false;
        ssize_t r;
        if (peer->recvdest) {
            // The rest of the payload in place, and a read-ahead as usual.
            struct iovec iov[2] = {{peer->recvdest + (peer->recvfill - DCP_HEADER_SIZE), ask},
                                   {peer->recvbuf + DCP_HEADER_SIZE, kReadAhead}};
            struct msghdr m;
            std::memset(&m, 0, sizeof m);
            m.msg_iov = iov;
            m.msg_iovlen = 2;
            r = ::recvmsg(peer->fd, &m, flags);
            if (r > (ssize_t)ask) {
                peer->recvextra = (uint32_t)(r - (ssize_t)ask);
                r = (ssize_t)ask;
            }
        } else {
            if (!peer->output)
                ask = std::min(ask + kReadAhead, peer->bufsize - peer->recvfill);
            r = ::recv(peer->fd, peer->recvbuf + peer->recvfill, ask, flags);
        }
        if (r > 0) {
            int64_t now = dc_monotonic_ms();
            if (peer->recvfill == 0)
                peer->recvstart = now;
            peer->lastrecv = now;
            peer->recvfill += (uint32_t)r;
            *got = true;
            continue;
        }
        if (r == 0) {
            dcp_log(DCLOG_VERBOSE, "recv returned '0'.");
            return DCERR_COMM_DISCONNECT;
        }
        if (errno == EINTR && !waited)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        dcp_log(DCLOG_ERROR, "Errno: %d", errno);
        return handle_sockerr(errno, "reading from socket");
    }
}

// Whether a client's wait of wait_ms may be spent in a read bounded by the
// socket's receive timeout, which is the connection's wait time (set once):
// it may end up to 1 ms late, or early, when the loop waits for the rest.
// Served peers and shorter waits poll.
bool wait_in_read(Peer *peer, int64_t wait_ms)
{
    if (peer->output || peer->recvtimeout_wait == 0 || wait_ms + 1 < peer->recvtimeout_wait)
        return false;
    if (peer->recvsockwait != peer->recvtimeout_wait) {
        struct timeval tv;
        tv.tv_sec = peer->recvtimeout_wait / 1000;
        tv.tv_usec = (peer->recvtimeout_wait % 1000) * 1000;
        if (setsockopt(peer->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return false;
        peer->recvsockwait = peer->recvtimeout_wait;
    }
    return true;
}

// Payload bytes per slice: the packet size, but never more than fits into
// the send buffer behind the header.
uint32_t slice_size(const Peer *peer)
{
    uint32_t room = peer->bufsize > DCP_HEADER_SIZE ? peer->bufsize - DCP_HEADER_SIZE : 0;
    return peer->packetsize < room ? peer->packetsize : room;
}

// Shared by every thread that opens a connection.
unsigned next_random()
{
    static std::mutex lock;
    static std::minstd_rand gen((unsigned)std::time(nullptr) ^ ((unsigned)getpid() << 8));
    std::lock_guard<std::mutex> guard(lock);
    return (unsigned)gen();
}

} // namespace

extern "C" {

const protocol_methods tcp_methods = {tcp_probe, net_create, tcp_open, tcp_close, tcp_send_packet, tcp_poll_packet};

int peer_init(Peer *peer, uint32_t bufsize, uint32_t packetsize, uint16_t wait_ms, uint16_t check_ms)
{
    peer->sendbuf = static_cast<char *>(std::malloc(bufsize));
    peer->recvbuf = static_cast<char *>(std::malloc(bufsize));
    if (!peer->sendbuf || !peer->recvbuf) {
        std::free(peer->sendbuf);
        std::free(peer->recvbuf);
        peer->sendbuf = peer->recvbuf = nullptr;
        return DCERR_MALLOC;
    }
    peer->bufsize = bufsize;
    peer->packetsize = packetsize;
    peer->recvtimeout_wait = wait_ms;
    peer->recvtimeout_check = check_ms;
    peer->recvfill = peer->recvneed = 0;
    peer->recvahead = peer->recvaheadat = 0;
    peer->recvinto = peer->recvdest = nullptr;
    peer->recvintoroom = peer->recvextra = 0;
    peer->recvpayload = nullptr;
    peer->sendflags = 0;
    peer->recvsockwait = 0;
    peer->recvstart = 0;
    peer->lastrecv = dc_monotonic_ms();
    peer->output = nullptr;
    return 0;
}

int peer_output_init(Peer *peer)
{
    if (!peer->output)
        peer->output = new (std::nothrow) PeerOutput;
    return peer->output ? 0 : DCERR_MALLOC;
}

uint32_t peer_output_pending(const Peer *peer)
{
    return peer->output ? (uint32_t)peer->output->pending : 0;
}

int peer_output_flush(Peer *peer)
{
    PeerOutput *out = peer->output;
    if (!out || out->pending == 0 || peer->fd < 0)
        return 0;
    size_t sent = 0;
    for (;;) {
        struct iovec iov[64];
        int n = 0;
        size_t offered = 0;
        for (auto c = out->chunks.begin(); c != out->chunks.end() && n < 64; ++c, ++n) {
            size_t skip = n == 0 ? out->head : 0;
            iov[n].iov_base = c->data() + skip;
            iov[n].iov_len = c->size() - skip;
            offered += iov[n].iov_len;
        }
        ssize_t w = send_nowait(peer, iov, n, 0);
        if (w < 0)
            return (int)w;
        sent += (size_t)w;
        out->pending -= (size_t)w;
        for (size_t left = (size_t)w; left > 0;) {
            size_t in_first = out->chunks.front().size() - out->head;
            if (left < in_first) {
                out->head += left;
                break;
            }
            left -= in_first;
            if (out->chunks.front().capacity() <= kJoinedSlice && out->spare.size() < kSpareChunks)
                out->spare.push_back(std::move(out->chunks.front()));
            out->chunks.pop_front();
            out->head = 0;
        }
        if (out->pending == 0 || (size_t)w < offered)
            break;
    }
    if (out->pending == 0) {
        out->stalled = 0;
        return 0;
    }
    int64_t now = dc_monotonic_ms();
    if (sent > 0 || !out->stalled) {
        out->stalled = now;
    } else if (now - out->stalled >= peer->recvtimeout_wait) {
        dcp_log(DCLOG_ERROR, "%s has taken none of %u bytes for %ld ms: peer dropped", peer_label(peer),
                (unsigned)out->pending, (long)(now - out->stalled));
        return DCERR_COMM_TIMEOUT;
    }
    return 0;
}

int64_t dc_monotonic_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void peer_free(Peer *peer)
{
    delete peer->output;
    peer->output = nullptr;
    std::free(peer->sendbuf);
    std::free(peer->recvbuf);
    peer->sendbuf = peer->recvbuf = nullptr;
    peer->bufsize = 0;
}

int handle_sockerr(int err, const char *what)
{
    dcp_log(DCLOG_ERROR, "Socket error (%s): %s", what, std::strerror(err));
    if (err == EPIPE || err == ECONNRESET || err == ECOMM)
        return DCERR_COMM_DISCONNECT;
    return DCERR_COMM_GENERIC;
}

int peer_stage_packet(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n)
{
    if (!peer->sendbuf || peer->fd < 0)
        return DCERR_BADPTR;
    if ((uint64_t)n + DCP_HEADER_SIZE > peer->bufsize)
        return DCERR_COMM_OVERRRUN;
    std::memcpy(peer->sendbuf, h->b, DCP_HEADER_SIZE);
    if (n)
        std::memcpy(peer->sendbuf + DCP_HEADER_SIZE, data, n);
    return 0;
}

int peer_poll_readable(Peer *peer, int timeout_ms, short *revents)
{
    if (!peer || peer->fd < 0 || !peer->recvbuf)
        return DCERR_BADPTR;
    struct pollfd pfd = {peer->fd, POLLIN | POLLPRI, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return handle_sockerr(errno, "Polling socket");
    if (r == 0)
        return 0;
    *revents = pfd.revents;
    return 1;
}

int peer_socket(Peer *peer, int type, const char *kind, int bufsize)
{
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        dcp_log(DCLOG_ERROR, "Error initializing %s socket: %s", kind, std::strerror(errno));
        peer_free(peer);
        return DCERR_COMM_INIT;
    }
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufsize, sizeof bufsize);
    int got = 0;
    socklen_t gl = sizeof got;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &gl);
    return fd;
}

int peer_connect(Peer *peer, int fd)
{
    struct sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = peer->ip.ipaddr;
    sa.sin_port = peer->ip.dport;
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        int code = handle_sockerr(errno, "connecting to socket");
        ::close(fd);
        peer_free(peer);
        return code;
    }
    return 0;
}

int net_bind_any(int fd, int port)
{
    struct sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons((uint16_t)port);
    return ::bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
}

const char *net_port_name(DCDevice *dev, int port_index)
{
    DynPropertyDesc *hub = dev->peer.hub;
    if (!hub)
        return nullptr;
    return portdesc_getname(DCP_NODE_TOKEN(DCP_TOKEN_POOL(hub->u.hub.ports), port_index));
}

int dc_send_sliced(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len, uint32_t packetsize,
                   dc_send_slice_fn send_slice)
{
    if (packetsize == 0)
        return DCERR_COMM_INIT;
    const unsigned char *q = static_cast<const unsigned char *>(data);
    uint16_t type = (uint16_t)(pkthdr_type(h) & ~PP_MORE);
    uint16_t id = 0;
    pkt_set16(h, 2, id);
    uint32_t left = len;
    while (left > packetsize) {
        pkt_set16(h, 0, (uint16_t)(type | PP_MORE));
        int r = send_slice(peer, h, q, packetsize);
        if (r < 0) {
            dcp_log(DCLOG_ERROR, "Failed to send slice");
            return r;
        }
        q += packetsize;
        left -= packetsize;
        pkt_set32(h, 8, left);
        pkt_set16(h, 2, ++id);
    }
    pkt_set16(h, 0, type);
    int r = send_slice(peer, h, q, left);
    if (r < 0) {
        dcp_log(DCLOG_ERROR, "Failed to send slice");
        return r;
    }
    return 0;
}

void str_fromip(char *text, uint32_t ip, uint16_t port_netorder)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&ip);
    std::snprintf(text, 32, "%ld.%ld.%ld.%ld:%d", (long)b[0], (long)b[1], (long)b[2], (long)b[3],
                  (int)ntohs(port_netorder));
}

dctoken net_create(dctoken hub, const char *name)
{
    const char *colon = name ? std::strchr(name, ':') : nullptr;
    if (!colon)
        return (dctoken)DCERR_COMM_INIT;
    dctoken t = Port(hub, colon + 1, nullptr, nullptr);
    if (t == 0 || t == DC_TOKEN_NONE)
        return (dctoken)DCERR_MALLOC;
    DynPropertyDesc *h = desc_fromtoken(hub);
    portbay_append((int)DCP_TOKEN_POOL(h->u.hub.ports), t);
    return t;
}

int net_openbyname(DCDevice *dev, const char *text, dc_connect_fn connect_fn)
{
    if (!dev || !text)
        return DCERR_BADPTR;
    int port = 2008;
    char host[64];
    const char *colon = std::strchr(text, ':');
    size_t hostlen = colon ? (size_t)(colon - text) : std::strlen(text);
    if (hostlen >= 63) {
        dcp_log(DCLOG_ERROR, "Invalid hostname");
        return DCERR_COMM_INIT;
    }
    std::memcpy(host, text, hostlen);
    host[hostlen] = 0;
    if (colon) {
        const char *ps = colon + 1;
        const char *end = std::strchr(ps, ':');
        size_t plen = end ? (size_t)(end - ps) : std::strlen(ps);
        char ptext[16];
        if (plen < 15) {
            std::memcpy(ptext, ps, plen);
            ptext[plen] = 0;
            port = std::atoi(ptext);
        }
        // A port beyond 16 bits would silently become another port.
        if (plen >= 15 || port <= 0 || port > 65535) {
            dcp_log(DCLOG_ERROR, "Invalid Port specification");
            return DCERR_COMM_INIT;
        }
    }

    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        dcp_log(DCLOG_ERROR, "Cannot resolve host name '%s'", host);
        return DCERR_COMM_INIT;
    }
    const struct addrinfo *v4 = nullptr;
    for (const struct addrinfo *a = res; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(struct sockaddr_in)) {
            v4 = a;
            break;
        }
    }
    if (!v4) {
        freeaddrinfo(res);
        dcp_log(DCLOG_ERROR, "Other than IPv4 addresses not supported");
        return DCERR_COMM_INIT;
    }
    dev->peer.ip.ipaddr = reinterpret_cast<const struct sockaddr_in *>(v4->ai_addr)->sin_addr.s_addr;
    dev->peer.ip.dport = htons((uint16_t)port);
    freeaddrinfo(res);

    int r = DCERR_COMM_BUSY;
    for (int tries = 0; tries < 200 && r == DCERR_COMM_BUSY; tries++) {
        dev->peer.ip.sport = (uint16_t)(1024 + (next_random() & 0x3FFF));
        r = connect_fn(&dev->peer, 0x80000);
    }
    return r;
}

int tcp_connection_init(Peer *peer, int bufsize)
{
    if (peer_init(peer, DCP_TCP_BUFSIZE, DCP_TCP_PACKETSIZE, 5000, 1) < 0)
        return DCERR_MALLOC;
    int fd = peer_socket(peer, SOCK_STREAM, "TCP", bufsize);
    if (fd < 0)
        return fd;
    int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &zero, sizeof zero);
    int r = peer_connect(peer, fd);
    if (r < 0)
        return r;
    peer->fd = fd;
    return 0;
}

int tcp_open(DCDevice *dev, int port_index)
{
    const char *name = net_port_name(dev, port_index);
    if (!name)
        return DCERR_COMM_INIT;
    return tcp_openbyname(dev, name);
}

int tcp_openbyname(DCDevice *dev, const char *text)
{
    return net_openbyname(dev, text, tcp_connection_init);
}

int tcp_close(DCDevice *dev)
{
    if (!dev)
        return DCERR_BADPTR;
    if (dev->peer.fd >= 0) {
        ::shutdown(dev->peer.fd, SHUT_RDWR);
        ::close(dev->peer.fd);
        dev->peer.fd = -1;
    }
    peer_free(&dev->peer);
    return 0;
}

int tcp_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len)
{
    // A peer that stops reading must not hold a writer for ever (a served
    // peer's sends do not wait at all).
    if (peer->fd >= 0 && !peer->output && peer->sendtimeout != peer->recvtimeout_wait) {
        struct timeval tv;
        tv.tv_sec = peer->recvtimeout_wait / 1000;
        tv.tv_usec = (peer->recvtimeout_wait % 1000) * 1000;
        if (setsockopt(peer->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0)
            peer->sendtimeout = peer->recvtimeout_wait;
    }
    PeerOutput *out = peer->fd >= 0 ? peer->output : nullptr;
    if (!out)
        return dc_send_sliced(peer, h, data, len, slice_size(peer), tcp_send_slice);
    // A served peer's slices of one value leave together.
    out->holding = true;
    int r = dc_send_sliced(peer, h, data, len, slice_size(peer), tcp_send_slice);
    out->holding = false;
    if (r < 0) {
        out->nheld = 0;
        return r;
    }
    return send_held(peer);
}

int net_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len)
{
    dcp_log(DCLOG_DEBUG, "Send packet dest: %08lx, dport: %d len: %ld", (unsigned long)ntohl(peer->ip.ipaddr),
            (int)ntohs(peer->ip.dport), (long)len);
    return dc_send_sliced(peer, h, data, len, slice_size(peer), tcp_send_slice);
}

int tcp_poll_packet(Peer *peer, PropertyPacketHdr **h, int timeout_ms)
{
    if (!peer || peer->fd < 0 || !peer->recvbuf)
        return DCERR_BADPTR;
    // A served peer whose answers wait beyond the hold is not read from: its
    // requests stay in its socket until it has taken the answers.
    if (peer->recvfill == 0 && peer_output_pending(peer) > DCP_OUTPUT_HELD)
        return 0;
    // The place a reader offers is its own for this call only: a packet
    // being received there that does not complete (a time-out, a lost
    // connection) is given up.
    struct InPlaceGuard {
        Peer *peer;
        ~InPlaceGuard()
        {
            if (peer->recvdest) {
                peer->recvdest = nullptr;
                peer->recvfill = peer->recvneed = peer->recvextra = 0;
            }
        }
    } inPlace{peer};
    // A waiting reader waits first, so that an idle wait costs one call
    // (unless bytes read ahead wait already). The wait's time counts from
    // the first time the clock is read.
    int64_t end = -1;
    bool look = timeout_ms <= 0 || peer->recvfill > 0 || peer->recvahead > 0;
    bool wait = false; // a client's read that waits (see wait_in_read)
    bool looked = false;
    for (;;) {
        if (look || wait) {
            bool got = false;
            int r = read_some(peer, &got, wait);
            if (r > 0) {
                *h = reinterpret_cast<PropertyPacketHdr *>(peer->recvbuf);
                return r;
            }
            if (r < 0)
                return r;
            looked = true;
        }
        // After a read that waited, the time left decides.
        look = wait = false;
        int64_t now = dc_monotonic_ms();
        if (end < 0)
            end = now + (timeout_ms > 0 ? timeout_ms : 0);
        int64_t limit = end;
        if (peer->recvfill > 0) {
            // A packet that does not complete within the receive timeout is
            // given up; a waiting reader waits for the packet it has begun.
            int64_t packet_end = peer->recvstart + peer->recvtimeout_wait;
            if (now >= packet_end) {
                uint32_t need = peer->recvneed ? peer->recvneed : DCP_HEADER_SIZE;
                dcp_log(DCLOG_ERROR, "Incomplete packet: %u of %u bytes", (unsigned)peer->recvfill, (unsigned)need);
                peer->recvfill = peer->recvneed = 0;
                return DCERR_COMM_TIMEOUT;
            }
            if (timeout_ms > 0 && packet_end > limit)
                limit = packet_end;
        }
        if (now >= limit) {
            // Even a wait whose time ran out before the first poll (a short
            // wait on a busy machine) reads what has arrived.
            if (looked)
                return 0;
            look = true;
            continue;
        }
        wait = wait_in_read(peer, limit - now);
        if (wait)
            continue;
        look = true;
        short revents = 0;
        int p = peer_poll_readable(peer, (int)(limit - now), &revents);
        if (p < 0)
            return p;
        if (p == 0)
            continue;
        if (revents & POLLNVAL)
            return DCERR_COMM_GENERIC;
        if (!(revents & (POLLIN | POLLPRI))) {
            if (revents & POLLHUP)
                return DCERR_COMM_DISCONNECT;
            return DCERR_COMM_GENERIC;
        }
    }
}

int tcp_getremoteaddr(DCDevice *dev, uint32_t *ip, uint16_t *port)
{
    if (!dev)
        return DCERR_BADPTR;
    if (ip)
        *ip = dev->peer.ip.ipaddr;
    if (port)
        *port = dev->peer.ip.dport;
    return 0;
}

int tcp_set_disconnect_cleanup(DCDevice *dev, int (*cleanup)(DCDevice *))
{
    if (!dev)
        return DCERR_BADPTR;
    dev->cleanup = cleanup;
    return 0;
}

int tcp_probe(DynPropertyDesc *hub)
{
    return net_probe(hub);
}

/* ---- serving ---- */

int server_port(const DCServerContext *ctx)
{
    struct sockaddr_in sa;
    socklen_t sl = sizeof sa;
    if (!ctx || ctx->listener < 0 || getsockname(ctx->listener, reinterpret_cast<struct sockaddr *>(&sa), &sl) < 0)
        return -1;
    return ntohs(sa.sin_port);
}

int add_server_entry(DCServerContext *ctx, int port)
{
    char name[16];
    std::snprintf(name, sizeof name, ":%d", port);
    dctoken t = Port(ctx->serv_hub, name, nullptr, nullptr);
    if (t == 0 || t == DC_TOKEN_NONE)
        return DCERR_MALLOC;
    DynPropertyDesc *h = desc_fromtoken(ctx->serv_hub);
    portbay_append((int)DCP_TOKEN_POOL(h->u.hub.ports), t);
    hub_append(0, ctx->serv_hub);
    return 0;
}

static void server_hubs_free(DCServerContext *ctx)
{
    if (desc_fromtoken(ctx->serv_hub))
        portdesc_free(ctx->serv_hub);
    if (desc_fromtoken(ctx->peer_hub))
        portdesc_free(ctx->peer_hub);
    ctx->serv_hub = ctx->peer_hub = DC_TOKEN_NONE;
}

int net_server_open(DCServerContext *ctx, int type, int (*default_peer_init)(Peer *), const char *serv_name,
                    const protocol_methods *methods, const char *peer_name)
{
    ctx->usercount = 0;
    ctx->listener = -1;
    if (!ctx->peer_init)
        ctx->peer_init = default_peer_init;
    if (!ctx->slave_handler)
        ctx->slave_handler = slave_handler;
    ctx->serv_hub = Hub(0, serv_name, methods);
    ctx->peer_hub = Hub(0, peer_name, nullptr);
    if (!desc_fromtoken(ctx->serv_hub) || !desc_fromtoken(ctx->peer_hub)) {
        server_hubs_free(ctx);
        return DCERR_MALLOC;
    }
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        server_hubs_free(ctx);
        return DCERR_COMM_INIT;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return fd;
}

int tcp_server_init(int port, DCServerContext *ctx)
{
    if (!ctx)
        return DCERR_BADPTR;
    ctx->flags |= DCP_SERVER_STREAM;
    int fd = net_server_open(ctx, SOCK_STREAM, default_server_peer, "TCPserv", &tcp_methods, "TCPpeers");
    if (fd < 0)
        return fd;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ctx->bind_addr ? ctx->bind_addr : htonl(INADDR_ANY);
    sa.sin_port = htons((uint16_t)port);
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) < 0 || ::listen(fd, 2) < 0) {
        ::close(fd);
        server_hubs_free(ctx);
        return DCERR_COMM_INIT;
    }
    ctx->listener = fd;
    int r = add_server_entry(ctx, port ? port : server_port(ctx));
    if (r < 0) {
        ::close(fd);
        ctx->listener = -1;
        server_hubs_free(ctx);
    }
    return r;
}

} // extern "C"

namespace {

// The peers of a server context, or null.
DlistPool *peer_list(DCServerContext *ctx)
{
    DynPropertyDesc *ph = desc_fromtoken(ctx->peer_hub);
    return ph ? portbay_fromtoken(ph->u.hub.ports) : nullptr;
}

// Waits at most timeout_ms until the listener (when asked) or any peer has
// something to read: 1 when the listener is readable, 0 otherwise, or a
// negative code when the wait itself failed.
int wait_any(DCServerContext *ctx, int timeout_ms, bool listener)
{
    struct pollfd fds[1 + 64];
    int n = 0;
    if (listener && ctx->listener >= 0)
        fds[n++] = {ctx->listener, POLLIN, 0};
    DlistPool *p = peer_list(ctx);
    for (int i = p ? p->first : -1; i >= 0 && n < (int)(sizeof fds / sizeof fds[0]); i = p->base[i].next) {
        DCDevice *dev = p->base[i].u.device.dev;
        if (!dev || dev->peer.fd < 0)
            continue;
        // A peer whose answers wait is woken for by its socket taking them;
        // one held back for them is not listened to meanwhile.
        uint32_t pending = peer_output_pending(&dev->peer);
        short events = pending > DCP_OUTPUT_HELD ? 0 : POLLIN | POLLPRI;
        if (pending)
            events |= POLLOUT;
        fds[n++] = {dev->peer.fd, events, 0};
    }
    if (n == 0)
        return 0;
    int r = ::poll(fds, (nfds_t)n, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : handle_sockerr(errno, "Polling socket");
    const int first_peer = (listener && ctx->listener >= 0) ? 1 : 0;
    for (int k = first_peer; k < n && r > 0 && !ctx->peers_ready; ++k)
        if (fds[k].revents)
            ctx->peers_ready = 1;
    return (r > 0 && first_peer && (fds[0].revents & POLLIN)) ? 1 : 0;
}

// The device's own touch panel connects from 127.0.0.1; its connections
// (the mirror polls without Connect) keep their place when a connection
// from elsewhere needs room.
bool is_panel_address(uint32_t ipaddr)
{
    return ipaddr == htonl(INADDR_LOOPBACK);
}

// True when a peer with a clean-up (the connected client) has that address.
bool is_connected_address(DlistPool *p, uint32_t ipaddr)
{
    for (int i = p ? p->first : -1; i >= 0; i = p->base[i].next) {
        DCDevice *dev = p->base[i].u.device.dev;
        if (dev && dev->cleanup && dev->peer.ip.ipaddr == ipaddr)
            return true;
    }
    return false;
}

// A queue of answers that has not moved for this long belongs to a client
// that does not read.
const int64_t kStalledMs = 100;
// A receive window this far below the largest the client advertised holds
// answers it has not read; one within kReadSlack of it holds at most the
// answer on its way.
const int kUnreadWindow = 16384;
const int kReadSlack = 4096;
// A client that reads its answers has at most about one request ahead of
// them (a reader of consecutive blocks); more bytes of requests waiting
// than this, while it is not served, are requests of one that does not.
const int kRequestsAhead = 64;

// Makes room for a new peer from newcomer among the peers without a
// clean-up (the connected client keeps its place); peers of the panel's
// address, and the other connections of the connected client's address, go
// only for another peer of their own address. The peer dropped is
// one whose answers wait unread, never one that reads them: first the one
// whose output queue has not moved for the longest time (at least
// kStalledMs), then, silent longest first, one whose client's receive
// window has shrunk well below the largest it advertised (its buffer holds
// answers it has not read) or that has sent requests far ahead of its
// answers; then the one whose window has shown nothing unread for the
// longest time (a reader's always does). True when one was dropped.
bool drop_idlest_peer(DCServerContext *ctx, uint32_t newcomer)
{
    DlistPool *p = peer_list(ctx);
    const int64_t now = dc_monotonic_ms();
    int victim = -1;
    int rank = 0;       // of the victim: 3 stalled queue, 2 shrunk window, 1 silent
    int64_t since = 0;  // when its queue last moved, its last request, or its last read
    int64_t silent = 0; // its last request
    for (int i = p ? p->first : -1; i >= 0; i = p->base[i].next) {
        DCDevice *dev = p->base[i].u.device.dev;
        if (!dev || dev->cleanup)
            continue;
        const uint32_t address = dev->peer.ip.ipaddr;
        if (address != newcomer && (is_panel_address(address) || is_connected_address(p, address)))
            continue;
        const PeerOutput *out = dev->peer.output;
        Peer &peer = dev->peer;
        const int window = tcp_peer_window(peer.fd);
        // Without a window to see (a kernel whose TCP_INFO has no
        // tcpi_snd_wnd, or qemu's user mode) its last request is the sign
        // that it reads.
        if (window >= 0 && window >= peer.peakwindow - kReadSlack)
            peer.lastread = now; // its buffer holds nothing it has not read
        else if (window < 0 && peer.lastrecv > peer.lastread)
            peer.lastread = peer.lastrecv;
        if (window > peer.peakwindow)
            peer.peakwindow = window;
        int r = 1;
        int64_t t = peer.lastread;
        if (out && out->pending > 0 && out->stalled && now - out->stalled >= kStalledMs) {
            r = 3;
            t = out->stalled;
        } else if (window == 0 || (window > 0 && window < peer.peakwindow - kUnreadWindow) ||
                   tcp_bytes_waiting(peer.fd) > kRequestsAhead) {
            r = 2;
            t = peer.lastrecv;
        }
        // Alike so far: the one silent longest.
        const bool before = t < since || (t == since && peer.lastrecv < silent);
        if (victim < 0 || r > rank || (r == rank && before)) {
            victim = i;
            rank = r;
            since = t;
            silent = peer.lastrecv;
        }
    }
    if (victim < 0)
        return false;
    if (rank == 1)
        dcp_log(DCLOG_ERROR, "Peer list full: dropping %s, its answers read %ld ms ago", p->base[victim].name,
                (long)(now - since));
    else
        dcp_log(DCLOG_ERROR, "Peer list full: dropping %s, its answers wait unread", p->base[victim].name);
    remotedevice_remove(ctx, DCP_NODE_TOKEN(p->id, victim));
    return true;
}

} // namespace

extern "C" {

int tcp_listen_incoming(DCServerContext *ctx)
{
    // A peer that sends meanwhile ends the wait, so that its request is
    // served at once by the next pass.
    int r = wait_any(ctx, 5, true);
    if (r <= 0)
        return r;
    struct sockaddr_in sa;
    socklen_t sl = sizeof sa;
    int fd = ::accept4(ctx->listener, reinterpret_cast<struct sockaddr *>(&sa), &sl, SOCK_CLOEXEC);
    if (fd < 0)
        return handle_sockerr(errno, "accept()");
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    PeerAddr addr = {sa.sin_addr.s_addr, sa.sin_port, 0};
    return remotedevice_add(ctx, fd, &addr);
}

int remotedevice_add(DCServerContext *ctx, int fd, const PeerAddr *addr)
{
    char name[32];
    str_fromip(name, addr->ipaddr, addr->dport);
    if (ctx->flags & DCP_SERVER_NAME_BY_ADDRESS) {
        char *colon = std::strchr(name, ':');
        if (colon)
            *colon = 0;
        dcp_log(DCLOG_VERBOSE, "Add remote client %s", name);
    } else if (fd >= 1) {
        dcp_log(DCLOG_VERBOSE, "Add remote client %s, socket %d", name, fd);
    }
    DynPropertyDesc *ph = desc_fromtoken(ctx->peer_hub);
    if (!ph) {
        ::close(fd);
        return DCERR_MALLOC;
    }
    int pool = (int)DCP_TOKEN_POOL(ph->u.hub.ports);
    dctoken t = Device(pool, name);
    // A full list of a stream server makes room instead of refusing everyone
    // from now on.
    if (t == DC_TOKEN_NONE && (ctx->flags & DCP_SERVER_STREAM) && drop_idlest_peer(ctx, addr->ipaddr))
        t = Device(pool, name);
    DynPropertyDesc *node = desc_fromtoken(t);
    DCDevice *dev = node ? static_cast<DCDevice *>(std::calloc(1, sizeof(DCDevice))) : nullptr;
    if (!dev || ctx->peer_init(&dev->peer) < 0) {
        std::free(dev);
        if (node)
            portdesc_free(t);
        ::close(fd);
        return DCERR_MALLOC;
    }
    dev->peer.fd = fd;
    dev->peer.user = reinterpret_cast<void *>((uintptr_t)t);
    dev->peer.ip = *addr;
    dev->peer.lastrecv = dc_monotonic_ms();
    dev->peer.lastread = dev->peer.lastrecv;
    if (ctx->flags & DCP_SERVER_STREAM)
        dev->peer.peakwindow = tcp_peer_window(fd);
    if ((ctx->flags & DCP_SERVER_STREAM) && peer_output_init(&dev->peer) < 0) {
        peer_free(&dev->peer);
        std::free(dev);
        portdesc_free(t);
        ::close(fd);
        return DCERR_MALLOC;
    }
    // The listening hub carries the peer unless peer_init chose a hub.
    if (!dev->peer.hub)
        dev->peer.hub = desc_fromtoken(ctx->serv_hub);
    dev->cleanup = nullptr;
    node->u.device.dev = dev;
    portbay_append(pool, t);
    ctx->usercount++;
    return 0;
}

int remotedevice_remove(DCServerContext *ctx, dctoken t)
{
    DynPropertyDesc *node = desc_fromtoken(t);
    if (!node || node->type != DC_DEVICE)
        return DCERR_BADPTR;
    dcp_log(DCLOG_VERBOSE, "Disconnect %s", node->name);
    DCDevice *dev = node->u.device.dev;
    if (dev) {
        if (dev->cleanup) {
            int r = dev->cleanup(dev);
            if (r != 0)
                dcp_log(DCLOG_ERROR, "Failed to cleanup (error %d)", r);
        }
        if (ctx->peer_exit)
            ctx->peer_exit(dev);
        if (dev->peer.fd >= 0) {
            if (ctx->flags & DCP_SERVER_STREAM) {
                ::shutdown(dev->peer.fd, SHUT_RDWR);
            } else {
                // Datagram peers share the address: dissolve the connection.
                struct sockaddr sa;
                std::memset(&sa, 0, sizeof sa);
                sa.sa_family = AF_UNSPEC;
                if (::connect(dev->peer.fd, &sa, sizeof sa) < 0 && errno != EAFNOSUPPORT)
                    dcp_log(DCLOG_ERROR, "Couldn't un-connect UDP socket");
            }
            ::close(dev->peer.fd);
        }
        peer_free(&dev->peer);
        std::free(dev);
    }
    portdesc_free(t);
    if (ctx->usercount > 0)
        ctx->usercount--;
    return 0;
}

static int serve_pass(DCServerContext *ctx, bool controller)
{
    DynPropertyDesc *ph = desc_fromtoken(ctx->peer_hub);
    if (!ph)
        return 0;
    DlistPool *p = portbay_fromtoken(ph->u.hub.ports);
    if (!p)
        return 0;
    int served = 0;
    for (int i = p->first; i >= 0;) {
        int next = p->base[i].next;
        DCDevice *dev = p->base[i].u.device.dev;
        // Answers that still wait leave first; a peer with too many waiting
        // is not served until its socket has taken them.
        int r = dev ? peer_output_flush(&dev->peer) : DCERR_BADPTR;
        if (r == 0 && peer_output_pending(&dev->peer) <= DCP_OUTPUT_HELD)
            r = ctx->slave_handler(dev);
        if (r < 0) {
            if (r == DCERR_COMM_DISCONNECT)
                dcp_log(DCLOG_DEBUG, "%s", dcGetErrorString(r));
            else if (controller)
                dcp_log(DCLOG_ERROR, "Error %d in Slave handler: '%s'", r,
                        dcGetErrorStringDialect(r, DCP_DIALECT_DEVICE));
            else
                dcp_log(DCLOG_ERROR, "Retcode %d in Slave handler: '%s'", r, dcGetErrorString(r));
            remotedevice_remove(ctx, DCP_NODE_TOKEN(p->id, i));
        } else {
            served++;
        }
        i = next;
    }
    return served;
}

int net_serve_users(DCServerContext *ctx)
{
    return serve_pass(ctx, false);
}

int tcp_serve_users(DCServerContext *ctx)
{
    // One wait for all peers: an idle peer costs no time of its own. When
    // the accept wait has just ended on a peer's request, the pass begins at
    // once.
    DlistPool *p = peer_list(ctx);
    if (p && p->first >= 0 && !ctx->peers_ready) {
        int check = -1;
        for (int i = p->first; i >= 0; i = p->base[i].next) {
            DCDevice *dev = p->base[i].u.device.dev;
            if (dev && (check < 0 || dev->peer.recvtimeout_check < check))
                check = dev->peer.recvtimeout_check;
        }
        wait_any(ctx, check < 0 ? 0 : check, true);
    }
    ctx->peers_ready = 0;
    serve_pass(ctx, true);
    return 0;
}

int tcp_slave_mainloop(DCServerContext *ctx)
{
    for (;;) {
        net_serve_users(ctx);
        int r = tcp_listen_incoming(ctx);
        if (r < 0)
            return r;
    }
}

void net_disconnect_users(DCServerContext *ctx)
{
    DynPropertyDesc *ph = desc_fromtoken(ctx->peer_hub);
    if (!ph)
        return;
    DlistPool *p = portbay_fromtoken(ph->u.hub.ports);
    while (p && p->first >= 0)
        remotedevice_remove(ctx, DCP_NODE_TOKEN(p->id, p->first));
}

void net_server_exit(DCServerContext *ctx)
{
    net_disconnect_users(ctx);
    if (ctx->listener >= 0) {
        ::close(ctx->listener);
        ctx->listener = -1;
    }
    server_hubs_free(ctx);
}

void tcp_server_exit(DCServerContext *ctx)
{
    net_server_exit(ctx);
}

} // extern "C"
