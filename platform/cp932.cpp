#include "platform/cp932.h"

// Implementation notes
// - One iconv descriptor per call: conversions are rare (a mail, a result line) and a descriptor
//   is not safe to share between threads.
// - iconv stops at the first input it cannot convert (EILSEQ) or a sequence cut off at the end
//   (EINVAL); we then write "?" and step over one character of the input (or stop, at a cut-off
//   end), so one bad character costs one "?", never the rest of the text.

#include "platform/text.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// Bytes one undecodable input character spans, so the "?" replaces exactly that character.
using SkipFunction = std::size_t (*)(std::string_view rest);

std::size_t SkipUtf8Character(std::string_view rest) {
    const std::size_t length = Utf8SequenceLength(rest, 0);
    return length == 0 ? 1 : length;
}

std::size_t SkipCp932Character(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (isLead && rest.size() >= 2) {
        const auto trail = static_cast<unsigned char>(rest[1]);
        if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) {
            return 2;
        }
    }
    return 1;
}

std::string Convert(std::string_view input, const char* to, const char* from, SkipFunction skip) {
    std::string output;
    if (input.empty()) {
        return output;
    }
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter every non-ASCII byte is unreadable.
        for (const char c : input) {
            output += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
        return output;
    }
    output.reserve(input.size() * 2);
    char buffer[4096];
    std::string_view rest = input;
    while (!rest.empty()) {
        char* in = const_cast<char*>(rest.data());
        std::size_t inLeft = rest.size();
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        const int failure = result == static_cast<std::size_t>(-1) ? errno : 0;
        output.append(buffer, sizeof buffer - outLeft);
        rest.remove_prefix(rest.size() - inLeft);
        if (failure == EINVAL) {
            // A character cut off at the end of the text.
            output += '?';
            break;
        }
        if (failure == EILSEQ) {
            output += '?';
            rest.remove_prefix(skip(rest));
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        } else if (failure != 0 && failure != E2BIG) {
            output += '?';
            break;
        }
    }
    iconv_close(descriptor);
    return output;
}

}  // namespace

std::string Utf8ToCp932(std::string_view text) {
    return Convert(text, "CP932", "UTF-8", SkipUtf8Character);
}

std::string Cp932ToUtf8(std::string_view bytes) {
    return Convert(bytes, "UTF-8", "CP932", SkipCp932Character);
}

std::string PeerTextForDisplay(std::string_view bytes) {
    return OneLineText(IsValidUtf8(bytes) ? bytes : Cp932ToUtf8(bytes));
}

}  // namespace platform
