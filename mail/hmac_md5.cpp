/*
 * Computes HMAC-MD5 over a text and a key, as raw bytes or as lowercase hex, using the MD5
 * routines of common/md5.h.
 */
#include "mail/hmac_md5.h"

#include "common/md5.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 64;

// Without a zero byte, find gives npos and the whole text is kept.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

void Md5Of(const unsigned char* first, std::size_t firstLength, const unsigned char* second,
           std::size_t secondLength, unsigned char digest[16]) {
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, first, static_cast<std::uint32_t>(firstLength));
    if (secondLength > 0) {
        Md5Update(&context, second, static_cast<std::uint32_t>(secondLength));
    }
    Md5Final(digest, &context);
}

}  // namespace

void HmacMd5(const unsigned char* text, std::size_t textLength, const unsigned char* key,
             std::size_t keyLength, unsigned char digest[16]) {
    unsigned char keyDigest[16];
    if (keyLength > kBlock) {
        Md5Of(key, keyLength, nullptr, 0, keyDigest);
        key = keyDigest;
        keyLength = sizeof keyDigest;
    }
    // The zero-filled pads pad a key shorter than 64 bytes with zeros: for a 5-byte key, bytes 5
    // to 63 become 0x36 and 0x5C after the XOR.
    unsigned char innerPad[kBlock] = {};
    unsigned char outerPad[kBlock] = {};
    std::memcpy(innerPad, key, keyLength);
    std::memcpy(outerPad, key, keyLength);
    for (std::size_t i = 0; i < kBlock; ++i) {
        innerPad[i] ^= 0x36;
        outerPad[i] ^= 0x5C;
    }
    unsigned char inner[16];
    // The inner digest is the MD5 of the inner pad followed by the text; the result is the MD5 of
    // the outer pad followed by that digest.
    Md5Of(innerPad, kBlock, text, textLength, inner);
    Md5Of(outerPad, kBlock, inner, sizeof inner, digest);
}

std::string HmacMd5Hex(std::string_view text, std::string_view key) {
    const std::string_view message = UpToZero(text);
    const std::string_view secret = UpToZero(key);
    unsigned char digest[16];
    HmacMd5(reinterpret_cast<const unsigned char*>(message.data()), message.size(),
            reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    std::string hex;
    char pair[3];
    for (const unsigned char byte : digest) {
        // Two digits per byte give 32 characters; pair holds the two digits and the terminator.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}
