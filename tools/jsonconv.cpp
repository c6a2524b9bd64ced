/*
 * Reads JSON values leniently: a value of an unexpected type is converted or replaced by a
 * fallback instead of raising an error. The integer accessors share one path, integerBits(), which
 * reduces a value to 64 bits, and each accessor then cuts or reinterprets those bits; asUInt64()
 * takes real numbers aside first. Text goes through decodeNumber() or decodeDouble(). Lookups by
 * key or index return references, falling back to one shared null value or to the value searched,
 * and parseText() fills a value from text.
 */
#include "jsonconv.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>

namespace Json {

namespace {

// Truncates toward zero into 64 bits; saturates out of range, NaN gives 0.
int64_t realToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // The bound is 2^63, which a double holds exactly, unlike the largest int64_t. Casting a
    // double outside the target range is undefined, so both ends must be tested before the cast.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// As realToInt64, but keeps values from 2^63 to 2^64-1 for the unsigned
// accessors.
uint64_t realToUInt64(double d)
{
    if (!std::isnan(d) && d >= 9223372036854775808.0) {
        if (d >= 18446744073709551616.0)
            return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(d);
    }
    // Negative reals wrap instead of becoming 0: -1.0 turns into -1 and then 2^64-1. NaN also
    // lands here and gives 0.
    return static_cast<uint64_t>(realToInt64(d));
}

// The value's bits as an unsigned 64-bit integer; the common ground of all
// integer accessors (each cuts the result to its width).
uint64_t integerBits(const Value &v)
try {
    switch (v.type()) {
    case nullValue:
        return 0;
    case intValue:
        return static_cast<uint64_t>(v.asLargestInt());
    case uintValue:
        return v.asLargestUInt();
    case realValue:
        // Saturates at 2^63-1, so asUInt64() must handle reals itself to reach the upper half of
        // its range.
        return static_cast<uint64_t>(realToInt64(v.asDouble()));
    case stringValue: {
        const char *b = nullptr;
        const char *e = nullptr;
        if (!v.getString(&b, &e) || !b)
            return 0;
        return static_cast<uint64_t>(decodeNumber(std::string(b, e)));
    }
    case booleanValue:
        return v.asBool() ? 1 : 0;
    case arrayValue:
    case objectValue:
        return v.size();
    }
    return 0;
} catch (...) {
    return 0;
}

const Value &nullValueRef()
{
    // Built on first use and shared by the lookups, so a returned reference stays valid after the
    // call.
    static const Value null;
    return null;
}

} // namespace

double decodeDouble(const std::string &text)
{
    double d = 0;
    // A numeric prefix is enough: "12abc" reads as 12, while "abc" converts nothing and gives 0.
    if (std::sscanf(text.c_str(), "%lf", &d) != 1)
        return 0;
    return d;
}

int64_t decodeNumber(const std::string &text)
{
    // Such text is read as a double and truncated, so "1.9e1" gives 19 and "+5" gives 5. This path
    // accepts trailing text, whereas the digit loop below rejects it: "12x" gives 0.
    if (text.find_first_of(".eE+") != std::string::npos || text.find('-', 1) != std::string::npos)
        return realToInt64(decodeDouble(text));

    size_t i = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i >= text.size())
        return 0;

    // The magnitude limit depends on the sign: 2^63 fits only when negative. Positive values may
    // use all 64 bits.
    const uint64_t limit = negative ? (uint64_t(1) << 63) : std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests value * 10 + digit > limit without overflowing. For "-9223372036854775809" the
        // last digit 9 makes the right side 922337203685477579, below the accumulated
        // 922337203685477580, so the double path takes over and saturates at -2^63.
        if (value > (limit - digit) / 10) {
            // Too large for an integer: the rest must still be digits for
            // the text to count as a number at all.
            for (size_t j = i; j < text.size(); ++j)
                if (text[j] < '0' || text[j] > '9')
                    return 0;
            return realToInt64(decodeDouble(text));
        }
        value = value * 10 + digit;
    }
    if (negative)
        value = ~value + 1; // two's complement negation, defined for 2^63 too
    // Positive values from 2^63 keep their bits: "18446744073709551615" returns -1 here, which
    // asUInt64() turns back into 2^64-1.
    return static_cast<int64_t>(value);
}

bool in(char c, char c1, char c2, char c3, char c4)
{
    return c == c1 || c == c2 || c == c3 || c == c4;
}

bool asBool(const Value &v)
{
    switch (v.type()) {
    case nullValue:
        return false;
    case intValue:
        return v.asLargestInt() != 0;
    case uintValue:
        return v.asLargestUInt() != 0;
    case realValue:
        return v.asDouble() != 0.0;
    case stringValue: {
        const char *b = nullptr;
        const char *e = nullptr;
        // Only the length counts, so "0" and "false" are both true.
        return v.getString(&b, &e) && b && e > b;
    }
    case booleanValue:
        return v.asBool();
    case arrayValue:
    case objectValue:
        return v.size() > 0;
    }
    return false;
}

int asInt(const Value &v)
{
    // Keeps the low 32 bits rather than saturating: 4294967297 gives 1, and the real 3e9 gives
    // -1294967296.
    return static_cast<int>(static_cast<uint32_t>(integerBits(v)));
}

