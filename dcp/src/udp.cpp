// UDP peers, device discovery by broadcast, and UDP serving.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "dcpport.h"
#include "dcpproto.h"

namespace {

// Finds, opens and serves peers that talk the protocol over UDP datagrams. As a client, net_probe
// broadcasts a query and collects the answers, while udp_open and udp_close run a connect and a
// disconnect request around a connected socket whose packets pass through udp_send_packet and
// udp_poll_packet. As a server, udp_serve handles its present users first and reads the listening
// socket only when none had work; udp_listen_incoming then tells queries, answers and connect
// requests apart by the header's token. Both sides share udp_listen_incoming, because a probe sets
// up a short-lived server to hear the answers. The discovery address and ports are globals that
// net_set_discovery changes, so they must be set before a probe starts.
std::string g_disc_address = "255.255.255.255";
uint16_t g_disc_query_port = DCP_DISCOVERY_PORT;
uint16_t g_disc_listen_port = DCP_DISCOVERY_LISTEN_PORT;

int udp_peer_init(Peer *peer)
{
    return peer_init(peer, DCP_UDP_BUFSIZE, DCP_UDP_PACKETSIZE, 50, 1);
}

// Stages header and payload side by side in sendbuf, so that a single send makes them one
// datagram. It is the callback that dc_send_sliced gets from udp_send_packet.
int udp_send_slice(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n)
{
    int staged = peer_stage_packet(peer, h, data, n);
    if (staged < 0)
        return staged;
    ssize_t w;
    do {
        w = ::send(peer->fd, peer->sendbuf, DCP_HEADER_SIZE + n, MSG_NOSIGNAL);
    } while (w < 0 && errno == EINTR);
    if (w < 0)
        return handle_sockerr(errno, "socket write()");
    return 0;
}

// Turns a hub pointer into its token by its index in pool 0. A pointer outside that pool's array
// gives DC_TOKEN_NONE, so the subtraction is done only within the array.
dctoken hub_token(const DynPropertyDesc *hub)
{
    const DlistPool *p = &g_ports.pools[0];
    if (!p->base || hub < p->base || hub >= p->base + p->n)
        return DC_TOKEN_NONE;
    return DCP_NODE_TOKEN(0, hub - p->base);
}

void send_to(int fd, const PropertyPacketHdr *h, const struct sockaddr_in *to)
{
    if (::sendto(fd, h->b, DCP_HEADER_SIZE, MSG_NOSIGNAL, reinterpret_cast<const struct sockaddr *>(to), sizeof *to) <
        0)
        handle_sockerr(errno, "socket sendto()");
}

// Reads one request datagram; 0 with its header, or -2500.
int parse_request(int fd, PropertyPacketHdr *h, struct sockaddr_in *sender)
{
    // MSG_TRUNC makes recvfrom return the datagram's real length even when it exceeds buf. Only
    // the header is copied out, so a longer request is accepted and its payload dropped.
    unsigned char buf[DCP_UDP_BUFSIZE];
    socklen_t sl = sizeof *sender;
    ssize_t n;
    do {
        n = ::recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<struct sockaddr *>(sender), &sl);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return handle_sockerr(errno, "reading packet");
    if (n < DCP_HEADER_SIZE) {
        dcp_log(DCLOG_ERROR, "Packet size mismatch: %d < 14\n", (int)n);
        return DCERR_COMM_GENERIC;
    }
    std::memcpy(h->b, buf, DCP_HEADER_SIZE);
    return 0;
}

// Answers a discovery query with one datagram for each port registered under the wanted hub. Code
// 0 asks for UDP servers and 1 for TCP servers, the same numbers net_probe puts in its query.
void udp_send_info(const PropertyPacketHdr *req, int fd, const struct sockaddr_in *sender)
{
    int code = pkthdr_code(req);
    const char *hubname = code == 0 ? "UDPserv" : code == 1 ? "TCPserv" : nullptr;
    if (!hubname) {
        dcp_log(DCLOG_ERROR, "Wrong server code received");
        return;
    }
    DynPropertyDesc *hub = desc_fromtoken(hub_fromname(hubname));
    DlistPool *p = hub ? portbay_fromtoken(hub->u.hub.ports) : nullptr;
    for (int i = p ? p->first : -1; i >= 0; i = p->base[i].next) {
        const char *name = p->base[i].name;
        // Only names starting with a colon are local serving ports, as udp_server_init registers
        // them: ":2008" is announced as port 2008. The discovery port itself is not offered as a
        // device.
        if (name[0] != ':')
            continue;
        int port = std::atoi(name + 1);
        if (port <= 0 || port > 65535 || port == DCP_DISCOVERY_PORT)
            continue;
        // The answer starts as a copy of the request. The token at offset 4 then marks it as an
        // answer, and offset 8 carries the port, where udp_listen_incoming reads it back.
        PropertyPacketHdr ans = *req;
        pkt_set32(&ans, 4, DCP_DISCOVERY_ANSWER);
        pkt_set16(&ans, 8, (uint16_t)port);
        dcp_log(DCLOG_DEBUG, "Send %s discovery packet, port: %d", hubname, port);
        send_to(fd, &ans, sender);
    }
}

void add_discovered(DCServerContext *ctx, const struct sockaddr_in *sender, uint16_t port)
{
    DynPropertyDesc *hub = desc_fromtoken(ctx->answer_hub);
    if (!hub || hub->type != DC_HUB)
        return;
    char name[32];
    str_fromip(name, sender->sin_addr.s_addr, htons(port));
    DlistPool *p = portbay_fromtoken(hub->u.hub.ports);
    for (int i = p ? p->first : -1; i >= 0; i = p->base[i].next) {
        // A device that answers twice, or was found by an earlier probe, keeps its one entry.
        if (std::strcmp(p->base[i].name, name) == 0)
            return;
    }
    dctoken t = Port(ctx->answer_hub, name, nullptr, nullptr);
    if (desc_fromtoken(t))
        portbay_append((int)DCP_TOKEN_POOL(hub->u.hub.ports), t);
}

// Gives a new client its own socket, bound to the server's port and connected to the sender. The
// connection limits that socket to datagrams from this one peer.
int add_udp_peer(DCServerContext *ctx, const struct sockaddr_in *sender)
{
    int port = server_port(ctx);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return DCERR_COMM_INIT;
    int one = 1;
    // Must be set before the bind, because the listener already holds the same port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (net_bind_any(fd, port > 0 ? port : 0) < 0 ||
        ::connect(fd, reinterpret_cast<const struct sockaddr *>(sender), sizeof *sender) < 0) {
        // The error code is taken before close, which could change errno.
        int code = handle_sockerr(errno, "connecting UDP socket");
        ::close(fd);
        return code;
    }
    PeerAddr addr = {sender->sin_addr.s_addr, sender->sin_port, 0};
    return remotedevice_add(ctx, fd, &addr);
}

} // namespace

