// Registry of transport hubs and ports: fixed node pools addressed by tokens.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "dcpport.h"

extern "C" {
// Holds every hub and port as a node in fixed arrays, reached through tokens that carry a pool
// number and a node index. Pool 0 holds the hubs, and the hub at index i owns pool i + 1 for its
// ports: hub 0x80000001 keeps them in pool 2, where port 3 is 0x80020003. Within a pool the 16-bit
// next index chains either the free nodes or the listed ones. A node is taken first and becomes
// visible to list walks only once appended. Opening a port stores its hub in the peer, and packets
// then go through that hub's method table.
port_globals g_ports;
}

namespace {

// The registry is shared by every connection of the process, and
// connections are opened and closed from several threads (the user
// interface's connectors each run in a thread of their own): changes of the
// node pools and walks of their lists go under this lock. The pools never
// move, so a token lookup needs no lock.
std::recursive_mutex &registryMutex()
{
    // Recursive because locked functions call each other: port_select() holds the lock while it
    // runs ports_init() and ports_probe(), where a plain mutex would deadlock.
    static std::recursive_mutex m;
    return m;
}

#define REGISTRY_LOCK std::lock_guard<std::recursive_mutex> registry_guard(registryMutex())

// Null also for a pool that has no node array at present, so tokens into a destroyed pool stop
// resolving.
DlistPool *pool_at(int id)
{
    if (id < 0 || id >= DCP_NPOOLS)
        return nullptr;
    DlistPool *p = &g_ports.pools[id];
    return p->base ? p : nullptr;
}

int pool_alloc(int id, int n)
{
    DlistPool *p = &g_ports.pools[id];
    p->base = static_cast<DynPropertyDesc *>(std::calloc((size_t)n, sizeof(DynPropertyDesc)));
    if (!p->base)
        return DCERR_MALLOC;
    p->id = id;
    p->n = (int16_t)n;
    p->first = p->last = -1;
    p->free = 0;
    // Chains all nodes into the free list in index order; -1 ends it, since 0 is a valid index.
    for (int i = 0; i < n; i++) {
        p->base[i].next = (int16_t)(i + 1 < n ? i + 1 : -1);
        p->base[i].prev = -1;
    }
    return 0;
}

void pool_destroy(int id)
{
    DlistPool *p = &g_ports.pools[id];
    std::free(p->base);
    std::memset(p, 0, sizeof *p);
    // The memset leaves 0, which would name node 0; -1 marks the lists as empty.
    p->first = p->last = p->free = -1;
}

int node_take(DlistPool *p)
{
    int i = p->free;
    if (i < 0)
        return -1;
    DynPropertyDesc *d = &p->base[i];
    p->free = d->next;
    // Wipes the previous user's name, union and listed flag; the free link had to be read before
    // this.
    std::memset(d, 0, sizeof *d);
    d->next = d->prev = -1;
    d->inuse = 1;
    return i;
}

void node_unlink(DlistPool *p, int i)
{
    DynPropertyDesc *d = &p->base[i];
    // An unlisted node has prev -1, so going on would take it for the head and overwrite p->first,
    // losing the whole list.
    if (!d->listed)
        return;
    if (d->prev >= 0)
        p->base[d->prev].next = d->next;
    else
        p->first = d->next;
    if (d->next >= 0)
        p->base[d->next].prev = d->prev;
    else
        p->last = d->prev;
    d->next = d->prev = -1;
    d->listed = 0;
}

// Unlinks first, because the used list and the free chain share the next field. The node goes to
// the head of the free chain, so the next node_take() reuses it and a token kept from before then
// names the new node.
void node_release(DlistPool *p, int i)
{
    node_unlink(p, i);
    DynPropertyDesc *d = &p->base[i];
    d->inuse = 0;
    d->prev = -1;
    d->next = p->free;
    p->free = (int16_t)i;
}

void node_append(DlistPool *p, int i)
{
    DynPropertyDesc *d = &p->base[i];
    // A second append leaves the node at its old place; relinking it would break the chain.
    if (d->listed)
        return;
    d->next = -1;
    d->prev = p->last;
    if (p->last >= 0)
        p->base[p->last].next = (int16_t)i;
    else
        p->first = (int16_t)i;
    p->last = (int16_t)i;
    d->listed = 1;
}

// Fails in two ways: 0 for a null name or one over 63 characters (it is not shortened),
// DC_TOKEN_NONE for an absent or full pool. Callers therefore test for both.
dctoken node_new(int pool, const char *name, PNodeType type, int *index)
{
    if (!name || std::strlen(name) >= DCP_NODE_NAME)
        return 0;
    DlistPool *p = pool_at(pool);
    if (!p)
        return DC_TOKEN_NONE;
    int i = node_take(p);
    if (i < 0)
        return DC_TOKEN_NONE;
    DynPropertyDesc *d = &p->base[i];
    std::strcpy(d->name, name);
    d->type = type;
    if (index)
        *index = i;
    return DCP_NODE_TOKEN(pool, i);
}

// Takes any index, also -1, which port_open() passes for a token of pool 0.
DynPropertyDesc *hub_node(int index)
{
    DlistPool *p = pool_at(0);
    if (!p || index < 0 || index >= p->n || !p->base[index].inuse || p->base[index].type != DC_HUB)
        return nullptr;
    return &p->base[index];
}

int register_hubs()
{
    static const char *names[] = {"TCP", "UDP"};
    const protocol_methods *methods[] = {&tcp_methods, &udp_methods};
    for (int k = 0; k < 2; k++) {
        dctoken t = Hub(0, names[k], methods[k]);
        if (t == 0 || t == DC_TOKEN_NONE)
            return DCERR_MALLOC;
        hub_append(0, t);
    }
    // Set only after both hubs are in, so a failed attempt is not taken for a finished
    // registration.
    g_ports.flags |= 1;
    return 0;
}

} // namespace

