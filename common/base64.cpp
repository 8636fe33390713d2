// Implementation notes: stored credentials written by one program are read by another, so the
// codec keeps the original byte-string behaviour: the input ends at its first zero byte, and a
// decoded group is appended only up to its first zero byte, which is how "=" fill ends the text.
// Characters outside the alphabet count as 0 rather than failing the whole value.

#include "common/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::uint32_t SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a' + 26);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0' + 52);
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return 0;  // "=" and anything else
}

}  // namespace

std::string Base64EncodeString(std::string_view text) { return Base64EncodeBytes(UpToZero(text)); }

std::string Base64EncodeBytes(std::string_view input) {
    std::string out;
    out.reserve((input.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < input.size(); i += 3) {
        const std::size_t count = input.size() - i < 3 ? input.size() - i : 3;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(input[i]))
                              << 16;
        if (count > 1) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(input[i + 1])) << 8;
        }
        if (count > 2) {
            group |= static_cast<unsigned char>(input[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += count > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += count > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64DecodeString(std::string_view text) {
    const std::string_view input = UpToZero(text);
    std::string out;
    if (input.empty() || input.size() % 4 != 0) {
        return out;
    }
    for (std::size_t i = 0; i < input.size(); i += 4) {
        const std::uint32_t group = SextetOf(input[i]) << 18 | SextetOf(input[i + 1]) << 12 |
                                    SextetOf(input[i + 2]) << 6 | SextetOf(input[i + 3]);
        const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8),
                               static_cast<char>(group)};
        for (char byte : bytes) {
            if (byte == '\0') {
                break;
            }
            out += byte;
        }
    }
    return out;
}
