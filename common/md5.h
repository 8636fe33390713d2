#pragma once

// The MD5 message digest (RFC 1321).

#include <cstdint>
#include <string>
#include <string_view>

struct Md5Context {
    std::uint32_t state[4];
    std::uint32_t count[2];  // bit count, low word first
    unsigned char buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const unsigned char* bytes, std::uint32_t length);
// Writes the digest and wipes the context.
void Md5Final(unsigned char digest[16], Md5Context* context);
void Md5Transform(std::uint32_t state[4], const unsigned char block[64]);

// 32 lowercase hex digits of the digest of the text's bytes (up to a zero byte, if any).
std::string Md5Hex(std::string_view text);
