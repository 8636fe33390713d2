#pragma once

// Conversion between our UTF-8 text and the code page 932 bytes the mail code works on
// (glibc's iconv "CP932", which holds the vendor extensions that "SHIFT_JIS" lacks).

#include <string>
#include <string_view>

namespace platform {

// CP932 bytes of UTF-8 text. A character CP932 cannot hold, and a byte that starts no valid
// UTF-8 sequence, becomes "?". Never fails.
std::string Utf8ToCp932(std::string_view text);
// UTF-8 text of CP932 bytes. A byte or pair that is not CP932 becomes "?". Never fails.
std::string Cp932ToUtf8(std::string_view bytes);
// Text received from a peer, made fit for one line of a result or log: read as UTF-8 when it is
// that, otherwise as CP932 ("?" for what is neither), then made one line by OneLineText.
std::string PeerTextForDisplay(std::string_view bytes);

}  // namespace platform
