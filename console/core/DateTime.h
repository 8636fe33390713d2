#pragma once

// A local wall-clock date and time in whole seconds, without a zone: arithmetic is naive, as the
// stored texts carry no zone either.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
struct LocalDateTime;
}

class DateTime {
public:
    enum class Status { Valid, Invalid, Null };

    static constexpr int kMinYear = 100;
    static constexpr int kMaxYear = 9999;

    // Null.
    DateTime() = default;

    // Valid for a real date from year 100 to 9999 and a time of day up to 23:59:59; otherwise
    // Invalid.
    static DateTime FromParts(int year, int month, int day, int hour, int minute, int second);
    static DateTime FromLocal(const platform::LocalDateTime& local);
    // The current local time; Invalid when the system cannot tell it.
    static DateTime Now();
    // The stored form "YYYY-MM-DD hh:mm:ss": nullopt unless exactly 19 bytes long. The fields
    // are read by position as decimal numbers; an impossible date or time gives Null.
    static std::optional<DateTime> FromStoredText(std::string_view text);

    Status status() const { return m_status; }
    bool IsValid() const { return m_status == Status::Valid; }
    void SetNull() { *this = DateTime(); }

    // Parts of a valid value; 0 otherwise.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;

    // minutes later (or earlier when negative); Null when not valid or out of range.
    DateTime AddMinutes(std::int64_t minutes) const;

    // strftime-style text of a valid value; empty when not valid.
    std::string Format(std::string_view format) const;
    // "YYYY-MM-DD hh:mm:ss" with a four-digit year, so it reads back through FromStoredText.
    std::string StoredText() const;

    // Values that are not valid order before every valid one and equal each other.
    std::strong_ordering operator<=>(const DateTime& other) const;
    bool operator==(const DateTime& other) const;

private:
    Status m_status = Status::Null;
    std::int64_t m_seconds = 0;  // since 0001-01-01 00:00:00 of the proleptic calendar
};
