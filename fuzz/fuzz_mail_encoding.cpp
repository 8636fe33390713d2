// The mail encodings: valid CP932 text always becomes valid ISO-2022-JP (7-bit, only the two
// escapes, whole JIS pairs, back in ASCII at the end); the body preparation keeps its line limit;
// base64 of AUTH PLAIN stays base64.

#include "fuzz/fuzz_support.h"

#include "mail/mail_encoding.h"
#include "platform/cp932.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

// A character of CP932 that glibc's table knows, made from the next input bytes; empty when the
// bytes make none. Control bytes that mean something to ISO-2022-JP itself (ESC, SO, SI) are
// left out: they are not text.
std::string NextCharacter(FuzzedDataProvider& input) {
    const unsigned char first = input.ConsumeIntegral<unsigned char>();
    if (first < 0x80) {
        return first == 0x1B || first == 0x0E || first == 0x0F ? "" : std::string(1, char(first));
    }
    if (first >= 0xA1 && first <= 0xDF) {
        return std::string(1, static_cast<char>(first));
    }
    if (!((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC))) {
        return "";
    }
    const unsigned char second = input.ConsumeIntegral<unsigned char>();
    if (second < 0x40 || second == 0x7F || second > 0xFC) {
        return "";
    }
    const std::string pair{static_cast<char>(first), static_cast<char>(second)};
    return platform::Cp932ToUtf8(pair) == "?" ? "" : pair;
}

void CheckIso2022Jp(const std::string& out, const std::string& in) {
    bool jis = false;
    for (std::size_t at = 0; at < out.size();) {
        const unsigned char c = static_cast<unsigned char>(out[at]);
        FUZZ_CHECK(c < 0x80, "8-bit byte in ISO-2022-JP: " + in);
        if (c == 0x1B) {
            const std::string escape = out.substr(at, 3);
            FUZZ_CHECK(escape == "\x1B$B" || escape == "\x1B(B", "unknown escape: " + in);
            jis = escape == "\x1B$B";
            at += 3;
            continue;
        }
        if (jis) {
            FUZZ_CHECK(at + 1 < out.size(), "half a JIS pair at the end: " + in);
            const unsigned char cell = static_cast<unsigned char>(out[at + 1]);
            FUZZ_CHECK(c >= 0x21 && c <= 0x7E && cell >= 0x21 && cell <= 0x7E,
                       "JIS pair out of range: " + in);
            at += 2;
            continue;
        }
        ++at;
    }
    FUZZ_CHECK(!jis, "ends outside ASCII: " + in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string text;
    while (input.remaining_bytes() > 0) {
        text += NextCharacter(input);
    }
    CheckIso2022Jp(ToIso2022Jp(text), text);

    const std::string body = PrepareMailBody(text);
    // A line is 130 bytes, or 131 when a character straddles the break, plus the dot that
    // stuffing adds to a line starting with one.
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at <= body.size(); ++at) {
        if (at == body.size() || body[at] == '\n' || body[at] == '\r') {
            const std::string_view line(body.data() + lineStart, at - lineStart);
            const std::size_t limit = line.starts_with("..") ? 132 : 131;
            FUZZ_CHECK(line.size() <= limit, "body line over its limit: " + text);
            lineStart = at + 1;
        }
    }
    CheckIso2022Jp(ToIso2022Jp(body), body);

    const std::string base64 = EncodeBase64Nul(text);
    FUZZ_CHECK(base64.size() % 4 == 0, text);
    FUZZ_CHECK(base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789+/=") == std::string::npos,
               text);
    return 0;
}
