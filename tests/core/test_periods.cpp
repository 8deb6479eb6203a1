/*
 * Checks how typed dates and fixed period keys turn into UTC bounds, by putting the process into a
 * chosen time zone and comparing the bounds with expected text. The zone decides where a local day
 * begins, so a test sets it before it resolves a period that depends on it. The fixed periods also
 * pin the clock, because their bounds are counted from now. The zone sits in the process
 * environment, which all threads share, so tests that change it must not overlap.
 */
#include "records/periods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "records/reports_db.h"
#include "storage/clock.h"

namespace periods = tallyrook::core::periods;
namespace clock_ns = tallyrook::core::clock;

namespace {

// The zones below are POSIX rules rather than names from the zone database,
// so the cases do not depend on the machine's tzdata, and they hold the same
// offsets in the year 1 as in 9999.
constexpr const char* UTC = "UTC0";
constexpr const char* DHAKA = "<+06>-6";                              // UTC+6 all year
constexpr const char* NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";            // UTC-5, summer UTC-4 from 02:00
constexpr const char* MIDNIGHT_DST = "<-03>3<-02>,M10.1.0/0,M2.3.0/0"; // clocks go 00:00 -> 01:00

// Puts the process into a time zone for one scope and restores the one before.
class LocalZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive the change. tzset makes the C library read TZ again.
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An absent previous_ means TZ was not set at all, which differs from an empty TZ: unset falls
    // back to the system's zone. Hence the separate unsetenv branch.
    ~LocalZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly in the middle of another scope.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> previous_;
};

clock_ns::TimePoint utc(int y, unsigned m, unsigned d, int hh, int mm) {
    using namespace std::chrono;
    // sys_days counts days in UTC, so the result does not shift with the zone LocalZone has set.
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm);
}

struct CustomCase {
    const char* name;
    const char* zone;
    const char* from;
    const char* to;
    const char* since;
    const char* until;
};

// GoogleTest prints a failing parameter through this operator, so the report shows the case's
// name.
std::ostream& operator<<(std::ostream& os, const CustomCase& c) {
    return os << c.name;
}

class CustomPeriod : public ::testing::TestWithParam<CustomCase> {};

TEST_P(CustomPeriod, RunsFromLocalMidnightToTheLastSecondOfTheEndDay) {
    const CustomCase& c = GetParam();
    LocalZone zone(c.zone);
    const auto [period, error] = periods::resolve_custom(c.from, c.to);
    // These two assertions stop the test before the optional period is dereferenced below, and
    // print the refusal if there is one.
    ASSERT_FALSE(error) << *error;
    ASSERT_TRUE(period);
    EXPECT_EQ(period->key, "custom");
    // Wrapping the expected pointer makes this a comparison of text, and a missing bound fails the
    // check instead of being dereferenced.
    EXPECT_EQ(period->since, std::optional<std::string>(c.since));
    EXPECT_EQ(period->until, std::optional<std::string>(c.until));
}

// Each bound is converted with the offset in force at that moment. New York's 8 March 2026 starts
// at UTC-5, giving 05:00, and ends at UTC-4, giving 03:59:59 the next day: 23 hours. Where
// midnight is skipped, the day begins at 01:00 at UTC-2, which is 03:00 UTC. Bounds that would
// leave the years 1 to 9999 are clamped: 0001-01-01 at UTC+6 would start in year 0, so it starts
// at 00:00:00 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomPeriod,
    ::testing::Values(
        CustomCase{"utc", UTC, "2026-01-05", "2026-01-06", "2026-01-05 00:00:00", "2026-01-06 23:59:59"},
        CustomCase{"east of utc starts the evening before", DHAKA, "2026-01-05", "2026-01-06", "2026-01-04 18:00:00",
                   "2026-01-06 17:59:59"},
        CustomCase{"west of utc", NEW_YORK, "2026-01-05", "2026-01-05", "2026-01-05 05:00:00", "2026-01-06 04:59:59"},
        CustomCase{"a day of 23 hours", NEW_YORK, "2026-03-08", "2026-03-08", "2026-03-08 05:00:00",
                   "2026-03-09 03:59:59"},
        CustomCase{"a day of 25 hours", NEW_YORK, "2026-11-01", "2026-11-01", "2026-11-01 04:00:00",
                   "2026-11-02 04:59:59"},
        CustomCase{"midnight skipped by summer time", MIDNIGHT_DST, "2026-10-04", "2026-10-04", "2026-10-04 03:00:00",
                   "2026-10-05 01:59:59"},
        CustomCase{"beyond the clock's 2262", UTC, "2026-01-01", "2300-01-01", "2026-01-01 00:00:00",
                   "2300-01-01 23:59:59"},
        CustomCase{"far future east of utc", DHAKA, "2026-01-01", "9999-12-31", "2025-12-31 18:00:00",
                   "9999-12-31 17:59:59"},
        CustomCase{"the first day east of utc is pulled in to the year 1", DHAKA, "0001-01-01", "0001-01-01",
                   "0001-01-01 00:00:00", "0001-01-01 17:59:59"},
        CustomCase{"the last day west of utc is pulled in to 9999", NEW_YORK, "9999-12-31", "9999-12-31",
                   "9999-12-31 05:00:00", "9999-12-31 23:59:59"},
        CustomCase{"every date there is", UTC, "0001-01-01", "9999-12-31", "0001-01-01 00:00:00",
                   "9999-12-31 23:59:59"},
        CustomCase{"a leap day", DHAKA, "2024-02-29", "2024-02-29", "2024-02-28 18:00:00", "2024-02-29 17:59:59"},
        CustomCase{"typed with spaces around", UTC, " 2026-01-05 ", "\t2026-01-05\n", "2026-01-05 00:00:00",
                   "2026-01-05 23:59:59"}));

