/*
 * Converts local wall-clock parts to and from a single count of seconds since 0001-01-01 in the
 * proleptic Gregorian calendar, so comparing and adding minutes work on one integer. FromParts
 * validates and encodes; the part accessors, Format and StoredText decode through CivilFromDays.
 * Values that are not valid carry no seconds, and each operation checks the status before reading
 * m_seconds.
 */
#include "console/core/DateTime.h"

#include "common/number.h"
#include "platform/clock.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// A strftime result longer than this is not a date text any more.
constexpr std::size_t kMaxFormattedLength = 64 * 1024;

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already lie in 1..12, since it indexes the table directly; FromParts checks the
    // month before calling this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 0001-01-01 of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Counts years from March so the leap day ends the year. With year at least kMinYear, y is
    // never negative, so the divisions below truncate the same way floor would.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = y / 400;  // y >= 0 for every year the type holds
    const std::int64_t yearOfEra = y - era * 400;
    // Day within the March-based year: March is 0, so 1 January gives (153 * 10 + 2) / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years. For 0001-01-01, y = 0 and dayOfYear =
    // 306, so the result is 0.
    return era * 146097 + dayOfEra - 306;  // 0000-03-01 is day 0 of era 0; 0001-01-01 is 306
}

struct Civil {
    int year;
    int month;
    int day;
};

// Inverse of DaysFromCivil: day 0 gives 0001-01-01. days is never negative for a valid value, so
// plain division stays exact.
Civil CivilFromDays(std::int64_t days) {
    days += 306;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return Civil{year, month, day};
}

// The encoded seconds of 0100-01-01 00:00:00 and 9999-12-31 23:59:59 bound what AddMinutes may
// return.
const std::int64_t kMinSeconds = DaysFromCivil(DateTime::kMinYear, 1, 1) * kSecondsPerDay;
const std::int64_t kMaxSeconds =
    (DaysFromCivil(DateTime::kMaxYear, 12, 31) + 1) * kSecondsPerDay - 1;

}  // namespace

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
    DateTime result;
    result.m_status = Status::Invalid;
    // The day is checked against the real month length, so 2023-02-29 is Invalid and 2024-02-29 is
    // Valid.
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return result;
    }
    result.m_status = Status::Valid;
    result.m_seconds =
        DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return result;
}

DateTime DateTime::FromLocal(const platform::LocalDateTime& local) {
    return FromParts(local.year, local.month, local.day, local.hour, local.minute, local.second);
}

DateTime DateTime::Now() { return FromLocal(platform::LocalNow()); }

std::optional<DateTime> DateTime::FromStoredText(std::string_view text) {
    if (text.size() != 19) {
        return std::nullopt;
    }
    // Only the digit fields are parsed; the bytes at offsets 4, 7, 10, 13 and 16 are never
    // checked.
    const auto field = [&](std::size_t offset, std::size_t length) {
        return static_cast<int>(ParseLong(text.substr(offset, length)));
    };
    DateTime result =
        FromParts(field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2));
    if (!result.IsValid()) {
        // An impossible date turns into Null, not Invalid, so the caller cannot tell it apart from
        // a default value.
        result.SetNull();
    }
    return result;
}

int DateTime::Year() const {
    // Every valid value is at least year 100, so m_seconds is positive and division by
    // kSecondsPerDay gives the day number directly.
    return IsValid() ? CivilFromDays(m_seconds / kSecondsPerDay).year : 0;
}
int DateTime::Month() const {
    return IsValid() ? CivilFromDays(m_seconds / kSecondsPerDay).month : 0;
}
int DateTime::Day() const { return IsValid() ? CivilFromDays(m_seconds / kSecondsPerDay).day : 0; }
int DateTime::Hour() const {
    return IsValid() ? static_cast<int>(m_seconds % kSecondsPerDay / 3600) : 0;
}
int DateTime::Minute() const { return IsValid() ? static_cast<int>(m_seconds % 3600 / 60) : 0; }
int DateTime::Second() const { return IsValid() ? static_cast<int>(m_seconds % 60) : 0; }

DateTime DateTime::AddMinutes(std::int64_t minutes) const {
    // Beyond this the sum could overflow; such a span leaves the range in any case.
    constexpr std::int64_t kMaxSpan = std::int64_t{1} << 40;
    // The range is checked before multiplying, so minutes * 60 cannot overflow.
    if (!IsValid() || minutes > kMaxSpan || minutes < -kMaxSpan) {
        return DateTime();
    }
    const std::int64_t seconds = m_seconds + minutes * 60;
    // A sum past 9999-12-31 or before 0100-01-01 becomes Null rather than a wrapped date.
    if (seconds < kMinSeconds || seconds > kMaxSeconds) {
        return DateTime();
    }
    DateTime result;
    result.m_status = Status::Valid;
    result.m_seconds = seconds;
    return result;
}

std::string DateTime::Format(std::string_view format) const {
    if (!IsValid() || format.empty()) {
        return std::string();
    }
    const std::int64_t days = m_seconds / kSecondsPerDay;
    const Civil civil = CivilFromDays(days);
    std::tm parts{};
    parts.tm_year = civil.year - 1900;
    parts.tm_mon = civil.month - 1;
    parts.tm_mday = civil.day;
    parts.tm_hour = Hour();
    parts.tm_min = Minute();
    parts.tm_sec = Second();
    // Day 0 is Monday, which is tm_wday 1, hence days + 1.
    parts.tm_wday = static_cast<int>((days + 1) % 7);  // 0001-01-01 was a Monday
    // tm_yday counts from 0, so 1 January gives 0.
    parts.tm_yday = static_cast<int>(days - DaysFromCivil(civil.year, 1, 1));
    parts.tm_isdst = -1;
    const std::string pattern(format);
    // strftime gives 0 both for "too small" and for an empty result; grow until the limit.
    for (std::size_t size = 128; size <= kMaxFormattedLength; size *= 4) {
        std::vector<char> buffer(size);
        const std::size_t length = std::strftime(buffer.data(), size, pattern.c_str(), &parts);
        if (length > 0) {
            return std::string(buffer.data(), length);
        }
    }
    return std::string();
}

std::string DateTime::StoredText() const {
    if (!IsValid()) {
        return std::string();
    }
    char text[32];
    // Every part of a valid value fits its width: the year is 100..9999, so the text is always
    // exactly 19 bytes.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", Year(), Month(), Day(),
                  Hour(), Minute(), Second());
    return text;
}

std::strong_ordering DateTime::operator<=>(const DateTime& other) const {
    if (IsValid() != other.IsValid()) {
        // Any valid value orders above any value that is not valid; Invalid and Null compare equal
        // to each other.
        return IsValid() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return IsValid() ? m_seconds <=> other.m_seconds : std::strong_ordering::equal;
}

bool DateTime::operator==(const DateTime& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
}
