// Implementation notes: the stored form is base64 with "=" turned into "|", reversed, and every
// byte lowered by the key name's length modulo 3. Other programs read the same INI files, so the
// steps and their order must stay exactly so; garbage in decodes to garbage, never an error.

#include "common/credential.h"

#include "common/base64.h"

#include <algorithm>

namespace {

unsigned ShiftOf(std::string_view keyName) { return static_cast<unsigned>(keyName.size() % 3); }

char AddByte(char c, unsigned amount) {
    return static_cast<char>((static_cast<unsigned char>(c) + amount) & 0xFF);
}

}  // namespace

std::string EncodeCredential(std::string_view value, std::string_view keyName) {
    std::string text = Base64EncodeString(value);
    std::replace(text.begin(), text.end(), '=', '|');
    std::reverse(text.begin(), text.end());
    const unsigned shift = ShiftOf(keyName);
    for (char& c : text) {
        c = AddByte(c, 256 - shift);
    }
    return text;
}

std::string DecodeCredential(std::string_view stored, std::string_view keyName) {
    const unsigned shift = ShiftOf(keyName);
    std::string text(stored.substr(0, stored.find('\0')));
    for (char& c : text) {
        c = AddByte(c, shift);
    }
    // A shifted byte that became zero ends the text, as it ended the original character string.
    text.resize(std::min(text.size(), text.find('\0')));
    std::reverse(text.begin(), text.end());
    std::replace(text.begin(), text.end(), '|', '=');
    return Base64DecodeString(text);
}

bool IsSendableCredential(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
