// The property table engine: looks entries up by token and by name, lists
// children, and reads and writes values in registers, handler pairs,
// constants and variables.
//
// Tokens: bits 28-31 the device index, bits 12-27 the array offset, bits 0-11
// the entry index. The engine keeps no state between calls apart from the
// registered device table, and takes no lock of its own (variables go through
// the variable lock, handlers lock what they touch).
//
// Handler contract (how handler entries are driven through property_get and
// property_set):
// - GET of a number: one getter call with type = the entry's type.
// - GET of a string or buffer: a getter call with type = the entry's type and
//   len = the client's room; the getter points value.p at the bytes, sets len
//   to their length (strings with their zero byte) and answers -2347 when that
//   exceeds the room. After sending, a second call with type DC_COMMAND lets
//   it release what it handed out; its answer is the final status.
// - SET of a number: one setter call with the received value and type.
// - SET of a string or buffer: a first setter call with the received type and
//   len = the announced total; the setter hands out a receive buffer of at
//   least len bytes in value.p (-2398 when it cannot). Then a commit call with
//   type DC_COMMAND and len = the bytes received. When the reception fails
//   (slice out of order, client gone, a further slice that does not fit) the
//   commit is replaced by a release call: type DC_COMMAND with the flag
//   DCV_ABORTED, value.p null and len 0; the setter frees what it handed out
//   and acts on nothing.
#ifndef DEZUREVA_PROPENGINE_H
#define DEZUREVA_PROPENGINE_H

#include <cstdint>

#include "proptable.h"

namespace dezureva {

// Flag of the release call that replaces the commit of a failed reception.
constexpr uint16_t DCV_ABORTED = 0x0001;

// Token value meaning "no token".
constexpr dctoken kNoToken = 0xFFFFFFFFu;

// Records the device table for the engine; the engine must not be used
// before (it stops the program).
void register_proplist(const DeviceDesc* devices, int n);
// The registered table (null before register_proplist).
const DeviceDesc* registered_devices(int* n);

dctoken local_getroot();
const PropertyDesc* getProperty_ByToken(dctoken token);
const char* property_getname(dctoken token);
// Next visible child of parent after prev (prev == parent or -1: the first),
// or -1.
dctoken property_select(dctoken parent, dctoken prev);
// Child of parent with that name (case ignored, hidden ones included), or -1.
dctoken findProperty_ByName(dctoken parent, const char* name);
// Token of a dotted path from the root ("File.test", "Bank[3].Field"), or -1.
dctoken property_parsename(RemoteDevice* peer, const char* path);
int property_get(RemoteDevice* peer, dctoken token, DCValue* value);
int property_set(RemoteDevice* peer, dctoken token, DCValue* value);
// Type and size of a property; always 0.
int property_getdesc(RemoteDevice* peer, dctoken token, DCValue* value);
// 1 when the value lies within the property's Min and Max children.
int property_validate(RemoteDevice* peer, dctoken token, const DCValue* value);
dctoken encode_arraytoken(dctoken array, dctoken child, int i);
// First child for which predicate answers 0, or -1.
dctoken iterate_children(dctoken parent, int (*predicate)(dctoken));
// DC_VAR: the variable's address and declared size; else -2348.
int property_getbuf(RemoteDevice* peer, dctoken token, DCValue* value);
// Predicate: 0 when the entry is a DC_INT whose static value is g_cmp_value.
extern int32_t g_cmp_value;
int value_cmp(dctoken token);

// Register access of a device with register-mapped entries: read or write
// n bytes at address; 0 or a negative code. The default reads and writes
// nothing and reports success.
struct RegisterAccess {
    int (*read)(int device, uint32_t address, uint8_t* bytes, uint32_t n) = nullptr;
    int (*write)(int device, uint32_t address, const uint8_t* bytes, uint32_t n) = nullptr;
};
void setRegisterAccess(const RegisterAccess& access);

// Lock around every read and write of a DC_VAR variable (the controller's
// main loop writes them under threadMutex). Default: none.
struct VariableLock {
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
};
void setVariableLock(const VariableLock& lock);

// Where a connection's text or buffer variable is received before the
// commit copies it into the variable: a buffer of at least n bytes that
// belongs to the connection (null: out of memory). Installed by the
// protocol handler; the default is one buffer for all.
typedef void* (*VariableStage)(RemoteDevice* peer, uint32_t n);
void setVariableStage(VariableStage stage);

// The variable a connection reads and writes for a DC_VAR entry: its own
// copy of a variable that each connection keeps for itself, else var.
// Installed by the protocol handler; the default is var.
typedef void* (*VariableOfConnection)(RemoteDevice* peer, void* var);
void setVariableOfConnection(VariableOfConnection f);

// Asked before every SET from a connection (not for the release of a failed
// reception): 0 lets it pass, else its code is the answer. Installed by the
// server for its table; the default lets everything pass.
typedef int (*WriteGuard)(RemoteDevice* peer, const PropertyDesc* e);
void setWriteGuard(WriteGuard guard);

// Asked before every GET from a connection (not for the release call that
// follows the sending of a value): 0 lets it pass, else its code is the
// answer and the handler is not called. Installed by the server for its
// table; the default lets everything pass.
typedef int (*ReadGuard)(RemoteDevice* peer, const PropertyDesc* e);
void setReadGuard(ReadGuard guard);

} // namespace dezureva

#endif
