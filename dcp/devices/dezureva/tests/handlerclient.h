// What the handler tests share: a GET that shows the length the controller
// sent (or asked for), and a module pointer of the controller replaced by a
// test's own for the length of a scope.
#ifndef DEZUREVA_TESTS_HANDLERCLIENT_H
#define DEZUREVA_TESTS_HANDLERCLIENT_H

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controllerfixture.h"
#include "vroglobals.h"

namespace dezureva {
namespace test {

// One GET of a text or buffer into a client buffer of `room` bytes.
struct RawValue {
    int status = 0;
    uint32_t len = 0;           // the value's length, or the length needed
    std::vector<uint8_t> bytes; // the value (status 0 or above)
    std::string text() const { return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0)); }
};

inline RawValue rawGet(DcpClient& c, const std::string& name, PropertyType type, uint32_t room)
{
    RawValue out;
    std::vector<uint8_t> buf(room ? room : 1);
    DCValue v{};
    v.type = type;
    v.value.p = buf.data();
    v.len = room;
    out.status = dcDevice_GetProperty(c.device(), c.token(name), &v);
    out.len = v.len;
    if (out.status >= 0)
        out.bytes.assign(buf.begin(), buf.begin() + std::min<uint32_t>(v.len, room));
    return out;
}

// Points a module pointer of the controller at another module (under
// threadMutex) and back when the scope ends.
template <typename T> class ModuleSwap {
public:
    ModuleSwap(T*& slot, T* replacement) : slot(slot)
    {
        pthread_mutex_lock(&threadMutex);
        saved = slot;
        slot = replacement;
        pthread_mutex_unlock(&threadMutex);
    }
    ~ModuleSwap()
    {
        pthread_mutex_lock(&threadMutex);
        slot = saved;
        pthread_mutex_unlock(&threadMutex);
    }
    ModuleSwap(const ModuleSwap&) = delete;
    ModuleSwap& operator=(const ModuleSwap&) = delete;

private:
    T*& slot;
    T* saved = nullptr;
};

// Runs f under threadMutex, as the main loop and the handlers do.
template <typename F> auto underLock(F f) -> decltype(f())
{
    struct Guard {
        Guard() { pthread_mutex_lock(&threadMutex); }
        ~Guard() { pthread_mutex_unlock(&threadMutex); }
    } guard;
    return f();
}

} // namespace test
} // namespace dezureva

#endif
