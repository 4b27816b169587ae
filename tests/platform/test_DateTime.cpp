/*
 * Checks DateTime, a point in time held as a day number where day 0 is 1899-12-30 and the fraction
 * is the time of day, at millisecond resolution, for years 1 to 9999. The tests check conversions
 * between parts and day numbers against a vector file, refusal of values outside the calendar or
 * the range, field arithmetic that clips days and stops at the ends of the range, the fixed text
 * forms in both directions, and conversion to and from system time points in the local zone.
 * ZoneGuard sets TZ for the tests that depend on the zone.
 */
#include "platform/DateTime.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Builds a value that must be valid. On invalid parts it records a test failure and returns day
// zero, so the calling test can continue.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    const auto t = DateTime::FromParts(y, mo, d, h, mi, s, ms);
    EXPECT_TRUE(t.has_value()) << y << "-" << mo << "-" << d;
    return t.value_or(DateTime());
}

// Including milliseconds lets a single string comparison check every field.
std::string Show(const DateTime& t) { return t.Format("YYYY-MM-DD hh:mm:ss.zzz"); }

// Sets the zone for one scope and restores the one before.
class ZoneGuard {
public:
    // tzset is called after each change so that the C library reads TZ again. hadOld_ tells an
    // unset TZ apart from an empty one, so the destructor can restore exactly the previous state.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

// Dates against python's datetime: parts to day number and back, fractions included.
TEST(DateTime, DayNumbersMatchPython) {
    std::ifstream in(juvtest::TestPath("vectors/datetime.txt"));
    ASSERT_TRUE(in);
    int count = 0;
    // Each data line holds seven integer parts followed by the day number as text; empty lines and
    // lines starting with '#' are skipped.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        DateParts p;
        std::string days;
        fields >> p.year >> p.month >> p.day >> p.hour >> p.minute >> p.second >> p.millisecond >> days;
        const double value = std::strtod(days.c_str(), nullptr);
        SCOPED_TRACE(line);
        const auto t = DateTime::FromParts(p);
        ASSERT_TRUE(t.has_value());
        // The double is compared exactly, so FromParts must produce the same day number bit for
        // bit.
        EXPECT_EQ(t->Days(), value);
        EXPECT_EQ(t->Parts(), p);
        const auto back = DateTime::FromDays(value);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, *t);
        ++count;
    }
    // Requiring more than 400 lines keeps a missing or truncated vector file from passing with no
    // checks.
    EXPECT_GT(count, 400);
}

TEST(DateTime, DefaultIsDayZeroAndDaysOutsideTheRangeAreRefused) {
    EXPECT_EQ(DateTime().Days(), 0.0);
    EXPECT_EQ(DateTime().Parts(), (DateParts{1899, 12, 30, 0, 0, 0, 0}));
    EXPECT_EQ(Show(*DateTime::FromDays(-0.5)), "1899-12-30 12:00:00.000");  // integral part 0, then the time
    EXPECT_EQ(Show(*DateTime::FromDays(45000.99999999999)), "2023-03-16 00:00:00.000");  // rounds to the ms
    // The list holds NaN, infinity, a huge negative value, and values just past either end of the
    // range. The last one lies below the day after the last day, but rounding it to the
    // millisecond would carry it past the end.
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, -693594.0, 2958466.0, 2958465.9999999999})
        EXPECT_FALSE(DateTime::FromDays(bad).has_value()) << bad;
}

TEST(DateTime, PartsOutsideTheCalendarAreRefused) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
    };
    // Each case breaks exactly one field: month, day for its month, hour, minute, second,
    // millisecond, or a year outside 1 to 9999.
    const Case bad[] = {{2023, 13, 1, 0, 0, 0, 0}, {2023, 0, 1, 0, 0, 0, 0},  {2023, 2, 30, 0, 0, 0, 0},
                        {2023, 4, 31, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0},  {2023, 1, 1, 24, 0, 0, 0},
                        {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, 60, 0}, {2023, 1, 1, 0, 0, 0, 1000},
                        {2023, 1, 1, -1, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}};
    for (const auto& c : bad)
        EXPECT_FALSE(DateTime::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms).has_value())
            << c.y << " " << c.mo << " " << c.d << " " << c.h << ":" << c.mi << ":" << c.s << "." << c.ms;
}

