/*
 * Checks that stored UTC text is parsed, shown in the local zone and turned into day bounds as the
 * tables below expect. Inputs are texts or instants built with utc(), and results are compared
 * with literals. A test whose result depends on the zone holds a ScopedZone while it calls the
 * code, and one that depends on the current time also holds a FixedClock, so both must be alive at
 * the call. Parsing and utc_text work in UTC alone, so their tests set no zone.
 */
#include "storage/time_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "test_support.h"

namespace time_utils = tallyrook::core::time_utils;
namespace clock_ns = tallyrook::core::clock;

using namespace std::chrono_literals;

namespace {

using tallyrook::test::ScopedZone;

// Builds expected instants by calendar arithmetic alone: sys_days counts UTC days from the epoch,
// so the zone a test has set cannot shift them. The fields are added without a range check, so
// pass a real date.
clock_ns::TimePoint utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    return clock_ns::TimePoint(std::chrono::sys_days(std::chrono::year(year) / month / day)) +
           std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

} // namespace

namespace tallyrook::core::time_utils {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in LocalDate's own
// namespace. Month and day are not padded: a failure shows 2025-5-19.
void PrintTo(const LocalDate& date, std::ostream* out) {
    *out << date.year << '-' << date.month << '-' << date.day;
}
} // namespace tallyrook::core::time_utils

// Each expected text is the stored one plus the zone's offset on that date: Dhaka is six hours
// ahead, so 18:00 becomes 00:00 of the next day, while London adds one hour in May and none in
// January.
TEST(TimeUtilsFormat, ShowsStoredUtcInTheLocalZone) {
    struct Case {
        const char* zone;
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"Asia/Singapore", "2025-05-19 15:30:00", "2025-05-19 23:30"},
        {"Asia/Dhaka", "2025-05-19 15:30:00", "2025-05-19 21:30"},
        {"Europe/London", "2025-05-19 15:30:00", "2025-05-19 16:30"},
        {"America/New_York", "2025-05-19 15:30:00", "2025-05-19 11:30"},
        // Winter: the zone's rules apply, not a fixed offset.
        {"Europe/London", "2025-01-10 15:30:00", "2025-01-10 15:30"},
        {"America/New_York", "2025-01-10 15:30:00", "2025-01-10 10:30"},
        // Across local midnight in both directions.
        {"Asia/Dhaka", "2025-05-19 18:00:00", "2025-05-20 00:00"},
        {"America/New_York", "2025-05-19 02:00:00", "2025-05-18 22:00"},
        {"UTC", "2025-05-19 15:30:00", "2025-05-19 15:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.stored);
        // Made anew in each pass, so one row's zone has ended before the next row sets its own.
        ScopedZone zone(c.zone);
        EXPECT_EQ(time_utils::format_local_datetime(c.stored), c.expected);
    }
}

// Seconds are cut, not rounded: 15:30:59.999999 shows as 21:30, not 21:31. Blanks around the text
// are accepted here although parse_utc refuses a leading space.
TEST(TimeUtilsFormat, AcceptsEveryStoredFormAndDropsSeconds) {
    ScopedZone zone("UTC-6"); // POSIX: six hours east of UTC
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"2025-05-19 15:30:00.250000", "2025-05-19 21:30"}, {"2025-05-19 15:30:00.2", "2025-05-19 21:30"},
        {"2025-05-19 15:30:59.999999", "2025-05-19 21:30"}, {"2025-05-19 15:30:59", "2025-05-19 21:30"},
        {"2025-05-19 15:30", "2025-05-19 21:30"},           {"  2025-05-19 15:30:00 \n", "2025-05-19 21:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(time_utils::format_local_datetime(c.stored), c.expected);
    }
}