extern "C" {

DlistPool *portbay_fromtoken(dctoken t)
{
    if (!(t & 0x80000000u))
        return nullptr;
    // The pool field is four bits wide, 0 to 15; pool_at() rejects numbers from DCP_NPOOLS up.
    return pool_at((int)DCP_TOKEN_POOL(t));
}

DynPropertyDesc *desc_fromtoken(dctoken t)
{
    DlistPool *p = portbay_fromtoken(t);
    if (!p)
        return nullptr;
    uint32_t i = DCP_TOKEN_INDEX(t);
    if (i >= (uint32_t)p->n || !p->base[i].inuse)
        return nullptr;
    return &p->base[i];
}

// The result points into the node itself, so it holds only until the node is released or its pool
// destroyed.
const char *portdesc_getname(dctoken t)
{
    DynPropertyDesc *d = desc_fromtoken(t);
    return d ? d->name : nullptr;
}

int ports_init(void)
{
    REGISTRY_LOCK;
    if (!g_ports.pools[0].base) {
        if (pool_alloc(0, DCP_HUB_NODES) < 0)
            return DCERR_MALLOC;
    }
    // Tested apart from the pool, since serverports_init() may have created pool 0 without the TCP
    // and UDP hubs.
    if (!(g_ports.flags & 1)) {
        if (register_hubs() < 0) {
            // With other users present the pools must stay, as their tokens and hub pointers refer
            // to them.
            if (g_ports.refcount == 0) {
                for (int i = 0; i < DCP_NPOOLS; i++)
                    pool_destroy(i);
            }
            return DCERR_MALLOC;
        }
    }
    g_ports.refcount++;
    return 0;
}

void ports_exit(void)
{
    REGISTRY_LOCK;
    if (g_ports.refcount > 0)
        g_ports.refcount--;
    if (g_ports.refcount == 0) {
        for (int i = 0; i < DCP_NPOOLS; i++)
            pool_destroy(i);
        // Lets a later ports_init() register the standard hubs again in the new pool.
        g_ports.flags &= ~1;
    }
}

// Shares pool 0 and the reference count with ports_init() but registers no hubs. An existing pool
// keeps its size.
int serverports_init(void)
{
    REGISTRY_LOCK;
    if (!g_ports.pools[0].base) {
        if (pool_alloc(0, DCP_HUB_NODES + 1) < 0)
            return DCERR_MALLOC;
    }
    g_ports.refcount++;
    return 0;
}

void serverports_exit(void)
{
    ports_exit();
}

dctoken Hub(int pool, const char *name, const protocol_methods *methods)
{
    REGISTRY_LOCK;
    int i = -1;
    dctoken t = node_new(pool, name, DC_HUB, &i);
    if (t == 0 || t == DC_TOKEN_NONE)
        return t;
    DlistPool *p = pool_at(pool);
    // The port pool follows from the node index, so a hub needs an index of at most DCP_NPOOLS -
    // 2, which is 5.
    int portpool = i + 1;
    if (portpool >= DCP_NPOOLS || pool_alloc(portpool, DCP_PORT_NODES) < 0) {
        node_release(p, i);
        return DC_TOKEN_NONE;
    }
    // Clears the index bits: the token names the pool as a whole, for example 0x80020000 for the
    // hub at index 1.
    p->base[i].u.hub.ports = DCP_NODE_TOKEN(portpool, 0) & 0xFFFF0000u;
    p->base[i].u.hub.methods = methods;
    return t;
}

// The methods argument is ignored, because a port is operated through the table of its hub. The
// new port is not listed until portbay_append() is called.
dctoken Port(dctoken hub, const char *name, const protocol_methods *methods, void *data)
{
    REGISTRY_LOCK;
    (void)methods;
    DynPropertyDesc *h = desc_fromtoken(hub);
    if (!h || h->type != DC_HUB)
        return DC_TOKEN_NONE;
    int i = -1;
    dctoken t = node_new((int)DCP_TOKEN_POOL(h->u.hub.ports), name, DC_PORT, &i);
    if (t != 0 && t != DC_TOKEN_NONE)
        desc_fromtoken(t)->u.port.peer = data;
    return t;
}

dctoken Device(int pool, const char *name)
{
    REGISTRY_LOCK;
    return node_new(pool, name, DC_DEVICE, nullptr);
}

int portbay_append(int pool, dctoken t)
{
    REGISTRY_LOCK;
    DynPropertyDesc *d = desc_fromtoken(t);
    if (!d || (int)DCP_TOKEN_POOL(t) != pool) {
        dcp_log(DCLOG_ERROR, "portbay_append(): Not a member!");
        return -1;
    }
    node_append(pool_at(pool), (int)DCP_TOKEN_INDEX(t));
    return 0;
}

int hub_append(int pool, dctoken hub)
{
    REGISTRY_LOCK;
    DynPropertyDesc *d = desc_fromtoken(hub);
    if (!d || d->type != DC_HUB || (int)DCP_TOKEN_POOL(hub) != pool) {
        dcp_log(DCLOG_ERROR, "hub_append(): Not a hub!");
        return -1;
    }
    node_append(pool_at(pool), (int)DCP_TOKEN_INDEX(hub));
    return 0;
}

// Only takes the node off the list; its token stays valid until portdesc_free().
int portbay_remove(dctoken t)
{
    REGISTRY_LOCK;
    if (!desc_fromtoken(t))
        return -1;
    node_unlink(portbay_fromtoken(t), (int)DCP_TOKEN_INDEX(t));
    return 0;
}

int portdesc_free(dctoken t)
{
    REGISTRY_LOCK;
    DynPropertyDesc *d = desc_fromtoken(t);
    if (!d)
        return -1;
    // A hub takes its port pool with it, so the tokens of its ports become invalid too.
    if (d->type == DC_HUB) {
        int portpool = (int)DCP_TOKEN_POOL(d->u.hub.ports);
        if (portpool > 0 && portpool < DCP_NPOOLS)
            pool_destroy(portpool);
    }
    node_release(portbay_fromtoken(t), (int)DCP_TOKEN_INDEX(t));
    return 0;
}

int portbay_clear(dctoken t)
{
    REGISTRY_LOCK;
    DlistPool *p = portbay_fromtoken(t);
    if (!p)
        return -1;
    // Ends because node_release() unlinks the head and so advances p->first. Nodes taken but never
    // appended are not reached.
    while (p->first >= 0)
        node_release(p, p->first);
    return 0;
}

// Scans the array and not the list, so it also finds hubs that were never appended.
dctoken hub_fromname(const char *name)
{
    REGISTRY_LOCK;
    DlistPool *p = pool_at(0);
    if (!p || !name)
        return DC_TOKEN_NONE;
    for (int i = 0; i < p->n; i++) {
        if (p->base[i].inuse && p->base[i].type == DC_HUB && std::strcmp(p->base[i].name, name) == 0)
            return DCP_NODE_TOKEN(0, i);
    }
    return DC_TOKEN_NONE;
}

int ports_probe(void)
{
    REGISTRY_LOCK;
    DlistPool *p = pool_at(0);
    if (!p)
        return 0;
    // The probes add and remove hubs of their own: walk a snapshot.
    int hubs[DCP_HUB_NODES + 1];
    int n = 0;
    for (int i = p->first; i >= 0 && n < (int)(sizeof hubs / sizeof hubs[0]); i = p->base[i].next)
        hubs[n++] = i;
    for (int k = 0; k < n; k++) {
        // Looked up again, since an earlier probe may have freed this hub.
        DynPropertyDesc *h = hub_node(hubs[k]);
        if (!h)
            continue;
        // Drops the ports of the last probe so they are not listed twice; their old tokens must
        // not be used afterwards.
        portbay_clear(h->u.hub.ports);
        if (h->u.hub.methods && h->u.hub.methods->probe)
            h->u.hub.methods->probe(h);
    }
    return 0;
}

// Steps through a list: prev equal to parent starts it, and each returned token is passed back as
// prev. A parent of 0 or DC_TOKEN_NONE walks the hubs, and starting there with prev equal to
// parent also probes all hubs anew, which replaces their ports.
int port_select(dctoken parent, dctoken prev, dctoken *next)
{
    REGISTRY_LOCK;
    DlistPool *p = nullptr;
    if (parent == 0 || parent == DC_TOKEN_NONE) {
        if (prev == parent) {
            if (!(g_ports.flags & 1)) {
                if (ports_init() == 0)
                    g_ports.refcount--; // registration only, no new user
            }
            ports_probe();
            prev = DC_TOKEN_NONE;
        }
        p = pool_at(0);
    } else {
        DynPropertyDesc *h = desc_fromtoken(parent);
        if (h && h->type == DC_HUB) {
            p = portbay_fromtoken(h->u.hub.ports);
            if (prev == parent)
                prev = DC_TOKEN_NONE;
        }
    }
    int i = -1;
    if (p) {
        if (prev == DC_TOKEN_NONE) {
            // A prev that was freed, unlinked or belongs to another pool has no successor here, so
            // the walk ends.
            i = p->first;
        } else if ((int)DCP_TOKEN_POOL(prev) == p->id && desc_fromtoken(prev) && desc_fromtoken(prev)->listed) {
            i = p->base[DCP_TOKEN_INDEX(prev)].next;
        }
    }
    if (i < 0) {
        if (next)
            *next = DC_TOKEN_NONE;
        return DCWARN_PROPERTY_NIL;
    }
    if (next)
        *next = DCP_NODE_TOKEN(p->id, i);
    return 0;
}

dctoken portid_fromname(const char *name)
{
    REGISTRY_LOCK;
    DlistPool *p = pool_at(0);
    if (!p || !name)
        return DC_TOKEN_NONE;
    DynPropertyDesc *hub = nullptr;
    int hubindex = -1;
    for (int i = p->first; i >= 0; i = p->base[i].next) {
        // Three characters choose the hub, ignoring case, and the fourth is skipped unchecked:
        // "tcp:plc1" selects "TCP" and looks for the port "plc1".
        if (p->base[i].type == DC_HUB && strncasecmp(p->base[i].name, name, 3) == 0) {
            hub = &p->base[i];
            hubindex = i;
            break;
        }
    }
    if (!hub)
        return DC_TOKEN_NONE;
    const char *portpart = std::strlen(name) >= 4 ? name + 4 : "";
    DlistPool *pp = portbay_fromtoken(hub->u.hub.ports);
    if (pp) {
        for (int i = pp->first; i >= 0; i = pp->base[i].next) {
            if (strcasecmp(pp->base[i].name, portpart) == 0)
                return DCP_NODE_TOKEN(pp->id, i);
        }
    }
    if (!hub->u.hub.methods || !hub->u.hub.methods->create) {
        dcp_log(DCLOG_ERROR, "Can not create dynamic device node");
        return DC_TOKEN_NONE;
    }
    // The hub's create method gets the full name, prefix included, not just the port part.
    dctoken t = hub->u.hub.methods->create(DCP_NODE_TOKEN(0, hubindex), name);
    DynPropertyDesc *d = desc_fromtoken(t);
    if (!d || d->type == DC_HUB)
        return DC_TOKEN_NONE;
    return t;
}

// Returns 1 when the hub was found and 0 when not, unlike the 0 or negative codes used elsewhere;
// on 0 the peer keeps its former hub.
int assign_hub(DCDevice *dev, const char *hubname)
{
    dctoken t = hub_fromname(hubname);
    DynPropertyDesc *h = desc_fromtoken(t);
    if (!h)
        return 0;
    dev->peer.hub = h;
    return 1;
}

int port_open(DCDevice *dev, dctoken port)
{
    int pool = (int)DCP_TOKEN_POOL(port);
    // Reverses the numbering of Hub(): port token 0x80020003 lies in pool 2, so its hub is node 1
    // and the port index is 3.
    DynPropertyDesc *h = hub_node(pool - 1);
    DynPropertyDesc *d = desc_fromtoken(port);
    if (!h || !d || !h->u.hub.methods || !h->u.hub.methods->open)
        return DCERR_COMM_INIT;
    // Set before the call so that the open method can already reach the hub through the device;
    // taken back on failure.
    dev->peer.hub = h;
    int r = h->u.hub.methods->open(dev, (int)DCP_TOKEN_INDEX(port));
    if (r < 0)
        dev->peer.hub = nullptr;
    return r;
}

int port_close(DCDevice *dev)
{
    DynPropertyDesc *h = dev->peer.hub;
    if (h && h->u.hub.methods && h->u.hub.methods->close)
        return h->u.hub.methods->close(dev);
    // A device without a hub, or whose hub has no close method, is closed as a TCP connection.
    return tcp_close(dev);
}

void portbay_list(int pool)
{
    DlistPool *p = pool_at(pool);
    if (!p)
        return;
    for (int i = p->first; i >= 0; i = p->base[i].next)
        dcp_log(DCLOG_VERBOSE, "Node: %s", p->base[i].name);
}

void hub_portlist(dctoken hub)
{
    DynPropertyDesc *h = desc_fromtoken(hub);
    if (!h || h->type != DC_HUB)
        return;
    DlistPool *p = portbay_fromtoken(h->u.hub.ports);
    if (!p)
        return;
    for (int i = p->first; i >= 0; i = p->base[i].next)
        dcp_log(DCLOG_VERBOSE, "Port: %s", p->base[i].name);
}

int dcDevice_GetHubName(DCDevice *d, const char **name)
{
    // DC_LOCAL_DEVICE is the marker value -1 and not an address, so it must be ruled out before
    // d->peer is read.
    if (!d || d == DC_LOCAL_DEVICE || !d->peer.hub || !name)
        return DCERR_BADPTR;
    *name = d->peer.hub->name;
    return 0;
}

int send_packet(Peer *peer, PropertyPacketHdr *h, const void *data, uint32_t len)
{
    if (!peer || !peer->hub || !peer->hub->u.hub.methods || !peer->hub->u.hub.methods->send)
        return DCERR_BADPTR;
    return peer->hub->u.hub.methods->send(peer, h, data, len);
}

int poll_packet(Peer *peer, PropertyPacketHdr **h, int mode)
{
    if (!peer || !peer->hub || !peer->hub->u.hub.methods || !peer->hub->u.hub.methods->recv)
        return DCERR_BADPTR;
    // Any mode other than POLL_CHECK and POLL_NOWAIT gets the long wait timeout.
    int timeout = mode == POLL_CHECK ? peer->recvtimeout_check : mode == POLL_NOWAIT ? 0 : peer->recvtimeout_wait;
    return peer->hub->u.hub.methods->recv(peer, h, timeout);
}

} // extern "C"
