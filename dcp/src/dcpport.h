/* Property protocol: connections, transport hubs and ports, TCP and UDP.
 *
 * The registry of hubs and ports is global and unlocked: one thread at a time
 * may open, close or walk devices. A peer belongs to the thread that uses it. */
#ifndef DCP_PORT_H
#define DCP_PORT_H

#include <stdint.h>

#include "dcppacket.h"
#include "dcptypes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RemoteDevice;
struct DynPropertyDesc;
struct PeerOutput;

typedef struct PeerAddr {
    uint32_t ipaddr; /* network order */
    uint16_t dport;  /* remote port */
    uint16_t sport;  /* chosen local port */
} PeerAddr;

typedef struct Peer {
    int fd;
    void *user;                  /* served peer: token of its node */
    struct DynPropertyDesc *hub; /* hub whose operations carry this peer */
    union {
        PeerAddr ip;  /* ipaddr and dport in network order, sport in host order */
        PeerAddr net; /* the same address under the serving side's name */
    };
    char *sendbuf;
    char *recvbuf;
    uint32_t bufsize;           /* size of each of the two buffers */
    uint16_t recvtimeout_wait;  /* ms, wait mode */
    uint16_t recvtimeout_check; /* ms, check mode */
    uint32_t packetsize;        /* largest payload per packet */
    int dialect;                /* DCP_DIALECT_CLIENT or DCP_DIALECT_DEVICE */
    uint16_t sendtimeout;       /* ms a blocked send may wait (set from recvtimeout_wait) */
    uint16_t recvsockwait;      /* ms a blocked read may wait (SO_RCVTIMEO, from recvtimeout_wait), 0 unset */
    /* The packet being received (stream transports): it is gathered over as
     * many reads as it takes, so a reader that must not wait takes what has
     * arrived and comes back later. */
    uint32_t recvfill; /* bytes of it in recvbuf */
    uint32_t recvneed; /* its whole size once its header is in, else 0 */
    int64_t recvstart; /* dc_monotonic_ms() when its first byte came */
    /* A client's reads may bring the beginning of the next packets (a value
     * and its STATUS in one read): recvahead bytes of them wait in recvbuf
     * at recvaheadat, behind the packet handed out last. */
    uint32_t recvahead;
    uint32_t recvaheadat;
    int64_t lastrecv; /* dc_monotonic_ms() when the peer last sent bytes (or was added) */
    /* Served stream peer: the largest receive window its TCP peer was seen
     * to advertise (bytes, 0 unknown); a window far below it holds answers
     * the client has not read. */
    int32_t peakwindow;
    /* dc_monotonic_ms() when its window last showed nothing unread (or it
     * was added). */
    int64_t lastread;
    /* Extra flags of the stream transport's sends: MSG_MORE while the next
     * packet follows at once (a value and its STATUS leave together). */
    int sendflags;
    /* Served stream peer: the bytes its socket has not taken yet. Its sends
     * never wait; 0 (a client's connection): sends wait at most sendtimeout. */
    struct PeerOutput *output;
    /* A client's reader may offer the place where the payload of the next
     * value slice goes (the caller's buffer: recvinto, recvintoroom bytes),
     * so that a large slice is received there and not copied out of recvbuf.
     * recvdest: where the payload of the packet being received goes (0:
     * behind its header); recvpayload: the payload of the packet handed out
     * last when it lies there (0: behind its header). */
    unsigned char *recvinto;
    uint32_t recvintoroom;
    uint32_t recvextra; /* bytes read past a packet received in place, in recvbuf behind its header */
    unsigned char *recvdest;
    const unsigned char *recvpayload;
} Peer;

typedef struct RemoteDevice {
    Peer peer; /* first member: a DCDevice* is used as a Peer* */
    void *localdata;
    int (*cleanup)(struct RemoteDevice *dev);
    short proto_version;
} RemoteDevice;

typedef RemoteDevice DCDevice;

/* The local device: the library's own registry of hubs and ports. */
#define DC_LOCAL_DEVICE ((DCDevice *)(intptr_t)-1)

