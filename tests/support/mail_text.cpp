/*
 * Decodes ISO-2022-JP test bytes to UTF-8 in two ways through iconv: directly with the system's
 * ISO-2022-JP table, or by rewriting each two-byte code as a Shift_JIS pair and converting that as
 * CP932. Both return marker text instead of failing, so tests can compare strings either way.
 */
#include "tests/support/mail_text.h"

#include <iconv.h>

namespace testing_support {

namespace {

// Makes one iconv call with no retry. The buffer holds four bytes per input byte plus 16, and any
// failure, including a full buffer or a bad CP932 pair, yields the ISO-2022-JP marker.
std::string Convert(const std::string& bytes, const char* from) {
    iconv_t descriptor = iconv_open("UTF-8", from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        return "<no converter>";
    }
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(descriptor, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(descriptor);
    return ok ? out.substr(0, out.size() - outLeft) : "<not ISO-2022-JP>";
}

}  // namespace

std::string DecodeIso2022Jp(const std::string& bytes) { return Convert(bytes, "ISO-2022-JP"); }

std::string DecodeIso2022JpAsMailReaders(const std::string& bytes) {
    const std::string invalid = "<not ISO-2022-JP>";
    std::string shiftJis;
    bool jis = false;
    for (std::size_t i = 0; i < bytes.size();) {
        // The two escapes switch modes: the second byte being '$' selects two-byte mode.
        if (bytes.compare(i, 3, "\x1B$B") == 0 || bytes.compare(i, 3, "\x1B(B") == 0) {
            jis = bytes[i + 1] == '$';
            i += 3;
            continue;
        }
        const auto row = static_cast<unsigned char>(bytes[i]);
        // Outside those escapes, a stray ESC or any high byte is invalid; in single-byte mode
        // every other byte passes through unchanged.
        if (row >= 0x80 || row == 0x1B) {
            return invalid;
        }
        if (!jis) {
            shiftJis += static_cast<char>(row);
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size()) {
            return invalid;
        }
        const auto cell = static_cast<unsigned char>(bytes[i + 1]);
        if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) {
            return invalid;
        }
        // Shift_JIS arithmetic: row 0x30 and cell 0x21 give lead 0x31/2+0x70 = 0x88 and, the row
        // being even, trail 0x21+0x7E = 0x9F.
        const int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
        const int trail = (row % 2 == 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
        shiftJis += static_cast<char>(lead);
        shiftJis += static_cast<char>(trail);
        i += 2;
    }
    return Convert(shiftJis, "CP932");
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

}  // namespace testing_support
