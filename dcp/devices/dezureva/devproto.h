// The device side of the protocol handler as the controller runs it: takes
// the requests of one connection, answers them from the property table
// engine and sends the answer packets and the closing STATUS packet.
//
// The controller's dialect: a NAME request carries the name's length at
// offset 4 and is looked up from the root; a SELECT past the last child
// answers token 0 and code 128; a STATUS packet from the client is logged as
// a bad packet and ignored; a STATUS packet in the middle of a sliced write
// ends the write and the call returns the client's code.
//
// Each call serves at most one request and never waits: the server's pass
// has waited on all connections at once. A sliced write is received over as
// many calls as its slices take, so the other connections are served in
// between; it is given up, and the connection dropped, when no slice has
// come within the connection's receive timeout.
#ifndef DEZUREVA_DEVPROTO_H
#define DEZUREVA_DEVPROTO_H

#include "dcpport.h"

namespace dezureva {

class TempBuffer;
struct ConnectionState;

// States of an exchange.
enum pp_state { S_INVALID = 0, S_READY = 1, S_REQUEST = 2, S_RECEIVE = 3, S_SEND = 4, S_WAIT_ACK = 5, S_CANCEL = 6 };

// 0 when idle, when the request was answered or while a sliced write is in
// progress; a negative code (or the nonzero code of a client's STATUS that
// broke off a write) when the connection must be dropped.
int slave_handler(DCDevice* dev);

// Frees what the handler keeps for a connection; a write in progress is
// released without its commit. Installed as the server's peer_exit.
void slave_peer_exit(DCDevice* dev);

// The buffers a connection's handlers use (null without a connection or
// when they cannot be made).
TempBuffer* sessionTempBuffer(RemoteDevice* dev);
TempBuffer* sessionReplyBuffer(RemoteDevice* dev);
// The state a connection keeps for itself (null without a connection).
ConnectionState* sessionConnectionState(RemoteDevice* dev);
// A number that names the connection for its whole life and is never given
// to another one (0 without a connection).
unsigned long long sessionSerial(RemoteDevice* dev);

} // namespace dezureva

#endif
