// Growable zero-terminated byte text.
#include "dynamiccstring.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "atomicfile.h"
#include "scannerpath.h"
#include "zqcompat.h"
#include "zqtools.h"

namespace {

// A copy of n bytes on the heap; null when memory runs out.
std::unique_ptr<char[]> heapCopy(const char* data, int n)
{
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(n)]);
    if (copy)
        memcpy(copy.get(), data, static_cast<size_t>(n));
    return copy;
}

} // namespace

DynamicCString::DynamicCString() : buffer(&inlineByte), capacity(0), length(1), inlineByte(0)
{
    fileName[0] = '\0';
}

DynamicCString::DynamicCString(const char* data, int n) : DynamicCString()
{
    set(data, n);
}

DynamicCString::DynamicCString(const char* path) : DynamicCString()
{
    load(path);
}

DynamicCString::~DynamicCString()
{
    if (buffer != &inlineByte)
        delete[] buffer;
}

void DynamicCString::ensureTrailingZero()
{
    if (buffer[length - 1] != '\0') {
        buffer[length] = '\0';
        ++length;
    }
}

void DynamicBuffer::ensureTrailingZero()
{
    buffer[length] = '\0';
    ++length;
}

void DynamicCString::clear()
{
    buffer[0] = '\0';
    length = 1;
}

int DynamicCString::adjustBuffer(int n)
{
    if (capacity >= n)
        return 0;
    char* block = new (std::nothrow) char[static_cast<size_t>(n) + 2];
    if (!block)
        return -8;
    memcpy(block, buffer, static_cast<size_t>(length));
    if (buffer != &inlineByte)
        delete[] buffer;
    buffer = block;
    capacity = n;
    return 0;
}

bool DynamicCString::isOwnBytes(const char* data) const
{
    const char* begin = buffer;
    const char* end = buffer + (buffer == &inlineByte ? 1 : capacity + 2);
    return std::less_equal<const char*>()(begin, data) && std::less<const char*>()(data, end);
}

int DynamicCString::set(const char* data, int n)
{
    if (n <= 0 || !data) {
        clear();
        return 0;
    }
    if (isOwnBytes(data)) {
        // A part of the own text: growing would free it before the copy.
        std::unique_ptr<char[]> copy = heapCopy(data, n);
        if (!copy)
            return -8;
        return set(copy.get(), n);
    }
    if (adjustBuffer(n) != 0)
        return -8;
    memcpy(buffer, data, static_cast<size_t>(n));
    length = n;
    ensureTrailingZero();
    return 0;
}

int DynamicCString::merge(const char* data, int n)
{
    if (n <= 0 || !data)
        return 0;
    if (isOwnBytes(data)) {
        // A part of the own text: growing would free it before the copy.
        std::unique_ptr<char[]> copy = heapCopy(data, n);
        if (!copy)
            return -8;
        return merge(copy.get(), n);
    }
    const int base = length - 1;
    if (adjustBuffer(base + n) != 0)
        return -8;
    memmove(buffer + base, data, static_cast<size_t>(n));
    length = base + n;
    ensureTrailingZero();
    return 0;
}

int DynamicCString::set(const DynamicCString& other)
{
    if (&other == this)
        return 0;
    if (adjustBuffer(other.length) != 0)
        return -8;
    memcpy(buffer, other.buffer, static_cast<size_t>(other.length));
    length = other.length;
    return 0;
}

int DynamicCString::merge(const DynamicCString& other)
{
    const int add = other.size();
    const int base = length - 1;
    if (adjustBuffer(base + add + 1) != 0)
        return -8;
    // other may be this object: its buffer can have moved.
    memmove(buffer + base, other.buffer, static_cast<size_t>(add) + 1);
    length = base + add + 1;
    return 0;
}

int DynamicCString::load(const char* path)
{
    if (path) {
        strncpy(fileName, path, sizeof fileName - 1);
        fileName[sizeof fileName - 1] = '\0';
    }
    // The path as given: the stored name may have been cut to 1023 characters.
    FILE* f = fopen(scannerPath(path ? path : fileName).c_str(), "rb");
    if (!f)
        return -1;
    const long n = filelength(fileno(f));
    int result = 0;
    if (n < 1) {
        clear();
    } else if (n > 0x7FFFFFF0L || adjustBuffer(static_cast<int>(n) + 1) != 0) {
        result = -8;
    } else {
        const size_t got = fread(buffer, 1, static_cast<size_t>(n), f);
        // A file that shrank meanwhile: keep what was read.
        length = static_cast<int>(got);
        if (length == 0) {
            clear();
        } else {
            ensureTrailingZero();
        }
    }
    fclose(f);
    return result;
}

int DynamicCString::write(const char* path)
{
    if (path) {
        strncpy(fileName, path, sizeof fileName - 1);
        fileName[sizeof fileName - 1] = '\0';
    }
    // The path as given: the stored name may have been cut to 1023 characters.
    const std::string real = scannerPath(path ? path : fileName);
    const int made = mkdir_ex2(real.c_str());
    if (made != 0)
        return made;
    // Side files and settings must never be left half-written: the text goes
    // to a temporary file that replaces the old one only when complete.
    const int rc = writeFileAtomic(real, buffer, static_cast<size_t>(getSize()));
    if (rc == 0)
        return 0;
    // A full or failing medium is reported like a short write; any other
    // failure means the file could not be created.
    if (rc == -ENOSPC || rc == -EIO || rc == -EFBIG || rc == -EDQUOT)
        return -16;
    return -1;
}