// With a zone six hours ahead, a conversion made by mistake would show: 15:30 would turn into
// 21:30, and 23:30 would move to the next day.
TEST(TimeUtilsFormat, UnknownFormsShowTheirFirstSixteenCharactersUnconverted) {
    ScopedZone zone("UTC-6");
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // The Bengali row keeps 16 characters, which take 40 bytes: twelve digits of three bytes and
    // four separators of one. Ill-formed UTF-8 and blank text come back unchanged, so blank text
    // does not count as empty.
    const Case cases[] = {
        {"T separator", "2025-05-19T15:30:00", "2025-05-19T15:30"},
        {"zone suffix", "2025-05-19 15:30:00Z", "2025-05-19 15:30"},
        {"seven fraction digits", "2025-05-19 23:30:00.1234567", "2025-05-19 23:30"},
        {"short text", "soon", "soon"},
        // Sixteen characters, not sixteen bytes: Bengali digits are three bytes each.
        {"bengali", "\u09E8\u09E6\u09E8\u09EB-\u09E6\u09EB-\u09E7\u09EF \u09E7\u09EB:\u09E9\u09E6:\u09E6\u09E6",
         "\u09E8\u09E6\u09E8\u09EB-\u09E6\u09EB-\u09E7\u09EF \u09E7\u09EB:\u09E9\u09E6"},
        {"ill-formed bytes", "\xFF\xFE", "\xFF\xFE"},
        {"only spaces", "   ", "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_utils::format_local_datetime(c.stored), c.expected);
    }
}

// An absent value, a default string_view and an empty string all give the dash. A dash given as
// input stays a dash.
TEST(TimeUtilsFormat, AbsentOrEmptyGivesDash) {
    EXPECT_EQ(time_utils::format_local_datetime(std::optional<std::string>()), "-");
    EXPECT_EQ(time_utils::format_local_datetime(std::string_view()), "-");
    EXPECT_EQ(time_utils::format_local_date(std::optional<std::string>()), "-");
    EXPECT_EQ(time_utils::format_local_date(std::optional<std::string>("")), "-");
    EXPECT_EQ(time_utils::format_local_date(std::string("-")), "-");
}

TEST(TimeUtilsFormat, DateIsTheLocalCalendarDay) {
    ScopedZone zone("UTC+4"); // POSIX: four hours west of UTC
    // Stored just after UTC midnight: the shop's day was still the 18th.
    EXPECT_EQ(time_utils::format_local_date(std::string("2025-05-19 02:00:00")), "2025-05-18");
    // 15:30 less four hours is 11:30, so the day stays the 19th; the fraction does not stop the
    // text from being read.
    EXPECT_EQ(time_utils::format_local_date(std::optional<std::string>("2025-05-19 15:30:00.5")), "2025-05-19");
    EXPECT_EQ(time_utils::format_local_date(std::string("2025-05-19T15:30:00")), "2025-05-19");
}

// Fraction digits count by their place, so .25 equals .250000 and means 250 ms, and .000001 is one
// microsecond. Missing seconds mean zero. The 1969 row lies one second before the epoch, at -1,
// which C time functions also use to report failure, yet it must come back as a time.
TEST(TimeUtilsParse, ReadsTheStoredFormsExactly) {
    struct Case {
        const char* text;
        clock_ns::TimePoint expected;
    };
    const Case cases[] = {
        {"2025-05-19 15:30:00", utc(2025, 5, 19, 15, 30, 0)},
        {"2025-05-19 15:30", utc(2025, 5, 19, 15, 30, 0)},
        {"2025-05-19 15:30:00.250000", utc(2025, 5, 19, 15, 30, 0) + 250ms},
        {"2025-05-19 15:30:00.25", utc(2025, 5, 19, 15, 30, 0) + 250ms},
        {"2025-05-19 15:30:07.000001", utc(2025, 5, 19, 15, 30, 7) + 1us},
        {"2024-02-29 23:59:59", utc(2024, 2, 29, 23, 59, 59)},
        {"1969-12-31 23:59:59", utc(1969, 12, 31, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<clock_ns::TimePoint> parsed = time_utils::parse_utc(c.text);
        // Stops the test before the next line would dereference an empty optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

// The form is strict: fixed widths, a space between date and time, and one to six digits after a
// point. "+025" has the right width, but a sign may not stand for a digit. Days are checked
// against the month and the leap year, and second 60 is refused. The last two rows are well formed
// but still lie outside the accepted years.
TEST(TimeUtilsParse, RejectsAnythingElse) {
    const char* rejected[] = {
        "",
        "2025-05-19",
        "2025-05-19T15:30:00",
        "2025-05-19 15:30:00Z",
        " 2025-05-19 15:30:00",
        "2025-5-19 15:30:00",
        "2025-05-19 15:30:0x",
        "+025-05-19 15:30:00",
        "2025-05-19 15:30:00.",
        "2025-05-19 15:30:00.1234567",
        "2025-05-19 15:30:00,25",
        "2025-05-19 15:30:00.2a",
        "2025-13-01 00:00:00",
        "2025-00-10 00:00:00",
        "2025-02-29 00:00:00",
        "2025-04-31 00:00:00",
        "2025-05-00 00:00:00",
        "2025-05-19 24:00:00",
        "2025-05-19 15:60:00",
        "2025-05-19 15:30:60",
        "0000-01-01 00:00:00",
        "9999-12-31 23:59:59",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_EQ(time_utils::parse_utc(text), std::nullopt);
    }
}

// The bound comes back in the stored text form, in UTC. The offset is the one in force at that
// midnight: New York gives 04:00 in May and 05:00 in January. In Havana the 2nd of November runs
// from 04:00 to 05:00 UTC the next day, 25 hours.
TEST(TimeUtilsMidnight, LocalDayStartsAtItsUtcBound) {
    struct Case {
        const char* zone;
        time_utils::LocalDate day;
        const char* expected;
    };
    const Case cases[] = {
        // A UTC+6 shop's day begins at 18:00 UTC the day before.
        {"Asia/Dhaka", {2025, 5, 19}, "2025-05-18 18:00:00"},
        {"UTC-6", {2025, 5, 19}, "2025-05-18 18:00:00"},
        {"America/New_York", {2025, 5, 19}, "2025-05-19 04:00:00"},
        {"America/New_York", {2025, 1, 10}, "2025-01-10 05:00:00"},
        {"Europe/London", {2025, 1, 10}, "2025-01-10 00:00:00"},
        {"Europe/London", {2025, 5, 19}, "2025-05-18 23:00:00"},
        {"UTC", {2025, 5, 19}, "2025-05-19 00:00:00"},
        // Clocks jump from 00:00 to 01:00, so local midnight never happens: the
        // day begins at the jump.
        {"Asia/Beirut", {2025, 3, 30}, "2025-03-29 22:00:00"},
        {"America/Havana", {2025, 3, 9}, "2025-03-09 05:00:00"},
        // Clocks fall back from 01:00 to 00:00, so midnight happens twice: the
        // day begins at the first one.
        {"America/Havana", {2025, 11, 2}, "2025-11-02 04:00:00"},
        // The day after that repeat starts normally again.
        {"America/Havana", {2025, 11, 3}, "2025-11-03 05:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.day.year) + "-" + std::to_string(c.day.month) + "-" +
                     std::to_string(c.day.day));
        ScopedZone zone(c.zone);
        EXPECT_EQ(time_utils::local_midnight_utc(c.day), c.expected);
    }
}

TEST(TimeUtilsMidnight, RepeatedMidnightIsTheFirstWhateverCameBefore) {
    ScopedZone zone("America/Havana");
    // The C library resolves an ambiguous local time from its previous call;
    // after a winter day it would choose the second, standard-time midnight.
    EXPECT_EQ(time_utils::local_midnight_utc(time_utils::LocalDate{2025, 12, 1}), "2025-12-01 05:00:00");
    // The first midnight is still on daylight time, four hours behind UTC; the second comes an
    // hour later, at 05:00 UTC. The date is asked for after a winter day and again after a summer
    // day, so the order of these calls matters.
    EXPECT_EQ(time_utils::local_midnight_utc(time_utils::LocalDate{2025, 11, 2}), "2025-11-02 04:00:00");
    EXPECT_EQ(time_utils::local_midnight_utc(time_utils::LocalDate{2025, 10, 1}), "2025-10-01 04:00:00");
    EXPECT_EQ(time_utils::local_midnight_utc(time_utils::LocalDate{2025, 11, 2}), "2025-11-02 04:00:00");
}

TEST(TimeUtilsMidnight, DefaultDayIsTheLocalToday) {
    ScopedZone zone("UTC-6");
    // 20:00 UTC on the 19th is already 02:00 on the 20th six hours east.
    clock_ns::FixedClock fixed(utc(2025, 5, 19, 20, 0, 5));
    EXPECT_EQ(time_utils::today(), (time_utils::LocalDate{2025, 5, 20}));
    // Without an argument the day is the local today, the 20th, which began at 18:00 UTC on the
    // 19th. Taking the UTC date instead would give a bound 24 hours too early.
    EXPECT_EQ(time_utils::local_midnight_utc(), "2025-05-19 18:00:00");
}

// The 900 ms are cut, so the second stays 05. The inner blocks end one zone before the next begins
// while the same instant stays fixed: local forms change from the 20th to the 19th, and the UTC
// text owes nothing to the zone.
TEST(TimeUtilsClock, NowAndCompactFormsFollowTheFixedClock) {
    clock_ns::FixedClock fixed(utc(2025, 5, 19, 20, 0, 5) + 900ms);
    {
        ScopedZone zone("UTC-6");
        EXPECT_EQ(time_utils::now_utc_text(), "2025-05-19 20:00:05");
        EXPECT_EQ(time_utils::today(), (time_utils::LocalDate{2025, 5, 20}));
        EXPECT_EQ(time_utils::local_compact_date(clock_ns::now()), "20250520");
        EXPECT_EQ(time_utils::local_compact_datetime(clock_ns::now()), "20250520_020005");
    }
    {
        ScopedZone zone("UTC");
        EXPECT_EQ(time_utils::today(), (time_utils::LocalDate{2025, 5, 19}));
        EXPECT_EQ(time_utils::local_compact_date(clock_ns::now()), "20250519");
        EXPECT_EQ(time_utils::local_compact_datetime(clock_ns::now()), "20250519_200005");
    }
}

// Division toward zero would turn -500 ms into second 0 and give 1970-01-01 00:00:00.
TEST(TimeUtilsClock, UtcTextTruncatesToTheSecondBeforeIt) {
    EXPECT_EQ(time_utils::utc_text(utc(2025, 5, 19, 15, 30, 0) + 999ms), "2025-05-19 15:30:00");
    // Before the epoch the count is negative; the second must still be the one that began earlier.
    EXPECT_EQ(time_utils::utc_text(utc(1970, 1, 1, 0, 0, 0) - 500ms), "1969-12-31 23:59:59");
}

TEST(TimeUtilsClock, StoredTextSurvivesARoundTrip) {
    const std::string stored = "2025-05-19 15:30:07";
    std::optional<clock_ns::TimePoint> parsed = time_utils::parse_utc(stored);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(time_utils::utc_text(*parsed), stored);
}
