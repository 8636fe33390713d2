/*
 * These tests cover DateTime. They check the null default and that FromParts accepts only real
 * dates in years 100 to 9999. They check that FromStoredText reads 19-byte text by position, and
 * that AddMinutes crosses day, month and year bounds. They also check strftime-style Format and
 * ordering, where every value that is not valid compares equal and sorts first. The last test
 * checks Now against the platform's local clock.
 */
#include "console/core/DateTime.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A default value is Null, and both Format and StoredText give empty text for it.
TEST(DateTime, DefaultIsNull) {
    const DateTime value;
    EXPECT_EQ(value.status(), DateTime::Status::Null);
    EXPECT_FALSE(value.IsValid());
    EXPECT_EQ(value.Format("%Y"), "");
    EXPECT_EQ(value.StoredText(), "");
}

// The leap rule is the Gregorian one: 2024 and 2000 have 29 February, 2023 and 1900 do not. Any
// out-of-range part gives status Invalid, which is distinct from Null.
TEST(DateTime, FromPartsAcceptsOnlyRealDatesAndTimes) {
    struct Row {
        const char* name;
        int year, month, day, hour, minute, second;
        bool valid;
    };
    const Row rows[] = {
        {"ordinary", 2024, 6, 7, 12, 10, 0, true},
        {"leap day of a leap year", 2024, 2, 29, 0, 0, 0, true},
        {"leap day of a common year", 2023, 2, 29, 0, 0, 0, false},
        {"leap day of a century", 1900, 2, 29, 0, 0, 0, false},
        {"leap day of 2000", 2000, 2, 29, 0, 0, 0, true},
        {"30 February", 2024, 2, 30, 0, 0, 0, false},
        {"31 April", 2024, 4, 31, 0, 0, 0, false},
        {"month 0", 2024, 0, 1, 0, 0, 0, false},
        {"month 13", 2024, 13, 1, 0, 0, 0, false},
        {"day 0", 2024, 1, 0, 0, 0, 0, false},
        {"last second of a day", 2024, 12, 31, 23, 59, 59, true},
        {"hour 24", 2024, 1, 1, 24, 0, 0, false},
        {"minute 60", 2024, 1, 1, 0, 60, 0, false},
        {"second 60", 2024, 1, 1, 0, 0, 60, false},
        {"negative second", 2024, 1, 1, 0, 0, -1, false},
        {"first year held", 100, 1, 1, 0, 0, 0, true},
        {"year before it", 99, 12, 31, 23, 59, 59, false},
        {"last year held", 9999, 12, 31, 23, 59, 59, true},
        {"year after it", 10000, 1, 1, 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime value =
            DateTime::FromParts(row.year, row.month, row.day, row.hour, row.minute, row.second);
        EXPECT_EQ(value.IsValid(), row.valid);
        if (row.valid) {
            EXPECT_EQ(value.Year(), row.year);
            EXPECT_EQ(value.Month(), row.month);
            EXPECT_EQ(value.Day(), row.day);
            EXPECT_EQ(value.Hour(), row.hour);
            EXPECT_EQ(value.Minute(), row.minute);
            EXPECT_EQ(value.Second(), row.second);
        } else {
            EXPECT_EQ(value.status(), DateTime::Status::Invalid);
        }
    }
}

// Only text of exactly 19 bytes parses. Digits are read at fixed positions and the separators
// between them are ignored, and non-digits read as 0. A parsed but impossible date, such as 30
// February or month 00, becomes Null rather than Invalid. Any other length yields no value at all.
TEST(DateTime, StoredTextParsesByPositionAndOnlyAtNineteenBytes) {
    struct Row {
        const char* name;
        const char* text;
        bool parsed;
        const char* stored;  // StoredText of the result; "" for null
    };
    const Row rows[] = {
        {"stored form", "2024-06-07 12:10:05", true, "2024-06-07 12:10:05"},
        {"other separators are ignored", "2024/06/07T12.10.05", true, "2024-06-07 12:10:05"},
        {"30 February is null", "2024-02-30 10:00:00", true, ""},
        {"hour 25 is null", "2024-02-01 25:00:00", true, ""},
        {"letters read as 0, a null month", "2024-xx-07 12:10:05", true, ""},
        {"year 99 is null", "0099-01-01 00:00:00", true, ""},
        {"18 bytes", "2024-06-07 12:10:0", false, ""},
        {"20 bytes", "2024-06-07 12:10:05 ", false, ""},
        {"empty", "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = DateTime::FromStoredText(row.text);
        ASSERT_EQ(value.has_value(), row.parsed);
        if (value) {
            EXPECT_EQ(value->StoredText(), row.stored);
            EXPECT_EQ(value->IsValid(), std::string(row.stored) != "");
            if (!value->IsValid()) {
                EXPECT_EQ(value->status(), DateTime::Status::Null);
            }
        }
    }
}

// The year is zero-padded to four digits, so year 100 is stored as "0100" and reads back equal.
TEST(DateTime, StoredTextOfAThreeDigitYearReadsBack) {
    const DateTime early = DateTime::FromParts(100, 3, 4, 5, 6, 7);
    EXPECT_EQ(early.StoredText(), "0100-03-04 05:06:07");
    const auto back = DateTime::FromStoredText(early.StoredText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, early);
}

// A result past 9999 or before year 100 is Null, as is a span of 1 << 60 minutes. A start that is
// Null or Invalid also always gives Null.
TEST(DateTime, AddMinutesCrossesDaysMonthsAndYears) {
    struct Row {
        const char* name;
        DateTime start;
        long long minutes;
        const char* expected;  // "" for null
    };
    const Row rows[] = {
        {"within an hour", DateTime::FromParts(2024, 6, 7, 12, 10, 5), 3, "2024-06-07 12:13:05"},
        {"into the leap day", DateTime::FromParts(2024, 2, 28, 23, 59, 0), 1,
         "2024-02-29 00:00:00"},
        {"over the leap day", DateTime::FromParts(2024, 2, 29, 23, 30, 0), 60,
         "2024-03-01 00:30:00"},
        {"into a new year", DateTime::FromParts(2023, 12, 31, 23, 59, 59), 1,
         "2024-01-01 00:00:59"},
        {"backwards over a month", DateTime::FromParts(2024, 3, 1, 0, 0, 0), -1,
         "2024-02-29 23:59:00"},
        {"a day of minutes", DateTime::FromParts(2024, 6, 7, 0, 0, 0), 1440, "2024-06-08 00:00:00"},
        {"past the last year", DateTime::FromParts(9999, 12, 31, 23, 59, 0), 1, ""},
        {"before the first year", DateTime::FromParts(100, 1, 1, 0, 0, 0), -1, ""},
        {"a huge span", DateTime::FromParts(2024, 1, 1, 0, 0, 0), 1LL << 60, ""},
        {"from null", DateTime(), 1, ""},
        {"from invalid", DateTime::FromParts(2024, 2, 30, 0, 0, 0), 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime result = row.start.AddMinutes(row.minutes);
        EXPECT_EQ(result.StoredText(), row.expected);
        if (std::string(row.expected).empty()) {
            EXPECT_EQ(result.status(), DateTime::Status::Null);
        }
    }
}

// 7 June 2024 is day 159 (31 + 29 + 31 + 30 + 31 + 7). The 300-character pattern gives 300 bytes
// plus a four-digit year, so long output is not truncated.
TEST(DateTime, FormatUsesStrftimeFieldsIncludingWeekdayAndDayOfYear) {
    const DateTime value = DateTime::FromParts(2024, 6, 7, 9, 5, 3);
    EXPECT_EQ(value.Format("%Y-%m-%d %H:%M:%S"), "2024-06-07 09:05:03");
    EXPECT_EQ(value.Format("%Y/%m/%d"), "2024/06/07");
    EXPECT_EQ(value.Format("%A %j"), "Friday 159");
    EXPECT_EQ(DateTime::FromParts(2000, 1, 1, 0, 0, 0).Format("%a"), "Sat");
    EXPECT_EQ(DateTime::FromParts(100, 1, 1, 0, 0, 0).Format("%a"), "Fri");
    EXPECT_EQ(value.Format(""), "");
    EXPECT_EQ(value.Format(std::string(300, 'x') + "%Y").size(), 304u);
}

// Null and Invalid compare equal to each other and below every valid value.
TEST(DateTime, OrderingPutsEveryValueThatIsNotValidFirst) {
    const DateTime early = DateTime::FromParts(2024, 6, 7, 12, 0, 0);
    const DateTime late = early.AddMinutes(1);
    const DateTime null;
    const DateTime invalid = DateTime::FromParts(2024, 2, 30, 0, 0, 0);
    EXPECT_LT(early, late);
    EXPECT_GE(late, early);
    EXPECT_EQ(early, DateTime::FromParts(2024, 6, 7, 12, 0, 0));
    EXPECT_LT(null, early);
    EXPECT_LT(invalid, early);
    EXPECT_EQ(null, invalid);
}

// The local reading is taken before Now, so it can only be earlier or equal; the one-minute upper
// bound allows for the two readings falling in different seconds.
TEST(DateTime, NowAgreesWithTheLocalClock) {
    const platform::LocalDateTime before = platform::LocalNow();
    const DateTime now = DateTime::Now();
    ASSERT_TRUE(now.IsValid());
    const DateTime expected = DateTime::FromLocal(before);
    // The two readings may straddle a second, not more.
    EXPECT_LE(expected, now);
    EXPECT_LE(now, expected.AddMinutes(1));
}

}  // namespace