// Years divisible by 4 are leap years, except centuries that are not divisible by 400, so 1900 and
// 2100 are not leap years while 1600, 2000 and 2400 are. Year 4 checks that the rule also holds
// early in the range.
TEST(DateTime, LeapYears) {
    const std::pair<int, bool> years[] = {{1600, true},  {1700, false}, {1800, false}, {1900, false}, {2000, true},
                                          {2023, false}, {2024, true},  {2100, false}, {2400, true},  {4, true}};
    for (const auto& [year, leap] : years) {
        EXPECT_EQ(DateTime::FromParts(year, 2, 29).has_value(), leap) << year;
        // From 28 February to 1 March is two days in a leap year and one day otherwise.
        const double days = At(year, 3, 1).Days() - At(year, 2, 28).Days();
        EXPECT_EQ(days, leap ? 2.0 : 1.0) << year;
    }
}

TEST(DateTime, ArithmeticAndComparisons) {
    // The start is 28 February 2024 at 23:30, in a leap year. Going back 59 days crosses
    // February's 28 days and January's 31 days to reach 31 December.
    const DateTime t = At(2024, 2, 28, 23, 30);
    EXPECT_EQ(Show(t.AddHours(1)), "2024-02-29 00:30:00.000");
    EXPECT_EQ(Show(t.AddDays(2)), "2024-03-01 23:30:00.000");
    EXPECT_EQ(Show(t.AddDays(-59)), "2023-12-31 23:30:00.000");
    EXPECT_EQ(Show(t.AddMinutes(-30)), "2024-02-28 23:00:00.000");
    EXPECT_EQ(Show(t.AddSeconds(1800)), "2024-02-29 00:00:00.000");
    EXPECT_EQ(Show(t.AddMilliseconds(-1)), "2024-02-28 23:29:59.999");
    // One millisecond before day zero gives a negative day number and lands on the evening of the
    // previous day.
    EXPECT_EQ(Show(At(1899, 12, 30).AddMilliseconds(-1)), "1899-12-29 23:59:59.999");
    EXPECT_LT(t, t.AddMilliseconds(1));
    EXPECT_GT(t, t.AddDays(-1));
    EXPECT_EQ(t, At(2024, 2, 28, 23, 30));
    EXPECT_LE(t, t);
    EXPECT_NE(t, t.AddMilliseconds(1));
}

TEST(DateTime, MonthArithmeticClipsTheDay) {
    const struct {
        DateTime from;
        int64_t months;
        const char* expected;
    } cases[] = {
        {At(2023, 1, 31, 10, 20, 30), 1, "2023-02-28 10:20:30.000"},
        {At(2024, 1, 31), 1, "2024-02-29 00:00:00.000"},
        {At(2024, 3, 31), -1, "2024-02-29 00:00:00.000"},
        {At(2024, 5, 31), 1, "2024-06-30 00:00:00.000"},
        {At(2023, 12, 15), 1, "2024-01-15 00:00:00.000"},
        {At(2023, 1, 15), -1, "2022-12-15 00:00:00.000"},
        {At(2024, 2, 29), 12, "2025-02-28 00:00:00.000"},
        {At(2024, 2, 29), 48, "2028-02-29 00:00:00.000"},
        {At(2023, 8, 31), -18, "2022-02-28 00:00:00.000"},
    };
    // A month step keeps the time and clips the day to the target month's length. From 29 February
    // 2024, 12 months gives 28 February 2025, and 48 months gives the leap day of 2028.
    for (const auto& c : cases) EXPECT_EQ(Show(c.from.AddMonths(c.months)), c.expected) << Show(c.from);
    EXPECT_EQ(Show(At(2024, 2, 29, 1, 2, 3).AddYears(1)), "2025-02-28 01:02:03.000");
    EXPECT_EQ(Show(At(2023, 3, 5).AddYears(-1)), "2022-03-05 00:00:00.000");
}

