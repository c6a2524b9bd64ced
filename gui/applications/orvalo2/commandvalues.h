// Value records of the command layer's exchanges, filled on the stack.
#pragma once

#include <QByteArray>
#include <cstring>

#include "dcpconnector.h"

namespace commandvalues {

inline DCValue integer(PropertyType type, int value)
{
    DCValue v{};
    v.type = type;
    v.value.i = value;
    return v;
}

// Bytes to write: the record points at the caller's bytes.
inline DCValue bytes(PropertyType type, const QByteArray &data, int length)
{
    DCValue v{};
    v.type = type;
    v.value.p = const_cast<char *>(data.constData());
    v.len = uint32_t(length);
    return v;
}

// A read into `buffer` (capacity: its size from `offset`).
inline DCValue room(PropertyType type, QByteArray &buffer, int offset = 0)
{
    DCValue v{};
    v.type = type;
    v.value.p = buffer.data() + offset;
    v.len = uint32_t(buffer.size() - offset);
    return v;
}

// The received length, never more than was offered.
inline int received(const DCValue &v, int offered)
{
    return v.len > uint32_t(offered) ? offered : int(v.len);
}

// The text bytes of a received string: up to its zero byte, within the
// received length.
inline QByteArray text(const QByteArray &buffer, int length)
{
    const int n = length < buffer.size() ? length : int(buffer.size());
    return QByteArray(buffer.constData(), int(qstrnlen(buffer.constData(), size_t(n > 0 ? n : 0))));
}

} // namespace commandvalues
