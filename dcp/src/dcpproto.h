/* Property protocol: the exchange engine and the hooks of a serving device. */
#ifndef DCP_PROTO_H
#define DCP_PROTO_H

#include "dcpport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum pp_state {
    S_INVALID = 0,
    S_READY = 1,
    S_REQUEST = 2,
    S_RECEIVE = 3,
    S_BULK = 4,
    S_SEND = 5,
    S_WAIT_ACK = 6,
    S_CANCEL = 7
} pp_state;

/* Runs one exchange as master (client) or slave (serving side). */
int proto_handler(DCDevice *d, int master, int entrystate, dctoken token, DCValue *val);
/* After a GET, GET-descriptor or NAME-descriptor request has been sent. */
int handle_request(DCDevice *d, dctoken token, DCValue *val);
/* A write: sends the value and waits for the STATUS packet. */
int handle_setproperty(DCDevice *d, dctoken token, DCValue *val);
/* Serves at most one request of a connected peer: 0 when idle or answered,
 * negative when the peer must be dropped. */
int slave_handler(DCDevice *d);
/* Reads and drops packets until a wait ends without one. */
void flush_packets(Peer *peer);

/* Sends a STATUS packet whose token is the request number and code 0, and
 * reads the STATUS answer: a negative code, otherwise the answer's token. */
int protocol_request(DCDevice *d, uint32_t request);

/* The device functions that the serving side calls. A program that serves a
 * property tree installs its own; the defaults are stubs. */
typedef struct DCDeviceHooks {
    /* Write a value. For strings and buffers it is called twice: first with
     * the value's type and len = the announced length, to point value.p at a
     * receive buffer of at least len bytes (len may be lowered to the room
     * granted); then with type DC_COMMAND to commit the received bytes. */
    int (*property_set)(DCDevice *d, dctoken t, DCValue *v);
    /* Read a value (len in: the peer's room). Strings and buffers get a second
     * call with type DC_COMMAND after sending, to release the buffer. */
    int (*property_get)(DCDevice *d, dctoken t, DCValue *v);
    /* Token of a name looked up in node (DC_TOKEN_NONE: the root); returns
     * DC_TOKEN_NONE for an unknown name. */
    dctoken (*property_parsename)(DCDevice *d, dctoken node, const char *name);
    /* Child of parent after prev: 0 with *child, 128 after the last child,
     * or a negative error. */
    int (*property_select)(DCDevice *d, dctoken parent, dctoken prev, dctoken *child);
    /* Type and size of a property. */
    int (*property_getdesc)(DCDevice *d, dctoken t, DCValue *v);
    /* Name of a property, or 0 when it has none. */
    const char *(*property_getname)(DCDevice *d, dctoken t);
    dctoken (*local_getroot)(DCDevice *d);
} DCDeviceHooks;

/* Installs device hooks (0 restores the stubs); returns the previous table. */
const DCDeviceHooks *dcSetDeviceHooks(const DCDeviceHooks *hooks);
extern const DCDeviceHooks dc_stub_hooks;

#ifdef __cplusplus
}
#endif

#endif
