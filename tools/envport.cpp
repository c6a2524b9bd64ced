/*
 * Reads a port from the environment with strtol(), giving -1 unless parsing reaches the
 * terminator: "8080x" is refused.
 */
#include "envport.h"

#include <cerrno>
#include <cstdlib>

int environmentPort(const char *variable)
{
    const char *text = variable ? std::getenv(variable) : nullptr;
    if (!text || !*text)
        return -1;
    char *end = nullptr;
    errno = 0;
    const long port = std::strtol(text, &end, 10);
    return errno == 0 && end != text && !*end && port >= 0 && port <= 65535 ? static_cast<int>(port) : -1;
}
