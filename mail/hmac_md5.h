#pragma once

// HMAC-MD5 (RFC 2104), the keyed digest of AUTH CRAM-MD5.

#include <cstddef>
#include <string>
#include <string_view>

// The 16-byte digest of text under key; a key longer than 64 bytes is replaced by its MD5.
void HmacMd5(const unsigned char* text, std::size_t textLength, const unsigned char* key,
             std::size_t keyLength, unsigned char digest[16]);
// 32 lowercase hex digits of HmacMd5 over text and key, each taken up to its first zero byte.
std::string HmacMd5Hex(std::string_view text, std::string_view key);
