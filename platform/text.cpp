/*
 * Checks and repairs UTF-8 and folds ASCII case for text that comes from peers. SequenceLength is
 * the one test of well-formedness. It returns 1 both for an ASCII byte and for any byte that
 * starts no valid sequence, and Utf8SequenceLength turns the second case into 0, which IsValidUtf8
 * and OneLineText use to reject or replace bad bytes. TruncateUtf8 and Utf8CharacterCount call
 * SequenceLength directly, so for them an invalid byte is simply a one-byte character.
 */
#include "platform/text.h"

namespace platform {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Length of the well-formed UTF-8 sequence at text[at], or 1 for a byte that starts none
// (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut-off sequence).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // Allowed range of the second byte, narrowed below for the leads whose first continuation byte
    // would give an overlong form, a surrogate or a value past U+10FFFF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0 or more, or the form is overlong; after ED it must
        // be 9F or less, or it encodes a surrogate from U+D800 to U+DFFF.
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would exceed
        // U+10FFFF; leads F5 and up reach the else.
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        return 1;
    }
    // A sequence cut off by the end of the text counts as one bad byte, so scanning goes on at the
    // byte after its lead.
    if (at + length > text.size()) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < secondLow || second > secondHigh) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
            return 1;
        }
    }
    return length;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    const std::size_t length = SequenceLength(text, at);
    // A single byte of 0x80 or more is a bad byte, not ASCII, so it maps to 0; for example, a lone
    // 0xC3 at the end of the text gives 0.
    return length == 1 && static_cast<unsigned char>(text[at]) >= 0x80 ? 0 : length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

namespace {

// The code point of the well-formed sequence of length bytes at text[at].
char32_t CodePointAt(std::string_view text, std::size_t at, std::size_t length) {
    // Indexed by sequence length, each mask keeps the payload bits of the lead byte: 7, 5, 4 or 3
    // bits.
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[at]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        // For C3 A9: 0xC3 & 0x1F gives 3, then (3 << 6) | 0x29 gives 0xE9.
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    }
    return code;
}

// Controls (C0, DEL, C1), which end lines and drive terminals; the line and paragraph
// separators; and the bidirectional embeddings, overrides and isolates, which make what follows
// them read in another order ("127.0.0.1" U+202E "9.0.0" shows as "127.0.0.10.0.9").
bool BreaksOneLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string OneLineText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // Each bad byte becomes its own "?" and scanning resumes at the next byte, so a broken
        // three-byte sequence can leave up to three marks.
        if (length == 0) {
            result += '?';
            ++i;
        } else if (BreaksOneLine(CodePointAt(text, i, length))) {
            result += ' ';
            i += length;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

std::string TruncateUtf8(std::string_view text, std::size_t maxBytes) {
    // Text that already fits is returned as it is, invalid bytes included.
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = SequenceLength(text, end);
        // Stops before the first character that would pass maxBytes: for "ab" followed by a
        // three-byte character and maxBytes 4, end stays at 2.
        if (end + length > maxBytes) {
            break;
        }
        end += length;
    }
    return std::string(text.substr(0, end));
}

std::size_t Utf8CharacterCount(std::string_view text) {
    std::size_t count = 0;
    // SequenceLength always advances at least one byte, so the loop ends, and each invalid byte
    // adds one to the count.
    for (std::size_t at = 0; at < text.size(); at += SequenceLength(text, at)) {
        ++count;
    }
    return count;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z fold, so the bytes of multi-byte UTF-8 characters must match exactly.
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = LowerAscii(c);
    }
    return result;
}

}  // namespace platform
