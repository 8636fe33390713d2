/*
 * Reads one value from a loaded profile document as a fixed buffer would hold it: the stored
 * value, or the default when absent, cut to leave room for a terminator.
 */
#include "console/core/stored_value.h"

#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kValueBufferSize = 512;

}  // namespace

std::string ReadStoredValue(const platform::ProfileDocument& document, std::string_view section,
                            std::string_view key, std::string_view defaultValue) {
    const std::string* value = document.Find(section, key);
    return platform::TruncateUtf8(value != nullptr ? std::string_view(*value) : defaultValue,
                                  kValueBufferSize - 1);
}
