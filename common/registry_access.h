#pragma once

// Single values of the settings key. Each call stands alone and may run on any thread; a store
// that cannot be read gives the defaults and one that cannot be written gives false.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kSettingKey = "SOFTWARE\\Delmora\\KV\\1.0\\Setting";

std::uint32_t ReadRegDword(std::string_view name, std::uint32_t defaultValue);
std::string ReadRegString(std::string_view name, std::string_view defaultValue);
bool WriteRegDword(std::string_view name, std::uint32_t value);
bool WriteRegString(std::string_view name, std::string_view value);
