// The property table engine.
#include "propengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace dezureva {

namespace {

// Reads and writes device properties through tokens: bits 28 to 31 of a token pick the device,
// bits 12 to 27 hold an array offset and bits 0 to 11 the entry in that device's table. Names and
// paths become tokens by walking the entries' member lists. A get or set checks access flags and
// the connection's guard, a set also the limits, and then goes by the entry's kind to a register,
// variable, constant or handler. The table and the hooks are shared globals, and register_proplist
// must run before a token is resolved, or the process aborts.
struct Context {
    const DeviceDesc* devices = nullptr;
    int ndevices = 0;
} g_c;

RegisterAccess g_registers;
VariableLock g_varlock;
// These hooks may stay null: without g_stage one shared buffer receives, without g_varOf the
// table's own variable is used, and without a guard the connection is not asked about.
VariableStage g_stage = nullptr;
VariableOfConnection g_varOf = nullptr;
WriteGuard g_writeGuard = nullptr;
ReadGuard g_readGuard = nullptr;

// The token 0x10002005 is thus entry 5 of device 1 at array offset 2.
constexpr dctoken kIndexMask = 0x00000FFFu;
constexpr dctoken kOffsetMask = 0x0FFFF000u;
// Ends a walk through nodes that link to one another in a ring: at most this many links are
// followed.
constexpr int kLinkDepth = 4;

void require_devices()
{
    if (!g_c.devices) {
        std::fprintf(stderr, "propengine: Assertion `g_c.devices != ((void *)0)' failed.\n");
        std::abort();
    }
}

// Device and entry index a token addresses.
void resolve(dctoken token, int* device, uint32_t* index)
{
    require_devices();
    // A device number out of range becomes device 0 and an index out of range entry 0, so a lookup
    // stays within the table. A caller must therefore test for kNoToken itself, as it would
    // resolve to some entry here. The index is checked last, against the count of the device
    // finally chosen.
    uint32_t d = token >> 28;
    if (d >= static_cast<uint32_t>(g_c.ndevices))
        d = 0;
    uint32_t i = token & kIndexMask;
    if (i >= g_c.devices[d].nproperties)
        i = 0;
    *device = static_cast<int>(d);
    *index = i;
}

const PropertyDesc* entry(dctoken token)
{
    int d;
    uint32_t i;
    resolve(token, &d, &i);
    return &g_c.devices[d].root[i];
}

uint32_t arrayOffset(dctoken token)
{
    return (token & kOffsetMask) >> 12;
}

dctoken childToken(dctoken parent, PROPINDEX member)
{
    // The parent's device and array offset are kept, so the members of an array element inherit
    // its place.
    return (parent & ~kIndexMask) | member;
}

// The node that continues the children of a linked node.
dctoken linkedNode(dctoken parent, const PropertyDesc* e)
{
    // Only the device number changes, and for a linked node banksize holds it: 0x00000007 with
    // banksize 1 continues at 0x10000007. The linked device must have its counterpart at the same
    // index.
    return (parent & 0x0FFFFFFFu) | (static_cast<dctoken>(e->access.banksize & 0xF) << 28);
}

const PropertyDesc* member(dctoken parent, PROPINDEX index)
{
    int d;
    uint32_t i;
    resolve(parent, &d, &i);
    if (index >= g_c.devices[d].nproperties)
        return &g_c.devices[d].root[0];
    return &g_c.devices[d].root[index];
}

// With prev as kNoToken or the parent itself this gives the first visible child, otherwise the one
// after prev. The depth counts the links followed so far.
dctoken select_in(dctoken parent, dctoken prev, int depth)
{
    const PropertyDesc* p = entry(parent);
    if (!p->members)
        return kNoToken;
    // A child of the linked node goes on there.
    if ((p->flags & DCF_LINK) && depth < kLinkDepth && prev != kNoToken && prev != parent &&
        (prev >> 28) != (parent >> 28))
        return select_in(linkedNode(parent, p), prev, depth + 1);
    size_t pos = 0;
    if (prev != kNoToken && prev != parent) {
        // Only the entry index is compared, so array offsets do not matter. A prev that is not a
        // member leaves pos at the end mark, and the search below finds no child of this node's
        // own.
        const PROPINDEX want = static_cast<PROPINDEX>(prev & kIndexMask);
        while (p->members[pos] != kPropEnd && p->members[pos] != want)
            ++pos;
        if (p->members[pos] != kPropEnd)
            ++pos;
    }
    for (; p->members[pos] != kPropEnd; ++pos) {
        if (!(member(parent, p->members[pos])->flags & DCF_HIDDEN))
            return childToken(parent, p->members[pos]);
    }
    // The node's own children are used up. The linked node is passed as its own prev, which makes
    // the walk begin with its first child.
    if ((p->flags & DCF_LINK) && depth < kLinkDepth) {
        dctoken linked = linkedNode(parent, p);
        return select_in(linked, linked, depth + 1);
    }
    return kNoToken;
}

// Ignores case and looks at the node's own members before the linked ones, so an own name hides
// the same name behind a link. Hidden entries are found too, unlike in select_in.
dctoken find_in(dctoken parent, const char* name, int depth)
{
    if (!name)
        return kNoToken;
    const PropertyDesc* p = entry(parent);
    if (p->members) {
        for (size_t pos = 0; p->members[pos] != kPropEnd; ++pos) {
            const PropertyDesc* m = member(parent, p->members[pos]);
            if (m->name && strcasecmp(m->name, name) == 0)
                return childToken(parent, p->members[pos]);
        }
    }
    if ((p->flags & DCF_LINK) && depth < kLinkDepth)
        return find_in(linkedNode(parent, p), name, depth + 1);
    return kNoToken;
}

// Holds the variable lock for a scope, so that early returns give it up. The hooks are looked up
// once on entry and once on exit and must not be replaced in between.
struct VarGuard {
    VarGuard()
    {
        if (g_varlock.lock)
            g_varlock.lock();
    }
    ~VarGuard()
    {
        if (g_varlock.unlock)
            g_varlock.unlock();
    }
    VarGuard(const VarGuard&) = delete;
    VarGuard& operator=(const VarGuard&) = delete;
};

// Bytes handed out by a GET of a variable or register: they stay valid
// until the value has been sent (the next GET of this thread).
char* getStage(uint32_t n)
{
    // One buffer per thread keeps connections served by different threads apart. It only grows,
    // and the extra byte leaves room for a terminator after n bytes.
    static thread_local std::vector<char> stage;
    if (stage.size() < n + 1)
        stage.resize(n + 1);
    return stage.data();
}

// Called once when a reception begins and again at its commit. Both calls must give the same
// buffer for the same peer and size, since the commit reads what was received into it.
void* receiveStage(RemoteDevice* peer, uint32_t n)
{
    if (g_stage)
        return g_stage(peer, n);
    static std::vector<char> shared;
    if (shared.size() < n + 1)
        shared.resize(n + 1);
    return shared.data();
}

bool isNumber(int type)
{
    return type == DC_INT || type == DC_FLOAT || type == DC_BOOL || type == DC_MODE || type == DC_RESERVED;
}

// ---- registers ----

int regRead(int device, uint32_t address, uint8_t* bytes, uint32_t n)
{
    // Without a read hook the call succeeds and leaves the bytes untouched; the callers clear them
    // first, so such a register reads as 0.
    if (g_registers.read)
        return g_registers.read(device, address, bytes, n);
    return 0;
}

int regWrite(int device, uint32_t address, const uint8_t* bytes, uint32_t n)
{
    if (g_registers.write)
        return g_registers.write(device, address, bytes, n);
    return 0;
}

uint32_t fieldMask(const PropertyDesc* e)
{
    // With msb 7 and lsb 4, upto is 0xFF and the result 0xF0. An msb of 31 is handled apart
    // because shifting a 32-bit value by 32 is undefined. An lsb above msb is pulled down to it,
    // which leaves a field of one bit.
    const unsigned msb = e->access.msb > 31 ? 31 : e->access.msb;
    const unsigned lsb = e->access.lsb > msb ? msb : e->access.lsb;
    const uint32_t upto = msb >= 31 ? 0xFFFFFFFFu : ((1u << (msb + 1)) - 1u);
    return upto & ~((1u << lsb) - 1u);
}

uint32_t assemble(const PropertyDesc* e, const uint8_t* b, uint32_t n)
{
    // The bytes 0x12 0x34 give 0x1234 with DCF_MSBFIRST and 0x3412 without. Callers keep n at 4 or
    // less, the width of raw.
    uint32_t raw = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (e->flags & DCF_MSBFIRST)
            raw = (raw << 8) | b[k];
        else
            raw |= static_cast<uint32_t>(b[k]) << (8 * k);
    }
    return raw;
}

