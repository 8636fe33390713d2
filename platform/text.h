#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// At most maxBytes bytes, cut at the last whole UTF-8 character, never inside one.
std::string TruncateUtf8(std::string_view text, std::size_t maxBytes);
// Characters as the user sees them (code points); invalid bytes count one each.
std::size_t Utf8CharacterCount(std::string_view text);
// Length of the well-formed UTF-8 sequence at text[at]; 0 when none starts there (stray
// continuation byte, overlong form, surrogate, beyond U+10FFFF, cut-off sequence).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
// Whether every byte belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);
// Text from a peer made fit for one line of a result, a log or a list that reads as written:
// valid UTF-8 (each byte of a broken sequence becomes "?"), with every control character (C0,
// DEL, C1), U+2028, U+2029 and every bidirectional embedding, override and isolate (U+202A to
// U+202E, U+2066 to U+2069) turned into a blank. The one cleaner every path from a server's
// words to a result goes through.
std::string OneLineText(std::string_view text);
// ASCII-only case folding, as the stored names are matched.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

}  // namespace platform
