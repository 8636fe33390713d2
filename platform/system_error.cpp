#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// strerror_r comes in a GNU flavour (returns the text) and an XSI one (fills the buffer); the
// overloads pick whichever the C library declares.
[[maybe_unused]] const char* PickText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* PickText(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}

}  // namespace

std::string SystemErrorText(int errorNumber) {
    if (errorNumber == 0) {
        return {};
    }
    char buffer[256] = {};
    std::string text = PickText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text.empty()) {
        text = "Unknown error " + std::to_string(errorNumber);
    }
    return text;
}

int LastSystemError() { return errno; }

void StoreSystemError(std::string* error, int errorNumber) {
    if (error != nullptr) {
        *error = SystemErrorText(errorNumber);
    }
}

}  // namespace platform