void disassemble(const PropertyDesc* e, uint32_t raw, uint8_t* b, uint32_t n)
{
    // The inverse of assemble for the same entry and n; bits of raw above the n bytes are dropped.
    for (uint32_t k = 0; k < n; ++k) {
        if (e->flags & DCF_MSBFIRST)
            b[k] = static_cast<uint8_t>(raw >> (8 * (n - 1 - k)));
        else
            b[k] = static_cast<uint8_t>(raw >> (8 * k));
    }
}

// Device and address of a register entry (the token's array offset added).
uint32_t registerPlace(const PropertyDesc* e, dctoken token, int* device)
{
    uint32_t index;
    resolve(token, device, &index);
    // The offset counts in register addresses: reg 0x100 with offset 2 gives 0x102.
    return e->access.reg + arrayOffset(token);
}

int registerGet(const PropertyDesc* e, dctoken token, DCValue* v)
{
    int device;
    const uint32_t address = registerPlace(e, token, &device);
    const uint32_t size = e->access.regsize;
    switch (e->type) {
    case DC_INT:
    case DC_BOOL:
    case DC_MODE:
    case DC_RESERVED:
    case DC_COMMAND: {
        if (size == 0 || size > 4)
            return DCERR_PROPERTY_SIZE_MATCH;
        uint8_t b[4] = {0, 0, 0, 0};
        int r = regRead(device, address, b, size);
        if (r < 0)
            return r;
        const uint32_t raw = assemble(e, b, size);
        const unsigned lsb = e->access.lsb > 31 ? 31 : e->access.lsb;
        // With msb 7 and lsb 4, raw 0xA5 gives 0xA. There is no sign extension, so a field
        // narrower than 32 bits is never negative.
        v->value.i = static_cast<int32_t>((raw & fieldMask(e)) >> lsb);
        v->len = size;
        return 0;
    }
    case DC_STRING:
    case DC_BUFFER: {
        if (v->type == DC_COMMAND)
            return 0;
        // A buffer too small for the bytes is answered with the size needed in len, so the caller
        // can ask again.
        if (v->len < size) {
            v->len = size;
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        char* stage = getStage(size);
        // Clearing one byte more than the register holds keeps the bytes terminated when they are
        // used as text.
        std::memset(stage, 0, size + 1);
        int r = regRead(device, address, reinterpret_cast<uint8_t*>(stage), size);
        if (r < 0)
            return r;
        v->value.p = stage;
        v->len = size;
        return 0;
    }
    default:
        return DCERR_PROPERTY_HANDLER;
    }
}

int registerSet(RemoteDevice* peer, const PropertyDesc* e, dctoken token, DCValue* v)
{
    int device;
    const uint32_t address = registerPlace(e, token, &device);
    const uint32_t size = e->access.regsize;
    switch (e->type) {
    case DC_INT:
    case DC_BOOL:
    case DC_MODE:
    case DC_RESERVED:
    case DC_COMMAND: {
        if (size == 0 || size > 4)
            return DCERR_PROPERTY_SIZE_MATCH;
        uint8_t b[4] = {0, 0, 0, 0};
        uint32_t raw;
        // A field of all 32 bits is written without a read. A narrower one is merged into the
        // present register value, so that its neighbours keep their bits.
        if (e->access.lsb == 0 && e->access.msb == 31) {
            raw = static_cast<uint32_t>(v->value.i);
        } else {
            int r = regRead(device, address, b, size);
            if (r < 0)
                return r;
            raw = assemble(e, b, size);
            const uint32_t mask = fieldMask(e);
            uint32_t field;
            // A true value sets every bit of the field, not just the lowest.
            if (e->type == DC_BOOL)
                field = v->value.i ? mask : 0;
            else
                field = (static_cast<uint32_t>(v->value.i) << (e->access.lsb > 31 ? 31 : e->access.lsb)) & mask;
            // With raw 0xA5, mask 0xF0 and the value 3, the field is 0x30 and the result 0x35.
            raw = (raw & ~mask) | field;
        }
        disassemble(e, raw, b, size);
        return regWrite(device, address, b, size);
    }
    case DC_STRING:
    case DC_BUFFER: {
        // The bytes are received into a stage first and written at the commit.
        if (v->type == DC_COMMAND) {
            if (v->flags & DCV_ABORTED)
                return 0;
            if (e->type == DC_BUFFER && v->len != size)
                return DCERR_PROPERTY_SIZE_MATCH;
            char* stage = static_cast<char*>(receiveStage(peer, size));
            if (!stage)
                return DCERR_MALLOC;
            // A text may be shorter than its register. The rest is cleared, as the whole register
            // is written and the stage may hold bytes of an earlier reception.
            if (v->len < size)
                std::memset(stage + v->len, 0, size - v->len);
            return regWrite(device, address, reinterpret_cast<uint8_t*>(stage), size);
        }
        // A buffer must fill the register exactly, a text may be shorter. The commit checks a
        // buffer's length again, as it carries a length of its own.
        if (e->type == DC_BUFFER ? v->len != size : v->len > size)
            return DCERR_PROPERTY_SIZE_MATCH;
        v->value.p = receiveStage(peer, size);
        return v->value.p ? 0 : DCERR_MALLOC;
    }
    default:
        return DCERR_PROPERTY_HANDLER;
    }
}

// ---- variables ----

// The variable of an entry as the connection sees it.
void* varOf(RemoteDevice* peer, const PropertyDesc* e)
{
    return g_varOf ? g_varOf(peer, e->access.var) : e->access.var;
}

// At most size - 1 bytes are counted, even in a text without a terminator. Callers hold the
// VarGuard while varOf runs the connection hook, so the hook must not take that lock again unless
// it is recursive.
uint32_t varTextLength(RemoteDevice* peer, const PropertyDesc* e)
{
    const char* text = static_cast<const char*>(varOf(peer, e));
    return e->access.size ? static_cast<uint32_t>(strnlen(text, e->access.size - 1)) : 0;
}

// The entry's type decides how much memory is read: four bytes for DC_INT, one for DC_BOOL, two
// for DC_MODE. The table must name a variable of that width.
int variableGet(RemoteDevice* peer, const PropertyDesc* e, DCValue* v)
{
    void* const var = varOf(peer, e);
    switch (e->type) {
    case DC_INT: {
        VarGuard g;
        v->value.i = *static_cast<const int32_t*>(var);
        return 0;
    }
    case DC_BOOL: {
        VarGuard g;
        v->value.i = *static_cast<const int8_t*>(var);
        return 0;
    }
    case DC_MODE: {
        VarGuard g;
        v->value.i = *static_cast<const int16_t*>(var);
        return 0;
    }
    case DC_STRING:
    case DC_BUFFER: {
        // The release after sending: the copy needs nothing.
        if (v->type == DC_COMMAND)
            return 0;
        // A copy taken under the lock: the owner may change the text while
        // it is being sent.
        char* stage = getStage(e->access.size);
        uint32_t n;
        {
            // Length and bytes are taken under one lock, so they belong to the same text. The
            // stage was made large enough before, which keeps allocation out of the lock. "abc"
            // counts as 4 bytes, its terminator included.
            VarGuard g;
            n = e->type == DC_STRING ? varTextLength(peer, e) + 1 : e->access.size;
            if (v->len >= n) {
                if (e->type == DC_STRING) {
                    std::memcpy(stage, var, n - 1);
                    stage[n - 1] = 0;
                } else {
                    std::memcpy(stage, var, n);
                }
            }
        }
        if (v->len < n) {
            v->len = n;
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        v->value.p = stage;
        v->len = n;
        return 0;
    }
    default:
        return DCERR_PROPERTY_HANDLER;
    }
}

int variableSet(RemoteDevice* peer, const PropertyDesc* e, DCValue* v)
{
    void* const variable = varOf(peer, e);
    switch (e->type) {
    case DC_INT:
    case DC_BOOL:
    case DC_MODE: {
        // Bytes written to a number would overwrite it with a pointer.
        if (!isNumber(v->type))
            return DCERR_PROPERTY_TYPE_MATCH;
        VarGuard g;
        if (e->type == DC_INT)
            *static_cast<int32_t*>(variable) = v->value.i;
        else if (e->type == DC_BOOL)
            *static_cast<int8_t*>(variable) = static_cast<int8_t>(v->value.i);
        else
            *static_cast<int16_t*>(variable) = static_cast<int16_t>(v->value.i);
        return 0;
    }
    case DC_STRING:
    case DC_BUFFER: {
        const uint32_t size = e->access.size;
        if (v->type == DC_COMMAND) {
            if (v->flags & DCV_ABORTED)
                return 0;
            // The commit's own length is checked again, because it decides how many bytes are
            // copied into the variable.
            if (v->len > size)
                return DCERR_PROPERTY_SIZE_MATCH;
            const char* stage = static_cast<const char*>(receiveStage(peer, size));
            if (!stage)
                return DCERR_MALLOC;
            char* var = static_cast<char*>(variable);
            VarGuard g;
            // A shorter buffer leaves the variable's remaining bytes as they were. A text of 8
            // bytes in a variable of 8 loses its last byte to the terminator.
            std::memcpy(var, stage, v->len);
            // A text variable always holds a terminated text.
            if (e->type == DC_STRING && size > 0)
                var[v->len < size ? v->len : size - 1] = 0;
            return 0;
        }
        if (!dc_type_is_bytes(v->type))
            return DCERR_PROPERTY_TYPE_MATCH;
        if (v->len > size)
            return DCERR_PROPERTY_SIZE_MATCH;
        // Only the place for the bytes is handed out here; the variable keeps its old content
        // until the commit, so an aborted reception changes nothing.
        v->value.p = receiveStage(peer, size);
        return v->value.p ? 0 : DCERR_MALLOC;
    }
    default:
        return DCERR_PROPERTY_HANDLER;
    }
}

int staticGet(const PropertyDesc* e, DCValue* v)
{
    switch (e->type) {
    case DC_STRING: {
        if (v->type == DC_COMMAND)
            return 0;
        const char* text = static_cast<const char*>(e->access.data);
        const uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 1;
        if (v->len < n) {
            v->len = n;
            v->type = DC_STRING;
            return DCERR_PROPERTY_SIZE_MATCH;
        }
        // Points at the table's own constant text, so neither stage nor lock is needed, and the
        // receiver must not write to it. A null text reads as an empty one of length 1.
        v->value.p = const_cast<char*>(text ? text : "");
        v->len = n;
        return 0;
    }
    case DC_INT:
    case DC_BOOL:
        v->value.i = e->access.i;
        return 0;
    case DC_FLOAT:
        v->value.f = e->access.f;
        return 0;
    case DC_EVENT:
        v->value.i = e->access.target;
        return 0;
    default:
        return DCERR_PROPERTY_TYPE_UNKNOWN;
    }
}

// The element of an array node: its second visible child, at the node's
// own array offset.
dctoken arrayElement(dctoken array)
{
    // With the array as prev this is its first visible child, the element count. The member list
    // must therefore name the count first and the element second.
    dctoken count = property_select(array, array);
    if (count == kNoToken)
        return kNoToken;
    dctoken element = property_select(array, count);
    if (element == kNoToken)
        return kNoToken;
    return (element & ~kOffsetMask) | (array & kOffsetMask);
}

} // namespace

// The value value_cmp looks for, since a plain function pointer given to iterate_children can
// carry none. It must be set before the walk and is shared by all threads.
int32_t g_cmp_value = 0;

void register_proplist(const DeviceDesc* devices, int n)
{
    // Only the pointer is kept, so the table must outlive its use. After a null table the next
    // lookup of a token aborts.
    g_c.devices = devices;
    g_c.ndevices = devices ? n : 0;
}

const DeviceDesc* registered_devices(int* n)
{
    if (n)
        *n = g_c.ndevices;
    return g_c.devices;
}

void setRegisterAccess(const RegisterAccess& access)
{
    // This and the setters below write plain globals that gets and sets read without a lock, so
    // they belong before other threads use the engine.
    g_registers = access;
}
void setVariableLock(const VariableLock& lock)
{
    g_varlock = lock;
}
void setVariableStage(VariableStage stage)
{
    g_stage = stage;
}

void setVariableOfConnection(VariableOfConnection f)
{
    g_varOf = f;
}

void setWriteGuard(WriteGuard guard)
{
    g_writeGuard = guard;
}

void setReadGuard(ReadGuard guard)
{
    g_readGuard = guard;
}

dctoken local_getroot()
{
    return 0;
}

const PropertyDesc* getProperty_ByToken(dctoken token)
{
    return entry(token);
}

const char* property_getname(dctoken token)
{
    const char* name = entry(token)->name;
    return name ? name : "";
}

dctoken property_select(dctoken parent, dctoken prev)
{
    return select_in(parent, prev, 0);
}

dctoken findProperty_ByName(dctoken parent, const char* name)
{
    return find_in(parent, name, 0);
}

// Takes paths such as "a.b", "list[3]" and "list[3].field". Names before a bracket are resolved as
// they are read, while the index and the member after it are kept until the end. A second bracket
// or a further level below an element's member gives kNoToken.
dctoken property_parsename(RemoteDevice*, const char* path)
{
    enum { S_NEUTRAL = 0, S_INDEX = 1, S_STRUCT = 2, S_ARRAY = 3 } state = S_NEUTRAL;
    if (!path)
        return kNoToken;
    dctoken current = local_getroot();
    dctoken array = kNoToken;
    bool bracket = false;
    long index = 0;
    char segment[64];
    size_t len = 0;
    for (const char* c = path; *c; ++c) {
        segment[len] = 0;
        switch (*c) {
        case '[': {
            if (bracket)
                return kNoToken;
            bracket = true;
            dctoken t = findProperty_ByName(current, segment);
            if (t == kNoToken || entry(t)->type != DC_ARRAY)
                return kNoToken;
            array = t;
            state = S_INDEX;
            len = 0;
            break;
        }
        case ']': {
            if (state != S_INDEX || len == 0)
                return kNoToken;
            char* end = nullptr;
            index = std::strtol(segment, &end, 10);
            // Text after the digits, as in "3x", leaves *end set. A number too large for a long
            // comes back as LONG_MAX and fails the upper limit.
            if (*end || index < 0 || index > 63)
                return kNoToken;
            state = S_ARRAY;
            len = 0;
            break;
        }
        case '.':
            if (state == S_NEUTRAL) {
                dctoken t = findProperty_ByName(current, segment);
                if (t == kNoToken)
                    return kNoToken;
                current = t;
            } else if (state == S_ARRAY) {
                state = S_STRUCT;
            } else {
                return kNoToken;
            }
            len = 0;
            break;
        default:
            // 63 characters and the terminator fill the segment.
            if (len >= 63)
                return kNoToken;
            segment[len++] = *c;
            break;
        }
    }
    segment[len] = 0;
    switch (state) {
    case S_NEUTRAL:
        return findProperty_ByName(current, segment);
    case S_INDEX:
        return array;
    default: {
        dctoken count = property_select(array, array);
        if (count == kNoToken)
            return kNoToken;
        const PropertyDesc* c = entry(count);
        // The count must be an integer constant of the table, so that a path can be checked
        // without reading the device. A count of 8 allows the indexes 0 to 7.
        if (c->where != DC_STATIC || c->type != DC_INT || c->access.i <= index)
            return kNoToken;
        dctoken element = property_select(array, count);
        if (element == kNoToken)
            return kNoToken;
        if (state == S_STRUCT) {
            element = findProperty_ByName(element, segment);
            if (element == kNoToken)
                return kNoToken;
        }
        return encode_arraytoken(array, element, static_cast<int>(index));
    }
    }
}

dctoken encode_arraytoken(dctoken array, dctoken child, int i)
{
    // With banksize 0x10, index 3 gives offset 0x30, and entry 5 of device 0 becomes 0x00030005.
    // The new offset replaces the child's, and the product must stay below 0x10000 to fit its 16
    // bits.
    const uint32_t offset = static_cast<uint32_t>(i) * entry(array)->access.banksize;
    return (child & ~kOffsetMask) | ((offset << 12) & kOffsetMask);
}

// On entry a value type of DC_COMMAND marks the release after sending, and len tells the room for
// bytes. A null peer is not put to the guard.
int property_get(RemoteDevice* peer, dctoken token, DCValue* value)
{
    const PropertyDesc* e = entry(token);
    if (e->flags & DCF_WRITEONLY)
        return DCERR_PROPERTY_ACCESS;
    // The release call gives back what the first call handed out: it always
    // passes.
    if (peer && g_readGuard && value->type != DC_COMMAND) {
        const int refused = g_readGuard(peer, e);
        if (refused != 0)
            return refused;
    }
    int r;
    PropertyType type = e->type;
    switch (e->where) {
    case DC_ADDR:
        r = registerGet(e, token, value);
        break;
    case DC_HANDLER:
        if (e->type == DC_ARRAY) {
            // An array token reads the element at its own offset. The recursion applies the
            // element's flags and guard, and its type is answered in place of DC_ARRAY.
            dctoken element = arrayElement(token);
            if (element == kNoToken)
                return DCERR_PROPERTY_HANDLER;
            r = property_get(peer, element, value);
            type = entry(element)->type;
            break;
        }
        if (value->type != DC_COMMAND)
            value->type = e->type;
        // The handler finds the entry's type already set, unless this is the release, which it
        // recognises by DC_COMMAND.
        r = e->access.get ? e->access.get(peer, value) : DCERR_PROPERTY_HANDLER;
        break;
    case DC_STATIC:
        r = staticGet(e, value);
        break;
    case DC_VAR:
        r = variableGet(peer, e, value);
        break;
    default:
        r = DCERR_PROPERTY_TYPE_UNKNOWN;
        break;
    }
    value->type = type;
    // Only a success turns into the warning, so a result other than 0 can still come with a valid
    // value.
    if (r == 0 && (e->flags & DCF_INACTIVE))
        r = DCWARN_PROPERTY_INACTIVE;
    return r;
}

int property_set(RemoteDevice* peer, dctoken token, DCValue* value)
{
    const PropertyDesc* e = entry(token);
    // The bytes of a register text or buffer are received before they are
    // written, so its commit passes as well.
    const bool registerBytes = e->where == DC_ADDR && dc_type_is_bytes(e->type) &&
                               (dc_type_is_bytes(value->type) || value->type == DC_COMMAND);
    // Handlers and variables are left out because they judge the type themselves; number registers
    // and constants need the exact type.
    if (value->type != e->type && e->where != DC_HANDLER && e->where != DC_VAR && !registerBytes)
        return DCERR_PROPERTY_TYPE_MATCH;
    if (e->flags & DCF_READONLY)
        return DCERR_PROPERTY_ACCESS;
    // The release of a failed reception always passes.
    const bool release = value->type == DC_COMMAND && (value->flags & DCV_ABORTED);
    // Bytes pass the guard twice, at the beginning and at the commit, so a right lost in between
    // stops the write.
    if (peer && g_writeGuard && !release) {
        const int r = g_writeGuard(peer, e);
        if (r != 0)
            return r;
    }
    // Comes before the switch, so a value outside its limits reaches neither register, variable
    // nor handler.
    if (!property_validate(peer, token, value))
        return DCERR_PROPERTY_RANGE;
    int r;
    switch (e->where) {
    case DC_ADDR:
        r = registerSet(peer, e, token, value);
        break;
    case DC_HANDLER:
        if (e->type == DC_ARRAY) {
            dctoken element = arrayElement(token);
            // The recursion tests the value again by the element's own type, flags and limits.
            r = element == kNoToken ? DCERR_PROPERTY_HANDLER : property_set(peer, element, value);
            break;
        }
        r = e->access.set ? e->access.set(peer, value) : DCERR_PROPERTY_HANDLER;
        break;
    case DC_STATIC:
        r = DCERR_PROPERTY_ACCESS;
        break;
    case DC_VAR:
        r = variableSet(peer, e, value);
        break;
    default:
        r = DCERR_PROPERTY_TYPE_UNKNOWN;
        break;
    }
    if (r == 0 && (e->flags & DCF_INACTIVE))
        r = DCWARN_PROPERTY_INACTIVE;
    return r;
}

int property_getdesc(RemoteDevice* peer, dctoken token, DCValue* value)
{
    const PropertyDesc* e = entry(token);
    // The length stays 0 for registers and handlers, whose size is not looked up here. A text
    // variable may change before it is read, so its length is only a hint.
    value->type = e->type;
    value->len = 0;
    if (e->type == DC_STRING && e->where == DC_STATIC) {
        const char* text = static_cast<const char*>(e->access.data);
        value->len = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 1;
    } else if (e->type == DC_STRING && e->where == DC_VAR) {
        VarGuard g;
        value->len = varTextLength(peer, e) + 1;
    } else if (e->type == DC_BUFFER && (e->where == DC_STATIC || e->where == DC_VAR)) {
        value->len = e->access.size;
    }
    return 0;
}

int property_validate(RemoteDevice* peer, dctoken token, const DCValue* value)
{
    // Limits are child entries found by name, hidden ones included. Unless both exist the value
    // passes.
    const dctoken mn = findProperty_ByName(token, "Min");
    const dctoken mx = findProperty_ByName(token, "Max");
    if (mn == kNoToken || mx == kNoToken)
        return 1;
    DCValue lo, hi;
    std::memset(&lo, 0, sizeof lo);
    std::memset(&hi, 0, sizeof hi);
    // Reading through property_get lets a limit be a constant, a variable or a handler's answer,
    // as this connection sees it.
    property_get(peer, mn, &lo);
    property_get(peer, mx, &hi);
    switch (value->type) {
    case DC_FLOAT:
        // Both limits are included. A NaN compares false and is refused. The limits must have the
        // value's own type, as it alone decides which union member is compared.
        return lo.value.f <= value->value.f && value->value.f <= hi.value.f;
    case DC_INT:
    case DC_MODE:
        return lo.value.i <= value->value.i && value->value.i <= hi.value.i;
    default:
        return 1;
    }
}

dctoken iterate_children(dctoken parent, int (*predicate)(dctoken))
{
    // Visits visible children only, linked ones included, and stops at the first for which the
    // predicate returns 0.
    for (dctoken c = property_select(parent, parent); c != kNoToken; c = property_select(parent, c))
        if (predicate(c) == 0)
            return c;
    return kNoToken;
}

int property_getbuf(RemoteDevice* peer, dctoken token, DCValue* value)
{
    const PropertyDesc* e = entry(token);
    if (e->where != DC_VAR)
        return DCERR_PROPERTY_TYPE_MATCH;
    // Hands out the variable itself, not a copy, and holds no lock on return; the caller must keep
    // other threads away while using it.
    value->value.p = varOf(peer, e);
    value->len = e->access.size;
    return 0;
}

int value_cmp(dctoken token)
{
    const PropertyDesc* e = entry(token);
    // Returns 0 on a match, as iterate_children expects. Only integer constants of the table can
    // match, so nothing is read from the device.
    return e->type == DC_INT && e->where == DC_STATIC && e->access.i == g_cmp_value ? 0 : 1;
}

} // namespace dezureva
