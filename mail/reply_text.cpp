/*
 * Copies a line, dropping every CR and LF wherever they occur.
 */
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
