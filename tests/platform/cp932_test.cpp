/*
 * Checks conversion between UTF-8 and CP932 in both directions, including the vendor-extension
 * rows. It checks the rule that each character CP932 cannot hold, and each invalid byte sequence,
 * becomes a single question mark. It also checks PeerTextForDisplay, which turns a peer's reply
 * bytes into UTF-8 fit for display. Each table row runs under SCOPED_TRACE, so a failure names its
 * case.
 */
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ConversionCase {
    const char* name;
    std::string utf8;
    std::string cp932;
};

TEST(Cp932, ConvertsBothWaysWhereCp932HoldsTheText) {
    const ConversionCase cases[] = {
        {"empty", "", ""},
        {"ascii passes unchanged", "Port Checking Faild\r\n", "Port Checking Faild\r\n"},
        {"hiragana a", "\xE3\x81\x82", "\x82\xA0"},
        {"kanji with trail byte 0x9F", "\xE4\xBA\x9C", "\x88\x9F"},
        {"half-width katakana stays one byte", "\xEF\xBD\xB6", "\xB6"},
        {"full-width colon of the report labels", "\xEF\xBC\x9A", "\x81\x46"},
        {"NEC circled one (vendor extension)", "\xE2\x91\xA0", "\x87\x40"},
        {"IBM extension kanji", "\xE7\xBA\x8A", "\xFA\x5C"},
        {"mixed line", "a\xE3\x81\x82-b", "a\x82\xA0-b"},
    };
    // Each row is checked both ways, so this table holds only pairs that convert back exactly.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToCp932(c.utf8), c.cp932);
        EXPECT_EQ(platform::Cp932ToUtf8(c.cp932), c.utf8);
    }
}

TEST(Cp932, WhatCp932CannotHoldBecomesOneQuestionMarkEach) {
    const ConversionCase cases[] = {
        {"emoji", "a\xF0\x9F\x98\x80z", "a?z"},
        {"hangul between kana", "\xE3\x81\x82\xEA\xB0\x80\xE3\x81\x82", "\x82\xA0?\x82\xA0"},
        {"two in a row", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "??"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"cut-off sequence at the end", "ab\xE3\x81", "ab?"},
    };
    // One way only: the ? cannot convert back to the character it replaced.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(Cp932, BytesThatAreNotCp932DecodeToQuestionMarks) {
    EXPECT_EQ(platform::Cp932ToUtf8("a\xA0z"), "a?z");  // 0xA0 is unassigned
    EXPECT_EQ(platform::Cp932ToUtf8("ab\x82"), "ab?");  // lead byte at the end
    // The valid pair still decodes; only the trailing 0xFF becomes ?.
    EXPECT_EQ(platform::Cp932ToUtf8("\x82\xA0\xFF"), "\xE3\x81\x82?");
}

TEST(PeerTextForDisplay, KeepsUtf8ReadsOtherBytesAsCp932AndBlanksTabs) {
    const ConversionCase cases[] = {
        {"utf-8 kept", "\xE3\x81\x82 ok", "\xE3\x81\x82 ok"},
        {"cp932 reply decoded", "\x82\xA0 ok", "\xE3\x81\x82 ok"},
        {"tab becomes blank", "550\tno", "550 no"},
        {"line breaks and other controls become blanks", "550 a\rb\nc\x0B\x1B\x7F", "550 a b c   "},
        {"controls in cp932 text become blanks", "\x82\xA0\x0C", "\xE3\x81\x82 "},
        {"neither becomes ?", "x\xFF\xFFy", "x??y"},
        {"C1 controls and bidirectional overrides become blanks", "550 1.2\xE2\x80\xAE.3\xC2\x9B[",
         "550 1.2 .3 ["},
    };
    // Valid UTF-8 is kept as it is; otherwise the bytes are read as CP932; in either case control
    // characters, including C1 controls and U+202E, become blanks, and bytes readable in neither
    // encoding become ?.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::PeerTextForDisplay(c.utf8), c.cp932);
    }
}

}  // namespace