extern "C" {

const protocol_methods udp_methods = {net_probe, net_create, udp_open, udp_close, udp_send_packet, udp_poll_packet};

void net_set_discovery(const char *address, uint16_t query_port, uint16_t listen_port)
{
    g_disc_address = address ? address : "255.255.255.255";
    g_disc_query_port = query_port;
    g_disc_listen_port = listen_port;
}

int udp_connection_init(Peer *peer, int bufsize)
{
    if (udp_peer_init(peer) < 0)
        return DCERR_MALLOC;
    int fd = peer_socket(peer, SOCK_DGRAM, "UDP", bufsize);
    if (fd < 0)
        return fd;
    int r = peer_connect(peer, fd);
    if (r < 0)
        return r;
    // The descriptor is stored in the peer only once the connect has succeeded.
    peer->fd = fd;
    return 0;
}

int udp_open(DCDevice *dev, int port_index)
{
    const char *name = net_port_name(dev, port_index);
    if (!name)
        return DCERR_COMM_INIT;
    int r = net_openbyname(dev, name, udp_connection_init);
    if (r < 0)
        return r;
    // A connected UDP socket proves nothing about the other end, so the open counts only after the
    // device has answered this request. On failure the socket and the peer's buffers are released
    // here and fd returns to -1.
    r = protocol_request(dev, DCP_UDP_CONNECT);
    if (r < 0) {
        ::close(dev->peer.fd);
        dev->peer.fd = -1;
        peer_free(&dev->peer);
        return r;
    }
    return 0;
}

int udp_close(DCDevice *dev)
{
    if (!dev)
        return DCERR_BADPTR;
    int r = 0;
    if (dev->peer.fd >= 0) {
        // The disconnect request needs the socket, so it goes first. Its failure is reported to
        // the caller but does not stop the socket and buffers from being released.
        r = protocol_request(dev, DCP_UDP_DISCONNECT);
        ::shutdown(dev->peer.fd, SHUT_RDWR);
        ::close(dev->peer.fd);
        dev->peer.fd = -1;
    }
    peer_free(&dev->peer);
    return r < 0 ? r : 0;
}

int udp_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len)
{
    return dc_send_sliced(peer, h, data, len, peer->packetsize, udp_send_slice);
}

