/* Property protocol: value types, value record, status codes, log hook.
 *
 * Plain C interface, shared by the client build and the serving side. */
#ifndef DCP_TYPES_H
#define DCP_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A property token: chosen by the device, stored and sent back by clients. */
typedef uint32_t dctoken;

#define DC_TOKEN_NONE 0xFFFFFFFFu

/* Type codes carried in the low byte of the value packet's type field. */
typedef enum PropertyType {
    DC_INVALID = 0,
    DC_ROOT = 1,
    DC_INT = 2,
    DC_FLOAT = 3,
    DC_BOOL = 4,
    DC_MODE = 5,
    DC_RESERVED = 6, /* register properties on the device side */
    DC_STRING = 7,
    DC_BUFFER = 8,
    DC_STRUCT = 9,
    DC_ARRAY = 10,
    DC_COMMAND = 11,
    DC_EVENT = 12,
    DC_INT32_EXT = 130 /* 4 bytes big-endian like DC_INT; client library only */
} PropertyType;

/* One protocol value. The caller owns the buffer behind value.p. */
typedef struct DCValue {
    union {
        int32_t i;
        float f;
        void *p;
    } value;
    PropertyType type;
    uint32_t len;   /* strings and buffers: room going in, length coming out */
    uint16_t flags; /* high byte travels in the high byte of the packet's type */
} DCValue;

/* Status codes: 0 success, positive warnings, negative errors. */
enum DCStatus {
    DC_OK = 0,
    DCWARN_HEADER_INVALID = 4,
    DCWARN_REVISION_NEWER = 5,
    DCWARN_PROPERTY_MODIFIED = 6,
    DCWARN_PROPERTY_INACTIVE = 7,
    DCWARN_PROPERTY_RESETALL = 32,
    DCWARN_CMD_UNSUPPORTED = 64,
    DCWARN_PROPERTY_NIL = 128,

    DCERR_COMM_GENERIC = -2500,
    DCERR_COMM_INIT = -2499,
    DCERR_COMM_NAK = -2498,
    DCERR_COMM_RET = -2497,
    DCERR_COMM_CRC = -2496,
    DCERR_COMM_BUSY = -2495,
    DCERR_COMM_TIMEOUT = -2494,
    DCERR_COMM_FRAME = -2493,
    DCERR_COMM_OVERRRUN = -2492,
    DCERR_COMM_ONBOARD = -2491,
    DCERR_COMM_DISCONNECT = -2490,

    DCERR_MODULE_LOAD = -2400,
    DCERR_MODULE_SYMBOL = -2399,
    DCERR_MALLOC = -2398,
    DCERR_BADPTR = -2397,
    DCERR_CANCEL = -2396,
    DCERR_MUTEX = -2395,

    DCERR_PROPERTY_UNKNOWN = -2350,
    DCERR_PROPERTY_ACCESS = -2349,
    DCERR_PROPERTY_TYPE_MATCH = -2348,
    DCERR_PROPERTY_SIZE_MATCH = -2347,
    DCERR_PROPERTY_TYPE_UNKNOWN = -2346,
    DCERR_PROPERTY_HANDLER = -2345,
    DCERR_PROPERTY_RANGE = -2344,
    DCERR_PROPERTY_OPERATION = -2343,

    DCERR_MODEL_UNSUPPORTED = -2300,
    DCERR_REVISION_UNSUPPORTED = -2299
};

/* Text of a status code; "Unknown Error code" for any other number. */
const char *dcGetErrorString(int code);

/* Log levels of the library. */
enum DCLogLevel { DCLOG_ERROR = 0, DCLOG_DEBUG = 1, DCLOG_VERBOSE = 2 };

/* The log hook: every message of the library goes through it. */
typedef void (*dc_log_func)(int level, const char *format, ...);

/* Installs a log hook (0 restores the default) and returns the previous one. */
dc_log_func dcSetLogFunc(dc_log_func func);

/* The default hook: levels 0 and 1 to standard error, 2 to standard output,
 * each message followed by a line feed; other levels are dropped. */
void dc_default_log(int level, const char *format, ...);

/* The current hook (never null). */
extern dc_log_func dcp_log;

#ifdef __cplusplus
}
#endif

#endif
