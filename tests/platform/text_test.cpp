/*
 * Checks the platform text helpers: byte-limited UTF-8 truncation, character counting, ASCII-only
 * case folding and comparison, and OneLineText, which keeps valid UTF-8 but blanks line-breaking
 * and direction characters and turns bad bytes into '?'. Throughout, an invalid byte is taken as a
 * one-byte unit of its own. The table tests run each row under SCOPED_TRACE, so a failure names
 * its row.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// One truncation row: the input, the byte limit and the prefix TruncateUtf8 must return, with a
// name for the trace.
struct TruncateCase {
    const char* name;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

TEST(Utf8Truncate, CutsOnlyBetweenWholeCharacters) {
    // With "a" + aUmlaut + "b", a limit of 2 keeps only "a", because the two-byte character would
    // end at byte 3. A limit of 3 ends exactly after it, so it is kept.
    const std::string aUmlaut = "\xC3\xA4";        // 2 bytes
    const std::string hiragana = "\xE3\x81\x82";   // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    // The last row shows the byte rule with three 3-byte characters: a limit of 8 keeps two (6
    // bytes), since the third would need 9.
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
        // EXPECT_EQ alone prints only the two strings, so the row name is what tells one failing
        // case from another.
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
    // The cut-off sequence counts 3, "a" plus one for each leftover byte. The form beyond U+10FFFF
    // is rejected as a whole, so its four bytes count singly.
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
    // Only A–Z and a–z fold. A fold that just flips bit 0x20 on any byte would wrongly match this
    // pair.
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("a[", "A{"));  // '[' and '{' differ by 0x20
    // Bytes outside ASCII compare exactly, so a case pair outside ASCII stays unequal.
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("\xC3\xA4", "\xC3\x84"));  // ä, Ä
}

TEST(TextAsciiCase, ToLowerLeavesNonAsciiBytesUntouched) {
    EXPECT_EQ(platform::ToLowerAscii("SOFTWARE\\Delmora\\KV"), "software\\delmora\\kv");
    // '@', '[', '`' and '{' sit just outside the letter ranges and must stay as they are, which
    // tests both ends of A–Z.
    EXPECT_EQ(platform::ToLowerAscii("\xC3\x84"
                                     "B@[`{"),
              "\xC3\x84"
              "b@[`{");
    // The strings are built with an explicit length of 3 so the embedded NUL is kept. Lowering
    // must cover the whole length, not stop at the NUL.
    EXPECT_EQ(platform::ToLowerAscii(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(OneLineText, KeepsValidUtf8AndBlanksControls) {
    EXPECT_EQ(platform::OneLineText("200 OK"), "200 OK");
    // Each control byte becomes one blank of its own, so "\r\n" gives two spaces, not one.
    EXPECT_EQ(platform::OneLineText("a\tb\r\nc"), "a b  c");
    // Each byte that is not part of a valid sequence becomes one '?', so the three trailing bad
    // bytes give three.
    EXPECT_EQ(platform::OneLineText("\xe3\x81\x82\xff\xc0\xaf"), "\xe3\x81\x82???");
    EXPECT_EQ(platform::OneLineText("\xed\xa0\x80"), "???");  // a surrogate
    EXPECT_EQ(platform::OneLineText("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(platform::OneLineText("\xe3\x81"), "??");  // cut short
}

struct OneLineCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(OneLineText, BlanksEveryCharacterThatBreaksTheLineOrReordersWhatFollows) {
    // Each blanked range is tested at its members and at the neighbours just outside it, which
    // must be kept, so both bounds of every range are pinned. The right-to-left override row shows
    // the harm: left in, it would reorder the address shown after it.
    const OneLineCase cases[] = {
        {"C0 controls", "[\x01\x1b[31m]", "[  [31m]"},
        {"DEL", "[\x7f]", "[ ]"},
        {"first C1 control", "[\xc2\x80]", "[ ]"},
        {"next line", "[\xc2\x85]", "[ ]"},
        {"8-bit CSI", "[\xc2\x9b]", "[ ]"},
        {"last C1 control", "[\xc2\x9f]", "[ ]"},
        {"no-break space after the C1 block is kept", "[\xc2\xa0]", "[\xc2\xa0]"},
        {"line separator", "[\xe2\x80\xa8]", "[ ]"},
        {"paragraph separator", "[\xe2\x80\xa9]", "[ ]"},
        {"left-to-right embedding", "[\xe2\x80\xaa]", "[ ]"},
        {"right-to-left embedding", "[\xe2\x80\xab]", "[ ]"},
        {"pop directional formatting", "[\xe2\x80\xac]", "[ ]"},
        {"left-to-right override", "[\xe2\x80\xad]", "[ ]"},
        {"right-to-left override", "127.0.0.1\xe2\x80\xae.9.0.0", "127.0.0.1 .9.0.0"},
        {"left-to-right isolate", "[\xe2\x81\xa6]", "[ ]"},
        {"right-to-left isolate", "[\xe2\x81\xa7]", "[ ]"},
        {"first strong isolate", "[\xe2\x81\xa8]", "[ ]"},
        {"pop directional isolate", "[\xe2\x81\xa9]", "[ ]"},
        {"one-dot leader before the separators is kept", "[\xe2\x80\xa7]", "[\xe2\x80\xa7]"},
        {"narrow no-break space after the overrides is kept", "[\xe2\x80\xaf]", "[\xe2\x80\xaf]"},
        {"word joiner before the isolates is kept", "[\xe2\x81\xa0]", "[\xe2\x81\xa0]"},
        {"character after the isolates is kept", "[\xe2\x81\xaa]", "[\xe2\x81\xaa]"},
        {"japanese is kept", "\xe3\x81\x82\xe3\x81\x84", "\xe3\x81\x82\xe3\x81\x84"},
        {"each of several becomes its own blank", "[\xc2\x9b\xe2\x80\xae\r\n]", "[    ]"},
    };
    for (const OneLineCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::OneLineText(row.text), row.expected);
    }
}

}  // namespace
