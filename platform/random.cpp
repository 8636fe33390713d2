#include "platform/random.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace platform {

bool RandomBytes(void* buffer, std::size_t size, std::string* error) {
    auto* at = static_cast<std::uint8_t*>(buffer);
    std::size_t left = size;
    while (left > 0) {
        // Requests above 256 bytes may come back short; a signal may cut one off.
        const ssize_t got = getrandom(at, left, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            StoreSystemError(error, errno);
            return false;
        }
        at += got;
        left -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace platform
