#include "mail/reply_text.h"

std::string WithoutLineEnds(const std::string& line) {
    std::string text;
    for (const char c : line) {
        if (c != '\r' && c != '\n') {
            text += c;
        }
    }
    return text;
}

bool IsSendableCredential(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
