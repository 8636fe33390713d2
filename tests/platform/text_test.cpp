#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct TruncateCase {
    const char* name;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

TEST(Utf8Truncate, CutsOnlyBetweenWholeCharacters) {
    const std::string aUmlaut = "\xC3\xA4";        // 2 bytes
    const std::string hiragana = "\xE3\x81\x82";   // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    const TruncateCase cases[] = {
        {"short text is kept whole", "abc", 10, "abc"},
        {"exact fit is kept whole", "abc", 3, "abc"},
        {"ascii cut at the limit", "abcdef", 4, "abcd"},
        {"zero bytes gives empty", "abc", 0, ""},
        {"two-byte char ending at the limit", "a" + aUmlaut + "b", 3, "a" + aUmlaut},
        {"two-byte char crossing the limit", "a" + aUmlaut + "b", 2, "a"},
        {"three-byte char after first byte", "ab" + hiragana, 3, "ab"},
        {"three-byte char after second byte", "ab" + hiragana, 4, "ab"},
        {"three-byte chars end at the limit", hiragana + hiragana + "x", 6, hiragana + hiragana},
        {"four-byte char crossing the limit", "x" + emoji + "y", 4, "x"},
        {"four-byte char fits", "x" + emoji + "y", 5, "x" + emoji},
        {"stray continuation byte counts alone",
         "a\x80\x80"
         "b",
         2, "a\x80"},
        {"invalid lead byte counts alone",
         "\xFF\xFE"
         "abc",
         1, "\xFF"},
        {"cut-off sequence counts byte by byte",
         "a\xE3\x81"
         "bc",
         2, "a\xE3"},
        {"overlong form counts byte by byte",
         "\xC0\xAF"
         "a",
         1, "\xC0"},
        {"surrogate form counts byte by byte", "\xED\xA0\x80", 2, "\xED\xA0"},
        {"japanese label for the tray tip", hiragana + hiragana + hiragana, 8, hiragana + hiragana},
    };
    for (const TruncateCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::TruncateUtf8(row.text, row.maxBytes), row.expected);
    }
}

struct CountCase {
    const char* name;
    std::string text;
    std::size_t expected;
};

TEST(Utf8CharacterCount, CountsCodePointsAndInvalidBytesSingly) {
    const CountCase cases[] = {
        {"empty", "", 0},
        {"ascii", "Web 1", 5},
        {"two-byte", "\xC3\xA4\xC3\xB6", 2},
        {"three-byte japanese", "\xE7\x9B\xA3\xE8\xA6\x96", 2},
        {"four-byte", "\xF0\x9F\x98\x80!", 2},
        {"stray continuation bytes", "\x80\x81", 2},
        {"cut-off sequence at the end", "a\xE3\x81", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    for (const CountCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::Utf8CharacterCount(row.text), row.expected);
    }
}

TEST(TextAsciiCase, EqualsIgnoresOnlyAsciiCase) {
    EXPECT_TRUE(platform::EqualsIgnoreAsciiCase("Setting", "sETTING"));
    EXPECT_TRUE(platform::EqualsIgnoreAsciiCase("", ""));
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("Setting", "Settings"));
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("a[", "A{"));  // '[' and '{' differ by 0x20
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("\xC3\xA4", "\xC3\x84"));  // ä, Ä
}

TEST(TextAsciiCase, ToLowerLeavesNonAsciiBytesUntouched) {
    EXPECT_EQ(platform::ToLowerAscii("SOFTWARE\\Delmora\\KV"), "software\\delmora\\kv");
    EXPECT_EQ(platform::ToLowerAscii("\xC3\x84"
                                     "B@[`{"),
              "\xC3\x84"
              "b@[`{");
    EXPECT_EQ(platform::ToLowerAscii(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