// Checks a received length against the header and the buffer. With an announced length of 5 and a
// 14-byte header, up to 19 bytes pass; a shorter payload passes too, and only a longer one is
// refused. The header test comes first because the length is read from the header.
int udp_check_datagram(const unsigned char *buf, long n, uint32_t bufsize)
{
    if (n < DCP_HEADER_SIZE) {
        dcp_log(DCLOG_ERROR, "Packet size mismatch: %d < 14\n", (int)n);
        return DCERR_COMM_GENERIC;
    }
    if ((unsigned long)n > bufsize) {
        dcp_log(DCLOG_ERROR, "Datagram of %ld bytes exceeds the buffer", n);
        return DCERR_COMM_GENERIC;
    }
    const PropertyPacketHdr *h = reinterpret_cast<const PropertyPacketHdr *>(buf);
    unsigned long expect = DCP_HEADER_SIZE + (unsigned long)get_packet_length(h);
    if ((unsigned long)n > expect) {
        dcp_log(DCLOG_ERROR, "Packet size mismatch: payload %d < %lu", (int)(n - DCP_HEADER_SIZE),
                (unsigned long)get_packet_length(h));
        return DCERR_COMM_GENERIC;
    }
    return 0;
}

int udp_poll_packet(Peer *peer, PropertyPacketHdr **h, int timeout_ms)
{
    short revents = 0;
    int r = peer_poll_readable(peer, timeout_ms, &revents);
    if (r <= 0)
        return r;
    ssize_t n;
    do {
        // With MSG_TRUNC, n can be larger than bufsize; udp_check_datagram relies on this to
        // notice a datagram that was cut. On success *h points into recvbuf, so it holds only
        // until the next receive.
        n = ::recv(peer->fd, peer->recvbuf, peer->bufsize, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return handle_sockerr(errno, "reading packet");
    int c = udp_check_datagram(reinterpret_cast<unsigned char *>(peer->recvbuf), (long)n, peer->bufsize);
    if (c < 0)
        return c;
    *h = reinterpret_cast<PropertyPacketHdr *>(peer->recvbuf);
    return (int)n;
}

int net_probe(DynPropertyDesc *hub)
{
    if (!hub)
        return DCERR_BADPTR;
    DCServerContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    int r = udp_server_init(g_disc_listen_port, &ctx);
    if (r < 0)
        return r;
    // The duplicate refers to the same socket as the listener. The query therefore leaves from the
    // port being listened on, and devices answer to that port.
    int fd = ::dup(ctx.listener);
    if (fd < 0) {
        udp_server_exit(&ctx);
        return DCERR_COMM_INIT;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);

    PropertyPacketHdr q;
    pkthdr_status(&q, DCP_DISCOVERY_QUERY, std::strcmp(hub->name, "UDP") == 0 ? 0 : 1);
    // add_discovered looks this hub up, so it has to be set before the first answer is read.
    ctx.answer_hub = hub_token(hub);

    struct sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(g_disc_query_port);
    int err = 0;
    if (inet_pton(AF_INET, g_disc_address.c_str(), &to.sin_addr) != 1) {
        err = DCERR_COMM_INIT;
    } else if (::sendto(fd, q.b, DCP_HEADER_SIZE, MSG_NOSIGNAL, reinterpret_cast<struct sockaddr *>(&to), sizeof to) <
               0) {
        err = handle_sockerr(errno, "socket sendto()");
    }
    // Each round takes at most one datagram, waiting up to 20 ms for it and then sleeping 10 ms. A
    // probe thus handles five datagrams at most and, with no answers, lasts about 150 ms.
    for (int k = 0; k < 5 && err >= 0; k++) {
        err = udp_listen_incoming(&ctx, 20);
        if (err < 0)
            break;
        ::usleep(10000);
    }
    ::close(fd);
    udp_server_exit(&ctx);
    return err < 0 ? err : 0;
}

int udp_server_init(int port, DCServerContext *ctx)
{
    if (!ctx)
        return DCERR_BADPTR;
    ctx->flags = 0;
    int fd = net_server_open(ctx, SOCK_DGRAM, udp_peer_init, "UDPserv", &udp_methods, "UDPpeers");
    if (fd < 0)
        return fd;
    if (net_bind_any(fd, port) < 0)
        dcp_log(DCLOG_ERROR, "Could not bind UDP port");
    ctx->listener = fd;
    char name[16];
    // With port 0 the name takes the number from server_port, since udp_send_info would skip an
    // entry called ":0".
    std::snprintf(name, sizeof name, ":%d", port ? port : server_port(ctx));
    dctoken t = Port(ctx->serv_hub, name, nullptr, nullptr);
    if (desc_fromtoken(t))
        portbay_append((int)DCP_TOKEN_POOL(desc_fromtoken(ctx->serv_hub)->u.hub.ports), t);
    return 0;
}

// Waits for and handles at most one datagram. A timeout, an interrupted wait, a query and an
// answer each give 0; a connect request gives the result of adding the peer.
int udp_listen_incoming(DCServerContext *ctx, int timeout_ms)
{
    struct pollfd pfd = {ctx->listener, POLLIN, 0};
    int r = ::poll(&pfd, 1, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : handle_sockerr(errno, "Polling socket");
    if (r == 0)
        return 0;
    PropertyPacketHdr h;
    struct sockaddr_in sender;
    r = parse_request(ctx->listener, &h, &sender);
    if (r < 0)
        return 0; // a broken datagram is dropped; the socket stays usable
    uint32_t token = pkthdr_token(&h);
    if (token == DCP_DISCOVERY_QUERY) {
        udp_send_info(&h, ctx->listener, &sender);
        dcp_log(DCLOG_DEBUG, "probe request from: %08x:%d", (unsigned)ntohl(sender.sin_addr.s_addr),
                (int)ntohs(sender.sin_port));
        return 0;
    }
    if (token == DCP_DISCOVERY_ANSWER) {
        add_discovered(ctx, &sender, (uint16_t)pkt_get16(&h, 8));
        return 0;
    }
    // The acknowledgement is the request's own header with the field at offset 8 set to zero, sent
    // before the peer's own socket is made.
    PropertyPacketHdr ack = h;
    pkt_set16(&ack, 8, 0);
    send_to(ctx->listener, &ack, &sender);
    if (token == DCP_UDP_CONNECT)
        return add_udp_peer(ctx, &sender);
    dcp_log(DCLOG_DEBUG, "Query command not acknowledged\n");
    return DCERR_COMM_NAK;
}

int udp_serve(DCServerContext *ctx)
{
    int served = net_serve_users(ctx);
    // New requests are looked for only in a round that served no user. The 1 ms wait also keeps an
    // idle serving loop from spinning.
    if (served == 0) {
        int r = udp_listen_incoming(ctx, 1);
        if (r < 0) {
            dcp_log(DCLOG_ERROR, "Listening to UDP socket: %s", std::strerror(errno));
            return r;
        }
    }
    return served;
}

void udp_server_exit(DCServerContext *ctx)
{
    net_server_exit(ctx);
}

} // extern "C"
