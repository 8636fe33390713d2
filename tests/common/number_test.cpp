/*
 * Checks ParseLong and FormatLong on 32-bit values. ParseLong skips leading whitespace, takes one
 * optional sign and then decimal digits up to the first other byte, gives 0 when no digit follows,
 * and clamps values beyond the int32 range to its limits instead of wrapping. FormatLong writes
 * plain decimal and must round-trip through ParseLong.
 */
#include "common/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The clamping bounds that every out-of-range row expects.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(ParseLong, ParsesLikeAtolOnA32BitLong) {
    struct Row {
        const char* name;
        std::string text;
        std::int32_t expected;
    };
    // A wrapping parser would turn 4294967297 into 1 modulo 2^32; the table requires kMax instead,
    // and in the four-byte text 1, 2, zero byte, 3 the zero byte ends the number at 12.
    const Row rows[] = {
        {"plain", "760", 760},
        {"zero", "0", 0},
        {"negative", "-8", -8},
        {"plus sign", "+42", 42},
        {"leading blanks", " \t\n\v\f\r15", 15},
        {"stops at first non-digit", "12ab3", 12},
        {"trailing blank", "450 ", 450},
        {"leading zeros", "000120", 120},
        {"empty", "", 0},
        {"blanks only", "   ", 0},
        {"no digits", "abc", 0},
        {"sign only", "-", 0},
        {"double sign", "+-5", 0},
        {"blank after sign", "- 5", 0},
        {"blank not skipped after digits", "1 2", 1},
        {"decimal point", "3.9", 3},
        {"hex is not read", "0x1F", 0},
        {"max", "2147483647", kMax},
        {"one over max saturates", "2147483648", kMax},
        {"min", "-2147483648", kMin},
        {"one under min saturates", "-2147483649", kMin},
        {"2^32 + 1 saturates, no wrap", "4294967297", kMax},
        {"negative 2^32 + 1 saturates", "-4294967297", kMin},
        {"huge", "99999999999999999999999999999999", kMax},
        {"huge negative", "-99999999999999999999999999999999", kMin},
        {"embedded zero byte ends the digits",
         std::string("12\0"
                     "3",
                     4),
         12},
        {"fullwidth digits are not digits", "１２", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ParseLong(r.text), r.expected);
    }
}

TEST(FormatLong, WritesDecimalLikePrintf) {
    EXPECT_EQ(FormatLong(0), "0");
    EXPECT_EQ(FormatLong(760), "760");
    EXPECT_EQ(FormatLong(-8), "-8");
    EXPECT_EQ(FormatLong(kMax), "2147483647");
    EXPECT_EQ(FormatLong(kMin), "-2147483648");
}

TEST(FormatLong, RoundTripsThroughParseLong) {
    // Includes kMin, whose magnitude has no positive int32 counterpart, and both ends of the
    // range.
    for (std::int32_t v : {kMin, kMin + 1, -1000000, -1, 0, 1, 999, 1234567, kMax - 1, kMax}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ParseLong(FormatLong(v)), v);
    }
}

}  // namespace
