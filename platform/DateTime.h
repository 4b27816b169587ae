// The local date-time of stored data: a day number and time of day counted from 1899-12-30 00:00,
// local wall-clock time with no zone attached, as the Windows toolkit's date-time value. Held to the
// millisecond; the range is 0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999 (proleptic Gregorian).
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace juv {

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateParts&) const = default;
};

// Text forms, read and written by fixed positions. In a form, a run of Y, M, D, h, m, s or z stands
// for the year, month, day, hour, minute, second or millisecond, zero-padded to the run's length;
// a run of y is the year written without padding and read from the run's positions; any other
// character stands for itself. Only the years 1000 to 9999 give a certificate date its 14 characters.
inline constexpr std::string_view kCertificateDateForm = "yyyyMMDDhhmmss";  // certificates, revocation lists
inline constexpr std::string_view kCompactDateForm = "DDMMYYYYhhmmss";      // mail data and file names
inline constexpr std::string_view kDayForm = "YYYY-MM-DD";                  // log file names and log lines
inline constexpr std::string_view kTimeForm = "hh:mm:ss";                   // log lines
inline constexpr std::string_view kMailListForm = "DD/MM/YYYY hh:mm:ss";    // dates shown in mail lists

class DateTime {
public:
    // Day 0, 1899-12-30 00:00:00: the zero date of an empty record.
    DateTime() = default;

    // Nothing when the parts do not form a date of the range (month 13, 30 February, hour 24 ...).
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                             int millisecond = 0);
    static std::optional<DateTime> FromParts(const DateParts& parts);

    // From the day-number value (45000.5 is 2023-03-15 12:00). Before day 0 the integral part is the
    // day and the fraction's magnitude the time of day (-1.25 is 1899-12-29 06:00). Rounded to the
    // millisecond; nothing for NaN, infinities and values outside the range.
    static std::optional<DateTime> FromDays(double days);

    // The current local time.
    static DateTime Now();

    // The local wall-clock time of a point in time, to the millisecond (a leap second reads as :59).
    static DateTime FromTimePoint(std::chrono::system_clock::time_point when);
    // The point in time this local wall-clock time names, as the system's zone rules read it (a time
    // that a clock change skips or repeats is resolved as mktime resolves it).
    std::chrono::system_clock::time_point ToTimePoint() const;

    DateParts Parts() const;
    double Days() const;

    // Arithmetic stops at the ends of the range rather than leave it.
    DateTime AddMilliseconds(int64_t n) const;
    DateTime AddSeconds(int64_t n) const;
    DateTime AddMinutes(int64_t n) const;
    DateTime AddHours(int64_t n) const;
    DateTime AddDays(int64_t n) const;
    // Calendar months: the day is clipped to the end of the target month (31 January + 1 month is
    // 28 or 29 February, 29 February + 1 year is 28 February); the time of day is kept.
    DateTime AddMonths(int64_t n) const;
    DateTime AddYears(int64_t n) const;

    auto operator<=>(const DateTime&) const = default;

    std::string Format(std::string_view form) const;
    // Reads the text by the form's fixed positions; characters past the form's length are ignored.
    // Nothing for a short text, a non-digit in a number, a literal that differs, or parts that do not
    // form a date of the range. Parts the form lacks are those of day 0.
    static std::optional<DateTime> Parse(std::string_view text, std::string_view form);

private:
    explicit DateTime(int64_t ms) : ms_(ms) {}
    static DateTime Clamped(int64_t ms);

    int64_t ms_ = 0;  // milliseconds since 1899-12-30 00:00:00
};

}  // namespace juv