typedef struct protocol_methods {
    int (*probe)(struct DynPropertyDesc *hub);
    dctoken (*create)(dctoken hub, const char *name);
    int (*open)(DCDevice *dev, int port_index);
    int (*close)(DCDevice *dev);
    int (*send)(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len);
    int (*recv)(Peer *peer, PropertyPacketHdr **h, int timeout_ms);
} protocol_methods;

typedef enum PNodeType { DC_HUB = 0, DC_PORT = 1, DC_DEVICE = 2 } PNodeType;

#define DCP_NODE_NAME 64

typedef struct DynPropertyDesc {
    int16_t next, prev;
    uint8_t inuse;  /* taken from the free chain */
    uint8_t listed; /* on the used list */
    char name[DCP_NODE_NAME];
    PNodeType type;
    union {
        struct {
            dctoken ports;
            const protocol_methods *methods;
        } hub;
        struct {
            void *peer;
        } port;
        struct {
            DCDevice *dev;
        } device;
    } u;
} DynPropertyDesc;

typedef DynPropertyDesc dyn_prop_t;

typedef struct DlistPool {
    int id;
    DynPropertyDesc *base;
    int16_t first, last, free;
    int16_t n;
} DlistPool;

typedef DlistPool dlist_pool_t;

#define DCP_NPOOLS 7
#define DCP_HUB_NODES 7
#define DCP_PORT_NODES 8

typedef struct port_globals {
    int flags;
    int refcount;
    DlistPool pools[DCP_NPOOLS];
} port_globals;

extern port_globals g_ports;

/* POLL_NOWAIT takes what has arrived without waiting: a serving pass that
 * has waited on all its peers at once uses it. */
enum PollMode { POLL_WAIT = 0, POLL_CHECK = 1, POLL_NOWAIT = 3 };

/* Milliseconds of the monotonic clock. */
int64_t dc_monotonic_ms(void);

/* Tokens of registry nodes. */
#define DCP_NODE_TOKEN(pool, index) (0x80000000u | ((uint32_t)(pool) << 16) | ((uint32_t)(index)&0xFFFFu))
#define DCP_TOKEN_POOL(t) (((t) >> 16) & 0xFu)
#define DCP_TOKEN_INDEX(t) ((t)&0xFFFFu)

/* Registry. */
int ports_init(void);
void ports_exit(void);
int serverports_init(void);
void serverports_exit(void);
dctoken Hub(int pool, const char *name, const protocol_methods *methods);
dctoken Port(dctoken hub, const char *name, const protocol_methods *methods, void *data);
dctoken Device(int pool, const char *name);
int portbay_append(int pool, dctoken t);
int hub_append(int pool, dctoken hub); /* appends a hub node to the hub list */
int portbay_remove(dctoken t);
int portdesc_free(dctoken t);
int portbay_clear(dctoken t);
DlistPool *portbay_fromtoken(dctoken t);
DynPropertyDesc *desc_fromtoken(dctoken t);
const char *portdesc_getname(dctoken t);
dctoken hub_fromname(const char *name); /* exact name; DC_TOKEN_NONE if none */
int port_select(dctoken parent, dctoken prev, dctoken *next);
int ports_probe(void);
dctoken portid_fromname(const char *name);
int assign_hub(DCDevice *dev, const char *hubname);
int port_open(DCDevice *dev, dctoken port);
/* Name of the connection's hub; -2397 without a device or hub. Part of the
 * transport layer, so that a serving program has it without the client. */
int dcDevice_GetHubName(DCDevice *device, const char **name);
int port_close(DCDevice *dev);
void portbay_list(int pool);
void hub_portlist(dctoken hub);

int send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len);
int poll_packet(Peer *peer, PropertyPacketHdr **h, int mode);

/* Buffers and timeouts of a connection. */
int peer_init(Peer *peer, uint32_t bufsize, uint32_t packetsize, uint16_t wait_ms, uint16_t check_ms);
void peer_free(Peer *peer);

/* Slicing of a value over any transport: calls send_slice per slice. */
typedef int (*dc_send_slice_fn)(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n);
int dc_send_sliced(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len, uint32_t packetsize,
                   dc_send_slice_fn send_slice);

