#pragma once

// The reversible stored form of account names and passwords. The key name picks the shift, so
// values must be decoded with the key they were stored under.

#include <string>
#include <string_view>

std::string EncodeCredential(std::string_view value, std::string_view keyName);
std::string DecodeCredential(std::string_view stored, std::string_view keyName);
