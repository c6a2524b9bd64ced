// Client interface of the property protocol library.
#include "dcpclient.h"

#include <cstdlib>
#include <cstring>

#include "dcpproto.h"

namespace {

// Turns client calls into request packets for the device's peer and reads the answers, a STATUS
// packet through get_status_packet or a value through handle_request. A request that cannot be
// sent returns its error at once, without waiting for an answer. The marker handle DC_LOCAL_DEVICE
// has no connection: root, selection, type and name are answered in this process, while name
// lookup and value access are refused. dcDeviceOpen pairs ports_init with the ports_exit in
// dcDeviceClose, so each opened handle has to be closed once.
bool is_local(const DCDevice *d)
{
    return d == DC_LOCAL_DEVICE;
}

int send_request(DCDevice *d, PropertyPacketHdr *h, const void *data = nullptr, uint32_t len = 0)
{
    return send_packet(&d->peer, h, data, len);
}

} // namespace

extern "C" {

const char *get_dcp_version(void)
{
    return "226M from 'test0.3R1.0'";
}

// Looks the text up as a port name first and falls back to a TCP host name. Until everything has
// succeeded, *device is not written.
int dcDeviceOpen(const char *port, DCDevice **device)
{
    if (!port || !device)
        return DCERR_BADPTR;
    int r = ports_init();
    if (r < 0)
        return r;
    DCDevice *d = static_cast<DCDevice *>(std::calloc(1, sizeof(DCDevice)));
    if (!d) {
        ports_exit();
        return DCERR_MALLOC;
    }
    // Zero is a valid descriptor, so the zeroed record needs -1 here for the failure path to know
    // whether a socket was opened.
    d->peer.fd = -1;
    d->proto_version = 0;
    dctoken t = portid_fromname(port);
    if (t != DC_TOKEN_NONE) {
        r = port_open(d, t);
    } else {
        dcp_log(DCLOG_VERBOSE, "Port not found, trying TCP...");
        if (!assign_hub(d, "TCP"))
            r = DCERR_COMM_INIT;
        else
            r = tcp_openbyname(d, port);
    }
    // Undoes the steps in reverse; the socket is closed only if one was opened, but the peer is
    // freed either way.
    if (r < 0) {
        if (d->peer.fd >= 0)
            tcp_close(d);
        peer_free(&d->peer);
        std::free(d);
        ports_exit();
        return r;
    }
    d->cleanup = nullptr;
    *device = d;
    return 0;
}

int dcDeviceClose(DCDevice *d)
{
    if (!d)
        return DCERR_BADPTR;
    // The local marker was not allocated here and took no ports_init, so there is nothing to
    // release.
    if (is_local(d))
        return 0;
    // port_close still needs the record, so the free comes last.
    port_close(d);
    ports_exit();
    std::free(d);
    return 0;
}

int dcDevice_GetRoot(DCDevice *d, dctoken *root)
{
    if (!d)
        return DCERR_BADPTR;
    if (is_local(d)) {
        if (root)
            *root = 0;
        return 0;
    }
    PropertyPacketHdr h;
    // From protocol version 1 the root is asked for as a selection with no parent and no previous
    // token; version 0 has its own PP_ROOT request.
    if (d->proto_version >= 1)
        pkthdr_select(&h, DC_TOKEN_NONE, DC_TOKEN_NONE);
    else
        pkthdr_clear(&h, PP_ROOT);
    int r = send_request(d, &h);
    if (r < 0)
        return r;
    // The token is written only when the STATUS packet arrived.
    return get_status_packet(&d->peer, root);
}

int dcProperty_Select(DCDevice *d, dctoken parent, dctoken previous, dctoken *next)
{
    if (!d)
        return DCERR_BADPTR;
    if (is_local(d))
        return port_select(parent, previous, next);
    PropertyPacketHdr h;
    pkthdr_select(&h, parent, previous);
    int r = send_request(d, &h);
    if (r < 0)
        return r;
    return get_status_packet(&d->peer, next);
}

int dcProperty_GetProto(DCDevice *d, dctoken t, DCValue *value)
{
    if (!d || !value)
        return DCERR_BADPTR;
    if (is_local(d)) {
        // Only the type is set for a local token; len and flags keep the caller's values.
        value->type = DC_STRUCT;
        return 0;
    }
    PropertyPacketHdr h;
    pkthdr_get(&h, PP_GET | PP_DESC, t, 0);
    int r = send_request(d, &h);
    if (r < 0)
        return r;
    return handle_request(d, t, value);
}

int dcProperty_GetName(DCDevice *d, dctoken t, DCValue *value)
{
    if (!d || !value)
        return DCERR_BADPTR;
    if (is_local(d)) {
        const char *name = portdesc_getname(t);
        value->type = DC_STRING;
        // Points at the descriptor's text instead of filling the caller's buffer, so the caller
        // must not write through it or free it. A missing name becomes "" with len 1.
        value->value.p = const_cast<char *>(name ? name : "");
        value->len = (uint32_t)std::strlen(static_cast<const char *>(value->value.p)) + 1;
        return 0;
    }
    PropertyPacketHdr h;
    pkthdr_name(&h, PP_NAME | PP_DESC, t, 0);
    int r = send_request(d, &h);
    if (r < 0)
        return r;
    // A name is always text into the caller's buffer, also when the record
    // still carries the number type of an earlier descriptor request.
    value->type = DC_STRING;
    return handle_request(d, t, value);
}

int dcProperty_ParseName(DCDevice *d, const char *name, dctoken *t)
{
    if (!d || !name || !t)
        return DCERR_BADPTR;
    if (is_local(d))
        return DCERR_PROPERTY_HANDLER;
    PropertyPacketHdr h;
    const char *payload = name;
    if (name[0] == '.') {
        payload = name + 1;
    }
    size_t n = std::strlen(payload) + 1;
    // The length includes the NUL and must fit one packet and the 16-bit field it is cast to
    // below.
    if (n > DCP_TCP_PACKETSIZE || n > 0xFFFF)
        return DCERR_PROPERTY_SIZE_MATCH;
    // For a relative name *t is input as well as output: ".speed" sends "speed" with length 6 and
    // the node in *t, which the answer then replaces. An absolute name ignores the old *t.
    if (name[0] == '.')
        pkthdr_name(&h, PP_NAME, *t, (uint16_t)n);
    else if (d->proto_version == 0)
        pkthdr_parse(&h, (uint16_t)n);
    else
        pkthdr_name(&h, PP_NAME, DC_TOKEN_NONE, (uint16_t)n);
    int r = send_request(d, &h, payload, (uint32_t)n);
    if (r < 0)
        return r;
    return get_status_packet(&d->peer, t);
}

int dcDevice_GetProperty(DCDevice *d, dctoken t, DCValue *value)
{
    if (!d || !value)
        return DCERR_BADPTR;
    // value->len is the room offered to the server, so it must be set before the call.
    int r = dcDevice_RequestProperty(d, t, value->len);
    if (r < 0)
        return r;
    return handle_request(d, t, value);
}

int dcDevice_RequestProperty(DCDevice *d, dctoken t, uint32_t room)
{
    if (!d)
        return DCERR_BADPTR;
    if (is_local(d))
        return DCERR_PROPERTY_HANDLER;
    PropertyPacketHdr h;
    pkthdr_get(&h, PP_GET, t, room);
    // Returns without reading, so the answer stays queued on the connection until
    // dcDevice_TakeProperty fetches it.
    return send_request(d, &h);
}

int dcDevice_TakeProperty(DCDevice *d, dctoken t, DCValue *value)
{
    if (!d || !value)
        return DCERR_BADPTR;
    if (is_local(d))
        return DCERR_PROPERTY_HANDLER;
    return handle_request(d, t, value);
}

int dcDevice_SetProperty(DCDevice *d, dctoken t, DCValue *value)
{
    if (!d || !value)
        return DCERR_BADPTR;
    if (is_local(d))
        return DCERR_PROPERTY_HANDLER;
    if (value->type == DC_STRING) {
        if (!value->value.p)
            return DCERR_BADPTR;
        // Overrides the caller's len: "abc" is sent as 4 bytes. Other types keep the length they
        // came with.
        value->len = (uint32_t)std::strlen(static_cast<const char *>(value->value.p)) + 1;
    }
    return handle_setproperty(d, t, value);
}

} // extern "C"
