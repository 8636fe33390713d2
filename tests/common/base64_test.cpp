/*
 * Checks Base64EncodeString and Base64DecodeString on known values and on their edge rules:
 * encoding stops at the first zero byte, only non-empty input whose length is a multiple of four
 * decodes, each group of four contributes its bytes up to its first zero, and characters outside
 * the alphabet count as zero.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CodecCase {
    const char* name;
    std::string plain;
    std::string encoded;
};

TEST(Base64, EncodesKnownValuesWithFill) {
    const CodecCase cases[] = {
        {"empty", "", ""},
        {"one byte gives two characters and ==", "a", "YQ=="},
        {"two bytes give three characters and =", "ab", "YWI="},
        {"three bytes need no fill", "abc", "YWJj"},
        {"four bytes", "abcd", "YWJjZA=="},
        {"plus and slash", "?\?\?>>>", "Pz8/Pj4+"},
        {"high bytes", "\xff\xfe\xfd", "//79"},
        {"utf-8 text", "\xe3\x83\x91\xe3\x82\xb9", "44OR44K5"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64EncodeString(c.plain), c.encoded);
        // The empty case is skipped here; decoding empty text is covered in the next test.
        if (!c.encoded.empty()) {
            EXPECT_EQ(Base64DecodeString(c.encoded), c.plain);
        }
    }
}

TEST(Base64, EncodingStopsAtFirstZeroByte) {
    // The explicit length keeps the zero byte in the string; encoding stops there, giving the same
    // text as "ab".
    EXPECT_EQ(Base64EncodeString(std::string("ab\0cd", 5)), "YWI=");
    EXPECT_EQ(Base64EncodeString(std::string("\0abc", 4)), "");
}

TEST(Base64, DecodesOnlyNonZeroMultiplesOfFour) {
    const CodecCase cases[] = {
        {"empty", "", ""},          {"one short", "", "YWJ"},
        {"one over", "", "YWJjY"},  {"six characters", "", "YWJjZA"},
        {"fill missing", "", "YQ"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64DecodeString(c.encoded), c.plain);
    }
}

TEST(Base64, EachGroupIsAppendedUpToItsFirstZeroByte) {
    // Each group of four characters gives three bytes; "AEFC" starts with a zero byte and adds
    // nothing, then "QUJD" gives "ABC".
    const CodecCase cases[] = {
        {"zero first drops the whole group", "ABC", "AEFCQUJD"},
        {"zero in the middle keeps the bytes before it", "AABC", "QQBDQUJD"},
        {"fill inside the text ends only its own group", "aabc", "YQ==YWJj"},
        {"equals counts as zero", "a", "YQ=A"},
        {"all zero", "", "AAAAAAAA"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64DecodeString(c.encoded), c.plain);
    }
}

TEST(Base64, CharactersOutsideTheAlphabetCountAsZero) {
    // Not rejected: they take the value of "A" (or "="), so decoding goes on with the rest.
    EXPECT_EQ(Base64DecodeString("Y!=="), Base64DecodeString("YA=="));
    EXPECT_EQ(Base64DecodeString("YWJj*\x80\xff~"), "abc");
    // 400 bytes is a multiple of four and every one counts as zero, so every group is dropped.
    EXPECT_EQ(Base64DecodeString(std::string(400, '\xff')), "");
}

TEST(Base64, RoundTripsEveryByteValueExceptZero) {
    std::string all;
    // Byte values start at 1 because a zero would end the encoding.
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    // Lengths run 1, 8, 15 and so on up to 253, each taken from the tail so it ends at byte 255.
    for (std::size_t length = 1; length <= all.size(); length += 7) {
        SCOPED_TRACE(length);
        const std::string text = all.substr(all.size() - length);
        const std::string encoded = Base64EncodeString(text);
        // Every three bytes or part of three give four characters, so a length of 8 encodes to 12.
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Base64DecodeString(encoded), text);
    }
}

}  // namespace