/* Output queue of a served stream peer. At most DCP_OUTPUT_HELD bytes
 * may wait before the peer's further requests wait too; a peer is dropped
 * when its waiting bytes pass DCP_OUTPUT_LIMIT or none of them leaves for
 * its receive timeout (recvtimeout_wait). */
#define DCP_OUTPUT_HELD (4u * DCP_TCP_BUFSIZE)
#define DCP_OUTPUT_LIMIT (64u << 20)
/* Gives the peer an (empty) output queue: 0 or DCERR_MALLOC. */
int peer_output_init(Peer *peer);
/* Bytes waiting in the peer's output queue (0 without one). */
uint32_t peer_output_pending(const Peer *peer);
/* Hands the socket what it takes of the queue without waiting: 0, or a
 * negative code when the peer is to be dropped (logged). */
int peer_output_flush(Peer *peer);

/* The receive window the TCP peer of the socket advertises (bytes): 0
 * while the peer's buffer is full (it does not read), -1 when unknown. */
int tcp_peer_window(int fd);
/* Bytes that wait in the socket's receive queue, -1 when unknown. */
int tcp_bytes_waiting(int fd);

/* Socket errors: logs and maps errno to -2490 (peer gone) or -2500. */
int handle_sockerr(int err, const char *what);

/* Connection helpers of both transports. */
/* Puts the header and n payload bytes into the send buffer: 0,
 * DCERR_BADPTR without a buffer or socket, or DCERR_COMM_OVERRRUN when they
 * do not fit. */
int peer_stage_packet(Peer *peer, const PropertyPacketHdr *h, const void *data, uint32_t n);
/* Waits at most timeout_ms for the peer's socket to become readable: 1 with
 * the poll events, 0 on time-out, or a negative code (DCERR_BADPTR: no
 * socket or receive buffer). */
int peer_poll_readable(Peer *peer, int timeout_ms, short *revents);
/* A socket of the type for a connection, its receive buffer asked for;
 * on failure the peer's buffers are freed and DCERR_COMM_INIT returned.
 * kind names the transport in the log. */
int peer_socket(Peer *peer, int type, const char *kind, int bufsize);
/* Connects fd to the peer's address: 0, or the socket error with fd closed
 * and the peer's buffers freed. */
int peer_connect(Peer *peer, int fd);
/* Binds fd to every local address at port (host order, 0: any); bind()'s result. */
int net_bind_any(int fd, int port);
/* Name of the port of the device's hub at port_index, or 0. */
const char *net_port_name(DCDevice *dev, int port_index);

/* Name resolution and connect: host or host:port (default port 2008). */
typedef int (*dc_connect_fn)(Peer *peer, int bufsize);
int net_openbyname(DCDevice *dev, const char *text, dc_connect_fn connect_fn);
dctoken net_create(dctoken hub, const char *name);
int net_probe(DynPropertyDesc *hub);
/* "%ld.%ld.%ld.%ld:%d" of a network-order address and port (out: 32 bytes). */
void str_fromip(char *text, uint32_t ip, uint16_t port_netorder);

/* TCP peer. */
extern const protocol_methods tcp_methods;
int tcp_probe(DynPropertyDesc *hub);
int tcp_open(DCDevice *dev, int port_index);
int tcp_openbyname(DCDevice *dev, const char *text);
int tcp_close(DCDevice *dev);
int tcp_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len);
int net_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len);
int tcp_poll_packet(Peer *peer, PropertyPacketHdr **h, int timeout_ms);
int tcp_connection_init(Peer *peer, int bufsize);
/* Remote address and port of a connection, both in network order; 0. */
int tcp_getremoteaddr(DCDevice *dev, uint32_t *ip, uint16_t *port);
int tcp_set_disconnect_cleanup(DCDevice *dev, int (*cleanup)(DCDevice *));

/* Serving. */
#define DCP_SERVER_STREAM 1u          /* shut sockets down when dropping peers */
#define DCP_SERVER_NAME_BY_ADDRESS 2u /* peers are named by their dotted address alone */

