#pragma once

// Standard-alphabet base64 with "=" fill, on text: encoding stops at the first zero byte, and
// decoding appends each group of three bytes only up to its first zero byte.

#include <string>
#include <string_view>

std::string Base64EncodeString(std::string_view text);
// The same encoding of every byte, zero bytes included.
std::string Base64EncodeBytes(std::string_view bytes);
// Empty unless the length is a non-zero multiple of 4; other characters give meaningless bytes.
std::string Base64DecodeString(std::string_view text);
