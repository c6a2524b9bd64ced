/* Property protocol client interface: open a device by its port name, walk
 * its property tree, read and write values.
 *
 * Results: 0 success, positive warnings, negative errors (dcptypes.h). A null
 * handle gives DCERR_BADPTR from every call. A handle is used by one thread
 * at a time; opening and closing touch the global registry of hubs and ports
 * and must not run in two threads at once. */
#ifndef DCP_CLIENT_H
#define DCP_CLIENT_H

#include "dcppacket.h"
#include "dcpport.h"
#include "dcptypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens "TCP:host:port", "UDP:host:port", or host[:port] (tried over TCP).
 * On success stores the handle in *device; on failure leaves it untouched. */
int dcDeviceOpen(const char *port, DCDevice **device);
int dcDeviceClose(DCDevice *device);

int dcDevice_GetRoot(DCDevice *device, dctoken *root);
/* The child of parent after previous (previous == parent: the first child);
 * DCWARN_PROPERTY_NIL after the last child. */
int dcProperty_Select(DCDevice *device, dctoken parent, dctoken previous, dctoken *next);
/* Type, flags and size (len) of a property. */
int dcProperty_GetProto(DCDevice *device, dctoken t, DCValue *value);
/* The name with its NUL into value.p (room in value.len). */
int dcProperty_GetName(DCDevice *device, dctoken t, DCValue *value);
/* Token of a name; a leading "." looks the rest up in the node *t. */
int dcProperty_ParseName(DCDevice *device, const char *name, dctoken *t);
/* Reads a value. Strings and buffers: value.p and the room in value.len;
 * afterwards len is the value's length (strings include the NUL). A caller
 * that reads a number (type DC_INT and kin) offers no buffer. */
int dcDevice_GetProperty(DCDevice *device, dctoken t, DCValue *value);
/* dcDevice_GetProperty in its two halves: the GET with the room offered, and
 * the reading of its answer. A served connection answers its requests in
 * order, so a reader of consecutive blocks may send the next GET before it
 * takes the answer to the last: the server then reads and sends the next
 * block while this one is taken. Each request is taken once, in the order
 * sent, before any other call on the handle. */
int dcDevice_RequestProperty(DCDevice *device, dctoken t, uint32_t room);
int dcDevice_TakeProperty(DCDevice *device, dctoken t, DCValue *value);
/* Writes a value; for DC_STRING the length is set to strlen + 1 first. */
int dcDevice_SetProperty(DCDevice *device, dctoken t, DCValue *value);
/* Name of the device's hub ("TCP" or "UDP"). */
int dcDevice_GetHubName(DCDevice *device, const char **name);

/* Sends a STATUS packet whose token is the request number and reads the
 * STATUS answer: a negative code, otherwise the answer's token. */
int protocol_request(DCDevice *device, uint32_t request);

/* The library's version text. */
const char *get_dcp_version(void);

#ifdef __cplusplus
}
#endif

#endif