// Arithmetic that would leave the range saturates at the first or last millisecond instead of
// overflowing, even with INT64_MAX or INT64_MIN steps.
TEST(DateTime, ArithmeticStopsAtTheEndsOfTheRange) {
    const std::string last = "9999-12-31 23:59:59.999", first = "0001-01-01 00:00:00.000";
    const DateTime t = At(9999, 12, 15);
    EXPECT_EQ(Show(t.AddMonths(1)), last);
    EXPECT_EQ(Show(t.AddYears(INT64_MAX)), last);
    EXPECT_EQ(Show(t.AddDays(INT64_MAX)), last);
    EXPECT_EQ(Show(t.AddMilliseconds(INT64_MAX)), last);
    EXPECT_EQ(Show(At(1, 1, 15).AddMonths(-1)), first);
    EXPECT_EQ(Show(t.AddMonths(INT64_MIN)), first);
    EXPECT_EQ(Show(t.AddHours(INT64_MIN)), first);
    // 400,000,000,000 seconds is about 12,700 years, which is more than the whole range, so the
    // result stops at the first instant.
    EXPECT_EQ(Show(t.AddSeconds(-400'000'000'000)), first);
}

TEST(DateTime, TextFormsBothWays) {
    const DateTime t = At(2017, 3, 5, 7, 8, 9, 456);
    const struct {
        std::string_view form;
        const char* text;
        const char* readBack;  // what the text reads back as
    } cases[] = {
        {kCertificateDateForm, "20170305070809", "2017-03-05 07:08:09.000"},
        {kCompactDateForm, "05032017070809", "2017-03-05 07:08:09.000"},
        {kDayForm, "2017-03-05", "2017-03-05 00:00:00.000"},
        {kTimeForm, "07:08:09", "1899-12-30 07:08:09.000"},
        {kMailListForm, "05/03/2017 07:08:09", "2017-03-05 07:08:09.000"},
    };
    // Each form writes t without its milliseconds, and reading the text back gives those fields.
    // The time form has no date, so it reads back on day zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(t.Format(c.form), c.text);
        const auto back = DateTime::Parse(c.text, c.form);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(Show(*back), c.readBack);
    }
    // The certificate form writes the year unpadded but reads it from the first four characters.
    EXPECT_EQ(At(999, 1, 2, 3, 4, 5).Format(kCertificateDateForm), "9990102030405");
    // The day form pads the year to four digits, unlike the certificate form.
    EXPECT_EQ(At(999, 1, 2, 3, 4, 5).Format(kDayForm), "0999-01-02");
    EXPECT_EQ(Show(*DateTime::Parse("09990102030405", kCertificateDateForm)), "0999-01-02 03:04:05.000");
    // Characters past the form are not read.
    EXPECT_EQ(Show(*DateTime::Parse("20170305070809XYZ", kCertificateDateForm)), "2017-03-05 07:08:09.000");
}

TEST(DateTime, InvalidTextsAreRefused) {
    const struct {
        std::string_view form;
        const char* text;
    } cases[] = {
        {kCertificateDateForm, ""},
        {kCertificateDateForm, "2017030507080"},   // 13 characters
        {kCertificateDateForm, "20171305070809"},  // month 13
        {kCertificateDateForm, "20170230070809"},  // 30 February
        {kCertificateDateForm, "21000229000000"},  // no 29 February in 2100
        {kCertificateDateForm, "20170305250809"},  // 25th hour
        {kCertificateDateForm, "20170305240000"},
        {kCertificateDateForm, "20170305076009"},
        {kCertificateDateForm, "20170305070860"},
        {kCertificateDateForm, "00000305070809"},  // year 0
        {kCertificateDateForm, "2017O305070809"},  // a letter O
        {kCertificateDateForm, "20170305070:09"},  // minute "0:" would be 10 read carelessly
        {kCertificateDateForm, "2017-3-5070809 "},
        {kCertificateDateForm, " 2017030507080"},
        {kCertificateDateForm, "+2017030507080"},
        {kCompactDateForm, "31042017000000"},  // 31 April
        {kCompactDateForm, "0503201707080"},
        {kDayForm, "2017/03/05"},
        {kDayForm, "2017-03-0"},
        {kMailListForm, "05/03/2017-07:08:09"},
        {kMailListForm, "05/03/2017 07:08:0x"},
        {kTimeForm, "7:08:09"},
    };
    // Refusals cover a wrong length, fields outside the calendar, non-digits such as a space or a
    // sign, and a wrong separator.
    for (const auto& c : cases) EXPECT_FALSE(DateTime::Parse(c.text, c.form).has_value()) << c.text;
}

// Only the three forms that carry both the date and the time are round-tripped, and only the first
// six fields of each vector line are read.
TEST(DateTime, FormatParseRoundTripsTheVectorDates) {
    std::ifstream in(juvtest::TestPath("vectors/datetime.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        DateParts p;
        fields >> p.year >> p.month >> p.day >> p.hour >> p.minute >> p.second;
        const DateTime t = *DateTime::FromParts(p);
        for (const auto form : {kCertificateDateForm, kCompactDateForm, kMailListForm}) {
            if (form == kCertificateDateForm && p.year < 1000) continue;  // shorter than its positions
            const auto back = DateTime::Parse(t.Format(form), form);
            ASSERT_TRUE(back.has_value()) << line;
            EXPECT_EQ(*back, t) << line;
        }
    }
}

// Now is local wall-clock time: moving the zone moves it by the zone's offset.
TEST(DateTime, NowIsLocalTime) {
    // Seconds are capped at 59 because gmtime_r may report a leap second, which FromParts would
    // refuse. Two seconds of slack on either side cover the time between the two clock readings.
    DateTime utc, india;
    {
        ZoneGuard zone("UTC0");
        utc = DateTime::Now();
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        const DateTime expected = At(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                                     std::min(parts.tm_sec, 59));
        EXPECT_LE(expected.AddSeconds(-2), utc);
        EXPECT_LE(utc, expected.AddSeconds(2));
    }
    {
        // In POSIX TZ syntax "IST-5:30" means 5 hours 30 minutes ahead of UTC, so Now() should
        // equal the UTC reading plus 330 minutes.
        ZoneGuard zone("IST-5:30");
        india = DateTime::Now();
    }
    const DateTime shifted = utc.AddMinutes(330);
    EXPECT_LE(shifted.AddSeconds(-2), india);
    EXPECT_LE(india, shifted.AddSeconds(2));
}

// Points in time against python's timestamps of the same instants, read in the zone of each case.
TEST(DateTime, TimePointsAreLocalWallClockTimes) {
    using std::chrono::milliseconds;
    // Each instant is read in its case's zone. 1719828000250 ms is 10:00:00.250 UTC, which is
    // 12:00 under the central European summer offset. A time point of -1 ms becomes the last
    // millisecond of 1969, and ToTimePoint must give back the exact millisecond count.
    const struct {
        const char* zone;
        int64_t unixMs;
        DateTime local;
    } cases[] = {
        {"UTC0", 1719828000250, At(2024, 7, 1, 10, 0, 0, 250)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719828000250, At(2024, 7, 1, 12, 0, 0, 250)},  // summer time
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1705303800000, At(2024, 1, 15, 8, 30)},
        {"IST-5:30", 1719828000999, At(2024, 7, 1, 15, 30, 0, 999)},
        {"UTC0", -310435200000, At(1960, 3, 1)},
        {"UTC0", -1, At(1969, 12, 31, 23, 59, 59, 999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + Show(c.local));
        ZoneGuard zone(c.zone);
        const std::chrono::system_clock::time_point when{milliseconds(c.unixMs)};
        EXPECT_EQ(Show(DateTime::FromTimePoint(when)), Show(c.local));
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(c.local.ToTimePoint().time_since_epoch()).count(), c.unixMs);
    }
}

}  // namespace JUV_TEST_FILE