typedef struct DCServerContext {
    int flags; /* DCP_SERVER_* bits */
    int usercount;
    int listener;
    dctoken serv_hub;
    dctoken peer_hub;
    /* 0: the client's buffers and timeouts. It may also set peer->dialect and
     * pick the hub that carries the peer (peer->hub, for example the "TCP"
     * hub of the registry); a peer without one gets the listening hub. */
    int (*peer_init)(Peer *peer);
    int (*slave_handler)(DCDevice *dev); /* 0: the engine's slave_handler */
    dctoken answer_hub;                  /* discovery: hub whose port list gets the answers */
    /* Called for a peer that is removed, after its clean-up and before it is
     * freed (the serving program frees what it keeps in localdata); may be 0. */
    void (*peer_exit)(DCDevice *dev);
    uint32_t bind_addr; /* TCP: local address to listen on (network order), 0 any */
    /* TCP: the last wait ended on a peer's input (or room for its output),
     * so the next pass serves at once instead of waiting again. */
    int peers_ready;
} DCServerContext;

/* The bound port of a server context's socket (host order), or -1. */
int server_port(const DCServerContext *ctx);

int tcp_server_init(int port, DCServerContext *ctx);
/* Waits at most 5 ms for a new client, no longer than until a peer has sent
 * something, and accepts at most one. When the peer list is full, the peer
 * that has been silent longest and carries no clean-up (not the connected
 * client) is dropped to make room. */
int tcp_listen_incoming(DCServerContext *ctx);
/* One pass: slave_handler once per peer in list order; a peer whose run
 * fails is dropped. Returns the number of peers served without error. */
int net_serve_users(DCServerContext *ctx);
/* The controller's pass: waits on all peers at once (at most the shortest
 * check timeout, no longer than until one has sent something), then runs
 * slave_handler once per peer like net_serve_users, logging a dropped peer as
 * "%s" with the code's text (-2490, debug) or "Error %d in Slave handler:
 * '%s'"; 0. */
int tcp_serve_users(DCServerContext *ctx);
int tcp_slave_mainloop(DCServerContext *ctx);
int remotedevice_add(DCServerContext *ctx, int fd, const PeerAddr *addr);
int remotedevice_remove(DCServerContext *ctx, dctoken t);
void net_disconnect_users(DCServerContext *ctx);
void tcp_server_exit(DCServerContext *ctx);
int add_server_entry(DCServerContext *ctx, int port);
/* Start of a server: counters and defaults of the context, the serving and
 * the peer hub, and an unbound socket of the type with SO_REUSEADDR. The
 * socket, or DCERR_MALLOC / DCERR_COMM_INIT with the hubs freed. */
int net_server_open(DCServerContext *ctx, int type, int (*default_peer_init)(Peer *), const char *serv_name,
                    const protocol_methods *methods, const char *peer_name);
/* Drops every peer, closes the listening socket and frees both hubs. */
void net_server_exit(DCServerContext *ctx);

/* UDP peer and discovery. */
#define DCP_UDP_BUFSIZE 1464u
#define DCP_UDP_PACKETSIZE 1450u
#define DCP_DISCOVERY_QUERY 0x26087223u
#define DCP_DISCOVERY_ANSWER 0xDEADFACEu
#define DCP_UDP_CONNECT 16u
#define DCP_UDP_DISCONNECT 17u
#define DCP_DISCOVERY_PORT 7208
#define DCP_DISCOVERY_LISTEN_PORT 22222

extern const protocol_methods udp_methods;
int udp_open(DCDevice *dev, int port_index);
int udp_close(DCDevice *dev);
int udp_connection_init(Peer *peer, int bufsize);
int udp_send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len);
int udp_poll_packet(Peer *peer, PropertyPacketHdr **h, int timeout_ms);
/* Size checks of a received datagram of n bytes: 0 or -2500. */
int udp_check_datagram(const unsigned char *buf, long n, uint32_t bufsize);

/* Where discovery queries go and where answers are awaited. The defaults are
 * the broadcast address 255.255.255.255, port 7208 and port 22222. */
void net_set_discovery(const char *address, uint16_t query_port, uint16_t listen_port);

int udp_server_init(int port, DCServerContext *ctx);
int udp_serve(DCServerContext *ctx);
int udp_listen_incoming(DCServerContext *ctx, int timeout_ms);
void udp_server_exit(DCServerContext *ctx);

#ifdef __cplusplus
}
#endif

#endif
