// The controller's property tree: the descriptor of one property, the
// device table, and the controller's own table of 95 entries.
//
// The table is the controller's public interface. Clients address every
// property by its exact name, so names, types, access flags and the order of
// the root's children never change.
#ifndef DEZUREVA_PROPTABLE_H
#define DEZUREVA_PROPTABLE_H

#include <cstdint>

#include "dcpport.h"
#include "dcptypes.h"

namespace dezureva {

// Where a value lives.
enum Location {
    DC_ADDR = 0,    // register of the device, through its register access
    DC_HANDLER = 1, // a getter and a setter function
    DC_STATIC = 2,  // a constant in the table
    DC_VAR = 3,     // a variable of the controller
};

// Event kinds of DC_EVENT constants.
enum EventType { DC_ENABLE = 0, DC_DISABLE = 1, DC_UPDATE = 2 };

// Flag bits of PropertyDesc::flags.
enum PropertyFlags : uint16_t {
    DCF_READONLY = 0x0001,  // SET answers -2349
    DCF_WRITEONLY = 0x0002, // GET answers -2349
    DCF_HIDDEN = 0x0004,    // skipped when children are listed
    DCF_MSBFIRST = 0x0008,  // register value stored most significant byte first
    DCF_LINK = 0x0020,      // children go on in the node of the same index on the linked device
    DCF_INACTIVE = 0x0100,  // a GET or SET that succeeds answers 7
};

// Index of an entry in a device table; lists of children end with kPropEnd.
typedef uint16_t PROPINDEX;
constexpr PROPINDEX kPropEnd = 0xFFFF;

// A handler function: the requesting connection and the value record;
// 0, a positive warning or a negative error.
typedef int (*PropHandler)(RemoteDevice* dev, DCValue* value);

// How the value is reached, by Location and type.
struct PropAccess {
    // DC_HANDLER
    PropHandler get = nullptr;
    PropHandler set = nullptr;
    // DC_VAR: the variable and, for DC_STRING and DC_BUFFER, its size.
    void* var = nullptr;
    uint32_t size = 0;
    // DC_STATIC: the constant (text, or bytes with size for DC_BUFFER).
    int32_t i = 0;
    float f = 0.0f;
    const void* data = nullptr;
    // DC_STATIC DC_EVENT: kind and target index.
    int32_t event = 0;
    PROPINDEX target = 0;
    // DC_ADDR: register address, field bits lsb..msb, register size in bytes.
    uint32_t reg = 0;
    uint8_t lsb = 0;
    uint8_t msb = 0;
    uint16_t regsize = 0;
    // DC_ARRAY nodes: element stride; DCF_LINK nodes: the linked device.
    uint16_t banksize = 0;
    uint16_t offset = 0;
};

struct PropertyDesc {
    const char* name;
    PropertyType type;
    uint16_t flags;
    Location where;
    PropAccess access;
    const PROPINDEX* members; // children in listing order, ended by kPropEnd; null for a leaf
};

// One registered device: its table, version and the number of entries that
// may be addressed (indices at or above it read as the root).
struct DeviceDesc {
    const PropertyDesc* root;
    uint32_t major;
    uint32_t minor;
    uint32_t nproperties;
};

// Builders of table entries.
constexpr PropAccess handlerAccess(PropHandler get, PropHandler set)
{
    PropAccess a;
    a.get = get;
    a.set = set;
    return a;
}
constexpr PropAccess varAccess(void* var, uint32_t size = 0)
{
    PropAccess a;
    a.var = var;
    a.size = size;
    return a;
}
constexpr PropAccess staticInt(int32_t i)
{
    PropAccess a;
    a.i = i;
    return a;
}
constexpr PropAccess staticFloat(float f)
{
    PropAccess a;
    a.f = f;
    return a;
}
constexpr PropAccess staticData(const void* data, uint32_t size = 0)
{
    PropAccess a;
    a.data = data;
    a.size = size;
    return a;
}
constexpr PropAccess staticEvent(int32_t kind, PROPINDEX target)
{
    PropAccess a;
    a.event = kind;
    a.target = target;
    return a;
}
constexpr PropAccess registerAccess(uint32_t reg, uint8_t lsb, uint8_t msb, uint16_t size)
{
    PropAccess a;
    a.reg = reg;
    a.lsb = lsb;
    a.msb = msb;
    a.regsize = size;
    return a;
}
constexpr PropAccess arrayAccess(uint16_t banksize, uint16_t offset = 0)
{
    PropAccess a;
    a.banksize = banksize;
    a.offset = offset;
    return a;
}
constexpr PropAccess linkAccess(uint16_t device)
{
    PropAccess a;
    a.banksize = device;
    return a;
}

// The controller's table and its one device.
constexpr int kControllerEntries = 95;
extern const PropertyDesc g_props_vro[kControllerEntries];
extern const PROPINDEX g_root_vro[];
extern const DeviceDesc g_devices[];
extern const int g_ndevices;

} // namespace dezureva

#endif
