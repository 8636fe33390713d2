#include "tests/support/mail_text.h"

#include <iconv.h>

namespace testing_support {

std::string DecodeIso2022Jp(const std::string& bytes) {
    iconv_t descriptor = iconv_open("UTF-8", "ISO-2022-JP");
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

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

}  // namespace testing_support