unsigned int asUInt(const Value &v)
{
    return static_cast<uint32_t>(integerBits(v));
}

int64_t asInt64(const Value &v)
{
    return static_cast<int64_t>(integerBits(v));
}

uint64_t asUInt64(const Value &v)
{
    if (v.type() == realValue)
        return realToUInt64(v.asDouble());
    return integerBits(v);
}

int64_t asLargestInt(const Value &v)
{
    return asInt64(v);
}

uint64_t asLargestUInt(const Value &v)
{
    return asUInt64(v);
}

double asDouble(const Value &v)
try {
    switch (v.type()) {
    case nullValue:
        return 0.0;
    case intValue:
        return static_cast<double>(v.asLargestInt());
    case uintValue:
        return static_cast<double>(v.asLargestUInt());
    case realValue:
        return v.asDouble();
    case stringValue: {
        const char *b = nullptr;
        const char *e = nullptr;
        if (!v.getString(&b, &e) || !b)
            return 0.0;
        return decodeDouble(std::string(b, e));
    }
    case booleanValue:
        return v.asBool() ? 1.0 : 0.0;
    case arrayValue:
    case objectValue:
        return static_cast<double>(v.size());
    }
    return 0.0;
} catch (...) {
    return 0.0;
}

float asFloat(const Value &v)
{
    const double d = asDouble(v);
    // A finite double beyond the float range becomes an infinity of the same sign, 1e39 for
    // example; infinities and NaN go straight to the cast.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
        return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(d);
}

std::string asString(const Value &v)
{
    try {
        switch (v.type()) {
        case nullValue:
            return std::string();
        case intValue:
        case uintValue:
        case realValue:
        case booleanValue:
            return v.asString();
        case stringValue: {
            const char *b = nullptr;
            const char *e = nullptr;
            if (!v.getString(&b, &e) || !b)
                return std::string();
            // Built from both ends of the text, so embedded zero characters are kept.
            return std::string(b, e);
        }
        case arrayValue:
        case objectValue: {
            // Arrays and objects come back as compact JSON text, which FastWriter ends with a line
            // feed.
            FastWriter writer;
            return writer.write(v);
        }
        }
    } catch (...) {
        // Only allocation can fail here; an empty text is the lenient answer.
    }
    return std::string();
}

const char *asCString(const Value &v)
{
    if (v.type() != stringValue)
        return "not a string value";
    const char *b = nullptr;
    const char *e = nullptr;
    if (!v.getString(&b, &e) || !b)
        return "";
    // Points into the value's own storage, so it must not be used after v is changed or destroyed.
    return b;
}

// The accessors here answer for each value type, if need be with a fallback, so the arguments play
// no part.
bool isConvertibleTo(const Value &, ValueType)
{
    return true;
}

const Value &member(const Value &v, const char *key)
{
    if (!key)
        return nullValueRef();
    if (v.type() == objectValue) {
        const Value *found = v.find(key, key + std::char_traits<char>::length(key));
        return found ? *found : nullValueRef();
    }
    if (v.type() == nullValue)
        return nullValueRef();
    // A scalar or array stands in for its own member: looking up "a" in the number 5 gives 5. Only
    // a missing key, a null value or a null key yields null.
    return v;
}

const Value &member(const Value &v, const std::string &key)
{
    if (v.type() == objectValue) {
        const Value *found = v.find(key.data(), key.data() + key.size());
        return found ? *found : nullValueRef();
    }
    if (v.type() == nullValue)
        return nullValueRef();
    return v;
}

Value &member(Value &v, const std::string &key)
{
    if (v.type() != objectValue && v.type() != nullValue)
        return v;
    try {
        // Inserts a missing key with a null value and turns a null v into an object, so this
        // overload can change the document. For other non-object types the caller gets v itself,
        // and assigning to the result replaces that whole value.
        return v[key];
    } catch (...) {
        return v;
    }
}

Value &member(Value &v, const char *key)
{
    if (!key)
        return v;
    return member(v, std::string(key));
}

const Value &element(const Value &v, ArrayIndex index)
{
    // Unlike member(), a non-array gives null here, not itself. The bounds test also keeps the
    // read from going past the end.
    if (v.type() != arrayValue || index >= v.size())
        return nullValueRef();
    return v[index];
}

bool parseText(const std::string &text, Value &out, std::string *errors)
{
    try {
        CharReaderBuilder builder;
        std::unique_ptr<CharReader> reader(builder.newCharReader());
        std::string errs;
        // Parsed into a local first, so out never holds a half-read document: it receives the full
        // result by swap, or null on failure.
        Value parsed;
        const char *begin = text.data();
        if (!reader->parse(begin, begin + text.size(), &parsed, &errs)) {
            out = Value();
            if (errors)
                *errors = errs;
            return false;
        }
        out.swap(parsed);
        if (errors)
            errors->clear();
        // A successful parse also empties errors, so a message from an earlier call does not
        // linger.
        return true;
    } catch (const std::exception &ex) {
        if (errors)
            *errors = ex.what();
    } catch (...) {
        if (errors)
            *errors = "JSON parser failed";
    }
    out = Value();
    return false;
}

} // namespace Json
