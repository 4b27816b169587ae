/*
 * A DateTime is one count of wall-clock milliseconds from 1899-12-30 00:00, kept between the first
 * moment of 0001-01-01 and the last of 9999-12-31. Parts and FromParts convert through civil-date
 * arithmetic on days from 1970-01-01, shifted by kUnixEpochDay. FromDays and Days map it to a
 * fractional day number whose fraction is the time of day even before day 0. FromTimePoint and
 * ToTimePoint go through the local time zone, every Add clamps into the range rather than failing,
 * and Format and Parse share one form language of letter runs.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

namespace juv {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kUnixEpochDay = 25'569;  // 1970-01-01 counted from 1899-12-30
constexpr int64_t kFirstDay = -693'593;    // 0001-01-01
constexpr int64_t kLastDay = 2'958'465;    // 9999-12-31
// kMinMs is midnight at the start of 0001-01-01 and kMaxMs the last millisecond of 9999-12-31.
constexpr int64_t kMinMs = kFirstDay * kMsPerDay;
constexpr int64_t kMaxMs = (kLastDay + 1) * kMsPerDay - 1;

// Rounds toward negative infinity where / truncates: FloorDiv(-1, 1000) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 in the proleptic Gregorian calendar, counted in 400-year eras of 146097 days
// whose years start on 1 March, so the leap day ends each year.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as months 10 and 11 of the year before.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    // Days since 1 March: March 1 gives (0 + 2) / 5 = 0, April 1 gives (153 + 2) / 5 = 31.
    const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day of 1970-01-01 counted from 0000-03-01: 1970-01-01 traces to era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 = 719468, giving 0.
    return era * 146'097 + dayOfEra - 719'468;
}

void CivilFromDays(int64_t days, DateParts& p) {
    days += 719'468;
    const int64_t era = FloorDiv(days, 146'097);
    const int64_t dayOfEra = days - era * 146'097;
    // The divisions take out the leap days of the 4-, 100- and 400-year cycles; the 146096 term
    // keeps an era's last day in year 399 rather than 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    p.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    p.year = static_cast<int>(yearOfEra + era * 400 + (p.month <= 2));
}

// The part a form letter stands for, or nothing for a literal character.
int* FieldOf(DateParts& p, char letter) {
    switch (letter) {
        case 'Y':
        case 'y':
            return &p.year;
        case 'M':
            return &p.month;
        case 'D':
            return &p.day;
        case 'h':
            return &p.hour;
        case 'm':
            return &p.minute;
        case 's':
            return &p.second;
        case 'z':
            return &p.millisecond;
        default:
            return nullptr;
    }
}

size_t RunLength(std::string_view form, size_t at) {
    size_t end = at;
    while (end < form.size() && form[end] == form[at]) ++end;
    return end - at;
}

// A value wider than width is never cut: Padded(7, 2) is "07", Padded(2024, 2) is "2024".
std::string Padded(int value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Nine digits at most, so v * 10 cannot overflow int; signs and spaces fail.
bool ReadDigits(std::string_view piece, int& value) {
    if (piece.empty() || piece.size() > 9) return false;
    int v = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond) {
    // month is tested before DaysInMonth, whose table has no entry outside 1 to 12; day is then
    // checked against the real month, so 2023-02-29 fails.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    const int64_t dayNumber = DaysFromCivil(year, month, day) + kUnixEpochDay;
    const int64_t timeOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    return DateTime(dayNumber * kMsPerDay + timeOfDay);
}

std::optional<DateTime> DateTime::FromParts(const DateParts& p) {
    return FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
}

std::optional<DateTime> DateTime::FromDays(double days) {
    // trunc goes toward zero, so -693593.5 is 0001-01-01 at noon and passes; the millisecond test
    // below drops a fraction after day 2958465 that rounds up into the next day.
    if (!std::isfinite(days) || days <= double(kFirstDay - 1) || days >= double(kLastDay + 1)) return std::nullopt;
    const double whole = std::trunc(days);
    // The fraction's size is the time of day whatever the sign: -1.25 is day -1, 1899-12-29, at
    // 06:00.
    const auto timeOfDay = static_cast<int64_t>(std::llround(std::fabs(days - whole) * double(kMsPerDay)));
    const int64_t ms = static_cast<int64_t>(whole) * kMsPerDay + timeOfDay;
    if (ms < kMinMs || ms > kMaxMs) return std::nullopt;
    return DateTime(ms);
}

DateTime DateTime::Now() { return FromTimePoint(std::chrono::system_clock::now()); }

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Flooring keeps a moment before 1970 consistent: -1 ms is second -1 with millisecond 999.
    const time_t seconds = static_cast<time_t>(FloorDiv(ms, 1000));
    tm local{};
    localtime_r(&seconds, &local);
    // tm_sec reaches 60 on a leap second, which the day-number scale cannot hold.
    return FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     std::min(local.tm_sec, 59), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000))
        .value_or(DateTime());
}

std::chrono::system_clock::time_point DateTime::ToTimePoint() const {
    const DateParts p = Parts();
    tm local{};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    local.tm_isdst = -1;
    // tm_isdst -1 lets mktime decide whether daylight time applies; tm holds whole seconds, so the
    // milliseconds are added after.
    const time_t seconds = mktime(&local);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(p.millisecond);
}

DateParts DateTime::Parts() const {
    DateParts p;
    const int64_t day = FloorDiv(ms_, kMsPerDay);
    CivilFromDays(day - kUnixEpochDay, p);
    const int64_t t = ms_ - day * kMsPerDay;
    p.hour = static_cast<int>(t / 3'600'000);
    p.minute = static_cast<int>(t / 60'000 % 60);
    p.second = static_cast<int>(t / 1000 % 60);
    p.millisecond = static_cast<int>(t % 1000);
    return p;
}

double DateTime::Days() const {
    const int64_t day = FloorDiv(ms_, kMsPerDay);
    const int64_t timeOfDay = ms_ - day * kMsPerDay;
    // Before day 0 the time of day is subtracted from the day, not added; one division keeps the
    // value correctly rounded.
    const int64_t scaled = day >= 0 ? ms_ : day * kMsPerDay - timeOfDay;
    return double(scaled) / double(kMsPerDay);
}

DateTime DateTime::Clamped(int64_t ms) { return DateTime(std::clamp(ms, kMinMs, kMaxMs)); }

DateTime DateTime::AddMilliseconds(int64_t n) const {
    int64_t ms;
    if (__builtin_add_overflow(ms_, n, &ms)) ms = n < 0 ? INT64_MIN : INT64_MAX;
    return Clamped(ms);
}

DateTime DateTime::AddSeconds(int64_t n) const { return AddMilliseconds(SaturatingMul(n, 1000)); }
DateTime DateTime::AddMinutes(int64_t n) const { return AddMilliseconds(SaturatingMul(n, 60'000)); }
DateTime DateTime::AddHours(int64_t n) const { return AddMilliseconds(SaturatingMul(n, 3'600'000)); }
DateTime DateTime::AddDays(int64_t n) const { return AddMilliseconds(SaturatingMul(n, kMsPerDay)); }

DateTime DateTime::AddMonths(int64_t n) const {
    constexpr int64_t kSpan = 12 * 10'000;  // more months than the whole range
    DateParts p = Parts();
    // Months counted from year 0, so FloorDiv and the remainder split them back: one month back
    // from January 2024 gives December 2023.
    const int64_t month = int64_t(p.year) * 12 + (p.month - 1) + std::clamp(n, -kSpan, kSpan);
    const int64_t year = FloorDiv(month, 12);
    if (year < 1) return Clamped(kMinMs);
    if (year > 9999) return Clamped(kMaxMs);
    p.year = static_cast<int>(year);
    p.month = static_cast<int>(month - year * 12 + 1);
    // The day is cut to the target month's length: 31 January plus one month is 28 or 29 February.
    p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return FromParts(p).value_or(*this);
}

DateTime DateTime::AddYears(int64_t n) const { return AddMonths(SaturatingMul(n, 12)); }

std::string DateTime::Format(std::string_view form) const {
    DateParts p = Parts();
    std::string out;
    for (size_t i = 0; i < form.size();) {
        const size_t run = RunLength(form, i);
        // Each run of one letter is one field padded to the run's length, so "DD.MM.YYYY" gives
        // "05.03.2024"; other characters are copied.
        if (const int* field = FieldOf(p, form[i]))
            out += Padded(*field, form[i] == 'y' ? 1 : run);
        else
            out.append(form.substr(i, run));
        i += run;
    }
    return out;
}

std::optional<DateTime> DateTime::Parse(std::string_view text, std::string_view form) {
    // Each field takes exactly its run's width, so text shorter than form cannot match.
    if (text.size() < form.size()) return std::nullopt;
    DateParts p;
    for (size_t i = 0; i < form.size();) {
        const size_t run = RunLength(form, i);
        const std::string_view piece = text.substr(i, run);
        if (int* field = FieldOf(p, form[i])) {
            if (!ReadDigits(piece, *field)) return std::nullopt;
        } else if (piece != form.substr(i, run)) {
            return std::nullopt;
        }
        i += run;
    }
    // FromParts checks the assembled parts, so "2023-02-30" reads but gives nothing.
    return FromParts(p);
}

}  // namespace juv
