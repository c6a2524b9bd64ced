// Lenient conversions of JSON values.
//
// Image metadata and the per-scan image-find configuration are jsoncpp
// values, and the documents carry numbers sometimes as JSON numbers and
// sometimes as strings. The member accessors of Json::Value (asInt(),
// asString(), operator[] ...) throw or abort on a type they do not expect, so
// the system's code never calls them on a value it has not checked. It calls
// the free functions below instead: every value converts to every requested
// type, none of them throws, and none fails.
//
//   value type        asBool            integer accessors        asDouble/asFloat   asString
//   null              false             0                        0                  ""
//   int / uint        != 0              the value, cut to width  the value          decimal text
//   real              != 0              truncated toward zero    the value          jsoncpp's real text
//   string            text not empty    decodeNumber(text), cut  decodeDouble(text) the text
//   boolean           the value         1 or 0                   1 or 0             "true" / "false"
//   array / object    has members       number of members        number of members  compact JSON + "\n"
//
// "Cut to width" keeps the low bits, as a C cast does (asUInt(-1) is
// 4294967295). A real too large for 64 bits saturates, NaN gives 0.
//
// Usage:  int mode = Json::asInt(Json::member(meta, "Rotation"));
//
// Lookups by key or index never throw either (member(), element()), and
// parseText() parses a text without throwing.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace Json {

// A signed 64-bit integer read from a text. Integer text ("42", "-7") is
// read exactly; a text holding ".", "e", "E", "+", or "-" after its first
// character is read as a floating-point number and truncated toward zero
// ("3.9" gives 3, "1e3" 1000); a text with any other non-digit ("12abc",
// " 5", "0x10") gives 0. A number beyond 2^64-1 (or below -2^63) is read as
// floating point too. A positive value above 2^63-1 keeps its bits.
int64_t decodeNumber(const std::string &text);

// The text read with "%lf"; 0 when it does not begin with a number.
double decodeDouble(const std::string &text);

// True when c equals one of the four candidates.
bool in(char c, char c1, char c2, char c3, char c4);

bool asBool(const Value &v);
int asInt(const Value &v);
unsigned int asUInt(const Value &v);
int64_t asInt64(const Value &v);
uint64_t asUInt64(const Value &v);
int64_t asLargestInt(const Value &v);
uint64_t asLargestUInt(const Value &v);
double asDouble(const Value &v);
float asFloat(const Value &v);
std::string asString(const Value &v);

// The text of a string value (valid while the value lives and is not
// changed); "not a string value" for any other type.
const char *asCString(const Value &v);

// Every value converts to every type: always true.
bool isConvertibleTo(const Value &v, ValueType type);

// Member lookup that never throws.
// const form: the member of an object (a null value when it is missing),
// a null value for null, and the value itself for any other type.
const Value &member(const Value &v, const char *key);
const Value &member(const Value &v, const std::string &key);
// Non-const form: on an object the member, inserted as null when missing;
// a null value first becomes an empty object; any other value is returned
// itself and is not changed.
Value &member(Value &v, const char *key);
Value &member(Value &v, const std::string &key);

// Element of an array; a null value for an index out of range or a value
// that is no array.
const Value &element(const Value &v, ArrayIndex index);

// Parses a JSON text into out. True on success; on failure out is null and
// errors (when given) holds the parser's messages. Never throws.
bool parseText(const std::string &text, Value &out, std::string *errors = nullptr);

} // namespace Json
