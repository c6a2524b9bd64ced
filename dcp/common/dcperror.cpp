// Texts of the protocol status codes.
#include "dcppacket.h"
#include "dcptypes.h"

namespace {
// Turns numeric status codes into fixed English sentences by searching one table. A caller that
// knows its dialect enters through dcGetErrorStringDialect, which answers two module loader codes
// itself and hands the rest to dcGetErrorString. The texts are string literals, so the returned
// pointer stays valid for the whole run, must not be freed or written to, and needs no lock
// between threads.
struct CodeText {
    int code;
    const char *text;
};

// The search compares codes and not positions, so rows may stand in any order and a new code needs
// only a new row. DCERR_COMM_BUSY and DCERR_COMM_TIMEOUT carry the same words, so a text can't be
// mapped back to its code.
const CodeText kTexts[] = {
    {DCWARN_HEADER_INVALID, "The device header is corrupted (request header update)."},
    {DCWARN_REVISION_NEWER,
     "The firmware revision is newer than the one supported by this driver. Please update your software."},
    {DCWARN_PROPERTY_MODIFIED, "Setting of this property affected another property"},
    {DCWARN_PROPERTY_INACTIVE, "Property is inactive, value setting causes no effect"},
    {DCWARN_PROPERTY_RESETALL, "All properties were reset - reread needed."},
    {DCWARN_CMD_UNSUPPORTED, "Unsupported command"},
    {DCWARN_PROPERTY_NIL, "Last property in list reached"},
    {DCERR_COMM_GENERIC, "Generic communication failure"},
    {DCERR_COMM_INIT, "Communication port initialization failed"},
    {DCERR_COMM_NAK, "Command not acknowledged. Possible communication failure."},
    {DCERR_COMM_RET, "Bad return code. Possible communication failure."},
    {DCERR_COMM_CRC, "CRC error"},
    {DCERR_COMM_BUSY, "Communication timeout"},
    {DCERR_COMM_TIMEOUT, "Communication timeout"},
    {DCERR_COMM_FRAME, "Communication frame error (Parity, word length, ...)"},
    {DCERR_COMM_OVERRRUN, "Communication buffer overrun"},
    {DCERR_COMM_ONBOARD, "Onboard communication failure"},
    {DCERR_COMM_DISCONNECT, "Peer has disconnected"},
    {DCERR_MODULE_LOAD, "Module loader: could not load module (DLL)"},
    {DCERR_MODULE_SYMBOL, "Module loader: could not find symbol in module (DLL)"},
    {DCERR_MALLOC, "Could not reserve memory"},
    {DCERR_BADPTR, "Bad device handle or pointer value (Null pointer?)"},
    {DCERR_CANCEL, "Operation was cancelled by user"},
    {DCERR_MUTEX, "Mutex error (Initialization, Locking, ...)"},
    {DCERR_PROPERTY_UNKNOWN, "Unknown device property"},
    {DCERR_PROPERTY_ACCESS, "Property access error, Property is read- or write only"},
    {DCERR_PROPERTY_TYPE_MATCH, "Property type mismatch"},
    {DCERR_PROPERTY_SIZE_MATCH, "Property size mismatch (buffer or register size)"},
    {DCERR_PROPERTY_TYPE_UNKNOWN, "Unknown property type"},
    {DCERR_PROPERTY_HANDLER, "Property Handler missing"},
    {DCERR_PROPERTY_RANGE, "Invalid value range"},
    {DCERR_PROPERTY_OPERATION, "This operation is not supported on the specified Property"},
    {DCERR_MODEL_UNSUPPORTED,
     "This device model is unsupported or can not be autoprobed. Please use the software that came with the device."},
    {DCERR_REVISION_UNSUPPORTED, "This revision is not supported, please update your software"},
};
} // namespace

extern "C" const char *dcGetErrorStringDialect(int code, int dialect)
{
    // The controller words the two module loader failures its own way.
    if (dialect == DCP_DIALECT_DEVICE) {
        // These tests must come before the shared lookup, which also has rows for both codes and
        // would return the "(DLL)" wording. Other dialect values skip them.
        if (code == DCERR_MODULE_LOAD)
            return "Module loader: could not load DLL";
        if (code == DCERR_MODULE_SYMBOL)
            return "Module loader: could not find symbol in DLL";
    }
    return dcGetErrorString(code);
}

extern "C" const char *dcGetErrorString(int code)
{
    for (const CodeText &t : kTexts) {
        if (t.code == code)
            return t.text;
    }
    // A code without a row still gets a printable text, so callers need no null check.
    return "Unknown Error code";
}
