#include "common/registry_access.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace {

// Values were read through a 512-byte buffer: at most 511 bytes, and the text ends at a zero.
constexpr std::size_t kStringBufferSize = 512;

// A read of a missing value leaves the key behind, as opening it for writing always did.
void EnsureKey(platform::SettingsStore& store) {
    if (!store.KeyExists(kSettingKey)) {
        store.CreateKey(kSettingKey);
    }
}

}  // namespace

std::uint32_t ReadRegDword(std::string_view name, std::uint32_t defaultValue) {
    platform::SettingsStore store = platform::SettingsStore::Default();
    if (const std::optional<std::uint32_t> value = store.QueryDword(kSettingKey, name)) {
        return *value;
    }
    EnsureKey(store);
    return defaultValue;
}

std::string ReadRegString(std::string_view name, std::string_view defaultValue) {
    platform::SettingsStore store = platform::SettingsStore::Default();
    if (const std::optional<std::string> value = store.QueryString(kSettingKey, name)) {
        std::string_view text = *value;
        text = text.substr(0, text.find('\0'));
        return platform::TruncateUtf8(text, kStringBufferSize - 1);
    }
    EnsureKey(store);
    return std::string(defaultValue);
}

bool WriteRegDword(std::string_view name, std::uint32_t value) {
    return platform::SettingsStore::Default().SetDword(kSettingKey, name, value);
}

bool WriteRegString(std::string_view name, std::string_view value) {
    return platform::SettingsStore::Default().SetString(kSettingKey, name, value);
}