TEST(CustomPeriodLabel, KeepsTheDatesAsTypedWithoutTheSpaces) {
    LocalZone zone(UTC);
    const auto [period, error] = periods::resolve_custom(" 2025-01-01", "2025-01-31 ");
    ASSERT_TRUE(period);
    EXPECT_EQ(period->label, "Custom: 2025-01-01 to 2025-01-31");
}

struct RefusedCase {
    const char* from;
    const char* to;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) {
    return os << c.from << " .. " << c.to;
}

class CustomPeriodRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CustomPeriodRefused, SaysWhichDateIsWrong) {
    LocalZone zone(DHAKA);
    const RefusedCase& c = GetParam();
    const auto [period, error] = periods::resolve_custom(c.from, c.to);
    EXPECT_FALSE(period);
    EXPECT_EQ(error, std::optional<std::string>(c.message));
}

// When both dates are bad, as with the year 10000, the start is reported. Digits must be ASCII
// here, unlike in prices and quantities. Only a start later than the end is refused, since equal
// dates form a valid one-day period.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomPeriodRefused,
    ::testing::Values(RefusedCase{"2026-02-30", "2026-03-01", periods::INVALID_START},
                      RefusedCase{"2025-02-29", "2025-03-01", periods::INVALID_START},
                      RefusedCase{"0000-12-31", "2026-01-01", periods::INVALID_START},
                      RefusedCase{"10000-01-01", "10000-01-02", periods::INVALID_START},
                      RefusedCase{"2026-1-5", "2026-01-06", periods::INVALID_START},
                      RefusedCase{"", "2026-01-06", periods::INVALID_START},
                      RefusedCase{"2026-01-05", "5/1/2026", periods::INVALID_END},
                      RefusedCase{"2026-01-05", "2026-13-01", periods::INVALID_END},
                      RefusedCase{"2026-01-05", "\u09e8\u09e6\u09e8\u09ec-01-06", periods::INVALID_END},
                      RefusedCase{"2026-01-06", "2026-01-05", periods::START_AFTER_END},
                      RefusedCase{"9999-12-31", "0001-01-01", periods::START_AFTER_END}));

struct FixedCase {
    const char* key;
    const char* label;
    // Absent means the period has no lower bound.
    std::optional<std::string> since;
};

std::ostream& operator<<(std::ostream& os, const FixedCase& c) {
    return os << c.key;
}

class FixedPeriod : public ::testing::TestWithParam<FixedCase> {};

// 20:30 UTC on 19 May is 02:30 on 20 May at UTC+6: "today" began at 18:00
// UTC the day before; the other periods count whole days back from now.
TEST_P(FixedPeriod, CountsBackFromNow) {
    const FixedCase& c = GetParam();
    LocalZone zone(DHAKA);
    // The fixed clock has to stay in scope for both calls below that read the time.
    clock_ns::FixedClock now(utc(2025, 5, 19, 20, 30));
    const std::optional<periods::Period> period = periods::resolve(c.key);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->label, c.label);
    EXPECT_EQ(period->since, c.since);
    EXPECT_FALSE(period->until);
    EXPECT_EQ(tallyrook::core::reports_db::since_utc(c.key), c.since) << "the report queries use the same bound";
}

// From 19 May 20:30, the week goes back 7 days to 12 May, the month 30 days to 19 April and the
// year 365 days to 19 May 2024, all keeping the time of day.
INSTANTIATE_TEST_SUITE_P(Table, FixedPeriod,
                         ::testing::Values(FixedCase{"today", "Today", "2025-05-19 18:00:00"},
                                           FixedCase{"week", "This Week", "2025-05-12 20:30:00"},
                                           FixedCase{"month", "This Month", "2025-04-19 20:30:00"},
                                           FixedCase{"year", "This Year", "2024-05-19 20:30:00"},
                                           FixedCase{"all", "All Time", std::nullopt}));

TEST(FixedPeriod, CustomAndUnknownKeysAreNotFixedPeriods) {
    // "custom" is a valid key, yet it resolves to nothing here because its bounds come from two
    // dates that this call does not receive.
    EXPECT_FALSE(periods::resolve("custom"));
    EXPECT_FALSE(periods::resolve("fortnight"));
    EXPECT_TRUE(periods::is_period_key("custom"));
    EXPECT_FALSE(periods::is_period_key("fortnight"));
    EXPECT_EQ(periods::period_label("custom"), "Custom");
    LocalZone zone(UTC);
    clock_ns::FixedClock now(utc(2025, 5, 19, 20, 30));
    // Without dates, the bound for "custom" is the current moment itself, so the pinned clock
    // makes the expected text exact.
    EXPECT_EQ(periods::since_utc("custom"), "2025-05-19 20:30:00") << "a window nothing recorded yet falls in";
}

} // namespace
